// The Cover Page and Other pages end to end on the sample model through `tn47host ui document --script`: a
// blank front cover and a separator page before each copy reach the stored settings and the job; e-mail
// notification with its address is stored with the document settings. The pages are pictured under the
// build folder.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/tn47host/tn47host_runner.h"
#include "company_name.h"
#include "printer_helpers.h"
#include "test_support.h"

namespace {

class CoverOtherE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  // The printer's per-user key path, or "" when the store cannot name it.
  std::u16string UserKeyPath() {
    PlatformStoreReset();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(u"TN47-2"), &printer, nullptr)) return u"";
    WCHAR driver[MAX_PATH] = {};
    const bool named = GetPrinterDriverName(printer, driver) != 0;
    ClosePrinter(printer);
    return named ? u"Software\\" + std::u16string(CompanyName()) + u"\\" + std::u16string(driver) + u"\\TN47-2" : u"";
  }
  // The user's ExcelJobCtrl value of the printer as the store holds it, or -1 when it has none.
  long UserExcelJobCtrl() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UserKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, value = 0, size = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(key, u"ExcelJobCtrl", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
  }
  bool SetUserExcelJobCtrl(DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, UserKeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    const bool ok = RegSetValueExW(key, u"ExcelJobCtrl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                   sizeof(value)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }
};

TEST_F(CoverOtherE2ETest, ABlankFrontCoverAndASeparatorReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "cover.txt") << "page \"Cover Page\"\n"
                                        "check 1148 on\n"
                                        "choose 1305 \"Blank Cover\"\n"
                                        "check 1149 on\n"
                                        "choose 1317 \"Before Each Copy\"\n"
                                        "png cover_page\n"
                                        "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script cover.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  for (const char* line : {"bFrontCover = 1\n", "nFrontCoverMode = 1\n", "CoverPrinter.bSeparator = 1\n",
                           "CoverPrinter.nSeparatorMode = 2\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  const std::string job = PrintedJob();
  EXPECT_NE(job.find("do_HeaderPage"), std::string::npos);
  const size_t begin = job.find("%% Add Front cover page operator _GXR-PS_Begin_");
  ASSERT_NE(begin, std::string::npos);
  EXPECT_NE(job.find("%% Add Front cover page operator _GXR-PS_End_", begin), std::string::npos);
}

TEST_F(CoverOtherE2ETest, EmailNotificationIsStoredWithItsAddress) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  std::ofstream(tmp() / "other.txt") << "page \"Other\"\n"
                                        "check 1218 on\n"
                                        "type 1880 \"user@example.org\"\n"
                                        "png other_page\n"
                                        "click 1865\n"
                                        "png version_dialog\n"
                                        "ok\n"
                                        "ok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script other.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  EXPECT_NE(out.find("bEmailNotify = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("user@example.org"), std::string::npos) << out;
}

// The Other page's Excel job control (shown, never changed there) is the user's own value of the printer: a
// sheet applied without one stores the model's default (0); a value the user has stays through the sheet's OK,
// which writes the sheet's value back.
TEST_F(CoverOtherE2ETest, TheExcelControlIsTheUsersValueOfThePrinter) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  ASSERT_EQ(UserExcelJobCtrl(), -1) << "no value before the sheet";
  std::ofstream(tmp() / "excel.txt") << "page \"Other\"\npng other_page_excel\nok\n";
  out.clear();
  ASSERT_EQ(Run("ui document --script excel.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_EQ(UserExcelJobCtrl(), 0);
  ASSERT_TRUE(SetUserExcelJobCtrl(1));
  out.clear();
  ASSERT_EQ(Run("ui document --script excel.txt --png '" + Pictures().string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  EXPECT_EQ(UserExcelJobCtrl(), 1);
}

}  // namespace
