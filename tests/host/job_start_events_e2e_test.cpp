// The job start through the document events `tn47host print` sends the UI plug-in: a job printed for a user
// whose stored answers turn on user authentication and account track carries those answers in its PJL, and
// the per-user values the rendering plug-in reads are written fresh for every job.
#include <gtest/gtest.h>
#include <platform/win32.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../tools/tn47host/tn47host_runner.h"
#include "device_description.h"
#include "driver_tables.h"
#include "key_times.h"
#include "printer_records.h"
#include "test_support.h"
#include "ui_encryption.h"
#include "user_auth_store.h"
#include "vdf_file.h"

namespace {

using tn47hosttest::PjlValue;

class JobStartEventsTest : public tn47hosttest::ToolSessionTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
    // This process plays the user-interface library that stored the user's answers: the same key material,
    // company name and encryption settings as the plug-ins of the driver folder.
    std::string error;
    ASSERT_TRUE(ui_.Load(DriverDir(), &error)) << error;
    ASSERT_TRUE(ui_.EncryptionAvailable());
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer_, &access));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    FreshStoreTest::TearDown();
  }
  static std::u16string DriverDir() { return tn47test::DriverDir().u16string(); }

  std::string PrintJob() {
    std::string out;
    EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
    std::ifstream f(tmp() / "job.prn", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  // The printer's installed options with user authentication on the device (or through the middle server) and
  // account track on.
  void TurnOnAuthentication(int16_t askAtPrint = 0, const char* authentication = "DevUserAuthentic_Engin") {
    const std::u16string descPath = DriverDir() + u"/TRAXQELD.VDF";
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(descPath.c_str()));
    ASSERT_NE(file, nullptr);
    DeviceDescription* desc = BuildDeviceDescription(file);
    DevOption options{};
    DeviceOptionItem* list = BuildDeviceOptionList(file, desc, &options);
    ASSERT_NE(list, nullptr);
    DevOption stored{};
    if (ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &stored)) {
      std::memcpy(stored.Option, options.Option, sizeof(options.Option));
      stored.OptionCount = options.OptionCount;
      options = stored;
    }
    auto select = [&](const char* option, const char* value) {
      for (DeviceOptionItem* row = list; row->szKeyword[0]; ++row) {
        if (std::strcmp(row->szKeyword, option)) continue;
        for (OptionItem* v = row->pValues; v && v->szKeyword[0]; ++v)
          if (!std::strcmp(v->szKeyword, value)) options.Option[row->nIndex] = v->nValue;
      }
      EXPECT_TRUE(IsDeviceOptionSet(&options, list, option, value)) << option << " " << value;
    };
    select("DevUserAuthentication", authentication);
    select("DevAccountTrack", "DevAccountTrack_Ena");
    options.bPopupAuthDialog = askAtPrint;
    ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &options));
    FreeDeviceOptionList(list);
    FreeDeviceDescription(desc);
    CloseVdfFile(file);
  }

  // The user's stored answers, as the UI plug-in's User Setting keeps them.
  void StoreUser(const char16_t* name, const char* password, const char16_t* department) {
    OEMDEV dev{};
    dev.nUserType = 1;
    std::memcpy(dev.szUserName, name, std::char_traits<char16_t>::length(name) * 2);
    ASSERT_TRUE(EncryptPasswordToArea(printer_, password, dev.szUserPass, sizeof(dev.szUserPass), &dev.nUserPassLen));
    std::memcpy(dev.szDepartmentName, department, std::char_traits<char16_t>::length(department) * 2);
    ASSERT_TRUE(EncryptPasswordToArea(printer_, "dept-secret", dev.szDepartmentPass, sizeof(dev.szDepartmentPass),
                                      &dev.nDepartmentPassLen));
    dev.nServerSetting = 1;
    ASSERT_TRUE(SaveUserAuthSettings(printer_, &dev));
  }

  HKEY UserKey() {
    WCHAR path[kPrinterUserKeyChars] = {};
    EXPECT_TRUE(BuildPrinterUserKeyPath(printer_, path));
    HKEY key = nullptr;
    EXPECT_EQ(OpenUserRegistryKey(path, FALSE, &key), ERROR_SUCCESS);
    return key;
  }

  tn47host::DriverTables ui_;
  HANDLE printer_ = nullptr;
};

TEST_F(JobStartEventsTest, TheJobCarriesTheUsersStoredAuthentication) {
  TurnOnAuthentication();
  StoreUser(u"alice", "user-secret", u"Sales");
  const std::string job = PrintJob();
  EXPECT_EQ(PjlValue(job, "USERAUTH"), "ON");
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "alice");
  EXPECT_EQ(PjlValue(job, "ACCOUNTNAME"), "Sales");
  const std::string authPass = PjlValue(job, "AUTHPASS");
  EXPECT_NE(authPass, "<none>");
  EXPECT_FALSE(authPass.empty());
  EXPECT_EQ(authPass.find_first_not_of("0123456789ABCDEF"), std::string::npos) << authPass;
  // No password leaves in the clear.
  EXPECT_EQ(job.find("user-secret"), std::string::npos);
  EXPECT_EQ(job.find("dept-secret"), std::string::npos);

  // The values the UI plug-in wrote at the start of the document for the rendering plug-in.
  HKEY key = UserKey();
  ASSERT_NE(key, nullptr);
  DWORD set = 0, type = 0, size = sizeof(set);
  ASSERT_EQ(RegQueryValueExW(key, WSTR("UserAuthSet"), nullptr, &type, reinterpret_cast<BYTE*>(&set), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(set, 1u);
  BYTE auth[604] = {};
  size = sizeof(auth);
  ASSERT_EQ(RegQueryValueExW(key, WSTR("UserAuth"), nullptr, &type, auth, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 604u);
  EXPECT_EQ(auth[0], 1);
  EXPECT_EQ(std::memcmp(auth + 1, u"alice", 10), 0);
  EXPECT_EQ(std::memcmp(auth + 246, u"Sales", 10), 0);
  BYTE list[260] = {};
  size = sizeof(list);
  ASSERT_EQ(RegQueryValueExW(key, WSTR("OptionIdList"), nullptr, &type, list, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 260u);
  int32_t count = 0;
  std::memcpy(&count, list, 4);
  EXPECT_GT(count, 0);
  DWORD chk = 0xFFFF, len = 0xFFFF;
  size = sizeof(chk);
  EXPECT_EQ(RegQueryValueExW(key, WSTR("EncryptionKeyChk"), nullptr, &type, reinterpret_cast<BYTE*>(&chk), &size),
            ERROR_SUCCESS);
  size = sizeof(len);
  EXPECT_EQ(RegQueryValueExW(key, WSTR("EncryptionKeyLen"), nullptr, &type, reinterpret_cast<BYTE*>(&len), &size),
            ERROR_SUCCESS);
  EXPECT_LE(len, 73u);
  RegCloseKey(key);
}

// A job start writes the per-user values only when they changed: printing again with the same answers leaves
// the key untouched (no store write at each print), and changed answers still reach the store.
TEST_F(JobStartEventsTest, PrintingAgainWithTheSameAnswersWritesNoValues) {
  TurnOnAuthentication();
  StoreUser(u"alice", "user-secret", u"Sales");
  auto lastWrite = [&] {
    HKEY key = UserKey();
    const uint64_t t = tn47test::KeyLastWriteTime(key);
    RegCloseKey(key);
    return t;
  };
  EXPECT_EQ(PjlValue(PrintJob(), "AUTHUSER"), "alice");
  const uint64_t first = lastWrite();
  EXPECT_EQ(PjlValue(PrintJob(), "AUTHUSER"), "alice");
  EXPECT_EQ(lastWrite(), first);

  StoreUser(u"bob", "user-secret", u"Sales");
  EXPECT_EQ(PjlValue(PrintJob(), "AUTHUSER"), "bob");
  HKEY key = UserKey();
  BYTE auth[604] = {};
  DWORD type = 0, size = sizeof(auth);
  ASSERT_EQ(RegQueryValueExW(key, WSTR("UserAuth"), nullptr, &type, auth, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::memcmp(auth + 1, u"bob", 8), 0);
  EXPECT_GT(lastWrite(), first);
}

// Answers left from an earlier job (another user's) never stand for this one: every job start writes the
// job's own.
TEST_F(JobStartEventsTest, AnEarlierJobsAnswersAreReplaced) {
  TurnOnAuthentication();
  StoreUser(u"alice", "user-secret", u"Sales");
  {
    HKEY key = UserKey();
    ASSERT_NE(key, nullptr);
    BYTE stale[604] = {};
    stale[0] = 1;
    std::memcpy(stale + 1, u"mallory", 14);
    ASSERT_EQ(RegSetValueExW(key, WSTR("UserAuth"), 0, REG_BINARY, stale, sizeof(stale)), ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, WSTR("UserAuthSet"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  const std::string job = PrintJob();
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "alice");
  EXPECT_EQ(job.find("mallory"), std::string::npos);
}

// A stored middle-server login stands only while the device still authenticates through the middle server:
// otherwise the job starts as the public user, and the stored user type is reset with it.
TEST_F(JobStartEventsTest, AMiddleServerLoginLapsesWhenTheDeviceNoLongerUsesIt) {
  TurnOnAuthentication();  // the device authenticates by itself, not through the middle server
  struct Case {
    uint8_t authType;
    const char* user;
  } cases[] = {{4, "Public"}, {1, "alice"}};
  for (const Case& c : cases) {
    StoreUser(u"alice", "user-secret", u"Sales");
    ASSERT_TRUE(WriteAuthType(printer_, c.authType));
    const std::string job = PrintJob();
    EXPECT_EQ(PjlValue(job, "AUTHUSER"), c.user) << int(c.authType);
    HKEY auth = nullptr;
    ASSERT_TRUE(OpenAuthenticationKey(printer_, &auth, FALSE));
    UserAuthRecord record{};
    ASSERT_TRUE(ReadUserType(auth, &record));
    RegCloseKey(auth);
    EXPECT_EQ(record.nUserType, c.authType == 4 ? 0 : 1) << int(c.authType);
  }
}

// A stored middle-server login (user type kept, authentication type 4) stands while the device authenticates through
// the middle server and the server's settings did not change since the last job (its update count is the one the
// last job saw); otherwise the user type is reset and the job start notes the count it saw. A login of another kind
// lapses when the device authenticates through the middle server.
TEST_F(JobStartEventsTest, AMiddleServerLoginStandsWhileTheServersSettingsAreUnchanged) {
  struct Case {
    uint8_t authType;
    const char* authentication;
    int32_t updateCount, lastUpdateCount;
    uint8_t userType;  // after the job start
    int32_t lastAfter;
  } cases[] = {
      {4, "DevUserAuthentic_InterSV", 7, 7, 1, 7}, {4, "DevUserAuthentic_InterSV", 8, 7, 0, 8},
      {4, "DevUserAuthentic_Engin", 8, 7, 0, 8},   {1, "DevUserAuthentic_InterSV", 8, 7, 0, 8},
      {1, "DevUserAuthentic_Engin", 8, 7, 1, 7},
  };
  for (const Case& c : cases) {
    TurnOnAuthentication(0, c.authentication);
    StoreUser(u"alice", "user-secret", u"Sales");
    ASSERT_TRUE(WriteAuthType(printer_, c.authType));
    ASSERT_TRUE(WriteUpdateCount(printer_, c.updateCount));
    ASSERT_TRUE(WriteLastUpdateCount(printer_, c.lastUpdateCount));
    PrintJob();
    HKEY auth = nullptr;
    ASSERT_TRUE(OpenAuthenticationKey(printer_, &auth, FALSE));
    UserAuthRecord record{};
    ASSERT_TRUE(ReadUserType(auth, &record));
    RegCloseKey(auth);
    EXPECT_EQ(record.nUserType, c.userType) << int(c.authType) << " " << c.authentication << " " << c.updateCount;
    int32_t last = -1;
    EXPECT_TRUE(ReadLastUpdateCount(printer_, &last));
    EXPECT_EQ(last, c.lastAfter) << int(c.authType) << " " << c.authentication << " " << c.updateCount;
  }
}

// A user who never stored answers prints as the public user.
TEST_F(JobStartEventsTest, AUserWithoutStoredAnswersPrintsAsPublic) {
  TurnOnAuthentication();
  const std::string job = PrintJob();
  EXPECT_EQ(PjlValue(job, "USERAUTH"), "PUBLIC");
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "Public");
}

// A login that must be asked at print time and that nobody answers (the prompt is cancelled): the job is
// cancelled at its start, and no job file is written.
TEST_F(JobStartEventsTest, AJobWhoseLoginCannotBeAskedIsCancelledAtItsStart) {
  TurnOnAuthentication(1);
  StoreUser(u"alice", "user-secret", u"Sales");
  std::string out;
  EXPECT_EQ(Run("print in.ps -o job.prn", &out), 4) << out;
  EXPECT_NE(out.find("the job was cancelled at its start"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));
  DWORD needed = 0, count = 0;
  EnumJobsW(printer_, 0, 16, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(count, 0u);
}

// The login asked at print start: what the user types into the prompt goes into the job, the password only
// encrypted; it is in the clear neither in the job, nor in the store, nor in the plug-ins' debug output.
TEST_F(JobStartEventsTest, ThePromptAtPrintStartPutsTheTypedLoginIntoTheJob) {
  TurnOnAuthentication(1);
  std::ofstream(tmp() / "login.txt") << "click 1872\ntype 1874 \"alice\"\ntype 2028 \"pw-4711\"\n"
                                        "type 1870 \"Sales\"\ntype 2029 \"d-99\"\nok\n";
  std::string out;
  ASSERT_EQ(Run("print in.ps -o job.prn --script login.txt", &out), 0) << out;
  std::ifstream f(tmp() / "job.prn", std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PjlValue(job, "AUTHUSER"), "alice");
  const std::string authPass = PjlValue(job, "AUTHPASS");
  EXPECT_FALSE(authPass.empty());
  EXPECT_EQ(authPass.find_first_not_of("0123456789ABCDEF"), std::string::npos) << authPass;
  // The department typed only at the prompt goes with the login (the printer's defaults hold a public user).
  EXPECT_EQ(PjlValue(job, "ACCOUNTNAME"), "Sales");
  for (const char* secret : {"pw-4711", "d-99"}) {
    EXPECT_EQ(job.find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(tn47test::ReadText(store_path()).find(secret), std::string::npos) << secret;
  }

  // The same prompt cancelled cancels the job.
  std::ofstream(tmp() / "cancel.txt") << "cancel\n";
  std::filesystem::remove(tmp() / "job.prn");
  EXPECT_EQ(Run("print in.ps -o job.prn --script cancel.txt", &out), 4) << out;
  EXPECT_FALSE(std::filesystem::exists(tmp() / "job.prn"));
}

}  // namespace
