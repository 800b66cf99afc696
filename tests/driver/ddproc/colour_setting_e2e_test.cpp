// The Color Setting dialog end to end: in the document sheet tn47host opens through host and plug-in,
// the Quality page's Custom colour matching and its Setting button open the sample model's template 124;
// the image RGB source and intent chosen there reach the stored settings and the printed job.
//
// The sample model takes its RGB sources from the Color Adjust ICC profiles (ColorAdjustIccProf), which
// keeps the per-object source commands out of the job; the test runs on a copy of the driver folder whose
// description has that switch off, everything else as built.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class ColourSettingE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    driverDir_ = tmp() / "driver";
    fs::create_directories(driverDir_);
    for (const auto& entry : fs::directory_iterator(tn47test::DriverDir()))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), driverDir_ / entry.path().filename());
    std::string source = tn47test::ReadText(tn47test::SourceDir() / "model/tn47-2/TRAXQELD.vdfsrc");
    source = std::regex_replace(source, std::regex("ColorAdjustIccProf = Enable"), "ColorAdjustIccProf = Disable");
    std::ofstream(tmp() / "TRAXQELD.vdfsrc") << source;
    const fs::path vdfc = tn47test::DriverDir().parent_path() / "tools/vdf/vdfc";
    const std::string compile = "'" + vdfc.string() + "' '" + (tmp() / "TRAXQELD.vdfsrc").string() + "' -o '" +
                                (driverDir_ / "TRAXQELD.VDF").string() + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
  }
};

TEST_F(ColourSettingE2ETest, ImageSourceAndIntentChosenInTheDialogReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  const auto pictures = Pictures();
  std::ofstream(tmp() / "colour.txt") << "page \"Quality\"\n"
                                         "choose 1028 \"Custom\"\n"
                                         "click 1007\n"
                                         "choose 1504 \"PAL\"\n"
                                         "choose 1354 \"Proof\"\n"
                                         "png colour_setting_sample_124\n"
                                         "ok\n"
                                         "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script colour.txt --png '" + pictures.string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(pictures / "colour_setting_sample_124.png"));

  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line : {"nColorMatch = 8\n", "nImageRGBColor = 133\n", "ImageRGBSc.szProfileName = \"PAL\"\n",
                           "ColorImage.nColorChg = 2\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;

  std::string job;
  ASSERT_TRUE(PrintOnePage(&job));
  for (const char* text : {"<< /ImageRGBSource (PAL) >> setpagedevice", "<< /ImageRGBIntent /Proof >> setpagedevice"})
    EXPECT_NE(job.find(text), std::string::npos) << text;
}

}  // namespace
