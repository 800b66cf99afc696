// The Page Number Print Start Number dialog (template 2551): the page-number format, the chapter number and
// the start number of the chapter-aware page-number stamp, with a live sample. Its owner hands over the
// start-number range first. It keeps its own copy of the OEMDEV for Cancel: the sheet's backup is the
// owner's.
#pragma once

#include <platform/win32.h>

#include <cstdint>

INT_PTR CALLBACK PageNumStartDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The start-number range the next opening checks against.
void SetPageNumStartRange(int32_t minimum, int32_t maximum);
