// Job values: settings words, numbers, chapters, copy protect, authentication answers per device context,
// and the per-user values read below the hive of the user the thread works for.
#include "job_values.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "in_tray_table.h"
#include "jobticket_fixture.h"
#include "render_state.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

using jobtest::JobTicketTest;

std::string Chapter(const std::u16string& text, size_t allowed) {
  std::vector<char> value(allowed + 1, 'x');
  FormatChapterPageValue(reinterpret_cast<const WCHAR*>(text.c_str()), value.data(), allowed);
  return value.data();
}

TEST(FormatChapterPageValue, SortedPagesCutWhole) {
  EXPECT_EQ(Chapter(u"5,1-3,3", 64), "1,2,3,5");
  EXPECT_EQ(Chapter(u"5,1-3,3", 4), "1,2");  // "1,2,3" would not fit with its terminator
  EXPECT_EQ(Chapter(u",,7-9,,2", 64), "2,7,8,9");
  EXPECT_EQ(Chapter(u"", 64), "");
  EXPECT_EQ(Chapter(u"9-3", 64), "");     // a range with nothing in it
  EXPECT_EQ(Chapter(u"0-2", 64), "1,2");  // pages start at 1
  // A huge range costs no table of its size: the output bounds the work.
  EXPECT_EQ(Chapter(u"1-2000000000", 12), "1,2,3,4,5,6");
  EXPECT_EQ(Chapter(u"1999999999-2000000000,4", 40), "4,1999999999,2000000000");
}

class JobValueTest : public JobTicketTest {
 protected:
  DeviceDescription& desc() { return *RenderDeviceDescription(); }
};

TEST_F(JobValueTest, SettingWords) {
  const struct {
    const char* placeholder;
    void (*set)(OEMDEV&);
    const char* expected;
  } cases[] = {
      {"%s{(ColAdj_Brightness),8,,}", [](OEMDEV& d) { d.nMonoBrightness = 12; }, "+2"},
      {"%s{(ColAdj_Brightness),8,,}", [](OEMDEV& d) { d.nMonoBrightness = -12; }, "-2"},
      {"%s{(ColAdj_Contrast),8,,}", [](OEMDEV& d) { d.nMonoContrast = 4; }, "0"},
      {"%s{(HolePunch),8,,}",
       [](OEMDEV& d) {
         d.bPunch = 1;
         d.nPunchNum = 3;
       },
       "4"},
      {"%s{(HolePunch),8,,}",
       [](OEMDEV& d) {
         d.bPunch = 0;
         d.nPunchNum = 3;
       },
       "OFF"},
      {"%s{(Staple),16,,}",
       [](OEMDEV& d) {
         d.bStaple = 0;
         d.bCenterStapleFold = 1;
       },
       "CENTER"},
      {"%s{(Staple),16,,}",
       [](OEMDEV& d) {
         d.bStaple = 1;
         d.nStapleMode = 6;
       },
       "ANY2POINT"},
      {"%s{(Binding),8,,}", [](OEMDEV& d) { d.nBinding = 16; }, "RIGHT"},
      {"%s{(Duplex),8,,}", [](OEMDEV& d) { d.nDuplex = 1; }, "OFF"},
      {"%s{(Duplex),8,,}", [](OEMDEV& d) { d.nDuplex = 2; }, "ON"},
      {"%s{(NumberingColor),8,,}", [](OEMDEV& d) { d.nNumberingColor = 2; }, "BLUE"},
      {"%s{(CP_Angle),8,,}", [](OEMDEV& d) { d.nAngle = 2; }, "315"},
      {"%s{(CP_Density),16,,}",
       [](OEMDEV& d) {
         d.bCompositeMethod = 0;
         d.nCPE_SS_Density = -1;
       },
       "DENSITYL1"},
      {"%s{(CP_Date),8,,}",
       [](OEMDEV& d) {
         d.bTimeDate = 1;
         d.nDateFormat = 3;
       },
       "DATE4"},
      {"%s{(CP_Date),8,,}", [](OEMDEV& d) { d.bTimeDate = 0; }, "<fail>"},
      {"%s{(DPE_DateTimeTime),8,,}",
       [](OEMDEV& d) {
         d.DateTimePageNo.bDateTime = 1;
         d.DPE_DateTime.bTimeFormat = 0;
         d.DPE_DateTime.wTimeFormat = 2;
       },
       "OFF"},
      {"%s{(PPSIndex),8,,}", [](OEMDEV&) {}, "1"},
      {"%s{(PPSIndex12),8,,}", [](OEMDEV&) {}, "12"},
      {"%s{API(PPSParam2),8,,}", [](OEMDEV&) {}, ""},
      {"%s{(PPSParam),8,,}", [](OEMDEV&) {}, "<fail>"},
      {"%s{(PublicUser),3,,}", [](OEMDEV&) {}, "Pub"},
      {"%s{API(Copies),8,,}", [](OEMDEV&) {}, "<fail>"},  // a driver value asked in the system form
      {"%s{API(NoSuchValue),8,,}", [](OEMDEV&) {}, ""},   // an unknown name is empty in either form
  };
  for (const auto& c : cases) {
    dev_ = DefaultOEMDEV();
    c.set(dev_);
    EXPECT_EQ(Value(c.placeholder), c.expected) << c.placeholder;
  }
}

TEST_F(JobValueTest, DuplexBookletFollowsTheDevice) {
  const int32_t keep = desc().BookletPrint;
  dev_.nDuplex = 3;
  desc().BookletPrint = 0;
  EXPECT_EQ(Value("%s{(Duplex),8,,}"), "OFF");
  desc().BookletPrint = 1;
  EXPECT_EQ(Value("%s{(Duplex),8,,}"), "ON");
  desc().BookletPrint = keep;
}

TEST_F(JobValueTest, AutomaticBindingTakesTheLayoutTurn) {
  dev_.nBinding = 14;
  dev_.nDuplex = 2;
  dev_.nOrientation = 1;
  dev_.bLayout = 0;
  dev_.nOutPaperSize = 357;
  dev_.nPaperSize = 9;  // A4, no automatic-binding flag in the sample model
  EXPECT_EQ(Value("%s{(Binding),8,,}"), "LEFT");
  dev_.bLayout = 1;  // treated as landscape
  EXPECT_EQ(Value("%s{(Binding),8,,}"), "TOP");
}

TEST_F(JobValueTest, CopyProtectPattern) {
  dev_.bStamp = 1;
  dev_.nStampType = 0;
  dev_.bCopyProtect = 1;
  dev_.bTimeDate = 1;
  dev_.nTimeFormat = 1;
  dev_.bSerialNo = 1;
  dev_.bDistributionNumber = 0;
  dev_.bJobNumber = 0;
  const int32_t keep = desc().CopyProtect;
  desc().CopyProtect = 1;
  EXPECT_EQ(Value("%s{(CP_Pattern),99,,}"), "FIXED,DATE,TIME,SERIALNUMBER,OFF,OFF,OFF,OFF");
  dev_.bJobNumber = 1;
  dev_.CP_DateTime.bTimeFormat = 0;
  EXPECT_EQ(Value("%s{(CP_Pattern2),99,,}"), "FIXED,DATE,SERIALNUMBER,JOBID,OFF,OFF,OFF,OFF");
  desc().CopyProtect = 2;  // TYPE2: the stamp type follows the fixed stamp number
  dev_.nFixedStamp = 103;
  EXPECT_EQ(Value("%s{(CP_Pattern),99,,}"), "ARBITRARY,DATE,TIME,SERIALNUMBER,OFF,OFF,OFF,OFF");
  EXPECT_EQ(dev_.nStampType, 1);
  EXPECT_EQ(Value("%s{(CP_PatIdx),99,,}"), "3,0,0,0,0,0,0,0");
  desc().CopyProtect = keep;
}

TEST_F(JobValueTest, CustomPaperInInchesWithinLimits) {
  dev_.nOutPaperSize = 256;
  dev_.sizOutUserDefPaperMM = {2159, 2794};
  dev_.nDuplex = 1;
  dev_.bLayout = 0;
  dev_.bMusenToji = 0;
  EXPECT_EQ(Value("%s{(CustomPaperWidthM),9,,}"), "2159");
  EXPECT_EQ(Value("%s{(CustomPaperWidthI),9,,}"), "8500");
  dev_.sizOutUserDefPaperMM = {10, 2794};  // below the device's narrowest: raised to it
  Size32 minimum{}, maximum{};
  GetUserPaperLimits(&desc(), &minimum, &maximum);
  EXPECT_EQ(Value("%s{(CustomPaperWidthM),9,,}"), std::to_string(minimum.cx));
}

TEST_F(JobValueTest, TrayWordsAndMissingLists) {
  // The cover tray's text comes from the tray table; a tray without a row fails the value.
  dev_.nFrontCoverTray = 12345;
  EXPECT_EQ(Value("%s{(FrontCoverTray),64,,}"), "<fail>");
  EXPECT_EQ(Value("%s{(FCTrayMediaWeight),64,,}"), "NOSET");
  EXPECT_EQ(Value("%s{(FCTrayMediaPrePunched),64,,}"), "OFF");
  // A description without the MediaType list yields an empty word rather than reading nothing.
  OptionItemB* keep = desc().MediaTypeList;
  desc().MediaTypeList = nullptr;
  const int32_t detail = desc().MediaTypeDetail;
  desc().MediaTypeDetail = 0;
  EXPECT_EQ(Value("%s{(MediaType),64,,}"), "");
  desc().MediaTypeList = keep;
  desc().MediaTypeDetail = detail;
}

// Authentication answers belong to the device context that loaded them.
TEST_F(JobValueTest, AuthenticationAnswersPerDeviceContext) {
  SetWide(dev_.szUserName, 81, u"from-devmode");
  EXPECT_EQ(Value("%s{(RecipientUserName),80,,}"), "from-devmode");
  JobAuthState* mine = DeviceJobAuthState(&devobj_, true);
  ASSERT_NE(mine, nullptr);
  const std::u16string name = u"carol";
  std::memcpy(mine->userAuth + user_auth_record::kUserName, name.data(), name.size() * 2);
  mine->bRead = 1;
  EXPECT_EQ(Value("%s{(RecipientUserName),80,,}"), "carol");

  // A second job on another device context of the same process still reads its own.
  OemPdev otherPdev{};
  OEMDEV otherDev = dev_;
  SetWide(otherDev.szUserName, 81, u"dave");
  DEVOBJ other = devobj_;
  other.pdevOEM = &otherPdev;
  other.pOEMDM = &otherDev;
  std::vector<char> value(kPlaceholderValueBuffer + 1, 0);
  size_t length = 0;
  int cipher = 0;
  ASSERT_EQ(ResolvePlaceholder(&other, nullptr, "%s{(RecipientUserName),80,,}", value.data(), kPlaceholderValueBuffer,
                               &length, &cipher, nullptr),
            1);
  EXPECT_STREQ(value.data(), "dave");
  // A reset device context carries the answers over.
  MoveDeviceJobAuthState(devobj_.pdevOEM, &otherPdev);
  EXPECT_EQ(Value("%s{(RecipientUserName),80,,}"), "from-devmode");
  ASSERT_EQ(ResolvePlaceholder(&other, nullptr, "%s{(RecipientUserName),80,,}", value.data(), kPlaceholderValueBuffer,
                               &length, &cipher, nullptr),
            1);
  EXPECT_STREQ(value.data(), "carol");
  ReleaseDeviceJobAuthState(&otherPdev);
  EXPECT_EQ(DeviceJobAuthState(&other, false), nullptr);
}

TEST_F(JobValueTest, PasswordsKeepTheirBackslashesAndBadLengthsAreRefused) {
  const int machine = desc().MachineEncryption;
  desc().MachineEncryption = 0;  // a device without a job cipher: passwords go in the clear
  ASSERT_TRUE(EncryptPasswordToArea(printer_, R"(p\\q)", dev_.szSecurePass, 73, &dev_.nSecurePassLen));
  ASSERT_TRUE(EncryptPasswordToArea(printer_, R"(d\\e)", dev_.szDepartmentPass, 73, &dev_.nDepartmentPassLen));
  EXPECT_EQ(Value("%s{(Password),64,,}"), R"(p\\q)");
  EXPECT_EQ(Value("%s{(DepartmentPassword),64,,}"), R"(d\\e)");
  // A stored length beyond its field is never decrypted.
  dev_.nDepartmentPassLen = 200;
  EXPECT_EQ(Value("%s{(DepartmentPassword),64,,}"), "");
  dev_.nDepartmentPassLen = -3;
  EXPECT_EQ(Value("%s{(DepartmentPassword),64,,}"), "");
  desc().MachineEncryption = static_cast<uint8_t>(machine);
}

// Per-user values come from the hive of the user the thread works for, not from the process's own hive.
TEST_F(JobValueTest, OptionIdListOfTheImpersonatedUser) {
  ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, FALSE));
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  auto store = [&](const char16_t* user, std::vector<int32_t> list) {
    ASSERT_TRUE(PlatformStoreSetThreadUser(user));
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, WSTR("OptionIdList"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(list.data()),
                             static_cast<DWORD>(list.size() * 4)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    PlatformStoreSetThreadUser(nullptr);
  };
  store(u"alice", {2, 1, 1});
  std::vector<int32_t> big(65, 7);
  big[0] = 500;  // a count far beyond what the record and the value hold
  store(u"bob", big);

  DevOption copy{};
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  EXPECT_EQ(ReadOptionIdList(printer_, &copy), 1);
  EXPECT_EQ(copy.OptionCount, 2);
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  EXPECT_EQ(ReadOptionIdList(printer_, &copy), 1);
  EXPECT_EQ(copy.OptionCount, 64);
  EXPECT_EQ(copy.Option[63], 7);
  PlatformStoreSetThreadUser(nullptr);
  DevOption untouched{};
  untouched.OptionCount = 5;
  EXPECT_EQ(ReadOptionIdList(printer_, &untouched), 0);  // the process's own user has none
  EXPECT_EQ(untouched.OptionCount, 5);
}

}  // namespace
