// The Device Overlay Files dialog (template 3141): all 100 device overlay numbers with what the device holds
// under each, sortable by any column, to pick one overlay. The opener hands over the side's current number
// (SheetUiState nDevOvlFileNumber); OK leaves the picked number there and stores the list's order per user
// and printer, which then orders the overlay combos of the Device Overlay Information dialog.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK DevOverlayFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The OK handler: the picked number and the order written; ends the dialog with IDOK.
void SaveDevOvlDisplayOrder(HWND dialog, LPCPROPSHEETPAGEW sheet);
// The list's sort callback; sortContext points at the sort's {dialog, column, ascending}.
int CALLBACK CompareDevOvlFileItems(LPARAM itemA, LPARAM itemB, LPARAM sortContext);
// Repaints of list 3143 cover whole rows.
LRESULT CALLBACK DevOvlFileListWndProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
