// The Basics page (template 100): document and output paper size with the zoom, orientation, input tray
// and paper type, copies with collate and job offset, the paper options, the output method, and the
// buttons of the paper, user and authentication dialogs.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocPaper1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// After settings were put into the host's items: a hosted sheet with more than one copy, collate off and
// transparency interleaving on loses the interleaving (an uncollated job cannot interleave). Always 1.
DRIVER_EXPORT int WINAPI DisableOhpInterleaveForUncollated(HWND page, LPCPROPSHEETPAGEW sheet);

// ---- Shared by the Basics page's files ----

inline constexpr int32_t kBasicsHook = 100;

// The page's tool-tip window (made at its initialisation; null inside My Tab).
HWND BasicsTooltip();
// Enabled and shown states of the page's controls after a change.
void UpdateBasicsControlStates(HWND page, LPCPROPSHEETPAGEW sheet);
// Everything re-read from the OEMDEV (PSN_SETACTIVE and after the paper dialogs).
void RefreshBasicsPage(HWND page, LPCPROPSHEETPAGEW sheet);
// Fills every list of the page and selects every control from the OEMDEV.
void FillAndSelectBasicsControls(HWND page, LPCPROPSHEETPAGEW sheet);
// The four normalisers that follow the orientation; each change notifies, marks and repaints.
void RunOrientationNormalizers(HWND page, LPCPROPSHEETPAGEW sheet);
// Copies the current tray's paper type into its per-tray row (devices that keep types per tray).
void SyncTrayPaperType(LPCPROPSHEETPAGEW sheet);
// True while the page validates (PSN_KILLACTIVE): the edits' range checks are on.
bool BasicsValidating(LPCPROPSHEETPAGEW sheet);
// Opens a sub-dialog of the dialog library with the sheet's sub-dialog mark around it.
INT_PTR RunBasicsSubDialog(HWND page, LPCPROPSHEETPAGEW sheet, int templateId, DLGPROC procedure);
