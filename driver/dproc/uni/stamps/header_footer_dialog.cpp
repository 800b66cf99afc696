// The Header/Footer Detail dialog.
#include "header_footer_dialog.h"

#include <cstring>

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "device_description.h"
#include "header_footer_choices.h"
#include "help.h"
#include "machine_versions.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "share_number_dialog.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "stamp_layout_tables.h"

namespace {

constexpr int32_t kTemplate = 185;
// The same ids appear as bare numbers in kHelpMap, ApplyEnableRules and Init's hiding lists, so a
// changed id has to be changed there as well.
constexpr int kChoice = 2244, kReflect = 2582, kDetails = 2245, kPrintHeader = 2247, kPrintFooter = 2248,
              kStartNumber = 2250, kShareNumber = 2251, kPages = 2253, kColor = 2255, kHeaderPos = 2565,
              kFooterPos = 2567, kDefault = 1032;
// Pairs of control id and help topic, closed by a pair of zeros. A control and its neighbours may
// share a topic: 2244 and 2245 both lead to 4610.
const DWORD kHelpMap[] = {185,  4600, 2243, 4690, 2244, 4610, 2245, 4610, 2246, 4620, 2247, 4630,
                          2283, 4630, 2248, 4640, 2284, 4640, 2249, 4650, 2250, 4650, 2251, 4660,
                          2252, 4670, 2253, 4670, 2254, 4680, 2255, 4680, 2285, 4680, 2564, 4682,
                          2565, 4682, 2566, 4684, 2567, 4684, 2582, 4685, 1032, 9510, 0,    0};
// DrawItem hands these ids to DrawNoteMarks before it looks at the combos. Init hides 2571 and
// 2572 together with the header and footer position controls.
const int kNoteMarks[] = {2283, 2284, 2285, 2571, 2572};

// Made by Init and passed to each constraint check of the dialog, so no check may run before Init
// has set it.
HWND g_tooltip = nullptr;

LPCPROPSHEETPAGEW Sheet(HWND dialog) { return CopyDialogSheet(dialog); }

// The number is formatted with the digit setting stored beside it, so a change to either field
// needs this call to bring the control up to date.
void ShowStartNumber(HWND dialog, const OEMDEV& dev) {
  WCHAR text[24];
  FormatShareNumber(static_cast<uint32_t>(dev.dwHFE_StartNumber), dev.bHFE_Digit, text, 24);
  SetDlgItemTextW(dialog, kStartNumber, text);
}

// Refilling the choice combo empties it first, which also drops its selection; callers therefore
// select the stored values again afterwards. The choice names come from the process-wide table,
// the other four lists from the stamp layout tables.
void FillCombos(HWND dialog) {
  const StampLayoutTables& t = GetStampLayoutTables();
  FillHeaderFooterChoiceCombo(dialog, kChoice);
  FillOptionCombo(dialog, kPages, t.hfePagetoPrint);
  FillOptionCombo(dialog, kColor, t.hfeTextColor);
  FillOptionCombo(dialog, kHeaderPos, t.hfeHeaderPosition);
  FillOptionCombo(dialog, kFooterPos, t.hfeFooterPosition);
}

// The combos are selected by stored value, not by list position: nHFE_DevSetting 3 is the row
// "HFE_DevSetting03", which stands at index 2 of the choices.
void SelectCombos(HWND dialog, const OEMDEV& dev) {
  SelectOptionCombo(dialog, kChoice, dev.nHFE_DevSetting);
  SelectOptionCombo(dialog, kPages, dev.nHFE_PagetoPrint);
  SelectOptionCombo(dialog, kColor, dev.nHFE_TextColor);
  SelectOptionCombo(dialog, kHeaderPos, dev.nHFE_HeaderPos);
  SelectOptionCombo(dialog, kFooterPos, dev.nHFE_FooterPos);
}

void ShowChecksAndNumber(HWND dialog, const OEMDEV& dev) {
  CheckDlgButton(dialog, kPrintHeader, dev.bHFE_PrintHeader ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kPrintFooter, dev.bHFE_PrintFooter ? BST_CHECKED : BST_UNCHECKED);
  ShowStartNumber(dialog, dev);
}

// Disables only: the read-only sheet and the monochrome driver.
void ApplyEnableRules(HWND dialog) {
  // The first list is for the read-only sheet, the second (the colour pair 2254 and 2255) for the
  // monochrome driver. Init, Default and the change handlers call this last, after their
  // constraint checks, so that the locks are applied on top of the outcome.
  ApplyCopyDialogLocks(
      dialog, Sheet(dialog),
      {2243, 2244, 2245, 2246, 2247, 2248, 2249, 2250, 2252, 2253, 2254, 2255, 2564, 2565, 2566, 2567, 2582, 1032},
      {2254, 2255});
}

// The date/time text of a device record: empty when a needed format row is missing.
void DateTimeText(const DevHeaderFooterRow& row, WCHAR* out, size_t cch) {
  // Emptied first, so that the early return below leaves a valid empty text.
  out[0] = 0;
  const OptionItem* date = FindDateFormatRow(row.wDevDateFormat);
  // Time format 0 means that no time is wanted and gives a null row on purpose. The next line
  // tells this from a wanted format without a row: date 0 with time 0 is formatted as a date
  // alone, while time 2 without a row leaves the text empty.
  const OptionItem* time = row.wDevTimeFormat ? FindTimeFormatRow(row.wDevTimeFormat) : nullptr;
  if (!date || (row.wDevTimeFormat && !time)) return;
  FormatDateTimeSample(date, time, out, cch);
}

// The list view macro takes a non-const pointer although setting an item only reads the text,
// hence the cast.
void SetCell(HWND list, int item, int column, const WCHAR* text) {
  ListView_SetItemText(list, item, column, const_cast<WCHAR*>(text));
}

// The order matters: the combos must hold their rows before values are selected, and the OEMDEV is
// backed up before the constraint pass, so that the backup holds the values the dialog was opened
// with.
INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(dialog, sheet, "Dlg_HeaderFooterEdit");
  StoreNoteMarkRects(dialog);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  FillCombos(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev) {
    SelectOptionCombo(dialog, kChoice, dev->nHFE_DevSetting);
    // The one call that asks for columns. They outlast the deletion of the rows, so later calls
    // pass false; another true would add them a second time.
    ShowHeaderFooterDetails(dialog, sheet, true);
    ShowChecksAndNumber(dialog, *dev);
    SelectCombos(dialog, *dev);
    // The handlers write straight into the sheet's OEMDEV while the dialog is open, so Cancel
    // needs this copy to go back to.
    if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet)) *backup = *dev;
  }
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  ApplyEnableRules(dialog);
  const DeviceDescription* desc = LibraryDeviceDescription();
  // A missing device description counts as a device without the position setting: the label, the
  // combo and the note mark are all hidden.
  if (!desc || desc->HeaderPosition != 1)
    for (int id : {2564, 2565, 2571}) ShowDlgItem(dialog, id, FALSE);
  if (!desc || desc->FooterPosition != 1)
    for (int id : {2566, 2567, 2572}) ShowDlgItem(dialog, id, FALSE);
  if (GetCurrentNvxVersion(GetSheetDevOption(sheet)) == 0) ShowDlgItem(dialog, kReflect, FALSE);
  return 0;
}

// True when the constraint check of a change already written lets it stand.
bool Stands(HWND dialog, int controlId) {
  // The check is given the control id but no value, so the caller must have written the new value
  // first and must put the old one back when this returns false.
  const int r = RunCopyConstraintCheck(dialog, g_tooltip, controlId);
  return r != 100 && r != 101;
}

// A control's value into its field, checked, and put back when refused. The OEMDEV is packed: its fields are
// read and written by name.
void ComboChange(HWND dialog, int id) {
  // The new value goes into the OEMDEV before the check, with the old one kept in a local. On
  // refusal both the field and the combo return to the old value. Without a selected row nothing
  // is written, but the details and locks are still refreshed.
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  const OptionItemHead* row = SelectedOptionRow(dialog, id);
  if (dev && row) {
    const int32_t v = row->nValue;
    int32_t old = 0;
    switch (id) {
      case kChoice:
        old = dev->nHFE_DevSetting, dev->nHFE_DevSetting = static_cast<int16_t>(v);
        break;
      case kPages:
        old = dev->nHFE_PagetoPrint, dev->nHFE_PagetoPrint = static_cast<uint8_t>(v);
        break;
      case kColor:
        old = dev->nHFE_TextColor, dev->nHFE_TextColor = static_cast<int16_t>(v);
        break;
      case kHeaderPos:
        old = dev->nHFE_HeaderPos, dev->nHFE_HeaderPos = static_cast<uint8_t>(v);
        break;
      // Command passes in just the five combo ids, so the default case is kFooterPos, here and in
      // the restoring switch below.
      default:
        old = dev->nHFE_FooterPos, dev->nHFE_FooterPos = static_cast<uint8_t>(v);
        break;
    }
    if (!Stands(dialog, id)) {
      switch (id) {
        case kChoice:
          dev->nHFE_DevSetting = static_cast<int16_t>(old);
          break;
        case kPages:
          dev->nHFE_PagetoPrint = static_cast<uint8_t>(old);
          break;
        case kColor:
          dev->nHFE_TextColor = static_cast<int16_t>(old);
          break;
        case kHeaderPos:
          dev->nHFE_HeaderPos = static_cast<uint8_t>(old);
          break;
        default:
          dev->nHFE_FooterPos = static_cast<uint8_t>(old);
          break;
      }
      SelectOptionCombo(dialog, id, old);
    }
  }
  // Runs after a possible put-back, because the details are read from the OEMDEV and must show the
  // choice that stands.
  if (id == kChoice) ShowHeaderFooterDetails(dialog, Sheet(dialog), false);
  ApplyEnableRules(dialog);
}

void SwitchChange(HWND dialog, int id) {
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  if (!dev) return;
  // A pointer into the packed OEMDEV is fine here because both fields are single bytes and need no
  // alignment; the wider fields in ComboChange are reached by name instead.
  uint8_t* field = id == kPrintHeader ? &dev->bHFE_PrintHeader : &dev->bHFE_PrintFooter;
  const uint8_t old = *field;
  *field = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
  if (!Stands(dialog, id)) {
    *field = old;
    CheckDlgButton(dialog, id, old ? BST_CHECKED : BST_UNCHECKED);
  }
  ApplyEnableRules(dialog);
}

// Every combo must have a selected row. The first one without any gets the focus and the dialog
// stays open. Without an OEMDEV the dialog still closes with IDOK, storing nothing.
INT_PTR Ok(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  const OptionItemHead* choice = SelectedOptionRow(dialog, kChoice);
  if (!choice) return FocusDlgItem(dialog, kChoice), 1;
  if (dev) {
    dev->nHFE_DevSetting = static_cast<int16_t>(choice->nValue);
    dev->bHFE_PrintHeader = IsDlgButtonChecked(dialog, kPrintHeader) == BST_CHECKED;
    dev->bHFE_PrintFooter = IsDlgButtonChecked(dialog, kPrintFooter) == BST_CHECKED;
  }
  // All four rows are gathered before any of their values is written, so a missing selection
  // leaves these four fields as they were.
  const OptionItemHead* rows[4] = {};
  const int ids[4] = {kPages, kColor, kHeaderPos, kFooterPos};
  for (int i = 0; i < 4; ++i)
    if (!(rows[i] = SelectedOptionRow(dialog, ids[i]))) return FocusDlgItem(dialog, ids[i]), 1;
  if (dev) {
    dev->nHFE_PagetoPrint = static_cast<uint8_t>(rows[0]->nValue);
    dev->nHFE_TextColor = static_cast<int16_t>(rows[1]->nValue);
    dev->nHFE_HeaderPos = static_cast<uint8_t>(rows[2]->nValue);
    dev->nHFE_FooterPos = static_cast<uint8_t>(rows[3]->nValue);
  }
  EndDialog(dialog, IDOK);
  return 1;
}

// Copies the header/footer fields one by one, so the rest of the sheet's OEMDEV keeps its
// settings. The backup is left alone: Cancel after Default still has the opening values. The
// constraints run once over the whole set, not per field.
INT_PTR Default(HWND dialog) {
  FocusDlgItem(dialog, kDefault);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  if (!dev || !def) return 1;
  dev->nHFE_DevSetting = def->nHFE_DevSetting;
  dev->bHFE_PrintHeader = def->bHFE_PrintHeader;
  dev->bHFE_PrintFooter = def->bHFE_PrintFooter;
  dev->dwHFE_StartNumber = def->dwHFE_StartNumber;
  dev->bHFE_Digit = def->bHFE_Digit;
  dev->nHFE_PagetoPrint = def->nHFE_PagetoPrint;
  dev->nHFE_TextColor = def->nHFE_TextColor;
  dev->nHFE_HeaderPos = def->nHFE_HeaderPos;
  dev->nHFE_FooterPos = def->nHFE_FooterPos;
  SelectCombos(dialog, *dev);
  ShowHeaderFooterDetails(dialog, sheet, false);
  ShowChecksAndNumber(dialog, *dev);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  ApplyEnableRules(dialog);
  return 1;
}

void ShareNumber(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  // Set before the box opens, since the box receives only the sheet and has to find its target in
  // the sheet's state.
  if (SheetUiState* state = GetSheetUiState(sheet)) state->ShareNumberTarget = 2;
  // After OK the number is read again from the sheet's OEMDEV; any other result leaves the display
  // as it is.
  if (MyDialogBox(GetDialogResourceModule(), dialog, 183, ShareNumberDlgProc, reinterpret_cast<LPARAM>(sheet)) == IDOK)
    if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) ShowStartNumber(dialog, *dev);
}

// The device address is brought up to date before the device is asked. When the refresh fails, the
// combos and details stay untouched.
void Reflect(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  UpdateSheetDeviceAddress(0, sheet);
  if (!RefreshDeviceHeaderFooters(dialog, sheet, 1)) return;
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // The choices may carry new names now, so the combos are rebuilt, and the selection lost by that
  // is restored from the OEMDEV below.
  FillCombos(dialog);
  if (!dev) return;
  SelectCombos(dialog, *dev);
  ShowHeaderFooterDetails(dialog, sheet, false);
  ShowChecksAndNumber(dialog, *dev);
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDOK:
      return Ok(dialog);
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 4600);
      return 1;
    case kDefault:
      return Default(dialog);
    case kPrintHeader:
    case kPrintFooter:
      if (code == BN_CLICKED) SwitchChange(dialog, id);
      return 1;
    case kShareNumber:
      if (code == BN_CLICKED) ShareNumber(dialog);
      return 1;
    case kReflect:
      if (code == BN_CLICKED) Reflect(dialog);
      return 1;
    case kChoice:
    case kPages:
    case kColor:
    case kHeaderPos:
    case kFooterPos:
      // CBN_SELENDOK comes when the user accepts a list entry, so merely moving through an open
      // list does not write to the OEMDEV. Other notifications of these combos are taken as
      // handled without action.
      if (code == CBN_SELENDOK) ComboChange(dialog, id);
      return 1;
    default:
      return 0;
  }
}

INT_PTR DrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  const int id = static_cast<int>(item->CtlID);
  for (int mark : kNoteMarks)
    if (id == mark) return DrawNoteMarks(dialog, id, item), 1;
  switch (id) {
    // The item data of this combo points to MarkedOptionItem rows of the shared choice table, so
    // it has a drawing routine of its own.
    case kChoice:
      DrawMarkedComboItem(dialog, item);
      return 1;
    case kPages:
    case kHeaderPos:
    case kFooterPos:
      DrawIconComboItem(dialog, item);
      return 1;
    case kColor:
      DrawColorComboItem(item, true);
      return 1;
    default:
      return 0;
  }
}

// Height 16 for the five owner-drawn combos; 0 for any other id. A new owner-drawn combo has to be
// added here and in DrawItem.
UINT ItemHeight(UINT id) {
  return id == kChoice || id == kPages || id == kColor || id == kHeaderPos || id == kFooterPos ? 16 : 0;
}

}  // namespace

const WCHAR* GetHeaderFooterDisplayText(const char* keyword) {
  return StampLayoutText("Dlg_HeaderFooterEdit", keyword);
}

// Rebuilds the five detail rows from the device record of the stored choice, not from the combo's
// selection, so callers must update the OEMDEV first. Redrawing is off in between so that the
// half-filled list is not painted.
void ShowHeaderFooterDetails(HWND dialog, LPCPROPSHEETPAGEW sheet, bool withColumns) {
  HWND list = GetDlgItem(dialog, kDetails);
  if (!list) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  if (withColumns) {
    RECT client{};
    GetClientRect(list, &client);
    static const char* const kTitles[3] = {"HFE_Detail_PrintItem", "HFE_Detail_Header", "HFE_Detail_Footer"};
    AddTextListColumns(list, "Dlg_HeaderFooterEdit", kTitles, 3, (client.right - client.left) / 3, LVCFMT_LEFT);
  }
  ListView_DeleteAllItems(list);
  static const char* const kRows[5] = {"HFE_Detail_String", "HFE_Detail_DateTime", "HFE_Detail_SerialNum",
                                       "HFE_Detail_JobNum", "HFE_Detail_UserName"};
  AddTextListRows(list, "Dlg_HeaderFooterEdit", kRows, 5);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const SheetUiState* state = GetSheetUiState(sheet);
  const int choice = dev ? FindHeaderFooterChoice(dev->nHFE_DevSetting) : -1;
  // The choice index is also the record index: value 3 gives index 2, the third record. With no
  // matching choice the first record is used, which keeps the reference within the table.
  const DevHeaderFooterRow& d = DevHeaderFooterRows()[choice >= 0 ? choice : 0];
  const WCHAR* on = GetHeaderFooterDisplayText("HFE_Detail_ON");
  const WCHAR* off = GetHeaderFooterDisplayText("HFE_Detail_OFF");
  for (int r = 0; r < 5; ++r) {
    const WCHAR* cell[2] = {};
    // The cells may point into these buffers, so they must live until SetCell has run for the row.
    WCHAR dateTime[2][100] = {};
    // The order of the tests counts: the empty flag and the record are consulted only once the
    // device list has been read, and the record's fields only when its setting is on.
    if (!state || !state->bHeaderFooterRead) {
      cell[0] = cell[1] = GetHeaderFooterDisplayText("HFE_Detail_Unknown");
    } else if (state->bHeaderFooterEmpty) {
      cell[0] = cell[1] = WSTR("");
    } else if (!d.bSettingOn) {
      cell[0] = cell[1] = off;
    } else {
      // The flags follow the order of kRows, not that of the record, which has the user name
      // first. The leading 1 just fills the place of the text row, which is handled before its
      // flag matters.
      const uint8_t header[5] = {1, d.bHeaderDateTime, d.bHeaderSerialNum, d.bHeaderJobNum, d.bHeaderUserName};
      const uint8_t footer[5] = {1, d.bFooterDateTime, d.bFooterSerialNum, d.bFooterJobNum, d.bFooterUserName};
      for (int side = 0; side < 2; ++side) {
        const uint8_t set = side ? footer[r] : header[r];
        if (r == 0) {
          cell[side] = side ? d.szFooterText : d.szHeaderText;
        } else if (r == 1 && set) {
          // Gives an empty cell when a format row is missing; a date/time that is switched off
          // falls through to the OFF text instead.
          DateTimeText(d, dateTime[side], 100);
          cell[side] = dateTime[side];
        } else {
          cell[side] = set ? on : off;
        }
      }
    }
    // Column 0 keeps the row titles put in by AddTextListRows; header and footer go to columns 1
    // and 2.
    SetCell(list, r, 1, cell[0]);
    SetCell(list, r, 2, cell[1]);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

INT_PTR CALLBACK HeaderFooterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static const LayoutDialogProcs procs{Init, Command, DrawItem, ItemHeight, nullptr};
  return RunLayoutDialog(kTemplate, kHelpMap, false, procs, dialog, message, wParam, lParam);
}
