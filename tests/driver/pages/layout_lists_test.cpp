// The Layout page's own option lists found by section name: the same list the code page's case-blind
// comparison names, for every spelling a description may use.
#include "layout_lists.h"

#include <gtest/gtest.h>
#include <platform/strings.h>

#include <cctype>
#include <string>

namespace {

// Checks FindLayoutOptionList against a reference that picks the section with lstrcmpiA, under
// code pages 1252, 1254 and 932. The reference itself answers through FindLayoutOptionList, so it
// shows only that two spellings agree; the fixed expectations at the start of the test tie the
// names to actual lists.
const char* const kSections[] = {"BorderLine", "BookletBinding_Port", "BookletBinding_Land"};

// The list the code page's comparison names, the way the look-up always answered.
OptionItem* ByCodePage(const char* section) {
  for (const char* s : kSections)
    if (lstrcmpiA(section, s) == 0) return FindLayoutOptionList(s);
  return nullptr;
}

class LayoutListNames : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT leaves the test body early, so a later test does not inherit
  // 932.
  void TearDown() override { platform::SetAnsiCodePage(1252); }
};

}  // namespace

TEST_F(LayoutListNames, FoundAsTheCodePagesComparisonFindsThem) {
  EXPECT_EQ(FindLayoutOptionList("BorderLine"), BorderLineList());
  EXPECT_EQ(FindLayoutOptionList("bookletbinding_port"), BookletBindingList(true));
  EXPECT_EQ(FindLayoutOptionList("BOOKLETBINDING_LAND"), BookletBindingList(false));
  EXPECT_EQ(FindLayoutOptionList(nullptr), nullptr);
  // Near misses: whether one matches is left to the comparison under the current code page, not
  // fixed as nullptr. In 932, for instance, a final 0x81 is a lead byte without its trail byte.
  const char* const others[] = {"",
                                "Border",
                                "BorderLine ",
                                "BorderLineX",
                                "XBorderLine",
                                "BookletBinding_",
                                "BookletB\xFDnding_Port",
                                "BookletB\xC4\xB1nding_Land",
                                "\xE9",
                                "BorderLine\x81"};
  for (UINT cp : {1252u, 1254u, 932u}) {
    ASSERT_TRUE(platform::SetAnsiCodePage(cp));
    for (const char* s : kSections) {
      std::string lower(s), upper(s);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string& name : {std::string(s), lower, upper}) {
        // Needed beside the equality check, which would also pass if both sides returned nullptr.
        EXPECT_NE(FindLayoutOptionList(name.c_str()), nullptr) << cp << " " << name;
        EXPECT_EQ(FindLayoutOptionList(name.c_str()), ByCodePage(name.c_str())) << cp << " " << name;
      }
    }
    for (const char* s : others) EXPECT_EQ(FindLayoutOptionList(s), ByCodePage(s)) << cp << " " << s;
  }
}
