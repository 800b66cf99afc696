// What the Stamp/Composition page asks of its larger layouts (104, 204) and of the device overlays (overlay
// kind 2) until those come: the four sub-dialogs those layouts open, the header / footer choice rows and the
// device-overlay part of the page. The dialogs end at WM_INITDIALOG with IDCANCEL, so the page changes
// nothing; every call says through the last error that it is not there yet.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "option_rows.h"

// Date / Time / Page Edit (templates 2055 and 191), Header / Footer Detail (185), Numbering (193) and the
// device overlay information (3108).
INT_PTR CALLBACK DateTimePageEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK HeaderFooterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NumberingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DevOverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The header / footer choice rows of combo 2116 (145-byte rows ending with an empty keyword); null while there
// are none.
const MarkedOptionItem* HeaderFooterChoiceRows();

// The device-overlay part of the page (overlay kind 2): the rows reset at the start, the mode combo 3104 filled
// and selected, its change, the leave check, the enable rules and the summary of edit 3106.
void ResetDeviceOverlayRows(HWND page, LPCPROPSHEETPAGEW sheet);
void FillDeviceOverlayModes(HWND page, LPCPROPSHEETPAGEW sheet);
void SelectDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet);
INT_PTR OnDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet);
INT_PTR DeviceOverlayLeaveCheck(HWND page, LPCPROPSHEETPAGEW sheet);
void UpdateDeviceOverlayControls(HWND page, LPCPROPSHEETPAGEW sheet);
void ShowDeviceOverlaySummary(HWND page, LPCPROPSHEETPAGEW sheet);
