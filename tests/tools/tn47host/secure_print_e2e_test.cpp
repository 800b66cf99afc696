// tn47host print --secure-id/--secure-password: a job held as a secure print, its password only ever
// encrypted, for that job alone; and the requests it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

std::string PjlValue(const std::string& job, const std::string& key) {
  const std::string head = "@PJL SET " + key + "=";
  const size_t at = job.find(head);
  if (at == std::string::npos) return "<none>";
  const size_t end = job.find('\r', at);
  std::string v = job.substr(at + head.size(), end - at - head.size());
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

class SecurePrint : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out, const std::filesystem::path& driverDir = tn47test::DriverDir()) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + driverDir.string() + "'", out, tmp());
  }
  std::string Job(const std::string& name) {
    std::ifstream f(tmp() / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
};

TEST_F(SecurePrint, HoldsTheJobWithItsIdAndTheEncryptedPassword) {
  std::string out;
  ASSERT_EQ(Run("print in.ps -o secure.prn --secure-id Job42 --secure-password Clear-Pw-7", &out), 0) << out;
  const std::string job = Job("secure.prn");
  EXPECT_NE(job.find("@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n"), std::string::npos) << job;
  EXPECT_EQ(PjlValue(job, "JOBNAME"), "Job42");
  const std::string key = PjlValue(job, "HOLDKEY");
  ASSERT_NE(key, "<none>");
  EXPECT_GE(key.size(), 32u) << key;  // at least one cipher block, in hexadecimal
  EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
  // The clear password appears nowhere: not in the job, not in what the tool says.
  EXPECT_EQ(job.find("Clear-Pw-7"), std::string::npos);
  EXPECT_EQ(out.find("Clear-Pw-7"), std::string::npos);
  // The same password gives the same stored form, another password another.
  std::string again;
  ASSERT_EQ(Run("print in.ps -o again.prn --secure-id Job42 --secure-password Clear-Pw-7", &again), 0) << again;
  EXPECT_EQ(PjlValue(Job("again.prn"), "HOLDKEY"), key);
  std::string other;
  ASSERT_EQ(Run("print in.ps -o other.prn --secure-id Job42 --secure-password Other-Pw-8", &other), 0) << other;
  EXPECT_NE(PjlValue(Job("other.prn"), "HOLDKEY"), key);
}

// The secure print belongs to its job: the next job without the options is an ordinary one.
TEST_F(SecurePrint, TheNextJobIsNotHeld) {
  std::string out;
  ASSERT_EQ(Run("print in.ps -o secure.prn --secure-id Job42 --secure-password Clear-Pw-7", &out), 0) << out;
  ASSERT_EQ(Run("print in.ps -o plain.prn", &out), 0) << out;
  const std::string job = Job("plain.prn");
  EXPECT_EQ(job.find("HOLD=ON"), std::string::npos) << job;
  EXPECT_EQ(PjlValue(job, "HOLDKEY"), "<none>");
  EXPECT_NE(PjlValue(job, "JOBNAME"), "Job42");
}

TEST_F(SecurePrint, RefusesWithAClearMessage) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"print in.ps -o job.prn --secure-id Job42", "needs both --secure-id and --secure-password"},
      {"print in.ps -o job.prn --secure-password pw", "needs both --secure-id and --secure-password"},
      {"print in.ps -o job.prn --secure-id", "--secure-id needs an id"},
      {"print in.ps -o job.prn --secure-id Job42 --secure-password "
       "0123456789012345678901234567890123456789012345678901234567890123456789",
       "--secure-password: at most 63 characters"},
      {"print in.ps -o job.prn --secure-id "
       "id34567890123456789012345678901234567890123456789012345678901234567 --secure-password pw",
       "--secure-id: at most 64 characters"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 2) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn")) << c.args;
  }
}

// Without key material the password cannot be encrypted, and it is never stored in the clear instead.
TEST_F(SecurePrint, RefusesWhenThePasswordCannotBeEncrypted) {
  const auto folder = tmp() / "nokeys";
  std::filesystem::create_directory(folder);
  for (const auto& e : std::filesystem::directory_iterator(tn47test::DriverDir()))
    if (e.path().filename() != "TRAXQELK.KEY") std::filesystem::create_symlink(e.path(), folder / e.path().filename());
  std::string out;
  EXPECT_EQ(Run("print in.ps -o job.prn --secure-id Job42 --secure-password Clear-Pw-7", &out, folder), 2) << out;
  EXPECT_NE(out.find("no key material"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));
}

}  // namespace
