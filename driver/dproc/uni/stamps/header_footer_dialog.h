// The Header/Footer Detail dialog (template 185): which header/footer setting registered on the device a job
// uses, the job's own header/footer options, and a read-only list of the chosen setting's details. It edits
// the sheet's OEMDEV directly; Cancel restores it from the sheet's backup taken at opening.
#pragma once

#include <platform/win32.h>

INT_PTR CALLBACK HeaderFooterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The text of the dialog's row of that keyword, empty when there is none.
const WCHAR* GetHeaderFooterDisplayText(const char* keyword);
// Fills the details list 2245 for the sheet's choice (columns: the first fill, which also inserts them).
void ShowHeaderFooterDetails(HWND dialog, LPCPROPSHEETPAGEW sheet, bool withColumns);

// Reads the device's header/footer list into the sheet (verbose: every failure reported), marks it loaded
// and merges it into the choices; 1 when it was read.
int RefreshDeviceHeaderFooters(HWND page, LPCPROPSHEETPAGEW sheet, int verbose);
