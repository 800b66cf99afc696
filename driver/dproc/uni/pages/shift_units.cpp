// Conversions, limits and texts of the margin and shift dialogs.
#include "shift_units.h"

#include <algorithm>
#include <cstdlib>

#include "edit_values.h"

namespace {

// Turns text typed in the margin and shift edits into stored numbers, and builds the matching
// range labels and text limits. The store functions share one path: hold the range to 16 bits,
// parse the text to hundredths, convert it to the field's unit, then check the range before
// writing. Binding margin and image shift derive their inch range from the metric one and write
// both units; the tab shift is metric throughout. There is no shared state, and a store that fails
// leaves its output untouched.
int32_t Clamp(int32_t v, ShiftRange r) { return std::clamp(v, std::min(r.minimum, r.maximum), r.maximum); }
// False for any value when the range is inverted. Clamp then returns the maximum, because it
// lowers the minimum first; std::clamp must not get a low bound above the high one.
bool Within(int32_t v, ShiftRange r) { return v >= r.minimum && v <= r.maximum; }

// Measures a limit as its formatter writes it, so the edit's text limit follows any change of
// format.
int Length(int32_t v, void (*format)(int32_t, WCHAR*, int)) {
  WCHAR text[32] = {};
  format(v, text, 32);
  return lstrlenW(text);
}

// The value in hundredths as "%d.%02d" without a sign (the labels write the sign themselves).
void Hundredths(int32_t v, WCHAR* out, int cch) { FormatHundredths(v, out, cch); }
void Tenths(int32_t v, WCHAR* out, int cch) { FormatTenths(v, out, cch); }

}  // namespace

// Callers do this before any arithmetic: 32767 x 1000 still fits in 32 bits, while a raw limit
// from the description could overflow the conversions.
ShiftRange HoldToInt16(ShiftRange r) {
  return {std::clamp<int32_t>(r.minimum, INT16_MIN, INT16_MAX), std::clamp<int32_t>(r.maximum, INT16_MIN, INT16_MAX)};
}

// ---- Binding margin ----

int32_t BindingMmToInch(int32_t mm) { return (mm * 1000 + 127) / 254; }
// Rounds twice, first to 0.1 mm and then to whole mm. 196 gives 49834 / 100 = 498, then 503 / 10 =
// 50.
int32_t BindingInchToMm(int32_t inch) { return ((inch * 254 + 50) / 100 + 5) / 10; }

ShiftRange BindingInchRange(ShiftRange mm) {
  mm = HoldToInt16(mm);
  // Adding 253 rounds a non-negative minimum up, and plain division rounds the maximum down, so
  // the inch limits stay inside the metric ones: 5...50 mm gives 20...196.
  return {(mm.minimum * 1000 + 253) / 254, mm.maximum * 1000 / 254};
}

void FormatBindingRangeLabel(bool inch, ShiftRange mm, WCHAR* out, size_t cch) {
  mm = HoldToInt16(mm);
  if (!inch) {
    platform::FormatW(out, cch, WSTR("mm [%d...%d]"), mm.minimum, mm.maximum);
    return;
  }
  const ShiftRange in = BindingInchRange(mm);
  WCHAR lo[32] = {}, hi[32] = {};
  Hundredths(in.minimum, lo, 32);
  Hundredths(in.maximum, hi, 32);
  platform::FormatW(out, cch, WSTR("inch [%s...%s]"), static_cast<const WCHAR*>(lo), static_cast<const WCHAR*>(hi));
}

int BindingEditLimit(bool inch, ShiftRange mm) {
  mm = HoldToInt16(mm);
  if (!inch) return GetMaxDigitCount(mm.minimum, mm.maximum);
  const ShiftRange in = BindingInchRange(mm);
  return std::max(Length(in.minimum, Hundredths), Length(in.maximum, Hundredths));
}

bool StoreBindingText(const WCHAR* text, bool inch, ShiftRange mm, bool clamp, ShiftValue* value) {
  if (!text || !text[0] || !value) return false;
  mm = HoldToInt16(mm);
  const int32_t hundredths = ParseDecimalHundredths(text);
  if (inch) {
    const ShiftRange in = BindingInchRange(mm);
    int32_t v = hundredths;
    if (!Within(v, in)) {
      if (!clamp) return false;
      v = Clamp(v, in);
    }
    value->inch = static_cast<int16_t>(v);
    // Converted from the clamped value, so both units describe the same width. With a range of
    // 0...50 mm and clamp, "2.50" becomes 196 and 50 mm.
    value->mm = static_cast<int16_t>(BindingInchToMm(v));
    return true;
  }
  // Rounds halves away from zero: "12.50" parses to 1250 and becomes 13, "-12.50" becomes -13.
  int32_t v = hundredths >= 0 ? (hundredths + 50) / 100 : (hundredths - 50) / 100;
  if (!Within(v, mm)) {
    if (!clamp) return false;
    v = Clamp(v, mm);
  }
  value->mm = static_cast<int16_t>(v);
  value->inch = static_cast<int16_t>(BindingMmToInch(v));
  return true;
}

// ---- Image shift ----

int32_t ImageShiftMmToInch(int32_t v) {
  const int32_t r = (std::abs(v) * 100 + 127) / 254;
  return v < 0 ? -r : r;
}
int32_t ImageShiftInchToMm(int32_t v) {
  const int32_t r = (std::abs(v) * 254 + 50) / 100;
  return v < 0 ? -r : r;
}
// Differs from the symmetric form below zero: -100 gives -9873 / 254 = -38 here, but -39 there.
int32_t ImageShiftMmToInchSigned(int32_t v) { return (v * 100 + 127) / 254; }
int32_t ImageShiftInchToMmSigned(int32_t v) { return (v * 254 + 50) / 100; }

ShiftRange ImageShiftInchRange(ShiftRange r) {
  r = HoldToInt16(r);
  // Keeps a symmetric range symmetric. For -1000...1000 this gives -393...393, where the general
  // formula below would give -392...393.
  if (std::abs(r.minimum) == std::abs(r.maximum)) {
    const int32_t c = std::abs(r.maximum) * 100 / 254;
    return {-c, c};
  }
  return {(r.minimum * 100 + 253) / 254, r.maximum * 100 / 254};
}

void FormatImageShiftRange(bool inch, ShiftRange r, WCHAR* out, size_t cch) {
  r = HoldToInt16(r);
  const ShiftRange shown = inch ? ImageShiftInchRange(r) : r;
  const int32_t unit = inch ? 100 : 10;
  // The sign is printed apart from the digits because integer division loses it: -5 tenths has a
  // whole part of 0 but must read "-0.5". Zero gets a plus.
  auto sign = [](int32_t v) { return v < 0 ? WSTR('-') : WSTR('+'); };
  const int32_t lo = std::abs(shown.minimum), hi = std::abs(shown.maximum);
  if (inch)
    platform::FormatW(out, cch, WSTR("%c%d.%02d...%c%d.%02dinch]"), sign(shown.minimum), lo / unit, lo % unit,
                      sign(shown.maximum), hi / unit, hi % unit);
  else
    platform::FormatW(out, cch, WSTR("%c%d.%01d...%c%d.%01dmm]"), sign(shown.minimum), lo / unit, lo % unit,
                      sign(shown.maximum), hi / unit, hi % unit);
}

void ReplaceBracketedRange(const WCHAR* current, const WCHAR* range, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  // Written before current is read, so out and current must be different buffers. A null current
  // leaves out empty.
  out[0] = 0;
  if (!current) return;
  const WCHAR* bracket = current;
  while (*bracket && *bracket != WSTR('[')) ++bracket;
  if (!*bracket) {
    StringCchCopyW(out, cch, current);
    return;
  }
  const size_t keep = static_cast<size_t>(bracket - current) + 1;
  StringCchCopyNW(out, cch, current, keep);
  StringCchCatW(out, cch, range ? range : WSTR(""));
}

int ImageShiftEditLimit(bool inch, ShiftRange r) {
  r = HoldToInt16(r);
  if (inch) {
    const ShiftRange in = ImageShiftInchRange(r);
    return std::max(Length(in.minimum, Hundredths), Length(in.maximum, Hundredths));
  }
  return std::max(Length(r.minimum, Tenths), Length(r.maximum, Tenths));
}

bool StoreImageShiftText(const WCHAR* text, bool inch, ShiftRange r, bool clamp, ShiftValue* value) {
  if (!text || !text[0] || !value) return false;
  r = HoldToInt16(r);
  const ShiftRange in = ImageShiftInchRange(r);
  const int32_t hundredths = ParseDecimalHundredths(text);
  if (inch) {
    int32_t v = hundredths;
    if (!Within(v, in)) {
      if (!clamp) return false;
      v = Clamp(v, in);
    }
    value->inch = static_cast<int16_t>(v);
    // Held to the 16-bit field, not to r, so that the cast cannot wrap.
    value->mm = static_cast<int16_t>(Clamp(ImageShiftInchToMm(v), {INT16_MIN, INT16_MAX}));
    return true;
  }
  // Cuts off the second decimal instead of rounding: "1.27" becomes 12, that is 1.2 mm.
  int32_t v = hundredths / 10;
  int32_t inchValue = ImageShiftMmToInch(v);
  // Rounding can pass the inch limit by one: 1000 converts to 394 and is held to 393. An inch
  // range of 0...0 is not applied.
  if (!(in.minimum == 0 && in.maximum == 0)) inchValue = Clamp(inchValue, in);
  if (!Within(v, r)) {
    if (!clamp) return false;
    v = Clamp(v, r);
    // Converted anew, since the inch value above came from the text before clamping.
    inchValue = ImageShiftMmToInchSigned(v);
  }
  value->mm = static_cast<int16_t>(v);
  value->inch = static_cast<int16_t>(inchValue);
  return true;
}

// ---- Tab image shift ----

void FormatTabShiftRangeLabel(ShiftRange r, WCHAR* out, size_t cch) {
  r = HoldToInt16(r);
  if (r.minimum == 0 && r.maximum == 0) {
    StringCchCopyW(out, cch, WSTR("mm"));
    return;
  }
  const int32_t lo = std::abs(r.minimum), hi = std::abs(r.maximum);
  platform::FormatW(out, cch, WSTR("mm[%d.%d...%d.%d]"), lo / 10, lo % 10, hi / 10, hi % 10);
}

int TabShiftEditLimit(ShiftRange r) {
  r = HoldToInt16(r);
  return std::max(Length(r.minimum, Tenths), Length(r.maximum, Tenths));
}

bool StoreTabShiftText(const WCHAR* text, ShiftRange r, int16_t* width) {
  if (!text || !text[0] || !width) return false;
  r = HoldToInt16(r);
  // Further decimals are cut, so "12.57" is stored as 125. There is no clamping here: a width
  // outside the range is refused.
  const int32_t w = ParseDecimalHundredths(text) / 10;
  if (!Within(w, r)) return false;
  *width = static_cast<int16_t>(w);
  return true;
}
