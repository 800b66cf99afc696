// Option lists of the device description, built from a small fixture.
#include "option_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_description.h"
#include "in_tray_table.h"
#include "library_kind.h"
#include "vdf_fixture.h"

using vdftest::Build;
using vdftest::DescPtr;
using vdftest::Mode;
using vdftest::OpenedBytes;

namespace {

// Tests written with TEST_P run once for each Mode and pass GetParam() on to the build, so reading
// from memory and reading in place must give equal lists.
class OptionListsTest : public ::testing::TestWithParam<Mode> {
 protected:
  // The tray table is shared by the whole process and ALL_InTray changes it: one test turns the id
  // of tray 2 from 258 into 302. FindTrayIdByColumn expects 258 again, whatever order the tests
  // run in, so the table is reset before and after each test.
  void SetUp() override { ResetInTrayTable(); }
  void TearDown() override { ResetInTrayTable(); }
};

TEST_P(OptionListsTest, PaperSizeRowsTakeTheRecordFields) {
  vdf::Document d;
  auto& p = d.Options("PaperSize", "paper");
  // One name in the record serves two fields of the row: the display name goes to szName1 and
  // szName2, name2 to szName3 and szName4.
  p.Add("A4", u"A4", 9)
      .Set("width", 2100)
      .Set("length", 2970)
      .Set("margins", std::vector<int32_t>{41, 42, 43, 44})
      .Set("marginflag", 1)
      .Set("areavalues", std::vector<int32_t>{1, 2, 3, 4})  // flag not set: not copied
      .Set("name2", u"A4 (210 x 297 mm)")
      .Set("autobinding", 2)
      .Set("printposition", 1)
      .Set("doubleof", "A5")
      .Set("half", std::vector<int32_t>{11, 1480, 2100})
      .Set("halftext", "A5")
      .Set("countries", std::vector<int32_t>{33, 49, 81});
  // This record has half values but no doubleof, the one part that A4 has and that decides
  // bHalfSizeComplete here.
  p.Add("A3", u"A3", 8)
      .Set("width", 2970)
      .Set("length", 4200)
      .Set("half", std::vector<int32_t>{9, 2100, 2970})
      .Set("halftext", "A4");
  // In this row width and length are the lower limits, 900 and 1480, with maxwidth and maxlength
  // as the upper ones.
  p.Add("UserPaper", u"Custom", 256)
      .Set("width", 900)
      .Set("length", 1480)
      .Set("maxwidth", 3200)
      .Set("maxlength", 4572)
      .Set("margins", std::vector<int32_t>{10, 20, 30, 40})
      .Set("marginflag", 1)
      .Set("doubleof", std::string(32, 'D'));
  DescPtr desc = Build(d, GetParam());
  const PaperSizeItem* rows = desc->PaperSizeList;
  ASSERT_NE(rows, nullptr);
  // Counts the rows before the end row. It is an ASSERT because the checks below index rows 0 to
  // 3.
  ASSERT_EQ(OptionListCount(rows), 3);
  const PaperSizeItem& a4 = rows[0];
  // Each row states its own size in bytes, and the end row does so too; the end is therefore known
  // by its empty keyword, not by a size of 0.
  EXPECT_EQ(a4.nSize, 1268);
  EXPECT_STREQ(a4.szKeyword, "A4");
  EXPECT_EQ(a4.nValue, 9);
  EXPECT_EQ(a4.nIconId, 32515);
  EXPECT_EQ(std::u16string(a4.szName1), u"A4");
  EXPECT_EQ(std::u16string(a4.szName2), u"A4");
  EXPECT_EQ(std::u16string(a4.szName3), u"A4 (210 x 297 mm)");
  EXPECT_EQ(std::u16string(a4.szName4), u"A4 (210 x 297 mm)");
  EXPECT_EQ(a4.nWidth, 2100);
  EXPECT_EQ(a4.nLength, 2970);
  EXPECT_EQ(a4.bMarginValid, 1);
  EXPECT_EQ(a4.nMarginLeft, 41);
  EXPECT_EQ(a4.nMarginBottom, 44);
  EXPECT_EQ(a4.bAreaValuesValid, 0);
  EXPECT_EQ(a4.AreaValues[0], 0);
  EXPECT_EQ(a4.nAutoBinding, 2);
  EXPECT_EQ(a4.bPrintPositionPaper, 1);
  EXPECT_STREQ(a4.szDoubleOf, "A5");
  // The paper size starts at the second number of half: of 11, 1480, 2100 the width is 1480.
  EXPECT_EQ(a4.nHalfWidth, 1480);
  EXPECT_EQ(a4.bHalfSizeComplete, 1);
  EXPECT_EQ(a4.nCountry[2], 81);
  // The record names three countries; the places after them stay 0.
  EXPECT_EQ(a4.nCountry[3], 0);
  // Half values without the paper it is the double of: not complete.
  EXPECT_EQ(rows[1].bHalfSizeComplete, 0);
  // The custom row fills the description's limits; a 32-byte double-of field is cut to 31.
  EXPECT_EQ(desc->UserPaperRowMinWidth, 900);
  EXPECT_EQ(desc->UserPaperRowMaxWidth, 3200);
  EXPECT_EQ(desc->UserPaperRowMinLength, 1480);
  EXPECT_EQ(desc->UserPaperRowMaxLength, 4572);
  EXPECT_EQ(desc->UserPaperRowMargins[3], 40);
  // The field has 32 bytes including the closing zero, so 31 letters remain.
  EXPECT_EQ(std::string(rows[2].szDoubleOf), std::string(31, 'D'));
  EXPECT_EQ(rows[3].nSize, 1268);
  EXPECT_EQ(rows[3].szKeyword[0], '\0');
}

TEST_P(OptionListsTest, MediaTypeRowsAndTheirEndRow) {
  vdf::Document d;
  auto& m = d.Options("MediaType", "r156");
  m.Add("Plain", u"Plain Paper", 1).Set("text", "PLAIN");
  m.Add("Thick", u"Heavyweight", 3);
  m.Add("Labels", u"Labels", 7);
  d.Options("Combination", "r148");  // no records: only the end row
  DescPtr desc = Build(d, GetParam());
  const OptionItemB* rows = desc->MediaTypeList;
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(OptionListCount(rows), 3);
  // Runs to 4, one past the count, to take in the end row.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i].nSize, 240);
  EXPECT_STREQ(rows[1].szKeyword, "Thick");
  EXPECT_EQ(rows[1].nValue, 3);
  EXPECT_EQ(std::u16string(rows[1].szDisplayName), u"Heavyweight");
  EXPECT_EQ(std::string(rows[0].szText), "PLAIN");
  EXPECT_EQ(rows[3].szKeyword[0], '\0');
  // Empty and missing are different answers: Combination has a section without records and gives a
  // list of count 0, OutputTrayList has no section and is null.
  ASSERT_NE(desc->CombinationList, nullptr);
  EXPECT_EQ(OptionListCount(desc->CombinationList), 0);
  EXPECT_EQ(desc->OutputTrayList, nullptr);  // missing section
}

// A cut record must not cost the row: keyword, value and display name are expected in every case,
// and only the text gets shorter.
TEST_P(OptionListsTest, ARecordTheEndOfTheFileCutsGivesItsRowWhatTheFileHoldsAndZeroForTheRest) {
  vdf::Document d;
  auto& m = d.Options("MediaType", "r156");
  m.Add("Plain", u"Plain Paper", 1).Set("text", "PLAIN");
  m.Add("Thick", u"Heavyweight", 3).Set("text", "THICK");
  std::vector<uint32_t> at;
  const std::vector<uint8_t> bytes = d.Build(&at);
  // at[0] is where the MediaType section starts, and the number 60 bytes into it leads to the
  // index of its records. An index entry takes 4 bytes, so the second record's offset stands at
  // index + 4.
  const uint32_t index = vdftest::Get32(bytes, at[0] + 60);
  const uint32_t second = vdftest::Get32(bytes, index + 4);
  // The second record moved to the end of the file, cut after `keep` of its 156 bytes (the text starts at 28); the
  // file ends with a page, so that a read past its end would leave the mapping.
  struct Case {
    size_t keep;
    const char* text;
  };
  // With the text at byte 28, keeping 31 bytes leaves 3 letters, "THI", and keeping 28 or 16
  // leaves none. Keeping 155 loses only the last byte of the field, well behind "THICK".
  for (const Case& c : {Case{156, "THICK"}, Case{155, "THICK"}, Case{31, "THI"}, Case{28, ""}, Case{16, ""}}) {
    SCOPED_TRACE(c.keep);
    std::vector<uint8_t> b = bytes;
    // Pads so that padding plus kept bytes fill whole pages. With 1000 bytes and keep 31, the sum
    // 1031 rounds up to 4096, so the file is padded to 4065 and the record ends exactly at 4096.
    // Rounding up means the resize never cuts anything off.
    b.resize((b.size() + c.keep + 4095) / 4096 * 4096 - c.keep, 0);  // the file ends at the end of a page
    // Must come before the insert: at this moment the size of b is the offset at which the record
    // will start.
    vdftest::Put32(b, index + 4, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), bytes.begin() + second, bytes.begin() + second + c.keep);
    OpenedBytes f(b, GetParam());
    DescPtr desc(BuildDeviceDescription(f.get()));
    ASSERT_NE(desc, nullptr);
    const OptionItemB* rows = desc->MediaTypeList;
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(OptionListCount(rows), 2);
    EXPECT_STREQ(rows[1].szKeyword, "Thick");
    EXPECT_EQ(rows[1].nValue, 3);
    EXPECT_EQ(std::u16string(rows[1].szDisplayName), u"Heavyweight");
    EXPECT_EQ(std::string(rows[1].szText), c.text);
    // The first record was not moved and must come through whole.
    EXPECT_EQ(std::string(rows[0].szText), "PLAIN");
  }
}

TEST_P(OptionListsTest, InTrayWithFlagZeroEndsTheListAndTrayListsTakeTableIds) {
  vdf::Document d;
  auto& t = d.Options("InTray", "r156");
  t.Add("InTray1", u"Tray 1", 257).Set("flag", 1);
  // Flag 0 does not stop the building. The row keeps its text but gets value 0 instead of 258, and
  // InTray3 still fills row 2; only counting stops here.
  t.Add("InTray2", u"Tray 2", 258).Set("flag", 0).Set("text", "hidden");
  t.Add("InTray3", u"Tray 3", 259).Set("flag", 1);
  auto& all = d.Options("ALL_InTray", "r156");
  all.Add("InTray2", u"", 302).Set("text", "TRAY2");
  auto& b = d.Options("BCoverTray", "r148");
  // These records bring no value, so the id comes from the tray table. There BCover_Tray2 and
  // InTray2 belong to the same tray, which is how the 302 set above reaches this list.
  b.Add("BCover_Tray2");
  b.Add("BCover_LCT");
  b.Add("BCover_Nowhere");
  auto& tray = d.Strings("MediaTypeList_Tray");
  tray.Item("MediaType_InTray1", u"Tray 1 paper type");
  DescPtr desc = Build(d, GetParam());
  const OptionItemC* trays = desc->InTrayList;
  ASSERT_NE(trays, nullptr);
  EXPECT_EQ(OptionListCount(trays), 1);  // the trays after the flag-0 record are hidden
  EXPECT_EQ(trays[1].nSize, 256);
  EXPECT_EQ(trays[1].nValue, 0);
  EXPECT_EQ(std::string(trays[1].szText), "hidden");
  EXPECT_STREQ(trays[2].szKeyword, "InTray3");
  // ALL_InTray gave InTray2 another id; LCT keeps its built-in one; unknown keywords get 0.
  ASSERT_EQ(OptionListCount(desc->BCoverTrayList), 3);
  EXPECT_EQ(desc->BCoverTrayList[0].nValue, 302);
  EXPECT_EQ(desc->BCoverTrayList[1].nValue, 1000);
  EXPECT_EQ(desc->BCoverTrayList[2].nValue, 0);
  EXPECT_EQ(desc->BCoverTrayList[0].nSize, 144);
  // MediaTypeList_Tray renamed the row of the tray whose keyword ends the key.
  ASSERT_NE(desc->MediaTypeTrayList, nullptr);
  EXPECT_STREQ(desc->MediaTypeTrayList[0].szKeyword, "MediaType_InTray1");
  EXPECT_EQ(std::u16string(desc->MediaTypeTrayList[0].szDisplayName), u"Tray 1 paper type");
  EXPECT_EQ(desc->MediaTypeTrayList[1].nSize, 112);
}

// Needs no file and so no Mode: as a TEST_F it runs once, and GetParam() must not be called in it.
TEST_F(OptionListsTest, FindTrayIdByColumn) {
  struct Case {
    const char* section;
    const char* keyword;
    int16_t id;
  };
  // The section selects the column and the keyword is looked up in that column alone: BCover_Tray2
  // gives 258 under BCoverTray but 0 under FCoverTray. An empty keyword matches nothing.
  const Case cases[] = {
      {"BCoverTray", "BCover_Tray2", 258},
      {"BCoverTray", "BCover_LCT", 1000},
      {"BCoverTray", "Unknown", 0},
      {"FCoverTray", "BCover_Tray2", 0},
      {"PerPageListPaperSrc", "ppsmanual", 4},
      {"PIBackCover", "PIBTray2", 1002},
      {"FCoverTray", "", 0},
      {"NotATrayList", "BCover_Tray2", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindTrayIdByColumn(c.section, c.keyword), c.id) << c.section << " " << c.keyword;
    // The lookup in two steps, section to column and column to id, must agree with the direct one,
    // also for a section that has no column.
    EXPECT_EQ(FindTrayIdInColumn(TrayColumnOfSection(c.section), c.keyword), c.id) << c.section << " " << c.keyword;
  }
  // One below the first column, one past the last and far beyond: each must give 0. The braces
  // turn the constant into an int, since the list needs one type throughout.
  for (int column : {-1, int{kTrayColumnCount}, kTrayColumnCount + 5})
    EXPECT_EQ(FindTrayIdInColumn(column, "BCover_Tray2"), 0);
}

TEST_P(OptionListsTest, MediaTypeTrayKeysAreCutToTheField) {
  vdf::Document d;
  auto& t = d.Options("InTray", "r156");
  t.Add("InTray1", u"Tray 1", 257).Set("flag", 1);
  t.Add("InTray2", u"Tray 2", 258).Set("flag", 1);
  auto& s = d.Strings("MediaTypeList_Tray");
  // The key must have something in front of the tray keyword. Being equal to it is not enough, so
  // row 1 keeps the keyword InTray2 and an empty display name.
  s.Item("InTray2", u"same as the keyword: no match");
  // The key has 48 characters and its ending decides the tray. Cut to 31 it is nothing but M, so
  // the match has to be made on the full key before it is shortened.
  s.Item(std::string(40, 'M') + "_InTray1", u"long");
  DescPtr desc = Build(d, GetParam());
  const MediaTypeTrayItem* rows = desc->MediaTypeTrayList;
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(std::string(rows[0].szKeyword), std::string(31, 'M'));
  EXPECT_EQ(std::u16string(rows[0].szDisplayName), u"long");
  EXPECT_STREQ(rows[1].szKeyword, "InTray2");
  EXPECT_EQ(rows[1].szDisplayName[0], 0);
}

TEST_P(OptionListsTest, ValuesFromKeywordsResolutionAndSmallRecords) {
  vdf::Document d;
  auto& r = d.Options("Resolution", "r36");
  // Two fields are not copied as they stand: nValue becomes the row's position, 0 and 1, and 8
  // bits come out as 24 per pixel while 1 stays 1.
  r.Add("Res600", u"600 dpi").Set("xdpi", 600).Set("ydpi", 600).Set("code", 1).Set("bits", 8);
  r.Add("Res1200", u"1200 dpi").Set("xdpi", 1200).Set("ydpi", 1200).Set("code", 2).Set("bits", 1);
  auto& s = d.Options("Smoothing_op", "r148");
  s.Add("Smooth_2");
  s.Add("Smooth10");
  s.Add("SmoothNone");
  // Dark gives 3, Light gives 1, and a keyword that is neither gives the middle value 2.
  auto& n = d.Options("NME_Density", "r148");
  n.Add("NME_Density_Dark");
  n.Add("NME_Density_Light");
  n.Add("Other");
  // Besides filling its own list, this section with a two-colour record sets TwoColorAvailable in
  // the description.
  auto& c = d.Options("SelectColor", "r148");
  c.Add("FullColor", u"Colour", 1);
  c.Add("2color", u"Two colours", 3);
  auto& tab = d.Options("TabPaperPaperSize", "r28");
  tab.Add("TabA4", u"A4 tab", 9).Set("data", std::vector<int32_t>{5, 130, 100});
  auto& col = d.Options("Collate", "r156");
  // The 128 bytes of text are split in the middle, the first 64 to szCommand1 and the rest to
  // szCommand2.
  col.Add("Collate_On", u"", 1).Set("flag", 1).Set("text", std::string(64, 'a') + std::string(64, 'b'));
  auto& jr = d.Options("JobRetention", "r148");
  jr.Add("Retention_3", u"3 days", 3);
  auto& fold = d.Options("Folding", "r148");
  fold.Add("Fold_Half", u"Bi-Fold", 1);
  DescPtr desc = Build(d, GetParam());
  ASSERT_EQ(OptionListCount(desc->ResolutionList), 2);
  EXPECT_EQ(desc->ResolutionList[0].nValue, 0);
  EXPECT_EQ(desc->ResolutionList[1].nValue, 1);
  EXPECT_EQ(desc->ResolutionList[0].nBitsPerPixel, 24);
  EXPECT_EQ(desc->ResolutionList[1].nBitsPerPixel, 1);
  EXPECT_EQ(desc->ResolutionList[1].xDpi, 1200);
  EXPECT_EQ(desc->ResolutionList[1].nResolutionCode, 2);
  EXPECT_EQ(desc->ResolutionList[2].nSize, 120);
  EXPECT_EQ(desc->SmoothingOpList[0].nValue, 2);
  EXPECT_EQ(desc->SmoothingOpList[1].nValue, 0);
  EXPECT_EQ(desc->SmoothingOpList[2].nValue, 0);
  EXPECT_EQ(desc->NmeDensityList[0].nValue, 3);
  EXPECT_EQ(desc->NmeDensityList[1].nValue, 1);
  EXPECT_EQ(desc->NmeDensityList[2].nValue, 2);
  EXPECT_EQ(desc->TwoColorAvailable, 1);
  EXPECT_EQ(desc->TabPaperSizeList[0].nTabData[1], 130);
  EXPECT_EQ(desc->TabPaperSizeList[1].nSize, 156);
  ASSERT_NE(desc->CollateList, nullptr);
  EXPECT_EQ(desc->CollateList[0].nCollateFlag, 1);
  // Compared by length, so the check does not rely on a closing zero after 64 letters.
  EXPECT_EQ(std::string(desc->CollateList[0].szCommand1, 64), std::string(64, 'a'));
  EXPECT_EQ(std::string(desc->CollateList[0].szCommand2, 64), std::string(64, 'b'));
  EXPECT_EQ(desc->CollateList[1].nSize, 180);
  EXPECT_EQ(desc->JobRetentionList[1].nSize, 144);
  // The end row of this list carries the icon number as well, while a Folding row has 0 there: the
  // default icon depends on the list.
  EXPECT_EQ(desc->JobRetentionList[1].nIconId, 32515);
  EXPECT_EQ(desc->FoldingList[0].nIconId, 0);
}

// GoogleTest puts the mode's name into the test name, so ModeName has to return a different text
// for each mode, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothModes, OptionListsTest, ::testing::Values(Mode::InMemory, Mode::InPlace),
                         [](const auto& info) { return std::string(vdftest::ModeName(info.param)); });

}  // namespace
