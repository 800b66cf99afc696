// The rule index: kind ranges, target and condition rows, option resolution and value access.
#include <gtest/gtest.h>
#include <platform/diagnostics.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rule_engine_fixture.h"

using namespace enginetest;

namespace {

class RuleIndexTest : public EngineTest {};

std::string RulesOfKinds(const std::vector<std::string>& kinds) {
  std::string s;
  for (const std::string& k : kinds) s += "rule " + k + "\n  target Copies\n  if Copies > 1\n  expr 0 end\n";
  return s;
}

TEST_F(RuleIndexTest, KindRangesFollowTheRunsOfKinds) {
  struct Case {
    std::vector<std::string> kinds;
    RuleKindRange change, prohibit, hint, passive;
    bool dropped;  // a run was dropped and reported
  } cases[] = {
      {{"change", "prohibit", "hint", "passive"}, {1022, 0, 1}, {1023, 1, 1}, {1024, 2, 1}, {1025, 3, 1}, false},
      {{"change", "change", "hint"}, {1022, 0, 2}, {1023, 0, 0}, {1024, 2, 1}, {1025, 0, 0}, false},
      {{"change", "prohibit", "change"}, {1022, 2, 1}, {1023, 1, 1}, {1024, 0, 0}, {1025, 0, 0}, true},
      {{"change", "9999", "prohibit"}, {1022, 0, 1}, {1023, 0, 0}, {1024, 0, 0}, {1025, 0, 0}, false},
      {{"1021", "change"}, {1022, 0, 0}, {1023, 0, 0}, {1024, 0, 0}, {1025, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds.size());
    platform::SetDebugCapture(true);
    Rules(RulesOfKinds(c.kinds));
    const std::u16string debug = platform::CapturedDebugText();
    platform::SetDebugCapture(false);
    for (const RuleKindRange& want : {c.change, c.prohibit, c.hint, c.passive}) {
      RuleKindRange got = GetRuleKindRange(want.nKind);
      EXPECT_EQ(got.nFirst, want.nFirst) << want.nKind;
      EXPECT_EQ(got.nCount, want.nCount) << want.nKind;
    }
    EXPECT_EQ(debug.find(u"only its last run counts") != std::u16string::npos, c.dropped)
        << std::string(debug.begin(), debug.end());
  }
}

TEST_F(RuleIndexTest, RowsOfTargetsAndConditions) {
  Rules(
      "rule change\n  target Orientation Landscape\n  value Orientation Landscape\n"
      "  if mediatype = Envelope\n  if \"\" = x\n  if NoSuchFeature = 1\n  expr 0 end\n"
      "rule prohibit\n  target PaperSize\n  value PaperSize UserPaper\n  if Copies > 1\n  expr 0 end\n"
      "rule hint\n  target Copies\n  if OutPaperSize = OutUserPaper\n  expr 0 end\n"
      "rule hint\n  target Copies\n  if UserPaper_Length < 3000\n  expr 0 end\n"
      "rule hint\n  target Copies\n  if PaperSize = userpaper\n  expr 0 end\n");
  const RuleIndexEntry* e = GetRuleIndexEntry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->nTargetRow, Row("Orientation", "Landscape"));
  EXPECT_NE(e->nTargetRow, Row("Orientation"));  // the radio row of the option, not the first one
  ASSERT_EQ(e->nConditionCount, 3);
  EXPECT_EQ(e->pConditionRows[0], Row("MediaType"));  // features resolve without regard to case
  EXPECT_EQ(e->pConditionRows[1], -1);
  EXPECT_EQ(e->pConditionRows[2], -1);
  EXPECT_EQ(e->bUserPaper, 0);
  // The user paper: the rule's own word (pair B of a prohibition), an output user paper condition, a
  // dimension condition; a paper word in other letter case is none.
  EXPECT_EQ(GetRuleIndexEntry(1)->bUserPaper, 1);
  EXPECT_EQ(GetRuleIndexEntry(2)->bUserPaper, 1);
  EXPECT_EQ(GetRuleIndexEntry(3)->bUserPaper, 1);
  EXPECT_EQ(GetRuleIndexEntry(4)->bUserPaper, 0);
  EXPECT_EQ(GetRuleIndexEntry(5), nullptr);
  EXPECT_EQ(GetRuleTargetRow(FeatureTable, 0, 5), -1);
  EXPECT_EQ(GetRuleTargetRow(FeatureTable, 0, 1), Row("PaperSize"));
  EXPECT_EQ(GetRuleTargetRow(FeatureTable, 1, 1), -1);  // printer sheets act on printer-level rows only

  int32_t n = 0;
  const int32_t* hints = RulesOfKindForTarget(kConstraintHint, Row("Copies"), &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(hints[0], 2);
  EXPECT_EQ(hints[2], 4);
  RulesOfKindForTarget(kConstraintHint, Row("PaperSize"), &n);
  EXPECT_EQ(n, 0);

  FreeRuleIndex();
  EXPECT_EQ(GetRuleIndexEntry(0), nullptr);
  EXPECT_EQ(GetRuleTargetRow(FeatureTable, 0, 0), -1);
  EXPECT_EQ(GetRuleKindRange(kConstraintChange).nCount, 0);
  EXPECT_EQ(BuildRuleIndex(GetConstraintRules(), 0), 0);
  EXPECT_EQ(BuildRuleIndex(nullptr, 3), 0);
}

// The attach names the rules and the index is built at its first reader: whichever reader comes first (on one
// thread or several at once), the index is the one built at once. A free while it waits builds nothing.
TEST_F(RuleIndexTest, IndexBuiltAtTheFirstReaderIsTheIndexBuiltAtOnce) {
  Rules(
      "rule change\n  target Orientation Landscape\n  value Orientation Landscape\n  if MediaType = Envelope\n"
      "  if Copies > 1\n  expr 0 end\n"
      "rule prohibit\n  target PaperSize\n  value PaperSize UserPaper\n  if Copies > 1\n  expr 0 end\n"
      "rule hint\n  target Copies\n  if OutPaperSize = OutUserPaper\n  expr 0 end\n"
      "rule hint\n  target Copies\n  if UserPaper_Length < 3000\n  expr 0 end\n"
      "rule passive\n  target Collate\n  if Copies > 1\n  expr 0 end\n");
  const FoldedKeyword copies = FoldKeyword(WSTR("Copies"));
  // What the readers see, as text.
  auto seen = [&] {
    std::string text = std::to_string(IndexedRuleCount()) + (IndexedRules() == GetConstraintRules() ? " rules" : " ?");
    for (int32_t k = 0; k <= IndexedRuleCount(); ++k) {
      const RuleIndexEntry* e = GetRuleIndexEntry(k);
      if (!e) {
        text += " | none";
        continue;
      }
      text += " | " + std::to_string(e->nTargetRow) + " " + std::to_string(e->bUserPaper) + " " +
              std::to_string(e->nActionBits) + " " + (RuleConditionsName(k, e->nConditionCount, copies) ? "c" : "-");
      for (int i = 0; i < e->nConditionCount; ++i) text += " " + std::to_string(e->pConditionRows[i]);
    }
    for (int32_t kind : {kConstraintChange, kConstraintProhibit, kConstraintHint, kConstraintPassive}) {
      const RuleKindRange range = GetRuleKindRange(kind);
      int32_t n = 0;
      const int32_t* rules = RulesOfKindForTarget(kind, Row("Copies"), &n);
      text += " | " + std::to_string(range.nFirst) + "+" + std::to_string(range.nCount) + " " + std::to_string(n);
      for (int32_t i = 0; i < n; ++i) text += " " + std::to_string(rules[i]);
    }
    return text;
  };
  const std::string atOnce = seen();
  ASSERT_EQ(IndexedRuleCount(), 5);

  // Each reader, first after the naming, builds the whole index.
  const std::vector<std::function<void()>> firstReaders = {
      [] { GetRuleIndexEntry(0); },
      [] { GetRuleKindRange(kConstraintHint); },
      [] { IndexedRules(); },
      [] { IndexedRuleCount(); },
      [] {
        int32_t n = 0;
        RulesOfKindForTarget(kConstraintHint, 0, &n);
      },
      [&] { RuleConditionsName(0, 1, copies); },
      [] { GetRuleTargetRow(FeatureTable, 0, 1); },
  };
  for (size_t r = 0; r < firstReaders.size(); ++r) {
    SCOPED_TRACE(r);
    FreeRuleIndex();
    BuildRuleIndexLater(GetConstraintRules(), GetConstraintRuleCount());
    EXPECT_TRUE(RuleIndexWaits.load());
    EXPECT_EQ(IndexedEntries.entries, nullptr) << "nothing built before a reader asks";
    firstReaders[r]();
    EXPECT_FALSE(RuleIndexWaits.load());
    EXPECT_EQ(seen(), atOnce);
  }

  // Several threads at once, each a first reader.
  FreeRuleIndex();
  BuildRuleIndexLater(GetConstraintRules(), GetConstraintRuleCount());
  std::string views[4];
  std::vector<std::thread> readers;
  for (int k = 0; k < 4; ++k) readers.emplace_back([&views, &seen, k] { views[k] = seen(); });
  for (std::thread& t : readers) t.join();
  for (const std::string& v : views) EXPECT_EQ(v, atOnce);

  // Freed while waiting: nothing is built, every reader finds no index; a build at once replaces a waiting one.
  FreeRuleIndex();
  BuildRuleIndexLater(GetConstraintRules(), GetConstraintRuleCount());
  FreeRuleIndex();
  EXPECT_FALSE(RuleIndexWaits.load());
  EXPECT_EQ(GetRuleIndexEntry(0), nullptr);
  EXPECT_EQ(IndexedRuleCount(), 0);
  EXPECT_EQ(GetRuleKindRange(kConstraintHint).nCount, 0);
  BuildRuleIndexLater(GetConstraintRules(), GetConstraintRuleCount());
  ASSERT_EQ(BuildRuleIndex(GetConstraintRules(), GetConstraintRuleCount()), 1);
  EXPECT_FALSE(RuleIndexWaits.load());
  EXPECT_EQ(seen(), atOnce);
  // Named without rules or without a feature table: the first reader finds no index.
  BuildRuleIndexLater(nullptr, 0);
  EXPECT_EQ(GetRuleIndexEntry(0), nullptr);
  FeatureRow* table = FeatureTable;
  FeatureTable = nullptr;
  BuildRuleIndexLater(GetConstraintRules(), GetConstraintRuleCount());
  EXPECT_EQ(IndexedRuleCount(), 0);
  FeatureTable = table;
}

// Every row's feature, as the table spells it and in other letter case, with the row's option and without one,
// names the row the table's own search finds for it (rows sharing a feature told apart by their options).
TEST_F(RuleIndexTest, EveryFeatureNamesTheRowTheTableSearchFinds) {
  auto narrow = [](const WCHAR* field, size_t units) {
    std::string text;
    for (size_t i = 0; i < units && field[i]; ++i) text.push_back(static_cast<char>(field[i]));
    return text;
  };
  struct Pair {
    std::string feature, option;
  };
  std::vector<Pair> pairs;
  for (int r = 0; FeatureTable[r].szFeature[0]; ++r) {
    const std::string feature = narrow(FeatureTable[r].szFeature, 32);
    const std::string option = narrow(FeatureTable[r].szOption, 32);
    std::string upper = feature, lower = feature;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& f : {feature, upper, lower}) {
      pairs.push_back({f, ""});
      if (!option.empty()) pairs.push_back({f, option});
    }
  }
  ASSERT_GT(pairs.size(), 300u);
  std::string source;
  for (const Pair& p : pairs) source += "rule hint\n  target " + p.feature + " " + p.option + "\n  expr 0 end\n";
  Rules(source);
  ASSERT_EQ(GetConstraintRuleCount(), static_cast<int32_t>(pairs.size()));
  for (size_t k = 0; k < pairs.size(); ++k) {
    const RuleIndexEntry* e = GetRuleIndexEntry(static_cast<int32_t>(k));
    ASSERT_NE(e, nullptr);
    const std::u16string feature(pairs[k].feature.begin(), pairs[k].feature.end());
    const std::u16string option(pairs[k].option.begin(), pairs[k].option.end());
    EXPECT_EQ(e->nTargetRow, FindFeatureRowByKeyword(FeatureTable, reinterpret_cast<const WCHAR*>(feature.c_str()),
                                                     reinterpret_cast<const WCHAR*>(option.c_str())))
        << pairs[k].feature << " " << pairs[k].option;
  }
}

// A rule's feature that fills its 32 units without an end is compared as the table's own search compares it:
// it names no row, not even one whose keyword also fills its field without an end.
TEST_F(RuleIndexTest, AFeatureFillingItsFieldNamesNoRowOfAnotherName) {
  const int32_t copies = Row("Copies");
  ASSERT_GE(copies, 0);
  for (WCHAR& unit : FeatureTable[copies].szFeature) unit = u'Q';
  Rules("rule hint\n  target " + std::string(32, 'Z') + "\n  if " + std::string(32, 'Y') + " = 1\n  expr 0 end\n");
  const RuleIndexEntry* e = GetRuleIndexEntry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->nTargetRow, -1);
  ASSERT_EQ(e->nConditionCount, 1);
  EXPECT_EQ(e->pConditionRows[0], -1);
}

TEST_F(RuleIndexTest, OptionTextsResolveAgainstTheRow) {
  struct Case {
    const char* feature;
    const char16_t* text;
    int32_t code;  // -1: the index of expect
    const char* expect;
  } cases[] = {
      {"PaperSize", u"UserPaper", 0xFFEE, nullptr},
      {"PaperSize", u"DefaultPaper", 0xFFEF, nullptr},
      {"PaperSize", u"UserLongLengthPaper", 0xFFED, nullptr},
      {"OutPaperSize", u"UserLargePaper", 0xFFEC, nullptr},
      {"PaperSize", u"userpaper", -1, "UserPaper"},  // no paper word: the option of that keyword
      {"PaperSize", u"a4", -1, "A4"},
      {"PaperSize", u"A4 ", 0xFFFF, nullptr},
      {"PaperSize", u"Nothing", 0xFFFF, nullptr},
      {"Copies", u"12", 12, nullptr},
      {"Copies", u"-12", -12, nullptr},
      {"Copies", u"12.5", 0xFFFF, nullptr},  // a decimal point is unresolvable
      {"Copies", u"x", 0xFFFF, nullptr},
      {"Copies", u"99999999999", 0xFFFF, nullptr},
      {"JobName", u"JobNameCustom", -1, "JobNameCustom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.feature) + " " +
                 std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    const int32_t got = ResolveOptionKeyword(reinterpret_cast<const WCHAR*>(c.text), &R(c.feature));
    int32_t want = c.code;
    for (int32_t i = 0; c.expect && GetOptionRowAt(R(c.feature).pOptionList, i); ++i)
      if (uilibtest::OptionKeyword(R(c.feature).pOptionList, i) == c.expect) want = i;
    EXPECT_EQ(got, want);
  }
  // A field of 32 units without a terminator is read within its 32 units.
  WCHAR full[40];
  for (WCHAR& u : full) u = 'Z';
  EXPECT_EQ(ResolveOptionKeyword(full, &R("PaperSize")), 0xFFFF);
}

TEST_F(RuleIndexTest, AnsiFormOfAnOptionNeverSplitsADoubleByteCharacter) {
  // Code page 932: sixteen double-byte characters fill the 32 bytes of a keyword; a seventeenth does not fit.
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  static char kanji[33];
  std::memset(kanji, 0, sizeof(kanji));
  for (int i = 0; i < 15; ++i) kanji[2 * i] = '\x88', kanji[2 * i + 1] = '\x9F';  // U+4E9C
  kanji[30] = 'A';
  OptionItem list[2] = {};
  list[0].nSize = sizeof(OptionItem);
  std::memcpy(list[0].szKeyword, kanji, 31);
  list[0].nValue = 7;
  FeatureRow row{};
  row.nControlKind = kControlCombo;
  row.pOptionList = list;
  WCHAR text[33] = {};
  for (int i = 0; i < 15; ++i) text[i] = 0x4E9C;
  text[15] = 'a';
  text[16] = 0x4E9C;  // would need bytes 32 and 33: left out whole
  EXPECT_EQ(ResolveOptionKeyword(text, &row), 0);
  text[15] = 0x4E9C;  // bytes 30-31 as one character, the next one left out: no match
  EXPECT_EQ(ResolveOptionKeyword(text, &row), 0xFFFF);
  platform::SetAnsiCodePage(1252);
}

TEST_F(RuleIndexTest, OptionValuesAndTheirCodes) {
  FeatureRow& paper = R("PaperSize");
  EXPECT_EQ(GetOptionValue(&paper, OptionIndex("PaperSize", "A4")), 9);
  EXPECT_EQ(GetOptionValue(&paper, 0xFFEF), DefaultOEMDEV().nPaperSize);
  for (int32_t code : {0xFFEC, 0xFFED, 0xFFEE, 0xFFFD}) EXPECT_EQ(GetOptionValue(&paper, code), 0xFFFC) << code;
  EXPECT_EQ(GetOptionValue(&paper, 500), 0xFFFF);  // an index past the list
  EXPECT_EQ(GetOptionValue(&paper, -1), 0xFFFF);
  EXPECT_EQ(GetOptionValue(&R("Copies"), 42), 42);  // numeric rows: the number itself
  FeatureRow noList = R("PaperSize");
  noList.pOptionList = nullptr;
  EXPECT_EQ(GetOptionValue(&noList, 0), 0xFFFE);
}

TEST_F(RuleIndexTest, ValuesAreReadAndWrittenByTheirWidthCode) {
  struct Case {
    const char* feature;
    int32_t code;
    int32_t stored, read;
  } cases[] = {
      {"Copies", 6, 70000, 70000 & 0xFFFF},  // unsigned 16 bits
      {"Copies", 6, -1, 0xFFFF},
      {"ColAdj_Saturation", 9, 200, -56},  // signed byte
      {"ColAdj_Saturation", 9, -128, -128},
      {"PaperSize", 5, 0xFFFF, -1},   // int16
      {"Rotate180", 4, 0x1FF, 0xFF},  // unsigned byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    FeatureRow& r = R(c.feature);
    ASSERT_NE(r.pValue, nullptr);
    EXPECT_EQ(r.nWidthCode, c.code);
    StoreFeatureValue(&r, r.pValue, c.stored);
    EXPECT_EQ(ReadFeatureValue(r.pValue, &r), c.read);
  }
  // Code 10 is read and never written; no field reads 0 and writes nothing.
  FeatureRow& color = R("WM_Color");
  ASSERT_EQ(color.nWidthCode, 10);
  const int32_t before = ReadFeatureValue(color.pValue, &color);
  StoreFeatureValue(&color, color.pValue, before + 1);
  EXPECT_EQ(ReadFeatureValue(color.pValue, &color), before);
  FeatureRow none{};
  none.nWidthCode = 8;
  EXPECT_EQ(ReadFeatureValue(nullptr, &none), 0);
  StoreFeatureValue(&none, nullptr, 5);
}

TEST_F(RuleIndexTest, UserPaperDimensionKeywordsAreExact) {
  const struct {
    const char16_t* keyword;
    int which;
  } cases[] = {{u"UserPaper_Width", 1},     {u"UserPaper_Length", 2},
               {u"OutUserPaper_Width", 3},  {u"OutUserPaper_Length", 4},
               {u"userpaper_width", 0},     {u"UserPaper_Width2", 0},
               {u"UserPaper_Lengtx", 0},    {u"OutUserPaper_Widtx", 0},
               {u"UserPaper", 0},           {u"", 0},
               {u"XutUserPaper_Length", 0}, {u"OutUserPaper_Length_", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword, c.keyword + std::char_traits<char16_t>::length(c.keyword)));
    EXPECT_EQ(UserPaperDimensionOf(reinterpret_cast<const WCHAR*>(c.keyword)), c.which);
    EXPECT_EQ(IsUserPaperDimensionKeyword(reinterpret_cast<const WCHAR*>(c.keyword)), c.which ? 1 : 0);
  }
  // A field of 32 units without an end names none.
  WCHAR full[32];
  for (WCHAR& u : full) u = 'U';
  EXPECT_EQ(UserPaperDimensionOf(full), 0);
}

// On a four-edge model the binding-edge row answers to every keyword it may carry.
TEST_F(RuleIndexTest, BindingEdgeRulesOnFourEdgeModels) {
  Install(uilibtest::FeatureSettings("BindingEdge = 4Bind") +
          "[BindingEdge_PRN_Portrait] options r148\noption LongEdgeLeft\noption LongEdgeRight\n"
          "[BindingEdge_PRN_Landscape] options r148\noption LongEdgeTop\noption LongEdgeBottom\n");
  Rules("rule change\n  target BindingEdge_PS\n  value BindingEdge_PS LongEdgeLeft\n  if Copies > 1\n  expr 0 end\n");
  const int bindingRow = FindFeatureRowByControl(FeatureTable, 1046);
  ASSERT_GE(bindingRow, 0);
  EXPECT_EQ(GetRuleTargetRow(FeatureTable, 0, 0), bindingRow);
}

}  // namespace
