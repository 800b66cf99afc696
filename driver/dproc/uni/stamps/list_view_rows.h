// The owner-drawn three-column list views of the overlay form and colour profile management dialogs: their
// columns, and the row drawing (the 16 x 16 mark of a form or profile the device holds, and the three column
// texts). Each dialog fills the background first and draws the focus rectangle last.
#pragma once

#include <platform/win32.h>

#include "desc_lists.h"

inline constexpr int kListRowMarkSize = 16;

// The mark (mask 189 with AND, then image 188 with XOR, of the image library) at the row's left edge,
// vertically centred; nothing when either bitmap is missing.
void DrawListViewItemMark(const DRAWITEMSTRUCT* item);
// Column 0 (right of the mark), column 1 and column 2 of the row: grey when the list view is disabled, the
// highlight text colour when the row is selected, else the window text colour; clipped to the column.
void DrawListViewItemText(const DRAWITEMSTRUCT* item);
void DrawListViewSubItemText(const DRAWITEMSTRUCT* item);
void DrawListViewThirdColumnText(const DRAWITEMSTRUCT* item);

// Three columns titled by the caption rows (at most 48 characters each), each as wide as its title and the
// header's margins on both sides; the header's buttons off. Nothing without a list.
void SetUpListViewColumns(HWND list, const CaptionRow* titles);
// Columns 0 and 1 as wide as their widest texts (column 0 with room for the mark), at least 50 pixels.
void FitListViewColumns(HWND list);
