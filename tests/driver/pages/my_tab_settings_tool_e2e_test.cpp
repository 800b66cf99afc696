// tn47host settings export / import carry the My Tab sections: the printer's management flags and the
// user's arrangement.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "printer_fixture.h"
#include "printer_records.h"
#include "test_support.h"
#include "user_auth_store.h"

namespace {

// Returns the tool's exit code, or -1 when the shell could not be started or the run did not end
// by a normal exit. Output is appended to out, so a caller that runs the tool twice clears it in
// between.
int RunTool(const std::string& args, std::string* out) {
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  // args reaches the shell as it stands, so callers quote names such as 'my tab.txt' themselves;
  // 2>&1 brings error text into out, where a failed assertion prints it.
  std::string cmd = "'" + tool.string() + "' " + args + " --driver-dir '" + tn47test::DriverDir().string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out->append(buf.data(), n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MyTabSettingsToolTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUserArrangement(const std::vector<int32_t>& values) {
    WCHAR path[kPrinterUserKeyChars] = {};
    ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, WSTR("MyTabData"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(values.data()),
                   static_cast<DWORD>(values.size() * 4));
    RegCloseKey(key);
  }
  // A failure gives an empty vector, which differs from a stored empty arrangement, {-1, 0}.
  std::vector<int32_t> UserArrangement() {
    WCHAR path[kPrinterUserKeyChars] = {};
    if (!BuildPrinterUserKeyPath(printer_, path)) return {};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // There is room for 64 values, 256 bytes; a longer value makes the query fail and so gives an
    // empty vector.
    int32_t values[64] = {};
    // size goes in as the buffer's capacity and comes back as the number of bytes stored, so size
    // / 4 is the number of values.
    DWORD size = sizeof(values), type = 0;
    const LONG rc = RegQueryValueExW(key, WSTR("MyTabData"), nullptr, &type, reinterpret_cast<BYTE*>(values), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return {};
    return std::vector<int32_t>(values, values + size / 4);
  }
};

TEST_F(MyTabSettingsToolTest, TheArrangementAndTheFlagsTravel) {
  DevOption options = GetDevOptionTemplate();
  options.MT_MngOpen = 1;
  options.MT_MngEdit = 1;
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &options));
  SetUserArrangement({1063, 1014, -1, 1779, 0});

  const auto file = tmp() / "my tab.txt";
  std::string out;
  ASSERT_EQ(RunTool("settings export '" + file.string() + "' --printer 'TN47 Office'", &out), 0) << out;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The first two strings span several lines, so they also fix the order of the keys and that
  // nothing stands between them.
  for (const char* expected : {"[MyTab_Management]\r\nType=2\r\nMT_MngOpen=1\r\nMT_MngShare=0\r\nMT_MngEdit=1\r\n",
                               "[MyTab_Arrangement]\r\nIs_MyTab_Arrangement=1\r\nMyTab_Left01=1063\r\n"
                               "MyTab_Left02=1014\r\nMyTab_Right01=1779\r\n",
                               "[DriverInfo]"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;

  // Arrangement and flags are overwritten with other values, so what is found after the import
  // must come from the file.
  SetUserArrangement({-1, 0});
  options.MT_MngOpen = 0;
  options.MT_MngEdit = 0;
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &options));
  out.clear();
  ASSERT_EQ(RunTool("settings import '" + file.string() + "' --printer 'TN47 Office'", &out), 0) << out;
  EXPECT_EQ(UserArrangement(), (std::vector<int32_t>{1063, 1014, -1, 1779, 0}));
  DevOption back{};
  ASSERT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &back));
  EXPECT_EQ(back.MT_MngOpen, 1);
  EXPECT_EQ(back.MT_MngEdit, 1);
}

}  // namespace
