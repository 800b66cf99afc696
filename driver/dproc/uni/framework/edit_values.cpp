// Numeric edit values and display units.
#include "edit_values.h"

#include <algorithm>

namespace {

// Turns typed decimal text into scaled integers and back, converts lengths between the four edit
// units, and tests typed text against stored bounds. The range tests bring the bound into the
// display unit with ConvertEditUnit, read the text in that unit with ParseEditValue and compare
// the two integers there. Products are formed in 64 bits and cut to the int32 range at the end.
// FormatEditBound takes its own path, by way of 0.1 mm. The formatting code puts the thread's last
// error back after use.
constexpr int64_t kInt32Max = INT32_MAX;
constexpr int64_t kInt32Min = INT32_MIN;
// Integer digits beyond this already saturate any result; stop growing there.
constexpr int64_t kDigitsCap = int64_t{1} << 40;

bool IsDigit(WCHAR c) { return c >= WSTR('0') && c <= WSTR('9'); }
bool IsBlank(WCHAR c) { return c == WSTR(' ') || c == WSTR('\t'); }

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

// Blanks and one sign; returns -1 or 1 and moves p past them.
int ReadSign(const WCHAR*& p) {
  while (IsBlank(*p)) ++p;
  // Blanks are skipped only before the sign, and one sign is taken: "- 5" and "--5" leave p on a
  // non-digit, so the number reads as 0.
  if (*p == WSTR('-')) {
    ++p;
    return -1;
  }
  if (*p == WSTR('+')) ++p;
  return 1;
}

// The integer digits at p (saturating well above the int32 range); moves p past them.
int64_t ReadDigits(const WCHAR*& p) {
  int64_t v = 0;
  // Digits past the cap are still stepped over, so p ends on the "." or other stop character. The
  // value stays near 1.1e13 at most, which leaves room for the later factor of 1000.
  for (; IsDigit(*p); ++p)
    if (v < kDigitsCap) v = v * 10 + (*p - WSTR('0'));
  return v;
}

// Signed decimal text times 10^places, the fraction read position by position.
int32_t ParseScaledDecimal(const WCHAR* text, int places) {
  if (!text) return 0;
  const WCHAR* p = text;
  // The sign is kept apart because the integer part of "-0.5" is 0 and could not carry it.
  int sign = ReadSign(p);
  int64_t value = ReadDigits(p);
  int64_t fraction = 0;
  int64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  if (*p == WSTR('.')) {
    ++p;
    // The first fraction position weighs a tenth of the scale. With two places "1.5" gives 100 + 5
    // * 10 = 150, and "1.x5" gives 100 + 0 + 5 = 105.
    int64_t weight = scale / 10;
    for (int i = 0; i < places; ++i, weight /= 10) {
      if (*p == 0) break;  // never step over the end of the text
      if (IsDigit(*p)) fraction += (*p - WSTR('0')) * weight;
      ++p;
    }
  }
  return Saturate(sign * (value * scale + fraction));
}

// The value / 10^decimals with that many decimals, computed on the 64-bit magnitude.
void FormatScaled(int64_t value, int decimals, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  // Negating in 64 bits also works for INT32_MIN. The sign is printed as text, since -5 / 10 is 0
  // and would lose it.
  int64_t magnitude = value < 0 ? -value : value;
  int64_t divisor = decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
  const WCHAR* sign = value < 0 ? WSTR("-") : WSTR("");
  const WCHAR* format = decimals == 1   ? WSTR("%s%lld.%01lld")
                        : decimals == 2 ? WSTR("%s%lld.%02lld")
                                        : WSTR("%s%lld.%03lld");
  DWORD saved = GetLastError();
  platform::FormatBoundedW(
      buffer, static_cast<size_t>(size), format,
      {sign, static_cast<long long>(magnitude / divisor), static_cast<long long>(magnitude % divisor)});
  SetLastError(saved);  // a cut text is what the caller asked for
}

// A negative number starts at 2, for the minus and the first digit: -120 counts 2, 3, 4.
int DecimalLength(int64_t v) {
  int n = v < 0 ? 2 : 1;
  for (int64_t m = v < 0 ? -v : v; m >= 10; m /= 10) ++n;
  return n;
}

bool IsUnit(int32_t unit) { return unit >= kEditUnitMm && unit <= kEditUnitThousandthInch; }

// Multiplier and divisor of a conversion between two of the four units (0.1 mm -> mm is handled apart).
struct Ratio {
  int64_t mul;
  int64_t div;
};
// Rows are the source unit and columns the target, both shifted by one, so callers must check
// IsUnit first. The inch entries rest on 1 inch = 254 tenths of a millimetre: 254 mm * 1000 / 254
// is 1000 hundredths.
Ratio ConversionRatio(int32_t from, int32_t to) {
  static constexpr Ratio kTable[4][4] = {
      {{1, 1}, {10, 1}, {1000, 254}, {10000, 254}},
      {{1, 10}, {1, 1}, {100, 254}, {1000, 254}},
      {{254, 1000}, {254, 100}, {1, 1}, {10, 1}},
      {{254, 10000}, {254, 1000}, {1, 10}, {1, 1}},
  };
  return kTable[from - 1][to - 1];
}

}  // namespace

int32_t ParseDecimalHundredths(const WCHAR* text) { return ParseScaledDecimal(text, 2); }
int32_t ParseDecimalThousandths(const WCHAR* text) { return ParseScaledDecimal(text, 3); }

void FormatTenths(int32_t value, WCHAR* buffer, int size) { FormatScaled(value, 1, buffer, size); }
void FormatHundredths(int32_t value, WCHAR* buffer, int size) { FormatScaled(value, 2, buffer, size); }
void FormatThousandths(int32_t value, WCHAR* buffer, int size) { FormatScaled(value, 3, buffer, size); }

int GetMaxDigitCount(int32_t a, int32_t b) { return std::max(DecimalLength(a), DecimalLength(b)); }

int FilterNumericInput(HWND dialog, int editId, WCHAR* text, BOOL allowMinus, BOOL allowDot) {
  if (!text) return 0;
  int i = 0;
  for (; text[i]; ++i) {
    WCHAR c = text[i];
    if (IsDigit(c) || (allowMinus && c == WSTR('-')) || (allowDot && c == WSTR('.'))) continue;
    text[i] = 0;
    // Setting the text moves the caret to the start, so the selection has to follow it. "12a4"
    // becomes "12" with the caret at 2; accepted text never touches the control.
    SetDlgItemTextW(dialog, editId, text);
    SendDlgItemMessageW(dialog, editId, EM_SETSEL, static_cast<WPARAM>(i), static_cast<LPARAM>(i));
    return i;
  }
  return i;
}

void ConvertEditUnit(int32_t from, int32_t to, int32_t rounding, int32_t* value) {
  if (!value || *value == kNoEditBound || !IsUnit(from) || !IsUnit(to) || from == to) return;
  int64_t v = *value;
  bool negative = v < 0;
  int64_t magnitude = negative ? -v : v;
  int64_t result;
  if (from == kEditUnitTenthMm && to == kEditUnitMm) {
    result = (magnitude + 5) / 10;  // always to the nearest
  } else {
    Ratio r = ConversionRatio(from, to);
    int64_t scaled = magnitude * r.mul;
    // The division works on the magnitude, so the direction flips with the sign. 100 mm is 393.7
    // hundredths of an inch: a lower bound gives 394 and an upper one 393, while -100 mm gives
    // -393 and -394.
    bool up = (rounding == kRoundLowerBound && !negative) || (rounding == kRoundUpperBound && negative);
    bool down = (rounding == kRoundUpperBound && !negative) || (rounding == kRoundLowerBound && negative);
    if (up)
      result = (scaled + r.div - 1) / r.div;
    else if (down)
      result = scaled / r.div;
    else
      result = (scaled + r.div / 2) / r.div;
  }
  result = std::min(result, kInt32Max);  // saturate, never onto the "no bound" value
  *value = static_cast<int32_t>(negative ? -result : result);
}

int32_t ParseEditValue(const WCHAR* text, int32_t /*storedUnit*/, int32_t displayUnit) {
  switch (displayUnit) {
    case kEditUnitMm:
      // Division truncates toward zero, so "12.7" and "-12.7" give 12 and -12. The text saturates
      // in hundredths first, which limits whole millimetres to 21474836.
      return ParseDecimalHundredths(text) / 100;
    case kEditUnitTenthMm:
      return ParseDecimalHundredths(text) / 10;
    case kEditUnitHundredthInch:
      return ParseDecimalHundredths(text);
    case kEditUnitThousandthInch:
      return ParseDecimalThousandths(text);
    default: {
      if (!text) return 0;
      const WCHAR* p = text;
      int sign = ReadSign(p);
      return Saturate(sign * ReadDigits(p));
    }
  }
}

int FormatEditBound(int32_t value, int32_t storedUnit, int32_t displayUnit, WCHAR* buffer, size_t cch) {
  if (!buffer || cch == 0) return 0;
  DWORD saved = GetLastError();
  if (!IsUnit(storedUnit)) {
    platform::FormatBoundedW(buffer, cch, WSTR("%d"), {value});
    SetLastError(saved);
    return 1;
  }
  if (!IsUnit(displayUnit)) {
    buffer[0] = 0;
    return 0;
  }
  // First to 0.1 mm, in 64 bits.
  int64_t v = value;
  // Tenths of a millimetre are the common step, so each unit needs one conversion in and one out.
  // 100 hundredths of an inch become 254 here, and (25400 + 127) / 254 brings back 100, shown as
  // "1.00".
  switch (storedUnit) {
    case kEditUnitMm:
      v *= 10;
      break;
    case kEditUnitHundredthInch:
      v = (v * 254 + 50) / 100;
      break;
    case kEditUnitThousandthInch:
      v = v * 254 / 1000;
      break;
    default:
      break;
  }
  // FormatScaled takes an int and writes nothing for a negative size, so a huge cch is limited
  // before the cast.
  int size = static_cast<int>(std::min<size_t>(cch, INT32_MAX));
  switch (displayUnit) {
    case kEditUnitMm:
      platform::FormatBoundedW(buffer, cch, WSTR("%lld"), {static_cast<long long>(v / 10)});
      break;
    case kEditUnitTenthMm:
      FormatScaled(v, 1, buffer, size);
      break;
    case kEditUnitHundredthInch:
      FormatScaled((v * 100 + 127) / 254, 2, buffer, size);
      break;
    default:
      FormatScaled(v * 1000 / 254, 3, buffer, size);
      break;
  }
  SetLastError(saved);
  return 1;
}

int IsNotBelowMinimum(const WCHAR* text, int32_t storedUnit, int32_t displayUnit, int32_t minimum) {
  if (minimum == kNoEditBound) return 1;
  // Converts the local copy of the bound. Rounding up keeps out text just under it: for 100 mm
  // shown in hundredths of an inch, "3.93" is refused and "3.94" accepted.
  ConvertEditUnit(storedUnit, displayUnit, kRoundLowerBound, &minimum);
  return ParseEditValue(text, storedUnit, displayUnit) >= minimum ? 1 : 0;
}

int IsNotAboveMaximum(const WCHAR* text, int32_t storedUnit, int32_t displayUnit, int32_t maximum) {
  // This must come before the comparison: as a plain number the marker is INT32_MIN, and nearly
  // every text would be above it.
  if (maximum == kNoEditBound) return 1;
  ConvertEditUnit(storedUnit, displayUnit, kRoundUpperBound, &maximum);
  return ParseEditValue(text, storedUnit, displayUnit) <= maximum ? 1 : 0;
}

int IsWithinEditRange(const WCHAR* text, int32_t storedUnit, int32_t displayUnit, int32_t minimum, int32_t maximum) {
  // Null or empty text reads as 0, so it passes only when 0 lies within the bounds.
  return IsNotBelowMinimum(text, storedUnit, displayUnit, minimum) &&
                 IsNotAboveMaximum(text, storedUnit, displayUnit, maximum)
             ? 1
             : 0;
}
