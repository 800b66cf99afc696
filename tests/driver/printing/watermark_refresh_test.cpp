// The job's watermark looked up again in the printer's and the user's lists when a device context is made:
// the order the user sees, damaged and oversized stores, and whose private watermarks a rendering thread
// finds.
#include "watermark_refresh.h"

#include <platform/diagnostics.h>

#include <string>
#include <vector>

#include "company_name.h"
#include "printing_fixture.h"
#include "user_auth_store.h"
#include "watermark_lists.h"
#include "watermark_names.h"

using namespace printtest;

namespace {

constexpr char16_t kDriver[] = u"TN47-2 PS";

WmkInfo Watermark(const char* key, const std::u16string& title, const std::u16string& text = u"TEXT") {
  WmkInfo w{};
  std::strncpy(w.szKey, key, sizeof(w.szKey) - 1);
  std::memcpy(w.szWmkTitle, title.data(), title.size() * 2);
  std::memcpy(w.szWmkStr, text.data(), text.size() * 2);
  w.wSize = 72;
  return w;
}

std::u16string Title(const WmkInfo& w) {
  alignas(8) WmkInfo copy;
  std::memcpy(&copy, &w, sizeof(copy));
  return std::u16string(copy.szWmkTitle);
}

class WatermarkRefreshTest : public PrintingTest {
 protected:
  void SetPrinterList(const std::vector<WmkInfo>& list, DWORD count = ~0u, int shortIndex = -1) {
    if (count == ~0u) count = static_cast<DWORD>(list.size());
    ASSERT_EQ(
        SetPrinterDataW(printer_, const_cast<WCHAR*>(WSTR("WMInfoCnt")), REG_DWORD, reinterpret_cast<BYTE*>(&count), 4),
        static_cast<DWORD>(ERROR_SUCCESS));
    for (size_t i = 0; i < list.size(); ++i) {
      const std::u16string name = u"WaterMark" + platform::Utf8ToWide(std::to_string(i + 1));
      WmkInfo w = list[i];
      const DWORD size = static_cast<int>(i) == shortIndex ? 448 : 449;
      ASSERT_EQ(SetPrinterDataW(printer_, const_cast<WCHAR*>(W(name)), REG_BINARY, reinterpret_cast<BYTE*>(&w), size),
                static_cast<DWORD>(ERROR_SUCCESS));
    }
  }
  void AddUser(const WmkInfo& w) { ASSERT_GE(AddUserWatermark(printer_, W(kPrinter), kDriver, &w), 0); }
  // A value of the user's printer key (or of its WMOrder subkey) written as it stands.
  void SetUserValue(const char16_t* subkey, const std::u16string& name, DWORD type, const void* data, DWORD size) {
    std::u16string path = u"Software\\" + std::u16string(CompanyName()) + u"\\" + kDriver + u"\\" + kPrinter;
    if (subkey) path += std::u16string(u"\\") + subkey;
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(path.c_str(), TRUE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The record the refresh finds for a list position.
  WmkInfo Refresh(int16_t position, int* result = nullptr) {
    dev_.wWmkListPos = static_cast<uint16_t>(position);
    WmkInfo out{};
    const int r = RefreshWatermarkRecord(&devobj_, &out);
    if (result) *result = r;
    return out;
  }
};

TEST_F(WatermarkRefreshTest, OrderDecidesWhichWatermarkAPositionNames) {
  SetPrinterList({Watermark("CONF", u"Confidential"), Watermark("DRAFT", u"Draft"), Watermark("COPY", u"Copy")});
  AddUser(Watermark("", u"Mine"));
  AddUser(Watermark("", u"Also mine"));
  // The add stored the order as the user saw it (printer watermarks first) and put each new one last.
  struct Case {
    int16_t position;
    const char16_t* title;
    uint16_t storedPosition;
  } cases[] = {
      {0, u"Confidential", 0},  {2, u"Copy", 2},         {3, u"Mine", 3},
      {4, u"Also mine", 4},     {7, u"Confidential", 0},  // past the five watermarks: reset to 0, the first ordered one
      {-3, u"Confidential", 0},                           // a negative position from an application's DEVMODE likewise
  };
  for (const Case& c : cases) {
    int result = 0;
    const WmkInfo w = Refresh(c.position, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Title(w), c.title) << c.position;
    EXPECT_EQ(dev_.wWmkListPos, c.storedPosition) << c.position;
  }
  // The user's own order moves a watermark of theirs to the front.
  WatermarkOrderRow first{};
  const WmkInfo mine = Watermark("", u"Also mine");
  CopyWatermarkName(&first, &mine, 0);
  SetUserValue(u"WMOrder", u"WMOrder00", REG_BINARY, &first, sizeof(first));
  EXPECT_EQ(Title(Refresh(0)), u"Also mine");
  EXPECT_EQ(Title(Refresh(1)), u"Draft") << "the rows that follow name what is left, printer watermarks first";
}

TEST_F(WatermarkRefreshTest, AnOrderOfDeletedWatermarksGivesTheDefaultOrder) {
  SetPrinterList({Watermark("CONF", u"Confidential")});
  AddUser(Watermark("", u"Mine"));
  WatermarkOrderRow gone[2] = {};
  const WmkInfo deletedShared = Watermark("GONE", u"Gone"), deletedMine = Watermark("", u"Old");
  CopyWatermarkName(&gone[0], &deletedShared, 1);
  CopyWatermarkName(&gone[1], &deletedMine, 0);
  SetUserValue(u"WMOrder", u"WMOrder00", REG_BINARY, &gone[0], sizeof(gone[0]));
  SetUserValue(u"WMOrder", u"WMOrder01", REG_BINARY, &gone[1], sizeof(gone[1]));
  EXPECT_EQ(Title(Refresh(0)), u"Confidential");
  EXPECT_EQ(Title(Refresh(1)), u"Mine");
}

TEST_F(WatermarkRefreshTest, TheOrderIsReadBelowAUserKeyThatHoldsNoList) {
  SetPrinterList({Watermark("CONF", u"Confidential"), Watermark("DRAFT", u"Draft")});
  // The user's key exists only for the order: no list of their own, a row that puts a printer watermark first.
  WatermarkOrderRow first{};
  const WmkInfo draft = Watermark("DRAFT", u"Draft");
  CopyWatermarkName(&first, &draft, 1);
  SetUserValue(u"WMOrder", u"WMOrder00", REG_BINARY, &first, sizeof(first));
  EXPECT_EQ(Title(Refresh(0)), u"Draft");
  EXPECT_EQ(Title(Refresh(1)), u"Confidential");
  // The user's own list then counts too, in the same order.
  AddUser(Watermark("", u"Mine"));
  EXPECT_EQ(Title(Refresh(0)), u"Draft");
  EXPECT_EQ(Title(Refresh(2)), u"Mine");
}

TEST_F(WatermarkRefreshTest, DamagedOrOversizedStoresKeepTheIntactRecords) {
  // A 448-byte second record is left out with a debug note; the others stay.
  SetPrinterList({Watermark("A", u"First"), Watermark("B", u"Second"), Watermark("C", u"Third")}, ~0u, 1);
  platform::SetDebugCapture(true);
  platform::ClearCapturedDebugText();
  WmkInfo* list = nullptr;
  ASSERT_EQ(ReadPrinterWatermarkList(printer_, &list), 2u);
  EXPECT_EQ(Title(list[0]), u"First");
  EXPECT_EQ(Title(list[1]), u"Third");
  EXPECT_EQ(list[2].szWmkTitle[0], 0) << "one zeroed record beyond the count";
  LocalFree(list);
  EXPECT_NE(platform::WideToUtf8(platform::CapturedDebugText())
                .find("the shared watermarks: WaterMark2 left out (not 449 bytes)"),
            std::string::npos);
  platform::SetDebugCapture(false);

  // A count of 0xFFFFFFFF sizes nothing before the cap: 30 printer and 20 user records at most.
  std::vector<WmkInfo> many;
  for (int i = 0; i < 32; ++i) many.push_back(Watermark(("K" + std::to_string(i)).c_str(), u"Shared"));
  SetPrinterList(many, 0xFFFFFFFFu);
  ASSERT_EQ(ReadPrinterWatermarkList(printer_, &list), 30u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[29])), "K29");
  LocalFree(list);
  const DWORD huge = 0xFFFFFFFFu;
  SetUserValue(nullptr, u"WMInfoCnt", REG_DWORD, &huge, 4);
  for (int i = 1; i <= 25; ++i) {
    WmkInfo w = Watermark("", u"U" + platform::Utf8ToWide(std::to_string(i)));
    SetUserValue(nullptr, u"WaterMark" + platform::Utf8ToWide(std::to_string(i)), REG_BINARY, &w, sizeof(w));
  }
  ASSERT_EQ(ReadUserWatermarkList(W(kPrinter), kDriver, &list), 20u);
  LocalFree(list);
  // 30 + 20 watermarks: the order holds all fifty.
  EXPECT_EQ(Title(Refresh(49)), u"U20");

  // Texts and titles that fill their fields to the end are read within them.
  WmkInfo full{};
  for (auto& c : full.szWmkTitle) c = u'T';
  for (auto& c : full.szWmkStr) c = u'S';
  for (auto& c : full.szKey) c = 'k';
  SetPrinterList({full});
  ASSERT_EQ(ReadPrinterWatermarkList(printer_, &list), 1u);
  EXPECT_EQ(Title(list[0]).size(), 31u);
  EXPECT_EQ(std::u16string(list[0].szWmkStr).size(), 128u);
  EXPECT_EQ(std::strlen(list[0].szKey), 31u);
  LocalFree(list);
}

TEST_F(WatermarkRefreshTest, EnablePdevReplacesAnOutdatedRecordOnly) {
  SetPrinterList({Watermark("CONF", u"Confidential", u"CONFIDENTIAL")});
  // Same title and text: the record of the DEVMODE stays as it is (its own angle included).
  dev_.WmkInfo = Watermark("CONF", u"Confidential", u"CONFIDENTIAL");
  dev_.WmkInfo.nAngle = 33;
  dev_.wWmkListPos = 0;
  RefreshJobWatermark(&devobj_);
  EXPECT_EQ(dev_.WmkInfo.nAngle, 33);
  // An outdated text is replaced by the list's record.
  std::memcpy(dev_.WmkInfo.szWmkStr, u"OLD", 8);
  RefreshJobWatermark(&devobj_);
  EXPECT_EQ(std::u16string(dev_.WmkInfo.szWmkStr), u"CONFIDENTIAL");
  EXPECT_EQ(dev_.WmkInfo.nAngle, 0);
  // No lists at all: a named watermark is cleared.
  ASSERT_EQ(DeletePrinterDataW(printer_, WSTR("WMInfoCnt")), static_cast<DWORD>(ERROR_SUCCESS));
  dev_.WmkInfo = Watermark("CONF", u"Confidential", u"CONFIDENTIAL");
  RefreshJobWatermark(&devobj_);
  const WmkInfo zero{};
  EXPECT_EQ(std::memcmp(&dev_.WmkInfo, &zero, sizeof(zero)), 0);
  // Without an OEMDEV or a printer name the refresh reports 0.
  devobj_.pOEMDM = nullptr;
  WmkInfo out{};
  EXPECT_EQ(RefreshWatermarkRecord(&devobj_, &out), 0);
}

// Journaling as a device context is made: a connection (no local key of the printer) is never journaled, a
// watermark job on a local printer always is, and any other job keeps what the host asked for.
TEST_F(WatermarkRefreshTest, JournalingFollowsConnectionWatermarkAndTheHostsFlag) {
  struct Case {
    bool localKey;
    bool watermark;
    bool flagBefore;
    bool flagAfter;
  } cases[] = {
      {true, false, true, true},  {true, false, false, false}, {true, true, true, false}, {true, true, false, false},
      {false, false, true, true}, {false, false, false, true}, {false, true, true, true}, {false, true, false, true},
  };
  const std::u16string local = u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + std::u16string(kPrinter);
  SetPrinterList({Watermark("CONF", u"Confidential")});
  for (const Case& c : cases) {
    if (c.localKey) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(local), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    } else {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, W(local));
    }
    dev_.bWmk = c.watermark ? 1 : 0;
    dev_.wWmkListPos = 0;
    DEVINFO info{};
    info.flGraphicsCaps = (c.flagBefore ? GCAPS_DONTJOURNAL : 0) | 0x1;
    OemPdev* pdev = EnableOemPdev(&devobj_, nullptr, &info, nullptr, new OemPdev);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ((info.flGraphicsCaps & GCAPS_DONTJOURNAL) != 0, c.flagAfter)
        << "local key " << c.localKey << ", watermark " << c.watermark << ", flag before " << c.flagBefore;
    EXPECT_EQ(info.flGraphicsCaps & 0x1, 0x1u) << "the host's other capabilities stay";
    DisableOemPdev(&devobj_, pdev);
  }
}

TEST_F(WatermarkRefreshTest, PrivateWatermarksAreTheImpersonatedOwners) {
  ASSERT_TRUE(PlatformStoreAddUser(u"dora", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddUser(u"eve", nullptr, FALSE));
  // Dora adds a watermark in her own session.
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"dora"));
  AddUser(Watermark("", u"Dora's", u"DORA ONLY"));
  // The spooler renders as another account, on a thread impersonating the job's owner.
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"eve"));
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"dora"));
  EXPECT_EQ(Title(Refresh(0)), u"Dora's");
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"eve"));
  EXPECT_EQ(Refresh(0).szWmkTitle[0], 0) << "another user does not see it";
  ASSERT_TRUE(PlatformStoreSetThreadUser(nullptr));
  EXPECT_EQ(Refresh(0).szWmkTitle[0], 0) << "nor does the rendering process's own account";
}

TEST_F(WatermarkRefreshTest, AddRefusesADuplicateAndAFullList) {
  AddUser(Watermark("", u"Mine"));
  WmkInfo again = Watermark("", u"Mine");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(AddUserWatermark(printer_, W(kPrinter), kDriver, &again), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  for (int i = 2; i <= 20; ++i) AddUser(Watermark("", u"W" + platform::Utf8ToWide(std::to_string(i))));
  WmkInfo more = Watermark("", u"One too many");
  EXPECT_EQ(AddUserWatermark(printer_, W(kPrinter), kDriver, &more), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_NAMES));
  WmkInfo* list = nullptr;
  EXPECT_EQ(ReadUserWatermarkList(W(kPrinter), kDriver, &list), 20u);
  LocalFree(list);
}

}  // namespace
