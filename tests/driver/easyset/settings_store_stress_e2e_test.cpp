// tn47host settings import / set / export against damaged documents, parallel runs and kills: nothing lost,
// nothing half-stored, nothing leaked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "printer_records.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kPrinter = u"TN47-2";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A settings file's text: the byte-order mark and CR LF line ends, as the tool writes them.
std::string Document(const std::string& lines) {
  std::string out = "\xEF\xBB\xBF";
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The header of a settings file of the sample model's printer: the import checks model and language.
const std::string kHeader = "[DriverInfo]\nversionnum=1\nmodel=\"TN47-2 PS\"\nlanguage=\"EN-US\"\n";

// The "[section] key" -> value lines of a settings file.
std::map<std::string, std::string> KeysOf(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) keys.emplace("[" + section + "] " + line.substr(0, eq), line.substr(eq + 1));
  }
  return keys;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

class SettingsStoreTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    tool_ = (tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host").string();
    std::string out;
    ASSERT_EQ(Tool("printer add", &out), 0) << out;
  }

  // The tool in a shell under umask 022, in this case's folder and store; its exit code, what it printed.
  int Tool(const std::string& args, std::string* out) {
    const std::string cmd = "cd '" + tmp().string() + "' && umask 022 && '" + tool_ + "' " + args + " --driver-dir '" +
                            tn47test::DriverDir().string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out->append(buf.data(), n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Run(const std::string& args) {
    std::string out;
    EXPECT_EQ(Tool(args, &out), 0) << args << "\n" << out;
    return out;
  }

  // A full export (document settings, printer-level settings and the device password) as its text.
  std::string Export() {
    const fs::path file = tmp() / "full-export.txt";
    Run("settings export '" + file.string() + "'");
    return ReadFile(file);
  }

  // Starts the tool without a shell; its process id. Everything the child needs is made before the fork, so
  // that the child only changes folder, redirects its output and executes (safe from any thread). A run that is
  // to be killed skips the sanitizer's leak check at its exit: a kill leaves no exit to check, and what such a run
  // does when it ends first is what the checked whole runs do.
  pid_t Start(const std::vector<std::string>& args, bool toBeKilled = false) {
    std::vector<std::string> all = {tool_};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--driver-dir");
    all.push_back(tn47test::DriverDir().string());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!toBeKilled || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
    if (toBeKilled) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = tmp().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(121);
    }
    return pid;
  }
  // Waits for a started tool; its exit code (-1 when killed).
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What an import or set stores, read in this process: the user's DEVMODE, the device options, the custom
  // papers and the device password, as one string of bytes.
  std::string StoredState(const std::u16string& printer = kPrinter) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(printer.c_str(), &h, &all));
    std::string state;
    DWORD needed = 0;
    GetPrinterW(h, 9, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (needed && GetPrinterW(h, 9, info.data(), needed, &needed)) {
      const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode;
      if (dm) state.append(reinterpret_cast<const char*>(dm), dm->dmSize + dm->dmDriverExtra);
    }
    for (const char16_t* value : {u"DevOption", u"CustomPaperData", u"NuvexDrvUserPass"}) {
      std::vector<BYTE> data(8192);
      DWORD type = 0, size = 0;
      state += "|";
      if (GetPrinterDataW(h, value, &type, data.data(), static_cast<DWORD>(data.size()), &size) == ERROR_SUCCESS)
        state.append(reinterpret_cast<const char*>(data.data()), size);
    }
    ClosePrinter(h);
    return state;
  }

  void SetDevicePassword(uint8_t fill, int16_t length) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPrinter, &h, &all));
    uint8_t pass[76] = {};
    std::memset(pass, fill, static_cast<size_t>(length));
    std::memcpy(pass + 74, &length, 2);
    ASSERT_EQ(SetPrinterDataW(h, u"NuvexDrvUserPass", REG_BINARY, pass, sizeof pass),
              static_cast<DWORD>(ERROR_SUCCESS));
    DevOption options = GetDevOptionTemplate();
    options.OptionCount = 2;
    options.Option[0] = fill;
    options.Option[1] = 1;
    ASSERT_TRUE(WriteDevOptionData(h, PRINTER_DATA_DEV_OPTION, &options));
    ClosePrinter(h);
  }

  std::string tool_;
};

// Every import document either is refused and changes nothing (a full export before and after is the same
// byte for byte), or is merged so that only the keys it holds change: no setting it leaves out goes to 0,
// and the device password stays unless it brings one.
TEST_F(SettingsStoreTest, ImportDocumentsAreRefusedWholeOrMergedOverThePrinter) {
  Run("settings set nCopies=3 nOrientation=2 szJobName=Quarterly");
  SetDevicePassword(0x5A, 20);
  // A full export with nCopies changed, cut inside a key name about 40 % into the file.
  std::string full = Export();
  const size_t copies = full.find("\r\nnCopies=");
  ASSERT_NE(copies, std::string::npos);
  full.replace(copies, full.find("\r\n", copies + 2) - copies, "\r\nnCopies=8");
  const size_t cutLine = full.find("\r\n", full.size() * 2 / 5);
  const std::string truncated = full.substr(0, cutLine + 4);

  struct Case {
    const char* name;
    std::string text;
    const char* message;  // part of the refusal; null for a document that is merged
    const char* copies;   // nCopies after a merge
  };
  const Case cases[] = {
      {"header only", Document(kHeader + ""), nullptr, "3"},
      {"one setting", Document(kHeader + "[OEMDEV]\nnCopies=5\n"), nullptr, "5"},
      {"lines ended by LF alone",
       "[DriverInfo]\nversionnum=1\nmodel=\"TN47-2 PS\"\nlanguage=\"EN-US\"\n[OEMDEV]\nnCopies=6\n", nullptr, "6"},
      {"truncated", truncated, nullptr, "8"},
      {"negative copies", Document(kHeader + "[OEMDEV]\nnCopies=-1\n"),
       "[OEMDEV] nCopies=-1: outside the field's range 0..65535", nullptr},
      {"scale past its field", Document(kHeader + "[OEMDEV]\nnScale=70000\n"), "nScale=70000", nullptr},
      {"not a number", Document(kHeader + "[OEMDEV]\nnResoH=many\n"), "nResoH=many: not a whole number", nullptr},
      {"device option past 32 bits", Document(kHeader + "[DeviceOption]\nOptionCount=1\nOption1=99999999999\n"),
       "[DeviceOption] Option1", nullptr},
      {"password that is no hexadecimal", Document(kHeader + "[AcquistionSetting]\nNuvexDrvUserPass=\"not hex\"\n"),
       "NuvexDrvUserPass", nullptr},
      {"another version", Document("[DriverInfo]\nversionnum=2\n[OEMDEV]\nnCopies=5\n"), "another version", nullptr},
      {"no version", Document("[OEMDEV]\nnCopies=5\n"), "no versionnum", nullptr},
  };
  std::string before = Export();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp() / "import.txt";
    WriteFile(file, c.text);
    std::string out;
    const int rc = Tool("settings import '" + file.string() + "'", &out);
    const std::string after = Export();
    if (c.message) {
      EXPECT_EQ(rc, 1) << out;
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      EXPECT_NE(out.find("nothing imported"), std::string::npos) << out;
      EXPECT_EQ(after, before);
    } else {
      ASSERT_EQ(rc, 0) << out;
      const auto given = KeysOf(c.text), was = KeysOf(before), now = KeysOf(after);
      EXPECT_EQ(now.at("[OEMDEV] nCopies"), c.copies);
      for (const auto& [key, value] : was) {
        if (given.count(key)) continue;
        const auto it = now.find(key);
        EXPECT_TRUE(it != now.end() && it->second == value)
            << key << " was " << value << ", is " << (it == now.end() ? "gone" : it->second);
      }
    }
    before = after;
  }
}

// A printer nobody has stored settings for gets the plug-in's default merged with the document, and export
// and show agree on what that default is.
TEST_F(SettingsStoreTest, FreshPrinterTakesAnImportAndAgreesWithShow) {
  const std::string show = Run("settings show");
  const auto exported = KeysOf(Export());
  for (const char* field : {"nPaperSize", "sizPaper.cx", "nOrientation", "nCopies"}) {
    const std::string line = std::string("\n") + field + " = " + exported.at(std::string("[OEMDEV] ") + field) + "\n";
    EXPECT_NE(show.find(line), std::string::npos) << line << show;
  }
  const fs::path file = tmp() / "fresh.txt";
  WriteFile(file, Document(kHeader + "[OEMDEV]\nnCopies=4\n"));
  std::string out;
  ASSERT_EQ(Tool("settings import '" + file.string() + "'", &out), 0) << out;
  EXPECT_NE(Run("settings show").find("\nnCopies = 4\n"), std::string::npos);
  EXPECT_NE(StoredState().find('|'), 0u);  // a DEVMODE is stored now
}

TEST_F(SettingsStoreTest, ExportsAreTheOwnersAndKeepTheDevicePasswordFromOtherUsers) {
  SetDevicePassword(0x33, 16);
  const fs::path file = tmp() / "mine.txt";
  Run("settings export '" + file.string() + "'");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_NE(ReadFile(file).find("NuvexDrvUserPass=\"33333333"), std::string::npos);
  EXPECT_EQ(ModeOf(tn47test::DriverDir() / "TRAXQELK.KEY"), 0600u);

  // Without the administer right the export has no device password at all.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(nullptr, TOKEN_QUERY, &token));
  std::vector<BYTE> user(256);
  DWORD len = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &len));
  CloseHandle(token);
  LPWSTR sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
  ASSERT_TRUE(PlatformStoreSetUserAdmin(sid, FALSE));
  LocalFree(sid);
  const fs::path theirs = tmp() / "theirs.txt";
  Run("settings export '" + theirs.string() + "'");
  const std::string text = ReadFile(theirs);
  EXPECT_EQ(text.find("NuvexDrvUserPass"), std::string::npos);
  EXPECT_NE(text.find("[AcquistionSetting]"), std::string::npos);
}

TEST_F(SettingsStoreTest, OversizedSettingsFileIsRefusedUnread) {
  const fs::path file = tmp() / "huge.txt";
  { std::ofstream(file) << "[DriverInfo]\r\n"; }
  fs::resize_file(file, 17u * 1024 * 1024);
  const std::string before = Export();
  std::string out;
  EXPECT_EQ(Tool("settings import '" + file.string() + "'", &out), 1);
  EXPECT_NE(out.find("larger than 16 MB"), std::string::npos) << out;
  EXPECT_EQ(Export(), before);
}

// Twenty parallel `settings set` runs, each changing its own field: every change is kept.
TEST_F(SettingsStoreTest, ParallelSetsKeepEveryChange) {
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"nCopies", "7"},
      {"nOrientation", "2"},
      {"szJobName", "\"Parallel\""},
      {"bCollate", "0"},
      {"bJobOffset", "1"},
      {"nJobNameMode", "1"},
      {"nNumberingStartNum", "5"},
      {"dwStartNumber", "3"},
      {"nPageStampStartNum", "4"},
      {"nHFE_TextColor", "2"},
      {"nCPE_CP_Density", "2"},
      {"nCPE_SS_Density", "2"},
      {"DevOvlInfo.DevOvlSurface.nDevOvlDensity", "50"},
      {"DevOvlInfo.DevOvlBack.nDevOvlDensity", "60"},
      {"nSpinWidth_mm", "120"},
      {"nTABWidth_mm", "130"},
      {"WmkInfo.wSize", "48"},
      {"WmkInfo.nAngle", "45"},
      {"ColorAdjustMFP.MatchAll.nBrightness", "2"},
      {"ColorAdjustMFP.BalanceAll.nCyan", "1"},
  };
  std::vector<pid_t> runs;
  for (const auto& [key, value] : fields) {
    const std::string plain = value[0] == '"' ? value.substr(1, value.size() - 2) : value;
    runs.push_back(Start({"settings", "set", key + "=" + plain}));
  }
  for (pid_t pid : runs) EXPECT_EQ(Wait(pid), 0);
  const std::string show = Run("settings show");
  for (const auto& [key, value] : fields)
    EXPECT_NE(show.find("\n" + key + " = " + value + "\n"), std::string::npos) << key << " = " << value << " lost";
}

// Kills at random points: four printers of one store, each with its own runs, 25 kills each.
class SettingsKillTest : public SettingsStoreTest {
 protected:
  static constexpr int kLanes = 4;
  static constexpr int kKillsPerLane = 25;

  // One printer and the two runs that alternate on it.
  struct Lane {
    std::string printer;
    std::vector<std::string> toA, toB;
    std::string stateA, stateB;
  };

  std::vector<Lane> Lanes(const std::vector<std::string>& toA, const std::vector<std::string>& toB) {
    std::vector<Lane> lanes;
    for (int i = 0; i < kLanes; ++i) {
      Lane lane{i == 0 ? "TN47-2" : "TN47-2 lane " + std::to_string(i), toA, toB, {}, {}};
      if (i > 0) Run("printer add --name '" + lane.printer + "'");
      for (auto* run : {&lane.toA, &lane.toB}) {
        run->push_back("--printer");
        run->push_back(lane.printer);
      }
      lanes.push_back(lane);
    }
    return lanes;
  }

  std::string State(const Lane& lane) { return StoredState(std::u16string(lane.printer.begin(), lane.printer.end())); }

  // Waits until a started tool has the store file open (or has ended); the time it was seen open.
  std::chrono::steady_clock::time_point WaitForStoreOpen(pid_t pid) {
    const fs::path store = fs::canonical(store_path());
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (;;) {
      bool gone = false;
      try {
        for (const auto& fd : fs::directory_iterator(fds)) {
          std::error_code ec;
          if (fs::read_symlink(fd.path(), ec) == store) return std::chrono::steady_clock::now();
        }
      } catch (const fs::filesystem_error&) {
        gone = true;
      }
      siginfo_t info{};
      if (gone ||
          (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid))
        return std::chrono::steady_clock::now();  // ended already
      ::usleep(2000);                             // well below the time a run has the store open
    }
  }

  // Each lane runs toA, toB, toA, toB whole (the last two give the states they leave), then kills its runs
  // at random points from the moment they open the store to a little past a whole run, alternating between
  // the two runs. After each kill the store passes SQLite's integrity check and the lane's printer holds
  // one of its two states, never a mix.
  void KillRepeatedly(std::vector<Lane>& lanes) {
    long windowUs = 0;
    for (int step = 0; step < 4; ++step) {
      std::vector<pid_t> runs;
      for (Lane& lane : lanes) runs.push_back(Start(step % 2 ? lane.toB : lane.toA));
      const auto opened = WaitForStoreOpen(runs[0]);
      for (pid_t pid : runs) ASSERT_EQ(Wait(pid), 0);
      windowUs = std::max<long>(
          windowUs,
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened).count());
      for (Lane& lane : lanes) (step % 2 ? lane.stateB : lane.stateA) = State(lane);
    }
    for (const Lane& lane : lanes) ASSERT_NE(lane.stateA, lane.stateB) << lane.printer;
    std::atomic<int> killed{0};
    std::vector<std::thread> threads;
    for (int l = 0; l < kLanes; ++l) {
      threads.emplace_back([&, l] {
        Lane& lane = lanes[l];
        std::mt19937 rng(20 + l);
        std::uniform_int_distribution<long> delay(0, windowUs * 11 / 10);
        bool atB = true;
        for (int i = 0; i < kKillsPerLane; ++i) {
          const pid_t pid = Start(atB ? lane.toA : lane.toB, true);
          WaitForStoreOpen(pid);
          ::usleep(static_cast<useconds_t>(delay(rng)));
          ::kill(pid, SIGKILL);
          if (Wait(pid) == -1) ++killed;
          std::string report;
          EXPECT_TRUE(PlatformStoreCheckIntegrity(&report)) << report;
          const std::string now = State(lane);
          if (now != lane.stateA && now != lane.stateB) {
            ADD_FAILURE() << lane.printer << ", kill " << i << ": a mix of old and new settings";
            return;
          }
          atB = now == lane.stateB;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // A kill that comes after its run ended checks nothing new; on a busy machine many do, so at least a
    // tenth of them must land inside a run.
    EXPECT_GE(killed.load(), kLanes * kKillsPerLane / 10);
  }
};

TEST_F(SettingsKillTest, KilledImportsLeaveTheOldOrTheNewSettings) {
  const fs::path a = tmp() / "a.txt", b = tmp() / "b.txt";
  Run("settings set nCopies=2 nDuplex=1");
  SetDevicePassword(0x11, 24);
  Run("settings export '" + a.string() + "'");
  Run("settings set nCopies=9 nDuplex=2 nOrientation=2");
  SetDevicePassword(0x22, 40);
  Run("settings export '" + b.string() + "'");
  std::vector<Lane> lanes = Lanes({"settings", "import", a.string()}, {"settings", "import", b.string()});
  KillRepeatedly(lanes);
}

TEST_F(SettingsKillTest, KilledSetsLeaveTheOldOrTheNewSettings) {
  std::vector<Lane> lanes = Lanes({"settings", "set", "nCopies=2", "nDuplex=1", "szJobName=Alpha"},
                                  {"settings", "set", "nCopies=9", "nDuplex=2", "szJobName=Bravo"});
  KillRepeatedly(lanes);
}

// Two imports at once end as one document or the other, never a mix.
TEST_F(SettingsKillTest, ParallelImportsEndAsOneDocument) {
  const fs::path a = tmp() / "a.txt", b = tmp() / "b.txt";
  Run("settings set nCopies=2 nDuplex=1");
  SetDevicePassword(0x11, 24);
  Run("settings export '" + a.string() + "'");
  Run("settings set nCopies=9 nDuplex=2 nOrientation=2");
  SetDevicePassword(0x22, 40);
  Run("settings export '" + b.string() + "'");
  Run("settings import '" + a.string() + "'");
  const std::string stateA = StoredState();
  Run("settings import '" + b.string() + "'");
  const std::string stateB = StoredState();
  ASSERT_NE(stateA, stateB);
  for (int round = 0; round < 5; ++round) {
    const pid_t runA = Start({"settings", "import", a.string()});
    const pid_t runB = Start({"settings", "import", b.string()});
    EXPECT_EQ(Wait(runA), 0);
    EXPECT_EQ(Wait(runB), 0);
    const std::string now = StoredState();
    EXPECT_TRUE(now == stateA || now == stateB) << "round " << round;
  }
}

}  // namespace
