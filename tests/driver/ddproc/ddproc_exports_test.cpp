// The device library's exports: every name the user-interface library binds, the constant answers, the
// capability answers about trays, duplex unit and stapler, the hook's refusals and the printer's address.
#include "ddproc_exports.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device_options_fixture.h"
#include "test_support.h"

namespace {

// Checks the device library's answers from both sides: the export and hook tests load the built
// DLL and find functions by name, while the capability and address tests call the linked functions
// directly. The capability tests share two inputs: a tray list built by Trays, and a DeviceOptions
// list whose DevOption holds the selections, passed together to DDProc_DeviceCapabilities. The
// address test instead registers a port and a printer in the store before asking for the
// destination. Output buffers and counters are mostly preset to marker values, so that an unwanted
// write, or a missing one, shows up in the comparison.
std::u16string U16(const std::filesystem::path& p) {
  std::u16string out;
  // Going through unsigned char keeps a byte above 127 from being sign-extended: 0xC3 becomes the
  // unit 0x00C3 and not 0xFFC3.
  for (char c : p.string()) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

HMODULE LoadDeviceLibrary() {
  return LoadLibraryW(reinterpret_cast<LPCWSTR>(U16(tn47test::DriverDir() / "TRAXQELD.DLL").c_str()));
}

// Each export is called through one six-argument signature with unrelated numbers, so an export
// that followed an argument as a pointer or returned one of them would not pass.
TEST(DeviceLibraryExports, ConstantExportsAnswerTheirConstantWhateverTheyAreGiven) {
  HMODULE library = LoadDeviceLibrary();
  ASSERT_NE(library, nullptr);
  using AnyArgs = INT_PTR (*)(INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR);
  const struct {
    const char* name;
    INT_PTR answer;
  } cases[] = {
      {"DDProc_Chk_AvailablePunch", 1},      {"DDProc_Chk_AvailableStaple", 1},
      {"DDProc_Chk_ChangeMessage_Punch", 1}, {"DDProc_Chk_ChangeMessage_Staple", 1},
      {"DDProc_IsEnableBdcLib", 1},          {"DDProc_CheckPPSSettingChangeCBTray", 0},
      {"DDProc_CheckStopEntryPaper", 0},     {"DDProc_CheckStopPBCoverTray", 0},
      {"DDProc_EntryPaperNameStatus", 0},    {"DDProc_FeatureNameItemTable", 0},
      {"DDProc_FeatureNameValuePtr", 0},     {"DDProc_InfinitePaperStatus", 0},
      {"DDProc_lGetMaxCheckValue", 0},       {"SetChildInfo", 0},
  };
  for (const auto& c : cases) {
    auto fn = reinterpret_cast<AnyArgs>(reinterpret_cast<void*>(GetProcAddress(library, c.name)));
    ASSERT_NE(fn, nullptr) << c.name;
    // Only the low 32 bits are compared, because a function returning a 32-bit int leaves the
    // upper half of the return register undefined.
    EXPECT_EQ(static_cast<int32_t>(fn(7, 0, -1, 1234, 0, 99)), c.answer) << c.name;
  }
  FreeLibrary(library);
}

// A description whose InTray list holds the given trays.
struct Trays {
  // The description holds a bare pointer into rows, so both live in the same object and rows must
  // not grow once the constructor has finished.
  std::unique_ptr<DeviceDescription> desc = std::make_unique<DeviceDescription>();
  std::vector<OptionItemC> rows;
  explicit Trays(std::vector<std::pair<const char*, std::u16string>> trays) {
    // Ids are given in list order from 257, so four trays get 257 to 260. The expected id lists
    // and the name check in the bins test rely on this numbering.
    int16_t id = 257;
    for (const auto& [keyword, name] : trays) {
      OptionItemC row{};
      // The row starts zeroed and the copy stops one short of the field, so the keyword stays
      // terminated even when it is cut.
      std::strncpy(row.szKeyword, keyword, sizeof row.szKeyword - 1);
      row.nValue = id++;
      std::memcpy(row.szDisplayName, name.data(), std::min(name.size(), size_t{31}) * sizeof(WCHAR));
      rows.push_back(row);
    }
    // The zeroed row ends the list. The pointer is taken only after this last push_back, since
    // growing the vector may move its rows.
    rows.push_back(OptionItemC{});
    desc->InTrayList = rows.data();
  }
};

// A tray is left out only when an option for it exists and its selected value does not say
// installed; a tray without an option stays. Selecting DisOpInTray3 therefore drops 259, while
// trays 1 and 2, which have no option there, are still reported.
TEST(DeviceCapabilities, BinsLeaveOutTraysWhoseOptionIsNotInstalled) {
  Trays t({{"InTray1", u"Tray 1"}, {"InTray2", u"Tray 2"}, {"InTray3", u"Tray 3"}, {"InTray4", u"Tray 4"}});
  struct Case {
    const char* name;
    std::function<void(ddtest::DeviceOptions&)> options;
    std::vector<uint16_t> ids;
  } cases[] = {
      {"no options: every tray", [](auto&) {}, {257, 258, 259, 260}},
      {"tray 3 not installed",
       [](auto& o) { o.Installed("OpInTray3", false).Installed("OpInTray4", true); },
       {257, 258, 260}},
      {"value compared on its first 11 characters without case",
       [](auto& o) {
         // The first 11 characters of ENAOPINTRAYX are ENAOPINTRAY, which match EnaOpInTray apart
         // from case, so tray 3 stays. EnaOpInTra has only 10 characters, fails the comparison and
         // drops tray 4.
         o.Add("opintray3", {"ENAOPINTRAYX", "Dis"}, 0).Add("OpInTray4", {"EnaOpInTra"}, 0);
       },
       {257, 258, 259}},
      {"selection outside the values: not installed",
       [](auto& o) { o.Add("OpInTray1", {"EnaOpInTray1"}, 3); },
       {258, 259, 260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::DeviceOptions o;
    c.options(o);
    int32_t bins = -1, names = -1;
    // Eight slots are more than the four trays can fill, so the slot just after the last reported
    // id exists and must still hold 0xEEEE.
    std::vector<uint16_t> ids(8, 0xEEEE);
    std::vector<WCHAR> text(8 * kBinNameUnits, 0xEEEE);
    ASSERT_TRUE(DDProc_DeviceCapabilities(t.desc.get(), o.List(), nullptr, &o.Dev(), DC_BINS, ids.data(), &bins));
    ASSERT_TRUE(DDProc_DeviceCapabilities(t.desc.get(), o.List(), nullptr, &o.Dev(), DC_BINNAMES, text.data(), &names));
    EXPECT_EQ(bins, static_cast<int32_t>(c.ids.size()));
    // Ids and names come from separate calls and callers pair them by position, so both must skip
    // the same trays and keep the same order.
    EXPECT_EQ(names, bins);
    EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + bins), c.ids);
    EXPECT_EQ(ids[static_cast<size_t>(bins)], 0xEEEE);  // nothing past the counted trays
    for (int32_t i = 0; i < names; ++i) {
      std::u16string name(reinterpret_cast<const char16_t*>(&text[static_cast<size_t>(i) * kBinNameUnits]));
      // The expected name is worked out from the id at the same position: 258 gives '1' + 258 -
      // 257, which is '2', hence "Tray 2".
      EXPECT_EQ(name, u"Tray " + std::u16string(1, static_cast<char16_t>(u'1' + c.ids[static_cast<size_t>(i)] - 257)));
    }
  }
}

TEST(DeviceCapabilities, BinNamesFillWholeSlotsAndANullOutputOnlyCounts) {
  const std::u16string thirty = u"Large Capacity Tray Number 123";
  ASSERT_EQ(thirty.size(), 30u);
  Trays t({{"InTrayLCT", thirty}, {"InTray1", u"Tray 1"}});
  ddtest::DeviceOptions o;
  // Room for three slots with only two trays: the third slot must keep its marker, which shows
  // that filling a slot to its end does not run into the next.
  std::vector<WCHAR> text(3 * kBinNameUnits, 0xEEEE);
  int32_t n = 0;
  ASSERT_TRUE(DDProc_DeviceCapabilities(t.desc.get(), o.List(), nullptr, &o.Dev(), DC_BINNAMES, text.data(), &n));
  ASSERT_EQ(n, 2);
  // A slot is 24 units including the terminator, so the 30-character name is cut to its first 23,
  // "Large Capacity Tray Num".
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.data())), thirty.substr(0, 23));
  // The second slot starts at unit 24 and is zero after its name, to its end.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&text[kBinNameUnits])), u"Tray 1");
  // "Tray 1" takes units 0 to 5, so units 6 to 23 must be zero and not the 0xEEEE marker.
  for (int k = 6; k < kBinNameUnits; ++k) EXPECT_EQ(text[kBinNameUnits + k], 0) << k;
  EXPECT_EQ(text[2 * kBinNameUnits], 0xEEEE);
  int32_t counted = 0;
  ASSERT_TRUE(DDProc_DeviceCapabilities(t.desc.get(), o.List(), nullptr, &o.Dev(), DC_BINNAMES, nullptr, &counted));
  EXPECT_EQ(counted, 2);
}

TEST(DeviceCapabilities, DuplexStapleAndUnansweredQuestions) {
  Trays t({{"InTray1", u"Tray 1"}});
  struct Case {
    const char* name;
    int32_t stapleSwitch;
    std::function<void(ddtest::DeviceOptions&)> options;
    WORD capability;
    bool answered;
    int32_t count;
  } cases[] = {
      {"duplex installed", 1, [](auto& o) { o.Installed("OpDuplex", true); }, DC_DUPLEX, true, 1},
      {"duplex not installed", 1, [](auto& o) { o.Installed("OpDuplex", false); }, DC_DUPLEX, true, 0},
      {"no duplex option", 1, [](auto&) {}, DC_DUPLEX, true, 0},
      {"duplex beyond the selections in use", 1,
       [](auto& o) {
         // Installed has just set the selection and an OptionCount of 1. Resetting the count
         // afterwards leaves the selection in the array but outside the range in use, so it must
         // count as not installed.
         o.Installed("OpDuplex", true);
         o.Dev().OptionCount = 0;
       },
       DC_DUPLEX, true, 0},
      {"staple with the finisher", 1, [](auto& o) { o.Installed("OpOutTray1", true); }, DC_STAPLE, true, 1},
      {"staple without the finisher", 1, [](auto& o) { o.Installed("OpOutTray1", false); }, DC_STAPLE, true, 0},
      {"staple switch off", 0, [](auto& o) { o.Installed("OpOutTray1", true); }, DC_STAPLE, true, 0},
      {"printer memory", 1, [](auto& o) { o.Installed("OpDuplex", true); }, DC_PRINTERMEM, false, 4711},
      {"paper names", 1, [](auto&) {}, DC_PAPERNAMES, false, 4711},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The description is shared by all cases, so the switch is set again for each one and does not
    // carry over from the case before.
    t.desc->Staple = c.stapleSwitch;
    ddtest::DeviceOptions o;
    c.options(o);
    // A question that is not answered must leave the caller's count alone, so 4711 has to survive;
    // an answered one replaces it with 0 or 1.
    int32_t count = 4711;
    EXPECT_EQ(DDProc_DeviceCapabilities(t.desc.get(), o.List(), nullptr, &o.Dev(), c.capability, nullptr, &count) != 0,
              c.answered);
    EXPECT_EQ(count, c.count);
  }
  // With the switch off the options are not read at all (an unreadable list would fault).
  t.desc->Staple = 0;
  int32_t count = 4711;
  const auto* unreadable = reinterpret_cast<const DeviceOptionItem*>(static_cast<uintptr_t>(8));
  EXPECT_TRUE(DDProc_DeviceCapabilities(t.desc.get(), unreadable, nullptr, nullptr, DC_STAPLE, nullptr, &count));
  EXPECT_EQ(count, 0);
}

TEST(DeviceLibraryHook, OtherTemplatesAndControlsAreNotHandled) {
  HMODULE library = LoadDeviceLibrary();
  ASSERT_NE(library, nullptr);
  using HookFn = INT_PTR(WINAPI*)(int32_t, HWND, UINT, WPARAM, LPARAM, int32_t*);
  auto hook = reinterpret_cast<HookFn>(reinterpret_cast<void*>(GetProcAddress(library, "DDProc_DlgProc")));
  ASSERT_NE(hook, nullptr);
  // A plain STATIC window takes the page's place. It has no stored property sheet record, unlike a
  // page whose dialog procedure keeps one at WM_INITDIALOG, so the click on control 1847 has no
  // settings to work on.
  HWND page = CreateWindowExW(0, WSTR("STATIC"), WSTR(""), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const struct {
    int32_t templateId;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {156, WM_COMMAND, MAKEWPARAM(1848, BN_CLICKED)},
      {156, WM_COMMAND, MAKEWPARAM(1847, BN_CLICKED)},  // the page has no parameter
      {156, WM_COMMAND, MAKEWPARAM(1847, BN_SETFOCUS)},
      {102, WM_COMMAND, MAKEWPARAM(1847, BN_CLICKED)},
      // The colour templates leave the shell its buttons and what their row does not handle.
      {122, WM_COMMAND, MAKEWPARAM(1393, BN_CLICKED)},
      {2505, WM_COMMAND, MAKEWPARAM(1528, BN_CLICKED)},
      {123, WM_COMMAND, MAKEWPARAM(IDOK, BN_SETFOCUS)},
      {2506, WM_ACTIVATE, WA_ACTIVE},
      {125, WM_USER + 100, 0},
      {2590, WM_PAINT, 0},
      {109, WM_NOTIFY, 0},
  };
  for (const auto& c : cases) {
    // Not handled means that both the return value and the flag stay 0. The flag is cleared for
    // each case so that one case cannot hide behind another.
    int32_t handled = 0;
    EXPECT_EQ(hook(c.templateId, page, c.message, c.wParam, 0, &handled), 0) << c.templateId;
    EXPECT_EQ(handled, 0) << c.templateId;
  }
  DestroyWindow(page);
  FreeLibrary(library);
}

// TEST_F uses the class name as the suite name, so this empty class names the suite while keeping
// the store fixture's set-up.
class PrinterAddress : public tn47test::FreshStoreTest {};

TEST_F(PrinterAddress, PortAddressOrTheUserSetDestination) {
  // The printer refers to its port by name, so the port is registered first.
  ASSERT_TRUE(PlatformStoreAddPort(WSTR("IP_10.1.2.3"), WSTR("10.1.2.3"), nullptr));
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Office"), WSTR("TN47-2 PS"), WSTR("IP_10.1.2.3")));
  DevOption dev{};
  char out[64];
  uint32_t needed = 0;
  // DestCustomize clear: the port's address, whatever the destination holds.
  std::memcpy(dev.IPAddress, u"printer.example", 16 * sizeof(WCHAR));
  ASSERT_TRUE(DDProc_GetPrinterIPAddress(WSTR("Office"), &dev, out, sizeof out, &needed));
  EXPECT_STREQ(out, "10.1.2.3");
  // The user's destination.
  dev.CustomAcquisition = 2;
  needed = 0;
  ASSERT_TRUE(DDProc_GetPrinterIPAddress(WSTR("Office"), &dev, out, sizeof out, &needed));
  EXPECT_STREQ(out, "printer.example");
  // 20 characters into 8 bytes: refused with the size it needs.
  std::memset(dev.IPAddress, 0, sizeof dev.IPAddress);
  // Exactly 20 units are copied, without a terminator; the zeroing just before supplies it and
  // removes the rest of the earlier name.
  std::memcpy(dev.IPAddress, u"abcdefghij.klmnopqrs", 20 * sizeof(WCHAR));
  std::memset(out, 'x', sizeof out);
  // The size passed is 8 although the buffer is larger. The call must report 21, the 20 characters
  // plus the terminator, and leave the first byte as it was.
  EXPECT_FALSE(DDProc_GetPrinterIPAddress(WSTR("Office"), &dev, out, 8, &needed));
  EXPECT_EQ(needed, 21u);
  EXPECT_EQ(out[0], 'x');
  // A destination filling all 64 units without a terminator is read within them.
  for (WCHAR& c : dev.IPAddress) c = u'a';
  char wide[100];
  ASSERT_TRUE(DDProc_GetPrinterIPAddress(WSTR("Office"), &dev, wide, sizeof wide, &needed));
  EXPECT_EQ(std::strlen(wide), 64u);
  // 64 characters and the terminator; the 100-byte buffer leaves room for both.
  EXPECT_EQ(needed, 65u);
  // Empty destination or no DevOption: nothing.
  std::memset(dev.IPAddress, 0, sizeof dev.IPAddress);
  // The user-set destination is still selected here, so an empty one fails and does not fall back
  // to the port's address.
  EXPECT_FALSE(DDProc_GetPrinterIPAddress(WSTR("Office"), &dev, out, sizeof out, &needed));
  EXPECT_FALSE(DDProc_GetPrinterIPAddress(WSTR("Office"), nullptr, out, sizeof out, &needed));
}

}  // namespace
