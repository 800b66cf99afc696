// The finishing layers of the paper view: binding-margin line, punch holes and staples at the binding edge,
// the duplex binding-edge mark, and for booklets the front-page outline and the finishing badge. Each draws
// TRAXQELR pairs (mask SRCAND, image SRCINVERT) or single bitmaps (SRCAND) relative to the paper rectangle
// or the sheet bounds of the sheet layer; L is the landscape-sheet flag of that layer.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"

void DrawBindingMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L);
void DrawPunchMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L);
void DrawStapleMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L);
void DrawDuplexEdgeMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L);
void DrawBookletFrontPageMark(HDC dc, const RECT* inner, const OEMDEV* dev, const RECT* sheetBounds, bool L);
void DrawBookletFinishMark(HDC dc, const RECT* sheetBounds, const OEMDEV* dev, bool L);
