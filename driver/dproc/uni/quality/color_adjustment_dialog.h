// The Color Adjustment dialog (template 197): brightness (and, on the stand-alone context, contrast) of the
// job, each as a trackbar, an edit box and an up-down control that move together.
#pragma once

#include <platform/win32.h>

#include <cstdint>

INT_PTR CALLBACK ColorAdjustmentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A brightness or contrast range narrowed toward 0 to multiples of 5 (-17..17 gives -15..15).
struct StepRange {
  int32_t min5;
  int32_t max5;
};
StepRange NarrowToFives(int32_t minimum, int32_t maximum);
