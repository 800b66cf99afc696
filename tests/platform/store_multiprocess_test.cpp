// Two real processes on one system store: what one writes the other reads, a reader in one process never
// sees a write of the other half done, and jobs spooled, deleted or abandoned by one are seen rightly by the
// other.
//
// The second process is this test program started again with TN47_STORE_CHILD set: it does its part before
// GoogleTest starts and exits with 0 on success.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// The bytes of page `page` of the job named `doc`: a few writes of different sizes, distinct per job and page.
std::vector<std::string> PageWrites(const std::string& doc, int page) {
  std::vector<std::string> writes;
  for (size_t size : {40u, 3000u, 1u, 70000u}) {
    std::string w = doc + " page " + std::to_string(page) + ":";
    while (w.size() < size) w += static_cast<char>('A' + (w.size() * 7 + static_cast<size_t>(page)) % 26);
    writes.push_back(w);
  }
  return writes;
}

constexpr int kSpoolPages = 40;

HANDLE OpenShared() {
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  return OpenPrinterW(kPrinter, &h, &d) ? h : nullptr;
}

// Spools `pages` pages of the job named TN47_CHILD_TEXT; ends it unless `end` is false (the process then
// ends with the job open, as a crash would leave it).
int ChildSpool(int pages, bool end) {
  const char* name = std::getenv("TN47_CHILD_TEXT");
  if (!name) return 2;
  HANDLE h = OpenShared();
  if (!h) return 3;
  std::u16string doc = Widen(name);
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  if (!StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info))) return 4;
  for (int page = 1; page <= pages; ++page) {
    if (!StartPagePrinter(h)) return 5;
    for (std::string& w : PageWrites(name, page)) {
      DWORD written = 0;
      if (!WritePrinter(h, w.data(), static_cast<DWORD>(w.size()), &written) || written != w.size()) return 6;
    }
    if (!EndPagePrinter(h)) return 7;
  }
  if (!end) return 0;
  if (!EndDocPrinter(h)) return 8;
  return ClosePrinter(h) ? 0 : 9;
}

// Sets HKEY_CURRENT_USER\Software\TN47Test value Shared.
bool PutShared(const std::u16string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS rc = RegSetValueExW(k, u"Shared", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

// Changes what the parent has read (and read again): a registry value, a printer data value and the printer's
// comment get TN47_CHILD_TEXT (the data value its length), and the key Software\TN47Test\Gone goes.
int ChildChange() {
  const char* text = std::getenv("TN47_CHILD_TEXT");
  if (!text) return 2;
  const std::u16string value = Widen(text);
  if (!PutShared(value)) return 3;
  if (RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\TN47Test\\Gone") != ERROR_SUCCESS) return 4;
  HANDLE h = OpenShared();
  if (!h) return 5;
  DWORD length = static_cast<DWORD>(value.size());
  if (SetPrinterDataW(h, u"Shared", REG_DWORD, reinterpret_cast<BYTE*>(&length), 4) != ERROR_SUCCESS) return 6;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!needed || !GetPrinterW(h, 2, info.data(), needed, &needed)) return 7;
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  pi->pComment = const_cast<LPWSTR>(value.c_str());
  if (!SetPrinterW(h, 2, info.data(), 0)) return 8;
  return ClosePrinter(h) ? 0 : 9;
}

// Cancels the job whose id is TN47_CHILD_TEXT.
int ChildCancel() {
  const char* id = std::getenv("TN47_CHILD_TEXT");
  HANDLE h = OpenShared();
  if (!id || !h) return 2;
  const BOOL ok = SetJobW(h, static_cast<DWORD>(std::atoi(id)), 0, nullptr, JOB_CONTROL_CANCEL);
  ClosePrinter(h);
  return ok ? 0 : 3;
}

// The bytes of the value BigLog: more pages than one region of the log's index describes (4062 frames in the
// first, 4096 in each later one), distinct at every place.
std::vector<BYTE> BigLogValue() {
  std::vector<BYTE> v(4200 * 4096);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
  return v;
}

// Writes a binary value of the test key in one transaction: a child's exit code (0 when written).
int WriteTestValue(const char16_t* name, const std::vector<BYTE>& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return 3;
  const LSTATUS rc = RegSetValueExW(k, name, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? 0 : 4;
}

// Writes BigLog in one transaction and ends without closing the store: the log keeps every frame.
int ChildBigLog() { return WriteTestValue(u"BigLog", BigLogValue()); }

// Writes CopyLog, more pages than the log holds before it is copied into the store, in one transaction.
std::vector<BYTE> CopyLogValue() {
  std::vector<BYTE> v(100 * 4096);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<BYTE>((i * 40503u) >> 7);
  return v;
}
int ChildCopyLog() { return WriteTestValue(u"CopyLog", CopyLogValue()); }
// The first bytes of CopyLog: 40 pages (fewer than a copy at commit waits for, more than half of them), or a
// few kilobytes (a few pages of the log).
std::vector<BYTE> CopyLogPrefix(size_t bytes) {
  std::vector<BYTE> v = CopyLogValue();
  v.resize(bytes);
  return v;
}
constexpr size_t kHalfLogBytes = 40 * 4096;
constexpr size_t kSmallLogBytes = 5000;

// Writes CopyLog (copied into the store at its commit), then a small value After, which begins the log again
// over the older frames; ends cut short, so the file keeps those older frames behind the new ones.
std::vector<BYTE> AfterValue() { return std::vector<BYTE>(3000, 0x5a); }
int ChildCopyThenSmall() {
  const int rc = ChildCopyLog();
  return rc != 0 ? rc : WriteTestValue(u"After", AfterValue());
}

// Whether BigLog holds what ChildBigLog wrote.
bool ReadBigLog() {
  const std::vector<BYTE> expected = BigLogValue();
  std::vector<BYTE> got(expected.size() + 16);
  DWORD size = static_cast<DWORD>(got.size()), type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"BigLog", RRF_RT_REG_BINARY, &type, got.data(), &size) !=
      ERROR_SUCCESS)
    return false;
  got.resize(size);
  return type == REG_BINARY && got == expected;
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
    else if (!std::strcmp(role, "spool"))
      rc = ChildSpool(kSpoolPages, true);
    else if (!std::strcmp(role, "crash"))
      rc = ChildSpool(3, false);
    else if (!std::strcmp(role, "change"))
      rc = ChildChange();
    else if (!std::strcmp(role, "cancel"))
      rc = ChildCancel();
    else if (!std::strcmp(role, "biglog"))
      rc = ChildBigLog();
    else if (!std::strcmp(role, "readbiglog"))
      rc = ReadBigLog() ? 0 : 2;
    else if (!std::strcmp(role, "open"))
      rc = OpenShared() ? 0 : 2;
    else if (!std::strcmp(role, "copylog"))
      std::exit(ChildCopyLog());  // ends as a program does, through its exit handlers
    else if (!std::strcmp(role, "copylogcut"))
      rc = ChildCopyLog();
    else if (!std::strcmp(role, "copythensmall"))
      rc = ChildCopyThenSmall();
    else if (!std::strcmp(role, "halflog"))
      std::exit(WriteTestValue(u"CopyLog", CopyLogPrefix(kHalfLogBytes)));
    else if (!std::strcmp(role, "smalllog"))
      std::exit(WriteTestValue(u"CopyLog", CopyLogPrefix(kSmallLogBytes)));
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

std::string Expected(const std::string& doc, int pages) {
  std::string all;
  for (int page = 1; page <= pages; ++page)
    for (const std::string& w : PageWrites(doc, page)) all += w;
  return all;
}

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct QueuedJob {
  DWORD id = 0, status = 0, size = 0, pages = 0;
};

class MultiProcessStoreTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, u"TN47-2 PS", u"LPT1:"));
  }
  // The printer's queue by document name.
  static std::map<std::u16string, QueuedJob> Queue() {
    std::map<std::u16string, QueuedJob> out;
    HANDLE h = OpenShared();
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    if (needed && EnumJobsW(h, 0, 100, 2, buf.data(), needed, &needed, &count)) {
      const auto* jobs = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
      for (DWORD i = 0; i < count; ++i)
        out[jobs[i].pDocument] = {jobs[i].JobId, jobs[i].Status, jobs[i].Size, jobs[i].TotalPages};
    }
    ClosePrinter(h);
    return out;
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

// What this process has read, and read again (answers it may keep), is read anew once the other process has
// changed it: values replaced, a key deleted, a printer's row rewritten.
TEST_F(MultiProcessStoreTest, ReadAgainAfterTheOtherProcessChangedIt) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test\\Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_TRUE(PutShared(u"before"));
  HANDLE h = OpenShared();
  ASSERT_NE(h, nullptr);
  DWORD one = 1;
  ASSERT_EQ(SetPrinterDataW(h, u"Shared", REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);

  struct Seen {
    std::u16string value;
    bool gone = false;
    DWORD data = 0;
    std::u16string comment;
    bool operator==(const Seen&) const = default;
  };
  auto look = [&] {
    Seen s;
    WCHAR buf[64] = {};
    DWORD cb = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"Shared", RRF_RT_REG_SZ, nullptr, buf, &cb) ==
        ERROR_SUCCESS)
      s.value = buf;
    HKEY g = nullptr;
    s.gone = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test\\Gone", 0, KEY_READ, &g) == ERROR_FILE_NOT_FOUND;
    if (g) RegCloseKey(g);
    DWORD type = 0, needed = 0;
    GetPrinterDataW(h, u"Shared", &type, reinterpret_cast<BYTE*>(&s.data), 4, &needed);
    needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (needed && GetPrinterW(h, 2, info.data(), needed, &needed))
      s.comment = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pComment;
    return s;
  };
  const Seen first{u"before", false, 1, u""};
  EXPECT_EQ(look(), first);
  EXPECT_EQ(look(), first);
  // A handle held on the key the other process deletes, read through before and after.
  HKEY held = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test\\Gone", 0, KEY_READ, &held), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(held, u"V", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  pid_t changer = StartChild("change", "after the change");
  ASSERT_GT(changer, 0);
  ASSERT_EQ(WaitChild(changer), 0);
  EXPECT_EQ(RegQueryValueExW(held, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(held);
  const Seen changed{u"after the change", true, 16, u"after the change"};
  EXPECT_EQ(look(), changed);
  EXPECT_EQ(look(), changed);

  // Changed by the other process again, then this process writes something of its own (a job: none of what
  // was looked at) before looking: its commit follows the other's, so what it read before is not kept over it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test\\Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_FALSE(look().gone);
  pid_t again = StartChild("change", "second change");
  ASSERT_GT(again, 0);
  ASSERT_EQ(WaitChild(again), 0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"own"), nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  const Seen second{u"second change", true, 13, u"second change"};
  EXPECT_EQ(look(), second);
  // And this process's own writes, one after the other, keep what they did not write and show what they did.
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc)), 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_TRUE(PutShared(u"mine"));
  Seen mine = second;
  mine.value = u"mine";
  EXPECT_EQ(look(), mine);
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

// A job handed to the spooler stays queued after its writer closed the printer and ended: the next process to
// open the store does not take it for a job whose writer was lost.
TEST_F(MultiProcessStoreTest, JobOfAWriterThatEndedStaysQueuedWhenTheStoreIsNextOpened) {
  pid_t writer = StartChild("spool", "finished job");
  ASSERT_GT(writer, 0);
  ASSERT_EQ(WaitChild(writer), 0);
  pid_t opener = StartChild("open");
  ASSERT_GT(opener, 0);
  ASSERT_EQ(WaitChild(opener), 0);
  auto queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  const QueuedJob& j = queue[u"finished job"];
  EXPECT_EQ(j.pages, static_cast<DWORD>(kSpoolPages));
  EXPECT_TRUE(FileText(PlatformSpoolFilePath(j.id)) == Expected("finished job", kSpoolPages));
}

TEST_F(MultiProcessStoreTest, TwoProcessesSpoolingAtOnceEachGetTheirWholeJob) {
  pid_t first = StartChild("spool", "first job");
  pid_t second = StartChild("spool", "second job");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_EQ(WaitChild(second), 0);
  auto queue = Queue();
  ASSERT_EQ(queue.size(), 2u);
  for (const char* doc : {"first job", "second job"}) {
    SCOPED_TRACE(doc);
    const QueuedJob& j = queue[Widen(doc)];
    const std::string expected = Expected(doc, kSpoolPages);
    EXPECT_EQ(j.size, expected.size());
    EXPECT_EQ(j.pages, static_cast<DWORD>(kSpoolPages));
    EXPECT_EQ(j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_ERROR), 0u);
    EXPECT_TRUE(FileText(PlatformSpoolFilePath(j.id)) == expected);
  }
}

// Another process deletes the job while this one writes it: the writer stops at its next page boundary.
TEST_F(MultiProcessStoreTest, JobDeletedByAnotherProcessStopsAtTheNextPage) {
  HANDLE h = OpenShared();
  ASSERT_NE(h, nullptr);
  DOC_INFO_1W info{const_cast<LPWSTR>(u"doomed"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(job, 0u);
  const std::string path = PlatformSpoolFilePath(job);
  char text[] = "page text\n";
  DWORD written = 0;
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(WritePrinter(h, text, sizeof text - 1, &written));
  DWORD needed = 0;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetJobW(h, job, 1, nullptr, 0, &needed));  // there: only the buffer is short
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  pid_t cancel = StartChild("cancel", std::to_string(job).c_str());
  ASSERT_GT(cancel, 0);
  ASSERT_EQ(WaitChild(cancel), 0);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetJobW(h, job, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  WritePrinter(h, text, sizeof text - 1, &written);  // inside the page: not yet seen
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EndPagePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_TRUE(Queue().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  ClosePrinter(h);
}

// The same, with a store made again where one was: this process counted a deletion in the first store's files,
// which were then removed; its writer of a job in the new store still learns of another process's deletion.
TEST_F(MultiProcessStoreTest, JobDeletedByAnotherProcessStopsAtTheNextPageInAStoreMadeAgain) {
  char text[] = "page text\n";
  DWORD written = 0;
  {
    HANDLE h = OpenShared();
    ASSERT_NE(h, nullptr);
    DOC_INFO_1W info{const_cast<LPWSTR>(u"first"), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(WritePrinter(h, text, sizeof text - 1, &written));
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_DELETE));
    ClosePrinter(h);
  }
  PlatformStoreReset();
  for (const char* name : {"system.db", "system.db-wal", "system.db-shm", "spool"})
    std::filesystem::remove_all(tmp() / name);
  PlatformStoreReset();
  ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, u"TN47-2 PS", u"LPT1:"));
  HANDLE h = OpenShared();
  ASSERT_NE(h, nullptr);
  DOC_INFO_1W info{const_cast<LPWSTR>(u"doomed"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(WritePrinter(h, text, sizeof text - 1, &written));
  pid_t cancel = StartChild("cancel", std::to_string(job).c_str());
  ASSERT_GT(cancel, 0);
  ASSERT_EQ(WaitChild(cancel), 0);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EndPagePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_TRUE(Queue().empty());
  ClosePrinter(h);
}

// Another process deleting some other job is seen at this writer's page boundaries, which then find their own job
// alive: every page of it stays and its counts are right after EndDocPrinter.
TEST_F(MultiProcessStoreTest, JobDeletedByAnotherProcessLeavesOtherJobsWriting) {
  HANDLE h = OpenShared();
  HANDLE own = OpenShared();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(own, nullptr);
  DOC_INFO_1W doomedInfo{const_cast<LPWSTR>(u"doomed"), nullptr, nullptr};
  const DWORD doomed = StartDocPrinterW(own, 1, reinterpret_cast<BYTE*>(&doomedInfo));
  ASSERT_NE(doomed, 0u);
  DOC_INFO_1W info{const_cast<LPWSTR>(u"kept"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(job, 0u);
  std::string expected;
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(StartPagePrinter(h)) << page;
    std::string text = "page " + std::to_string(page) + "\n";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, text.data(), static_cast<DWORD>(text.size()), &written));
    expected += text;
    if (page == 2) {
      pid_t cancel = StartChild("cancel", std::to_string(doomed).c_str());
      ASSERT_GT(cancel, 0);
      ASSERT_EQ(WaitChild(cancel), 0);
    }
    ASSERT_TRUE(EndPagePrinter(h)) << page;
  }
  ASSERT_TRUE(EndDocPrinter(h));
  auto queue = Queue();
  EXPECT_EQ(queue.count(u"doomed"), 0u);
  EXPECT_EQ(queue[u"kept"].pages, 3u);
  EXPECT_EQ(queue[u"kept"].size, expected.size());
  EXPECT_EQ(FileText(PlatformSpoolFilePath(job)), expected);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(StartPagePrinter(own));  // the deleted job's own writer learns it at its next page
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  ClosePrinter(own);
  ClosePrinter(h);
}

// A process that ends with its job open leaves a job that is never taken as complete: the next process to open
// the store marks it failed and removes its file, and leaves alone a job another live process is writing.
TEST_F(MultiProcessStoreTest, JobOfAnEndedProcessIsMarkedFailedWhenTheStoreIsNextOpened) {
  HANDLE h = OpenShared();
  DOC_INFO_1W info{const_cast<LPWSTR>(u"alive"), nullptr, nullptr};
  const DWORD mine = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info));
  ASSERT_NE(mine, 0u);
  char text[] = "still writing\n";
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, text, sizeof text - 1, &written));

  pid_t crash = StartChild("crash", "cut short");
  ASSERT_GT(crash, 0);
  ASSERT_EQ(WaitChild(crash), 0);
  const QueuedJob cut = Queue()[u"cut short"];
  ASSERT_NE(cut.id, 0u);
  EXPECT_NE(cut.status & JOB_STATUS_SPOOLING, 0u);  // this process opened the store before the crash
  const std::string cutPath = PlatformSpoolFilePath(cut.id);

  pid_t next = StartChild("open");
  ASSERT_GT(next, 0);
  ASSERT_EQ(WaitChild(next), 0);
  auto queue = Queue();
  EXPECT_EQ(queue[u"cut short"].status & (JOB_STATUS_SPOOLING | JOB_STATUS_ERROR), JOB_STATUS_ERROR);
  EXPECT_FALSE(std::filesystem::exists(cutPath));
  EXPECT_NE(queue[u"alive"].status & JOB_STATUS_SPOOLING, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(FileText(PlatformSpoolFilePath(mine)), text);
  EXPECT_EQ(Queue()[u"alive"].status & (JOB_STATUS_SPOOLING | JOB_STATUS_ERROR), 0u);
  ClosePrinter(h);
}

// A process that opens the store after the others closed it builds the log's index again from the log, region
// by region: a log of more frames than the first region holds, left by a process that ended without closing
// the store, is read back whole, by that process and by another that opens the store while it is open.
TEST_F(MultiProcessStoreTest, LongLogLeftByAnEndedProcessIsReadBackWhole) {
  PlatformStoreReset();  // this process holds no connection: the child opens the store first
  pid_t writer = StartChild("biglog");
  ASSERT_GT(writer, 0);
  ASSERT_EQ(WaitChild(writer), 0);
  std::filesystem::path log = store_path();
  log += "-wal";
  ASSERT_GT(std::filesystem::file_size(log), 4100u * 4120u);  // every frame is still in the log

  EXPECT_TRUE(ReadBigLog());
  pid_t reader = StartChild("readbiglog");
  ASSERT_GT(reader, 0);
  EXPECT_EQ(WaitChild(reader), 0);
}

// A log begun again over older frames (its file is not cut when it begins again) is read back to its last
// commit: the next process to open the store reads the new frames and stops at the first older one, as it
// reads them in larger blocks than a frame; what the copy took into the store is there too.
TEST_F(MultiProcessStoreTest, LogBegunAgainOverOlderFramesIsReadBackToItsLastCommit) {
  PlatformStoreReset();  // the child is the store's only user while it writes
  pid_t writer = StartChild("copythensmall");
  ASSERT_GT(writer, 0);
  ASSERT_EQ(WaitChild(writer), 0);
  std::filesystem::path log = store_path();
  log += "-wal";
  ASSERT_GT(std::filesystem::file_size(log), 64u * 4120u);  // the older frames are still in the file

  for (const auto& [name, expected] : {std::pair{u"CopyLog", CopyLogValue()}, std::pair{u"After", AfterValue()}}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    std::vector<BYTE> got(expected.size() + 16);
    DWORD size = static_cast<DWORD>(got.size()), type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", name, RRF_RT_REG_BINARY, &type, got.data(), &size),
              ERROR_SUCCESS);
    got.resize(size);
    EXPECT_TRUE(got == expected);
  }
}

// A process whose last commit copied the whole log into the store, or that wrote more than half of what a
// copy at commit waits for, copies the log into the store as it ends and begins it again: the next process to
// open the store has at most one page to read back (and nothing to copy or begin). One that wrote a little
// leaves the log as it is, and one cut short keeps it whole, to be read back. Either way the next process reads
// what was written, also when this process held the store open all along (its read cache then sees the
// store's new state).
TEST_F(MultiProcessStoreTest, LogOfAProcessThatWroteMuchIsCopiedAndBegunAgainWhenItEnds) {
  constexpr uintmax_t kFrame = 4096 + 24, kHeader = 32;
  struct Case {
    const char* role;
    size_t bytes;            // of the value the child writes
    bool begun_again;        // the log holds at most one page afterwards
    bool parent_holds_open;  // this process keeps its connection (and its read cache) meanwhile
  };
  const Case cases[] = {
      {"copylog", 100 * 4096, true, false},       {"halflog", kHalfLogBytes, true, false},
      {"smalllog", kSmallLogBytes, false, false}, {"copylogcut", 100 * 4096, false, false},
      {"copylog", 100 * 4096, true, true},        {"halflog", kHalfLogBytes, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + (c.parent_holds_open ? " (store held open)" : ""));
    BYTE before[8] = {};
    DWORD beforeSize = sizeof before;
    if (c.parent_holds_open) {  // an answer the read cache keeps; the child leaves that value alone
      HKEY k = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                nullptr),
                ERROR_SUCCESS);
      ASSERT_EQ(RegSetValueExW(k, u"Kept", 0, REG_BINARY, reinterpret_cast<const BYTE*>("kept"), 4), ERROR_SUCCESS);
      RegCloseKey(k);
      ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"Kept", RRF_RT_REG_BINARY, nullptr, before,
                             &beforeSize),
                ERROR_SUCCESS);
    } else {
      PlatformStoreReset();  // the child is the store's only user while it writes
    }
    pid_t writer = StartChild(c.role);
    ASSERT_GT(writer, 0);
    ASSERT_EQ(WaitChild(writer), 0);
    std::filesystem::path log = store_path();
    log += "-wal";
    const uintmax_t size = std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0;
    if (c.begun_again)
      EXPECT_LE(size, kHeader + kFrame);
    else
      EXPECT_GT(size, kHeader + kFrame);
    const std::vector<BYTE> expected = CopyLogPrefix(c.bytes);
    std::vector<BYTE> got(expected.size() + 16);
    DWORD size_read = static_cast<DWORD>(got.size()), type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"CopyLog", RRF_RT_REG_BINARY, &type, got.data(),
                           &size_read),
              ERROR_SUCCESS);
    got.resize(size_read);
    EXPECT_TRUE(got == expected);
    if (c.parent_holds_open) {
      BYTE after[8] = {};
      DWORD afterSize = sizeof after;
      ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Test", u"Kept", RRF_RT_REG_BINARY, nullptr, after,
                             &afterSize),
                ERROR_SUCCESS);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(after), afterSize), "kept");
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Test", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, u"CopyLog"), ERROR_SUCCESS);
    RegCloseKey(k);
  }
}

}  // namespace
