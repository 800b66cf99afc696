// Presets end to end through `tn47host ui document --script` on the sample model: a private preset saved on
// the Basics page with two-sided 2-up printing, the factory preset applied, the new one applied again on
// another page; the Edit dialog with its setting list, the option dialog and an export; the stored settings
// and the job follow the preset. The dialogs are pictured under build/pictures/presets/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class PresetE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  fs::path PresetPictures() { return Pictures() / "presets"; }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(PresetE2ETest, SavedPresetIsAppliedOnEveryPageAndReachesTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  fs::create_directories(PresetPictures());
  const fs::path exported = tmp() / "mine.ZEP";
  std::ofstream(tmp() / "presets.txt")
      << "page \"Layout\"\n"
         "choose 1286 \"2-Sided\"\n"
         "check 1779 on\n"
         "choose 1025 #1\n"
         "page \"Basics\"\n"
         "click 1133\n"
         "png save_preset_220\n"
         "check 1904 off\n"
         "type 1901 \"Mine\"\n"
         "type 1906 \"Two-sided, 2 pages per sheet\"\n"
         "ok\n"
         // The factory preset applied on the Layout page, then the new one on the Basics page.
         "page \"Layout\"\n"
         "choose 1132 \"Default\"\n"
         "page \"Basics\"\n"
         "choose 1132 \"Mine\"\n"
         "page \"Layout\"\n"
         "dump\n"
         "page \"Basics\"\n"
         "click 1134\n"
         "png edit_preset_168\n"
         "click 1914\n"
         "png edit_preset_setting_list\n"
         "click 1913\n"
         "png preset_option_170\n"
         "cancel\n"
         "file \"" +
             exported.string() +
             "\" preset_file_169\n"
             "click 1912\n"
             "cancel\n"
             "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script presets.txt --png '" + PresetPictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  // Both document pages list the same presets, "Mine" chosen.
  EXPECT_EQ(Count(out, "ComboBox id=1132 \"Mine\" items=5"), 2u) << out;
  for (const char* picture :
       {"save_preset_220", "edit_preset_168", "edit_preset_setting_list", "preset_option_170", "preset_file_169"})
    EXPECT_TRUE(fs::exists(PresetPictures() / (std::string(picture) + ".png"))) << picture;
  // The export holds the preset's text: a settings document with its name.
  std::ifstream file(exported, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("Mine"), std::string::npos);

  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line : {"nDuplex = 2\n", "bNup = 1\n", "nEasySetState = 2\n", "szEasySetName = \"Mine\"\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  const std::string job = PrintedJob();
  for (const char* line : {"@PJL SET DUPLEX=ON\r\n", "@PJL SET NUP=2\r\n"})
    EXPECT_NE(job.find(line), std::string::npos) << line;
}

TEST_F(PresetE2ETest, FileStepsNeedAQuotedPath) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "bad.txt") << "file mine.ZEP\n";
  out.clear();
  EXPECT_EQ(Run("ui document --script bad.txt", &out), 2) << out;
  EXPECT_NE(out.find("line 1: file \"PATH\" [NAME]"), std::string::npos) << out;
}

}  // namespace
