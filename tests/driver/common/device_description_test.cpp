// The device description: feature-switch values, built-in defaults, ranges, device and machine
// information, and the per-library differences.
#include "device_description.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library_kind.h"
#include "vdf_fixture.h"

using vdftest::Build;
using vdftest::DescPtr;
using vdftest::Mode;
using vdftest::OpenedBytes;

namespace {

// The entries keep their order and may name a switch twice, which a map would not allow. Several
// cases depend on both: a later Staple entry overrides an earlier one, and OHP_Interleave_op reads
// what an entry before it has set.
DescPtr BuildWithSwitches(const std::vector<std::pair<std::string, std::string>>& entries) {
  vdf::Document d;
  d.Values("FeatureSetting", entries);
  return Build(d);
}

// The library kind is one setting for the whole process, not part of a description, so a test that
// changes it would change what the next test builds.
class DeviceDescriptionTest : public ::testing::Test {
 protected:
  // Runs also after a failed ASSERT has left the test body early, so the kind goes back to Ui in
  // that case too.
  void TearDown() override { SetCommonLibraryKind(LibraryKind::Ui); }
};

// Two ways lead to the defaults: a path that cannot be opened, and a document that opens but has
// only a section the builder does not use. Both must give a complete description with the same
// values, never a null pointer.
TEST_F(DeviceDescriptionTest, WithoutFileOrSectionsTheBuiltInDefaultsHold) {
  DescPtr none(LoadDeviceDescription(WSTR("/nonexistent/TRAXQELD.VDF")));
  vdf::Document empty;
  empty.Values("Unrelated", {{"x", "y"}});
  DescPtr noSection = Build(empty);
  for (const DeviceDescription* d : {none.get(), noSection.get()}) {
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Separator_HostName, 1);
    EXPECT_EQ(d->Dlg_ColorSetting, 1);
    // The same 30 comes back in FeatureSettingValues when the file asks for 100 chapters, so a
    // change of this default must be made there as well.
    EXPECT_EQ(d->ChapterMaxCnt, 30);
    EXPECT_EQ(d->PPS_LVEditLines, 20);
    EXPECT_EQ(d->JobRetention, 1);
    EXPECT_EQ(d->Collate, 1);
    EXPECT_EQ(d->SaveBlankPaper, 1);
    EXPECT_EQ(d->Dlg_EasySet, 1);
    EXPECT_EQ(d->ColorSetting_DLMgr, 1);
    EXPECT_EQ(d->Overlay_DlgType, 1);
    EXPECT_EQ(d->ZoomMax, 400);
    EXPECT_EQ(d->ZoomMin, 25);
    // This limit is not fixed: DateTimePage_DlgType=TYPE2 lowers it to 9999 in
    // FeatureSettingValues.
    EXPECT_EQ(d->PageNumStartPageMax, 99999);
    EXPECT_EQ(d->ChapterNumberMax, 100);
    EXPECT_EQ(d->Staple, 0);
    // A list whose section is missing stays null. That differs from a section without records,
    // which gives a list holding just its end row, so code that walks a list has to test the
    // pointer first.
    EXPECT_EQ(d->PaperSizeList, nullptr);
    EXPECT_EQ(d->MachineInfoList, nullptr);
    EXPECT_EQ(d->Country, 0);
  }
}

// Table test: each case writes a few switches, builds a description and reads back selected
// fields. One switch may set several fields, for example Dlg_ColorAdjust=TYPE3 gives 1 in
// Dlg_ColorAdjust and 3 in Dlg_ColorAdjustType, and one field may answer differently to an unknown
// text than to a missing entry.
TEST_F(DeviceDescriptionTest, FeatureSettingValues) {
  using Field = std::function<int32_t(const DeviceDescription&)>;
  struct Case {
    // Entries take effect one after the other. OHP_Interleave_op=Maybe copies OHP_Interleave as it
    // stands at that moment: 1 when the Enable entry comes before it, 0 when it comes after,
    // although OHP_Interleave itself ends as 1 in the second case.
    std::vector<std::pair<std::string, std::string>> entries;
    // The text is a label for the failure message and need not be the field's name; the Field
    // function does the reading.
    std::vector<std::pair<const char*, Field>> expect;
    // Runs parallel to expect: values[i] is the wanted result of expect[i]. The loop below counts
    // by expect, so a case needs at least as many values as fields.
    std::vector<int32_t> values;
  };
  // Wraps a pointer to member in a function, so that fields of different widths can stand in one
  // table.
  auto F = [](int32_t DeviceDescription::*m) { return Field([m](const DeviceDescription& d) { return d.*m; }); };
  // A pointer to a uint8_t member does not convert to one of an int32_t member, hence the second
  // helper. It widens the value, so the comparison and its message deal in numbers, not
  // characters.
  auto F8 = [](uint8_t DeviceDescription::*m) {
    return Field([m](const DeviceDescription& d) { return int32_t(d.*m); });
  };
  // Out-of-range numbers are not treated alike: ChapterMaxCnt=100 falls back to 30 while 99 is
  // taken, but PPS_LVEditLines=300 is held at 256 and 5 becomes 20. Words must match whole, in any
  // letter case: Staple=Enabled leaves 0, HolePunch=enable gives 1. Collate=Off leaves the default
  // 1, and only Disable clears it. CopyProtect=TYPE3 gives 0 where TYPE2 gives 2, both with
  // DrawType 1.
  const Case cases[] = {
      {{{"ChapterMaxCnt", "99"}}, {{"ChapterMaxCnt", F(&DeviceDescription::ChapterMaxCnt)}}, {99}},
      {{{"ChapterMaxCnt", "100"}}, {{"ChapterMaxCnt", F(&DeviceDescription::ChapterMaxCnt)}}, {30}},
      {{{"ChapterMaxCnt", "31"}}, {{"ChapterMaxCnt", F(&DeviceDescription::ChapterMaxCnt)}}, {31}},
      {{{"PPS_LVEditLines", "5"}}, {{"PPS_LVEditLines", F(&DeviceDescription::PPS_LVEditLines)}}, {20}},
      {{{"PPS_LVEditLines", "300"}}, {{"PPS_LVEditLines", F(&DeviceDescription::PPS_LVEditLines)}}, {256}},
      {{{"PPS_LVEditLines", "64"}}, {{"PPS_LVEditLines", F(&DeviceDescription::PPS_LVEditLines)}}, {64}},
      {{{"Dlg_ColorAdjust", "Disable"}},
       {{"Dlg_ColorAdjust", F(&DeviceDescription::Dlg_ColorAdjust)},
        {"Type", F(&DeviceDescription::Dlg_ColorAdjustType)}},
       {0, 1}},
      {{{"Dlg_ColorAdjust", "TYPE3"}},
       {{"Dlg_ColorAdjust", F(&DeviceDescription::Dlg_ColorAdjust)},
        {"Type", F(&DeviceDescription::Dlg_ColorAdjustType)}},
       {1, 3}},
      {{{"Dlg_ColorAdjust", "Yes"}},
       {{"Dlg_ColorAdjust", F(&DeviceDescription::Dlg_ColorAdjust)},
        {"Type", F(&DeviceDescription::Dlg_ColorAdjustType)}},
       {1, 1}},
      {{{"CopyProtect", "Driver"}},
       {{"CopyProtect", F(&DeviceDescription::CopyProtect)}, {"DrawType", F(&DeviceDescription::Watermark_DrawType)}},
       {256, 0}},
      {{{"CopyProtect", "TYPE2"}},
       {{"CopyProtect", F(&DeviceDescription::CopyProtect)}, {"DrawType", F(&DeviceDescription::Watermark_DrawType)}},
       {2, 1}},
      {{{"CopyProtect", "TYPE3"}},
       {{"CopyProtect", F(&DeviceDescription::CopyProtect)}, {"DrawType", F(&DeviceDescription::Watermark_DrawType)}},
       {0, 1}},
      {{{"CopyProtect_DlgType", "DriverTYPE4"}},
       {{"DlgType", F(&DeviceDescription::CopyProtect_DlgType)},
        {"Driver", F(&DeviceDescription::CopyProtectDriverType)}},
       {4, 1}},
      {{{"CopyProtect_DlgType", "TYPE4"}},
       {{"DlgType", F(&DeviceDescription::CopyProtect_DlgType)},
        {"Driver", F(&DeviceDescription::CopyProtectDriverType)}},
       {4, 0}},
      {{{"SoftOverlay_DlgType", "TYPE3"}}, {{"SoftOverlay", F(&DeviceDescription::SoftOverlay_DlgType)}}, {1}},
      {{{"SoftOverlay_DlgType", "TYPE2"}}, {{"SoftOverlay", F(&DeviceDescription::SoftOverlay_DlgType)}}, {2}},
      {{{"MyTab_Open", "only"}, {"MyTab_Edit", "on"}, {"MyTab_Edit_User", "On"}, {"MyTab_Edit_Client", "off"}},
       {{"Open", F8(&DeviceDescription::MyTab_Open)},
        {"FileOpen", F8(&DeviceDescription::MyTabFileOpen)},
        {"Edit", F8(&DeviceDescription::MyTab_Edit)},
        {"EditUser", F8(&DeviceDescription::MyTab_Edit_User)},
        {"EditClient", F8(&DeviceDescription::MyTab_Edit_Client)}},
       {2, 2, 1, 1, 0}},
      {{{"Staple", "Enabled"}, {"HolePunch", "enable"}},
       {{"Staple", F(&DeviceDescription::Staple)}, {"HolePunch", F(&DeviceDescription::HolePunch)}},
       {0, 1}},
      {{{"SeparatePagePrint", "Driver"}},
       {{"Print", F(&DeviceDescription::SeparatePagePrint)},
        {"Driver", F(&DeviceDescription::SeparatePagePrintDriver)}},
       {1, 1}},
      {{{"OHP_Interleave", "Enable"}, {"OHP_Interleave_op", "Maybe"}},
       {{"op", F(&DeviceDescription::OHP_Interleave_op)}},
       {1}},
      {{{"DateTimePage_DlgType", "TYPE2"}},
       {{"DlgType", F(&DeviceDescription::DateTimePage_DlgType)},
        {"StartPageMax", F(&DeviceDescription::PageNumStartPageMax)},
        {"StartNumberMax", F(&DeviceDescription::PageNumStartNumberMax)}},
       {2, 9999, 9999}},
      {{{"Dlg_ColorSetting", "Whatever"}, {"ColorProfile_FileName", "x"}, {"PrinterOverlay_MgrType", "TYPE7"}},
       {{"T0 keeps", F(&DeviceDescription::Dlg_ColorSetting)},
        {"T sets 1", F(&DeviceDescription::ColorProfile_FileName)},
        {"T sets n", F(&DeviceDescription::PrinterOverlay_MgrType)}},
       {1, 1, 7}},
      {{{"UserAuthentication", "Enable"},
        {"JobRetention", "Disable"},
        {"Collate", "Off"},
        {"SelectColorUI", "ComboBox"}},
       {{"Auth", F(&DeviceDescription::UserAuthentication)},
        {"AuthCopy", F(&DeviceDescription::UserAuthenticationCopy)},
        {"JobRetention", F(&DeviceDescription::JobRetention)},
        {"Collate", F(&DeviceDescription::Collate)},
        {"SelectColorUI", F(&DeviceDescription::SelectColorUI)}},
       {1, 1, 0, 1, 1}},
      {{{"Staple", "Enable"}, {"Staple", "Disable"}, {"VQPJLVer", "-3"}, {"PPS_TabPaperSetting", "TYPE5"}},
       {{"later entry wins", F(&DeviceDescription::Staple)},
        {"VQPJLVer", F(&DeviceDescription::VQPJLVer)},
        {"TabPaperSetting", F(&DeviceDescription::PPS_TabPaperSetting)}},
       {0, 0, 5}},
      // The three groups of switches (main, further, My Tab) read in one walk, in any order and letter case.
      {{{"mytab_open_user", "ONLY"},
        {"dlg_easyset", "type4"},
        {"MEDIATYPEINFO", "Disable"},
        {"Collate", "Disable"},
        {"MyTab_Management", "enable"},
        {"staple", "enable"},
        {"MyTab_Open_Client", "on"},
        {"Dlg_EasySet", "None"}},
       {{"OpenUser", F8(&DeviceDescription::MyTab_Open_User)},
        {"FileOpenUser", F8(&DeviceDescription::MyTabFileOpenUser)},
        {"Dlg_EasySet: a later entry without a number sets 1", F(&DeviceDescription::Dlg_EasySet)},
        {"MediaTypeInfo", F(&DeviceDescription::MediaTypeInfo)},
        {"Collate", F(&DeviceDescription::Collate)},
        {"Management", F(&DeviceDescription::MyTab_Management)},
        {"Staple", F(&DeviceDescription::Staple)},
        {"OpenClient", F8(&DeviceDescription::MyTab_Open_Client)},
        {"FileOpenClient", F8(&DeviceDescription::MyTabFileOpenClient)},
        {"Open: not named, stays 0", F8(&DeviceDescription::MyTab_Open)}},
       {2, 2, 1, 0, 0, 1, 1, 1, 1, 0}},
      {{{"UseLongLengthPaper", "Enable"},
        {"NVXDriverUserPassword", "Enable"},
        {"OHP_Interleave_op", "Maybe"},
        {"OHP_Interleave", "Enable"},
        {"MyTab_Edit", "only"},
        {"JobRetention", "Disable"}},
       {{"LongLength", F(&DeviceDescription::UseLongLengthPaper)},
        {"NvxPassword", F(&DeviceDescription::NVXDriverUserPassword)},
        {"op takes OHP_Interleave as it was then", F(&DeviceDescription::OHP_Interleave_op)},
        {"OHP_Interleave", F(&DeviceDescription::OHP_Interleave)},
        {"Edit", F8(&DeviceDescription::MyTab_Edit)},
        {"JobRetention", F(&DeviceDescription::JobRetention)},
        {"LargeCustom keeps its default", F(&DeviceDescription::UseLargeCustomPaper)}},
       {1, 1, 0, 1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    // Every case gets a description of its own, so no switch carries over from the case before.
    DescPtr d = BuildWithSwitches(c.entries);
    ASSERT_NE(d, nullptr);
    // A failure names the case by its first entry, so a case must have at least one.
    for (size_t i = 0; i < c.expect.size(); ++i)
      EXPECT_EQ(c.expect[i].second(*d), c.values[i])
          << c.entries.front().first << "=" << c.entries.front().second << " field " << c.expect[i].first;
  }
}

// The Japanese-locale smoothing only in the user-interface library; the binding table's values in every library
// (a two-edge model's default binding is taken from them).
TEST_F(DeviceDescriptionTest, SmoothingJaLocaleOnlyInTheUserInterfaceLibraryBindingTableInEvery) {
  vdf::Document d;
  d.Values("FeatureSetting", {{"Smoothing", "Enable_JALocale"}});
  // The records are added without a value, so the 14 and 17 expected below can only be derived
  // from the keywords AutoBinding and TopBinding.
  auto& b = d.Options("BindingEdge_MFP", "r148");
  b.Add("AutoBinding", u"Auto");
  b.Add("TopBinding", u"Top");
  b.Add("SideBinding", u"Side");
  struct Case {
    LibraryKind kind;
    int country;
    int32_t smoothing;
  };
  // Ui with country 81 is the one pair that turns smoothing on. The second row changes just the
  // country and the others just the kind, so each condition is shown to be needed by itself.
  const Case cases[] = {
      {LibraryKind::Ui, 81, 1},
      {LibraryKind::Ui, 1, 0},
      {LibraryKind::UiPlugin, 81, 0},
      {LibraryKind::Render, 81, 0},
      {LibraryKind::DeviceDependent, 81, 0},
  };
  for (const Case& c : cases) {
    // Kind and country have to be set before Build, because the finished description holds the
    // outcome as a plain number.
    SetCommonLibraryKind(c.kind);
    // Without this check a refused country would let the case run under the country of the case
    // before.
    ASSERT_TRUE(platform::SetLocaleCountry(c.country));
    DescPtr desc = Build(d);
    EXPECT_EQ(desc->Smoothing, c.smoothing) << static_cast<int>(c.kind) << " country " << c.country;
    ASSERT_NE(desc->BindingEdgeList, nullptr);
    EXPECT_EQ(desc->BindingEdgeList[0].nValue, 14);
    EXPECT_EQ(desc->BindingEdgeList[1].nValue, 17);
    EXPECT_EQ(desc->BindingEdgeList[2].nValue, 0);
  }
  // TearDown puts back the library kind but not the country, so the test does that itself.
  platform::SetLocaleCountry(1);
}

// One document fills ranges, device information, machines and country, and is then built in both
// modes, which must agree on every field.
TEST_F(DeviceDescriptionTest, RangesDeviceInformationMachinesAndCountry) {
  vdf::Document d;
  d.Range("Copies", 1, 9999, 1);
  // The first two numbers are the minimum and the maximum: 900 and 3200 arrive in
  // UserPaperWidthMin and UserPaperWidthMax. The third is not checked here.
  d.Range("UserPaper_Width", 900, 3200, 2100);
  d.Range("NME_StartNumber", 1, 70000, 1);  // int16 fields take the low 16 bits
  d.Pair("UserLargePaper_Length", 1480, 4877);
  d.Range("Zoom", 0, 0, 0);  // 0 or less: 400 and 25
  d.Range("ColAdj_Contrast", -100, 100, 0);
  // The texts are written loosely on purpose: " +45ppm" must give 45 despite the blank, the sign
  // and the unit, TRUE and true both count as 1, and "Level 12" is read from its digits.
  d.Values("DevInfo", {{"PrintRatePPM", " +45ppm"},
                       {"PrintRateUnit", "IPM"},
                       {"Staple", "TRUE"},
                       {"ColorDevice", "true"},
                       {"PDLType", "Level 12"},
                       {"MachineEncryption", "AESX"},
                       {"dmColor", "DMCOLOR_COLOR"}});
  auto& m = d.Machines("MachineInfo");
  m.machines.push_back({"TN47-2C45", {{"PrintRate", "45"}, {"PrintRateUnit", "PPM"}}});
  // A machine without values is still listed and still gets the end row of its value list.
  m.machines.push_back({"TN47-2C55", {}});
  // The section holds two numbers and the first becomes the country; 99 has no effect.
  d.Single("Country", {17, 99});
  d.Values("PaperSizeFigure", {{"FigureType", "MFP"}});
  for (Mode mode : {Mode::InMemory, Mode::InPlace}) {
    DescPtr desc = Build(d, mode);
    EXPECT_EQ(desc->CopiesMax, 9999);
    EXPECT_EQ(desc->CopiesMin, 1);
    EXPECT_EQ(desc->UserPaperWidthMin, 900);
    EXPECT_EQ(desc->UserPaperWidthMax, 3200);
    // 70000 is 65536 + 4464, so the field ends up as 4464.
    EXPECT_EQ(desc->NmeStartNumberMax, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(desc->LargePaperLengthMin, 1480);
    EXPECT_EQ(desc->LargePaperLengthMax, 4877);
    EXPECT_EQ(desc->LongPaperWidthMax, 0);
    EXPECT_EQ(desc->ZoomMax, 400);
    EXPECT_EQ(desc->ZoomMin, 25);
    EXPECT_EQ(desc->ContrastMin, -100);
    EXPECT_EQ(desc->ContrastMax, 100);
    EXPECT_EQ(desc->PrintRatePPM, 45);
    EXPECT_EQ(desc->PrintRateUnit, 4);
    // Staple in DevInfo fills DevStaple, a different field from the Staple that FeatureSetting
    // sets.
    EXPECT_EQ(desc->DevStaple, 1);
    EXPECT_EQ(desc->ColorDevice, 1);
    EXPECT_EQ(desc->PdlVersionMajor, 12);
    EXPECT_EQ(desc->PdlVersionMinor, 2);
    EXPECT_EQ(desc->MachineEncryption, 2);
    EXPECT_EQ(desc->dmColor, 1);
    EXPECT_EQ(desc->FigureType, 1);
    EXPECT_EQ(desc->Country, 17);
    // Two machines and the end row make 3. These counts include the end row, unlike
    // OptionListCount, which leaves it out.
    ASSERT_EQ(desc->MachineInfoCount, 3);
    EXPECT_STREQ(desc->MachineInfoList[0].szName, "TN47-2C45");
    // Two values and the end row; the same rule gives 1 for the machine without values.
    ASSERT_EQ(desc->MachineInfoList[0].nValueCount, 3);
    EXPECT_STREQ(desc->MachineInfoList[0].pValues[1].szValue, "PPM");
    EXPECT_EQ(desc->MachineInfoList[0].pValues[2].szName[0], '\0');
    EXPECT_EQ(desc->MachineInfoList[1].nValueCount, 1);
    EXPECT_EQ(desc->MachineInfoList[2].szName[0], '\0');
  }
}

// The minor number does not depend on a dot: "3" gives 3 and 0, "3.1" gives 3 and 1, but "12"
// gives 12 and 2. Text without digits gives 0 for both.
TEST_F(DeviceDescriptionTest, PdlTypeAndDecimalText) {
  struct Case {
    const char* pdl;
    int16_t major, minor;
  };
  for (const Case& c : {Case{"3", 3, 0}, Case{"3.1", 3, 1}, Case{"12", 12, 2}, Case{"none", 0, 0}}) {
    vdf::Document d;
    d.Values("DevInfo", {{"PDLType", c.pdl}});
    DescPtr desc = Build(d);
    EXPECT_EQ(desc->PdlVersionMajor, c.major) << c.pdl;
    EXPECT_EQ(desc->PdlVersionMinor, c.minor) << c.pdl;
  }
  // Blanks before the number are skipped, the sign counts, and reading stops at the first
  // character that is not a digit.
  EXPECT_EQ(VdfDecimal("  -42abc"), -42);
  // Text before the digits gives 0, so a caller cannot tell it from a real zero. PDLType, where
  // "Level 12" works, must therefore find its digits first.
  EXPECT_EQ(VdfDecimal("x1"), 0);
  // A number too large for int32 is held at the limit instead of wrapping round.
  EXPECT_EQ(VdfDecimal("99999999999999"), INT32_MAX);
}

}  // namespace
