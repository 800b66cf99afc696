// Sheet defaults: the printer's stored "DefaultOEMDEV" or the description default with the user's country
// paper, the default input paper keyword export and the company name export.
#include "sheet_defaults.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "company_name.h"
#include "oemdev_builder.h"
#include "paper_fixture.h"
#include "sheet_context.h"

namespace {

using papertest::Edits;
using papertest::InstalledModel;
using papertest::TestPrinter;

// Country and measure set by a test live in the platform layer, outside the fixture, so the system
// facts are reset both before and after each test; no test may rely on a country left by an
// earlier one.
class SheetDefaultsTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    platform::ResetSystemFacts();
  }
  // Undoes this fixture's own state first and leaves the base fixture's teardown for last, the
  // reverse of SetUp.
  void TearDown() override {
    platform::ResetSystemFacts();
    ResetCompanyName();
    FreshStoreTest::TearDown();
  }
};

// A document sheet on a printer.
struct DocSheet {
  // Wires the path the loader follows: page.lParam to the context, its pOemUIPSParam to param, and
  // param.hPrinter to the printer. The context holds the address of the member param, so a
  // DocSheet must stay where it was built; after a move the pointer would still name the old
  // object.
  explicit DocSheet(HANDLE printer) : ctx(new DocSheetContext) {
    InitDocSheetContext(ctx.get());
    param.cbSize = sizeof(param);
    param.hPrinter = printer;
    ctx->pOemUIPSParam = &param;
    page.lParam = reinterpret_cast<LPARAM>(ctx.get());
  }
  std::unique_ptr<DocSheetContext> ctx;
  OEMUIPSPARAM param{};
  PROPSHEETPAGEW page{};
};

// Byte i is (7i + 1) mod 256: 1, 8, 15 and so on, repeating after 256 bytes. Records of 7520 and
// 7521 bytes agree in their first 7520, so only the length tells them apart. Size 0 gives an empty
// vector.
std::vector<uint8_t> PatternRecord(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

// The ASSERT leaves only this helper, so after a failed store the calling test records the failure
// but runs on.
void Store(HANDLE printer, const std::vector<uint8_t>& bytes, DWORD type = REG_BINARY) {
  ASSERT_EQ(SetPrinterDataW(printer, PRINTER_DATA_DEFAULT_OEMDEV, type, const_cast<LPBYTE>(bytes.data()),
                            static_cast<DWORD>(bytes.size())),
            static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(SheetDefaultsTest, StoredDefaultOfExactlyTheRecordSizeIsUsedAsItStands) {
  InstalledModel model;
  ASSERT_TRUE(platform::SetLocaleCountry(81));
  struct Case {
    const char* what;
    size_t size;
    bool mono;
    bool stored;
  } cases[] = {
      {"7520 bytes", 7520, false, true},
      {"7520 bytes on a monochrome driver", 7520, true, true},
      {"7519 bytes", 7519, false, false},
      {"7521 bytes", 7521, false, false},
      {"7521 bytes on a monochrome driver", 7521, true, false},
      {"no value", 0, false, false},
      {"no value on a monochrome driver", 0, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new printer name for each case, "Printer A" to "Printer G", keeps a value stored by one
    // case from being found by the next.
    const std::u16string name = u"Printer " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    TestPrinter printer(name.c_str(), c.mono ? WSTR("TN47-2 PS Mono") : WSTR("TN47-2 PS"));
    const std::vector<uint8_t> stored = PatternRecord(c.size);
    // Size 0 stores nothing, so these cases meet a missing value, not an empty one.
    if (c.size) Store(printer.handle, stored);
    DocSheet sheet(printer.handle);
    // The filler makes bytes the loader fails to write show up in the comparisons below.
    std::memset(&sheet.ctx->SheetDefaults, 0xEE, sizeof(OEMDEV));
    OEMDEV* defaults = LoadSheetDefaultOEMDEV(&sheet.page);
    ASSERT_EQ(defaults, &sheet.ctx->SheetDefaults);
    // A stored record wins as a whole: neither the monochrome defaults nor the country's paper is
    // laid over it.
    if (c.stored) {
      EXPECT_EQ(std::memcmp(defaults, stored.data(), sizeof(OEMDEV)), 0);
      continue;
    }
    // Copied from the shared default only after the load, so a paper the load put there is
    // included. The monochrome changes go to the copy and leave the shared record alone for later
    // cases. memcpy carries padding bytes along, which memcmp also compares.
    OEMDEV expected;
    std::memcpy(&expected, &DefaultOEMDEV(), sizeof expected);
    if (c.mono) ApplyMonoDefaults(&expected);
    EXPECT_EQ(std::memcmp(defaults, &expected, sizeof expected), 0);
    EXPECT_EQ(+defaults->nPaperSize, 9) << "the country's paper (A4)";
  }
}

TEST_F(SheetDefaultsTest, ReadDefaultOEMDEVAnyTypeExactSizeOnly) {
  InstalledModel model;
  TestPrinter printer(WSTR("TN47 Office"));
  OEMDEV out;
  std::memset(&out, 0x11, sizeof out);
  EXPECT_EQ(ReadDefaultOEMDEV(printer.handle, &out), 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out)[100], 0x11) << "out untouched";
  const std::vector<uint8_t> record = PatternRecord(7520);
  // Stored as a string type on purpose: the length decides, not the registry type.
  Store(printer.handle, record, REG_SZ);
  // With a null output the call only reports whether a usable record exists.
  EXPECT_EQ(ReadDefaultOEMDEV(printer.handle, nullptr), 1);
  ASSERT_EQ(ReadDefaultOEMDEV(printer.handle, &out), 1);
  EXPECT_EQ(std::memcmp(&out, record.data(), sizeof out), 0);
  Store(printer.handle, PatternRecord(7521));
  // The successful read above filled the buffer, so the marker has to be set again.
  std::memset(&out, 0x11, sizeof out);
  EXPECT_EQ(ReadDefaultOEMDEV(printer.handle, &out), 0);
  // Index 7519 is the record's last byte. The pattern has 7519 * 7 + 1 = 52634, that is 154,
  // there, so 0x11 shows that the longer value was not copied in shortened form.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out)[7519], 0x11);
  EXPECT_EQ(ReadDefaultOEMDEV(nullptr, &out), 0);
}

TEST_F(SheetDefaultsTest, SheetKinds) {
  InstalledModel model;
  TestPrinter printer(WSTR("TN47 Office"));
  const std::vector<uint8_t> stored = PatternRecord(7520);
  Store(printer.handle, stored);

  // A printer sheet reads its own printer and fills the linked document context's buffer.
  DocSheet doc(nullptr);
  auto prn = std::make_unique<PrinterSheetContext>();
  // The document sheet has no printer handle of its own, so the stored bytes can only arrive
  // through the handle given here.
  InitPrinterSheetContext(prn.get(), printer.handle, doc.ctx.get());
  PROPSHEETPAGEW prnPage{};
  prnPage.lParam = reinterpret_cast<LPARAM>(prn.get());
  OEMDEV* defaults = LoadSheetDefaultOEMDEV(&prnPage);
  ASSERT_EQ(defaults, &doc.ctx->SheetDefaults);
  EXPECT_EQ(std::memcmp(defaults, stored.data(), sizeof(OEMDEV)), 0);

  // A document sheet without a printer handle, and the stand-alone context: the description default.
  defaults = LoadSheetDefaultOEMDEV(&doc.page);
  // The buffer still holds the stored pattern from the load before, so this load must overwrite
  // it, not merely leave it.
  ASSERT_EQ(defaults, &doc.ctx->SheetDefaults);
  EXPECT_EQ(std::memcmp(defaults, &DefaultOEMDEV(), sizeof(OEMDEV)), 0);
  PROPSHEETPAGEW alone{};
  alone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  defaults = LoadSheetDefaultOEMDEV(&alone);
  ASSERT_EQ(defaults, &GetStandaloneSheetContext().SheetDefaults);
  EXPECT_EQ(std::memcmp(defaults, &DefaultOEMDEV(), sizeof(OEMDEV)), 0);

  // No page record, a printer sheet without its document context, a context of another kind.
  EXPECT_EQ(LoadSheetDefaultOEMDEV(nullptr), nullptr);
  // prnPage still points to this context, now set up again without a document context and so
  // without a buffer to fill.
  InitPrinterSheetContext(prn.get(), printer.handle, nullptr);
  EXPECT_EQ(LoadSheetDefaultOEMDEV(&prnPage), nullptr);
  SheetContext other{1, 9};
  PROPSHEETPAGEW otherPage{};
  otherPage.lParam = reinterpret_cast<LPARAM>(&other);
  EXPECT_EQ(LoadSheetDefaultOEMDEV(&otherPage), nullptr);
}

TEST_F(SheetDefaultsTest, CountryDefaultPaper) {
  // Metric sizes are in 0.1 mm. An A4 width of 2100 gives 2100 / 254 * 1000 = 8267.7, rounded to
  // 8268; Letter's 2159 gives exactly 8500.
  InstalledModel model;  // paper sizes in 0.001 inch (FigureType MFP)
  struct Case {
    const char* what;
    int country, measure;
    int16_t paper, w, l;
    int32_t inW, inL;
    uint8_t unit;
  } cases[] = {
      {"U.S.: Letter", 1, 1, 1, 2159, 2794, 8500, 11000, 1},
      {"Japan: A4", 81, 0, 9, 2100, 2970, 8268, 11693, 0},
      {"a country in no paper row: the file's default paper", 999, 0, 9, 2100, 2970, 8268, 11693, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::SetLocaleCountry(c.country));
    ASSERT_TRUE(platform::SetLocaleMeasure(c.measure));
    OEMDEV& dev = DefaultOEMDEV();
    // Cleared because the last two cases both expect 9; a value left by the Japan case would
    // otherwise pass for a result.
    dev.nPaperSize = 0;
    EXPECT_EQ(ApplyCountryDefaultPaper(model.desc, model.file), c.paper);
    EXPECT_EQ(GetDefaultPaperId(), c.paper);
    EXPECT_EQ(+dev.nPaperSize, c.paper);
    EXPECT_EQ(+dev.sizPaper.cx, c.w);
    EXPECT_EQ(+dev.sizPaper.cy, c.l);
    EXPECT_EQ(+dev.rcMargin.left, 42);
    EXPECT_EQ(+dev.sizInUserDefPaperMM.cx, c.w);
    EXPECT_EQ(+dev.sizOutUserDefPaperMM.cy, c.l);
    EXPECT_EQ(+dev.sizInUserDefPaperIN.cx, c.inW);
    EXPECT_EQ(+dev.sizOutUserDefPaperIN.cy, c.inL);
    EXPECT_EQ(dev.byUnitInUserDefPaper, c.unit);
    EXPECT_EQ(dev.byUnitOutUserDefPaper, c.unit);
    EXPECT_EQ(dev.byBindingUnit, c.unit);
    EXPECT_EQ(dev.byImageShiftUnit, c.unit);
  }
}

TEST_F(SheetDefaultsTest, CountryDefaultPaperWithoutRowOrFile) {
  // Hundredths of an inch without the fine paper units; a missing file finds the paper by the country lists.
  InstalledModel model(Edits{{"FigureType = MFP", "FigureType = SFP"}});
  ASSERT_TRUE(platform::SetLocaleCountry(1));
  EXPECT_EQ(ApplyCountryDefaultPaper(model.desc, nullptr), 1);
  OEMDEV& dev = DefaultOEMDEV();
  // 2159 / 2.54 = 850: the same Letter width, now in hundredths of an inch.
  EXPECT_EQ(+dev.sizInUserDefPaperIN.cx, 850);
  EXPECT_EQ(+dev.sizInUserDefPaperIN.cy, 1100);
  // No paper found: the size stays and the inch values follow it.
  ASSERT_TRUE(platform::SetLocaleCountry(999));
  dev.nPaperSize = 77;
  // 1000 / 2.54 = 393.7 becomes 394 and 2000 / 2.54 = 787.4 becomes 787, so the conversion rounds
  // to nearest instead of cutting off.
  dev.sizInUserDefPaperMM = {1000, 2000};
  EXPECT_EQ(ApplyCountryDefaultPaper(model.desc, nullptr), 77);
  EXPECT_EQ(+dev.sizInUserDefPaperIN.cx, 394);
  EXPECT_EQ(+dev.sizInUserDefPaperIN.cy, 787);
  // The id query does not echo the record: it answers 1 while nPaperSize stays 77.
  EXPECT_EQ(GetDefaultPaperId(), 1);
  // No description file beside the test program: the country lists alone.
  ASSERT_TRUE(platform::SetLocaleCountry(81));
  // The record still holds 77 here, so the 9 below must come from this call.
  LoadDefaultPaperFromVdf();
  EXPECT_EQ(+dev.nPaperSize, 9);
}

TEST_F(SheetDefaultsTest, DefaultInPaperKeyBufferSizes) {
  InstalledModel model;
  ASSERT_TRUE(platform::SetLocaleCountry(81));  // A4
  struct Case {
    unsigned int length;
    const char* written;
  } cases[] = {{32, "A4"}, {3, "A4"}, {2, "A"}, {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Larger than the longest length tested, so out[c.length] is a valid guard byte even for 32.
    char out[40];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(CopyDefaultInPaperKey(out, c.length, model.file), 3u);
    EXPECT_STREQ(out, c.written);
    EXPECT_EQ(out[c.length], 'z') << "nothing written past the buffer";
  }
  char untouched = 'z';
  // Length 0 leaves no room even for a terminator, so nothing is written; a null buffer likewise
  // just yields the needed size.
  EXPECT_EQ(CopyDefaultInPaperKey(&untouched, 0, model.file), 3u);
  EXPECT_EQ(untouched, 'z');
  EXPECT_EQ(CopyDefaultInPaperKey(nullptr, 32, model.file), 3u);
  ASSERT_TRUE(platform::SetLocaleCountry(1));  // Letter
  char out[32];
  EXPECT_EQ(CopyDefaultInPaperKey(out, sizeof out, model.file), 7u);
  EXPECT_STREQ(out, "Letter");
}

TEST_F(SheetDefaultsTest, CompanyNameBufferSizes) {
  struct Case {
    unsigned int count;
    // The full name has 14 units, so 15 is the smallest count that holds it with its terminator. A
    // count of 8 keeps 7 units, including the trailing space.
    std::u16string written;
  } cases[] = {{8, u"VERADO "}, {1, u""}, {15, u"VERADO PELSTRA"}, {64, u"VERADO PELSTRA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    WCHAR out[80];
    for (WCHAR& u : out) u = u'z';
    CopyCompanyName(out, c.count);
    EXPECT_EQ(papertest::Text(out), c.written);
    // The rest of the buffer must be zero, not just one terminator: for a count of 64, units 14 to
    // 63.
    for (unsigned int i = static_cast<unsigned int>(c.written.size()); i < c.count; ++i)
      ASSERT_EQ(out[i], 0) << "the buffer is cleared, unit " << i;
    EXPECT_EQ(out[c.count], u'z');
  }
  WCHAR untouched = u'z';
  CopyCompanyName(&untouched, 0);
  EXPECT_EQ(untouched, u'z');
  // Nothing to compare here; the call passes by returning without touching the null buffer.
  CopyCompanyName(nullptr, 8);
}

}  // namespace
