// Row drawing of the owner-drawn three-column list views of the overlay form and colour profile management
// dialogs: the 16 x 16 mark of a form or profile the device holds, and the three column texts. Each dialog
// fills the background first and draws the focus rectangle last.
#pragma once

#include <platform/win32.h>

inline constexpr int kListRowMarkSize = 16;

// The mark (mask 189 with AND, then image 188 with XOR, of the image library) at the row's left edge,
// vertically centred; nothing when either bitmap is missing.
void DrawListViewItemMark(const DRAWITEMSTRUCT* item);
// Column 0 (right of the mark), column 1 and column 2 of the row: grey when the list view is disabled, the
// highlight text colour when the row is selected, else the window text colour; clipped to the column.
void DrawListViewItemText(const DRAWITEMSTRUCT* item);
void DrawListViewSubItemText(const DRAWITEMSTRUCT* item);
void DrawListViewThirdColumnText(const DRAWITEMSTRUCT* item);
