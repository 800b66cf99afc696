// The Numbering dialog (template 193): the kind of stamp that carries the number, the pages it is printed
// on, its colour and its start number. Combo changes go into the OEMDEV at once (rolled back when refused);
// the start number is stored by OK only; Cancel restores the OEMDEV from the sheet's backup.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK NumberingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
