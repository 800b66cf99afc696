// What every document page does for My Tab: it records where its catalogue controls lie so that a right
// click on one offers the My Tab menu (menu 900), and it reports changes, refusals and refreshes through
// services that address the My Tab page while that page hosts the page's controls.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

// The My Tab shown flag of the window's sheet (the UI plug-in sets it when the sheet has a My Tab page).
int IsMyTabShown(HWND window);
// The sheet has a My Tab record that carries its signature.
int IsMyTabActive(LPCPROPSHEETPAGEW sheet);

void RecordMyTabSourceRects(HWND page, LPCPROPSHEETPAGEW sheet, int32_t templateId);
void ReleaseMyTabSourceRects(HWND page, LPCPROPSHEETPAGEW sheet, int32_t templateId);
// WM_CONTEXTMENU of a source page: non-zero when the My Tab menu was shown (no context help then).
int ShowMyTabContextMenu(HWND page, int32_t templateId, HWND window, LPARAM point);
// The menu for a control; point is the screen point of the message, or -1 from the keyboard. 1 handled.
int ShowMyTabMenu(HWND window, HWND control, LPARAM point);

LRESULT NotifyPageChanged(HWND page, LPCPROPSHEETPAGEW sheet);
void MarkPageInvalid(HWND page, LPCPROPSHEETPAGEW sheet, int ignored1, int ignored2);

// Normaliser mask bits of RefreshPageSettings.
inline constexpr int kRefreshNupEmf = 0x1, kRefreshBookletEmf = 0x2, kRefreshBindingEdge = 0x4,
                     kRefreshPageLayout = 0x8, kRefreshBookletOrder = 0x10, kRefreshLayoutMode = 0x20,
                     kRefreshStaplePosition = 0x40, kRefreshPunchPosition = 0x80;
int RefreshPageSettings(HWND window, LPCPROPSHEETPAGEW sheet, int32_t hookId, int messageAreaFirst, int secondPass,
                        int normaliserMask);

// Clears the staple and punch rows' disabled marks (the marks UpdateStaplePunchMarks sets).
void ClearStaplePunchMarks();
// 1 when the sheet's current preset restores paper size and orientation.
int EasySetRestoresPaperSize(LPCPROPSHEETPAGEW sheet);
