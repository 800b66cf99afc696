// The watermark size fit over the sample model's resolutions (600 and 1200 dpi): the sizes per row, the
// notice of a reduced size at the current resolution, the end of the search at 1 point, the synthetic bold of
// a face without a bold file, and the fit a resolution change on the Quality page runs. The platform's glyph
// limit stands in for a rasteriser that cannot build glyphs above a size.
#include "watermark_size_fit.h"

#include <platform/font_control.h>

#include <cstring>

#include "../constraints/check_fixture.h"

using namespace checktest;

namespace {

class WatermarkFitTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    platform::SetGlyphWidthsHeightLimit(0);
    WmkInfo& w = Dev()->WmkInfo;
    std::memset(&w, 0, sizeof(w));
    std::memcpy(w.szWmkStr, u"Confidential", sizeof(u"Confidential"));
    std::memcpy(w.szFontName, u"Arial", sizeof(u"Arial"));
    w.nStyle = 1;
    w.wSize = 36;
    w.nAngle = 45;
    w.wFrame = 1;
    Dev()->bWmk = 1;
    Dev()->nResoH = Dev()->nResoV = 600;
    for (uint16_t& s : ui()->WatermarkSizeTable) s = 7;
  }
  void TearDown() override {
    platform::SetGlyphWidthsHeightLimit(0);
    platform::SetFaceWithoutGlyphWidths(nullptr);
    CheckTest::TearDown();
  }
  std::pair<int32_t, int32_t> Notice() { return {Desc()->FontCheckState1, Desc()->FontCheckState2}; }
};

TEST_F(WatermarkFitTest, SizesPerResolutionAndTheNotice) {
  struct Case {
    const char* what;
    int limit;  // largest em height in pixels the glyphs are built for (0 none)
    bool repeated;
    int16_t resoV;
    uint16_t row600, row1200;
    std::pair<int32_t, int32_t> notice;
  };
  // 36 points are 300 pixels at 600 dpi and 600 at 1200 dpi; 400 pixels allow 24 points at 1200 dpi.
  const Case cases[] = {
      {"passes everywhere", 0, false, 600, 36, 36, {0, 0}},
      {"fails at 1200 only, current 600", 400, false, 600, 36, 24, {0, 0}},
      {"fails at 1200 only, current 1200", 400, false, 1200, 36, 24, {1200, 24}},
      {"repeated stamp, fails at 1200", 400, true, 1200, 36, 24, {1200, 24}},
      {"never passes", 1, false, 600, 1, 1, {600, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetGlyphWidthsHeightLimit(c.limit);
    Dev()->nResoV = c.resoV;
    Dev()->WmkInfo.bMultiStamp = c.repeated ? 1 : 0;
    Desc()->FontCheckState1 = 5;
    Desc()->FontCheckState2 = 5;
    FitWatermarkSizes(&page_);
    EXPECT_EQ(ui()->WatermarkSizeTable[0], c.row600);
    EXPECT_EQ(ui()->WatermarkSizeTable[1], c.row1200);
    EXPECT_EQ(ui()->WatermarkSizeTable[2], 7) << "rows past the model's list are left";
    EXPECT_EQ(Notice(), c.notice);
  }
}

// A face that gives no glyph widths at any size cannot be judged by the glyph test: every row keeps the
// chosen size and nothing is noticed (a refusal of every size would make the watermark unusable).
TEST_F(WatermarkFitTest, AFaceWithoutGlyphWidthsKeepsTheChosenSize) {
  platform::SetFaceWithoutGlyphWidths(u"Arial");
  Dev()->nResoV = 1200;
  Desc()->FontCheckState1 = 5;
  Desc()->FontCheckState2 = 5;
  FitWatermarkSizes(&page_);
  EXPECT_EQ(ui()->WatermarkSizeTable[0], 36);
  EXPECT_EQ(ui()->WatermarkSizeTable[1], 36);
  EXPECT_EQ(Notice(), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST_F(WatermarkFitTest, TheSearchAloneTouchesNeitherTableNorNotice) {
  platform::SetGlyphWidthsHeightLimit(400);
  Desc()->FontCheckState1 = 5;
  WatermarkFit fit;
  ASSERT_TRUE(ComputeWatermarkSizes(Dev(), &fit));
  EXPECT_EQ(fit.rows, 2);
  EXPECT_EQ(fit.rowsDone, 2);
  EXPECT_EQ(fit.row[0].size, 36);
  EXPECT_EQ(fit.row[1].size, 24);
  EXPECT_EQ(fit.row[1].yDpi, 1200);
  EXPECT_EQ(ui()->WatermarkSizeTable[0], 7);
  EXPECT_EQ(Desc()->FontCheckState1, 5);
}

TEST_F(WatermarkFitTest, BoldUsesTheFacesOwnBoldOrASyntheticOne) {
  struct Case {
    const char16_t* face;
    int synthetic;
    int weight;
  };
  // DejaVu Sans stands for Arial and has a bold file; the face behind MS Gothic here has none.
  for (const Case& c : {Case{u"Arial", 0, FW_BOLD}, Case{u"MS Gothic", 1, FW_NORMAL}}) {
    SCOPED_TRACE(platform::WideToUtf8(c.face));
    WmkInfo& w = Dev()->WmkInfo;
    std::memset(w.szFontName, 0, sizeof(w.szFontName));
    std::memcpy(w.szFontName, c.face, std::char_traits<char16_t>::length(c.face) * 2);
    w.nStyle = 3;
    WatermarkFit fit;
    ASSERT_TRUE(ComputeWatermarkSizes(Dev(), &fit));
    for (int i = 0; i < fit.rows; ++i) {
      EXPECT_EQ(fit.row[i].syntheticBold, c.synthetic);
      EXPECT_EQ(fit.row[i].weight, c.weight);
    }
  }
}

TEST_F(WatermarkFitTest, AFaceTheScreenLacksStopsTheFitAfterClearingTheNotice) {
  std::memcpy(Dev()->WmkInfo.szFontName, u"No Such Face", sizeof(u"No Such Face"));
  Desc()->FontCheckState1 = 600;
  Desc()->FontCheckState2 = 12;
  FitWatermarkSizes(&page_);
  EXPECT_EQ(Notice(), (std::pair<int32_t, int32_t>{0, 0}));
  for (uint16_t s : ui()->WatermarkSizeTable) EXPECT_EQ(s, 7);
}

TEST_F(WatermarkFitTest, AnUnterminatedTextIsReadWithinItsField) {
  WmkInfo& w = Dev()->WmkInfo;
  for (WCHAR& ch : w.szWmkStr) ch = u'W';
  for (WCHAR& ch : w.szFontName) ch = u'A';  // no face of that name
  WatermarkFit fit;
  EXPECT_FALSE(ComputeWatermarkSizes(Dev(), &fit));
  std::memcpy(w.szFontName, u"Arial\0", 12);
  EXPECT_TRUE(ComputeWatermarkSizes(Dev(), &fit));
  EXPECT_EQ(fit.rowsDone, 2);
}

}  // namespace
