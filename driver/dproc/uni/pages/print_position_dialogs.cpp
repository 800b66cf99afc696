// The PrintPositionSetting dialog (where the image lies along the paper direction) and the TABImageShift
// setting dialog (how far the image is shifted onto the tab of tab paper).
#include <iterator>

#include "clip_test.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "edit_values.h"
#include "help.h"
#include "layout_dialogs.h"
#include "layout_lists.h"
#include "layout_page.h"
#include "message_area.h"
#include "paper_view_draw.h"
#include "sheet_defaults.h"
#include "shift_units.h"

namespace {

// Help id for controls that have no help topic. In both help maps below, ids come in pairs of
// control id and help id, and a 0, 0 pair ends the list.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);

// ---- Print position ----

constexpr int32_t kPositionHook = 163;
constexpr int kTop = 1892, kCenter = 1893, kBack = 1894, kPositionPicture = 1896, kDirectionPicture = 1897;
const DWORD kPositionHelpMap[] = {1891, 9310,    1892, 9310,    1893, 9310,    1894, 9310,
                                  1032, 9510,    1895, kNoHelp, 1896, kNoHelp, 1897, kNoHelp,
                                  1015, kNoHelp, 1016, kNoHelp, 1069, kNoHelp, 0,    0};

// The order of ids is the meaning of the field: 0 is kTop, 1 is kCenter, 2 is kBack. A value above
// 2 leaves the buttons as they are.
void RadiosFromField(HWND dialog, const OEMDEV* dev) {
  if (dev->nPrintPosition > 2) return;
  const int ids[] = {kTop, kCenter, kBack};
  for (int i = 0; i < 3; ++i) CheckDlgButton(dialog, ids[i], i == dev->nPrintPosition ? BST_CHECKED : BST_UNCHECKED);
}

// The reverse of RadiosFromField, so both id arrays must keep the same order. With no button
// checked the field keeps its value.
void FieldFromRadios(HWND dialog, OEMDEV* dev) {
  const int ids[] = {kTop, kCenter, kBack};
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(dialog, ids[i]) == BST_CHECKED) {
      dev->nPrintPosition = static_cast<uint8_t>(i);
      return;
    }
}

// Without an OEMDEV the dialog still opens, but no backup is taken and no button is set. Returning
// TRUE lets Windows give the focus to the first control.
INT_PTR InitPosition(HWND dialog, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = StartLayoutDialog(dialog, lParam, "Dlg_PrintPosition");
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, LayoutPageTooltip(), 0, -1);
  UpdateMessageArea(dialog, sheet, kPositionHook, 1);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return TRUE;
  // Taken after the constraints pass, so the backup holds the settings as that pass left them, and
  // before any click can change them.
  BackUpSheetOEMDEV(sheet);
  RadiosFromField(dialog, dev);
  LockReadOnlyControls(dialog, sheet, {1892, 1893, 1894, 1895, 1032});
  for (int id : {kPositionPicture, kDirectionPicture})
    if (HWND c = GetDlgItem(dialog, id)) EnableIfVisible(c, TRUE);
  return TRUE;
}

// The clicked choice goes into the field first, because the constraints judge the settings and not
// the buttons. If they decline or refuse, the old value returns and RadiosFromField moves the
// check mark back. With old 0 and a click on kBack, the field becomes 2, a refusal makes it 0
// again, and kTop is checked once more.
void OnPosition(HWND dialog, int id) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const uint8_t old = dev->nPrintPosition;
  FieldFromRadios(dialog, dev);
  const int result = DoConstraints(0, dialog, LayoutPageTooltip(), static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) dev->nPrintPosition = old;
  UpdateMessageArea(dialog, sheet, kPositionHook, 1);
  RadiosFromField(dialog, dev);
  // The position picture is chosen from the field at paint time, so it changes only when the
  // dialog is repainted.
  InvalidateRect(dialog, nullptr, FALSE);
}

// Reads the buttons once more before closing. Without an OEMDEV there is nothing to store, and the
// dialog closes all the same.
void OnPositionOk(HWND dialog) {
  if (OEMDEV* dev = GetSheetOEMDEV(LayoutDialogSheet(dialog))) FieldFromRadios(dialog, dev);
  EndDialog(dialog, IDOK);
}

// Same order as after a click: field, constraints, message area, then the buttons from whatever
// value the field ends up with.
void OnPositionDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, const OEMDEV* def) {
  dev->nPrintPosition = def->nPrintPosition;
  DoConstraints(0, dialog, LayoutPageTooltip(), 0, -1);
  UpdateMessageArea(dialog, sheet, kPositionHook, 1);
  RadiosFromField(dialog, dev);
  InvalidateRect(dialog, nullptr, FALSE);
}

// GDI paints the 0 and 1 bits of a monochrome bitmap in the DC's text and background colours, so
// both are fixed to black and white for the drawing. The DC belongs to the control being painted,
// hence the old colours go back afterwards.
void DrawPicture(const DRAWITEMSTRUCT* item, int image, int mask) {
  const COLORREF text = SetTextColor(item->hDC, RGB(0, 0, 0));
  const COLORREF back = SetBkColor(item->hDC, RGB(255, 255, 255));
  paperview::DrawImagePair(item->hDC, image, mask, item->rcItem.left, item->rcItem.top);
  SetTextColor(item->hDC, text);
  SetBkColor(item->hDC, back);
}

// TRUE tells Windows that the item was drawn. A position above 2 draws no picture but still counts
// as handled.
INT_PTR DrawPosition(HWND dialog, const DRAWITEMSTRUCT* item) {
  const OEMDEV* dev = GetSheetOEMDEV(LayoutDialogSheet(dialog));
  if (!item) return FALSE;
  switch (item->CtlID) {
    case kStopIconControl:
      DrawMessageAreaStopIcon(item);
      return TRUE;
    case 1891:
      DrawNoteMarks(dialog, 1891, item);
      return TRUE;
    case kPositionPicture: {
      // Image and mask ids by nPrintPosition; position 1, for example, draws 1020 with mask 1021.
      static const int kPictures[3][2] = {{469, 470}, {1020, 1021}, {1022, 1023}};
      if (dev && dev->nPrintPosition <= 2)
        DrawPicture(item, kPictures[dev->nPrintPosition][0], kPictures[dev->nPrintPosition][1]);
      return TRUE;
    }
    case kDirectionPicture:
      DrawPicture(item, 471, 472);
      return TRUE;
    default:
      return FALSE;
  }
}

void ClipTestPosition(HWND dialog, DWORD mode) {
  ClipTestLayoutDialog(dialog, WSTR("Print Position Settings Dialog"),
                       {{kTop, kClipRadioButton, nullptr},
                        {kCenter, kClipRadioButton, nullptr},
                        {kBack, kClipRadioButton, nullptr},
                        {1895, kClipStatic, nullptr},
                        {IDOK, kClipPushButton, nullptr},
                        {IDCANCEL, kClipPushButton, nullptr},
                        {1032, kClipPushButton, nullptr},
                        {9, kClipPushButton, nullptr}},
                       mode);
}

// ---- Tab image shift ----

constexpr int32_t kTabHook = 2322;
constexpr int kWidthEdit = 2325, kWidthSpin = 2326, kRangeLabel = 2327;
// Longest text read from the edit field; the buffers are one unit larger for the terminating null.
constexpr int kEditUnits = 64;
const DWORD kTabHelpMap[] = {2324, 12440, 2325, 12440, 2326, 12440, 2327, 12440, 1032, 9510, 1069, kNoHelp, 0, 0};

// Created by InitTab before its constraints pass and used again by OnTabDefault. Each opening of
// the dialog replaces it.
HWND g_tabTooltip = nullptr;

// Read afresh on each call instead of being cached. The limits are in tenths, the same unit as
// nTABWidth_mm and the spin position.
ShiftRange TabRange() { return ReadShiftRange("TABImageShift", kTabShiftBuiltIn); }

// Puts one range into the text limit, the spin control and the label, so that the three agree. The
// spin control counts whole tenths: position 125 stands for 12.5.
void SetUpTabRange(HWND dialog) {
  const ShiftRange r = TabRange();
  SendDlgItemMessageW(dialog, kWidthEdit, EM_LIMITTEXT, static_cast<WPARAM>(TabShiftEditLimit(r)), 0);
  SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETRANGE32, static_cast<WPARAM>(r.minimum), r.maximum);
  WCHAR label[64] = {};
  FormatTabShiftRangeLabel(r, label, std::size(label));
  SetDlgItemTextW(dialog, kRangeLabel, label);
}

// The sheet must have an OEMDEV, which both callers make sure of. The spin flag is cleared after
// the text is written, because a flag left set would make OnTabTyping skip the spin position for
// text the user types. The position is therefore set here directly.
void ShowTabWidth(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  WCHAR text[32] = {};
  FormatTenths(dev->nTABWidth_mm, text, 32);
  WriteSpinText(sheet, dialog, kWidthEdit, text);
  SetSpinFlag(sheet, false);
  SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETPOS32, 0, dev->nTABWidth_mm);
}

// Locking has to come last: the loop enables 2325 and 2326 as well, and would undo a lock made
// before it.
void EnableTabControls(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  for (int id : {2324, 2325, 2326, 2327})
    if (HWND c = GetDlgItem(dialog, id)) EnableIfVisible(c, TRUE);
  LockReadOnlyControls(dialog, sheet, {2325, 2326, 1032});
}

// The range must be in place before the width is shown, since a spin control holds its position
// within its range. The backup comes last because writing the edit text raises EN_UPDATE, which
// runs OnTabTyping and may store a width.
INT_PTR InitTab(HWND dialog, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = StartLayoutDialog(dialog, lParam, "Dlg_TABImageShift");
  CreateNoteTooltips(dialog);
  g_tabTooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, g_tabTooltip, 0, -1);
  if (!GetSheetOEMDEV(sheet)) return TRUE;
  SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kWidthEdit)), 0);
  SetUpTabRange(dialog);
  ShowTabWidth(dialog, sheet);
  EnableTabControls(dialog, sheet);
  BackUpSheetOEMDEV(sheet);
  return TRUE;
}

// Works on a copy of the width, so text that is not accepted leaves the stored value alone. The
// result tells OnTabOk whether the dialog may close.
bool StoreTabWidth(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  WCHAR text[kEditUnits + 1] = {};
  ReadEditText(dialog, kWidthEdit, text, kEditUnits + 1);
  int16_t width = dev->nTABWidth_mm;
  if (!StoreTabShiftText(text, TabRange(), &width)) return false;
  dev->nTABWidth_mm = width;
  return true;
}

// Runs on each EN_UPDATE, whether the user or the program changed the text. When the spin flag is
// set, the position is not sent back to the spin control. The parser yields hundredths, so "12.34"
// becomes 1234 and then position 123. A failed store is ignored here, since half-typed text is
// normal; OnTabOk reports it.
void OnTabTyping(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  if (!GetSheetOEMDEV(sheet)) return;
  WCHAR text[kEditUnits + 1] = {};
  ReadEditText(dialog, kWidthEdit, text, kEditUnits + 1);
  FilterNumericInput(dialog, kWidthEdit, text, TRUE, TRUE);
  if (!TakeSpinFlag(sheet)) SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETPOS32, 0, ParseDecimalHundredths(text) / 10);
  StoreTabWidth(dialog, sheet);
}

// UDN_DELTAPOS arrives before the spin control moves, so iPos is still the old position and the
// target must be worked out from iDelta. Returning FALSE lets the move go ahead.
INT_PTR OnTabSpin(HWND dialog, const NMUPDOWN* ud) {
  WCHAR text[32] = {};
  FormatTenths(SpinTarget(ud->hdr.hwndFrom, ud->iPos, ud->iDelta), text, 32);
  WriteSpinText(LayoutDialogSheet(dialog), dialog, kWidthEdit, text);
  return FALSE;
}

void OnTabOk(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  if (!GetSheetOEMDEV(sheet)) return;
  if (StoreTabWidth(dialog, sheet)) {
    EndDialog(dialog, IDOK);
    return;
  }
  // The warning takes whole units, so a limit of 150 tenths is shown as 15. The dialog stays open
  // with the focus on the field to correct.
  const ShiftRange r = TabRange();
  ShowLayoutRangeWarning(dialog, 55, {r.minimum / 10, r.maximum / 10});
  FocusDlgItem(dialog, kWidthEdit);
}

// The range is set again before the default width is shown, for the same reason as in InitTab.
// Locks are renewed at the end, after the constraints pass.
void OnTabDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, const OEMDEV* def) {
  dev->nTABWidth_mm = def->nTABWidth_mm;
  SetUpTabRange(dialog);
  ShowTabWidth(dialog, sheet);
  DoConstraints(0, dialog, g_tabTooltip, 0, -1);
  EnableTabControls(dialog, sheet);
}

}  // namespace

// HandleLayoutDialogFirst sees every message before the switch, and when it claims one its result
// is returned unchanged. Clicks go to the shared button handler next, which gets the OK, default
// and clip test functions; only the three position buttons remain for OnPosition.
INT_PTR CALLBACK PrintPositionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR first = 0;
  if (HandleLayoutDialogFirst(kPositionHook, dialog, message, wParam, lParam, kPositionHelpMap, &first)) return first;
  switch (message) {
    case WM_INITDIALOG:
      return InitPosition(dialog, lParam);
    case WM_DRAWITEM:
      return DrawPosition(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND: {
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      const int id = LOWORD(wParam);
      if (HandleLayoutDialogButton(dialog, id, {OnPositionOk, OnPositionDefault, 9300, ClipTestPosition})) return TRUE;
      if (id != kTop && id != kCenter && id != kBack) return FALSE;
      OnPosition(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK TabImageShiftDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR first = 0;
  if (HandleLayoutDialogFirst(kTabHook, dialog, message, wParam, lParam, kTabHelpMap, &first)) return first;
  switch (message) {
    case WM_INITDIALOG:
      return InitTab(dialog, lParam);
    case WM_NOTIFY: {
      // The code and the control id are checked first, because lParam points to an NMUPDOWN only
      // for this notification.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == static_cast<UINT>(UDN_DELTAPOS) &&
          header->idFrom == static_cast<UINT_PTR>(kWidthSpin))
        return OnTabSpin(dialog, reinterpret_cast<const NMUPDOWN*>(lParam));
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Must stand before the BN_CLICKED test, which turns away all other notification codes.
      if (code == EN_UPDATE && id == kWidthEdit) {
        OnTabTyping(dialog);
        return TRUE;
      }
      if (code != BN_CLICKED) return FALSE;
      return HandleLayoutDialogButton(dialog, id, {OnTabOk, OnTabDefault, 12430}) ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}
