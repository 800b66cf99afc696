// The device-overlay part of the Stamp/Composition page (overlay kind 2, layout 104): the overlay-mode combo
// 3104, the summary of the chosen device overlays in edit 3106, the leave check of the host-print mode and
// the page's enable rules of that kind.
#pragma once

#include <platform/win32.h>

// Combo 3104: the description's overlay-mode rows; the row of nOverlay_Switch_op selected (none when none).
void FillDeviceOverlayModes(HWND page, LPCPROPSHEETPAGEW sheet);
void SelectDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet);
// CBN_SELENDOK of 3104.
INT_PTR OnDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet);
// PSN_KILLACTIVE in the host-print mode: 1 (the page kept) when there is no form to print.
INT_PTR DeviceOverlayLeaveCheck(HWND page, LPCPROPSHEETPAGEW sheet);
// The kind-2 part of UpdateStampTabControls.
void UpdateDeviceOverlayControls(HWND page, LPCPROPSHEETPAGEW sheet);
// Edit 3106 in the device-print mode: the front and back overlays.
void ShowDeviceOverlaySummary(HWND page, LPCPROPSHEETPAGEW sheet);
