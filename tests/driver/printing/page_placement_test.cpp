// Page placement: binding and image-shift offsets, the binding scale, turning, clipping and scaling lines.
#include "page_placement.h"

#include <platform/diagnostics.h>

#include "printing_fixture.h"

using namespace printtest;

namespace {

class PagePlacementTest : public PrintingTest {
 protected:
  // Returns the writes gathered since the last call and empties the host, so one test can run
  // several emitters and check each alone. A second call in a row returns nothing, so tests that
  // look at more than one line keep the result in a variable.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines = host_.writes;
    host_.Clear();
    return lines;
  }
};

// The strip is set in millimetres and comes back in dots: 10 * 600 / 25.4 = 236.2, so 236. Edges 0
// and 1 shift along x and 6 and 7 along y, each pair in opposite directions. Where both sides are
// listed, the back has the front's sign reversed. Edge 9 shifts nothing, yet the call still
// returns 1.
TEST_F(PagePlacementTest, BindingOffsetByEdgeAndSide) {
  dev_.bBinding = 1;
  dev_.nBindingMode = 0;
  dev_.nBindingUp = 10;
  dev_.nBindingDown = 10;
  dev_.nResoH = dev_.nResoV = 600;
  dev_.nOrientation = 1;
  struct Case {
    int edge;
    uint32_t front;
    int32_t x, y;
  } cases[] = {{0, 1, 236, 0}, {0, 0, -236, 0}, {1, 1, -236, 0}, {1, 0, 236, 0},
               {6, 1, 0, 236}, {6, 0, 0, -236}, {7, 1, 0, -236}, {9, 1, 0, 0}};
  for (const Case& c : cases) {
    dev_.nBinding = static_cast<uint8_t>(c.edge);
    pdev_.bFrontSide = c.front;
    int32_t x = 0, y = 0;
    EXPECT_EQ(GetBindingOffset(&devobj_, &x, &y, &dev_, &pdev_), 1);
    EXPECT_EQ(x, c.x) << "edge " << c.edge << " front " << c.front;
    EXPECT_EQ(y, c.y) << "edge " << c.edge << " front " << c.front;
  }
}

// Shifts are in 0.1 mm: 100 * 600 / 254 gives 236 dots and 50 gives 118. The y shift comes out
// with its sign reversed, x keeps its own.
TEST_F(PagePlacementTest, ImageShiftFollowsTheSideAndTheDeviceSwitch) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.nFrontImgShiftX = 100;
  dev_.nFrontImgShiftY = 50;
  dev_.nBackImgShiftX = -100;
  dev_.nBackImgShiftY = 0;
  Desc().ImageShiftPrint = 1;
  int32_t x = 0, y = 0;
  GetImageShiftOffset(&x, &y, &dev_, &pdev_);
  EXPECT_EQ(x, 236);
  EXPECT_EQ(y, -118);
  pdev_.bFrontSide = 0;
  GetImageShiftOffset(&x, &y, &dev_, &pdev_);
  EXPECT_EQ(x, -236);
  EXPECT_EQ(y, 0);
  Desc().ImageShiftPrint = 0;
  // Clears the back side's -236 first, so the check holds whether the switched-off call writes
  // zeros or leaves its arguments alone.
  x = y = 0;
  GetImageShiftOffset(&x, &y, &dev_, &pdev_);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(PagePlacementTest, BindingScaleShrinksButNeverEnlarges) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.nBinding = 0;
  dev_.nBindingUp = 20;
  EXPECT_EQ(GetBindingScale(&devobj_), kUnitScale);  // binding off
  dev_.bBinding = 1;
  dev_.nBindingMode = 1;
  const uint32_t s = GetBindingScale(&devobj_);
  EXPECT_LT(s, kUnitScale);
  EXPECT_GT(s, 800000u);
  // A physical page smaller than the paper still gives at most 1.0.
  pdev_.sizPhys[0] = 1000;
  pdev_.sizPhys[1] = 1400;
  // With the strip at 0 the binding takes nothing from the page, which leaves the upper cap as the
  // thing under test.
  dev_.nBindingUp = 0;
  EXPECT_LE(GetBindingScale(&devobj_), kUnitScale);
  // An empty physical page is no division by zero.
  pdev_.sizPhys[0] = pdev_.ptPhysOffset[0] * 2;
  EXPECT_LE(GetBindingScale(&devobj_), kUnitScale);
  // Runs on the same empty width. No offset is expected here; the call only has to return.
  int32_t x = 0, y = 0;
  GetCenteredBindingOffset(&devobj_, &x, &y);
}

// A half turn about the origin would move the page off the sheet, so the origin first goes to the
// far corner given by PageSize. With N-up the turn depends on definenup being defined; the pop
// drops the dictionary that a successful where leaves on the stack.
TEST_F(PagePlacementTest, RotationLinesWithAndWithoutNup) {
  struct Case {
    uint32_t nup;
    uint32_t orientation;
    uint8_t rotate;
    const char* out;
  } cases[] = {
      {0, 1, 1, "currentpagedevice /PageSize get aload pop translate 180 rotate\n"},
      {0, 1, 0, ""},
      {1, 1, 1, ""},  // 2-up in portrait turns the sheet already: the two cancel
      {1, 1, 0, "/definenup where {pop currentpagedevice /PageSize get aload pop translate 180 rotate} if\n"},
      {2, 1, 1, "/definenup where {pop currentpagedevice /PageSize get aload pop translate 180 rotate} if\n"},
      {3, 2, 0, ""},
  };
  for (const Case& c : cases) {
    pdev_.nNup = c.nup;
    pdev_.nOrientation = c.orientation;
    dev_.bRotate180 = c.rotate;
    host_.Clear();
    EmitRotate180(&devobj_, &host_);
    EXPECT_EQ(host_.All(), c.out) << c.nup << "/" << c.orientation << "/" << int(c.rotate);
  }
}

// The zoom is a percentage written as a two-decimal divisor: 150 becomes 1.50 and 75 becomes 0.75.
// A flag of 1 also multiplies both lengths by divrate before that division.
TEST_F(PagePlacementTest, ClipLinesCarryTheZoomInHundredths) {
  EmitPrintableClip(&devobj_, &host_, 0, 4760, 6814, 150);
  EmitPrintableClip(&devobj_, &host_, 1, 4760, 6814, 75);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"0 0 4760 1.50 div 6814 1.50 div realrectclip\n",
                                      "0 0 4760 divrate mul 0.75 div 6814 divrate mul 0.75 div realrectclip\n"}));
  EmitClipRedefinitions(&devobj_, &host_, 0, 10, 20, 100);
  const std::vector<std::string> lines = Lines();
  // Four operators are redefined with five writes each, hence the checks at 0, 5, 10 and 15. Each
  // calls its real operator first and then clips to the printable area, unless insideform is true,
  // as the overlay form's frame sets it while a form is replayed.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "userdict begin /clippath {\nrealclippath\n");
  EXPECT_EQ(lines[1], "/insideform where {begin insideform not end}{true} ifelse {\n");
  EXPECT_EQ(lines[2], "0 0 10 1.00 div 20 1.00 div realrectclip\n");
  EXPECT_EQ(lines[3], "} if\n");
  EXPECT_EQ(lines[4], "}bind def end\n");
  EXPECT_EQ(lines[5], "userdict begin /initclip {\nrealinitclip\n");
  EXPECT_EQ(lines[10], "userdict begin /clip {\nrealclip\n");
  EXPECT_EQ(lines[15], "userdict begin /eoclip {\nrealeoclip\n");
}

TEST_F(PagePlacementTest, RateProceduresOnlyWhenThePageIsFitted) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.bScaleAuto = 1;
  EmitNupProcs(&devobj_, &host_);
  EXPECT_TRUE(Lines().empty());  // A4 on A4 at its own size
  // The 50 percent scale is checked with automatic fitting off; the rate procedures then appear.
  dev_.bScaleAuto = 0;
  dev_.nScale = 50;
  EmitNupProcs(&devobj_, &host_);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("/rateX ", 0), 0u);
  EXPECT_NE(lines[0].find(" 600 mul 72 div round 4760 div def\n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" 600 mul 72 div round 6814 div def\n"), std::string::npos) << lines[1];
  // The smaller rate serves both directions, so the page keeps its proportions and fits in width
  // and height. The divisors 4760 and 6814 are the printable dots, 4960 - 200 and 7014 - 200.
  EXPECT_EQ(lines[2], "/rate {rateX rateY lt {rateX} {rateY} ifelse} def\n");
  EXPECT_EQ(lines[5], "rate rate scale\n");
}

// A paper the description has no row for has no printable size to fit the page to: the page keeps its size
// (rate 1) instead of a rate of 0 or below, and the debug output names the paper.
TEST_F(PagePlacementTest, PaperWithoutARowKeepsThePageAsItIs) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.bScaleAuto = 0;
  dev_.nScale = 100;
  dev_.nPaperSize = 77;
  dev_.nOutPaperSize = 77;
  platform::SetDebugCapture(true);
  EmitNupProcs(&devobj_, &host_);
  const std::vector<std::string> lines = Lines();
  // Half the six lines of a fitted page.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "/rateX 1 def\n");
  EXPECT_EQ(lines[1], "/rateY 1 def\n");
  EXPECT_NE(platform::WideToUtf8(platform::CapturedDebugText()).find("paper 77 (output 77) has no row"),
            std::string::npos);
  platform::SetDebugCapture(false);
  // The zoom's clip keeps the device context's printable page.
  int32_t width = 0, height = 0, margins[4] = {-1, -1, -1, -1};
  // The margins start at -1, so a sum of 0 shows that they were written.
  EXPECT_EQ(GetPhysicalPageArea(&devobj_, &width, &height, margins), 1);
  EXPECT_EQ(width, 4960 - 200);
  EXPECT_EQ(height, 7014 - 200);
  EXPECT_EQ(margins[0] + margins[1] + margins[2] + margins[3], 0);
}

TEST_F(PagePlacementTest, CenteringOffsetWithNupIsThePrintableOffset) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.bNup = 1;
  dev_.nNup = 2;
  int32_t x = -1, y = -1;
  GetCenteringOffset(&devobj_, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  dev_.bNup = 0;
  GetCenteringOffset(&devobj_, &x, &y);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  // Without N-up only a range is checked: x stays below 200, twice the printable offset of 100.
  EXPECT_LT(x, 200);
}

}  // namespace
