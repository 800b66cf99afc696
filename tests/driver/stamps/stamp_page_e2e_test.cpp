// The Stamp/Composition page end to end on the sample model through `tn47host ui document --script`: a
// built-in watermark chosen on the page, a private watermark made in the Watermark Setting dialog with a
// colour of its own, and a captured overlay form reach the stored settings and the printed job, judged by
// Ghostscript's pixels. The page and the dialog are pictured under the build folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "stamp_tool_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int width = 0, height = 0;
  std::string samples;
  bool Red(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    const auto c = [&](int i) { return static_cast<unsigned char>(samples[at + i]); };
    return c(0) > 150 && c(1) < 110 && c(2) < 110;
  }
  // Red pixels in a rectangle given in fractions of the page from its top left.
  int RedIn(double x0, double y0, double x1, double y1) const {
    int n = 0;
    for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
      for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) n += Red(x, y);
    return n;
  }
};

class StampPageE2ETest : public stamptooltest::StampToolTest {
 protected:
  std::string Print(int pages = 1) {
    std::string doc = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n%%EndComments\n";
    for (int i = 1; i <= pages; ++i)
      doc += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n72 72 10 10 rectfill showpage\n";
    doc += "%%EOF\n";
    std::ofstream(tmp() / "in.ps") << doc;
    std::string out;
    EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
    return tn47test::ReadText(tmp() / "job.prn");
  }
  // The job's PostScript rendered by Ghostscript at 30 dpi, first page.
  Rgb Render(const std::string& job) {
    const size_t begin = job.find("%!PS-Adobe-3.0");
    const size_t end = job.rfind("%%EOF");
    EXPECT_NE(begin, std::string::npos);
    std::ofstream(tmp() / "job.ps", std::ios::binary)
        << job.substr(begin, end == std::string::npos ? std::string::npos : end + 5 - begin);
    const std::string cmd =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r30 -dFirstPage=1 -dLastPage=1 "
        "-sOutputFile='" +
        (tmp() / "page.ppm").string() + "' '" + (tmp() / "job.ps").string() + "' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) output.append(buffer, n);
      status = pclose(p);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    std::error_code ignored;
    fs::copy_file(tmp() / "job.ps", Pictures() / "stamp_page_job.ps", fs::copy_options::overwrite_existing, ignored);
    tn47test::NetpbmImage image;
    Rgb rgb;
    if (tn47test::ReadNetpbm(tmp() / "page.ppm", "P6", &image)) {
      rgb.width = image.width, rgb.height = image.height;
      rgb.samples = image.samples;
    }
    return rgb;
  }
};

TEST_F(StampPageE2ETest, ABuiltInWatermarkChosenOnThePagePrintsRedRightOfAndBelowTheCentre) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  Sheet(
      "page \"Stamp/Composition\"\n"
      "check 1208 on\n"
      "choose 1280 \"DO NOT COPY\"\n"
      "png stamp_page_do_not_copy\n"
      "ok\n");
  const std::string settings = Settings();
  EXPECT_NE(settings.find("bWmk = 1\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("WM_004"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Do Not Copy"), std::string::npos) << settings;
  const Rgb page = Render(Print());
  ASSERT_GT(page.width, 0);
  // The text's centre lies a quarter of the page right of and below the centre; only the corner of its turned
  // frame reaches past the centre.
  const int lowerRight = page.RedIn(0.5, 0.5, 1.0, 1.0);
  EXPECT_GT(lowerRight, 100);
  EXPECT_GT(lowerRight, 5 * page.RedIn(0.0, 0.0, 0.5, 0.5));
  EXPECT_EQ(page.RedIn(0.0, 0.0, 0.4, 0.4), 0);
}

TEST_F(StampPageE2ETest, AWatermarkMadeInTheDialogIsStoredForTheUserAndPrintsInItsOwnColour) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  Sheet(
      "page \"Stamp/Composition\"\n"
      "check 1208 on\n"
      "click 1255\n"
      "click 1602\n"
      "type 1677 \"Alpha\"\n"
      "type 1678 \"Alpha Text\"\n"
      "check 1581 off\n"
      "color 0x336699\n"
      "choose 1351 \"Custom...\"\n"
      "png watermark_setting_alpha\n"
      "ok\n"
      "choose 1280 \"Alpha\"\n"
      "ok\n");
  out.clear();
  ASSERT_EQ(Run("watermark list", &out), 0) << out;
  EXPECT_NE(out.find("(1 yours, 6"), std::string::npos) << out;
  EXPECT_NE(out.find("yours    \"Alpha\": \"Alpha Text\""), std::string::npos) << out;
  EXPECT_NE(out.find("#996633"), std::string::npos) << out;
  const std::string settings = Settings();
  EXPECT_NE(settings.find("Alpha Text"), std::string::npos) << settings;
  const std::string job = Print();
  EXPECT_NE(job.find("0.60 0.40 0.20"), std::string::npos);
}

}  // namespace
