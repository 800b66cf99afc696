// Services the document pages call that other parts of this library provide: the paper, quality and summary
// views (built in this folder), the device's header and footer choices, and the Easy Set selector that every
// page carries.
//
// The Easy Set pair is defined in easyset/preset_selector.cpp, the views beside their headers in this folder
// and the header and footer merge in stamps/.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"

// ---- Easy Set (presets) ----

// The Easy Set selector of a document page (controls 1131-1134). The page skeleton hands it every message
// of every document page, WM_INITDIALOG and WM_NOTIFY/PSN_APPLY included, before anything else of the page
// runs: it is the one point where the presets take part in a page's life. Its result is not used.
INT_PTR HandleEasySetSelectorMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// After an accepted change: the sheet's preset is marked modified and the selector shows "Untitled".
void MarkEasySetModified(HWND page, OEMDEV* oemdev);

// ---- Views (paper_view.h, quality_view.h, setting_summary.h) ----

// The paper view of the sheet (or of its snapshot while a sub-dialog is open), frame included.
void DrawPaperView(HDC dc, const RECT* rect, LPCPROPSHEETPAGEW pageParam, int fromSnapshot);
// The quality view, the same way.
void DrawQualityView(HDC dc, const RECT* rect, LPCPROPSHEETPAGEW pageParam, int fromSnapshot);
// The setting summary button's picture.
void DrawSettingSummary(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW pageParam, HWND tooltip);

// ---- Stamps ----

// Merges the device's header and footer choices into the sheet's lists.
void MergeDeviceHeaderFooterChoices(HWND page, LPCPROPSHEETPAGEW pageParam);
