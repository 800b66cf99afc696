// Option lists and labels built from the description file.
#include "desc_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "shared_utils.h"
#include "texts_fixture.h"

using textstest::OpenedDoc;

namespace {

// Tests how option lists and labels are filled from descriptions that the tests build themselves.
// A vdf::Document collects sections and records, OpenedDoc gives the handle the loaders take, and
// the loaders write into the process-wide lists that GetDescLists and GetDescLabels return. Those
// lists start with built-in rows and keep what was loaded until a reset, so order matters between
// loads, resets and checks. Where a loader's answer is checked, 1 means that its section was
// present, even if empty, and 0 that it was not.
std::u16string S(const WCHAR* s) { return std::u16string(s); }

// The rows of a list up to its end row, as "keyword=value".
template <typename Row, size_t N>
std::string Rows(const Row (&list)[N]) {
  std::string out;
  // An empty keyword marks the end row; the bound N also stops the loop in a list that is full.
  for (size_t i = 0; i < N && list[i].szKeyword[0]; ++i) {
    int32_t value = list[i].nValue;
    out += std::string(list[i].szKeyword) + "=" + std::to_string(value) + " ";
  }
  return out;
}

// The lists outlive a test, so the fixture resets them on both sides: before, to start from the
// built-in rows, and after, to leave nothing behind for tests without this fixture.
class DescListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDescLists(); }
  void TearDown() override { ResetDescLists(); }
};

}  // namespace

TEST_F(DescListsTest, FixedKeywordListsTakeListedKeywordsUpToTheirLimit) {
  vdf::Document d;
  auto& portrait = d.Options("BindingEdge_PRN_Portrait", "r148");
  // Foreign is not a listed keyword and is dropped, and the second LongEdgeLeft comes after four
  // rows are taken, so six records give four rows in the file's order.
  for (const char* k : {"ShortEdgeTop", "LongEdgeLeft", "Foreign", "LongEdgeRight", "ShortEdgeBottom", "LongEdgeLeft"})
    portrait.Add(k, u"edge");
  auto& black = d.Options("PrintWithBlack_op", "r148");
  black.Add("PrnBk_All", u"All");
  black.Add("PrnBk_Nothing", u"foreign");
  // Matched without regard to case, while the row keeps the file's spelling: it shows up as
  // prnbk_text with value 2.
  black.Add("prnbk_text", u"Text");
  auto& simu = d.Options("SimulationProf", "r148");
  for (int i = 0; i < 9; ++i) simu.Add("Simu_SWOP", u"swop");  // more records than the list holds
  d.Options("Overlay_Switch", "r148");                         // present but empty
  OpenedDoc f(d);
  DescLists& l = GetDescLists();

  LoadBindingEdgeNames(f.get());
  EXPECT_EQ(Rows(l.bindingEdgePortrait), "ShortEdgeTop=6 LongEdgeLeft=0 LongEdgeRight=1 ShortEdgeBottom=7 ");
  EXPECT_EQ(Rows(l.bindingEdgeLandscape), "");  // missing section: emptied
  EXPECT_EQ(S(l.bindingEdgePortrait[0].szDisplayName), u"edge");
  EXPECT_EQ(int16_t{l.bindingEdgePortrait[0].nIconId}, kOptionIconId);
  EXPECT_EQ(int32_t{l.bindingEdgePortrait[0].nSize}, 144);

  EXPECT_EQ(LoadDescList(f.get(), "PrintWithBlack_op"), 1);
  EXPECT_EQ(Rows(l.printWithBlack), "PrnBk_All=1 prnbk_text=2 ");
  EXPECT_EQ(LoadDescList(f.get(), "SimulationProf"), 1);
  // Nine equal records were added: repeats are kept as rows, and the list stops at seven so that
  // the last row can stay empty.
  EXPECT_EQ(l.simulationProf[7].szKeyword[0], '\0');  // seven rows and the end row
  EXPECT_STREQ(l.simulationProf[6].szKeyword, "Simu_SWOP");
  // An empty section empties its list; a missing section keeps the built-in rows.
  EXPECT_EQ(LoadDescList(f.get(), "Overlay_Switch"), 1);
  EXPECT_EQ(Rows(l.overlaySwitch), "");
  // Each list has its own rule for a missing section: this one keeps its built-in rows, while the
  // landscape list above was emptied.
  EXPECT_EQ(LoadDescList(f.get(), "BlackOverPrint_op"), 0);
  EXPECT_EQ(Rows(l.blackOverPrint), "BlackOverPrintText=0 BlackOverPrintTextAndGraphics=1 ");
}

TEST_F(DescListsTest, ColourListsTakeTheirValuesFromTheMapsAndStayInTheirRows) {
  vdf::Document d;
  // Only the first two of these four records have a value in the Text map. The full list keeps the
  // others with 0, Img_PAL included because it belongs to another column; the short list drops
  // them.
  auto& text = d.Options("Text_RGBProf", "r148");
  text.Add("Text_sRGB", u"sRGB");
  text.Add("Text_AdobeRGB1998", u"Adobe RGB");
  text.Add("Text_Unknown", u"?");
  text.Add("Img_PAL", u"wrong column");
  auto& graph = d.Options("Graph_Halftone", "r148");
  for (const char* k : {"Graph_HalftoneImage", "Graph_Detail", "Text_Smooth"}) graph.Add(k, u"screen");
  auto& setting = d.Options("ColorSetting", "r148");
  setting.Add("Color_CAD", u"CAD");
  setting.Add("Color_Other", u"Other");
  auto& rgb = d.Options("RGBProf", "r148");
  // Values in this list are row positions, and it has room for two records: P0 and P1 become 0 and
  // 1, while P2 to P4 are dropped.
  for (const char* k : {"P0", "P1", "P2", "P3", "P4"}) rgb.Add(k, u"profile");
  auto& pos = d.Options("DestinationProf", "r148");
  // The 42 characters are cut to the first 31, ending in ThirtyOn, and the record still makes a
  // row.
  pos.Add("ThisKeywordIsLongerThanThirtyOneCharacters", u"long");
  OpenedDoc f(d);
  DescLists& l = GetDescLists();

  EXPECT_EQ(LoadDescList(f.get(), "Text_RGBProf"), 1);
  EXPECT_EQ(Rows(l.text.profile), "Text_sRGB=1 Text_AdobeRGB1998=128 Text_Unknown=0 Img_PAL=0 ");
  EXPECT_EQ(Rows(l.text.profileShort), "Text_sRGB=1 Text_AdobeRGB1998=128 ");
  EXPECT_EQ(LoadDescList(f.get(), "Graph_Halftone"), 1);
  EXPECT_EQ(Rows(l.graphics.screen), "Graph_HalftoneImage=4 Graph_Detail=1 Text_Smooth=0 ");
  // Missing sections: the image profile list keeps its built-in rows, the graphics ones are emptied.
  EXPECT_EQ(LoadDescList(f.get(), "Img_RGBProf"), 0);
  EXPECT_STREQ(l.image.profile[2].szKeyword, "Img_AdobeRGB1998");
  EXPECT_EQ(int32_t{l.image.profile[2].nValue}, 128);
  EXPECT_EQ(LoadDescList(f.get(), "Graph_RGBProf"), 0);
  EXPECT_EQ(Rows(l.graphics.profile), "");
  EXPECT_EQ(Rows(l.graphics.profileShort), "");
  EXPECT_EQ(LoadDescList(f.get(), "ColorSetting"), 1);
  EXPECT_EQ(Rows(l.colorSetting), "Color_CAD=6 Color_Other=0 ");
  // Lists valued by position keep only what fits; long keywords are cut to the field.
  EXPECT_EQ(LoadDescList(f.get(), "RGBProf"), 1);
  EXPECT_EQ(Rows(l.rgbProf), "P0=0 P1=1 ");
  EXPECT_EQ(LoadDescList(f.get(), "DestinationProf"), 1);
  EXPECT_EQ(Rows(l.destinationProf), "ThisKeywordIsLongerThanThirtyOn=0 ");
  EXPECT_EQ(LoadDescList(f.get(), "NotAList"), 0);
}

TEST_F(DescListsTest, StaplePunchPositionsOnlyWithoutFourEdgeBinding) {
  // Zeroed memory, so each pointer and number that the test does not set is null or 0. The lists
  // hung on it are stack arrays, and only the structure itself is freed at the end.
  auto* desc = static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
  OptionItemE staples[3] = {}, punches[2] = {};
  std::strcpy(staples[0].szKeyword, "TwoStaplesLeft");
  std::strcpy(staples[1].szKeyword, "onestaplelefttop");  // compared exactly
  std::strcpy(punches[0].szKeyword, "FourHolesTop");
  desc->StapleList = staples;
  desc->HolePunchList = punches;
  struct Case {
    int32_t bindingEdge;
    int32_t staple2[12];
    int32_t punch[12];
  } cases[] = {
      {1, {}, {}},
      {0, {0, 0, 0, 0, 1, 112, 6, 112, 1, 112, 7, 113}, {1, 114, 10, 120, 1, 114, 11, 123, 0, 0, 0, 0}},
  };
  // Positions are written into the rows of the test's own arrays, reached through the description.
  // BindingEdge 1 runs first, while the rows are still zero; after the 0 case they hold numbers
  // that would blur whether 1 writes any.
  for (const Case& c : cases) {
    desc->BindingEdge = c.bindingEdge;
    ApplyStaplePunchPositions(desc);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(int32_t{staples[0].nPosition[i]}, c.staple2[i]) << c.bindingEdge << " " << i;
      EXPECT_EQ(int32_t{punches[0].nPosition[i]}, c.punch[i]) << c.bindingEdge << " " << i;
      EXPECT_EQ(int32_t{staples[1].nPosition[i]}, 0);
    }
  }
  std::free(desc);
}

TEST_F(DescListsTest, BuiltInWatermarksWithTheNoneRecordAndGreyOnMonochrome) {
  vdf::Document d;
  auto& wm = d.Options("Watermark", "watermark");
  wm.Add("WM_Secret", u"")
      .Set("title", u"Secret")
      .Set("text", u"SECRET")
      .Set("font", u"Arial")
      .Set("size", 72)
      .Set("color", 0x0000FF)
      .Set("angle", 45)
      .Set("x", -10)
      .Set("y", 20)
      .Set("frame", 1)
      .Set("background", 1)
      .Set("firstpage", 0)
      .Set("multistamp", 1);
  // Matched in any case; its title becomes the name of the none entry and it takes no row, so
  // three records give a count of 2.
  wm.Add("wm_none", u"").Set("title", u"(no watermark)");
  wm.Add("WM_Draft", u"").Set("title", u"Draft").Set("text", u"DRAFT").Set("color", 0x00FF00);
  auto& fonts = d.Options("WM_Font", "r148");
  fonts.Add("Font_Arial", u"Arial");
  fonts.Add("Font_Courier", u"Courier New");
  // The default is the second font, so a template that simply took the first would be caught:
  // Courier New is expected, not Arial.
  fonts.Default("Font_Courier");
  OpenedDoc f(d);
  // bMultiStamp is 0 here and 1 in the WM_Secret record, so the 1 checked below shows that the
  // record wins over the defaults. bFstPg is the other way round: the template has 1 although
  // WM_Secret says 0.
  WmkInfo deflt{};
  deflt.bBkGrnd = 1;
  deflt.bFstPg = 1;
  deflt.bMultiStamp = 0;
  auto* desc = static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
  DescLists& l = GetDescLists();
  for (int colour : {1, 0}) {
    // Drops the previous round's rows. The reference l is used across the reset, so the lists must
    // stay at one address.
    ResetDescLists();
    desc->ColorDevice = colour;
    EXPECT_EQ(LoadWatermarkFonts(f.get()), 1);
    EXPECT_EQ(LoadBuiltinWatermarks(f.get(), desc, deflt), 1);
    ASSERT_EQ(l.builtinWatermarkCount, 2);
    const WmkInfo& a = l.builtinWatermarks[0];
    EXPECT_STREQ(a.szKey, "WM_Secret");
    EXPECT_EQ(S(a.szWmkTitle), u"Secret");
    EXPECT_EQ(S(a.szWmkStr), u"SECRET");
    EXPECT_EQ(S(a.szFontName), u"Arial");
    EXPECT_EQ(uint16_t{a.wSize}, 72);
    EXPECT_EQ(int16_t{a.nAngle}, 45);
    EXPECT_EQ(int32_t{a.ptWmkPos.x}, -10);
    EXPECT_EQ(a.bBkGrnd, 1);
    EXPECT_EQ(a.bMultiStamp, 1);
    EXPECT_STREQ(l.builtinWatermarks[1].szKey, "WM_Draft");
    EXPECT_EQ(S(l.watermarkNoneName), u"(no watermark)");
    // Colours are in COLORREF order, with red in the low byte, so 0x0000FF is red and 0x00FF00
    // green. With ColorDevice 0 both records and the template turn into the same grey, 0x808080.
    EXPECT_EQ(uint32_t{a.crColor}, colour ? 0x0000FFu : 0x808080u);
    EXPECT_EQ(uint32_t{l.builtinWatermarks[1].crColor}, colour ? 0x00FF00u : 0x808080u);
    EXPECT_EQ(uint32_t{l.templateWatermark.crColor}, colour ? 0x0000FFu : 0x808080u);  // a new watermark is red
    EXPECT_EQ(S(l.templateWatermark.szFontName), u"Courier New");
    EXPECT_EQ(l.templateWatermark.bFstPg, 1);
    EXPECT_EQ(S(l.watermarkFonts[1]), u"Courier New");
  }
  std::free(desc);
}

TEST_F(DescListsTest, DestinationProfilesFollowTheSavedRows) {
  vdf::Document d;
  d.Options("Text_Destination", "r148").Add("Text_DestAuto", u"Automatic");
  auto& img = d.Options("Img_Destination", "r148");
  img.Add("Img_Other", u"other");
  img.Add("Img_DestAuto", u"");
  OpenedDoc f(d);
  DescLists& l = GetDescLists();
  EXPECT_EQ(LoadDestinationProfileNames(f.get(), kDestText), 1);
  EXPECT_EQ(Rows(l.text.destination), "Text_DestAuto=0 ");
  EXPECT_EQ(S(l.text.destination[0].szDisplayName), u"Automatic");
  // The first record is not the automatic one: row 0 stays empty, which ends the list.
  EXPECT_EQ(LoadDestinationProfileNames(f.get(), kDestImage), 1);
  EXPECT_EQ(Rows(l.image.destination), "");
  EXPECT_EQ(LoadDestinationProfileNames(f.get(), kDestGraphics), 0);
  EXPECT_EQ(Rows(l.graphics.destination), "Graph_DestAuto=0 ");
  EXPECT_EQ(LoadDestinationProfileNames(f.get(), 3), 0);
}

TEST_F(DescListsTest, LabelsFromTextOnlyRowsAndSingleRows) {
  auto row = [](int id, const char16_t* text, const char* key) {
    DlgDispStringRow r{};
    r.nCtrlId[0] = id;
    std::u16string t(text);
    std::memcpy(r.szText, t.c_str(), (t.size() + 1) * 2);
    std::strcpy(r.szKeyword, key);
    return r;
  };
  // Control id -1 marks a text-only row, and an empty row with id 0 ends the table. Three rows
  // here must change nothing: Staple has a control id, Caption has no text, and
  // perpagelistpapersrc differs in case.
  DlgDispStringRow perPage[] = {row(-1, u"#", "PerPageListNum"),
                                row(-1, u"Kind", "PerPageListPrintType"),
                                row(1200, u"Not a label", "PerPageListStaple"),
                                row(-1, u"", "PerPageListCaption"),
                                row(-1, u"From", "PPList_PrintTypeStart"),
                                row(-1, u"lower", "perpagelistpapersrc"),
                                row(0, u"", "")};
  ApplyDialogLabels("Dlg_PerPageSetting", perPage, std::size(perPage));
  DescLabels& l = GetDescLabels();
  EXPECT_EQ(S(l.perPageColumns[0].szText), u"#");
  EXPECT_EQ(S(l.perPageColumns[1].szText), u"Kind");
  EXPECT_EQ(S(l.perPagePrintTypes[0].szName), u"Kind");
  EXPECT_EQ(S(l.perPageColumns[4].szText), u"Staple");        // row with a control id
  EXPECT_EQ(S(l.perPageColumns[7].szText), u"Caption");       // empty text
  EXPECT_EQ(S(l.perPageColumns[3].szText), u"Paper Source");  // keys compared exactly
  EXPECT_EQ(S(l.perPageView[0].szText), u"From");

  // In this dialog a row with a control id does count, unlike in the per-page table: 1300 still
  // sets the first label.
  DlgDispStringRow overlay[] = {row(1300, u"Name:", "OvlInfo_FormName"), row(0, u"", "")};
  ApplyDialogLabels("Dlg_OverlayInfo", overlay, std::size(overlay));
  EXPECT_EQ(S(l.overlayInfo[0].szText), u"Name:");
  EXPECT_EQ(S(l.overlayInfo[8].szText), u"OtherPages");
  EXPECT_EQ(S(l.printerFontNotUse), u"<Not use>");

  auto* desc = static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
  OptionItemB types[1] = {};
  desc->PerPageListPrintTypeList = types;
  ApplyPerPagePrintTypeLists(desc);
  // The list is linked by address, not copied, so types must outlive each use of the labels.
  EXPECT_EQ(l.perPagePrintTypes[0].pOptions, types);
  EXPECT_EQ(l.perPagePrintTypes[1].pOptions, nullptr);
  std::free(desc);
}

TEST_F(DescListsTest, NupStyleNamesReachTheOrderListsAndVersionLines) {
  vdf::Document d;
  // Each keyword finds its own row in one of the order lists, whatever its place in the file; rows
  // not named keep their built-in text, as Top to Bottom does.
  d.Strings("NupStyle", {{"RightToLeft", u"Right, then left"}, {"UpperRight_Colum", u"Columns from the right"}});
  d.Strings(
      "Dlg_VersionInfo",
      {{"Copyright2Line", u"(c) the makers"}, {"Copyright", u"ignored"}, {"COPYRIGHT1", std::u16string(100, u'c')}});
  // Of two records with the same key, the later one wins.
  d.Strings("Overlay", {{"Ovl_None", u"first"}, {"Ovl_None", u"(no overlay)"}});
  OpenedDoc f(d);
  DescLists& l = GetDescLists();
  EXPECT_EQ(LoadNupStyleNames(f.get()), 1);
  EXPECT_EQ(S(l.nupOrderLeftRight[1].szDisplayName), u"Right, then left");
  EXPECT_EQ(S(l.nupOrderCorner[3].szDisplayName), u"Columns from the right");
  EXPECT_EQ(S(l.nupOrderTopBottom[0].szDisplayName), u"Top to Bottom");
  EXPECT_EQ(LoadVersionTabTexts(f.get()), 1);
  EXPECT_EQ(S(GetDescLabels().versionLines[1]), u"(c) the makers");
  EXPECT_EQ(S(GetDescLabels().versionLines[0]), std::u16string(90, u'c'));
  EXPECT_EQ(S(GetDescLabels().versionLines[2]), u"");
  EXPECT_EQ(LoadOverlayNoneName(f.get()), 1);
  EXPECT_EQ(S(l.overlayNoneName), u"(no overlay)");
}

TEST_F(DescListsTest, CopyProtectStringListsAndDialogTables) {
  vdf::Document d;
  d.Strings("CPE_String", {{"CPE_COPY", u"Copy"}, {"CPE_CopyProtect", u"head is skipped"}});
  d.Strings("CPE_StringTYPE3_op", {{"CPE_DRAFT", u"Draft"}, {"CPE_COPY", u"Copy 3"}});
  d.Strings("Dlg_CopyProtectEdit", {{"CPE_Caption", u"Edit"}});
  d.Strings("Dlg_CopyProtect2Edit", {{"CPE_Caption", u"Edit 2"}});
  d.Strings("Dlg_CopyProtectDrvEdit", {{"CPE_Caption", u"Driver edit"}});
  d.Strings("CPDE_String", {{"CPDE_String2", u"Second"}, {"CPDE_String1", u"First"}});
  d.Strings("CPDE_TextSize", {{"Size_Large", u"Large"}});
  d.Strings("CPE_TextSize", {{"Size_Large", u"Big"}});
  OpenedDoc f(d);
  auto* desc = static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
  DescLists& l = GetDescLists();

  LoadCopyProtectEditLists(f.get(), desc, nullptr, {});
  EXPECT_EQ(S(l.copyProtectStrings.rows[1].szDisplayName), u"Copy");
  EXPECT_EQ(S(l.copyProtectStrings.head.szDisplayName), u"");
  EXPECT_EQ(S(l.copyProtectStrings2[1].szDisplayName), u"Copy");
  // Dialog type 3 switches from CPE_String to CPE_StringTYPE3_op, and that section sets the rows
  // and their order: two records, then the end row.
  desc->CopyProtect_DlgType = 3;
  LoadCopyProtectEditLists(f.get(), desc, nullptr, {});
  EXPECT_STREQ(l.copyProtectStrings.rows[0].szKeyword, "CPE_DRAFT");
  EXPECT_STREQ(l.copyProtectStrings.rows[1].szKeyword, "CPE_COPY");
  EXPECT_EQ(l.copyProtectStrings.rows[2].szKeyword[0], '\0');
  EXPECT_STREQ(l.copyProtectStrings2[0].szKeyword, "CPE_DRAFT");

  auto row = [](int id, const char* key) {
    DlgDispStringRow r{};
    r.nCtrlId[0] = id;
    std::strcpy(r.szKeyword, key);
    return r;
  };
  // Four rows for a two-row table: the spare room takes the driver's three rows, which replace
  // this table further down.
  DlgDispStringRow edit[4] = {row(-1, "CPE_Caption"), row(0, "")};
  DlgDispStringRow second[2] = {row(-1, "CPE_Caption"), row(0, "")};
  DlgDispStringRow third[2] = {row(-1, "CPE_Caption"), row(0, "")};
  DlgDispStringRow driverEdit[3] = {row(-1, "CPE_Caption"), row(1500, "Drv"), row(0, "")};
  // With CopyProtect 0 the first two tables take their text from Dlg_CopyProtectEdit and the third
  // from Dlg_CopyProtect2Edit; the driver's rows are not used.
  LoadCopyProtectDialogTables(f.get(), desc, {edit, 4}, {second, 2}, {third, 2}, driverEdit, 3);
  EXPECT_EQ(S(edit[0].szText), u"Edit");
  EXPECT_EQ(S(second[0].szText), u"Edit");
  EXPECT_EQ(S(third[0].szText), u"Edit 2");
  // With 256 the driver's rows, end row included, replace the first table and take their text from
  // Dlg_CopyProtectDrvEdit.
  desc->CopyProtect = 256;
  LoadCopyProtectDialogTables(f.get(), desc, {edit, 4}, {second, 2}, {third, 2}, driverEdit, 3);
  EXPECT_EQ(S(edit[0].szText), u"Driver edit");
  EXPECT_STREQ(edit[1].szKeyword, "Drv");
  EXPECT_EQ(edit[2].nCtrlId[0], 0);

  // The edit lists: the device's lists take the CPE_ names; with the driver's copy protection the
  // driver's lists replace them first and the CPDE_ sections name and order them.
  OptionItem146 sizes[3] = {}, driverSizes[3] = {};
  std::strcpy(sizes[0].szKeyword, "Size_Small");
  std::strcpy(sizes[1].szKeyword, "Size_Large");
  std::strcpy(driverSizes[0].szKeyword, "Size_Large");
  CopyProtectEditTables tables{};
  tables.textSize = {sizes, static_cast<int>(sizeof(OptionItem146)), 3};
  tables.driverTextSize = {driverSizes, static_cast<int>(sizeof(OptionItem146)), 3};
  auto dm = std::make_unique<OEMDEV>();
  std::memset(dm.get(), 0, sizeof(OEMDEV));
  // Seven letters and the terminator make eight units, which is 16 bytes.
  std::memcpy(l.templateWatermark.szFontName, u"Courier", 16);
  desc->CopyProtect = 0;
  desc->CopyProtect_DlgType = 0;
  // Names are filled in place: Size_Large keeps row 1 and takes Big from CPE_TextSize, and the
  // font name in the settings stays empty.
  LoadCopyProtectEditLists(f.get(), desc, dm.get(), tables);
  EXPECT_EQ(S(sizes[1].szDisplayName), u"Big");
  EXPECT_EQ(dm->szCPFontName[0], 0);
  desc->CopyProtect = 256;
  // The driver's list replaces the device's, so Size_Large moves to row 0, Size_Small is gone, and
  // the name Large comes from CPDE_TextSize. The empty font name is filled from the template
  // watermark.
  LoadCopyProtectEditLists(f.get(), desc, dm.get(), tables);
  EXPECT_STREQ(sizes[0].szKeyword, "Size_Large");
  EXPECT_EQ(S(sizes[0].szDisplayName), u"Large");
  EXPECT_EQ(sizes[1].szKeyword[0], '\0');
  EXPECT_EQ(S(dm->szCPFontName), u"Courier");
  EXPECT_STREQ(l.copyProtectStrings.rows[0].szKeyword, "CPDE_String2");
  EXPECT_EQ(S(l.copyProtectStrings.rows[0].szDisplayName), u"Second");
  EXPECT_STREQ(l.copyProtectStrings.rows[1].szKeyword, "CPDE_String1");
  EXPECT_EQ(l.copyProtectStrings.rows[2].szKeyword[0], '\0');
  std::free(desc);
}

// Destination lists loaded before anything took the lists (as the device library's attach does, alone in the
// suite's process for each test) are what the lists hold when first read; a later load starts from them, and a
// reset drops them. The answers are the same when the lists were taken first.
TEST(DescListsFirstUse, DestinationsLoadedBeforeTheListsAreReadReachThem) {
  vdf::Document first;
  first.Options("Text_Destination", "r148").Add("Text_DestAuto", u"Automatic");
  first.Options("Graph_Destination", "r148").Add("Graph_DestAuto", u"Graphics auto");
  vdf::Document second;
  auto& text = second.Options("Text_Destination", "r148");
  text.Add("Text_DestAuto", u"");  // no name of its own: the row keeps the name it had
  text.Add("Text_Other", u"Other");
  OpenedDoc a(first), b(second);
  // These loads run before this test's first GetDescLists call; taking the lists earlier would
  // bypass the case being tested.
  EXPECT_EQ(LoadDestinationProfileNames(a.get(), kDestText), 1);
  EXPECT_EQ(LoadDestinationProfileNames(a.get(), kDestGraphics), 1);
  EXPECT_EQ(LoadDestinationProfileNames(a.get(), kDestImage), 0);  // no section: the list is left alone
  EXPECT_EQ(LoadDestinationProfileNames(b.get(), kDestText), 1);
  const DescLists& l = GetDescLists();
  EXPECT_EQ(Rows(l.text.destination), "Text_DestAuto=0 ");
  EXPECT_EQ(S(l.text.destination[0].szDisplayName), u"Automatic");
  EXPECT_EQ(l.text.destination[1].szKeyword[0], '\0');  // a keyword the list did not hold
  EXPECT_EQ(Rows(l.graphics.destination), "Graph_DestAuto=0 ");
  EXPECT_EQ(S(l.graphics.destination[0].szDisplayName), u"Graphics auto");
  EXPECT_EQ(Rows(l.image.destination), "Img_DestAuto=0 ");
  EXPECT_NE(l.copyProtectStrings.rows[0].szKeyword[0], '\0');  // the other lists hold their built-in rows
  // There is no fixture here, so the test clears the lists itself for whatever runs next.
  ResetDescLists();
}

TEST(DescListsFirstUse, AResetAfterAnEarlyLoadGivesTheBuiltInDestinations) {
  vdf::Document doc;
  doc.Options("Img_Destination", "r148").Add("Img_DestAuto", u"Loaded");
  OpenedDoc f(doc);
  EXPECT_EQ(LoadDestinationProfileNames(f.get(), kDestImage), 1);
  // Reset before this test first takes the lists, so what has to be dropped is the early load
  // itself.
  ResetDescLists();
  const DescLists& l = GetDescLists();
  EXPECT_EQ(Rows(l.image.destination), "Img_DestAuto=0 ");
  // The keyword is Img_DestAuto either way; only the name tells the built-in row from the loaded
  // one.
  EXPECT_NE(S(l.image.destination[0].szDisplayName), u"Loaded");
}
