// tn47host settings import / set / export against damaged documents, parallel runs and kills: nothing lost,
// nothing half-stored, nothing leaked.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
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

  // Starts the tool without a shell; its process id.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {tool_};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--driver-dir");
    all.push_back(tn47test::DriverDir().string());
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(tmp().c_str()) != 0) ::_exit(120);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(tool_.c_str(), argv.data());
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
  std::string StoredState() {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(kPrinter, &h, &all));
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
    ASSERT_EQ(SetPrinterDataW(h, u"NuvexDrvUserPass", REG_BINARY, pass, sizeof pass), static_cast<DWORD>(ERROR_SUCCESS));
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
      {"header only", Document("[DriverInfo]\nversionnum=1\n"), nullptr, "3"},
      {"one setting", Document("[DriverInfo]\nversionnum=1\n[OEMDEV]\nnCopies=5\n"), nullptr, "5"},
      {"lines ended by LF alone", "[DriverInfo]\nversionnum=1\n[OEMDEV]\nnCopies=6\n", nullptr, "6"},
      {"truncated", truncated, nullptr, "8"},
      {"negative copies", Document("[DriverInfo]\nversionnum=1\n[OEMDEV]\nnCopies=-1\n"),
       "[OEMDEV] nCopies=-1: outside the field's range 0..65535", nullptr},
      {"scale past its field", Document("[DriverInfo]\nversionnum=1\n[OEMDEV]\nnScale=70000\n"), "nScale=70000",
       nullptr},
      {"not a number", Document("[DriverInfo]\nversionnum=1\n[OEMDEV]\nnResoH=many\n"),
       "nResoH=many: not a whole number", nullptr},
      {"device option past 32 bits",
       Document("[DriverInfo]\nversionnum=1\n[DeviceOption]\nOptionCount=1\nOption1=99999999999\n"),
       "[DeviceOption] Option1", nullptr},
      {"password that is no hexadecimal",
       Document("[DriverInfo]\nversionnum=1\n[AcquistionSetting]\nNuvexDrvUserPass=\"not hex\"\n"),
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
  WriteFile(file, Document("[DriverInfo]\nversionnum=1\n[OEMDEV]\nnCopies=4\n"));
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

// Two documents and the states importing each of them leaves.
struct TwoDocuments {
  fs::path a, b;
  std::string stateA, stateB;
};

class SettingsKillTest : public SettingsStoreTest {
 protected:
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
      if (gone || (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid))
        return std::chrono::steady_clock::now();  // ended already
      ::usleep(200);
    }
  }

  // Two full exports of different settings, and what a complete import of each stores.
  TwoDocuments Prepare() {
    TwoDocuments d{tmp() / "a.txt", tmp() / "b.txt", {}, {}};
    Run("settings set nCopies=2 nDuplex=1 szJobName=Alpha");
    SetDevicePassword(0x11, 24);
    Run("settings export '" + d.a.string() + "'");
    Run("settings set nCopies=9 nDuplex=0 szJobName=Bravo nOrientation=2");
    SetDevicePassword(0x22, 40);
    Run("settings export '" + d.b.string() + "'");
    Run("settings import '" + d.a.string() + "'");
    d.stateA = StoredState();
    Run("settings import '" + d.b.string() + "'");
    d.stateB = StoredState();
    EXPECT_NE(d.stateA, d.stateB);
    return d;
  }

  // Runs the tool with args and kills it after a random time up to a little more than a whole run takes,
  // 100 times, alternating between two runs that leave stateA and stateB. After each kill the store passes
  // SQLite's integrity check and holds one of the two states.
  void KillRepeatedly(const std::vector<std::string>& toA, const std::vector<std::string>& toB,
                      const std::string& stateA, const std::string& stateB) {
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Start(toA)), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(StoredState(), stateA);
    // The run's time from opening the store to its end: the kills fall there, not into the start-up.
    const pid_t probe = Start(toB);
    const auto opened = WaitForStoreOpen(probe);
    ASSERT_EQ(Wait(probe), 0);
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened);
    ASSERT_EQ(StoredState(), stateB);
    std::mt19937 rng(20);
    std::uniform_int_distribution<long> delay(0, std::max<long>(window.count(), whole.count() / 10) * 11 / 10);
    bool atA = false;
    int killed = 0;
    for (int i = 0; i < 100; ++i) {
      const pid_t pid = Start(atA ? toB : toA);
      WaitForStoreOpen(pid);
      ::usleep(static_cast<useconds_t>(delay(rng)));
      ::kill(pid, SIGKILL);
      if (Wait(pid) == -1) ++killed;
      std::string report;
      ASSERT_TRUE(PlatformStoreCheckIntegrity(&report)) << report;
      const std::string now = StoredState();
      ASSERT_TRUE(now == stateA || now == stateB) << "round " << i << ": a mix of old and new settings";
      atA = now == stateA;
    }
    EXPECT_GT(killed, 50);  // most runs were cut short somewhere
  }
};

TEST_F(SettingsKillTest, KilledImportsLeaveTheOldOrTheNewSettings) {
  const TwoDocuments d = Prepare();
  KillRepeatedly({"settings", "import", d.a.string()}, {"settings", "import", d.b.string()}, d.stateA, d.stateB);
}

TEST_F(SettingsKillTest, KilledSetsLeaveTheOldOrTheNewSettings) {
  const std::vector<std::string> toA = {"settings", "set", "nCopies=2", "nDuplex=1", "szJobName=Alpha"};
  const std::vector<std::string> toB = {"settings", "set", "nCopies=9", "nDuplex=0", "szJobName=Bravo"};
  ASSERT_EQ(Wait(Start(toB)), 0);
  const std::string stateB = StoredState();
  ASSERT_EQ(Wait(Start(toA)), 0);
  const std::string stateA = StoredState();
  KillRepeatedly(toA, toB, stateA, stateB);
}

// Two imports at once end as one document or the other, never a mix.
TEST_F(SettingsKillTest, ParallelImportsEndAsOneDocument) {
  const TwoDocuments d = Prepare();
  for (int round = 0; round < 5; ++round) {
    const pid_t a = Start({"settings", "import", d.a.string()});
    const pid_t b = Start({"settings", "import", d.b.string()});
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    const std::string now = StoredState();
    EXPECT_TRUE(now == d.stateA || now == d.stateB) << "round " << round;
  }
}

}  // namespace
