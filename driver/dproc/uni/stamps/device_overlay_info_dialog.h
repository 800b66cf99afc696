// The Device Overlay Information dialog (template 3108): the overlays the device lays on the front and the
// back of each sheet, chosen from the overlays stored on the device (numbers 1-100), with colour, density,
// placement and pages; a list compares the two chosen overlays. Changes go into the OEMDEV at once (rolled
// back when refused); Cancel restores the OEMDEV from the sheet's backup.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK DevOverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The enable rules of the dialog.
void UpdateDevOverlayInfoControls(HWND dialog, LPCPROPSHEETPAGEW sheet);

// One row of the device overlay list views: every column's text in `colour` on a transparent background,
// clipped to its column (the first 1 pixel, the others 3 pixels from the column's left edge, 2 below the top).
void DrawDevOverlayListRow(const DRAWITEMSTRUCT* item, COLORREF colour);
