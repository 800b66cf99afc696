// The Style Setting dialog: pages per sheet, page order, border lines and the poster's paste border.
#include <cstring>

#include "clip_test.h"
#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "desc_lists.h"
#include "help.h"
#include "layout_dialogs.h"
#include "layout_lists.h"
#include "message_area.h"
#include "normalizers.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "poster_nup.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_defaults.h"

namespace {

// Runs the Style Setting dialog directly on the sheet's settings record. Init normalises the
// record, fills the controls and takes a backup; after that OnChange writes a choice at once, has
// it checked by DoConstraints and puts the old values back when it is refused. OnOk reads the
// controls once more before closing, and OnDefault copies the defaults in. After a change or a
// reset, UpdateStyleDialogControls brings lists, selections and visibility back in line with the
// record, so it has to run once the record is final. Draw paints the preview, the note marks and
// the rows of the three combo boxes.
constexpr int32_t kHook = 116;
constexpr int kNup = 1025, kOrderLabel = 1404, kOrder = 1405, kBorder = 1837, kBorderKind = 1578, kPaste = 1580,
              kPreview = 1235;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control and help number, ended by a pair of zeros; kNoHelp marks controls without a
// topic. A new control needs both numbers, placed before the end pair.
const DWORD kHelpMap[] = {3285, 2230, 1022, 2230, 1025, 2230, 1580, 2240, 1404,    2210, 1405,    2210, 1407,
                          2220, 1837, 2220, 1578, 2220, 1032, 9510, 1235, kNoHelp, 1069, kNoHelp, 0,    0};

// Set by Init and handed to DoConstraints. It is one variable for the module, so it holds the
// window of the dialog opened last.
HWND g_tooltip = nullptr;

// The choice of list depends on the rotation kind, which PageOrderCell also uses to pick icons. A
// change to one must be matched in the other, or rows and pictures no longer agree.
const OptionItem* PageOrderList(const OEMDEV* dev) {
  DescLists& l = GetDescLists();
  switch (GetNupRotationKind(dev)) {
    case 1:
      return l.nupOrderTopBottom;
    case 2:
      return l.nupOrderCorner;
    default:
      return l.nupOrderLeftRight;
  }
}

// Values 0 and 7 to 9 are the poster choices; the rest put pages on a sheet. This decides which
// controls are visible and which fields OK stores.
bool Poster(const OEMDEV* dev) { return dev->nNup == 0 || (dev->nNup >= 7 && dev->nNup <= 9); }

void UpdateStyleDialogControls(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const bool nupPages = !Poster(dev);
  // The paste border and the four order and border controls take turns: one group is hidden while
  // the other is shown.
  ShowDlgItem(dialog, kPaste, nupPages ? FALSE : TRUE);
  for (int id : {kOrderLabel, kOrder, kBorder, kBorderKind}) ShowDlgItem(dialog, id, nupPages ? TRUE : FALSE);
  if (nupPages)
    if (HWND c = GetDlgItem(dialog, kBorderKind)) EnableWindow(c, dev->bNupBorder_ui ? TRUE : FALSE);
  FillNupCombo(dialog, kNup, sheet, 32);
  SelectOptionComboValue(dialog, kNup, dev->nNup);
  // The order list is rebuilt each time because a new nNup can call for another list; the
  // selection is then set from the record.
  FillOptionCombo(dialog, kOrder, PageOrderList(dev), nullptr, 32);
  SelectOptionComboValue(dialog, kOrder, dev->nPageLayout);
  // Comes after the EnableWindow call above, which would otherwise have the last word on the
  // border kind combo.
  LockReadOnlyControls(dialog, sheet, {1235, 1022, 1025, 1580, 1404, 1405, 1837, 1578, 1032});
}

void ShowChecks(HWND dialog, const OEMDEV* dev) {
  CheckDlgButton(dialog, kBorder, dev->bNupBorder_ui ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPaste, dev->nPosterMarginLine ? BST_CHECKED : BST_UNCHECKED);
  // Selected here because UpdateStyleDialogControls does not touch this combo's list or selection.
  // Init must therefore fill it before calling ShowChecks.
  SelectOptionComboValue(dialog, kBorderKind, dev->bPageBorder);
}

INT_PTR Init(HWND dialog, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = StartLayoutDialog(dialog, lParam, "Dlg_SetNupStyle");
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  if (!dev) return TRUE;
  FillOptionCombo(dialog, kBorderKind, BorderLineList(), nullptr, 0);
  NormalizePageLayout(dev);
  ShowChecks(dialog, dev);
  UpdateStyleDialogControls(dialog, sheet);
  // Taken after NormalizePageLayout, so the backup holds the normalised page order and not the one
  // the dialog was opened with.
  BackUpSheetOEMDEV(sheet);
  InvalidateRect(dialog, nullptr, FALSE);
  return TRUE;
}

void SetPending(LPCPROPSHEETPAGEW sheet, int slot, uint8_t old, bool on) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  // The slot is cleared in both cases; with on false that is the whole job. Otherwise the old
  // value goes into its first byte, enough for the one-byte settings kept here.
  std::memset(&ui->PreviewPendingValues[slot], 0, sizeof(PreviewPendingSlot));
  if (!on) return;
  ui->PreviewPendingValues[slot].bActive = 1;
  ui->PreviewPendingValues[slot].value[0] = old;
}

void OnChange(HWND dialog, int id) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // A full copy, used to fill the pending slots, to undo a refused choice and to see whether nNup
  // really changed.
  const OEMDEV before = *dev;
  if (id == kNup) {
    const OptionItemHead* row = SelectedOptionRow(dialog, kNup);
    if (!row) return;
    SetPending(sheet, kPendNup, before.nNup, true);
    // The page order is announced as well, since NormalizePageLayout below may change it along
    // with the page count.
    SetPending(sheet, kPendPageLayout, before.nPageLayout, true);
    StoreNupRow(sheet, row);
    NormalizePageLayout(dev);
  } else if (id == kOrder || id == kBorderKind) {
    const OptionItemHead* row = SelectedOptionRow(dialog, id);
    if (!row) return;
    if (id == kOrder) {
      SetPending(sheet, kPendPageLayout, before.nPageLayout, true);
      dev->nPageLayout = static_cast<uint8_t>(row->nValue);
    } else {
      dev->bPageBorder = static_cast<uint8_t>(row->nValue);
    }
  } else if (id == kBorder) {
    dev->bNupBorder_ui = IsDlgButtonChecked(dialog, kBorder) == BST_CHECKED ? 1 : 0;
  } else if (id == kPaste) {
    dev->nPosterMarginLine = IsDlgButtonChecked(dialog, kPaste) == BST_CHECKED ? 1 : 0;
  }
  const int result = DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(id), -1);
  const bool refused = result == kConstraintDeclined || result == kConstraintRefused;
  if (refused) {
    // Puts back the fields this dialog edits, not the whole record, so anything else DoConstraints
    // changed stays.
    dev->nNup = before.nNup, dev->byPosterPages = before.byPosterPages, dev->nPageLayout = before.nPageLayout;
    dev->bPageBorder = before.bPageBorder, dev->bNupBorder_ui = before.bNupBorder_ui;
    dev->nPosterMarginLine = before.nPosterMarginLine;
    ShowChecks(dialog, dev);
  } else if (id == kNup && dev->nNup != before.nNup) {
    // Runs just for an accepted choice that changed nNup. The page layout is normalised a second
    // time because DoConstraints and the binding edge step came in between.
    NormalizeSheetBindingEdge(sheet);
    NormalizePageLayout(dev);
    NormalizeLayoutMode(dev);
  }
  // Both slots are cleared whichever control changed and whatever the result. The early returns
  // above leave before a slot is filled, so no pending value outlives this call.
  SetPending(sheet, kPendNup, 0, false);
  SetPending(sheet, kPendPageLayout, 0, false);
  UpdateStyleDialogControls(dialog, sheet);
  // Has to follow the control update, which selects the restored row again; before it,
  // SelectedOptionRow would still give the refused one.
  if (refused && id == kNup) SetHostNupItems(sheet, SelectedOptionRow(dialog, kNup));
  InvalidateRect(dialog, nullptr, FALSE);
}

void OnOk(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const OptionItemHead* nup = SelectedOptionRow(dialog, kNup);
  if (!nup) {
    // A combo without a selection keeps the dialog open and gets the focus. The same holds for the
    // two combos below, but by then the page count is already stored.
    FocusDlgItem(dialog, kNup);
    return;
  }
  StoreNupRow(sheet, nup);
  // Asked after StoreNupRow because the answer depends on the new nNup. A poster leaves page order
  // and border as they were.
  if (Poster(dev)) {
    dev->nPosterMarginLine = IsDlgButtonChecked(dialog, kPaste) == BST_CHECKED ? 1 : 0;
    EndDialog(dialog, IDOK);
    return;
  }
  for (int id : {kOrder, kBorderKind}) {
    const OptionItemHead* row = SelectedOptionRow(dialog, id);
    if (!row) {
      FocusDlgItem(dialog, id);
      return;
    }
    if (id == kOrder)
      dev->nPageLayout = static_cast<uint8_t>(row->nValue);
    else
      dev->bPageBorder = static_cast<uint8_t>(row->nValue);
  }
  dev->bNupBorder_ui = IsDlgButtonChecked(dialog, kBorder) == BST_CHECKED ? 1 : 0;
  EndDialog(dialog, IDOK);
}

void OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, const OEMDEV* def) {
  dev->nNup = def->nNup;
  NormalizeSheetBindingEdge(sheet);
  dev->nPageLayout = def->nPageLayout;
  NormalizePageLayout(dev);
  dev->nPosterMarginLine = def->nPosterMarginLine;
  dev->bNupBorder_ui = def->bNupBorder_ui;
  dev->bPageBorder = def->bPageBorder;
  ShowChecks(dialog, dev);
  // The result is not used: unlike in OnChange nothing is rolled back, and the controls are then
  // set to whatever the check left in the record.
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  UpdateStyleDialogControls(dialog, sheet);
  InvalidateRect(dialog, nullptr, FALSE);
}

// Gives the icon's place in the strip, or -1 for a rotation kind without icons, which makes Draw
// skip the whole row.
int PageOrderCell(const OEMDEV* dev, int32_t value) {
  switch (GetNupRotationKind(dev)) {
    case 0:
      return value == 1 ? 3 : 1;
    case 1:
      return value == 3 ? 2 : 0;
    case 2: {
      bool portrait = dev->nOrientation == 1 || (GetOsVersionKind() > 0 && dev->sizPaper.cx == dev->sizPaper.cy);
      const bool sixUp = dev->nNup == 3;
      // nNup 3 swaps the two icon sets. Value 5 on portrait paper gives kFirst[1] = 8 in general,
      // but kSecond[1] = 9 for nNup 3. Values outside 4 to 7 use the first entry.
      const bool first = sixUp ? !portrait : portrait;
      static const int kFirst[] = {4, 8, 6, 10}, kSecond[] = {5, 9, 7, 11};
      const int i = value >= 4 && value <= 7 ? value - 4 : 0;
      return first ? kFirst[i] : kSecond[i];
    }
    default:
      return -1;
  }
}

// Square input or output paper counts, as does a square user-defined size when nPaperSize is 256.
// Draw then uses the portrait icons whatever the orientation.
bool SquarePaper(const OEMDEV* dev) {
  if (GetOsVersionKind() <= 0) return false;
  if (dev->sizPaper.cx == dev->sizPaper.cy || dev->sizOutPaper.cx == dev->sizOutPaper.cy) return true;
  return dev->nPaperSize == 256 && dev->sizInUserDefPaperMM.cx == dev->sizInUserDefPaperMM.cy;
}

INT_PTR Draw(HWND dialog, const DRAWITEMSTRUCT* item) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!item || !dev) return FALSE;
  if (item->CtlID == static_cast<UINT>(kPreview)) {
    DrawDialogPaperView(kHook, dialog, item, sheet);
    return TRUE;
  }
  if (item->CtlID == 1407 || item->CtlID == 3285) {
    DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
    return TRUE;
  }
  if (item->CtlID != static_cast<UINT>(kNup) && item->CtlID != static_cast<UINT>(kOrder) &&
      item->CtlID != static_cast<UINT>(kBorderKind))
    return FALSE;
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    // An empty combo box is drawn with itemID -1, and a row without data may report CB_ERR; either
    // way just the background is painted.
    if (item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR) {
      WCHAR name[kOptionNameUnits];
      OptionRowName(row, name);
      if (item->CtlID == static_cast<UINT>(kNup)) {
        DrawBitmapStripItem(item, 6050, 6051,
                            NupIconCell(row->nValue, dev->nOrientation == 1 || SquarePaper(dev), !IsPosterNupAllowed()),
                            name);
      } else if (item->CtlID == static_cast<UINT>(kBorderKind)) {
        DrawBitmapStripItem(item, 1008, 1007, StyleBorderKindCell(dev, row->nValue), name);
      } else if (const int cell = PageOrderCell(dev, row->nValue); cell >= 0) {
        DrawBitmapStripItem(item, 5191, 5190, cell, name);
      }
    }
  }
  // Also drawn when a focused row was repainted for another reason, since the new background has
  // wiped out the old focus mark.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
  return TRUE;
}

void ClipTest(HWND dialog, DWORD mode) {
  ClipTestLayoutDialog(dialog, WSTR("Combination Details Dialog"),
                       {{1022, kClipStatic, nullptr},
                        {1025, 0, WSTR("Nup Combo")},
                        {1580, kClipCheckBox, nullptr},
                        {1404, kClipStatic, nullptr},
                        {1405, 0, WSTR("NupStyle Combo")},
                        {1837, kClipCheckBox, nullptr},
                        {1578, 0, WSTR("BorderLine Combo")},
                        {IDOK, kClipPushButton, nullptr},
                        {IDCANCEL, kClipPushButton, nullptr},
                        {1032, kClipPushButton, nullptr},
                        {9, kClipPushButton, nullptr}},
                       mode);
}

}  // namespace

// Picks one of four cells: 1 is added for landscape and 2 for a value other than 1. Driver
// booklets and nNup 1 or 3 turn the orientation round, so portrait with nNup 1 and value 2 gives 1
// + 2 = 3.
int StyleBorderKindCell(const OEMDEV* dev, int32_t value) {
  bool landscape = dev->nOrientation == 2;
  if (IsBookletByDriver(dev) || dev->nNup == 1 || dev->nNup == 3) landscape = !landscape;
  return (landscape ? 1 : 0) + (value != 1 ? 2 : 0);
}

INT_PTR CALLBACK StyleSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR first = 0;
  // The shared layout handler sees each message first and can end it with its own result; the
  // common handler after it cannot stop the switch below.
  if (HandleLayoutDialogFirst(kHook, dialog, message, wParam, lParam, kHelpMap, &first)) return first;
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, lParam);
    case WM_MEASUREITEM:
      // Owner-drawn combo boxes ask for their height before WM_INITDIALOG arrives, so nothing
      // prepared by Init may be used here.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) m->itemHeight = 32;
      return TRUE;
    case WM_DRAWITEM:
      return Draw(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Sent when the user confirms a row, not when code selects one, so the reselecting in
      // UpdateStyleDialogControls does not call OnChange again.
      if (code == CBN_SELENDOK && (id == kNup || id == kOrder || id == kBorderKind)) {
        OnChange(dialog, id);
        return TRUE;
      }
      if (code != BN_CLICKED) return FALSE;
      if (HandleLayoutDialogButton(dialog, id, {OnOk, OnDefault, 2200, ClipTest})) return TRUE;
      if (id != kBorder && id != kPaste) return FALSE;
      OnChange(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
