// Whole jobs through the host, rendered by Ghostscript: every stream is valid PostScript once its PJL is
// cut off, has the pages it should, and puts the content where the settings say.
#include <platform/store_control.h>
#include <sys/wait.h>

#include "print_job_fixture.h"

using namespace jobtest;

namespace {

// A grey page image of Ghostscript's pgmraw device.
struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Dark pixels (below 128) in a rectangle given in points from the bottom left, at dpi.
  int DarkIn(double x0, double y0, double x1, double y1, int dpi) const {
    const auto px = [&](double v) { return static_cast<int>(v * dpi / 72.0); };
    int n = 0;
    for (int y = std::max(0, height - px(y1)); y < std::min(height, height - px(y0)); ++y)
      for (int x = std::max(0, px(x0)); x < std::min(width, px(x1)); ++x) n += At(x, y) < 128;
    return n;
  }
};

Gray ReadPgm(const fs::path& path) {
  Gray g;
  tn47test::NetpbmImage image;
  if (!tn47test::ReadNetpbm(path, "P5", &image)) return g;
  g.width = image.width;
  g.height = image.height;
  g.pixels.assign(image.samples.begin(), image.samples.end());
  return g;
}

class PrintJobPeer : public PrintJobTest {
 protected:
  fs::path SavePostScript(const std::string& job, const std::string& name) {
    const fs::path path = out_.path() / (name + ".ps");
    std::ofstream(path, std::ios::binary) << PostScriptPart(job);
    if (const char* keep = std::getenv("TN47_KEEP_JOBS"))
      fs::copy_file(path, fs::path(keep) / path.filename(), fs::copy_options::overwrite_existing);
    return path;
  }
  // Renders the job's PostScript to grey pages at dpi; the pages, empty when Ghostscript failed.
  std::vector<Gray> Render(const std::string& job, const std::string& name, int dpi) {
    const fs::path ps = SavePostScript(job, name);
    const std::string pattern = (out_.path() / (name + "-%03d.pgm")).string();
    const GsRun run =
        RunGs("-sDEVICE=pgmraw -r" + std::to_string(dpi) + " -sOutputFile='" + pattern + "' '" + ps.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<Gray> pages;
    for (int i = 1;; ++i) {
      char file[64];
      std::snprintf(file, sizeof(file), "-%03d.pgm", i);
      const fs::path p = out_.path() / (name + file);
      if (!fs::exists(p)) break;
      pages.push_back(ReadPgm(p));
    }
    return pages;
  }
  // The bounding box of the marks of each page, in points.
  std::vector<std::array<int, 4>> BoundingBoxes(const std::string& job, const std::string& name) {
    const fs::path ps = SavePostScript(job, name);
    const GsRun run = RunGs("-sDEVICE=bbox '" + ps.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::array<int, 4>> boxes;
    size_t pos = 0;
    while ((pos = run.output.find("%%BoundingBox:", pos)) != std::string::npos) {
      std::array<int, 4> b{};
      std::sscanf(run.output.c_str() + pos, "%%%%BoundingBox: %d %d %d %d", &b[0], &b[1], &b[2], &b[3]);
      boxes.push_back(b);
      pos += 14;
    }
    return boxes;
  }
  tn47test::TempDir out_;
};

TEST_F(PrintJobPeer, SeparatorCoverAndThreePagesRenderAsFivePages) {
  UseSeparatorAndFrontCover();
  const std::string job = Print(SampleDocument(3));
  const int dpi = 36;
  const std::vector<Gray> pages = Render(job, "separator-cover", dpi);
  ASSERT_EQ(pages.size(), 5u);
  for (const Gray& g : pages) ASSERT_GT(g.width, 0);
  // Page 1, the separator: its frame runs along the left edge, its title and labels are dark.
  const Gray& banner = pages[0];
  EXPECT_GT(banner.DarkIn(0, 200, 8, 600, dpi), 40);
  EXPECT_GT(banner.DarkIn(150, 650, 450, 800, dpi), 20);
  // Page 2, the cover: blank.
  EXPECT_EQ(pages[1].DarkIn(0, 0, 600, 850, dpi), 0);
  // Pages 3 to 5: each its own square and nobody else's.
  for (int k = 1; k <= 3; ++k) {
    const Gray& g = pages[static_cast<size_t>(k + 1)];
    for (int other = 1; other <= 3; ++other) {
      const double x = 72 + 150 * (other - 1);
      const int dark = g.DarkIn(x + 10, 610, x + 90, 690, dpi);
      if (other == k)
        EXPECT_GT(dark, 100) << "page " << k;
      else
        EXPECT_EQ(dark, 0) << "page " << k << " square " << other;
    }
  }
}

TEST_F(PrintJobPeer, UserNameWithParenthesesAndBackslashPrintsAsWritten) {
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("o(b)r\\ien"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("o(b)r\\ien")));
  dev_.CoverPrinter.bSeparator = 1;
  dev_.CoverPrinter.nSeparatorMode = 2;
  dev_.nDuplex = 1;
  const std::string job = Print(SampleDocument(1));
  EXPECT_EQ(Render(job, "odd-owner", 18).size(), 2u);
  const fs::path ps = SavePostScript(job, "odd-owner-text");
  const GsRun text = RunGs("-sDEVICE=txtwrite -sOutputFile=- '" + ps.string() + "'");
  EXPECT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("o(b)r\\ien"), std::string::npos) << text.output;
}

TEST_F(PrintJobPeer, PlacementSettingsMoveTheContent) {
  const std::string document = SampleDocument(1);
  const std::string plain = Print(document);
  const auto base = BoundingBoxes(plain, "plain");
  ASSERT_EQ(base.size(), 1u);
  struct Case {
    const char* name;
    void (*apply)(OEMDEV&);
    bool (*check)(const std::array<int, 4>& base, const std::array<int, 4>& box);
  } cases[] = {
      {"zoom-50", [](OEMDEV& d) { d.bScaleAuto = 0, d.nScale = 50; },
       [](const auto& b, const auto& m) { return (m[3] - m[1]) < (b[3] - b[1]) * 3 / 4; }},
      {"output-a3", [](OEMDEV& d) { d.nOutPaperSize = 8; },
       [](const auto& b, const auto& m) { return (m[2] - m[0]) > (b[2] - b[0]) * 5 / 4; }},
      {"image-shift", [](OEMDEV& d) { d.bImgShift = 1, d.nFrontImgShiftX = 200, d.nFrontImgShiftY = 0; },
       [](const auto& b, const auto& m) { return m[0] >= b[0] + 50 && m[0] <= b[0] + 62; }},
      {"binding-left", [](OEMDEV& d) { d.bBinding = 1, d.nBindingMode = 0, d.nBinding = 0, d.nBindingUp = 20; },
       [](const auto& b, const auto& m) { return m[0] >= b[0] + 50 && m[0] <= b[0] + 62; }},
      {"rotate-180", [](OEMDEV& d) { d.bRotate180 = 1; },
       [](const auto& b, const auto& m) { return m[1] < b[1] && m[0] > b[0]; }},
  };
  for (const Case& c : cases) {
    dev_ = ModelDefaults();
    c.apply(dev_);
    const std::string job = Print(document);
    const auto boxes = BoundingBoxes(job, c.name);
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_TRUE(c.check(base[0], boxes[0]))
        << c.name << ": " << boxes[0][0] << " " << boxes[0][1] << " " << boxes[0][2] << " " << boxes[0][3] << " (plain "
        << base[0][0] << " " << base[0][1] << " " << base[0][2] << " " << base[0][3] << ")";
  }
}

// A page that is ink from edge to edge.
std::string FullPageDocument() {
  return "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n0 setgray 0 0 595 842 rectfill\nshowpage\n"
         "%%Trailer\n%%EOF\n";
}

// A spooler form is measured like every paper: its clip holds the whole page, so a full page prints ink in each
// quarter of the sheet (a clip in the wrong unit leaves the lower left 42% x 42% of the page).
TEST_F(PrintJobPeer, SpoolerFormPagePrintsWhole) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Printer"), &printer, &all));
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(WSTR("Office A4")), {210000, 297000}, {0, 0, 210000, 297000}};
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
  DWORD needed = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count));
  ClosePrinter(printer);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  short id = 0;
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(reinterpret_cast<const char16_t*>(forms[i].pName)) == u"Office A4")
      id = static_cast<short>(0x1000 | (i + 1));
  ASSERT_NE(id, 0);

  for (const short dpi : {short{600}, short{300}}) {
    dev_ = ModelDefaults();
    dev_.nPaperSize = id;
    dev_.sizPaper = {2100, 2970};
    dev_.nOutPaperSize = 357;  // as the input
    dev_.bScaleAuto = 0;
    dev_.nScale = 100;
    dev_.nResoH = dev_.nResoV = dpi;
    DEVMODEW job{};
    job.dmOrientation = 1;
    job.dmPaperSize = id;
    job.dmPaperWidth = 2100;
    job.dmPaperLength = 2970;
    job.dmPrintQuality = job.dmYResolution = dpi;
    job.dmCopies = 1;
    job.dmDuplex = 1;
    const std::string name = "spooler-form-" + std::to_string(dpi);
    const std::string ps = Print(FullPageDocument(), job);
    const int renderDpi = 18;
    const std::vector<Gray> pages = Render(ps, name, renderDpi);
    ASSERT_EQ(pages.size(), 1u) << name;
    // The middle of each quarter of the A4 sheet (595 x 842 points), 60 points square.
    for (const double x : {119.0, 417.0})
      for (const double y : {180.0, 600.0})
        EXPECT_GT(pages[0].DarkIn(x, y, x + 60, y + 60, renderDpi), 100) << name << " quarter at " << x << "," << y;
  }
}

// A one-page booklet ends with its empty back side before the end separator: the separator is a sheet of its
// own (three pages: the page, the empty back, the separator), never the booklet's back.
TEST_F(PrintJobPeer, OnePageBookletGetsItsBackBeforeTheEndSeparator) {
  dev_.CoverPrinter.bSeparator = 1;
  dev_.CoverPrinter.nSeparatorMode = 3;
  dev_.nDuplex = 3;
  const int dpi = 18;
  const std::vector<Gray> pages = Render(Print(SampleDocument(1)), "booklet-one-page", dpi);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1].DarkIn(0, 0, 600, 850, dpi), 0);
  EXPECT_GT(pages[2].DarkIn(0, 0, 600, 850, dpi), 0);
}

// Every kind of job stream these tests make, and the driver's own pages around it, renders without an error.
TEST_F(PrintJobPeer, EveryJobStreamRendersWithoutError) {
  struct Case {
    const char* name;
    void (*apply)(OEMDEV&);
  } cases[] = {
      {"plain", [](OEMDEV&) {}},
      {"separator-before", [](OEMDEV& d) { d.CoverPrinter.bSeparator = 1, d.CoverPrinter.nSeparatorMode = 2; }},
      {"separator-after-duplex",
       [](OEMDEV& d) { d.CoverPrinter.bSeparator = 1, d.CoverPrinter.nSeparatorMode = 3, d.nDuplex = 2; }},
      {"covers",
       [](OEMDEV& d) {
         d.bFrontCover = d.bBackCover = 1, d.nFrontCoverMode = d.nBackCoverMode = 1;
         d.nFrontCoverTray = d.nBackCoverTray = 0x7FFF;
       }},
      {"copies-uncollated",
       [](OEMDEV& d) {
         d.nCopies = 3, d.bCollate = 0, d.CoverPrinter.bSeparator = 1, d.CoverPrinter.nSeparatorMode = 3;
       }},
      {"zoom-150", [](OEMDEV& d) { d.bScaleAuto = 0, d.nScale = 150; }},
      {"output-a5", [](OEMDEV& d) { d.nOutPaperSize = 11; }},
      {"binding-shrink", [](OEMDEV& d) { d.bBinding = 1, d.nBindingMode = 1, d.nBinding = 6, d.nBindingUp = 15; }},
      {"shift-and-turn", [](OEMDEV& d) { d.bImgShift = 1, d.nFrontImgShiftY = 100, d.bRotate180 = 1; }},
      {"staple-toner", [](OEMDEV& d) { d.bStaple = 1, d.nStapleMode = 1, d.bTonerSave = 1; }},
  };
  // Each also four pages per sheet.
  for (bool nup : {false, true})
    for (const Case& c : cases) {
      dev_ = ModelDefaults();
      c.apply(dev_);
      if (nup) dev_.bNup = 1, dev_.nNup = 2;
      const std::string name = std::string(nup ? "all-4up-" : "all-") + c.name;
      const std::string job = Print(SampleDocument(3));
      ASSERT_FALSE(PostScriptPart(job).empty()) << name;
      const fs::path ps = SavePostScript(job, name);
      const GsRun run = RunGs("-sDEVICE=nullpage '" + ps.string() + "'");
      EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
      EXPECT_EQ(run.output.find("Error"), std::string::npos) << name << ": " << run.output;
    }
}

}  // namespace
