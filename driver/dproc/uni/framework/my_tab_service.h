// What the framework asks of the My Tab page: the sheet's My Tab state and where My Tab shows a clone of a
// page's control.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

// The sheet's My Tab state, or null when the sheet has none; a null page record means the page window's own.
MyTabState* GetMyTabState(HWND page, LPCPROPSHEETPAGEW pageParam);
// 1 while the page is shown inside My Tab: the sheet's state carries its signature, or names the page as
// My Tab's child window.
int IsPageInsideMyTab(HWND page, LPCPROPSHEETPAGEW pageParam);
// The rectangle (My Tab's client coordinates, its scroll offset already taken off) of My Tab's clone of a
// page control; 0 when My Tab holds no clone of it. The clone list belongs to the My Tab model: until that
// page exists no control has a clone.
int GetMyTabCloneRect(HWND page, int controlId, RECT* rect);
