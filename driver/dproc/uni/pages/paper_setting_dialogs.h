// The Paper Setting dialogs of the Basics page: per-tray paper type, weight, colour and pre-punched state
// for every tray but the automatic one (template 130), and for the automatic tray (template 164), each with
// the device-status list of what the device reported loaded in its trays.
#pragma once

#include <platform/win32.h>

#include <cstdint>

// Opened with MyDialogBox and the page parameter; both end with IDOK or IDCANCEL.
INT_PTR CALLBACK PaperSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AutoTrayPaperSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Which paper dialog is open: 0 none, 1 the automatic-tray dialog, 2 the Paper Setting dialog (the
// constraint engine's PaperSettingDialogMode).
int32_t& MediaDialogMode();
