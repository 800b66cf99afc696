// What the Stamp/Composition page asks of the device overlays (overlay kind 2) until that branch comes: the
// mode combo 3104 filled and selected, its change, the leave check, the enable rules and the summary of edit
// 3106. Every call does nothing and says through the last error that it is not there yet.
#pragma once

#include <platform/win32.h>

#include <cstdint>

void FillDeviceOverlayModes(HWND page, LPCPROPSHEETPAGEW sheet);
void SelectDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet);
INT_PTR OnDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet);
INT_PTR DeviceOverlayLeaveCheck(HWND page, LPCPROPSHEETPAGEW sheet);
void UpdateDeviceOverlayControls(HWND page, LPCPROPSHEETPAGEW sheet);
void ShowDeviceOverlaySummary(HWND page, LPCPROPSHEETPAGEW sheet);
