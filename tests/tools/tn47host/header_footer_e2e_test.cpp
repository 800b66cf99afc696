// tn47host print with the header/footer, date and page-number stamps stored as the Header/Footer Detail and
// Date / Time / Page Edit dialogs store them: the sample model's job ticket carries the matching PJL lines,
// and a job without them says nothing about them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

// Stores stamp settings with the tool, prints a one-page document and checks the PJL lines ahead
// of its PostScript. Job does the storing and the printing in two separate runs, so the values
// must pass through the printer's stored settings and not through print options. They stay stored
// for later calls within the test, which is why the job without stamps is printed first.
class HeaderFooterJob : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                                      "72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  std::string Job(const std::string& settings) {
    std::string out;
    if (!settings.empty()) {
      // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
      // function that returns a string.
      EXPECT_EQ(Run("settings set " + settings, &out), 0) << out;
    }
    EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
    std::ifstream f(tmp() / "job.prn", std::ios::binary);
    std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Only the ticket is returned, so a match cannot come from the document. Without a "%!PS" the
    // whole job is returned.
    return job.substr(0, job.find("%!PS"));
  }
};

TEST_F(HeaderFooterJob, StoredStampSettingsReachTheJobTicket) {
  const std::string plain = Job("");
  // With the "=" the name must match in full: PAGENUMBER= does not match PAGENUMBERSKIP=.
  for (const char* key : {"HEADERFOOTER", "DATESTAMP", "PAGESTAMP", "PAGENUMBER", "NUMBERING"})
    EXPECT_EQ(plain.find(std::string("@PJL SET ") + key + "="), std::string::npos) << key << "\n" << plain;

  // The numbers are counted differently from field to field: nHFE_PagetoPrint=1 and
  // nDT_PagetoPrint=2 both come out as FIRST, and format 2 becomes DATE3 for the date but TIME2
  // for the time.
  const std::string job =
      Job("bHeadFooter=1 nHFE_DevSetting=3 bHFE_PrintHeader=1 bHFE_PrintFooter=0 dwHFE_StartNumber=42 bHFE_Digit=0 "
          "nHFE_PagetoPrint=1 nHFE_TextColor=2 nHFE_HeaderPos=2 nHFE_FooterPos=3 DateTimePageNo.bDateTime=1 "
          "DPE_DateTime.wDateFormat=2 DPE_DateTime.bTimeFormat=1 DPE_DateTime.wTimeFormat=2 "
          "DateTimePageNo.nDT_PagetoPrint=2 DateTimePageNo.bPageNo=1 DateTimePageNo.nPN_PrintCover=1 "
          "DateTimePageNo.nPN_StartPage=3 DateTimePageNo.nPN_StartNum=7");
  for (const char* line :
       {"@PJL SET HEADERFOOTER=ON\r\n", "@PJL SET HEADERFOOTERSETTING=3\r\n", "@PJL SET HEADERNUMBER=FIXED\r\n",
        "@PJL SET HEADERSTARTNUMBER=42\r\n", "@PJL SET FOOTERNUMBER=OFF\r\n", "@PJL SET HEADERFOOTERPAGES=FIRST\r\n",
        "@PJL SET HEADERFOOTERCOLOR=RED\r\n", "@PJL SET HEADERPOSITION=CENTER\r\n", "@PJL SET FOOTERPOSITION=RIGHT\r\n",
        "@PJL SET DATESTAMP=ON\r\n", "@PJL SET DATESTAMPFORMAT=DATE3\r\n", "@PJL SET DATESTAMPTIME=TIME2\r\n",
        "@PJL SET DATESTAMPPAGES=FIRST\r\n", "@PJL SET PAGENUMBER=ON\r\n", "@PJL SET PAGENUMBERSKIP=FIRST\r\n",
        "@PJL SET PAGENUMBERSTARTPAGE=3\r\n", "@PJL SET PAGENUMBERSTARTNUMBER=7\r\n"})
    EXPECT_NE(job.find(line), std::string::npos) << line << "\n" << job;
  // The start number 42 is shared by header and footer in the settings, but bHFE_PrintFooter=0
  // leaves it to the header alone.
  EXPECT_EQ(job.find("FOOTERSTARTNUMBER"), std::string::npos) << "no footer number: no start number for it";
}

}  // namespace
