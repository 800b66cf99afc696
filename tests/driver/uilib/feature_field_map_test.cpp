// The feature field map: which OEMDEV or DevOption field each feature row reads on the current sheet.
#include "feature_field_map.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>

#include "feature_table.h"
#include "sheet_state.h"
#include "uilib_fixture.h"

using namespace uilibtest;

namespace {

// Builds the tray section of a model description. The automatic tray has value 7 and real tray i
// has 256 + i, so Trays(12) lists 257 to 268. Tests put these values into nDefaultSource.
std::string Trays(int realTrays) {
  std::string s = "[InTray] options r156\noption InTrayAuto\n  value = 7\n  flag = 1\n";
  for (int i = 1; i <= realTrays; ++i)
    s += "option InTray" + std::to_string(i) + "\n  value = " + std::to_string(256 + i) + "\n  flag = 1\n";
  return s;
}

// One installable option with a disabled and an enabled choice. As the only entry of the list,
// OpHDD is expected at Option[0].
const std::string kInstalledOptions =
    "[DeviceOption] options r28\noption OpHDD\n[OpHDD] options r148\noption DisOpHDD\noption EnaOpHDD\n";

// A model and a table built over it, a sheet's records, and one check at a time.
class MappedSheet {
 public:
  // The description is kept as a member so that it lives as long as the table built from it is in
  // use.
  explicit MappedSheet(const std::string& source) : model_(source) {
    table = model_.BuildTable();
    EXPECT_NE(table, nullptr);
    devOption = DefaultDevOption();
  }
  // The defaults stand for page initialisation: no page window and no changed control. withOemdev
  // = false plays the printer sheet, which has only a DevOption. A field's address is chosen
  // during this call, so a test must call it again after changing a value that decides the choice.
  void Map(HWND page = nullptr, int32_t changedControl = 0, bool withOemdev = true, SheetUiState* ui = nullptr) {
    MapFeaturesToOEMDEV(page, changedControl, table, withOemdev ? &dev : nullptr, &devOption, ui);
  }
  const FeatureRow& Of(const char* feature, const char* option = nullptr) {
    int row = Row(table, feature, option);
    // EXPECT_GE records a failure but does not stop the test, so a keyword that is not found falls
    // back to row 0 instead of indexing with -1.
    EXPECT_GE(row, 0) << feature;
    return table[row < 0 ? 0 : row];
  }
  // The row's field, as an offset into the OEMDEV; -1 when the row points elsewhere or nowhere.
  long OemdevOffset(const char* feature) {
    auto* at = static_cast<uint8_t*>(Of(feature).pValue);
    auto* base = reinterpret_cast<uint8_t*>(&dev);
    // The range is half open: a pointer just past the OEMDEV does not count, and neither does one
    // into the DevOption.
    return at && at >= base && at < base + sizeof(dev) ? static_cast<long>(at - base) : -1;
  }

  FeatureRow* table = nullptr;
  OEMDEV dev{};
  DevOption devOption{};

 private:
  InstalledDescription model_;
};

// Gives an expected field the same form as OemdevOffset, so the case table can hold plain offsets
// into one OEMDEV.
long Off(const void* field, const OEMDEV& dev) {
  return static_cast<long>(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&dev));
}

}  // namespace

TEST(FeatureFieldMapTest, FieldsAndWidthCodes) {
  // TreeDomainName is mapped because its setting is enabled here. ExpenseCode gets no such setting
  // and is expected without a field.
  MappedSheet s(FeatureSettings("TreeDomainName = Enable"));
  s.Map();
  const OEMDEV& d = s.dev;
  struct Case {
    const char* feature;
    long offset;
    int32_t code;
  } cases[] = {
      {"Copies", Off(&d.nCopies, d), 6},
      {"ColAdj_Saturation", Off(&d.ColorAdjustMFP.MatchAll.nSaturation, d), 9},
      {"ColAdj_Cyan", Off(&d.ColorAdjustMFP.BalanceAll.nCyan, d), 9},
      {"WM_Color", Off(&d.WmkInfo.crColor, d), 10},
      {"Watermark_op", Off(&d.wWmkListPos, d), 6},
      {"DPE_PageNumStartPage", Off(&d.DateTimePageNo.nPN_StartPage, d), 8},
      {"DevOvlSurfaceSelDensity", Off(&d.DevOvlInfo.DevOvlSurface.nDevOvlDensity, d), 4},
      {"DevOvlBackSelDensity", Off(&d.DevOvlInfo.DevOvlBack.nDevOvlDensity, d), 4},
      {"HF_Numbering", Off(&d.bNumbering, d), 4},
      {"TreeDomainName", Off(&d.szTreeDomainName, d), 9},
      {"ExpenseCode", -1, 0},  // switch off
      {"ColAdj_Brightness", Off(&d.nMonoBrightness, d), 9},
      {"UserSetting", -1, 0},  // a push button has no field
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.OemdevOffset(c.feature), c.offset) << c.feature;
    // The width code is compared only for rows with a field in the OEMDEV. The 0 beside an offset
    // of -1 is a filler, not an expectation.
    if (c.offset >= 0) {
      EXPECT_EQ(s.Of(c.feature).nWidthCode, c.code) << c.feature;
    }
  }
  // The front and back density rows share width code 4, so only the address keeps them apart.
  EXPECT_NE(s.Of("DevOvlSurfaceSelDensity").pValue, s.Of("DevOvlBackSelDensity").pValue);
}

TEST(FeatureFieldMapTest, UnitFieldsFollowTheSheetsUnits) {
  MappedSheet s(FeatureSettings());
  struct Case {
    uint8_t bindingUnit, imageUnit;
    const void* front;
    const void* backV;
  } cases[] = {
      {0, 0, &s.dev.nBindingUp, &s.dev.nBackImgShiftY},
      {1, 0, &s.dev.nBindingUp_Inch, &s.dev.nBackImgShiftY},
      {0, 1, &s.dev.nBindingUp, &s.dev.nBackImgShiftY_Inch},
  };
  // The two units are independent: inches for binding move BindShift_Front to the _Inch field and
  // leave the image shift where it was, and the other way round.
  for (const Case& c : cases) {
    s.dev.byBindingUnit = c.bindingUnit;
    s.dev.byImageShiftUnit = c.imageUnit;
    s.Map();
    EXPECT_EQ(s.Of("BindShift_Front").pValue, c.front) << int(c.bindingUnit);
    // Switching the unit changes the address but not the width code.
    EXPECT_EQ(s.Of("BindShift_Front").nWidthCode, 5);
    EXPECT_EQ(s.Of("ImgShiftPrn_BackV").pValue, c.backV) << int(c.imageUnit);
  }
}

TEST(FeatureFieldMapTest, MediaRowsFollowTheTrayInUse) {
  // Twelve trays are listed although PTInfoEach serves only ten, so the device can have a tray
  // without a media record.
  MappedSheet s(FeatureSettings("MediaTypeDetail = Enable\nMediaWeight = Enable") + Trays(12));
  struct Case {
    const char* name;
    // The position among the real trays picks the record: 258 is the second and uses
    // PTInfoEach[1], 266 is the tenth and uses PTInfoEach[9]. 267 would need index 10 and must
    // give null, as must 999, which is not listed.
    int16_t source;
    int32_t dialogMode;
    const void* type;    // MediaType
    const void* weight;  // MediaWeight
  } cases[] = {
      {"automatic tray", 7, 0, &s.dev.PTInfoAuto.nPaperType2, &s.dev.PTInfoAuto.nPaperWeight},
      {"second real tray", 258, 0, &s.dev.PTInfoEach[1].nPaperType2, &s.dev.PTInfoEach[1].nPaperWeight},
      {"automatic-tray dialog open", 258, 1, &s.dev.PTInfoAuto.nPaperType2, &s.dev.PTInfoAuto.nPaperWeight},
      {"tenth real tray", 266, 0, &s.dev.PTInfoEach[9].nPaperType2, &s.dev.PTInfoEach[9].nPaperWeight},
      {"eleventh real tray: past the ten rows", 267, 0, nullptr, nullptr},
      {"tray not among the device's", 999, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.dev.nDefaultSource = c.source;
    // This global overrides the tray in use: with mode 1 the rows go to PTInfoAuto even though
    // source 258 would select a real tray.
    PaperSettingDialogMode = c.dialogMode;
    s.Map();
    EXPECT_EQ(s.Of("MediaType").pValue, c.type);
    EXPECT_EQ(s.Of("MediaWeight").pValue, c.weight);
    EXPECT_EQ(s.Of("MediaColor").pValue, nullptr);  // switch off
    EXPECT_EQ(s.Of("MediaType_Tray1").pValue, nullptr);
  }
  // The mode is global, so it is put back for the tests that follow.
  PaperSettingDialogMode = 0;
}

TEST(FeatureFieldMapTest, PerTrayMediaRowsWithoutMediaDetails) {
  MappedSheet s(FeatureSettings("MediaTypeDetail = Disable") + Trays(2));
  // Without media details a per-tray row finds its record by the key stored in it, not by
  // position. Records 0 and 3 both carry the key of tray 2 in different letter case, so
  // MediaType_Tray2 must point to record 3.
  std::strcpy(s.dev.PTInfoEach[0].szKey, "InTray2");
  std::strcpy(s.dev.PTInfoEach[3].szKey, "intray2");                               // the last row with the key wins
  // The key fills its whole field, so the comparison must stop at the field's size and not run on
  // into the next members.
  std::memset(s.dev.PTInfoEach[5].szKey, 'X', sizeof(s.dev.PTInfoEach[5].szKey));  // no terminator
  s.Map();
  // With details off, MediaType uses the sheet-wide nMediaType instead of a tray record.
  EXPECT_EQ(s.Of("MediaType").pValue, &s.dev.nMediaType);
  EXPECT_EQ(s.Of("MediaType_Tray2").pValue, &s.dev.PTInfoEach[3].nPaperType2);
  // No record carries the key of tray 1, so its row stays without a field.
  EXPECT_EQ(s.Of("MediaType_Tray1").pValue, nullptr);
  EXPECT_EQ(s.Of("MediaWeight").pValue, nullptr);
}

TEST(FeatureFieldMapTest, ColourAdjustmentByObject) {
  struct Case {
    const char* name;
    const char* dialog;
    // settings 0 selects the whole page and type is then ignored. With settings 1 the type selects
    // the object: 0 text, 1 photo, 2 figure. A figure has a field only under the TYPE2 dialog.
    uint8_t settings, type;
    ptrdiff_t cyan;  // offset of ColAdj_Cyan's field in ColorAdjustMFP, -1 unmapped
  } cases[] = {
      {"whole page", "TYPE2", 0, 1, offsetof(ColorAdjustMfpInfo, BalanceAll.nCyan)},
      {"photo", "TYPE2", 1, 1, offsetof(ColorAdjustMfpInfo, EachPhoto.Balance.nCyan)},
      {"figure, type-2 dialog", "TYPE2", 1, 2, offsetof(ColorAdjustMfpInfo, EachEtcType2.Balance.nCyan)},
      {"figure, other dialog", "Enable", 1, 2, -1},
      {"text", "Enable", 1, 0, offsetof(ColorAdjustMfpInfo, EachText.Balance.nCyan)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog keyword is part of the model description, so each case needs a sheet of its own.
    MappedSheet s(FeatureSettings(std::string("Dlg_ColorAdjust = ") + c.dialog));
    s.dev.ColorAdjustMFP.nMatchSettings = c.settings;
    s.dev.ColorAdjustMFP.nMatchType = c.type;
    s.Map();
    // The table holds offsets because the OEMDEV they apply to is created only inside the loop.
    const void* expected = c.cyan < 0 ? nullptr : reinterpret_cast<uint8_t*>(&s.dev.ColorAdjustMFP) + c.cyan;
    EXPECT_EQ(s.Of("ColAdj_Cyan").pValue, expected);
    // The match-balance row does not follow the selected object; it points to EachEtc in every
    // case.
    EXPECT_EQ(s.Of("ColAdj_MatchBalance").pValue, &s.dev.ColorAdjustMFP.EachEtc.nMatchBalance);
  }
}

TEST(FeatureFieldMapTest, SwitchesChooseTheRowThatCarriesTheValue) {
  // Each pair of rows is tried in both directions, so a map that fills both rows or neither fails
  // the test.
  struct Case {
    const char* switches;
    const char* mapped;
    const char* unmapped;
  } cases[] = {
      {"SelectColorUI = ComboBox", "SelectColor", "SelectColor_RB"},
      {"SelectColorUI = RadioButton", "SelectColor_RB", "SelectColor"},
      {"CopyProtect = TYPE2", "CSE_TextAngle", "CP_Angle"},
      {"CopyProtect = Enable", "CP_Angle", "CSE_TextAngle"},
      {"ColorAdjustIccProf = Enable", "ColAdj_SimulationProf", "SimulationProf"},
      {"ColorAdjustIccProf = Disable", "SimulationProf", "ColAdj_SimulationProf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    MappedSheet s(FeatureSettings(c.switches));
    s.Map();
    EXPECT_NE(s.Of(c.mapped).pValue, nullptr);
    EXPECT_EQ(s.Of(c.unmapped).pValue, nullptr);
  }
}

TEST(FeatureFieldMapTest, BindingEdgeUnderTheSheetsKeyword) {
  MappedSheet s(FeatureSettings("BindingEdge = 4Bind"));
  s.dev.sizPaper = {2100, 2970};
  // Orientation 2 must give the landscape keyword and 1 the portrait one, while the field stays
  // nBinding.
  s.dev.nOrientation = 2;
  s.Map();
  // The row is looked up by its control because mapping rewrites its keyword. The index stays
  // valid for the second pass, which changes the name in the same row.
  int row = FindFeatureRowByControl(s.table, 1046);
  EXPECT_EQ(Wide(s.table[row].szFeature), u"BindingEdge_PRN_Landscape");
  EXPECT_EQ(s.table[row].pValue, &s.dev.nBinding);
  s.dev.nOrientation = 1;
  s.Map();
  EXPECT_EQ(Wide(s.table[row].szFeature), u"BindingEdge_PRN_Portrait");
  EXPECT_EQ(s.table[row].pValue, &s.dev.nBinding);

  MappedSheet twoEdges(FeatureSettings());
  // Called before the map, so that the pass finds the row under BindingEdge_MFP.
  SelectBindingEdgeRow(&twoEdges.dev);
  twoEdges.Map();
  EXPECT_EQ(twoEdges.Of("BindingEdge_MFP").pValue, &twoEdges.dev.nBinding);
}

TEST(FeatureFieldMapTest, PrinterSheetWithoutOemdevMapsOnlyPrinterLevelRows) {
  MappedSheet s(FeatureSettings() + kInstalledOptions);
  // With a null OEMDEV, rows such as Copies must be left empty, not given an address computed from
  // null.
  s.Map(nullptr, 0, false);
  EXPECT_EQ(s.Of("Copies").pValue, nullptr);
  EXPECT_EQ(s.Of("Orientation").pValue, nullptr);
  const FeatureRow& spool = s.Of("EMFSpool");
  EXPECT_EQ(spool.pValue, &s.devOption.EMFSpool);
  EXPECT_EQ(spool.nWidthCode, 5);
  EXPECT_EQ(spool.bPrinterLevel, 1);
  // The lookup names an option as well, because this field belongs to one option's row and not to
  // the feature's.
  EXPECT_EQ(s.Of("DestCustomize", "DestPrinterName").pValue, &s.devOption.CustomAcquisition);
  const FeatureRow& hdd = s.Of("OpHDD");
  EXPECT_EQ(hdd.pValue, &s.devOption.Option[0]);
  EXPECT_EQ(hdd.nWidthCode, 8);
  EXPECT_EQ(hdd.bPrinterLevel, 1);
  // A row can be marked as printer level without having a field, so bPrinterLevel does not promise
  // that pValue is set.
  const FeatureRow& unit = s.Of("Paper_Unit");
  EXPECT_EQ(unit.pValue, nullptr);
  EXPECT_EQ(unit.bPrinterLevel, 1);
}

TEST(FeatureFieldMapTest, CustomPaperFieldsOnlyWhileItsDialogChecksAChange) {
  MappedSheet s(FeatureSettings());
  auto ui = std::make_unique<SheetUiState>();
  HWND dialog = CreateWindowExW(0, WSTR("Static"), WSTR(""), 0, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // The map finds the custom paper entry through this list box, by its control id in the dialog.
  HWND list = CreateWindowExW(0, WSTR("LISTBOX"), WSTR(""), WS_CHILD, 0, 0, 100, 80, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(1547)), nullptr, nullptr);
  CustomPaperEntry entry{};
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("Mine")));
  // The list keeps only the address of entry, so entry must outlive every pass that reads the
  // list.
  SendMessageW(list, LB_SETITEMDATA, 0, reinterpret_cast<LPARAM>(&entry));
  struct Case {
    const char* name;
    // Index into the list, which has one entry: 0 names it, 3 lies past the end and -1 means that
    // nothing is remembered. For an index past the end a list box answers LB_ERR, which must not
    // be taken for the address of an entry.
    int32_t remembered;
    int32_t changedControl;
    bool withUi;
    bool mapped;
  } cases[] = {
      {"a change in the dialog", 0, 1555, true, true}, {"page initialisation", 0, 0, true, false},
      {"nothing remembered", -1, 1555, true, false},   {"remembered entry the list lacks", 3, 1555, true, false},
      {"no sheet state", 0, 1555, false, false},
  };
  // The mapped case comes first, so the nulls expected after it also show that a pass clears what
  // an earlier one left in the rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nCustomPaperSel = c.remembered;
    s.Map(dialog, c.changedControl, true, c.withUi ? ui.get() : nullptr);
    EXPECT_EQ(s.Of("Paper_Width").pValue, c.mapped ? &entry.nWidth : nullptr);
    EXPECT_EQ(s.Of("Paper_Length").pValue, c.mapped ? &entry.nLength : nullptr);
    if (c.mapped) {
      EXPECT_EQ(s.Of("Paper_Width").bPrinterLevel, 1);
    }
  }
  // The remembered selection is global, so it is reset here. That also sets up the next check:
  // with -1 there is no item data even though the list has an entry.
  nCustomPaperSel = -1;
  EXPECT_EQ(GetRememberedListItemData(dialog), 0);
  EXPECT_EQ(GetRememberedListItemData(nullptr), 0);
  // Destroying the dialog destroys its child list as well.
  DestroyWindow(dialog);
}

TEST(FeatureFieldMapTest, UnmapLeavesNoRowInTheClosedSheet) {
  MappedSheet s(FeatureSettings() + kInstalledOptions);
  s.Map();
  // Counts the rows that point into one record. The table ends at the row with an empty keyword.
  auto pointsInto = [&](const void* record, size_t size) {
    int n = 0;
    for (const FeatureRow* row = s.table; row->szFeature[0]; ++row) {
      auto* at = static_cast<const uint8_t*>(row->pValue);
      auto* begin = static_cast<const uint8_t*>(record);
      if (at && at >= begin && at < begin + size) ++n;
    }
    return n;
  };
  // Checked before unmapping, because the zero counts below would prove nothing if no row had been
  // mapped.
  ASSERT_GT(pointsInto(&s.dev, sizeof(s.dev)), 100);
  ASSERT_GT(pointsInto(&s.devOption, sizeof(s.devOption)), 1);
  // Rows are cleared by address range, so closing the document's record must leave the rows that
  // point into the DevOption alone.
  UnmapFeatureFields(s.table, &s.dev, sizeof(s.dev));
  EXPECT_EQ(pointsInto(&s.dev, sizeof(s.dev)), 0);
  EXPECT_GT(pointsInto(&s.devOption, sizeof(s.devOption)), 1);
  UnmapFeatureFields(s.table, &s.devOption, sizeof(s.devOption));
  EXPECT_EQ(pointsInto(&s.devOption, sizeof(s.devOption)), 0);
}

TEST(FeatureFieldMapTest, ChangeChecksAskTheDeviceLibraryForItsRowsAgain) {
  // A change check whose inputs are those of the pass before it keeps the rows it mapped, but the device
  // library's answers may follow the values: its rows are asked again (an unbound library answers none).
  MappedSheet s(FeatureSettings() + kInstalledOptions);
  FeatureRow& library = s.table[Row(s.table, "Collate")];
  // Marks an ordinary row as one answered by the device library. None is bound in this test, so
  // the right answer is always null.
  library.bFromDeviceLib = 1;
  s.Map();
  ASSERT_EQ(library.pValue, nullptr);
  const void* copies = s.Of("Copies").pValue;
  ASSERT_NE(copies, nullptr);
  // Plants an address that no library gave. If the next pass skipped the row as unchanged, this
  // address would survive.
  library.pValue = &s.dev.bCollate;  // as a pass of another answer left it
  // A nonzero control makes this a change check, and nothing else differs from the pass before.
  s.Map(nullptr, 1014);
  EXPECT_EQ(library.pValue, nullptr);
  EXPECT_EQ(s.Of("Copies").pValue, copies);
  library.bFromDeviceLib = 0;
}

// A row finds the map's entries of its keyword whatever the letter case, and only for the whole keyword: keywords
// of several lengths around the four-unit steps of the comparison, a unit outside ASCII, a field without an end.
TEST(FeatureFieldMapTest, RowsFindTheirKeywordsEntriesWithoutRegardToCaseAndOnlyWhole) {
  auto planOf = [](const std::u16string& keyword) {
    auto rows = std::make_unique<FeatureRow[]>(2);
    // The zeroed second row has an empty keyword and so ends the table. Zeroing also gives bytes
    // that the plan leaves unwritten the same value in every run, which the memcmp in same relies
    // on.
    std::memset(rows.get(), 0, 2 * sizeof(FeatureRow));
    // A keyword of 32 units fills the field and leaves no terminator, which is what the last check
    // needs.
    for (size_t i = 0; i < keyword.size() && i < 32; ++i) rows[0].szFeature[i] = keyword[i];
    PlanFeatureFields(rows.get(), nullptr);
    return rows[0].map;
  };
  auto same = [](const FeatureMapPlan& a, const FeatureMapPlan& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
  auto none = [](const FeatureMapPlan& p) {
    // Entry numbers use -1 for none because 0 is a valid entry. The custom-paper field uses 0 for
    // none and counts from 1.
    return p.nEntries[0] == -1 && p.nDevOptionEntry == -1 && p.nCustomPaperField == 0;
  };
  // Keywords of 6, 7, 8, 12, 14 and 17 units, entries of the OEMDEV and of the DevOption, and a custom-paper field.
  for (const std::u16string keyword :
       {u"Copies", u"Vantora", u"WM_Color", u"HF_Numbering", u"TreeDomainName", u"ColAdj_Saturation", u"Paper_Width"}) {
    SCOPED_TRACE(std::string(keyword.begin(), keyword.end()));
    const FeatureMapPlan plan = planOf(keyword);
    EXPECT_FALSE(none(plan));
    std::u16string upper = keyword, lower = keyword;
    // Only ASCII letters change, by 32: 'a' (97) becomes 'A' (65). The underscore (95) lies
    // outside both letter ranges and stays.
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    EXPECT_TRUE(same(planOf(upper), plan));
    EXPECT_TRUE(same(planOf(lower), plan));
    // One unit fewer or more, or a letter turned into a unit outside ASCII: none of them is the keyword.
    EXPECT_TRUE(none(planOf(keyword.substr(0, keyword.size() - 1))));
    EXPECT_TRUE(none(planOf(keyword + u"s")));
    std::u16string accented = keyword;
    // Setting bit 8 keeps the low byte: the 'o' of Copies goes from 0x6F to 0x16F. A comparison
    // that looked only at low bytes would still accept it.
    accented[1] = static_cast<char16_t>(accented[1] | 0x100);
    EXPECT_TRUE(none(planOf(accented)));
  }
  EXPECT_EQ(planOf(u"Paper_Width").nCustomPaperField, 1);
  EXPECT_EQ(planOf(u"PAPER_LENGTH").nCustomPaperField, 2);
  // This keyword's entry is in the DevOption's list, so it is found through nDevOptionEntry.
  EXPECT_GE(planOf(u"vantora").nDevOptionEntry, 0);
  // 32 units without an end equal no keyword, even when a keyword begins them.
  EXPECT_TRUE(none(planOf(u"CopiesCopiesCopiesCopiesCopiesCo")));
}
