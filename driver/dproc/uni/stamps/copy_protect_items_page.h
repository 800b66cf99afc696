// The print items of copy protect: the page of the Copy Protect dialog (template 2126), which the
// driver-mode dialog also runs on its own window, and its twin, the type page of the Copy Security dialog
// (template 213). Both store every change in the OEMDEV at once.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK CopyProtectItemsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopySecurityTypePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
