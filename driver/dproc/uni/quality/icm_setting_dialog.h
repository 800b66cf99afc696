// The ICM Setting dialog (template 129): who performs image colour management and with which intent.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK IcmSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
