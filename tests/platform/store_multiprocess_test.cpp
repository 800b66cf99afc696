// Two real processes on one system store: what one writes the other reads, and a reader in one process never
// sees a write of the other half done.
//
// The second process is this test program started again with TN47_STORE_CHILD set: it does its part before
// GoogleTest starts and exits with 0 on success.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

extern char** environ;

namespace {

constexpr const char16_t* kPrinter = u"Shared Printer";
constexpr DWORD kBigSize = 64 * 1024;
constexpr int kChurnRounds = 60;

std::u16string Widen(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// ---- the child's side ----

int ChildWrite() {
  const char* text = std::getenv("TN47_CHILD_TEXT");
  if (!text) return 2;
  std::u16string value = Widen(text);
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return 3;
  LSTATUS rc = RegSetValueExW(k, u"FromChild", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return 4;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(kPrinter, &h, &d)) return 5;
  DWORD v = 4711;
  DWORD err = SetPrinterDataW(h, u"FromChild", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  ClosePrinter(h);
  return err == ERROR_SUCCESS ? 0 : 6;
}

int ChildRead() {
  const char* text = std::getenv("TN47_CHILD_TEXT");
  if (!text) return 2;
  WCHAR buf[64] = {};
  DWORD cb = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"FromParent", RRF_RT_REG_SZ, nullptr, buf, &cb) !=
      ERROR_SUCCESS)
    return 3;
  return std::u16string(buf) == Widen(text) ? 0 : 4;
}

// Many multi-key creates and large value writes, for the other process to watch.
int ChildChurn() {
  HKEY root = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47Churn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                      nullptr) != ERROR_SUCCESS)
    return 3;
  std::vector<BYTE> big(kBigSize);
  for (int i = 0; i < kChurnRounds; ++i) {
    std::u16string path = u"Deep" + Widen(std::to_string(i).c_str()) + u"\\2\\3\\4\\5\\6\\7\\8";
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
      return 4;
    RegCloseKey(k);
    std::memset(big.data(), i % 2 ? 'B' : 'A', big.size());
    if (RegSetValueExW(root, u"Big", 0, REG_BINARY, big.data(), kBigSize) != ERROR_SUCCESS) return 5;
  }
  RegCloseKey(root);
  return 0;
}

struct ChildEntry {
  ChildEntry() {
    const char* role = std::getenv("TN47_STORE_CHILD");
    if (!role) return;
    int rc = 1;
    if (!std::strcmp(role, "write"))
      rc = ChildWrite();
    else if (!std::strcmp(role, "read"))
      rc = ChildRead();
    else if (!std::strcmp(role, "churn"))
      rc = ChildChurn();
    std::_Exit(rc);
  }
} g_child_entry;

// ---- the parent's side ----

pid_t StartChild(const char* role, const char* text = nullptr) {
  ::setenv("TN47_STORE_CHILD", role, 1);
  if (text) ::setenv("TN47_CHILD_TEXT", text, 1);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
  ::unsetenv("TN47_STORE_CHILD");
  ::unsetenv("TN47_CHILD_TEXT");
  return rc == 0 ? pid : -1;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

class MultiProcessStoreTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, u"TN47-2 PS", u"LPT1:"));
  }
};

TEST_F(MultiProcessStoreTest, ValueWrittenByOneProcessIsReadByTheOther) {
  // Parent -> child.
  HKEY k = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  const char16_t mine[] = u"hello from the parent";
  ASSERT_EQ(RegSetValueExW(k, u"FromParent", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine), sizeof mine),
            ERROR_SUCCESS);
  RegCloseKey(k);
  pid_t reader = StartChild("read", "hello from the parent");
  ASSERT_GT(reader, 0);
  EXPECT_EQ(WaitChild(reader), 0);

  // Child -> parent, through the registry and the spooler, read on this process's open connection.
  pid_t writer = StartChild("write", "written by the child");
  ASSERT_GT(writer, 0);
  ASSERT_EQ(WaitChild(writer), 0);
  WCHAR buf[64] = {};
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"FromChild", RRF_RT_REG_SZ, nullptr, buf, &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"written by the child");
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
  DWORD v = 0, needed = 0, type = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"FromChild", &type, reinterpret_cast<BYTE*>(&v), 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(v, 4711u);
  ClosePrinter(h);
}

TEST_F(MultiProcessStoreTest, ReaderNeverSeesHalfAWrite) {
  pid_t churn = StartChild("churn");
  ASSERT_GT(churn, 0);
  std::vector<BYTE> buf(kBigSize);
  int deepSeen = 0, valuesSeen = 0, torn = 0;
  int status = 0;
  bool running = true;
  while (running) {
    running = ::waitpid(churn, &status, WNOHANG) == 0;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47Churn", 0, KEY_READ, &root) != ERROR_SUCCESS) continue;
    // A top key of a create is there only with all eight of its keys.
    WCHAR name[32];
    for (DWORD i = 0;; ++i) {
      DWORD cch = 32;
      if (RegEnumKeyExW(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY leaf = nullptr;
      std::u16string path = std::u16string(name) + u"\\2\\3\\4\\5\\6\\7\\8";
      if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &leaf) == ERROR_SUCCESS) {
        RegCloseKey(leaf);
        ++deepSeen;
      } else {
        ++torn;
      }
    }
    // A value is there whole: its full size, one byte throughout.
    DWORD cb = kBigSize, type = 0;
    if (RegQueryValueExW(root, u"Big", nullptr, &type, buf.data(), &cb) == ERROR_SUCCESS) {
      ++valuesSeen;
      if (cb != kBigSize || (buf[0] != 'A' && buf[0] != 'B') ||
          std::memcmp(buf.data(), buf.data() + 1, kBigSize - 1) != 0)
        ++torn;
    }
    RegCloseKey(root);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(deepSeen + valuesSeen, 0);
  // Everything the child wrote is there at the end.
  HKEY last = nullptr;
  std::u16string path =
      u"Software\\TN47Churn\\Deep" + Widen(std::to_string(kChurnRounds - 1).c_str()) + u"\\2\\3\\4\\5\\6\\7\\8";
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &last), ERROR_SUCCESS);
  RegCloseKey(last);
}

}  // namespace
