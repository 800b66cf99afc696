// The printed sheet of a job: paper rows, half sheets, output sizes, orientation, binding edge and tray media.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>

#include "jobticket_fixture.h"
#include "paper_geometry.h"
#include "paper_lookups.h"
#include "render_state.h"
#include "shared_utils.h"
#include "sheet_lookups.h"

namespace {

using jobtest::JobTicketTest;

class SheetTest : public JobTicketTest {
 protected:
  void SetUp() override {
    JobTicketTest::SetUp();
    dev_.nPaperSize = 9;  // A4
    dev_.sizPaper = {2100, 2970};
    dev_.rcMargin = {50, 50, 50, 50};
    dev_.nOutPaperSize = 357;
    dev_.nDuplex = 1;
    dev_.bLayout = 0;
    dev_.bMusenToji = 0;
    dev_.bNup = 0;
  }
  DeviceDescription& desc() { return *RenderDeviceDescription(); }
  std::string Keyword(PaperArea* area, int32_t* id = nullptr) {
    const char* keyword = nullptr;
    if (!GetEffectivePaperInfo(nullptr, printer_, &dev_, PaperInfoOut{&keyword, id, area, nullptr})) return "<none>";
    return keyword ? keyword : "";
  }
};

TEST_F(SheetTest, EffectivePaper) {
  PaperArea area{};
  EXPECT_EQ(Keyword(&area), "A4");
  EXPECT_EQ(area.nWidth, 2100);
  EXPECT_EQ(area.nLength, 2970);
  EXPECT_EQ(area.nMargins[0], 50);  // the job's own margins

  // A booklet made by the device prints half sheets: A5 with the A4 row's margins.
  const int32_t keep = desc().BookletPrint;
  desc().BookletPrint = 0;
  dev_.nDuplex = 3;
  int32_t id = 0;
  EXPECT_EQ(Keyword(&area, &id), "A5");
  EXPECT_EQ(id, 11);
  EXPECT_EQ(area.nWidth, 1480);
  EXPECT_EQ(area.nLength, 2100);
  EXPECT_EQ(area.nMargins[0], 42);

  // The same for a custom size: half its length, with the custom row's margins.
  dev_.nPaperSize = 256;
  dev_.sizPaper = {2100, 2970};
  EXPECT_EQ(Keyword(&area), "UserPaper");
  EXPECT_EQ(area.nWidth, 2100);
  EXPECT_EQ(area.nLength, 1485);
  desc().BookletPrint = keep;

  // A custom size longer than the longest user paper prints on the default paper.
  dev_.nDuplex = 1;
  Size32 minimum{}, maximum{};
  GetUserPaperLimits(&desc(), &minimum, &maximum);
  dev_.sizPaper = {2100, static_cast<int16_t>(maximum.cy + 100)};
  dev_.sizInUserDefPaperMM = dev_.sizPaper;
  EXPECT_EQ(IsPaperBeyondUserLimits(nullptr, printer_, &dev_), 1);
  EXPECT_EQ(Keyword(&area, &id), "A4");
  EXPECT_EQ(id, RenderDefaultInPaperId());
  EXPECT_EQ(area.nLength, 2970);

  // Double size keeps the input size.
  dev_.nPaperSize = 9;
  dev_.sizPaper = {2100, 2970};
  dev_.nOutPaperSize = 358;
  int32_t width = 0, length = 0;
  ASSERT_EQ(GetOutputPaperSizeAndMargins(nullptr, printer_, &dev_, &width, &length, nullptr), 1);
  EXPECT_EQ(width, 2100);
  EXPECT_EQ(length, 2970);
  // An explicit output paper without a row fails.
  dev_.nOutPaperSize = 999;
  EXPECT_EQ(GetOutputPaperSizeAndMargins(nullptr, printer_, &dev_, &width, &length, nullptr), 0);
}

TEST_F(SheetTest, PrintedSheetOrientation) {
  const int32_t keep = desc().BookletPrint;
  desc().BookletPrint = 0;
  const struct {
    uint8_t bNup, nNup, nDuplex;
    int booklet;
    int expected;
  } cases[] = {
      {1, 1, 1, 0, 2},  // 2-up turns the sheet
      {1, 2, 1, 0, 1},  // 4-up keeps it
      {1, 8, 1, 0, 1},  // a 3 x 3 poster counts as one page per sheet
      {0, 0, 3, 1, 2},  // a booklet by the driver turns it
      {1, 2, 3, 0, 1},  // without the driver's booklet the N-up rule decides
  };
  for (const auto& c : cases) {
    dev_.bNup = c.bNup;
    dev_.nNup = c.nNup;
    dev_.nDuplex = c.nDuplex;
    desc().BookletPrint = c.booklet;
    EXPECT_EQ(GetPrintedSheetOrientation(&desc(), 1, &dev_), c.expected) << int(c.nNup) << " " << c.booklet;
  }
  desc().BookletPrint = keep;
}

TEST_F(SheetTest, BindingEdgeAndTrays) {
  dev_.bLayout = 1;
  EXPECT_EQ(GetAutoBindingEdgeWithLayout(&desc(), 9, 1, &dev_), 17);  // taken as landscape
  dev_.bLayout = 0;
  EXPECT_EQ(GetAutoBindingEdgeWithLayout(&desc(), 9, 1, &dev_), 15);
  EXPECT_EQ(GetAutoBindingEdgeWithLayout(&desc(), 515, 1, &dev_), GetAutoBindingEdgeWithLayout(&desc(), 256, 1, &dev_));

  // Tray media of a tray without a row are 0; the job's media type needs its tray's row.
  EXPECT_EQ(GetTrayMediaWeight(&desc(), 4242, &dev_), 0);
  EXPECT_EQ(GetTrayMediaPrePunched(&desc(), 4242, &dev_), 0);
  dev_.PTInfoEach[0].nValue = 258;
  dev_.PTInfoEach[0].nPaperColor = 5;
  EXPECT_EQ(GetTrayMediaColor(&desc(), 258, &dev_), 5);
  const int32_t detail = desc().MediaTypeDetail;
  desc().MediaTypeDetail = 1;
  dev_.nDefaultSource = 4242;
  int16_t index = 7;
  EXPECT_EQ(FindJobMediaTypeIndex(&desc(), &dev_, &index), 0);
  EXPECT_EQ(index, 0);
  desc().MediaTypeDetail = 0;
  ASSERT_NE(desc().MediaTypeList, nullptr);
  dev_.nMediaType = static_cast<int16_t>(desc().MediaTypeList[1].nValue);
  EXPECT_EQ(FindJobMediaTypeIndex(&desc(), &dev_, &index), 1);
  EXPECT_EQ(index, 1);
  desc().MediaTypeDetail = detail;
}

}  // namespace
