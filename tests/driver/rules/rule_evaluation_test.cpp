// Condition evaluation: operators, the postfix expression, user-paper conditions and their second pass,
// fixed settings, the changed row, and the lock action's enabling of controls.
#include <gtest/gtest.h>

#include <cstring>

#include "paper_lookups.h"
#include "rule_engine_fixture.h"

using namespace enginetest;

namespace {

class RuleEvaluationTest : public EngineTest {
 protected:
  // The truth of rule k, or -(result) when it was not evaluated.
  int32_t Truth(int32_t k, HWND page = nullptr, UINT control = 0, int require = 0) {
    int32_t truth = -7;
    int r = EvaluateRuleConditions(page, control, k, IndexedRules()[k].nConditionCount, require, nullptr, &truth);
    return r == kRuleEvaluated ? truth : -r;
  }
};

TEST_F(RuleEvaluationTest, OperatorsAndTheExpression) {
  Rules(
      "rule change\n  target Rotate180\n  if Copies = 5\n  if Copies != 5\n  if Copies < 5\n  if Copies > 5\n"
      "  if Copies <= 5\n  if Copies =< 5\n  if Copies >= 5\n  if Copies => 5\n  if Copies 1099 5\n  expr 0 end\n"
      "rule change\n  target Rotate180\n  if Collate = Collate_On\n  if JobOffset = On\n  expr 0 1 and end\n"
      "rule change\n  target Rotate180\n  if Collate = Collate_On\n  if JobOffset = On\n  expr 0 1 or end\n");
  // Each operator alone (the expression names one condition at a time).
  const int32_t expected[3][9] = {
      {0, 1, 1, 0, 1, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 1, 1, 1, 0}, {0, 1, 0, 1, 0, 0, 1, 1, 0}};
  const int32_t copies[3] = {4, 5, 6};
  ConstraintRule one = IndexedRules()[0];
  int32_t tokens[2] = {0, kTokenEnd};
  one.pTokens = tokens;
  one.nTokenCount = 2;
  for (int v = 0; v < 3; ++v) {
    Set("Copies", copies[v]);
    for (int op = 0; op < 9; ++op) {
      const ConstraintPair& c = one.pConditions[op];
      const FeatureRow& row = R("Copies");
      EXPECT_EQ(CompareCondition(op, &one, row.pValue, 5, &row), expected[v][op]) << copies[v] << " op " << c.nOperator;
    }
  }
  // AND and OR over both truths.
  const int32_t collateOn = OptionValue("Collate", "Collate_On"), collateOff = OptionValue("Collate", "Collate_Off");
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      Set("Collate", a ? collateOn : collateOff);
      Set("JobOffset", b);
      EXPECT_EQ(Truth(1) != 0, a && b) << a << b;
      EXPECT_EQ(Truth(2) != 0, a || b) << a << b;
    }
}

TEST(PostfixExpression, MalformedListsDoNotHold) {
  ConstraintPair pairs[2] = {};
  const int32_t truth[2] = {1, 1};
  struct Case {
    std::vector<int32_t> tokens;
    int32_t value;
  } cases[] = {
      {{0, 1, kTokenAnd, kTokenEnd}, 1},
      {{}, 0},
      {{0, 1, kTokenAnd}, 0},          // no end token
      {{0, kTokenAnd, kTokenEnd}, 0},  // an operator with one value below it
      {{kTokenOr, kTokenEnd}, 0},
      {{kTokenEnd}, 0},     // end on an empty stack
      {{2, kTokenEnd}, 0},  // a condition the rule does not have
      {{-1, kTokenEnd}, 0},
      {std::vector<int32_t>(20, 0), 0},
      {[] {
         std::vector<int32_t> t(20, 1);
         t.push_back(kTokenEnd);
         return t;
       }(),
       1},  // 20 values fit
      {[] {
         std::vector<int32_t> t(21, 1);
         t.push_back(kTokenEnd);
         return t;
       }(),
       0},                        // 21 do not
      {{0, kTokenEnd, 5, 5}, 1},  // the walk ends at the end token
  };
  for (const Case& c : cases) {
    ConstraintRule rule{};
    rule.nKind = kConstraintChange;
    rule.nConditionCount = 2;
    rule.pConditions = pairs;
    std::vector<int32_t> tokens = c.tokens;
    tokens.push_back(0);  // the pointer stays valid for an empty list
    rule.pTokens = tokens.data();
    rule.nTokenCount = static_cast<int32_t>(c.tokens.size());
    EXPECT_EQ(EvaluatePostfixExpression(&rule, truth), c.value) << c.tokens.size();
  }
}

TEST_F(RuleEvaluationTest, UnresolvableConditionsAndMissingIndexes) {
  Rules(
      "rule change\n  target Rotate180\n  if PaperSize = NoSuchPaper\n  expr 0 end\n"
      "rule change\n  target Rotate180\n  if NoSuchFeature = 1\n  expr 0 end\n"
      "rule change\n  target Rotate180\n  if Copies > 1\n  expr 0 end\n");
  EXPECT_EQ(Truth(0), -kRuleUnresolvable);
  EXPECT_EQ(Truth(1), -kRuleUnresolvable);
  int32_t truth = -7;
  EXPECT_EQ(EvaluateRuleConditions(nullptr, 0, 2, 2, 0, nullptr, &truth), kRuleUnresolvable);  // past its conditions
  EXPECT_EQ(EvaluateRuleConditions(nullptr, 0, 2, 256, 0, nullptr, &truth), kRuleUnresolvable);
  EXPECT_EQ(EvaluateRuleConditions(nullptr, 0, 3, 1, 0, nullptr, &truth), kRuleUnresolvable);  // no such rule
  EXPECT_EQ(truth, -7);
  FreeRuleIndex();
  EXPECT_EQ(EvaluateRuleConditions(nullptr, 0, 2, 1, 0, nullptr, &truth), kRuleUnresolvable);
  EXPECT_EQ(truth, -7);
}

TEST_F(RuleEvaluationTest, NamedCustomPaperOfNormalSizeHoldsInTheSecondPass) {
  // Rule 1 tells the passes apart: its width condition reads the OEMDEV's user width (2100) in the first
  // pass and the custom paper's own width (2000) in the second.
  Rules(
      "rule change\n  target Rotate180\n  if PaperSize = UserPaper\n  expr 0 end\n"
      "rule change\n  target Rotate180\n  if PaperSize = UserPaper\n  if UserPaper_Width = 2100\n"
      "  expr 0 1 and end\n");
  PaperOptionRow list[2] = {};
  list[0].nSize = kPaperOptionRowSize;
  std::strcpy(list[0].szKeyword, "Custom 1");
  list[0].nValue = list[0].nId = 512;
  list[0].nWidth = 2000;
  list[0].nLength = 2800;
  FeatureRow& paper = R("PaperSize");
  void* const ownList = paper.pOptionList;
  paper.pOptionList = list;  // the sheet's list, as the page hooks attach it
  dev_.nPaperSize = 512;
  dev_.sizInUserDefPaperMM.cx = 2100;
  HWND page = Page({}, 100);
  EXPECT_EQ(Truth(0, page), 0);  // the sheet has no custom lists: the custom paper has no class
  ui()->bCustomPaperLists = 1;
  ui()->pCustomPaperList = list;
  ui()->nCustomPaperCount = 1;
  GetConstraintCheckState().bCustomLists = 1;
  int32_t custom = -1;
  EXPECT_EQ(MatchUserPaperKind(&page_, LibraryDeviceDescription(), WSTR("PaperSize"), kOptionUserPaper, &dev_, &custom),
            1);
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(Truth(0, page), 1);  // false in the first pass, true in the second
  EXPECT_EQ(Truth(1, page), 0);  // the first pass did not take the custom paper for a user paper
  // The paper size 256 is classified by the OEMDEV's user size in the first pass already.
  dev_.nPaperSize = 256;
  dev_.sizInUserDefPaperMM.cy = 2800;
  EXPECT_EQ(Truth(1, page), 1);
  dev_.sizInUserDefPaperMM.cy = 6000;  // long length: another class
  EXPECT_EQ(Truth(0, page), 0);
  paper.pOptionList = ownList;
}

TEST_F(RuleEvaluationTest, UserPaperWidthOfAServerFormInTheSecondPass) {
  Rules("rule change\n  target Rotate180\n  if UserPaper_Width > 3000\n  expr 0 end\n");
  PaperOptionRow list[3] = {};
  list[0].nSize = kPaperOptionRowSize;
  std::strcpy(list[0].szKeyword, "A4");
  list[0].nValue = list[0].nId = 9;
  list[0].nWidth = 2100;
  list[1].nSize = kPaperOptionRowSize;
  std::strcpy(list[1].szKeyword, "Form wide");
  list[1].nValue = list[1].nId = 0x1001;
  list[1].nWidth = 3300;
  list[1].nLength = 4200;
  FeatureRow& paper = R("PaperSize");
  void* const ownList = paper.pOptionList;
  paper.pOptionList = list;  // the sheet's list, as the page hooks attach it
  dev_.nPaperSize = 0x1001;
  dev_.sizInUserDefPaperMM.cx = 2100;
  EXPECT_EQ(Truth(0), 0);  // no second pass without the sheet's lists
  GetConstraintCheckState().bCustomLists = 1;
  EXPECT_EQ(Truth(0), 1);
  EXPECT_EQ(CompareCustomPaperSize(FeatureTable, Row("UserPaper_Width"), 3300, kOpEqual), 1);
  EXPECT_EQ(CompareCustomPaperSize(FeatureTable, Row("UserPaper_Length"), 4200, kOpLessEqual2), 1);
  EXPECT_EQ(CompareCustomPaperSize(FeatureTable, Row("Copies"), 0, kOpGreaterEqual), 0);
  dev_.nPaperSize = 9;  // not a custom paper or form
  EXPECT_EQ(CompareCustomPaperSize(FeatureTable, Row("UserPaper_Width"), 0, kOpGreater), 0);
  // Codes are not forms, though 0xFFFC carries bit 0x1000.
  EXPECT_FALSE(IsUserPaperId(0xFFFC));
  EXPECT_FALSE(IsUserPaperId(-4));
  EXPECT_TRUE(IsUserPaperId(0x1001));
  paper.pOptionList = ownList;
}

TEST_F(RuleEvaluationTest, AChangeRuleNeverForcesAFixedSetting) {
  Rules("rule change\n  target OutputTray\n  value OutputTray OutTray_Finisher\n  if Copies > 1\n  expr 0 end\n");
  Set("Copies", 3);
  EXPECT_EQ(Truth(0), 1);
  DDFixSettingList& fixed = ui()->FixSettings;
  fixed.nCount = 1;
  std::strcpy(fixed.Entries[0].szKeyword, "outputtray");
  std::strcpy(fixed.Entries[0].szValue, "OutTray_Center");
  GetConstraintCheckState().pFixSettings = &fixed;
  EXPECT_EQ(Truth(0), 0);
}

TEST_F(RuleEvaluationTest, TheChangedRowByControlAndPage) {
  Rules(
      "rule change\n  target Rotate180\n  if MediaType = Plain\n  expr 0 end\n"
      "rule change\n  target Rotate180\n  if Copies > 0\n  expr 0 end\n");
  struct Case {
    LONG_PTR pageId;
    UINT control;
    const char* feature;
  } cases[] = {
      {0, 1003, "MediaType"},  // a modal dialog (id 0): the first row of the control
      {164, 1003, "MediaType"}, {3154, 1003, "MediaType_Tray1"}, {999, 1003, nullptr}, {100, 1011, "Copies"},
  };
  for (const Case& c : cases) {
    HWND page = Page({}, c.pageId);
    const int32_t row = FindChangedFeatureRow(page, c.control);
    EXPECT_EQ(row, c.feature ? Row(c.feature) : 0xFFFF) << c.pageId << " " << c.control;
  }
  // The changed control's feature must be among the conditions when asked.
  HWND basics = Page({}, 100);
  Set("Copies", 2);
  EXPECT_EQ(Truth(1, basics, 1011, 1), 1);
  EXPECT_EQ(Truth(0, basics, 1011, 1), -kRuleChangeNotAmong);
  EXPECT_EQ(Truth(1, Page({}, 999), 1011, 1), -kRuleUnresolvable);
  // On the Configure page the selected device option's row is the changed row.
  GetConstraintCheckState().nSelectedDeviceOption = 0;
  const DeviceOptionItem* options = DeviceOptionList();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(FindChangedFeatureRow(basics, 1081), Row(options[0].szKeyword));
}

TEST_F(RuleEvaluationTest, LockActionsEnableAndDisableTheRowsControls) {
  Rules(
      "rule change\n  target Orientation Landscape\n  value Orientation Landscape\n  if Copies > 1\n  expr 0 end\n"
      "  action lock\n"
      "rule change\n  target Copies\n  if Copies > 1\n  expr 0 end\n  action lock\n  action evaluate 1\n");
  HWND page = Page({{u"BUTTON", 1020, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 0, 50, 10, u"Portrait"},
                    {u"BUTTON", 1023, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 10, 50, 10, u"Landscape"},
                    {u"STATIC", 1063, WS_VISIBLE, 0, 20, 50, 10, u"Orientation"},
                    {u"EDIT", 1011, WS_VISIBLE, 0, 30, 50, 10, u"1"},
                    {u"STATIC", 1012, WS_VISIBLE, 0, 40, 50, 10, u""},
                    {u"STATIC", 1064, 0, 0, 50, 50, 10, u"hidden"},
                    {u"EDIT", 1126, WS_VISIBLE, 0, 60, 50, 10, u""}},
                   100);
  const int landscape = Row("Orientation", "Landscape");
  FeatureTable[landscape].bLocked = 1;
  // An option index: only the button of that option.
  EnableFeatureControl(page, landscape, OptionIndex("Orientation", "Portrait"), 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1020)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1023)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1063)));
  // A code: every button of the feature.
  EnableWindow(GetDlgItem(page, 1020), TRUE);
  EnableFeatureControl(page, landscape, kOptionNoText, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1020)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1023)));
  FeatureTable[landscape].bLocked = 0;
  EnableFeatureControl(page, landscape, kOptionNoText, 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1020)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1023)));

  // Other rows: the control and its related controls; a hidden one stays hidden and disabled; a disabled
  // changed control gives the focus to the page.
  const int copies = Row("Copies");
  FeatureTable[copies].bLocked = 1;
  SetFocus(GetDlgItem(page, 1011));
  int32_t evaluated = 0, truth = -1, first = -1;
  Set("Copies", 3);
  EXPECT_EQ(RunRuleActions(page, nullptr, 1011, 1, nullptr, copies, 3, &evaluated, &truth, &first), 1);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1011)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1012)));
  EXPECT_EQ(GetFocus(), page);
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(truth, 1);
  EXPECT_EQ(first, copies);
  FeatureTable[copies].bLocked = 0;
  EnableFeatureControl(page, copies, 3, 1011);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1011)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1126)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1064)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1064)));
}

}  // namespace
