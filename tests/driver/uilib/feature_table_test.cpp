// The control and feature tables: the rows the pages and the constraint engine find features by.
#include "feature_table.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "constraint_notes.h"
#include "control_table.h"
#include "feature_field_map.h"
#include "static_option_tables.h"
#include "uilib_fixture.h"

using namespace uilibtest;

namespace {

// Two installed options, a four-edge device whose printer sections name all four edges of each
// orientation, an output paper list offering the doubled size.
const std::string kFourEdgeModel = FeatureSettings("BindingEdge = 4Bind\nHeaderFooterNumber = HeaderFooter") +
                                   "[DeviceOption] options r28\n"
                                   "option OpHDD\n"
                                   "option OpDuplex\n"
                                   "[OpHDD] options r148\n"
                                   "option DisOpHDD\n"
                                   "option EnaOpHDD\n"
                                   "[OpDuplex] options r148\n"
                                   "option DisOpDuplex\n"
                                   "option EnaOpDuplex\n"
                                   "[OutPaperSize] options outpaper\n"
                                   "option PaperSizeSame\n"
                                   "  id = 357\n"
                                   "option PaperSizeTwice\n"
                                   "  id = 358\n"
                                   "[BindingEdge_PRN_Portrait] options r148\n"
                                   "option LongEdgeLeft\n"
                                   "option LongEdgeRight\n"
                                   "option ShortEdgeTop\n"
                                   "option ShortEdgeBottom\n"
                                   "[BindingEdge_PRN_Landscape] options r148\n"
                                   "option LongEdgeTop\n"
                                   "option LongEdgeBottom\n"
                                   "option ShortEdgeLeft\n"
                                   "option ShortEdgeRight\n";

// A lookup miss is a negative row, which would index in front of the table. Turning it into
// "(none)" lets a case expect a miss with the same text comparison as a hit.
std::u16string FeatureOf(const FeatureRow* table, int row) { return row < 0 ? u"(none)" : Wide(table[row].szFeature); }

// An A4 sheet in the orientation given, one page per sheet.
OEMDEV Sheet(uint8_t orientation) {
  // The braces zero every field not set below. The size is in tenths of a millimetre, so 2100 by
  // 2970 is 210 x 297 mm, and it stays the same for both orientations.
  OEMDEV dev{};
  dev.sizPaper = {2100, 2970};
  dev.nOrientation = orientation;
  return dev;
}

}  // namespace

TEST(ControlTableTest, HoldsEveryRowAndEveryBuiltInTableInOrder) {
  // The table has no stored length: a row with an empty szFeature ends it. The loop leaves rows at
  // the index of that terminator, which is the number of real rows, so 351 rows means the last one
  // is at index 350.
  int rows = 0;
  while (ControlTable[rows].szFeature[0]) ++rows;
  EXPECT_EQ(rows, 351);
  EXPECT_STREQ(ControlTable[0].szFeature, "JobRetention");
  EXPECT_STREQ(ControlTable[350].szFeature, "EMFSpool");

  const StaticOptionTableEntry* StaticOptionTables = StaticOptionTableList();
  int entries = 0;
  while (StaticOptionTables[entries].szFeature[0]) ++entries;
  // Count and last index must move together when an entry is added: 223 entries put the last at
  // 222. The checks at 0, 221 and 222 also notice entries that were swapped or inserted without
  // changing the ends.
  EXPECT_EQ(entries, 223);
  EXPECT_STREQ(StaticOptionTables[0].szFeature, "PaperSize");
  EXPECT_STREQ(StaticOptionTables[221].szFeature, "CSE_TextAngle");
  EXPECT_STREQ(StaticOptionTables[222].szFeature, "Vantora");
  // Lists that come from the device description have no built-in table.
  for (const char* f :
       {"PaperSize", "OutPaperSize", "MediaType", "InTray", "Resolution", "DeviceOption", "JobRetention"})
    EXPECT_EQ(FindStaticOptionTable(f), nullptr) << f;
}

TEST(ControlTableTest, BuiltInTablesCarryTheNamedOptions) {
  // row is the zero-based position in the option list and value is the number stored there. They
  // need not agree: DoubleSides has Booklet_Noreduction at position 3 with value 4, and zoom has
  // ZoomAuto at position 0 with value 1.
  struct Case {
    const char* feature;
    int row;
    const char* keyword;
    int32_t value;
  } cases[] = {
      {"Orientation", 1, "Landscape", 2},
      {"zoom", 0, "ZoomAuto", 1},
      {"SelectColor_RB", 1, "Grayscale", 1},
      {"SelectColor", 2, "2Color", 2},
      {"BindingEdge", 7, "ShortEdgeBottom", 7},
      {"DoubleSides", 3, "Booklet_Noreduction", 4},
      {"Staple", 1, "On", 1},
      {"ICM_Intent", 1, "ICM_Graphics", 1},
      {"Vantora", 0, "WebConnection", 0},
  };
  for (const Case& c : cases) {
    // The list comes back untyped because built-in tables use different record types.
    // OptionKeyword and OptionValue read a row from the bare pointer, so the loop needs no cast
    // per feature.
    void* list = FindStaticOptionTable(c.feature);
    ASSERT_NE(list, nullptr) << c.feature;
    EXPECT_EQ(OptionKeyword(list, c.row), c.keyword) << c.feature;
    EXPECT_EQ(OptionValue(list, c.row), c.value) << c.feature;
  }
  // The duplex rows say which combo entry they show as, after the disabled mark and the option row.
  auto* duplex = static_cast<ShownOptionItem*>(FindStaticOptionTable("DoubleSides"));
  // The cast holds for a list of ShownOptionItem records such as this one. Each record carries its
  // own size, 152 bytes here, and index 2 is the third option, which shows as combo entry 3.
  EXPECT_EQ(duplex[2].nSize, 152);
  EXPECT_EQ(duplex[2].bShown, 1);
  EXPECT_EQ(duplex[2].nShownValue, 3);
  // An empty keyword ends the list, so there are four duplex options, at 0 to 3.
  // Booklet_Noreduction, checked above at 3, is the last of them.
  EXPECT_EQ(duplex[4].szKeyword[0], '\0');
  // Check boxes without named options share one table; N-up takes the N-up option table.
  EXPECT_EQ(FindStaticOptionTable("Staple"), FindStaticOptionTable("TonerSave"));
  // Addresses are compared, not contents: the lookup must hand out the very table that
  // NupOptionTable returns, not an equal copy.
  EXPECT_EQ(FindStaticOptionTable("Nup_op"), static_cast<void*>(NupOptionTable()));
}

TEST(FeatureTableTest, RowsFoundByControlAndKeyword) {
  struct Case {
    const char* name;
    std::string model;
    int32_t control;
    std::u16string feature;  // of the row found by control; "(none)" for none
  } cases[] = {
      {"no installed options", FeatureSettings(), 1081, u"(none)"},
      {"installed options", kFourEdgeModel, 1081, u"OpHDD"},
      {"media type", FeatureSettings(), 1003, u"MediaType"},
      {"separate numbering dialog", FeatureSettings("HeaderFooterNumber = Number"), 1706, u"NME_Type"},
      {"separate numbering dialog", FeatureSettings("HeaderFooterNumber = Number"), 1708, u"NME_PagetoPrint"},
      {"separate numbering dialog", FeatureSettings("HeaderFooterNumber = Number"), 1714, u"NME_StartNumber"},
      {"numbering colour never shows", FeatureSettings("HeaderFooterNumber = Number"), 1039, u"HF_Color"},
      {"numbering in the header/footer", FeatureSettings("HeaderFooterNumber = HeaderFooter"), 1706, u"HF_Type"},
      {"numbering in the header/footer", FeatureSettings("HeaderFooterNumber = HeaderFooter"), 1708, u"HF_PagetoPrint"},
      {"numbering in the header/footer", FeatureSettings("HeaderFooterNumber = HeaderFooter"), 1714, u"HF_StartNumber"},
      {"numbering in the header/footer", FeatureSettings("HeaderFooterNumber = HeaderFooter"), 1039, u"HF_Color"},
  };
  // Each pass installs its own description and builds a new table from it, because the
  // HeaderFooterNumber setting decides whether control 1706 leads to NME_Type or HF_Type. The
  // trace names the case when a check fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledDescription model(c.model);
    FeatureRow* table = model.BuildTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(FeatureOf(table, FindFeatureRowByControl(table, c.control)), c.feature);
  }
}

TEST(FeatureTableTest, InstalledOptionsBecomePrinterRowsWithTheirValueLists) {
  InstalledDescription model(kFourEdgeModel);
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  // The rows of installed options stand next to each other and share control 1081, and the lookup
  // by control answers with the first. That is why the loop below can reach the others as first +
  // i.
  int first = FindFeatureRowByControl(table, 1081);
  ASSERT_GE(first, 0);
  const DeviceOptionItem* options = DeviceOptionList();
  for (int i = 0; i < 2; ++i) {
    const FeatureRow& row = table[first + i];
    EXPECT_EQ(row.nControlId, 1081);
    EXPECT_EQ(row.bDeviceOption, 1);
    EXPECT_EQ(row.nForcedValue, -1);
    EXPECT_EQ(row.nNoteMarkId, 2502);
    EXPECT_EQ(row.nRelatedId[0], 1079);
    // The row points at the option's own value list instead of holding a copy, so the device
    // option list has to outlive every table built from it.
    EXPECT_EQ(row.pOptionList, options[i].pValues);
  }
  EXPECT_EQ(Wide(table[first + 1].szFeature), u"OpDuplex");
  // The single OptionSetting row of the control table expands to one row per installed option.
  // With two options they fill first and first + 1, and everything behind moves down, so row
  // numbers of the control table can't be used in the feature table.
  EXPECT_EQ(table[first + 2].nControlId, 1062);  // the row after OptionSetting in the control table
}

TEST(FeatureTableTest, KeywordLookupWithAndWithoutOption) {
  InstalledDescription model(FeatureSettings());
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  // A feature with radio buttons has one row per option, in adjacent rows: Portrait here and
  // Landscape right after it. Without an option name the lookup gives the first of them.
  int portrait = Row(table, "Orientation");
  ASSERT_GE(portrait, 0);
  EXPECT_EQ(Wide(table[portrait].szOption), u"Portrait");
  EXPECT_EQ(Row(table, "Orientation", "Landscape"), portrait + 1);
  // An empty option name counts as no option name, so it also gives the first row of the feature.
  EXPECT_EQ(Row(table, "Orientation", ""), portrait);
  // Keywords compare without regard to case, exact spellings included.
  EXPECT_EQ(Row(table, "ORIENTATION", "landscape"), portrait + 1);
  // A known feature with an unknown option is a miss. It doesn't fall back to the feature's first
  // row, so callers can tell the two apart.
  EXPECT_EQ(Row(table, "Orientation", "Upside"), -1);
  EXPECT_EQ(Row(table, "NoSuchFeature"), -1);
  // The per-tray media types share control 1003 and are reached by keyword only.
  EXPECT_GT(Row(table, "MediaType_LCT"), Row(table, "MediaType"));
  EXPECT_EQ(Row(nullptr, "Orientation"), -1);
}

TEST(FeatureTableTest, OptionListsComeFromTheDescriptionOrTheBuiltInTables) {
  InstalledDescription model(kFourEdgeModel);
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  // These checks compare addresses: a row borrows the list owned by the description or by a
  // built-in table. Tables must therefore not be used after the description they were built from
  // is gone.
  EXPECT_EQ(table[Row(table, "OutPaperSize")].pOptionList, model.desc->OutPaperSizeList);
  EXPECT_EQ(table[Row(table, "MediaType_Tray2")].pOptionList, model.desc->MediaTypeList);
  EXPECT_EQ(table[Row(table, "InTray")].pOptionList, model.desc->InTrayList);
  EXPECT_EQ(table[Row(table, "Collate")].pOptionList, model.desc->CollateList);
  EXPECT_EQ(table[Row(table, "Resolution")].pOptionList, model.desc->ResolutionList);
  EXPECT_EQ(table[Row(table, "JobRetention")].pOptionList, model.desc->JobRetentionList);
  EXPECT_EQ(table[Row(table, "Orientation")].pOptionList, FindStaticOptionTable("Orientation"));
  EXPECT_EQ(table[Row(table, "Nup_op")].pOptionList, static_cast<void*>(NupOptionTable()));
  EXPECT_EQ(table[Row(table, "UserSetting")].pOptionList, nullptr);
  // The doubled size is offered because the model's output paper list contains PaperSizeTwice. The
  // answer belongs to the table and is checked again below as part of what its readers see.
  EXPECT_EQ(PaperSizeTwiceOffered(), 1);
  // Every feature that takes a list of the description, keywords of every length among them.
  const DeviceDescription& d = *model.desc;
  // The keyword of the row and the name of the list often differ: Staple_op takes StapleList, and
  // all the MediaType_ rows take the same MediaTypeList as MediaType.
  const std::pair<const char*, const void*> lists[] = {
      {"PaperSize", d.PaperSizeList},
      {"OutPaperSize", d.OutPaperSizeList},
      {"InTray", d.InTrayList},
      {"FCoverTray", d.FCoverTrayList},
      {"BCoverTray", d.BCoverTrayList},
      {"SeparatePageTray", d.SeparatePageTrayList},
      {"OHPIntTray", d.OHPIntTrayList},
      {"PIFrontCover_op", d.PIFrontCoverList},
      {"PIBackCover_op", d.PIBackCoverList},
      {"MediaType", d.MediaTypeList},
      {"Resolution", d.ResolutionList},
      {"Combination_op", d.CombinationList},
      {"Staple_op", d.StapleList},
      {"HolePunch_op", d.HolePunchList},
      {"Folding_op", d.FoldingList},
      {"OutputTray", d.OutputTrayList},
      {"OutputOrder", d.OutputOrderList},
      {"Collate", d.CollateList},
      {"OHP_Interleave_op", d.OHPInterleaveList},
      {"PaperArrangement", d.PaperArrangementList},
      {"JobRetention", d.JobRetentionList},
      {"MediaType_Tray1", d.MediaTypeList},
      {"MediaType_Tray4", d.MediaTypeList},
      {"MediaType_LCT", d.MediaTypeList},
      {"MediaType_Manual", d.MediaTypeList},
  };
  // Features without a control row are skipped, so this count guards against a loop that skips
  // nearly everything and passes. Of the 25 pairs at least 20 must really have been compared.
  size_t rows = 0;
  for (const auto& [keyword, list] : lists) {
    const int row = Row(table, keyword);
    if (row < 0) continue;  // a feature without a control row
    ++rows;
    EXPECT_EQ(table[row].pOptionList, list) << keyword;
  }
  EXPECT_GE(rows, 20u);
}

TEST(FeatureTableTest, NoteMarksOfFeaturesTheDeviceLacks) {
  // The two settings disabled here match the rows TonerSave and OHPIntTray, which are expected to
  // carry mark 0, while Copies, for instance, has its mark 2260.
  InstalledDescription model(FeatureSettings("TonerSave = Disable\nOHP_Interleave = Disable"));
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  struct Case {
    const char* feature;
    int32_t mark;
  } cases[] = {{"PaperOption1", 1195}, {"PaperOption2", 0},       {"TonerSave", 0},
               {"OHPIntTray", 0},      {"ColorSeparation", 1168}, {"Copies", 2260}};
  for (const Case& c : cases) EXPECT_EQ(table[Row(table, c.feature)].nNoteMarkId, c.mark) << c.feature;
}

TEST(FeatureTableTest, FourEdgeBindingFollowsThePrintedSheet) {
  InstalledDescription model(kFourEdgeModel);
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  OEMDEV sheet = Sheet(2);
  // The answer 1 says the sheet led to a selection. It is asserted because every check below
  // depends on the row carrying the landscape name.
  ASSERT_EQ(SelectBindingEdgeRow(&sheet), 1);
  int row = FindFeatureRowByControl(table, 1046);
  ASSERT_GE(row, 0);
  // The remembered index must agree with a fresh search by control. Switching the keyword renames
  // the row in place and doesn't move it, so row stays usable for the rest of the test.
  EXPECT_EQ(BindingEdgeRowIndex(), row);
  EXPECT_EQ(Wide(table[row].szFeature), u"BindingEdge_PRN_Landscape");
  const char* keywords[] = {"LongEdgeTop", "LongEdgeBottom", "ShortEdgeLeft", "ShortEdgeRight"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(OptionKeyword(table[row].pOptionList, i), keywords[i]);
    // The option values start at 2, not 0: LongEdgeTop at position 0 has value 2 and
    // ShortEdgeRight at position 3 has value 5. Position and value must not be exchanged.
    EXPECT_EQ(OptionValue(table[row].pOptionList, i), i + 2);
  }
  // On a four-edge device the row answers to the portrait, landscape and PS keywords whatever name
  // it carries now, so code that looks a feature up by a fixed keyword still finds it after a
  // switch.
  EXPECT_EQ(Row(table, "BindingEdge_PRN_Portrait"), row);
  EXPECT_EQ(Row(table, "BindingEdge_PS"), row);
  EXPECT_EQ(Row(table, "bindingedge_prn_landscape"), row);
  // Options are found under the row's name of the moment only (a lookup remembered from before the switch
  // would answer for the other name).
  auto option = [](const char16_t* feature, const char* keyword) {
    // The cast lets the UTF-16 literals be passed as WCHAR, which works because both hold 16-bit
    // units here.
    return FindOptionRecord(reinterpret_cast<const WCHAR*>(feature), keyword);
  };
  EXPECT_NE(option(u"BindingEdge_PRN_Landscape", "LongEdgeTop"), nullptr);
  // Unlike the row lookup above, the option lookup is strict about the name: while the row is
  // called landscape, the portrait name finds no record, even for an edge that portrait sheets
  // have.
  EXPECT_EQ(option(u"BindingEdge_PRN_Portrait", "ShortEdgeBottom"), nullptr);

  // A portrait sheet switches control row and feature row back.
  OEMDEV portrait = Sheet(1);
  SelectBindingEdgeRow(&portrait);
  EXPECT_EQ(Wide(table[row].szFeature), u"BindingEdge_PRN_Portrait");
  // Position 3 was ShortEdgeRight for landscape and is now ShortEdgeBottom, which shows that the
  // switch replaced the option list along with the name.
  EXPECT_EQ(OptionKeyword(table[row].pOptionList, 3), "ShortEdgeBottom");
  EXPECT_EQ(option(u"BindingEdge_PRN_Landscape", "LongEdgeTop"), nullptr);
  EXPECT_NE(option(u"BindingEdge_PRN_Portrait", "ShortEdgeBottom"), nullptr);
  // Comparing the returned pointers shows that a differently cased name reaches the same record,
  // not just one with the same content.
  EXPECT_EQ(option(u"bindingedge_prn_portrait", "ShortEdgeBottom"),
            option(u"BindingEdge_PRN_Portrait", "ShortEdgeBottom"));
  // A table built from the control table afterwards has the row under the keyword selected last.
  FeatureRow* later = BuildFeatureTable(ControlTable, DeviceOptionList());
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(Wide(later[row].szFeature), u"BindingEdge_PRN_Portrait");
  // This table was never put into FeatureTable, so the test owns it and releases it itself with
  // LocalFree.
  LocalFree(later);

  // Anything but the three keywords changes nothing.
  EXPECT_EQ(SetBindingEdgeRowKeyword("BindingEdge_PS"), 0);
  EXPECT_EQ(Wide(table[row].szFeature), u"BindingEdge_PRN_Portrait");
  EXPECT_EQ(SelectBindingEdgeRow(nullptr), 0);
}

TEST(FeatureTableTest, TwoEdgeDevicesUseTheDescriptionsBindingList) {
  InstalledDescription model(FeatureSettings("BindingEdge = Enable") +
                             "[BindingEdge_MFP] options r148\noption LeftBinding\noption TopBinding\n");
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  OEMDEV sheet = Sheet(2);
  // A landscape sheet would select the landscape keyword on a four-edge device. Here the
  // orientation has no say, and the row must come out as BindingEdge_MFP with the description's
  // own list.
  SelectBindingEdgeRow(&sheet);
  int row = FindFeatureRowByControl(table, 1046);
  EXPECT_EQ(Wide(table[row].szFeature), u"BindingEdge_MFP");
  EXPECT_EQ(table[row].pOptionList, model.desc->BindingEdgeList);
  // Only four-edge devices answer the printer keywords.
  EXPECT_EQ(Row(table, "BindingEdge_PRN_Portrait"), -1);
}

TEST(FeatureTableTest, LocksCountOnlyOnThePagesOfTheRow) {
  InstalledDescription model(FeatureSettings());
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  int copies = FindFeatureRowByControl(table, 1011);  // pages 100 and 200
  table[copies].bLocked = 1;
  EXPECT_EQ(IsFeatureControlLocked(100, 1011, table), 1);
  // Page 0 stands for no particular page: the lock counts although the row lists only 100 and 200.
  // Page 101, which is a real page outside the row, doesn't see it.
  EXPECT_EQ(IsFeatureControlLocked(0, 1011, table), 1);
  EXPECT_EQ(IsFeatureControlLocked(101, 1011, table), 0);
  // Control 1003 shows MediaType on page 100 and the per-tray media types on page 3154.
  int tray = Row(table, "MediaType_Tray1");
  table[tray].bLocked = 1;
  // The lock sits on the row of a tray, and the control id alone can't tell it from MediaType.
  // Matching the page as well keeps control 1003 free on page 100 while it is locked on page 3154.
  EXPECT_EQ(IsFeatureControlLocked(100, 1003, table), 0);
  EXPECT_EQ(IsFeatureControlLocked(3154, 1003, table), 1);
  EXPECT_EQ(IsFeatureControlLocked(100, 1011, nullptr), 0);
}

TEST(FeatureTableTest, EnableUnlessLockedKeepsHiddenControlsDisabled) {
  InstalledDescription model(FeatureSettings());
  FeatureRow* table = model.BuildTable();
  ASSERT_NE(table, nullptr);
  // The parent is created visible because IsWindowVisible also looks at the ancestors of a window.
  // In this first half a child with the visible style is therefore really visible.
  HWND dialog =
      CreateWindowExW(0, WSTR("Static"), WSTR(""), WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu argument carries the control id, hence the casts. dialog is
  // captured by reference, so the same lambda serves the second dialog further down.
  auto child = [&](int id, DWORD visible) {
    return CreateWindowExW(0, WSTR("BUTTON"), WSTR(""), WS_CHILD | visible, 0, 0, 20, 20, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  HWND copies = child(1011, WS_VISIBLE);
  HWND collate = child(1014, 0);
  // result and enabled are separate on purpose. For the hidden collate control, an unlocked row
  // and a request to enable give 1, yet the window stays disabled: the answer reflects lock and
  // request, not the state of the window.
  struct Case {
    HWND control;
    int32_t id;
    int locked;
    BOOL enable;
    int result;
    BOOL enabled;
  } cases[] = {
      {copies, 1011, 0, TRUE, 1, TRUE},   {copies, 1011, 1, TRUE, 0, FALSE},  {copies, 1011, 0, FALSE, 0, FALSE},
      {collate, 1014, 0, TRUE, 1, FALSE}, {collate, 1014, 1, TRUE, 0, FALSE},
  };
  for (const Case& c : cases) {
    table[FindFeatureRowByControl(table, c.id)].bLocked = c.locked;
    // The control is first put into the opposite of the expected state, so the check can pass only
    // if the call really changed it.
    EnableWindow(c.control, !c.enabled);
    EXPECT_EQ(EnableUnlessLocked(dialog, 100, c.id, table, c.enable), c.result) << c.id << " " << c.locked;
    EXPECT_EQ(IsWindowEnabled(c.control), c.enabled) << c.id << " " << c.locked;
  }
  EXPECT_FALSE(IsWindowVisible(collate));
  DestroyWindow(dialog);

  // A dialog being set up is not shown yet: its controls with the visible style are enabled all the same.
  dialog = CreateWindowExW(0, WSTR("Static"), WSTR(""), 0, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  copies = child(1011, WS_VISIBLE);
  collate = child(1014, 0);
  // The case loop left collate locked, and the table outlives the first dialog. Both locks are
  // cleared so that only visibility decides the results below.
  table[FindFeatureRowByControl(table, 1011)].bLocked = 0;
  table[FindFeatureRowByControl(table, 1014)].bLocked = 0;
  ASSERT_FALSE(IsWindowVisible(copies));
  EXPECT_EQ(EnableUnlessLocked(dialog, 100, 1011, table, TRUE), 1);
  EXPECT_TRUE(IsWindowEnabled(copies));
  // Enabled beforehand so the call has something to undo: it answers 1, as for any unlocked row,
  // but switches the hidden control off.
  EnableWindow(collate, TRUE);
  EXPECT_EQ(EnableUnlessLocked(dialog, 100, 1014, table, TRUE), 1);
  EXPECT_FALSE(IsWindowEnabled(collate)) << "a hidden control stays disabled";
  DestroyWindow(dialog);
}

TEST(FeatureTableTest, MissingSpecialFeatureReadsAsRowZeroButIsKnownAbsent) {
  InstalledDescription model(FeatureSettings());
  // A control table without the staple rows.
  ControlRow rows[] = {
      {{100}, 1138, kControlCombo, "JobRetention", "", 1140, {1136}, 0},
      {{100}, 1000, kControlCombo, "PaperSize", "", 0, {1001}, 0},
      {},
  };
  // Indexes remembered from an earlier table would point at wrong rows in this two-row one, so
  // they are dropped before the new table is put in place.
  ResetCachedFeatureRows();
  FeatureTable = BuildFeatureTable(rows, nullptr);
  ASSERT_NE(FeatureTable, nullptr);
  // An absent feature reads as 0, which is also the valid index of JobRetention here. Only
  // HasSpecialFeatureRow tells the two apart, so it has to be asked before the index is used.
  EXPECT_EQ(SpecialFeatureRows().nStapleOpRow, 0);
  EXPECT_EQ(HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nStapleOpRow), 0);
  EXPECT_EQ(SpecialFeatureRows().nPaperSizeRow, 1);
  EXPECT_EQ(HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow), 1);
  // Without a binding-edge row, switching its keyword leaves row 0 alone.
  EXPECT_EQ(SetBindingEdgeRowKeyword("BindingEdge_MFP"), 1);
  EXPECT_EQ(Wide(FeatureTable[0].szFeature), u"JobRetention");
  FreeFeatureTable();
  EXPECT_EQ(HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow), 0);
}

// The attach leaves the table waiting; the first reader, whichever it is (on one thread or several at once), finds
// the table, indexes and binding-edge row the build at once would have made, with the binding-edge keyword
// selected last before it read. A free while it waits builds nothing; a table put in place replaces it.
TEST(FeatureTableTest, TableBuiltAtTheFirstReaderIsTheTableBuiltAtOnce) {
  InstalledDescription model(kFourEdgeModel);
  const OEMDEV landscape = Sheet(2), portrait = Sheet(1);
  // What readers see: every row's bytes, the indexes and switches that come with the table.
  auto seen = [] {
    std::string text;
    // Reading FeatureTable is what builds a waiting table, so this line makes the whole function a
    // first reader when it runs on a waiting table.
    const FeatureRow* table = FeatureTable;
    if (!table) return std::string("none");
    size_t rows = 0;
    while (table[rows].szFeature[0]) ++rows;
    // One more row than counted is copied, so the terminator is compared too. The raw bytes
    // include the option list pointers, which match between builds because the model and the
    // built-in tables stay in place throughout.
    text.assign(reinterpret_cast<const char*>(table), (rows + 1) * sizeof(FeatureRow));
    const SpecialFeatureRowIndexes special = SpecialFeatureRows();
    text.append(reinterpret_cast<const char*>(&special), sizeof(special));
    for (auto which : {&SpecialFeatureRowIndexes::nStapleOpRow, &SpecialFeatureRowIndexes::nHeaderFooterRow,
                       &SpecialFeatureRowIndexes::nOutPaperSizeRow})
      text += std::to_string(HasSpecialFeatureRow(which));
    text += " " + std::to_string(PaperSizeTwiceOffered()) + " " + std::to_string(Row(table, "BindingEdge_PS")) + " " +
            std::to_string(BindingEdgeRowIndex());
    return text;
  };
  // At once, as the attach built it: the loader selects the row, the table is built, the attach selects again.
  SelectBindingEdgeRow(&landscape);
  model.BuildTable();
  SelectBindingEdgeRow(&landscape);
  const std::string atOnce = seen();
  const int row = FindFeatureRowByControl(FeatureTable, 1046);
  ASSERT_GE(row, 0);
  EXPECT_EQ(Wide(FeatureTable[row].szFeature), u"BindingEdge_PRN_Landscape");
  ASSERT_EQ(PaperSizeTwiceOffered(), 1);

  auto wait = [&] {
    // The order matters. Portrait is selected when the build is put off and landscape only
    // afterwards, so a build that used the keyword from the moment of waiting would yield a
    // portrait row and differ from atOnce.
    SelectBindingEdgeRow(&portrait);
    BuildFeatureTableLater();
    SelectBindingEdgeRow(&landscape);  // the keyword the control row carries when the table is read
  };
  // Each entry is a different way in: conversion to a pointer, member access, indexing, and the
  // four functions that answer from data kept with the table. Any one of them must trigger the
  // build by itself.
  const std::vector<std::function<void()>> firstReaders = {
      [] { (void)static_cast<FeatureRow*>(FeatureTable); },
      [] { (void)FeatureTable->nControlId; },
      [] { (void)FeatureTable[0]; },
      [] { SpecialFeatureRows(); },
      [] { HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow); },
      [] { PaperSizeTwiceOffered(); },
      [] { BindingEdgeRowIndex(); },
  };
  for (size_t r = 0; r < firstReaders.size(); ++r) {
    SCOPED_TRACE(r);
    wait();
    // Waiting and Peek look at the state without counting as readers. If either started the build,
    // the following line would no longer exercise a first reader.
    EXPECT_TRUE(FeatureTable.Waiting());
    EXPECT_EQ(FeatureTable.Peek(), nullptr) << "nothing built before a reader asks";
    firstReaders[r]();
    EXPECT_FALSE(FeatureTable.Waiting());
    EXPECT_EQ(seen(), atOnce);
  }

  // Several threads at once, each a first reader.
  wait();
  std::string views[4];
  std::vector<std::thread> readers;
  // k is captured by value because the loop goes on while the threads run. Each thread writes its
  // own element of views, and the elements are read only after all joins, so no lock is needed.
  for (int k = 0; k < 4; ++k) readers.emplace_back([&views, &seen, k] { views[k] = seen(); });
  for (std::thread& t : readers) t.join();
  for (const std::string& v : views) EXPECT_EQ(v, atOnce);

  // Freed while waiting: nothing is built and readers find no table; a table put in place replaces a waiting one.
  wait();
  // Freeing also cancels the wait. Otherwise the comparison with nullptr below would itself be a
  // first reader and bring the table back.
  FreeFeatureTable();
  EXPECT_FALSE(FeatureTable.Waiting());
  EXPECT_EQ(FeatureTable, nullptr);
  EXPECT_EQ(HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow), 0);
  wait();
  FeatureRow* own = BuildFeatureTable(ControlTable, DeviceOptionList());
  ASSERT_NE(own, nullptr);
  // Assigning ends the wait, so the read below returns own instead of building another table.
  // Unlike the separately kept table of the binding test, own isn't released here with LocalFree.
  FeatureTable = own;
  EXPECT_FALSE(FeatureTable.Waiting());
  EXPECT_EQ(static_cast<FeatureRow*>(FeatureTable), own);
}

TEST(FeatureTableTest, DeviceOptionKeywordsAreCutToTheirField) {
  InstalledDescription model(FeatureSettings());
  ControlRow rows[] = {{{102}, 1081, kControlCombo, "OptionSetting", "", 2502, {1079}, 0}, {}};
  OptionItem values[] = {{kOptionItemSizeA, "Off", 0, 0, kOptionIconId, {}, {}}, {}};
  // The second element stays zeroed and its empty keyword ends the list, so exactly one device
  // option is installed.
  DeviceOptionItem options[2]{};
  options[0].nSize = sizeof(DeviceOptionItem);
  std::memset(options[0].szKeyword, 'K', sizeof(options[0].szKeyword));  // 32 characters, no terminator
  options[0].pValues = values;
  FeatureRow* table = BuildFeatureTable(rows, options);
  ASSERT_NE(table, nullptr);
  // The 32 characters fill the keyword field completely, so copying until a terminator would run
  // on into the fields behind it. The row keeps 31 characters and leaves room for its own
  // terminator.
  EXPECT_EQ(Wide(table[0].szFeature), std::u16string(31, u'K'));
  // One option makes one row, and the terminator follows directly. A name written past its field
  // could have spoiled it.
  EXPECT_EQ(table[1].szFeature[0], 0);
  LocalFree(table);
}

TEST(FeatureTableTest, NoTableWhenMemoryRunsOut) {
  InstalledDescription model(FeatureSettings());
  // Switched on only after the model exists, since setting up the description needs memory itself.
  // It is switched off again before the check, so that nothing but the build runs without memory.
  platform::FailAllAllocations(true);
  FeatureRow* table = BuildFeatureTable(ControlTable, DeviceOptionList());
  platform::ResetAllocationFailures();
  EXPECT_EQ(table, nullptr);
}
