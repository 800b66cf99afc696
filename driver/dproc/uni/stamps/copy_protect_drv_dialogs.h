// The copy-protect dialogs of the models without the tabbed Copy Protect dialog: the driver's own copy
// protection (template 3270: string or custom text, font, size, and the pattern) and the simple dialog of
// dialog type 3 (template 198: the string and the background pattern).
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK CopyProtectDrvEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CopyProtectSimpleDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
