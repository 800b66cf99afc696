// The Booklet Setting dialog: the booklet's opening direction and its border line.
#include "clip_test.h"
#include "constraint_check.h"
#include "help.h"
#include "layout_dialogs.h"
#include "layout_lists.h"
#include "layout_page.h"
#include "normalizers.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "sheet_defaults.h"

namespace {

// Runs a modal dialog that edits two booklet fields directly in the sheet's OEMDEV. Initialization
// fills the direction list, normalizes the stored order and shows it. Each later change is written
// to the OEMDEV first, then judged by the constraint check, and put back if the check ends as
// declined or refused. The dialog procedure lets the shared layout dialog code see each message
// first and handles only what that leaves over. The direction combo and the preview are
// owner-drawn.
constexpr int32_t kHook = 134;
constexpr int kDirection = 1590, kBorder = 1406, kPreview = 1235;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control ID and help ID, closed by a pair of zeros. kNoHelp marks a control that has no
// help topic, so the pairs must stay complete when a control is added.
const DWORD kHelpMap[] = {1608, 2810, 1586, 2810,    1590, 2810,    1406, 2820,
                          1032, 9510, 1235, kNoHelp, 1069, kNoHelp, 0,    0};

void Show(HWND dialog, const OEMDEV* dev) {
  SelectOptionComboValue(dialog, kDirection, dev->nBookletOrder);
  CheckDlgButton(dialog, kBorder, dev->bBookletBorder ? BST_CHECKED : BST_UNCHECKED);
}

INT_PTR Init(HWND dialog, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = StartLayoutDialog(dialog, lParam, "Dlg_SetBookletStyle");
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return TRUE;
  // The rows depend on the orientation and must be in place before Show, which selects one of them
  // by value.
  FillOptionCombo(dialog, kDirection, BookletBindingList(dev->nOrientation == 1), nullptr, 32);
  NormalizeBookletOrder(dev);
  Show(dialog, dev);
  // Taken after NormalizeBookletOrder, so the backup is made from the normalized order and not
  // from the value the dialog was opened with.
  BackUpSheetOEMDEV(sheet);
  LockReadOnlyControls(dialog, sheet, {1235, 1586, 1590, 1406, 1032});
  return TRUE;
}

void OnDirection(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OptionItemHead* row = SelectedOptionRow(dialog, kDirection);
  if (!dev || !row) return;
  const uint8_t old = dev->nBookletOrder;
  dev->nBookletOrder = static_cast<uint8_t>(row->nValue);
  NormalizeBookletOrder(dev);
  // The check runs with the new value already stored, so the old one is kept aside. On a declined
  // or refused result both the field and the controls go back; otherwise a changed order is
  // normalized once more after the check.
  const int result = DoConstraints(0, dialog, LayoutPageTooltip(), kDirection, -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->nBookletOrder = old;
    Show(dialog, dev);
  } else if (dev->nBookletOrder != old) {
    NormalizeBookletOrder(dev);
  }
  InvalidateRect(dialog, nullptr, FALSE);
}

void OnBorder(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(LayoutDialogSheet(dialog));
  if (!dev) return;
  const uint8_t old = dev->bBookletBorder;
  dev->bBookletBorder = IsDlgButtonChecked(dialog, kBorder) == BST_CHECKED ? 1 : 0;
  const int result = DoConstraints(0, dialog, LayoutPageTooltip(), kBorder, -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->bBookletBorder = old;
    Show(dialog, dev);
  }
  InvalidateRect(dialog, nullptr, FALSE);
}

void OnOk(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(LayoutDialogSheet(dialog));
  // The direction is already in the OEMDEV through OnDirection, so only the presence of a
  // selection is tested. Without one the dialog stays open.
  if (!dev || !SelectedOptionRow(dialog, kDirection)) return;
  dev->bBookletBorder = IsDlgButtonChecked(dialog, kBorder) == BST_CHECKED ? 1 : 0;
  EndDialog(dialog, IDOK);
}

void OnDefault(HWND dialog, LPCPROPSHEETPAGEW, OEMDEV* dev, const OEMDEV* def) {
  if (dev->nBookletOrder != def->nBookletOrder) {
    dev->nBookletOrder = def->nBookletOrder;
    NormalizeBookletOrder(dev);
  }
  dev->bBookletBorder = def->bBookletBorder;
  Show(dialog, dev);
  DoConstraints(0, dialog, LayoutPageTooltip(), 0, -1);
  InvalidateRect(dialog, nullptr, FALSE);
}

INT_PTR Draw(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return FALSE;
  if (item->CtlID == static_cast<UINT>(kPreview)) {
    DrawDialogPaperView(kLayoutPageId, dialog, item, LayoutDialogSheet(dialog));
    return TRUE;
  }
  if (item->CtlID != static_cast<UINT>(kDirection)) return FALSE;
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    // An empty combo is drawn with item ID -1, and its item data can be CB_ERR instead of a row
    // pointer. Both are tested before the row is read.
    if (item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR) {
      WCHAR name[kOptionNameUnits];
      OptionRowName(row, name);
      DrawBitmapStripItem(item, 6050, 6051, 0, name);
    }
  }
  if (item->itemAction & ODA_FOCUS) DrawItemFocusRect(item, 0);
  return TRUE;
}

void ClipTest(HWND dialog, DWORD mode) {
  ClipTestLayoutDialog(dialog, WSTR("Combination Details Dialog"),
                       {{1586, kClipStatic, nullptr},
                        {1590, 0, WSTR("BookletBinding Combo")},
                        {1406, kClipCheckBox, nullptr},
                        {IDOK, kClipPushButton, nullptr},
                        {IDCANCEL, kClipPushButton, nullptr},
                        {1032, kClipPushButton, nullptr},
                        {9, kClipPushButton, nullptr}},
                       mode);
}

}  // namespace

INT_PTR CALLBACK BookletSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR first = 0;
  if (HandleLayoutDialogFirst(kHook, dialog, message, wParam, lParam, kHelpMap, &first)) return first;
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, lParam);
    case WM_MEASUREITEM:
      // Windows asks for the height of a fixed owner-drawn combo before WM_INITDIALOG, so this
      // cannot depend on anything Init sets up.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) m->itemHeight = 32;
      return TRUE;
    case WM_DRAWITEM:
      return Draw(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (code == CBN_SELENDOK && id == kDirection) {
        OnDirection(dialog);
        return TRUE;
      }
      if (code != BN_CLICKED) return FALSE;
      if (HandleLayoutDialogButton(dialog, id, {OnOk, OnDefault, 2800, ClipTest})) return TRUE;
      if (id != kBorder) return FALSE;
      OnBorder(dialog);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
