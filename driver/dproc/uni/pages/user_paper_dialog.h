// The User Defined Paper dialog (template 151): the width and length of the custom paper size in
// millimetres or inches. Sizes are kept in both units side by side (0.1 mm; 0.01 or 0.001 inch), converted
// without drifting, and a typed value that rounds to a bound snaps to that bound.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// Opened by the Basics page with the page parameter as its creation parameter; ends with IDOK or IDCANCEL.
INT_PTR CALLBACK UserDefinedPaperDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Conversions (limits in 0.1 mm; inch values in 0.001 inch with thousandths, else 0.01 inch) ----

struct UserPaperLimits {
  int32_t minimum;
  int32_t maximum;
};
// A size in both units.
struct UserPaperSize {
  int32_t mm;    // 0.1 mm
  int32_t inch;  // inch units
};

// Bounds in inch units: the minimum rounded up, the maximum rounded down.
int32_t UserPaperInchMinimum(int32_t minimum, bool thousandths);
int32_t UserPaperInchMaximum(int32_t maximum, bool thousandths);
// 0.1 mm to whole millimetres, to the nearest.
int32_t UserPaperWholeMm(int32_t tenths);

// How a typed text is taken.
struct UserPaperInput {
  bool inch;         // the unit shown is inch
  bool thousandths;  // fine units: 0.1 mm and 0.001 inch
  bool clamp;        // a value outside the limits is brought to them instead of refused
  bool keepStored;   // inch with hundredths at OK, not typed since inch was chosen: the stored size stays
};
// Converts a typed width or length into both units into *size (which holds the stored size on entry).
// False, *size unchanged, for an empty text or a value outside the limits without the clamp.
bool ConvertUserPaperText(const WCHAR* text, const UserPaperInput& input, UserPaperLimits limits, UserPaperSize* size);

// The range label of an edit: "mm [140...433]", "mm [90.0...320.0]", "inch [3.55...12.59]" (thousandths:
// three decimals).
void FormatUserPaperRange(bool inch, bool thousandths, UserPaperLimits limits, WCHAR* out, size_t cch);
// One bound as the range warning shows it: whole millimetres show the exact value in brackets when the
// rounded one lies outside the limits ("433(432.6)").
void FormatUserPaperBound(bool inch, bool thousandths, int32_t bound, bool maximum, WCHAR* out, size_t cch);
