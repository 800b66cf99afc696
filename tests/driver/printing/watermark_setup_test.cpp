// The watermark set-up of the job's setup: the /wmsetup matrix and the saved clip operators.
#include "watermark_setup.h"

#include <cstdio>

#include "printing_fixture.h"

using namespace printtest;

namespace {

class WatermarkSetupTest : public PrintingTest {
 protected:
  // The x and y of the /wmsetup line written for the current settings.
  std::pair<int, int> Origin(bool* portraitForm) {
    host_.Clear();
    EmitWatermarkMatrix(&devobj_, &host_);
    EXPECT_EQ(host_.writes.size(), 1u);
    int a = 0, b = 0, x = -1, y = -1;
    const std::string& line = host_.writes.empty() ? std::string() : host_.writes[0];
    *portraitForm = std::sscanf(line.c_str(), "/wmsetup [ 72 %d V 0 0 -72 %d V %d %d ] def\n", &a, &b, &x, &y) == 4;
    if (!*portraitForm) {
      EXPECT_EQ(std::sscanf(line.c_str(), "/wmsetup [ 0 72 %d V 72 %d V 0 %d %d ] def\n", &a, &b, &x, &y), 4) << line;
    }
    EXPECT_EQ(a, 600);
    EXPECT_EQ(b, 600);
    return {x, y};
  }
};

TEST_F(WatermarkSetupTest, MatrixOriginIsTheTopLeftOfThePrintableArea) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.nPaperSize = 9;  // A4
  dev_.nOrientation = 1;
  bool portrait = false;
  const auto [px, py] = Origin(&portrait);
  EXPECT_TRUE(portrait);
  EXPECT_GE(px, 0);
  EXPECT_LT(px, 40);
  EXPECT_GT(py, 800);  // the paper's length (842 points) less its bottom margin
  EXPECT_LE(py, 842);
  dev_.nOrientation = 2;
  const auto [lx, ly] = Origin(&portrait);
  EXPECT_FALSE(portrait);
  EXPECT_EQ(lx, px);
  EXPECT_LT(ly, 40);  // the top margin
  // A spooler form: its length from the DEVMODE, the margins of the UserPaper row.
  dev_.nOrientation = 1;
  dev_.nPaperSize = 0x1000 | 3;
  dm_.dmPaperLength = 2540;
  const auto [fx, fy] = Origin(&portrait);
  EXPECT_EQ(fx, Desc().UserPaperRowMargins[0]);
  EXPECT_EQ(fy, 720 - Desc().UserPaperRowMargins[3]);
}

TEST_F(WatermarkSetupTest, SavedClipOperatorsFollowTheMatrix) {
  EmitWatermarkSetup(&devobj_, &host_);
  ASSERT_EQ(host_.writes.size(), 6u);
  EXPECT_EQ(host_.writes[0].rfind("/wmsetup [ ", 0), 0u);
  const char* const saved[] = {
      "userdict /realrectclip known not {userdict begin /realrectclip /rectclip load def end} if\n",
      "userdict /realclippath known not {userdict begin /realclippath /clippath load def end} if\n",
      "userdict /realinitclip known not {userdict begin /realinitclip /initclip load def end} if\n",
      "userdict /realclip known not {userdict begin /realclip /clip load def end} if\n",
      "userdict /realeoclip known not {userdict begin /realeoclip /eoclip load def end} if\n",
  };
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(host_.writes[i + 1], saved[i]);
}

}  // namespace
