// The Custom Paper Setting dialog (template 115): up to ten named custom papers of the printer, stored as
// printer data CustomPaperData and registered as user forms of the print server.
#pragma once

#include <platform/win32.h>

inline constexpr int kCustomPaperTemplate = 115;

// The dialog's procedure; its parameter is the Settings page's record.
INT_PTR CALLBACK CustomPaperDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
