// Printer, driver and system helpers over the platform's spooler, registry and locale.
#include "printer_helpers.h"

#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <cstring>
#include <memory>
#include <string>

#include "company_name.h"
#include "disp_strings.h"
#include "oemdev_builder.h"
#include "printer_fixture.h"
#include "shared_utils.h"
#include "texts_fixture.h"

namespace {

using PrinterHelpersTest = tn47test::OfficePrinterTest;

std::u16string S(const WCHAR* s) { return std::u16string(s); }

}  // namespace

TEST_F(PrinterHelpersTest, NamesFromTheHandle) {
  WCHAR name[64];
  ASSERT_EQ(GetPrinterName(printer_, name, 64), 1);
  EXPECT_EQ(S(name), u"TN47 Office");
  // Room for four characters and the terminator: "TN47 Office" is cut to "TN47", and the shortened
  // name still counts as success.
  WCHAR cut[5];
  ASSERT_EQ(GetPrinterName(printer_, cut, 5), 1);
  EXPECT_EQ(S(cut), u"TN47");
  // Filled without a terminator, to show that even a failed call ends the buffer: its last unit,
  // index 3, becomes 0.
  WCHAR failed[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(GetPrinterName(reinterpret_cast<HANDLE>(0x4321), failed, 4), 0);
  EXPECT_EQ(failed[3], 0);
  // This function takes no buffer size, so the caller has to provide enough room; MAX_PATH units
  // are used here.
  WCHAR driver[MAX_PATH];
  ASSERT_EQ(GetPrinterDriverName(printer_, driver), 1);
  EXPECT_EQ(S(driver), u"TN47-2 PS");
  EXPECT_EQ(GetPrinterDriverName(reinterpret_cast<HANDLE>(0x4321), driver), 0);
  // The name from the successful call is gone: a failure leaves an empty string and not the old
  // text.
  EXPECT_EQ(driver[0], 0);
}

TEST_F(PrinterHelpersTest, ConnectionWhenTheLocalPrintersKeyHasNoEntry) {
  // A printer of the store is local: the spooler keeps its key under Print\Printers.
  EXPECT_EQ(IsPrinterConnection(printer_), 0);
  // The printer stays open while its key is removed, so its name can still be read but no longer
  // has a local entry. That alone turns the answer from 0 to 1.
  ASSERT_EQ(
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, WSTR("System\\CurrentControlSet\\Control\\Print\\Printers\\TN47 Office")),
      ERROR_SUCCESS);
  EXPECT_EQ(IsPrinterConnection(printer_), 1);
  // A handle whose name cannot be read is not reported as a connection.
  EXPECT_EQ(IsPrinterConnection(reinterpret_cast<HANDLE>(0x4321)), 0);
  EXPECT_EQ(IsPrinterRawOnly(printer_), 0);
}

TEST_F(PrinterHelpersTest, ExcelJobCtrlPerUserUnderTheCompanyName) {
  SetLibraryDeviceDescription(nullptr);
  EXPECT_EQ(GetExcelJobCtrl(printer_), 0u);
  // The setting's key is made of company, driver and printer name in this order, so a change of
  // the company name moves it to another place.
  std::u16string path = u"Software\\" + S(CompanyName()) + u"\\TN47-2 PS\\TN47 Office";
  EXPECT_EQ(path, u"Software\\VERADO PELSTRA\\TN47-2 PS\\TN47 Office");
  HKEY key = nullptr;
  // The read above returned 0 without creating the key.
  ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // The first value the user applies makes the key: the sheet does not store the default when it opens.
  EXPECT_EQ(SetExcelJobCtrl(printer_, 1), 1);
  EXPECT_EQ(GetExcelJobCtrl(printer_), 1u);
  // Storing 0 over 1 shows that the value is really written and not merely treated as missing.
  EXPECT_EQ(SetExcelJobCtrl(printer_, 0), 1);
  EXPECT_EQ(GetExcelJobCtrl(printer_), 0u);
}

// Versions 4.0 to 5.2 each have their own kind, and everything later shares 4, from 5.3 to 10.0.
// Anything below 4, such as 3.51, gives -1.
TEST(OsVersionKind, ClassesByVersion) {
  struct Case {
    DWORD major, minor;
    int kind;
  } cases[] = {{4, 0, 0}, {5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {5, 3, 4}, {6, 0, 4}, {6, 1, 4}, {10, 0, 4}, {3, 51, -1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::SetOsVersion(c.major, c.minor, 1000));
    EXPECT_EQ(GetOsVersionKind(), c.kind) << c.major << "." << c.minor;
  }
  // The version set in the loop outlives the test, so it is put back to 6.1 for the ones that
  // follow.
  ASSERT_TRUE(platform::SetOsVersion(6, 1, 7601));
}

TEST(Locale, CountryAndMeasure) {
  ASSERT_TRUE(platform::SetLocaleCountry(81));
  EXPECT_EQ(GetLocaleCountryCode(), 81);
  ASSERT_TRUE(platform::SetLocaleMeasure(1));
  EXPECT_EQ(IsUsMeasureLocale(), 1);
  ASSERT_TRUE(platform::SetLocaleMeasure(0));
  EXPECT_EQ(IsUsMeasureLocale(), 0);
}

// A paper row that lists the current country wins; otherwise the file's default is used. Country
// 33 finds A4 through the second entry of its list, while 81 is in no list and gets B5.
TEST(DefaultPaper, CountryRowElseTheFilesDefault) {
  vdf::Document d;
  auto& paper = d.Options("PaperSize", "paper");
  paper.Add("A4", u"A4").Set("id", 9).Set("countries", std::vector<int32_t>{49, 33});
  paper.Add("Letter", u"Letter").Set("id", 1).Set("countries", std::vector<int32_t>{1});
  paper.Add("B5", u"B5").Set("id", 13);
  paper.Default("B5");
  textstest::OpenedDoc f(d);
  DeviceDescription* desc = BuildDeviceDescription(f.get());
  ASSERT_NE(desc, nullptr);
  struct Case {
    int country;
    const char* keyword;
  } cases[] = {{1, "Letter"}, {33, "A4"}, {81, "B5"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::SetLocaleCountry(c.country));
    // Preset text shows that the buffer is overwritten. The return value is the length without the
    // terminator, so "Letter" gives 6.
    char out[32] = "junk";
    EXPECT_EQ(GetDefaultPaperKeyword(desc, f.get(), out, sizeof(out)), std::strlen(c.keyword));
    EXPECT_STREQ(out, c.keyword) << c.country;
  }
  EXPECT_EQ(GetVdfDefaultPaperId(f.get()), 13);
  char out[32] = "junk";
  // The country is still 81 from the last case, so no row matches, and without a file there is no
  // default either. The buffer is emptied instead of keeping "junk".
  EXPECT_EQ(GetDefaultPaperKeyword(desc, nullptr, out, sizeof(out)), 0u);  // no country row, no file
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetVdfDefaultPaperId(nullptr), -1);
  FreeDeviceDescription(desc);
}

TEST(PoolMessageBox, CaptionAndTextFromMessageStrSlots) {
  ASSERT_TRUE(AllocMessageStrPools());
  automation::ResetDialogAutomation();
  MessageStrPool* pool = GetMessageStrPool(kMessageStr);
  // The counts include the terminator: 7 letters and 1 here, 23 characters and 1 for the text
  // below.
  std::memcpy(pool->text + 5 * kMessageStrSlotUnits, u"Warning", 8 * sizeof(WCHAR));
  std::memcpy(pool->text + 6 * kMessageStrSlotUnits, u"The paper does not fit.", 24 * sizeof(WCHAR));
  // Caption and text are given as offsets with 320 to a slot, so 1600 is slot 5 and 1920 slot 6.
  // An offset between slots, such as 1601, is refused.
  EXPECT_EQ(ShowPoolMessageBox(nullptr, 5 * 320, 6 * 320), 1);
  EXPECT_EQ(ShowPoolMessageBox(nullptr, 5 * 320, 7 * 320), 0);      // empty text: nothing shown
  EXPECT_EQ(ShowPoolMessageBox(nullptr, 5 * 320 + 1, 6 * 320), 0);  // not a slot offset
  auto boxes = automation::MessageBoxes();
  // Only the first of the three calls reached the screen.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[0].text, u"The paper does not fit.");
  EXPECT_EQ(boxes[0].style & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  FreeMessageStrPools();
}

namespace {

// A hosted document sheet over an OEMDEV, with host items (one of name id 419 when emfOff).
struct EmfSheet {
  std::unique_ptr<DocSheetContext> doc = std::make_unique<DocSheetContext>();
  std::unique_ptr<OEMDEV> dm = std::make_unique<OEMDEV>();
  DEVMODEW publicDm{};
  OEMUIPSPARAM ps{};
  OEMCUIPPARAM cui{};
  // The host list points at this member array, so the sheet has to stay where it was built.
  OPTITEM items[2]{};
  explicit EmfSheet(bool emfOff) {
    InitDocSheetContext(doc.get());
    ps.pOEMDM = dm.get();
    ps.pPublicDM = &publicDm;
    doc->pOemUIPSParam = &ps;
    doc->pOemCUIPParam = &cui;
    // Placed second on purpose: the search has to get past item 0, whose name is null. Selection 1
    // means that the EMF features are off.
    items[1].pName = HostResourceName(419);
    items[1].Sel = emfOff ? 1 : 0;
    cui.pDrvOptItems = items;
    cui.cDrvOptItems = 2;
  }
  // Gives the document context the common type which the spool helpers take.
  SheetContext* ctx() { return reinterpret_cast<SheetContext*>(doc.get()); }
};

// All fields are zero, so every feature is off until a test turns it on. The memory comes from
// calloc and must be released with std::free.
DeviceDescription* ZeroDescription() {
  return static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
}

}  // namespace

TEST(EmfSpool, PosterNupAndBookletFallBackWhereTheyCannotSpool) {
  ASSERT_TRUE(platform::SetOsVersion(6, 1, 7601));
  DeviceDescription* desc = ZeroDescription();
  SetLibraryDeviceDescription(desc);
  // The fallback values are read from the default OEMDEV, so they are fixed here to make the
  // expected results independent of other tests.
  DefaultOEMDEV().nNup = 1;
  DefaultOEMDEV().nDuplex = 1;
  struct Case {
    const char* name;
    // The values 7, 8 and 9 are treated as posters and 3 is not. A poster stays only if the device
    // has Poster and the host's EMF features are on; otherwise nNup returns to the default, 1.
    int poster;
    bool emfOff;
    uint8_t nup;
    int changed;
    uint8_t after;
  } cases[] = {
      {"poster on a device without Poster", 0, false, 8, 1, 1},
      {"non-poster stays", 0, false, 3, 0, 3},
      {"poster allowed", 1, false, 9, 0, 9},
      {"poster without EMF features", 1, true, 7, 1, 1},
  };
  for (const Case& c : cases) {
    desc->Poster = c.poster;
    EmfSheet s(c.emfOff);
    EXPECT_EQ(IsHostEmfFeaturesOn(s.ctx()), c.emfOff ? 0 : 1);
    s.dm->nNup = c.nup;
    EXPECT_EQ(FixNupForEmfSpool(s.ctx()), c.changed) << c.name;
    EXPECT_EQ(s.dm->nNup, c.after) << c.name;
  }

  desc->BookletPrint = 1;
  EmfSheet off(true);
  off.dm->nDuplex = 3;
  // The duplex setting exists in the private and the public part. Both have to fall back together,
  // or the two would contradict each other.
  off.publicDm.dmDuplex = 2;
  EXPECT_EQ(FixBookletForEmfSpool(off.ctx()), 1);
  EXPECT_EQ(off.dm->nDuplex, 1);
  EXPECT_EQ(off.publicDm.dmDuplex, DMDUP_SIMPLEX);
  EmfSheet on(false);
  on.dm->nDuplex = 4;
  EXPECT_EQ(FixBookletForEmfSpool(on.ctx()), 0);
  EXPECT_EQ(on.dm->nDuplex, 4);
  desc->BookletPrint = 0;
  EXPECT_EQ(FixBookletForEmfSpool(off.ctx()), 0);
  // Without host items or context: EMF features count as on.
  EXPECT_EQ(IsHostEmfFeaturesOn(nullptr), 1);
  // The library keeps this pointer, so it is cleared before the description is freed.
  SetLibraryDeviceDescription(nullptr);
  std::free(desc);
}

// Only DM_USER_DEFAULT without DM_ADVANCED means that the sheet was not opened by an application.
// No flags at all also counts as an application.
TEST(ApplicationDocSheet, ByHostFlags) {
  struct Case {
    DWORD flags;
    int app;
  } cases[] = {{0, 1}, {DM_USER_DEFAULT, 0}, {DM_USER_DEFAULT | DM_ADVANCED, 1}, {DM_ADVANCED, 1}};
  for (const Case& c : cases) {
    EmfSheet s(false);
    s.ps.dwFlags = c.flags;
    PROPSHEETPAGEW page{};
    page.lParam = reinterpret_cast<LPARAM>(s.doc.get());
    EXPECT_EQ(IsApplicationDocSheet(&page), c.app) << c.flags;
  }
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  // A stand-alone page answers 1 without any host flags, while a null page answers 0.
  EXPECT_EQ(IsApplicationDocSheet(&standalone), 1);
  EXPECT_EQ(IsApplicationDocSheet(nullptr), 0);
}

TEST(CompanyName, BuiltInReplacedByVendorNameAndCopiedBounded) {
  ResetCompanyName();
  WCHAR out[8];
  // Filling the buffer shows that the terminator is written: 8 units hold the 7 characters "VERADO
  // " and the final 0.
  std::fill(std::begin(out), std::end(out), u'#');
  CopyCompanyName(out, 8);
  EXPECT_EQ(S(out), u"VERADO ");
  vdf::Document none;
  none.Values("FeatureSetting", {{"Staple", "Enable"}});
  textstest::OpenedDoc f0(none);
  // A file without the setting returns 0 and leaves the built-in name in place.
  EXPECT_EQ(LoadCompanyName(f0.get()), 0);
  EXPECT_EQ(S(CompanyName()), u"VERADO PELSTRA");

  vdf::Document d;
  // The lower-case "vendorname" comes first but is passed over, so the key has to match exactly.
  // Byte E9 is converted from code page 1252 to U+00E9.
  d.Values288("RegistryKeySetting", {{"vendorname", "First"}, {"Other", "x"}, {"VendorName", "Tn\xE9 Works"}});
  textstest::OpenedDoc f(d);
  EXPECT_EQ(LoadCompanyName(f.get()), 1);
  EXPECT_EQ(S(CompanyName()), u"Tn\u00E9 Works");
  vdf::Document e;
  // An empty value is still a value: the call reports 1 and the name becomes empty, with no return
  // to the built-in one.
  e.Values288("RegistryKeySetting", {{"VendorName", ""}});
  textstest::OpenedDoc g(e);
  EXPECT_EQ(LoadCompanyName(g.get()), 1);
  EXPECT_EQ(S(CompanyName()), u"");
  // The name is shared by the whole process, and the registry path checked in another test relies
  // on the built-in one.
  ResetCompanyName();
}
