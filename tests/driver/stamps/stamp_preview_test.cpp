// The font list and the text-stamp preview: one node per face name, the preview record from a watermark,
// the angle tables, the colours, and pictures of the preview control probed where the stamp must be.
#include "stamp_preview.h"

#include <automation/automation.h>
#include <automation/pictures.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "angle_tables.h"
#include "font_list.h"
#include "oemdev_builder.h"
#include "test_support.h"

namespace {

LOGFONTW FontNamed(const char16_t* face) {
  LOGFONTW lf{};
  std::memcpy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
  return lf;
}

TEST(FontListTest, OneNodePerExactName) {
  auto* list = new FontList;
  for (const char16_t* face : {u"Arial", u"Arial", u"arial", u"Times New Roman"}) {
    const LOGFONTW lf = FontNamed(face);
    AddFontToList(list, reinterpret_cast<const WCHAR*>(face), &lf);
  }
  std::vector<std::u16string> names;
  for (FontListNode* n = list->pHead; n; n = n->pNext) {
    names.push_back(reinterpret_cast<const char16_t*>(n->szFaceName));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(n->lf.lfFaceName)), names.back());
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"arial", u"Times New Roman"}));
  DestroyFontList(list);
  EXPECT_EQ(list->pHead, nullptr);
  const LOGFONTW lf = FontNamed(u"Arial");
  AddFontToList(list, WSTR("Arial"), &lf);
  DeleteFontList(list, 0);  // the nodes only
  EXPECT_EQ(list->pHead, nullptr);
  AddFontToList(list, WSTR("Arial"), &lf);
  DeleteFontList(list, 1);  // the list too (the sanitizer sees a leak otherwise)
}

TEST(AngleTablesTest, MillionthsFromMinus180) {
  EXPECT_EQ(CosTable[0], -1000000);
  EXPECT_EQ(CosTable[180], 1000000);
  EXPECT_EQ(SinTable[270], 1000000);
  EXPECT_EQ(SinTable[135], -707107);
  EXPECT_EQ(CosOfDegrees(-45), 707107);
  EXPECT_EQ(SinOfDegrees(315), -707107) << "taken modulo 360";
  EXPECT_EQ(SinOfDegrees(-405), -707107);
}

// The tables are written out in the source; the preview's geometry was made with the C library's values: every
// degree must round to the same millionths as the library's cosine and sine give at run time.
TEST(AngleTablesTest, EveryDegreeAsTheRunTimeLibraryRoundsIt) {
  volatile double pi = 3.14159265358979323846;  // kept from folding: the library computes these
  for (int i = 0; i < kAngleTableSize; ++i) {
    const double radians = (i - 180) * pi / 180.0;
    EXPECT_EQ(CosTable[i], static_cast<int32_t>(std::lround(std::cos(radians) * 1000000.0))) << i - 180 << " degrees";
    EXPECT_EQ(SinTable[i], static_cast<int32_t>(std::lround(std::sin(radians) * 1000000.0))) << i - 180 << " degrees";
  }
}

TEST(StampPreviewTest, ColoursForTransparentAndGrayscale) {
  struct Case {
    bool transparent, grayscale;
    COLORREF expected;
  };
  for (const Case& c : {Case{false, false, RGB(255, 0, 0)}, Case{false, true, RGB(76, 76, 76)},
                        Case{true, false, RGB(252, 125, 125)}, Case{true, true, RGB(163, 163, 163)}})
    EXPECT_EQ(StampPreviewColor(RGB(255, 0, 0), c.transparent, c.grayscale), c.expected);
}

WmkInfo Watermark(const char16_t* text, const char16_t* face, int16_t style, int16_t angle) {
  WmkInfo w{};
  std::memcpy(w.szWmkStr, text, std::char_traits<char16_t>::length(text) * 2);
  std::memcpy(w.szFontName, face, std::char_traits<char16_t>::length(face) * 2);
  w.nStyle = style;
  w.wSize = 48;
  w.nAngle = angle;
  w.crColor = RGB(255, 0, 0);
  w.ptWmkPos = {10, -20};
  w.wFrame = 3;
  return w;
}

TEST(StampPreviewTest, TheRecordFollowsTheWatermark) {
  struct Case {
    const char16_t* face;
    const char16_t* shown;
    int16_t style;
    LONG weight;
    BYTE italic;
  };
  const Case cases[] = {{u"Courier", u"Courier New", 3, FW_BOLD, 0},
                        {u"Arial", u"Arial", 2, FW_NORMAL, 1},
                        {u"Courier New", u"Courier New", 4, FW_BOLD, 1},
                        {u"No Such Face", u"No Such Face", 1, FW_NORMAL, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.face));
    StampPreview p{};
    const WmkInfo w = Watermark(u"Draft", c.face, c.style, 30);
    UpdateStampPreview(&p, &w);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.lfFont.lfFaceName)), c.shown);
    EXPECT_EQ(p.lfFont.lfWeight, c.weight);
    EXPECT_EQ(p.lfFont.lfItalic, c.italic);
    EXPECT_EQ(p.lfFont.lfHeight, 48);
    EXPECT_EQ(p.lfFont.lfEscapement, 300);
    EXPECT_EQ(p.lfFont.lfOutPrecision, OUT_TT_ONLY_PRECIS);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.szText)), u"Draft");
    EXPECT_EQ(p.crColor, RGB(255, 0, 0));
    EXPECT_EQ(p.nPosX, 10);
    EXPECT_EQ(p.nPosY, -20);
    EXPECT_EQ(p.nFrame, 3);
  }
  // A text longer than the record holds is cut at 63 characters.
  WmkInfo w = Watermark(u"x", u"Arial", 1, 0);
  for (int i = 0; i < 128; ++i) w.szWmkStr[i] = u'a';
  StampPreview p{};
  UpdateStampPreview(&p, &w);
  EXPECT_EQ(lstrlenW(p.szText), 63);
}

TEST(StampPreviewTest, TheTextCentreLiesOnItsPoint) {
  // A box turned by 90 degrees: its centre is still the point given.
  for (int angle : {0, 90, -45, 180}) {
    const POINT origin = StampTextOrigin({500, 400}, 200, 60, angle);
    const double a = angle * 3.14159265358979 / 180;
    const double cx = origin.x + 100 * std::cos(a) + 30 * std::sin(a);
    const double cy = origin.y + 30 * std::cos(a) - 100 * std::sin(a);
    EXPECT_NEAR(cx, 500, 1.5) << angle;
    EXPECT_NEAR(cy, 400, 1.5) << angle;
  }
}

class StampPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_POPUP | WS_VISIBLE, 0, 0, 260, 340, nullptr, nullptr,
                              nullptr, nullptr);
    control_ = CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_CHILD | WS_VISIBLE, 10, 10, 200, 300, dialog_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStampPreviewControl)), nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
    dev_ = DefaultOEMDEV();
    // A4 portrait: 2100 x 2970 in 0.1 mm, 827 x 1169 in 0.01 inch, 595 x 842 points.
    preview_.nPaperWidth = 2100, preview_.nPaperHeight = 2970;
    preview_.nPaperWidthInch = 827, preview_.nPaperHeightInch = 1169;
    preview_.nPaperWidthPt = 595, preview_.nPaperHeightPt = 842;
  }
  void TearDown() override {
    Release();
    if (dialog_) DestroyWindow(dialog_);
  }
  void Release() {
    if (shotDc_) DeleteDC(shotDc_);
    if (shot_) DeleteObject(shot_);
    shotDc_ = nullptr;
    shot_ = nullptr;
  }
  // Draws the preview, keeps what the control shows as a bitmap and writes it as a picture.
  void Draw(const char* picture) {
    UpdateStampPreview(&preview_, &dev_.WmkInfo);
    DrawStampPreview(&preview_, dialog_, &dev_);
    Release();
    HDC control = GetDC(control_);
    shotDc_ = CreateCompatibleDC(control);
    shot_ = CreateCompatibleBitmap(control, 200, 300);
    SelectObject(shotDc_, shot_);
    BitBlt(shotDc_, 0, 0, 200, 300, control, 0, 0, SRCCOPY);
    ReleaseDC(control_, control);
    const auto dir = tn47test::DriverDir().parent_path() / "pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(automation::SaveBitmapPicture(shot_, dir / picture));
  }
  // The colour of the picture at a paper point (in points).
  COLORREF At(int xPt, int yPt) {
    const RECT& p = preview_.rcPaper;
    const int x = p.left + xPt * (p.right - p.left) / preview_.nPaperWidthPt;
    const int y = p.top + yPt * (p.bottom - p.top) / preview_.nPaperHeightPt;
    return GetPixel(shotDc_, x, y);
  }
  COLORREF Pixel(int x, int y) { return GetPixel(shotDc_, x, y); }
  // A solid text: its centre is always inked.
  void SolidStamp(int16_t angle, int32_t x, int32_t y, bool repeated) {
    dev_.WmkInfo = Watermark(u"\u2588\u2588\u2588\u2588", u"Arial", 1, angle);
    dev_.WmkInfo.wSize = 60;
    dev_.WmkInfo.ptWmkPos = {x, y};
    dev_.WmkInfo.wFrame = 1;
    dev_.WmkInfo.bMultiStamp = repeated ? 1 : 0;
  }

  HWND dialog_ = nullptr, control_ = nullptr;
  HDC shotDc_ = nullptr;
  HBITMAP shot_ = nullptr;
  OEMDEV dev_{};
  StampPreview preview_{};
};

TEST_F(StampPictureTest, APaperCentredInTheControl) {
  SolidStamp(0, 0, 0, false);
  Draw("stamp_preview_centre.png");
  const RECT& p = preview_.rcPaper;
  // 0.8 of the control's height for a portrait paper.
  EXPECT_EQ(p.bottom - p.top, 240);
  EXPECT_EQ(p.right - p.left, static_cast<int>(2100 * (0.8 * 300 / 2970)));
  EXPECT_EQ(p.left, (200 - (p.right - p.left)) / 2);
  EXPECT_EQ(p.top, 30);
  EXPECT_EQ(At(297, 421), RGB(255, 0, 0)) << "the stamp on the paper's centre";
  EXPECT_EQ(At(40, 40), RGB(255, 255, 255)) << "paper elsewhere";
}

TEST_F(StampPictureTest, ATurnedStampAtAnOffsetIsCentredThere) {
  SolidStamp(-45, 50, -50, false);
  Draw("stamp_preview_offset.png");
  // A quarter of the width right and a quarter of the height below the paper's centre.
  EXPECT_EQ(At(595 / 2 + 595 / 4, 842 / 2 + 842 / 4), RGB(255, 0, 0));
  EXPECT_EQ(At(297, 421), RGB(255, 255, 255)) << "nothing at the centre itself";
}

TEST_F(StampPictureTest, GrayscaleAndRepeatedStamps) {
  SolidStamp(0, 0, 0, true);
  dev_.nColorMode = 1;
  Draw("stamp_preview_repeated.png");
  EXPECT_EQ(At(297, 421), RGB(76, 76, 76)) << "a tile on the centre, in grey";
  dev_.WmkInfo.bBkGrnd = 1;
  Draw("stamp_preview_transparent.png");
  EXPECT_EQ(At(297, 421), RGB(163, 163, 163)) << "transparent text is lighter";
}

TEST_F(StampPictureTest, OverlayCornerMarksWhenTheJobPrintsAnOverlay) {
  SolidStamp(0, 0, 0, false);
  dev_.bOverlay = 1;
  Draw("stamp_preview_overlay.png");
  const RECT& p = preview_.rcPaper;
  EXPECT_EQ(Pixel(p.left + 5, p.top + 8), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(p.left + 5 + 11, p.top + 8), RGB(0, 0, 0)) << "the horizontal leg";
  EXPECT_EQ(Pixel(p.right - 5, p.bottom - 8 - 11), RGB(0, 0, 0)) << "the bottom right leg goes up";
  dev_.nColorMode = 1;
  Draw("stamp_preview_overlay_grey.png");
  EXPECT_EQ(Pixel(p.left + 5 + 11, p.top + 8), RGB(128, 128, 128)) << "grey marks in grayscale";
  dev_.bOverlay = 0;
  Draw("stamp_preview_plain.png");
  EXPECT_EQ(Pixel(p.left + 5 + 11, p.top + 8), RGB(255, 255, 255));
}

}  // namespace
