// The Layout page end to end on the sample model: double-sided printing with a top binding edge, rotation,
// a binding margin and an image shift set in their dialogs and a chapter list, then four pages per sheet
// with its order chosen in the Style dialog, each through `tn47host ui document --script`; the stored
// settings and the job's PJL lines follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/tn47host/tn47host_runner.h"
#include "solid_images.h"
#include "test_support.h"

namespace {

class LayoutPageE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  // The driver folder with the fixture's image library in place of the real one (every bitmap one colour).
  std::filesystem::path SolidImageDriverDir() {
    namespace fs = std::filesystem;
    const fs::path dir = tmp() / "driver";
    fs::create_directories(dir);
    for (const fs::directory_entry& e : fs::directory_iterator(tn47test::DriverDir())) {
      if (!e.is_regular_file()) continue;
      std::error_code linked;
      fs::create_hard_link(e.path(), dir / e.path().filename(), linked);
      if (linked) fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    fs::remove(dir / "TRAXQELR.DLL");
    fs::copy_file(fs::path(PAGES_FIXTURE_DRIVER_DIR) / "TRAXQELR.DLL", dir / "TRAXQELR.DLL");
    return dir;
  }
};

TEST_F(LayoutPageE2ETest, BindingMarginShiftAndChaptersThenFourPagesPerSheet) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "layout.txt") << "page \"Layout\"\n"
                                         "choose 1286 \"2-Sided\"\n"
                                         "choose 1046 \"Top\"\n"
                                         "check 1289 on\n"
                                         "check 1288 on\n"
                                         "click 1052\n"
                                         "click 1240\n"
                                         "type 1362 \"10\"\n"
                                         "ok\n"
                                         "check 1291 on\n"
                                         "click 1212\n"
                                         "click 1240\n"
                                         "type 1258 \"5.0\"\n"
                                         "ok\n"
                                         "check 1294 on\n"
                                         "type 1147 \"6-10,2,4\"\n"
                                         "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script layout.txt", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line :
       {"nDuplex = 2\n", "nBinding = 6\n", "bRotate180 = 1\n", "nBindingUp = 10\n", "nBindingUp_Inch = 39\n",
        "nFrontImgShiftX = 50\n", "nFrontImgShiftX_Inch = 20\n", "szChapterPage = \"2,4,6-10\"\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  std::string job = PrintedJob();
  for (const char* text : {"@PJL SET DUPLEX=ON\r\n", "@PJL SET BINDING=TOPEDGE\r\n"})
    EXPECT_NE(job.find(text), std::string::npos) << text;

  // The page is pictured with the fixture's image library: each page-number badge is its own colour.
  const auto pictures = tmp() / "pictures";
  std::filesystem::create_directories(pictures);
  std::ofstream(tmp() / "nup.txt") << "page \"Layout\"\n"
                                      "check 1779 on\n"
                                      "click 1124\n"
                                      "choose 1025 \"4 pages per sheet\"\n"
                                      "choose 1405 \"Columns from Upper Right\"\n"
                                      "png style_setting_dialog\n"
                                      "ok\n"
                                      "png layout_page\n"
                                      "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script nup.txt --png '" + pictures.string() + "'", &out, SolidImageDriverDir()), 0)
      << out;
  ASSERT_TRUE(std::filesystem::exists(pictures / "style_setting_dialog.png"));
  const solidimages::Pixels page = solidimages::ReadPng((pictures / "layout_page.png").string());
  // Columns from the upper right: pages 1 and 2 down the right column, 3 and 4 down the left.
  const RECT tl = page.BoundsOfId(311), tr = page.BoundsOfId(307), bl = page.BoundsOfId(313), br = page.BoundsOfId(309);
  for (const RECT& r : {tl, tr, bl, br}) ASSERT_GT(r.right, r.left);
  EXPECT_LT(tl.right, tr.left);
  EXPECT_LT(bl.right, br.left);
  EXPECT_LT(tl.bottom, bl.top);
  EXPECT_LT(tr.bottom, br.top);
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line : {"bNup = 1\n", "nNup = 2\n", "nPageLayout = 7\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  job = PrintedJob();
  EXPECT_NE(job.find("@PJL SET NUP=4\r\n"), std::string::npos);
}

}  // namespace
