// The colour option tables and dialog string tables read from the description file at start-up.
#include "colour_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sheet_context.h"
#include "test_support.h"
#include "threads_at_once.h"
#include "vdf_writer.h"

namespace {

std::vector<std::pair<std::string, int32_t>> Rows(ColourTable t) {
  std::vector<std::pair<std::string, int32_t>> out;
  const OptionItem* rows = GetColourTable(t);
  for (int i = 0; rows[i].szKeyword[0]; ++i) {
    EXPECT_EQ(rows[i].nSize, 144);
    EXPECT_EQ(rows[i].nIconId, 32515);
    out.emplace_back(rows[i].szKeyword, rows[i].nValue);
  }
  return out;
}

// Writes the description into DIR and loads the dialog texts and the colour tables from it, as the device
// library's attach does (no reset first: a first use stays a first use).
void LoadFirst(const tn47test::TempDir& dir, vdf::Document& d) {
  auto path = dir.path() / "TRAXQELD.VDF";
  d.WriteFile(path.string());
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
  ASSERT_NE(file, nullptr);
  LoadDialogStringTables(file);
  LoadColourTables(file);
  CloseVdfFile(file);
}

class ColourTables : public ::testing::Test {
 protected:
  void Load(vdf::Document& d) {
    auto path = dir_.path() / "TRAXQELD.VDF";
    d.WriteFile(path.string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
    ASSERT_NE(file, nullptr);
    ResetColourTables();
    ResetDialogStringTables();
    LoadDialogStringTables(file);
    LoadColourTables(file);
    LoadMediaListStrings(file);
    CloseVdfFile(file);
  }
  tn47test::TempDir dir_;
};

TEST_F(ColourTables, WithoutColourSectionsTheBuiltInRowsStay) {
  vdf::Document d;
  d.Values("FeatureSetting", {{"Staple", "Enable"}});
  Load(d);
  using P = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(Rows(ColourTable::RgbSource), (P{{"DeviceRGB", 0}, {"sRGB", 1}}));
  EXPECT_EQ(Rows(ColourTable::TextSourceShort), (P{{"Text_DeviceRGB", 0}, {"Text_sRGB", 1}}));
  EXPECT_EQ(Rows(ColourTable::ImageSource).size(), 16u);
  EXPECT_EQ(Rows(ColourTable::ImageSource)[15], (std::pair<std::string, int32_t>{"Img_BlueAdjust", 141}));
  EXPECT_TRUE(Rows(ColourTable::GraphicsSource).empty());  // Graph_RGBProf missing empties both forms
  EXPECT_TRUE(Rows(ColourTable::GraphicsSourceShort).empty());
  EXPECT_EQ(Rows(ColourTable::GraphicsHalftone), (P{{"Graph_HalftoneText", 3},
                                                    {"Graph_HalftoneImage", 4},
                                                    {"Graph_UltraDetail", 0},
                                                    {"Graph_Detail", 1},
                                                    {"Graph_Smooth", 2}}));
  EXPECT_EQ(std::u16string(GetColourTable(ColourTable::GraphicsHalftone)[0].szDisplayName), u"Same as Text Setting");
  EXPECT_EQ(Rows(ColourTable::Simulation).size(), 7u);
  EXPECT_EQ(Rows(ColourTable::Destination), (P{{"Dest_Auto", 0}}));
  // Every other table starts with the first and last row of its own built-in list, with the object's prefix.
  const struct {
    ColourTable table;
    size_t rows;
    std::pair<std::string, int32_t> first, last;
  } builtIn[] = {
      {ColourTable::TextSource, 16, {"Text_DeviceRGB", 0}, {"Text_BlueAdjust", 141}},
      {ColourTable::ImageSourceShort, 2, {"Img_DeviceRGB", 0}, {"Img_sRGB", 1}},
      {ColourTable::TextIntent, 4, {"Text_Vivid", 0}, {"Text_Match", 3}},
      {ColourTable::ImageIntent, 4, {"Img_Vivid", 0}, {"Img_Match", 3}},
      {ColourTable::GraphicsIntent, 4, {"Graph_Vivid", 0}, {"Graph_Match", 3}},
      {ColourTable::TextGrey, 3, {"Text_4Color", 0}, {"Text_BlackOnly", 2}},
      {ColourTable::ImageGrey, 3, {"Img_4Color", 0}, {"Img_BlackOnly", 2}},
      {ColourTable::GraphicsGrey, 3, {"Graph_4Color", 0}, {"Graph_BlackOnly", 2}},
      {ColourTable::TextHalftone, 3, {"Text_UltraDetail", 0}, {"Text_Smooth", 2}},
      {ColourTable::ImageHalftone, 3, {"Img_UltraDetail", 0}, {"Img_Smooth", 2}},
      {ColourTable::Simulation, 7, {"Simu_None", 0}, {"Simu_JapanColor", 6}},
      {ColourTable::CmykGrey, 3, {"Simu_4Color", 0}, {"Simu_BlackOnly", 2}},
  };
  for (const auto& b : builtIn) {
    SCOPED_TRACE(static_cast<int>(b.table));
    const P rows = Rows(b.table);
    ASSERT_EQ(rows.size(), b.rows);
    EXPECT_EQ(rows.front(), b.first);
    EXPECT_EQ(rows.back(), b.last);
    // Only the graphics halftones carry names of their own; the others wait for the description's.
    EXPECT_EQ(GetColourTable(b.table)[0].szDisplayName[0], u'\0');
  }
}

TEST_F(ColourTables, SectionsReplaceTheRowsWithTheirIds) {
  vdf::Document d;
  auto& text = d.Options("Text_RGBProf", "r148");
  text.Add("Text_sRGB", u"sRGB", 0);
  text.Add("Text_PAL", u"PAL/SECAM", 0);
  auto& sim = d.Options("SimulationProf", "r148");
  sim.Add("Simu_SWOP", u"SWOP", 0);
  sim.Add("Simu_Other", u"Other", 0);
  sim.Add("Simu_DIC", u"DIC", 0);
  auto& graph = d.Options("Graph_RGBProf", "r148");
  graph.Add("Graph_AdobeRGB1998", u"Adobe RGB", 0);
  graph.Add("Graph_Unknown", u"Unknown", 0);
  auto& dest = d.Options("DestinationProf", "r148");
  dest.Add("Dest_Auto", u"Auto", 0);
  dest.Add("Dest_More", u"More", 0);
  Load(d);
  using P = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(Rows(ColourTable::TextSourceShort), (P{{"Text_sRGB", 1}, {"Text_PAL", 133}}));
  EXPECT_EQ(Rows(ColourTable::TextSource), (P{{"Text_sRGB", 1}, {"Text_PAL", 133}}));
  EXPECT_EQ(std::u16string(GetColourTable(ColourTable::TextSource)[1].szDisplayName), u"PAL/SECAM");
  EXPECT_EQ(Rows(ColourTable::Simulation), (P{{"Simu_SWOP", 1}, {"Simu_DIC", 5}}));
  EXPECT_EQ(Rows(ColourTable::GraphicsSource), (P{{"Graph_AdobeRGB1998", 128}, {"Graph_Unknown", 0}}));
  EXPECT_EQ(Rows(ColourTable::Destination), (P{{"Dest_Auto", 0}}));  // room for one row only
  EXPECT_EQ(Rows(ColourTable::TextIntent).size(), 4u);               // no section: built in
}

// A section with more rows than the table holds is cut to the room; the end row stays empty.
TEST_F(ColourTables, OverfullSectionsAreCutToTheRoom) {
  vdf::Document d;
  auto& text = d.Options("Text_RGBProf", "r148");
  for (int i = 0; i < 24; ++i) text.Add("Text_Extra" + std::to_string(i), u"Extra", 0);
  auto& grey = d.Options("Img_RGBGray", "r148");
  for (int i = 0; i < 9; ++i) grey.Add("Img_Grey" + std::to_string(i), u"Grey", 0);
  Load(d);
  EXPECT_EQ(Rows(ColourTable::TextSource).size(), 16u);
  EXPECT_EQ(Rows(ColourTable::TextSourceShort).size(), 2u);
  EXPECT_EQ(Rows(ColourTable::ImageGrey).size(), 3u);
  EXPECT_EQ(GetColourTable(ColourTable::TextSource)[16].szKeyword[0], '\0');
}

TEST_F(ColourTables, MediaListCaptionsAndDialogTexts) {
  vdf::Document d;
  d.Strings("Dlg_PaperSourceTraySetting", {{"MediaTypeList_Weight", u"Paper weight"}, {"MediaType_Size", u"Size:"}});
  d.Strings("Dlg_ColorSetting", {{"Text_RGBProf", u"RGB source"}});
  Load(d);
  const MediaListColumn* columns = MediaListColumns();
  EXPECT_EQ(std::u16string(columns[4].szCaption), u"Paper weight");
  EXPECT_EQ(std::u16string(columns[1].szCaption), u"Size");  // no text in the file: built in
  EXPECT_EQ(columns[7].szKeyword[0], '\0');
  const DlgDispStringRow* colour = ColorSettingStringTable();
  EXPECT_EQ(colour[0].nCtrlId[12], 2590);
  EXPECT_EQ(std::u16string(colour[3].szText), u"RGB source");
  EXPECT_EQ(colour[3].nCtrlId[0], 1507);
}

TEST_F(ColourTables, SourceListsFollowTheContext) {
  vdf::Document d;
  Load(d);
  EXPECT_EQ(GetTextSourceList(nullptr), GetColourTable(ColourTable::TextSource));
  DocSheetContext* doc = new DocSheetContext;
  InitDocSheetContext(doc);
  PROPSHEETPAGEW page{};
  page.lParam = reinterpret_cast<LPARAM>(doc);
  EXPECT_EQ(GetImageSourceList(&page), GetColourTable(ColourTable::ImageSource));
  page.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  EXPECT_EQ(GetImageSourceList(&page), GetColourTable(ColourTable::ImageSourceShort));
  delete doc;
}

}  // namespace

// The built-in tables are made at their first use: readers on several threads at once, a load or a reset that
// comes first, all find the same built-in rows. (Run alone, as the suite runs each test, these are first uses.)
TEST(ColourTablesFirstUse, EveryFirstUserFindsTheBuiltInRows) {
  auto probe = [] {
    std::string s;
    for (const auto& [keyword, id] : Rows(ColourTable::TextSourceShort)) s += keyword + "=" + std::to_string(id) + " ";
    s += std::to_string(ColourTableRows(ColourTable::ImageSource)) + " ";
    s += std::string(DeviceProperty0Table()[7].szKeyword) + " " + ColorSettingStringTable()[1].szKeyword + " " +
         PaperSourceTrayStringTable()[2].szKeyword + " ";
    for (const WCHAR* c = MediaListColumns()[2].szCaption; *c; ++c) s += static_cast<char>(*c);
    return s;
  };
  const std::string builtIn = "Text_DeviceRGB=0 Text_sRGB=1 16 EasySet RGBProf MediaTypeList_Tray Orientation";
  for (const std::string& s : tn47test::OnThreadsAtOnce(8, probe)) EXPECT_EQ(s, builtIn);
}

TEST(ColourTablesFirstUse, ALoadOrResetBeforeAnyReaderKeepsTheBuiltInRows) {
  // A load without colour sections as the very first use: the tables it does not read keep their built-in rows.
  tn47test::TempDir dir;
  vdf::Document d;
  d.Strings("Dlg_ColorSetting", {{"Text_RGBProf", u"RGB source"}});
  ASSERT_NO_FATAL_FAILURE(LoadFirst(dir, d));
  EXPECT_EQ(std::u16string(ColorSettingStringTable()[3].szText), u"RGB source");
  EXPECT_EQ(std::string(DeviceProperty0Table()[7].szKeyword), "EasySet");
  EXPECT_EQ(Rows(ColourTable::RgbSource),
            (std::vector<std::pair<std::string, int32_t>>{{"DeviceRGB", 0}, {"sRGB", 1}}));
  ResetDialogStringTables();
  EXPECT_EQ(ColorSettingStringTable()[3].szText[0], 0);
  EXPECT_EQ(std::string(ColorSettingStringTable()[3].szKeyword), "Text_RGBProf");
}

TEST(ColourTablesFirstUse, ALoadWithColourSectionsAsTheFirstUseMakesEachTableOnce) {
  // The tables made by their load: each present section's rows, the built-in rows where a section is missing
  // (the graphics source forms emptied instead); a later reset gives every table its built-in rows back.
  tn47test::TempDir dir;
  vdf::Document d;
  auto& text = d.Options("Text_RGBProf", "r148");
  text.Add("Text_sRGB", u"sRGB", 0);
  text.Add("Text_PAL", u"PAL/SECAM", 0);
  auto& sim = d.Options("SimulationProf", "r148");
  sim.Add("Simu_DIC", u"DIC", 0);
  auto& halftone = d.Options("Graph_Halftone", "r148");
  halftone.Add("Graph_Smooth", u"Smooth", 0);
  ASSERT_NO_FATAL_FAILURE(LoadFirst(dir, d));
  using P = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(Rows(ColourTable::TextSourceShort), (P{{"Text_sRGB", 1}, {"Text_PAL", 133}}));
  EXPECT_EQ(Rows(ColourTable::TextSource), (P{{"Text_sRGB", 1}, {"Text_PAL", 133}}));
  EXPECT_EQ(Rows(ColourTable::Simulation), (P{{"Simu_DIC", 5}}));
  EXPECT_EQ(Rows(ColourTable::GraphicsHalftone), (P{{"Graph_Smooth", 2}}));
  EXPECT_EQ(Rows(ColourTable::RgbSource), (P{{"DeviceRGB", 0}, {"sRGB", 1}}));
  EXPECT_EQ(Rows(ColourTable::ImageSource).size(), 16u);
  EXPECT_EQ(Rows(ColourTable::TextIntent).size(), 4u);
  EXPECT_EQ(Rows(ColourTable::Destination), (P{{"Dest_Auto", 0}}));
  EXPECT_TRUE(Rows(ColourTable::GraphicsSource).empty());
  EXPECT_TRUE(Rows(ColourTable::GraphicsSourceShort).empty());
  EXPECT_EQ(std::string(DeviceProperty0Table()[7].szKeyword), "EasySet");
  ResetColourTables();
  EXPECT_EQ(Rows(ColourTable::TextSourceShort), (P{{"Text_DeviceRGB", 0}, {"Text_sRGB", 1}}));
  EXPECT_EQ(Rows(ColourTable::Simulation).size(), 7u);
  EXPECT_EQ(Rows(ColourTable::GraphicsHalftone).size(), 5u);
  EXPECT_FALSE(Rows(ColourTable::GraphicsSource).empty());
}
