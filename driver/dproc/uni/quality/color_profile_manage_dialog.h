// The Colour Profile Management dialog: a modal frame with a tab control (1531) and OK, Cancel and Help, whose
// one child page (template 126, or 2524 for manager kind 4) edits the printer-resident profile lists of the
// tab's class. Frame and page talk through four private messages.
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr UINT CPM_QUERYTABCHANGE = WM_APP + 1000;  // frame to page: may the tab change? 0 yes, 1 no
inline constexpr UINT CPM_TABCHANGED = WM_APP + 1001;      // frame to page: refill for the new tab
inline constexpr UINT CPM_APPLY = WM_APP + 1002;           // frame to page: save; 1 saved
inline constexpr UINT CPM_REFRESH = WM_APP + 1003;         // posted when the frame is activated
static_assert(CPM_QUERYTABCHANGE == 33768 && CPM_REFRESH == 33771);

inline constexpr int kProfileTabControl = 1531;
// The hook id of both frame templates.
inline constexpr int32_t kColorProfileManageHookId = 218;

// Runs the dialog for a sheet (its page record), modally over parent: template 219 when the description's
// ColorProfile_MgrType is 4, else 218. Returns IDOK when the lists were saved, IDCANCEL, or -1 when the
// dialog cannot be created.
INT_PTR ShowColorProfileManageDialog(HWND parent, LPCPROPSHEETPAGEW sheet);

INT_PTR CALLBACK ColorProfileManageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The child page inside the frame: from a copy of the template with the GUI font on systems outside the
// Windows NT family, else from the dialog library's template. Null when it cannot be created.
HWND CreateColorProfilePage(HWND frame, int templateId, DLGPROC pageProc, LPCPROPSHEETPAGEW sheet);
