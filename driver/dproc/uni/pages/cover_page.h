// The Cover Page page (template 112): front and back covers, the separator page and the OHP interleave
// sheets, each with the tray it is fed from. Its controls may also be hosted on My Tab: every handler works
// on the window it is given and on the controls it finds there.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocCoverPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The enable rules of the page's controls (also run by My Tab on its clones).
void UpdateCoverPageControls(HWND window, LPCPROPSHEETPAGEW sheet);
