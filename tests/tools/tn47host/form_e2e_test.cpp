// tn47host form add / list, and jobs printed with a registered overlay form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "form_file.h"
#include "test_support.h"
#include "tn47host_runner.h"

namespace {

// Registers overlay forms with the tool, captures one from a print, and checks the form list and
// the printed job. Each test starts with a printer, a two-page document, one usable form file
// (A.qlv) and one with a refused version (old.qlv), none of them registered yet. Form writes such
// files from a header and a PostScript body, Run calls the tool in the test's folder, and Job
// reads back what the last print left in job.prn. A form's list position, starting at 0, links the
// two halves: form add reports it and print takes it as nFormListPos.
class TnHostForm : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 20 20 rectfill showpage\n"
                                      "%%Page: 2 2\n72 72 20 20 rectfill showpage\n%%Trailer\n%%EOF\n";
    // The "%%[Page: 1]%%" line ends the form's first page, which lets a test tell from the job
    // which of the two pages was used.
    Form("A.qlv", 2, 224, "(form page one) pop\n(%%[Page: 1]%%) =\n(form page two) pop\n");
    Form("old.qlv", 3, 224, "(x) pop\n");
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  void Form(const std::string& name, uint16_t version, uint16_t size, const std::string& body) {
    FormFileHeader h{};
    std::memcpy(h.szMagic, kFormFileMagic, 4);
    h.wVersion = version;
    // Only the declared size. The whole structure is written below whatever this says, so B.qlv
    // declares 96 bytes but still carries sizeof(h) of them before its body.
    h.wHeaderSize = size;
    std::strcpy(h.szFormName, "Letterhead");
    // Tenths of a millimetre: 2100 x 2970 is A4, 210 x 297 mm.
    h.lPaperWidth = 2100;
    h.lPaperLength = 2970;
    h.nColor = kFormColorGrey;
    h.nOrientation = kFormOrientationPortrait;
    h.wResolution = 600;
    std::ofstream f(tmp() / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(&h), sizeof(h));
    f << body;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  std::string Job() { return tn47test::ReadText(tmp() / "job.prn"); }
};

TEST_F(TnHostForm, AddedFormIsListedAndPrintedOnEveryPage) {
  std::string out;
  ASSERT_EQ(Run("form add A.qlv", &out), 0) << out;
  EXPECT_NE(out.find("at list position 0 (print it with --set bOverlay=1 nFormListPos=0)"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Letterhead\""), std::string::npos) << out;
  // The same file again keeps its entry; another is appended.
  out.clear();
  // Spelled differently from the first call on purpose: an entry is recognised by the file it
  // leads to, not by the text of the argument.
  ASSERT_EQ(Run("form add ./A.qlv", &out), 0) << out;
  EXPECT_NE(out.find("kept form file"), std::string::npos) << out;
  EXPECT_NE(out.find("at list position 0"), std::string::npos) << out;
  // Version 1 goes with a 96-byte header and version 2 with 224 bytes; both pairs are accepted,
  // while old.qlv's version 3 with 224 is not.
  Form("B.qlv", 1, 96, "(b) pop\n");
  out.clear();
  ASSERT_EQ(Run("form add B.qlv", &out), 0) << out;
  EXPECT_NE(out.find("at list position 1"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("form list", &out), 0) << out;
  EXPECT_NE(out.find("(2):"), std::string::npos) << out;
  EXPECT_NE(out.find("  0  " + (tmp() / "A.qlv").string() + ": \"Letterhead\", version 2, paper 2100 x 2970"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  1  " + (tmp() / "B.qlv").string()), std::string::npos) << out;

  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn --set bOverlay=1 nFormListPos=0 nOverlay=2", &out), 0) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  const std::string job = Job();
  // One frame is expected for each of the document's two pages. The search resumes one character
  // past the last match, or it would find the same frame forever.
  size_t frames = 0;
  for (size_t at = job.find("%%Start:SoftOverlayForm\r\n"); at != std::string::npos;
       at = job.find("%%Start:SoftOverlayForm\r\n", at + 1))
    ++frames;
  EXPECT_EQ(frames, 2u);
  // The form is cut just before its "%%[Page: 1]%%" line: the first page's text is followed
  // directly by the frame's clean-up, and the second page's text appears nowhere.
  EXPECT_NE(job.find("(form page one) pop\n\r\ncleardictstack"), std::string::npos);
  EXPECT_EQ(job.find("(form page two)"), std::string::npos);

  // Without its file the job prints without the form, and the tool says so once.
  std::filesystem::remove(tmp() / "A.qlv");
  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn --set bOverlay=1 nFormListPos=0 nOverlay=2", &out), 0) << out;
  EXPECT_EQ(Job().find("%%Start:SoftOverlayForm"), std::string::npos);
  const std::string warning = "warning: TRAXQELG: overlay form left out of the page: the form file cannot be opened";
  // Both pages lack the form, yet a second search from just past the first match must find
  // nothing.
  const size_t first = out.find(warning);
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
  out.clear();
  // The list keeps the entry of a removed file and gives the reason, so the positions of other
  // forms do not shift.
  ASSERT_EQ(Run("form list", &out), 0) << out;
  EXPECT_NE(out.find("A.qlv: left out of pages: the file cannot be opened"), std::string::npos) << out;
}

TEST_F(TnHostForm, CaptureAnswersTheFormFileDialogAndRegistersTheNewForm) {
  std::string out;
  // The --form-file and --form-name options answer the dialog that a capture would otherwise open.
  // No form add follows, so the entry listed below comes from the print itself.
  ASSERT_EQ(Run("print in.ps -o job.prn --set bCreateForm=1 --form-file F.qlv --form-name \"Form A\"", &out), 0) << out;
  const std::string form = tn47test::ReadText(tmp() / "F.qlv");
  ASSERT_GE(form.size(), sizeof(FormFileHeader)) << out;
  EXPECT_EQ(form.compare(0, 4, "QLV2"), 0);
  // The name starts at byte 16 of the header. The explicit length 7 keeps the terminating zero in
  // the comparison, so a longer name starting with "Form A" would fail.
  EXPECT_EQ(form.compare(16, 7, std::string("Form A\0", 7)), 0);
  // A page of the user's job, readable by its owner only, as the job file is.
  EXPECT_EQ(std::filesystem::status(tmp() / "F.qlv").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  out.clear();
  ASSERT_EQ(Run("form list", &out), 0) << out;
  EXPECT_NE(out.find("(1):"), std::string::npos) << out;
  EXPECT_NE(out.find("  0  " + (tmp() / "F.qlv").string() + ": \"Form A\""), std::string::npos) << out;
}

TEST_F(TnHostForm, RefusesFilesThePrinterCouldNotUseAndCapturingFromTheTool) {
  // The mark is right, but the file ends after it, so the length check is what refuses it.
  std::ofstream(tmp() / "short.qlv") << "QLV2";
  // The escape sequence is the universal exit, which returns a printer to PJL. Inside a job, the
  // text after it would be read as printer commands, here a change of the copies.
  Form("uel.qlv", 2, 224, "(form) pop\n\x1b%-12345X@PJL SET COPIES=99\r\n");
  Form("big.qlv", 2, 224, "(form) pop\n");
  // One byte over the limit, so the size alone decides; the start of the file is a valid form.
  std::filesystem::resize_file(tmp() / "big.qlv", kFormFileMaxBytes + 1);  // sparse
  struct Case {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"form add old.qlv", 1, "cannot be used as an overlay form: the header's version and size"},
      {"form add short.qlv", 1, "cannot be used as an overlay form: the file is shorter than a form file header"},
      {"form add in.ps", 1, "does not start with the form file mark QLV2"},
      {"form add uel.qlv", 1, "cannot be used as an overlay form: the form holds a universal exit"},
      {"form add big.qlv", 1, "cannot be used as an overlay form: the file is larger than 16 MB"},
      {"form add missing.qlv", 1, "cannot be used as an overlay form: the file cannot be opened"},
      {"form add", 2, "usage: tn47host form"},
      {"form add A.qlv --printer Nobody", 1, "no printer \"Nobody\""},
      {"print in.ps -o job.prn --set bCreateForm=1", 3, "capturing a form asks for the form file: give it with"},
      {"print in.ps -o job.prn --form-name X", 2, "--form-name needs --form-file"},
  };
  // Code 1 is a file or printer that cannot be used, 2 a wrong command line, and 3 a capture whose
  // file dialog has no answer. The cases share one store, so the empty list after the loop covers
  // them all.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  std::string out;
  ASSERT_EQ(Run("form list", &out), 0) << out;
  EXPECT_NE(out.find("(0):"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));
}

// Forms added at the same time by several processes are all kept, each at a position of its own.
TEST_F(TnHostForm, ParallelAddsAreAllKept) {
  constexpr int kAdds = 20;
  // Run waits for each call to end, so the shell starts the tool directly to make the adds
  // overlap.
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  std::string cmd = "cd '" + tmp().string() + "' && (";
  for (int k = 0; k < kAdds; ++k) {
    Form("p" + std::to_string(k) + ".qlv", 2, 224, "(x) pop\n");
    cmd += "'" + tool.string() + "' form add p" + std::to_string(k) + ".qlv --driver-dir '" +
           tn47test::DriverDir().string() + "' > add" + std::to_string(k) + ".txt 2>&1 & ";
  }
  // A plain wait returns 0 even if a background add failed. The exit code therefore proves nothing
  // about the adds, and each one's output is kept in a file and read below.
  cmd += "wait)";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string list;
  ASSERT_EQ(Run("form list", &list), 0) << list;
  EXPECT_NE(list.find("(" + std::to_string(kAdds) + "):"), std::string::npos) << list;
  for (int k = 0; k < kAdds; ++k) {
    const std::string said = tn47test::ReadText(tmp() / ("add" + std::to_string(k) + ".txt"));
    EXPECT_NE(said.find("added form file"), std::string::npos) << said;
    // The slash and the ".qlv:" enclose the number, so p1 is not found inside p11. The position is
    // left open, as the order in which the adds finish is not fixed.
    EXPECT_NE(list.find("/p" + std::to_string(k) + ".qlv:"), std::string::npos) << k << "\n" << list;
  }
}

}  // namespace
