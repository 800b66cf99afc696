// The injection-point dispatcher: served points, N-up sheet bookkeeping, capture wrapping, copies capping,
// separator pages around the job.
#include "injection_dispatch.h"

#include "printing_fixture.h"

using namespace printtest;

namespace {

class InjectionDispatchTest : public PrintingTest {
 protected:
  std::string At(DWORD index) {
    host_.Clear();
    EXPECT_TRUE(DispatchPsInjection(&devobj_, index, &host_));
    return host_.All();
  }
};

TEST_F(InjectionDispatchTest, FourUpSheetsCloseAndFinishAtTheirPageSetups) {
  pdev_.nNup = 2;
  for (uint32_t page = 1; page <= 10; ++page) {
    pdev_.nPageCount = page;
    pdev_.nDocPages = page;
    const std::string out = At(PSINJECT_BEGINPAGESETUP);
    const bool finishes = page == 5 || page == 9;
    const bool closesFirst = page != 1 && !finishes;
    EXPECT_EQ(out.find("/finalpage where {pop finalpage} if\n") != std::string::npos, finishes) << page;
    EXPECT_EQ(out.rfind("/definenup where {pop end end} if\n", 0) == 0, closesFirst) << page;
    // A finished sheet comments out the host's next line.
    EXPECT_EQ(out.size() >= 2 && out.compare(out.size() - 2, 2, "%%") == 0, finishes) << page;
  }
}

TEST_F(InjectionDispatchTest, CapturedFormCarriesNoPjlAndNoShowpage) {
  dev_.bCreateForm = 1;
  pdev_.hCaptureFile = 5;
  ASSERT_TRUE(IsCapturingForm(&dev_, &pdev_));
  dm_.dmCopies = 999;
  Desc().CopiesMax = 99;
  EXPECT_EQ(At(PSINJECT_BEGINSTREAM), "");
  EXPECT_EQ(dm_.dmCopies, 999);  // a form is not a job: nothing of the job is touched
  EXPECT_EQ(At(PSINJECT_BEGINPROLOG), "false{\r\n");
  EXPECT_EQ(At(PSINJECT_ENDPROLOG), "}if\r\n");
  EXPECT_EQ(At(PSINJECT_SHOWPAGE), "%%");
  EXPECT_EQ(At(PSINJECT_ENDSTREAM), "");
  const std::string endSetup = At(PSINJECT_ENDSETUP);
  EXPECT_NE(endSetup.find("}if\r\n/ovlsetup where {pop\r\n"), std::string::npos);
  EXPECT_NE(endSetup.find("/ovlimageshift where {begin ovlimageshift end} if\r\n"), std::string::npos);
  const std::string eof = At(PSINJECT_EOF);
  EXPECT_EQ(eof.substr(eof.size() - 7), "}if\r\n%%");
}

TEST_F(InjectionDispatchTest, CopiesAreCappedBeforeTheJobAndUnservedPointsWriteNothing) {
  dm_.dmCopies = 999;
  Desc().CopiesMax = 99;
  At(PSINJECT_BEGINSTREAM);
  EXPECT_EQ(dm_.dmCopies, 99);
  for (DWORD index : {DWORD{PSINJECT_PAGETRAILER}, DWORD{PSINJECT_PSADOBE}, DWORD{PSINJECT_VMSAVE}, DWORD{0xFFFF}})
    EXPECT_EQ(At(index), "") << index;
}

TEST_F(InjectionDispatchTest, EndSeparatorAfterAnEmptyBackSide) {
  Desc().SeparatePagePrint = 1;
  Desc().SeparatePagePrintDriver = 1;
  Desc().Dlg_ColorSetting = 2;
  dev_.CoverPrinter.bSeparator = 1;
  dev_.CoverPrinter.nSeparatorMode = 3;
  dev_.CoverPrinter.nSeparatorTray = 0x7FFF;
  dev_.nDuplex = 2;
  pdev_.bFrontSide = 1;
  EXPECT_EQ(At(PSINJECT_TRAILER), "showpage\n");
  pdev_.bFrontSide = 0;
  EXPECT_EQ(At(PSINJECT_TRAILER), "");
  // A booklet of one page gets its empty back side; the trailer comes after the end of the document cleared the
  // page count, so the count of the document just ended decides.
  dev_.nDuplex = 3;
  pdev_.nDocPages = 0;
  pdev_.nPrevDocPages = 1;
  EXPECT_EQ(At(PSINJECT_TRAILER), "showpage\n");
  pdev_.nPrevDocPages = 2;
  EXPECT_EQ(At(PSINJECT_TRAILER), "");
  dev_.nDuplex = 2;
  const std::string eof = At(PSINJECT_EOF);
  EXPECT_NE(eof.find("(JOB) 5 (1)\r\n"), std::string::npos);
  EXPECT_EQ(eof.substr(eof.size() - 16), "do_TrailerPage\r\n");
  EXPECT_EQ(dev_.CoverPrinter.nSeparatorTray, dev_.nDefaultSource);
  // Before the job instead: written once with the watermark set-up, never again after a reset.
  dev_.CoverPrinter.nSeparatorMode = 2;
  EXPECT_NE(At(PSINJECT_ENDSETUP).find("do_HeaderPage\r\n"), std::string::npos);
  EXPECT_EQ(At(PSINJECT_ENDSETUP).find("do_HeaderPage"), std::string::npos);
}

TEST_F(InjectionDispatchTest, PageSetupOfAFixedZoomAndABindingShift) {
  dev_.nResoH = dev_.nResoV = 600;
  dev_.bScaleAuto = 0;
  dev_.nScale = 150;
  pdev_.nPageCount = 1;
  pdev_.nDocPages = 1;
  const std::string begin = At(PSINJECT_BEGINPAGESETUP);
  EXPECT_NE(begin.find("/rate {rateX rateY lt {rateX} {rateY} ifelse} def\n"), std::string::npos);
  const std::string end = At(PSINJECT_ENDPAGESETUP);
  EXPECT_NE(end.find("userdict begin /clippath {\nrealclippath\n"), std::string::npos);
  EXPECT_NE(end.find("1.50 rate div 1.50 rate div scale\n"), std::string::npos);
  EXPECT_EQ(end.substr(end.size() - 13), "realrectclip\n");

  dev_.bScaleAuto = 1;
  dev_.bBinding = 1;
  dev_.nBindingMode = 0;
  dev_.nBinding = 0;
  dev_.nBindingUp = 10;
  EXPECT_EQ(At(PSINJECT_ENDPAGESETUP), "236 0 translate\n");
  dev_.bRotate180 = 1;
  EXPECT_NE(At(PSINJECT_BEGINPAGESETUP).find("userdict begin /rotate180 true def end\r\n"), std::string::npos);
}

}  // namespace
