// tn47host print: a document into a job file on the sample model, and the settings it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "oemdev.h"
#include "printer_records.h"
#include "test_support.h"
#include "tn47host_runner.h"
#include "ui_host.h"
#include "watermark_lists.h"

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
      {"print in.ps -o job.prn --set bStaple=1 --set nStapleMode=4", 2,
       "nStapleMode=4 refused; allowed: the staple positions of the model (3, 5, 8)"},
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

// A document from a pipe is copied into TMPDIR under no name (the name goes as soon as the copy is made), so a
// print killed while it reads leaves nothing there; a pipe larger than the limit is refused with the reason.
TEST_F(TnHostPrint, PipedDocumentIsCappedAndLeavesNoCopy) {
  const std::filesystem::path scratch = tmp() / "scratch";
  std::filesystem::create_directory(scratch);
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  ASSERT_EQ(mkfifo((tmp() / "pipe").c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(tmp().c_str()) != 0) _exit(127);
    setenv("TMPDIR", scratch.c_str(), 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    const std::string driver = tn47test::DriverDir().string();
    execl(tool.c_str(), tool.c_str(), "print", "pipe", "-o", "job.prn", "--driver-dir", driver.c_str(), nullptr);
    _exit(127);
  }
  {
    const int writer = open((tmp() / "pipe").c_str(), O_WRONLY);  // the tool opens it for reading
    ASSERT_GE(writer, 0);
    std::string doc = "%!PS-Adobe-3.0\n%%EndComments\n";
    while (doc.size() < (256u << 10)) doc += "% a comment line to fill the pipe a few times over\n";
    // Written whole only once the tool has taken all but a pipe's worth of it into its copy.
    for (size_t done = 0; done < doc.size();) {
      const ssize_t n = write(writer, doc.data() + done, doc.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch));  // the copy is there, under no name
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(writer);
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch));

  const std::string cmd = "cd '" + tmp().string() + "' && (cat in.ps; head -c 2000000 /dev/zero) | TMPDIR='" +
                          scratch.string() + "' TN47_PIPED_INPUT_MAX=1000000 '" + tool.string() +
                          "' print /dev/stdin -o job.prn --driver-dir '" + tn47test::DriverDir().string() + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  while (fgets(line, sizeof line, p)) out += line;
  const int status = pclose(p);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << out;
  EXPECT_NE(out.find("may hold at most 1000000 bytes"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));
}

// A full disk is said as such, with the file or store it could not write: no job file, no success, and nothing
// left in the queue or the spool folder (the platform's switch makes the writes fail as a full disk does).
TEST_F(TnHostPrint, FullDiskIsReportedWithItsPathAndWritesNoJob) {
  struct Case {
    const char* full;
    const char* message;
  } cases[] = {
      {"spool", "cannot write the job's spool file "},
      {"store", "the spooler cannot start the job in the store "},
  };
  const std::string spoolFolder = (tmp() / "spool").string();
  for (const Case& c : cases) {
    setenv("TN47_DISK_FULL", c.full, 1);
    std::string out;
    const int code = Run("print in.ps -o job.prn", &out);
    unsetenv("TN47_DISK_FULL");
    EXPECT_EQ(code, 1) << c.full << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.full << "\n" << out;
    EXPECT_NE(out.find(": the disk is full; no job written"), std::string::npos) << out;
    EXPECT_NE(out.find(c.full == std::string("spool") ? spoolFolder : store_path().string()), std::string::npos) << out;
    EXPECT_EQ(out.find("PJL"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn")) << c.full;
    if (std::filesystem::exists(spoolFolder)) {
      for (const auto& entry : std::filesystem::directory_iterator(spoolFolder))
        EXPECT_NE(entry.path().extension(), ".SPL") << c.full << ": " << entry.path();
    }
  }
  // A command that stores settings says the same.
  setenv("TN47_DISK_FULL", "store", 1);
  std::string stored;
  const int code = Run("settings set nCopies=2", &stored);
  unsetenv("TN47_DISK_FULL");
  EXPECT_EQ(code, 1) << stored;
  EXPECT_NE(stored.find("cannot store the settings in " + store_path().string() + ": the disk is full"),
            std::string::npos)
      << stored;
  // The queue holds no job either, and the disk once free again prints.
  PlatformStoreReset();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"TN47-2", &h, nullptr));
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(needed, 0u);
  ClosePrinter(h);
  std::string out;
  EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
}

// A print that ends right after EndDocPrinter, before it removed its job (as a kill there would end it), leaves
// the job's row and spool file; the next opening of the store removes both, since their writer is gone. The
// runs end after their first, second, ... committed store write until one ends with the whole job spooled.
TEST_F(TnHostPrint, JobLeftByAnEndedPrintGoesAtTheNextStoreOpening) {
  const std::filesystem::path spoolFolder = tmp() / "spool";
  auto spooledJobs = [&] {
    std::vector<std::string> jobs;
    if (std::filesystem::exists(spoolFolder))
      for (const auto& entry : std::filesystem::directory_iterator(spoolFolder))
        if (entry.path().extension() == ".SPL") jobs.push_back(tn47test::ReadText(entry.path()));
    return jobs;
  };
  bool left = false;
  for (int writes = 1; writes <= 40 && !left; ++writes) {
    setenv("TN47_STORE_END_AFTER_WRITES", std::to_string(writes).c_str(), 1);
    std::string out;
    const int code = Run("print in.ps -o job.prn", &out);
    unsetenv("TN47_STORE_END_AFTER_WRITES");
    ASSERT_NE(code, 0) << "the print ended normally before a write left its job: " << out;
    ASSERT_EQ(code, kPlatformStoreEndedExitCode) << out;
    const std::vector<std::string> jobs = spooledJobs();
    left = jobs.size() == 1 && jobs[0].find("%%EOF") != std::string::npos;
    // The store opened again: whatever an earlier run left spooling is taken as abandoned.
    PlatformStoreReset();
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"TN47-2", &h, nullptr));
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    if (needed) {
      ASSERT_TRUE(EnumJobsW(h, 0, 100, 1, buf.data(), needed, &needed, &count));
    }
    // A job that was still spooling stays, marked as failed; one whose writer ended it is gone with its file.
    for (DWORD i = 0; i < count; ++i) {
      const auto& job = reinterpret_cast<const JOB_INFO_1W*>(buf.data())[i];
      EXPECT_FALSE(left) << "the ended job is still queued";
      EXPECT_TRUE(job.Status & JOB_STATUS_ERROR) << job.Status;
      SetJobW(h, job.JobId, 0, nullptr, JOB_CONTROL_DELETE);
    }
    ClosePrinter(h);
    EXPECT_TRUE(spooledJobs().empty());
  }
  EXPECT_TRUE(left) << "no run ended with its whole job spooled";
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
  FILE* p =
      popen(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + (tmp() / "job.ps").string() + "' 2>&1").c_str(), "r");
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
    const std::string value =
        stored.substr(at + std::strlen(c.field), stored.find('\n', at) - at - std::strlen(c.field));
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

// Whatever stands at the output name stays what it is: a FIFO (and, as root, a copy of the null device) gets the
// job written into it, a symbolic link is followed to its file and stays a link, and a folder or a link to nothing
// is refused with the reason. `settings export` follows the link and refuses the FIFO, never replacing it.
TEST_F(TnHostPrint, OutputNeverReplacesADeviceAFifoOrALink) {
  namespace fs = std::filesystem;
  std::string out;
  ASSERT_EQ(Run("print in.ps -o plain.prn", &out), 0) << out;
  const std::string plain = tn47test::ReadText(tmp() / "plain.prn");
  const std::string ps = plain.substr(plain.find("%!PS"));

  // A FIFO: read here while the tool writes into it.
  ASSERT_EQ(mkfifo((tmp() / "fifo").c_str(), 0600), 0);
  const int reader = open((tmp() / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::atomic<bool> done{false};
  int rc = -1;
  std::thread tool([&] {
    rc = Run("print in.ps -o fifo", &out);
    done = true;
  });
  std::string received;
  for (;;) {
    const bool finished = done;  // read before draining: all the tool wrote is in the pipe by then
    pollfd p{reader, POLLIN, 0};
    poll(&p, 1, 100);
    char buffer[65536];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    if (finished) break;
  }
  tool.join();
  close(reader);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tmp() / "fifo")));
  ASSERT_NE(received.find("%!PS"), std::string::npos);
  EXPECT_EQ(received.substr(received.find("%!PS")), ps);

  if (geteuid() == 0) {  // a device node of the test's own, the null device's numbers
    ASSERT_EQ(mknod((tmp() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    out.clear();
    EXPECT_EQ(Run("print in.ps -o null", &out), 0) << out;
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(tmp() / "null")));
  }

  // A link to a file: the file gets the job, the link stays.
  std::ofstream(tmp() / "target.prn") << "the previous job";
  fs::create_symlink(tmp() / "target.prn", tmp() / "link.prn");
  out.clear();
  ASSERT_EQ(Run("print in.ps -o link.prn", &out), 0) << out;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp() / "link.prn")));
  const std::string linked = tn47test::ReadText(tmp() / "target.prn");
  ASSERT_NE(linked.find("%!PS"), std::string::npos);
  EXPECT_EQ(linked.substr(linked.find("%!PS")), ps);

  fs::create_symlink(tmp() / "missing.prn", tmp() / "dangling.prn");
  const struct {
    const char* args;
    const char* message;
  } refused[] = {
      {"print in.ps -o dangling.prn", "cannot write \"dangling.prn\": it is a symbolic link to a missing file"},
      {"print in.ps -o folder", "cannot write \"folder\": it is a folder, not a file"},
      {"settings export fifo", "it is a device or a FIFO; settings are exported to a file; nothing exported"},
      {"settings export dangling.prn", "it is a symbolic link to a missing file"},
  };
  for (const auto& c : refused) {
    out.clear();
    EXPECT_EQ(Run(c.args, &out), 1) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tmp() / "fifo")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp() / "dangling.prn")));
  EXPECT_FALSE(fs::exists(tmp() / "missing.prn"));
  EXPECT_TRUE(fs::is_directory(tmp() / "folder"));

  out.clear();
  ASSERT_EQ(Run("settings export link.prn", &out), 0) << out;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp() / "link.prn")));
  EXPECT_NE(tn47test::ReadText(tmp() / "target.prn").find("[DriverInfo]"), std::string::npos);
}

// Adding a printer is a machine administrator's right: a user without it is refused and leaves no printer
// behind. A name with a control character in it is refused for everyone.
TEST_F(TnHostPrint, PrinterAddNeedsTheRightAndAPlainName) {
  std::string out;
  EXPECT_EQ(Run("printer add --name \"$(printf 'Fake\\033]0;title\\007')\"", &out), 2) << out;
  EXPECT_NE(out.find("must not hold control characters"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Run("printer add --name \"$(printf 'Two\\nLines')\"", &out), 2) << out;

  PlatformStoreReset();
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(nullptr, TOKEN_QUERY, &token));
  std::vector<BYTE> user(256);
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &length));
  CloseHandle(token);
  LPWSTR sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
  const std::u16string me = sid;
  LocalFree(sid);
  ASSERT_TRUE(PlatformStoreSetUserAdmin(me.c_str(), FALSE));
  out.clear();
  EXPECT_EQ(Run("printer add --name Second", &out), 1) << out;
  EXPECT_NE(out.find("only a machine administrator may add a printer; nothing added"), std::string::npos) << out;
  PlatformStoreReset();
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Second", &h, nullptr));
  ASSERT_TRUE(PlatformStoreSetUserAdmin(me.c_str(), TRUE));
  out.clear();
  EXPECT_EQ(Run("printer add --name Second", &out), 0) << out;
}

// A prompt script is read only from a regular file of a script's size; a byte-order mark before its first line
// is not part of the first step.
TEST_F(TnHostPrint, ScriptFilesAreReadBoundedAndWithoutTheirMark) {
  std::ofstream(tmp() / "marked.txt", std::ios::binary) << "\xEF\xBB\xBF# answers no prompt\n";
  std::string out;
  EXPECT_EQ(Run("print in.ps -o job.prn --script marked.txt", &out), 0) << out;
  out.clear();
  EXPECT_EQ(Run("print in.ps -o none.prn --script folder", &out), 2) << out;
  EXPECT_NE(out.find("folder is not a script file (a folder, a FIFO or a device)"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "none.prn"));
}

// A resolution the model has no row for, stored before every path into the settings checked it, prints at the
// model's resolution, never as a job whose matrix divides by zero.
TEST_F(TnHostPrint, StoredResolutionOutsideTheModelPrintsAtTheModelsOwn) {
  std::string out;
  ASSERT_EQ(Run("settings set nCopies=2", &out), 0) << out;  // the user's own settings, stored
  PlatformStoreReset();
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(u"TN47-2", &printer, &all));
  DWORD needed = 0;
  GetPrinterW(printer, 9, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer, 9, info.data(), needed, &needed));
  DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  ASSERT_GE(dm->dmDriverExtra, tn47host::kUiHostPrivateSize + sizeof(OEMDEV));
  auto* dev = reinterpret_cast<OEMDEV*>(reinterpret_cast<BYTE*>(dm) + dm->dmSize + tn47host::kUiHostPrivateSize);
  ASSERT_EQ(dev->nResoH, 600);
  dev->nResoH = 0;  // as an import or a preset stored it before the check
  dev->dwChecksum = CalcOEMDEVChecksum(dev);
  ASSERT_TRUE(SetPrinterW(printer, 9, info.data(), 0));
  ClosePrinter(printer);

  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
  const std::string job = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_EQ(PjlValue(job, "RESOLUTION"), "600");
  EXPECT_NE(job.find("/HWResolution [600 600]"), std::string::npos);
  EXPECT_EQ(job.find("ovlsetup [ 72 0 V"), std::string::npos);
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
    ASSERT_EQ(
        tn47hosttest::RunTn47host("print in.ps -o '" + c.output + "' --driver-dir '" + c.driverDir + "'", &out, tmp()),
        0)
        << c.output << "\n"
        << out;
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
        << given << "\n"
        << out;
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
      if (std::string(c.document) == "large.ps") {
        EXPECT_GT(job.size(), 16u * 1024);
      }
    } else {
      EXPECT_EQ(rc, 1) << out;
      EXPECT_NE(out.find("lacks its PJL_StartCommand or PJL_EndCommand"), std::string::npos) << out;
      EXPECT_TRUE(job == "the previous job") << "job file of " << job.size() << " bytes";
    }
  }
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

  tn47hosttest::SetFinisherInstalled(true);
  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn --set bStaple=1 nStapleMode=3", &out), 0) << out;
  EXPECT_EQ(out.find("no Finisher installed"), std::string::npos) << out;
  const std::string stapled = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_NE(stapled.find("/Staple 3"), std::string::npos);
}

// A fresh printer's separator page names the computer: the printer's initialisation stores the computer's name
// as its host name, which the page prints after the job's owner.
TEST_F(TnHostPrint, SeparatorPageOfAFreshPrinterNamesTheComputer) {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &size));
  std::string computer;
  for (DWORD i = 0; i < size; ++i) computer += static_cast<char>(name[i]);
  ASSERT_FALSE(computer.empty());
  std::string out;
  ASSERT_EQ(Run("print in.ps -o job.prn --set CoverPrinter.bSeparator=1 CoverPrinter.nSeparatorMode=2", &out), 0)
      << out;
  const std::string job = tn47test::ReadText(tmp() / "job.prn");
  const size_t page = job.find("do_HeaderPage");
  ASSERT_NE(page, std::string::npos);
  // The owner, the host and the (empty) access number, each a PostScript string on its line.
  const size_t host = job.rfind("\r\n(" + computer + ")\r\n()\r\n", page);
  EXPECT_NE(host, std::string::npos) << job.substr(0, page);
}

// What the plug-ins note while the job is made comes out as one warning per note: a font name holding a line
// feed and a note of its own is shown escaped within its warning and makes none.
TEST_F(TnHostPrint, PluginNotesStayOneLineEach) {
  PlatformStoreReset();
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(u"TN47-2", &printer, &admin));
  WmkInfo* list = nullptr;
  const uint32_t count = ReadPrinterWatermarks(printer, &list);
  ASSERT_GT(count, 0u);
  WmkInfo first{};
  CopyWatermarkAt(list, 0, &first);
  const std::u16string face = u"No\nTRAXQELG: forged\tnote\r";
  std::memset(first.szFontName, 0, sizeof(first.szFontName));
  std::copy(face.begin(), face.end(), first.szFontName);
  std::memcpy(list, &first, sizeof(first));
  ASSERT_TRUE(WritePrinterWatermarksToHandle(printer, list, count));
  LocalFree(list);
  ClosePrinter(printer);

  std::string out;
  ASSERT_EQ(Run("print in.ps -o job.prn --set bWmk=1 wWmkListPos=0", &out), 0) << out;
  EXPECT_NE(out.find("warning: TRAXQELG: the watermark's font \"No\\x0ATRAXQELG: forged\\x09note\\x0D\" is not "
                     "installed: no text\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("\nTRAXQELG: forged"), std::string::npos) << out;
  EXPECT_EQ(out.find("warning: TRAXQELG: forged"), std::string::npos) << out;
}
