// The Stamp/Composition page's larger layout 104 end to end through `tn47host ui document --stamp-layout 104
// --script`: a header / footer and date / page-number stamps set on the page and in its Header / Footer Detail
// and Date / Time / Page Edit dialogs reach the stored settings and the printed job's PJL lines. The page
// and the dialogs are pictured under the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stamp_tool_fixture.h"

namespace fs = std::filesystem;

namespace {

class StampLayoutE2ETest : public stamptooltest::StampToolTest {
 protected:
  // The job's PJL header.
  std::string Print() {
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                                      "72 72 10 10 rectfill showpage\n%%EOF\n";
    std::string out;
    EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
    const std::string job = tn47test::ReadText(tmp() / "job.prn");
    return job.substr(0, job.find("%!PS"));
  }
};

TEST_F(StampLayoutE2ETest, HeaderFooterAndDateStampsMadeInTheDialogsReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  Sheet(
      "page \"Stamp/Composition\"\n"
      "check 1202 on\n"
      "choose 2116 #3\n"
      "click 1162\n"
      "check 2247 on\n"
      "check 2248 off\n"
      "choose 2253 \"First Page Only\"\n"
      "choose 2255 \"Red\"\n"
      "png stamp_layout_header_footer_185\n"
      "ok\n"
      "check 2113 on\n"
      "check 2114 on\n"
      "click 2115\n"
      "choose 2238 \"First Page Only\"\n"
      "type 2240 \"3\"\n"
      "png stamp_layout_date_time_191\n"
      "ok\n"
      "png stamp_layout_104\n"
      "ok\n",
      "--stamp-layout 104");
  for (const char* picture :
       {"stamp_layout_header_footer_185.png", "stamp_layout_date_time_191.png", "stamp_layout_104.png"})
    EXPECT_TRUE(fs::exists(Pictures() / picture)) << picture;

  const std::string settings = Settings();
  for (const char* field :
       {"bHeadFooter = 1\n", "nHFE_DevSetting = 3\n", "bHFE_PrintHeader = 1\n", "bHFE_PrintFooter = 0\n",
        "nHFE_PagetoPrint = 1\n", "nHFE_TextColor = 2\n", "DateTimePageNo.bDateTime = 1\n",
        "DateTimePageNo.nDT_PagetoPrint = 2\n", "DateTimePageNo.bPageNo = 1\n", "DateTimePageNo.nPN_StartPage = 3\n",
        "DateTimePageNo.bPN_PrintCoverCK = 0\n"})
    EXPECT_NE(settings.find(field), std::string::npos) << field << settings;

  const std::string job = Print();
  for (const char* line :
       {"@PJL SET HEADERFOOTER=ON\r\n", "@PJL SET HEADERFOOTERSETTING=3\r\n", "@PJL SET FOOTERNUMBER=OFF\r\n",
        "@PJL SET HEADERFOOTERPAGES=FIRST\r\n", "@PJL SET HEADERFOOTERCOLOR=RED\r\n", "@PJL SET DATESTAMP=ON\r\n",
        "@PJL SET DATESTAMPPAGES=FIRST\r\n", "@PJL SET PAGENUMBER=ON\r\n", "@PJL SET PAGENUMBERSTARTPAGE=3\r\n"})
    EXPECT_NE(job.find(line), std::string::npos) << line << "\n" << job;
}

}  // namespace
