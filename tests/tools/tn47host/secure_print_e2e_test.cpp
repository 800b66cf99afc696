// tn47host print --secure-id: a job held as a secure print, its password read from a descriptor, the terminal or
// standard input and only ever encrypted, for that job alone (killed, overlapping and plain jobs beside it never
// hold a later job); damaged description and command files refuse rather than weaken the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/win32.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver_tables.h"
#include "oemdev.h"
#include "test_support.h"
#include "tn47host_runner.h"
#include "user_auth_store.h"
#include "vdf_checksum.h"

namespace {

namespace fs = std::filesystem;

using tn47hosttest::PjlValue;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A whole job: PJL start, the document, PJL end.
bool WholeJob(const std::string& job) {
  const std::string uel = "\x1b%-12345X";
  return job.rfind(uel + "@PJL", 0) == 0 && job.find("%%EOF") != std::string::npos && job.size() >= uel.size() &&
         job.compare(job.size() - uel.size(), uel.size(), uel) == 0;
}

// PJL before and after the document (a damaged command file may damage the commands themselves).
bool HasPjl(const std::string& job) {
  const size_t eof = job.rfind("%%EOF");
  return job.rfind("\x1b%-12345X@PJL", 0) == 0 && eof != std::string::npos &&
         job.find("\x1b%-12345X@PJL", eof) != std::string::npos;
}

bool Held(const std::string& job) { return job.find("HOLD=ON") != std::string::npos; }

fs::path Tool() { return tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host"; }

// The tool as a child process in folder cwd, standard output and errors into log; with a password, a pipe
// carrying it (one line) is the child's descriptor 3. A run that is to be killed skips the sanitizer's leak check
// at its exit: a kill leaves no exit to check, and a run that ends first does what the checked runs do.
pid_t Spawn(const fs::path& cwd, std::vector<std::string> args, const std::string& password, const fs::path& log,
            bool toBeKilled = false) {
  args.insert(args.begin(), Tool().string());
  args.push_back("--driver-dir");
  args.push_back(tn47test::DriverDir().string());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!toBeKilled || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
  if (toBeKilled) env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2] = {-1, -1};
  signal(SIGPIPE, SIG_IGN);  // a child gone before its password was written is seen at its exit code
  if (!password.empty() && pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (!password.empty()) {
      dup2(fds[0], 3);
      close(fds[1]);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (!password.empty()) {
    close(fds[0]);
    const std::string line = password + "\n";
    if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      close(fds[1]);
      return -1;
    }
    close(fds[1]);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SecurePrint : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::ofstream(tmp() / "pw.txt") << "73190426\n";
    std::ofstream(tmp() / "other.txt") << "58213094\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    FreshStoreTest::TearDown();
  }
  int Run(const std::string& args, std::string* out, const fs::path& driverDir = tn47test::DriverDir()) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + driverDir.string() + "'", out, tmp());
  }
  std::string Job(const std::string& name) { return Slurp(tmp() / name); }
  // The HOLDKEY of a secure print of password, run alone.
  std::string KeyOf(const std::string& password) {
    std::ofstream(tmp() / "key.txt") << password << "\n";
    std::string out;
    EXPECT_EQ(Run("print in.ps -o key.prn --secure-id Ref --secure-password-fd 3 3<key.txt", &out), 0) << out;
    return PjlValue(Job("key.prn"), "HOLDKEY");
  }
  // The user's stored answers of the printer (authentication, secure print, output method), as the plug-ins
  // read them.
  UserAuthRecord StoredAnswers() {
    if (!printer_) {
      std::string error;
      EXPECT_TRUE(ui_.Load(tn47test::DriverDir().u16string(), &error)) << error;  // the company name of the keys
      PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
      EXPECT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer_, &access));
    }
    OEMDEV dev{};
    LoadUserAuthSettings(printer_, &dev);
    UserAuthRecord record{};
    CopyOEMDEVToAuthRecord(&record, &dev);
    return record;
  }
  void ExpectSameAnswers(const UserAuthRecord& a, const UserAuthRecord& b, const std::string& when) {
    EXPECT_EQ(a.nOutputMethod, b.nOutputMethod) << when;
    EXPECT_EQ(a.nSecurePassLen, b.nSecurePassLen) << when;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << when;
  }

  tn47host::DriverTables ui_;
  HANDLE printer_ = nullptr;
};

TEST_F(SecurePrint, HoldsTheJobWithItsIdAndTheEncryptedPasswordFromAnySource) {
  std::string out;
  ASSERT_EQ(Run("print in.ps -o secure.prn --secure-id Job42 --secure-password-fd 3 3<pw.txt", &out), 0) << out;
  const std::string job = Job("secure.prn");
  EXPECT_NE(job.find("@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n"), std::string::npos) << job;
  EXPECT_EQ(PjlValue(job, "JOBNAME"), "Job42");
  const std::string key = PjlValue(job, "HOLDKEY");
  ASSERT_NE(key, "<none>");
  EXPECT_GE(key.size(), 32u) << key;  // at least one cipher block, in hexadecimal
  EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
  // The clear password appears nowhere: not in the job, not in what the tool says.
  EXPECT_EQ(job.find("73190426"), std::string::npos);
  EXPECT_EQ(out.find("73190426"), std::string::npos);
  // The same password from standard input (with a CR LF line end, or none) gives the same stored form; another
  // password another.
  std::ofstream(tmp() / "crlf.txt") << "73190426\r\n";
  std::ofstream(tmp() / "bare.txt") << "73190426";
  for (const char* source : {"< pw.txt", "< crlf.txt", "< bare.txt", "--secure-password-fd 5 5<crlf.txt"}) {
    std::string again;
    ASSERT_EQ(Run(std::string("print in.ps -o again.prn --secure-id Job42 ") + source, &again), 0) << again;
    EXPECT_EQ(PjlValue(Job("again.prn"), "HOLDKEY"), key) << source;
  }
  std::string other;
  ASSERT_EQ(Run("print in.ps -o other.prn --secure-id Job42 < other.txt", &other), 0) << other;
  EXPECT_NE(PjlValue(Job("other.prn"), "HOLDKEY"), key);
}

// On a terminal the tool asks, and what is typed is not echoed.
TEST_F(SecurePrint, AsksOnTheTerminalWithoutEcho) {
  const std::string expected = KeyOf("90817365");
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  std::string tool = Tool().string(), driver = tn47test::DriverDir().string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);  // the child's controlling terminal
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (chdir(tmp().c_str()) != 0) _exit(127);
    execl(tool.c_str(), tool.c_str(), "print", "in.ps", "-o", "tty.prn", "--secure-id", "Tty", "--driver-dir",
          driver.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  auto readSome = [&] {
    char buf[512];
    const ssize_t n = read(master, buf, sizeof(buf));
    if (n > 0) seen.append(buf, static_cast<size_t>(n));
    return n > 0;
  };
  while (seen.find("password: ") == std::string::npos && readSome()) {
  }
  ASSERT_NE(seen.find("Secure print password: "), std::string::npos) << seen;
  // The echo is off before the prompt is written.
  ASSERT_EQ(write(master, "90817365\n", 9), 9);
  while (readSome()) {
  }
  EXPECT_EQ(Wait(pid), 0) << seen;
  close(master);
  EXPECT_EQ(seen.find("90817365"), std::string::npos) << seen;
  EXPECT_EQ(PjlValue(Job("tty.prn"), "HOLDKEY"), expected);
}

// The secure print belongs to its job: the user's stored answers never change, and the next job without the
// options is an ordinary one.
TEST_F(SecurePrint, TheNextJobIsNotHeldAndTheStoredAnswersStay) {
  const UserAuthRecord before = StoredAnswers();
  std::string out;
  ASSERT_EQ(Run("print in.ps -o secure.prn --secure-id Job42 < pw.txt", &out), 0) << out;
  ExpectSameAnswers(before, StoredAnswers(), "after a secure print");
  ASSERT_EQ(Run("print in.ps -o plain.prn", &out), 0) << out;
  const std::string job = Job("plain.prn");
  EXPECT_FALSE(Held(job)) << job;
  EXPECT_EQ(PjlValue(job, "HOLDKEY"), "<none>");
  EXPECT_NE(PjlValue(job, "JOBNAME"), "Job42");
}

// Secure and plain prints killed at random points: the job file is always the previous whole job or the whole
// new one, and nothing of a killed secure print holds a later job.
TEST_F(SecurePrint, KilledPrintsLeaveNoSecurePrintAndNoPartialJob) {
  const UserAuthRecord before = StoredAnswers();
  std::string out;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937 random(20);
  std::uniform_int_distribution<long> at(0, full.count());
  int finished = 0;
  for (int i = 0; i < 24; ++i) {
    const bool secure = i % 2 == 0;
    std::vector<std::string> args = {"print", "in.ps", "-o", "job.prn"};
    if (secure) args.insert(args.end(), {"--secure-id", "Killed", "--secure-password-fd", "3"});
    const pid_t pid = Spawn(tmp(), args, secure ? "44719023" : "", tmp() / "kill.log", true);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) ++finished;
    const std::string job = Job("job.prn");
    ASSERT_TRUE(WholeJob(job)) << "kill " << i << ": " << job.size() << " bytes";
    EXPECT_EQ(job.find("44719023"), std::string::npos);
  }
  EXPECT_LT(finished, 24) << "no print was killed before its end";
  ExpectSameAnswers(before, StoredAnswers(), "after the kills");
  ASSERT_EQ(Run("print in.ps -o plain.prn", &out), 0) << out;
  EXPECT_FALSE(Held(Job("plain.prn")));
}

// Two secure prints and a plain one at the same time: each secure job carries its own password, the plain one
// is not held, none leaves a password behind, and no password shows in the process list.
TEST_F(SecurePrint, OverlappingPrintsKeepTheirOwnSecurePrint) {
  const std::string keyA = KeyOf("13572468"), keyB = KeyOf("24681357");
  ASSERT_NE(keyA, keyB);
  const UserAuthRecord before = StoredAnswers();
  for (int round = 0; round < 3; ++round) {
    const pid_t a = Spawn(tmp(), {"print", "in.ps", "-o", "a.prn", "--secure-id", "A", "--secure-password-fd", "3"},
                          "13572468", tmp() / "a.log");
    const pid_t b = Spawn(tmp(), {"print", "in.ps", "-o", "b.prn", "--secure-id", "B", "--secure-password-fd", "3"},
                          "24681357", tmp() / "b.log");
    const pid_t c = Spawn(tmp(), {"print", "in.ps", "-o", "c.prn"}, "", tmp() / "c.log");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    for (pid_t pid : {a, b}) {
      const std::string visible =
          Slurp("/proc/" + std::to_string(pid) + "/cmdline") + Slurp("/proc/" + std::to_string(pid) + "/environ");
      EXPECT_EQ(visible.find("13572468"), std::string::npos) << visible;
      EXPECT_EQ(visible.find("24681357"), std::string::npos) << visible;
    }
    EXPECT_EQ(Wait(a), 0) << Slurp(tmp() / "a.log");
    EXPECT_EQ(Wait(b), 0) << Slurp(tmp() / "b.log");
    EXPECT_EQ(Wait(c), 0) << Slurp(tmp() / "c.log");
    EXPECT_EQ(PjlValue(Job("a.prn"), "HOLDKEY"), keyA) << "round " << round;
    EXPECT_EQ(PjlValue(Job("b.prn"), "HOLDKEY"), keyB) << "round " << round;
    EXPECT_EQ(PjlValue(Job("a.prn"), "JOBNAME"), "A");
    EXPECT_EQ(PjlValue(Job("b.prn"), "JOBNAME"), "B");
    EXPECT_FALSE(Held(Job("c.prn"))) << "round " << round;
  }
  ExpectSameAnswers(before, StoredAnswers(), "after the overlapping prints");
}

TEST_F(SecurePrint, RefusesWithAClearMessage) {
  std::ofstream(tmp() / "empty.txt") << "";
  std::ofstream(tmp() / "long.txt") << "0123456789012345678901234567890123456789012345678901234567890123456789\n";
  std::ofstream(tmp() / "short.txt") << "1\n";
  std::ofstream(tmp() / "letters.txt") << "12a4\n";
  std::ofstream(tmp() / "nine.txt") << "123456789\n";
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      // The password never goes on the command line.
      {"print in.ps -o job.prn --secure-id Job42 --secure-password 73190426", "--secure-password is gone"},
      {"print in.ps -o job.prn --secure-password-fd 3 3<pw.txt", "--secure-password-fd needs --secure-id"},
      {"print in.ps -o job.prn --secure-id", "--secure-id needs an id"},
      {"print in.ps -o job.prn --secure-id Job42 < empty.txt", "needs a password (none came from standard input)"},
      {"print in.ps -o job.prn --secure-id Job42 --secure-password-fd 97", "descriptor 97 is not open"},
      {"print in.ps -o job.prn --secure-id Job42 --secure-password-fd x", "\"x\" is not a descriptor number"},
      // The model's rule for the password: 4 to 8 digits.
      {"print in.ps -o job.prn --secure-id Job42 < long.txt", "the secure password: 4 to 8 digits, as the model asks"},
      {"print in.ps -o job.prn --secure-id Job42 < short.txt", "the secure password: 4 to 8 digits, as the model asks"},
      {"print in.ps -o job.prn --secure-id Job42 < letters.txt",
       "the secure password: 4 to 8 digits, as the model asks"},
      {"print in.ps -o job.prn --secure-id Job42 < nine.txt", "the secure password: 4 to 8 digits, as the model asks"},
      {"print in.ps -o job.prn --secure-id "
       "id34567890123456789012345678901234567890123456789012345678901234567 < pw.txt",
       "--secure-id: at most 64 characters"},
      // An id is one PJL string: a line break or a quote would end it.
      {"print in.ps -o job.prn --secure-id 'Job\"42' < pw.txt", "cannot hold a line break or a double quote"},
      {"print in.ps -o job.prn --secure-id \"$(printf 'Job\\r42')\" < pw.txt",
       "cannot hold a line break or a double quote"},
      {"print in.ps -o job.prn --secure-id \"$(printf 'Job\\n42')\" < pw.txt",
       "cannot hold a line break or a double quote"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 2) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    EXPECT_EQ(out.find("73190426"), std::string::npos) << c.args << "\n" << out;
    EXPECT_FALSE(fs::exists(tmp() / "job.prn")) << c.args;
  }
}

// A driver folder of links to the build's files, with the named ones replaced by the given contents (a null
// content: the file missing).
fs::path DriverFolder(const fs::path& where, const std::vector<std::pair<std::string, const std::string*>>& files) {
  fs::create_directory(where);
  for (const auto& e : fs::directory_iterator(tn47test::DriverDir())) {
    bool replaced = false;
    for (const auto& [name, content] : files) replaced = replaced || e.path().filename() == name;
    if (!replaced) fs::create_symlink(e.path(), where / e.path().filename());
  }
  for (const auto& [name, content] : files)
    if (content) std::ofstream(where / name, std::ios::binary) << *content;
  return where;
}

// Without key material the password cannot be encrypted, and it is never stored in the clear instead.
TEST_F(SecurePrint, RefusesWhenThePasswordCannotBeEncrypted) {
  const fs::path folder = DriverFolder(tmp() / "nokeys", {{"TRAXQELK.KEY", nullptr}});
  std::string out;
  EXPECT_EQ(Run("print in.ps -o job.prn --secure-id Job42 < pw.txt", &out, folder), 2) << out;
  EXPECT_NE(out.find("no key material"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(tmp() / "job.prn"));
}

// Damaged description and command files, each with a secure print: either a whole job with its PJL and the
// password encrypted, or a refusal with no job; never the clear password, never a job without PJL.
TEST_F(SecurePrint, DamagedFilesGiveAnEncryptedJobOrARefusal) {
  struct Damage {
    std::string name;
    std::string content;
    bool missing;
  };
  std::vector<Damage> damages;
  for (const char* file : {"TRAXQELD.VDF", "TRAXQELM.VDF"}) {
    const std::string whole = Slurp(tn47test::DriverDir() / file);
    ASSERT_GT(whole.size(), 4096u) << file;
    damages.push_back({std::string(file) + " missing", "", true});
    damages.push_back({std::string(file) + " empty", "", false});
    damages.push_back({std::string(file) + " header only", whole.substr(0, 8), false});
    damages.push_back({std::string(file) + " cut in half", whole.substr(0, whole.size() / 2), false});
    damages.push_back({std::string(file) + " last byte gone", whole.substr(0, whole.size() - 1), false});
    std::mt19937 random(7);
    for (int flips = 0; flips < 6; ++flips) {
      std::string flipped = whole;
      for (int bit = 0; bit < 16; ++bit) {
        const size_t at = std::uniform_int_distribution<size_t>(0, flipped.size() - 1)(random);
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (bit % 8)));
      }
      damages.push_back({std::string(file) + " bit-flipped #" + std::to_string(flips), flipped, false});
    }
  }
  int printed = 0, refused = 0;
  for (size_t i = 0; i < damages.size(); ++i) {
    const Damage& d = damages[i];
    const std::string file = d.name.substr(0, 12);
    const fs::path folder =
        DriverFolder(tmp() / ("damaged" + std::to_string(i)), {{file, d.missing ? nullptr : &d.content}});
    std::string out;
    const int code = Run("print in.ps -o damaged.prn --secure-id Job42 < pw.txt", &out, folder);
    const std::string job = Job("damaged.prn");
    fs::remove(tmp() / "damaged.prn");
    EXPECT_EQ(out.find("73190426"), std::string::npos) << d.name << "\n" << out;
    EXPECT_EQ(job.find("73190426"), std::string::npos) << d.name;
    if (code == 0) {
      ++printed;
      EXPECT_TRUE(HasPjl(job)) << d.name << ": begins \"" << job.substr(0, 40) << "\", ends \""
                               << job.substr(job.size() > 80 ? job.size() - 80 : 0) << "\"";
      // The key line as the model's text writes it ("...") holds the encrypted key only. A flipped bit inside
      // the command text itself changes the line's literal part (the format has no checksum to notice it); the
      // clear password never appears either way (above).
      const std::string key = PjlValue(job, "HOLDKEY");
      if (job.find("@PJL SET HOLDKEY=\"") != std::string::npos) {
        EXPECT_TRUE(key.find_first_not_of("0123456789ABCDEF") == std::string::npos) << d.name << ": " << key;
      }
    } else {
      ++refused;
      EXPECT_TRUE(job.empty()) << d.name << ": a job was written (" << job.size() << " bytes)";
      EXPECT_NE(out.find("tn47host print: "), std::string::npos) << d.name << "\n" << out;
      if (d.missing || d.content.empty()) {
        EXPECT_NE(out.find(file), std::string::npos) << d.name << ": the message names no file\n" << out;
      }
    }
  }
  EXPECT_GT(refused, 0);
  RecordProperty("printed", printed);
}

// A damaged driver folder changes no job without a word: a description `describe` calls malformed is refused
// by print, and a secure print whose command file lost its hold command is not written (it would print at
// once for anyone at the printer).
TEST_F(SecurePrint, DamagedDescriptionOrHoldCommandIsRefused) {
  // A driver folder of links to the build's files, but for one damaged file.
  int folders = 0;
  auto damagedFolder = [&](const std::string& name, const std::string& bytes) {
    const fs::path folder = tmp() / ("damaged-" + std::to_string(++folders));
    fs::create_directory(folder);
    for (const auto& e : fs::directory_iterator(tn47test::DriverDir()))
      if (e.path().filename() != name) fs::create_symlink(e.path(), folder / e.path().filename());
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder;
  };
  const std::string description = tn47test::ReadText(tn47test::DriverDir() / "TRAXQELD.VDF");
  ASSERT_GT(description.size(), 5000u);
  const std::string intactCommand = tn47test::ReadText(tn47test::DriverDir() / "TRAXQELM.VDF");
  // The command file without its secure-print command, its checksum made again over the change (as a compiler
  // of a faulty source would), and with one byte changed under its old checksum.
  ASSERT_EQ(CheckVdfChecksum(reinterpret_cast<const uint8_t*>(intactCommand.data()), intactCommand.size()),
            VdfChecksumState::kMatches);
  std::string command = intactCommand.substr(0, intactCommand.size() - kVdfChecksumTrailerSize);
  const size_t item = command.find("SecurePrint");
  ASSERT_NE(item, std::string::npos);
  command[item + std::strlen("SecurePrint") - 1] = 'X';
  std::vector<uint8_t> summed(command.begin(), command.end());
  AppendVdfChecksum(summed);
  command.assign(summed.begin(), summed.end());
  std::string flippedCommand = intactCommand;
  flippedCommand[flippedCommand.size() / 2] ^= 0x20;
  std::string flippedDescription = description;
  flippedDescription[description.size() / 2] ^= 0x01;
  const struct {
    const char* what;
    fs::path folder;
    const char* args;
    const char* message;
  } cases[] = {
      {"a description cut to 5000 bytes", damagedFolder("TRAXQELD.VDF", description.substr(0, 5000)),
       "print in.ps -o job.prn", "is malformed: no readable section"},
      {"a command file without its secure-print command", damagedFolder("TRAXQELM.VDF", command),
       "print in.ps -o job.prn --secure-id Job42 --secure-password-fd 3 3<pw.txt",
       "the secure print came out without its hold"},
      // One byte changed: the checksum refuses the file whole.
      {"a description with one byte changed", damagedFolder("TRAXQELD.VDF", flippedDescription),
       "print in.ps -o job.prn", "is damaged: its checksum does not match its bytes"},
      {"a command file with one byte changed", damagedFolder("TRAXQELM.VDF", flippedCommand),
       "print in.ps -o job.prn --secure-id Job42 --secure-password-fd 3 3<pw.txt", "(is it damaged?); no job written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(Run(c.args, &out, c.folder), 1) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(tmp() / "job.prn"));
  }
  std::string out;  // the intact folder prints both
  EXPECT_EQ(Run("print in.ps -o job.prn --secure-id Job42 --secure-password-fd 3 3<pw.txt", &out), 0) << out;
}

}  // namespace
