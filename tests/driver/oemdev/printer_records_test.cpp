// The printer-level records: DevOption and DevDMode defaults, the installed-options list and the
// queries made on it.
#include "printer_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "device_option_lists.h"
#include "library_kind.h"
#include "oemdev_fixture.h"

namespace {

using oemdevtest::OpenedModel;

template <typename T>
T At(const void* base, size_t off) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof v);
  return v;
}

TEST(DevOptionDefaults, TemplateBytesThroughTheExport) {
  // Null arguments rebuild the process-wide default from the template alone, so the bytes below
  // don't depend on a model that an earlier test loaded.
  BuildDefaultDevOption(nullptr, nullptr, nullptr);
  uint8_t out[976];
  // The 0xCC fill makes a byte the copy fails to write show up as a mismatch, even where zero is
  // expected.
  std::memset(out, 0xCC, sizeof out);
  CopyDefaultDevOption(out);
  uint8_t expect[976] = {};
  // Ten tray rows of 48 bytes start the record, each with five 16-bit values at offset 36: row 0
  // has them at bytes 36 to 45, row 9 at 468 to 477.
  for (int row = 0; row < 10; ++row) {
    const int16_t values[] = {9, 1, 256, 257, 257};
    std::memcpy(expect + 48 * row + 36, values, sizeof values);
  }
  const int16_t one = 1;
  std::memcpy(expect + 560, &one, 2);  // AutoAcquisition
  std::memcpy(expect + 954, &one, 2);  // DisplayConstMsg
  expect[972] = 1;                     // MT_MngOpen
  expect[974] = 1;                     // MT_MngEdit
  expect[975] = 1;                     // MT_MngGuide
  for (size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(out[i], expect[i]) << "byte " << i;
  CopyDefaultDevOption(nullptr);  // nothing to do, no crash
}

TEST(DevDModeDefaults, HalftoneInfoThenDevOptionThenZeros) {
  BuildDefaultDevOption(nullptr, nullptr, nullptr);
  // Eight extra bytes behind the 1252-byte record act as a guard: they must still hold 0xCC after
  // the reset.
  uint8_t out[1252 + 8];
  std::memset(out, 0xCC, sizeof out);
  EXPECT_EQ(ResetDevDModeRecord(out), 1);
  const int32_t halftone[] = {2,    7,     0,     6810,  3050,  0,    2260, 6550, 0,    1810, 500,
                              0,    2000,  2450,  65534, 5210,  2100, 0,    4750, 5100, 0,    3324,
                              3474, 10000, 10000, 10000, 10000, 1422, 952,  787,  495,  324,  248};
  // 33 values of four bytes. A value lost from the table would otherwise only shorten the memcmp
  // and let it pass.
  static_assert(sizeof halftone == 132);
  EXPECT_EQ(std::memcmp(out, halftone, sizeof halftone), 0);
  // The option record follows directly: 132 + 976 = 1108, which is where the zero tail begins.
  EXPECT_EQ(std::memcmp(out + 132, &DefaultDevOption(), 976), 0);
  for (int i = 1108; i < 1252; ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
  for (int i = 1252; i < 1260; ++i) ASSERT_EQ(out[i], 0xCC) << "written past the block at " << i;
  EXPECT_EQ(ResetDevDModeRecord(nullptr), 0);
}

// A model with four installable options and the sections their values come from.
vdf::Document OptionsDoc() {
  vdf::Document d;
  auto& paper = d.Options("PaperSize", "paper");
  paper.Add("A4", u"A4").Set("id", 9).Set("width", 2100).Set("length", 2970);
  paper.Add("Letter", u"Letter").Set("id", 1).Set("width", 2159).Set("length", 2794);
  // The section default differs from the "A4" the tests pass in, so paper 9 shows that the keyword
  // won and paper 1 that the section did.
  paper.Default("Letter");
  d.Options("MediaType", "r156").Add("Thick", u"", 259);
  d.Options("MediaColor", "r148").Add("White", u"", 0);  // 0 leaves the template value
  d.Options("EMFSpool", "r148").Add("EMFOn", u"", 1);
  // The template holds 1 here, so this 0 has to be applied, unlike the 0 of MediaColor.
  d.Options("AutoAcquisition", "r148").Add("AcqOff", u"", 0);
  // The last string of each row names the value selected by default. Each time it is the option's
  // last value, so its index moves when values before it are left out.
  tn47test::AddInstalledOptions(
      d,
      {{"OpHDD", u"Hard Disk", {"DisOpHDD", "EnaOpHDD"}, "EnaOpHDD"},
       {"OpMachine", u"Machine", {"Machine1", "Machine2"}, "Machine2"},
       {"DevUserAuthentication",
        u"Authentication",
        {"DevUserAuthentic_Off", "DevUserAuthentic_InterSV", "DevUserAuthentic_Device"},
        "DevUserAuthentic_Device"},
       {"OpFixSecurePrint", u"Secure Print", {"DisOpFixSecurePrint", "EnaOpFixSecurePrint"}, "EnaOpFixSecurePrint"}});
  return d;
}

TEST(DeviceOptionList, BuiltFromTheModelWithDefaultSelections) {
  OpenedModel m(OptionsDoc());
  ASSERT_NE(m.desc, nullptr);
  // One call fills both the default record and the installed-options list, which are read back
  // through their own accessors below.
  BuildDefaultDevOption(m.file, m.desc, "A4");
  const DeviceOptionItem* list = DeviceOptionList();
  ASSERT_NE(list, nullptr);
  const char* keys[] = {"OpHDD", "OpMachine", "DevUserAuthentication", "OpFixSecurePrint"};
  for (int i = 0; i < 4; ++i) {
    // The unary plus hands the macro a temporary value, so no reference is bound to the record's
    // field.
    EXPECT_EQ(+list[i].nSize, 152);
    EXPECT_STREQ(list[i].szKeyword, keys[i]);
    // nIndex is the row of DevOption::Option that holds this option's selection; it links the two
    // records.
    EXPECT_EQ(+list[i].nIndex, i);
  }
  // The list carries no count of its own: an entry with an empty keyword ends it, here after four
  // options.
  EXPECT_EQ(+list[4].szKeyword[0], '\0');
  EXPECT_EQ(std::u16string(list[0].szDisplayName), u"Hard Disk");
  // The intermediate server value is left out without the interim authentication switch; value
  // indexes count kept rows only.
  const OptionItem* auth = list[2].pValues;
  EXPECT_STREQ(auth[0].szKeyword, "DevUserAuthentic_Off");
  EXPECT_STREQ(auth[1].szKeyword, "DevUserAuthentic_Device");
  EXPECT_EQ(+auth[1].nValue, 1);
  EXPECT_EQ(+auth[1].nSize, 144);
  EXPECT_EQ(+auth[1].nIconId, 32515);
  EXPECT_EQ(+auth[2].szKeyword[0], '\0');
  // Without the fixed-secure-print mode 2 the option offers nothing.
  EXPECT_EQ(+list[3].pValues[0].szKeyword[0], '\0');

  const DevOption& d = DefaultDevOption();
  EXPECT_EQ(+d.OptionCount, 4);
  EXPECT_EQ(+d.Option[0], 1);
  EXPECT_EQ(+d.Option[1], 1);
  // The model's default is its third value, but with the intermediate server row dropped it is
  // kept row 1.
  EXPECT_EQ(+d.Option[2], 1);
  // The model selects EnaOpFixSecurePrint, yet with no values kept the selection stays 0.
  EXPECT_EQ(+d.Option[3], 0);
  // Media defaults: the keyword's paper in every tray row, non-zero section values only.
  for (const DevOptionTrayRow& row : d.TrayRows) {
    EXPECT_EQ(+row.nPaperSize, 9);
    EXPECT_EQ(+row.nPaperType, 259);
    EXPECT_EQ(+row.nPaperColor, 257);
    EXPECT_EQ(+row.nPaperDir, 1);
  }
  EXPECT_EQ(+d.EMFSpool, 1);
  EXPECT_EQ(+d.AutoAcquisition, 0);

  // The query joins both records: OpHDD has nIndex 0, Option[0] is 1, and value row 1 is EnaOpHDD.
  EXPECT_TRUE(IsDeviceOptionSet(&d, list, "OpHDD", "EnaOpHDD"));
  EXPECT_FALSE(IsDeviceOptionSet(&d, list, "OpHDD", "DisOpHDD"));
  EXPECT_FALSE(IsDeviceOptionSet(&d, list, "ophdd", "EnaOpHDD"));  // exact keywords
  EXPECT_FALSE(IsDeviceOptionSet(&d, list, "OpHDD", "enaophdd"));
  EXPECT_FALSE(IsDeviceOptionSet(&d, list, "OpFax", "EnaOpFax"));
  EXPECT_FALSE(IsDeviceOptionSet(&d, nullptr, "OpHDD", "EnaOpHDD"));
  // Rebuilding without a model drops the list, so later tests don't see this model's options.
  BuildDefaultDevOption(nullptr, nullptr, nullptr);
  EXPECT_EQ(DeviceOptionList(), nullptr);
}

// The device-dependent library keeps the section's own default paper in its tray rows.
TEST(DevOptionDefaults, DeviceDependentLibraryIgnoresTheCountryPaper) {
  OpenedModel m(OptionsDoc());
  ASSERT_NE(m.desc, nullptr);
  struct Case {
    LibraryKind kind;
    int16_t paper;
  } cases[] = {{LibraryKind::Ui, 9}, {LibraryKind::DeviceDependent, 1}};
  for (const Case& c : cases) {
    // The library kind is process-wide state, which is why it is set back to Ui after the loop.
    SetCommonLibraryKind(c.kind);
    DevOption d = GetDevOptionTemplate();
    LoadMediaDefaults(m.file, "A4", &d);
    EXPECT_EQ(+d.TrayRows[0].nPaperSize, c.paper);
    EXPECT_EQ(+d.TrayRows[9].nPaperSize, c.paper);
  }
  SetCommonLibraryKind(LibraryKind::Ui);
}

TEST(DeviceOptionList, ValuesOfferedBySwitches) {
  vdf::Document doc = OptionsDoc();
  // With the interim switch enabled the server value is kept, so the Device selection moves from
  // index 1 to 2.
  doc.Values("FeatureSetting", {{"InterimAuthenticSetting", "Enable"}});
  OpenedModel m(doc);
  ASSERT_NE(m.desc, nullptr);
  // Must be set before the list is built, since the mode decides whether the secure-print option
  // gets its values.
  m.desc->FixSecurePrintMode = 2;
  DevOption d = GetDevOptionTemplate();
  // Built directly, the list belongs to the caller and is released with FreeDeviceOptionList; the
  // selections go into d.
  DeviceOptionItem* list = BuildDeviceOptionList(m.file, m.desc, &d);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(OptionListCount(list[2].pValues), 3);
  EXPECT_EQ(+d.Option[2], 2);
  EXPECT_EQ(OptionListCount(list[3].pValues), 2);
  EXPECT_EQ(+d.Option[3], 1);
  EXPECT_TRUE(IsFixSecurePrintOn(m.desc, &d, list));
  // In mode 2 the installed option decides: selection 0 is DisOpFixSecurePrint.
  d.Option[3] = 0;
  EXPECT_FALSE(IsFixSecurePrintOn(m.desc, &d, list));
  m.desc->FixSecurePrintMode = 1;
  // In mode 1 the record's own field decides. Option[3] is still 0, so the answer can't come from
  // the list.
  d.nFixSecurePrint = 1;
  EXPECT_TRUE(IsFixSecurePrintOn(m.desc, &d, list));
  // Mode 0 is off even though nFixSecurePrint is still 1.
  m.desc->FixSecurePrintMode = 0;
  EXPECT_FALSE(IsFixSecurePrintOn(m.desc, &d, list));
  FreeDeviceOptionList(list);
}

TEST(DeviceOptionList, MissingSections) {
  {
    vdf::Document doc;
    doc.Options("DeviceOption", "r28").Add("OpHDD", u"HDD");
    doc.Options("DeviceOption2", "r28").Add("OpFax", u"Fax");
    OpenedModel m(doc);
    DevOption d = GetDevOptionTemplate();
    // A leftover count shows that a failed build resets it to 0 instead of leaving rows without a
    // list.
    d.OptionCount = 5;
    EXPECT_EQ(BuildDeviceOptionList(m.file, m.desc, &d), nullptr);  // no OpHDD section
    EXPECT_EQ(+d.OptionCount, 0);
  }
  {
    vdf::Document doc;
    doc.Options("OpHDD", "r148").Add("EnaOpHDD", u"");
    OpenedModel m(doc);
    DevOption d = GetDevOptionTemplate();
    EXPECT_EQ(BuildDeviceOptionList(m.file, m.desc, &d), nullptr);  // no DeviceOption section
    EXPECT_EQ(+d.OptionCount, 0);
  }
}

// Selections and rows from outside (printer data, another library) are checked on both ends.
TEST(DeviceOptionList, OutOfRangeRowsAndSelectionsAreNotSet) {
  // The third entry stays zeroed and ends the values, so selection 2 lands on the terminator and
  // counts as not set.
  OptionItem values[3] = {};
  std::strcpy(values[0].szKeyword, "DisOpHDD");
  std::strcpy(values[1].szKeyword, "EnaOpHDD");
  DeviceOptionItem list[2] = {};
  std::strcpy(list[0].szKeyword, "OpHDD");
  list[0].pValues = values;
  DevOption d = GetDevOptionTemplate();
  struct Case {
    int32_t row, selection;
    bool set;
  } cases[] = {{0, 1, true},        {63, 1, true}, {64, 1, false}, {-1, 1, false},
               {1000000, 1, false}, {0, 2, false}, {0, -1, false}, {0, 0x7fffffff, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " selection " << c.selection);
    list[0].nIndex = c.row;
    std::memset(d.Option, 0, sizeof d.Option);
    // For a row outside 0 to 63 the selection goes into row 0, so a lookup that wrongly fell back
    // to that row would be caught.
    if (c.row >= 0 && c.row < 64)
      d.Option[c.row] = c.selection;
    else
      d.Option[0] = c.selection;
    EXPECT_EQ(IsDeviceOptionSet(&d, list, "OpHDD", "EnaOpHDD") != 0, c.set);
  }
}

TEST(LDCol, DeviceCollateFromTheCollateList) {
  struct Case {
    const char* what;
    int value;
    int flag;
    int optionCount;
    int hddSelection;
    DWORD expect;
  } cases[] = {
      {"always available", 1, -1, 0, 0, 1},
      {"needs a disk, disk installed", 1, 1, 4, 1, 1},
      {"needs a disk, none installed", 1, 1, 4, 0, 0},
      {"needs a disk, option beyond the count", 1, 1, 0, 1, 0},
      {"other condition", 1, 2, 4, 1, 0},
      {"no row of value 1", 2, -1, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vdf::Document doc = OptionsDoc();
    doc.Options("Collate", "r156").Add("CollateOn", u"", c.value).Set("flag", c.flag);
    OpenedModel m(doc);
    ASSERT_NE(m.desc, nullptr);
    DevOption d = GetDevOptionTemplate();
    DeviceOptionItem* list = BuildDeviceOptionList(m.file, m.desc, &d);
    // Overwritten after the build, which stores its own count and selections in d. With a count of
    // 0, row 0 is out of reach even though its selection is 1.
    d.OptionCount = c.optionCount;
    d.Option[0] = c.hddSelection;
    EXPECT_EQ(ComputeLDCol(m.desc, list, nullptr, &d), c.expect);
    FreeDeviceOptionList(list);
  }
}

TEST(DDFixSetting, KeywordInTheFirstCountEntries) {
  DDFixSettingList l{};
  std::strcpy(l.Entries[0].szKeyword, "SelectColor");
  std::strcpy(l.Entries[3].szKeyword, "Staple");
  std::memset(l.Entries[2].szKeyword, 'A', 32);  // fills its field without a terminator
  l.nCount = 1;
  // Case is ignored here, unlike in IsDeviceOptionSet, but the whole keyword has to match:
  // "Select" does not find "SelectColor".
  EXPECT_TRUE(IsKeywordInList(&l, "selectcolor"));
  EXPECT_FALSE(IsKeywordInList(&l, "Select"));
  EXPECT_FALSE(IsKeywordInList(&l, "Staple"));
  l.nCount = 4;
  EXPECT_TRUE(IsKeywordInList(&l, "Staple"));
  // The comparison has to stop at the field's 32 bytes, as no terminator ends this keyword.
  EXPECT_TRUE(IsKeywordInList(&l, std::string(32, 'a').c_str()));
  l.nCount = 1000;  // only the four entries of the record are walked
  EXPECT_TRUE(IsKeywordInList(&l, "Staple"));
  // A negative count walks no entries, so even the first keyword is not found.
  l.nCount = -5;
  EXPECT_FALSE(IsKeywordInList(&l, "SelectColor"));
  EXPECT_FALSE(IsKeywordInList(nullptr, "Staple"));
  EXPECT_FALSE(IsKeywordInList(&l, nullptr));
}

}  // namespace
