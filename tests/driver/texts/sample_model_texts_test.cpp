// The sample model's texts: its description file fills the pools, tables and labels in English.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "company_name.h"
#include "desc_lists.h"
#include "disp_strings.h"
#include "shared_utils.h"
#include "test_support.h"

namespace {

std::u16string S(const WCHAR* s) { return std::u16string(s); }

// Owns the open file for the length of a test. The file is null if it could not be opened, so a
// test has to check it before use.
struct ModelFile {
  VdfFile* file = nullptr;
  ModelFile() {
    std::u16string path = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
    file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  }
  ~ModelFile() {
    if (file) CloseVdfFile(file);
  }
};

}  // namespace

TEST(SampleModelTexts, PoolsTablesAndLabels) {
  ModelFile m;
  ASSERT_NE(m.file, nullptr);
  // The pools have to exist before they are loaded, and their text may be read only until
  // FreeMessageStrPools below.
  ASSERT_TRUE(AllocMessageStrPools());
  EXPECT_EQ(LoadAllMessageStrPools(m.file), kMessagePoolCount);
  EXPECT_EQ(S(GetPoolText(kCstMessageStr, 0)), u"Settings Conflict");
  EXPECT_EQ(S(GetPoolText(kChgMessageStr, 173)), u"The copy-protect colour is set to black.");
  WCHAR out[64];
  // The numbers replace the placeholders of the stored text in the order given.
  FormatPoolSlot(out, 64, kMessageStr, 94, {1, 999});
  EXPECT_EQ(S(out), u"Enter a value from 1 to 999.");
  FormatPoolSlot(out, 64, kToolChipStr, 164, {600, 600});
  EXPECT_EQ(S(out), u"Resolution: 600 x 600 dpi");
  FreeMessageStrPools();

  // Each row brings a keyword and receives the matching text in szText. The third row stays
  // zeroed.
  DlgDispStringRow property0[3] = {};
  property0[0].nCtrlId[0] = -1;
  std::strcpy(property0[0].szKeyword, "EasySetUntitled");
  property0[1].nCtrlId[0] = 9;
  std::strcpy(property0[1].szKeyword, "Help");
  EXPECT_EQ(LoadDlgDispStrings(m.file, "Property_0", property0), 1);
  EXPECT_EQ(S(property0[1].szText), u"Help");

  EXPECT_EQ(LoadNupNames(m.file), 1);
  EXPECT_EQ(S(NupOptionTable()[1].szDisplayName), u"4 pages per sheet");
  EXPECT_EQ(LoadNupStyleNames(m.file), 1);
  EXPECT_EQ(S(GetDescLists().nupOrderCorner[0].szDisplayName), u"Rows from Upper Left");
  EXPECT_EQ(LoadVersionTabTexts(m.file), 1);
  EXPECT_EQ(S(GetDescLabels().versionLines[0]), u"TN47-2 PostScript printer driver");
  EXPECT_EQ(LoadPreviewPageNumText(m.file), 1);
  // The tables and labels filled above are shared, so they are cleared for later tests.
  ResetDescLists();
}
