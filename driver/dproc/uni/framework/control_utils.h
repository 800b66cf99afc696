// Small control utilities of the pages: showing and enabling controls together, the page-number sample, a
// numbered label from a display-text row, a marker centred under a trackbar's thumb, the size of a bitmap.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "disp_strings.h"

// Shows and enables the control (show not 0) or hides and disables it; 0 when the control does not exist.
int ShowDlgItem(HWND dialog, int controlId, BOOL show);
// The same for a window; nothing for a null handle.
void ShowWindowEnabled(HWND window, BOOL show);
// Enable: a window that was hidden stays hidden and becomes disabled, a visible one is enabled. Disable:
// only disabled, its visibility untouched. So a hidden control never becomes enabled.
void EnableIfVisible(HWND window, BOOL enable);

// Sets the control's text to a sample of the page numbering chosen in the sheet's settings: format 1
// "start/preview text", 2 "start", 3 "-start-", 4 "chapter-start", any other "Pstart".
void ShowPageNumberSample(HWND dialog, LPCPROPSHEETPAGEW pageRecord, int controlId);
// Finds the first row (the table ends at a row whose first control id is 0) whose keyword begins with the
// first keywordLength characters of keyword, formats its text with number (an empty text: "%d" when
// plainDefault is set, else "+%d") and sets it as the control's text, cut to 47 characters. A row text
// with other placeholders shows as it stands. No matching row: nothing changes.
void SetDlgItemTextFromRow(HWND dialog, int ignored, const char* keyword, int keywordLength,
                           const DlgDispStringRow* rows, int number, int controlId, BOOL plainDefault);
// Puts the trackbar at position 0 and moves the control sideways so that its centre lies under the thumb's
// centre (size and vertical position kept, no repaint).
void CenterControlOnTrackbarThumb(HWND dialog, int ignored, int trackbarId, int controlId);
// The bitmap's width (low 32 bits) and height (high 32 bits); 0 when the handle is not a bitmap.
uint64_t GetBitmapSize(HBITMAP bitmap);
