// The Custom Paper Setting dialog.
#include "custom_paper_dialog.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "constraint_check.h"
#include "device_library_binding.h"
#include "devmode_services.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "printer_page_rules.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"

namespace {

// Edits the user's own paper sizes: a list box with name, width, length and unit fields for one
// remembered paper. Every list item carries a heap copy of its entry as item data, and accepted
// typing goes straight into that copy. Before another paper is selected or added, the remembered
// one must pass validation, the long-paper question and the rules. OK repeats these checks, copies
// the list into the sheet's state, writes the printer data and then replaces the server forms.
// Flags keep the dialog's own writes to the edits from being taken for typing.
enum : int {
  kListLabel = 1546,
  kList = 1547,
  kAddMark = 1548,
  kAdd = 1549,
  kDelete = 1550,
  kName = 1553,
  kWidth = 1555,
  kWidthSpin = 1556,
  kWidthRange = 1557,
  kLength = 1559,
  kLengthSpin = 1560,
  kLengthRange = 1561,
  kMm = 1240,
  kInch = 1241,
  kStopIcon = 1015,
  kHelp = 9
};
constexpr int32_t kHintDialogId = 2225;  // the hints of dialog 115 and the one for fewer than ten papers
// The characters of a name an entry keeps. Name buffers here hold 21, leaving room for the
// terminator; the edit itself is limited further, to kNameEditChars.
constexpr int kNameChars = 19;
constexpr int kNameEditChars = 16;
constexpr int kSizeEditChars = 16;  // the fixed limit of FilterEditFieldTextEx
constexpr int kListTabStop = 140;
// The ids OnAdd searches for one that no listed paper uses, both ends included.
constexpr int kFirstPaperId = 512, kLastPaperId = 522;
constexpr int kWriteFailedText = 332;

const DWORD kNoHelp = static_cast<DWORD>(-1);
const DWORD kCustomPaperHelpMap[] = {1546, 8100, 1547, 8100,    1548, 8110,    1549, 8110,    1550, 8120, 1551, 8130,
                                     1552, 8140, 1553, 8140,    1554, 8150,    1555, 8150,    1556, 8150, 1557, 8150,
                                     1558, 8160, 1559, 8160,    1560, 8160,    1561, 8160,    1409, 8170, 1240, 8170,
                                     1241, 8170, 1015, kNoHelp, 1016, kNoHelp, 1069, kNoHelp, 0,    0};

// One dialog at a time.
int g_selected = -1;        // the paper the edits show, -1 none
bool g_unitSwitch[2] = {};  // mm, inch: a unit switch runs and edit changes store nothing
bool g_showing = false;     // the dialog writes an edit itself: not the user's change
HWND g_tooltip = nullptr;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
void Enable(HWND dialog, int id, bool on) {
  if (HWND c = Item(dialog, id)) EnableWindow(c, on ? TRUE : FALSE);
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// FigureType 1 gives one more digit: tenths of a millimetre instead of whole ones, thousandths of
// an inch instead of hundredths. Without a description the coarse form applies.
bool Fine() { return Desc() && Desc()->FigureType == 1; }

int Count(HWND dialog) {
  const LRESULT n = SendDlgItemMessageW(dialog, kList, LB_GETCOUNT, 0, 0);
  // An error from the list box counts as an empty list, so loops over the papers do not run.
  return n < 0 ? 0 : static_cast<int>(n);
}
CustomPaperEntry* PaperAt(HWND dialog, int index) {
  // Covers both g_selected at -1 and a list box without a selection, so callers need just the null
  // test.
  if (index < 0) return nullptr;
  const LRESULT data = SendDlgItemMessageW(dialog, kList, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<CustomPaperEntry*>(data);
}
CustomPaperEntry* Remembered(HWND dialog) { return PaperAt(dialog, g_selected); }
int CurrentIndex(HWND dialog) { return static_cast<int>(SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0)); }

// The stored name may fill its field without a terminator; the zeroed, larger buffer and the cut
// at 19 characters make it a proper string.
void NameOf(const CustomPaperEntry& p, WCHAR (&name)[21]) {
  std::memset(name, 0, sizeof(name));
  std::memcpy(name, p.szName, sizeof(p.szName));
  name[kNameChars] = 0;
}

// A paper brings its own unit (1 is inch); without one the locale's measure decides, so p may be
// null.
PaperUnits UnitsOf(const CustomPaperEntry* p) { return {p ? p->nUnit == 1 : IsUsMeasureLocale() != 0, Fine()}; }

// The device's limits of a dimension, or the edit field's definition when it has one.
PaperLimits Limits(bool width) {
  Size32 minimum{}, maximum{};
  GetUserPaperLimits(Desc(), &minimum, &maximum);
  PaperLimits l{width ? minimum.cx : minimum.cy, width ? maximum.cx : maximum.cy};
  // Each bound is replaced on its own: kNoEditBound leaves the device's value for that side. The
  // results are in 0.1 mm, while the entries hold 0.001 mm.
  if (const EditFieldDef* def = FindEditFieldDef(width ? kWidth : kLength)) {
    if (def->nMinValue != kNoEditBound) l.minimum = def->nMinValue;
    if (def->nMaxValue != kNoEditBound) l.maximum = def->nMaxValue;
  }
  return l;
}

void ListText(const CustomPaperEntry& p, WCHAR* text, size_t cch) {
  WCHAR name[21];
  NameOf(p, name);
  FormatCustomPaperListText(name, p.nWidth, p.nLength, UnitsOf(&p), Limits(true), Limits(false), text, cch);
}

// Rebuilds the list text of entry index, keeping the selection.
void RebuildEntry(HWND dialog, int index) {
  CustomPaperEntry* p = PaperAt(dialog, index);
  if (!p) return;
  const int current = CurrentIndex(dialog);
  WCHAR text[260] = {};
  ListText(*p, text, std::size(text));
  SendDlgItemMessageW(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendDlgItemMessageW(dialog, kList, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  SendDlgItemMessageW(dialog, kList, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(p));
  SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
}

void SetEditQuietly(HWND dialog, int id, const WCHAR* text) {
  // Setting the text sends EN_CHANGE before the call returns, so raising the flag around the call
  // is enough for the handlers to recognise the dialog's own write.
  g_showing = true;
  SetDlgItemTextW(dialog, id, text);
  g_showing = false;
}

void ShowDimension(HWND dialog, int edit, int spin, const CustomPaperEntry* p, bool width) {
  if (!p) {
    SetEditQuietly(dialog, edit, WSTR(""));
    return;
  }
  const PaperUnits units = UnitsOf(p);
  const int32_t v = PaperDisplayValue(width ? p->nWidth : p->nLength, units, Limits(width));
  WCHAR text[32] = {};
  FormatPaperDisplayValue(v, units, text, std::size(text));
  g_showing = true;
  SetDlgItemTextW(dialog, edit, text);
  // The up-down holds the displayed number without its decimal point: 210.0 mm in the fine form is
  // position 2100. It may write its buddy edit, so this call too runs under the flag.
  SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, v);
  g_showing = false;
}

void ShowRanges(HWND dialog) {
  const PaperUnits units = UnitsOf(Remembered(dialog));
  const int kind = PaperUnitKind(units);
  for (bool width : {true, false}) {
    const int edit = width ? kWidth : kLength, spin = width ? kWidthSpin : kLengthSpin;
    if (ShowEditFieldRange(dialog, 0, edit, spin, width ? kWidthRange : kLengthRange, kEditUnitTenthMm, kind)) continue;
    // Without a definition the up-down steps through the device's limits in the display unit.
    const PaperLimits l = Limits(width);
    // The limits are in 0.1 mm and the conversion expects 0.001 mm, hence the factor: 2970 becomes
    // 297000. Multiplying in 64 bits keeps a large limit from overflowing.
    SendDlgItemMessageW(dialog, spin, UDM_SETRANGE32,
                        PaperDisplayValue(static_cast<int64_t>(l.minimum) * 100, units, l),
                        PaperDisplayValue(static_cast<int64_t>(l.maximum) * 100, units, l));
  }
}

void ShowUnit(HWND dialog, const CustomPaperEntry* p) {
  const bool inch = p && p->nUnit == 1;
  CheckDlgButton(dialog, kMm, inch ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(dialog, kInch, inch ? BST_CHECKED : BST_UNCHECKED);
}

void ShowPaper(HWND dialog) {
  const CustomPaperEntry* p = Remembered(dialog);
  ShowUnit(dialog, p);
  // The ranges must be set before the dimensions, because an up-down forces a new position into
  // its current range; with the previous paper's range still in place the position could be wrong.
  ShowRanges(dialog);
  WCHAR name[21] = {};
  if (p) NameOf(*p, name);
  SetEditQuietly(dialog, kName, name);
  ShowDimension(dialog, kWidth, kWidthSpin, p, true);
  ShowDimension(dialog, kLength, kLengthSpin, p, false);
  const bool selected = p != nullptr;
  for (int id : {1552, 1553, 1554, 1555, 1556, 1558, 1559, 1560, static_cast<int>(kMm), static_cast<int>(kInch)})
    Enable(dialog, id, selected);
}

void ButtonStates(HWND dialog) {
  const int count = Count(dialog);
  const CustomPaperEntry* p = Remembered(dialog);
  WCHAR name[21] = {};
  if (p) NameOf(*p, name);
  // A paper without a name holds the user on it: Add, OK and the list are disabled until a name is
  // typed. Delete is not affected, so the paper can still be dropped.
  const bool unnamed = p && !name[0];
  if (HWND mark = Item(dialog, kAddMark)) ShowWindow(mark, count >= kCustomPaperEntries ? SW_SHOW : SW_HIDE);
  Enable(dialog, kAdd, count < kCustomPaperEntries && !unnamed);
  Enable(dialog, kDelete, count > 0);
  Enable(dialog, IDOK, !unnamed);
  Enable(dialog, kListLabel, !unnamed);
  Enable(dialog, kList, !unnamed && count > 0);
  UpdateMessageArea(dialog, SheetOf(dialog), kHintDialogId, 0);
}

// The dimension typed into its edit, into the paper; the margins stay.
void ReadDimension(HWND dialog, CustomPaperEntry* p, bool width) {
  // During a unit switch the entry already has the new unit while an edit may still show the old
  // one's number, so reading it would store a wrong size.
  if (!p || g_unitSwitch[0] || g_unitSwitch[1]) return;
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, width ? kWidth : kLength, text, 32);
  int32_t x = 0;
  // Text that cannot be parsed leaves the last stored size in place.
  if (!ParsePaperDimension(text, UnitsOf(p), Limits(width), &x)) return;
  if (width) {
    // The right edge moves with the width so that the margin keeps its size: width 210000 with
    // right edge 205000 has a margin of 5000, and typing 200 mm gives 200000 and 195000. The
    // bottom edge follows the length in the same way.
    const int64_t margin = static_cast<int64_t>(p->nWidth) - p->nImageRight;
    p->nImageRight = static_cast<int32_t>(x - margin);
    p->nWidth = x;
  } else {
    const int64_t margin = static_cast<int64_t>(p->nLength) - p->nImageBottom;
    p->nImageBottom = static_cast<int32_t>(x - margin);
    p->nLength = x;
  }
}

void StoreName(HWND dialog) {
  CustomPaperEntry* p = Remembered(dialog);
  if (!p) return;
  WCHAR name[21] = {};
  GetDlgItemTextW(dialog, kName, name, kNameChars + 1);
  std::memset(p->szName, 0, sizeof(p->szName));
  // Copies the fixed 19 characters; the buffer was zeroed, so a shorter name leaves nothing of the
  // former one behind.
  std::memcpy(p->szName, name, kNameChars * sizeof(WCHAR));
}

// The printer's server forms by name; false when they cannot be read.
bool ServerForms(HANDLE printer, std::vector<WString>* names) {
  DWORD needed = 0, count = 0;
  // This first call has no buffer and just reports the size needed; its failure is expected.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  // A failure that needs no bytes and counts no forms is taken as an empty list, any other as
  // unreadable.
  if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return needed == 0 && count == 0;
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // The names are copied because the form records and their strings live in the local buffer.
  for (DWORD i = 0; i < count; ++i)
    if (forms[i].pName) names->push_back(reinterpret_cast<const WCHAR*>(forms[i].pName));
  return true;
}

bool NameFree(HWND dialog, LPCPROPSHEETPAGEW sheet, int ownIndex, const WCHAR* name) {
  std::vector<const WCHAR*> device;
  const DeviceDescription* d = Desc();
  for (const PaperSizeItem* r = d ? d->PaperSizeList : nullptr; r && r->szKeyword[0]; ++r) device.push_back(r->szName1);
  for (const OutPaperSizeItem* r = d ? d->OutPaperSizeList : nullptr; r && r->szKeyword[0]; ++r)
    device.push_back(r->szName1);
  std::vector<WString> own;
  // Every row adds a name, an empty one if it has no paper, so that positions in own match list
  // rows; ownIndex is such a row.
  for (int i = 0; i < Count(dialog); ++i) {
    WCHAR n[21] = {};
    if (const CustomPaperEntry* p = PaperAt(dialog, i)) NameOf(*p, n);
    own.push_back(reinterpret_cast<const WCHAR*>(n));
  }
  std::vector<const WCHAR*> ownPtrs;
  // The pointers are taken once own is complete, since a growing vector may move its strings and
  // leave earlier pointers dangling. The forms below follow the same order.
  for (const auto& s : own) ownPtrs.push_back(reinterpret_cast<const WCHAR*>(s.c_str()));
  std::vector<WString> forms;
  const bool formsRead = ServerForms(GetSheetPrinterHandle(sheet), &forms);
  std::vector<const WCHAR*> formPtrs;
  for (const auto& s : forms) formPtrs.push_back(reinterpret_cast<const WCHAR*>(s.c_str()));
  const SheetUiState* state = GetSheetUiState(sheet);
  PaperNameSources sources{device.data(),
                           device.size(),
                           ownPtrs.data(),
                           ownPtrs.size(),
                           formsRead ? formPtrs.data() : nullptr,
                           formPtrs.size(),
                           state ? &state->CustomPaper : nullptr};
  static const WCHAR* const kNoForms[1] = {nullptr};
  if (formsRead && formPtrs.empty()) sources.serverForms = kNoForms;
  return IsCustomPaperNameFree(sources, ownIndex, name);
}

// Checks the edits of the remembered paper; having none is valid. On failure *control names the
// edit the caller should focus, or 0 when the caller is to leave the focus alone.
bool ValidateCustomPaper(HWND dialog, LPCPROPSHEETPAGEW sheet, int* control) {
  const CustomPaperEntry* p = Remembered(dialog);
  if (!p) return true;
  WCHAR name[21] = {};
  GetDlgItemTextW(dialog, kName, name, kNameChars + 1);
  // The name comes from the edit, not the entry, and an empty one is refused with the same message
  // as one already in use.
  if (!name[0] || !NameFree(dialog, sheet, g_selected, name)) {
    ShowMessageBoxText(dialog, 1, 240, 0, MB_ICONWARNING | MB_OK, name, nullptr);
    *control = kName;
    return false;
  }
  // Applies when the description asks for papers at least as long as wide. A nonzero result of the
  // box refuses the paper; zero lets the checks go on.
  if (Desc() && Desc()->Paper_L_LargerThan_W && p->nLength < p->nWidth &&
      ShowPoolMessageBox(dialog, 1 * kMessageStrSlotUnits, 220 * kMessageStrSlotUnits)) {
    *control = kWidth;
    return false;
  }
  const int kind = PaperUnitKind(UnitsOf(p));
  // The width's length limit is the typing filter's: a limit of 0 would cut the typed width to nothing.
  if (!ValidateEditField(dialog, 0, kName, 1, 0, 0, kNameEditChars) ||
      !ValidateEditField(dialog, 0, kWidth, 0, kEditUnitTenthMm, kind, kSizeEditChars)) {
    *control = 0;
    return false;
  }
  WCHAR length[32] = {};
  GetDlgItemTextW(dialog, kLength, length, 32);
  if (!length[0]) {
    *control = kLength;
    return false;
  }
  // The text is checked rather than the entry, because ReadDimension keeps the old length when it
  // cannot parse what was typed, and the entry would then look valid.
  if (!IsPaperLengthTextInRange(length, UnitsOf(p), Limits(false))) {
    if (const EditFieldDef* def = FindEditFieldDef(kLength))
      ShowEditRangeError(dialog, kLength, 0, kEditUnitTenthMm, kind, def);
    else
      ShowMessageBox(dialog, 1, 2, 0, MB_ICONWARNING | MB_OK, 0, 0);
    *control = kLength;
    return false;
  }
  return true;
}

// A long paper asks before its width is brought into the long-length range; false when the user says No.
bool ConfirmLongPaperWidth(HWND dialog, CustomPaperEntry* p) {
  const DeviceDescription* d = Desc();
  if (!d || !d->UseLongLengthPaper || !p) return true;
  // From 0.001 mm to the description's 0.1 mm, dropping the remainder. With a minimum width of
  // 2100, a width of 200000 compares as 2000 and becomes 210000 after a Yes. Widths equal to a
  // bound pass without a question.
  const int32_t length = p->nLength / 100, width = p->nWidth / 100;
  if (length < d->LongPaperLengthMin || length > d->LongPaperLengthMax) return true;
  int32_t bound = 0;
  int slot = 0;
  if (width < d->LongPaperWidthMin) {
    bound = d->LongPaperWidthMin;
    slot = 507;
  } else if (width > d->LongPaperWidthMax) {
    bound = d->LongPaperWidthMax;
    slot = 506;
  } else {
    return true;
  }
  // Anything but Yes leaves the paper unchanged and stops the caller.
  if (AskChangeQuestion(dialog, slot) != IDYES) return false;
  // The right margin is taken before the width changes, so the printable edge moves along with it.
  const int64_t margin = static_cast<int64_t>(p->nWidth) - p->nImageRight;
  p->nWidth = bound * 100;
  p->nImageRight = static_cast<int32_t>(p->nWidth - margin);
  return true;
}

// The rules over the paper's size in 0.1 mm; false when they refuse it (the exact old size back).
bool CheckPaperRules(HWND dialog, CustomPaperEntry* p) {
  if (!p) return true;
  // Kept in full 0.001 mm precision before the rules run, so that a declined change can restore
  // both values exactly.
  const int32_t width = p->nWidth, length = p->nLength;
  const int r = DoConstraints(0, dialog, g_tooltip, kLength, -1);
  if (r == kConstraintDeclined) {
    p->nWidth = width;
    p->nLength = length;
    return false;
  }
  return true;
}

// The remembered paper before another takes its place: valid, its width confirmed, the rules passed.
bool SettleRemembered(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  if (!Remembered(dialog)) return true;
  int control = 0;
  if (!ValidateCustomPaper(dialog, sheet, &control)) {
    if (control) FocusDlgItem(dialog, control);
    // After a click the list box has already moved its selection to the other paper; this puts it
    // back on the one the edits still show.
    SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(g_selected), 0);
    return false;
  }
  CustomPaperEntry* p = Remembered(dialog);
  if (!ConfirmLongPaperWidth(dialog, p) || !CheckPaperRules(dialog, p)) {
    FocusDlgItem(dialog, kWidth);
    SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(g_selected), 0);
    return false;
  }
  // The width may have been changed by the question above, so the list text is made anew.
  // RebuildEntry keeps the list's present selection, which may already be the paper just clicked.
  RebuildEntry(dialog, g_selected);
  return true;
}

// Carries the list into the sheet's state, limited to the entries it has room for. With entries
// false only the count is updated; with true the whole array is cleared first, so a deleted paper
// leaves nothing behind its successors.
void SyncSheetCopy(HWND dialog, LPCPROPSHEETPAGEW sheet, bool entries) {
  SheetUiState* state = GetSheetUiState(sheet);
  if (!state) return;
  const int count = Count(dialog) < kCustomPaperEntries ? Count(dialog) : kCustomPaperEntries;
  state->CustomPaper.nCount = static_cast<int16_t>(count);
  if (!entries) return;
  std::memset(state->CustomPaper.Entries, 0, sizeof(state->CustomPaper.Entries));
  for (int i = 0; i < count; ++i)
    if (const CustomPaperEntry* p = PaperAt(dialog, i)) state->CustomPaper.Entries[i] = *p;
}

// The list takes ownership of the heap copy once its item data is set. Until then the copy belongs
// to this function, which frees it if the list box refuses the item; a failed allocation adds
// nothing.
void AppendPaper(HWND dialog, const CustomPaperEntry& paper) {
  auto* copy = static_cast<CustomPaperEntry*>(LocalAlloc(LPTR, sizeof(CustomPaperEntry)));
  if (!copy) return;
  *copy = paper;
  WCHAR text[260] = {};
  ListText(*copy, text, std::size(text));
  const LRESULT at = SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (at < 0) {
    LocalFree(copy);
    return;
  }
  SendDlgItemMessageW(dialog, kList, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(copy));
}

void FreePapers(HWND dialog) {
  for (int i = Count(dialog) - 1; i >= 0; --i) {
    if (CustomPaperEntry* p = PaperAt(dialog, i)) LocalFree(p);
    // Clearing the item data makes PaperAt return null from here on instead of a freed pointer.
    SendDlgItemMessageW(dialog, kList, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
  }
}

BOOL InitCustomPaperDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  // These variables outlive the dialog, so values left from an earlier opening must be reset
  // before any edit is written.
  g_selected = -1;
  g_unitSwitch[0] = g_unitSwitch[1] = false;
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_CustomPaper")) ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  SheetUiState* state = GetSheetUiState(sheet);
  if (state) {
    // Drops a leftover arrow mark (see OnUpDown); otherwise the first typed number would not reach
    // the up-down.
    state->PageFlags &= ~1;
    ReadCustomPaperData(GetSheetPrinterHandle(sheet), &state->CustomPaper);
    // The papers as they were on opening; OnOk uses this copy to find the server forms it has to
    // delete.
    state->CustomPaperBackup = state->CustomPaper;
  }
  int stop = kListTabStop;
  SendDlgItemMessageW(dialog, kList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  SetEditFieldLimit(dialog, 0, kName, kNameEditChars);
  SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(dialog, kWidth)), 0);
  SendDlgItemMessageW(dialog, kLengthSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(dialog, kLength)), 0);
  SendDlgItemMessageW(dialog, kWidthSpin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(dialog, kLengthSpin, UDM_SETBASE, 10, 0);
  if (state)
    for (int i = 0; i < state->CustomPaper.nCount && i < kCustomPaperEntries; ++i)
      AppendPaper(dialog, state->CustomPaper.Entries[i]);
  if (Count(dialog) > 0) {
    SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, 0, 0);
    g_selected = 0;
  }
  ShowPaper(dialog);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  ButtonStates(dialog);
  return TRUE;
}

void OnSelectionChange(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  // Read before settling, while the list box still has the clicked row; a refusal moves the
  // selection back.
  const int index = CurrentIndex(dialog);
  if (!SettleRemembered(dialog, sheet)) return;
  g_selected = index;
  SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowPaper(dialog);
  ButtonStates(dialog);
}

void OnAdd(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  if (!SettleRemembered(dialog, sheet)) return;
  if (Count(dialog) >= kCustomPaperEntries) return;
  CustomPaperEntry paper{};
  if (const CustomPaperEntry* selected = Remembered(dialog)) {
    // A new paper starts with the selected one's size, margins and unit; its name and id are
    // replaced below.
    paper = *selected;
  } else {
    OEMDEV defaults{};
    WCHAR printerName[MAX_PATH] = {};
    GetPrinterName(GetSheetPrinterHandle(sheet), printerName, MAX_PATH);
    Prc_ResetDocDMode(nullptr, &defaults, nullptr, printerName[0] ? printerName : nullptr);
    const PaperSizeItem* row = FindPaperSizeItem(Desc(), defaults.nPaperSize);
    // The printer's default paper gives the size in 0.1 mm; if it is not in the table, 2100 by
    // 2970 (A4) is used.
    const int32_t w = row ? row->nWidth : 2100, l = row ? row->nLength : 2970;
    const int32_t* m = Desc() ? Desc()->UserPaperRowMargins : nullptr;
    paper.nWidth = w * 100;
    paper.nLength = l * 100;
    // The margins are in the order left, top, right, bottom. The entry stores edges instead, so
    // the last two are subtracted from the size: width 2100 with a right margin of 50 gives
    // 205000. Without margins the whole sheet counts as printable.
    paper.nImageLeft = m ? m[0] * 100 : 0;
    paper.nImageTop = m ? m[1] * 100 : 0;
    paper.nImageRight = (w - (m ? m[2] : 0)) * 100;
    paper.nImageBottom = (l - (m ? m[3] : 0)) * 100;
    paper.nUnit = IsUsMeasureLocale() ? 1 : 0;
  }
  // The empty name is what makes ButtonStates hold the user on the new paper until it is named.
  std::memset(paper.szName, 0, sizeof(paper.szName));
  // Takes the lowest free id, so ids of deleted papers are used again: with 512 and 514 taken, the
  // new paper gets 513.
  for (int id = kFirstPaperId; id <= kLastPaperId; ++id) {
    bool used = false;
    for (int i = 0; i < Count(dialog) && !used; ++i)
      if (const CustomPaperEntry* p = PaperAt(dialog, i)) used = p->nPaperId == id;
    if (!used) {
      paper.nPaperId = static_cast<int16_t>(id);
      break;
    }
  }
  AppendPaper(dialog, paper);
  g_selected = Count(dialog) - 1;
  SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(g_selected), 0);
  SyncSheetCopy(dialog, sheet, false);
  ShowPaper(dialog);
  ButtonStates(dialog);
  FocusDlgItem(dialog, kName);
}

// Does not settle the remembered paper first, so one with an empty name or a refused size can
// still be deleted.
void OnDelete(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const int index = CurrentIndex(dialog);
  if (index < 0) return;
  WCHAR name[21] = {};
  GetDlgItemTextW(dialog, kName, name, kNameChars + 1);
  if (ShowMessageBoxText(dialog, 5, 6, 330, MB_YESNO | MB_ICONQUESTION, name, nullptr) != IDYES) return;
  // The paper must be freed before its row goes, because the row holds the only pointer to it.
  if (CustomPaperEntry* p = PaperAt(dialog, index)) LocalFree(p);
  SendDlgItemMessageW(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  const int count = Count(dialog);
  // The next paper moves up into the deleted row and is shown; after the last row its predecessor
  // is. Deleting row 2 of three leaves two, so row 1 follows, and an emptied list gives -1, which
  // also clears the selection.
  g_selected = index < count ? index : count - 1;
  SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(g_selected), 0);
  SyncSheetCopy(dialog, sheet, true);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  ShowPaper(dialog);
  ButtonStates(dialog);
  FocusDlgItem(dialog, count > 0 ? kList : kAdd);
}

void OnUnitSwitch(HWND dialog, int radio) {
  CustomPaperEntry* p = Remembered(dialog);
  if (!p) return;
  // Set before the unit changes and cleared after ShowPaper has written the edits, so no number is
  // read in the wrong unit in between.
  g_unitSwitch[radio == kInch ? 1 : 0] = true;
  const int16_t old = p->nUnit;
  // Just the unit changes; the size stays in 0.001 mm and is only displayed differently: 215900
  // shows as 215.9 mm or 8.5 inches in the fine form.
  p->nUnit = Checked(dialog, kMm) ? 0 : 1;
  const int r = DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(radio), -1);
  // With the old unit back in the entry, ShowPaper below also returns the radio buttons to it.
  if (r == kConstraintDeclined || r == kConstraintRefused) p->nUnit = old;
  UpdateMessageArea(dialog, SheetOf(dialog), kHintDialogId, 0);
  RebuildEntry(dialog, g_selected);
  ShowPaper(dialog);
  g_unitSwitch[0] = g_unitSwitch[1] = false;
  ButtonStates(dialog);
}

bool AllDigits(const WCHAR* text) {
  for (; *text; ++text)
    if (*text < WSTR('0') || *text > WSTR('9')) return false;
  return true;
}

INT_PTR OnDimensionChanged(HWND dialog, int edit) {
  const int spin = edit == kWidth ? kWidthSpin : kLengthSpin;
  CustomPaperEntry* p = Remembered(dialog);
  const PaperUnits units = UnitsOf(p);
  // The dialog wrote this text itself, from the entry, so there is nothing to read back.
  if (g_showing) return 1;
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, edit, text, 32);
  // A number typed key by key passes below the minimum on its way ("1" of "100"): while typing only a number
  // above the maximum is refused; the minimum is checked when the dialog is confirmed.
  const EditFieldDef* def = FindEditFieldDef(edit);
  const bool growing = def && text[0] && AllDigits(text) &&
                       IsWithinEditRange(text, kEditUnitTenthMm, PaperUnitKind(units), kNoEditBound, def->nMaxValue);
  const int result = growing ? 1 : FilterEditFieldTextEx(dialog, 0, edit, 0, kEditUnitTenthMm, PaperUnitKind(units));
  // Read a second time because the filter may have changed the edit's text.
  GetDlgItemTextW(dialog, edit, text, 32);
  // Turns the text into the up-down's number without a decimal point. In fine inches "8.268" is
  // 8268 and in coarse ones "8.26" is 826; in millimetres "210.5" parses to 21050 hundredths,
  // giving 2105 fine or 210 coarse.
  const int32_t position = units.inch ? (units.fine ? ParseDecimalThousandths(text) : ParseDecimalHundredths(text))
                                      : ParseDecimalHundredths(text) / (units.fine ? 10 : 100);
  SheetUiState* state = GetSheetUiState(SheetOf(dialog));
  // The change came from an arrow. The up-down moves its own position once OnUpDown has returned,
  // so here just the mark is taken back.
  if (state && (state->PageFlags & 1)) {
    state->PageFlags &= ~1;
  } else {
    // The up-down may write its buddy: that text is the one just typed, not another change.
    g_showing = true;
    SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, position);
    g_showing = false;
  }
  if (p) {
    ReadDimension(dialog, p, edit == kWidth);
    RebuildEntry(dialog, g_selected);
  }
  ButtonStates(dialog);
  return result;
}

INT_PTR OnUpDown(HWND dialog, const NMUPDOWN* change) {
  const int spin = static_cast<int>(change->hdr.idFrom);
  const int edit = spin == kWidthSpin ? kWidth : spin == kLengthSpin ? kLength : 0;
  if (!edit) return 0;
  int lo = 0, hi = 0;
  SendDlgItemMessageW(dialog, spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  // The notification arrives before the step, so the new position is worked out here and kept
  // within the range; the 64-bit sum cannot overflow.
  int64_t position = static_cast<int64_t>(change->iPos) + change->iDelta;
  if (position < lo) position = lo;
  if (position > hi) position = hi;
  // Must be set before the text is written, because OnDimensionChanged runs inside that call and
  // looks for the mark.
  if (SheetUiState* state = GetSheetUiState(SheetOf(dialog))) state->PageFlags |= 1;
  WCHAR text[32] = {};
  FormatPaperDisplayValue(static_cast<int32_t>(position), UnitsOf(Remembered(dialog)), text, std::size(text));
  // Written without raising g_showing, unlike the dialog's other writes: the resulting EN_CHANGE
  // is what stores the new size in the paper.
  SetDlgItemTextW(dialog, edit, text);
  // Zero allows the up-down to carry out the step.
  return 0;
}

// Adds the papers as user forms of the print server.
void AddServerForms(HANDLE printer, const CustomPaperData& papers) {
  const DeviceDescription* d = Desc();
  for (int i = 0; i < papers.nCount && i < kCustomPaperEntries; ++i) {
    const CustomPaperEntry& p = papers.Entries[i];
    WCHAR name[21] = {};
    NameOf(p, name);
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = name;
    // Forms and entries both use 0.001 mm, so no conversion is needed.
    form.Size = {p.nWidth, p.nLength};
    form.ImageableArea = {p.nImageLeft, p.nImageTop, p.nImageRight, p.nImageBottom};
    // With this type a paper may be wider than the device can print, and the printable area is
    // then narrowed to the device: a PrintableWidth of 3000 gives edges 0 and 300000. The form's
    // size keeps the full width.
    if (d && d->CustomPaperType == 3 &&
        static_cast<int64_t>(p.nWidth) > static_cast<int64_t>(d->PrintableWidth) * 100) {
      form.ImageableArea.left = 0;
      form.ImageableArea.right = d->PrintableWidth * 100;
    }
    // The result is not looked at, so a form the server refuses does not keep the remaining ones
    // from being added.
    AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form));
  }
}

// Works from the names read on opening, so the form of a renamed or deleted paper goes as well.
void DeleteBackupForms(HANDLE printer, const CustomPaperData& backup) {
  for (int i = 0; i < backup.nCount && i < kCustomPaperEntries; ++i) {
    WCHAR name[21] = {};
    NameOf(backup.Entries[i], name);
    if (!name[0]) continue;
    DWORD needed = 0;
    // An existence test: without a buffer the call fails for an existing form too, but with
    // ERROR_INSUFFICIENT_BUFFER.
    if (GetFormW(printer, name, 1, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
      DeleteFormW(printer, name);
  }
}

void OnOk(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  int control = 0;
  if (!ValidateCustomPaper(dialog, sheet, &control)) {
    if (control) FocusDlgItem(dialog, control);
    SendDlgItemMessageW(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(g_selected), 0);
    return;
  }
  // Stored only after validation, which reads the name from the edit itself.
  StoreName(dialog);
  if (CustomPaperEntry* p = Remembered(dialog)) {
    ReadDimension(dialog, p, true);
    ReadDimension(dialog, p, false);
    if (!ConfirmLongPaperWidth(dialog, p) || !CheckPaperRules(dialog, p)) {
      FocusDlgItem(dialog, kWidth);
      return;
    }
    // Shown and read back: the stored size takes the display's precision and the device's inch range.
    ShowDimension(dialog, kWidth, kWidthSpin, p, true);
    ShowDimension(dialog, kLength, kLengthSpin, p, false);
    ReadDimension(dialog, p, true);
    ReadDimension(dialog, p, false);
  }
  UpdateMessageArea(dialog, sheet, kHintDialogId, 0);
  SheetUiState* state = GetSheetUiState(sheet);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (!state) {
    EndDialog(dialog, IDOK);
    return;
  }
  SyncSheetCopy(dialog, sheet, true);
  // The printer data first: the old forms go only once the new papers are stored, so a refused write loses
  // nothing.
  if (!WriteCustomPaperData(printer, &state->CustomPaper)) {
    // The dialog stays open with its papers, so the user can try again or cancel.
    ShowMessageBox(dialog, 1, kWriteFailedText, 0, MB_ICONWARNING | MB_OK, 0, 0);
    return;
  }
  // From here no paper is remembered, so a late edit notification finds nothing to change.
  g_selected = -1;
  UpdatePrintableWidth(GetSheetDevOption(sheet), 0);
  // Deleting must come before adding: a paper that kept its name still has its old form on the
  // server, and a form whose name exists cannot be added.
  DeleteBackupForms(printer, state->CustomPaperBackup);
  AddServerForms(printer, state->CustomPaper);
  EndDialog(dialog, IDOK);
}

INT_PTR CustomPaperCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  // The whole wParam is compared, control id and notification code together, so other
  // notifications from the same controls fall to the default.
  switch (wParam) {
    case IDOK:
      OnOk(dialog, sheet);
      return 1;
    case IDCANCEL:
      // Ends without writing printer data or forms; the list's papers are freed on WM_DESTROY.
      EndDialog(dialog, IDCANCEL);
      return 1;
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, 8090);
      return 1;
    case MAKEWPARAM(kMm, BN_CLICKED):
    case MAKEWPARAM(kInch, BN_CLICKED):
      OnUnitSwitch(dialog, LOWORD(wParam));
      return 1;
    case MAKEWPARAM(kAdd, BN_CLICKED):
      OnAdd(dialog, sheet);
      return 1;
    case MAKEWPARAM(kDelete, BN_CLICKED):
      OnDelete(dialog, sheet);
      return 1;
    case MAKEWPARAM(kList, LBN_SELCHANGE):
      OnSelectionChange(dialog, sheet);
      return 1;
    case MAKEWPARAM(kName, EN_CHANGE):
      if (g_showing) return 1;
      StoreName(dialog);
      // The list shows the name too, so its row follows each keystroke, and ButtonStates reacts as
      // the name becomes empty or filled.
      RebuildEntry(dialog, g_selected);
      ButtonStates(dialog);
      return 1;
    case MAKEWPARAM(kWidth, EN_CHANGE):
      return OnDimensionChanged(dialog, kWidth);
    case MAKEWPARAM(kLength, EN_CHANGE):
      return OnDimensionChanged(dialog, kLength);
    case MAKEWPARAM(kName, EN_UPDATE):
      // EN_UPDATE comes before EN_CHANGE, so the name is filtered before the case above stores it.
      return FilterEditFieldText(dialog, 0, kName, 0, 0, 0, kNameEditChars);
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK CustomPaperDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(kCustomPaperTemplate, dialog, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      return InitCustomPaperDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return CustomPaperCommand(dialog, wParam);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The up-down's answer is the return value, and OnUpDown also returns 0 for controls it does
      // not know.
      if (header && header->code == UDN_DELTAPOS) return OnUpDown(dialog, reinterpret_cast<const NMUPDOWN*>(lParam));
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      if (item->CtlID == kStopIcon)
        DrawMessageAreaStopIcon(item);
      else if (item->CtlID == kAddMark)
        DrawNoteMarks(dialog, kAddMark, item);
      else
        return 0;
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kCustomPaperHelpMap);
      return 0;
    case WM_DESTROY:
      // Reached on every way of closing, and while the list box still exists: a parent gets
      // WM_DESTROY before its children are destroyed, so the item data can still be read.
      FreePapers(dialog);
      g_tooltip = nullptr;
      return 0;
    default:
      return 0;
  }
}
