// Registry transactions: writes wait in the transaction and land together at the commit; until then other
// handles (and other processes) see the old values; a rollback, a closed transaction or a process that ends
// first leaves nothing. And the store's end-after-writes switch that the crash tests of the driver's lists use.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

extern char** environ;

namespace {

constexpr const char16_t* kKey = u"Software\\TN47Txn";

// The child: writes two values through a transaction and commits, under whatever end switch it was given.
struct ChildEntry {
  ChildEntry() {
    const char* role = std::getenv("TN47_TXN_CHILD");
    if (!role) return;
    HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY k = nullptr;
    if (RegCreateKeyTransactedW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr, tx,
                                nullptr) != ERROR_SUCCESS)
      std::_Exit(3);
    DWORD one = 1, two = 2;
    RegSetValueExW(k, u"A", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    RegSetValueExW(k, u"B", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4);
    if (!std::strcmp(role, "commit") && !CommitTransaction(tx)) std::_Exit(4);
    std::_Exit(0);  // "end": the process ends with the transaction open
  }
} g_child;

int RunChild(const char* role, const char* endAfter) {
  ::setenv("TN47_TXN_CHILD", role, 1);
  if (endAfter) ::setenv("TN47_STORE_END_AFTER_WRITES", endAfter, 1);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
  ::unsetenv("TN47_TXN_CHILD");
  ::unsetenv("TN47_STORE_END_AFTER_WRITES");
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

class RegistryTransactionTest : public tn47test::FreshStoreTest {
 protected:
  static bool Read(LPCWSTR name, DWORD* v) {
    DWORD cb = 4;
    return RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_DWORD, nullptr, v, &cb) == ERROR_SUCCESS;
  }
  static void Set(HKEY k, LPCWSTR name, DWORD v) {
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  }
};

TEST_F(RegistryTransactionTest, WritesLandTogetherAtCommitAndReadersOfTheTransactionSeeThem) {
  HKEY plain = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &plain, nullptr),
            ERROR_SUCCESS);
  Set(plain, u"Old", 7);
  Set(plain, u"Gone", 8);

  HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  ASSERT_NE(tx, nullptr);
  HKEY k = nullptr, sub = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyTransactedW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disposition,
                                    tx, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  ASSERT_EQ(RegCreateKeyTransactedW(k, u"New\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition, tx,
                                    nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Set(k, u"Old", 70);
  Set(sub, u"Inner", 9);
  EXPECT_EQ(RegDeleteValueW(k, u"Gone"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, u"Gone"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(k, u"NeverThere"), ERROR_FILE_NOT_FOUND);

  // Inside: the pending values. Outside: the old ones, and no new key.
  DWORD v = 0, cb = 4;
  ASSERT_EQ(RegQueryValueExW(k, u"Old", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
  EXPECT_EQ(v, 70u);
  EXPECT_EQ(RegQueryValueExW(k, u"Gone", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(Read(u"Old", &v));
  EXPECT_EQ(v, 7u);
  ASSERT_TRUE(Read(u"Gone", &v));
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Txn\\New", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  // A transacted key takes only value calls.
  WCHAR name[16];
  DWORD cch = 16;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

  ASSERT_TRUE(CommitTransaction(tx));
  EXPECT_FALSE(CommitTransaction(tx));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTION_NOT_ACTIVE));
  ASSERT_TRUE(Read(u"Old", &v));
  EXPECT_EQ(v, 70u);
  EXPECT_FALSE(Read(u"Gone", &v));
  cb = 4;
  ASSERT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, u"Software\\TN47Txn\\New\\Deeper", u"Inner", RRF_RT_REG_DWORD, nullptr, &v, &cb),
      ERROR_SUCCESS);
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(RegSetValueExW(k, u"Late", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_TRANSACTION_NOT_ACTIVE);
  RegCloseKey(k);
  RegCloseKey(sub);
  RegCloseKey(plain);
  CloseHandle(tx);
}

TEST_F(RegistryTransactionTest, RollbackClosedHandleAndDeletedKeyLeaveNothing) {
  HKEY plain = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &plain, nullptr),
            ERROR_SUCCESS);
  Set(plain, u"A", 1);
  RegCloseKey(plain);
  enum End { Rollback, Close, KeyDeleted };
  for (End end : {Rollback, Close, KeyDeleted}) {
    SCOPED_TRACE(end);
    HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &k, tx, nullptr), ERROR_SUCCESS);
    Set(k, u"A", 100);
    if (end == Rollback) {
      EXPECT_TRUE(RollbackTransaction(tx));
      EXPECT_FALSE(CommitTransaction(tx));
    } else if (end == KeyDeleted) {
      ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
      EXPECT_FALSE(CommitTransaction(tx));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_KEY_DELETED));
    }
    RegCloseKey(k);
    CloseHandle(tx);
    DWORD v = 0;
    if (end == KeyDeleted) {
      EXPECT_FALSE(Read(u"A", &v));
    } else {
      ASSERT_TRUE(Read(u"A", &v));
      EXPECT_EQ(v, 1u);
    }
  }
  HANDLE tx = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &k, tx, nullptr),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyTransactedW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k, nullptr, nullptr), ERROR_INVALID_HANDLE);
  CloseHandle(tx);
}

TEST_F(RegistryTransactionTest, ACommitIsOneStoreWriteAndAProcessEndingBeforeItLeavesNothing) {
  // The user's hive and the key exist before the child starts, so the child's only store write is its commit.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // Ending after the first write: the commit is that write, so both values are there.
  EXPECT_EQ(RunChild("commit", "1"), kPlatformStoreEndedExitCode);
  DWORD a = 0, b = 0;
  EXPECT_TRUE(Read(u"A", &a));
  EXPECT_TRUE(Read(u"B", &b));
  EXPECT_EQ(a + b, 3u);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);

  // A process that ends with its transaction open wrote nothing.
  EXPECT_EQ(RunChild("end", nullptr), 0);
  EXPECT_FALSE(Read(u"A", &a));
}

TEST(SystemParametersTest, WorkAreaIsTheScreenAboveTheTaskBar) {
  RECT r{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN) - 40);
  EXPECT_FALSE(SystemParametersInfoW(0x0001, 0, &r, 0));
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
}

}  // namespace
