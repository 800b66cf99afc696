// The quality view and the setting summary drawn with the fixture image library into memory bitmaps: the
// picture chosen by colour mode and matching, the two-colour mark, no GDI object left behind; the summary's
// grid, its scaled icons and one tooltip per drawn cell.
#include <automation/automation.h>
#include <gtest/gtest.h>

#include "../rules/rule_engine_fixture.h"
#include "library_startup.h"
#include "message_area.h"
#include "quality_view.h"
#include "setting_summary.h"
#include "shared_utils.h"
#include "solid_images.h"

namespace {

using solidimages::ColourOf;
using solidimages::Pixels;

RECT At(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ViewsTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    images_ = solidimages::LoadSolidImageLibrary();
    ASSERT_NE(images_, nullptr);
    SetImageResourceModule(images_);
    dev_.nColorMode = 0, dev_.nColorMatch = 0, dev_.nSelectTwoColors = 0;
  }
  void TearDown() override {
    SetImageResourceModule(nullptr);
    if (images_) FreeLibrary(images_);
    EngineTest::TearDown();
  }
  // Runs a drawing into a fresh w x h bitmap and reads it back.
  template <class F>
  Pixels Into(int w, int h, F draw) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    draw(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    Pixels p = solidimages::Read(target);
    DeleteObject(target);
    return p;
  }
  Pixels Quality() {
    return Into(200, 180, [&](HDC dc) {
      RECT r{0, 0, 200, 180};
      DrawQualityView(dc, &r, &page_, 0);
    });
  }
  HMODULE images_ = nullptr;
};

// The picture by mode and matching, centred; the two-colour mark where the picture's height puts it; every
// palette and bitmap deleted again.
TEST_F(ViewsTest, QualityViewPictureAndTwoColourMark) {
  struct Case {
    int mode, match, select;
    int picture;
    int mark;  // 0 none
  } cases[] = {
      {1, 7, 0, 371, 0},  // grey, match 7 shows the picture of match 0
      {1, 0, 0, 371, 0},    {0, 1, 0, 369, 0},    {0, 0, 0, 369, 0},
      {0, 9, 0, 1082, 0},   {2, 0, 6, 369, 0},  // two colours with a choice outside the table: no mark
      {2, 0, 0, 369, 9956}, {2, 3, 0, 391, 9956}, {2, 6, 5, 373, 9958},
  };
  const size_t live = PlatformGdiLiveObjectCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << "/" << c.match << "/" << c.select);
    dev_.nColorMode = static_cast<uint8_t>(c.mode);
    dev_.nColorMatch = static_cast<uint8_t>(c.match);
    dev_.nSelectTwoColors = static_cast<uint8_t>(c.select);
    const Pixels p = Quality();
    // The picture centred (the mark, drawn after it, may cover its left edge).
    const RECT got = p.BoundsOfId(c.picture), want = At(100 - 72, 90 - 67, 144, 135);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.bottom, want.bottom);
    EXPECT_EQ(p.At(want.right - 1, want.top), ColourOf(c.picture));
    EXPECT_EQ(p.Ids().size(), c.mark ? 2u : 1u);
    if (c.mark) {
      const int shift = (c.match == 3 || c.match == 6) ? 17 : 3;
      const RECT want = At(15, 90 - 67 + shift, 21, 27);
      EXPECT_TRUE(SameRect(p.BoundsOfId(c.mark), want));
    }
  }
  EXPECT_EQ(PlatformGdiLiveObjectCount(), live);
}

// A DIB whose header does not fit its resource counts as missing: no picture, the white view and the frame.
TEST(QualityPictureResource, HeaderOutsideTheResourceIsMissing) {
  HMODULE images = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(images, nullptr);
  DibResource dib;
  ASSERT_TRUE(FindDibResource(images, 369, &dib));
  EXPECT_EQ(dib.width, 144);
  EXPECT_EQ(dib.height, 135);
  EXPECT_FALSE(FindDibResource(images, 1, &dib));
  FreeLibrary(images);
}

// The summary: cells of (60 - 6) / 5 = 10 pixels, icons larger than a cell scaled and centred, the base cover
// icon alone with tips 103 and 108, a front cover mode without a picture adds nothing, one tool per cell.
TEST_F(ViewsTest, SummaryGridIconsAndTips) {
  HWND page = Page({{u"BUTTON", 1123, WS_VISIBLE | BS_OWNERDRAW, 20, 20, 60, 45, u""}}, 100);
  HWND tip = CreateTooltipWindow(page);
  ASSERT_NE(tip, nullptr);
  dev_.bFrontCover = 0, dev_.bBackCover = 0;
  auto draw = [&]() {
    return Into(60, 45, [&](HDC dc) {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_BUTTON;
      item.CtlID = 1123;
      item.hwndItem = GetDlgItem(page, 1123);
      item.hDC = dc;
      item.rcItem = RECT{0, 0, 60, 45};
      DrawSettingSummary(&item, &page_, tip);
    });
  };
  const Pixels p = draw();
  // Covers sit at row 1, column 0: x0 = 3, cell 10 x 13; a 32 x 32 icon scaled to 10 x 10, centred.
  EXPECT_TRUE(SameRect(p.BoundsOfId(871), At(3, 16 + 1, 10, 10)));
  EXPECT_FALSE(p.Has(873));
  SummaryCell cells[15];
  const int n = BuildSummaryCells(&page_, &dev_, cells);
  const automation::TooltipInfo info = automation::Tooltip(tip);
  EXPECT_EQ(static_cast<int>(info.tools.size()), n);
  bool covers = false;
  for (const auto& t : info.tools)
    if (t.text == Pool(kViewTipsStr, 103) + u"\r\n" + Pool(kViewTipsStr, 108)) covers = true;
  EXPECT_TRUE(covers);
  // Front cover mode 6: the base of a cover that is on, no front layer, and the back cover's tip alone.
  dev_.bFrontCover = 1, dev_.nFrontCoverMode = 6;
  for (int i = 0, count = BuildSummaryCells(&page_, &dev_, cells); i < count; ++i)
    if (cells[i].row == 1 && cells[i].column == 0) {
      EXPECT_EQ(cells[i].layers, 1);
      EXPECT_EQ(cells[i].images[0], 873);
      ASSERT_EQ(cells[i].tips, 1);
      EXPECT_EQ(cells[i].tipSlots[0], 108);
    }
  // An icon smaller than its cell sits at the cell's top-left corner at its own size.
  const Pixels small = Into(60, 60, [&](HDC dc) {
    RECT c{10, 10, 50, 50};
    DrawScaledIcon(dc, &c, 871, 872);
  });
  EXPECT_TRUE(SameRect(small.BoundsOfId(871), At(10, 10, 32, 32)));
}

}  // namespace
