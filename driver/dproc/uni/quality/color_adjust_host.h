// The Color Adjust host (template 146): the dialog that holds the colour detail panes, one at a time in its
// tab area. It is opened with MyDialogBox and a sheet's page parameter, hosted or stand-alone. No page of
// the sheets opens it: it is this library's own frame for the panes.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK ColorAdjustHostDlgProc(HWND host, UINT message, WPARAM wParam, LPARAM lParam);
