// Drawing: DC attributes, pixels, lines and shapes, rectangle helpers (FillRect, FrameRect,
// DrawEdge, focus rectangles) and the raster operations of PatBlt, BitBlt, StretchBlt,
// StretchDIBits and DrawIconEx.
//
// Thin lines, rectangles and blits are computed pixel by pixel so that their results are
// exact (the right and bottom edges of a rectangle are excluded, the last point of a line is
// not drawn); curves and polygon interiors go through cairo without antialiasing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap_dib.h"
#include "gdi_internal.h"

namespace platform::gdi {

namespace {

// Doubles as the mask for the 24 colour bits: a complement such as ~dst also sets the top byte,
// which has to be cut off before pixels are stored or compared.
constexpr uint32_t kWhite = 0xFFFFFF;

// Combines a pen pixel with the pixel already on the target. Both inputs are expected to be 24-bit
// values, so the plain AND and OR cases need no mask while every case that complements an operand
// does. An unlisted mode, like R2_COPYPEN, yields the pen colour itself.
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dst) {
  switch (rop2) {
    case R2_BLACK:
      return 0;
    case R2_NOTMERGEPEN:
      return ~(dst | pen) & kWhite;
    case R2_MASKNOTPEN:
      return dst & ~pen & kWhite;
    case R2_NOTCOPYPEN:
      return ~pen & kWhite;
    case R2_MASKPENNOT:
      return pen & ~dst & kWhite;
    case R2_NOT:
      return ~dst & kWhite;
    case R2_XORPEN:
      return (dst ^ pen) & kWhite;
    case R2_NOTMASKPEN:
      return ~(dst & pen) & kWhite;
    case R2_MASKPEN:
      return dst & pen;
    case R2_NOTXORPEN:
      return ~(dst ^ pen) & kWhite;
    case R2_NOP:
      return dst;
    case R2_MERGENOTPEN:
      return (dst | ~pen) & kWhite;
    case R2_MERGEPENNOT:
      return (pen | ~dst) & kWhite;
    case R2_MERGEPEN:
      return dst | pen;
    case R2_WHITE:
      return kWhite;
    default:
      return pen;
  }
}

// Direct pixel access on a DC's target, with its clip; Finish() hands the change on.
struct PixelWriter {
  // The clip is taken once here, so a writer must not outlive a change to the DC's clip or target.
  // Pending cairo drawing has to be flushed into memory before the rows are touched directly,
  // otherwise reads would see old pixels.
  explicit PixelWriter(Dc& d) : dc(d), clip(SurfaceClip(d)) {
    dc.target->Pull();
    cairo_surface_flush(dc.target->Surface());
  }
  // Cairo may cache a surface's contents, so it must be told that memory changed behind its back
  // before the bitmap is pushed on. This runs at scope end, which is why callers that go on to
  // draw with cairo close the writer's scope first.
  ~PixelWriter() {
    cairo_surface_mark_dirty(dc.target->Surface());
    dc.target->Push();
  }
  bool Visible(int x, int y) const { return InClip(clip, x, y); }
  // Performs no bounds or clip test of its own, so callers check the position before reading. The
  // mask drops bits above the colour, which lets results be compared and combined directly.
  uint32_t Get(int x, int y) const { return dc.target->row(y)[x] & kWhite; }
  // Stores the value without applying the DC's rop2, and drops pixels outside the clip. On a
  // monochrome target the value is first reduced by MonoPixel.
  void Set(int x, int y, uint32_t p) {
    if (!Visible(x, y)) return;
    dc.target->row(y)[x] = dc.target->mono ? MonoPixel(p) : p;
  }
  // The pen's raster operation needs the old pixel, so visibility is tested before Get and not
  // left to Set alone.
  void Plot(int x, int y, uint32_t pen) {
    if (!Visible(x, y)) return;
    Set(x, y, ApplyRop2(dc.st.rop2, pen, Get(x, y)));
  }
  Dc& dc;
  std::vector<RECT> clip;
};

// On/off run lengths of the styled cosmetic pens.
const std::vector<int>& DashPattern(int style) {
  // Entries alternate between pixels drawn and pixels skipped, starting with drawn: dash is 18 on,
  // 6 off, a cycle of 24. The vectors are static because callers hold references to them. An empty
  // vector means an unbroken line.
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3}, none{};
  switch (style) {
    case PS_DASH:
      return dash;
    case PS_DOT:
      return dot;
    case PS_DASHDOT:
      return dashdot;
    case PS_DASHDOTDOT:
      return dashdotdot;
    default:
      return none;
  }
}

// Cuts a segment to a rectangle (Liang-Barsky); false when nothing of it is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double l, double t, double r, double b) {
  // The segment is written as start + t * (dx, dy) with t from 0 to 1. Each of the four edges can
  // raise the entry value t0 or lower the exit value t1. For a line from x = -10 to 10 and a left
  // edge at -2, p is -20 and q is -8, so t0 becomes 0.4 and the new start is -10 + 0.4 * 20 = -2.
  double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - l, r - x0, y0 - t, b - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge never crosses it: it is either wholly beyond the edge (q
    // negative) or not limited by it. Handling this first also keeps the division below from
    // dividing by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double u = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, u);
    else
      t1 = std::min(t1, u);
    // Entry after exit means the segment passes the rectangle by without touching it.
    if (t0 > t1) return false;
  }
  // The start is saved because x0 and y0 are overwritten before the end point is computed from
  // them.
  double sx = x0, sy = y0;
  x0 = sx + t0 * dx;
  y0 = sy + t0 * dy;
  x1 = sx + t1 * dx;
  y1 = sy + t1 * dy;
  return true;
}

// A one-pixel line without its last point; styled pens carry their pattern position along.
void ThinLine(PixelWriter& w, int x0, int y0, int x1, int y1, uint32_t color, int style, int& styleStep) {
  // Lines reaching far outside the picture are cut to it first, so that the walk stays short.
  int W = w.dc.target->width, H = w.dc.target->height;
  // The margin of two pixels keeps the cut ends off the visible area, so rounding them to whole
  // pixels does not show up at the picture's border.
  auto outside = [&](int x, int y) { return x < -2 || y < -2 || x > W + 2 || y > H + 2; };
  if (outside(x0, y0) || outside(x1, y1)) {
    double a = x0, b = y0, c = x1, d = y1;
    if (!ClipSegment(a, b, c, d, -2, -2, W + 2, H + 2)) return;
    // Has to be evaluated while x1 and y1 still hold the caller's end point. An end inside the
    // picture is kept exactly, so that the last point is still the one left out.
    bool endInside = !outside(x1, y1);
    x0 = static_cast<int>(std::lround(a));
    y0 = static_cast<int>(std::lround(b));
    if (!endInside) {
      // The real last point lies beyond the picture: walk one step past the cut end.
      x1 = static_cast<int>(std::lround(c)) + (x1 > x0 ? 1 : x1 < x0 ? -1 : 0);
      // The comparison reads the original y1 against the already cut start, which gives the
      // direction of travel; the extra step makes the walk include the cut end, since it stops
      // before its last point.
      y1 = static_cast<int>(std::lround(d)) + (y1 > y0 ? 1 : y1 < y0 ? -1 : 0);
    }
  }
  const auto& pat = DashPattern(style);
  int total = 0;
  for (int v : pat) total += v;
  // Integer line walk with dy kept negative, so one error term decides both axes. From (0,0) to
  // (4,2), dx is 4, dy is -2 and err starts at 2; the walk plots (0,0), (1,1), (2,1), (3,2) and
  // stops on reaching (4,2) without drawing it.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  // Equal end points draw nothing, because the end test comes before the first plot.
  while (!(x == x1 && y == y1)) {
    bool on = true;
    // A total of zero marks a solid style and also guards the modulo. For PS_DASHDOT the total is
    // 24; at step 16 the loop takes off 9 and then 6, leaving 1 inside run 2. Even runs are drawn
    // and odd ones are gaps.
    if (total) {
      int pos = styleStep % total, i = 0;
      while (pos >= pat[i]) pos -= pat[i++];
      on = (i % 2) == 0;
      ++styleStep;
    }
    if (on)
      w.Plot(x, y, color);
    else if (w.dc.st.bkMode == OPAQUE)
      w.Plot(x, y, ToPixel(w.dc.st.bkColor));
    // Taken before err changes, so both tests judge the same position; when both succeed the step
    // is diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// A pen of width 0 or 1 stays one pixel wide at any scale. Wider pens follow the horizontal scale
// and are kept from vanishing: width 3 at scale 0.1 rounds to 0 and is raised to 1. The result
// also selects between the pixel walk and cairo in StrokePoints.
int PenDeviceWidth(const Dc& dc, const Pen& p) {
  if (p.width <= 1) return 1;
  return std::max(1, static_cast<int>(std::lround(p.width * std::fabs(ScaleX(dc)))));
}

// Surface coordinates of a logical point.
void ToSurface(const Dc& dc, double x, double y, double& sx, double& sy) {
  // Surface coordinates are device coordinates shifted by the DC's origin within its target
  // bitmap. Results stay fractional here, so callers choose when to round.
  LpToDp(dc, x, y, sx, sy);
  sx += dc.origin.x;
  sy += dc.origin.y;
}

// Whole-pixel counterpart of ToSurface, for code that addresses single pixels.
POINT ToSurfacePt(const Dc& dc, int x, int y) {
  POINT p = LpToDpPt(dc, x, y);
  return POINT{p.x + dc.origin.x, p.y + dc.origin.y};
}

RECT ToSurfaceRect(const Dc& dc, int l, int t, int r, int b) {
  // Both corners are converted and then sorted per axis, so a mirrored mapping or swapped
  // arguments still give left <= right and top <= bottom. The sign of the extent is lost by this,
  // so blits that have to mirror convert their corners themselves.
  POINT a = ToSurfacePt(dc, l, t), c = ToSurfacePt(dc, r, b);
  RECT rc{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  return rc;
}

// Strokes a path of surface points with the DC's pen (closed or open).
void StrokePoints(Dc& dc, const std::vector<POINT>& pts, bool closed) {
  auto pen = CurrentPen(dc);
  // Fewer than two points make no segment, and rejecting them here also covers the uses of pts[0]
  // and pts.back() below.
  if (!pen || pen->style == PS_NULL || pts.size() < 2) return;
  uint32_t color = ToPixel(PenColor(dc, *pen));
  int width = PenDeviceWidth(dc, *pen);
  if (width <= 1) {
    PixelWriter w(dc);
    // One dash position runs through all segments, so the pattern continues around corners and
    // does not restart at each vertex.
    int step = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      ThinLine(w, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, color, pen->style, step);
    // Every segment omits its last point and the following one draws it as its first. The closing
    // segment ends on pts[0], which the first segment already drew, so with an XOR pen each vertex
    // is touched once and does not cancel itself.
    if (closed) ThinLine(w, pts.back().x, pts.back().y, pts[0].x, pts[0].y, color, pen->style, step);
    return;
  }
  // Wide lines go through cairo and use the geometry of the full pen style. PixelWriter is not
  // used on this path; BeginDraw and EndDraw bracket the access instead.
  cairo_t* cr = BeginDraw(dc);
  // In a pixel value red sits in bits 16 to 23 and blue in the lowest byte, the reverse of a
  // COLORREF.
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);
  cairo_set_line_width(cr, width);
  DWORD cap = pen->fullStyle & PS_ENDCAP_MASK, join = pen->fullStyle & PS_JOIN_MASK;
  cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                         : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                          : join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                  : CAIRO_LINE_JOIN_ROUND);
  // The half-pixel shift puts the path on pixel centres, so a stroke spreads evenly around the
  // pixels the points name.
  cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
  if (closed) cairo_close_path(cr);
  cairo_stroke(cr);
  EndDraw(dc, cr);
}

// Fills the current cairo path with the DC's brush.
void FillPathWithBrush(Dc& dc, cairo_t* cr) {
  auto brush = CurrentBrush(dc);
  // The path is preserved because CurvedShape strokes the same path after filling it. Without a
  // brush, or when SetBrushSource declines, the path is left unfilled.
  if (brush && SetBrushSource(dc, cr, *brush)) cairo_fill_preserve(cr);
}

// Strokes the current cairo path with the DC's pen (centred on pixel centres by the caller).
void StrokePathWithPen(Dc& dc, cairo_t* cr) {
  auto pen = CurrentPen(dc);
  if (!pen || pen->style == PS_NULL) return;
  // Taken apart as a COLORREF with GetRValue and its relatives, unlike StrokePoints, which shifts
  // a converted pixel value.
  COLORREF c = PenColor(dc, *pen);
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  cairo_set_line_width(cr, PenDeviceWidth(dc, *pen));
  // Dash lengths are the same pixel runs the thin-line walk uses, and they are not multiplied by
  // the pen width. A style without a pattern passes zero entries, which cairo takes as no dashing.
  if (pen->style != PS_SOLID && pen->style != PS_INSIDEFRAME) {
    const auto& pat = DashPattern(pen->style);
    std::vector<double> d(pat.begin(), pat.end());
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
  }
  cairo_stroke_preserve(cr);
}

// Shared frame for drawing calls: it holds the lock for the whole operation and returns FALSE for
// a handle that names no DC, so the callback can rely on a valid DC. The callback's own result
// becomes the call's result.
template <class F>
BOOL Draw(HDC hdc, F f) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  return f(*dc);
}

// Evaluates a ternary raster operation on whole pixels. The code is a truth table with one result
// bit for each combination of pattern, source and destination; the listed cases are shortcuts that
// give the same answer as the loop at the end.
uint32_t Rop3(uint32_t code, uint32_t P, uint32_t S, uint32_t D) {
  switch (code) {
    case 0xCC:
      return S;
    case 0x88:
      return S & D;
    case 0x66:
      return S ^ D;
    case 0xEE:
      return S | D;
    case 0xF0:
      return P;
    case 0x00:
      return 0;
    case 0xFF:
      return kWhite;
    case 0x55:
      return ~D & kWhite;
    case 0x33:
      return ~S & kWhite;
    case 0xC0:
      return P & S;
    case 0x5A:
      return P ^ D;
    default:
      break;
  }
  // Bit i of the code applies where P, S and D equal bits 2, 1 and 0 of i. Code 0xB8 has bits 3,
  // 4, 5 and 7 set: with S = 1 these are the two cases where D is 1, with S = 0 the two where P is
  // 1. The result is therefore D where the source is set and P where it is clear.
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
  // The complemented operands fill the top byte with ones, which must not reach the bitmap.
  return r & kWhite;
}

// Compares the table entries for S = 1 with those for S = 0; if they match, the source has no
// influence. PATCOPY has code 0xF0: 0xC0 shifted right by 2 is 0x30, equal to 0xF0 & 0x33, so no
// source is needed.
bool RopUsesSource(DWORD rop) { return ((rop & 0xCC0000) >> 2) != (rop & 0x330000); }
// The high half of the table holds the entries for P = 1 and the low half those for P = 0. SRCCOPY
// (0xCC) has equal halves and so ignores the brush, while PATCOPY (0xF0) does not.
bool RopUsesPattern(DWORD rop) { return ((rop & 0xF00000) >> 4) != (rop & 0x0F0000); }

// A picture to blit from: pixels top-down, plus how they convert to the destination.
struct Source {
  int width = 0, height = 0;
  int ox = 0, oy = 0;  // where the pixels begin in the source's own coordinates (a part of a DC's bitmap)
  // Tightly packed: row y starts at y * width. Left empty when view is used.
  std::vector<uint32_t> px;
  // A part of another bitmap read in place instead of px: its first pixel and its row stride in pixels.
  const uint32_t* view = nullptr;
  // The stride counts pixels of the full bitmap, not of the part, so it can be larger than width.
  // The view is not owned and requires its bitmap to stay alive and unmoved for the length of the
  // blit.
  size_t viewStride = 0;
  bool mono = false;          // a monochrome bitmap (converted through the destination's colours)
  uint32_t bkPixel = kWhite;  // the source DC's background (colour -> monochrome)
  bool fromDc = false;

  // Row y of the part (0 .. height-1); its pixels may carry bits above the colour (mask them).
  const uint32_t* Row(int y) const {
    // Callers subtract ox and oy before asking for a row or indexing into it; no range check is
    // made here.
    return view ? view + static_cast<size_t>(y) * viewStride : px.data() + static_cast<size_t>(y) * width;
  }
};

// The part of a DC's bitmap that a blit from the surface rectangle (x0, y0)-(x1, y1) can read (one pixel of
// margin for mirrored extents), not the whole bitmap. It is read in place, unless it is the bitmap the blit
// writes (then a copy, so that overlapping rectangles read what was there before).
Source SourceFromDc(Dc& src, const Bitmap* destination, double x0, double y0, double x1, double y1) {
  Source s;
  auto& bm = *src.target;
  bm.Pull();
  // The copy below reads memory directly, so cairo drawing still pending on this same bitmap has
  // to land there first.
  if (&bm == destination) cairo_surface_flush(bm.Surface());
  // Minimum and maximum are used because mirrored sources arrive with their corners swapped. A
  // range of 10 to 20 becomes 9 to 21, then is limited to the bitmap. As right is clamped to no
  // less than left, a rectangle wholly outside gives an empty part and not a negative size.
  const int left = std::clamp(static_cast<int>(std::floor(std::min(x0, x1))) - 1, 0, bm.width);
  const int right = std::clamp(static_cast<int>(std::ceil(std::max(x0, x1))) + 1, left, bm.width);
  const int top = std::clamp(static_cast<int>(std::floor(std::min(y0, y1))) - 1, 0, bm.height);
  const int bottom = std::clamp(static_cast<int>(std::ceil(std::max(y0, y1))) + 1, top, bm.height);
  s.ox = left, s.oy = top;
  s.width = right - left;
  s.height = bottom - top;
  if (&bm != destination && s.width > 0 && s.height > 0) {
    s.view = bm.readRow(top, &s.viewStride) + left;
  } else {
    // Also reached for an empty part, where nothing is appended and Blit later finds every
    // position outside the source.
    s.px.reserve(static_cast<size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y) {
      const uint32_t* row = bm.row(top + y) + left;
      s.px.insert(s.px.end(), row, row + s.width);
    }
  }
  s.mono = bm.mono;
  // Blit compares colour pixels with this value when the target is monochrome: the source DC's
  // background turns white and anything else black.
  s.bkPixel = ToPixel(src.st.bkColor);
  s.fromDc = true;
  return s;
}

// Raster operation from a source rectangle (surface coordinates of the source) to a
// destination rectangle (surface coordinates of dc), nearest-neighbour stretched; negative
// widths or heights mirror.
BOOL Blit(Dc& dc, int dx, int dy, int dw, int dh, const Source* src, double sx, double sy, double sw, double sh,
          DWORD rop) {
  uint32_t code = (rop >> 16) & 0xFF;
  if (dw == 0 || dh == 0) return TRUE;
  // A negative extent runs from the pixel at the origin backwards: (x, -w) covers x-w+1 .. x.
  if (dw < 0) ++dx;
  // The same shift applies to each of the four extents. With a start of 10 and an extent of -3,
  // the start becomes 11 and the range 8 to 11 with its end excluded, which is pixels 8, 9 and 10.
  if (dh < 0) ++dy;
  if (sw < 0) ++sx;
  if (sh < 0) ++sy;
  // Ordered bounds for the loops, with the upper one excluded. dx and dw keep their sign, because
  // the mapping into the source needs it to mirror.
  int x0 = dw > 0 ? dx : dx + dw, x1 = dw > 0 ? dx + dw : dx;
  int y0 = dh > 0 ? dy : dy + dh, y1 = dh > 0 ? dy + dh : dy;
  auto brush = CurrentBrush(dc);
  bool pattern = RopUsesPattern(rop);
  if (pattern && (!brush || brush->style == BS_NULL)) return TRUE;  // a null brush paints nothing
  uint32_t dstBk = ToPixel(dc.st.bkColor), dstText = ToPixel(dc.st.textColor);
  // Created after the source was captured by the caller, and alive until the return, so all rows
  // are written between its pull and its push.
  PixelWriter w(dc);
  const int tw = dc.target->width, th = dc.target->height;
  const int cx0 = std::max(x0, 0), cx1 = std::min(x1, tw);
  // Besides saving work, this keeps the size of the column table from going negative.
  if (cx0 >= cx1) return TRUE;
  // The source column of every destination column (the centre of each destination pixel mapped into the
  // source rectangle); -1 outside the source.
  std::vector<int> columns;
  // The horizontal mapping is the same for every row, so it is computed once and looked up
  // afterwards.
  if (src) {
    columns.resize(static_cast<size_t>(cx1 - cx0));
    for (int x = cx0; x < cx1; ++x) {
      // Sampling at pixel centres keeps the mapping even. Stretching 2 source columns to 4, the
      // centres map to 0.25, 0.75, 1.25 and 1.75, giving columns 0, 0, 1, 1. With a negative dw
      // the fraction falls as x rises, which mirrors the picture.
      const double fx = (x + 0.5 - dx) / dw;
      const int sxp = static_cast<int>(std::floor(sx + fx * sw)) - src->ox;
      columns[static_cast<size_t>(x - cx0)] = sxp >= 0 && sxp < src->width ? sxp : -1;
    }
  }
  const bool monoTarget = dc.target->mono;
  // SRCCOPY of a colour source at its own size, left to right: rows are copied, not combined.
  const bool plainCopy =
      src && code == 0xCC && !src->mono && !monoTarget && dw > 0 && sw > 0 && static_cast<double>(dw) == sw;
  // The source row is found anew for each destination row, so a plain row copy still works when
  // the picture is stretched or mirrored vertically.
  for (int y = std::max(y0, 0); y < std::min(y1, th); ++y) {
    const uint32_t* srow = nullptr;
    if (src) {
      const double fy = (y + 0.5 - dy) / dh;
      const int syp = static_cast<int>(std::floor(sy + fy * sh)) - src->oy;
      // Destination rows that map outside the source keep what they had; columns marked -1 are
      // treated the same way below.
      if (syp < 0 || syp >= src->height) continue;
      srow = src->Row(syp);
    }
    uint32_t* drow = dc.target->row(y);
    // The clip's rectangles are disjoint: each visible pixel of the row lies in exactly one span.
    for (const RECT& c : w.clip) {
      if (y < c.top || y >= c.bottom) continue;
      // Can give from >= to when the clip rectangle misses the columns; the loops below then do
      // nothing.
      int from = std::max<int>(cx0, c.left), to = std::min<int>(cx1, c.right);
      if (plainCopy) {
        // One source pixel per destination pixel: the span's columns that fall in the source, copied whole.
        while (from < to && columns[static_cast<size_t>(from - cx0)] < 0) ++from;
        while (to > from && columns[static_cast<size_t>(to - 1 - cx0)] < 0) --to;
        // The column table may be read here while the span still has pixels; an empty span uses
        // offset 0, and the pointer is then not read.
        const uint32_t* in = srow + (from < to ? columns[static_cast<size_t>(from - cx0)] : 0);
        for (int x = from; x < to; ++x) drow[x] = *in++ & kWhite;
        continue;
      }
      for (int x = from; x < to; ++x) {
        uint32_t S = 0;
        if (src) {
          const int sxp = columns[static_cast<size_t>(x - cx0)];
          if (sxp < 0) continue;
          // Rows read in place may carry bits above the colour, which would upset the comparisons
          // and the raster operation.
          S = srow[sxp] & kWhite;
          // A monochrome source takes on the destination DC's colours, white becoming the
          // background colour and black the text colour. In the other direction the source's
          // background pixel becomes white and all others black. When both sides are of the same
          // kind the value passes unchanged.
          if (src->mono && !monoTarget)
            S = S ? dstBk : dstText;
          else if (!src->mono && monoTarget)
            S = S == src->bkPixel ? kWhite : 0;
        }
        // The brush is sampled at the surface position, not relative to the rectangle, so
        // neighbouring fills with a patterned brush line up.
        const uint32_t P = pattern && brush ? BrushPixel(dc, *brush, x, y) : 0;
        // The destination is read just before it is overwritten. That is why a source in the same
        // bitmap has to be a copy: earlier writes would otherwise show up as source pixels.
        const uint32_t v = Rop3(code, P, S, drow[x] & kWhite);
        drow[x] = monoTarget ? MonoPixel(v) : v;
      }
    }
  }
  return TRUE;
}

// The brush a FillRect caller meant: a handle, or a system colour index + 1.
std::shared_ptr<Brush> BrushArg(HBRUSH h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  // Small integers are taken as colour indices and not as handles: a value of 6 selects system
  // colour 5. Zero is outside this range and goes through the ordinary handle lookup.
  if (v >= 1 && v <= 31) return LookupAs<Brush>(GetSysColorBrush(static_cast<int>(v - 1)), Kind::Brush);
  return LookupAs<Brush>(h, Kind::Brush);
}

}  // namespace

// Fills a rectangle given in surface coordinates with a brush, its right and bottom edges
// excluded. The DC's mapping, current brush and rop2 play no part. The rectangle may be partly
// outside the bitmap or inverted; both are dealt with here, and callers such as Rectangle depend
// on it when they shrink a box past nothing.
void FillSurfaceRect(Dc& dc, RECT r, const Brush& b) {
  if (b.style == BS_NULL) return;
  PixelWriter w(dc);
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, dc.target->width);
  r.bottom = std::min<LONG>(r.bottom, dc.target->height);
  // Span by span within each clip rectangle (a fill does not read what is there, so overlapping clip
  // rectangles are harmless); a solid brush is one pixel value for the whole fill.
  const bool mono = dc.target->mono;
  const auto pixel = [&](uint32_t p) { return mono ? MonoPixel(p) : p; };
  // The position (0, 0) is arbitrary, since a solid brush has the same pixel everywhere.
  const uint32_t solid = b.style == BS_SOLID ? pixel(BrushPixel(dc, b, 0, 0)) : 0;
  for (const RECT& c : w.clip) {
    const LONG left = std::max(r.left, c.left), right = std::min(r.right, c.right);
    const LONG top = std::max(r.top, c.top), bottom = std::min(r.bottom, c.bottom);
    // Catches clip rectangles that miss the fill as well as a fill that was empty or inverted from
    // the start. Without it std::fill would be handed a reversed range.
    if (left >= right || top >= bottom) continue;
    for (int y = top; y < bottom; ++y) {
      uint32_t* row = dc.target->row(y);
      if (b.style == BS_SOLID)
        std::fill(row + left, row + right, solid);
      else
        for (int x = left; x < right; ++x) row[x] = pixel(BrushPixel(dc, b, x, y));
    }
  }
}

// Wraps the colour in a temporary solid brush, so the DC's selected brush is neither used nor
// changed.
void FillSurfaceRectColor(Dc& dc, RECT r, COLORREF c) {
  Brush b;
  b.style = BS_SOLID;
  b.color = c;
  FillSurfaceRect(dc, r, b);
}

// Lets a callback compute pixels in place. It receives coordinates relative to the rectangle and
// the current pixel by reference, and returns true to have the altered value stored; on false the
// target keeps its pixel. The callback is skipped for positions outside the bitmap or the clip, so
// it cannot count on being called for each one.
void DrawPixels(Dc& dc, int x, int y, int w, int h, const std::function<bool(int, int, uint32_t&)>& pixel) {
  PixelWriter pw(dc);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int sx = x + i, sy = y + j;
      if (sx < 0 || sy < 0 || sx >= dc.target->width || sy >= dc.target->height || !pw.Visible(sx, sy)) continue;
      uint32_t p = pw.Get(sx, sy);
      if (pixel(i, j, p)) pw.Set(sx, sy, p & kWhite);
    }
}

// Runs a raster operation over a surface rectangle, with an optional callback as the source. The
// callback is evaluated for the whole rectangle up front into a packed buffer of the same size, so
// Blit maps pixels one to one. A null callback suits operations that ignore the source.
void RopRect(Dc& dc, RECT r, DWORD rop, const std::function<uint32_t(int, int)>* src) {
  Source s;
  if (src) {
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    // Negative extents count as zero, so the size does not wrap around when converted to size_t.
    s.px.resize(static_cast<size_t>(std::max(0, s.width)) * std::max(0, s.height));
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) s.px[static_cast<size_t>(y) * s.width + x] = (*src)(x, y);
  }
  Blit(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src ? &s : nullptr, 0, 0, s.width, s.height, rop);
}

}  // namespace platform::gdi

using namespace platform::gdi;

// ----- attributes -----

#define DC_ATTR(Type, SetName, GetName, field, bad)   \
  PLATFORM_API Type WINAPI SetName(HDC hdc, Type v) { \
    std::lock_guard g(Lock());                        \
    auto dc = LookupDc(hdc);                          \
    if (!dc) return bad;                              \
    Type old = dc->st.field;                          \
    dc->st.field = v;                                 \
    return old;                                       \
  }                                                   \
  PLATFORM_API Type WINAPI GetName(HDC hdc) {         \
    std::lock_guard g(Lock());                        \
    auto dc = LookupDc(hdc);                          \
    return dc ? dc->st.field : bad;                   \
  }

// Each use makes a setter that returns the previous value and a getter; the last argument is what
// both return for an unknown DC. Values are stored without a range check, unlike the modes further
// down.
DC_ATTR(COLORREF, SetBkColor, GetBkColor, bkColor, CLR_INVALID)
DC_ATTR(COLORREF, SetTextColor, GetTextColor, textColor, CLR_INVALID)
DC_ATTR(UINT, SetTextAlign, GetTextAlign, textAlign, GDI_ERROR)
DC_ATTR(int, SetTextCharacterExtra, GetTextCharacterExtra, charExtra, static_cast<int>(0x80000000))

PLATFORM_API int WINAPI SetBkMode(HDC hdc, int mode) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  // Refused before anything is stored, so the old mode survives. Zero can signal failure because
  // it is neither of the two valid modes. The mode decides whether ThinLine paints the gaps of
  // styled pens.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}

PLATFORM_API int WINAPI GetBkMode(HDC hdc) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  return dc ? dc->st.bkMode : 0;
}

// A mode outside its range is refused (0) and leaves the DC's mode as it was.
#define DC_MODE(SetName, GetName, field, valid)     \
  PLATFORM_API int WINAPI SetName(HDC hdc, int v) { \
    std::lock_guard g(Lock());                      \
    auto dc = LookupDc(hdc);                        \
    if (!dc || !(valid)) return 0;                  \
    int old = dc->st.field;                         \
    dc->st.field = v;                               \
    return old;                                     \
  }                                                 \
  PLATFORM_API int WINAPI GetName(HDC hdc) {        \
    std::lock_guard g(Lock());                      \
    auto dc = LookupDc(hdc);                        \
    return dc ? dc->st.field : 0;                   \
  }

// The last argument is an expression over v, the parameter of the generated setter, and is
// evaluated inside it. PolygonsOn reads polyFill and PixelWriter::Plot reads rop2, both relying on
// these checks.
DC_MODE(SetPolyFillMode, GetPolyFillMode, polyFill, v == ALTERNATE || v == WINDING)
DC_MODE(SetStretchBltMode, GetStretchBltMode, stretchMode, v >= BLACKONWHITE && v <= HALFTONE)
DC_MODE(SetROP2, GetROP2, rop2, v >= R2_BLACK && v <= R2_WHITE)

// ----- pixels and lines -----

PLATFORM_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = ToSurfacePt(*dc, x, y);
  PixelWriter w(*dc);
  // Tested before writing because Set would drop the pixel silently, and the read that follows
  // needs a valid position.
  if (!w.Visible(p.x, p.y)) return CLR_INVALID;
  w.Set(p.x, p.y, ToPixel(color));
  // Read back and not echoed, as a monochrome target may have stored something other than the
  // requested colour. Set is used in place of Plot, so the pen's rop2 has no effect here.
  return ToColorref(w.Get(p.x, p.y));
}

PLATFORM_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = ToSurfacePt(*dc, x, y);
  // Works without a PixelWriter, since that would mark the surface dirty and push it although
  // nothing changes. The pull and flush below are still needed to read current pixels.
  if (!InClip(SurfaceClip(*dc), p.x, p.y)) return CLR_INVALID;
  dc->target->Pull();
  cairo_surface_flush(dc->target->Surface());
  return ToColorref(dc->target->row(p.y)[p.x] & 0xFFFFFF);
}

PLATFORM_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  return Draw(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.cur;
    // The position is stored in logical coordinates and converted when a line is drawn, so a
    // mapping changed in between applies to it as well.
    dc.st.cur = {x, y};
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
  return Draw(hdc, [&](Dc& dc) {
    if (!pt) return FALSE;
    *pt = dc.st.cur;
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  return Draw(hdc, [&](Dc& dc) {
    // Each call starts its dash pattern afresh, so a chain of LineTo calls differs from one
    // Polyline with a styled pen. The end point is not drawn by a thin pen; the next line draws it
    // as its start.
    StrokePoints(dc, {ToSurfacePt(dc, dc.st.cur.x, dc.st.cur.y), ToSurfacePt(dc, x, y)}, false);
    // Moves on even if no pen was there to draw the line.
    dc.st.cur = {x, y};
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI Polyline(HDC hdc, const POINT* pts, int count) {
  return Draw(hdc, [&](Dc& dc) {
    // Fails with an error for fewer than two points. Unlike LineTo, this call neither uses nor
    // moves the current position.
    if (!pts || count < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::vector<POINT> s;
    for (int i = 0; i < count; ++i) s.push_back(ToSurfacePt(dc, pts[i].x, pts[i].y));
    StrokePoints(dc, s, false);
    return TRUE;
  });
}

namespace {

// Fills and outlines one or more closed polygons whose points lie one after another in a single
// array. All counts are checked and all points converted before drawing begins, so a bad count
// leaves the target untouched.
BOOL PolygonsOn(Dc& dc, const POINT* pts, const INT* counts, int polygons) {
  std::vector<std::vector<POINT>> polys;
  int at = 0;
  for (int p = 0; p < polygons; ++p) {
    if (counts[p] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::vector<POINT> s;
    // The index at runs on across polygons: with counts 3 and 4, the second polygon takes points 3
    // to 6.
    for (int i = 0; i < counts[p]; ++i, ++at) s.push_back(ToSurfacePt(dc, pts[at].x, pts[at].y));
    polys.push_back(std::move(s));
  }
  cairo_t* cr = BeginDraw(dc);
  // All polygons go into one path, so the fill rule acts on them together. Under ALTERNATE an
  // inner polygon leaves a hole in the one around it.
  cairo_set_fill_rule(cr, dc.st.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  for (auto& s : polys) {
    cairo_move_to(cr, s[0].x, s[0].y);
    for (size_t i = 1; i < s.size(); ++i) cairo_line_to(cr, s[i].x, s[i].y);
    cairo_close_path(cr);
  }
  FillPathWithBrush(dc, cr);
  EndDraw(dc, cr);
  // Outlines come after the fill so that they lie on top, and after EndDraw because StrokePoints
  // opens its own access to the target.
  for (auto& s : polys) StrokePoints(dc, s, true);
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL WINAPI Polygon(HDC hdc, const POINT* pts, int count) {
  return Draw(hdc, [&](Dc& dc) {
    if (!pts) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A single polygon is passed as a list of one; its count, negative values included, is checked
    // in PolygonsOn.
    INT c = count;
    return PolygonsOn(dc, pts, &c, 1);
  });
}

PLATFORM_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons) {
  return Draw(hdc, [&](Dc& dc) {
    if (!pts || !counts || polygons <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return PolygonsOn(dc, pts, counts, polygons);
  });
}

PLATFORM_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return Draw(hdc, [&](Dc& dc) {
    // The box is sorted and in surface pixels, right and bottom excluded. For corners (0,0) and
    // (10,10) without scaling, a thin pen draws on rows and columns 0 and 9 and the brush fills 1
    // to 8; without a pen the brush fills 0 to 8.
    RECT r = ToSurfaceRect(dc, left, top, right, bottom);
    auto pen = CurrentPen(dc);
    auto brush = CurrentBrush(dc);
    bool nullPen = !pen || pen->style == PS_NULL;
    int w = nullPen ? 0 : PenDeviceWidth(dc, *pen);
    if (nullPen) {
      // Without a pen the platform leaves the right and bottom lines out as well.
      if (brush) FillSurfaceRect(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, *brush);
      return TRUE;
    }
    if (pen->style == PS_INSIDEFRAME && w > 1) {
      // Geometric inside-frame pens stay within the rectangle.
      if (brush) FillSurfaceRect(dc, RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, *brush);
      Brush pb;
      pb.style = BS_SOLID;
      pb.color = PenColor(dc, *pen);
      // The four bars overlap at the corners, which does no harm because they are one solid colour
      // and ignore rop2. If the pen is wider than the box, the brush rectangle above comes out
      // inverted and is skipped.
      FillSurfaceRect(dc, RECT{r.left, r.top, r.right, r.top + w}, pb);
      FillSurfaceRect(dc, RECT{r.left, r.bottom - w, r.right, r.bottom}, pb);
      FillSurfaceRect(dc, RECT{r.left, r.top, r.left + w, r.bottom}, pb);
      FillSurfaceRect(dc, RECT{r.right - w, r.top, r.right, r.bottom}, pb);
      return TRUE;
    }
    // The interior is filled before the outline is stroked, so a wide pen centred on the edge
    // covers the part of the brush beneath it.
    if (brush) FillSurfaceRect(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, *brush);
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
    // The corner points use right - 1 and bottom - 1 because the stroke runs through the pixels
    // themselves, while the rectangle excludes those two edges.
    StrokePoints(dc, {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}},
                 true);
    return TRUE;
  });
}

namespace {

// Ellipse-based shapes: path in surface coordinates over the pixel centres of the box.
template <class PathFn>
BOOL CurvedShape(HDC hdc, int left, int top, int right, int bottom, bool fill, PathFn path) {
  // The path callback adds the outline to the cairo context, then the brush fills it and the pen
  // strokes over the fill. Curves take this route for every pen width, including one pixel.
  return Draw(hdc, [&](Dc& dc) {
    double l, t, r, b;
    ToSurface(dc, left, top, l, t);
    ToSurface(dc, right, bottom, r, b);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    cairo_t* cr = BeginDraw(dc);
    // Moves the box to pixel centres: for 0 to 10 the path spans 0.5 to 9.5, the centres of the
    // first and last pixel covered.
    path(dc, cr, l + 0.5, t + 0.5, r - 0.5, b - 0.5);
    if (fill) FillPathWithBrush(dc, cr);
    StrokePathWithPen(dc, cr);
    // Both the fill and the stroke preserve the path, so it has to be discarded before the context
    // is handed back.
    cairo_new_path(cr);
    EndDraw(dc, cr);
    return TRUE;
  });
}

void EllipsePath(cairo_t* cr, double l, double t, double r, double b) {
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // A box without width or height gives no path, so nothing is drawn. It also prevents a zero
  // scale, which would put the cairo context in an error state.
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The scale is undone before the caller strokes; otherwise the pen would be stretched along with
  // the circle.
  cairo_restore(cr);
  cairo_close_path(cr);
}

// Angle (y down, counter-clockwise on screen) of a point seen from the centre of the box.
double ScreenAngle(double cx, double cy, double x, double y) { return std::atan2(-(y - cy), x - cx); }

}  // namespace

PLATFORM_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return CurvedShape(hdc, left, top, right, bottom, true,
                     [](Dc&, cairo_t* cr, double l, double t, double r, double b) { EllipsePath(cr, l, t, r, b); });
}

PLATFORM_API BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return CurvedShape(hdc, left, top, right, bottom, true,
                     [&](Dc& dc, cairo_t* cr, double l, double t, double r, double b) {
                       // width and height are the diameters of the corner ellipse, hence the
                       // halving. The cap at half the box makes oversized corners meet in the
                       // middle and not overlap.
                       double rx = std::min(std::fabs(width * ScaleX(dc)) / 2, (r - l) / 2);
                       double ry = std::min(std::fabs(height * ScaleY(dc)) / 2, (b - t) / 2);
                       // With either radius at zero the corners are square, and the scale used for
                       // the arcs would be invalid.
                       if (rx <= 0 || ry <= 0) {
                         cairo_rectangle(cr, l, t, r - l, b - t);
                         return;
                       }
                       auto corner = [&](double cx, double cy, double a0) {
                         cairo_save(cr);
                         cairo_translate(cr, cx, cy);
                         cairo_scale(cr, rx, ry);
                         cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
                         cairo_restore(cr);
                       };
                       // Starts without a current point, so no stray line leads to the first arc.
                       // From there cairo joins each arc to the one before with a straight line,
                       // which forms the sides; the corners must therefore stay in this clockwise
                       // order from the upper right.
                       cairo_new_sub_path(cr);
                       corner(r - rx, t + ry, -M_PI / 2);
                       corner(r - rx, b - ry, 0);
                       corner(l + rx, b - ry, M_PI / 2);
                       corner(l + rx, t + ry, M_PI);
                       cairo_close_path(cr);
                     });
}

namespace {

// Shared by Arc and Pie. The pie flag adds the two radial lines and also turns on filling; a plain
// arc is stroked as an open curve.
BOOL ArcShape(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye, bool pie) {
  return CurvedShape(hdc, left, top, right, bottom, pie,
                     [&](Dc& dc, cairo_t* cr, double l, double t, double r, double b) {
                       double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
                       if (rx <= 0 || ry <= 0) return;
                       double sx, sy, ex, ey;
                       ToSurface(dc, xs, ys, sx, sy);
                       ToSurface(dc, xe, ye, ex, ey);
                       // Counter-clockwise on screen from the start radial to the end radial.
                       double a0 = ScreenAngle(cx, cy, sx, sy), a1 = ScreenAngle(cx, cy, ex, ey);
                       // Keeps the sweep positive. A start at the top (a quarter turn) and an end
                       // at the right (0) becomes an end of a full turn, so the arc covers three
                       // quarters by way of the left and bottom. Equal angles give the whole
                       // ellipse.
                       if (a1 <= a0) a1 += 2 * M_PI;
                       cairo_save(cr);
                       cairo_translate(cr, cx, cy);
                       cairo_scale(cr, rx, ry);
                       // Under the translation and scale in force, (0, 0) is the centre of the
                       // box. Starting there makes cairo draw the first radial to the arc's start,
                       // and closing the path draws the second one back.
                       if (pie) cairo_move_to(cr, 0, 0);
                       // cairo's angles run clockwise on screen: negate.
                       cairo_arc_negative(cr, 0, 0, 1, -a0, -a1);
                       if (pie) cairo_close_path(cr);
                       cairo_restore(cr);
                     });
}

}  // namespace

PLATFORM_API BOOL WINAPI Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return ArcShape(hdc, left, top, right, bottom, xs, ys, xe, ye, false);
}

PLATFORM_API BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return ArcShape(hdc, left, top, right, bottom, xs, ys, xe, ye, true);
}

// ----- rectangles -----

PLATFORM_API int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  auto b = BrushArg(brush);
  if (!rc || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Corners are sorted during conversion, so a rectangle given in reverse order is filled too.
  FillSurfaceRect(*dc, ToSurfaceRect(*dc, rc->left, rc->top, rc->right, rc->bottom), *b);
  return 1;
}

PLATFORM_API int WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  auto b = BrushArg(brush);
  if (!rc || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RECT r = ToSurfaceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  // An empty frame reports 0 without setting an error. It has to be caught, because the one-pixel
  // strips below would otherwise be drawn outside the rectangle.
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  // The strips are one surface pixel thick whatever the mapping mode. Corners are filled twice,
  // with the same result, because the brush is sampled by surface position.
  FillSurfaceRect(*dc, RECT{r.left, r.top, r.right, r.top + 1}, *b);
  FillSurfaceRect(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, *b);
  FillSurfaceRect(*dc, RECT{r.left, r.top, r.left + 1, r.bottom}, *b);
  FillSurfaceRect(*dc, RECT{r.right - 1, r.top, r.right, r.bottom}, *b);
  return 1;
}

PLATFORM_API BOOL WINAPI InvertRect(HDC hdc, const RECT* rc) {
  return Draw(hdc, [&](Dc& dc) {
    if (!rc) return FALSE;
    RECT r = ToSurfaceRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    // DSTINVERT depends on neither source nor pattern, so the selected brush is not consulted, and
    // a second call restores the picture.
    return Blit(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, 0, 0, 0, 0, DSTINVERT);
  });
}

// A dotted frame drawn with XOR, so drawing it twice removes it.
PLATFORM_API BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rc) {
  return Draw(hdc, [&](Dc& dc) {
    if (!rc) return FALSE;
    RECT r = ToSurfaceRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    PixelWriter w(dc);
    auto flip = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= dc.target->width || y >= dc.target->height || !w.Visible(x, y)) return;
      // The complement is masked to the colour bits, which equals XOR with white and is undone by
      // repeating it.
      w.Set(x, y, ~w.Get(x, y) & kWhite);
    };
    // The four loops flip the pixels whose distances from the left and the top add up to an even
    // number, so the dots stay in step around the corners. For a box of 6 by 5 the top and bottom
    // rows take x = 0, 2, 4 and the right column, x = 5, takes y = 1 and 3.
    for (int x = r.left; x < r.right; x += 2) flip(x, r.top);
    for (int x = r.left + ((r.bottom - 1 - r.top) & 1); x < r.right; x += 2)
      if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
    // The side columns leave out the top and bottom rows, and the checks in the other loops cover
    // boxes one pixel high or wide. A pixel flipped twice in one call would vanish from the frame.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) flip(r.left, y);
    for (int y = r.top + 2 - ((r.right - 1 - r.left) & 1); y < r.bottom - 1; y += 2)
      if (r.right - 1 > r.left && y > r.top) flip(r.right - 1, y);
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Refused before any line is painted, so the target and the caller's rectangle stay as they
  // were.
  if (flags & BF_DIAGONAL) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  RECT r = ToSurfaceRect(*dc, rc->left, rc->top, rc->right, rc->bottom);
  // Draws a one-pixel line along either the top and left or the bottom and right sides, limited to
  // the sides named in flags. Callers draw the top-left pair first, so the second colour wins at
  // the two corners the pairs share.
  auto line = [&](int colorIndex, bool topLeft) {
    COLORREF c = SysColor(colorIndex);
    if (topLeft) {
      if (flags & BF_TOP) FillSurfaceRectColor(*dc, RECT{r.left, r.top, r.right, r.top + 1}, c);
      if (flags & BF_LEFT) FillSurfaceRectColor(*dc, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
    } else {
      if (flags & BF_BOTTOM) FillSurfaceRectColor(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
      if (flags & BF_RIGHT) FillSurfaceRectColor(*dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
    }
  };
  // Moves inwards only on the sides that were asked for, so the next ring and the middle fill
  // reach right up to a side without an edge.
  auto shrink = [&] {
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  };
  if (flags & (BF_FLAT | BF_MONO)) {
    int c = (flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW;
    if (edge & BDR_OUTER) {
      line(c, true);
      line(c, false);
      shrink();
    }
    if (edge & BDR_INNER) {
      // A monochrome inner edge paints nothing, yet the rectangle still shrinks by its width.
      if (!(flags & BF_MONO)) {
        line(COLOR_3DFACE, true);
        line(COLOR_3DFACE, false);
      }
      shrink();
    }
    if (flags & BF_MIDDLE) FillSurfaceRectColor(*dc, r, SysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
  } else {
    // The outer ring is drawn first and the rectangle shrunk, so the inner ring falls just inside
    // it. A raised ring has its lighter colour at the top left; a sunken one has the two sides the
    // other way round.
    if (edge & BDR_OUTER) {
      bool raised = edge & BDR_RAISEDOUTER;
      line(raised ? COLOR_3DLIGHT : COLOR_3DSHADOW, true);
      line(raised ? COLOR_3DDKSHADOW : COLOR_3DHIGHLIGHT, false);
      shrink();
    }
    if (edge & BDR_INNER) {
      bool raised = edge & BDR_RAISEDINNER;
      line(raised ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW, true);
      line(raised ? COLOR_3DSHADOW : COLOR_3DLIGHT, false);
      shrink();
    }
    if (flags & BF_MIDDLE) FillSurfaceRectColor(*dc, r, SysColor(COLOR_3DFACE));
  }
  // Hands back what remains inside the edges. The origin is subtracted first because r is in
  // surface coordinates, and the result is then rounded to logical units. The corners were sorted
  // on the way in, so a reversed rectangle comes back in order.
  if (flags & BF_ADJUST) {
    double l, t, rr, b;
    DpToLpD(*dc, r.left - dc->origin.x, r.top - dc->origin.y, l, t);
    DpToLpD(*dc, r.right - dc->origin.x, r.bottom - dc->origin.y, rr, b);
    *rc = RECT{static_cast<LONG>(std::lround(l)), static_cast<LONG>(std::lround(t)), static_cast<LONG>(std::lround(rr)),
               static_cast<LONG>(std::lround(b))};
  }
  return TRUE;
}

// ----- blits -----

PLATFORM_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  return Draw(hdc, [&](Dc& dc) {
    // There is no source here, so an operation whose result depends on one is refused.
    if (RopUsesSource(rop)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    double x0, y0, x1, y1;
    ToSurface(dc, x, y, x0, y0);
    ToSurface(dc, x + w, y + h, x1, y1);
    int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    // The extents are differences of rounded corners, not rounded lengths, so rectangles that
    // share an edge meet without a gap or overlap at any scale. A negative extent keeps its sign
    // for Blit.
    return Blit(dc, ix0, iy0, static_cast<int>(std::lround(x1)) - ix0, static_cast<int>(std::lround(y1)) - iy0, nullptr,
                0, 0, 0, 0, rop);
  });
}

PLATFORM_API BOOL WINAPI StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs,
                                    DWORD rop) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdst);
  if (!dc) return FALSE;
  double x0, y0, x1, y1;
  ToSurface(*dc, x, y, x0, y0);
  ToSurface(*dc, x + w, y + h, x1, y1);
  int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
  int dw = static_cast<int>(std::lround(x1)) - ix0, dh = static_cast<int>(std::lround(y1)) - iy0;
  // Decided before the source handle is looked up, so operations such as PATCOPY or BLACKNESS
  // succeed with a null source DC.
  if (!RopUsesSource(rop)) return Blit(*dc, ix0, iy0, dw, dh, nullptr, 0, 0, 0, 0, rop);
  auto src = LookupDc(hsrc);
  if (!src) return FALSE;
  double sx0, sy0, sx1, sy1;
  ToSurface(*src, xs, ys, sx0, sy0);
  ToSurface(*src, xs + ws, ys + hs, sx1, sy1);
  // The destination bitmap is passed along so that a blit within one bitmap reads from a copy.
  // Source corners stay fractional and are resolved pixel by pixel in Blit.
  Source s = SourceFromDc(*src, dc->target.get(), sx0, sy0, sx1, sy1);
  return Blit(*dc, ix0, iy0, dw, dh, &s, sx0, sy0, sx1 - sx0, sy1 - sy0, rop);
}

PLATFORM_API BOOL WINAPI BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  // The same logical size is given for both sides, so two DCs with different scales still cause
  // stretching. The lock is taken inside StretchBlt.
  return StretchBlt(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

namespace {

// Decodes the whole DIB into s as packed 32-bit pixels. The DC supplies the palette that Parse
// receives along with usage. On failure it sets the last error, telling an unsupported format from
// bad arguments, and returns false before s is touched.
bool SourceFromDib(Dc& dc, const void* bits, const BITMAPINFO* bmi, UINT usage, Source& s) {
  auto pal = LookupAs<Palette>(dc.st.palette, Kind::Palette);
  DibFormat f;
  if (!bits || !f.Parse(bmi, usage, pal.get())) {
    SetLastError(f.unsupported ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
    return false;
  }
  s.width = f.width;
  s.height = f.height;
  s.px.resize(static_cast<size_t>(f.width) * f.height);
  for (int y = 0; y < f.height; ++y)
    f.ReadRow(f.Row(static_cast<const BYTE*>(bits), y), s.px.data() + static_cast<size_t>(y) * f.width);
  s.mono = false;  // a DIB's colours come from its own table
  return true;
}

}  // namespace

PLATFORM_API int WINAPI StretchDIBits(HDC hdc, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
                                      const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  Source s;
  if (!SourceFromDib(*dc, bits, bmi, usage, s)) return 0;
  // The source origin of a bottom-up DIB is its lower-left corner.
  bool topDown = bmi->bmiHeader.biSize != sizeof(BITMAPCOREHEADER) && bmi->bmiHeader.biHeight < 0;
  // Decoded rows count from the top, while ys in a bottom-up DIB counts from the bottom. With a
  // height of 100, ys = 0 and hs = 30, sampling starts at row 70 and takes the lowest 30 rows.
  double sy = topDown ? ys : s.height - ys - hs;
  double x0, y0, x1, y1;
  ToSurface(*dc, x, y, x0, y0);
  ToSurface(*dc, x + w, y + h, x1, y1);
  int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
  Blit(*dc, ix0, iy0, static_cast<int>(std::lround(x1)) - ix0, static_cast<int>(std::lround(y1)) - iy0, &s, xs, sy, ws,
       hs, rop);
  // The result is the requested number of source rows, whether or not clipping hid some of them.
  return std::abs(hs);
}

PLATFORM_API int WINAPI SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int xs, int ys, UINT start,
                                          UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  // Partial transfers that begin at a later scan line are refused; the rest is handed to
  // StretchDIBits with equal source and destination sizes.
  if (start != 0) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  (void)lines;
  return StretchDIBits(hdc, x, y, static_cast<int>(w), static_cast<int>(h), xs, ys, static_cast<int>(w),
                       static_cast<int>(h), bits, bmi, usage, SRCCOPY);
}

PLATFORM_API BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON hicon, int w, int h, UINT, HBRUSH, UINT flags) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  auto icon = LookupAs<Icon>(hicon, Kind::Icon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A zero size means 32 with DI_DEFAULTSIZE and the icon's own size without it. Width and height
  // are settled independently.
  if (w == 0) w = (flags & DI_DEFAULTSIZE) ? 32 : icon->width;
  if (h == 0) h = (flags & DI_DEFAULTSIZE) ? 32 : icon->height;
  // With neither the mask nor the image requested, both are drawn.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  // The mask: white keeps the background, black lets the image through. Its pixels are taken as
  // they are (black and white), not through the DC's colours.
  auto pixels = [](const Bitmap& b, int top, int height) {
    // The result keeps mono at false even for the mask, and that is what stops Blit from replacing
    // black and white with the DC's text and background colours.
    Source s;
    s.width = b.width;
    s.height = height;
    for (int yy = 0; yy < height; ++yy)
      for (int xx = 0; xx < b.width; ++xx) s.px.push_back(b.row(top + yy)[xx] & kWhite);
    return s;
  };
  double x0, y0, x1, y1;
  ToSurface(*dc, x, y, x0, y0);
  ToSurface(*dc, x + w, y + h, x1, y1);
  int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
  int dw = static_cast<int>(std::lround(x1)) - ix0, dh = static_cast<int>(std::lround(y1)) - iy0;
  // The mask must go first. Where it is black, AND clears the background and the XOR that follows
  // puts the image pixel there; where it is white, the background stays and a black image pixel
  // leaves it unchanged.
  if (flags & DI_MASK) {
    Source m = pixels(*icon->mask, 0, icon->height);
    Blit(*dc, ix0, iy0, dw, dh, &m, 0, 0, m.width, m.height, SRCAND);
  }
  if (flags & DI_IMAGE) {
    // An icon without a colour bitmap takes its image from the mask bitmap, whose second block of
    // icon->height rows holds it. Drawn without the mask there is no cleared background to combine
    // with, so the image is copied outright.
    Source c = icon->color ? pixels(*icon->color, 0, icon->height) : pixels(*icon->mask, icon->height, icon->height);
    Blit(*dc, ix0, iy0, dw, dh, &c, 0, 0, c.width, c.height, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) {
  // Zero sizes together with DI_DEFAULTSIZE make this a 32 by 32 logical unit icon, whatever size
  // its bitmaps have.
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
