// The device's address for a printer, the USB printer ports the Setup API lists, and the mapping of the
// device's authentication settings into the DevOption.
#include "device_shims.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "description_loading.h"
#include "device_conversation.h"
#include "device_fixture.h"
#include "paper_lookups.h"
#include "shared_utils.h"

namespace {

using devtest::W;

// Runs address resolution, the USB port lookup and the authentication mapping against printers and
// devices that the cases add to the platform store. The user-interface library is attached once
// for the suite, while the DevOption is rebuilt before each case, so selections made by one case
// do not reach the next. The OS version, hidden exports and the library's description and option
// lists sit outside the fixture object, so whatever changes them puts them back. AuthMapping
// builds on the same fixture and edits that description and those lists directly.
class DeviceShims : public tn47test::FreshStoreTest {
 protected:
  // AuthMapping inherits this pair, so the library is attached and detached for each of the two
  // suites. Detach clears its flag, which lets the second suite attach again.
  static void SetUpTestSuite() { devtest::UiLibraryOnce::Attach(); }
  static void TearDownTestSuite() { devtest::UiLibraryOnce::Detach(); }
  void SetUp() override {
    FreshStoreTest::SetUp();
    platform::SetOsVersion(10, 0, 19045);
    dev_ = DefaultDevOption();
  }
  // The address table leaves build 2600 set after its last row, so the version goes back to the
  // usual one here as well as in SetUp.
  void TearDown() override {
    platform::SetOsVersion(10, 0, 19045);
    FreshStoreTest::TearDown();
  }
  // The library handle is fetched on each call. Both outputs may be null when a case needs only
  // the result code.
  int Resolve(const std::u16string& printer, int allowUsb, int* usb, char* address) {
    return ResolvePrinterAddress(allowUsb, DeviceLibrary().hModule, W(printer), &dev_, usb, address);
  }
  DevOption dev_{};
};

TEST_F(DeviceShims, SetupApiListsEveryDeviceAndItsHardwareKey) {
  const std::u16string port = u"USB007";
  // Sizes are in bytes with the terminator: "USB007" is six characters, so (6 + 1) * 2 = 14.
  const PlatformDeviceValue values[] = {
      {WSTR("Other"), REG_SZ, reinterpret_cast<const BYTE*>(u"USB007"), 14},
      {WSTR("PortName"), REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()), 14},
  };
  // The keyboard is added first, so the USB printer gets index 1 and index 2 is the first one past
  // the end.
  ASSERT_TRUE(PlatformStoreAddDevice(WSTR("HID"), WSTR("HID\\Keyboard\\1"), nullptr, 0));
  ASSERT_TRUE(PlatformStoreAddDevice(WSTR("USBPRINT"), WSTR("USBPRINT\\Model\\7"), values, 2));

  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA data{};
  // The Setup API requires cbSize to be filled in before the structure is passed.
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &data));
  DWORD needed = 0, type = 0;
  // A size probe: with no buffer the call fails but reports the bytes needed, (8 + 1) * 2 = 18,
  // which the nine-character array below holds exactly.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_ENUMERATOR_NAME, &type, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 18u);  // "USBPRINT" and its terminator
  WCHAR name[9] = {};
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_ENUMERATOR_NAME, &type, reinterpret_cast<BYTE*>(name),
                                                sizeof(name), &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"USBPRINT");
  HKEY key = SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  // Failure is reported here as INVALID_HANDLE_VALUE, not null, so a null check would miss it.
  ASSERT_NE(key, static_cast<HKEY>(INVALID_HANDLE_VALUE));
  WCHAR value[16] = {};
  DWORD size = sizeof(value);
  EXPECT_EQ(RegQueryValueExW(key, WSTR("PortName"), nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // With no class given and DIGCF_ALLCLASSES absent, there is nothing to select devices by and the
  // call fails.
  EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);

  // No port or printer was added in this case, so the match comes from the device's PortName value
  // alone.
  EXPECT_TRUE(IsUsbPrinterPort(WSTR("usb007")));  // without regard to case
  EXPECT_FALSE(IsUsbPrinterPort(WSTR("USB008")));
  EXPECT_FALSE(IsUsbPrinterPort(WSTR("Other")));  // a value of another name is not the port's name
}

TEST_F(DeviceShims, ResolvePrinterAddressTable) {
  devtest::AddNetworkPrinter(u"Net", "10.20.30.40");
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Parallel"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
  const DWORD bidi = PRINTER_ATTRIBUTE_ENABLE_BIDI;
  devtest::AddUsbPrinter(u"UsbReady", u"USB001", bidi, 0);
  devtest::AddUsbPrinter(u"UsbNoBidi", u"USB002", 0, 0);
  devtest::AddUsbPrinter(u"UsbOfflineAttr", u"USB003", bidi | PRINTER_ATTRIBUTE_WORK_OFFLINE, 0);
  devtest::AddUsbPrinter(u"UsbOfflineStatus", u"USB004", bidi, PRINTER_STATUS_OFFLINE);
  devtest::AddUsbPrinter(u"UsbPaused", u"USB005", bidi, PRINTER_STATUS_PAUSED);
  devtest::AddUsbPrinter(u"UsbQueued", u"USB006", bidi, 0);
  // The document is started and not ended, so the queue keeps one job while the table runs. That
  // is what sets UsbQueued apart from UsbReady, which has the same attributes and status.
  HANDLE queued = nullptr;  // a job being spooled, open for the whole case
  ASSERT_TRUE(OpenPrinterW(WSTR("UsbQueued"), &queued, nullptr));
  DOC_INFO_1W doc{const_cast<LPWSTR>(WSTR("waiting")), nullptr, const_cast<LPWSTR>(WSTR("RAW"))};
  ASSERT_NE(StartDocPrinterW(queued, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);

  // A usb of -1 and a null address mean the outputs stay untouched, as in the rows with a non-zero
  // result. The rows give 3 for an unknown printer, 4 for no usable port, 5 without bidirectional
  // support, 6 for offline by attribute or by status, 7 for paused and 8 for a waiting job.
  struct Case {
    const char16_t* printer;
    int allowUsb;
    bool destination;
    DWORD osMajor;
    int result;
    int usb;
    const char* address;
  } cases[] = {
      {u"Net", 0, false, 10, 0, 0, "10.20.30.40"},
      {u"UsbReady", 1, true, 10, 0, 0, "printer.example"},  // the DevOption's destination wins over the port
      {u"UsbReady", 1, false, 10, 0, 1, ""},
      {u"UsbReady", 0, false, 10, 4, -1, nullptr},  // USB not allowed
      {u"UsbReady", 1, false, 5, 4, -1, nullptr},   // before Windows Vista never USB
      {u"Parallel", 1, false, 10, 4, -1, nullptr},  // no address and not a USB port
      {u"UsbNoBidi", 1, false, 10, 5, -1, nullptr},
      {u"UsbOfflineAttr", 1, false, 10, 6, -1, nullptr},
      {u"UsbOfflineStatus", 1, false, 10, 6, -1, nullptr},
      {u"UsbPaused", 1, false, 10, 7, -1, nullptr},
      {u"UsbQueued", 1, false, 10, 8, -1, nullptr},
      {u"Missing", 1, false, 10, 3, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer, c.printer + std::char_traits<char16_t>::length(c.printer)) + " case " +
                 std::to_string(&c - cases));
    // Reset per row: the destination set in the second row would otherwise answer the third, which
    // expects the USB port and an empty address.
    dev_ = DefaultDevOption();
    if (c.destination) {
      dev_.CustomAcquisition = 2;
      const std::u16string dest = u"printer.example";
      // The length is in bytes with the terminator, (15 + 1) * 2 = 32. The field is wide, while
      // the resolved address comes back as narrow text.
      std::memcpy(dev_.IPAddress, dest.c_str(), (dest.size() + 1) * 2);
    }
    platform::SetOsVersion(c.osMajor, c.osMajor == 5 ? 1 : 0, 2600);
    int usb = -1;
    char address[kDeviceAddressBytes];
    std::memset(address, 'x', sizeof(address));
    EXPECT_EQ(Resolve(c.printer, c.allowUsb, &usb, address), c.result);
    EXPECT_EQ(usb, c.usb);
    if (c.address) {
      EXPECT_STREQ(address, c.address);
      for (size_t i = std::strlen(c.address); i < sizeof(address); ++i) ASSERT_EQ(address[i], 0) << i;
    } else {
      EXPECT_EQ(address[0], 'x') << "written only for result 0";
    }
  }
  // The open job is dropped before its handle is closed.
  AbortPrinter(queued);
  ClosePrinter(queued);
  // "Net" would resolve, so the 1 comes from the missing library handle here and from the missing
  // DevOption below.
  EXPECT_EQ(ResolvePrinterAddress(1, nullptr, WSTR("Net"), &dev_, nullptr, nullptr), 1);
  EXPECT_EQ(ResolvePrinterAddress(1, DeviceLibrary().hModule, WSTR("Net"), nullptr, nullptr, nullptr), 1);
}

TEST_F(DeviceShims, ResolveWithoutTheAddressExportIsTwo) {
  devtest::AddNetworkPrinter(u"Net", "10.20.30.40");
  // Hiding the export makes the same call return 2. Once it is visible again the call succeeds, so
  // the failure is not remembered between calls.
  PlatformSetExportMissing(WSTR("TRAXQELD.DLL"), "DDProc_GetPrinterIPAddress");
  EXPECT_EQ(Resolve(u"Net", 1, nullptr, nullptr), 2);
  PlatformSetExportMissing(WSTR("TRAXQELD.DLL"), "DDProc_GetPrinterIPAddress", FALSE);
  EXPECT_EQ(Resolve(u"Net", 1, nullptr, nullptr), 0);
}

TEST_F(DeviceShims, MediaKeywordsAreFoundWithoutRegardToCase) {
  const MediaTypeLists* media = UiMediaTypeLists();
  ASSERT_NE(media, nullptr);
  ASSERT_NE(media->sizes[0].szKeyword[0], 0);
  int32_t value = -99;
  std::string lower = media->sizes[0].szKeyword;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(FindMediaValueByKeyword(media->sizes, lower.c_str(), &value));
  EXPECT_EQ(value, media->sizes[0].nValue);
  // An empty keyword, an unknown one and a null list all count as not found.
  EXPECT_FALSE(FindMediaValueByKeyword(media->sizes, "", &value));
  EXPECT_FALSE(FindMediaValueByKeyword(media->sizes, "NoSuchPaper", &value));
  EXPECT_FALSE(FindMediaValueByKeyword(nullptr, "A4", &value));
}

// The device's authentication answers as the DevOption's selections.
class AuthMapping : public DeviceShims {
 protected:
  // The structure starts zeroed and at most size - 1 characters are copied, so both texts stay
  // terminated even if cut short.
  NVXAccess Answer(const char* authType, const char* accountTrack) {
    NVXAccess a{};
    std::strncpy(a.capability.authType, authType, sizeof(a.capability.authType) - 1);
    std::strncpy(a.capability.accountTrack, accountTrack, sizeof(a.capability.accountTrack) - 1);
    return a;
  }
  // Gives the library's own description, not a copy, so a write through it affects the functions
  // under test until it is undone.
  DeviceDescription* desc() { return LibraryDeviceDescription(); }
};

TEST_F(AuthMapping, DeviceAnswersMapToTheOptionsOnce) {
  // Both options start away from the answers' values, so the first mapping has to move each of
  // them.
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_Engin");
  devtest::Select(&dev_, "DevAccountTrack", "DevAccountTrack_Dis");
  NVXAccess a = Answer("None", "AccountPassword");
  int changed = -1;
  EXPECT_EQ(MapDeviceAuthToDevOption(&a, &dev_, &changed), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(devtest::Selected(dev_, "DevUserAuthentication"),
            devtest::ValueIndex("DevUserAuthentication", "DevUserAuthentic_Dis"));
  EXPECT_EQ(devtest::Selected(dev_, "DevAccountTrack"), devtest::ValueIndex("DevAccountTrack", "DevAccountTrack_Ena"));
  EXPECT_EQ(MapDeviceAuthToDevOption(&a, &dev_, &changed), 1);
  EXPECT_EQ(changed, 0) << "the same answers again change nothing";

  // The rows run in order on one DevOption without a reset. The last two expect the selections
  // left by the "MiddleServer" row, which shows that unknown answers alter nothing.
  struct Case {
    const char* auth;
    const char* track;
    const char* wantAuth;
    const char* wantTrack;
    int result;
  } cases[] = {
      {"Server", "Password", "DevUserAuthentic_GeneralSV", "DevAccountTrack_Ena", 1},
      {"Device", "OnWithUserAuthentication", "DevUserAuthentic_Engin", "DevAccountTrack_Ena", 1},
      {"MiddleServer", "None", "DevUserAuthentic_InterSV", "DevAccountTrack_Dis", 1},
      {"Other", "Other", "DevUserAuthentic_InterSV", "DevAccountTrack_Dis", 0},  // neither known: unchanged
      {"none", "none", "DevUserAuthentic_InterSV", "DevAccountTrack_Dis", 0},    // the device's texts are exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.auth);
    NVXAccess x = Answer(c.auth, c.track);
    EXPECT_EQ(MapDeviceAuthToDevOption(&x, &dev_, nullptr), c.result);
    EXPECT_EQ(devtest::Selected(dev_, "DevUserAuthentication"),
              devtest::ValueIndex("DevUserAuthentication", c.wantAuth));
    EXPECT_EQ(devtest::Selected(dev_, "DevAccountTrack"), devtest::ValueIndex("DevAccountTrack", c.wantTrack));
  }
}

TEST_F(AuthMapping, AModelWithoutTheMiddleServerNeverSelectsIt) {
  const int32_t saved = desc()->InterimAuthenticSetting;
  // With the setting at 0, a middle-server selection already in the DevOption counts as
  // authentication off, and the "MiddleServer" answer maps to the disabled choice.
  desc()->InterimAuthenticSetting = 0;
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_InterSV");
  EXPECT_EQ(IsUserAuthenticationOn(&dev_), 0);
  EXPECT_EQ(IsInterimServerAuth(&dev_), 0);
  // The empty account-track text matches no known answer, yet the result is still 1, since one
  // recognized answer is enough.
  NVXAccess a = Answer("MiddleServer", "");
  EXPECT_EQ(MapDeviceAuthToDevOption(&a, &dev_, nullptr), 1);
  EXPECT_EQ(devtest::Selected(dev_, "DevUserAuthentication"),
            devtest::ValueIndex("DevUserAuthentication", "DevUserAuthentic_Dis"));
  EXPECT_EQ(IsUserAuthenticationOn(&dev_), 0);
  // Restored before the last checks: the same selection now counts as on, so the earlier zeros
  // came from the model's setting.
  desc()->InterimAuthenticSetting = saved;
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_InterSV");
  EXPECT_EQ(IsUserAuthenticationOn(&dev_), 1);
  EXPECT_EQ(IsInterimServerAuth(&dev_), 1);
}

TEST_F(AuthMapping, AModelLackingAnAnsweredChoiceKeepsItsSelection) {
  // The model's list without "On the Printer": its row renamed for the case.
  const int slot = devtest::OptionSlot("DevUserAuthentication");
  // The index has to be looked up before the rename, because the keyword can no longer be found
  // afterwards.
  const int engin = devtest::ValueIndex("DevUserAuthentication", "DevUserAuthentic_Engin");
  OptionItem& row = const_cast<OptionItem&>(DeviceOptionList()[slot].pValues[engin]);
  // The new keyword takes 25 bytes with its terminator, so the 32 saved bytes cover all that is
  // overwritten. They are copied back at the end because the list is shared by the whole process.
  char saved[32];
  std::memcpy(saved, row.szKeyword, sizeof(saved));
  std::strcpy(row.szKeyword, "DevUserAuthentic_Removed");
  devtest::Select(&dev_, "DevUserAuthentication", "DevUserAuthentic_GeneralSV");
  NVXAccess a = Answer("Device", "");
  int changed = -1;
  // The result and the flag differ here: 1 says the answer was recognized, while changed stays 0
  // because the list has no row to select.
  EXPECT_EQ(MapDeviceAuthToDevOption(&a, &dev_, &changed), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(devtest::Selected(dev_, "DevUserAuthentication"),
            devtest::ValueIndex("DevUserAuthentication", "DevUserAuthentic_GeneralSV"));
  std::memcpy(row.szKeyword, saved, sizeof(saved));
}

TEST_F(AuthMapping, EncryptionKeyKinds) {
  // These texts match without regard to case, unlike the authentication answers, but only as a
  // whole: "User" is not taken for "userdefined". Anything unknown, empty or null gives 0.
  const std::pair<const char*, int> cases[] = {
      {"FactoryDefault", 1}, {"userdefined", 2}, {"UNIDENTIFIED", 3}, {"User", 0}, {"", 0}};
  for (const auto& [text, kind] : cases) EXPECT_EQ(MapEncryptionKeyType(text), kind) << text;
  EXPECT_EQ(MapEncryptionKeyType(nullptr), 0);
}

}  // namespace
