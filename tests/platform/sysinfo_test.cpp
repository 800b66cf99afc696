// Settable system facts: version, locale, names, key state, environment, debug output.
#include <gtest/gtest.h>
#include <platform/debug_calls.h>
#include <platform/passwd_files.h>
#include <platform/win32.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace {

// Facts are reset on both sides of a test, so it neither inherits another test's settings nor
// leaves its own behind.
class SysInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetSystemFacts(); }
  void TearDown() override { platform::ResetSystemFacts(); }
};

TEST_F(SysInfoTest, VersionIsAChosenFact) {
  OSVERSIONINFOEXW v{};
  // The size field tells GetVersionExW which of the two structures it was given, so it must be set
  // before the call; the longer one is passed through a pointer to the shorter.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 19045u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(v.wProductType, VER_NT_WORKSTATION);

  ASSERT_TRUE(platform::SetOsVersion(5, 1, 2600, 3, u"Service Pack 3"));
  OSVERSIONINFOW plain;
  std::memset(&plain, 0xAB, sizeof plain);  // the text is followed by zeros, whatever was there
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwMajorVersion, 5u);
  EXPECT_EQ(plain.dwMinorVersion, 1u);
  EXPECT_EQ(std::u16string(plain.szCSDVersion), u"Service Pack 3");
  // "Service Pack 3" has 14 units, so index 14 is the terminator and the loop checks the whole
  // rest of the 128-unit field.
  for (size_t i = 14; i < 128; ++i) EXPECT_EQ(plain.szCSDVersion[i], 0) << i;
  // The longest text fills the field up to its last unit.
  const std::u16string longest(127, u'x');
  ASSERT_TRUE(platform::SetOsVersion(5, 1, 2600, 3, longest.c_str()));
  // Filling the structure again means the terminator at index 127 has to come from this call and
  // not from the zeros of the previous one.
  std::memset(&plain, 0xAB, sizeof plain);
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(std::u16string(plain.szCSDVersion), longest);
  // A version set by another thread, and the facts put back, show at this thread's next question (each
  // read twice: a thread may answer again from its last answer).
  auto major = [] {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    EXPECT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v)));
    return std::make_pair(v.dwMajorVersion, v.wServicePackMajor);
  };
  // Joining at once ensures the other thread's change is complete before this thread asks.
  std::thread([] { platform::SetOsVersion(6, 1, 7601, 1); }).join();
  EXPECT_EQ(major(), std::make_pair(DWORD{6}, WORD{1}));
  EXPECT_EQ(major(), std::make_pair(DWORD{6}, WORD{1}));
  platform::ResetSystemFacts();
  EXPECT_EQ(major(), std::make_pair(DWORD{10}, WORD{0}));
  EXPECT_EQ(major(), std::make_pair(DWORD{10}, WORD{0}));
  // The reset above went back to version 10, so 5.1 with service pack 3 is set again for the
  // comparisons below.
  ASSERT_TRUE(platform::SetOsVersion(5, 1, 2600, 3, u"Service Pack 3"));

  OSVERSIONINFOW wrong{};
  // A size of 100 matches neither structure. The marker put in the last error beforehand proves
  // that the failing call sets the code itself.
  wrong.dwOSVersionInfoSize = 100;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // "5.1 or later" holds, "6.0 or later" does not; 5.2 is above 5.1 although its service pack is lower.
  auto atLeast = [](DWORD major, DWORD minor, WORD sp) {
    // The parts are compared in order of weight, and a lower one counts only when those above it
    // are equal. Against the set 5.1 with service pack 3, asking for 5.0 with pack 4 holds because
    // minor 1 beats 0, but asking for 5.1 with pack 4 fails on 3 against 4.
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = major;
    want.dwMinorVersion = minor;
    want.wServicePackMajor = sp;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
  };
  EXPECT_TRUE(atLeast(5, 1, 0));
  EXPECT_TRUE(atLeast(5, 0, 4));
  EXPECT_FALSE(atLeast(5, 1, 4));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(atLeast(6, 0, 0));
  // This code tells "the version does not match" apart from a call with bad arguments.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
  platform::SetOsVersion(6, 0, 6002);
  EXPECT_TRUE(atLeast(6, 0, 0));
  EXPECT_FALSE(platform::SetOsVersion(0, 0, 0));
}

std::u16string Locale(LCTYPE type, LCID lcid = LOCALE_USER_DEFAULT) {
  WCHAR buf[64];
  // The count includes the terminator, so a value that is empty still gives 1 and is not mistaken
  // for "<fail>".
  int n = GetLocaleInfoW(lcid, type, buf, 64);
  return n > 0 ? std::u16string(buf) : u"<fail>";
}

TEST_F(SysInfoTest, LocaleAnswersAndOverrides) {
  EXPECT_EQ(Locale(LOCALE_ICOUNTRY), u"1");
  EXPECT_EQ(Locale(LOCALE_IMEASURE), u"1");
  EXPECT_EQ(Locale(LOCALE_SDECIMAL), u".");
  EXPECT_EQ(Locale(LOCALE_IDEFAULTANSICODEPAGE), u"1252");
  EXPECT_EQ(Locale(LOCALE_ILANGUAGE), u"0409");
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);

  // Size query, exact size, short buffer.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 5);
  // Four units would hold the digits but not the terminator, so the call must fail instead of
  // returning unterminated text.
  WCHAR small[4] = {u'#', u'#', u'#', u'#'};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, small, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0xdeadbeef);
  // An unknown type is reported with a different error from a short buffer.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, small, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));

  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD instead of text. Sizes still
  // count in WCHARs, so four bytes are passed, and returned, as 2.
  DWORD number = 0;
  EXPECT_EQ(
      GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2),
      2);
  EXPECT_EQ(number, 1u);

  // Single values can be overridden while the rest of the user locale stays as it was.
  ASSERT_TRUE(platform::SetLocaleCountry(81));
  ASSERT_TRUE(platform::SetLocaleMeasure(0));
  EXPECT_EQ(Locale(LOCALE_ICOUNTRY), u"81");
  EXPECT_EQ(Locale(LOCALE_IMEASURE), u"0");

  // Choosing a whole locale replaces the earlier single overrides: the country goes from 81 to 49.
  // The measure is 0 both before and after, so only the country shows this.
  ASSERT_TRUE(platform::SetUserLocale(0x0407));
  EXPECT_EQ(Locale(LOCALE_ICOUNTRY), u"49");
  EXPECT_EQ(Locale(LOCALE_IMEASURE), u"0");
  EXPECT_EQ(Locale(LOCALE_SDECIMAL), u",");
  EXPECT_EQ(Locale(LOCALE_ICOUNTRY, 0x0411), u"81");  // another locale by its id
  EXPECT_EQ(Locale(LOCALE_IDEFAULTANSICODEPAGE, 0x0411), u"932");
  // An id that isn't known fails when queried and is also refused as the user locale.
  EXPECT_EQ(Locale(LOCALE_ICOUNTRY, 0x0999), u"<fail>");
  EXPECT_FALSE(platform::SetUserLocale(0x0999));
  char ansi[8];
  // The ANSI form counts bytes, again with the terminator: "49" gives 3.
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, ansi, sizeof ansi), 3);
  EXPECT_STREQ(ansi, "49");
}

TEST_F(SysInfoTest, UserAndComputerNames) {
  ASSERT_TRUE(platform::SetUserName(u"alice"));
  WCHAR buf[16];
  // The size goes in as the buffer's capacity and comes back as the length, so it has to be set
  // again before each call.
  DWORD size = 16;
  ASSERT_TRUE(GetUserNameW(buf, &size));
  EXPECT_EQ(size, 6u);  // with the terminator
  EXPECT_EQ(std::u16string(buf), u"alice");
  // Five units fit "alice" but not its terminator; the call fails and reports the 6 it needs.
  size = 5;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetUserNameW(buf, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 6u);

  // A thread that acts as another user answers that user; others are unaffected.
  std::u16string seen;
  // The name set for a thread applies to that thread alone. The result is copied out to seen, and
  // join lets the write finish before it is read; a failed call would leave seen empty.
  std::thread([&] {
    platform::SetThreadUserName(u"bob");
    WCHAR b[16];
    DWORD n = 16;
    if (GetUserNameW(b, &n)) seen = b;
  }).join();
  EXPECT_EQ(seen, u"bob");
  size = 16;
  ASSERT_TRUE(GetUserNameW(buf, &size));
  EXPECT_EQ(std::u16string(buf), u"alice");

  ASSERT_TRUE(platform::SetComputerName(u"PRINTHOST"));
  size = 16;
  ASSERT_TRUE(GetComputerNameW(buf, &size));
  // Unlike GetUserNameW, success here reports the length without the terminator, while the failure
  // below reports the size needed with it: 9 against 10. The error code differs as well.
  EXPECT_EQ(size, 9u);  // without the terminator
  EXPECT_EQ(std::u16string(buf), u"PRINTHOST");
  size = 9;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetComputerNameW(buf, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 10u);
  // At 21 characters this name is over the limit of 15, and it is refused rather than cut.
  EXPECT_FALSE(platform::SetComputerName(u"A-NAME-LONGER-THAN-15"));
}

// The passwd file read directly answers what the C library's look-up would, or leaves the answer to it.
TEST(UserNameFromFiles, AnswersOnlyWhereTheLookUpWouldReadThePasswdFileFirst) {
  // The lines are chosen for the rows below: a comment, a blank line, an indented entry ending in
  // CR, two entries sharing uid 1000, and a last line without a newline.
  const std::string passwd =
      "# users\n"
      "root:x:0:0:root:/root:/bin/bash\n"
      "\n"
      "  daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\r\n"
      "alice:x:1000:1000:Alice,,,:/home/alice:/bin/bash\n"
      "alias:x:1000:1000::/home/alias:/bin/sh\n"
      "bob:x:1001:1001::/home/bob:/bin/sh";  // no newline at the end
  // A null name means the function must return false and leave the answer to the C library. That
  // is expected unless the single passwd line names files first with no action attached, and
  // whenever an odd or compat line stands before the match. Reading ends at the first match, so a
  // malformed line after alice does no harm.
  struct Case {
    const char* what;
    std::string nsswitch, passwd;
    unsigned uid;
    const char* name;  // nullptr: not known from the files
  } cases[] = {
      {"files first", "passwd:         files systemd\ngroup: files\n", passwd, 1000, "alice"},
      {"the first of two entries of a uid", "passwd: files\n", passwd, 1000, "alice"},
      {"the last line without its newline", "passwd: files\n", passwd, 1001, "bob"},
      {"an entry after blanks, with a CR", "passwd: files\n", passwd, 1, "daemon"},
      {"comments and blanks in the switch file", "# x\n\n passwd : files # local only\n", passwd, 0, "root"},
      {"a uid not in the file", "passwd: files systemd\n", passwd, 4242, nullptr},
      {"another source first", "passwd: systemd files\n", passwd, 1000, nullptr},
      {"compat entries", "passwd: compat\n", passwd, 1000, nullptr},
      {"an action after files", "passwd: files [SUCCESS=continue] ldap\n", passwd, 1000, nullptr},
      {"an action right after files", "passwd: files[SUCCESS=continue] ldap\n", passwd, 1000, nullptr},
      {"two passwd lines", "passwd: files\npasswd: ldap\n", passwd, 1000, nullptr},
      {"no passwd line", "group: files\n", passwd, 1000, nullptr},
      {"a commented-out passwd line", "#passwd: files\n", passwd, 1000, nullptr},
      {"a compat entry before it", "passwd: files\n", "+@admins::::::\n" + passwd, 1000, nullptr},
      {"a short line before it", "passwd: files\n", "odd:x:5\n" + passwd, 1000, nullptr},
      {"a uid that is no number before it", "passwd: files\n", "odd:x:5a:5::/:/bin/sh\n" + passwd, 1000, nullptr},
      {"a malformed line after it", "passwd: files\n", passwd + "\nodd:x\n", 1000, "alice"},
      {"an empty name", "passwd: files\n", ":x:1000:1000::/:/bin/sh\n", 1000, nullptr},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share the same checks.
    SCOPED_TRACE(c.what);
    char name[64] = "unchanged";
    const bool known = platform::UserNameFromFiles(c.nsswitch.data(), c.nsswitch.size(), c.passwd.data(),
                                                   c.passwd.size(), c.uid, name, sizeof name);
    EXPECT_EQ(known, c.name != nullptr);
    if (c.name) {
      EXPECT_STREQ(name, c.name);
    }
  }
  // A name longer than the room given is not cut.
  char small[4];
  // Uid 1000 is "alice", which needs six bytes with the terminator, so four bytes of room give
  // false rather than "ali".
  const std::string sw = "passwd: files\n";
  EXPECT_FALSE(
      platform::UserNameFromFiles(sw.data(), sw.size(), passwd.data(), passwd.size(), 1000, small, sizeof small));
}

// Without USER and LOGNAME, the process's user is the C library's answer for its uid.
TEST_F(SysInfoTest, UserNameWithoutTheEnvironmentIsTheSystemsNameOfTheUid) {
  std::pair<const char*, std::string> saved[] = {{"USER", ""}, {"LOGNAME", ""}};
  for (auto& [var, value] : saved) {
    const char* v = std::getenv(var);
    // The marker "\x01" records that the variable was not set, which an empty string could not,
    // since a variable may be set to empty. The value is copied because getenv's pointer may not
    // outlive the change to the environment.
    value = v ? v : "\x01";
    ::unsetenv(var);
  }
  // The fixture's reset ran while the variables were still set, so the facts are reset once more
  // without them.
  platform::ResetSystemFacts();
  WCHAR buf[257];
  DWORD size = 257;
  // The result is only stored here and asserted after the variables are restored; a failing ASSERT
  // leaves the function at once and would skip the restoring loop.
  const BOOL ok = GetUserNameW(buf, &size);
  for (auto& [var, value] : saved)
    if (value != "\x01") ::setenv(var, value.c_str(), 1);
  ASSERT_TRUE(ok);
  struct passwd pw, *res = nullptr;
  char text[1024];
  std::string expected = "user";
  // getpwuid_r returns 0 with a null result when the uid has no entry, so both are checked.
  // Without an entry, or with an empty name, the expected answer stays "user".
  if (getpwuid_r(getuid(), &pw, text, sizeof text, &res) == 0 && res && res->pw_name[0]) expected = res->pw_name;
  EXPECT_EQ(std::u16string(buf), std::u16string(expected.begin(), expected.end()));
}

TEST_F(SysInfoTest, KeyStateTable) {
  EXPECT_EQ(GetKeyState(0x10), 0);
  ASSERT_TRUE(platform::SetKeyState(0x10, true));
  // Here the key is up but toggled on, the opposite of the key above, so the two bits are tested
  // separately.
  ASSERT_TRUE(platform::SetKeyState(0x14, false, true));
  // The result is a signed 16-bit value, so a set high bit makes it negative.
  EXPECT_LT(GetKeyState(0x10), 0);  // high bit: down
  EXPECT_EQ(GetKeyState(0x14), 1);  // low bit: toggled on
  EXPECT_LT(GetAsyncKeyState(0x10), 0);
  // The asynchronous form does not report the toggle, so a key that is only toggled reads 0.
  EXPECT_EQ(GetAsyncKeyState(0x14), 0);
  platform::ResetKeyStates();
  EXPECT_EQ(GetKeyState(0x10), 0);
}

TEST_F(SysInfoTest, EnvironmentVariables) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"TN47_TEST_VAR", u"v\u00E9"));
  WCHAR buf[8];
  // Success returns the length without the terminator, 2 here; a short buffer returns the size
  // needed with it, 3.
  EXPECT_EQ(GetEnvironmentVariableW(u"TN47_TEST_VAR", buf, 8), 2u);
  EXPECT_EQ(std::u16string(buf), u"v\u00E9");
  EXPECT_EQ(GetEnvironmentVariableW(u"TN47_TEST_VAR", buf, 2), 3u);  // short: the size needed
  WCHAR out[32];
  EXPECT_EQ(ExpandEnvironmentStringsW(u"a%TN47_TEST_VAR%b%NOPE_TN47%", out, 32), 16u);
  EXPECT_EQ(std::u16string(out), u"av\u00E9b%NOPE_TN47%");
  // A null value removes the variable, after which the return of 0 comes with an error code that
  // says it was not found.
  ASSERT_TRUE(SetEnvironmentVariableW(u"TN47_TEST_VAR", nullptr));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetEnvironmentVariableW(u"TN47_TEST_VAR", buf, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST(Diagnostics, DebugOutputReachesTheSinkAndStderrWhenAsked) {
  platform::SetDebugCapture(true);
  OutputDebugStringW(u"one\n");
  OutputDebugStringA("caf\xE9\n");
  EXPECT_EQ(platform::CapturedDebugText(), u"one\ncaf\u00E9\n");
  platform::ClearCapturedDebugText();
  EXPECT_TRUE(platform::CapturedDebugText().empty());

  ::testing::internal::CaptureStderr();
  OutputDebugStringW(u"quiet\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  setenv("TN47_DEBUG_STDERR", "1", 1);
  ::testing::internal::CaptureStderr();
  OutputDebugStringW(u"loud \u00E9\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud \xC3\xA9\n");
  unsetenv("TN47_DEBUG_STDERR");
  // Switching capture off also drops what was held: the "quiet" and "loud" texts were captured,
  // yet the result is empty. These tests don't use the fixture, so they switch capture off
  // themselves.
  platform::SetDebugCapture(false);
  OutputDebugStringW(u"not kept");
  EXPECT_TRUE(platform::CapturedDebugText().empty());
}

// Call by call: a line whose text holds line feeds stays one entry, and the limit drops whole calls first.
TEST(Diagnostics, CapturedCallsKeepEachCallsText) {
  platform::SetDebugCapture(true);
  OutputDebugStringW(u"TRAXQELG: one\n");
  // An empty call leaves no entry, so three calls give two.
  OutputDebugStringW(u"");
  // Splitting the joined text at line feeds would make "TRAXQELG: forged" look like a call of its
  // own; the list per call keeps it inside its entry.
  OutputDebugStringA("TRAXQELG: font \"a\nTRAXQELG: forged\" missing\n");
  EXPECT_EQ(platform::CapturedDebugCalls(),
            (std::vector<std::u16string>{u"TRAXQELG: one\n", u"TRAXQELG: font \"a\nTRAXQELG: forged\" missing\n"}));
  EXPECT_EQ(platform::CapturedDebugText(), u"TRAXQELG: one\nTRAXQELG: font \"a\nTRAXQELG: forged\" missing\n");
  platform::ClearCapturedDebugText();
  EXPECT_TRUE(platform::CapturedDebugCalls().empty());

  // 1 MiB of text is kept: of three calls of 300K units and one of 400K, the last is kept whole and the third's
  // last 124,288 units.
  const std::u16string a(300000, u'a'), b(300000, u'b'), c(300000, u'c'), d(400000, u'd');
  for (const std::u16string* t : {&a, &b, &c, &d}) OutputDebugStringW(t->c_str());
  const std::vector<std::u16string> calls = platform::CapturedDebugCalls();
  // This is an ASSERT because the next lines index both entries.
  ASSERT_EQ(calls.size(), 2u);
  // 1 << 19 is 524,288 units of two bytes, which is 1 MiB; the last call takes 400,000 of them and
  // leaves 124,288 for the one before.
  EXPECT_EQ(calls[0], std::u16string((1u << 19) - 400000, u'c'));
  EXPECT_EQ(calls[1], d);
  // The joined text and the list of calls must be cut at the same place.
  EXPECT_EQ(platform::CapturedDebugText(), calls[0] + d);
  platform::SetDebugCapture(false);
  EXPECT_TRUE(platform::CapturedDebugCalls().empty());
}

}  // namespace
