// Version information: the Version page (template 106, exported though no sheet adds it), the version
// dialog the Other page opens (186), and the blank-page question (3229).
#pragma once

#include <platform/win32.h>

#include <string>

#include "disp_strings.h"
#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocVersionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VersionInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the blank-page question (dialog 3229) owned by the active window; the button pressed: 6 Yes, 7 No.
DRIVER_EXPORT int WINAPI Popup_ChkBlankRatioDlg(void* param);

// The labelled version lines ("label\t: value" joined by CR LF, at most 319 characters) with the labels of a
// text table; a line whose label row is missing or empty is left out. *longestLabel gets the longest label's
// length.
WString BuildVersionLines(const DlgDispStringRow* labels, size_t rowCount, int* longestLabel);
