// The Date/Time format dialog (template 2083): the date format, whether the time is printed and the time
// format of a date stamp, with a preview. The sheet's DateTimeFormatTarget chooses the fields: 1 the
// copy-protect date (CP_DateTime), anything else the date/time page stamp (DPE_DateTime).
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK DateTimeFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
