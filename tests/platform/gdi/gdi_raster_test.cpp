// Pixels of the GDI layer: rectangles, polygons, raster operations, bitmaps, mapping modes,
// clipping and the object ownership rules.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <vector>

namespace {

// A memory DC holding a colour bitmap, with the live-object count checked at the end.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : w_(w), h_(h) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bmp_ = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bmp_);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w_, h_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // Every pixel as a character from a legend of colours ('?' for others).
  std::string Row(int y, const std::vector<std::pair<char, COLORREF>>& legend) const {
    std::string s;
    for (int x = 0; x < w_; ++x) {
      char c = '?';
      for (auto& [ch, col] : legend)
        if (At(x, y) == col) c = ch;
      s += c;
    }
    return s;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

// The colour of a system colour's brush.
COLORREF SysColorOf(int index) {
  LOGBRUSH lb{};
  GetObjectW(GetSysColorBrush(index), sizeof lb, &lb);
  return lb.lbColor;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = PlatformGdiLiveObjectCount(); }
  void TearDown() override { EXPECT_EQ(PlatformGdiLiveObjectCount(), live_) << "GDI objects leaked"; }
  size_t live_ = 0;
};

TEST_F(GdiTest, FillRectCoversExactlyTheRectangle) {
  Canvas c(8, 6);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{2, 1, 5, 4};
  EXPECT_TRUE(FillRect(c.dc(), &r, red));
  DeleteObject(red);
  std::vector<std::pair<char, COLORREF>> legend{{'.', kWhite}, {'R', kRed}};
  EXPECT_EQ(c.Row(0, legend), "........");
  EXPECT_EQ(c.Row(1, legend), "..RRR...");
  EXPECT_EQ(c.Row(3, legend), "..RRR...");
  EXPECT_EQ(c.Row(4, legend), "........");
  // A system colour index + 1 stands for that colour's brush.
  RECT all{0, 0, 8, 6};
  FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));
  EXPECT_EQ(c.At(7, 5), SysColorOf(COLOR_WINDOWTEXT));
}

TEST_F(GdiTest, MaskThenImageGivesTransparentBlit) {
  // Mask: black where the picture shows, white where the background stays. Image: the picture
  // on black.
  Canvas mask(4, 1), image(4, 1, kBlack), dst(4, 1, kBlue);
  SetPixel(mask.dc(), 1, 0, kBlack);
  SetPixel(mask.dc(), 2, 0, kBlack);
  SetPixel(image.dc(), 1, 0, kRed);
  SetPixel(image.dc(), 2, 0, RGB(0, 255, 0));
  EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, SRCAND));
  EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, image.dc(), 0, 0, SRCINVERT));
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(1, 0), kRed);
  EXPECT_EQ(dst.At(2, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(3, 0), kBlue);
}

TEST_F(GdiTest, MonochromeMaskTakesTheDestinationColours) {
  // A 1-bit mask blitted into colour: 0 bits become the text colour, 1 bits the background.
  Canvas dst(2, 1, RGB(10, 20, 30));
  HDC mono = CreateCompatibleDC(dst.dc());
  BYTE bits[2] = {0x40, 0};  // 01...: pixel 0 black, pixel 1 white
  HBITMAP m = CreateBitmap(2, 1, 1, 1, bits);
  HGDIOBJ old = SelectObject(mono, m);
  SetTextColor(dst.dc(), kBlack);
  SetBkColor(dst.dc(), kWhite);
  BitBlt(dst.dc(), 0, 0, 2, 1, mono, 0, 0, SRCAND);
  EXPECT_EQ(dst.At(0, 0), kBlack);
  EXPECT_EQ(dst.At(1, 0), RGB(10, 20, 30));
  // Colour into monochrome: the source's background colour becomes white, the rest black.
  Canvas src(2, 1, kRed);
  SetPixel(src.dc(), 1, 0, kBlue);
  SetBkColor(src.dc(), kBlue);
  BitBlt(mono, 0, 0, 2, 1, src.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(mono, 1, 0), kWhite);
  SelectObject(mono, old);
  DeleteObject(m);
  DeleteDC(mono);
}

TEST_F(GdiTest, TernaryRopsArePerPixelBitOperations) {
  const COLORREF P = RGB(0xF0, 0x0F, 0x33), S = RGB(0xCC, 0x55, 0x0F), D = RGB(0xAA, 0xF0, 0x3C);
  struct Case {
    const char* name;
    DWORD rop;
    COLORREF (*expect)(COLORREF p, COLORREF s, COLORREF d);
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, [](COLORREF, COLORREF s, COLORREF) { return s; }},
      {"SRCAND", SRCAND, [](COLORREF, COLORREF s, COLORREF d) { return s & d; }},
      {"SRCINVERT", SRCINVERT, [](COLORREF, COLORREF s, COLORREF d) { return s ^ d; }},
      {"SRCPAINT", SRCPAINT, [](COLORREF, COLORREF s, COLORREF d) { return s | d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](COLORREF, COLORREF s, COLORREF) { return ~s & 0xFFFFFFu; }},
      {"MERGECOPY", MERGECOPY, [](COLORREF p, COLORREF s, COLORREF) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](COLORREF, COLORREF s, COLORREF d) { return (~s | d) & 0xFFFFFFu; }},
      {"SRCERASE", SRCERASE, [](COLORREF, COLORREF s, COLORREF d) { return s & ~d & 0xFFFFFFu; }},
      {"PATCOPY", PATCOPY, [](COLORREF p, COLORREF, COLORREF) { return p; }},
      {"PATINVERT", PATINVERT, [](COLORREF p, COLORREF, COLORREF d) { return p ^ d; }},
      {"DSTINVERT", DSTINVERT, [](COLORREF, COLORREF, COLORREF d) { return ~d & 0xFFFFFFu; }},
      {"BLACKNESS", BLACKNESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF{0}; }},
      {"WHITENESS", WHITENESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF{0xFFFFFF}; }},
      // DSPDxax, a ROP without a name: D ^ (S & (P ^ D)).
      {"0xE20746", 0x00E20746, [](COLORREF p, COLORREF s, COLORREF d) { return d ^ (s & (p ^ d)); }},
  };
  for (const auto& c : cases) {
    Canvas src(1, 1, S), dst(1, 1, D);
    HBRUSH b = CreateSolidBrush(P);
    HGDIOBJ old = SelectObject(dst.dc(), b);
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop)) << c.name;
    EXPECT_EQ(dst.At(0, 0), c.expect(P, S, D)) << c.name;
    SelectObject(dst.dc(), old);
    DeleteObject(b);
  }
}

TEST_F(GdiTest, PolygonFillAndOutlineFollowBrushAndPen) {
  Canvas c(12, 12);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HGDIOBJ op = SelectObject(c.dc(), pen), ob = SelectObject(c.dc(), brush);
  POINT tri[] = {{1, 1}, {10, 1}, {1, 10}};
  EXPECT_TRUE(Polygon(c.dc(), tri, 3));
  for (auto& p : tri) EXPECT_EQ(c.At(p.x, p.y), kRed) << p.x << "," << p.y;
  EXPECT_EQ(c.At(5, 1), kRed);    // top edge
  EXPECT_EQ(c.At(1, 5), kRed);    // left edge
  EXPECT_EQ(c.At(3, 3), kBlue);   // inside
  EXPECT_EQ(c.At(9, 9), kWhite);  // beyond the diagonal
  EXPECT_EQ(c.At(0, 0), kWhite);
  // Another pen and brush: the same calls follow the new selection.
  HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  SelectObject(c.dc(), green);
  SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(Polygon(c.dc(), tri, 3));
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(c.At(3, 3), kBlack);
  SelectObject(c.dc(), op);
  SelectObject(c.dc(), ob);
  DeleteObject(pen);
  DeleteObject(green);
  DeleteObject(brush);
}

TEST_F(GdiTest, PolygonFillModes) {
  // A five-pointed star drawn in one stroke: its centre is inside with WINDING only.
  POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(21, 21);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(c.dc(), mode);
    Polygon(c.dc(), star, 5);
    EXPECT_EQ(c.At(10, 10), mode == WINDING ? kBlack : kWhite) << mode;
    EXPECT_EQ(c.At(10, 3), kBlack) << mode;
  }
}

TEST_F(GdiTest, RectangleOutlineAndInterior) {
  Canvas c(6, 5);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HGDIOBJ op = SelectObject(c.dc(), pen), ob = SelectObject(c.dc(), brush);
  Rectangle(c.dc(), 0, 0, 5, 4);
  std::vector<std::pair<char, COLORREF>> legend{{'.', kWhite}, {'R', kRed}, {'B', kBlue}};
  EXPECT_EQ(c.Row(0, legend), "RRRRR.");
  EXPECT_EQ(c.Row(1, legend), "RBBBR.");
  EXPECT_EQ(c.Row(3, legend), "RRRRR.");
  EXPECT_EQ(c.Row(4, legend), "......");
  // Dotted pens leave gaps (the background mode is transparent here).
  SetBkMode(c.dc(), TRANSPARENT);
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(c.dc(), dot);
  c.Fill(kWhite);
  MoveToEx(c.dc(), 0, 4, nullptr);
  LineTo(c.dc(), 6, 4);
  EXPECT_EQ(c.Row(4, {{'.', kWhite}, {'K', kBlack}}), "KKK...");
  SelectObject(c.dc(), op);
  SelectObject(c.dc(), ob);
  DeleteObject(pen);
  DeleteObject(dot);
  DeleteObject(brush);
}

TEST_F(GdiTest, LineLeavesOutItsLastPoint) {
  Canvas c(5, 1);
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 4, 0);
  EXPECT_EQ(c.Row(0, {{'.', kWhite}, {'K', kBlack}}), "KKKK.");
  POINT cur;
  GetCurrentPositionEx(c.dc(), &cur);
  EXPECT_EQ(cur.x, 4);
}

TEST_F(GdiTest, HatchedBrushUsesBackgroundColour) {
  Canvas c(8, 8);
  HBRUSH h = CreateHatchBrush(HS_HORIZONTAL, kRed);
  SetBkColor(c.dc(), kBlue);
  RECT r{0, 0, 8, 8};
  FillRect(c.dc(), &r, h);
  EXPECT_EQ(c.At(3, 4), kRed);
  EXPECT_EQ(c.At(3, 3), kBlue);
  DeleteObject(h);
}

TEST_F(GdiTest, ClippingLimitsDrawing) {
  Canvas c(10, 1);
  IntersectClipRect(c.dc(), 2, 0, 8, 1);
  ExcludeClipRect(c.dc(), 4, 0, 6, 1);
  c.Fill(kBlack);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), CLR_INVALID);  // outside the clip
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_EQ(c.Row(0, {{'.', kWhite}, {'K', kBlack}}), "..KK..KK..");
  // Saved states carry the clip; restoring brings the whole surface back.
  int saved = SaveDC(c.dc());
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  SelectClipRgn(c.dc(), rgn);
  DeleteObject(rgn);
  c.Fill(kRed);
  EXPECT_TRUE(RestoreDC(c.dc(), saved));
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(1, 0), kWhite);
  c.Fill(kBlue);
  EXPECT_EQ(c.At(9, 0), kBlue);
}

// A part of a larger source, stretched twice and mirrored, through a clip of two rectangles: only the part's
// pixels arrive, each where its place in the destination maps to.
TEST_F(GdiTest, BlitsFromAPartOfALargerSourceThroughAComplexClip) {
  Canvas src(20, 3, kWhite);
  for (int x = 5; x < 9; ++x) SetPixel(src.dc(), x, 1, x % 2 ? kRed : kBlack);  // "RKRK" at 5..8
  SetPixel(src.dc(), 4, 1, kBlue);
  SetPixel(src.dc(), 9, 1, kBlue);
  Canvas dst(12, 1, kWhite);
  IntersectClipRect(dst.dc(), 0, 0, 12, 1);
  ExcludeClipRect(dst.dc(), 4, 0, 6, 1);
  EXPECT_TRUE(StretchBlt(dst.dc(), 1, 0, 8, 1, src.dc(), 5, 1, 4, 1, SRCCOPY));
  SelectClipRgn(dst.dc(), nullptr);
  EXPECT_EQ(dst.Row(0, {{'.', kWhite}, {'K', kBlack}, {'R', kRed}, {'B', kBlue}}), ".RRK..RKK...");
  dst.Fill(kWhite);
  EXPECT_TRUE(StretchBlt(dst.dc(), 9, 0, -4, 1, src.dc(), 5, 1, 4, 1, SRCCOPY));  // mirrored: 9 down to 6
  EXPECT_EQ(dst.Row(0, {{'.', kWhite}, {'K', kBlack}, {'R', kRed}, {'B', kBlue}}), "......KRKR..");
  // Within one bitmap, overlapping: every pixel is read before any is written.
  EXPECT_TRUE(BitBlt(dst.dc(), 7, 0, 4, 1, dst.dc(), 6, 0, SRCCOPY));
  EXPECT_EQ(dst.Row(0, {{'.', kWhite}, {'K', kBlack}, {'R', kRed}, {'B', kBlue}}), "......KKRKR.");
}

TEST_F(GdiTest, MappingModes) {
  HDC dc = CreateDCW(WSTR("DISPLAY"), nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  struct Case {
    int mode;
    LONG y;  // logical y of device (0, -11): an 8-point font's height
  };
  const Case cases[] = {{MM_TEXT, -11},     {MM_TWIPS, 165},    {MM_LOMETRIC, 29},
                        {MM_HIMETRIC, 291}, {MM_LOENGLISH, 11}, {MM_HIENGLISH, 115}};
  for (auto& c : cases) {
    SetMapMode(dc, c.mode);
    POINT p{0, -11};
    EXPECT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.y, c.y) << c.mode;
    EXPECT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_NEAR(p.y, -11, 1) << c.mode;
  }
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 50, 200, nullptr);
  SetWindowOrgEx(dc, 10, 0, nullptr);
  POINT p{30, 10};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 50, 200, nullptr);
  SIZE vp;
  GetViewportExtEx(dc, &vp);
  EXPECT_EQ(vp.cx, 50);
  EXPECT_EQ(vp.cy, 50);
  DeleteDC(dc);
}

TEST_F(GdiTest, DibSectionBitsAndGdiStayInStep) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 3;
  bmi.bmiHeader.biHeight = 2;  // bottom-up
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  auto* b = static_cast<BYTE*>(bits);
  // Bottom row first; rows are padded to 4 bytes (3 * 3 = 9 -> 12).
  b[0] = 0xFF;       // bottom-left blue
  b[12 + 5] = 0xFF;  // top-middle red
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  EXPECT_EQ(GetPixel(dc, 0, 1), kBlue);
  EXPECT_EQ(GetPixel(dc, 1, 0), kRed);
  SetPixel(dc, 2, 1, RGB(1, 2, 3));
  EXPECT_EQ(b[6], 3);
  EXPECT_EQ(b[7], 2);
  EXPECT_EQ(b[8], 1);
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectW(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmHeight, 2);
  // GetDIBits gives the same pixels as a top-down 32-bit DIB.
  BITMAPINFO q{};
  q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  q.bmiHeader.biWidth = 3;
  q.bmiHeader.biHeight = -2;
  q.bmiHeader.biPlanes = 1;
  q.bmiHeader.biBitCount = 32;
  DWORD px[6] = {};
  SelectObject(dc, old);
  EXPECT_EQ(GetDIBits(dc, dib, 0, 2, px, &q, DIB_RGB_COLORS), 2);
  EXPECT_EQ(px[1], 0xFF0000u);  // top-middle red, 0x00RRGGBB
  EXPECT_EQ(px[3], 0x0000FFu);  // bottom-left blue
  EXPECT_EQ(px[5], 0x010203u);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST_F(GdiTest, StretchDibitsScalesAndKeepsTheBottomUpOrigin) {
  // A 2x2 bottom-up DIB: bottom row red, blue; top row white, black.
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 2;
  bmi.bmiHeader.biHeight = 2;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  DWORD bits[4] = {0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000};
  Canvas c(4, 4, RGB(0, 255, 0));
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(3, 1), kBlack);
  EXPECT_EQ(c.At(1, 3), kRed);
  EXPECT_EQ(c.At(2, 2), kBlue);
  // The lower-left pixel alone (source origin at the bottom of the DIB).
  c.Fill(RGB(0, 255, 0));
  StretchDIBits(c.dc(), 0, 0, 1, 1, 0, 0, 1, 1, bits, &bmi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.At(0, 0), kRed);
}

TEST_F(GdiTest, OwnershipRules) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  // A selected bitmap can't be deleted; another DC can't take it.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteObject(bmp));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bmp), nullptr);
  DeleteDC(other);
  // A selected pen goes when it is deselected.
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  size_t before = PlatformGdiLiveObjectCount();
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(PlatformGdiLiveObjectCount(), before);
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  SelectObject(dc, oldPen);
  EXPECT_EQ(PlatformGdiLiveObjectCount(), before - 1);
  EXPECT_EQ(GetObjectType(pen), 0u);
  // Stock objects are never deleted.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
  // A fresh memory DC holds a 1x1 monochrome bitmap; bitmaps compatible with it are monochrome.
  SelectObject(dc, oldBmp);
  HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
  BITMAP bm{};
  GetObjectW(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteDC(dc));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(GdiTest, ObjectRecords) {
  HPEN pen = CreatePen(PS_DASH, 1, kRed);
  LOGPEN lp{};
  EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnColor, kRed);
  HBRUSH br = CreateHatchBrush(HS_CROSS, kBlue);
  LOGBRUSH lb{};
  EXPECT_EQ(GetObjectW(br, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
  LOGFONTW lf{};
  EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -11);
  BYTE raw[sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY)] = {};
  auto* pal = reinterpret_cast<LOGPALETTE*>(raw);
  pal->palVersion = 0x300;
  pal->palNumEntries = 4;
  pal->palPalEntry[2] = PALETTEENTRY{1, 2, 3, 0};
  HPALETTE hp = CreatePalette(pal);
  WORD n = 0;
  EXPECT_EQ(GetObjectW(hp, sizeof n, &n), 2);
  EXPECT_EQ(n, 4);
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE oldPal = SelectPalette(dc, hp, FALSE);
  EXPECT_NE(oldPal, nullptr);
  EXPECT_NE(RealizePalette(dc), GDI_ERROR);
  SelectPalette(dc, oldPal, TRUE);
  DeleteDC(dc);
  DeleteObject(hp);
  DeleteObject(pen);
  DeleteObject(br);
}

TEST_F(GdiTest, IconsDrawThroughTheirMask) {
  // A 2x1 icon: left pixel transparent, right pixel red.
  BYTE maskBits[2] = {0x80, 0};  // 1 0: white (keep), black (show)
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, maskBits);
  Canvas color(2, 1, kBlack);
  SetPixel(color.dc(), 1, 0, kRed);
  SelectObject(color.dc(), GetStockObject(NULL_PEN));  // nothing else to do with it
  HDC tmp = CreateCompatibleDC(nullptr);
  HBITMAP colorCopy = CreateBitmap(2, 1, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(tmp, colorCopy);
  BitBlt(tmp, 0, 0, 2, 1, color.dc(), 0, 0, SRCCOPY);
  SelectObject(tmp, old);
  DeleteDC(tmp);
  ICONINFO ii{TRUE, 0, 0, mask, colorCopy};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  DeleteObject(mask);
  DeleteObject(colorCopy);
  Canvas dst(2, 1, kBlue);
  EXPECT_TRUE(DrawIconEx(dst.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(1, 0), kRed);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(GdiTest, DrawEdgeAndFocusRect) {
  Canvas c(6, 6);
  RECT r{0, 0, 6, 6};
  EXPECT_TRUE(DrawEdge(c.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(c.At(0, 0), SysColorOf(COLOR_3DSHADOW));
  EXPECT_EQ(c.At(5, 5), SysColorOf(COLOR_3DHIGHLIGHT));
  EXPECT_EQ(c.At(1, 1), SysColorOf(COLOR_3DDKSHADOW));
  // The focus rectangle is XOR: twice leaves nothing.
  c.Fill(kWhite);
  RECT f{0, 0, 6, 6};
  DrawFocusRect(c.dc(), &f);
  EXPECT_EQ(c.At(0, 0), kBlack);
  EXPECT_EQ(c.At(1, 0), kWhite);
  DrawFocusRect(c.dc(), &f);
  EXPECT_EQ(c.At(0, 0), kWhite);
}

}  // namespace

namespace {

TEST_F(GdiTest, FarAwayCoordinatesAndHugeBitmaps) {
  Canvas c(10, 10);
  // A line from far outside crosses the picture quickly and correctly.
  MoveToEx(c.dc(), -2000000000, 5, nullptr);
  EXPECT_TRUE(LineTo(c.dc(), 2000000000, 5));
  EXPECT_EQ(c.At(0, 5), RGB(0, 0, 0));
  EXPECT_EQ(c.At(9, 5), RGB(0, 0, 0));
  EXPECT_EQ(c.At(9, 4), RGB(255, 255, 255));
  // A bitmap too large to hold is refused, not half-made.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateBitmap(20000, 20000, 1, 32, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace

namespace {

TEST_F(GdiTest, CurvesPatternsMirrorsAndInversion) {
  Canvas c(20, 20);
  HBRUSH blue = CreateSolidBrush(kBlue);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ ob = SelectObject(c.dc(), blue), op = SelectObject(c.dc(), red);
  EXPECT_TRUE(Ellipse(c.dc(), 0, 0, 20, 20));
  EXPECT_EQ(c.At(10, 10), kBlue);
  EXPECT_EQ(c.At(0, 0), kWhite);  // corners stay
  EXPECT_EQ(c.At(19, 19), kWhite);
  EXPECT_EQ(c.At(10, 0), kRed);  // the outline at the top
  c.Fill(kWhite);
  // A pie from 0 to 90 degrees (counter-clockwise): the upper-right quarter.
  EXPECT_TRUE(Pie(c.dc(), 0, 0, 20, 20, 20, 10, 10, 0));
  EXPECT_EQ(c.At(14, 5), kBlue);
  EXPECT_EQ(c.At(5, 14), kWhite);
  SelectObject(c.dc(), ob);
  SelectObject(c.dc(), op);
  DeleteObject(blue);
  DeleteObject(red);

  // A monochrome pattern brush takes the DC's text (0 bits) and background (1 bits) colours.
  BYTE bits[4] = {0x40, 0, 0x80, 0};  // 2x2: row 0 = 0 1, row 1 = 1 0
  HBITMAP pat = CreateBitmap(2, 2, 1, 1, bits);
  HBRUSH pb = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  SetTextColor(c.dc(), kRed);
  SetBkColor(c.dc(), kBlue);
  RECT r{0, 0, 4, 2};
  FillRect(c.dc(), &r, pb);
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(1, 0), kBlue);
  EXPECT_EQ(c.At(2, 0), kRed);
  EXPECT_EQ(c.At(0, 1), kBlue);
  DeleteObject(pb);

  // A negative width mirrors the source.
  Canvas src(3, 1);
  SetPixel(src.dc(), 0, 0, kRed);
  SetPixel(src.dc(), 2, 0, kBlue);
  Canvas dst(3, 1);
  EXPECT_TRUE(StretchBlt(dst.dc(), 2, 0, -3, 1, src.dc(), 0, 0, 3, 1, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(2, 0), kRed);
  // Stretching doubles each pixel.
  Canvas wide(6, 1);
  StretchBlt(wide.dc(), 0, 0, 6, 1, src.dc(), 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(wide.Row(0, {{'R', kRed}, {'.', kWhite}, {'B', kBlue}}), "RR..BB");
  // InvertRect flips every bit.
  RECT one{0, 0, 1, 1};
  InvertRect(wide.dc(), &one);
  EXPECT_EQ(wide.At(0, 0), RGB(0, 255, 255));
}

}  // namespace

namespace {

TEST_F(GdiTest, StaleHandlesStayUnknown) {
  HPEN first = CreatePen(PS_SOLID, 1, kRed);
  DeleteObject(first);
  HPEN second = CreatePen(PS_SOLID, 1, kBlue);
  EXPECT_NE(first, second);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(dc, first), nullptr);
  DeleteDC(dc);
  DeleteObject(second);
  // An empty bitmap is the stock one-pixel bitmap, and deleting it is harmless.
  HBITMAP empty = CreateBitmap(0, 0, 1, 1, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(DeleteObject(empty));
  EXPECT_EQ(GetObjectType(empty), static_cast<DWORD>(OBJ_BITMAP));
}

}  // namespace

namespace {

// A 2x1 DIB of each depth holding red then blue reads back as those colours.
TEST_F(GdiTest, DibDepthsReadTheirPixels) {
  struct Case {
    WORD bpp;
    DWORD compression;
    std::vector<DWORD> masks;  // BI_BITFIELDS
    std::vector<BYTE> row;     // one row, padded to 4 bytes
  };
  const Case cases[] = {
      {1, BI_RGB, {}, {0x40, 0, 0, 0}},                                        // index 0 then 1
      {4, BI_RGB, {}, {0x01, 0, 0, 0}},                                        // index 0 then 1
      {8, BI_RGB, {}, {0, 1, 0, 0}},                                           // index 0 then 1
      {16, BI_RGB, {}, {0x00, 0x7C, 0x1F, 0x00}},                              // 5-5-5
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0x1F, 0x00}},  // 5-6-5
      {24, BI_RGB, {}, {0, 0, 255, 255, 0, 0, 0, 0}},
      {32, BI_RGB, {}, {0, 0, 255, 0, 255, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi->bmiHeader.biWidth = 2;
    bmi->bmiHeader.biHeight = 1;
    bmi->bmiHeader.biPlanes = 1;
    bmi->bmiHeader.biBitCount = c.bpp;
    bmi->bmiHeader.biCompression = c.compression;
    if (c.bpp <= 8) {
      bmi->bmiHeader.biClrUsed = 2;
      bmi->bmiColors[0] = RGBQUAD{0, 0, 255, 0};                              // red
      reinterpret_cast<RGBQUAD*>(bmi->bmiColors)[1] = RGBQUAD{255, 0, 0, 0};  // blue
    }
    if (!c.masks.empty()) std::memcpy(bmi->bmiColors, c.masks.data(), 12);
    Canvas canvas(2, 1);
    EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 1, 0, 0, 2, 1, c.row.data(), bmi, DIB_RGB_COLORS, SRCCOPY), 1)
        << c.bpp;
    EXPECT_EQ(canvas.At(0, 0), kRed) << c.bpp << "/" << c.compression;
    EXPECT_EQ(canvas.At(1, 0), kBlue) << c.bpp << "/" << c.compression;
    // The same bits through a DIB section and back out with GetDIBits in the same format.
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr) << c.bpp;
    std::memcpy(bits, c.row.data(), c.row.size() < 4 ? c.row.size() : (c.bpp == 24 || c.bpp == 32 ? c.row.size() : 4));
    std::vector<BYTE> out(8, 0xEE);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDIBits(dc, dib, 0, 1, out.data(), bmi, DIB_RGB_COLORS), 1) << c.bpp;
    size_t n = (2 * c.bpp + 7) / 8;  // the pixels' bytes (padding is not compared)
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + n), std::vector<BYTE>(c.row.begin(), c.row.begin() + n))
        << c.bpp << "/" << c.compression;
    DeleteDC(dc);
    DeleteObject(dib);
  }
  // Run-length pictures are not read here, and say so.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD), 0);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 8, BI_RLE8, 0, 0, 0, 0, 0};
  BYTE rle[4] = {2, 0, 0, 1};
  Canvas canvas(2, 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 2, 1, 0, 0, 2, 1, rle, bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

}  // namespace
