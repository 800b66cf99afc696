// Image lists draw their images through their masks (or their mask colour).
#include <gtest/gtest.h>
#include <platform/win32.h>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 32-bit bitmap of w x 1 pixels with the given colours.
HBITMAP Strip(std::initializer_list<COLORREF> colors) {
  HBITMAP b = CreateBitmap(static_cast<int>(colors.size()), 1, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  int x = 0;
  for (COLORREF c : colors) SetPixel(dc, x++, 0, c);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

class ImageListDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = PlatformGdiLiveObjectCount();
    dc_ = CreateCompatibleDC(nullptr);
    canvas_ = CreateBitmap(4, 1, 1, 32, nullptr);
    old_ = SelectObject(dc_, canvas_);
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(canvas_);
    DeleteDC(dc_);
    EXPECT_EQ(PlatformGdiLiveObjectCount(), live_) << "GDI objects leaked";
  }
  void Paint(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, 4, 1};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  size_t live_ = 0;
  HDC dc_ = nullptr;
  HBITMAP canvas_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(ImageListDraw, MaskDecidesWhatShows) {
  // Two 2x1 images side by side: [red green] [green red]; masks: [show keep] [keep show].
  HBITMAP images = Strip({kRed, kGreen, kGreen, kRed});
  HBITMAP masks = Strip({RGB(0, 0, 0), kWhite, kWhite, RGB(0, 0, 0)});
  HIMAGELIST il = ImageList_Create(2, 1, ILC_MASK | ILC_COLOR32, 2, 0);
  ASSERT_NE(il, nullptr);
  EXPECT_EQ(ImageList_Add(il, images, masks), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  // The list keeps copies: the caller's bitmaps may go at once (the copies go with the list, which the leak
  // check at the end shows).
  DeleteObject(images);
  DeleteObject(masks);
  struct Case {
    int image;
    UINT style;
    COLORREF at0, at1;
  };
  const Case cases[] = {
      {0, ILD_NORMAL, kRed, kBlue}, {1, ILD_TRANSPARENT, kBlue, kRed}, {0, ILD_MASK, RGB(0, 0, 0), kWhite}};
  for (auto& c : cases) {
    Paint(kBlue);
    EXPECT_TRUE(ImageList_Draw(il, c.image, dc_, 1, 0, c.style)) << c.image;
    EXPECT_EQ(GetPixel(dc_, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(dc_, 1, 0), c.at0) << c.image << " " << c.style;
    EXPECT_EQ(GetPixel(dc_, 2, 0), c.at1) << c.image << " " << c.style;
    EXPECT_EQ(GetPixel(dc_, 3, 0), kBlue);
  }
  // A background colour fills what the mask keeps.
  Paint(kBlue);
  ImageList_DrawEx(il, 0, dc_, 0, 0, 0, 0, kWhite, CLR_NONE, ILD_NORMAL);
  EXPECT_EQ(GetPixel(dc_, 1, 0), kWhite);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ImageList_Draw(il, 2, dc_, 0, 0, ILD_NORMAL));
  ImageList_Destroy(il);
}

TEST_F(ImageListDraw, MaskColourMakesPixelsTransparent) {
  HBITMAP images = Strip({kGreen, kRed});
  HIMAGELIST il = ImageList_Create(2, 1, ILC_MASK | ILC_COLOR32, 1, 0);
  ASSERT_GE(ImageList_AddMasked(il, images, kGreen), 0);
  Paint(kBlue);
  EXPECT_TRUE(ImageList_Draw(il, 0, dc_, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc_, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(dc_, 1, 0), kRed);
  ImageList_Destroy(il);
  DeleteObject(images);
}

}  // namespace
