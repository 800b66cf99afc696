// The preset selector's rules as tables: which buttons a selector offers, which icons a model offers, the
// checks an import file must pass, and the rows of the Edit dialog's setting list for given settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../constraints/check_fixture.h"
#include "copy_protect_tables.h"
#include "easyset_dialogs.h"
#include "preset_selector.h"
#include "setting_list.h"
#include "setting_list_groups.h"
#include "sheet_decisions.h"
#include "test_support.h"
#include "vdf_text.h"

namespace {

// The table pins two separate limits. An administrator may save until 50 presets exist in all,
// however many are private (20 of 40 still saves), while a user is stopped at 20 private ones even
// when only 21 exist. A selected preset turns off saving but leaves editing on, and an application
// sheet on a connection turns off both.
TEST(PresetButtons, SaveAndEditFollowTheCountsTheSelectionAndTheSheet) {
  struct Case {
    const char* what;
    bool untitled, admin;
    int all, privates;
    bool appConnection;
    EasySetButtons want;
  };
  const Case cases[] = {
      {"administrator, 49 in all", true, true, 49, 0, false, {true, true}},
      {"administrator, 50 in all", true, true, 50, 0, false, {false, true}},
      {"administrator, 20 private of 40", true, true, 40, 20, false, {true, true}},
      {"user, 19 private", true, false, 45, 19, false, {true, true}},
      {"user, 20 private", true, false, 21, 20, false, {false, true}},
      {"user, 19 private, many shared", true, false, 49, 19, false, {true, true}},
      {"a preset is selected", false, true, 1, 0, false, {false, true}},
      {"application sheet on a connection", true, true, 1, 0, true, {false, false}},
  };
  for (const Case& c : cases) {
    const EasySetButtons b = DecideEasySetButtons(c.untitled, c.admin, c.all, c.privates, c.appConnection);
    EXPECT_EQ(b.save, c.want.save) << c.what;
    EXPECT_EQ(b.edit, c.want.edit) << c.what;
  }
}

class PresetModelTest : public checktest::CheckTest {
 protected:
  // Adds up the answers for ids 0 to 79, so a total of 80 means that none of them is refused.
  int OfferedIcons() {
    int n = 0;
    for (int icon = 0; icon < 80; ++icon) n += IsPresetIconOffered(icon);
    return n;
  }
};

// With both features off 51 icons remain; stapling adds 14 to make 65, and punching adds the last
// 15 to make 80. Adding an icon or tying one to a feature shifts these totals.
TEST_F(PresetModelTest, StapleAndPunchIconsNeedTheirFeatures) {
  Desc()->Staple = 0, Desc()->HolePunch = 0;
  EXPECT_EQ(OfferedIcons(), 51);
  EXPECT_FALSE(IsPresetIconOffered(33));
  EXPECT_FALSE(IsPresetIconOffered(45));
  Desc()->Staple = 1;
  EXPECT_EQ(OfferedIcons(), 65);
  Desc()->HolePunch = 1;
  EXPECT_EQ(OfferedIcons(), 80);
}

// ---- import checks ----

EasySetHeader FileHeader(const char16_t* model, const char16_t* version = u"1.2.6",
                         const char16_t* system = u"Windows NT x64", const char16_t* language = u"EN-US") {
  EasySetHeader h{};
  h.versionnum = 1;
  // Copies at most units - 1 characters and writes no terminator; the zeroed header supplies it.
  // The unit counts passed below must not exceed the real field lengths, or the copy would run
  // past the field.
  auto put = [](WCHAR* field, size_t units, const char16_t* text) {
    for (size_t i = 0; i + 1 < units && text[i]; ++i) field[i] = text[i];
  };
  put(h.model, 32, model);
  put(h.version, 16, version);
  put(h.system, 32, system);
  put(h.language, 8, language);
  return h;
}

// Zero means the import may go on, any other result is the code of the refusal or question. The
// language is compared without regard to case, and a mono driver also takes the file of its colour
// model, but a colour driver refuses a mono file with 256.
TEST(PresetImportCheck, RefusalsComeInTheirOrder) {
  struct Case {
    const char* what;
    EasySetHeader header;
    bool read;
    const char16_t* name;
    bool inUse;
    const char16_t* driver;
    bool mono;
    int want;
  };
  const Case cases[] = {
      {"accepted", FileHeader(u"TN47-2 PS"), true, u"Mine", false, u"TN47-2 PS", false, 0},
      {"unreadable file", FileHeader(u"TN47-2 PS"), false, u"Mine", false, u"TN47-2 PS", false, 89},
      {"empty name", FileHeader(u"TN47-2 PS"), true, u"", false, u"TN47-2 PS", false, 30},
      {"private name in use", FileHeader(u"TN47-2 PS"), true, u"Mine", true, u"TN47-2 PS", false, 31},
      {"language in other case", FileHeader(u"TN47-2 PS", u"1.2.6", u"Windows NT x64", u"en-us"), true, u"Mine", false,
       u"TN47-2 PS", false, 0},
      {"other language", FileHeader(u"TN47-2 PS", u"1.2.6", u"Windows NT x64", u"DE-DE"), true, u"Mine", false,
       u"TN47-2 PS", false, 89},
      {"other model", FileHeader(u"TN99 PS"), true, u"Mine", false, u"TN47-2 PS", false, 256},
      {"model with the mono ending on a colour driver", FileHeader(u"TN47-2 PS Mono"), true, u"Mine", false,
       u"TN47-2 PS", false, 256},
      {"colour model on its mono driver", FileHeader(u"TN47-2 PS"), true, u"Mine", false, u"TN47-2 PS Mono", true, 0},
      {"mono model on its mono driver", FileHeader(u"TN47-2 PS Mono"), true, u"Mine", false, u"TN47-2 PS Mono", true,
       0},
      {"other model on a mono driver", FileHeader(u"TN48 PS"), true, u"Mine", false, u"TN47-2 PS Mono", true, 256},
      {"other system", FileHeader(u"TN47-2 PS", u"1.2.6", u"Windows NT x86"), true, u"Mine", false, u"TN47-2 PS", false,
       87},
      {"other version asks", FileHeader(u"TN47-2 PS", u"1.2.5"), true, u"Mine", false, u"TN47-2 PS", false, 88},
  };
  for (const Case& c : cases) {
    EasySetImportFacts f{};
    f.headerRead = c.read;
    // The facts hold only a pointer; the header it points to lives in the table, which outlasts
    // the call.
    f.header = &c.header;
    f.name = reinterpret_cast<const WCHAR*>(c.name);
    f.privateNameInUse = c.inUse;
    f.uiLanguage = WSTR("EN-US");
    f.driverName = reinterpret_cast<const WCHAR*>(c.driver);
    f.monoDriver = c.mono;
    EXPECT_EQ(EasySetImportCheck(f), c.want) << c.what;
  }
  EasySetHeader wrongRecord = FileHeader(u"TN47-2 PS");
  // A header that was read but carries record number 2 instead of 1 gets the same 89 as an
  // unreadable file.
  wrongRecord.versionnum = 2;
  EasySetImportFacts f{true, &wrongRecord, WSTR("Mine"), false, WSTR("EN-US"), WSTR("TN47-2 PS"), false};
  EXPECT_EQ(EasySetImportCheck(f), 89);
}

// ---- setting list rows ----

class SettingRowsTest : public checktest::CheckTest {
 protected:
  // Builds a names table as text, compiles it into a temporary file and loads that, so the row
  // builders take their names from here. The base fixture is set up first because Dev() is used
  // further down.
  void SetUp() override {
    CheckTest::SetUp();
    // A show-setting table that names each key by itself, so that a row is found by its key.
    std::string source = "[Easy_ShowSetting] strings\n";
    // A key must stand in this list before a test can look for its row. Without it, a check that
    // the row is absent would pass whatever the builder does.
    for (const char* key : {"ES_Nup",
                            "ES_NupStyle",
                            "ES_BorderLine",
                            "ES_PosterMarginLine",
                            "ES_ChapterText",
                            "ES_Chapter",
                            "ES_BindingEdge",
                            "ES_DoubleSides",
                            "ES_Watermark",
                            "ES_WM_String",
                            "ES_WM_Color",
                            "ES_CopyProtect",
                            "ES_CPDE_String",
                            "ES_ColorSetting",
                            "ES_Image",
                            "ES_Img_RGBProf",
                            "ES_Text_RGBProf",
                            "ES_Graphics",
                            "ES_Dnst_Density",
                            "ES_ColAdj_Brightness",
                            "ES_ColAdj_Contrast",
                            "ES_WMList",
                            "ES_OvlList",
                            "ES_PaperSize",
                            "ES_OutPaperSize"})
      source += std::string(key) + " = \"" + key + "\"\n";
    // This name holds printf placeholders for two numbers and a literal percent sign, so it cannot
    // simply repeat its key like the others.
    source += "ES_Zoom = \"Zoom (%d-%d%%)\"\n";
    const auto path = names_.path() / "names.vdf";
    vdf::ParseSource(source).WriteFile(path.string());
    const std::u16string wide = path.u16string();
    LoadShowSettingNamesFrom(reinterpret_cast<LPCWSTR>(wide.c_str()));
    // The inputs point at the fixture's own objects, so a test changes Dev() or record_ and calls
    // a row builder again without filling in_ anew.
    in_.dev = Dev();
    in_.record = &record_;
    in_.sheet = &page_;
  }
  void TearDown() override {
    // One test has already freed the names in its body, so freeing them a second time has to stay
    // harmless.
    FreeShowSettingNames();
    CheckTest::TearDown();
  }
  // Returns the first row of that name, or null. The pointer leads into the given vector: with a
  // temporary list it may be used only within the same expression, otherwise the list must be kept
  // in a variable.
  static const SettingRow* Find(const std::vector<SettingRow>& rows, const char16_t* name) {
    for (const SettingRow& r : rows)
      if (r.name == name) return &r;
    return nullptr;
  }
  SettingRowInputs in_;
  SettingsRecord record_{};
  tn47test::TempDir names_;
};

// The N-up value 8 is treated as a poster by the setting alone. Its row stays although the feature
// is off, only with an empty value, and the rows below it are the poster's margin line rather than
// the N-up style and border.
TEST_F(SettingRowsTest, PosterWithoutThePosterFeatureShowsNoNameAndThePasteBorder) {
  Desc()->Poster = 0;
  Dev()->bNup = 1, Dev()->nNup = 8;
  const auto rows = LayoutSettingRows(in_);
  ASSERT_NE(Find(rows, u"ES_Nup"), nullptr);
  EXPECT_EQ(Find(rows, u"ES_Nup")->value1, u"");
  EXPECT_NE(Find(rows, u"ES_PosterMarginLine"), nullptr);
  EXPECT_EQ(Find(rows, u"ES_NupStyle"), nullptr);
  EXPECT_EQ(Find(rows, u"ES_BorderLine"), nullptr);
}

// A row holds 259 characters. A text of 300 is split into 259 and 41, one of exactly 259 still
// fits on a single row, and a short one is shown whole.
TEST_F(SettingRowsTest, LongChapterTextsContinueOnANamelessRow) {
  Desc()->Chapter = 1;
  struct Case {
    size_t length;
    size_t rows;
  };
  for (const Case c : {Case{300, 2}, Case{259, 1}, Case{10, 1}}) {
    // Clearing the whole field first ends each text at its length; otherwise the remains of the
    // longer text before it would follow.
    std::memset(Dev()->szChapterPage, 0, sizeof Dev()->szChapterPage);
    for (size_t i = 0; i < c.length; ++i) Dev()->szChapterPage[i] = static_cast<WCHAR>(u'0' + i % 10);
    const auto rows = LayoutSettingRows(in_);
    size_t at = 0;
    while (at < rows.size() && rows[at].name != u"ES_ChapterText") ++at;
    ASSERT_LT(at, rows.size()) << c.length;
    EXPECT_EQ(rows[at].value1.size(), c.length < 259 ? c.length : 259u) << c.length;
    // The continuation is recognised by its empty name directly below the chapter row.
    const bool second = at + 1 < rows.size() && rows[at + 1].name.empty();
    EXPECT_EQ(second ? 2u : 1u, c.rows) << c.length;
    if (second) {
      EXPECT_EQ(rows[at + 1].value1.size(), c.length - 259);
    }
  }
}

TEST_F(SettingRowsTest, FourEdgeBindingWithoutOneSheetOrientationHasNoBindingEdgeRow) {
  Desc()->BindingEdge = 1;
  Dev()->nOrientation = 1, Dev()->bNup = 0;
  ASSERT_NE(IsPrintedSheetLandscape(Dev()), -1);
  EXPECT_NE(Find(LayoutSettingRows(in_), u"ES_BindingEdge"), nullptr);
  // An N-up kind outside the orientation rules.
  bool found = false;
  // Searches for a kind that yields neither 0 nor 1 instead of fixing its number. The loop stops
  // before changing the settings again, so Dev() still holds the kind found when the rows are
  // built below.
  for (int32_t nup = 1; nup <= 9 && !found; ++nup) {
    Dev()->bNup = 1, Dev()->nNup = nup;
    if (IsPrintedSheetLandscape(Dev()) != 0 && IsPrintedSheetLandscape(Dev()) != 1) found = true;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(Find(LayoutSettingRows(in_), u"ES_BindingEdge"), nullptr);
}

// Sizes come in tenths of a millimetre, and a zero decimal is dropped: 2100 gives 210, 2159 gives
// 215.9. The first flag selects inches, the second a third decimal: 2100 / 254 = 8.2677 becomes
// 8.27 or 8.268.
TEST_F(SettingRowsTest, PaperSizesInMillimetresAndInches) {
  EXPECT_EQ(PaperSizeSuffix(2100, 2970, false, false), u" (210x297mm)");
  EXPECT_EQ(PaperSizeSuffix(2100, 2970, true, false), u" (8.27x11.69\")");
  EXPECT_EQ(PaperSizeSuffix(2100, 2970, true, true), u" (8.268x11.693\")");
  EXPECT_EQ(PaperSizeSuffix(2159, 2794, false, false), u" (215.9x279.4mm)");
}

// Rows are still built when no names are loaded. Their names are empty, so the copies row can be
// found only by its value.
TEST_F(SettingRowsTest, WithoutShowSettingNamesTheValuesStay) {
  FreeShowSettingNames();
  Dev()->nCopies = 3;
  const auto rows = BasicSettingRows(in_);
  ASSERT_FALSE(rows.empty());
  bool copies = false;
  for (const SettingRow& r : rows) {
    EXPECT_TRUE(r.name.empty());
    copies |= r.value1 == u"3";
  }
  EXPECT_TRUE(copies);
}

TEST_F(SettingRowsTest, WatermarkOffShowsOnlyItsRowAndOddColoursStayEmpty) {
  WMOrder order[1] = {};
  // Ten bytes are the five characters of the name without a terminator, which the zeroed array
  // provides.
  std::memcpy(order[0].szName, u"Draft", 10);
  record_.watermarkOrder = order;
  record_.watermarkOrderCount = 1;
  Dev()->bWmk = 0;
  Dev()->wWmkListPos = 0;
  auto rows = WatermarkSettingRows(in_);
  ASSERT_NE(Find(rows, u"ES_Watermark"), nullptr);
  EXPECT_EQ(Find(rows, u"ES_Watermark")->value1, u"Draft");
  EXPECT_EQ(Find(rows, u"ES_WM_String"), nullptr);
  // Position 5 lies beyond the single entry, so the row stays but its value is empty.
  Dev()->wWmkListPos = 5;
  EXPECT_EQ(Find(WatermarkSettingRows(in_), u"ES_Watermark")->value1, u"");
  Dev()->bWmk = 1;
  // A colour with no name to show keeps its row too, with an empty value.
  Dev()->WmkInfo.crColor = 0x123456;
  rows = WatermarkSettingRows(in_);
  ASSERT_NE(Find(rows, u"ES_WM_Color"), nullptr);
  EXPECT_EQ(Find(rows, u"ES_WM_Color")->value1, u"");
  // The record belongs to the fixture and outlives the local array, so the pointer is cleared
  // before the array goes.
  record_.watermarkOrder = nullptr;
}

// The job setting is on throughout; the rows depend on the model's copy protect kind, and kind 1
// does not bring them.
TEST_F(SettingRowsTest, CopyProtectRowsOnlyWithTheDriversCopyProtect) {
  Dev()->bCopyProtect = 1;
  Desc()->CopyProtect = 1;
  EXPECT_EQ(Find(WatermarkSettingRows(in_), u"ES_CopyProtect"), nullptr);
  Desc()->CopyProtect = kCopyProtectDriver;
  EXPECT_NE(Find(WatermarkSettingRows(in_), u"ES_CPDE_String"), nullptr);
}

// Two entries share the value 2, and the last argument decides between the ordinary stamp and the
// machine's slot. The star marks a slot that is reported and has a name; an unknown value gives an
// empty text.
TEST(PresetStampRows, AReportedStampShowsWithAStarAndAnEmptyReportedNameEndsEmpty) {
  OptionItem146 table[4] = {};
  auto row = [&](int i, const char* key, int32_t value, bool machine, bool reported, const char16_t* name) {
    std::strcpy(table[i].szKeyword, key);
    table[i].nValue = value;
    table[i].bDeviceSlot = machine;
    table[i].bRegistered = reported;
    for (int k = 0; name[k]; ++k) table[i].szDisplayName[k] = name[k];
  };
  row(0, "CPE_COPY", 2, false, false, u"COPY");
  row(1, "CPE_MachineSetting1", 1, true, true, u"");
  row(2, "CPE_MachineSetting2", 2, true, true, u"Secret");
  EXPECT_EQ(StampRowText(table, 2, false), u"COPY");
  EXPECT_EQ(StampRowText(table, 2, true), u"*Secret");
  EXPECT_EQ(StampRowText(table, 1, true), u"");
  EXPECT_EQ(StampRowText(table, 7, false), u"");
  table[2].bRegistered = 0;
  // Sixteen bytes are seven characters and the terminator, so nothing of the longer-lived old name
  // shows through.
  std::memcpy(table[2].szDisplayName, u"Stamp 2\0", 16);
  EXPECT_EQ(StampRowText(table, 2, true), u"Stamp 2");
}

// A column counts as filled when any row has text in it, above or below the separator: the name
// comes from the row before, the second value from the row after. The middle column has no text
// and gets no dashes.
TEST_F(SettingRowsTest, SeparatorsCarryDashesOnlyInColumnsWithText) {
  std::vector<SettingRow> rows(3);
  rows[0].name = u"A";
  rows[1].separator = true;
  rows[2].value2 = u"x";
  FillSeparatorRows(rows);
  const std::u16string dashes(60, u'-');
  EXPECT_EQ(rows[1].name, dashes);
  EXPECT_EQ(rows[1].value1, u"");
  EXPECT_EQ(rows[1].value2, dashes);
  // Empty lists still show both separators and headings.
  const auto group = WatermarkSettingRows(in_);
  int separators = 0;
  for (const SettingRow& r : group) separators += r.separator;
  EXPECT_EQ(separators, 2);
  EXPECT_NE(Find(group, u"ES_WMList"), nullptr);
  EXPECT_NE(Find(group, u"ES_OvlList"), nullptr);
}

// Type 7 lists the object rows even with matching 0. Type 1 hides them at matching 0 and shows
// them at 8.
TEST_F(SettingRowsTest, ColourTypeSevenListsObjectRowsWhateverTheMatching) {
  Desc()->Dlg_ColorSetting = 7;
  Dev()->nColorMatch = 0;
  auto rows = QualitySettingRows(in_);
  EXPECT_NE(Find(rows, u"ES_Image"), nullptr);
  EXPECT_NE(Find(rows, u"ES_Img_RGBProf"), nullptr);
  Desc()->Dlg_ColorSetting = 1;
  EXPECT_EQ(Find(QualitySettingRows(in_), u"ES_Image"), nullptr);
  Dev()->nColorMatch = 8;
  rows = QualitySettingRows(in_);
  ASSERT_NE(Find(rows, u"ES_Img_RGBProf"), nullptr);
  // RGB source 256 and above: the preset's own profile text; 140 a name of the table.
  Dev()->nImageRGBColor = 256;
  // Eighteen bytes are the eight characters and their terminator.
  std::memcpy(Dev()->ImageRGBSc.szDownloadName, u"Mine.icc", 18);
  rows = QualitySettingRows(in_);
  // Only the start of the value is compared, so the row may add text after the profile name.
  EXPECT_EQ(Find(rows, u"ES_Img_RGBProf")->value1.rfind(u"Mine.icc", 0), 0u);
  Dev()->nImageRGBColor = 140;
  rows = QualitySettingRows(in_);
  EXPECT_EQ(Find(rows, u"ES_Img_RGBProf")->value1, OptionKeywordName("Img_ProPhotoRGB"));
}

// Brightness is listed already with adjustment type 1 outside the standalone context, where
// density and contrast are missing; type 2 in the standalone context lists both.
TEST_F(SettingRowsTest, DensityAndContrastRowsFollowTheAdjustmentTypeAndTheContext) {
  Desc()->Dlg_ColorAdjust = 1, Desc()->Dlg_ColorAdjustType = 1;
  in_.standalone = false;
  auto rows = QualitySettingRows(in_);
  EXPECT_EQ(Find(rows, u"ES_Dnst_Density"), nullptr);
  EXPECT_NE(Find(rows, u"ES_ColAdj_Brightness"), nullptr);
  EXPECT_EQ(Find(rows, u"ES_ColAdj_Contrast"), nullptr);
  in_.standalone = true;
  Desc()->Dlg_ColorAdjustType = 2;
  rows = QualitySettingRows(in_);
  EXPECT_NE(Find(rows, u"ES_Dnst_Density"), nullptr);
  EXPECT_NE(Find(rows, u"ES_ColAdj_Contrast"), nullptr);
}

}  // namespace
