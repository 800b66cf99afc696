// Watermarks in whole jobs through the host, judged by Ghostscript's pixels: where the ink lies, its colour,
// the direction the text runs, repeated stamps, the first page only, one stamp per N-up cell, and a document
// whose set-up runs again after a ResetDC with a manual zoom.
#include <cmath>

#include "print_job_fixture.h"
#include "watermark_lists.h"

using namespace jobtest;

namespace {

constexpr int kDpi = 30;

struct Page {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<int, 3> At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
  static bool Red(const std::array<int, 3>& c) { return c[0] > 150 && c[1] < 110 && c[2] < 110; }
  // Red pixels in the rectangle of fractions of the page (from the top left).
  int RedIn(double x0, double y0, double x1, double y1) const {
    int n = 0;
    for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
      for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) n += Red(At(x, y));
    return n;
  }
  // The direction of the red ink's principal axis, degrees counter-clockwise from the x axis (-90..90).
  double RedAxis() const {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (Red(At(x, y))) {
          const double fy = -y;  // up
          n += 1, sx += x, sy += fy, sxx += double(x) * x, syy += fy * fy, sxy += x * fy;
        }
    if (n == 0) return NAN;
    const double cxx = sxx / n - (sx / n) * (sx / n), cyy = syy / n - (sy / n) * (sy / n),
                 cxy = sxy / n - (sx / n) * (sy / n);
    return 0.5 * std::atan2(2 * cxy, cxx - cyy) * 180 / 3.14159265358979;
  }
};

class WatermarkPeer : public PrintJobTest {
 protected:
  void SetUp() override {
    PrintJobTest::SetUp();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Printer"), &printer_, &all));
    dev_.bWmk = 1;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    PrintJobTest::TearDown();
  }
  // A red, 72-point Arial watermark added to the user's list and chosen for the job.
  WmkInfo Red(const std::u16string& text = u"CONFIDENTIAL") {
    WmkInfo w{};
    std::memcpy(w.szWmkStr, text.data(), text.size() * 2);
    std::memcpy(w.szFontName, u"Arial", 10);
    w.wSize = 72;
    w.crColor = 0x0000FF;
    return w;
  }
  void Choose(WmkInfo w) {
    const std::u16string title = u"W" + platform::Utf8ToWide(std::to_string(++added_));
    std::memcpy(w.szWmkTitle, title.data(), (title.size() + 1) * 2);
    const int position = AddUserWatermark(printer_, WSTR("TN47 Printer"), WSTR("TN47-2 PS"), &w);
    ASSERT_GE(position, 0);
    dev_.wWmkListPos = static_cast<uint16_t>(position);
  }
  std::vector<Page> Render(const std::string& job, const std::string& name) {
    const fs::path ps = out_.path() / (name + ".ps");
    std::ofstream(ps, std::ios::binary) << PostScriptPart(job);
    if (const char* keep = std::getenv("TN47_KEEP_JOBS"))
      fs::copy_file(ps, fs::path(keep) / ps.filename(), fs::copy_options::overwrite_existing);
    const std::string pattern = (out_.path() / (name + "-%03d.ppm")).string();
    const GsRun run =
        RunGs("-sDEVICE=ppmraw -r" + std::to_string(kDpi) + " -sOutputFile='" + pattern + "' '" + ps.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << name << ": " << run.output;
    std::vector<Page> pages;
    for (int i = 1;; ++i) {
      char file[64];
      std::snprintf(file, sizeof(file), "-%03d.ppm", i);
      const fs::path p = out_.path() / (name + file);
      if (!fs::exists(p)) break;
      tn47test::NetpbmImage image;
      Page page;
      if (tn47test::ReadNetpbm(p, "P6", &image)) {
        page.width = image.width;
        page.height = image.height;
        page.rgb.assign(image.samples.begin(), image.samples.end());
      }
      pages.push_back(page);
      fs::remove(p);
    }
    return pages;
  }
  HANDLE printer_ = nullptr;
  int added_ = 0;
  tn47test::TempDir out_;
};

TEST_F(WatermarkPeer, CentredTextInksTheMiddleInItsColourAtItsAngle) {
  for (int angle : {0, 45, 90}) {
    WmkInfo w = Red();
    w.nAngle = static_cast<int16_t>(angle);
    Choose(w);
    const auto pages = Render(Print(SampleDocument(1)), "angle" + std::to_string(angle));
    ASSERT_EQ(pages.size(), 1u);
    const Page& p = pages[0];
    EXPECT_GT(p.RedIn(0.4, 0.4, 0.6, 0.6), 20) << angle;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.85, 0.0}, {0.0, 0.9}, {0.85, 0.9}})
      EXPECT_EQ(p.RedIn(x, y, x + 0.15, y + 0.1), 0) << angle << " corner " << x << "," << y;
    const double axis = p.RedAxis();
    EXPECT_LT(std::min(std::fabs(axis - angle), std::fabs(std::fabs(axis - angle) - 180)), 4.0)
        << "angle " << angle << ": the ink runs at " << axis;
  }
}

TEST_F(WatermarkPeer, GreyscaleInkHasEqualComponents) {
  dev_.nColorMode = 1;
  Choose(Red());
  const auto pages = Render(Print(SampleDocument(1)), "grey");
  ASSERT_EQ(pages.size(), 1u);
  int inked = 0;
  for (int y = 0; y < pages[0].height; ++y)
    for (int x = 0; x < pages[0].width; ++x) {
      const auto c = pages[0].At(x, y);
      if (c[0] == 255 && c[1] == 255 && c[2] == 255) continue;
      ++inked;
      ASSERT_TRUE(c[0] == c[1] && c[1] == c[2]) << x << "," << y << ": " << c[0] << " " << c[1] << " " << c[2];
    }
  EXPECT_GT(inked, 200);
}

TEST_F(WatermarkPeer, PositionRepeatAndFirstPageChooseWhereTheInkGoes) {
  // (100, 100): the text's centre at the top-right corner of the printable area.
  WmkInfo corner = Red();
  corner.ptWmkPos = {100, 100};
  Choose(corner);
  auto pages = Render(Print(SampleDocument(1)), "corner");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(pages[0].RedIn(0.5, 0, 1, 0.5), 20);
  EXPECT_EQ(pages[0].RedIn(0, 0, 0.5, 1), 0);
  EXPECT_EQ(pages[0].RedIn(0.5, 0.5, 1, 1), 0);

  // Repeated stamps ink all four quadrants.
  WmkInfo repeated = Red(u"DRAFT");
  repeated.bMultiStamp = 1;
  repeated.wSize = 36;
  Choose(repeated);
  pages = Render(Print(SampleDocument(1)), "repeat");
  ASSERT_EQ(pages.size(), 1u);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}})
    EXPECT_GT(pages[0].RedIn(x, y, x + 0.5, y + 0.5), 20) << x << "," << y;

  // The first page only.
  WmkInfo first = Red();
  first.bFstPg = 1;
  Choose(first);
  pages = Render(Print(SampleDocument(3)), "first");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_GT(pages[0].RedIn(0, 0, 1, 1), 20);
  EXPECT_EQ(pages[1].RedIn(0, 0, 1, 1), 0);
  EXPECT_EQ(pages[2].RedIn(0, 0, 1, 1), 0);
}

TEST_F(WatermarkPeer, FourUpSheetHasOneStampInEachCell) {
  dev_.bNup = 1;
  dev_.nNup = 2;
  dev_.nPageLayout = 1;
  WmkInfo w = Red(u"SECRET");
  w.wSize = 48;
  Choose(w);
  const auto pages = Render(Print(SampleDocument(4)), "nup4");
  ASSERT_EQ(pages.size(), 1u);
  std::vector<int> cells;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}}) {
    cells.push_back(pages[0].RedIn(x, y, x + 0.5, y + 0.5));
    EXPECT_GT(cells.back(), 10) << x << "," << y;
    // Around the cell's middle, not at its edges.
    EXPECT_GT(pages[0].RedIn(x + 0.15, y + 0.15, x + 0.35, y + 0.35), cells.back() / 2) << x << "," << y;
  }
  EXPECT_LT(*std::max_element(cells.begin(), cells.end()), 2 * *std::min_element(cells.begin(), cells.end()));
}

// A document that goes on after a ResetDC runs the set-up again, over the clip operators that a manual zoom
// redefined: the job still renders (the saved operators are the first ones, not the redefinitions).
TEST_F(WatermarkPeer, SetupAgainAfterAResetWithManualZoomRenders) {
  dev_.bScaleAuto = 0;
  dev_.nScale = 80;
  Choose(Red());
  std::string job = Print(SampleDocument(2));
  // The set-up's lines as the plug-in writes them in a device context that goes on after the reset.
  const size_t setupAt = job.find("/wmsetup [");
  ASSERT_NE(setupAt, std::string::npos);
  const size_t setupEnd = job.find("realeoclip /eoclip load def end} if\n", setupAt);
  ASSERT_NE(setupEnd, std::string::npos);
  const std::string setup = job.substr(setupAt, setupEnd + 36 - setupAt);
  const size_t secondPage = job.find("%%Page: 2 2\n");
  ASSERT_NE(secondPage, std::string::npos);
  job.insert(secondPage, setup);
  const auto pages = Render(job, "reset");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_GT(pages[1].RedIn(0, 0, 1, 1), 20);
}

// The outlines leave two operands a glyph (the -rc definition's); the host takes them off before the next page,
// so a long job with many stamps a page never fills the printer's operand stack.
TEST_F(WatermarkPeer, OutlineOperandsDoNotPileUpOverThePages) {
  WmkInfo w = Red(u"DRAFT");
  w.bMultiStamp = 1;
  w.wSize = 24;
  Choose(w);
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: 4\n%%EndComments\n%%BeginProlog\n%%EndProlog\n";
  for (int k = 1; k <= 4; ++k)
    doc += "%%Page: " + std::to_string(k) + " " + std::to_string(k) + "\n(operands: ) print count ==\nshowpage\n";
  doc += "%%Trailer\n%%EOF\n";
  const std::string job = Print(doc);
  const fs::path ps = out_.path() / "operands.ps";
  std::ofstream(ps, std::ios::binary) << PostScriptPart(job);
  const GsRun run = RunGs("-sDEVICE=nullpage '" + ps.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<int> counts;
  for (size_t at = run.output.find("operands: "); at != std::string::npos; at = run.output.find("operands: ", at + 1))
    counts.push_back(std::atoi(run.output.c_str() + at + 10));
  ASSERT_EQ(counts.size(), 4u) << run.output;
  EXPECT_EQ(counts[3], counts[1]) << run.output;
  EXPECT_EQ(counts[2], counts[1]) << run.output;
  size_t glyphs = 0;
  for (size_t at = job.find("N /-rc/rcurveto ld\n"); at != std::string::npos; at = job.find("N /-rc/", at + 1))
    ++glyphs;
  EXPECT_GT(glyphs, 4u * 50) << "many glyphs a page";
}

}  // namespace
