// The colour detail panes' tables found by section name: the same table the code page's case-blind
// comparison names, for every spelling a description or a control row may use.
#include "color_detail_tables.h"

#include <gtest/gtest.h>
#include <platform/strings.h>

#include <cctype>
#include <string>

namespace {

const char* const kSections[] = {"ColAdj_EachObject",    "ColAdj_ColorMatchType", "ColAdj_Screen",
                                 "ColAdj_Smoothing",     "ColAdj_MatchBalance",   "ColAdj_ScreenSmooth",
                                 "ColAdj_Simu_CMYKGray", "ColAdj_RGBProf",        "ColAdj_DestinationProf",
                                 "ColAdj_SimulationProf"};

// The table the code page's comparison names, the way the look-up always answered.
void* ByCodePage(const char* section) {
  for (const char* s : kSections)
    if (lstrcmpiA(section, s) == 0) return FindColorAdjustOptionList(s);
  return nullptr;
}

class ColorTableNames : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetAnsiCodePage(1252); }
};

}  // namespace

TEST_F(ColorTableNames, FoundAsTheCodePagesComparisonFindsThem) {
  // Each section finds its own table.
  EXPECT_EQ(FindColorAdjustOptionList("ColAdj_EachObject"), ColorAdjustObjectRows());
  EXPECT_EQ(FindColorAdjustOptionList("coladj_simu_cmykgray"), SimulationCmykGrayRows());
  EXPECT_EQ(FindColorAdjustOptionList("COLADJ_SIMULATIONPROF"), SimulationProfileRows());
  EXPECT_EQ(FindColorAdjustOptionList(nullptr), nullptr);
  const char* const others[] = {"",
                                "ColAdj_",
                                "ColAdj_Screen ",
                                "ColAdj_ScreenSmoothX",
                                "XColAdj_Screen",
                                "PaperSize",
                                "ColAdj_Smooth\xFDng",
                                "ColAdj_Smooth\xC4\xB1ng",
                                "\xE9",
                                "ColAdj_RGBProf\x81",
                                "Co",
                                "ColAdX_Smooth\xFDng",
                                "PaperSize\xE9",
                                "Col\xC1"
                                "dj_Screen",
                                "C\x82\x60lAdj_Screen",
                                "ColAdj\xE9Screen"};
  for (UINT cp : {1252u, 1254u, 932u}) {
    ASSERT_TRUE(platform::SetAnsiCodePage(cp));
    for (const char* s : kSections) {
      std::string lower(s), upper(s);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string& name : {std::string(s), lower, upper}) {
        EXPECT_NE(FindColorAdjustOptionList(name.c_str()), nullptr) << cp << " " << name;
        EXPECT_EQ(FindColorAdjustOptionList(name.c_str()), ByCodePage(name.c_str())) << cp << " " << name;
      }
    }
    for (const char* s : others) EXPECT_EQ(FindColorAdjustOptionList(s), ByCodePage(s)) << cp << " " << s;
  }
  // A dotless i of the Turkish page folds to I: the code page's comparison still decides such a name.
  ASSERT_TRUE(platform::SetAnsiCodePage(1254));
  if (lstrcmpiA("ColAdj_Smooth\xFDng", "ColAdj_Smoothing") == 0) {
    EXPECT_EQ(FindColorAdjustOptionList("ColAdj_Smooth\xFDng"), ColorSmoothingRows());
  }
}
