// The watermark's fill pattern and its text as outline paths: the exact lines, the outline records turned
// into path operators, the turn and the placement of the text, the bold that the face does not have, and
// the outlines kept per device context.
#include "watermark_text.h"

#include <platform/diagnostics.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "injection_dispatch.h"
#include "printing_fixture.h"

using namespace printtest;

namespace {

class WatermarkTextTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    dev_.nResoH = dev_.nResoV = 600;
    dev_.bScaleAuto = 1;
    dev_.nScale = 100;
    dev_.nColorMode = 0;
    pdev_.nNup = 0;
    Use(u"CONFIDENTIAL", u"Arial");
    screen_ = GetDC(nullptr);
  }
  void TearDown() override {
    ReleaseWatermarkOutlines(&pdev_);
    if (screen_) ReleaseDC(nullptr, screen_);
    PrintingTest::TearDown();
  }
  void Use(const std::u16string& text, const std::u16string& face, int16_t style = 0) {
    std::memset(&dev_.WmkInfo, 0, sizeof(dev_.WmkInfo));
    std::memcpy(dev_.WmkInfo.szWmkStr, text.data(), text.size() * 2);
    std::memcpy(dev_.WmkInfo.szFontName, face.data(), face.size() * 2);
    dev_.WmkInfo.nStyle = style;
    dev_.WmkInfo.wSize = 72;
    dev_.WmkInfo.crColor = 0x0000FF;
  }
  // The lines EmitOutlineText writes for a printable area of 4760 x 6814 pixels.
  std::vector<std::string> Outline(int* result = nullptr) {
    host_.Clear();
    const int r = EmitOutlineText(&devobj_, &host_, screen_, 4760, 6814);
    if (result) *result = r;
    return host_.writes;
  }
  static size_t Count(const std::vector<std::string>& lines, const std::string& suffix) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
  }
  // Every point the path visits: M and I lines absolutely, - and -rc relative to the current point.
  static std::vector<std::pair<long, long>> Points(const std::vector<std::string>& lines) {
    std::vector<std::pair<long, long>> points;
    long cx = 0, cy = 0;
    for (const std::string& l : lines) {
      std::istringstream in(l);
      std::vector<long> n;
      std::string word;
      while (in >> word) {
        if (word == "M" || word == "I") {
          if (n.size() != 2) break;
          cx = n[0], cy = n[1];
          points.emplace_back(cx, cy);
        } else if (word == "-") {
          if (n.size() != 2) break;
          cx += n[0], cy += n[1];
          points.emplace_back(cx, cy);
        } else if (word == "-rc") {
          if (n.size() != 6) break;
          cx += n[4], cy += n[5];
          points.emplace_back(cx, cy);
        } else {
          try {
            n.push_back(std::stol(word));
          } catch (...) {
            break;
          }
        }
      }
    }
    return points;
  }
  HDC screen_ = nullptr;
};

TEST_F(WatermarkTextTest, PatternLinesForColourGreyAndTheTile) {
  EmitWatermarkText(&devobj_, &host_, &dev_);
  const std::vector<std::string> expected = {
      "\r\n\r\n:\r\n/definenup where {pop}{mysetup matrix invertmatrix concat}ifelse\r\n",
      "wmsetup concat\r\n",
      "/SetPt{/ph ~ d/pw ~ d/ps ~ d/bBkGrnd ~ d/blue ~ d/green ~ d/red ~ d/paintproc{\r\n",
      "red green blue setrgbcolor 32 32 +S bBkGrnd{8 8}{32 32}? T [8 0 0 -8 0 8] {ps}\r\n",
      "imagemask}d/pd 20 dict d pd `/PaintType 1 d/PatternType 1 d/TilingType 1 d\r\n",
      "/BBox [0 0 pw ph] d/XStep pw d/YStep ph d/PaintProc{` paintproc E}bd E\r\n",
      "pd [-1 0 0 1 0 0] makepattern setpattern}d\r\n",
      "1.00 0.00 0.00 false @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? 32 32 SetPt\r\n\r\n",
  };
  EXPECT_EQ(host_.writes, expected);

  struct Case {
    uint8_t colourMode;
    uint32_t nup;  // the device context's N-up code: 2 four-up, 5 sixteen-up
    int16_t scale;
    uint8_t autoScale;
    uint8_t background;
    const char* line;
  } cases[] = {
      {1, 0, 100, 1, 0, "0.29 0.29 0.29 false @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? 32 32 SetPt\r\n\r\n"},
      {1, 2, 100, 1, 0, "0.29 0.29 0.29 false @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? 8 8 SetPt\r\n\r\n"},
      {1, 5, 100, 1, 0, "0.29 0.29 0.29 false @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? 16 16 SetPt\r\n\r\n"},
      {1, 0, 25, 0, 0, "0.29 0.29 0.29 false @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? 16 16 SetPt\r\n\r\n"},
      {0, 2, 25, 0, 1, "1.00 0.00 0.00 true @ {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? 32 32 SetPt\r\n\r\n"},
  };
  for (const Case& c : cases) {
    dev_.nColorMode = c.colourMode;
    pdev_.nNup = c.nup;
    dev_.nScale = c.scale;
    dev_.bScaleAuto = c.autoScale;
    dev_.WmkInfo.bBkGrnd = c.background;
    host_.Clear();
    EmitWatermarkText(&devobj_, &host_, &dev_);
    ASSERT_FALSE(host_.writes.empty());
    EXPECT_EQ(host_.writes.back(), c.line) << int(c.colourMode) << " " << c.nup << " " << c.scale;
    const std::string all = host_.All();
    EXPECT_EQ(all.find("/definenup where {begin nupimageshift end} if\n") != std::string::npos, c.nup != 0);
    EXPECT_EQ(all.find("/definenup where {pop 0.25 rate div 0.25 rate div scale}if\n") != std::string::npos,
              c.autoScale == 0);
  }
}

TEST_F(WatermarkTextTest, GlyphOutlineRecordsBecomePathOperators) {
  // One contour from (12, 24): lines to (36, 24) and (36, 48), then a quadratic spline through (18, 66) to
  // (0, 48). FIXED values carry a fraction that is dropped.
  auto fx = [](int v) { return FIXED{0x8000, static_cast<SHORT>(v)}; };
  std::vector<BYTE> buffer;
  auto put = [&](const void* p, size_t n) {
    buffer.insert(buffer.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  auto contour = [&]() {
    const size_t start = buffer.size();
    TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, {fx(12), fx(24)}};
    put(&h, sizeof(h));
    WORD line[2] = {TT_PRIM_LINE, 2};
    put(line, 4);
    POINTFX l[2] = {{fx(36), fx(24)}, {fx(36), fx(48)}};
    put(l, sizeof(l));
    WORD spline[2] = {TT_PRIM_QSPLINE, 2};
    put(spline, 4);
    POINTFX q[2] = {{fx(18), fx(66)}, {fx(0), fx(48)}};
    put(q, sizeof(q));
    const DWORD cb = static_cast<DWORD>(buffer.size() - start);
    std::memcpy(buffer.data() + start, &cb, 4);
  };
  contour();
  PsLines out;
  EXPECT_EQ(EmitGlyphOutline(out, buffer.data(), static_cast<DWORD>(buffer.size()), 100, 200, 0), 1);
  const PsLines expected = {
      "N /-rc/rcurveto ld\n",        "0 Lw\n", "0 Lj\n", "0 Lc\n", "112 176 M\n", "24 0 -\n", "0 -24 -\n",
      "-12 -12 -24 -12 -36 0 -rc\n", "C\n",    "\n:\n",  "K\n",    "\n;\n",       "L\n"};
  EXPECT_EQ(out, expected);

  // Two contours close twice; the stroke width is written as given.
  contour();
  out.clear();
  EmitGlyphOutline(out, buffer.data(), static_cast<DWORD>(buffer.size()), 0, 0, 7);
  EXPECT_EQ(std::count(out.begin(), out.end(), "C\n"), 2);
  EXPECT_EQ(out[1], "7 Lw\n");

  // Records that claim more than they hold end the glyph, inside the buffer: a contour's cb past the
  // buffer, and a curve whose count runs past its contour.
  struct Damage {
    const char* what;
    size_t offset;
    DWORD value;
    size_t contours;
  } damages[] = {
      {"second contour's cb past the end", buffer.size() / 2, 0x7FFFFFFF, 1},
      {"first contour's cb below a header", 0, 4, 0},
      {"first curve's count past its contour", 16 + 2, 0xFFFF, 1},
  };
  for (const Damage& d : damages) {
    std::vector<BYTE> bad = buffer;
    if (d.offset == 16 + 2)
      std::memcpy(bad.data() + d.offset, &d.value, 2);
    else
      std::memcpy(bad.data() + d.offset, &d.value, 4);
    out.clear();
    EmitGlyphOutline(out, bad.data(), static_cast<DWORD>(bad.size()), 0, 0, 0);
    EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), "C\n")), d.contours) << d.what;
    EXPECT_EQ(std::count(out.begin(), out.end(), "L\n"), d.contours ? 1 : 0) << d.what;
  }
  // A buffer shorter than a header holds no contour: only the opening lines.
  out.clear();
  EmitGlyphOutline(out, buffer.data(), 10, 0, 0, 0);
  EXPECT_EQ(out.size(), 4u);
}

TEST_F(WatermarkTextTest, RotatePointTurnsCounterClockwiseOnAPageWhoseYPointsDown) {
  struct Case {
    int angle;
    int32_t x, y;
    int32_t ex, ey;
  } cases[] = {
      {90, 1100, 1000, 1000, 900},  // right of the centre goes above it
      {-90, 1100, 1000, 1000, 1100}, {180, 1100, 1000, 900, 1000}, {0, 1100, 1000, 1100, 1000},
      {160, 1100, 1000, 907, 966},   // the factors truncate: cos 160 -0.9396, sin 160 0.3420
      {-200, 1100, 1000, 907, 966},  // as 160
  };
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    RotatePoint(1000, 1000, c.angle, c.x, c.y, &x, &y);
    EXPECT_EQ(x, c.ex) << c.angle;
    EXPECT_EQ(y, c.ey) << c.angle;
  }
  EXPECT_EQ(NormalizeWatermarkAngle(-200), 160);
  EXPECT_EQ(NormalizeWatermarkAngle(180), -180);
  EXPECT_EQ(NormalizeWatermarkAngle(-180), -180);
  EXPECT_EQ(NormalizeWatermarkAngle(539), 179);
  EXPECT_EQ(NormalizeWatermarkAngle(-32768), NormalizeWatermarkAngle(-32768 + 360 * 91));
}

TEST_F(WatermarkTextTest, TextIsPlacedByItsPositionAndFramed) {
  // A text of spaces writes no path; its pen still moves (a later glyph stands further right).
  Use(u"   ", u"Arial");
  int result = 0;
  EXPECT_TRUE(Outline(&result).empty());
  EXPECT_EQ(result, 1);
  Use(u"I", u"Arial");
  const auto one = Points(Outline());
  Use(u"   I", u"Arial");
  const auto spaced = Points(Outline());
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(spaced.empty());
  // Both texts are centred: the I after three spaces lies right of the centred I alone.
  EXPECT_GT(spaced[0].first, one[0].first);

  // The position: (0, 0) centres the text in the printable area, (100, 100) puts it at the top-right corner.
  struct Case {
    int32_t x, y;
    long cx, cy;
  } cases[] = {{0, 0, 2380, 3407}, {100, 100, 4760, 0}, {-100, -100, 0, 6814}, {50, 0, 3570, 3407}};
  for (const Case& c : cases) {
    Use(u"HH", u"Arial");
    dev_.WmkInfo.ptWmkPos = {c.x, c.y};
    const auto points = Points(Outline());
    ASSERT_FALSE(points.empty());
    long minX = LONG_MAX, maxX = LONG_MIN, minY = LONG_MAX, maxY = LONG_MIN;
    for (auto [x, y] : points) {
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_NEAR((minX + maxX) / 2, c.cx, 40) << c.x << "," << c.y;
    EXPECT_NEAR((minY + maxY) / 2, c.cy, 80) << c.x << "," << c.y;
  }

  // Frames: the ellipse is one move and 360 lines, the box one move and four, each stroked once.
  Use(u"A", u"Arial");
  const size_t glyphMoves = Count(Outline(), " M\n");
  dev_.WmkInfo.wFrame = 2;
  auto lines = Outline();
  EXPECT_EQ(Count(lines, " M\n"), glyphMoves + 1);
  EXPECT_EQ(Count(lines, " I\n"), 360u);
  dev_.WmkInfo.wFrame = 3;
  lines = Outline();
  EXPECT_EQ(Count(lines, " M\n"), glyphMoves + 1);
  EXPECT_EQ(Count(lines, " I\n"), 4u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "K\n"), 2) << "the glyph's stroke and the frame's";
  const std::string frameWidth = std::to_string(static_cast<int>(600 * 0.00167 * 72 + 0.5)) + " Lw\n";
  EXPECT_NE(std::find(lines.begin(), lines.end(), frameWidth), lines.end());
}

TEST_F(WatermarkTextTest, BoldOfAFaceWithoutOneIsStrokedAndAMissingFaceWritesNothing) {
  // A face with a bold of its own is filled only (stroke 0); a face without one is made regular and
  // stroked at 2 % of its ascent.
  Use(u"A", u"Arial", 3);
  auto lines = Outline();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[1], "0 Lw\n");
  Use(u"A", u"MS Gothic", 3);
  lines = Outline();
  ASSERT_FALSE(lines.empty());
  HDC dc = screen_;
  LOGFONTW lf{};
  std::memcpy(lf.lfFaceName, u"MS Gothic", 20);
  lf.lfHeight = -MulDiv(72, 600, 72);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  SelectObject(dc, old);
  DeleteObject(font);
  EXPECT_EQ(lines[1], std::to_string((tm.tmHeight - tm.tmDescent) * 2 / 100) + " Lw\n");
  EXPECT_NE(lines[1], "0 Lw\n");

  // A face that is not installed: no path, 0, and a debug note; the dispatcher still writes the pattern and
  // the closing lines around it.
  Use(u"A", u"No Such Face");
  platform::SetDebugCapture(true);
  platform::ClearCapturedDebugText();
  int result = 1;
  EXPECT_TRUE(Outline(&result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_NE(platform::WideToUtf8(platform::CapturedDebugText()).find("\"No Such Face\" is not installed"),
            std::string::npos);
  platform::SetDebugCapture(false);
  dev_.bWmk = 1;
  pdev_.nDocPages = 1;
  host_.Clear();
  DispatchPsInjection(&devobj_, PSINJECT_SHOWPAGE, &host_);
  const std::string all = host_.All();
  EXPECT_NE(all.find("SetPt\r\n\r\n"), std::string::npos);
  EXPECT_EQ(all.find(" M\n"), std::string::npos);
  EXPECT_NE(all.find(";\r\n\r\n"), std::string::npos);
}

TEST_F(WatermarkTextTest, LaterPagesWriteTheBytesAFreshDeviceContextWrites) {
  Use(u"CONFIDENTIAL", u"Arial", 4);
  dev_.WmkInfo.nAngle = 30;
  dev_.WmkInfo.bMultiStamp = 1;
  dev_.WmkInfo.wFrame = 2;
  dev_.bWmk = 1;
  // A 3-page job on one device context: the watermark bytes of each page.
  std::vector<std::string> pages;
  for (uint32_t page = 1; page <= 3; ++page) {
    pdev_.nDocPages = page;
    host_.Clear();
    DispatchPsInjection(&devobj_, PSINJECT_SHOWPAGE, &host_);
    pages.push_back(host_.All());
  }
  // What a fresh device context writes for its first page.
  OemPdev fresh = pdev_;
  devobj_.pdevOEM = &fresh;
  host_.Clear();
  DispatchPsInjection(&devobj_, PSINJECT_SHOWPAGE, &host_);
  const std::string first = host_.All();
  ReleaseWatermarkOutlines(&fresh);
  devobj_.pdevOEM = &pdev_;
  ASSERT_GT(first.size(), 10000u);
  for (const std::string& page : pages) EXPECT_TRUE(page == first);
  // A changed record is made anew.
  dev_.WmkInfo.nAngle = 31;
  host_.Clear();
  DispatchPsInjection(&devobj_, PSINJECT_SHOWPAGE, &host_);
  EXPECT_NE(host_.All(), first);
}

TEST_F(WatermarkTextTest, RepeatedStampsCoverThePageAndAlwaysEnd) {
  Use(u"X", u"Arial");
  dev_.WmkInfo.bMultiStamp = 1;
  const auto lines = Outline();
  const size_t stamps = Count(lines, "L\n");
  EXPECT_GT(stamps, 20u);
  // Positions far outside the page and a resolution of 0 (steps of the text's extent alone) still end.
  dev_.WmkInfo.ptWmkPos = {2000000000, -2000000000};
  EXPECT_GT(Count(Outline(), "L\n"), 20u);
}

}  // namespace
