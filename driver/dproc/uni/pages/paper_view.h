// The paper view: the small drawing of the printed sheet in the preview pane of every document page, built
// from the current settings in one memory bitmap and copied to the preview control in one blit.
//
// Layers, in drawing order: background and two-colour mark, sheet, page content, overlay mark, page frame and
// dividers, page numbers (page_numbers.h), watermark text, the finishing marks (finishing_marks.h), caption,
// frame. While a page checks a change, the sheet's pending values are drawn in place of the stored ones; the
// drawn OEMDEV is byte-identical after every draw.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "sheet_context.h"

// The whole view into the preview control's DC; fromSnapshot draws the sheet's snapshot (a sub-dialog is open).
void DrawPaperView(HDC dc, const RECT* rect, LPCPROPSHEETPAGEW pageParam, int fromSnapshot);

// The display name of a paper (260 units out, always terminated) and its unit byte (non-zero: inch). Forms and
// custom papers 512-522 come from the sheet's input paper list; other ids from the device rows: kind 1 the
// input row's caption name, 2 the output row's display name, 3 the output row's caption name, other kinds the
// input row's display name.
void GetPaperDisplayName(int32_t paperId, LPCPROPSHEETPAGEW sheet, WCHAR* name, int kind, uint8_t* unit);

// Sizes of a paper for the caption: width and length in 0.1 mm, margins, and the micrometre sizes when known
// (else 0). 0 when the sheet has no paper list of that side or the device paper is unknown.
struct CaptionSizes {
  int32_t width, length;  // 0.1 mm
  int32_t margins[4];
  int32_t widthUm, lengthUm;  // 0: not known
};
int PaperCaptionSizes(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, int32_t paperId, int output, CaptionSizes* out);

// The caption's two lines: the input paper, then the output paper ("name (WxHmm)" or in inch with the inch
// sign); 1 when the output is the input paper itself (line 2 repeats line 1).
int PaperCaptionLines(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, WCHAR line1[600], WCHAR line2[600]);

// value / divisor (a power of ten) as text: "%d", then the remainder's digits without trailing zeros after a
// point. 2159 / 10 "215.9", 2100 / 10 "210", 8500 / 1000 "8.5". out holds 64 units.
void FormatScaledNumber(int32_t value, int32_t divisor, WCHAR* out);

// Draws text at (x, y) shortened to the available width with "..." appended; with an available width below
// the ellipsis's own the ellipsis alone is drawn.
void EllipsizeText(HDC dc, int x, int y, const WCHAR* text, int length, int textWidth, int available);

// The two-colour mark of nSelectTwoColors (0-5); false for other values.
bool TwoColorMarkPair(int selection, int* image, int* mask);

// The watermark's sine and cosine tables: index a, 1000 x sin / cos of (a + 5) tenths of a degree truncated
// toward zero and held to -999..999 (3601 entries, built at first use).
int WatermarkSine(int a);
int WatermarkCosine(int a);
// 10 x nAngle brought into 0..3599.
int WatermarkAngleTenths(int16_t angle);
