// The watermark on a page: its start and fill pattern, then its text as PostScript paths of the glyph
// outlines (filled with the pattern, stroked for a bold look when the face has no bold of its own), turned by
// its angle, placed on the printable area, framed by an ellipse or a box, or repeated over the page.
//
// Outlines come from a screen device context with the font scaled to the printer's resolution: every
// coordinate is a device pixel of the printer; the watermark matrix (/wmsetup) maps them to the page.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oemdev.h"

// The lines of PostScript in the order they are written, one DrvWriteSpoolBuf call each.
using PsLines = std::vector<std::string>;

// The watermark's start and its fill pattern (SetPt with the colour, the mask and the tile). 1.
int EmitWatermarkText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const OEMDEV* dev);
// The text as outlines for a printable area of width x height pixels; 1 when written, 0 when the face is not
// installed or its metrics cannot be had. The outlines of one watermark on one device context are the same on
// every page: they are made once per device context and written again as they were.
int EmitOutlineText(DEVOBJ* devobj, IPrintOemDriverPS* driver, HDC screen, int32_t width, int32_t height);
// Forgets the outlines kept for a device context (DisablePDEV).
void ReleaseWatermarkOutlines(const void* pdevOEM);

// An angle in degrees brought into -180..179.
int NormalizeWatermarkAngle(int angle);
// Turns (x, y) about (cx, cy) by angle degrees counter-clockwise on a page whose y axis points down.
void RotatePoint(int32_t cx, int32_t cy, int angle, int32_t x, int32_t y, int32_t* outX, int32_t* outY);

// The font on the screen device context and what the placement needs of it.
struct WatermarkFace {
  HDC dc = nullptr;
  TEXTMETRICW tm{};
  int32_t textWidth = 0;  // the whole text's extent
  bool syntheticBold = false;
  const WCHAR* text = nullptr;
  size_t length = 0;
  int style = 0;           // nStyle
  int angle = 0;           // -180..179
  int frame = 0;           // wFrame
  int32_t frameWidth = 0;  // line width of the frames
};

// One stamp centred at (x, y): the text, then its frame. 0 when a glyph's widths cannot be had.
int EmitWatermarkAt(PsLines& out, const WatermarkFace& face, int64_t x, int64_t y);
// Stamps over the whole printable area, in rows and columns one stamp's turned extent and a sixth of an inch
// apart, shifted by the position. 0 when a stamp fails.
int EmitRepeatedWatermark(PsLines& out, const WatermarkFace& face, int32_t width, int32_t height, int32_t posX,
                          int32_t posY, int resoH, int resoV);
// The text from (startX, baseline) turned about (cx, cy); each glyph's outline at its pen position.
int EmitTextRun(PsLines& out, const WatermarkFace& face, int64_t cx, int64_t cy, int64_t startX, int64_t baseline,
                int32_t stroke);
// The glyphs of the text from (x, y) along the turned baseline.
int EmitGlyphRun(PsLines& out, const WatermarkFace& face, int32_t x, int32_t y, int32_t stroke);
// One glyph's native outline (TTPOLYGONHEADER / TTPOLYCURVE records) as a path at (x0, y0), stroked in a
// saved state with the stroke width, then filled. The records are read within size and within each header's
// own length; a record that claims more ends the glyph. 1.
int EmitGlyphOutline(PsLines& out, const BYTE* buffer, DWORD size, int32_t x0, int32_t y0, int32_t stroke);
// The ellipse and the box around a stamp of text width t and height h at (cx, cy), turned by angle.
void EmitEllipseFrame(PsLines& out, int32_t cx, int32_t cy, int32_t t, int32_t h, int angle, int32_t width);
void EmitBoxFrame(PsLines& out, int32_t cx, int32_t cy, int32_t t, int32_t h, int angle, int32_t width);

// The path operators, one line each.
void EmitMoveTo(PsLines& out, int64_t x, int64_t y);
void EmitLineTo(PsLines& out, int64_t x, int64_t y);
void EmitLineWidth(PsLines& out, int32_t width);
void EmitLineCap(PsLines& out, int cap);
void EmitLineJoin(PsLines& out, int join);
void EmitStroke(PsLines& out);
