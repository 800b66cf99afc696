// Identity: the process token, per-thread impersonation, the printer-client token dance, and SIDs.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

namespace {

// SID text of a token's user, or "" when the token can't be read.
std::u16string TokenSid(HANDLE token) {
  // The first call passes no buffer, so it has to fail and report the size in len. The odd
  // last-error value set before it makes sure the code read back was set by this call and isn't
  // left over from an earlier one.
  DWORD len = 0;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(len);
  if (!GetTokenInformation(token, TokenUser, buf.data(), len, &len)) return {};
  // The SID lies inside buf, behind the TOKEN_USER header, so sid is valid only while buf lives.
  // The length check below relies on the same layout: header plus SID is exactly the size
  // reported.
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  EXPECT_TRUE(IsValidSid(sid));
  EXPECT_EQ(GetLengthSid(sid) + sizeof(TOKEN_USER), len);
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::u16string s(text);
  LocalFree(text);
  return s;
}

// The value -2 is the pseudo-handle of the calling thread, so the answer depends on which thread
// calls this. A thread without a token gives an empty string, which the tests read as "not
// impersonating".
std::u16string ThreadSid() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(reinterpret_cast<HANDLE>(-2), TOKEN_QUERY, TRUE, &token)) return {};
  std::u16string s = TokenSid(token);
  CloseHandle(token);
  return s;
}

// Uses -1, the pseudo-handle of the current process. Impersonation doesn't change the answer: the
// worker thread below still gets the process user here while it runs as bob.
std::u16string ProcessSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(reinterpret_cast<HANDLE>(-1), TOKEN_QUERY, &token)) return {};
  std::u16string s = TokenSid(token);
  CloseHandle(token);
  return s;
}

// The last argument counts characters, not bytes. The buffer starts zeroed, so a call that fails
// without writing gives an empty string along with the failed expectation.
std::u16string UserSid(const char16_t* user) {
  WCHAR sid[96] = {};
  EXPECT_TRUE(PlatformStoreGetUserSid(user, sid, 96));
  return sid;
}

// Adds a second user, bob, to each fresh store. His SID argument is null, so tests ask for it with
// UserSid instead of spelling it out.
class SecurityTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, FALSE));
  }
};

TEST_F(SecurityTest, FreshStoreHasAProcessUserAndNoThreadToken) {
  std::u16string me = ProcessSid();
  // A search that may only match at position 0 is a starts-with test. The rest of the SID isn't
  // pinned down.
  EXPECT_EQ(me.rfind(u"S-1-5-21-", 0), 0u) << std::string(me.begin(), me.end());
  HANDLE token = reinterpret_cast<HANDLE>(1);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenThreadToken(reinterpret_cast<HANDLE>(-2), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));

  // The account behind the SID has a name.
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(me.c_str(), &sid));
  WCHAR name[64], domain[64];
  DWORD cchName = 64, cchDomain = 64;
  SID_NAME_USE use;
  ASSERT_TRUE(LookupAccountSidW(nullptr, sid, name, &cchName, domain, &cchDomain, &use));
  // On success the count no longer includes the terminator, so it equals the length of the string.
  EXPECT_EQ(cchName, std::u16string(name).size());
  EXPECT_EQ(use, SidTypeUser);
  EXPECT_EQ(UserSid(name), me);
  LocalFree(sid);
}

// The driver opens HKEY_USERS\<thread SID> itself because HKEY_CURRENT_USER stays the process user's.
TEST_F(SecurityTest, ImpersonatingThreadSeesItsUserWhileCurrentUserStaysTheProcesses) {
  // Both SIDs are read on the main thread before the worker starts, and they must differ or the
  // comparisons below would prove nothing.
  const std::u16string me = ProcessSid(), bob = UserSid(u"bob");
  ASSERT_NE(me, bob);
  std::u16string seenOnWorker, seenOnWorkerAfter;
  std::thread worker([&] {
    // An ASSERT inside the lambda leaves only the lambda. The main thread carries on and reports
    // the strings the worker didn't fill as mismatches.
    ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
    seenOnWorker = ThreadSid();
    WCHAR name[64];
    DWORD cch = 64;
    ASSERT_TRUE(GetUserNameW(name, &cch));
    EXPECT_EQ(std::u16string(name), u"bob");
    EXPECT_EQ(ProcessSid(), me);
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    DWORD v = 1;
    ASSERT_EQ(RegSetValueExW(k, u"WrittenWhileImpersonating", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_TRUE(RevertToSelf());
    seenOnWorkerAfter = ThreadSid();
  });
  // The join must come before the captured strings are read, because the worker writes them
  // without a lock.
  worker.join();
  EXPECT_EQ(seenOnWorker, bob);
  EXPECT_EQ(seenOnWorkerAfter, u"");
  EXPECT_EQ(ThreadSid(), u"");  // the main thread never impersonated

  DWORD v = 0, cb = 4;
  EXPECT_EQ(RegGetValueW(HKEY_USERS, (me + u"\\Software\\TN47").c_str(), u"WrittenWhileImpersonating", RRF_RT_REG_DWORD,
                         nullptr, &v, &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(RegGetValueW(HKEY_USERS, (bob + u"\\Software\\TN47").c_str(), u"WrittenWhileImpersonating",
                         RRF_RT_REG_DWORD, nullptr, &v, &cb),
            ERROR_FILE_NOT_FOUND);
}

// The token handle belongs to the process, not to the thread that opened it, so it still works
// after that thread has ended. The main thread can then become bob, and it has to close the handle
// itself.
TEST_F(SecurityTest, ImpersonateLoggedOnUserTakesAnotherThreadsToken) {
  HANDLE bobToken = nullptr;
  std::thread([&] {
    PlatformStoreSetThreadUser(u"bob");
    ASSERT_TRUE(OpenThreadToken(reinterpret_cast<HANDLE>(-2), TOKEN_QUERY | TOKEN_IMPERSONATE, TRUE, &bobToken));
  }).join();
  ASSERT_TRUE(ImpersonateLoggedOnUser(bobToken));
  EXPECT_EQ(ThreadSid(), UserSid(u"bob"));
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(ThreadSid(), u"");
  EXPECT_TRUE(CloseHandle(bobToken));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ImpersonateLoggedOnUser(bobToken));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SecurityTest, PrinterSelfAndClientRestoreWhatWasThere) {
  // The second round starts with no impersonation. RevertToPrinterSelf must still return a handle
  // then, and handing it back must leave the thread without a token, so before is empty in that
  // round.
  for (bool impersonating : {true, false}) {
    SCOPED_TRACE(impersonating);
    if (impersonating) {
      ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
    }
    const std::u16string before = ThreadSid();
    HANDLE client = RevertToPrinterSelf();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(ThreadSid(), u"");  // the spooler's own identity: no impersonation
    ASSERT_TRUE(ImpersonatePrinterClient(client));
    EXPECT_EQ(ThreadSid(), before);
    // ImpersonatePrinterClient closed the token.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseHandle(client));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    RevertToSelf();
  }
}

// The arranged error hits thread and process token opens alike, but only on the calling thread.
// Passing 0 lifts it, and bob's impersonation is still in place afterwards.
TEST_F(SecurityTest, TokenOpenFailureCanBeArrangedForOneThread) {
  PlatformStoreSetThreadUser(u"bob");
  PlatformStoreSetTokenOpenFailure(ERROR_ACCESS_DENIED);
  HANDLE token = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenThreadToken(reinterpret_cast<HANDLE>(-2), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(-1), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  std::u16string other;
  std::thread([&] { other = ProcessSid(); }).join();  // other threads are not affected
  EXPECT_FALSE(other.empty());
  PlatformStoreSetTokenOpenFailure(0);
  EXPECT_EQ(ThreadSid(), UserSid(u"bob"));
  RevertToSelf();
}

// In binary a SID is a revision byte, a count of sub-authorities, a six-byte big-endian authority
// and then little-endian 32-bit sub-authorities. So 1001 (0x3e9) ends as e9 3 0 0, and the length
// is 8 + 4 * count: 28 bytes for five, 68 for fifteen.
TEST_F(SecurityTest, SidTextAndBinaryRoundTrip) {
  struct Case {
    const char16_t* text;
    std::vector<BYTE> binary;
  } cases[] = {
      {u"S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {u"S-1-5-18", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}},
      {u"S-1-0-0", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // the largest authority (six bytes)
      {u"S-1-281474976710655-7", {1, 1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 7, 0, 0, 0}},
      {u"S-1-5-21-1-2-4294967295-1001",
       {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xe9, 3, 0, 0}},
      // the most sub-authorities a SID holds
      {u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
       {1, 15, 0, 0, 0, 0, 0, 5, 1, 0, 0,  0, 2, 0, 0,  0, 3, 0, 0,  0, 4, 0, 0,  0, 5, 0, 0,  0, 6, 0, 0,  0, 7, 0,
        0, 0,  8, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0, 14, 0, 0, 0, 15, 0, 0, 0}},
  };
  for (auto& c : cases) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(c.text, &sid));
    ASSERT_EQ(GetLengthSid(sid), c.binary.size());
    EXPECT_EQ(std::memcmp(sid, c.binary.data(), c.binary.size()), 0);
    LPWSTR back = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(sid, &back));
    EXPECT_EQ(std::u16string(back), c.text);
    LocalFree(back);
    LocalFree(sid);
  }
  // Each text breaks one rule, such as a missing part, another revision, a wrong letter or
  // trailing text. 4294967296 is one more than 32 bits hold, and the last text has sixteen
  // sub-authorities where fifteen is the limit.
  for (const char16_t* bad : {u"", u"S-1", u"S-1-5-", u"S-2-5-18", u"X-1-5-18", u"S-1-5-18x", u"S-1-5-4294967296",
                              u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
    PSID sid = nullptr;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ConvertStringSidToSidW(bad, &sid)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
  }
}

TEST_F(SecurityTest, UsersAreUniqueAndKnownByName) {
  // Names are compared without regard to case, so BOB collides with the bob that SetUp added.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PlatformStoreAddUser(u"BOB", nullptr, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(PlatformStoreAddUser(u"dave", u"S-1-5-21-7-8-9-2000", FALSE));
  EXPECT_EQ(UserSid(u"dave"), u"S-1-5-21-7-8-9-2000");
  EXPECT_FALSE(PlatformStoreSetThreadUser(u"nobody"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
  // A new user's hive is there for HKEY_USERS\<SID> paths.
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_USERS, u"S-1-5-21-7-8-9-2000\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

}  // namespace
