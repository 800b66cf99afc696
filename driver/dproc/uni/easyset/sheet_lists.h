// The sheet's stored lists: the overlay form list of the model's overlay kind, the shared and private
// watermarks with their display order, and the three printer-resident profile lists. They are loaded into
// the sheet's SheetUiState when its first document page starts (each list once), written back once per apply
// and freed with the sheet.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"
#include "store_damage.h"

// Loads every list that is not loaded yet. Values that could not be used are left out and named in one
// warning box per sheet (owner: window). Returns the report of this call (count 0: nothing left out).
StoreDamage LoadSheetLists(LPCPROPSHEETPAGEW page, HWND window);
// Writes the lists back: the form list, the shared watermarks (not from an application's document sheet of a
// printer connection; only an administrator's write changes them), the private watermarks with the order,
// the resident profile lists. 1 when every write succeeded.
int SaveSheetLists(LPCPROPSHEETPAGEW page);
// The lists' part of a document page's life, called with every message of every document page: WM_INITDIALOG
// loads what is not loaded yet (lParam: the page record), PSN_APPLY saves the lists once per apply (at the
// sheet's first document page in page order), and WM_DESTROY of the sheet's last document page frees them.
void RunSheetListsForPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Frees the lists of a sheet state and marks them not loaded.
void FreeSheetLists(SheetUiState* ui);
