// The Layout page's setting dialogs, each opened with the page's sheet record as its parameter and ended
// with IDOK or IDCANCEL. Each edits the sheet's OEMDEV directly and puts the backup taken when it opened
// back on Cancel.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK StyleSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);    // 116
INT_PTR CALLBACK BookletSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // 134
INT_PTR CALLBACK BindingMarginDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);   // 117
INT_PTR CALLBACK ImageShiftDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);      // 135
INT_PTR CALLBACK PrintPositionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);   // 163
INT_PTR CALLBACK TabImageShiftDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);   // 2322
