// A named custom paper from the printer sheet to the job through tn47host: typed into the Custom Paper Setting
// dialog of the Settings page, it is a paper of the printer's DeviceCapabilities, the Basics page offers it, and
// a job on it prints at its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

class CustomPaperE2e : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  int Script(const std::string& sheet, const std::string& steps, std::string* out) {
    std::ofstream(tmp() / "steps.txt") << steps;
    return Run("ui " + sheet + " --script steps.txt", out);
  }
};

TEST_F(CustomPaperE2e, APaperTypedInTheDialogIsOfferedAndPrintsAtItsSize) {
  std::string out;
  // The sheet the UI plug-in builds hides the button: the step sends its command, as an accelerator would.
  ASSERT_EQ(Script("printer",
                   "page 2\ncommand 1232\nclick 1549\nclick 1240\ntype 1553 \"A\"\ntype 1555 \"100\"\n"
                   "type 1559 \"150\"\nok\nok\n",
                   &out),
            0)
      << out;
  EXPECT_EQ(out.find("message box"), std::string::npos) << "typed key by key without a warning\n" << out;

  // The library lists it as paper 512 of 100 x 150 mm; the plug-in as the server form the dialog added.
  ASSERT_EQ(Run("capabilities", &out), 0) << out;
  EXPECT_NE(out.find("512 A 1000 x 1500"), std::string::npos) << out;

  // Chosen on the Basics page and printed: a custom paper of 100 x 150 mm (283.44 x 425.16 points).
  // A fresh printer prints two-sided, which a custom paper cannot: the user accepts the change the
  // conflict box offers.
  ASSERT_EQ(Script("document", "answer yes\nchoose 1000 \"A\"\nok\n", &out), 0) << out;
  ASSERT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
  std::ifstream f(tmp() / "job.prn", std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(job.find("@PJL SET PAPER=CUSTOM\r\n"), std::string::npos);
  EXPECT_NE(job.find("/PageSize [283.44 425.16]"), std::string::npos);
}

}  // namespace
