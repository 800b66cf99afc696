// The start-up heap (platform_startup): each case runs a probe program that checks the heap's layout from
// inside (the test programs themselves run under the sanitizers, whose malloc is not the C library's).
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ProbeRun {
  int status = -1;
  std::string output;
};

ProbeRun RunProbe(const std::string& program, const std::string& mode) {
  ProbeRun run;
  std::string command = "'" + program + "' " + mode + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct ProbeCase {
  const char* name;
  const char* program;
  const char* mode;
  const char* must_say;  // a finding the run must report (besides failing none)
};

class StartupHeapTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(StartupHeapTest, ProbeFindsNothingWrong) {
  const ProbeCase& c = GetParam();
  ProbeRun run = RunProbe(c.program, c.mode);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("fail:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(c.must_say), std::string::npos) << run.output;
}

// layout: prepared before the first allocation, the huge range is aligned, advised, whole in the heap's one
// mapping, and the usual start-up blocks land in it. churn: blocks of every size (under and over the mapped-from
// size) allocated and freed in three orders, and the heap's top freed back to inside the range, never make
// malloc give back or split the range. again: a second
// preparation changes nothing. late: a heap already in use is left as it is. stack: the stack below the first
// frames is present before main runs.
INSTANTIATE_TEST_SUITE_P(
    Probes, StartupHeapTest,
    ::testing::Values(ProbeCase{"layout", STARTUP_HEAP_PROBE, "layout", "ok: at start: the huge range is advised"},
                      ProbeCase{"churn", STARTUP_HEAP_PROBE, "churn",
                                "ok: after freeing in order 2: one mapping holds the whole huge range"},
                      ProbeCase{"giveback", STARTUP_HEAP_PROBE, "giveback",
                                "ok: after the heap's top was freed: one mapping holds the whole huge range"},
                      ProbeCase{"again", STARTUP_HEAP_PROBE, "again", "ok: a second preparation leaves the break"},
                      ProbeCase{"late", STARTUP_HEAP_PROBE_LATE, "late", "ok: a heap in use is not prepared"},
                      ProbeCase{"stack", STARTUP_HEAP_PROBE, "stack", "ok: every page of the range is present"}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
