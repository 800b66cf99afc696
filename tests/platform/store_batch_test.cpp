// Store batches (many calls of one thread as one transaction) and the modes of the store's files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kPrinter = u"Batch Printer";

// The reader's side: started with TN47_BATCH_READER set, it prints both values and ends before GoogleTest runs.
const bool g_reader = [] {
  if (!std::getenv("TN47_BATCH_READER")) return false;
  DWORD data = 0, reg = 0, type = 0, needed = 0, cb = 4;
  HANDLE h = nullptr;
  if (OpenPrinterW(kPrinter, &h, nullptr)) {
    GetPrinterDataW(h, u"Counter", &type, reinterpret_cast<BYTE*>(&data), 4, &needed);
    ClosePrinter(h);
  }
  RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Batch", u"Counter", RRF_RT_REG_DWORD, nullptr, &reg, &cb);
  std::printf("%u/%u", static_cast<unsigned>(data), static_cast<unsigned>(reg));
  std::fflush(stdout);
  ::_exit(0);
}();

class StoreBatchTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, u"TN47-2 PS", u"LPT1:"));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer_, &all));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    FreshStoreTest::TearDown();
  }

  // Printer data and a per-user registry value written in one go.
  void WriteBoth(DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, u"Counter", REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Batch", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        static_cast<LSTATUS>(ERROR_SUCCESS));
    ASSERT_EQ(RegSetValueExW(k, u"Counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    RegCloseKey(k);
  }
  // Both values as another process sees them ("printer data/registry", 0 when absent): this program started
  // again as a reader.
  std::string SeenElsewhere() {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(n, 0);
    const std::string cmd = "TN47_BATCH_READER=1 TN47_SYSTEM_DB='" + store_path().string() + "' '" + self + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char buf[64] = {};
    const size_t got = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    return std::string(buf, got);
  }

  HANDLE printer_ = nullptr;
};

TEST_F(StoreBatchTest, ABatchIsStoredWholeOrNotAtAll) {
  WriteBoth(1);
  ASSERT_TRUE(PlatformStoreBeginBatch());
  WriteBoth(2);
  // Not committed yet: another process still sees the old pair.
  EXPECT_EQ(SeenElsewhere(), "1/1");
  ASSERT_TRUE(PlatformStoreEndBatch(TRUE));
  EXPECT_EQ(SeenElsewhere(), "2/2");

  ASSERT_TRUE(PlatformStoreBeginBatch());
  WriteBoth(3);
  ASSERT_TRUE(PlatformStoreEndBatch(FALSE));  // dropped: neither value changes
  EXPECT_EQ(SeenElsewhere(), "2/2");
  DWORD mine = 0, cb = 4;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Batch", u"Counter", RRF_RT_REG_DWORD, nullptr, &mine, &cb),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(mine, 2u);
}

TEST_F(StoreBatchTest, BatchesDoNotNestAndEndOnlyOnce) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PlatformStoreEndBatch(TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  ASSERT_TRUE(PlatformStoreBeginBatch());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PlatformStoreBeginBatch());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  WriteBoth(7);
  EXPECT_TRUE(PlatformStoreEndBatch(TRUE));
  EXPECT_FALSE(PlatformStoreEndBatch(TRUE));
  EXPECT_EQ(SeenElsewhere(), "7/7");
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// Under the usual umask the store's folders and files are still the owner's alone, the -wal and -shm files
// that exist while it is open included.
TEST(StoreFiles, NewStoreIsPrivateUnderUmask022) {
  tn47test::TempDir tmp;
  const fs::path db = tmp.path() / "machine" / "state" / "system.db";
  const char* before = std::getenv("TN47_SYSTEM_DB");
  const std::string old = before ? before : "";
  ::setenv("TN47_SYSTEM_DB", db.c_str(), 1);
  const mode_t oldMask = ::umask(022);
  PlatformStoreReset();
  EXPECT_TRUE(PlatformStoreAddUser(u"umask-user", nullptr, FALSE));  // opens the store and writes
  for (const fs::path& folder : {db.parent_path(), db.parent_path().parent_path()})
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = db.string() + suffix;
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(ModeOf(file), 0600u) << file;
  }
  PlatformStoreReset();
  ::umask(oldMask);
  if (before)
    ::setenv("TN47_SYSTEM_DB", old.c_str(), 1);
  else
    ::unsetenv("TN47_SYSTEM_DB");
  PlatformStoreReset();
}

// Each use of the store goes to the store TN47_SYSTEM_DB names at that moment, without a reset, however the
// environment was changed in between: its value replaced, other variables added (the table grows or moves) and
// removed (the entries move along), the variable given as a buffer of the caller's that is then changed in
// place, and set again to a value it had before.
TEST(StoreFiles, EachUseFollowsTheStoreTheEnvironmentNamesNow) {
  tn47test::TempDir tmp;
  const char* before = std::getenv("TN47_SYSTEM_DB");
  const std::string old = before ? before : "";
  const std::string a = (tmp.path() / "a" / "system.db").string(), b = (tmp.path() / "b" / "system.db").string();
  // Writes the store's own name into it and answers the name read back: the store used by both calls.
  auto storeInUse = [](const char16_t* name) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47Follow", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    WCHAR seen[8] = {};
    DWORD cb = sizeof seen;
    const bool had =
        RegQueryValueExW(k, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(seen), &cb) == ERROR_SUCCESS;
    if (!had)
      RegSetValueExW(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                     static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2));
    RegCloseKey(k);
    return had ? std::u16string(seen) : std::u16string(name);
  };
  std::string buffer = "TN47_SYSTEM_DB=" + a;  // given to putenv, then changed in place
  struct Step {
    const char* what;
    std::function<void()> change;
    const char16_t* expected;
  };
  const Step steps[] = {
      {"set", [&] { ::setenv("TN47_SYSTEM_DB", a.c_str(), 1); }, u"a"},
      {"replaced", [&] { ::setenv("TN47_SYSTEM_DB", b.c_str(), 1); }, u"b"},
      {"others added",
       [&] {
         for (int i = 0; i < 40; ++i) ::setenv(("TN47_FOLLOW_" + std::to_string(i)).c_str(), "x", 1);
       },
       u"b"},
      {"set back, others added", [&] { ::setenv("TN47_SYSTEM_DB", a.c_str(), 1); }, u"a"},
      {"others before it removed",
       [&] {
         for (int i = 0; i < 40; ++i) ::unsetenv(("TN47_FOLLOW_" + std::to_string(i)).c_str());
       },
       u"a"},
      {"a caller's buffer", [&] { ::putenv(buffer.data()); }, u"a"},
      {"the buffer changed in place", [&] { buffer[buffer.size() - std::string("/system.db").size() - 1] = 'b'; },
       u"b"},
      {"set again as before", [&] { ::setenv("TN47_SYSTEM_DB", a.c_str(), 1); }, u"a"},
      {"and replaced again", [&] { ::setenv("TN47_SYSTEM_DB", b.c_str(), 1); }, u"b"},
  };
  ::setenv("TN47_SYSTEM_DB", a.c_str(), 1);
  PlatformStoreReset();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(storeInUse(step.expected), std::u16string(step.expected));
  }
  PlatformStoreReset();
  if (before)
    ::setenv("TN47_SYSTEM_DB", old.c_str(), 1);
  else
    ::unsetenv("TN47_SYSTEM_DB");
  PlatformStoreReset();
}

}  // namespace
