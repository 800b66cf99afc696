// The user-interface library's DeviceCapabilities answers over the sample model (attached in this process)
// and a printer of the store, the device-dependent library's first word, and the machine print rates.
#include "library_capabilities.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device_capabilities.h"
#include "library_startup.h"
#include "oemdev_builder.h"
#include "printer_fixture.h"
#include "printer_records.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = tn47test::DriverDir().parent_path() / "testfixtures" / "ddproc" / "DDFIXT.DLL";
// DeviceCapabilities signals that it has no answer with -1, which reads as 0xFFFFFFFF here because
// Ask returns a DWORD.
constexpr DWORD kNo = 0xFFFFFFFFu;

// Calls the library's entry point directly with records held as members, so a test changes dm_,
// dev_ or dd_ and asks again to see the effect.
class LibraryCapabilitiesTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    Attach(tn47test::DriverDir());
    // AnswerTable expects these DEVMODEW values back for DC_FIELDS, DC_SIZE, DC_EXTRA, DC_VERSION
    // and DC_DRIVER, so a change here needs the same change in that table.
    dm_.dmSize = sizeof(DEVMODEW);
    dm_.dmDriverExtra = 7520;
    dm_.dmSpecVersion = DM_SPECVERSION;
    dm_.dmDriverVersion = 0x0100;
    dm_.dmFields = DM_PAPERSIZE | DM_COPIES;
    std::memcpy(&dev_, &DefaultOEMDEV(), sizeof(dev_));
    std::memset(&dd_, 0, sizeof(dd_));
    std::memcpy(&dd_.Options, &DefaultDevOption(), sizeof(DevOption));
  }
  void TearDown() override {
    DetachUiLibrary();
    OfficePrinterTest::TearDown();
  }
  void Attach(const fs::path& folder) {
    file_ = (folder / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(file_.c_str()));
  }
  // Without an output buffer a list capability answers with its count alone; with a printer
  // handle, spooler forms can join the papers.
  DWORD Ask(WORD capability, void* output = nullptr, HANDLE printer = nullptr) {
    return Prc_DeviceCapabilities(&dm_, &dev_, &dd_, nullptr, capability, output, printer);
  }
  // Adds a user form that a printer with spooler forms allowed lists.
  void AddForm() {
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = const_cast<LPWSTR>(WSTR("Office Memo"));
    // Form sizes are in thousandths of a millimetre: 200 x 250 mm, printable to the edges.
    form.Size = {200000, 250000};
    form.ImageableArea = {0, 0, 200000, 250000};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
  }
  std::u16string file_;
  DEVMODEW dm_{};
  OEMDEV dev_{};
  DevDMode dd_{};
};

TEST_F(LibraryCapabilitiesTest, PaperListsAgreeWithTheirCount) {
  const DWORD papers = Ask(DC_PAPERS);
  // Fatal on a mismatch, because the buffer sizes and the index papers - 1 below are built on this
  // count.
  ASSERT_EQ(papers, 10u) << "the sample model's device papers";
  // The count and the fill agree; a guard after the buffer stays untouched.
  std::vector<WORD> ids(papers + 1, 0xBEEF);
  EXPECT_EQ(Ask(DC_PAPERS, ids.data()), papers);
  EXPECT_EQ(ids[0], 8);
  // Entry 1 is A4 in the lists that follow too: id 9, size 2100 x 2970 in tenths of a millimetre,
  // name "A4".
  EXPECT_EQ(ids[1], 9);
  EXPECT_EQ(ids[papers - 1], 256);
  EXPECT_EQ(ids[papers], 0xBEEF);
  std::vector<POINT> sizes(papers + 1, POINT{-1, -1});
  EXPECT_EQ(Ask(DC_PAPERSIZE, sizes.data()), papers);
  EXPECT_EQ(sizes[1].x, 2100);
  EXPECT_EQ(sizes[1].y, 2970);
  EXPECT_EQ(sizes[papers].x, -1);
  for (WORD names : {WORD{DC_PAPERNAMES}, WORD{DC_MEDIAREADY}}) {
    // A name takes a fixed slot of 64 characters, so entry 1 starts at index 64 and the guard slot
    // at 64 * 10 = 640. The '#' fill also exposes a missing terminator, as the name would run on.
    std::vector<WCHAR> slots(64 * (papers + 1), u'#');
    EXPECT_EQ(Ask(names, slots.data()), papers);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&slots[64])), u"A4");
    EXPECT_EQ(slots[64 * papers], u'#');
  }

  // Spooler forms only when the printer allows them.
  dd_.Options.UseServerForm = 1;
  // The count before the form is added serves as the baseline, since the printer may already list
  // forms of its own.
  const DWORD serverForms = Ask(DC_PAPERS, nullptr, printer_);
  AddForm();
  dd_.Options.UseServerForm = 0;
  EXPECT_EQ(Ask(DC_PAPERS, nullptr, printer_), papers);
  dd_.Options.UseServerForm = 1;
  const DWORD withForms = Ask(DC_PAPERS, nullptr, printer_);
  ASSERT_EQ(withForms, serverForms + 1);
  std::vector<WCHAR> slots(64 * withForms);
  EXPECT_EQ(Ask(DC_PAPERNAMES, slots.data(), printer_), withForms);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&slots[64 * (withForms - 1)])), u"Office Memo");
}

TEST_F(LibraryCapabilitiesTest, AnswerTable) {
  struct Case {
    const char* name;
    WORD capability;
    void (*prepare)(OEMDEV&);
    DWORD answer;
  };
  // Answers are for a call without buffer or printer, so list capabilities show their count. The
  // resolutions show duplicates dropped: three modes, of which two are 600x600, count as 2.
  const Case cases[] = {
      {"fields", DC_FIELDS, nullptr, DM_PAPERSIZE | DM_COPIES},
      {"duplex", DC_DUPLEX, nullptr, 1},
      {"size", DC_SIZE, nullptr, sizeof(DEVMODEW)},
      {"extra", DC_EXTRA, nullptr, 7520},
      {"version", DC_VERSION, nullptr, DM_SPECVERSION},
      {"driver", DC_DRIVER, nullptr, 0x0100},
      {"600x600, 600x600, 1200x1200 give two pairs", DC_ENUMRESOLUTIONS, nullptr, 2},
      {"TrueType as device fonts", DC_TRUETYPE, [](OEMDEV& d) { d.nTTFont = 0; }, DCTT_SUBDEV},
      {"TrueType downloaded", DC_TRUETYPE, [](OEMDEV& d) { d.nTTFont = 1; }, DCTT_DOWNLOAD},
      {"TrueType other", DC_TRUETYPE, [](OEMDEV& d) { d.nTTFont = 2; }, 0},
      {"landscape 270", DC_ORIENTATION, [](OEMDEV& d) { d.bLandscape270 = 1; }, 270},
      {"landscape 90", DC_ORIENTATION, [](OEMDEV& d) { d.bLandscape270 = 0; }, 90},
      {"copies", DC_COPIES, nullptr, 9999},
      {"collate", DC_COLLATE, nullptr, 1},
      {"print rate", DC_PRINTRATE, nullptr, 45},
      {"print rate unit", DC_PRINTRATEUNIT, nullptr, 1},
      {"pages per minute", DC_PRINTRATEPPM, nullptr, 45},
      {"staple: the device library's, no finisher installed", DC_STAPLE, nullptr, 0},
      {"colour device", DC_COLORDEVICE, nullptr, 1},
      {"media types", DC_MEDIATYPES, nullptr, 10},
      {"media type names", DC_MEDIATYPENAMES, nullptr, 10},
      {"bins are the device library's: the trays installed", DC_BINS, nullptr, 6},
      {"bin names", DC_BINNAMES, nullptr, 6},
      {"code 14", 14, nullptr, kNo},
      {"code 28", 28, nullptr, kNo},
      {"code 36", 36, nullptr, kNo},
  };
  const OEMDEV base = dev_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the defaults again, so nTTFont = 2 or bLandscape270 = 1 doesn't reach
    // the rows after it.
    dev_ = base;
    if (c.prepare) c.prepare(dev_);
    EXPECT_EQ(Ask(c.capability), c.answer);
  }
  // Resolutions and media lists fill exactly their count.
  LONG pairs[5] = {-1, -1, -1, -1, -1};
  // Two pairs fill four LONGs, with the x values at index 0 and 2; pairs[4] is the guard.
  ASSERT_EQ(Ask(DC_ENUMRESOLUTIONS, pairs), 2u);
  EXPECT_EQ(pairs[0], 600);
  EXPECT_EQ(pairs[2], 1200);
  EXPECT_EQ(pairs[4], -1);
  std::vector<DWORD> media(11, 0xDEAD);
  ASSERT_EQ(Ask(DC_MEDIATYPES, media.data()), 10u);
  EXPECT_EQ(media[10], 0xDEADu);
  std::vector<WCHAR> names(64 * 11, u'#');
  ASSERT_EQ(Ask(DC_MEDIATYPENAMES, names.data()), 10u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(names.data())), u"Plain Paper");
  EXPECT_EQ(names[64 * 10], u'#');
  // Extents: the width in the low and the length in the high half.
  POINT least{}, most{};
  const DWORD minimum = Ask(DC_MINEXTENT, &least);
  EXPECT_EQ(least.x, 900);
  EXPECT_EQ(least.y, 1480);
  // For a minimum of 90 x 148 mm this is 900 + 1480 * 65536, and the POINT passed in receives the
  // same two numbers.
  EXPECT_EQ(minimum, 900u | (1480u << 16));
  const DWORD maximum = Ask(DC_MAXEXTENT, &most);
  EXPECT_EQ(maximum & 0xFFFF, static_cast<DWORD>(most.x));
  EXPECT_GE(most.x, 3200);
  // A null DEVMODEW or record is never answered.
  EXPECT_EQ(Prc_DeviceCapabilities(nullptr, &dev_, &dd_, nullptr, DC_COPIES, nullptr, nullptr), kNo);
  EXPECT_EQ(Prc_DeviceCapabilities(&dm_, nullptr, &dd_, nullptr, DC_COPIES, nullptr, nullptr), kNo);
}

TEST_F(LibraryCapabilitiesTest, BeforeWindows2000) {
  OSVERSIONINFOW now{};
  now.dwOSVersionInfoSize = sizeof(now);
  ASSERT_TRUE(GetVersionExW(&now));
  ASSERT_TRUE(platform::SetOsVersion(4, 0, 1381));
  // On 4.0 the three print rate capabilities count as unsupported, while staple and colour answer
  // 0.
  EXPECT_EQ(Ask(DC_PRINTRATE), kNo);
  EXPECT_EQ(Ask(DC_PRINTRATEUNIT), kNo);
  EXPECT_EQ(Ask(DC_PRINTRATEPPM), kNo);
  EXPECT_EQ(Ask(DC_STAPLE), 0u);
  EXPECT_EQ(Ask(DC_COLORDEVICE), 0u);
  // The capability checks above are EXPECTs, which don't end the test, so the version is put back
  // even when one of them fails.
  platform::SetOsVersion(now.dwMajorVersion, now.dwMinorVersion, now.dwBuildNumber);
}

TEST_F(LibraryCapabilitiesTest, TheDeviceLibraryIsAskedFirst) {
  DetachUiLibrary();
  tn47test::TempDir dir;
  fs::copy_file(kFixture, dir.path() / "TRAXQELD.DLL");
  Attach(dir.path());
  // The sample model's own device library gives 6 in AnswerTable, so 3 shows that the fixture
  // answered.
  EXPECT_EQ(Ask(DC_BINS), 3u);
  EXPECT_EQ(Ask(DC_COLLATE), 1u) << "what it declines the table answers";
}

// The machine selected for OpMachine: the sample model's second machine rates 55 pages per minute.
TEST_F(LibraryCapabilitiesTest, PrintRateOfTheSelectedMachine) {
  int32_t rate = 0, unit = 0, ppm = 0;
  EXPECT_EQ(GetPrintRate(nullptr, &rate, &unit), 1);
  EXPECT_EQ(rate, 45);
  EXPECT_EQ(unit, 1);
  // The list ends at an entry with an empty keyword; the loop stops there or at OpMachine, and the
  // ASSERT tells the two apart.
  const DeviceOptionItem* item = DeviceOptionList();
  while (item && item->szKeyword[0] && std::string(item->szKeyword) != "OpMachine") ++item;
  ASSERT_TRUE(item && item->szKeyword[0]);
  // Selections are stored by the item's nIndex, not by its position in the list; value 1 is the
  // second machine.
  dd_.Options.Option[item->nIndex] = 1;
  EXPECT_EQ(GetPrintRate(&dd_, &rate, &unit), 1);
  EXPECT_EQ(rate, 55);
  EXPECT_EQ(GetPrintRatePpm(&dd_, &ppm), 1);
  EXPECT_EQ(ppm, 55);
  EXPECT_EQ(Ask(DC_PRINTRATE), 55u);
}

// A machine entry's items in the order PrintRate, PrintRateUnit; "PrintRatePPM" overrides the pages per
// minute; a long digit string wraps instead of trapping; an entry that sets nothing passes to the next.
TEST(MachinePrintRate, EntriesOfTheSelectedMachine) {
  DeviceDescription desc{};
  desc.PrintRate = 20;
  desc.PrintRateUnit = 9;
  desc.PrintRatePPM = 21;
  MachineInfoValue unrelated[2] = {{"PrintableWidth", "2870"}, {}};
  // Leading blanks are skipped and the unit is a word: "  120" reads as 120 and "cps" as 2. The
  // suffix in PrintRatePPM_Color doesn't keep it from giving 33.
  MachineInfoValue items[4] = {{"PrintRate", "  120"}, {"PrintRateUnit", "cps"}, {"PrintRatePPM_Color", "33"}, {}};
  MachineInfoValue huge[2] = {{"PrintRate", "99999999999999999999999"}, {}};
  // "Big" is just the start of the selected keyword and says nothing of a rate. The counts take in
  // the empty closing entry, hence 4 for three items.
  MachineInfoRow rows[4] = {{"Other", 2, huge}, {"Big", 2, unrelated}, {"BigMachine", 4, items}, {}};
  desc.MachineInfoList = rows;
  desc.MachineInfoCount = 4;
  OptionItem values[3] = {};
  std::strcpy(values[0].szKeyword, "Small");
  std::strcpy(values[1].szKeyword, "BigMachine");
  DeviceOptionItem list[2] = {};
  std::strcpy(list[0].szKeyword, "OpMachine");
  // An index unlike the item's position 0 shows up code that mixes the two; Option[5] = 1 then
  // picks values[1], BigMachine.
  list[0].nIndex = 5;
  list[0].pValues = values;
  DevOption options{};
  options.Option[5] = 1;

  int32_t rate = 0, unit = 0;
  ReadMachinePrintRate(&desc, list, nullptr, &rate, &unit);
  EXPECT_EQ(rate, 20);
  EXPECT_EQ(unit, 1) << "a stored unit outside 2-4";
  ReadMachinePrintRate(&desc, list, &options, &rate, &unit);
  EXPECT_EQ(rate, 120);
  EXPECT_EQ(unit, 2);
  EXPECT_EQ(ReadMachinePrintRatePpm(&desc, list, &options), 33);
  // Two rows now bear the selected name. The first has a rate but no unit, so the unit must be 1
  // and not the 2 of the later row.
  std::strcpy(rows[0].szName, "BigMachine");
  ReadMachinePrintRate(&desc, list, &options, &rate, &unit);  // the first entry now sets the rate
  EXPECT_EQ(unit, 1);
  EXPECT_NE(rate, 120);
}

}  // namespace
