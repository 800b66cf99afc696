// The watermark's fill pattern and its text as outline paths.
#include "watermark_text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "font_lookup.h"
#include "injection_dispatch.h"
#include "oem_pdev.h"
#include "page_placement.h"
#include "ps_emit.h"

namespace {

// The watermark pattern procedure: SetPt red green blue background mask width height makes the current
// colour a tiling pattern of the 8 x 8 mask in that colour.
const char* const kSetPt[] = {
    "/SetPt{/ph ~ d/pw ~ d/ps ~ d/bBkGrnd ~ d/blue ~ d/green ~ d/red ~ d/paintproc{\r\n",
    "red green blue setrgbcolor 32 32 +S bBkGrnd{8 8}{32 32}? T [8 0 0 -8 0 8] {ps}\r\n",
    "imagemask}d/pd 20 dict d pd `/PaintType 1 d/PatternType 1 d/TilingType 1 d\r\n",
    "/BBox [0 0 pw ph] d/XStep pw d/YStep ph d/PaintProc{` paintproc E}bd E\r\n",
    "pd [-1 0 0 1 0 0] makepattern setpattern}d\r\n",
};

// Cosine and sine of the whole degrees -180 .. 179 in millionths.
struct TrigTable {
  // Angle a is stored at index a + 180, so 90 degrees is at 270.
  int32_t cosine[360];
  int32_t sine[360];
  TrigTable() {
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i < 360; ++i) {
      const double radians = (i - 180) * kPi / 180.0;
      cosine[i] = static_cast<int32_t>(std::lround(std::cos(radians) * 1000000.0));
      sine[i] = static_cast<int32_t>(std::lround(std::sin(radians) * 1000000.0));
    }
  }
};

// The table is built on the first call, and the language makes that first call safe between
// threads.
const TrigTable& Trig() {
  static const TrigTable table;
  return table;
}

// The factors of an angle in ten-thousandths (the table's millionths divided by 100, truncated).
void Factors(int angle, int64_t* c, int64_t* s) {
  // Normalising first keeps the index within 0 to 359. For 45 degrees it is 225, and 707107
  // becomes the factor 7071.
  const int index = NormalizeWatermarkAngle(angle) + 180;
  *c = Trig().cosine[index] / 100;
  *s = Trig().sine[index] / 100;
}

// Text longer than the buffer is cut off, so a caller's format must stay within kPsLineBuffer.
void Line(PsLines& out, const char* format, ...) {
  char text[kPsLineBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  out.emplace_back(text);
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A FIXED coordinate's integer word (the fraction dropped).
int32_t Whole(const BYTE* at) {
  // The copy avoids reading a FIXED at an unaligned address. The word is signed and the fraction
  // counts upwards from it, so -0.5 gives -1.
  FIXED f;
  std::memcpy(&f, at, sizeof(f));
  return f.value;
}

// The outlines kept for a device context: the record, resolution and printable area they were made for, and
// the lines they gave.
struct OutlineCache {
  WmkInfo watermark{};
  int resoH = 0, resoV = 0;
  int32_t width = 0, height = 0;
  // A result of 0 is kept too, so a font that could not be used is not looked for again on the
  // next page.
  int result = 0;
  std::string bytes;  // the lines as one block
};

// Guards the map below, which contexts on different threads share. Its keys are OemPdev addresses,
// and an entry stays until ReleaseWatermarkOutlines erases it.
std::mutex g_cacheMutex;
std::map<const void*, OutlineCache>& Caches() {
  static std::map<const void*, OutlineCache> caches;
  return caches;
}

void WriteLines(DEVOBJ* devobj, IPrintOemDriverPS* driver, const PsLines& lines) {
  for (const std::string& line : lines) PsWrite(devobj, driver, line.data(), line.size());
}

void NoteMissingFace(const WCHAR* face) {
  WCHAR text[160];
  if (platform::FormatW(text, WSTR("TRAXQELG: the watermark's font \"%s\" is not installed: no text\n"), face) > 0)
    OutputDebugStringW(text);
}

// The watermark's font as the screen device context makes it; null when it cannot be made.
HFONT MakeFont(const LOGFONTW& lf) { return CreateFontIndirectW(&lf); }

// The font box of lf on dc; false when the font cannot be made, selected or measured.
bool FontBox(HDC dc, const LOGFONTW& lf, RECT* box) {
  HFONT font = MakeFont(lf);
  if (!font) return false;
  HGDIOBJ old = SelectObject(dc, font);
  bool ok = false;
  if (old && old != HGDI_ERROR) {
    OUTLINETEXTMETRICW otm{};
    otm.otmSize = sizeof(otm);
    // This fails for a font without outlines, and such a font then counts as not measurable.
    ok = GetOutlineTextMetricsW(dc, sizeof(otm), &otm) != 0;
    if (ok) *box = otm.otmrcFontBox;
    // The old font goes back first, because GDI does not delete a font while it is selected.
    SelectObject(dc, old);
  }
  DeleteObject(font);
  return ok;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The outlines of the text of dev's watermark for a printable area of width x height; 1 written, 0 no font.
int MakeOutlineText(PsLines& out, HDC screen, const OEMDEV* dev, int32_t width, int32_t height) {
  const WmkInfo& w = dev->WmkInfo;
  WCHAR faceName[32];
  std::memcpy(faceName, w.szFontName, sizeof(faceName));
  // The copied name may fill the array, so the last character is given up for a terminator.
  faceName[31] = 0;
  const int style = w.nStyle;
  LOGFONTW lf{};
  // Styles 2 and 4 pass 1 here, and styles 3 and 4 take the bold test below, so style 4 does both.
  if (!FindFontByFaceName(screen, 0, faceName, (style == 2 || style == 4) ? 1 : 0, &lf)) {
    NoteMissingFace(faceName);
    return 0;
  }
  const int angle = NormalizeWatermarkAngle(w.nAngle);
  // A negative height asks GDI for the character height without internal leading. A size of 48
  // points at 600 dpi gives -400.
  lf.lfHeight = -MulDiv(w.wSize, dev->nResoV, 72);
  // GDI takes tenths of a degree. EmitGlyphOutline does not turn the shapes itself, so their slant
  // has to come from the font; RotatePoint only moves the origins.
  lf.lfEscapement = lf.lfOrientation = angle * 10;
  bool synthetic = false;
  if (style == 3 || style == 4) {
    // A face whose bold has the same font box as its regular style has no bold of its own: it is made regular
    // and stroked. A bold that cannot be made is simulated the same way.
    RECT found{}, bold{};
    // The face is measured as the lookup returned it, before its weight is changed.
    const bool foundOk = FontBox(screen, lf, &found);
    LOGFONTW boldLf = lf;
    boldLf.lfWeight = FW_BOLD;
    const bool boldOk = foundOk && FontBox(screen, boldLf, &bold);
    if (!foundOk || !boldOk || SameRect(found, bold)) {
      synthetic = true;
      lf.lfWeight = FW_NORMAL;
    } else {
      lf.lfWeight = FW_BOLD;
    }
  }
  HFONT font = MakeFont(lf);
  if (!font) return 0;
  HGDIOBJ old = SelectObject(screen, font);
  WatermarkFace face;
  face.dc = screen;
  WCHAR text[129];
  std::memcpy(text, w.szWmkStr, sizeof(text));
  text[128] = 0;
  face.text = text;
  face.length = static_cast<size_t>(lstrlenW(text));
  SIZE extent{};
  if (!old || old == HGDI_ERROR || !GetTextMetricsW(screen, &face.tm) ||
      !GetTextExtentPointW(screen, text, static_cast<int>(face.length), &extent)) {
    if (old && old != HGDI_ERROR) SelectObject(screen, old);
    DeleteObject(font);
    return 0;
  }
  // GDI measures the extent as if the text were level, so this is the length along the baseline
  // whatever the angle.
  face.textWidth = extent.cx;
  face.syntheticBold = synthetic;
  face.style = style;
  face.angle = angle;
  face.frame = w.wFrame;
  // The line grows with the type size: 48 points at 600 dpi give 48.096 + 0.5, cut to 48 pixels.
  face.frameWidth = static_cast<int32_t>(dev->nResoH * 0.00167 * w.wSize + 0.5);
  int placed = 0;
  if (!w.bMultiStamp) {
    // The position is a percentage of half the area, counted from its centre. With a width of 4800
    // and x at 50 this is 2400 + 1200 = 3600; y is subtracted below because device y points down,
    // so a positive value moves the mark up.
    const int64_t x = width / 2 + static_cast<int64_t>(w.ptWmkPos.x) * (width / 2) / 100;
    const int64_t y = height / 2 - static_cast<int64_t>(w.ptWmkPos.y) * (height / 2) / 100;
    placed = EmitWatermarkAt(out, face, x, y);
  } else {
    placed = EmitRepeatedWatermark(out, face, width, height, w.ptWmkPos.x, w.ptWmkPos.y, dev->nResoH, dev->nResoV);
  }
  SelectObject(screen, old);
  DeleteObject(font);
  return placed ? 1 : 0;
}

}  // namespace

// The remainder keeps the sign of the angle, so one correction is enough to reach -180 to 179: 190
// becomes -170, -190 becomes 170 and 180 becomes -180. The trig table depends on this range.
int NormalizeWatermarkAngle(int angle) {
  int a = angle % 360;
  if (a < -180) a += 360;
  if (a >= 180) a -= 360;
  return a;
}

// With y pointing down, a positive angle turns counter-clockwise on the page, as lfEscapement
// does. Around (0, 0), the point (100, 0) turned by 90 degrees lands on (0, -100). The products
// are formed in 64 bits and the result is clamped; either output pointer may be null.
void RotatePoint(int32_t cx, int32_t cy, int angle, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  int64_t c = 0, s = 0;
  Factors(angle, &c, &s);
  const int64_t dx = static_cast<int64_t>(x) - cx, dy = static_cast<int64_t>(y) - cy;
  if (outX) *outX = Clamp32(cx + (c * dx + s * dy) / 10000);
  if (outY) *outY = Clamp32(cy + (c * dy - s * dx) / 10000);
}

void EmitMoveTo(PsLines& out, int64_t x, int64_t y) {
  Line(out, "%lld %lld M\n", static_cast<long long>(x), static_cast<long long>(y));
}
void EmitLineTo(PsLines& out, int64_t x, int64_t y) {
  Line(out, "%lld %lld I\n", static_cast<long long>(x), static_cast<long long>(y));
}
void EmitLineWidth(PsLines& out, int32_t width) { Line(out, "%d Lw\n", width); }
void EmitLineCap(PsLines& out, int cap) { Line(out, "%d Lc\n", cap); }
void EmitLineJoin(PsLines& out, int join) { Line(out, "%d Lj\n", join); }
void EmitStroke(PsLines& out) { out.emplace_back("K\n"); }

// Writes the coordinate system, the scaling and the fill pattern, but none of the characters,
// which come from EmitOutlineText. The job must already hold the /wmsetup matrix of
// EmitWatermarkMatrix.
int EmitWatermarkText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const OEMDEV* dev) {
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev) return 0;
  // Without definenup the mysetup matrix is undone by its inverse, so that wmsetup, concatenated
  // next, does not add to it.
  PsWrite(devobj, driver, "\r\n\r\n:\r\n/definenup where {pop}{mysetup matrix invertmatrix concat}ifelse\r\n");
  PsWrite(devobj, driver, "wmsetup concat\r\n");
  const bool nup = IsNupActive(pdev);
  if (nup) {
    PsWrite(devobj, driver, "/definenup where {begin nupimageshift end} if\n");
    if (dev->bBinding && dev->nBindingMode == 1) {
      char s[24];
      FormatMillionths(GetBindingScale(devobj), s, sizeof(s));
      PsPrintf(devobj, driver, "%s %s scale\n", s, s);
    }
  }
  if (dev->bScaleAuto == 0) {
    // The percentage is written with two decimals in whole-number arithmetic: 75 gives 0.75 and
    // 150 gives 1.50.
    const int si = dev->nScale / 100, sf = dev->nScale % 100;
    PsPrintf(devobj, driver, "/definenup where {pop %d.%02d rate div %d.%02d rate div scale}if\n", si, sf, si, sf);
  }
  // SetPt has to be defined before the call at the end of this method.
  for (const char* line : kSetPt) PsWrite(devobj, driver, line);
  // The low byte of a COLORREF is red, then come green and blue.
  uint32_t r = dev->WmkInfo.crColor & 0xFF, g = (dev->WmkInfo.crColor >> 8) & 0xFF,
           b = (dev->WmkInfo.crColor >> 16) & 0xFF;
  const bool grey = dev->nColorMode == 1;
  // The weights add up to 100, so the grey stays within 0 to 255; pure red gives 7650 / 100 = 76.
  if (grey) r = g = b = (g * 59 + b * 11 + r * 30) / 100;
  int tile = 32;
  if (grey) {
    if (!nup)
      tile = dev->nScale < 30 ? 16 : 32;
    else
      tile = (NupFactor(pdev->nNup) == 16 || dev->nScale < 30) ? 16 : 8;
  }
  // Hundredths of full intensity, rounded down: 128 gives 50, written as 0.50, and 255 gives 100,
  // written as 1.00.
  const uint32_t tr = r * 100 / 255, tg = g * 100 / 255, tb = b * 100 / 255;
  PsPrintf(devobj, driver, "%u.%02u %u.%02u %u.%02u %s @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? %d %d SetPt\r\n\r\n",
           tr / 100, tr % 100, tg / 100, tg % 100, tb / 100, tb % 100, dev->WmkInfo.bBkGrnd ? "true" : "false", tile,
           tile);
  return 1;
}

int EmitOutlineText(DEVOBJ* devobj, IPrintOemDriverPS* driver, HDC screen, int32_t width, int32_t height) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!dev || !pdev || !screen) return 0;
  // The same record, resolution and area give the same outlines: the lines of the first page are written
  // again as they were.
  {
    // The block ends the lock before the outlines are made. The mutex is not recursive, so still
    // holding it at the second lock below would be an error.
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = Caches().find(pdev);
    if (it != Caches().end()) {
      const OutlineCache& c = it->second;
      // The whole record is compared, so a change of colour alone also makes the outlines anew.
      if (std::memcmp(&c.watermark, &dev->WmkInfo, sizeof(WmkInfo)) == 0 && c.resoH == dev->nResoH &&
          c.resoV == dev->nResoV && c.width == width && c.height == height) {
        // The same bytes in one write: the lines of a watermark are hundreds a page, and each write costs more
        // than its bytes.
        if (!c.bytes.empty()) PsWrite(devobj, driver, c.bytes.data(), c.bytes.size());
        return c.result;
      }
    }
  }
  OutlineCache made;
  made.watermark = dev->WmkInfo;
  made.resoH = dev->nResoH;
  made.resoV = dev->nResoV;
  made.width = width;
  made.height = height;
  PsLines lines;
  made.result = MakeOutlineText(lines, screen, dev, width, height);
  WriteLines(devobj, driver, lines);
  // Joined in the order they were written, so that a later page repeats the same bytes.
  for (const std::string& line : lines) made.bytes += line;
  const int result = made.result;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  // Replaces an older entry, so a context keeps one set of outlines at a time.
  Caches()[pdev] = std::move(made);
  return result;
}

// The map does not notice when a context ends, so the entry has to be released by its key; a key
// without an entry is ignored.
void ReleaseWatermarkOutlines(const void* pdevOEM) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  Caches().erase(pdevOEM);
}

// The point is the centre of the text box. With a height of 400, a descent of 80 and y at 1000,
// the baseline is 1000 + 200 - 80 = 1120, and a simulated bold is stroked 320 * 2 / 100 = 6 wide.
// Frame kinds other than 2 and 3 draw no frame.
int EmitWatermarkAt(PsLines& out, const WatermarkFace& face, int64_t x, int64_t y) {
  const int32_t stroke =
      face.syntheticBold && (face.style == 3 || face.style == 4) ? (face.tm.tmHeight - face.tm.tmDescent) * 2 / 100 : 0;
  if (!EmitTextRun(out, face, x, y, x - face.textWidth / 2, y + face.tm.tmHeight / 2 - face.tm.tmDescent, stroke))
    return 0;
  if (face.frame == 2)
    EmitEllipseFrame(out, Clamp32(x), Clamp32(y), face.textWidth, face.tm.tmHeight, face.angle, face.frameWidth);
  else if (face.frame == 3)
    EmitBoxFrame(out, Clamp32(x), Clamp32(y), face.textWidth, face.tm.tmHeight, face.angle, face.frameWidth);
  return 1;
}

// Only the start of the baseline is turned about the centre here. EmitGlyphRun then turns the
// later origins about that start by the same angle, which keeps the line straight.
int EmitTextRun(PsLines& out, const WatermarkFace& face, int64_t cx, int64_t cy, int64_t startX, int64_t baseline,
                int32_t stroke) {
  int32_t x = 0, y = 0;
  RotatePoint(Clamp32(cx), Clamp32(cy), face.angle, Clamp32(startX), Clamp32(baseline), &x, &y);
  return EmitGlyphRun(out, face, x, y, stroke);
}

int EmitGlyphRun(PsLines& out, const WatermarkFace& face, int32_t x, int32_t y, int32_t stroke) {
  // A FIXED holds its fraction first, so {0, 1} is 1.0 and this is the identity matrix.
  static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  // The pen runs along the level baseline and is turned for each glyph afresh, so rounding does
  // not build up along the text.
  int64_t pen = x;
  std::vector<BYTE> buffer;
  for (size_t i = 0; face.text && i < face.length && face.text[i]; ++i) {
    const UINT ch = face.text[i];
    // Spaces and control characters draw nothing but still advance the pen.
    if (ch > 32) {
      int32_t gx = 0, gy = 0;
      RotatePoint(x, y, face.angle, Clamp32(pen), y, &gx, &gy);
      GLYPHMETRICS gm{};
      // The first call only asks for the size. A glyph with an error or no outline is skipped, and
      // its width still counts.
      const DWORD size = GetGlyphOutlineW(face.dc, ch, GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
      if (size != GDI_ERROR && size > 0) {
        buffer.assign(size, 0);
        const DWORD got = GetGlyphOutlineW(face.dc, ch, GGO_NATIVE, &gm, size, buffer.data(), &kIdentity);
        if (got != GDI_ERROR && got > 0) EmitGlyphOutline(out, buffer.data(), std::min(got, size), gx, gy, stroke);
      }
    }
    ABC abc{};
    if (!GetCharABCWidthsW(face.dc, ch, ch, &abc)) return 0;
    // The three widths together are the full advance; A and C may be negative where a glyph
    // overhangs.
    pen += static_cast<int64_t>(abc.abcA) + abc.abcB + abc.abcC;
  }
  return 1;
}

// Walks the buffer GetGlyphOutlineW fills: contours one after another, each a header with its
// start point followed by curve records. Sizes in the data are checked before they are used, and
// (x0, y0) is the glyph's origin on the page.
int EmitGlyphOutline(PsLines& out, const BYTE* buffer, DWORD size, int32_t x0, int32_t y0, int32_t stroke) {
  out.emplace_back("N /-rc/rcurveto ld\n");
  EmitLineWidth(out, stroke);
  EmitLineJoin(out, 0);
  EmitLineCap(out, 0);
  constexpr size_t kHeader = sizeof(TTPOLYGONHEADER), kCurve = 4, kPoint = sizeof(POINTFX);
  size_t at = 0;
  int contours = 0;
  bool end = !buffer;
  while (!end && at + kHeader <= size) {
    DWORD cb = 0;
    std::memcpy(&cb, buffer + at, sizeof(cb));
    // The lower bound also keeps the loop moving: a size of 0 would leave the position where it
    // is.
    if (cb < kHeader || cb > size - at) break;  // a contour that claims more than the buffer ends the glyph
    const size_t contourEnd = at + cb;
    // Points in the glyph's pixels with y pointing down; the current point starts at the contour's start.
    int64_t px = Whole(buffer + at + 8), py = -static_cast<int64_t>(Whole(buffer + at + 12));
    // Only the start of a contour is absolute; the lines and curves after it are relative to the
    // current point.
    EmitMoveTo(out, x0 + px, y0 + py);
    ++contours;
    size_t p = at + kHeader;
    while (p + kCurve <= contourEnd) {
      WORD type = 0, count = 0;
      std::memcpy(&type, buffer + p, 2);
      std::memcpy(&count, buffer + p + 2, 2);
      // The loop condition leaves at least kCurve bytes, so the subtraction cannot wrap round.
      if (count == 0 || static_cast<size_t>(count) * kPoint > contourEnd - p - kCurve) {
        end = true;  // a curve that claims more than its contour ends the glyph
        break;
      }
      const BYTE* points = buffer + p + kCurve;
      auto qx = [&](int k) { return static_cast<int64_t>(Whole(points + k * kPoint)); };
      // The outline's y points up and the page's down, hence the sign.
      auto qy = [&](int k) { return -static_cast<int64_t>(Whole(points + k * kPoint + 4)); };
      // A spline with a single point has no control point, so it is a straight line to that point.
      if (type == TT_PRIM_LINE || (type == TT_PRIM_QSPLINE && count == 1)) {
        for (int k = 0; k < count; ++k) {
          // Differences of whole positions add up exactly, so the path does not drift from the
          // outline.
          Line(out, "%lld %lld -\n", static_cast<long long>(qx(k) - px), static_cast<long long>(qy(k) - py));
          px = qx(k);
          py = qy(k);
        }
      } else if (type == TT_PRIM_QSPLINE) {
        // A quadratic B-spline from the current point: n - 1 cubic pieces through the midpoints.
        const int n = count;
        // The last point is the end and the ones before it are control points, so three points
        // give two curves.
        for (int i = 0; i + 1 < n; ++i) {
          int64_t c1x, c1y, c2x, c2y, ex, ey;
          // Between two control points the curve passes through their midpoint. From 0 with
          // controls 30 and 60 the piece ends at 45, and its cubic controls are 60 / 3 = 20 and 20
          // + 90 / 6 = 35.
          if (i < n - 2) {
            ex = (qx(i) + qx(i + 1)) / 2;
            ey = (qy(i) + qy(i + 1)) / 2;
            c1x = (2 * qx(i) + px) / 3;
            c1y = (2 * qy(i) + py) / 3;
            c2x = 2 * qx(i) / 3 + (qx(i) + qx(i + 1)) / 6;
            c2y = 2 * qy(i) / 3 + (qy(i) + qy(i + 1)) / 6;
          } else {
            // The last piece ends on the final point itself instead of a midpoint.
            ex = qx(n - 1);
            ey = qy(n - 1);
            c1x = (2 * qx(n - 2) + px) / 3;
            c1y = (2 * qy(n - 2) + py) / 3;
            c2x = (2 * qx(n - 2) + qx(n - 1)) / 3;
            c2y = (2 * qy(n - 2) + qy(n - 1)) / 3;
          }
          // All three points are relative to the start of the piece, as rcurveto expects.
          Line(out, "%lld %lld %lld %lld %lld %lld -rc\n", static_cast<long long>(c1x - px),
               static_cast<long long>(c1y - py), static_cast<long long>(c2x - px), static_cast<long long>(c2y - py),
               static_cast<long long>(ex - px), static_cast<long long>(ey - py));
          px = ex;
          py = ey;
        }
      }
      // Cubic curves (and unknown kinds) write nothing; the current point stays where the path is.
      p += kCurve + static_cast<size_t>(count) * kPoint;
    }
    out.emplace_back("C\n");
    // Moves on by the contour's stated size, even when a few bytes too short for a curve record
    // are left over.
    at = contourEnd;
  }
  if (contours > 0) {
    out.emplace_back("\n:\n");
    out.emplace_back("K\n");
    out.emplace_back("\n;\n");
    out.emplace_back("L\n");
  }
  return 1;
}

// The half axes are 0.75 of the text's width and height, and the ellipse is at least as wide as it
// is tall. A text of 1000 by 200 gives 750 and 150.
void EmitEllipseFrame(PsLines& out, int32_t cx, int32_t cy, int32_t t, int32_t h, int angle, int32_t width) {
  const int64_t a = std::max<int64_t>(static_cast<int64_t>(0.75 * t), static_cast<int64_t>(0.75 * h));
  const int64_t b = static_cast<int64_t>(0.75 * h);
  EmitLineWidth(out, width);
  EmitLineCap(out, 1);
  EmitLineJoin(out, 1);
  // Step 360 normalises to the same angle as step 0, so the last line ends where the path began.
  for (int i = 0; i <= 360; ++i) {
    int64_t c = 0, s = 0;
    Factors(i, &c, &s);
    int32_t x = 0, y = 0;
    RotatePoint(cx, cy, angle, Clamp32(cx + a * c / 10000), Clamp32(cy + b * s / 10000), &x, &y);
    if (i == 0)
      EmitMoveTo(out, x, y);
    else
      EmitLineTo(out, x, y);
  }
  EmitStroke(out);
}

void EmitBoxFrame(PsLines& out, int32_t cx, int32_t cy, int32_t t, int32_t h, int angle, int32_t width) {
  const int64_t d = static_cast<int64_t>(0.75 * h);
  const int64_t c = std::max<int64_t>(static_cast<int64_t>(0.75 * t), d);
  // The first corner is repeated to close the box. The corners are level here and are turned one
  // by one below.
  const int64_t corners[5][2] = {{-c, d}, {c, d}, {c, -d}, {-c, -d}, {-c, d}};
  EmitLineWidth(out, width);
  EmitLineCap(out, 1);
  EmitLineJoin(out, 1);
  for (int i = 0; i < 5; ++i) {
    int32_t x = 0, y = 0;
    RotatePoint(cx, cy, angle, Clamp32(cx + corners[i][0]), Clamp32(cy + corners[i][1]), &x, &y);
    if (i == 0)
      EmitMoveTo(out, x, y);
    else
      EmitLineTo(out, x, y);
  }
  EmitStroke(out);
}

// Fills the area with a grid of marks. The step is the bounding box of the turned mark plus a gap,
// and posX and posY shift the grid by a percentage of one step.
int EmitRepeatedWatermark(PsLines& out, const WatermarkFace& face, int32_t width, int32_t height, int32_t posX,
                          int32_t posY, int resoH, int resoV) {
  const int64_t t = face.textWidth, h = face.tm.tmHeight, w = face.frameWidth;
  int64_t u = 0, v = 0;
  if (face.frame == 2 || face.frame == 3) {
    // A framed mark is measured by its frame, which reaches 0.75 of the text size from the centre,
    // with an allowance for the line.
    u = static_cast<int64_t>((t + w / 2) * 0.75);
    v = static_cast<int64_t>((h + w / 2) * 0.75);
  } else {
    u = t / 2;
    v = h / 2;
  }
  const int64_t m = std::max(u, v);
  const int64_t box[4][2] = {{-m, v}, {m, v}, {m, -v}, {-m, -v}};
  int32_t turned[4][2];
  for (int i = 0; i < 4; ++i)
    RotatePoint(0, 0, face.angle, Clamp32(box[i][0]), Clamp32(box[i][1]), &turned[i][0], &turned[i][1]);
  // The wider of the two diagonals gives the bounding box. Half sizes of 500 and 100 turned by 90
  // degrees give a span of 200 across and 1000 down.
  const int64_t spanX = std::max(std::llabs(static_cast<int64_t>(turned[0][0]) - turned[2][0]),
                                 std::llabs(static_cast<int64_t>(turned[1][0]) - turned[3][0]));
  const int64_t spanY = std::max(std::llabs(static_cast<int64_t>(turned[0][1]) - turned[2][1]),
                                 std::llabs(static_cast<int64_t>(turned[1][1]) - turned[3][1]));
  // Steps of at least one pixel, so that the rows and columns always end.
  const int64_t stepX = std::max<int64_t>(1, spanX + 2 * static_cast<int64_t>(resoH * 0.167 + 0.5));
  // The gap is about a sixth of an inch on both sides: at 600 dpi 100 pixels each, 200 in all.
  const int64_t stepY = std::max<int64_t>(1, spanY + 2 * static_cast<int64_t>(resoV * 0.167 + 0.5));
  // Finds a row at or above the top edge from which the rows meet the centre when posY is 0. With
  // a height of 6400 and a step of 1000 this is 4200 % 1000 = 200, moved to -800, and the rows
  // reach 3200. A posY of 50 moves the start to -300, half a step lower, which is the same grid as
  // half a step higher.
  int64_t y0 = (height / 2 + stepY - static_cast<int64_t>(posY) * stepY / 100) % stepY;
  if (y0 > 0) y0 -= stepY;
  const int64_t x0 = (stepX + static_cast<int64_t>(posX) * stepX / 100 + width / 2) % stepX;
  // A row is drawn while the top of its cell is still above the lower edge, so marks may run off
  // the page: in that example 6200 is the last row, as 7200 - 500 is past 6400.
  for (int64_t y = y0; y - stepY / 2 < height; y += stepY) {
    for (int64_t x = x0 > 0 ? x0 - stepX : x0; x - stepX / 2 < width; x += stepX)
      if (!EmitWatermarkAt(out, face, x, y)) return 0;
  }
  return 1;
}
