// CreateProcessW: the program named by the application name or taken from the command line, the arguments
// split by the platform's rules, waitable handles with the child's exit code, and the errors of a missing
// program, a folder and a program that may not run.
#include <gtest/gtest.h>
#include <platform/processes.h>
#include <platform/win32.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Started {
  BOOL ok = FALSE;
  DWORD error = 0;
  DWORD exitCode = 0;
};

// Starts a program, waits for it and closes both handles.
Started Start(const std::u16string* application, std::u16string commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  Started s;
  SetLastError(0xdeadbeef);
  s.ok = CreateProcessW(application ? reinterpret_cast<LPCWSTR>(application->c_str()) : nullptr,
                        commandLine.empty() ? nullptr : reinterpret_cast<LPWSTR>(commandLine.data()), nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &info);
  s.error = GetLastError();
  if (!s.ok) return s;
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &s.exitCode));
  EXPECT_NE(GetProcessId(info.hProcess), 0u);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_FALSE(CloseHandle(info.hProcess)) << "closed once";
  return s;
}

std::u16string U(const fs::path& p) { return platform::Utf8ToWide(p.string()); }

TEST(Processes, CommandLineSplitsByThePlatformsRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"\"C:\\Program Files\\x.exe\" -p", {u"C:\\Program Files\\x.exe", u"-p"}},
      {u"a\\\\\\\"b", {u"a\\\"b"}},            // 2n+1 backslashes: n and a literal quote
      {u"a\\\\\"b c\"", {u"a\\b c"}},          // 2n backslashes: n, and the quote groups
      {u"C:\\dir\\ x", {u"C:\\dir\\", u"x"}},  // backslashes before anything else stay
      {u"\"a\"\"b\"", {u"a\"b"}},
      {u"  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << platform::WideToUtf8(c.line);
}

TEST(Processes, StartsTheProgramAndReportsItsExitCode) {
  const std::u16string sh = u"/bin/sh";
  EXPECT_EQ(Start(&sh, u"sh -c \"exit 3\"").exitCode, 3u);
  EXPECT_EQ(Start(nullptr, u"/bin/sh -c \"exit 4\"").exitCode, 4u) << "the program from the command line";
}

TEST(Processes, WithoutApplicationNameAnUnquotedPathWithBlanksStartsItsFirstWords) {
  tn47test::TempDir dir;
  fs::create_directories(dir.path() / "my prog");
  fs::copy_file("/bin/false", dir.path() / "my prog" / "run");
  fs::copy_file("/bin/true", dir.path() / "my.exe");
  const std::u16string program = U(dir.path() / "my prog" / "run");
  EXPECT_EQ(Start(nullptr, program).exitCode, 0u) << "\"my.exe\" was started";
  EXPECT_EQ(Start(nullptr, u"\"" + program + u"\"").exitCode, 1u);
  EXPECT_EQ(Start(&program, u"\"" + program + u"\"").exitCode, 1u);
}

TEST(Processes, RefusesWhatIsNoProgram) {
  tn47test::TempDir dir;
  fs::create_directories(dir.path() / "folder");
  { std::ofstream(dir.path() / "text") << "not a program\n"; }
  const std::u16string missing = U(dir.path() / "missing"), folder = U(dir.path() / "folder"),
                       text = U(dir.path() / "text");
  struct Case {
    const std::u16string* application;
    DWORD error;
  } cases[] = {{&missing, ERROR_FILE_NOT_FOUND}, {&folder, ERROR_ACCESS_DENIED}, {&text, ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    const Started s = Start(c.application, u"x");
    EXPECT_FALSE(s.ok) << platform::WideToUtf8(*c.application);
    EXPECT_EQ(s.error, c.error) << platform::WideToUtf8(*c.application);
  }
  EXPECT_EQ(Start(nullptr, u"").error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
