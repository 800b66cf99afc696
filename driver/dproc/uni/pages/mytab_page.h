// The My Tab page (template 800): live copies of controls of the other document pages, in two scrolling
// columns of a child dialog (template 802), as the user's arrangement chooses them. The messages of those
// copies go to the procedures of the pages they come from, which run their own handlers with the child in
// place of their window. Also the waiting dialog (840) shown while the copies are rebuilt, and the edit
// dialog (820) of the arrangement.
#pragma once

#include <platform/win32.h>

#include <cstddef>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocMyTabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocMyTabChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocMyTabWaitingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MyTabEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Rebuilds the child (rebuild), creates it (create) or destroys it (neither). A null sheet reads the page's.
void RebuildMyTabChild(HWND page, LPCPROPSHEETPAGEW sheet, int rebuild, int create);
// The scroll bar (836) for a content `height` dialog units high: hidden up to 195 units; from 196 shown, with the
// page the mapped 195 units and the range the mapped height + 2. The position goes back to 0.
void SetUpMyTabScrollBar(HWND page, MyTabState* state, HWND child, int32_t height);
// Scrolls the child to a position (pixels), clamped to the scroll range.
void ScrollMyTabChild(HWND page, LPCPROPSHEETPAGEW sheet, int position);
// Scrolls the group of clone `index` into view (its focus moved there).
void ScrollMyTabGroupIntoView(HWND child, LPCPROPSHEETPAGEW sheet, size_t index);
// Passes a message of the child to every source page's procedure; the last page's result.
INT_PTR ForwardToSourcePages(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LPCPROPSHEETPAGEW sheet);
// The progress animation of the waiting dialog for `count` clones.
void AnimateMyTabProgress(HWND waiting, int count);
// An owner-drawn push button with a 16 x 16 icon of the dialog library before its caption.
void DrawIconPushButton(const DRAWITEMSTRUCT* item, int iconId);
// The same for a themed button at the prepaint stage of NM_CUSTOMDRAW; true when drawn.
bool DrawCustomIconButton(const NMHDR* header, LPARAM lParam, int iconId);
// The help map of My Tab (page and edit dialog).
const DWORD* MyTabPageHelpMap();
// Help by the My Tab help map on the page and the edit dialog: WM_HELP, where the edit dialog's column tab
// (844) stands for the column label under the help point inside its frame (852); WM_CONTEXTMENU, where a
// right click on the dialog inside that frame gives the frame's help.
INT_PTR ShowMyTabItemHelp(HWND window, LPARAM lParam);
INT_PTR ShowMyTabContextHelp(HWND window, WPARAM wParam, LPARAM lParam);
