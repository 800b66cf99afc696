// Separator and cover pages: the operands and lines around the separator program, and the cover frames.
#include "separator_pages.h"

#include <platform/store_control.h>

#include "printing_fixture.h"

using namespace printtest;

namespace {

// Each test emits pages into host_.writes and checks the recorded strings, so the small command
// file built in SetUp decides what a tray selection looks like. The writes pile up until
// host_.Clear(), so a test that emits twice clears in between unless nothing was written.
class SeparatorPagesTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    vdf::CommandFile f;
    vdf::AddCommandEntry(f.Section("BeginPage"), "BP_InTray",
                         {{"InTrayAuto", "tray-auto\n"}, {"InTray1", "tray-1\n"}, {"InTray2", "tray-2\n"}});
    LoadCommands(f, dir_);
    // These switches sit in the description shared by the whole process; the base TearDown puts
    // the saved copy back.
    Desc().FCoverPrint = Desc().BCoverPrint = 1;
    // Tray 7 is written as "tray-auto", while the covers' trays 257 and 258 come out as "tray-1"
    // and "tray-2".
    dev_.nDefaultSource = 7;
    dev_.nDuplex = 1;
  }
  // Lines of the last emission whose text contains needle.
  size_t Count(const std::string& needle) const {
    size_t n = 0;
    // Adds one per matching write, not per occurrence: "showpage\nshowpage\n" in a single write
    // counts once.
    for (const auto& w : host_.writes) n += w.find(needle) != std::string::npos;
    return n;
  }
};

TEST_F(SeparatorPagesTest, FrontCoverFramesABlankSheetOnItsTray) {
  // The model allows covers, but the job has not asked for one yet, so nothing may be written.
  EmitFrontCover(&devobj_, &host_);
  EXPECT_TRUE(host_.writes.empty());

  dev_.bFrontCover = 1;
  dev_.nFrontCoverMode = 1;
  dev_.nFrontCoverTray = 257;
  EmitFrontCover(&devobj_, &host_);
  // The cover's tray is selected for the blank page, then the document's own tray again, so the
  // pages that follow don't come from tray 257.
  EXPECT_EQ(host_.writes,
            (std::vector<std::string>{"%% Add Front cover page operator _GXR-PS_Begin_\n", "tray-1\n", "showpage\n",
                                      "tray-auto\n", "%% Add Front cover page operator _GXR-PS_End_\n"}));
  EXPECT_EQ(pdev_.nSheetCount, 1u);

  // The document's own tray: "same as the document" becomes that tray, selected once.
  host_.Clear();
  dev_.nFrontCoverTray = 0x7FFF;
  dev_.nDuplex = 2;
  Desc().Dlg_ColorSetting = 2;
  EmitFrontCover(&devobj_, &host_);
  EXPECT_EQ(dev_.nFrontCoverTray, 7);
  EXPECT_EQ(host_.writes,
            (std::vector<std::string>{"%% Add Front cover page operator _GXR-PS_Begin_\n", "tray-auto\n",
                                      "showpage\nshowpage\n", "%% Add Front cover page operator _GXR-PS_End_\n"}));
  // Both sides of the duplex cover make one sheet: the count goes from 1 to 2 despite two showpage
  // operators.
  EXPECT_EQ(pdev_.nSheetCount, 2u);
}

TEST_F(SeparatorPagesTest, BackCoverOnlyOutsideBooklets) {
  dev_.bBackCover = 1;
  dev_.nBackCoverMode = 1;
  dev_.nBackCoverTray = 258;
  EmitBackCover(&devobj_, &host_);
  // Guards the size() - 3 index below, which would wrap around on a shorter list.
  ASSERT_GE(host_.writes.size(), 3u);
  EXPECT_EQ(host_.writes.front(), "%% Add Back cover page operator _GXR-PS_Begin_\n");
  EXPECT_EQ(host_.writes.back(), "%% Add Back cover page operator _GXR-PS_End_\n");
  EXPECT_EQ(Count("tray-2\n"), 1u);
  // The setup commands again (with the document's tray), then the cover's tray, where the job ends.
  EXPECT_EQ(host_.writes[host_.writes.size() - 3], "tray-2\n");
  EXPECT_EQ(host_.writes[host_.writes.size() - 2], "showpage\n");
  host_.Clear();
  dev_.nDuplex = 3;
  EmitBackCover(&devobj_, &host_);
  EXPECT_TRUE(host_.writes.empty());
  // A booklet's back cover goes with its front cover.
  EmitFrontCover(&devobj_, &host_);
  // bFrontCover was never set here, so this frame and its tray 258 come from the back cover's
  // settings.
  EXPECT_EQ(Count("_GXR-PS_Begin_"), 1u);
  EXPECT_EQ(Count("tray-2\n"), 1u);
}

TEST_F(SeparatorPagesTest, SeparatorTextsAreEscapedAndTheCopiesFollow) {
  ASSERT_TRUE(PlatformStoreAddUser(W(u"ann (x)\\y"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(W(u"ann (x)\\y")));
  SetPrinterString(u"Host", u"ws)1");
  SetPrinterString(u"ChargeNumber", u"12(4");
  Desc().CopiesMax = 99;
  dev_.nCopies = 500;
  dm_.dmCollate = 0;
  dev_.bCollate = 0;
  EmitSeparatorPageStart(&devobj_, &host_);
  ASSERT_GT(host_.writes.size(), 10u);
  // The separator itself prints once; the last write then sets the document's copies, 500 cut to
  // CopiesMax 99.
  EXPECT_EQ(host_.writes[0], "<< /NumCopies 1 >> setpagedevice\r\n");
  EXPECT_EQ(host_.writes[1], "(ann \\(x\\)\\\\y)\r\n");
  EXPECT_EQ(host_.writes[2], "(ws\\)1)\r\n");
  EXPECT_EQ(host_.writes[3], "(12\\(4)\r\n");
  EXPECT_EQ(host_.writes[4], "(JOB) 4 (1)\r\n");
  EXPECT_EQ(host_.writes[host_.writes.size() - 2], "do_HeaderPage\r\n");
  EXPECT_EQ(host_.writes.back(), "\r\n<< /NumCopies 99 >> setpagedevice\r\n");
  EXPECT_EQ(Count("/medium1 "), 1u);
  EXPECT_EQ(Count("\t  [ ("), 1u);

  host_.Clear();
  pdev_.nSheetCount = 4;
  dm_.dmCopies = 3;
  EmitSeparatorPageEnd(&devobj_, &host_);
  EXPECT_EQ(host_.writes[0], "\r\n");
  EXPECT_EQ(host_.writes[1], "<< /NumCopies 1 >> setpagedevice\r\n");
  // Uncollated copies multiply the sheets: 4 sheets x 3 dmCopies = 12.
  EXPECT_EQ(host_.writes[2], "(12)\r\n");
  EXPECT_EQ(host_.writes[6], "(JOB) 5 (1)\r\n");
  EXPECT_EQ(host_.writes.back(), "do_TrailerPage\r\n");
  host_.Clear();
  // Only the public field changes while dev_.bCollate stays 0, yet the sheet count is now 4 and
  // moves up one write, from index 2 to 1.
  dm_.dmCollate = 1;
  EmitSeparatorPageEnd(&devobj_, &host_);
  EXPECT_EQ(host_.writes[1], "(4)\r\n");
}

TEST_F(SeparatorPagesTest, HostAndAccessLabelsFollowTheirSwitches) {
  Desc().Separator_HostName = 0;
  Desc().Separator_AccessNum = 1;
  EmitSeparatorPageStart(&devobj_, &host_);
  std::string labels;
  for (const auto& w : host_.writes)
    if (w.rfind("\t  [ (", 0) == 0) labels = w;
  EXPECT_NE(labels.find(" :) () ("), std::string::npos) << labels;  // access text, then an empty host text
}

}  // namespace
