// The Cover Page and Other pages end to end on the sample model through `tn47host ui document --script`: a
// blank front cover and a separator page before each copy reach the stored settings and the job; e-mail
// notification with its address is stored with the document settings. The pages are pictured under the
// build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace {

class CoverOtherE2ETest : public tn47test::FreshStoreTest {
 protected:
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  std::filesystem::path Pictures() {
    const auto dir = tn47test::DriverDir().parent_path() / "pictures";
    std::filesystem::create_directories(dir);
    return dir;
  }
  std::string PrintedJob() {
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                                      "72 72 100 100 rectfill showpage\n%%EOF\n";
    std::string out;
    EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
    std::ifstream in(tmp() / "job.prn", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(CoverOtherE2ETest, ABlankFrontCoverAndASeparatorReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "cover.txt") << "page \"Cover Page\"\n"
                                        "check 1148 on\n"
                                        "choose 1305 \"Blank Cover\"\n"
                                        "check 1149 on\n"
                                        "choose 1317 \"Before Each Copy\"\n"
                                        "png cover_page\n"
                                        "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script cover.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line : {"bFrontCover = 1\n", "nFrontCoverMode = 1\n", "CoverPrinter.bSeparator = 1\n",
                           "CoverPrinter.nSeparatorMode = 2\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  const std::string job = PrintedJob();
  EXPECT_NE(job.find("do_HeaderPage"), std::string::npos);
  const size_t begin = job.find("%% Add Front cover page operator _GXR-PS_Begin_");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(job.find("%% Add Front cover page operator _GXR-PS_End_", begin), std::string::npos);
}

TEST_F(CoverOtherE2ETest, EmailNotificationIsStoredWithItsAddress) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "other.txt") << "page \"Other\"\n"
                                        "check 1218 on\n"
                                        "type 1880 \"user@example.org\"\n"
                                        "png other_page\n"
                                        "click 1865\n"
                                        "png version_dialog\n"
                                        "ok\n"
                                        "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script other.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  EXPECT_NE(out.find("bEmailNotify = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("user@example.org"), std::string::npos) << out;
}

}  // namespace
