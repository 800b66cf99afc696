// Numeric edit values: the decimal texts typed into numeric fields, their display in the unit the user
// chose (whole millimetres, 0.1 mm, 0.01 inch, 0.001 inch), the conversion of values and bounds between those
// units with the rounding a bound needs, and the tests of a typed value against a field's bounds.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// The unit a numeric field is typed and shown in, and the unit its bounds are stored in. Any other value
// means a plain integer without conversion.
enum EditUnit : int32_t {
  kEditUnitMm = 1,              // whole millimetres
  kEditUnitTenthMm = 2,         // one decimal
  kEditUnitHundredthInch = 3,   // two decimals
  kEditUnitThousandthInch = 4,  // three decimals
};

// How a converted bound is rounded: a lower bound toward positive infinity, an upper bound toward negative
// infinity; any other value to the nearest, halves away from zero.
enum BoundRounding : int32_t {
  kRoundNearest = 0,
  kRoundLowerBound = 1,
  kRoundUpperBound = 2,
};

// A bound of this value means there is no such bound. It passes through every conversion unchanged.
inline constexpr int32_t kNoEditBound = INT32_MIN;

// ---- Decimal text ----

// The value of a signed decimal text times 100: leading blanks, one optional sign, the integer digits up to
// the first other character; after a ".", the next two positions count their digit (a non-digit counts 0,
// the text's end is never passed). Results beyond the int32 range are saturated.
int32_t ParseDecimalHundredths(const WCHAR* text);
// The same with three fraction positions, times 1000.
int32_t ParseDecimalThousandths(const WCHAR* text);

// The value / 10, / 100 or / 1000 with one, two or three decimals, "-" before a negative value (-5 in tenths
// is "-0.5"); at most size - 1 characters and a terminator. Nothing is written without a buffer or size.
void FormatTenths(int32_t value, WCHAR* buffer, int size);
void FormatHundredths(int32_t value, WCHAR* buffer, int size);
void FormatThousandths(int32_t value, WCHAR* buffer, int size);

// Characters of the longer of the two integers written in decimal, a minus sign included (the edit limit of
// a field with these bounds).
int GetMaxDigitCount(int32_t a, int32_t b);

// Keeps the digits of text, and "-" / "." where allowed. At the first other character the text is cut
// there, written back to the edit control and the caret put at its end. Returns the kept length.
int FilterNumericInput(HWND dialog, int editId, WCHAR* text, BOOL allowMinus, BOOL allowDot);

// ---- Units ----

// Converts *value in place from one EditUnit to another, rounding as `rounding` (a BoundRounding) says; the
// 0.1 mm -> mm step always rounds to the nearest. kNoEditBound and any other unit leave the value as it is;
// a result beyond the int32 range is saturated (never to kNoEditBound).
void ConvertEditUnit(int32_t from, int32_t to, int32_t rounding, int32_t* value);
// A typed value in the display unit: mm, 0.1 mm, 0.01 inch or 0.001 inch as an integer of that unit
// (fractions below it truncated); any other unit a plain signed integer. The stored unit is not used.
int32_t ParseEditValue(const WCHAR* text, int32_t storedUnit, int32_t displayUnit);
// A bound stored in storedUnit as text in displayUnit, into buffer (cch units). 1 when written; 0 when the
// stored unit is one of the four and the display unit is not (the buffer then holds an empty text). A
// stored unit outside the four is written as a plain integer whatever the display unit.
int FormatEditBound(int32_t value, int32_t storedUnit, int32_t displayUnit, WCHAR* buffer, size_t cch);

// 1 when the typed text is not below the minimum (converted to the display unit, rounded as a lower bound),
// or when there is no minimum.
int IsNotBelowMinimum(const WCHAR* text, int32_t storedUnit, int32_t displayUnit, int32_t minimum);
// 1 when the typed text is not above the maximum (rounded as an upper bound), or when there is no maximum.
int IsNotAboveMaximum(const WCHAR* text, int32_t storedUnit, int32_t displayUnit, int32_t maximum);
// Both of the above.
int IsWithinEditRange(const WCHAR* text, int32_t storedUnit, int32_t displayUnit, int32_t minimum, int32_t maximum);
