// tn47host as a command-line filter: - for standard input and output, --version, every command's --help, and a
// short hint for a command it does not know.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

class TnHostCli : public tn47hosttest::ToolSessionTest {
 protected:
  std::string Tool() const { return (tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host").string(); }
  // The job's bytes without the value of its job id line, which names the moment it was made.
  static std::string WithoutJobId(std::string job) {
    const size_t at = job.find("@PJL SET DRIVERJOBID=");
    if (at != std::string::npos) job.erase(at, job.find('\r', at) - at);
    return job;
  }
};

TEST_F(TnHostCli, DashIsStandardInputForTheDocumentAndStandardOutputForTheJob) {
  std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Title: (Report)\n%%Pages: 1\n%%EndComments\n"
                                    "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%EOF\n";
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  ASSERT_EQ(Run("print in.ps -o file.prn", &out), 0) << out;
  const std::string filed = WithoutJobId(tn47test::ReadText(tmp() / "file.prn"));
  ASSERT_NE(filed.find("%!PS"), std::string::npos);
  const std::string driver = " --driver-dir '" + tn47test::DriverDir().string() + "'";
  struct Case {
    const char* shell;  // {tool} and {driver} filled in
    const char* job;    // where the job lands
  } cases[] = {
      {"cat in.ps | {tool} print - -o piped.prn{driver} 2>err.txt", "piped.prn"},
      {"{tool} print in.ps -o -{driver} >stdout.prn 2>err.txt", "stdout.prn"},
      {"cat in.ps | {tool} print - -o -{driver} 2>err.txt | cat >both.prn", "both.prn"},
      {"{tool} print -o - -O copies=1 -{driver} <in.ps >options.prn 2>err.txt", "options.prn"},
  };
  for (const Case& c : cases) {
    std::string cmd = c.shell;
    cmd.replace(cmd.find("{tool}"), 6, "'" + Tool() + "'");
    cmd.replace(cmd.find("{driver}"), 8, driver);
    ASSERT_EQ(std::system(("cd '" + tmp().string() + "' && " + cmd).c_str()), 0)
        << cmd << "\n"
        << tn47test::ReadText(tmp() / "err.txt");
    // Only the job goes to standard output; what was written is then said on standard error.
    EXPECT_EQ(WithoutJobId(tn47test::ReadText(tmp() / c.job)), filed) << cmd;
    if (cmd.find(" -o -") != std::string::npos) {
      EXPECT_NE(tn47test::ReadText(tmp() / "err.txt").find("wrote the job to standard output (1 pages"),
                std::string::npos)
          << cmd;
    }
  }
  // The document from standard input is named so, and is the job's document name without a title.
  std::ofstream(tmp() / "untitled.ps") << "%!PS\n%%Page: 1 1\n72 72 100 100 rectfill showpage\n";
  std::ofstream(tmp() / "text.txt") << "not PostScript\n";
  ASSERT_NE(
      std::system(("cd '" + tmp().string() + "' && '" + Tool() + "' print - -o x.prn" + driver + " <text.txt 2>err.txt")
                      .c_str()),
      0);
  EXPECT_NE(tn47test::ReadText(tmp() / "err.txt").find("standard input: "), std::string::npos)
      << tn47test::ReadText(tmp() / "err.txt");
}

TEST_F(TnHostCli, EveryCommandHasHelpThatListsItsOptions) {
  std::string out;
  ASSERT_EQ(Run("--help", &out), 0) << out;
  // "  NAME USAGE" lines of the command list.
  std::vector<std::string> commands;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ' && line[2] != '-')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  ASSERT_GE(commands.size(), 12u) << out;
  for (const char* action : {"settings show", "settings set", "settings export", "settings reset"})
    commands.push_back(action);
  for (const std::string& c : commands) {
    std::string help;
    EXPECT_EQ(Run(c + " --help", &help), 0) << c << "\n" << help;
    EXPECT_EQ(help.rfind("usage: tn47host " + c + " ", 0), 0u) << help;
    EXPECT_NE(help.find("\n  --driver-dir DIR "), std::string::npos) << help;
    EXPECT_NE(help.find("\n  TN47_DRIVER_DIR "), std::string::npos) << help;
    EXPECT_NE(help.find("\n  TN47_SYSTEM_DB "), std::string::npos) << help;
  }
  // The manual page names every command in a heading of its own, and groff reads it without a warning.
  const std::filesystem::path manual = tn47test::SourceDir() / "tools/tn47host/tn47host.1";
  const std::string page = tn47test::ReadText(manual);
  for (const std::string& c : commands)
    EXPECT_NE(page.find("\n.SS " + c.substr(0, c.find(' '))), std::string::npos) << c;
  if (std::system("command -v groff >/dev/null 2>&1") == 0) {
    const std::string warnings = (tmp() / "groff.txt").string();
    EXPECT_EQ(std::system(("groff -man -ww -z -Tutf8 '" + manual.string() + "' 2>'" + warnings + "'").c_str()), 0);
    EXPECT_EQ(tn47test::ReadText(warnings), "");
  }
  // Each option of a usage line is one line of the help, with what it does.
  std::string help;
  ASSERT_EQ(Run("print --help", &help), 0) << help;
  for (const char* line : {"\n  -o JOB.prn ", "\n  -O|--option FEATURE=CHOICE... ", "\n  --set KEY=VALUE... ",
                           "\n  --printer NAME ", "\n  --secure-password-fd N "})
    EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
  help.clear();
  ASSERT_EQ(Run("printer -h", &help), 0) << help;
  EXPECT_NE(help.find("\n  --address HOST "), std::string::npos) << help;
  EXPECT_NE(help.find("\n  --usb PORT "), std::string::npos) << help;
  // --help asks for help whatever else is given: nothing is printed or stored.
  help.clear();
  EXPECT_EQ(Run("print no-such.ps -o job.prn --help", &help), 0) << help;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));
}

TEST_F(TnHostCli, VersionAndUnknownCommands) {
  std::string out;
  ASSERT_EQ(Run("--version", &out), 0) << out;
  EXPECT_EQ(out.rfind("tn47host ", 0), 0u) << out;
  EXPECT_NE(out.find("driver folder: " + tn47test::DriverDir().string()), std::string::npos) << out;
  struct Case {
    const char* command;
    const char* hint;
  } cases[] = {
      {"prnt", "tn47host: unknown command \"prnt\"; did you mean print? (tn47host --help lists the commands)\n"},
      {"option", "did you mean options"},
      {"frobnicate", "tn47host: unknown command \"frobnicate\" (tn47host --help lists the commands)\n"},
  };
  for (const Case& c : cases) {
    out.clear();
    EXPECT_EQ(tn47hosttest::RunTn47host(c.command, &out, tmp()), 2) << c.command;
    EXPECT_NE(out.find(c.hint), std::string::npos) << out;
    // A hint, not the whole list of commands.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

}  // namespace
