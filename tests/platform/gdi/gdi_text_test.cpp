// Text output: alignment, opaque and clipped ExtTextOutW, character spacing, DrawTextW layout
// (measuring, word breaks, ellipses, mnemonic underlines, vertical placement), turned text.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <algorithm>
#include <string>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A white memory canvas with a 20-pixel Arial selected.
class TextCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = PlatformGdiLiveObjectCount();
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bmp_ = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    oldBmp_ = SelectObject(dc_, bmp_);
    font_ = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    oldFont_ = SelectObject(dc_, font_);
    Clear();
    GetTextMetricsW(dc_, &tm_);
  }
  void TearDown() override {
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldBmp_);
    DeleteObject(font_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
    EXPECT_EQ(PlatformGdiLiveObjectCount(), live_) << "GDI objects leaked";
  }
  void Clear() { PatBlt(dc_, 0, 0, kW, kH, WHITENESS); }
  // Bounding box of the non-white pixels (empty when none).
  RECT Ink() const {
    RECT r{kW, kH, 0, 0};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (GetPixel(dc_, x, y) != kWhite) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  int Width(const std::u16string& s) const {
    SIZE sz{};
    GetTextExtentPoint32W(dc_, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz.cx;
  }
  static constexpr int kW = 240, kH = 120;
  size_t live_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ oldBmp_ = nullptr, oldFont_ = nullptr;
  TEXTMETRICW tm_{};
};

TEST_F(TextCanvas, AlignmentPlacesTheTextAroundTheReferencePoint) {
  struct Case {
    UINT align;
    int left, top;  // expected cell corner for a reference point (120, 60)
  };
  int w = Width(u"Hg");
  const Case cases[] = {{TA_LEFT | TA_TOP, 120, 60},
                        {TA_RIGHT | TA_TOP, 120 - w, 60},
                        {TA_CENTER | TA_TOP, 120 - w / 2, 60},
                        {TA_LEFT | TA_BASELINE, 120, 60 - tm_.tmAscent},
                        {TA_LEFT | TA_BOTTOM, 120, 60 - tm_.tmHeight}};
  for (auto& c : cases) {
    Clear();
    SetTextAlign(dc_, c.align);
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, kRed);
    ASSERT_TRUE(TextOutW(dc_, 120, 60, u"Hg", 2));
    // An opaque background fills exactly the text cell.
    RECT ink = Ink();
    EXPECT_NEAR(ink.left, c.left, 1) << c.align;
    EXPECT_NEAR(ink.top, c.top, 1) << c.align;
    EXPECT_NEAR(ink.right - ink.left, w, 1) << c.align;
    EXPECT_NEAR(ink.bottom - ink.top, tm_.tmHeight, 1) << c.align;
  }
}

TEST_F(TextCanvas, UpdateCpMovesTheCurrentPosition) {
  SetTextAlign(dc_, TA_UPDATECP);
  MoveToEx(dc_, 10, 10, nullptr);
  TextOutW(dc_, 0, 0, u"abc", 3);
  POINT p{};
  GetCurrentPositionEx(dc_, &p);
  EXPECT_EQ(p.x, 10 + Width(u"abc"));
  EXPECT_EQ(p.y, 10);
}

TEST_F(TextCanvas, ExtTextOutOpaqueClippedAndSpacing) {
  SetBkMode(dc_, TRANSPARENT);
  RECT r{20, 20, 60, 50};
  SetBkColor(dc_, kRed);
  ASSERT_TRUE(ExtTextOutW(dc_, 20, 20, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWWWWWWW", 8, nullptr));
  RECT ink = Ink();
  EXPECT_EQ(ink.left, 20);
  EXPECT_EQ(ink.top, 20);
  EXPECT_EQ(ink.right, 60);  // clipped: the text would run further
  EXPECT_EQ(ink.bottom, 50);
  EXPECT_EQ(GetPixel(dc_, 59, 49), kRed);
  // Advances from the caller: ten pixels per character.
  Clear();
  INT dx[3] = {40, 40, 40};
  ExtTextOutW(dc_, 10, 10, 0, nullptr, u"iii", 3, dx);
  ink = Ink();
  EXPECT_GE(ink.right - ink.left, 80);
  // Extra spacing widens the extent by count x extra.
  int plain = Width(u"abcd");
  SetTextCharacterExtra(dc_, 3);
  EXPECT_EQ(Width(u"abcd"), plain + 12);
  SetTextCharacterExtra(dc_, 0);
  // Unsupported options fail loudly.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ExtTextOutW(dc_, 0, 0, ETO_GLYPH_INDEX, nullptr, u"a", 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(TextCanvas, DrawTextMeasuresAndBreaks) {
  RECT r{0, 0, 1000, 0};
  const char16_t* text = u"Paper size and orientation";
  int h = DrawTextW(dc_, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(h, tm_.tmHeight);
  EXPECT_EQ(r.right, Width(text));
  EXPECT_EQ(r.bottom, tm_.tmHeight);
  // Word breaks: every line fits, words stay whole.
  RECT narrow{0, 0, Width(u"Paper size") + 2, 0};
  h = DrawTextW(dc_, text, -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 3 * tm_.tmHeight);  // "Paper size" / "and" / "orientation"
  // A word wider than the line stays whole: the rectangle grows to it.
  EXPECT_EQ(narrow.right, std::max(Width(u"Paper size"), Width(u"orientation")));
  // Explicit line breaks count without DT_SINGLELINE.
  RECT two{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextW(dc_, u"one\r\ntwo", -1, &two, DT_CALCRECT), 2 * tm_.tmHeight);
  // Mnemonic marks take no room; "&&" is one ampersand.
  RECT m{0, 0, 1000, 0};
  DrawTextW(dc_, u"&Save && Close", -1, &m, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(m.right, Width(u"Save & Close"));
  RECT np{0, 0, 1000, 0};
  DrawTextW(dc_, u"&Save", -1, &np, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(np.right, Width(u"&Save"));
}

TEST_F(TextCanvas, DrawTextEllipses) {
  int width = Width(u"Watermark te...");
  RECT r{0, 0, width, 40};
  DrawTextW(dc_, u"Watermark text that is long", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(Ink().right, width);
  RECT c{0, 0, width, 0};
  DrawTextW(dc_, u"Watermark text that is long", -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(c.right, width);
  EXPECT_GT(c.right, width - Width(u"W"));
  // Paths keep their last part.
  const char16_t* path = u"C:\\Users\\someone\\Documents\\forms\\letterhead.prn";
  int pw = Width(u"C:\\Users...\\letterhead.prn");
  RECT p{0, 0, pw, 0};
  DrawTextW(dc_, path, -1, &p, DT_CALCRECT | DT_SINGLELINE | DT_PATH_ELLIPSIS);
  EXPECT_LE(p.right, pw);
  EXPECT_GE(p.right, Width(u"...\\letterhead.prn"));
}

TEST_F(TextCanvas, DrawTextPlacementAndUnderline) {
  SetBkMode(dc_, TRANSPARENT);
  RECT box{0, 0, kW, kH};
  DrawTextW(dc_, u"-", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RECT ink = Ink();
  EXPECT_NEAR((ink.left + ink.right) / 2, kW / 2, 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, kH / 2, tm_.tmHeight / 2);
  Clear();
  DrawTextW(dc_, u"x", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  ink = Ink();
  EXPECT_LE(ink.right, kW);
  EXPECT_GE(ink.right, kW - Width(u"x"));
  EXPECT_GT(ink.top, kH - tm_.tmHeight);
  // The mnemonic letter is underlined below the baseline; with DT_HIDEPREFIX it is not.
  Clear();
  RECT t{0, 0, kW, kH};
  DrawTextW(dc_, u"&o", -1, &t, DT_SINGLELINE | DT_LEFT | DT_TOP);
  EXPECT_EQ(Ink().bottom, tm_.tmAscent + 2);
  Clear();
  DrawTextW(dc_, u"&o", -1, &t, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_HIDEPREFIX);
  EXPECT_LE(Ink().bottom, tm_.tmAscent + 1);
  // Clipped to the rectangle unless DT_NOCLIP.
  Clear();
  RECT small{10, 10, 20, 20};
  DrawTextW(dc_, u"WWWW", -1, &small, DT_SINGLELINE);
  ink = Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 20);
  EXPECT_LE(ink.bottom, 20);
}

TEST_F(TextCanvas, EscapementTurnsTheText) {
  HFONT up = CreateFontW(-20, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  HGDIOBJ old = SelectObject(dc_, up);
  SetBkMode(dc_, TRANSPARENT);
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT);
  TextOutW(dc_, 100, 100, u"IIIIIIII", 8);
  RECT ink = Ink();
  // The run goes up from the reference point, one line-height wide at most.
  EXPECT_LE(ink.bottom, 101);
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  EXPECT_LE(ink.right, 101);
  SelectObject(dc_, old);
  DeleteObject(up);
}

TEST_F(TextCanvas, BlackTextOnWhite) {
  SetTextColor(dc_, kBlack);
  SetBkMode(dc_, TRANSPARENT);
  TextOutW(dc_, 10, 10, u"H", 1);
  RECT ink = Ink();
  // The stem of the H is solid black in its middle.
  int solid = 0;
  for (int x = ink.left; x < ink.right; ++x) solid += GetPixel(dc_, x, (ink.top + ink.bottom) / 2 - 3) == kBlack;
  EXPECT_GE(solid, 2);
}

}  // namespace
