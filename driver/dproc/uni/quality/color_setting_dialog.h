// The Color Setting dialog's procedure (templates 122-128 and 2505-2590 of the dialog library), which
// ShowColorSettingDialog runs with the sheet's page record. The device-dependent library's hook draws and
// edits the colour settings; this shell picks the hook's id, gives help, and serves the Manage Profiles...
// and Download Manager buttons.
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr int kManageProfilesButton = 1528;
inline constexpr int kDownloadManagerButton = 1393;
// Sent to the Color Setting dialog after the Colour Profile Management dialog ended with OK: the hook
// reloads its profile lists.
inline constexpr UINT kColorSettingProfilesChanged = WM_USER + 100;

INT_PTR CALLBACK ColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The id the hook receives for a Dlg_ColorSetting class: always the hosted template's.
int ColorSettingHookId(int32_t dlgColorSetting);

// Download Manager: starts the program; when it is missing or does not start, the warning MessageStr 410
// under the caption MessageStr 8. Shared by the dialogs that offer the button.
void OnDownloadManagerButton(HWND dialog);
