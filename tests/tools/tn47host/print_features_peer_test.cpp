// The print features on PostScript as common generators write it (made here, at test time): each feature's job
// rendered by Ghostscript must raise no error the original does not, come out on the sheets the feature makes,
// and carry ink where the feature puts it (every cell of an N-up sheet that holds a page, the watermark at the
// page's centre, the overlay form captured from another document). One Ghostscript run per job, at the lowest resolution the checks need; each generator's
// document is made once and printed with every feature of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit code, with its output (standard output and errors) in out.
int Sh(const std::string& cmd, std::string* out) {
  out->clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 10 dpi: an A4 sheet is 83 by 117 pixels, a cell of 16-up 20 by 29; anti-aliased, enough to find ink and colour.
constexpr int kDpi = 10;

// The sheets Ghostscript rendered of a file, colour pixels; a message when it raised an error.
struct Rendered {
  std::vector<tn47test::NetpbmImage> sheets;
  std::string error;
};

Rendered Render(const fs::path& file, const fs::path& dir, const std::string& stem) {
  Rendered r;
  std::string out;
  const std::string pattern = (dir / (stem + "-%03d.ppm")).string();
  const int rc = Sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(kDpi) +
                        " -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -o '" + pattern + "' '" + file.string() + "'",
                    &out);
  if (rc != 0 || out.find("Error") != std::string::npos) r.error = out.substr(0, 800);
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "-%03d.ppm", i);
    const fs::path page = dir / (stem + name);
    if (!fs::exists(page)) break;
    tn47test::NetpbmImage image;
    if (!tn47test::ReadNetpbm(page, "P6", &image)) break;
    r.sheets.push_back(std::move(image));
    fs::remove(page);
  }
  return r;
}

// A part of a sheet in fractions of its width and height, from its top left.
struct Area {
  double left, top, right, bottom;
};

// The pixels of an area that pass a test of their red, green and blue.
int CountPixels(const tn47test::NetpbmImage& sheet, const Area& a,
                const std::function<bool(int, int, int)>& test) {
  int n = 0;
  const int x0 = static_cast<int>(a.left * sheet.width), x1 = static_cast<int>(a.right * sheet.width);
  const int y0 = static_cast<int>(a.top * sheet.height), y1 = static_cast<int>(a.bottom * sheet.height);
  for (int y = y0; y < y1 && y < sheet.height; ++y)
    for (int x = x0; x < x1 && x < sheet.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * sheet.width + x) * 3;
      const auto c = [&](size_t k) { return static_cast<unsigned char>(sheet.samples[at + k]); };
      if (test(c(0), c(1), c(2))) ++n;
    }
  return n;
}
// Text is a few pixels high here: anti-aliased, it leaves grey pixels where it stands. The documents print
// black; the features' marks are coloured (a red watermark, a blue form), their faint edges too.
bool Ink(int r, int g, int b) {
  return (r < 220 || g < 220 || b < 220) && std::abs(r - g) < 15 && std::abs(r - b) < 15 && std::abs(g - b) < 15;
}
bool Red(int r, int g, int b) { return r > 150 && r - g > 50 && r - b > 50; }
bool Blue(int r, int g, int b) { return b > 150 && b - r > 50 && b - g > 50; }

// The cells of an N-up sheet (upright A4) in rows from its top: 2 and 6 pages turn the page into the sheet.
std::vector<Area> Cells(int pagesPerSheet) {
  int columns = 1, rows = 1;
  switch (pagesPerSheet) {
    case 2: columns = 1, rows = 2; break;
    case 4: columns = 2, rows = 2; break;
    case 6: columns = 2, rows = 3; break;
    case 9: columns = 3, rows = 3; break;
    case 16: columns = 4, rows = 4; break;
    default: break;
  }
  std::vector<Area> cells;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      cells.push_back({static_cast<double>(column) / columns, static_cast<double>(row) / rows,
                       static_cast<double>(column + 1) / columns, static_cast<double>(row + 1) / rows});
  return cells;
}

// The middle of an area: its central half across, its central third down.
Area Centre(const Area& a) {
  const double w = a.right - a.left, h = a.bottom - a.top;
  return {a.left + w / 4, a.top + h / 3, a.right - w / 4, a.bottom - h / 3};
}

// The overlay form's document: its own procedures under names the generators use too (N, F, d, E), a blue
// box from 150 to 450 points across and 300 to 550 up an A4 page.
const char kFormDocument[] =
    "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n/formdict 10 dict def formdict begin\n"
    "/N {newpath} def /d {0 0 1 setrgbcolor} def /F {fill} def\n"
    "/E {N moveto 300 0 rlineto 0 250 rlineto -300 0 rlineto closepath d F} def\nend\n%%EndProlog\n"
    "%%BeginSetup\nformdict begin\n%%EndSetup\n%%Page: 1 1\n150 300 E showpage\n%%Trailer\nend\n%%EOF\n";
// Where the form's box lies on the sheet.
constexpr Area kFormBox = {150.0 / 595, 1 - 550.0 / 842, 450.0 / 595, 1 - 300.0 / 842};

// One feature of the table: the settings it prints with, its pages per sheet, whether a red watermark comes at
// the centre of every page and whether the overlay form is on every sheet.
struct Feature {
  const char* name;
  std::string settings;
  int nup = 1;
  bool watermark = false;
  bool form = false;
};

const std::vector<Feature>& Features() {
  static const std::vector<Feature> features = {
      {"4-up", "bNup=1 nNup=2", 4, false},
      {"watermark", "bWmk=1 wWmkListPos=1", 1, true},
      {"4-up with a watermark", "bNup=1 nNup=2 bWmk=1 wWmkListPos=1", 4, true},
      {"overlay form", "bOverlay=1 nFormListPos=0 nOverlay=2", 1, false, true},
      {"overlay form over the content", "bOverlay=1 nFormListPos=0 nOverlay=2 nFormLaying=1", 1, false, true},
      {"overlay form on 4-up sheets", "bOverlay=1 nFormListPos=0 nOverlay=2 bNup=1 nNup=2", 4, false, true},
  };
  return features;
}

class PrintFeatures : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(tmp() / name, std::ios::binary) << text;
  }
  // Makes the document with a generator, renders it and prints it with every feature of the table.
  void ExpectEveryFeature(const std::string& make, const std::string& doc) {
    std::string out;
    ASSERT_EQ(Sh("cd '" + tmp().string() + "' && " + make, &out), 0) << make << "\n" << out;
    const Rendered original = Render(tmp() / doc, tmp(), "original");
    ASSERT_TRUE(original.error.empty()) << doc << ": " << original.error;
    const int pages = static_cast<int>(original.sheets.size());
    ASSERT_GT(pages, 1) << doc;
    CaptureForm();
    for (const Feature& f : Features()) ExpectFeature(doc, pages, f);
  }
  // Captures the form document as the overlay form at list position 0; the capture names no job file that
  // holds nothing.
  void CaptureForm() {
    WriteText("form.ps", kFormDocument);
    std::string out;
    ASSERT_EQ(Run("print form.ps -o capture.prn --set nPaperSize=9 bCreateForm=1 --form-file form.frm", &out), 0)
        << out;
    if (out.find("is in capture.prn") != std::string::npos) {
      EXPECT_TRUE(fs::exists(tmp() / "capture.prn") && fs::file_size(tmp() / "capture.prn") > 0) << out;
    }
    EXPECT_FALSE(fs::exists(tmp() / "capture.prn") && fs::file_size(tmp() / "capture.prn") == 0) << out;
    ASSERT_EQ(Run("form add form.frm", &out), 0) << out;
  }
  void ExpectFeature(const std::string& doc, int pages, const Feature& f) {
    SCOPED_TRACE(doc + ", " + f.name);
    std::string out;
    const fs::path job = tmp() / "job.prn";
    ASSERT_EQ(Run("print '" + doc + "' -o job.prn --set nPaperSize=9 " + f.settings, &out), 0) << out;
    const std::string stream = tn47test::ReadText(job);
    const size_t begin = stream.find("%!PS-Adobe-3.0");
    const size_t end = stream.find("%%EOF", begin);
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
    std::ofstream(tmp() / "job.ps", std::ios::binary) << stream.substr(begin, end + 6 - begin);
    const Rendered r = Render(tmp() / "job.ps", tmp(), "job");
    EXPECT_TRUE(r.error.empty()) << r.error;
    const int sheets = (pages + f.nup - 1) / f.nup;
    ASSERT_EQ(static_cast<int>(r.sheets.size()), sheets);
    const std::vector<Area> cells = Cells(f.nup);
    for (int s = 0; s < sheets; ++s) {
      const int onSheet = std::min(f.nup, pages - s * f.nup);
      int inked = 0, marked = 0;
      for (const Area& cell : cells) {
        if (CountPixels(r.sheets[s], cell, Ink) > 0) ++inked;
        if (CountPixels(r.sheets[s], Centre(cell), Red) > 0) ++marked;
      }
      EXPECT_EQ(inked, onSheet) << "sheet " << s + 1 << ": cells with ink";
      EXPECT_EQ(marked, f.watermark ? onSheet : 0) << "sheet " << s + 1 << ": pages with the watermark";
      EXPECT_EQ(CountPixels(r.sheets[s], Centre(kFormBox), Blue) > 0, f.form) << "sheet " << s + 1 << ": the form";
    }
  }
};

// Troff source of two or three pages.
std::string TroffSource(const std::string& head) {
  std::string s = head;
  for (int i = 1; i <= 45; ++i)
    s += "Paragraph " + std::to_string(i) +
         " tells of nothing in particular, with enough words to fill a few lines of the page.\n.PP\n";
  return s;
}

// grops defines its own N, E and F, which the plug-in's N-up and watermark code calls for the host's.
TEST_F(PrintFeatures, GroffMan) {
  WriteText("page.man", TroffSource(".TH SAMPLE 1\n.SH NAME\nsample \\- a page\n.SH DESCRIPTION\n"));
  ExpectEveryFeature("groff -man -Tps -dpaper=a4 -P-pa4 page.man > man.ps", "man.ps");
}

// The job's paper is the one the document was laid out for, unless --set names one; the model's nearest larger
// paper stands in for a size it lacks. A groff page laid out for A4 keeps its header line on the job's A4.
TEST_F(PrintFeatures, TheDocumentsPaper) {
  WriteText("page.man", TroffSource(".TH SAMPLE 1\n.SH NAME\nsample \\- a page\n.SH DESCRIPTION\n"));
  std::string out;
  ASSERT_EQ(Sh("cd '" + tmp().string() + "' && groff -man -Tps -dpaper=a4 -P-pa4 page.man > man.ps", &out), 0) << out;
  const std::string page = "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%EOF\n";
  WriteText("letter-box.ps", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n" + page);
  WriteText("a5-setup.ps", "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n<< /PageSize [420 595] >> setpagedevice\n"
                           "%%EndSetup\n" + page);
  WriteText("odd-media.ps", "%!PS-Adobe-3.0\n%%DocumentMedia: Odd 600 850 0 () ()\n%%EndComments\n" + page);
  WriteText("no-paper.ps", "%!PS-Adobe-3.0\n%%EndComments\n" + page);
  struct Case {
    const char* doc;
    const char* settings;
    const char* paper;  // the PJL's
    const char* note;   // in what print says, "" for none
  };
  const Case cases[] = {
      {"man.ps", "", "A4", ""},
      {"man.ps", "--set nPaperSize=1", "Letter", "man.ps was laid out for 595 x 842 points"},
      {"man.ps", "--set nPaperSize=9", "A4", ""},
      {"letter-box.ps", "", "Letter", ""},
      {"a5-setup.ps", "", "A5", ""},
      {"a5-setup.ps", "--set nOutPaperSize=9", "A4", ""},
      {"odd-media.ps", "", "Legal", "which the model lacks: it prints on Legal"},
      {"no-paper.ps", "", "Letter", ""},  // the printer's default paper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " " + c.settings);
    out.clear();
    ASSERT_EQ(Run(std::string("print ") + c.doc + " -o job.prn " + c.settings, &out), 0) << out;
    EXPECT_EQ(tn47hosttest::PjlValue(tn47test::ReadText(tmp() / "job.prn"), "PAPER"), c.paper);
    if (*c.note) {
      EXPECT_NE(out.find(c.note), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("note:"), std::string::npos) << out;
    }
  }
  // The man page on its A4: the sheet's size, and the header line at its top.
  ASSERT_EQ(Run("print man.ps -o job.prn", &out), 0) << out;
  const std::string stream = tn47test::ReadText(tmp() / "job.prn");
  const size_t begin = stream.find("%!PS-Adobe-3.0"), end = stream.find("%%EOF", begin);
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
  std::ofstream(tmp() / "job.ps", std::ios::binary) << stream.substr(begin, end + 6 - begin);
  const Rendered r = Render(tmp() / "job.ps", tmp(), "job");
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_FALSE(r.sheets.empty());
  EXPECT_NEAR(r.sheets[0].width, 595 * kDpi / 72, 1);
  EXPECT_NEAR(r.sheets[0].height, 842 * kDpi / 72, 1);
  EXPECT_GT(CountPixels(r.sheets[0], {0, 0, 1, 0.08}, Ink), 0) << "the header line";
}

}  // namespace
