// The text-stamp preview: the per-sheet description of the watermark as it will look on the paper, and its
// painting into a dialog's preview control (1693): the paper, the overlay corner marks and the watermark text
// turned, framed and, when asked, repeated over the page.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "oemdev.h"
#include "wmk_info.h"

inline constexpr int kStampPreviewControl = 1693;

#pragma pack(push, 1)
struct StampPreview {
  int32_t nPaperLeft, nPaperTop;      // always 0
  int32_t nPaperWidth, nPaperHeight;  // 0.1 mm, turned for the orientation
  int32_t nReserved1[2];
  int32_t nPaperWidthInch, nPaperHeightInch;  // 0.01 inch
  int32_t nReserved2[2];
  int32_t nPaperWidthPt, nPaperHeightPt;  // points (0.01 inch x 72 / 100)
  WCHAR szText[64];                       // the watermark text, at most 63 characters
  LOGFONTW lfFont;                        // the preview font
  uint32_t crColor;                       // COLORREF
  int32_t nPosX, nPosY;                   // ptWmkPos in percent
  int32_t nFrame;                         // wFrame: 1 none, 2 circle, 3 box
  RECT rcPaper;                           // where the paper is drawn in the control (pixels)
};
#pragma pack(pop)
static_assert(sizeof(StampPreview) == 300);
static_assert(offsetof(StampPreview, nPaperWidthPt) == 40);
static_assert(offsetof(StampPreview, szText) == 48);
static_assert(offsetof(StampPreview, lfFont) == 176);
static_assert(offsetof(StampPreview, crColor) == 268);
static_assert(offsetof(StampPreview, nPosX) == 272);
static_assert(offsetof(StampPreview, nFrame) == 280);
static_assert(offsetof(StampPreview, rcPaper) == 284);

// Text, font, colour, position and frame from the watermark; the paper fields are the caller's.
void UpdateStampPreview(StampPreview* preview, const WmkInfo* watermark);
// Weight and slant of a watermark style (1 regular, 2 italic, 3 bold, 4 bold italic; others unchanged), on a
// font or on the preview's font.
void ApplyStampStyle(LOGFONTW* lf, int16_t style);
void SetStampPreviewStyle(StampPreview* preview, int16_t style);
// Paints control 1693 of dialog from the preview and the settings (the text is the OEMDEV's watermark).
void DrawStampPreview(StampPreview* preview, HWND dialog, const OEMDEV* dev);

// The colour the preview draws a stamp colour in: lightened for transparent text, grey in grayscale mode.
COLORREF StampPreviewColor(COLORREF color, bool transparent, bool grayscale);
// Where the text's origin goes so that the centre of its w x h box, turned by angle degrees, lies on centre.
POINT StampTextOrigin(POINT centre, int w, int h, int angle);
