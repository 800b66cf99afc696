// DeviceCapabilities answers of the plug-in over the sample model and a printer of the test's store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode_conversion.h"
#include "printer_records.h"
#include "ui_capabilities.h"
#include "uiplugin_fixture.h"

namespace {

using uiptest::InstalledPlugin;

// Asks the plug-in for its capabilities over a printer that each test adds to a fresh store. SetUp
// opens that printer with full access, since the tests add forms and write options through the
// same handle, and TearDown closes it before the store goes. The plug-in is installed inside each
// test body, so it comes after SetUp and is gone before TearDown. Ask first runs with no buffer to
// learn a count, then again with a buffer sized from it, and the two answers have to agree.
class CapabilitiesTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Caps"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Caps"), &printer, &all));
  }
  void TearDown() override {
    if (printer) ClosePrinter(printer);
    FreshStoreTest::TearDown();
  }
  // The answer comes back on two paths: the HRESULT says whether the capability is handled, and
  // *result carries the count or value. dwOld is what the host already has as its own answer.
  HRESULT Ask(WORD cap, void* out, DWORD dwOld, DWORD* result) {
    return UiDeviceCapabilities(nullptr, printer, nullptr, cap, out, nullptr, nullptr, dwOld, result);
  }
  void AddUserForm(LPCWSTR name, LONG cx, LONG cy) {
    // Form sizes are in thousandths of a millimetre, so 100000 is 100 mm. The imageable area
    // covers the whole sheet.
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(name), {cx, cy}, {0, 0, cx, cy}};
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
  }
  // Position (0-based) of a form in the spooler's order.
  DWORD FormPosition(const std::u16string& name) {
    SpoolerForms forms = ReadSpoolerForms(printer);
    for (DWORD j = 0; j < forms.count; ++j)
      if (name == reinterpret_cast<const char16_t*>(forms.at(j)->pName)) return j;
    // ADD_FAILURE does not leave the function, so a value must still be returned; the test is
    // already marked failed by then.
    ADD_FAILURE() << "no such form";
    return 0;
  }
  int DevicePapers() {
    int n = 0;
    // The list has no stored length and ends at the row with an empty keyword.
    for (const PaperSizeItem* r = UiDesc()->PaperSizeList; r->szKeyword[0]; ++r) ++n;
    return n;
  }
  HANDLE printer = nullptr;
};

TEST_F(CapabilitiesTest, FieldsCopiesAndCollate) {
  InstalledPlugin plugin;
  DWORD r = 0;
  EXPECT_EQ(Ask(DC_FIELDS, nullptr, 0x1, &r), S_OK);
  // The host's bits are kept and the plug-in's are added: 0x1 with 0x21C gives 0x21D.
  EXPECT_EQ(r, 0x1u | 0x21Cu);
  EXPECT_EQ(Ask(DC_COPIES, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 9999u);
  DWORD buffer = 0;
  r = 0;
  // With a buffer the call is refused, yet the result is still set to 9999, which is why r is
  // cleared first.
  EXPECT_EQ(Ask(DC_COPIES, &buffer, 0, &r), E_NOTIMPL);
  EXPECT_EQ(r, 9999u);
  EXPECT_EQ(Ask(DC_COLLATE, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(Ask(DC_BINS, nullptr, 0, &r), E_NOTIMPL);
}

TEST_F(CapabilitiesTest, PapersCountDevicePapersAndAcceptableUserForms) {
  InstalledPlugin plugin;
  AddUserForm(WSTR("Photo 100x150"), 100000, 150000);  // inside the custom ranges
  AddUserForm(WSTR("Custom Size"), 120000, 160000);    // named like a device paper
  AddUserForm(WSTR("Tiny"), 20000, 20000);             // outside every range
  const int d = DevicePapers();
  DWORD count = 0;
  ASSERT_EQ(Ask(DC_PAPERS, nullptr, 0, &count), S_OK);
  // Only the photo form adds to the d device papers; the other two are left out, one for its name
  // and one for its size.
  EXPECT_EQ(count, static_cast<DWORD>(d + 1));

  std::vector<WORD> ids(count);
  DWORD r = 0;
  ASSERT_EQ(Ask(DC_PAPERS, ids.data(), 0, &r), S_OK);
  EXPECT_EQ(ids[0], UiDesc()->PaperSizeList[0].nValue);
  // User forms follow the device papers, so the first one sits at index d. Its id is the one-based
  // spooler position with bit 0x1000 set: position 4 would give 0x1005.
  EXPECT_EQ(ids[d], static_cast<WORD>((FormPosition(u"Photo 100x150") + 1) | 0x1000));

  std::vector<int32_t> sizes(2 * count);
  ASSERT_EQ(Ask(DC_PAPERSIZE, sizes.data(), 0, &r), S_OK);
  // Sizes are width and length pairs in 0.1 mm, so 100000 thousandths of a millimetre become 1000.
  EXPECT_EQ(sizes[2 * d], 1000);
  EXPECT_EQ(sizes[2 * d + 1], 1500);
  std::vector<WCHAR> names(64 * count);
  ASSERT_EQ(Ask(DC_PAPERNAMES, names.data(), 0, &r), S_OK);
  // Each name takes a slot of 64 units, so name d starts at unit 64 * d.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&names[64 * d])), u"Photo 100x150");

  // A larger count of the host's own stays the count; the extra slots stay zero.
  std::vector<WORD> padded(count + 3, 0xFFFF);
  ASSERT_EQ(Ask(DC_PAPERS, padded.data(), count + 3, &r), S_OK);
  EXPECT_EQ(r, count + 3);
  EXPECT_EQ(padded[count + 2], 0);
}

TEST_F(CapabilitiesTest, ServerFormsCountOnlyWhenThePrinterAllowsThem) {
  InstalledPlugin plugin;
  DWORD without = 0, with = 0;
  ASSERT_EQ(Ask(DC_PAPERS, nullptr, 0, &without), S_OK);
  DevOption option = DefaultDevOption();
  option.UseServerForm = 1;
  // The option goes into the printer's data between the two questions, so the second count has to
  // come from a new read.
  ASSERT_TRUE(WriteDevOptionData(printer, WSTR("DevOption"), &option));
  ASSERT_EQ(Ask(DC_PAPERS, nullptr, 0, &with), S_OK);
  EXPECT_GT(with, without);  // built-in forms of acceptable sizes and names
}

TEST_F(CapabilitiesTest, ResolutionCountAndFillAgree) {
  InstalledPlugin plugin(uiptest::Edits{{"option Res1200\n",
                                         "option Res600b\n  name = \"600 dpi again\"\n  xdpi = 600\n  ydpi = 600\n"
                                         "  code = 3\n  bits = 1\noption Res1200\n"}});
  DWORD count = 0;
  ASSERT_EQ(Ask(DC_ENUMRESOLUTIONS, nullptr, 0, &count), S_OK);
  // The added option repeats 600 x 600, so three options give two distinct resolutions.
  EXPECT_EQ(count, 2u);  // 600x600 twice and 1200x1200
  struct Case {
    DWORD dwOld;
    DWORD want;
  };
  for (const Case& c : {Case{0, 2}, Case{5, 5}}) {
    DWORD n = 0;
    ASSERT_EQ(Ask(DC_ENUMRESOLUTIONS, nullptr, c.dwOld, &n), S_OK);
    EXPECT_EQ(n, c.want);
    std::vector<int32_t> pairs(2 * n, -1);  // exactly as large as the count asks
    DWORD filled = 0;
    ASSERT_EQ(Ask(DC_ENUMRESOLUTIONS, pairs.data(), c.dwOld, &filled), S_OK);
    EXPECT_EQ(filled, n);
    // Entries are x and y pairs, so index 2 starts the second resolution and index 4 the third.
    // With a host count of 5 the slots from the third on have no resolution and are zeroed over
    // the -1 fill.
    EXPECT_EQ(pairs[0], 600);
    EXPECT_EQ(pairs[2], 1200);
    if (n > 2) {
      EXPECT_EQ(pairs[4], 0);
    }
  }
}

TEST_F(CapabilitiesTest, MediaTypesAndPrintRateOfTheSelectedMachine) {
  InstalledPlugin plugin;
  DWORD n = 0;
  ASSERT_EQ(Ask(DC_MEDIATYPES, nullptr, 0, &n), S_OK);
  ASSERT_GT(n, 2u);
  std::vector<DWORD> ids(n);
  DWORD r = 0;
  ASSERT_EQ(Ask(DC_MEDIATYPES, ids.data(), 0, &r), S_OK);
  EXPECT_EQ(ids[0], 1u);
  std::vector<WCHAR> names(64 * n);
  ASSERT_EQ(Ask(DC_MEDIATYPENAMES, names.data(), 0, &r), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(names.data())), u"Plain Paper");

  ASSERT_EQ(Ask(DC_PRINTRATE, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 45u);
  DevOption option = DefaultDevOption();
  // The machine option is found by keyword, and its nIndex, not its place in the list, selects the
  // slot in Option.
  for (const DeviceOptionItem* item = DeviceOptionList(); item && item->szKeyword[0]; ++item)
    if (std::string(item->szKeyword) == "OpMachine") option.Option[item->nIndex] = 1;  // TN47-2C55
  ASSERT_TRUE(WriteDevOptionData(printer, WSTR("DevOption"), &option));
  ASSERT_EQ(Ask(DC_PRINTRATE, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 55u);
  ASSERT_EQ(Ask(DC_PRINTRATEPPM, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 55u);
  ASSERT_EQ(Ask(DC_PRINTRATEUNIT, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 1u);
}

}  // namespace
