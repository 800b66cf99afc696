// The page-number layer of the paper view: numbered badges that show how the printed pages sit on the sheet,
// for N-up cells, and for combination and booklet printing in two halves of which one may be upside down.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"

// A badge: a TRAXQELR pair {image, mask}; {0, 0} where no badge exists.
struct NumberBadge {
  int16_t image;
  int16_t mask;
};

// The badge of a page number, upright or turned by 180 degrees ({0, 0} when there is none).
NumberBadge UprightBadge(int number);
NumberBadge RotatedBadge(int number);

// One row of the two-half views: the badges of the numbered cells, the first half's first.
struct PageArrangementRow {
  int count;  // 2, 4 or 8 (0: the page order does not apply to the count)
  NumberBadge badges[8];
  int8_t numbers[8];  // the page numbers shown (for reading the table)
  bool rotated[8];
};

// The row of combination kind (0-3) for N-up code n (0-5) and page order (0-7). The halves of a six-up sheet
// hold 2 columns x 3 rows when they lie side by side (leftRightHalves) and 3 x 2 otherwise, so that count's
// corner numbers depend on it; it changes nothing for the other counts. Null outside the table.
const PageArrangementRow* PageArrangement(int n, int order, int kind, bool leftRightHalves);

// Combination kind of the record: 0 without bLayout; nLayoutMode 1 gives 1, 2 and 4 give 2, 3 and 5 give 3.
int GetCombinationKind(const OEMDEV* dev);

// The layer over the page area.
void DrawPageNumbers(HDC dc, const RECT* pageArea, const OEMDEV* dev, bool L);

// One badge per cell: with a corner code (1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right) one pixel
// inside that corner; without, centred horizontally at top + 1 when the cell's top flag is set, else at
// bottom - height - 1.
void DrawCellNumbers(HDC dc, int count, const RECT* cells, const NumberBadge* badges, const bool* topFlags,
                     const int* corners);
