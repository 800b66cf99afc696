// The numbers behind the Layout page's margin and shift dialogs: the binding margin (whole millimetres and
// 0.01 inch), the image shift (0.1 mm and 0.01 inch, signed) and the tab image shift (0.1 mm). Ranges come
// from the description file and are first held to what the 16-bit fields can store; both units of a value
// are kept side by side, each converted from the one the user typed.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

struct ShiftRange {
  int32_t minimum;
  int32_t maximum;
};

// Both limits held to the int16 range (a description file may give anything).
ShiftRange HoldToInt16(ShiftRange r);

// A value of both units.
struct ShiftValue {
  int16_t mm;    // whole mm (binding margin) or 0.1 mm (image and tab shift)
  int16_t inch;  // 0.01 inch
};

// ---- Binding margin (mm) ----

inline constexpr ShiftRange kBindingMarginBuiltIn{0, 50};
int32_t BindingMmToInch(int32_t mm);    // (mm x 1000 + 127) / 254
int32_t BindingInchToMm(int32_t inch);  // ((inch x 254 + 50) / 100 + 5) / 10
// The inch limits: the minimum rounded up, the maximum down.
ShiftRange BindingInchRange(ShiftRange mm);
// "mm [0...50]" or "inch [0.00...1.96]".
void FormatBindingRangeLabel(bool inch, ShiftRange mm, WCHAR* out, size_t cch);
// The edit's text limit in the unit.
int BindingEditLimit(bool inch, ShiftRange mm);
// A typed width (already filtered) into *value. Empty text fails; a value outside the range fails, or with
// clamp is held to the nearer limit.
bool StoreBindingText(const WCHAR* text, bool inch, ShiftRange mm, bool clamp, ShiftValue* value);

// ---- Image shift (0.1 mm) ----

inline constexpr ShiftRange kImageShiftBuiltIn{-1000, 1000};
// Symmetric about zero: the sign of v times the conversion of |v|.
int32_t ImageShiftMmToInch(int32_t tenths);  // (|v| x 100 + 127) / 254
int32_t ImageShiftInchToMm(int32_t inch);    // (|v| x 254 + 50) / 100
// Signed, truncated toward zero: for limits and defaults.
int32_t ImageShiftMmToInchSigned(int32_t tenths);
int32_t ImageShiftInchToMmSigned(int32_t inch);
ShiftRange ImageShiftInchRange(ShiftRange tenths);
// The range appended to a group box text: "-100.0...+100.0mm]" or "-3.93...+3.93inch]".
void FormatImageShiftRange(bool inch, ShiftRange tenths, WCHAR* out, size_t cch);
// The group box's text up to and including its first "[" with the range appended; a text without "["
// stays as it is.
void ReplaceBracketedRange(const WCHAR* current, const WCHAR* range, WCHAR* out, size_t cch);
int ImageShiftEditLimit(bool inch, ShiftRange tenths);
bool StoreImageShiftText(const WCHAR* text, bool inch, ShiftRange tenths, bool clamp, ShiftValue* value);

// ---- Tab image shift (0.1 mm) ----

inline constexpr ShiftRange kTabShiftBuiltIn{100, 150};
// "mm[10.0...15.0]"; a range 0..0 (not given) reads "mm".
void FormatTabShiftRangeLabel(ShiftRange tenths, WCHAR* out, size_t cch);
int TabShiftEditLimit(ShiftRange tenths);
// The width typed (filtered) into *width: empty or outside the range fails and stores nothing.
bool StoreTabShiftText(const WCHAR* text, ShiftRange tenths, int16_t* width);
