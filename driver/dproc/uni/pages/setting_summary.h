// The setting summary: the owner-drawn Summary button (1123) of every document page, a 5 x 3 grid of small
// TRAXQELR icons, one cell per main setting, each with a tooltip that explains the state.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"
#include "sheet_context.h"

// The button's face from its WM_DRAWITEM, with one tooltip tool per drawn cell on the page's tooltip window.
void DrawSettingSummary(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW pageParam, HWND tooltip);

// An icon pair in a cell: at the cell's top-left corner at its own size when it fits, else scaled by the
// smaller of the two ratios (aspect kept, whole pixels) and centred; mask SRCAND, image SRCINVERT.
void DrawScaledIcon(HDC dc, const RECT* cell, int image, int mask);

// What a cell shows: up to three layers drawn in order and up to two tip slots of ViewTipsStr.
struct SummaryCell {
  int row, column;
  int layers;
  int images[3], masks[3];
  int tips;
  int32_t tipSlots[2];
};
// The cells the sheet shows, in drawing order (row 0, 1, 2, left to right); returns their count (at most 15).
int BuildSummaryCells(LPCPROPSHEETPAGEW pageParam, const OEMDEV* dev, SummaryCell cells[15]);
