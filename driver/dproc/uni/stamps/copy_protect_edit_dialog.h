// The Copy Protect dialog (template 2124): a tab control hosting the print items page and the composition
// page as modeless child dialogs. Every edit goes into the sheet's OEMDEV; Cancel puts the backup back.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK CopyProtectEditDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
