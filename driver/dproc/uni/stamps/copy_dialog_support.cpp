// Shared steps of the copy-protect dialogs and pages.
#include "copy_dialog_support.h"

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "copy_protect_tables.h"
#include "device_description.h"
#include "disp_strings.h"
#include "help.h"
#include "option_rows.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "share_number_dialog.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"
#include "wait_cursor.h"

namespace {
// Supplies the steps that the copy-protect dialogs and pages have in common: keeping the sheet in
// the dialog window, applying texts and locks, checking changes, drawing combo items and passing
// messages on. InitCopyDialogTexts must run during WM_INITDIALOG, because CopyDialogSheet and the
// helpers built on it read the sheet it stores. The tooltip handle here is shared by the whole
// process and stays null until it is set.
HWND g_stampPageTooltip = nullptr;
}  // namespace

HWND StampPageTooltip() { return g_stampPageTooltip; }
void SetStampPageTooltip(HWND tooltip) { g_stampPageTooltip = tooltip; }

// Gives null until InitCopyDialogTexts has stored the sheet, so messages that arrive earlier find
// no sheet.
LPCPROPSHEETPAGEW CopyDialogSheet(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Stores the sheet before applying any text, so a message raised by those changes can already find
// it. A table that is not found is skipped.
void InitCopyDialogTexts(HWND dialog, LPCPROPSHEETPAGEW sheet, const char* table) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable(table)) ApplyDlgDispStrings(dialog, own->rows);
}

void DisableCopyControls(HWND dialog, std::initializer_list<int> ids) {
  for (int id : ids)
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// A null handle and -1 (INVALID_HANDLE_VALUE) both count as no printer; the answer is then false
// and the driver is not asked.
bool SheetHasMonoDriver(LPCPROPSHEETPAGEW sheet) {
  HANDLE printer = GetSheetPrinterHandle(sheet);
  return printer && printer != reinterpret_cast<HANDLE>(-1) && IsMonoDriver(printer, nullptr);
}

void ApplyCopyDialogLocks(HWND dialog, LPCPROPSHEETPAGEW sheet, std::initializer_list<int> readOnly,
                          std::initializer_list<int> mono) {
  if (!CanChangeDocumentSettings(sheet)) DisableCopyControls(dialog, readOnly);
  // The size test comes first, so the driver is not queried when there is nothing to disable. Both
  // locks can apply to one dialog.
  if (mono.size() && SheetHasMonoDriver(sheet)) DisableCopyControls(dialog, mono);
}

// Kept out of the header's template so that the header does not need constraint_check.h.
// CheckCopyChange treats the results 100 and 101 as a refusal and everything else as acceptance.
int RunCopyConstraintCheck(HWND dialog, HWND tooltip, int controlId) {
  return DoConstraints(0, dialog, tooltip, static_cast<UINT>(controlId), -1);
}

int32_t CopyProtectKind() {
  const DeviceDescription* d = LibraryDeviceDescription();
  return d ? d->CopyProtect : 0;
}

// Without a device description the type is 1, while CopyProtectKind falls back to 0.
int32_t CopyProtectDialogType() {
  const DeviceDescription* d = LibraryDeviceDescription();
  return d ? d->CopyProtect_DlgType : 1;
}

// Values outside 2 to 7, including 0 and 1, get bitmap 1068; value 4, for example, gets 1067.
int ColorSwatchBitmap(int32_t value) {
  switch (value) {
    case 2:
      return 1072;
    case 3:
      return 1070;
    case 4:
      return 1067;
    case 5:
      return 1073;
    case 6:
      return 1071;
    case 7:
      return 1069;
    default:
      return 1068;
  }
}

namespace {

// itemID is unsigned, hence the cast to recognise -1, the id sent for a combo with no item.
// ODA_FOCUS counts both when the focus arrives and when it leaves; on other draws the control must
// really own the focus.
bool WantsFocusRect(const DRAWITEMSTRUCT* item) {
  return static_cast<int>(item->itemID) == -1 || (item->itemAction & ODA_FOCUS) ||
         ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem);
}

}  // namespace

void DrawColorComboItem(const DRAWITEMSTRUCT* item, bool iconTextWhenMarked) {
  if (!item) return;
  // A pure focus change skips the repaint and goes straight to the rectangle below.
  if (static_cast<int>(item->itemID) != -1 && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    // The item data must be the OptionItem pointer itself. A null row is drawn with an empty name
    // and swatch 1068.
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    const WCHAR* name = row ? row->szDisplayName : WSTR("");
    const bool marked = row && row->nDisabledMark;
    if (marked && iconTextWhenMarked)
      DrawIconTextItem(item, row->nIconId, name);
    else
      DrawMaskedBitmapItem(item, marked ? row->nIconId : 0, row ? ColorSwatchBitmap(row->nValue) : 1068, 1063, 0, name,
                           16, 16);
  }
  if (WantsFocusRect(item)) DrawItemFocusRect(item, 0);
}

// Follows the same steps as DrawColorComboItem but pays no attention to the row's disabled mark.
void DrawStripComboItem(const DRAWITEMSTRUCT* item, int image, int mask, int cell) {
  if (!item) return;
  if (static_cast<int>(item->itemID) != -1 && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    DrawBitmapStripItem(item, image, mask, cell, row ? row->szDisplayName : WSTR(""));
  }
  if (WantsFocusRect(item)) DrawItemFocusRect(item, 0);
}

// Returning 1 makes the dialog manager hand the stored value to the sender; a return of 0 would
// let default handling take over.
INT_PTR SetPageResult(HWND page, LRESULT value) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, value);
  return 1;
}

bool PageRefusesToLeave(HWND page, UINT message) {
  if (!page) return false;
  // Cleared first, so a page that does not answer the message counts as agreeing instead of
  // repeating an old 1.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  SendMessageW(page, message, 0, 0);
  return GetWindowLongPtrW(page, DWLP_MSGRESULT) == 1;
}

void ShowCopyDateText(HWND page, const OEMDEV& dev, int controlId) {
  const OptionItem* date = FindDateFormatRow(dev.CP_DateTime.wDateFormat);
  const OptionItem* time = FindTimeFormatRow(dev.CP_DateTime.wTimeFormat);
  if (!date || !time) return;
  WCHAR text[100] = {};
  // With bTimeFormat zero no time row is passed on, so the sample is made from the date alone.
  FormatDateTimeSample(date, dev.CP_DateTime.bTimeFormat ? time : nullptr, text, 100);
  SetDlgItemTextW(page, controlId, text);
}

void ShowCopyStartNumber(HWND page, const OEMDEV& dev, int controlId) {
  WCHAR text[24];
  FormatShareNumber(static_cast<uint32_t>(dev.dwStartNumber), static_cast<uint32_t>(dev.bDigit), text, 24);
  SetDlgItemTextW(page, controlId, text);
}

bool OfferFirst(int32_t hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result,
                bool commonToo) {
  if (OfferToDeviceHook(hookId, dialog, message, wParam, lParam, result)) return true;
  // The outcome of the common handling is dropped on purpose: the dialog still processes the
  // message itself.
  if (commonToo) HandleCommonDialogMessages(dialog, message, wParam, lParam);
  return false;
}

INT_PTR CancelFromSheetBackup(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Restores only when both structures exist; the dialog closes either way.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *dev = *backup;
  EndDialog(dialog, IDCANCEL);
  return 1;
}

void PrepareStampNames(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const DevOption* option = GetSheetDevOption(sheet);
  // A sheet without device options is treated like one that does not acquire them automatically.
  if (option && option->AutoAcquisition) {
    ScopedWaitCursor wait;
    RefreshDeviceStampNames(dialog, sheet, 0);
  } else {
    RestorePristineStampNames();
  }
}

// init has to store the sheet, normally through InitCopyDialogTexts, because command receives only
// the window and must find the sheet from it. A message taken by the hook or the help lookup
// reaches neither function.
INT_PTR RunSmallCopyDialog(int32_t hookId, const DWORD* helpMap, bool common, CopyInitFn init, CopyCommandFn command,
                           HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferFirst(hookId, dialog, message, wParam, lParam, &hooked, common)) return hooked;
  if (ShowHelpTableMessage(message, wParam, lParam, helpMap)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      return init(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return command(dialog, wParam);
    default:
      return 0;
  }
}
