// The range of a numeric edit field in the unit the user chose: the label beside the field, the
// out-of-range warning and the clamp to the bounds when a dialog is confirmed.
#include <algorithm>
#include <vector>

#include "dialog_utils.h"
#include "edit_fields.h"
#include "edit_values.h"
#include "sheet_context.h"

namespace {

// Converts the bounds of a numeric field from the stored unit to the display unit and uses them in
// three places: the label with the spin range, the warning box and the clamp. The bounds come from
// the field's EditFieldDef, which the label code looks up by control id and the other two receive
// from the caller. A minimum and a maximum are converted with different rounding modes, so they
// must not be swapped. Nothing is kept between calls; the typed text lives only in the edit
// control.
constexpr int kBoundUnits = 64;

// A bound already converted to the display unit, as text in that unit.
void FormatDisplayBound(int32_t value, int displayUnit, WCHAR* buffer) {
  // The value counts the smallest step of the unit, so 904 in tenths of a millimetre reads "90.4".
  // Units without a case here, whole millimetres among them, print as a plain integer.
  switch (displayUnit) {
    case kEditUnitTenthMm:
      FormatTenths(value, buffer, kBoundUnits);
      break;
    case kEditUnitHundredthInch:
      FormatHundredths(value, buffer, kBoundUnits);
      break;
    case kEditUnitThousandthInch:
      FormatThousandths(value, buffer, kBoundUnits);
      break;
    default:
      platform::FormatBoundedW(buffer, kBoundUnits, WSTR("%d"), {value});
      break;
  }
}

// A bound of the range warning in whole millimetres; with its exact value in parentheses when the
// millimetres lie on the wrong side of it ("90(90.4)" for a minimum of 90.4 mm).
void FormatMillimetreBound(int32_t value, int storedUnit, int32_t rounding, WCHAR* buffer) {
  int32_t tenths = value;
  int32_t mm = value;
  // ConvertEditUnit works in place, so each unit starts from its own copy of the stored value;
  // converting one result into the other would round twice.
  ConvertEditUnit(storedUnit, kEditUnitTenthMm, rounding, &tenths);
  ConvertEditUnit(storedUnit, kEditUnitMm, rounding, &mm);
  // Widened to 64 bits so that the multiplication by ten cannot overflow.
  int64_t mmTenths = int64_t{mm} * 10;
  // A minimum is wrong when the whole millimetres lie below it, a maximum when they lie above it.
  // For a minimum of 904 tenths, 90 mm gives 900 < 904 and the exact value is added; 91 mm would
  // give 910 and show alone.
  bool wrongSide = rounding == kRoundLowerBound ? mmTenths < tenths : tenths < mmTenths;
  if (!wrongSide) {
    platform::FormatBoundedW(buffer, kBoundUnits, WSTR("%d"), {mm});
    return;
  }
  WCHAR exact[kBoundUnits] = {};
  FormatTenths(tenths, exact, kBoundUnits);
  platform::FormatBoundedW(buffer, kBoundUnits, WSTR("%d(%s)"), {mm, static_cast<const WCHAR*>(exact)});
}

}  // namespace

int ShowEditFieldRange(HWND dialog, int /*ignored*/, int editId, int spinId, int labelId, int storedUnit,
                       int displayUnit) {
  const EditFieldDef* def = FindEditFieldDef(editId);
  if (!def) return 0;
  int32_t minimum = def->nMinValue;
  int32_t maximum = def->nMaxValue;
  ConvertEditUnit(storedUnit, displayUnit, kRoundLowerBound, &minimum);
  ConvertEditUnit(storedUnit, displayUnit, kRoundUpperBound, &maximum);
  WCHAR minText[kBoundUnits] = {}, maxText[kBoundUnits] = {};
  FormatDisplayBound(minimum, displayUnit, minText);
  FormatDisplayBound(maximum, displayUnit, maxText);
  const WCHAR* unitText = WSTR("");
  if (displayUnit == kEditUnitMm || displayUnit == kEditUnitTenthMm) unitText = WSTR("mm ");
  if (displayUnit == kEditUnitHundredthInch || displayUnit == kEditUnitThousandthInch) unitText = WSTR("inch ");
  // The longer bound sets how many characters can be typed: "90.4" and "1200.0" allow 6.
  // EM_LIMITTEXT restricts typing only, not text set by the program.
  size_t limit = std::max(wcslen(minText), wcslen(maxText));
  SendDlgItemMessageW(dialog, editId, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  // The spin control gets the converted integers, not the texts, so in tenths of a millimetre one
  // step of its position is 0.1 mm.
  SendDlgItemMessageW(dialog, spinId, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
  WCHAR label[3 * kBoundUnits] = {};
  platform::FormatBoundedW(label, 3 * kBoundUnits, WSTR("%s[%s...%s]"),
                           {unitText, static_cast<const WCHAR*>(minText), static_cast<const WCHAR*>(maxText)});
  SetDlgItemTextW(dialog, labelId, label);
  return 1;
}

// Returns 0 whether or not a box was shown, so the result does not tell a missing definition from
// a displayed warning.
int ShowEditRangeError(HWND dialog, int editId, int /*ignored*/, int storedUnit, int displayUnit,
                       const EditFieldDef* def) {
  if (!def) return 0;
  // A missing bound shows as a single space.
  WCHAR minText[kBoundUnits] = WSTR(" "), maxText[kBoundUnits] = WSTR(" ");
  int formatSlot = def->nMetricFormatSlot;
  const bool hasMin = def->nMinValue != kNoEditBound;
  const bool hasMax = def->nMaxValue != kNoEditBound;
  switch (displayUnit) {
    case kEditUnitMm:
      if (hasMin) FormatMillimetreBound(def->nMinValue, storedUnit, kRoundLowerBound, minText);
      if (hasMax) FormatMillimetreBound(def->nMaxValue, storedUnit, kRoundUpperBound, maxText);
      break;
    case kEditUnitTenthMm:
    case kEditUnitHundredthInch:
    case kEditUnitThousandthInch: {
      if (displayUnit != kEditUnitTenthMm) formatSlot = def->nInchFormatSlot;
      int32_t minimum = def->nMinValue, maximum = def->nMaxValue;
      // A missing bound goes through the conversion too, but hasMin and hasMax were taken from the
      // unconverted values, so its result is never shown.
      ConvertEditUnit(storedUnit, displayUnit, kRoundLowerBound, &minimum);
      ConvertEditUnit(storedUnit, displayUnit, kRoundUpperBound, &maximum);
      if (hasMin) FormatDisplayBound(minimum, displayUnit, minText);
      if (hasMax) FormatDisplayBound(maximum, displayUnit, maxText);
      break;
    }
    default:
      // Any other display unit shows the stored values without conversion, in the metric format.
      if (hasMin) FormatDisplayBound(def->nMinValue, 0, minText);
      if (hasMax) FormatDisplayBound(def->nMaxValue, 0, maxText);
      break;
  }
  WCHAR caption[kMessageStrSlotUnits] = {};
  StringCchCopyW(caption, kMessageStrSlotUnits, GetPoolText(kMessageStr, def->nRangeCaptionSlot));
  ExpandPoolLineBreaks(caption);
  std::vector<WCHAR> text(3 * kMessageStrSlotUnits, 0);
  StringCchCopyW(text.data(), text.size(), GetPoolText(kMessageStr, def->nRangeTextSlot));
  WCHAR bounds[2 * kMessageStrSlotUnits] = {};
  FormatPoolText(bounds, 2 * kMessageStrSlotUnits, GetPoolText(kMessageStr, formatSlot),
                 {static_cast<const WCHAR*>(minText), static_cast<const WCHAR*>(maxText)});
  // The bounds are joined on before the line breaks are expanded, so that "\n" pairs in either
  // pool text are turned. The expansion replaces two characters by two and needs no extra room.
  StringCchCatW(text.data(), text.size(), bounds);
  ExpandPoolLineBreaks(text.data());
  MessageBoxW(dialog, text.data(), caption, MB_ICONWARNING);
  // Sent after the box has closed and given the focus back. WM_NEXTDLGCTL with TRUE takes a window
  // handle and lets the dialog manager move the focus, which also keeps the default button right.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, editId)), TRUE);
  return 0;
}

// Returns 1 on every path, whether the text was replaced or left alone.
int ClampEditFieldToRange(HWND dialog, int /*ignored*/, const EditFieldDef* def, int editId, int anyText,
                          int storedUnit, int displayUnit) {
  if (!def || def->nCheckKind == kEditCheckNone) return 1;
  HWND edit = GetDlgItem(dialog, editId);
  // A missing control gives length 0 here and no text below, so it leaves through the empty-text
  // return.
  int length = std::max(0, GetWindowTextLengthW(edit));
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  int units = static_cast<int>(GetDlgItemTextW(dialog, editId, text.data(), length + 1));
  // The filter takes the text in both encodings; four bytes for each UTF-16 unit leave room for
  // multibyte characters.
  std::vector<char> ansi(static_cast<size_t>(length) * 4 + 4, 0);
  int bytes = static_cast<int>(GetDlgItemTextA(dialog, editId, ansi.data(), static_cast<int>(ansi.size())));
  if (units <= 0 || bytes <= 0) return 1;
  // A text the character filter would change is left to the typing filter.
  std::vector<WCHAR> filtered(text);
  int removed = 0;
  // The filter writes to the copy, so text still holds what was typed for the comparisons below.
  if (FilterAllowedCharacters(def, ansi.data(), bytes, filtered.data(), units, &removed)) return 1;
  // Without anyText only plain digits are clamped: "12.5" or "-3" stays as typed.
  if (!anyText) {
    for (int i = 0; i < units; ++i)
      if (text[static_cast<size_t>(i)] < WSTR('0') || text[static_cast<size_t>(i)] > WSTR('9')) return 1;
  }
  int32_t bound;
  // The minimum is tested first and at most one bound is applied. With a minimum of 10 and no unit
  // change, a typed 5 becomes 10.
  if (!IsNotBelowMinimum(text.data(), storedUnit, displayUnit, def->nMinValue))
    bound = def->nMinValue;
  else if (!IsNotAboveMaximum(text.data(), storedUnit, displayUnit, def->nMaxValue))
    bound = def->nMaxValue;
  else
    return 1;
  DWORD start = 0, end = 0;
  // Setting the text resets the selection, so it is read before and put back after. The edit
  // control limits positions beyond the end of a shorter new text.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  WCHAR boundText[kBoundUnits] = {};
  FormatEditBound(bound, storedUnit, displayUnit, boundText, kBoundUnits);
  SetDlgItemTextW(dialog, editId, boundText);
  SendMessageW(edit, EM_SETSEL, start, static_cast<LPARAM>(end));
  return 1;
}
