// Text output: TextOutW, ExtTextOutW and DrawTextW. Glyphs are the same outlines that
// GetGlyphOutlineW returns, filled by cairo (greyscale antialiasing, none on monochrome bitmaps).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "font_internal.h"

namespace platform::gdi {

namespace {

// Each contour is a closed quadratic outline in which two neighbouring off-curve points imply an
// on-curve point halfway between them. The contour is taken by value because the loop reorders and
// extends it. Nothing is filled here, so a caller can gather many glyphs into one path.
void AddOutlinePath(cairo_t* cr, const GlyphOutline& o, double ox, double oy) {
  // Points are y up around the glyph origin; the surface is y down.
  auto X = [&](double x) { return ox + x; };
  auto Y = [&](double y) { return oy - y; };
  for (auto contour : o.contours) {
    auto firstOn = std::find_if(contour.begin(), contour.end(), [](const OutlinePoint& p) { return p.on; });
    if (firstOn == contour.end()) {
      contour.insert(contour.begin(),
                     OutlinePoint{(contour[0].x + contour[1].x) / 2, (contour[0].y + contour[1].y) / 2, true});
    } else {
      // The contour is closed, so starting at a different point leaves its shape unchanged, and
      // cairo_move_to needs a point on the curve.
      std::rotate(contour.begin(), firstOn, contour.end());
    }
    // Repeating the start point gives a trailing off-curve point something to end on. The last
    // element is therefore on the curve, and i + 1 stays in range whenever p is off the curve.
    contour.push_back(contour[0]);
    OutlinePoint cur = contour[0];
    cairo_move_to(cr, X(cur.x), Y(cur.y));
    for (size_t i = 1; i < contour.size(); ++i) {
      const auto& p = contour[i];
      if (p.on) {
        cairo_line_to(cr, X(p.x), Y(p.y));
        cur = p;
        continue;
      }
      const auto& nx = contour[i + 1 < contour.size() ? i + 1 : 0];
      OutlinePoint end = nx.on ? nx : OutlinePoint{(p.x + nx.x) / 2, (p.y + nx.y) / 2, true};
      // Cairo has only cubic curves, so the quadratic is raised by a degree: each control point
      // lies two thirds of the way from an end to p. From (0,0) through p (3,3) to (6,0), the
      // controls are (2,2) and (4,2).
      double c1x = cur.x + 2.0 / 3.0 * (p.x - cur.x), c1y = cur.y + 2.0 / 3.0 * (p.y - cur.y);
      double c2x = end.x + 2.0 / 3.0 * (p.x - end.x), c2y = end.y + 2.0 / 3.0 * (p.y - end.y);
      cairo_curve_to(cr, X(c1x), Y(c1y), X(c2x), Y(c2y), X(end.x), Y(end.y));
      cur = end;
      // An on-curve nx has been used up as the end point. An off-curve nx must stay, because it is
      // the control point of the next curve.
      if (nx.on) ++i;
    }
    cairo_close_path(cr);
  }
}

void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// A quadrilateral along the baseline: from distance a to b along it, from d0 to d1 below it.
void BaselineBox(cairo_t* cr, double ox, double oy, double ux, double uy, double a, double b, double d0, double d1) {
  // Horizontal text has u = (1,0) and v = (0,1). Text running straight up has u = (0,-1) and v =
  // (1,0), so "down" points right. Negative d0 or d1 lie above the baseline.
  double vx = -uy, vy = ux;  // "down" from the baseline in surface coordinates
  cairo_move_to(cr, ox + ux * a + vx * d0, oy + uy * a + vy * d0);
  cairo_line_to(cr, ox + ux * b + vx * d0, oy + uy * b + vy * d0);
  cairo_line_to(cr, ox + ux * b + vx * d1, oy + uy * b + vy * d1);
  cairo_line_to(cr, ox + ux * a + vx * d1, oy + uy * a + vy * d1);
  cairo_close_path(cr);
}

}  // namespace

// Draws a run of glyphs with the baseline starting at (ox, oy) in surface coordinates.
// advances are device pixels per character.
void DrawGlyphRun(Dc& dc, const RealFont& rf, double ox, double oy, const char16_t* text, int count,
                  const std::vector<int>& advances, const RECT* clip, bool opaque) {
  // The sine is negated because font angles turn with y up while surface y grows downwards.
  double ux = rf.cosA, uy = -rf.sinA;  // baseline direction on the surface
  double total = 0;
  for (int a : advances) total += a;
  cairo_t* cr = BeginDraw(dc);
  // The clip is set before anything is painted, so it limits the background, the glyphs and both
  // lines alike.
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(cr);
  }
  if (opaque) {
    // The background strip covers the sum of the advances, from the ascent above the baseline
    // (hence the minus) to the descent below. It has to be filled before the glyphs or it would
    // cover them.
    BaselineBox(cr, ox, oy, ux, uy, 0, total, -rf.tm.tmAscent, rf.tm.tmDescent);
    SetColor(cr, dc.st.bkColor);
    cairo_fill(cr);
  }
  cairo_set_antialias(cr, dc.target->mono ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  double pen = 0;
  for (int i = 0; i < count; ++i) {
    GlyphOutline o;
    // A glyph without an outline, such as a space, adds no path, but the pen still moves on by its
    // advance. advances must hold at least count entries.
    if (rf.Outline(rf.Glyph(text[i]), true, o) && !o.Empty()) AddOutlinePath(cr, o, ox + ux * pen, oy + uy * pen);
    pen += advances[i];
  }
  SetColor(cr, dc.st.textColor);
  // All glyphs are filled as one path. The winding rule keeps overlapping glyphs of the same
  // direction solid, where even-odd would punch holes in the overlap.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Line thickness grows with the font size but stays at least one pixel: 14 ppem gives 1, 28
  // gives 2. Both lines reuse the text colour set above.
  double line = std::max(1.0, std::round(rf.ppem / 14.0));
  if (rf.lf.lfUnderline) {
    double d = std::max(1.0, std::round(rf.tm.tmDescent / 2.0));
    BaselineBox(cr, ox, oy, ux, uy, 0, total, d, d + line);
    cairo_fill(cr);
  }
  if (rf.lf.lfStrikeOut) {
    // Negative means above the baseline: an ascent of 15 puts the strike-out 5 pixels up.
    double d = -std::round(rf.tm.tmAscent / 3.0);
    BaselineBox(cr, ox, oy, ux, uy, 0, total, d, d + line);
    cairo_fill(cr);
  }
  EndDraw(dc, cr);
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

// Maps two opposite corners and sorts them again, because a mapping with a flipped axis swaps left
// with right or top with bottom. Adding the origin turns device coordinates into surface
// coordinates.
RECT SurfaceRectOf(const Dc& dc, const RECT& r) {
  POINT a = LpToDpPt(dc, r.left, r.top), b = LpToDpPt(dc, r.right, r.bottom);
  return RECT{std::min(a.x, b.x) + dc.origin.x, std::min(a.y, b.y) + dc.origin.y, std::max(a.x, b.x) + dc.origin.x,
              std::max(a.y, b.y) + dc.origin.y};
}

// Works out the advances and the start of the baseline from the alignment flags, then leaves the
// painting to DrawGlyphRun. The ExtTextOutW entry point takes the lock before calling it.
BOOL TextOutOn(Dc& dc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx) {
  if (count > 0 && !text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (options & (ETO_GLYPH_INDEX | ETO_PDY)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  RealFont rf;
  if (!Realize(dc, rf)) return FALSE;
  RECT box{};
  if (rc) box = SurfaceRectOf(dc, *rc);
  // This comes before the check for an empty string, so a call with no text still fills the
  // rectangle.
  if (rc && (options & ETO_OPAQUE)) FillSurfaceRectColor(dc, box, dc.st.bkColor);
  if (count == 0) return TRUE;
  std::vector<int> adv;
  // Advances are in device pixels, so the logical spacing is scaled by the absolute value, which a
  // mirrored axis cannot turn negative. Spacing given in dx replaces both the font advance and
  // this extra.
  int extra = static_cast<int>(std::lround(dc.st.charExtra * std::fabs(ScaleX(dc))));
  for (UINT i = 0; i < count; ++i)
    adv.push_back(dx ? static_cast<int>(std::lround(dx[i] * std::fabs(ScaleX(dc))))
                     : rf.Advance(rf.Glyph(text[i])) + extra);
  double total = 0;
  for (int a : adv) total += a;
  UINT align = dc.st.textAlign;
  // With TA_UPDATECP the x and y arguments are ignored and the stored current position is the
  // reference point.
  POINT ref = (align & TA_UPDATECP) ? dc.st.cur : POINT{x, y};
  double sx, sy;
  LpToDp(dc, ref.x, ref.y, sx, sy);
  sx += dc.origin.x;
  sy += dc.origin.y;
  double ux = rf.cosA, uy = -rf.sinA, vx = -uy, vy = ux;
  double along = 0;
  // TA_CENTER contains the TA_RIGHT bit, so the whole mask is compared first; testing TA_RIGHT
  // first would treat centred text as right-aligned. TA_BASELINE and TA_BOTTOM below overlap in
  // the same way.
  if ((align & TA_CENTER) == TA_CENTER)
    along = -total / 2;
  else if (align & TA_RIGHT)
    along = -total;
  double down = 0;  // from the reference point to the baseline, along "down"
  if ((align & TA_BASELINE) == TA_BASELINE)
    down = 0;
  else if (align & TA_BOTTOM)
    down = -rf.tm.tmDescent;
  else
    down = rf.tm.tmAscent;
  // For horizontal, centred, top-aligned text with total 40 and ascent 12, the baseline starts at
  // (sx - 20, sy + 12). Using both vectors keeps the alignment correct for rotated text.
  double ox = sx + ux * along + vx * down, oy = sy + uy * along + vy * down;
  DrawGlyphRun(dc, rf, ox, oy, text, static_cast<int>(count), adv, (rc && (options & ETO_CLIPPED)) ? &box : nullptr,
               dc.st.bkMode == OPAQUE);
  if (align & TA_UPDATECP) {
    // The current position moves to the end of the text (the start, when aligned right).
    double lx, ly;
    // Left-aligned text moves the position forward by total, right-aligned text moves it back by
    // total, and centred text leaves it where it was.
    double endAlong = (align & TA_RIGHT) && (align & TA_CENTER) != TA_CENTER ? -total : total;
    if ((align & TA_CENTER) == TA_CENTER) endAlong = 0;
    // The surface origin was added to sx and sy earlier, so it is taken off again before
    // converting back to logical units.
    DpToLpD(dc, sx - dc.origin.x + ux * endAlong, sy - dc.origin.y + uy * endAlong, lx, ly);
    dc.st.cur = POINT{static_cast<LONG>(std::lround(lx)), static_cast<LONG>(std::lround(ly))};
  }
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count,
                                     const INT* dx) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  return TextOutOn(*dc, x, y, options, rc, text, count, dx);
}

PLATFORM_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  // A negative count has to be refused before the cast to UINT, which would turn it into a huge
  // length.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// ----- DrawTextW -----

namespace {

struct TextLine {
  std::u16string text;
  int prefixAt = -1;  // index of the character to underline
};

// Measures in device pixels. It keeps a reference to the font, which must outlive it, and tabWidth
// must be above zero because Width divides by it.
struct Measurer {
  const RealFont& rf;
  int tabWidth;
  int Width(const std::u16string& s, bool expandTabs) const {
    int w = 0;
    for (char16_t c : s) {
      if (c == u'\t' && expandTabs) {
        // Moves to the next stop strictly after w: with stops every 40, both 40 and 50 go to 80.
        // DrawTextOn uses the same rule for its advances, so measured and drawn widths agree.
        w = (w / tabWidth + 1) * tabWidth;
        continue;
      }
      w += rf.Advance(rf.Glyph(c));
    }
    return w;
  }
};

// Removes the mnemonic marks: "&x" underlines x, "&&" is one "&".
TextLine StripPrefix(const std::u16string& s, UINT format) {
  TextLine l;
  if (format & DT_NOPREFIX) {
    l.text = s;
    return l;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      // The index refers to the stripped text: "Sa&ve" becomes "Save" with prefixAt 2. If there
      // are several marks, the last one wins.
      if (s[i + 1] != u'&') l.prefixAt = static_cast<int>(l.text.size());
      l.text += s[i + 1];
      ++i;
      continue;
    }
    // Reached only by an "&" at the very end, which has nothing to mark and is dropped.
    if (s[i] == u'&') continue;
    l.text += s[i];
  }
  return l;
}

// Shortens a line to fit the width with "..." at its end or in the middle of a path.
void Ellipsize(TextLine& l, const Measurer& m, int width, UINT format, bool tabs) {
  if (m.Width(l.text, tabs) <= width) return;
  const std::u16string dots = u"...";
  if (format & DT_PATH_ELLIPSIS) {
    size_t slash = l.text.find_last_of(u"\\/");
    if (slash != std::u16string::npos && slash > 0) {
      // The tail keeps its slash and stays whole; only the head is shortened, from its end.
      std::u16string head = l.text.substr(0, slash), tail = l.text.substr(slash);
      while (!head.empty() && m.Width(head + dots + tail, tabs) > width) head.pop_back();
      // An empty head counts as success only if the dots and tail fit by themselves. Otherwise the
      // path falls through to trimming at the end.
      if (!head.empty() || m.Width(dots + tail, tabs) <= width) {
        l.text = head + dots + tail;
        l.prefixAt = -1;
        return;
      }
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    std::u16string t = l.text;
    while (!t.empty() && m.Width(t + dots, tabs) > width) t.pop_back();
    // The underline is dropped when its character was trimmed away, so it cannot land on the dots.
    // If nothing fits, t is empty and the dots alone remain, even if too wide.
    if (l.prefixAt >= static_cast<int>(t.size())) l.prefixAt = -1;
    l.text = t + dots;
  }
}

// Splits at line breaks, strips prefixes, wraps words, then applies ellipses. Prefixes go before
// measuring so that the marks take up no width.
std::vector<TextLine> LayOut(const std::u16string& all, UINT format, const Measurer& m, int width) {
  std::vector<std::u16string> raw;
  bool tabs = format & DT_EXPANDTABS;
  if (format & DT_SINGLELINE) {
    std::u16string s;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') s += c;
    raw.push_back(s);
  } else {
    std::u16string cur;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == u'\r' || all[i] == u'\n') {
        raw.push_back(cur);
        cur.clear();
        // A "\r\n" pair counts as one break, while a lone "\r" or "\n" also ends a line.
        if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
        continue;
      }
      cur += all[i];
    }
    // Added even when empty, so the result has at least one line, and text ending in a break gets
    // an empty last line.
    raw.push_back(cur);
  }
  std::vector<TextLine> lines;
  for (auto& r : raw) {
    TextLine l = StripPrefix(r, format);
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || m.Width(l.text, tabs) <= width) {
      lines.push_back(l);
      continue;
    }
    // Break between words; a word wider than the line stays whole on a line of its own.
    const std::u16string& t = l.text;
    size_t start = 0;
    while (start < t.size()) {
      size_t end = start, lastBreak = std::u16string::npos;
      while (end < t.size()) {
        if (t[end] == u' ') lastBreak = end;
        // Requiring end > start puts at least one character on each line, so the loop advances
        // however narrow the width. A space that itself overflows has already been recorded as a
        // break.
        if (m.Width(t.substr(start, end - start + 1), tabs) > width && end > start) break;
        ++end;
      }
      size_t cut = end;
      // With characters 10 wide and a width of 80, "one two three" overflows at the "t" of
      // "three". The cut goes back to the space at 7, giving "one two" and then "three".
      if (end < t.size() && lastBreak != std::u16string::npos && lastBreak > start) cut = lastBreak;
      if (end < t.size() && (lastBreak == std::u16string::npos || lastBreak <= start)) {
        // No space inside: run on to the end of the word.
        while (cut < t.size() && t[cut] != u' ') ++cut;
      }
      TextLine part;
      part.text = t.substr(start, cut - start);
      // The underline belongs to the one part that contains its character, and its index is
      // rebased to that part's start.
      if (l.prefixAt >= static_cast<int>(start) && l.prefixAt < static_cast<int>(cut))
        part.prefixAt = l.prefixAt - static_cast<int>(start);
      lines.push_back(part);
      // Spaces at the break are skipped, so they neither widen this line nor indent the next one.
      start = cut;
      while (start < t.size() && t[start] == u' ') ++start;
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
    for (auto& l : lines) Ellipsize(l, m, width, format, tabs);
  return lines;
}

// Lays out and measures in device pixels, then either updates rc (DT_CALCRECT) or paints. The
// returned height is converted back to logical units; 0 signals failure.
int DrawTextOn(Dc& dc, LPCWSTR text, int count, LPRECT rc, UINT format, int tabChars) {
  if (!text || !rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  RealFont rf;
  if (!Realize(dc, rf)) return 0;
  RECT box = SurfaceRectOf(dc, *rc);
  // Stops are counted in average character widths, eight by default: a width of 6 gives a stop
  // every 48 pixels. The lower bounds keep the divisor above zero.
  int tab = std::max(1, (tabChars > 0 ? tabChars : 8) * std::max(1, static_cast<int>(rf.tm.tmAveCharWidth)));
  Measurer m{rf, tab};
  bool tabs = format & DT_EXPANDTABS;
  int width = box.right - box.left;
  auto lines = LayOut(std::u16string(text, text + count), format, m, width);
  int lineH = rf.tm.tmHeight + ((format & DT_EXTERNALLEADING) ? rf.tm.tmExternalLeading : 0);
  int total = lineH * static_cast<int>(lines.size());
  int maxW = 0;
  for (auto& l : lines) maxW = std::max(maxW, m.Width(l.text, tabs));
  double sy = std::fabs(ScaleY(dc)), sx = std::fabs(ScaleX(dc));
  if (format & DT_CALCRECT) {
    // The rectangle that holds the text: width of the longest line, height of all lines.
    int lw = static_cast<int>(std::lround(maxW / sx)), lh = static_cast<int>(std::lround(total / sy));
    // The new rectangle keeps the edge or centre that the alignment refers to: 0 to 100 with a
    // centred width of 40 becomes 30 to 70.
    if (format & DT_CENTER) {
      int mid = (rc->left + rc->right) / 2;
      rc->left = mid - lw / 2;
      rc->right = rc->left + lw;
    } else if (format & DT_RIGHT) {
      rc->left = rc->right - lw;
    } else {
      rc->right = rc->left + lw;
    }
    // When logical y grows upwards, the bottom edge has a smaller value than the top, so the
    // height is subtracted.
    rc->bottom = rc->top + (ScaleY(dc) < 0 ? -lh : lh);
    return static_cast<int>(std::lround(total / sy));
  }
  int top = box.top;
  // Vertical alignment applies to single-line text only; otherwise lines start at the top of the
  // box.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = box.top + (box.bottom - box.top - lineH) / 2;
    else if (format & DT_BOTTOM)
      top = box.bottom - lineH;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &box;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    int lw = m.Width(l.text, tabs);
    int left = box.left;
    if (format & DT_CENTER)
      left = box.left + (width - lw) / 2;
    else if (format & DT_RIGHT)
      left = box.right - lw;
    int baseline = top + static_cast<int>(i) * lineH + rf.tm.tmAscent;
    // Advances with tabs expanded into the character before the next stop.
    std::u16string shown;
    std::vector<int> adv;
    int pos = 0;
    std::vector<int> xAt;
    for (char16_t c : l.text) {
      xAt.push_back(pos);
      int a;
      if (c == u'\t' && tabs) {
        // At position 50 with stops every 48, the advance is 46, which reaches 96. The tab is
        // drawn as a space so that no glyph for the control character appears.
        a = (pos / tab + 1) * tab - pos;
        c = u' ';
      } else {
        a = rf.Advance(rf.Glyph(c));
      }
      shown += c;
      adv.push_back(a);
      pos += a;
    }
    // DT_PREFIXONLY skips the glyphs but still draws the underline below, whereas DT_HIDEPREFIX
    // does the reverse.
    if (!(format & DT_PREFIXONLY))
      DrawGlyphRun(dc, rf, left, baseline, shown.data(), static_cast<int>(shown.size()), adv, clip,
                   dc.st.bkMode == OPAQUE);
    if (l.prefixAt >= 0 && l.prefixAt < static_cast<int>(adv.size()) && !(format & DT_HIDEPREFIX)) {
      RECT u{left + xAt[l.prefixAt], baseline + 1, left + xAt[l.prefixAt] + adv[l.prefixAt], baseline + 2};
      // The underline does not go through DrawGlyphRun and its clip, so it is trimmed by hand. If
      // its single row lies outside vertically, the rectangle is made empty and skipped.
      if (clip) {
        u.left = std::max(u.left, clip->left);
        u.right = std::min(u.right, clip->right);
        if (u.top < clip->top || u.bottom > clip->bottom) u.right = u.left;
      }
      if (u.right > u.left) FillSurfaceRectColor(dc, u, dc.st.textColor);
    }
  }
  int height = total;
  // The height then runs from the top of the box to the bottom of the text: a 20-pixel line
  // centred in 100 gives 40 + 20 = 60.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) height = top - box.top + lineH;
  return static_cast<int>(std::lround(height / sy));
}

}  // namespace

PLATFORM_API int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  int tabChars = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 0;
  // With DT_TABSTOP, bits 8 to 15 carry the tab length. They overlap flags such as DT_NOCLIP and
  // DT_CALCRECT, so they are cleared once read or the length would switch those on.
  if (format & DT_TABSTOP) format &= ~0xFF00u;
  if (format & DT_MODIFYSTRING) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  return DrawTextOn(*dc, text, count, rc, format, tabChars);
}

// Here the tab length comes from params, so bits 8 to 15 of format keep their meaning as flags. A
// missing params or a zero length gives the default of eight. Non-zero margins are refused rather
// than ignored.
PLATFORM_API int WINAPI DrawTextExW(HDC hdc, LPWSTR text, int count, LPRECT rc, UINT format, DRAWTEXTPARAMS* params) {
  if (params && (params->iLeftMargin || params->iRightMargin)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  if (format & DT_MODIFYSTRING) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  int r = DrawTextOn(*dc, text, count, rc, format, params ? params->iTabLength : 0);
  if (params) params->uiLengthDrawn = static_cast<UINT>(count < 0 ? 0 : count);
  return r;
}
