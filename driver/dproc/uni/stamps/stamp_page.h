// The Stamp/Composition page ("Overlay" on the document sheet, template 190; larger layouts 104 and 204): the
// watermark, overlay form and copy protect switches with the watermark and form lists, and on the larger
// layouts header / footer, date / page number stamps and numbering. Every control is looked up before use,
// so a layout without a control skips it. My Tab hosts the page's controls through its page table row 190.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocWOProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The enable rules of the page's controls, run after every change and by My Tab on its own window.
void UpdateStampTabControls(HWND page, LPCPROPSHEETPAGEW sheet);
// The page's help map, for its controls hosted on My Tab.
const DWORD* StampPageHelpMap();
// The description's overlay kind: 0 forms on the device, 1 form files on this computer (default), 2 device
// overlays.
int32_t StampOverlayKind();
// The process-wide values the page sets at its start: the printer may be administered by this user, and the
// number of built-in watermarks.
bool StampPageAdministrator();
int StampPageBuiltInWatermarks();
