// tn47host print: a document into a job file on the sample model, and the settings it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <platform/store_control.h>
#include <platform/win32.h>

#include "printer_records.h"
#include "test_support.h"
#include "tn47host_runner.h"

namespace {

class TnHostPrint : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n"
                                      "%%Page: 2 2\n200 200 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::ofstream(tmp() / "stream.ps") << "%!PS\n72 72 100 100 rectfill showpage\n";
    std::ofstream(tmp() / "in.pdf") << "%PDF-1.4\n1 0 obj << >> endobj\n";
    std::ofstream(tmp() / "in.txt") << "Dear reader,\nthis is text.\n";
    std::ofstream(tmp() / "uel.ps") << "%!PS\n%%Page: 1 1\n(\x1b%-12345X@PJL EOJ) show showpage\n";
    std::filesystem::create_directory(tmp() / "folder");
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  // Runs the tool on the build's driver folder; its exit code, with what it printed in out.
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
};

TEST_F(TnHostPrint, WritesTheJobStream) {
  std::string out;
  ASSERT_EQ(Run("print in.ps -o job.prn --set nCopies=2 --set bTonerSave=1", &out), 0) << out;
  EXPECT_NE(out.find("2 pages"), std::string::npos) << out;
  std::ifstream f(tmp() / "job.prn", std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(job.rfind("\x1b%-12345X@PJL", 0), 0u);
  const size_t ps = job.find("%!PS-Adobe-3.0\n");
  ASSERT_NE(ps, std::string::npos);
  EXPECT_NE(job.find("setTonerSave", ps), std::string::npos);  // the toner-save command of the setup
  EXPECT_NE(job.find("%%Page: 2 2\n", ps), std::string::npos);
  EXPECT_NE(job.find("@PJL", job.find("%%EOF\n")), std::string::npos);
}

TEST_F(TnHostPrint, RefusesWhatItCannotPrintWithAClearMessage) {
  struct Case {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"print in.ps -o job.prn --set nNoSuchField=1", 2, "nNoSuchField=1 refused; allowed: the field names"},
      {"print in.ps -o job.prn --set nCopies=70000", 2, "nCopies=70000 refused; allowed: a whole number 0..65535"},
      {"print in.ps -o job.prn --set nCopies=two", 2, "nCopies=two refused; allowed: a whole number"},
      // N-up cells are the document's marked pages: a page stream ends its own pages.
      {"print stream.ps -o job.prn --set bNup=1 nNup=2", 3, "marks no pages (no %%Page comments): N-up needs them"},
      // The watermark record comes from the watermark lists at the device context, not from --set.
      {"print in.ps -o job.prn --set WmkInfo.nAngle=45", 2, "add one with `tn47host watermark add`"},
      {"print in.ps -o job.prn --set bWmk=1", 2, "bWmk: no watermark at list position 0"},
      // Taken from the user's stored answers at job start: refused rather than lost without a word.
      {"print in.ps -o job.prn --set nOutputMethod=3", 2, "comes from the user's stored answers at job start"},
      {"print in.ps", 2, "no output file"},
      {"print missing.ps -o job.prn", 1, "cannot read"},
      {"print folder -o job.prn", 2, "cannot read \"folder\": it is a folder"},
      {"print in.ps -o job.prn --printer Nobody", 1, "no printer \"Nobody\""},
      // What is not PostScript is named; a document that would leave PostScript on the printer is refused.
      {"print in.pdf -o job.prn", 2, "not PostScript: it is a PDF document"},
      {"print in.txt -o job.prn", 2, "not PostScript: it is text"},
      {"print uel.ps -o job.prn", 2, "universal exit"},
      // A device that never ends is refused by its first bytes, not read until memory runs out.
      {"print /dev/zero -o job.prn", 2, "not PostScript: it is binary data"},
      // Settings the model cannot print, rather than a PJL and a PostScript that disagree.
      {"print in.ps -o job.prn --set nPaperSize=77", 2, "nPaperSize=77 refused; allowed: the papers of the model"},
      {"print in.ps -o job.prn --set nPaperSize=512", 2, "nPaperSize: 512 is not kept by the driver"},
      {"print in.ps -o job.prn --set bStaple=1 --set nStapleMode=4", 2, "nStapleMode=4 refused; allowed: the staple positions of the model (3, 5, 8)"},
      {"print in.ps -o job.prn --set nResoH=0", 2, "nResoH/nResoV=0x600 refused; allowed: 600x600, 1200x1200"},
      {"print in.ps -o job.prn --set nResoH=1200 --set nResoV=600", 2, "nResoH/nResoV=1200x600 refused"},
  };
  {  // The printer's watermark list emptied (its installation seeded the six built-ins).
    PlatformStoreReset();
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"TN47-2", &h, &admin));
    DWORD zero = 0;
    ASSERT_EQ(SetPrinterDataW(h, u"WMInfoCnt", REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(h);
  }
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn")) << c.args;
  }
}

// A document read from a pipe gives the PostScript its file gives (its title names both), and leaves no
// temporary copy.
TEST_F(TnHostPrint, PipedDocumentGivesTheSameJobAsItsFile) {
  std::ofstream(tmp() / "titled.ps") << "%!PS-Adobe-3.0\n%%Title: (Report)\n%%EndComments\n"
                                        "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%EOF\n";
  std::string out;
  ASSERT_EQ(Run("print titled.ps -o file.prn", &out), 0) << out;
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  const std::filesystem::path scratch = tmp() / "scratch";
  std::filesystem::create_directory(scratch);
  const std::string cmd = "cd '" + tmp().string() + "' && cat titled.ps | TMPDIR='" + scratch.string() + "' '" +
                          tool.string() + "' print /dev/stdin -o pipe.prn --driver-dir '" +
                          tn47test::DriverDir().string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The PJL header differs only by the job id, which names the moment; the PostScript is the same.
  const std::string piped = tn47test::ReadText(tmp() / "pipe.prn"), filed = tn47test::ReadText(tmp() / "file.prn");
  ASSERT_NE(piped.find("%!PS"), std::string::npos);
  EXPECT_EQ(piped.substr(piped.find("%!PS")), filed.substr(filed.find("%!PS")));
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

// Several pages per sheet: the job holds the plug-in's N-up set, and Ghostscript prints one sheet per four pages
// (the page setup injected before the host's own end of a sheet leaves nothing behind).
TEST_F(TnHostPrint, PrintsFourPagesPerSheet) {
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: 6\n%%EndComments\n%%BeginProlog\n%%EndProlog\n";
  for (int k = 1; k <= 6; ++k)
    doc += "%%Page: " + std::to_string(k) + " " + std::to_string(k) + "\n72 72 100 100 rectfill showpage\n";
  std::ofstream(tmp() / "six.ps") << doc << "%%Trailer\n%%EOF\n";
  std::string out;
  ASSERT_EQ(Run("print six.ps -o job.prn --set bNup=1 nNup=2 nPageLayout=4", &out), 0) << out;
  std::ifstream f(tmp() / "job.prn", std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t set = job.find("%%BeginResource: file Pscript_Nup 5.0 0\r\n");
  ASSERT_NE(set, std::string::npos);
  EXPECT_LT(set, job.find("%%EndProlog\n"));
  EXPECT_NE(job.find("%%finalpage\n"), std::string::npos);  // the host's own sheet end, commented out
  const size_t begin = job.find("%!PS-Adobe-3.0"), end = job.rfind("%%EOF\n");
  ASSERT_NE(end, std::string::npos);
  std::ofstream(tmp() / "job.ps", std::ios::binary) << job.substr(begin, end + 6 - begin);
  std::string gs;
  FILE* p = popen(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + (tmp() / "job.ps").string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  while (fgets(line, sizeof(line), p)) gs += line;
  EXPECT_EQ(pclose(p), 0) << gs;
  size_t sheets = 0;
  for (size_t at = gs.find("%%BoundingBox:"); at != std::string::npos; at = gs.find("%%BoundingBox:", at + 1)) ++sheets;
  EXPECT_EQ(sheets, 2u) << gs;
  EXPECT_EQ(gs.find("Error"), std::string::npos) << gs;
}

std::string PjlValue(const std::string& job, const std::string& key) {
  const std::string head = "@PJL SET " + key + "=";
  const size_t at = job.find(head);
  if (at == std::string::npos) return "<none>";
  return job.substr(at + head.size(), job.find('\r', at) - at - head.size());
}

// --set goes through the model's rules and the UI plug-in's merge as `settings set` does: the job prints what
// `settings set` stores (a horizontal resolution alone brings its row's vertical one in both).
TEST_F(TnHostPrint, SetIsMergedAsSettingsSetMergesIt) {
  struct Case {
    const char* setting;
    const char* pjl;
    const char* field;
  } cases[] = {
      {"nCopies=9999", "COPIES", "nCopies = "},
      {"nResoH=1200", "RESOLUTION", "nResoH = "},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Run(std::string("print in.ps -o job.prn --set ") + c.setting, &out), 0) << c.setting << "\n" << out;
    std::ifstream f(tmp() / "job.prn", std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string stored;
    ASSERT_EQ(Run(std::string("settings set ") + c.setting, &stored), 0) << stored;
    const size_t at = stored.find(c.field);
    ASSERT_NE(at, std::string::npos) << stored;
    const std::string value = stored.substr(at + std::strlen(c.field), stored.find('\n', at) - at - std::strlen(c.field));
    EXPECT_EQ(PjlValue(job, c.pjl), value) << c.setting;
  }
}

// The job file is written beside its name and renamed: the old file is replaced whole, readable by its owner only
// whatever the umask, and nothing of the temporary stays; a job that cannot be written leaves the old file.
TEST_F(TnHostPrint, JobFileIsReplacedWholeAndPrivate) {
  const mode_t mask = umask(022);
  std::ofstream(tmp() / "job.prn") << "the previous job";
  std::filesystem::permissions(tmp() / "job.prn", std::filesystem::perms(0644));
  std::string out;
  ASSERT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
  const auto perms = std::filesystem::status(tmp() / "job.prn").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms(0600));
  std::ifstream f(tmp() / "job.prn", std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(job.rfind("\x1b%-12345X@PJL", 0), 0u);
  for (const auto& e : std::filesystem::directory_iterator(tmp()))
    EXPECT_EQ(e.path().filename().string().find(".job.prn."), std::string::npos) << e.path();
  EXPECT_EQ(Run("print in.ps -o no-such-folder/job.prn", &out), 1) << out;
  EXPECT_NE(out.find("cannot write \"no-such-folder/job.prn\""), std::string::npos) << out;
  umask(mask);
}

// However the job file and the driver folder are spelled (bare name, ./, a folder, doubled separators, an
// absolute path; the folder with or without its last separator), the job lands under its name with the same
// PostScript, and no temporary stays beside it.
TEST_F(TnHostPrint, JobFileAndDriverFolderSpelledAnyWay) {
  std::string out;
  ASSERT_EQ(Run("print in.ps -o plain.prn", &out), 0) << out;
  const std::string plain = tn47test::ReadText(tmp() / "plain.prn");
  ASSERT_NE(plain.find("%!PS"), std::string::npos);
  const std::string driver = tn47test::DriverDir().string();
  const struct Case {
    std::string output;
    std::filesystem::path written;
    std::string driverDir;
  } cases[] = {
      {"job.prn", tmp() / "job.prn", driver + "/"},
      {"./dot.prn", tmp() / "dot.prn", driver},
      {"folder/in-folder.prn", tmp() / "folder/in-folder.prn", driver + "//"},
      {"folder//doubled.prn", tmp() / "folder/doubled.prn", driver},
      {(tmp() / "folder/absolute.prn").string(), tmp() / "folder/absolute.prn", driver + "/"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(tn47hosttest::RunTn47host("print in.ps -o '" + c.output + "' --driver-dir '" + c.driverDir + "'", &out,
                                        tmp()),
              0)
        << c.output << "\n" << out;
    const std::string job = tn47test::ReadText(c.written);
    ASSERT_NE(job.find("%!PS"), std::string::npos) << c.output;
    EXPECT_EQ(job.substr(job.find("%!PS")), plain.substr(plain.find("%!PS"))) << c.output;
    for (const auto& folder : {tmp(), tmp() / "folder"})
      for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind(".", 0), 0u) << c.output << ": " << e.path();
  }
  // The command file's message names it as joined from the folder given.
  const std::filesystem::path bare = tmp() / "bare-driver";
  std::filesystem::create_directory(bare);
  for (const auto& e : std::filesystem::directory_iterator(tn47test::DriverDir()))
    if (e.path().filename() != "TRAXQELM.VDF") std::filesystem::create_symlink(e.path(), bare / e.path().filename());
  for (const std::string& given : {bare.string(), bare.string() + "/"}) {
    EXPECT_EQ(tn47hosttest::RunTn47host("print in.ps -o none.prn --driver-dir '" + given + "'", &out, tmp()), 1);
    EXPECT_NE(out.find("the command file " + bare.string() + "/TRAXQELM.VDF is missing"), std::string::npos)
        << given << "\n" << out;
  }
}

// The job file is written only when the job carries the command file's PJL at both ends, for a small job and for
// one too large to be read whole for the check: a command file without its end commands leaves the previous job
// file as it was.
TEST_F(TnHostPrint, JobWithoutItsPjlEndIsNotWritten) {
  // A driver folder of links to the build's files, but for a command file whose end section lost its name.
  const std::filesystem::path damaged = tmp() / "damaged-driver";
  std::filesystem::create_directory(damaged);
  for (const auto& e : std::filesystem::directory_iterator(tn47test::DriverDir()))
    if (e.path().filename() != "TRAXQELM.VDF") std::filesystem::create_symlink(e.path(), damaged / e.path().filename());
  std::string command = tn47test::ReadText(tn47test::DriverDir() / "TRAXQELM.VDF");
  const size_t section = command.find("PJL_EndCommand");
  ASSERT_NE(section, std::string::npos);
  command[section + std::strlen("PJL_EndCommand") - 1] = 'X';
  std::ofstream(damaged / "TRAXQELM.VDF", std::ios::binary) << command;
  {
    std::ofstream large(tmp() / "large.ps");
    large << "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n";
    for (int page = 1; page <= 3; ++page) {
      large << "%%Page: " << page << " " << page << "\n";
      for (int k = 0; k < 600; ++k) large << k << " " << page << " moveto 10 10 rlineto stroke\n";
      large << "showpage\n";
    }
    large << "%%EOF\n";
  }
  const struct {
    const char* document;
    bool intact;
  } cases[] = {{"in.ps", true}, {"large.ps", true}, {"in.ps", false}, {"large.ps", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + (c.intact ? ", intact command file" : ", damaged command file"));
    std::ofstream(tmp() / "job.prn") << "the previous job";
    std::string out;
    const std::filesystem::path driver = c.intact ? tn47test::DriverDir() : damaged;
    const int rc = tn47hosttest::RunTn47host(
        std::string("print ") + c.document + " -o job.prn --driver-dir '" + driver.string() + "'", &out, tmp());
    const std::string job = tn47test::ReadText(tmp() / "job.prn");
    if (c.intact) {
      ASSERT_EQ(rc, 0) << out;
      EXPECT_EQ(job.rfind("\x1b%-12345X@PJL", 0), 0u);
      EXPECT_NE(job.find("@PJL", job.rfind("%%EOF")), std::string::npos);
      EXPECT_NE(out.find(" " + std::to_string(job.size()) + " bytes)"), std::string::npos) << out;
      if (std::string(c.document) == "large.ps") EXPECT_GT(job.size(), 16u * 1024);
    } else {
      EXPECT_EQ(rc, 1) << out;
      EXPECT_NE(out.find("lacks its PJL_StartCommand or PJL_EndCommand"), std::string::npos) << out;
      EXPECT_TRUE(job == "the previous job") << "job file of " << job.size() << " bytes";
    }
  }
}

}  // namespace

namespace {

// Chooses the Finisher (device option OpOutTray1, selection slot 5 of the sample model) in the printer's DevOption.
void InstallFinisher(bool installed) {
  PlatformStoreReset();
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"TN47-2", &h, &admin));
  DevOption dev{};
  ASSERT_TRUE(ReadDevOptionData(h, u"DevOption", &dev));
  ASSERT_GT(dev.OptionCount, 5);
  dev.Option[5] = installed ? 1 : 0;
  ASSERT_TRUE(WriteDevOptionData(h, u"DevOption", &dev));
  ClosePrinter(h);
}

}  // namespace

// The printer's installed options constrain the job as they constrain its pages: without the finisher a staple
// job prints unstapled and says so; with the finisher installed it staples.
TEST_F(TnHostPrint, StaplingNeedsTheInstalledFinisher) {
  std::string out;
  ASSERT_EQ(Run("print in.ps -o job.prn --set bStaple=1 nStapleMode=3", &out), 0) << out;
  EXPECT_NE(out.find("warning: bStaple: asked 1, the driver keeps 0: the printer has no Finisher installed"),
            std::string::npos)
      << out;
  const std::string plain = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_EQ(plain.find("/Staple 3"), std::string::npos);

  InstallFinisher(true);
  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn --set bStaple=1 nStapleMode=3", &out), 0) << out;
  EXPECT_EQ(out.find("no Finisher installed"), std::string::npos) << out;
  const std::string stapled = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_NE(stapled.find("/Staple 3"), std::string::npos);
}
