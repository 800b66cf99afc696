// Runs the build's tn47host as a separate process, the way a user does from a shell.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "printer_records.h"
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

// The value of a job's "@PJL SET key=value" line, without the quotes around it; "<none>" without the line.
inline std::string PjlValue(const std::string& job, const std::string& key) {
  const std::string head = "@PJL SET " + key + "=";
  const size_t at = job.find(head);
  if (at == std::string::npos) return "<none>";
  const size_t end = job.find('\r', at);
  std::string v = job.substr(at + head.size(), end - at - head.size());
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

// Installs or removes the finisher (device option OpOutTray1, selection slot 5 of the sample model) in the
// DevOption of the printer TN47-2 of the test's store.
inline void SetFinisherInstalled(bool installed) {
  PlatformStoreReset();
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"TN47-2", &h, &admin));
  DevOption dev{};
  ASSERT_TRUE(ReadDevOptionData(h, u"DevOption", &dev));
  ASSERT_GT(dev.OptionCount, 5);
  dev.Option[5] = installed ? 1 : 0;
  ASSERT_TRUE(WriteDevOptionData(h, u"DevOption", &dev));
  ClosePrinter(h);
}

// An end-to-end test through the tool: a fresh store, the tool run in the test's folder with the build's driver
// folder (or another one), and the folder under the build where the tests' pictures go.
class ToolSessionTest : public tn47test::FreshStoreTest {
 protected:
  int Run(const std::string& args, std::string* out) { return Run(args, out, driverDir_); }
  int Run(const std::string& args, std::string* out, const std::filesystem::path& driver) {
    return RunTn47host(args + " --driver-dir '" + driver.string() + "'", out, tmp());
  }
  // A one-page PostScript document (one filled square) printed to job.prn through the tool's Run; fails with what
  // the tool printed unless it answered 0. The job's bytes in *job.
  ::testing::AssertionResult PrintOnePage(std::string* job) {
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                                      "72 72 100 100 rectfill showpage\n%%EOF\n";
    std::string out;
    const int rc = Run("print in.ps -o job.prn", &out);
    std::ifstream in(tmp() / "job.prn", std::ios::binary);
    *job = std::string((std::istreambuf_iterator<char>(in)), {});
    if (rc != 0) return ::testing::AssertionFailure() << "print answered " << rc << ": " << out;
    return ::testing::AssertionSuccess();
  }
  // The same, the job's bytes returned.
  std::string PrintedJob() {
    std::string job;
    EXPECT_TRUE(PrintOnePage(&job));
    return job;
  }
  // The driver folder of Run without one: the build's, unless the test sets another.
  std::filesystem::path driverDir_ = tn47test::DriverDir();
  std::filesystem::path Pictures() {
    const auto dir = tn47test::DriverDir().parent_path() / "pictures";
    std::filesystem::create_directories(dir);
    return dir;
  }
};

}  // namespace tn47hosttest
