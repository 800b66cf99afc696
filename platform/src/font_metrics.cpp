// Font metrics and glyph outlines: text metrics, the outline text metrics record, extents,
// character widths and GetGlyphOutlineW (metrics, native quadratic records, cubic records).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "font_internal.h"
#include "platform/font_control.h"

using namespace platform::gdi;

namespace {

// Answers the text-measuring calls from the realised font of a DC. Except for GetGlyphOutlineW,
// which repeats the steps because it fails with GDI_ERROR, the entry points reach WithFont, which
// takes the lock, finds the DC, realises its font and runs the measuring code. Widths are gathered
// in device pixels from RealFont::Advance; the extent and character-width calls convert them to
// logical units last, while ABC widths and outlines stay in pixels. Shapes come from
// RealFont::Outline and are measured with Bounds or serialised by OutlineRecords. Two process-wide
// settings can make GetCharABCWidthsW fail for large fonts or for one named face.
long Round(double v) { return std::lround(v); }

// Runs f on the DC's realised font under the lock.
template <class F>
auto WithFont(HDC hdc, F f) -> decltype(f(std::declval<Dc&>(), std::declval<RealFont&>())) {
  // Held until f returns, so f may use the DC and the shared FreeType face freely, and rf lives
  // only for this call.
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  // The empty value is the failure result of the callers: FALSE or 0.
  if (!dc) return {};
  RealFont rf;
  if (!Realize(*dc, rf)) return {};
  return f(*dc, rf);
}

int ToLogicalX(const Dc& dc, double v) { return static_cast<int>(Round(v / std::fabs(ScaleX(dc)))); }
int ToLogicalY(const Dc& dc, double v) { return static_cast<int>(Round(v / std::fabs(ScaleY(dc)))); }

// Each field is rounded by itself, so the sum can be off by one: at scale 2, ascent 15 and descent
// 5 become 8 and 3, while height 20 becomes 10.
TEXTMETRICW LogicalMetrics(const Dc& dc, const RealFont& rf) {
  TEXTMETRICW tm = rf.tm;
  if (dc.st.mapMode == MM_TEXT) return tm;
  tm.tmHeight = ToLogicalY(dc, tm.tmHeight);
  tm.tmAscent = ToLogicalY(dc, tm.tmAscent);
  tm.tmDescent = ToLogicalY(dc, tm.tmDescent);
  tm.tmInternalLeading = ToLogicalY(dc, tm.tmInternalLeading);
  tm.tmExternalLeading = ToLogicalY(dc, tm.tmExternalLeading);
  tm.tmAveCharWidth = ToLogicalX(dc, tm.tmAveCharWidth);
  tm.tmMaxCharWidth = ToLogicalX(dc, tm.tmMaxCharWidth);
  return tm;
}

// Device-pixel width of each character of a string (advance plus the DC's extra spacing).
std::vector<int> Advances(const Dc& dc, const RealFont& rf, LPCWSTR text, int count) {
  std::vector<int> v;
  // The spacing is in logical units; it is converted and rounded once, then added to every
  // character, the last one included.
  int extra = static_cast<int>(Round(dc.st.charExtra * std::fabs(ScaleX(dc))));
  // Each UTF-16 unit is measured alone, without kerning, so a surrogate pair counts as two
  // characters.
  for (int i = 0; i < count; ++i) v.push_back(rf.Advance(rf.Glyph(text[i])) + extra);
  return v;
}

// 16.16 fixed point, with the fraction always counted upwards from value: 1.5 gives value 1 and
// fract 0x8000, -0.25 gives value -1 and fract 0xC000.
FIXED ToFixed(double v) {
  LONG f = static_cast<LONG>(Round(v * 65536.0));
  FIXED r;
  r.fract = static_cast<WORD>(f & 0xFFFF);
  r.value = static_cast<SHORT>(f >> 16);
  return r;
}

// The inverse of ToFixed: value -1 with fract 0xC000 is -16384 / 65536 = -0.25.
double FromFixed(FIXED f) { return static_cast<double>((static_cast<LONG>(f.value) << 16) | f.fract) / 65536.0; }

// Serialises an outline as TTPOLYGONHEADER/TTPOLYCURVE records. Native: quadratic B-spline runs
// as the font holds them; cubic: every quadratic piece as a Bezier with two control points.
std::vector<BYTE> OutlineRecords(const GlyphOutline& o, bool cubic) {
  std::vector<BYTE> buf;
  auto put = [&buf](const void* p, size_t n) {
    auto* b = static_cast<const BYTE*>(p);
    buf.insert(buf.end(), b, b + n);
  };
  auto putPoint = [&](double x, double y) {
    POINTFX pt{ToFixed(x), ToFixed(y)};
    put(&pt, sizeof pt);
  };
  // Works on a copy, because the contour is reordered below and o must stay as it is.
  for (auto contour : o.contours) {
    // Start on a point on the curve (or on the midpoint of two control points).
    auto firstOn = std::find_if(contour.begin(), contour.end(), [](const OutlinePoint& p) { return p.on; });
    if (firstOn == contour.end()) {
      OutlinePoint mid{(contour[0].x + contour[1].x) / 2, (contour[0].y + contour[1].y) / 2, true};
      contour.insert(contour.begin(), mid);
    } else {
      // Keeps the cyclic order: off A, on B, off C becomes B, C, A.
      std::rotate(contour.begin(), firstOn, contour.end());
    }
    // Kept as an offset, not a pointer, because buf may move as it grows. The size is filled in
    // when the contour is complete.
    size_t headerAt = buf.size();
    TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, POINTFX{ToFixed(contour[0].x), ToFixed(contour[0].y)}};
    put(&h, sizeof h);
    size_t n = contour.size();
    // Points after the start, closing back onto the start when the contour ends off the curve.
    std::vector<OutlinePoint> rest(contour.begin() + 1, contour.end());
    // This also guarantees that a run of control points is followed by a point on the curve, which
    // lets the cubic branch read rest[i + 1]. A contour ending on the curve is left for the reader
    // to close with a line.
    if (!rest.empty() && !rest.back().on) rest.push_back(contour[0]);
    (void)n;
    size_t i = 0;
    OutlinePoint cur = contour[0];
    while (i < rest.size()) {
      size_t curveAt = buf.size();
      TTPOLYCURVE c{};
      // TTPOLYCURVE already contains one point; only type and count are written here, and putPoint
      // appends the points.
      put(&c, sizeof(TTPOLYCURVE) - sizeof(POINTFX));
      WORD count = 0, type;
      if (rest[i].on) {
        type = TT_PRIM_LINE;
        // Neighbouring points on the curve share one line record.
        while (i < rest.size() && rest[i].on) {
          putPoint(rest[i].x, rest[i].y);
          cur = rest[i];
          ++count;
          ++i;
        }
      } else if (!cubic) {
        // Control points up to and including the next point on the curve.
        type = TT_PRIM_QSPLINE;
        // Midpoints between control points stay implied in this format: off, off, on is written as
        // three points with count 3.
        while (i < rest.size() && !rest[i].on) {
          putPoint(rest[i].x, rest[i].y);
          ++count;
          ++i;
        }
        // The end point belongs to this record, so the next one starts after it.
        if (i < rest.size()) {
          putPoint(rest[i].x, rest[i].y);
          cur = rest[i];
          ++count;
          ++i;
        }
      } else {
        type = TT_PRIM_CSPLINE;
        while (i < rest.size() && !rest[i].on) {
          // One quadratic piece: control q, end at the next on-curve point or the midpoint.
          OutlinePoint q = rest[i];
          // Between two control points the curve passes through their midpoint: (0, 10) and (10,
          // 10) end this piece at (5, 10).
          OutlinePoint end = (i + 1 < rest.size() && !rest[i + 1].on)
                                 ? OutlinePoint{(q.x + rest[i + 1].x) / 2, (q.y + rest[i + 1].y) / 2, true}
                                 : rest[i + 1];
          // Raises the quadratic to an identical cubic, with control points two thirds of the way
          // from each end to q. From (0, 0) by (3, 3) to (6, 0) they are (2, 2) and (4, 2).
          putPoint(cur.x + 2.0 / 3.0 * (q.x - cur.x), cur.y + 2.0 / 3.0 * (q.y - cur.y));
          putPoint(end.x + 2.0 / 3.0 * (q.x - end.x), end.y + 2.0 / 3.0 * (q.y - end.y));
          putPoint(end.x, end.y);
          // Three points for each piece, so off, off, on gives two pieces and count 6.
          count += 3;
          cur = end;
          ++i;
          // A midpoint is not in rest, so only the control point was consumed and the run goes on;
          // a real end point is consumed as well and ends the run.
          if (i < rest.size() && rest[i].on) {
            ++i;  // the end point was this on-curve point
            break;
          }
        }
      }
      // The address is taken only now, after the last append of this record, so buf cannot move
      // under it.
      auto* cp = reinterpret_cast<TTPOLYCURVE*>(buf.data() + curveAt);
      cp->wType = type;
      cp->cpfx = count;
    }
    // Counts the header and its curve records, so a reader can step from one contour to the next.
    reinterpret_cast<TTPOLYGONHEADER*>(buf.data() + headerAt)->cb = static_cast<DWORD>(buf.size() - headerAt);
  }
  return buf;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  if (!tm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(hdc, [&](Dc& dc, RealFont& rf) -> BOOL {
    *tm = LogicalMetrics(dc, rf);
    return TRUE;
  });
}

// A null otm asks for the size in bytes. Otherwise the whole record is built in a local buffer and
// as much as fits is copied; a size below the fixed structure fails.
PLATFORM_API UINT WINAPI GetOutlineTextMetricsW(HDC hdc, UINT size, LPOUTLINETEXTMETRICW otm) {
  return WithFont(hdc, [&](Dc& dc, RealFont& rf) -> UINT {
    FT_Face ft = rf.ft;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HEAD));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    if (!os2 || !hhea || !head || !post) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    std::u16string family = rf.faceName;
    std::u16string style = rf.boldFile ? u"Bold" : u"Regular";
    std::u16string faceFull = rf.boldFile ? family + u" Bold" : family;
    // The order must match fields below.
    std::u16string strings[4] = {family, faceFull, style, faceFull};
    UINT need = sizeof(OUTLINETEXTMETRICW);
    // Room for each string with its terminator: regular Arial needs 6 + 6 + 8 + 6 = 26 characters,
    // 52 bytes after the structure.
    for (auto& s : strings) need += static_cast<UINT>((s.size() + 1) * sizeof(WCHAR));
    if (!otm) return need;
    if (size < sizeof(OUTLINETEXTMETRICW)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // The zero fill supplies the string terminators, which the copy loop below only steps over.
    std::vector<BYTE> buf(need, 0);
    auto* o = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
    // Pixels per font unit; the measures multiplied by it below come out in device pixels.
    double s = rf.scale;
    o->otmSize = need;
    o->otmTextMetrics = LogicalMetrics(dc, rf);
    o->otmFiller = 0;
    std::memcpy(&o->otmPanoseNumber, os2->panose, sizeof(PANOSE));
    o->otmfsSelection = (rf.lf.lfItalic ? 1u : 0u) | (rf.lf.lfUnderline ? 2u : 0u) | (rf.lf.lfStrikeOut ? 0x10u : 0u) |
                        (rf.boldFile || rf.simBold ? 0x20u : 0u);
    // Set only when neither italic (0x01) nor bold (0x20) is: a plain underlined font gives 0x02 |
    // 0x40 = 0x42.
    if (!(o->otmfsSelection & 0x21)) o->otmfsSelection |= 0x40;  // regular
    o->otmfsType = os2->fsType;
    o->otmsCharSlopeRise = hhea->caret_Slope_Rise;
    o->otmsCharSlopeRun = hhea->caret_Slope_Run;
    // From 16.16 degrees to tenths, using whole degrees: -11 becomes -110.
    o->otmItalicAngle = static_cast<int>((post->italicAngle >> 16) * 10);
    o->otmEMSquare = ft->units_per_EM;
    o->otmAscent = static_cast<int>(Round(os2->sTypoAscender * s));
    o->otmDescent = static_cast<int>(Round(os2->sTypoDescender * s));
    o->otmLineGap = static_cast<UINT>(Round(os2->sTypoLineGap * s));
    o->otmsCapEmHeight = static_cast<UINT>(Round(os2->sCapHeight * s));
    o->otmsXHeight = static_cast<UINT>(Round(os2->sxHeight * s));
    // The box of the face file in use: a simulated bold keeps the regular face's box.
    o->otmrcFontBox = RECT{static_cast<LONG>(Round(head->xMin * s)), static_cast<LONG>(Round(head->yMax * s)),
                           static_cast<LONG>(Round(head->xMax * s)), static_cast<LONG>(Round(head->yMin * s))};
    o->otmMacAscent = static_cast<int>(Round(hhea->Ascender * s));
    o->otmMacDescent = static_cast<int>(Round(hhea->Descender * s));
    o->otmMacLineGap = static_cast<UINT>(Round(hhea->Line_Gap * s));
    o->otmusMinimumPPEM = head->Lowest_Rec_PPEM;
    o->otmptSubscriptSize =
        POINT{static_cast<LONG>(Round(os2->ySubscriptXSize * s)), static_cast<LONG>(Round(os2->ySubscriptYSize * s))};
    o->otmptSubscriptOffset = POINT{static_cast<LONG>(Round(os2->ySubscriptXOffset * s)),
                                    static_cast<LONG>(Round(os2->ySubscriptYOffset * s))};
    o->otmptSuperscriptSize = POINT{static_cast<LONG>(Round(os2->ySuperscriptXSize * s)),
                                    static_cast<LONG>(Round(os2->ySuperscriptYSize * s))};
    o->otmptSuperscriptOffset = POINT{static_cast<LONG>(Round(os2->ySuperscriptXOffset * s)),
                                      static_cast<LONG>(Round(os2->ySuperscriptYOffset * s))};
    o->otmsStrikeoutSize = static_cast<UINT>(Round(os2->yStrikeoutSize * s));
    o->otmsStrikeoutPosition = static_cast<int>(Round(os2->yStrikeoutPosition * s));
    o->otmsUnderscoreSize = static_cast<int>(Round(post->underlineThickness * s));
    o->otmsUnderscorePosition = static_cast<int>(Round(post->underlinePosition * s));
    size_t at = sizeof(OUTLINETEXTMETRICW);
    // These fields receive byte offsets from the start of the record, not addresses, so they still
    // hold after the copy to otm. For Arial the second offset is 12 bytes after the first.
    PSTR* fields[4] = {&o->otmpFamilyName, &o->otmpFaceName, &o->otmpStyleName, &o->otmpFullName};
    for (int i = 0; i < 4; ++i) {
      *fields[i] = reinterpret_cast<PSTR>(static_cast<uintptr_t>(at));
      std::memcpy(buf.data() + at, strings[i].data(), strings[i].size() * sizeof(WCHAR));
      at += (strings[i].size() + 1) * sizeof(WCHAR);
    }
    UINT n = std::min(size, need);
    std::memcpy(otm, buf.data(), n);
    return n;
  });
}

// A count of zero is valid even with null text: the width is then 0 and the height still that of
// the font.
PLATFORM_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  if (!size || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(hdc, [&](Dc& dc, RealFont& rf) -> BOOL {
    int w = 0;
    for (int a : Advances(dc, rf, text, count)) w += a;
    // Converts the sum once so that rounding does not build up: three 5-pixel characters at scale
    // 2 give 15 / 2 = 8, not 3 * 3 = 9.
    size->cx = ToLogicalX(dc, w);
    size->cy = ToLogicalY(dc, rf.tm.tmHeight);
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}

// dx receives running widths from the start of the string, not single widths, and size covers the
// whole string whatever maxExtent is. fit and dx may be null.
PLATFORM_API BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                                               LPSIZE size) {
  if (!size || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(hdc, [&](Dc& dc, RealFont& rf) -> BOOL {
    int w = 0, fits = 0;
    auto adv = Advances(dc, rf, text, count);
    for (int i = 0; i < count; ++i) {
      w += adv[i];
      int lw = ToLogicalX(dc, w);
      if (dx) dx[i] = lw;
      // The loop goes on past the limit because dx and size need every character. With widths of
      // 5, 5 and 5 and a limit of 12, the prefixes are 5, 10 and 15, so two fit.
      if (maxExtent < 0 || lw <= maxExtent) fits = i + 1;
    }
    if (fit) *fit = maxExtent < 0 ? count : fits;
    size->cx = ToLogicalX(dc, w);
    size->cy = ToLogicalY(dc, rf.tm.tmHeight);
    return TRUE;
  });
}

namespace {
// Zero means no limit. Atomic because the setter writes it without taking a lock.
std::atomic<int> g_glyphWidthsHeightLimit{0};
// GetCharABCWidthsW takes this while it holds Lock(), so code holding this mutex must not take
// Lock().
std::mutex g_facesWithoutWidthsLock;
std::u16string g_faceWithoutWidths;  // folded to upper case; empty: none

// Folds only a to z, as the face lookup does; null gives an empty string.
std::u16string UpperFace(const char16_t* face) {
  std::u16string out;
  for (; face && *face; ++face) out += *face >= u'a' && *face <= u'z' ? static_cast<char16_t>(*face - 32) : *face;
  return out;
}
}  // namespace

// Zero or a negative number turns the limit off.
void platform::SetGlyphWidthsHeightLimit(int pixels) { g_glyphWidthsHeightLimit = pixels > 0 ? pixels : 0; }

// Holds one name at a time: a new call replaces the last, and null or an empty name clears it.
void platform::SetFaceWithoutGlyphWidths(const char16_t* face) {
  std::lock_guard<std::mutex> lock(g_facesWithoutWidthsLock);
  g_faceWithoutWidths = UpperFace(face);
}

// abc needs last - first + 1 entries. The refusals come before the loop, so abc is untouched when
// the call fails.
PLATFORM_API BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* abc) {
  if (!abc || last < first) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(hdc, [&](Dc&, RealFont& rf) -> BOOL {
    if (rf.face && rf.face->raster) {
      // As on the platform: raster fonts have no ABC widths.
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    {
      std::lock_guard<std::mutex> lock(g_facesWithoutWidthsLock);
      // Compares the resolved name, so an unknown face is matched under the name of its fallback.
      if (!g_faceWithoutWidths.empty() && UpperFace(rf.faceName.c_str()) == g_faceWithoutWidths) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
      }
    }
    // Measured against the em size, not the cell height: a limit of 100 passes 100 pixels per em
    // and refuses 101.
    if (const int limit = g_glyphWidthsHeightLimit; limit > 0 && rf.ppem > limit) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    for (UINT ch = first; ch <= last; ++ch) {
      UINT glyph = rf.Glyph(ch);
      int adv = rf.Advance(glyph);
      GlyphOutline o;
      ABC& r = abc[ch - first];
      if (!rf.Outline(glyph, false, o) || o.Empty()) {
        // Blank glyphs: a one-pixel black box at the origin, as the platform reports them.
        r.abcA = 0;
        r.abcB = 1;
        // Keeps A + B + C equal to the advance: 0 + 1 + (adv - 1).
        r.abcC = adv - 1;
        continue;
      }
      double xmin, ymin, xmax, ymax;
      o.Bounds(xmin, ymin, xmax, ymax);
      // Widens the box to whole pixels: from 0.6 to 7.2 gives a = 0 and right = 8. A glyph
      // reaching left of its origin gets a negative A.
      int a = static_cast<int>(std::floor(xmin)), right = static_cast<int>(std::ceil(xmax));
      r.abcA = a;
      r.abcB = static_cast<UINT>(std::max(1, right - a));
      // The remainder, so the three add up to the advance exactly; with advance 9 in that example
      // C is 1. It is negative when the glyph reaches past its advance.
      r.abcC = adv - a - static_cast<int>(r.abcB);
    }
    return TRUE;
  });
}

// Each width is converted by itself and leaves out the DC's extra spacing, so their sum can differ
// from the text extent.
PLATFORM_API BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
  if (!widths || last < first) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(hdc, [&](Dc& dc, RealFont& rf) -> BOOL {
    for (UINT ch = first; ch <= last; ++ch) widths[ch - first] = ToLogicalX(dc, rf.Advance(rf.Glyph(ch)));
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32W(hdc, first, last, widths);
}

PLATFORM_API DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size, LPVOID buffer,
                                           const MAT2* mat) {
  if (!gm || !mat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  // These two bits only modify the format. Outline loads glyphs unhinted in any case, so
  // GGO_UNHINTED changes nothing.
  UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
  if (kind != GGO_METRICS && kind != GGO_NATIVE && kind != GGO_BEZIER) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return GDI_ERROR;
  }
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return GDI_ERROR;
  RealFont rf;
  if (!Realize(*dc, rf)) return GDI_ERROR;
  // With GGO_GLYPH_INDEX, ch is already a glyph index and must not go through the character map.
  UINT glyph = (format & GGO_GLYPH_INDEX) ? ch : rf.Glyph(ch);
  GlyphOutline o;
  if (!rf.Outline(glyph, true, o)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  // The caller's matrix applies after the font's own rotation: x' = x m11 + y m21, y' = x m12 + y m22.
  double m11 = FromFixed(mat->eM11), m12 = FromFixed(mat->eM12), m21 = FromFixed(mat->eM21), m22 = FromFixed(mat->eM22);
  // The exact comparison works because 0 and 1 have exact 16.16 values.
  bool identity = m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1;
  if (!identity)
    for (auto& c : o.contours)
      for (auto& p : c) {
        // Both results are computed before either is stored, since y still needs the old x.
        double x = p.x * m11 + p.y * m21, y = p.x * m12 + p.y * m22;
        p.x = x;
        p.y = y;
      }
  int adv = rf.Advance(glyph);
  // The advance runs along the turned baseline: 10 pixels at 90 degrees become (0, 10), to which
  // the caller's matrix is then applied.
  double incX = adv * rf.cosA, incY = adv * rf.sinA;
  *gm = GLYPHMETRICS{};
  gm->gmCellIncX = static_cast<SHORT>(Round(incX * m11 + incY * m21));
  gm->gmCellIncY = static_cast<SHORT>(Round(incX * m12 + incY * m22));
  if (o.Empty()) {
    gm->gmBlackBoxX = 1;
    gm->gmBlackBoxY = 1;
    gm->gmptGlyphOrigin = POINT{0, 0};
  } else {
    double xmin, ymin, xmax, ymax;
    o.Bounds(xmin, ymin, xmax, ymax);
    LONG l = static_cast<LONG>(std::floor(xmin)), r = static_cast<LONG>(std::ceil(xmax));
    // y points up and the origin is the upper left corner, hence t. From -2.3 to 9.1 gives b = -3,
    // t = 10 and a height of 13.
    LONG b = static_cast<LONG>(std::floor(ymin)), t = static_cast<LONG>(std::ceil(ymax));
    gm->gmBlackBoxX = static_cast<UINT>(std::max<LONG>(1, r - l));
    gm->gmBlackBoxY = static_cast<UINT>(std::max<LONG>(1, t - b));
    gm->gmptGlyphOrigin = POINT{l, t};
  }
  if (kind == GGO_METRICS) return 1;
  std::vector<BYTE> records = OutlineRecords(o, kind == GGO_BEZIER);
  DWORD need = static_cast<DWORD>(records.size());
  // A null buffer or zero size asks for the bytes needed; for a blank glyph that is 0.
  if (!buffer || size == 0) return need;
  // Nothing is copied in part, though gm has been filled by now.
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return GDI_ERROR;
  }
  std::memcpy(buffer, records.data(), need);
  return need;
}
