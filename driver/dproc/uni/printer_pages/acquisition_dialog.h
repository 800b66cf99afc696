// The Acquisition Setting dialog (template 154): whether the installed options are acquired automatically,
// which device is asked (the one on the printer's port, or one named by address or printer name), and the
// device information password. It edits the sheet's DevOption and password in place and undoes that on
// Cancel.
#pragma once

#include <platform/win32.h>

inline constexpr int kAcquisitionTemplate = 154;

// The dialog's procedure; its parameter is the Configure page's record.
INT_PTR CALLBACK AcquisitionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
