// The Share Number dialog. It keeps its own copy of the OEMDEV for Cancel, runs no constraint check and
// notifies nobody.
#include "share_number_dialog.h"

#include "copy_dialog_support.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "sheet_context.h"
#include "sheet_defaults.h"

namespace {

// Runs a modal dialog that edits one pair of number and digit flag in the sheet's OEMDEV. Init
// copies the whole OEMDEV to g_saved and fills the controls. Command then writes each valid edit
// straight into the live OEMDEV and draws the sample from what it reads back. OK stores the final
// values, and Cancel copies g_saved over the live OEMDEV. CopyTarget decides anew for each command
// which pair Read, StoreNumber and StoreDigit use.
constexpr int32_t kHookId = 183;
constexpr int kEdit = 2109, kUpDown = 2110, kFixed = 2167, kAsNeeded = 2168, kPreview = 2169, kDefault = 1032;
// Eight nines, the most that the edit's eight characters and the eight-digit format can hold.
constexpr uint32_t kMaxNumber = 99999999;
const DWORD kNone = kNoHelpTopic;
const DWORD kHelpMap[] = {2165, 5950, 2109, 5950, 2110, 5950, 2166,  5950, 2167, 5960, 2168,
                          5970, 2088, 5980, 2169, 5980, 1069, kNone, 1032, 9510, 0,    0};

HWND g_tooltip = nullptr;
OEMDEV g_saved{};

struct Fields {
  uint32_t number;
  uint32_t digit;
};

// A sheet without UI state counts as not the copy target, so the dwHFE_StartNumber pair is used.
bool CopyTarget(HWND dialog) {
  const SheetUiState* state = GetSheetUiState(CopyDialogSheet(dialog));
  return state && state->ShareNumberTarget == 1;
}

Fields Read(const OEMDEV& dev, bool copy) {
  return copy ? Fields{static_cast<uint32_t>(dev.dwStartNumber), static_cast<uint32_t>(dev.bDigit)}
              : Fields{static_cast<uint32_t>(dev.dwHFE_StartNumber), dev.bHFE_Digit};
}

void StoreNumber(OEMDEV& dev, bool copy, uint32_t number) {
  if (copy)
    dev.dwStartNumber = static_cast<int32_t>(number);
  else
    dev.dwHFE_StartNumber = static_cast<int32_t>(number);
}

void StoreDigit(OEMDEV& dev, bool copy, uint32_t digit) {
  if (copy)
    dev.bDigit = static_cast<int32_t>(digit);
  else
    dev.bHFE_Digit = static_cast<uint8_t>(digit);
}

void ShowPreview(HWND dialog, const Fields& f) {
  WCHAR text[24];
  FormatShareNumber(f.number, f.digit, text, 24);
  SetDlgItemTextW(dialog, kPreview, text);
}

void ShowFields(HWND dialog, const Fields& f) {
  ShowPreview(dialog, f);
  // The up-down is set before the edit, so the edit ends with the plain digits of f.number
  // whatever the up-down wrote there.
  SendDlgItemMessageW(dialog, kUpDown, UDM_SETPOS32, 0, static_cast<LPARAM>(f.number));
  SetDlgItemInt(dialog, kEdit, f.number, FALSE);
  CheckDlgButton(dialog, kFixed, f.digit == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kAsNeeded, f.digit != 0 ? BST_CHECKED : BST_UNCHECKED);
  if (!CanChangeDocumentSettings(CopyDialogSheet(dialog)))
    DisableCopyControls(dialog, {2165, 2109, 2110, 2166, 2167, 2168, 2088, 2169, 1032});
}

// The edit's number: its leading digits (none give 0); valid from 1 to 99999999.
bool EditNumber(HWND dialog, uint32_t* number) {
  WCHAR text[16] = {};
  GetDlgItemTextW(dialog, kEdit, text, 16);
  uint64_t n = 0;
  // The loop stops once n passes the limit, so n stays below ten digits and cannot overflow: "12a"
  // gives 12, and "100000000" is read whole and then refused.
  for (const WCHAR* p = text; *p >= WSTR('0') && *p <= WSTR('9') && n <= kMaxNumber; ++p) n = n * 10 + (*p - WSTR('0'));
  if (n < 1 || n > kMaxNumber) return false;
  *number = static_cast<uint32_t>(n);
  return true;
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(dialog, sheet, "Dlg_DistributionNumEdit");
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev) g_saved = *dev;
  // The limit binds typing only, not text set by the program, so EditNumber still checks the
  // range.
  SendDlgItemMessageW(dialog, kEdit, EM_LIMITTEXT, 8, 0);
  if (HWND updown = GetDlgItem(dialog, kUpDown)) {
    if (SendMessageW(updown, UDM_GETBASE, 0, 0) != 10) SendMessageW(updown, UDM_SETBASE, 10, 0);
    // The range must be in place before ShowFields, because the up-down fits a new position to the
    // range it has at that moment.
    SendMessageW(updown, UDM_SETRANGE32, 1, kMaxNumber);
  }
  if (dev) ShowFields(dialog, Read(*dev, CopyTarget(dialog)));
  return 0;
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const bool copy = CopyTarget(dialog);
  const int id = LOWORD(wParam);
  switch (id) {
    case IDOK: {
      uint32_t number = 0;
      // An empty, zero or too large number keeps the dialog open with the focus on the edit, and
      // nothing is stored.
      if (!EditNumber(dialog, &number)) {
        FocusDlgItem(dialog, kEdit);
        return 1;
      }
      if (dev) {
        StoreNumber(*dev, copy, number);
        StoreDigit(*dev, copy, IsDlgButtonChecked(dialog, kFixed) == BST_CHECKED ? 0 : 1);
      }
      EndDialog(dialog, IDOK);
      return 1;
    }
    case IDCANCEL:
      if (dev) *dev = g_saved;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 5940);
      return 1;
    case kDefault: {
      FocusDlgItem(dialog, kDefault);
      const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
      if (!dev || !def) return 1;
      // Only the pair being edited takes its default; Cancel can still undo this.
      const Fields f = Read(*def, copy);
      StoreNumber(*dev, copy, f.number);
      StoreDigit(*dev, copy, f.digit);
      ShowFields(dialog, Read(*dev, copy));
      return 1;
    }
    case kFixed:
    case kAsNeeded:
      if (HIWORD(wParam) != BN_CLICKED || !dev) return 0;
      StoreDigit(*dev, copy, IsDlgButtonChecked(dialog, kFixed) == BST_CHECKED ? 0 : 1);
      ShowPreview(dialog, Read(*dev, copy));
      return 0;
    case kEdit: {
      if (HIWORD(wParam) != EN_CHANGE || !dev) return 0;
      WCHAR text[16] = {};
      GetDlgItemTextW(dialog, kEdit, text, 16);
      FilterNumericInput(dialog, kEdit, text, FALSE, FALSE);
      uint32_t number = 0;
      // The edit is read again because the filter may have changed it. With an emptied edit the
      // OEMDEV keeps the last valid number, and the sample shows that one.
      if (EditNumber(dialog, &number)) StoreNumber(*dev, copy, number);
      ShowPreview(dialog, Read(*dev, copy));
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// 42 gives "00000042" with flag 0 and "42" with any other flag.
void FormatShareNumber(uint32_t number, uint32_t digitFlag, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  if (digitFlag == 0)
    platform::FormatW(out, cch, WSTR("%08u"), number);
  else
    platform::FormatW(out, cch, WSTR("%u"), number);
}

INT_PTR CALLBACK ShareNumberDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunSmallCopyDialog(kHookId, kHelpMap, false, Init, Command, dialog, message, wParam, lParam);
}
