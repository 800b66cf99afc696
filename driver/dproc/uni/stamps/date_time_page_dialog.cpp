// The Date / Time / Page Edit dialog, both layouts.
#include "date_time_page_dialog.h"

#include <cstdlib>
#include <cstring>

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "date_time_format_dialog.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "feature_table.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_number_start_dialog.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "stamp_layout_tables.h"

namespace {

// Edits the DateTimePageNo part of the OEMDEV in one of two layouts, which the device description
// selects. Switches, colours and start numbers are written and checked as they change; the date's
// page choice and the positions are read at OK. After a handled change Command calls
// UpdateDateTimePageControls, which rebuilds the date sample and enables the groups that follow
// the two switches. The date format and, on some devices, the start number are edited in dialogs
// of their own, opened from here. Cancel goes through the sheet's backup, which Init takes.
constexpr int kFullTemplate = 2055, kSimpleTemplate = 191;
constexpr int kDateSwitch = 2237, kDatePages = 2238, kDateColor = 2064, kDatePosition = 2066, kDateSample = 2059,
              kDateEdit = 2060, kPageSwitch = 2239, kStartPage = 2240, kStartPageSpin = 1376, kStartNum = 2241,
              kStartNumSpin = 1378, kCoverCheck = 2077, kCover = 1051, kPageColor = 2080, kPagePosition = 2082,
              kStartSample = 2549, kStartSampleEdit = 2550, kDefault = 1032;
// The page's switches, which the dialog names for its two check boxes.
constexpr int kPageDateTimeId = 2113, kPagePageNumberId = 2114;
constexpr DWORD kNone = kNoHelpTopic;

HWND g_tooltip = nullptr;
// Pairs of control id and topic, ended by zeros. It is not const because the dialog procedure puts
// the current template id into the first entry.
DWORD g_helpMap[] = {0,    4400, 2237, 4410, 1703, kNone, 2058, 4420, 2060, 4430, 1041, 4440,  2238, 4440,
                     2063, 4450, 2064, 4450, 2065, 4460,  2066, 4460, 2239, 4500, 1704, kNone, 1604, 4510,
                     2240, 4510, 1376, 4510, 1390, 4510,  1606, 4520, 2241, 4520, 1378, 4520,  1392, 4520,
                     2077, 4530, 1051, 4530, 2079, 4540,  2080, 4540, 2081, 4550, 2082, 4550,  2548, 4521,
                     2549, 4521, 2550, 4522, 2573, 4530,  1032, 9510, 0,    0};

// Without a device description the simple layout is used.
bool FullLayout() {
  const DeviceDescription* d = LibraryDeviceDescription();
  return d && d->DateTimePage_DlgType == 1;
}
int TemplateId() { return FullLayout() ? kFullTemplate : kSimpleTemplate; }
// PageNumberType 2 in the full layout: the start number through the start-number dialog. Every other type
// takes the first type's layout.
bool SampleInUse() {
  const DeviceDescription* d = LibraryDeviceDescription();
  return FullLayout() && d && d->PageNumberType == 2;
}
// True for the simple layout as well, whatever the device's PageNumberType is.
bool StartNumEditInUse() { return !SampleInUse(); }

// Without a device description both ranges are 1 to 99999.
void Ranges(int32_t* pageMin, int32_t* pageMax, int32_t* numMin, int32_t* numMax) {
  const DeviceDescription* d = LibraryDeviceDescription();
  *pageMin = d ? d->PageNumStartPageMin : 1;
  *pageMax = d ? d->PageNumStartPageMax : 99999;
  *numMin = d ? d->PageNumStartNumberMin : 1;
  *numMax = d ? d->PageNumStartNumberMax : 99999;
}

LPCPROPSHEETPAGEW Sheet(HWND dialog) { return CopyDialogSheet(dialog); }
DateTimePageNoInfo* Fields(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  return dev ? &dev->DateTimePageNo : nullptr;
}

// Counts decimal digits without a sign: 99999 gives 5 and 0 gives 1. The value is widened before
// it is negated, since the smallest int32_t has no positive counterpart.
int Digits(int32_t v) {
  int n = 1;
  for (int64_t x = v < 0 ? -static_cast<int64_t>(v) : v; x >= 10; x /= 10) ++n;
  return n;
}

// The edit takes as many characters as the maximum has digits, 5 for 99999. The 32-bit range
// message is needed because such a maximum does not fit the 16-bit one.
void SetUpEdit(HWND dialog, int edit, int spin, int32_t minimum, int32_t maximum) {
  SendDlgItemMessageW(dialog, edit, EM_LIMITTEXT, Digits(maximum), 0);
  if (HWND updown = GetDlgItem(dialog, spin)) {
    SendMessageW(updown, UDM_SETBASE, 10, 0);
    SendMessageW(updown, UDM_SETRANGE32, minimum, maximum);
  }
}

// Setting the text raises EN_CHANGE, so NumberChange runs during this call. Callers therefore
// store the value in the OEMDEV before they show it.
void ShowNumber(HWND dialog, int edit, int spin, int32_t value) {
  if (!GetDlgItem(dialog, edit)) return;
  SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, value);
  SetDlgItemInt(dialog, edit, static_cast<UINT>(value), TRUE);
}

// The edit's text as a signed number (cut at its first non-digit first); false when it does not parse.
bool ReadSigned(HWND dialog, int edit, int32_t* value, bool filter) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, edit, text, 64);
  // With filter set the edit itself is corrected while the user types. OK passes false, so a text
  // with other characters is refused instead of being cut.
  if (filter) FilterNumericInput(dialog, edit, text, FALSE, FALSE);
  if (!text[0]) return false;
  int64_t n = 0;
  for (const WCHAR* p = text; *p; ++p) {
    // A minus sign is refused here too, so a successful result is 0 or more.
    if (*p < WSTR('0') || *p > WSTR('9')) return false;
    n = n * 10 + (*p - WSTR('0'));
    // Tested after each digit, so a long text ends here before the 64-bit sum can overflow;
    // 2147483648 is the first number refused.
    if (n > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(n);
  return true;
}

void FillCombos(HWND dialog) {
  const StampLayoutTables& t = GetStampLayoutTables();
  FillOptionCombo(dialog, kDatePages, t.dtPagetoPrint);
  FillOptionCombo(dialog, kDateColor, t.dtColor);
  FillOptionCombo(dialog, kDatePosition, t.dtPosition);
  // One control serves two questions, the cover in the full layout and the pages to skip in the
  // simple one. Both answers are stored in nPN_PrintCover.
  FillOptionCombo(dialog, kCover, FullLayout() ? t.pnPrintCover : t.pnSkipPages);
  FillOptionCombo(dialog, kPageColor, t.pnColor);
  FillOptionCombo(dialog, kPagePosition, t.pnPosition);
}

void ShowFields(HWND dialog, const DateTimePageNoInfo& f) {
  CheckDlgButton(dialog, kDateSwitch, f.bDateTime ? BST_CHECKED : BST_UNCHECKED);
  SelectOptionCombo(dialog, kDatePages, f.nDT_PagetoPrint);
  SelectOptionCombo(dialog, kDateColor, f.nDT_Color);
  SelectOptionCombo(dialog, kDatePosition, f.nDT_Position);
  CheckDlgButton(dialog, kPageSwitch, f.bPageNo ? BST_CHECKED : BST_UNCHECKED);
  ShowNumber(dialog, kStartPage, kStartPageSpin, f.nPN_StartPage);
  if (StartNumEditInUse()) ShowNumber(dialog, kStartNum, kStartNumSpin, f.nPN_StartNum);
  if (FullLayout()) {
    CheckDlgButton(dialog, kCoverCheck, f.bPN_PrintCoverCK ? BST_CHECKED : BST_UNCHECKED);
    SelectOptionCombo(dialog, kPageColor, f.nPN_PrintNumColor);
    SelectOptionCombo(dialog, kPagePosition, f.nPN_PrintNumPos);
  }
  SelectOptionCombo(dialog, kCover, f.nPN_PrintCover);
  // In this variant the start number appears as a sample, and its edit is left alone.
  if (SampleInUse()) ShowPageNumberSample(dialog, Sheet(dialog), kStartSample);
}

// Enables a control unless its feature is locked, and its labels with it.
void EnableGroup(HWND dialog, int control, std::initializer_list<int> followers, bool on) {
  EnableLayoutControlGroup(dialog, TemplateId(), control, followers, on);
}

// Its two callers pass one-byte switches. The wider fields go through Stands, which takes no
// pointer to a field.
template <typename T>
bool Checked(HWND dialog, int controlId, T* field, T old) {
  return CheckCopyChange(dialog, g_tooltip, controlId, field, old);
}

void DateSwitch(HWND dialog) {
  DateTimePageNoInfo* f = Fields(dialog);
  if (!f) return;
  const uint8_t old = f->bDateTime;
  f->bDateTime = IsDlgButtonChecked(dialog, kDateSwitch) == BST_CHECKED;
  // The check runs under the page's control id, while the box to set back is the dialog's own.
  if (!Checked(dialog, kPageDateTimeId, &f->bDateTime, old))
    CheckDlgButton(dialog, kDateSwitch, old ? BST_CHECKED : BST_UNCHECKED);
}

// The page-number switch and, when it is now off, start page and start number brought back into their
// ranges from the defaults.
void StorePageSwitch(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DateTimePageNoInfo* f = Fields(dialog);
  if (!f) return;
  f->bPageNo = IsDlgButtonChecked(dialog, kPageSwitch) == BST_CHECKED;
  // With page numbers on, a number out of range stays in its edit for the user to correct, and OK
  // reports it.
  if (f->bPageNo) return;
  int32_t pageMin, pageMax, numMin, numMax;
  Ranges(&pageMin, &pageMax, &numMin, &numMax);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  BOOL ok = FALSE;
  // Read as unsigned, so an empty or negative text clears ok. The comparison is made in 64 bits,
  // which keeps a large UINT from turning negative.
  const UINT page = GetDlgItemInt(dialog, kStartPage, &ok, FALSE);
  bool reset = false;
  // OK checks the ranges even when page numbers are off, and the edits are disabled by then, so a
  // bad number could not be corrected by hand. With the range 1 to 99999, a typed 0 is replaced by
  // the default here. Without defaults the text stays.
  if (def && (!ok || static_cast<int64_t>(page) < pageMin || static_cast<int64_t>(page) > pageMax)) {
    f->nPN_StartPage = def->DateTimePageNo.nPN_StartPage;
    ShowNumber(dialog, kStartPage, kStartPageSpin, f->nPN_StartPage);
    reset = true;
  }
  if (StartNumEditInUse()) {
    const UINT num = GetDlgItemInt(dialog, kStartNum, &ok, FALSE);
    if (def && (!ok || static_cast<int64_t>(num) < numMin || static_cast<int64_t>(num) > numMax)) {
      f->nPN_StartNum = def->DateTimePageNo.nPN_StartNum;
      ShowNumber(dialog, kStartNum, kStartNumSpin, f->nPN_StartNum);
      reset = true;
    }
  }
  // The constraints, the message area and the modified mark are brought up to date when a number
  // was really replaced.
  if (reset) {
    DoConstraints(0, dialog, g_tooltip, 0, -1);
    UpdateMessageArea(dialog, sheet, TemplateId(), 0);
    MarkEasySetModified(dialog, GetSheetOEMDEV(sheet));
  }
}

void PageSwitch(HWND dialog) {
  DateTimePageNoInfo* f = Fields(dialog);
  if (!f) return;
  const uint8_t old = f->bPageNo;
  StorePageSwitch(dialog);
  if (!Checked(dialog, kPagePageNumberId, &f->bPageNo, old))
    CheckDlgButton(dialog, kPageSwitch, old ? BST_CHECKED : BST_UNCHECKED);
}

// True when the constraint check of a change already written lets it stand.
bool Stands(HWND dialog, int controlId) {
  const int r = RunCopyConstraintCheck(dialog, g_tooltip, controlId);
  // 100 and 101 are the refusing results. The check does not know the field, so the caller has to
  // put the old value back itself.
  return r != 100 && r != 101;
}

// The OEMDEV's fields are packed: multi-byte fields are read and written by name, never through a pointer.
void ColorChange(HWND dialog, int id) {
  DateTimePageNoInfo* f = Fields(dialog);
  const OptionItemHead* row = SelectedOptionRow(dialog, id);
  if (!f || !row) return;
  // The two colour combos share this code; an id other than the date colour means the page number
  // colour.
  const bool date = id == kDateColor;
  const int16_t old = date ? f->nDT_Color : f->nPN_PrintNumColor;
  (date ? f->nDT_Color : f->nPN_PrintNumColor) = static_cast<int16_t>(row->nValue);
  // The new value is already in the OEMDEV when the check runs, because the check looks at the
  // stored settings.
  if (Stands(dialog, id)) return;
  (date ? f->nDT_Color : f->nPN_PrintNumColor) = old;
  SelectOptionCombo(dialog, id, old);
}

// A typed start page or start number: stored when it parses within its range, then checked unless the
// constraint engine wrote it itself.
void NumberChange(HWND dialog, int id) {
  DateTimePageNoInfo* f = Fields(dialog);
  if (!f || (id == kStartNum && !StartNumEditInUse())) return;
  int32_t pageMin, pageMax, numMin, numMax;
  Ranges(&pageMin, &pageMax, &numMin, &numMax);
  const bool page = id == kStartPage;
  const int32_t old = page ? f->nPN_StartPage : f->nPN_StartNum;
  int32_t v = 0;
  // An empty or out-of-range text leaves the stored number as it was, so a half-typed value does
  // no harm; the text itself stays for OK to judge.
  if (ReadSigned(dialog, id, &v, true) && v >= (page ? pageMin : numMin) && v <= (page ? pageMax : numMax))
    (page ? f->nPN_StartPage : f->nPN_StartNum) = v;
  SheetUiState* state = GetSheetUiState(Sheet(dialog));
  // The flag covers one notification and is cleared here, so the user's next keystroke is checked
  // again.
  if (state && (state->PageFlags & 0x80)) {
    state->PageFlags &= ~0x80;
    return;
  }
  if (Stands(dialog, id)) return;
  (page ? f->nPN_StartPage : f->nPN_StartNum) = old;
  // The old value is stored before it is shown, because showing it brings the code back here
  // through EN_CHANGE.
  ShowNumber(dialog, id, page ? kStartPageSpin : kStartNumSpin, old);
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(dialog, sheet, FullLayout() ? "Dlg_DateTimePageEdit" : "Dlg_DateTimePageEdit#2");
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, TemplateId(), 0);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken after the constraint pass, so Cancel returns to the values as that pass left them.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  int32_t pageMin, pageMax, numMin, numMax;
  Ranges(&pageMin, &pageMax, &numMin, &numMax);
  // The ranges must be set before ShowFields, since an up-down control clamps a position to the
  // range it has at that moment.
  SetUpEdit(dialog, kStartPage, kStartPageSpin, pageMin, pageMax);
  SetUpEdit(dialog, kStartNum, kStartNumSpin, numMin, numMax);
  FillCombos(dialog);
  if (dev) ShowFields(dialog, dev->DateTimePageNo);
  UpdateDateTimePageControls(dialog, sheet);
  if (FullLayout()) {
    static const int kEditInPlace[] = {1606, 2241, 1378, 1392, 0};
    static const int kSampleControls[] = {2548, 2549, 2550, 0};
    // Hides the set that is not in use: the start number edit and its companions when the sample
    // is shown, otherwise the sample and its button. Both lists end at 0.
    for (const int* id = SampleInUse() ? kEditInPlace : kSampleControls; *id; ++id) ShowDlgItem(dialog, *id, FALSE);
  }
  return 0;
}

INT_PTR Ok(HWND dialog) {
  DateTimePageNoInfo* f = Fields(dialog);
  if (!f) {
    EndDialog(dialog, IDOK);
    return 1;
  }
  f->bDateTime = IsDlgButtonChecked(dialog, kDateSwitch) == BST_CHECKED;
  // The page choice was not stored when it changed, so it is read here. A combo without a
  // selection gets the focus and the dialog stays open; what was written before that point can
  // still be undone by Cancel.
  const OptionItemHead* row = SelectedOptionRow(dialog, kDatePages);
  if (!row) return FocusDlgItem(dialog, kDatePages), 1;
  f->nDT_PagetoPrint = static_cast<int16_t>(row->nValue);
  if (FullLayout()) {
    if (!(row = SelectedOptionRow(dialog, kDateColor))) return FocusDlgItem(dialog, kDateColor), 1;
    f->nDT_Color = static_cast<int16_t>(row->nValue);
    if (!(row = SelectedOptionRow(dialog, kDatePosition))) return FocusDlgItem(dialog, kDatePosition), 1;
    f->nDT_Position = static_cast<int16_t>(row->nValue);
  }
  // Has to run before the numbers are read, because it replaces bad ones when page numbers are
  // off.
  StorePageSwitch(dialog);
  int32_t pageMin, pageMax, numMin, numMax;
  Ranges(&pageMin, &pageMax, &numMin, &numMax);
  int32_t v = 0;
  // The message names the allowed range, and the dialog stays open with the focus on the edit.
  if (!ReadSigned(dialog, kStartPage, &v, false) || v < pageMin || v > pageMax) {
    ShowMessageBox(dialog, 1, 2, 97, MB_OK | MB_ICONWARNING, pageMin, pageMax);
    return FocusDlgItem(dialog, kStartPage), 1;
  }
  f->nPN_StartPage = v;
  if (StartNumEditInUse()) {
    if (!ReadSigned(dialog, kStartNum, &v, false) || v < numMin || v > numMax) {
      ShowMessageBox(dialog, 1, 2, 98, MB_OK | MB_ICONWARNING, numMin, numMax);
      return FocusDlgItem(dialog, kStartNum), 1;
    }
    f->nPN_StartNum = v;
  }
  // The simple layout has no such box and stores 0.
  f->bPN_PrintCoverCK = FullLayout() && IsDlgButtonChecked(dialog, kCoverCheck) == BST_CHECKED;
  if (!(row = SelectedOptionRow(dialog, kCover))) return FocusDlgItem(dialog, kCover), 1;
  f->nPN_PrintCover = static_cast<int16_t>(row->nValue);
  if (FullLayout()) {
    if (!(row = SelectedOptionRow(dialog, kPageColor))) return FocusDlgItem(dialog, kPageColor), 1;
    f->nPN_PrintNumColor = static_cast<int16_t>(row->nValue);
    if (!(row = SelectedOptionRow(dialog, kPagePosition))) return FocusDlgItem(dialog, kPagePosition), 1;
    f->nPN_PrintNumPos = static_cast<int16_t>(row->nValue);
  }
  EndDialog(dialog, IDOK);
  return 1;
}

INT_PTR Default(HWND dialog) {
  FocusDlgItem(dialog, kDefault);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DateTimePageNoInfo* f = Fields(dialog);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  if (!f || !def) return 1;
  // Copied field by field, so that the start number can be left out below.
  const DateTimePageNoInfo& d = def->DateTimePageNo;
  f->bDateTime = d.bDateTime;
  f->nDT_PagetoPrint = d.nDT_PagetoPrint;
  f->nDT_Color = d.nDT_Color;
  f->nDT_Position = d.nDT_Position;
  f->bPageNo = d.bPageNo;
  f->nPN_StartPage = d.nPN_StartPage;
  // Where the start number has its own dialog, it keeps its current value.
  if (StartNumEditInUse()) f->nPN_StartNum = d.nPN_StartNum;
  f->bPN_PrintCoverCK = d.bPN_PrintCoverCK;
  f->nPN_PrintCover = d.nPN_PrintCover;
  f->nPN_PrintNumColor = d.nPN_PrintNumColor;
  f->nPN_PrintNumPos = d.nPN_PrintNumPos;
  ShowFields(dialog, *f);
  UpdateDateTimePageControls(dialog, sheet);
  return 1;
}

void DateEdit(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  // The format dialog reads the target when it opens, so it is set first. A value other than 1
  // selects DPE_DateTime, the fields that the sample here is built from.
  if (SheetUiState* state = GetSheetUiState(sheet)) state->DateTimeFormatTarget = 2;
  if (MyDialogBox(GetDialogResourceModule(), dialog, 2083, DateTimeFormatDlgProc, reinterpret_cast<LPARAM>(sheet)) ==
      IDOK)
    UpdateDateTimePageControls(dialog, sheet);
}

void StartNumberDialog(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  int32_t pageMin, pageMax, numMin, numMax;
  Ranges(&pageMin, &pageMax, &numMin, &numMax);
  // The dialog parameter carries just the sheet, so the range is handed over separately before the
  // dialog opens.
  SetPageNumStartRange(numMin, numMax);
  if (MyDialogBox(GetDialogResourceModule(), dialog, 2551, PageNumStartDlgProc, reinterpret_cast<LPARAM>(sheet)) !=
      IDOK)
    return;
  // After OK the constraints run first, then the controls are read again, so the start page and
  // the sample show the values that result.
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  if (const DateTimePageNoInfo* f = Fields(dialog)) ShowNumber(dialog, kStartPage, kStartPageSpin, f->nPN_StartPage);
  if (SampleInUse()) ShowPageNumberSample(dialog, sheet, kStartSample);
  UpdateDateTimePageControls(dialog, sheet);
}

// Cases that end in break changed something and go on to the control update below. The others
// return directly, with 0 for notifications that are not used.
INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  switch (id) {
    case IDOK:
      return Ok(dialog);
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 4400);
      return 1;
    case kDefault:
      return Default(dialog);
    case kDateEdit:
      if (code == BN_CLICKED) DateEdit(dialog);
      return 1;
    case kStartSampleEdit:
      if (code == BN_CLICKED) StartNumberDialog(dialog);
      return 1;
    case kCoverCheck:
      if (code != BN_CLICKED) return 0;
      // A click stores the selected cover row. The state of the box itself is stored at OK, and
      // until then the update below reads it from the control.
      if (DateTimePageNoInfo* f = Fields(dialog))
        if (const OptionItemHead* row = SelectedOptionRow(dialog, kCover))
          f->nPN_PrintCover = static_cast<int16_t>(row->nValue);
      break;
    case kDateSwitch:
      if (code != BN_CLICKED) return 0;
      DateSwitch(dialog);
      break;
    case kPageSwitch:
      if (code != BN_CLICKED) return 0;
      PageSwitch(dialog);
      break;
    case kDateColor:
    case kPageColor:
      if (code != CBN_SELENDOK) return 0;
      ColorChange(dialog, id);
      break;
    case kStartPage:
    case kStartNum:
      // This also arrives when the program sets the text, not just when the user types.
      if (code != EN_CHANGE) return 0;
      NumberChange(dialog, id);
      break;
    default:
      return 0;
  }
  UpdateDateTimePageControls(dialog, sheet);
  return 1;
}

INT_PTR DrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kDateColor:
    case kPageColor:
      DrawColorComboItem(item, true);
      return 1;
    case kDatePosition:
    case kPagePosition: {
      const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
      // Position values start at 1 and take every second picture: 1 gives 0, 2 gives 2 and 3 gives
      // 4. Drawing without an item uses picture 0.
      DrawStripComboItem(item, 1064, 1065, row && static_cast<int>(item->itemID) != -1 ? row->nValue * 2 - 2 : 0);
      return 1;
    }
    case 2195:
    case 2196:
    case 2236:
      DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
      return 1;
    default:
      return 0;
  }
}

UINT ItemHeight(UINT id) {
  if (id == kDateColor || id == kPageColor) return 20;
  return id == kDatePosition || id == kPagePosition ? 32 : 0;
}

}  // namespace

// The id depends on the device, so other code has to ask for it.
int DateTimePageTemplateId() { return TemplateId(); }
// Null until Init has run for the first time.
HWND DateTimePageTooltip() { return g_tooltip; }

// Brings the date sample and the enabled state of the controls in line with the OEMDEV. It has to
// run after a change was stored or taken back, since it reads the stored switches.
void UpdateDateTimePageControls(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const DateTimePageNoInfo& f = dev->DateTimePageNo;
  const bool full = FullLayout();
  if (full) {
    const OptionItem* date = FindDateFormatRow(dev->DPE_DateTime.wDateFormat);
    const OptionItem* time = FindTimeFormatRow(dev->DPE_DateTime.wTimeFormat);
    // Both rows must be found even when the time is switched off; otherwise the sample keeps its
    // former text.
    if (date && time) {
      // The date name without its framing characters, a blank, and the time name likewise.
      WCHAR text[100] = {};
      FormatDateTimeSample(date, dev->DPE_DateTime.bTimeFormat ? time : nullptr, text, 100);
      SetDlgItemTextW(dialog, kDateSample, text);
    }
  }
  const bool dateOn = f.bDateTime != 0, pageOn = f.bPageNo != 0;
  if (full) {
    EnableGroup(dialog, kDateSample, {2058}, dateOn);
    EnableGroup(dialog, kDateEdit, {}, dateOn);
    EnableGroup(dialog, kDateColor, {2063}, dateOn);
    EnableGroup(dialog, kDatePosition, {2065}, dateOn);
  }
  EnableGroup(dialog, kDatePages, {1041}, dateOn);
  EnableGroup(dialog, kStartPage, {1604, 1376, 1390}, pageOn);
  // Only the variant in use is enabled; Init has hidden the controls of the other one in the full
  // layout.
  if (SampleInUse())
    EnableGroup(dialog, kStartSample, {2548, 2550}, pageOn);
  else
    EnableGroup(dialog, kStartNum, {1606, 1378, 1392}, pageOn);
  if (full) {
    EnableGroup(dialog, kCoverCheck, {}, pageOn);
    // The cover combo needs page numbers on, its check box unlocked and that box ticked. The box
    // is read directly because bPN_PrintCoverCK lags behind it until OK.
    const bool cover = pageOn && !IsFeatureControlLocked(TemplateId(), kCoverCheck, FeatureTable) &&
                       IsDlgButtonChecked(dialog, kCoverCheck) == BST_CHECKED;
    EnableGroup(dialog, kCover, {}, cover);
    EnableGroup(dialog, kPageColor, {2079}, pageOn);
    EnableGroup(dialog, kPagePosition, {2081}, pageOn);
  } else {
    EnableGroup(dialog, kCover, {2573}, pageOn);
  }
  // Runs after the groups were enabled, which would otherwise undo the locks.
  ApplyCopyDialogLocks(dialog, sheet,
                       {1703, 2237, 2058, 2059, 1041, 2238, 2063, 2064, 2065, 2066, 1704, 2239, 1604, 2240,
                        1376, 1390, 1606, 2241, 1378, 1392, 2077, 1051, 2079, 2080, 2081, 2082, 1032},
                       {2063, 2064, 2079, 2080});
}

INT_PTR CALLBACK DateTimePageEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static const LayoutDialogProcs procs{Init, Command, DrawItem, ItemHeight, nullptr};
  // Set on each message, before the table is used, because the layout is known at run time and not
  // when the table is built.
  g_helpMap[0] = static_cast<DWORD>(TemplateId());
  return RunLayoutDialog(TemplateId(), g_helpMap, true, procs, dialog, message, wParam, lParam);
}
