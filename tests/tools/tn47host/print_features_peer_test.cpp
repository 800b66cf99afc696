// The print features on PostScript as common generators write it (made here, at test time: groff man and ms,
// a2ps, enscript, paps, the PDF converter and Ghostscript's ps2write): each feature's job rendered by Ghostscript
// must raise no error the original does not, come out on the sheets the feature makes (covers, separator pages,
// empty backs) and carry ink where the feature puts it (every cell of an N-up sheet that holds a page, the
// watermark at each page's centre, the overlay form captured from another document, the scaled paper's size).
// One Ghostscript run per job, at the lowest resolution the checks need; each generator's document is made once
// and printed with the whole table (groff man, in two halves) or its core features (the others).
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

// 10 dpi: an A4 sheet is 83 by 117 pixels, a cell of 16-up 20 by 29; with anti-aliased text, enough to find ink
// and colour.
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
                        " -dTextAlphaBits=4 -dGraphicsAlphaBits=1 -o '" + pattern + "' '" + file.string() + "'",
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
int CountPixels(const tn47test::NetpbmImage& sheet, const Area& a, const std::function<bool(int, int, int)>& test) {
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
// black; the features' marks are coloured (a red watermark, a blue form) and drawn without anti-aliasing, so
// that no faint edge of theirs looks grey.
bool Ink(int r, int g, int b) {
  return (r < 235 || g < 235 || b < 235) && std::abs(r - g) < 15 && std::abs(r - b) < 15 && std::abs(g - b) < 15;
}
bool Red(int r, int g, int b) { return r > 150 && r - g > 50 && r - b > 50; }
bool Blue(int r, int g, int b) { return b > 150 && b - r > 50 && b - g > 50; }

// The cells of an N-up sheet (upright A4) in rows from its top: 2 and 6 pages turn the page into the sheet.
std::vector<Area> Cells(int pagesPerSheet) {
  int columns = 1, rows = 1;
  switch (pagesPerSheet) {
    case 2:
      columns = 1, rows = 2;
      break;
    case 4:
      columns = 2, rows = 2;
      break;
    case 6:
      columns = 2, rows = 3;
      break;
    case 9:
      columns = 3, rows = 3;
      break;
    case 16:
      columns = 4, rows = 4;
      break;
    default:
      break;
  }
  std::vector<Area> cells;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      cells.push_back({static_cast<double>(column) / columns, static_cast<double>(row) / rows,
                       static_cast<double>(column + 1) / columns, static_cast<double>(row + 1) / rows});
  return cells;
}

// An area without its edges, where the frames of N-up cells are drawn.
Area Inside(const Area& a) {
  const double w = a.right - a.left, h = a.bottom - a.top;
  return {a.left + w / 16, a.top + h / 16, a.right - w / 16, a.bottom - h / 16};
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

// The sheets a job of the document's pages comes out on, in their order: 'd' a sheet of the document's pages,
// 'b' an empty side (a cover from another tray, the back of a last sheet), 's' a separator page with its text.
using SheetOrder = std::function<std::string(int pages)>;

std::string DocumentSheets(int sheets) { return std::string(static_cast<size_t>(sheets), 'd'); }

// One feature of the table: the settings it prints with, its pages per sheet, the sheets of a job (duplex is
// the printer's default), whether a red watermark comes at the centre of every page, whether the overlay form is
// on every sheet and the paper's size in points when it is not the document's A4. core: printed on the
// documents of every generator, not only on the ones that get the whole table.
struct Feature {
  const char* name;
  std::string settings;
  int nup = 1;
  bool watermark = false;
  bool form = false;
  bool core = false;
  SheetOrder sheets = {};
  double width = 595, height = 842;
  // A portrait document on a landscape page loses what lies past the page's end (a short last page may keep
  // nothing): ink is looked for on the first sheet only.
  bool turned = false;
};

// Watermarks at list positions 0-5 are the printer's; the test adds the user's at 6 (text) and 7 (framed). The
// table leaves out what adds no path of its own (the other page orders and printer watermarks, zoom) to keep
// within the time the tests have.
const std::vector<Feature>& Features() {
  static const std::vector<Feature> features = {
      {"2-up", "bNup=1 nNup=1", 2},
      {"4-up", "bNup=1 nNup=2", 4, false, false, true},
      {"6-up", "bNup=1 nNup=3", 6},
      {"9-up", "bNup=1 nNup=4", 9},
      {"16-up", "bNup=1 nNup=5", 16},
      {"4-up right to left", "bNup=1 nNup=2 nPageLayout=1", 4},
      {"4-up down the columns", "bNup=1 nNup=2 nPageLayout=5", 4},
      {"2-up right to left", "bNup=1 nNup=1 nPageLayout=3", 2},
      {"4-up with frames", "bNup=1 nNup=2 bNupBorder_ui=1 bPageBorder=1", 4},
      {"booklet", "nDuplex=3", 1},
      {"watermark CONFIDENTIAL", "bWmk=1 wWmkListPos=0", 1, true},
      {"watermark TOP SECRET", "bWmk=1 wWmkListPos=1", 1, true},
      {"watermark DO NOT COPY", "bWmk=1 wWmkListPos=3", 1, true},
      {"watermark DRAFT", "bWmk=1 wWmkListPos=4", 1, true},
      {"the user's watermark", "bWmk=1 wWmkListPos=6", 1, true},
      {"the user's framed watermark", "bWmk=1 wWmkListPos=7", 1, true, false, true},
      {"4-up with a watermark", "bNup=1 nNup=2 bWmk=1 wWmkListPos=7", 4, true, false, true},
      {"overlay form", "bOverlay=1 nFormListPos=0 nOverlay=2", 1, false, true, true},
      {"overlay form over the content", "bOverlay=1 nFormListPos=0 nOverlay=2 nFormLaying=1", 1, false, true},
      {"overlay form on 4-up sheets", "bOverlay=1 nFormListPos=0 nOverlay=2 bNup=1 nNup=2", 4, false, true, true},
      {"front cover", "bFrontCover=1 nFrontCoverMode=1", 1, false, false, true,
       [](int pages) { return "bb" + DocumentSheets(pages); }},
      {"back cover", "bBackCover=1 nBackCoverMode=1", 1, false, false, false,
       [](int pages) { return DocumentSheets(pages) + std::string(pages % 2, 'b') + "bb"; }},
      {"separator page before the job", "CoverPrinter.bSeparator=1 CoverPrinter.nSeparatorMode=2", 1, false, false,
       false, [](int pages) { return "sb" + DocumentSheets(pages); }},
      {"separator page after the job", "CoverPrinter.bSeparator=1 CoverPrinter.nSeparatorMode=3", 1, false, false,
       false, [](int pages) { return DocumentSheets(pages) + std::string(pages % 2, 'b') + "s"; }},
      {"simplex with both covers", "nDuplex=1 bFrontCover=1 nFrontCoverMode=1 bBackCover=1 nBackCoverMode=1", 1, false,
       false, false, [](int pages) { return "b" + DocumentSheets(pages) + "b"; }},
      {"duplex landscape", "nDuplex=2 nOrientation=2", 1, false, false, true, {}, 595, 842, true},
      {"scaled to A5", "nOutPaperSize=11", 1, false, false, false, {}, 420, 595},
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
  bool prepared_ = false;  // the form is captured and the user's watermarks are added
  // The user's two watermarks of the table, at list positions 6 and 7.
  void AddUsersWatermarks() {
    std::string out;
    ASSERT_EQ(Run("watermark add --text Mine --size 60 --color C02020", &out), 0) << out;
    ASSERT_NE(out.find("wWmkListPos=6"), std::string::npos) << out;
    ASSERT_EQ(Run("watermark add --text Ours --angle 30 --size 48 --color D01010 --frame box", &out), 0) << out;
    ASSERT_NE(out.find("wWmkListPos=7"), std::string::npos) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(tmp() / name, std::ios::binary) << text;
  }
  // Makes the document with a generator, renders it and prints it with the features of the table: the core ones,
  // or every one that lays out the pages (N-up, booklet, turn, scale) or marks them (watermarks, forms, covers).
  enum class Table { Core, Layouts, Marks };
  void ExpectEveryFeature(const std::string& make, const std::string& doc, Table table = Table::Core) {
    std::string out;
    ASSERT_EQ(Sh("cd '" + tmp().string() + "' && " + make, &out), 0) << make << "\n" << out;
    const Rendered original = Render(tmp() / doc, tmp(), "original");
    ASSERT_TRUE(original.error.empty()) << doc << ": " << original.error;
    const int pages = static_cast<int>(original.sheets.size());
    ASSERT_GT(pages, 1) << doc;
    if (!prepared_) {
      CaptureForm();
      AddUsersWatermarks();
      prepared_ = true;
    }
    for (const Feature& f : Features()) {
      const bool marks = f.watermark || f.form || f.sheets;
      if (table == Table::Core ? f.core : marks == (table == Table::Marks)) ExpectFeature(doc, pages, f);
    }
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
    const size_t end = stream.rfind("%%EOF");  // the document may carry one in its data
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
    std::ofstream(tmp() / "job.ps", std::ios::binary) << stream.substr(begin, end + 6 - begin);
    const Rendered r = Render(tmp() / "job.ps", tmp(), "job");
    EXPECT_TRUE(r.error.empty()) << r.error;
    const std::string order = f.sheets ? f.sheets(pages) : DocumentSheets((pages + f.nup - 1) / f.nup);
    ASSERT_EQ(r.sheets.size(), order.size()) << "sheets";
    const std::vector<Area> cells = Cells(f.nup);
    int sheet = 0;  // sheets of the document's pages so far
    for (size_t s = 0; s < order.size(); ++s) {
      const tn47test::NetpbmImage& image = r.sheets[s];
      SCOPED_TRACE("sheet " + std::to_string(s + 1) + " (" + order[s] + ")");
      EXPECT_NEAR(image.width, f.width * kDpi / 72, 1.5) << "the paper's width";
      EXPECT_NEAR(image.height, f.height * kDpi / 72, 1.5) << "the paper's height";
      if (order[s] != 'd') {
        EXPECT_EQ(CountPixels(image, {0, 0, 1, 1}, Ink) > 0, order[s] == 's') << "ink";
        continue;
      }
      const int onSheet = std::min(f.nup, pages - sheet * f.nup);
      ++sheet;
      int inked = 0, marked = 0;
      for (const Area& cell : cells) {
        if (CountPixels(image, Inside(cell), Ink) > 0) ++inked;
        if (CountPixels(image, Centre(cell), Red) > 0) ++marked;
      }
      if (!f.turned || s == 0) {
        EXPECT_EQ(inked, onSheet) << "cells with ink";
      }
      EXPECT_EQ(marked, f.watermark ? onSheet : 0) << "pages with the watermark";
      EXPECT_EQ(CountPixels(image, Centre(kFormBox), Blue) > 0, f.form) << "the form";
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
TEST_F(PrintFeatures, GroffManLaidOut) {
  WriteText("page.man", TroffSource(".TH SAMPLE 1\n.SH NAME\nsample \\- a page\n.SH DESCRIPTION\n"));
  ExpectEveryFeature("groff -man -Tps -dpaper=a4 -P-pa4 page.man > man.ps", "man.ps", Table::Layouts);
}

TEST_F(PrintFeatures, GroffManMarked) {
  WriteText("page.man", TroffSource(".TH SAMPLE 1\n.SH NAME\nsample \\- a page\n.SH DESCRIPTION\n"));
  ExpectEveryFeature("groff -man -Tps -dpaper=a4 -P-pa4 page.man > man.ps", "man.ps", Table::Marks);
}

TEST_F(PrintFeatures, GroffMs) {
  WriteText("paper.ms", TroffSource(".TL\nA paper\n.AU\nSomeone\n.NH\nStart\n.PP\n"));
  ExpectEveryFeature("groff -ms -Tps -dpaper=a4 -P-pa4 paper.ms > ms.ps", "ms.ps");
}

// A text file of about three pages for the text printers.
std::string PlainText() {
  std::string s;
  for (int i = 1; i <= 150; ++i)
    s += "Line " + std::to_string(i) + " of the sample text, in words of several lengths (and parentheses).\n";
  return s;
}

// a2ps sets two pages of text on each landscape sheet itself.
TEST_F(PrintFeatures, A2ps) {
  WriteText("text.txt", PlainText() + PlainText());
  ExpectEveryFeature("a2ps -q -M A4 -o a2ps.ps text.txt", "a2ps.ps");
}

TEST_F(PrintFeatures, Enscript) {
  WriteText("text.txt", PlainText());
  ExpectEveryFeature("enscript -q -M A4 -o enscript.ps text.txt", "enscript.ps");
}

TEST_F(PrintFeatures, Paps) {
  WriteText("text.txt", PlainText());
  ExpectEveryFeature("paps --paper=A4 text.txt > paps.ps", "paps.ps");
}

// The PDF converter's PostScript and Ghostscript's own, from a PDF Ghostscript made of a groff paper.
TEST_F(PrintFeatures, FromPdf) {
  WriteText("paper.ms", TroffSource(".TL\nA paper\n.NH\nStart\n.PP\n"));
  const std::string pdf =
      "groff -ms -Tps -dpaper=a4 -P-pa4 paper.ms > ms.ps && gs -q -dSAFER -dBATCH -dNOPAUSE "
      "-sDEVICE=pdfwrite -sPAPERSIZE=a4 -o paper.pdf ms.ps && ";
  ExpectEveryFeature(pdf + "pdftops -paper A4 paper.pdf pdftops.ps", "pdftops.ps");
  ExpectEveryFeature("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sPAPERSIZE=a4 -o ps2write.ps paper.pdf",
                     "ps2write.ps");
}

// The job's paper is the one the document was laid out for, unless --set names one; the model's nearest larger
// paper stands in for a size it lacks. A groff page laid out for A4 keeps its header line on the job's A4.
TEST_F(PrintFeatures, TheDocumentsPaper) {
  WriteText("page.man", TroffSource(".TH SAMPLE 1\n.SH NAME\nsample \\- a page\n.SH DESCRIPTION\n"));
  std::string out;
  ASSERT_EQ(Sh("cd '" + tmp().string() + "' && groff -man -Tps -dpaper=a4 -P-pa4 page.man > man.ps", &out), 0) << out;
  const std::string page = "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%EOF\n";
  WriteText("letter-box.ps", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n" + page);
  WriteText("a5-setup.ps",
            "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n<< /PageSize [420 595] >> setpagedevice\n"
            "%%EndSetup\n" +
                page);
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
  const size_t begin = stream.find("%!PS-Adobe-3.0"), end = stream.rfind("%%EOF");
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
