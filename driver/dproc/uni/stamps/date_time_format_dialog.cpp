// The Date/Time format dialog. It keeps its own copy of the OEMDEV for Cancel, since its openers may hold
// the sheet's backup themselves.
#include "date_time_format_dialog.h"

#include <cstring>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "help.h"
#include "message_area.h"
#include "sheet_context.h"
#include "sheet_defaults.h"

namespace {

// Edits one DateTimeFormatInfo of the OEMDEV, chosen by Target from the sheet's state. Init saves
// the OEMDEV and fills the controls; Change then writes a new value at once, has it checked and
// takes it back on refusal. Each such step ends in ShowPreviewAndRules, which rebuilds the sample
// text. OK reads the controls once more before closing, and Cancel copies the saved OEMDEV back.
constexpr int32_t kHookId = 151;
constexpr int kDateCombo = 2085, kTimeCheck = 2086, kTimeCombo = 2087, kPreview = 2089, kDefault = 1032;
const DWORD kHelpMap[] = {2084, 5910, 2085, 5910, 2086, 5920, 2087, 5920, 2088, 5930, 2089, 5930, 1032, 9510, 0, 0};

HWND g_tooltip = nullptr;
// Holds the whole OEMDEV rather than the edited fields, so Cancel also undoes what constraints
// changed elsewhere.
OEMDEV g_saved{};

// The result points into the OEMDEV passed in, so the same choice works for the sheet's values and
// for the defaults. Without a state the page stamp's fields are taken.
DateTimeFormatInfo* Target(LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  if (!dev) return nullptr;
  const SheetUiState* state = GetSheetUiState(sheet);
  return state && state->DateTimeFormatTarget == 1 ? &dev->CP_DateTime : &dev->DPE_DateTime;
}

DateTimeFormatInfo* Target(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  return Target(sheet, GetSheetOEMDEV(sheet));
}

void ShowPreviewAndRules(HWND dialog) {
  const auto* date = reinterpret_cast<const OptionItem*>(SelectedOptionRow(dialog, kDateCombo));
  const auto* time = reinterpret_cast<const OptionItem*>(SelectedOptionRow(dialog, kTimeCombo));
  const bool timeOn = IsDlgButtonChecked(dialog, kTimeCheck) == BST_CHECKED;
  WCHAR text[100] = {};
  // A ticked time box without a selected time row leaves the preview empty rather than showing
  // half a stamp.
  if (date && (!timeOn || time)) FormatDateTimeSample(date, timeOn ? time : nullptr, text, 100);
  SetDlgItemTextW(dialog, kPreview, text);
  const DateTimeFormatInfo* t = Target(dialog);
  // Follows the stored flag, not the check box, so a change has to be stored or taken back before
  // this runs.
  EnableIfVisible(GetDlgItem(dialog, kTimeCombo), t && t->bTimeFormat);
  if (!CanChangeDocumentSettings(CopyDialogSheet(dialog)))
    DisableCopyControls(dialog, {2084, 2085, 2086, 2087, 2088, 2089, 1032});
}

// The lists must be filled before a value can be selected. Setting controls this way sends neither
// CBN_SELENDOK nor BN_CLICKED, so Change does not run.
void ShowFields(HWND dialog, const DateTimeFormatInfo& t) {
  FillOptionCombo(dialog, kDateCombo, GetCopyProtectTables().dateFormat);
  FillOptionCombo(dialog, kTimeCombo, GetCopyProtectTables().timeFormat);
  SelectOptionCombo(dialog, kDateCombo, t.wDateFormat);
  SelectOptionCombo(dialog, kTimeCombo, t.wTimeFormat);
  CheckDlgButton(dialog, kTimeCheck, t.bTimeFormat ? BST_CHECKED : BST_UNCHECKED);
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(dialog, sheet, "Dlg_DateTimeFormat");
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) g_saved = *dev;
  // Target finds the sheet through the dialog, so the sheet must already be attached to the window
  // when Init is called.
  if (const DateTimeFormatInfo* t = Target(dialog)) ShowFields(dialog, *t);
  ShowPreviewAndRules(dialog);
  return 0;
}

void Change(HWND dialog, int id) {
  DateTimeFormatInfo* t = Target(dialog);
  if (!t) return;
  if (id == kTimeCheck) {
    const int32_t old = t->bTimeFormat;
    t->bTimeFormat = IsDlgButtonChecked(dialog, kTimeCheck) == BST_CHECKED ? 1 : 0;
    if (!CheckCopyChange(dialog, g_tooltip, id, &t->bTimeFormat, old))
      CheckDlgButton(dialog, kTimeCheck, old ? BST_CHECKED : BST_UNCHECKED);
  } else if (const OptionItemHead* row = SelectedOptionRow(dialog, id)) {
    // Apart from the check box, the date and time combos are the two callers, so an id other than
    // the date combo means the time.
    uint16_t* field = id == kDateCombo ? &t->wDateFormat : &t->wTimeFormat;
    const uint16_t old = *field;
    *field = static_cast<uint16_t>(row->nValue);
    if (!CheckCopyChange(dialog, g_tooltip, id, field, old)) SelectOptionCombo(dialog, id, old);
  }
  ShowPreviewAndRules(dialog);
}

INT_PTR Ok(HWND dialog) {
  DateTimeFormatInfo* t = Target(dialog);
  if (t) {
    const OptionItemHead* date = SelectedOptionRow(dialog, kDateCombo);
    if (!date) {
      FocusDlgItem(dialog, kDateCombo);
      return 1;
    }
    const OptionItemHead* time = SelectedOptionRow(dialog, kTimeCombo);
    // A time row is required even with the time switched off, because wTimeFormat is stored either
    // way. Both rows are checked before the first write, so a refused OK stores nothing.
    if (!time) {
      FocusDlgItem(dialog, kTimeCombo);
      return 1;
    }
    t->wDateFormat = static_cast<uint16_t>(date->nValue);
    t->wTimeFormat = static_cast<uint16_t>(time->nValue);
    t->bTimeFormat = IsDlgButtonChecked(dialog, kTimeCheck) == BST_CHECKED ? 1 : 0;
  }
  EndDialog(dialog, IDOK);
  return 1;
}

INT_PTR Default(HWND dialog) {
  FocusDlgItem(dialog, kDefault);
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  DateTimeFormatInfo* t = Target(dialog);
  // The defaults go through the same Target choice and are just read; the cast merely satisfies
  // its parameter type.
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  if (!t || !def) return 1;
  *t = *Target(sheet, const_cast<OEMDEV*>(def));
  ShowFields(dialog, *t);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  // Comes last because it reads both the controls and the stored time flag.
  ShowPreviewAndRules(dialog);
  return 1;
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case IDOK:
      return Ok(dialog);
    case IDCANCEL:
      if (OEMDEV* dev = GetSheetOEMDEV(CopyDialogSheet(dialog))) *dev = g_saved;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 5900);
      return 1;
    case kDefault:
      return Default(dialog);
    case kDateCombo:
    case kTimeCombo:
      if (code == CBN_SELENDOK) Change(dialog, id);
      return 0;
    case kTimeCheck:
      if (code == BN_CLICKED) Change(dialog, id);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK DateTimeFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunSmallCopyDialog(kHookId, kHelpMap, false, Init, Command, dialog, message, wParam, lParam);
}
