// The Quality page end to end on the sample model: grayscale and 1200 dpi chosen as a user does in the
// document sheet that tn47host opens through host and plug-in, OK pressed, then a job printed through the
// plug-ins carries both. The page's picture goes under the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace {

class QualityE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
};

TEST_F(QualityE2ETest, GrayscaleAndTwelveHundredDpiReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  const auto pictures = Pictures();
  // The page, then two of its dialogs: the ICM Setting dialog of the ICM matching and Color Adjustment.
  std::ofstream(tmp() / "quality.txt") << "page \"Quality\"\n"
                                          "choose 1833 \"Grayscale\"\n"
                                          "choose 1013 \"1200 x 1200 dpi\"\n"
                                          "choose 1028 \"ICM\"\n"
                                          "click 1007\n"
                                          "click 1361\n"
                                          "png icm_setting_dialog\n"
                                          "ok\n"
                                          "click 1295\n"
                                          "type 1453 \"10\"\n"
                                          "png color_adjustment_dialog\n"
                                          "ok\n"
                                          "png quality_page\n"
                                          "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script quality.txt --png '" + pictures.string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  for (const char* png : {"quality_page.png", "icm_setting_dialog.png", "color_adjustment_dialog.png"})
    EXPECT_TRUE(std::filesystem::exists(pictures / png)) << png;

  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line : {"nColorMode = 1\n", "byResolution = 1\n", "nResoH = 1200\n", "nResoV = 1200\n",
                           "dmPrintQuality = 1200\n", "dmYResolution = 1200\n", "nColorMatch = 7\n",
                           "ColorICM.nMethod = 2\n", "ColorICM.nIntent = 4\n", "nMonoBrightness = 10\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;

  std::string job;
  ASSERT_TRUE(PrintOnePage(&job));
  for (const char* text : {"/ProcessColorModel /DeviceGray", "/HWResolution [1200 1200]",
                           "@PJL SET RENDERMODE=GRAYSCALE\r\n", "@PJL SET RESOLUTION=1200\r\n"})
    EXPECT_NE(job.find(text), std::string::npos) << text;
}

}  // namespace
