// The colour, density and contrast of the copy-protect pattern (template 2090), of the stamp (2103) and of
// the copy-security pattern (216). Each keeps its own copy of the OEMDEV for Cancel, since its opener holds
// the sheet's backup.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK UCopyColorAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PspColorAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK UCopyColorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
