// Window DCs, painting and pictures of windows: what a window paints lands in its top-level
// window's picture at the window's place, limited to its client area, and can be saved as PNG.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>

#include "test_support.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

LRESULT CALLBACK RedPainter(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(kRed);
    RECT r{0, 0, 1000, 1000};  // more than the client: the DC limits it
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class WindowPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = PlatformGdiLiveObjectCount();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RedPainter;
    wc.lpszClassName = u"GdiRedPainter";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    UnregisterClassW(u"GdiRedPainter", nullptr);
    EXPECT_EQ(PlatformGdiLiveObjectCount(), live_) << "GDI objects leaked";
  }
  size_t live_ = 0;
  tn47test::TempDir tmp_;
};

// Width and height from a PNG file's header.
bool PngSize(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[24] = {};
  if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(b, sig, 8) != 0) return false;
  w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

TEST_F(WindowPictureTest, ChildPaintsIntoItsPlaceAndThePictureIsSaved) {
  HWND top = CreateWindowExW(0, u"GdiRedPainter", u"Top", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // A child of a registered class that paints red, and a checked check box.
  HWND child =
      CreateWindowExW(0, u"GdiRedPainter", u"", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, top, nullptr, nullptr, nullptr);
  HWND check = CreateWindowExW(0, u"BUTTON", u"&Check me", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 50, 120, 20,
                               top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(check, nullptr);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  std::string png = (tmp_.path() / "tree.png").string();
  ASSERT_TRUE(PlatformSaveWindowPng(top, png.c_str()));
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(png, w, h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  // The picture holds what the windows painted: read it back through their DCs.
  HDC dc = GetDC(child);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 29, 19), kRed);
  EXPECT_EQ(GetPixel(dc, 30, 0), CLR_INVALID);  // outside the child's client area
  ReleaseDC(child, dc);
  HDC tdc = GetDC(top);
  POINT p{10, 10};
  EXPECT_EQ(GetPixel(tdc, p.x + 5, p.y + 5), kRed);
  EXPECT_EQ(GetPixel(tdc, 0, 0), kRed);  // the top window paints red too
  ReleaseDC(top, tdc);
  // The caption strip of the top window is in its window DC, above the client area.
  HDC wdc = GetWindowDC(top);
  EXPECT_EQ(GetPixel(wdc, 100, 5), GetSysColor(COLOR_ACTIVECAPTION));
  ReleaseDC(top, wdc);
  // The check box drew its mark (some dark pixels in its box).
  HDC cdc = GetDC(check);
  int dark = 0;
  for (int y = 3; y < 17; ++y)
    for (int x = 0; x < 13; ++x) dark += GetRValue(GetPixel(cdc, x, y)) < 100;
  EXPECT_GT(dark, 5);
  ReleaseDC(check, cdc);
  // A child alone: its window rectangle cut from the same picture.
  std::string one = (tmp_.path() / "child.png").string();
  ASSERT_TRUE(PlatformSaveWindowPng(child, one.c_str()));
  ASSERT_TRUE(PngSize(one, w, h));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  if (const char* keep = std::getenv("TN47_KEEP_PNG")) {
    std::filesystem::copy_file(png, std::string(keep) + "/window_tree.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  DestroyWindow(top);
}

TEST_F(WindowPictureTest, BitmapPngAndErrors) {
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 7, 3);
  ReleaseDC(nullptr, screen);
  std::string png = (tmp_.path() / "bitmap.png").string();
  ASSERT_TRUE(PlatformSaveBitmapPng(bmp, png.c_str()));
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(png, w, h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PlatformSaveBitmapPng(bmp, (tmp_.path() / "no" / "such" / "dir.png").string().c_str()));
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
  DeleteObject(bmp);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PlatformSaveBitmapPng(bmp, png.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // DCs of destroyed or unknown windows are refused.
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), nullptr);
}

// A saved picture reads back pixel for pixel; a missing or broken file gives no bitmap and says why.
TEST_F(WindowPictureTest, PngReadsBackAsTheSavedPixels) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 9, 5);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) SetPixel(mem, x, y, RGB(x * 20, y * 40, 0x5A));
  SelectObject(mem, old);
  DeleteDC(mem);
  const std::string png = (tmp_.path() / "pixels.png").string();
  ASSERT_TRUE(PlatformSaveBitmapPng(bmp, png.c_str()));
  DeleteObject(bmp);
  HBITMAP back = PlatformLoadBitmapPng(png.c_str());
  ASSERT_NE(back, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  old = SelectObject(dc, back);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(GetPixel(dc, x, y), RGB(x * 20, y * 40, 0x5A)) << x << "," << y;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(back);
  SetLastError(0);
  EXPECT_EQ(PlatformLoadBitmapPng((tmp_.path() / "none.png").string().c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::ofstream((tmp_.path() / "bad.png").string()) << "not a picture";
  SetLastError(0);
  EXPECT_EQ(PlatformLoadBitmapPng((tmp_.path() / "bad.png").string().c_str()), nullptr);
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace

namespace {

// The first column from `from` on where a list-box row has a dark (text) pixel, -1 when none.
int FirstTextColumn(HDC dc, int from, int top, int height, int width) {
  for (int x = from; x < width; ++x)
    for (int y = top; y < top + height; ++y)
      if (GetRValue(GetPixel(dc, x, y)) < 100) return x;
  return -1;
}

// A list box with LBS_USETABSTOPS draws the text after a tab at the stop LB_SETTABSTOPS gave (in dialog
// template units), whatever the text before it; a text reaching past the stop goes to the stop's next multiple.
TEST_F(WindowPictureTest, ListBoxTabsLineUpAtItsTabStops) {
  HWND top = CreateWindowExW(0, u"GdiRedPainter", u"Top", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                             nullptr, nullptr);
  HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS, 0, 0, 380, 150, top, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  for (const char16_t* row : {u"\tX", u"ab\tX", u"abcdefghijklmnop\tX"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  int stop = 48;
  ASSERT_TRUE(SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)));
  ASSERT_TRUE(PlatformSaveWindowPng(top, (tmp_.path() / "list.png").string().c_str()));
  const int px = stop * LOWORD(GetDialogBaseUnits()) / 4;
  const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  HDC dc = GetDC(list);
  const int first = FirstTextColumn(dc, 0, 0, height, 380);
  EXPECT_GE(first, px);
  EXPECT_LE(first, px + 4);
  EXPECT_EQ(FirstTextColumn(dc, px - 2, height, height, 380), first) << "a short text before the tab";
  const int second = FirstTextColumn(dc, 2 * px - 2, 2 * height, height, 380);
  EXPECT_EQ(second, first + px) << "past the stop: its next multiple";
  ReleaseDC(list, dc);
  DestroyWindow(top);
}

}  // namespace
