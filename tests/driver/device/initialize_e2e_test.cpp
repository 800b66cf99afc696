// The Initialize page end to end through `tn47host ui initialize --script`, the host that adds it to the
// document sheet the UI plug-in builds: account track with a number the page refuses to leave with, then one it
// takes, stored with the document settings. The page is pictured under the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace {

class InitializeE2ETest : public tn47hosttest::ToolSessionTest {};

TEST_F(InitializeE2ETest, TheAccountNumberIsCheckedWhenLeavingAndStored) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "bad.txt") << "page \"Initialize\"\n"
                                      "check 1229 on\n"
                                      "type 1875 \"0001\"\n"
                                      "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui initialize --script bad.txt", &out), 0) << out;
  EXPECT_NE(out.find("message box"), std::string::npos) << "the number is refused: " << out;
  EXPECT_NE(out.find("cancelled: nothing stored"), std::string::npos) << out;

  std::ofstream(tmp() / "good.txt") << "page \"Initialize\"\n"
                                       "check 1229 on\n"
                                       "type 1875 \"0002\"\n"
                                       "png initialize_page\n"
                                       "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui initialize --script good.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  EXPECT_NE(out.find("bAccountTracking = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("0002"), std::string::npos) << out;

  // The plug-in's own sheet still has no Initialize page.
  std::ofstream(tmp() / "plain.txt") << "page \"Initialize\"\n";
  out.clear();
  EXPECT_EQ(Run("ui document --script plain.txt", &out), 2) << out;
}

}  // namespace
