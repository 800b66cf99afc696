// tn47host device query against a private snmpd on 127.0.0.74:161.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "snmpd_agent.h"
#include "test_support.h"

namespace {

// Runs the tn47host tool as a child process and judges it by its exit code and printed text. Tool
// builds the command line, collects the output and returns both in a ToolRun, which both tests
// inspect. The first test starts its own snmpd agent and repeats the query until it succeeds; the
// second asks where no device answers.
struct ToolRun {
  // Stays -1 when the process could not be started, and is -1 as well when it ended by a signal,
  // so neither looks like an exit code of the tool.
  int exit = -1;
  std::string out;
};

ToolRun Tool(const std::string& args) {
  // The arguments are split by the shell, and 2>&1 merges error messages into the text the tests
  // search.
  std::string cmd = (tn47test::DriverDir().parent_path() / "tools" / "tn47host" / "tn47host").string() +
                    " device query --driver-dir " + tn47test::DriverDir().string() + " " + args + " 2>&1";
  ToolRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it.
  int status = ::pclose(p);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(DeviceQueryTool, ReportsWhatTheDeviceHolds) {
  if (!snmpdtest::SnmpdInstalled()) GTEST_SKIP() << "snmpd is not installed";
  snmpdtest::Agent agent("127.0.0.74", snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                         snmpdtest::DevicePrivateTables());
  ToolRun r;
  for (int i = 0; i < 50; ++i) {  // until the agent listens
    r = Tool("--address 127.0.0.74");
    if (r.exit == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(r.exit, 0) << r.out << agent.log();
  for (const char* line :
       {"  OpMemory = 512MB\n", "  OpHDD = EnaOpHDD\n", "  OpDuplex = EnaOpDuplex\n",
        "Trays\n  OpInTray2 = EnaOpInTray2\n", "  OpInTray5 = DisOpInTray5\n", "  Consumable2: 25%\n",
        "  Consumable11: full\n", "  Company Letterhead (form Letterhead, OvlForm_HDD)\n",
        "  Invoice form (form Invoice, OvlForm_MemoryCard1)\n",
        "  list 1: sRGB Profile (srgb.icc, internalROM, Prof_RGB)\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

  // The agent has already answered by now, so silence here comes from the community and not from a
  // slow start.
  ToolRun wrong = Tool("--address 127.0.0.74 --community public");
  EXPECT_EQ(wrong.exit, 1);
  EXPECT_NE(wrong.out.find("tn47host device query: no answer from 127.0.0.74 within 2 s"), std::string::npos)
      << wrong.out;
}

// Without a device to ask, the failure is said in words.
TEST(DeviceQueryTool, NoDeviceIsAClearError) {
  struct Case {
    const char* address;
    const char* words;
  } cases[] = {
      {"127.0.0.75", "tn47host device query: no answer from 127.0.0.75 within 2 s"},  // nobody listens there
      {"no-such-printer.invalid", "tn47host device query: name not found: no-such-printer.invalid"},
  };
  // The .invalid domain is reserved and does not resolve, so that case fails at name lookup,
  // before any query is sent.
  for (const auto& c : cases) {
    ToolRun r = Tool(std::string("--address ") + c.address);
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
  }
  // A missing address is a usage error with its own exit code, distinct from the 1 of a failed
  // query.
  EXPECT_EQ(Tool("").exit, 2);
}

}  // namespace
