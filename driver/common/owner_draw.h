// Owner-drawn items (WM_DRAWITEM) of the pages' combo boxes, list boxes and buttons: a system icon or a cell
// of a bitmap strip of the image library before the text, the item background and the focus rectangle.
//
// Every text is drawn with a transparent background in the highlight text colour when the item is
// selected, else in the grey text colour when it is disabled, else in the window text colour.
#pragma once

#include <platform/win32.h>

#include <cstddef>

#include "option_rows.h"

// iconId of DrawMaskedBitmapItem: neither an icon nor room for one.
inline constexpr int kNoIconRoom = 0xFFFF;

// The system icon iconId (none for 0) at the item's top-left corner, a square of the item's height, then
// the text at x = left + 20 (left + 4 in a combo box's edit field without an icon), y = top + 1.
void DrawIconTextItem(const DRAWITEMSTRUCT* item, int iconId, const WCHAR* text);
// The same; returns what TextOutW answered (1 without a text).
BOOL DrawIconTextLabel(const DRAWITEMSTRUCT* item, int iconId, const WCHAR* text);
// A system icon (iconId neither 0 nor kNoIconRoom) or, with iconId 0, only its room; then cell cellIndex of
// the image library's bitmap strip imageId/maskId (cells cellSize high, sourceWidth wide) stretched to
// cellSize square, mask with SRCAND then image with SRCINVERT; then the text, all vertically centred.
void DrawMaskedBitmapItem(const DRAWITEMSTRUCT* item, int iconId, int imageId, int maskId, int cellIndex,
                          const WCHAR* text, int cellSize, int sourceWidth);
// A cell of a 32 x 32 strip without icon room.
void DrawBitmapStripItem(const DRAWITEMSTRUCT* item, int imageId, int maskId, int cellIndex, const WCHAR* text);
// A 32 x 32 cell with the first cell of a second strip drawn over it (when both overlay ids are given and
// load), then the text.
void DrawOverlaidBitmapItem(const DRAWITEMSTRUCT* item, int imageId, int maskId, int cellIndex, const WCHAR* text,
                            int overlayImageId, int overlayMaskId);
// The item's background: highlight when selected, window colour otherwise; a disabled item outside a list
// box takes the inactive caption colour when selected and the button face otherwise.
void FillItemBackground(const DRAWITEMSTRUCT* item, int ignored);
// The focus rectangle around the item.
void DrawItemFocusRect(const DRAWITEMSTRUCT* item, int ignored);
// One owner-drawn combo-box item whose item data is an option row (OptionItemHead first): for a real item
// drawn whole or selected, the background, then the row's icon (its icon id while the row's disabled mark is
// set, else none) and the item's text, without marks; the focus rectangle for the empty item (-1), for a
// focus change, or for a focused item while its combo box holds the keyboard focus. dialog is not read.
void DrawIconComboItem(HWND dialog, const DRAWITEMSTRUCT* item);
// The text of a combo item whose item data is a marked row: "*" and the display name when the row is
// registered, else the display name cut to 47 characters; empty without a row. out holds size units.
void MarkedComboItemText(const MarkedOptionItem* row, WCHAR* out, size_t size);
// One owner-drawn combo item whose item data is a MarkedOptionItem: for a real item drawn whole or selected,
// the background, the row's icon (while its icon flag is set) and MarkedComboItemText; the focus rectangle as
// DrawIconComboItem draws it. dialog is not read.
void DrawMarkedComboItem(HWND dialog, const DRAWITEMSTRUCT* item);
