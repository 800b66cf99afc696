// Fonts of the GDI layer: the face names callers rely on, metrics, extents and glyph outlines.
#include <gtest/gtest.h>
#include <platform/font_control.h>
#include <platform/win32.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks fonts through a screen DC: which faces are enumerated, what an unknown face falls back
// to, and whether metrics, widths and glyph outlines agree with each other. The fixture counts
// live GDI objects around each test, so a font must be deselected and deleted before the test body
// ends; Selected does this at scope end for the fonts that Make creates. Outline tests pass data
// along a chain: Outline fetches the raw records, Parse splits them into contours, Polygons
// flattens these, and Inside tells whether a point is filled. Enumeration tests gather their
// callbacks in Found through Collect.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before GetDC, and compared after ReleaseDC, so the DC itself does not disturb the
    // balance.
    live_ = PlatformGdiLiveObjectCount();
    dc_ = GetDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    ReleaseDC(nullptr, dc_);
    EXPECT_EQ(PlatformGdiLiveObjectCount(), live_) << "GDI objects leaked";
  }
  // Escapement is passed as orientation too, so glyphs turn together with their baseline. Width 0
  // asks for the natural width. The caller owns the font and normally hands it straight to
  // Selected.
  HFONT Make(const char16_t* face, int height, int weight = FW_NORMAL, int escapement = 0, bool italic = false) {
    return CreateFontW(height, 0, escapement, escapement, weight, italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
  }
  size_t live_ = 0;
  HDC dc_ = nullptr;
};

// A font selected into a DC for the scope.
class Selected {
 public:
  // Takes ownership of the font: the caller must not delete it, nor use it after this object's
  // scope.
  Selected(HDC dc, HFONT f) : dc_(dc), f_(f), old_(SelectObject(dc, f)) {}
  ~Selected() {
    // The old font goes back first, because GDI does not delete a font properly while it is
    // selected into a DC.
    SelectObject(dc_, old_);
    DeleteObject(f_);
  }

 private:
  HDC dc_;
  HFONT f_;
  HGDIOBJ old_;
};

// What one enumeration reported: face and type come from the first callback, count from all of
// them. A count of 0 means that the face was not found.
struct Found {
  std::u16string face;
  DWORD type = 0;
  int count = 0;
};

int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* f = reinterpret_cast<Found*>(param);
  // Later callbacks, such as the same face in another character set, only raise the count.
  if (f->count++ == 0) {
    f->face = lf->lfFaceName;
    f->type = type;
  }
  // Nonzero continues the enumeration; 0 would stop it at the first font.
  return 1;
}

Found Enumerate(HDC dc, const char16_t* face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::u16string s = face;
  // Copies the terminator as well: "Arial" takes 6 units, 12 bytes. The name with its terminator
  // must fit LF_FACESIZE units.
  std::memcpy(lf.lfFaceName, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  Found f;
  EnumFontFamiliesExW(dc, &lf, Collect, reinterpret_cast<LPARAM>(&f), 0);
  return f;
}

TEST_F(FontTest, DriverFaceNamesAreTrueTypeFamilies) {
  const char16_t* names[] = {u"Arial",           u"Courier New", u"Times New Roman", u"Symbol",
                             u"Wingdings",       u"MS Gothic",   u"MS PGothic",      u"MS UI Gothic",
                             u"MS Mincho",       u"MS PMincho",  u"Meiryo",          u"ＭＳ ゴシック",
                             u"ＭＳ Ｐゴシック", u"ＭＳ 明朝",   u"ＭＳ Ｐ明朝",     u"メイリオ"};
  for (auto* n : names) {
    Found f = Enumerate(dc_, n);
    EXPECT_GE(f.count, 1) << "not enumerated";
    // The name must come back in the form it was asked for, so a Japanese name is not answered
    // with its English counterpart.
    EXPECT_EQ(f.face, std::u16string(n));
    // The mask keeps two bits and expects just one: TrueType set and device clear.
    EXPECT_EQ(f.type & (TRUETYPE_FONTTYPE | DEVICE_FONTTYPE), static_cast<DWORD>(TRUETYPE_FONTTYPE));
    // EnumFontFamiliesW finds the same family.
    Found g;
    EnumFontFamiliesW(dc_, n, Collect, reinterpret_cast<LPARAM>(&g));
    EXPECT_EQ(g.face, std::u16string(n));
  }
  EXPECT_EQ(Enumerate(dc_, u"No Such Face").count, 0);
  // Dialog aliases resolve but are not listed as families.
  EXPECT_EQ(Enumerate(dc_, u"MS Shell Dlg").count, 0);
  // All families, once each (in the first character set), none with an "@" name.
  std::set<std::u16string> all;
  // A null family name lists the families instead of the styles of one. The lambda captures
  // nothing, so it converts to the plain callback pointer, and the set travels through the LPARAM.
  EnumFontFamiliesW(
      dc_, nullptr,
      [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        reinterpret_cast<std::set<std::u16string>*>(p)->insert(lf->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&all));
  // An exact count: 16 names above plus 3 gives 19. A family added to or dropped from the layer's
  // list changes it.
  EXPECT_EQ(all.size(), std::size(names) + 3);  // with Tahoma, Microsoft Sans Serif, Meiryo UI
}

TEST_F(FontTest, UnknownFaceFallsBackByPitch) {
  struct Case {
    const char16_t* face;
    DWORD pitch;
    const char16_t* got;
  };
  // The second row shows that matching ignores case and that the answer is the font's own
  // spelling. The last three use one unknown name, so only pitch and family can decide the
  // fallback.
  const Case cases[] = {{u"Arial", DEFAULT_PITCH, u"Arial"},
                        {u"arial", DEFAULT_PITCH, u"Arial"},
                        {u"No Such Face", DEFAULT_PITCH, u"Arial"},
                        {u"No Such Face", FIXED_PITCH | FF_MODERN, u"Courier New"},
                        {u"No Such Face", VARIABLE_PITCH | FF_ROMAN, u"Times New Roman"}};
  for (auto& c : cases) {
    HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, c.pitch, c.face);
    Selected s(dc_, f);
    WCHAR face[LF_FACESIZE] = {};
    EXPECT_GT(GetTextFaceW(dc_, LF_FACESIZE, face), 0);
    EXPECT_EQ(std::u16string(face), std::u16string(c.got));
  }
}

TEST_F(FontTest, MetricsFollowTheRequestedHeight) {
  {
    Selected s(dc_, Make(u"Arial", -20));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // Internal leading is the part of the cell beyond the em, so cell height minus leading gives
    // back the 20 that was asked for.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);  // negative height: the em
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set means variable pitch
  }
  {
    Selected s(dc_, Make(u"Arial", 30));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_NEAR(tm.tmHeight, 30, 1);  // positive height: the cell
  }
  {
    Selected s(dc_, Make(u"Courier New", -16));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    // In a fixed-pitch font all advances are equal, so average and widest coincide.
    EXPECT_EQ(tm.tmAveCharWidth, tm.tmMaxCharWidth);
  }
}

TEST_F(FontTest, WidthStretchesTheGlyphs) {
  int natural = 0;
  {
    Selected s(dc_, Make(u"Arial", -40));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    natural = tm.tmAveCharWidth;
  }
  // The width argument means the average character width, so twice the natural average should
  // double each advance. This font outlives the next block and is owned by the later Selected.
  HFONT wide = CreateFontW(-40, 2 * natural, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  SIZE plain{}, stretched{};
  {
    Selected s(dc_, Make(u"Arial", -40));
    GetTextExtentPoint32W(dc_, u"MMMM", 4, &plain);
  }
  Selected s(dc_, wide);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 2 * natural);
  GetTextExtentPoint32W(dc_, u"MMMM", 4, &stretched);
  // The slack is 6% of the plain width: for a plain extent of 100, anything from 194 to 206
  // passes.
  EXPECT_NEAR(stretched.cx, 2 * plain.cx, plain.cx * 0.06);  // the asked width is a rounded one
  // A width request stretches horizontally only, so the line height must not move.
  EXPECT_EQ(stretched.cy, plain.cy);
}

TEST_F(FontTest, RasterStandInsHaveNoAbcWidths) {
  struct Case {
    const char16_t* face;
    bool abc;
  } cases[] = {{u"Arial", true},     {u"MS Shell Dlg", true}, {u"Courier New", true},    {u"System", false},
               {u"Terminal", false}, {u"Fixedsys", false},    {u"MS Sans Serif", false}, {u"Courier", false}};
  for (const Case& c : cases) {
    Selected s(dc_, Make(c.face, -20));
    ABC abc[2]{};
    INT width = 0;
    // A marker value, so that the error code checked below must come from this call and not from
    // an earlier one.
    SetLastError(0xdeadbeef);
    // Asks for two characters, which fill both entries of abc. The failure message narrows the
    // first three letters of the face, "Ari" for Arial, so each face in the table needs at least
    // three.
    EXPECT_EQ(GetCharABCWidthsW(dc_, u'A', u'B', abc) != FALSE, c.abc) << std::string(c.face, c.face + 3);
    if (!c.abc) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
    EXPECT_TRUE(GetCharWidth32W(dc_, u'A', u'A', &width));  // plain widths still answer
    EXPECT_GT(width, 0);
  }
}

// The switch takes a face's glyph widths away at every size (its name without regard to case), and gives them
// back when cleared; other faces keep theirs.
TEST_F(FontTest, AFaceCanBeMadeToHaveNoAbcWidths) {
  // Given in lower case while the fonts below ask for "Arial", which exercises the match without
  // regard to case.
  platform::SetFaceWithoutGlyphWidths(u"arial");
  for (int height : {-1, -20, -300}) {
    Selected s(dc_, Make(u"Arial", height));
    ABC abc{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetCharABCWidthsW(dc_, u'A', u'A', &abc)) << height;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  }
  {
    Selected s(dc_, Make(u"Times New Roman", -20));
    ABC abc{};
    EXPECT_TRUE(GetCharABCWidthsW(dc_, u'A', u'A', &abc));
  }
  // The switch is not tied to a font or to the fixture, so it has to be cleared here. Left on, it
  // would fail the check below and other tests that need ABC widths of Arial, such as
  // ExtentIsTheSumOfAdvances.
  platform::SetFaceWithoutGlyphWidths(nullptr);
  Selected s(dc_, Make(u"Arial", -20));
  ABC abc{};
  EXPECT_TRUE(GetCharABCWidthsW(dc_, u'A', u'A', &abc));
}

TEST_F(FontTest, ExtentIsTheSumOfAdvances) {
  for (const char16_t* face : {u"Arial", u"Times New Roman", u"MS Gothic"}) {
    Selected s(dc_, Make(face, -37));
    // "AVA" is a classic kerning pair sequence; the equality below holds only if the extent
    // applies no kerning.
    const char16_t* text = u"Watermark AVA, 123!";
    int n = static_cast<int>(std::u16string(text).size());
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, text, n, &sz));
    int sumWidths = 0, sumAbc = 0;
    for (int i = 0; i < n; ++i) {
      INT w = 0;
      ABC abc{};
      ASSERT_TRUE(GetCharWidth32W(dc_, text[i], text[i], &w));
      ASSERT_TRUE(GetCharABCWidthsW(dc_, text[i], text[i], &abc));
      sumWidths += w;
      // abcB is unsigned. Without the cast the sum would turn unsigned, and abcA and abcC may be
      // negative.
      sumAbc += abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    }
    EXPECT_EQ(sz.cx, sumWidths);
    EXPECT_EQ(sz.cx, sumAbc);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    EXPECT_EQ(sz.cy, tm.tmHeight);
    SIZE old{};
    GetTextExtentPointW(dc_, text, n, &old);
    EXPECT_EQ(old.cx, sz.cx);
    // GetTextExtentExPointW: how many characters fit in half the width.
    INT fit = 0;
    std::vector<INT> dx(n);
    SIZE ex{};
    // dx holds running extents, dx[i] reaching to the end of character i. With four advances of 10
    // and a limit of 20, dx is 10, 20, 30, 40 and fit is 2: dx[1] still fits and dx[2] does not.
    ASSERT_TRUE(GetTextExtentExPointW(dc_, text, n, sz.cx / 2, &fit, dx.data(), &ex));
    EXPECT_GT(fit, 0);
    EXPECT_LT(fit, n);
    EXPECT_LE(dx[fit - 1], sz.cx / 2);
    EXPECT_GT(dx[fit], sz.cx / 2);
    // The running extents are expected for the whole string, also past the characters that fit.
    EXPECT_EQ(dx[n - 1], sz.cx);
  }
}

// ----- glyph outlines -----

struct Curve {
  // One TTPOLYCURVE record. The type decides how the points read: line ends, quadratic controls
  // with a final end point, or cubic triples.
  WORD type;
  std::vector<POINTFX> pts;
};
// One closed outline. The start point is kept apart from the curves, and the closing edge back to
// it is implied.
struct Contour {
  POINTFX start;
  std::vector<Curve> curves;
};

// The whole part is signed and the fraction is added upwards: value -2 with fract 0x8000 gives
// (-131072 + 32768) / 65536 = -1.5.
double Fx(FIXED f) { return ((static_cast<LONG>(f.value) << 16) | f.fract) / 65536.0; }

// Parses TTPOLYGONHEADER/TTPOLYCURVE records; fails the test on any inconsistency.
std::vector<Contour> Parse(const std::vector<BYTE>& buf) {
  std::vector<Contour> out;
  size_t at = 0;
  // An empty buffer gives an empty list, as does a bad header, so callers assert that the result
  // is not empty.
  while (at < buf.size()) {
    EXPECT_GE(buf.size() - at, sizeof(TTPOLYGONHEADER));
    TTPOLYGONHEADER h;
    std::memcpy(&h, buf.data() + at, sizeof h);
    EXPECT_EQ(h.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
    EXPECT_LE(at + h.cb, buf.size());
    // The EXPECT lines report but do not stop. This return does: cb counts the header too, so a
    // smaller value could keep the loop from advancing, and a larger one would run past the
    // buffer.
    if (h.cb < sizeof h || at + h.cb > buf.size()) return {};
    Contour c{h.pfxStart, {}};
    size_t p = at + sizeof h;
    // Each record is a type and a count of two bytes each, then count points of 8 bytes. A line
    // record with 3 points takes 4 + 24 = 28 bytes.
    while (p < at + h.cb) {
      WORD type, count;
      std::memcpy(&type, buf.data() + p, 2);
      std::memcpy(&count, buf.data() + p + 2, 2);
      EXPECT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE || type == TT_PRIM_CSPLINE);
      EXPECT_GE(count, 1);
      Curve cv{type, std::vector<POINTFX>(count)};
      std::memcpy(cv.pts.data(), buf.data() + p + 4, count * sizeof(POINTFX));
      p += 4 + count * sizeof(POINTFX);
      c.curves.push_back(cv);
    }
    // The records must fill the contour exactly; a remainder means that a count or cb is wrong.
    EXPECT_EQ(p, at + h.cb);
    out.push_back(c);
    at += h.cb;
  }
  return out;
}

std::vector<BYTE> Outline(HDC dc, UINT ch, UINT format, GLYPHMETRICS* gm) {
  // The identity matrix. FIXED stores the fraction first, so {0, 1} is 1.0.
  MAT2 id{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  // The first call asks only for the size, and the second must return that same size with the
  // data. A blank glyph has size 0 and gives an empty vector, with gm still filled in.
  DWORD n = GetGlyphOutlineW(dc, ch, format, gm, 0, nullptr, &id);
  EXPECT_NE(n, GDI_ERROR);
  if (n == GDI_ERROR || n == 0) return {};
  std::vector<BYTE> buf(n);
  EXPECT_EQ(GetGlyphOutlineW(dc, ch, format, gm, n, buf.data(), &id), n);
  return buf;
}

// The outline as polygons (y up), quadratic pieces flattened.
std::vector<std::vector<std::pair<double, double>>> Polygons(const std::vector<Contour>& cs) {
  std::vector<std::vector<std::pair<double, double>>> polys;
  for (auto& c : cs) {
    std::vector<std::pair<double, double>> poly;
    // The pen position. Each piece starts where the last one ended, so lines and curves both have
    // to update it.
    double cx = Fx(c.start.x), cy = Fx(c.start.y);
    poly.push_back({cx, cy});
    for (auto& cv : c.curves) {
      if (cv.type == TT_PRIM_LINE) {
        // The assignments inside the braces move the pen while the point is stored.
        for (auto& p : cv.pts) poly.push_back({cx = Fx(p.x), cy = Fx(p.y)});
        continue;
      }
      // All points but the last are controls, and between two controls the curve passes through
      // their midpoint. With x values 10, 20, 40 the first piece ends at 15 and the second at 40.
      // Cubic records would be misread here, so only GGO_NATIVE outlines belong in this function.
      for (size_t i = 0; i < cv.pts.size() - 1; ++i) {
        double qx = Fx(cv.pts[i].x), qy = Fx(cv.pts[i].y);
        double ex = i + 2 == cv.pts.size() ? Fx(cv.pts[i + 1].x) : (qx + Fx(cv.pts[i + 1].x)) / 2;
        double ey = i + 2 == cv.pts.size() ? Fx(cv.pts[i + 1].y) : (qy + Fx(cv.pts[i + 1].y)) / 2;
        // Eight chords per piece; at k = 8, t is 1 and the chord ends on the piece's end point.
        for (int k = 1; k <= 8; ++k) {
          double t = k / 8.0;
          poly.push_back({(1 - t) * (1 - t) * cx + 2 * t * (1 - t) * qx + t * t * ex,
                          (1 - t) * (1 - t) * cy + 2 * t * (1 - t) * qy + t * t * ey});
        }
        cx = ex;
        cy = ey;
      }
    }
    polys.push_back(poly);
  }
  return polys;
}

// Non-zero winding test of a point against the polygons.
bool Inside(const std::vector<std::vector<std::pair<double, double>>>& polys, double x, double y) {
  int wn = 0;
  for (auto& p : polys)
    for (size_t i = 0; i < p.size(); ++i) {
      auto [x0, y0] = p[i];
      // The modulo adds the closing edge from the last point to the first.
      auto [x1, y1] = p[(i + 1) % p.size()];
      double cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
      // An edge owns its lower end but not its upper one, so a vertex level with the point is not
      // counted twice. For (5, 5) in the counter-clockwise square from 0 to 10, only the right
      // edge counts: cross is 50 and wn becomes 1. A hole running the other way brings the sum
      // back to 0.
      if (y0 <= y && y1 > y && cross > 0) ++wn;
      if (y0 > y && y1 <= y && cross < 0) --wn;
    }
  return wn != 0;
}

TEST_F(FontTest, NativeOutlineOfAParsesAndCoversTheGlyph) {
  Selected s(dc_, Make(u"Arial", -64));
  GLYPHMETRICS gm{};
  auto buf = Outline(dc_, u'A', GGO_NATIVE, &gm);
  auto contours = Parse(buf);
  ASSERT_FALSE(contours.empty());
  for (auto& c : contours)
    for (auto& cv : c.curves) EXPECT_NE(cv.type, TT_PRIM_CSPLINE);
  auto polys = Polygons(contours);

  // Draw "A" with its origin at (10, 80) on white and compare with the filled outline.
  const int W = 80, H = 100, ox = 10, oy = 80;
  HDC mem = CreateCompatibleDC(dc_);
  HBITMAP bmp = CreateCompatibleBitmap(dc_, W, H);
  HGDIOBJ oldBmp = SelectObject(mem, bmp);
  PatBlt(mem, 0, 0, W, H, WHITENESS);
  // Borrows the font that s owns, so both sides of the comparison use the same one. It must leave
  // mem before s deletes it.
  HGDIOBJ oldFont = SelectObject(mem, GetCurrentObject(dc_, OBJ_FONT));
  SetTextAlign(mem, TA_BASELINE | TA_LEFT);
  SetBkMode(mem, TRANSPARENT);
  ASSERT_TRUE(TextOutW(mem, ox, oy, u"A", 1));
  int ink = 0, inkOutside = 0, inside = 0, insideInked = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool dark = GetRValue(GetPixel(mem, x, y)) < 128;
      // Tests the pixel's centre, moved to the glyph origin and flipped to y up: pixel (10, 79)
      // becomes (0.5, 0.5).
      bool in = Inside(polys, x + 0.5 - ox, oy - (y + 0.5));
      ink += dark;
      inside += in;
      if (dark && !in) ++inkOutside;
      if (in && dark) ++insideInked;
    }
  EXPECT_GT(ink, 200);
  // Edge pixels may disagree slightly: 2% of the ink may lie outside, and 90% of the inside must
  // be inked. The minimum of 200 above keeps an empty drawing from passing.
  EXPECT_LE(inkOutside, ink / 50) << "ink outside the outline";
  EXPECT_GE(insideInked, inside * 9 / 10) << "outline not covered by the drawn glyph";
  // The black box of the metrics holds every point.
  for (auto& p : polys)
    for (auto [x, y] : p) {
      // The glyph origin is the upper left corner of the black box with y up, so x grows from it
      // and y stays below it.
      EXPECT_GE(x, gm.gmptGlyphOrigin.x - 0.01);
      EXPECT_LE(x, gm.gmptGlyphOrigin.x + static_cast<double>(gm.gmBlackBoxX) + 0.01);
      EXPECT_LE(y, gm.gmptGlyphOrigin.y + 0.01);
    }
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBmp);
  DeleteObject(bmp);
  DeleteDC(mem);
}

TEST_F(FontTest, EscapementTurnsTheOutline) {
  std::vector<BYTE> upright;
  GLYPHMETRICS gmU{};
  {
    Selected s(dc_, Make(u"Arial", -50));
    // The unturned outline is the reference; each turned one is compared with it point by point.
    upright = Outline(dc_, u'A', GGO_NATIVE, &gmU);
  }
  auto a = Parse(upright);
  ASSERT_FALSE(a.empty());
  // Tenths of a degree, counter-clockwise with y up; -900 is the same as 2700.
  for (int esc : {900, 450, 1800, -900, 3150}) {
    std::vector<BYTE> turned;
    GLYPHMETRICS gmT{};
    {
      Selected s(dc_, Make(u"Arial", -50, FW_NORMAL, esc));
      turned = Outline(dc_, u'A', GGO_NATIVE, &gmT);
    }
    auto b = Parse(turned);
    ASSERT_EQ(a.size(), b.size()) << esc;
    // 1800 tenths of a degree make pi. For -900 the cosine is 0 and the sine -1, so (x, y) turns
    // to (y, -x).
    double rad = esc * M_PI / 1800.0, c = std::cos(rad), sn = std::sin(rad);
    // Exact for right angles; within the FIXED rounding otherwise.
    double tol = esc % 900 == 0 ? 1.0 / 65536 : 2.0 / 65536;
    // Rotates the upright point and compares it with the turned one. This relies on both outlines
    // listing the same points in the same order, which the size and type checks below establish
    // first.
    auto same = [&](POINTFX up, POINTFX t) {
      double x = Fx(up.x), y = Fx(up.y);
      EXPECT_NEAR(Fx(t.x), x * c - y * sn, tol) << esc;
      EXPECT_NEAR(Fx(t.y), x * sn + y * c, tol) << esc;
    };
    for (size_t i = 0; i < a.size(); ++i) {
      same(a[i].start, b[i].start);
      ASSERT_EQ(a[i].curves.size(), b[i].curves.size());
      for (size_t j = 0; j < a[i].curves.size(); ++j) {
        ASSERT_EQ(a[i].curves[j].type, b[i].curves[j].type);
        ASSERT_EQ(a[i].curves[j].pts.size(), b[i].curves[j].pts.size());
        for (size_t k = 0; k < a[i].curves[j].pts.size(); ++k) same(a[i].curves[j].pts[k], b[i].curves[j].pts[k]);
      }
    }
    // The pen moves along the turned baseline; the advance is the same.
    EXPECT_NEAR(gmT.gmCellIncX, gmU.gmCellIncX * c, 1) << esc;
    // An upright advance of 33 turned by 450 is about (23, 23). The metrics are whole numbers,
    // hence the slack of 1.
    EXPECT_NEAR(gmT.gmCellIncY, gmU.gmCellIncX * sn, 1) << esc;
    // Widths along the baseline do not turn.
    Selected s(dc_, Make(u"Arial", -50, FW_NORMAL, esc));
    ABC abc{};
    GetCharABCWidthsW(dc_, u'A', u'A', &abc);
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, gmU.gmCellIncX) << esc;
  }
}

TEST_F(FontTest, BezierOutlineHasCubicRecords) {
  Selected s(dc_, Make(u"Times New Roman", -40));
  GLYPHMETRICS gm{};
  auto contours = Parse(Outline(dc_, u'S', GGO_BEZIER, &gm));
  ASSERT_FALSE(contours.empty());
  int cubic = 0;
  for (auto& c : contours)
    for (auto& cv : c.curves) {
      EXPECT_NE(cv.type, TT_PRIM_QSPLINE);
      if (cv.type == TT_PRIM_CSPLINE) {
        // Each cubic takes two controls and an end point, so 6 points are two curves.
        EXPECT_EQ(cv.pts.size() % 3, 0u);
        ++cubic;
      }
    }
  EXPECT_GT(cubic, 0);
}

TEST_F(FontTest, GlyphOutlineBuffersAndBlanks) {
  Selected s(dc_, Make(u"Arial", -30));
  MAT2 id{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  // A space has metrics but no outline.
  EXPECT_EQ(GetGlyphOutlineW(dc_, u' ', GGO_NATIVE, &gm, 0, nullptr, &id), 0u);
  EXPECT_GT(gm.gmCellIncX, 0);
  DWORD n = GetGlyphOutlineW(dc_, u'B', GGO_NATIVE, &gm, 0, nullptr, &id);
  ASSERT_NE(n, GDI_ERROR);
  // One byte short of the need, the closest size that must still be refused.
  std::vector<BYTE> small(n - 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetGlyphOutlineW(dc_, u'B', GGO_NATIVE, &gm, n - 1, small.data(), &id), GDI_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // This layer is expected to refuse the bitmap format even for a mere size query.
  EXPECT_EQ(GetGlyphOutlineW(dc_, u'B', GGO_BITMAP, &gm, 0, nullptr, &id), GDI_ERROR);
  // A scaling matrix doubles the outline.
  MAT2 twice{{0, 2}, {0, 0}, {0, 0}, {0, 2}};
  GLYPHMETRICS g1{}, g2{};
  GetGlyphOutlineW(dc_, u'B', GGO_METRICS, &g1, 0, nullptr, &id);
  GetGlyphOutlineW(dc_, u'B', GGO_METRICS, &g2, 0, nullptr, &twice);
  // The black box is rounded to whole pixels in both calls, which allows 2 of difference; the
  // advance must double exactly.
  EXPECT_NEAR(g2.gmBlackBoxY, 2 * g1.gmBlackBoxY, 2);
  EXPECT_EQ(g2.gmCellIncX, 2 * g1.gmCellIncX);
}

TEST_F(FontTest, OutlineTextMetricsRecordAndStrings) {
  Selected s(dc_, Make(u"Arial", -100));
  // With a null buffer the call returns the full size: the struct plus the strings stored after
  // it.
  UINT need = GetOutlineTextMetricsW(dc_, 0, nullptr);
  ASSERT_GT(need, sizeof(OUTLINETEXTMETRICW));
  std::vector<BYTE> buf(need);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
  ASSERT_EQ(GetOutlineTextMetricsW(dc_, need, otm), need);
  EXPECT_EQ(otm->otmSize, need);
  EXPECT_EQ(otm->otmEMSquare, 2048u);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  EXPECT_EQ(std::memcmp(&otm->otmTextMetrics, &tm, sizeof tm), 0);
  // The name fields are typed as pointers but hold byte offsets from the start of the record. Each
  // must point past the struct and inside the buffer.
  auto str = [&](PSTR off) {
    auto at = reinterpret_cast<uintptr_t>(off);
    EXPECT_GE(at, sizeof(OUTLINETEXTMETRICW));
    EXPECT_LT(at, need);
    return std::u16string(reinterpret_cast<const char16_t*>(buf.data() + at));
  };
  EXPECT_EQ(str(otm->otmpFamilyName), u"Arial");
  EXPECT_EQ(str(otm->otmpFaceName), u"Arial");
  EXPECT_EQ(str(otm->otmpStyleName), u"Regular");
  EXPECT_GT(otm->otmrcFontBox.top, 0);
  EXPECT_LT(otm->otmrcFontBox.bottom, 0);
  EXPECT_GT(otm->otmAscent, 0);
  // Measured upwards from the baseline, so the descent is negative here, while tmDescent is a
  // positive distance.
  EXPECT_LT(otm->otmDescent, 0);
  SetLastError(0xdeadbeef);
  // 100 bytes do not even hold the struct, so nothing usable can be returned.
  EXPECT_EQ(GetOutlineTextMetricsW(dc_, 100, otm), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

RECT FontBox(HDC dc, const char16_t* face, int weight) {
  HFONT f = CreateFontW(-200, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  HGDIOBJ old = SelectObject(dc, f);
  OUTLINETEXTMETRICW otm{};
  // Offers room for the struct but not for the strings, and this must succeed. The box is all this
  // function needs.
  EXPECT_NE(GetOutlineTextMetricsW(dc, sizeof otm, &otm), 0u);
  SelectObject(dc, old);
  // The font is made and deleted here, so the function leaves the live object count as it was.
  DeleteObject(f);
  return otm.otmrcFontBox;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(FontTest, SimulatedBoldKeepsTheFontBoxAndThickensOutlines) {
  // Faces with a bold style of their own have another box at weight 700; faces without keep it.
  EXPECT_FALSE(SameRect(FontBox(dc_, u"Arial", FW_NORMAL), FontBox(dc_, u"Arial", FW_BOLD)));
  EXPECT_FALSE(SameRect(FontBox(dc_, u"Times New Roman", FW_NORMAL), FontBox(dc_, u"Times New Roman", FW_BOLD)));
  for (const char16_t* face : {u"MS Gothic", u"ＭＳ 明朝", u"Symbol", u"Wingdings"}) {
    EXPECT_TRUE(SameRect(FontBox(dc_, face, FW_NORMAL), FontBox(dc_, face, FW_BOLD)));
    GLYPHMETRICS regular{}, bold{};
    {
      Selected s(dc_, Make(face, -100));
      Outline(dc_, u'I', GGO_NATIVE, &regular);
    }
    {
      Selected s(dc_, Make(face, -100, FW_BOLD));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc_, &tm);
      // The metrics must report the weight asked for although the face has no bold style of its
      // own.
      EXPECT_EQ(tm.tmWeight, FW_BOLD);
      Outline(dc_, u'I', GGO_NATIVE, &bold);
    }
    // A thickened stem widens the black box, the visible trace of the simulated weight.
    EXPECT_GT(bold.gmBlackBoxX, regular.gmBlackBoxX);
  }
}

TEST_F(FontTest, ItalicIsSlanted) {
  GLYPHMETRICS up{}, it{};
  {
    Selected s(dc_, Make(u"Arial", -100));
    Outline(dc_, u'l', GGO_NATIVE, &up);
  }
  {
    Selected s(dc_, Make(u"Arial", -100, FW_NORMAL, 0, true));
    Outline(dc_, u'l', GGO_NATIVE, &it);
  }
  // A narrow, tall letter shows the slant best: its top shifts sideways and widens the box, while
  // a sideways shift leaves the height alone.
  EXPECT_GT(it.gmBlackBoxX, up.gmBlackBoxX + 10);
  EXPECT_EQ(it.gmBlackBoxY, up.gmBlackBoxY);
}

}  // namespace
