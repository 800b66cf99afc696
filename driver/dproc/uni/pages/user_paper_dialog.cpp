// The User Defined Paper dialog.
#include "user_paper_dialog.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "clip_test.h"
#include "constraint_check.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"

namespace {

// Lets the user enter a paper width and length in millimetres or inches and edits the sheet's
// OEMDEV directly, with a backup taken at the start and put back on Cancel. A typed text goes from
// OnTyping through ApplyUserPaperText to ConvertUserPaperText, which yields the size in both
// units. Texts set by the code raise the same change notification, so g_flags and the spin bit in
// PageFlags tell those cases apart. The checked unit button decides how ranges, spin positions and
// texts are read, so it must be set before the view is refreshed. OK converts both texts again
// before it closes the dialog.
constexpr int kHookId = 151;
constexpr int kWidthEdit = 1336, kLengthEdit = 1337, kWidthSpin = 1338, kLengthSpin = 1339, kWidthRange = 1273,
              kLengthRange = 1411, kMm = 1240, kInch = 1241, kDefault = 1032, kHelp = 9;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control id and help context, closed by a pair of zeros. An edit, its spin control and
// its range label share a context, as 1336, 1338 and 1273 share 1200.
const DWORD kHelpMap[] = {1379, 1200, 1336, 1200, 1338, 1200, 1273, 1200, 1380, 1210,    1337, 1210, 1339, 1210,
                          1411, 1210, 1409, 1220, 1240, 1220, 1241, 1220, 1069, kNoHelp, 1032, 9510, 0,    0};
constexpr int kSpinChange = 0x1;  // PageFlags bit 0: the edit's change came from its up-down control
// Either of these two PageFlags bits makes the dialog edit the output size instead of the input
// size.
constexpr int kOutputSizeBits = 0x6;

// The dialog's process-wide flags: a unit change in progress (per button) and, per unit and axis, whether
// the text was typed since that unit was last chosen.
struct DialogFlags {
  // While either is set, ApplyUserPaperText stores nothing, so texts rewritten for the new unit
  // cannot alter the stored size.
  bool unitChanging[2];  // mm, inch
  // The inch entries decide at OK whether the stored size may be kept as it is.
  bool edited[2][2];     // [mm, inch][width, length]
};
DialogFlags g_flags{};

enum Axis { kWidth = 0, kLength = 1 };
constexpr int kEdit[2] = {kWidthEdit, kLengthEdit};
constexpr int kSpin[2] = {kWidthSpin, kLengthSpin};
constexpr int kRangeLabel[2] = {kWidthRange, kLengthRange};

// Steps per inch. An inch is 254 tenths of a millimetre, which is where the 254 in the conversions
// comes from.
int64_t InchUnit(bool thousandths) { return thousandths ? 1000 : 100; }

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Adding half the divisor rounds to the nearest tenth: 850 hundredths of an inch give (215900 +
// 50) / 100 = 2159, or 215.9 mm.
int64_t InchToTenthMm(int64_t inch, bool thousandths) {
  return thousandths ? (inch * 254 + 500) / 1000 : (inch * 254 + 50) / 100;
}
// Half of 254 is added to round to the nearest step: 2100 tenths give (210000 + 127) / 254 = 827
// hundredths.
int64_t TenthMmToInch(int64_t mm, bool thousandths) { return (mm * InchUnit(thousandths) + 127) / 254; }

void FormatInch(int32_t value, bool thousandths, WCHAR* out, size_t cch) {
  if (thousandths)
    FormatThousandths(value, out, static_cast<int>(cch));
  else
    FormatHundredths(value, out, static_cast<int>(cch));
}

// ---- The dialog's view of the sheet ----

LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}
// A nonzero FigureType means thousandths of an inch and tenths of a millimetre, otherwise
// hundredths and whole millimetres. Without a description the coarser steps apply.
bool Thousandths() {
  const DeviceDescription* d = LibraryDeviceDescription();
  return d && d->FigureType != 0;
}
bool EditsOutput(LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  return ui && (ui->PageFlags & kOutputSizeBits) != 0;
}

// Pointers into one OEMDEV, so a write through them changes the sheet at once. The mm size is in
// tenths of a millimetre, the inch size in hundredths or thousandths, and unit is 0 for mm and 1
// for inch.
struct EditedSize {
  Size16* mm;
  Size32* inch;
  uint8_t* unit;
};
EditedSize SizeOf(OEMDEV* dev, bool output) {
  if (output) return {&dev->sizOutUserDefPaperMM, &dev->sizOutUserDefPaperIN, &dev->byUnitOutUserDefPaper};
  return {&dev->sizInUserDefPaperMM, &dev->sizInUserDefPaperIN, &dev->byUnitInUserDefPaper};
}
// The OEMDEV is packed: its fields are read and written by value, never through references.
int32_t MmOf(const EditedSize& s, int axis) { return axis == kWidth ? s.mm->cx : s.mm->cy; }
int32_t InchOf(const EditedSize& s, int axis) { return axis == kWidth ? s.inch->cx : s.inch->cy; }
// The mm field has 16 bits, at most 32767 tenths or 3276.7 mm, so the value must be in that range
// before it gets here.
void SetSize(const EditedSize& s, int axis, const UserPaperSize& v) {
  if (axis == kWidth) {
    s.mm->cx = static_cast<int16_t>(v.mm);
    s.inch->cx = v.inch;
  } else {
    s.mm->cy = static_cast<int16_t>(v.mm);
    s.inch->cy = v.inch;
  }
}

UserPaperLimits LimitsOf(int axis) {
  Size32 minimum{0, 0}, maximum{0, 0};
  GetUserPaperLimits(LibraryDeviceDescription(), &minimum, &maximum);
  return axis == kWidth ? UserPaperLimits{minimum.cx, maximum.cx} : UserPaperLimits{minimum.cy, maximum.cy};
}

bool InchShown(HWND dialog) { return IsDlgButtonChecked(dialog, kInch) == BST_CHECKED; }

// ---- Ranges and texts ----

void SetUserPaperRanges(HWND dialog) {
  // Spin range, spin position and edit text all count in the steps of the unit shown, so the three
  // cases here must agree with ShowUserPaperSize, OnTyping and OnSpin.
  const bool inch = InchShown(dialog), fine = Thousandths();
  for (int axis : {kWidth, kLength}) {
    const UserPaperLimits limits = LimitsOf(axis);
    int32_t lo, hi;
    WCHAR loText[32] = {}, hiText[32] = {};
    if (inch) {
      // The minimum is rounded up and the maximum down, so the inch range does not reach beyond
      // the limits in millimetres.
      lo = UserPaperInchMinimum(limits.minimum, fine);
      hi = UserPaperInchMaximum(limits.maximum, fine);
      FormatInch(lo, fine, loText, std::size(loText));
      FormatInch(hi, fine, hiText, std::size(hiText));
    } else if (fine) {
      lo = limits.minimum, hi = limits.maximum;
      FormatTenths(lo, loText, static_cast<int>(std::size(loText)));
      FormatTenths(hi, hiText, static_cast<int>(std::size(hiText)));
    } else {
      // Rounding to the nearest millimetre can put a bound just outside the real limit.
      // ConvertUserPaperText maps such a typed bound back to the exact limit.
      lo = UserPaperWholeMm(limits.minimum), hi = UserPaperWholeMm(limits.maximum);
      platform::FormatBoundedW(loText, std::size(loText), WSTR("%d"), {lo});
      platform::FormatBoundedW(hiText, std::size(hiText), WSTR("%d"), {hi});
    }
    // The longer bound text sets how many characters can be typed: bounds of 100 and 1200 allow
    // four.
    const size_t digits = std::max(std::char_traits<WCHAR>::length(reinterpret_cast<const WCHAR*>(loText)),
                                   std::char_traits<WCHAR>::length(reinterpret_cast<const WCHAR*>(hiText)));
    SendDlgItemMessageW(dialog, kEdit[axis], EM_LIMITTEXT, digits, 0);
    SendDlgItemMessageW(dialog, kSpin[axis], UDM_SETRANGE32, static_cast<WPARAM>(lo), hi);
    WCHAR label[96] = {};
    FormatUserPaperRange(inch, fine, limits, label, std::size(label));
    SetDlgItemTextW(dialog, kRangeLabel[axis], label);
  }
}

// Shows the stored size of one axis in the unit shown (the edit's change notification applies it).
void ShowUserPaperSize(HWND dialog, int axis) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  if (!dev) return;
  const EditedSize s = SizeOf(dev, EditsOutput(SheetOf(dialog)));
  const bool fine = Thousandths();
  WCHAR text[32] = {};
  int32_t position;
  if (InchShown(dialog)) {
    position = InchOf(s, axis);
    FormatInch(position, fine, text, std::size(text));
  } else if (fine) {
    position = MmOf(s, axis);
    FormatTenths(position, text, static_cast<int>(std::size(text)));
  } else {
    // The text is a rounded view of the stored size: 2159 tenths are shown as 216.
    position = UserPaperWholeMm(MmOf(s, axis));
    platform::FormatBoundedW(text, std::size(text), WSTR("%d"), {position});
  }
  SendDlgItemMessageW(dialog, kSpin[axis], UDM_SETPOS32, 0, position);
  // The change notification arrives inside this call, so OnTyping has run by the time it returns.
  // During a unit change it leaves the stored size alone.
  SetDlgItemTextW(dialog, kEdit[axis], text);
}

// Checking the buttons this way raises no click, so OnUnit does not run.
void ShowUnitButtons(HWND dialog, uint8_t unit) {
  CheckDlgButton(dialog, kMm, unit ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(dialog, kInch, unit ? BST_CHECKED : BST_UNCHECKED);
}

void ResetView(HWND dialog) {
  // The ranges come first because an up-down control limits a new position to the range it has at
  // that moment.
  SetUserPaperRanges(dialog);
  ShowUserPaperSize(dialog, kWidth);
  ShowUserPaperSize(dialog, kLength);
}

// ---- Applying a text ----

// The edit's text into the edited size; false when it is refused.
bool ApplyUserPaperText(HWND dialog, int axis, bool clamp, bool fromOk) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  if (!dev) return false;
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, kEdit[axis], text, static_cast<int>(std::size(text)));
  // An empty text is refused, and so is any text while a unit change is under way.
  if (!text[0] || g_flags.unitChanging[0] || g_flags.unitChanging[1]) return false;
  const bool inch = InchShown(dialog), fine = Thousandths();
  const int unit = inch ? 1 : 0;
  // An inch text that was not typed is a rounded view, and converting it again could shift the
  // size. A stored 2100 tenths is shown as 827 hundredths, which would come back as (210058 + 50)
  // / 100 = 2101.
  const bool keep = inch && !fine && fromOk && !g_flags.edited[1][axis];
  if (!fromOk) g_flags.edited[unit][axis] = true;
  const EditedSize s = SizeOf(dev, EditsOutput(SheetOf(dialog)));
  // Starts from the stored pair, which is what keepStored hands back.
  UserPaperSize size{MmOf(s, axis), InchOf(s, axis)};
  if (!ConvertUserPaperText(text, {inch, fine, clamp, keep}, LimitsOf(axis), &size)) return false;
  SetSize(s, axis, size);
  return true;
}

void OnTyping(HWND dialog, int axis) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  const bool inch = InchShown(dialog), fine = Thousandths();
  WCHAR text[32] = {};
  GetDlgItemTextW(dialog, kEdit[axis], text, static_cast<int>(std::size(text)));
  // The last argument is TRUE where the unit shown has decimals, that is, everywhere but in whole
  // millimetres.
  FilterNumericInput(dialog, kEdit[axis], text, FALSE, inch || fine ? TRUE : FALSE);
  // UDN_DELTAPOS comes before the control moves its own position, so a change that came from it
  // must not set the position here. The bit is cleared so that the next change counts as typed.
  if (ui && (ui->PageFlags & kSpinChange)) {
    ui->PageFlags &= ~kSpinChange;
  } else {
    int32_t position;
    if (inch)
      position = fine ? ParseDecimalThousandths(text) : ParseDecimalHundredths(text);
    else if (fine)
      position = ParseDecimalHundredths(text) / 10;
    else
      position = UserPaperWholeMm(ParseDecimalHundredths(text) / 10);
    SendDlgItemMessageW(dialog, kSpin[axis], UDM_SETPOS32, 0, position);
  }
  // The result is ignored while typing. A text out of range is just not stored, and the warning
  // waits until OK.
  ApplyUserPaperText(dialog, axis, false, false);
}

INT_PTR OnSpin(HWND dialog, const NMUPDOWN* ud) {
  const int axis = ud->hdr.idFrom == static_cast<UINT_PTR>(kLengthSpin) ? kLength : kWidth;
  int lo = 0, hi = 0;
  SendDlgItemMessageW(dialog, kSpin[axis], UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo),
                      reinterpret_cast<LPARAM>(&hi));
  // Added in 64 bits so that a position near the end of the int range cannot overflow.
  const int64_t wanted = int64_t{ud->iPos} + ud->iDelta;
  // std::clamp needs its bounds in order, while an up-down range may have its lower value above
  // its upper one.
  const int32_t value = static_cast<int32_t>(std::clamp<int64_t>(wanted, std::min(lo, hi), std::max(lo, hi)));
  // Must be set before the text, since OnTyping runs inside SetDlgItemTextW and looks for it.
  if (SheetUiState* ui = GetSheetUiState(SheetOf(dialog))) ui->PageFlags |= kSpinChange;
  WCHAR text[32] = {};
  if (InchShown(dialog))
    FormatInch(value, Thousandths(), text, std::size(text));
  else if (Thousandths())
    FormatTenths(value, text, static_cast<int>(std::size(text)));
  else
    platform::FormatBoundedW(text, std::size(text), WSTR("%d"), {value});
  SetDlgItemTextW(dialog, kEdit[axis], text);
  // This tells the dialog manager that the message was handled. An answer to the control itself
  // would have to go through DWLP_MSGRESULT.
  return 1;
}

// ---- Messages at OK ----

void ShowRangeWarning(HWND dialog, int axis) {
  const bool inch = InchShown(dialog), fine = Thousandths();
  const UserPaperLimits limits = LimitsOf(axis);
  WCHAR lo[32] = {}, hi[32] = {};
  FormatUserPaperBound(inch, fine, limits.minimum, false, lo, std::size(lo));
  FormatUserPaperBound(inch, fine, limits.maximum, true, hi, std::size(hi));
  WCHAR text[3 * kMessageStrSlotUnits] = {};
  GetMessageText(2, text, kMessageStrSlotUnits);
  StringCchCatW(text, std::size(text), WSTR("\n\n"));
  // Width uses slots 12 (mm) and 13 (inch), length 14 and 15.
  const int slot = (axis == kWidth ? 12 : 14) + (inch ? 1 : 0);
  WCHAR range[2 * kMessageStrSlotUnits] = {};
  FormatPoolText(range, std::size(range), GetPoolText(kMessageStr, slot), {lo, hi});
  StringCchCatW(text, std::size(text), range);
  MessageBoxW(dialog, text, GetPoolText(kMessageStr, 1), MB_ICONWARNING | MB_OK);
}

// A long length asks before its width is brought into the long-length range; false when the user says No.
bool ConfirmLongLengthWidth(HWND dialog, const EditedSize& s) {
  const DeviceDescription* d = LibraryDeviceDescription();
  if (!d || !d->UseLongLengthPaper) return true;
  const int32_t length = s.mm->cy, width = s.mm->cx;
  // All comparisons are in tenths of a millimetre, whatever unit is shown. A length outside the
  // long range needs no question.
  if (length < d->LongPaperLengthMin || length > d->LongPaperLengthMax) return true;
  const bool fine = Thousandths();
  int32_t bound, inch;
  int slot;
  if (width < d->LongPaperWidthMin) {
    bound = d->LongPaperWidthMin;
    // Rounded up for the minimum and down for the maximum, so the inch width stays inside the
    // bound too. A bound of 2100 tenths gives 827 hundredths as a minimum and 826 as a maximum.
    inch = UserPaperInchMinimum(bound, fine);
    slot = 507;
  } else if (width > d->LongPaperWidthMax) {
    bound = d->LongPaperWidthMax;
    inch = UserPaperInchMaximum(bound, fine);
    slot = 506;
  } else {
    return true;
  }
  // The width is changed after a Yes and not before, so any other answer leaves the size as
  // entered.
  if (AskChangeQuestion(dialog, slot) != IDYES) return false;
  s.mm->cx = static_cast<int16_t>(bound);
  s.inch->cx = inch;
  return true;
}

void OnOk(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  if (!dev || !backup) return;
  const bool output = EditsOutput(sheet);
  EditedSize s = SizeOf(dev, output);
  // Copied by value because s points into the OEMDEV that is about to be overwritten.
  const Size16 mm = *s.mm;
  const Size32 inch = *s.inch;
  // Going back to the backup drops whatever else changed in the OEMDEV while the dialog was open.
  // Just the size and the unit are carried over.
  std::memcpy(dev, backup, sizeof(OEMDEV));
  s = SizeOf(dev, output);
  *s.mm = mm;
  *s.inch = inch;
  *s.unit = InchShown(dialog) ? 1 : 0;
  // Both texts are converted again without clamping, so one that was refused during typing is
  // caught here. The dialog then stays open with the focus on that edit.
  for (int axis : {kWidth, kLength}) {
    if (ApplyUserPaperText(dialog, axis, false, true)) continue;
    ShowRangeWarning(dialog, axis);
    FocusDlgItem(dialog, kEdit[axis]);
    return;
  }
  const DeviceDescription* d = LibraryDeviceDescription();
  // Compared in the chosen unit, since rounding can make two sizes equal in one unit and different
  // in the other.
  const bool wider = *s.unit ? s.inch->cx > s.inch->cy : s.mm->cx > s.mm->cy;
  // A nonzero answer from the message box keeps the dialog open and returns to the width.
  if (d && d->Paper_L_LargerThan_W && wider &&
      ShowPoolMessageBox(dialog, 1 * kMessageStrSlotUnits, 220 * kMessageStrSlotUnits)) {
    FocusDlgItem(dialog, kWidthEdit);
    return;
  }
  if (!ConfirmLongLengthWidth(dialog, s)) {
    FocusDlgItem(dialog, kWidthEdit);
    return;
  }
  EndDialog(dialog, IDOK);
}

void OnCancel(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  // Typing writes straight into the OEMDEV, so Cancel has to put back the whole record saved when
  // the dialog opened.
  if (dev && backup) std::memcpy(dev, backup, sizeof(OEMDEV));
  EndDialog(dialog, IDCANCEL);
}

void OnUnit(HWND dialog, int button) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const int unit = button == kInch ? 1 : 0;
  // Set before any text is rewritten, because each rewrite raises a change notification that would
  // otherwise store the rounded text.
  g_flags.unitChanging[unit] = true;
  // The texts about to be shown come from the stored size, so nothing counts as typed in this unit
  // yet.
  g_flags.edited[unit][kWidth] = g_flags.edited[unit][kLength] = false;
  const EditedSize s = SizeOf(dev, EditsOutput(sheet));
  const uint8_t old = *s.unit;
  *s.unit = IsDlgButtonChecked(dialog, kMm) == BST_CHECKED ? 0 : 1;
  // The new unit is already in the OEMDEV when the constraints run. If they decline or refuse it,
  // the old unit and its button come back.
  const int result = DoConstraints(0, dialog, nullptr, static_cast<UINT>(button), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    *s.unit = old;
    ShowUnitButtons(dialog, old);
  }
  UpdateMessageArea(dialog, sheet, kHookId, 1);
  ResetView(dialog);
  // Cleared after ResetView, whose change notifications have all arrived by then.
  g_flags.unitChanging[unit] = false;
}

void OnDefault(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !def) return;
  FocusDlgItem(dialog, kDefault);
  const bool output = EditsOutput(sheet);
  const EditedSize s = SizeOf(dev, output);
  // The cast just lets SizeOf serve for the defaults too. They are read and not written.
  const EditedSize d = SizeOf(const_cast<OEMDEV*>(def), output);
  *s.mm = *d.mm;
  const bool fine = Thousandths();
  // The inch size is worked out from the default millimetres in the steps the model uses: 2100
  // tenths give 827 hundredths or 8268 thousandths.
  s.inch->cx = Saturate(TenthMmToInch(s.mm->cx, fine));
  s.inch->cy = Saturate(TenthMmToInch(s.mm->cy, fine));
  *s.unit = *d.unit;
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kHookId, 1);
  // The buttons go first because ResetView reads the unit from them. Its change notifications are
  // not held back here, so the texts shown are applied to the size again.
  ShowUnitButtons(dialog, *s.unit);
  ResetView(dialog);
}

void OnHelpButton(HWND dialog) {
  HANDLE printer = GetSheetPrinterHandle(SheetOf(dialog));
  // A handle value of -1 is passed on as null.
  if (printer == reinterpret_cast<HANDLE>(-1)) printer = nullptr;
  // With the clip test on, the button checks the dialog's control texts and opens no help.
  if (const DWORD mode = IsClipTestEnabled(0, printer)) {
    LogClipTestBanner(WSTR("Custom Size Settings Dialog"), TRUE);
    for (int id : {1379, 1273, 1380, 1411}) ClipTestControlText(dialog, id, 2, 0, mode);
    ClipTestControlText(dialog, 1409, 5, 0, mode);
    for (int id : {kMm, kInch}) ClipTestControlText(dialog, id, 4, 0, mode);
    for (int id : {IDOK, IDCANCEL, kDefault, kHelp}) ClipTestControlText(dialog, id, 1, 0, mode);
    return;
  }
  ShowDriverHelp(dialog, HELP_CONTEXT, 1190);
}

INT_PTR InitUserPaperDialog(HWND dialog, LPARAM param) {
  // Must come first, since SheetOf reads this value and the other helpers find the sheet through
  // it.
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  g_flags = DialogFlags{};
  const auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(param);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_UserPaper")) ApplyDlgDispStrings(dialog, own->rows);
  UpdateMessageArea(dialog, sheet, kHookId, 1);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Saved before ResetView, whose change notifications can already write to the OEMDEV.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) std::memcpy(backup, dev, sizeof(OEMDEV));
  // A bit left over from earlier would make the first text look like a spin change.
  if (SheetUiState* ui = GetSheetUiState(sheet)) ui->PageFlags &= ~kSpinChange;
  for (int spin : kSpin) SendDlgItemMessageW(dialog, spin, UDM_SETBASE, 10, 0);
  if (dev) ShowUnitButtons(dialog, *SizeOf(dev, EditsOutput(sheet)).unit);
  ResetView(dialog);
  // Returning zero keeps the system from setting the default focus.
  return 0;
}

}  // namespace

int32_t UserPaperInchMinimum(int32_t minimum, bool thousandths) {
  // Adding 253 before the division rounds up: 1000 tenths give 100253 / 254 = 394 hundredths, as
  // 393 would lie below the limit.
  return Saturate((int64_t{minimum} * InchUnit(thousandths) + 253) / 254);
}

int32_t UserPaperInchMaximum(int32_t maximum, bool thousandths) {
  // The division rounds down: 2970 tenths give 297000 / 254 = 1169 hundredths.
  return Saturate(int64_t{maximum} * InchUnit(thousandths) / 254);
}

// Rounds to the nearest millimetre, so 984 tenths give 98 and 2159 give 216.
int32_t UserPaperWholeMm(int32_t tenths) { return Saturate((int64_t{tenths} + 5) / 10); }

bool ConvertUserPaperText(const WCHAR* text, const UserPaperInput& in, UserPaperLimits limits, UserPaperSize* size) {
  // A false return here or below leaves *size untouched, so callers keep the previous pair.
  if (!text || !text[0] || !size) return false;
  const int64_t m = InchUnit(in.thousandths);
  // The same rounding as UserPaperInchMinimum and UserPaperInchMaximum.
  const int64_t inchLo = (int64_t{limits.minimum} * m + 253) / 254;
  const int64_t inchHi = int64_t{limits.maximum} * m / 254;
  int64_t mm, inch;
  if (in.inch) {
    // The stored pair replaces the text but still has to pass the range check below.
    if (in.keepStored) {
      inch = size->inch;
      mm = size->mm;
    } else {
      inch = in.thousandths ? ParseDecimalThousandths(text) : ParseDecimalHundredths(text);
      mm = InchToTenthMm(inch, in.thousandths);
    }
    // Inch input is checked in inch steps, the same steps the range label shows. When clamped, the
    // millimetres are worked out again from the new inch value.
    if (inch < inchLo || inch > inchHi) {
      if (!in.clamp) return false;
      inch = std::clamp(inch, inchLo, inchHi);
      mm = InchToTenthMm(inch, in.thousandths);
    }
  } else {
    if (in.thousandths) {
      mm = ParseDecimalHundredths(text) / 10;
    } else {
      // Decimals are dropped, not rounded: 215.9 is read as 21590 and gives 215.
      const int64_t typed = ParseDecimalHundredths(text) / 100;
      const int64_t roundedMax = UserPaperWholeMm(limits.maximum), roundedMin = UserPaperWholeMm(limits.minimum);
      mm = typed * 10;
      // Accepts the rounded bounds that the dialog shows. With a maximum of 2159 tenths the label
      // says 216, and 2160 would be refused, so typing 216 stores 2159. A minimum of 1004 works
      // the same way for 100.
      if (typed == roundedMax && roundedMax * 10 > limits.maximum) mm = limits.maximum;
      if (typed == roundedMin && roundedMin * 10 < limits.minimum) mm = limits.minimum;
    }
    inch = TenthMmToInch(mm, in.thousandths);
    // Rounding to the nearest step can cross a limit: 2100 tenths give 827 hundredths, but a
    // maximum of 2100 allows 826, which is then stored.
    if (inchLo > 0) inch = std::max(inch, inchLo);
    if (inchHi > 0) inch = std::min(inch, inchHi);
    if (mm < limits.minimum || mm > limits.maximum) {
      if (!in.clamp) return false;
      mm = std::clamp<int64_t>(mm, limits.minimum, limits.maximum);
      inch = TenthMmToInch(mm, in.thousandths);
    }
  }
  size->mm = Saturate(mm);
  size->inch = Saturate(inch);
  return true;
}

void FormatUserPaperRange(bool inch, bool thousandths, UserPaperLimits limits, WCHAR* out, size_t cch) {
  // The bounds are rounded as in SetUserPaperRanges, so label and spin range agree. In whole
  // millimetres, limits of 1000 and 2970 give "mm [100...297]".
  if (!out || cch == 0) return;
  WCHAR lo[32] = {}, hi[32] = {};
  if (inch) {
    FormatInch(UserPaperInchMinimum(limits.minimum, thousandths), thousandths, lo, std::size(lo));
    FormatInch(UserPaperInchMaximum(limits.maximum, thousandths), thousandths, hi, std::size(hi));
  } else if (thousandths) {
    FormatTenths(limits.minimum, lo, static_cast<int>(std::size(lo)));
    FormatTenths(limits.maximum, hi, static_cast<int>(std::size(hi)));
  } else {
    platform::FormatBoundedW(lo, std::size(lo), WSTR("%d"), {UserPaperWholeMm(limits.minimum)});
    platform::FormatBoundedW(hi, std::size(hi), WSTR("%d"), {UserPaperWholeMm(limits.maximum)});
  }
  platform::FormatBoundedW(out, cch, inch ? WSTR("inch [%s...%s]") : WSTR("mm [%s...%s]"), {lo, hi});
}

void FormatUserPaperBound(bool inch, bool thousandths, int32_t bound, bool maximum, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  if (inch) {
    FormatInch(maximum ? UserPaperInchMaximum(bound, thousandths) : UserPaperInchMinimum(bound, thousandths),
               thousandths, out, cch);
    return;
  }
  if (thousandths) {
    FormatTenths(bound, out, static_cast<int>(cch));
    return;
  }
  const int32_t rounded = UserPaperWholeMm(bound);
  // True when the rounded bound lies beyond the real one: a maximum of 2159 rounds to 216, and
  // 2160 is above 2159. The exact value is then added in brackets.
  const bool outside = maximum ? int64_t{rounded} * 10 > bound : int64_t{rounded} * 10 < bound;
  if (!outside) {
    platform::FormatBoundedW(out, cch, WSTR("%d"), {rounded});
    return;
  }
  WCHAR exact[32] = {};
  FormatTenths(bound, exact, static_cast<int>(std::size(exact)));
  platform::FormatBoundedW(out, cch, WSTR("%d(%s)"), {rounded, exact});
}

INT_PTR CALLBACK UserDefinedPaperDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook sees each message first, and one it takes goes no further, WM_INITDIALOG included.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kHookId, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return InitUserPaperDialog(dialog, lParam);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (code == EN_CHANGE && (id == kWidthEdit || id == kLengthEdit)) {
        OnTyping(dialog, id == kWidthEdit ? kWidth : kLength);
        return TRUE;
      }
      // BN_CLICKED is zero, so the IDOK and IDCANCEL commands that the dialog manager sends for
      // Enter and Esc pass this test as well.
      if (code != BN_CLICKED) return FALSE;
      switch (id) {
        case kMm:
        case kInch:
          OnUnit(dialog, id);
          return TRUE;
        case IDOK:
          OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          OnCancel(dialog);
          return TRUE;
        case kDefault:
          OnDefault(dialog);
          return TRUE;
        case kHelp:
          OnHelpButton(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == static_cast<UINT>(UDN_DELTAPOS) &&
          (header->idFrom == static_cast<UINT_PTR>(kWidthSpin) || header->idFrom == static_cast<UINT_PTR>(kLengthSpin)))
        return OnSpin(dialog, reinterpret_cast<const NMUPDOWN*>(lParam));
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != static_cast<UINT>(kStopIconControl)) return FALSE;
      DrawMessageAreaStopIcon(item);
      return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return TRUE;
    default:
      return FALSE;
  }
}
