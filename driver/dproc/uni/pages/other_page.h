// The Other page (template 187): Excel and PowerPoint job control, e-mail notification with its address,
// rectangle output, two-colour gradation, the blank-page check with its ratio, and the Version... button.
// Its controls may also be hosted on My Tab.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocOtherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The enable rules of the page's controls (also run by My Tab on its clones).
void UpdateOtherPageControls(HWND window, LPCPROPSHEETPAGEW sheet);

// Check box 1218 from the OEMDEV's e-mail notification flag, and back.
void SetEmailNotifyCheck(HWND window, LPCPROPSHEETPAGEW sheet);
void GetEmailNotifyCheck(HWND window, LPCPROPSHEETPAGEW sheet);

// 1 when the address may be stored: empty, or exactly one '@' that is neither first nor last, and no
// double-byte character (in the ANSI code page).
int IsValidEmailAddress(const WCHAR* address);
// Cuts a typed address to what the OEMDEV can carry: at most 128 bytes in the ANSI code page, 127 when byte
// 128 would be the lead byte of a double-byte character. True when the text was cut.
bool CutEmailAddressToAnsiBytes(WCHAR (&text)[129]);
// 1 when the process's own program file is the shell ("explorer.exe", without regard to case).
int IsExplorerProcess();
