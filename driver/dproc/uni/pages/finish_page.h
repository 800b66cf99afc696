// The Finish page (template 109): stapling, hole punching, centre staple and fold, centre erase, the output
// tray and the output order; and the staple and punch marks that every page's refresh sets.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocFinishingProc_T1(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Marks the Staple and HolePunch rows whose position the current binding edge does not allow (the warning
// icon in the lists); devices with four binding edges get no marks. Always 1.
int UpdateStaplePunchMarks(HWND window, LPCPROPSHEETPAGEW sheet, int ignored);
