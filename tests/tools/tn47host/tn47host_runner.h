// Runs the build's tn47host as a separate process, the way a user does from a shell.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace tn47hosttest {

// Runs the tool with args, in folder cwd when one is given; its exit code, with what it printed (standard
// output and errors) appended to out.
inline int RunTn47host(const std::string& args, std::string* out, const std::filesystem::path& cwd = {}) {
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  std::string cmd = "'" + tool.string() + "' " + args + " 2>&1";
  if (!cwd.empty()) cmd = "cd '" + cwd.string() + "' && " + cmd;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out->append(buf.data(), n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An end-to-end test through the tool: a fresh store, the tool run in the test's folder with the build's driver
// folder, and the folder under the build where the tests' pictures go.
class ToolSessionTest : public tn47test::FreshStoreTest {
 protected:
  int Run(const std::string& args, std::string* out) {
    return RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  std::filesystem::path Pictures() {
    const auto dir = tn47test::DriverDir().parent_path() / "pictures";
    std::filesystem::create_directories(dir);
    return dir;
  }
};

}  // namespace tn47hosttest
