// tn47host print on PostScript as common generators write it (made here, at test time) and on small
// documents that each carry one structure a printer stumbles on. Ghostscript renders the original and the
// job's PostScript: the same pages, the same ink on each page, no PostScript error; the PJL around it is
// framed. Then the settings the PJL names are the page device Ghostscript reads back, hostile names stay in
// their lines, and prints leave nothing in the spooler's store.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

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

constexpr const char* kGs = "gs -q -dSAFER -dBATCH -dNOPAUSE ";
const std::string kUel = "\x1b%-12345X";

// The ink of every page: Ghostscript's coverage of the page by each colorant, at the job's 600 dpi.
// Originals are rendered on A4, the paper of the jobs here. Empty with a message on a PostScript error.
std::vector<double> InkPerPage(const fs::path& file, bool original, std::string* error) {
  std::string out;
  const int rc = Sh(std::string(kGs) + "-sDEVICE=inkcov -r600 " + (original ? "-sPAPERSIZE=a4 -dFIXEDMEDIA " : "") +
                        "-o - '" + file.string() + "'",
                    &out);
  std::vector<double> pages;
  if (rc != 0 || out.find("Error") != std::string::npos) {
    *error = "Ghostscript on " + file.filename().string() + ": " + out.substr(0, 600);
    return pages;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    double c, m, y, k;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf CMYK", &c, &m, &y, &k) == 4) pages.push_back(c + m + y + k);
  }
  return pages;
}

// The job split at its PostScript: from %!PS-Adobe-3.0 to the universal exit of the end block. Checks that
// the PJL is framed: one JOB and one EOJ, every PJL line ending CR LF, no ESC inside the PostScript, and
// the end block right after it.
std::string FramedPostScript(const std::string& job, const std::string& what) {
  const size_t ps = job.find("%!PS-Adobe-3.0\n");
  if (ps == std::string::npos) {
    ADD_FAILURE() << what << ": no PostScript in the job";
    return std::string();
  }
  const size_t end = job.find('\x1b', ps);
  const std::string start = job.substr(0, ps), tail = end == std::string::npos ? "" : job.substr(end);
  EXPECT_EQ(start.rfind(kUel + "@PJL JOB\r\n", 0), 0u) << what;
  EXPECT_EQ(start.find('\x1b', 1), std::string::npos) << what << ": an ESC in the start block";
  EXPECT_EQ(tail, kUel + "@PJL EOJ\r\n" + kUel) << what;
  size_t jobs = 0;
  for (size_t at = start.find("@PJL JOB"); at != std::string::npos; at = start.find("@PJL JOB", at + 1)) ++jobs;
  EXPECT_EQ(jobs, 1u) << what;
  // Every line of the start block after the universal exit is a PJL command ending CR LF.
  std::istringstream lines(start.substr(kUel.size()));
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind("@PJL", 0), 0u) << what << ": " << line;
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << what << ": " << line;
  }
  EXPECT_FALSE(start.empty() || start.back() != '\n') << what;
  const std::string body = job.substr(ps, end == std::string::npos ? std::string::npos : end - ps);
  EXPECT_TRUE(body.size() >= 6 && body.substr(body.size() - 6) == "%%EOF\n") << what;
  return body;
}

class PrintCorpus : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  // Prints the document on A4 with settings; the job stream (empty after a failure, which fails the test).
  std::string Print(const fs::path& doc, const std::string& settings = "") {
    std::string out;
    const fs::path job = tmp() / (doc.stem().string() + ".prn");
    const int rc = Run("print '" + doc.string() + "' -o '" + job.string() + "' --set nPaperSize=9 " + settings, &out);
    EXPECT_EQ(rc, 0) << doc.filename() << ": " << out;
    return rc == 0 ? ReadFile(job) : std::string();
  }
  // Prints the document; Ghostscript renders the original (or a reference that Ghostscript reads where the
  // original has bytes only a printer's filter takes) and the job alike.
  void ExpectPrintsLikeTheOriginal(const fs::path& doc, const fs::path& reference = {}) {
    const std::string what = doc.filename().string();
    const std::string job = Print(doc);
    if (job.empty()) return;
    const fs::path ps = tmp() / (doc.stem().string() + ".job.ps");
    std::ofstream(ps, std::ios::binary) << FramedPostScript(job, what);
    std::string error;
    const std::vector<double> want = InkPerPage(reference.empty() ? doc : reference, true, &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<double> got = InkPerPage(ps, false, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(want.empty()) << what;
    ASSERT_EQ(got.size(), want.size()) << what << ": pages";
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_LE(std::fabs(got[i] - want[i]), 0.05 * want[i] + 1e-5)
          << what << " page " << i + 1 << ": ink " << got[i] << ", the original's " << want[i];
  }
  // Makes a document with a generator; false (and a failed test) when the generator fails.
  bool Make(const std::string& cmd, const fs::path& result) {
    std::string out;
    const int rc = Sh("cd '" + tmp().string() + "' && " + cmd, &out);
    EXPECT_EQ(rc, 0) << cmd << "\n" << out;
    EXPECT_TRUE(fs::exists(result) && fs::file_size(result) > 0) << cmd << "\n" << out;
    return rc == 0 && fs::exists(result);
  }
  // The documents of the settings table.
  void WriteSettingsDocuments() {
    // A rectangle 72 wide and 144 high where it stays on the page at twice its size (the zoom keeps the top
    // left corner) and on a landscape page; two of the documents ask for other paper.
    const std::string rect = "72 432 72 144 rectfill showpage\n";
    WriteText("plain.ps", "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n" + rect + "%%EOF\n");
    WriteText("letter.ps",
              "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n<< /PageSize [612 792] /Duplex false "
              "/NumCopies 2 >> setpagedevice\n%%EndSetup\n%%Page: 1 1\n" +
                  rect + "%%EOF\n");
    WriteText("perpage.ps",
              "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\n%%BeginPageSetup\n<< /PageSize [420 595] "
              ">> setpagedevice\n%%EndPageSetup\n" +
                  rect + "%%EOF\n");
  }
  // Prints the documents of StructureCases() from..to like their originals.
  void ExpectStructureCases(size_t from, size_t to);
  // Prints a document with each setting of the settings table; the page device and the page agree with the PJL.
  void ExpectSettingsAgree(const char* docName);
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(tmp() / name, std::ios::binary) << text;
  }
};

// Troff sources of two or three pages for the macro packages, and a text file for the text printers.
std::string TroffSource(const std::string& head) {
  std::string s = head;
  for (int i = 1; i <= 45; ++i)
    s += "Paragraph " + std::to_string(i) +
         " tells of nothing in particular, with enough words to fill a few lines of the page.\n.PP\n";
  return s;
}

std::string PlainText() {
  std::string s;
  for (int i = 1; i <= 110; ++i)
    s += "Line " + std::to_string(i) + " of the sample text, in words of several lengths (and parentheses).\n";
  return s;
}

TEST_F(PrintCorpus, GroffWithTwoMacroPackages) {
  WriteText("page.man", TroffSource(".TH SAMPLE 1\n.SH NAME\nsample \\- a page\n.SH DESCRIPTION\n"));
  WriteText("paper.ms", TroffSource(".TL\nA paper\n.AU\nSomeone\n.NH\nStart\n.PP\n"));
  if (Make("groff -man -Tps -dpaper=a4 -P-pa4 page.man > man.ps", tmp() / "man.ps"))
    ExpectPrintsLikeTheOriginal(tmp() / "man.ps");
  if (Make("groff -ms -Tps -dpaper=a4 -P-pa4 paper.ms > ms.ps", tmp() / "ms.ps"))
    ExpectPrintsLikeTheOriginal(tmp() / "ms.ps");
}

TEST_F(PrintCorpus, TextPrinters) {
  WriteText("text.txt", PlainText());
  if (Make("enscript -q -M A4 -o enscript.ps text.txt", tmp() / "enscript.ps"))
    ExpectPrintsLikeTheOriginal(tmp() / "enscript.ps");
  if (Make("a2ps -q -M A4 -o a2ps.ps text.txt", tmp() / "a2ps.ps")) ExpectPrintsLikeTheOriginal(tmp() / "a2ps.ps");
  if (Make("paps --paper=A4 text.txt > paps.ps", tmp() / "paps.ps")) ExpectPrintsLikeTheOriginal(tmp() / "paps.ps");
}

// Ghostscript's own PostScript, from a PDF it made, and the PDF converter's.
TEST_F(PrintCorpus, FromPdf) {
  WriteText("paper.ms", TroffSource(".TL\nA paper\n.NH\nStart\n.PP\n"));
  if (!Make("groff -ms -Tps -dpaper=a4 -P-pa4 paper.ms > ms.ps && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite "
            "-sPAPERSIZE=a4 -o paper.pdf ms.ps",
            tmp() / "paper.pdf"))
    return;
  if (Make("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -o ps2write.ps paper.pdf", tmp() / "ps2write.ps"))
    ExpectPrintsLikeTheOriginal(tmp() / "ps2write.ps");
  if (Make("pdftops -paper A4 paper.pdf pdftops.ps", tmp() / "pdftops.ps"))
    ExpectPrintsLikeTheOriginal(tmp() / "pdftops.ps");
}

// One small document for each structure that used to lose pages, add blank ones or stop the printer.
struct StructureCase {
  const char* name;
  std::string text;
  std::string reference = {};  // the same document as Ghostscript reads it, when it cannot read the original
};

std::vector<StructureCase> StructureCases() {
  const std::string box = "/box {newpath moveto 0 100 rlineto 100 0 rlineto 0 -100 rlineto closepath fill} def\n";
  const std::string crLines =
      "%!PS-Adobe-3.0\r%%Pages: 2\r%%EndComments\r%%BeginProlog\r/box {newpath moveto 0 100 "
      "rlineto 100 0 rlineto 0 -100 rlineto closepath fill} def\r%%EndProlog\r%%Page: 1 1\r"
      "100 100 box showpage\r%%Page: 2 2\r\n200 200 box showpage\r%%EOF\r";
  return {
      // Procedures outside any prolog, the dictionary opened in the setup and closed in the trailer.
      {"no-prolog.ps", "%!PS-Adobe-2.0\n%%Pages: 2\n%%EndComments\n/MyDict 20 dict def MyDict begin\n" + box +
                           "/bop {gsave} def /eop {grestore showpage} def\nend\n%%BeginSetup\nMyDict begin\n"
                           "%%EndSetup\n%%Page: 1 1\nbop 100 100 box eop\n%%Page: 2 2\nbop 300 500 box eop\n"
                           "%%Trailer\nend\n%%EOF\n"},
      // A second prolog and one closed by a misspelt comment.
      {"two-prologs.ps", "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n" + box +
                             "%%EndProlgo\n%%BeginProlog\n"
                             "/big {200 200 box} def\n%%EndProlog\n%%Page: 1 1\n100 100 box big showpage\n%%EOF\n"},
      // An embedded document with pages, a prolog and an end of its own; counted data that looks like pages.
      {"embedded.ps",
       "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n" + box +
           "%%EndProlog\n%%Page: 1 1\nsave /showpage {} def\n%%BeginDocument: inner.eps\n%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%BeginProlog\n/box {pop pop} def\n%%EndProlog\n%%Page: 1 1\n50 50 box\n%%EOF\n%%EndDocument\nrestore\n"
           "100 100 box\n%%BeginData: 2 ASCII Lines\n(\n%%Page: 3 3\n%%EndData\n) pop\n%%BeginBinary: 14\n"
           "(%%Page: 4 4)\n%%EndBinary\npop showpage\n%%Page: 2 2\n300 300 box showpage\n%%EOF\n"},
      // showpage reached through a procedure bound in the prolog.
      {"bound-showpage.ps", "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n" + box +
                                "/EP {showpage} bind def\n%%EndProlog\n%%Page: 1 1\n100 100 box EP\n%%Page: 2 2\n"
                                "200 200 box EP\n%%Page: 3 3\n300 300 box EP\n%%EOF\n"},
      // Pages that leave operands, open dictionaries and a save behind.
      {"leftovers.ps", "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n" + box +
                           "%%EndProlog\n%%Page: 1 1\n1 2 3 10 dict begin 5 dict begin 100 100 box showpage\n"
                           "%%Page: 2 2\nsave (x) 200 200 box showpage\n%%Trailer\n%%EOF\n"},
      // A setup that asks for its own paper, sides and copies.
      {"own-setup.ps",
       "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n<< /PageSize [612 792] >> "
       "setpagedevice\n%%BeginFeature: *Duplex DuplexNoTumble\n<< /Duplex true >> setpagedevice\n"
       "%%EndFeature\n%%EndSetup\n%%Page: 1 1\n%%BeginPageSetup\n<< /PageSize [842 1191] >> "
       "setpagedevice\n%%EndPageSetup\n100 100 100 100 rectfill 300 300 100 100 rectfill showpage\n"
       "%%EOF\n"},
      // The trailer repeats the page count; no %%Page comments at all; CR line ends, a ^D and a byte-order mark.
      {"trailer-pages.ps",
       "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n%%Page: 1 1\n100 100 100 100 "
       "rectfill showpage\n%%Trailer\n%%Pages: 1\n%%EOF\n"},
      {"no-pages.ps", "%!PS\n" + box + "100 100 box showpage\n200 200 box showpage\n300 300 box showpage\n"},
      {"cr-lines.ps", "\xEF\xBB\xBF\x04" + crLines + "\x04", crLines},
  };
}

void PrintCorpus::ExpectStructureCases(size_t from, size_t to) {
  const std::vector<StructureCase> cases = StructureCases();
  for (size_t i = from; i < to && i < cases.size(); ++i) {
    const StructureCase& c = cases[i];
    WriteText(c.name, c.text);
    fs::path reference;
    if (!c.reference.empty()) WriteText("reference.ps", c.reference), reference = tmp() / "reference.ps";
    ExpectPrintsLikeTheOriginal(tmp() / c.name, reference);
  }
}

TEST_F(PrintCorpus, DocumentsWithTheStructuresPrintersStumbleOn) { ExpectStructureCases(0, 5); }

TEST_F(PrintCorpus, DocumentsWithTheirOwnSetupOrNoPagesOrForeignBytes) {
  ExpectStructureCases(5, 100);
  // A page that ends without showpage is still a page of its own, not drawn over the next one.
  WriteText("no-showpage.ps",
            "%!PS-Adobe-3.0\n%%Page: 1 1\n100 100 100 100 rectfill\n%%Page: 2 2\n300 300 100 100 "
            "rectfill showpage\n%%EOF\n");
  WriteText("two-pages.ps",
            "%!PS-Adobe-3.0\n%%Page: 1 1\n100 100 100 100 rectfill showpage\n%%Page: 2 2\n300 300 "
            "100 100 rectfill showpage\n%%EOF\n");
  ExpectPrintsLikeTheOriginal(tmp() / "no-showpage.ps", tmp() / "two-pages.ps");
}

// The settings the PJL names are the page device Ghostscript reads back, over documents that ask for their
// own paper and sides, and the page lands as the zoom and the orientation say.
void PrintCorpus::ExpectSettingsAgree(const char* docName) {
  struct Case {
    const char* settings;
    const char* pjl;       // what the start block says
    const char* pageSize;  // what Ghostscript reads back
    bool duplex;
    double zoom;  // the rectangle's size against the document's
    bool turned;  // landscape: the rectangle lies on its side
  } cases[] = {
      {"--set nDuplex=1", "@PJL SET PAPER=A4\r\n", "[595 842]", false, 1, false},
      {"--set nPaperSize=8 --set nDuplex=2", "@PJL SET PAPER=A3\r\n", "[842 1191]", true, 1, false},
      {"--set nPaperSize=1 --set nCopies=3 --set nDuplex=1", "@PJL SET COPIES=3\r\n", "[612 792]", false, 1, false},
      {"--set bScaleAuto=0 --set nScale=50 --set nDuplex=2", "@PJL SET PAPER=A4\r\n", "[595 842]", true, 0.5, false},
      {"--set bScaleAuto=0 --set nScale=200 --set nDuplex=1", "@PJL SET PAPER=A4\r\n", "[595 842]", false, 2, false},
      {"--set nOrientation=2 --set nDuplex=1", "@PJL SET ORIENTATION=LANDSCAPE\r\n", "[595 842]", false, 1, true},
  };
  {
    for (const Case& c : cases) {
      const std::string what = std::string(docName) + " " + c.settings;
      const std::string job = Print(tmp() / docName, c.settings);
      if (job.empty()) continue;
      EXPECT_NE(job.find(c.pjl), std::string::npos) << what;
      EXPECT_NE(job.find(c.duplex ? "@PJL SET DUPLEX=ON\r\n" : "@PJL SET DUPLEX=OFF\r\n"), std::string::npos) << what;
      const fs::path ps = tmp() / "settings.ps";
      std::ofstream(ps, std::ios::binary) << FramedPostScript(job, what);
      std::string out;
      ASSERT_EQ(Sh(std::string(kGs) + "-sDEVICE=pxlmono -o /dev/null '" + ps.string() +
                       "' -c \"currentpagedevice dup /PageSize get == dup /Duplex get == /NumCopies get ==\"",
                   &out),
                0)
          << what << "\n"
          << out;
      // The copies are the PJL's alone: the PostScript asks for none. The host's page-status line of each
      // page is printed before the answers.
      const size_t status = out.rfind("%%[Page: ");
      if (status != std::string::npos) out.erase(0, out.find('\n', status) + 1);
      EXPECT_EQ(out, std::string(c.pageSize) + "\n" + (c.duplex ? "true" : "false") + "\nnull\n") << what;
      ASSERT_EQ(Sh(std::string(kGs) + "-sDEVICE=bbox '" + ps.string() + "'", &out), 0) << what;
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      const size_t at = out.find("%%HiResBoundingBox:");
      ASSERT_NE(at, std::string::npos) << what << "\n" << out;
      ASSERT_EQ(std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << out;
      const double w = c.turned ? y1 - y0 : x1 - x0, h = c.turned ? x1 - x0 : y1 - y0;
      EXPECT_NEAR(w, 72 * c.zoom, 2) << what << ": " << out;
      EXPECT_NEAR(h, 144 * c.zoom, 2) << what << ": " << out;
    }
  }
}

TEST_F(PrintCorpus, SettingsAgreeWithThePageDeviceOnAPlainDocument) {
  WriteSettingsDocuments();
  ExpectSettingsAgree("plain.ps");
}
TEST_F(PrintCorpus, SettingsAgreeWithThePageDeviceOverTheDocumentsSetup) {
  WriteSettingsDocuments();
  ExpectSettingsAgree("letter.ps");
}
TEST_F(PrintCorpus, SettingsAgreeWithThePageDeviceOverThePagesOwnSetup) {
  WriteSettingsDocuments();
  ExpectSettingsAgree("perpage.ps");
}

// Names with ESC, a universal exit, CR, LF, NUL and a double quote: the PJL stays framed, the printable
// characters stay, and the job's %%Title and JOBNAME agree.
TEST_F(PrintCorpus, HostileNamesStayInTheirLines) {
  const std::string page = "%%Page: 1 1\n72 72 72 72 rectfill showpage\n%%EOF\n";
  WriteText("titled.ps", "%!PS-Adobe-3.0\n%%Title: (T\\033%-12345X\\r\\n\\000\"Z)\n%%EndComments\n" + page);
  const std::string file = "f\x1b%-12345X\r\n\"g.ps";
  WriteText(file, "%!PS-Adobe-3.0\n%%EndComments\n" + page);
  struct Case {
    std::string doc;
    const char* jobName;
  } cases[] = {
      {"titled.ps", "@PJL SET JOBNAME=\"T%-12345X'Z\"\r\n"},
      {file, "@PJL SET JOBNAME=\"f%-12345X'g.ps\"\r\n"},
  };
  for (const Case& c : cases) {
    const std::string job = Print(tmp() / c.doc);
    if (job.empty()) continue;
    FramedPostScript(job, c.jobName);
    EXPECT_NE(job.find(c.jobName), std::string::npos) << job.substr(0, 600);
    // The same name in the job's %%Title, as a PostScript string.
    std::string title = std::string(c.jobName).substr(std::strlen("@PJL SET JOBNAME=\""));
    title = title.substr(0, title.find('"'));
    for (char& ch : title)
      if (ch == '\'') ch = '"';
    EXPECT_NE(job.find("%%Title: (" + title + ")\n"), std::string::npos) << job.substr(0, 900);
  }
}

// Ten prints leave no job in the queue and no spool file behind.
TEST_F(PrintCorpus, PrintsLeaveNothingInTheSpooler) {
  WriteText("one.ps", "%!PS-Adobe-3.0\n%%Page: 1 1\n100 100 100 100 rectfill showpage\n%%EOF\n");
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(Print(tmp() / "one.ps").empty());
  size_t spoolFiles = 0;
  for (const auto& e : fs::recursive_directory_iterator(tmp()))
    if (e.path().extension() == ".SPL") ++spoolFiles;
  EXPECT_EQ(spoolFiles, 0u);
  PlatformStoreReset();
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(WSTR("TN47-2")), &printer, nullptr));
  DWORD needed = 0, jobs = 99;
  EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &jobs);
  EXPECT_EQ(needed, 0u);  // the size of the queue's job list: nothing in it
  EXPECT_EQ(jobs, 0u);
  ClosePrinter(printer);
}

}  // namespace
