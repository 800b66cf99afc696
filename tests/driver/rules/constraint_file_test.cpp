// The constraint rule file: loading, the checks that make an untrusted file count as missing, the empty rule
// set, and the sample model's rules and texts.
#include "constraint_file.h"

#include <gtest/gtest.h>
#include <platform/memory.h>
#include <platform/win32.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "disp_strings.h"
#include "rulefile.h"
#include "test_support.h"
#include "vdf_checksum.h"
#include "vdf_file.h"

namespace {

// Tests how a constraint rule file is loaded into rule pools shared by the process, and how the
// same rules are written and parsed as source text. The fixture writes bytes built by
// vdf::RuleFile to a temporary folder, loads them and reads the rules back through the getters.
// Tests then alter counts, offsets or allocations and expect a sound set or the empty one. The
// loader keeps a pointer to the caller's header, which therefore has to live until the rules are
// freed. The sample model's built file is compared with its source and its message texts.
std::u16string Wide(const std::filesystem::path& p) {
  std::string s = p.string();
  // Turns each byte into one UTF-16 unit, which is right for ASCII paths only.
  return std::u16string(s.begin(), s.end());
}

// Stops at the first NUL or after 32 units, since a keyword that fills its field has no
// terminator.
std::u16string Keyword(const WCHAR (&k)[32]) { return std::u16string(k, std::find(k, k + 32, u'\0')); }

// Loads bytes as the rule file beside a module would be loaded.
class RuleFileTest : public ::testing::Test {
 protected:
  // Runs while header_ still exists, which the free needs because it clears the header. Resetting
  // the allocator here keeps a test that stopped halfway from passing its failures on to the next
  // one.
  void TearDown() override {
    FreeVdfConstraintRules();
    platform::ResetAllocationFailures();
  }
  void Load(const std::vector<uint8_t>& bytes) {
    // Tests load several files through this one path; truncating keeps the tail of a longer
    // earlier file out of a shorter one.
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the load, so that the buffered bytes are in the file when the loader opens it.
    f.close();
    LoadVdfConstraintRulesFromPath(reinterpret_cast<LPCWSTR>(Wide(path_).c_str()), &header_);
  }
  // Reads every condition, token and action the rules point at (the sanitizers catch a pointer outside its
  // pool) and gives a digest of them.
  static uint64_t TouchEverything() {
    uint64_t sum = 0;
    const ConstraintRule* rules = GetConstraintRules();
    // With a count of 0 the rule pointer is not followed, so this may also be called when no rule
    // array exists.
    for (int32_t k = 0; k < GetConstraintRuleCount(); ++k) {
      const ConstraintRule& r = rules[k];
      for (int i = 0; i < r.nConditionCount; ++i) sum += r.pConditions[i].szFeature[0] + r.pConditions[i].nOperator;
      for (int i = 0; i < r.nTokenCount; ++i) sum += static_cast<uint32_t>(r.pTokens[i]);
      for (int i = 0; i < r.nActionCount; ++i) sum += r.pActions[i].nCode + r.pActions[i].nArgument;
    }
    return sum;
  }

  // Declared before path_, whose initialiser uses it.
  tn47test::TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "TRAXQELC.VDF";
  // The loader fills this and holds on to its address, so one header serves all loads of a test.
  VdfConstraintHeader header_{};
};

// Two rules with 2 and 3 conditions, 5 and 4 tokens, 1 and 2 actions.
vdf::RuleFile TwoRules() {
  // The pools come to 5 conditions, 9 tokens and 3 actions. Tests that change a count by one or
  // compare pool positions depend on these totals.
  vdf::RuleFile f;
  f.versionName = "Ver_Cst";
  f.versionText = "1.2";
  f.Add(vdf::kRuleChange, u"OutputTray", u"", u"OutputTray", u"OutTray_Finisher")
      .If(u"Staple", vdf::kOpEqual, u"On")
      .If(u"HolePunch", vdf::kOpEqual, u"On")
      .Expr({0, 1, vdf::kTokenOr, 0, vdf::kTokenEnd})
      .Do(vdf::kActionChangeMessage, 20);
  // The expression refers to conditions 0 and 1 only; the third condition still takes its place in
  // the pool and in the rule's count.
  f.Add(vdf::kRuleProhibit, u"Staple_op", u"", u"Staple_op", u"Staple_Center")
      .If(u"PaperSize", vdf::kOpEqual, u"A5")
      .If(u"MediaType", vdf::kOpEqual, u"Envelope")
      .If(u"Copies", vdf::kOpGreater, u"10")
      .Expr({0, 1, vdf::kTokenAnd, vdf::kTokenEnd})
      .Do(vdf::kActionProhibitMessage, 71)
      .Do(vdf::kActionMark, 30);
  return f;
}

TEST_F(RuleFileTest, NoFileGivesTheEmptyRuleSet) {
  // Stale values, so that the zeros checked below can only come from the load.
  header_.nRuleCount = 7;
  std::strcpy(header_.szVersionName, "stale");
  LoadVdfConstraintRulesFromPath(reinterpret_cast<LPCWSTR>(Wide(dir_.path() / "missing.VDF").c_str()), &header_);
  EXPECT_EQ(GetConstraintRuleCount(), 0);
  EXPECT_EQ(header_.nRuleCount, 0u);
  EXPECT_EQ(header_.szVersionName[0], 0);
  ASSERT_NE(GetConstraintRules(), nullptr);  // one zeroed rule keeps the pointers valid
  EXPECT_EQ(GetConstraintRules()->nKind, 0);
  EXPECT_NE(GetConstraintRules()->pConditions, nullptr);
  EXPECT_NE(GetConstraintRules()->pTokens, nullptr);
  EXPECT_NE(GetConstraintRules()->pActions, nullptr);
  // The getter returns the caller's own header, not a copy.
  EXPECT_EQ(GetVdfConstraintHeader(), &header_);
}

TEST_F(RuleFileTest, TheFileBesideTheModuleIsRead) {
  // The test program is the module here: its folder gets the file.
  HMODULE self = nullptr;
  // With the address flag the second argument is an address inside the module, not a name. The
  // reference count stays as it was, so no FreeLibrary is due.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&TwoRules), &self);
  ASSERT_NE(self, nullptr);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(GetModuleFileNameW(self, path, MAX_PATH));
  std::filesystem::path beside =
      std::filesystem::path(std::string(path, path + std::char_traits<char16_t>::length(path))).parent_path() /
      "TRAXQELC.VDF";
  TwoRules().WriteFile(beside.string());
  LoadVdfConstraintRules(self, &header_);
  // Removed before the checks, which read only what was loaded; a file left here would be found by
  // later loads for this module.
  std::filesystem::remove(beside);
  EXPECT_EQ(GetConstraintRuleCount(), 2);
  EXPECT_STREQ(header_.szVersionName, "Ver_Cst");
  EXPECT_STREQ(header_.szVersionText, "1.2");
}

TEST_F(RuleFileTest, RulesPointIntoThePoolsInRuleOrder) {
  vdf::RuleFile f = TwoRules();
  f.rules[0].unusedFill = 0xAB;  // bytes 5-11, 16-19 and 285-291 of a record may hold anything
  f.rules[1].unusedFill = 0xFF;
  Load(f.Build());
  ASSERT_EQ(GetConstraintRuleCount(), 2);
  const ConstraintRule* r = GetConstraintRules();
  EXPECT_EQ(r[0].nKind, 1022);
  EXPECT_EQ(r[1].nKind, 1023);
  EXPECT_EQ(r[0].nConditionCount, 2);
  EXPECT_EQ(r[1].nConditionCount, 3);
  // A rule's slice starts where the one before it ends, so rule 0's counts of 2 conditions, 5
  // tokens and 1 action are rule 1's positions in the three pools.
  EXPECT_EQ(r[1].pConditions, r[0].pConditions + 2);
  EXPECT_EQ(r[0].nTokenCount, 5);
  EXPECT_EQ(r[1].nTokenCount, 4);
  EXPECT_EQ(r[1].pTokens, r[0].pTokens + 5);  // the sixth token
  EXPECT_EQ(r[1].pActions, r[0].pActions + 1);
  EXPECT_EQ(r[1].nActionCount, 2);
  EXPECT_EQ(Keyword(r[1].pConditions[0].szFeature), u"PaperSize");
  EXPECT_EQ(Keyword(r[1].pConditions[2].szOption), u"10");
  EXPECT_EQ(r[1].pConditions[2].nOperator, 1010);
  EXPECT_EQ(r[1].pTokens[0], 0);
  // The end token is stored and counted like the others: rule 1's four tokens are 0, 1, the "and"
  // code and 1017.
  EXPECT_EQ(r[1].pTokens[3], 1017);
  EXPECT_EQ(Keyword(r[1].PairA.szFeature), u"Staple_op");
  EXPECT_EQ(Keyword(r[1].PairB.szOption), u"Staple_Center");
  EXPECT_EQ(r[1].pActions[1].nCode, 1031);
  EXPECT_EQ(r[1].pActions[1].nArgument, 30);
  EXPECT_STREQ(header_.szVersionName, "Ver_Cst");
}

TEST_F(RuleFileTest, FilesThatDoNotHoldTheirCountsCountAsMissing) {
  struct Case {
    const char* name;
    std::function<void(vdf::RuleFile&)> change;
    int32_t count;
  };
  // The count fields change one rule's record, the lies change the header. Rule 0 uses 2
  // conditions, so a count of 4 in rule 1 needs 6 where the pool has 5; likewise 5 + 5 tokens
  // exceed 9 and 1 + 3 actions exceed 3. Spare pool entries are accepted, which is why one rule
  // fewer still loads. A rule offset of 0xFFFFFFF0 plus two 292-byte records gives 568 in 32-bit
  // arithmetic, so a bounds check that wrapped would let it through.
  const std::vector<Case> cases = {
      {"as written", [](vdf::RuleFile&) {}, 2},
      {"rule count 0", [](vdf::RuleFile& f) { f.lies.ruleCount = 0; }, 0},
      {"no rules at all", [](vdf::RuleFile& f) { f.rules.clear(); }, 0},
      {"a rule's conditions past the pool", [](vdf::RuleFile& f) { f.rules[1].conditionCountField = 4; }, 0},
      {"a rule's tokens past the pool", [](vdf::RuleFile& f) { f.rules[1].tokenCountField = 5; }, 0},
      {"a negative token count", [](vdf::RuleFile& f) { f.rules[0].tokenCountField = -1; }, 0},
      {"a rule's actions past the pool", [](vdf::RuleFile& f) { f.rules[1].actionCountField = 3; }, 0},
      {"pool smaller than the rules use", [](vdf::RuleFile& f) { f.lies.pairCount = 4; }, 0},
      {"pool larger than the rules use", [](vdf::RuleFile& f) { f.lies.tokenCount = 10; }, 2},
      {"one rule fewer", [](vdf::RuleFile& f) { f.lies.ruleCount = 1; }, 1},
      {"one rule more than the file holds", [](vdf::RuleFile& f) { f.lies.ruleCount = 3; }, 0},
      {"rules past the end", [](vdf::RuleFile& f) { f.lies.ruleOffset = 0xFFFFFFF0; }, 0},
      {"pairs past the end", [](vdf::RuleFile& f) { f.lies.pairOffset = 0x7FFFFFFF; }, 0},
      {"tokens past the end", [](vdf::RuleFile& f) { f.lies.tokenCount = 0x40000000; }, 0},
      {"actions past the end", [](vdf::RuleFile& f) { f.lies.actionCount = 0xFFFFFFFF; }, 0},
      {"huge rule count", [](vdf::RuleFile& f) { f.lies.ruleCount = 0xFFFFFFFF; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, so that changes do not add up.
    vdf::RuleFile f = TwoRules();
    c.change(f);
    Load(f.Build());
    EXPECT_EQ(GetConstraintRuleCount(), c.count);
    // The header has to agree with the loaded set, so a refused file must not leave its own count
    // there.
    EXPECT_EQ(static_cast<int32_t>(header_.nRuleCount), c.count);
    EXPECT_NE(GetConstraintRules(), nullptr);
    TouchEverything();
  }
}

TEST_F(RuleFileTest, CorruptedFilesLoadAsEmptyOrWhole) {
  const std::vector<uint8_t> good = TwoRules().Build();
  std::vector<std::vector<uint8_t>> files;
  // Starts with an empty file and stops short of the full length, so every file from this loop is
  // incomplete.
  for (size_t n = 0; n < good.size(); n += 7) files.emplace_back(good.begin(), good.begin() + n);  // cut short
  for (size_t word = 0; word < 12; ++word)
    for (uint32_t v : {1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x01000000u}) {
      std::vector<uint8_t> b = good;  // header counts and offsets off by one, huge, negative
      uint32_t x;
      std::memcpy(&x, &b[4 * word], 4);
      // The value 1 means "add one"; the others replace the word. A word holding 2 becomes 3 here,
      // and 1 in the second variant below.
      x = v == 1 ? x + 1 : v;
      std::memcpy(&b[4 * word], &x, 4);
      files.push_back(b);
      // Goes back to the good word first, so the decrement does not start from the value just
      // written.
      std::memcpy(&x, &good[4 * word], 4);
      x -= 1;
      std::memcpy(&b[4 * word], &x, 4);
      files.push_back(b);
    }
  for (size_t rule = 0; rule < 2; ++rule)
    for (size_t at : {4u, 12u, 13u, 15u, 284u})
      for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> b = good;  // record counts of every size
        // Records start at byte 240 and are 292 bytes long: byte 284 of rule 1 is 240 + 292 + 284
        // = 816.
        b[240 + 292 * rule + at] = v;
        files.push_back(b);
      }
  for (const auto& b : files) {
    Load(b);
    int32_t count = GetConstraintRuleCount();
    // Fatal, so that TouchEverything does not walk the rules by a wild count.
    ASSERT_TRUE(count >= 0 && count <= 2) << count;  // one rule fewer is a sound file
    TouchEverything();
  }
}

TEST_F(RuleFileTest, FailedAllocationsLeaveTheEmptySetAndNoBlock) {
  const std::vector<uint8_t> bytes = TwoRules().Build();
  // A first load and free before the baseline is taken, so blocks that stay allocated after first
  // use do not look like leaks.
  Load(bytes);
  FreeVdfConstraintRules();
  const size_t before = platform::LiveAllocationCount();
  bool sawEmpty = false;
  // Moves the failure one allocation further each round. Once nth is larger than the number of
  // allocations a load makes, nothing fails and both rules load.
  for (unsigned long nth = 1; nth <= 12; ++nth) {
    platform::FailNthAllocation(nth);
    Load(bytes);
    // Ends the failures before the checks, so only the load itself is hit.
    platform::ResetAllocationFailures();
    int32_t count = GetConstraintRuleCount();
    // A count of 1 would mean a half-built set, which must not be left behind.
    EXPECT_TRUE(count == 0 || count == 2) << nth;
    sawEmpty = sawEmpty || count == 0;
    TouchEverything();
    FreeVdfConstraintRules();
    EXPECT_EQ(platform::LiveAllocationCount(), before) << nth;
    EXPECT_EQ(GetConstraintRules(), nullptr);
  }
  // Without this the test would also pass if no injected failure ever reached the loader.
  EXPECT_TRUE(sawEmpty);
}

TEST_F(RuleFileTest, FreeZeroesTheHeaderAndClearsThePointers) {
  Load(TwoRules().Build());
  ASSERT_EQ(GetConstraintRuleCount(), 2);
  FreeVdfConstraintRules();
  EXPECT_EQ(GetConstraintRules(), nullptr);
  EXPECT_EQ(GetConstraintRuleCount(), 0);
  VdfConstraintHeader zero{};
  // The header belongs to the caller, yet the free clears it through the address kept at load
  // time.
  EXPECT_EQ(std::memcmp(&header_, &zero, sizeof(zero)), 0);
  // The empty set when even its four blocks cannot be had: nothing at all.
  platform::FailAllAllocations(true);
  SetEmptyConstraintRules();
  platform::FailAllAllocations(false);
  // Unlike the empty set after a missing file, there is not even a zeroed rule here, so users of
  // the pointer have to check the count first.
  EXPECT_EQ(GetConstraintRules(), nullptr);
  EXPECT_EQ(GetConstraintRuleCount(), 0);
}

// ---- The sample model ----

using tn47test::Canonical;
using tn47test::ReadText;

TEST(SampleRules, TheBuiltFileDumpsToItsSource) {
  const std::string source = ReadText(tn47test::SourceDir() / "model/tn47-2/TRAXQELC.vdfsrc");
  ASSERT_FALSE(source.empty());
  // The built file is the compiled source followed by vdfc's checksum trailer.
  const std::string built = ReadText(tn47test::DriverDir() / "TRAXQELC.VDF");
  const std::vector<uint8_t> file(built.begin(), built.end());
  // Fatal, because a match also shows that the trailer is there to be cut off below.
  ASSERT_EQ(CheckVdfChecksum(file.data(), file.size()), VdfChecksumState::kMatches);
  // Build writes no trailer, so it has to go before the bytes are compared.
  const std::vector<uint8_t> bytes(file.begin(), file.end() - kVdfChecksumTrailerSize);
  // Three comparisons close the circle: the source builds the file, the file dumps to the source,
  // and the dump builds the file again.
  EXPECT_EQ(vdf::ParseRuleSource(source).Build(), bytes);
  const std::string dumped = vdf::FormatRuleSource(vdf::ReadRuleFile(bytes));
  EXPECT_EQ(Canonical(dumped), Canonical(source)) << "keep the model source canonical";
  EXPECT_EQ(vdf::ParseRuleSource(dumped).Build(), bytes);
}

// Every kind, operator, token and action is used, and every message slot the actions name has a text.
TEST(SampleRules, UseEveryCodeAndHaveEveryText) {
  const std::filesystem::path rules = tn47test::DriverDir() / "TRAXQELC.VDF";
  VdfConstraintHeader header{};
  // The loader keeps the address of this local header, so the rules have to be freed before the
  // function ends.
  LoadVdfConstraintRulesFromPath(reinterpret_cast<LPCWSTR>(Wide(rules).c_str()), &header);
  ASSERT_GT(GetConstraintRuleCount(), 10);
  EXPECT_STREQ(header.szVersionName, "Ver_Cst");
  EXPECT_NE(header.szVersionText[0], 0);

  // The pools have to exist before they are filled. The texts are read from them later, after the
  // description file has been closed.
  ASSERT_TRUE(AllocMessageStrPools());
  VdfFile* desc = OpenVdfFile(reinterpret_cast<LPCWSTR>(Wide(tn47test::DriverDir() / "TRAXQELD.VDF").c_str()));
  ASSERT_NE(desc, nullptr);
  LoadAllMessageStrPools(desc);
  CloseVdfFile(desc);

  std::set<int32_t> kinds, operators, tokens, actions;
  std::set<std::u16string> words, features;
  const ConstraintRule* r = GetConstraintRules();
  for (int32_t k = 0; k < GetConstraintRuleCount(); ++k) {
    kinds.insert(r[k].nKind);
    features.insert(Keyword(r[k].PairA.szFeature));
    // A marker of this test, not a keyword from the file: it records that at least one rule's
    // PairA names an option as well as a feature.
    if (r[k].PairA.szOption[0]) words.insert(u"radio target");
    for (int i = 0; i < r[k].nConditionCount; ++i) {
      operators.insert(r[k].pConditions[i].nOperator);
      words.insert(Keyword(r[k].pConditions[i].szOption));
      features.insert(Keyword(r[k].pConditions[i].szFeature));
    }
    words.insert(Keyword(r[k].PairB.szOption));
    for (int i = 0; i < r[k].nTokenCount; ++i)
      if (r[k].pTokens[i] >= 1000) tokens.insert(r[k].pTokens[i]);
    for (int i = 0; i < r[k].nActionCount; ++i) {
      const ConstraintAction& a = r[k].pActions[i];
      actions.insert(a.nCode);
      // In the order of action codes 1029 to 1032, as the code minus 1029 is the index: 1031 gives
      // 2, kToolChipStr. Code 1028 names no text and is left out.
      const MessagePoolId pools[] = {kChgMessageStr, kCstMessageStr, kToolChipStr, kHintStr};
      if (a.nCode >= 1029 && a.nCode <= 1032) {
        EXPECT_NE(GetPoolText(pools[a.nCode - 1029], a.nArgument)[0], 0)
            << "rule " << k << " action " << a.nCode << " slot " << a.nArgument << " has no text";
      }
    }
  }
  // Can go before the comparisons, since the sets hold copies.
  FreeMessageStrPools();
  FreeVdfConstraintRules();
  // Comparing whole sets fails both when a listed code is unused and when a rule brings in one
  // that is not listed.
  EXPECT_EQ(kinds, (std::set<int32_t>{1022, 1023, 1024, 1025}));
  EXPECT_EQ(operators, (std::set<int32_t>{1005, 1006, 1009, 1010, 1011, 1012, 1013, 1014}));
  EXPECT_EQ(tokens, (std::set<int32_t>{1003, 1004, 1017}));
  EXPECT_EQ(actions, (std::set<int32_t>{1028, 1029, 1030, 1031, 1032}));
  for (const char16_t* w : {u"DefaultPaper", u"UserPaper", u"UserLongLengthPaper", u"UserLargePaper", u"radio target"})
    EXPECT_TRUE(words.count(w)) << std::string(w, w + std::char_traits<char16_t>::length(w));
  for (const char16_t* f :
       {u"UserPaper_Width", u"Copies", u"OpDuplex", u"PaperSize", u"DoubleSides", u"Staple", u"Resolution"})
    EXPECT_TRUE(features.count(f)) << std::string(f, f + std::char_traits<char16_t>::length(f));
}

// ---- The writer and the source form ----

TEST(RuleSource, OddKeywordsAndCodesRoundTrip) {
  vdf::RuleFile f;
  f.versionName = "Ver Cst";
  f.versionText = "caf\xE9 \"1\"";
  std::u16string full(32, u'W');  // fills the field: no terminator
  // 1099, 7777 and 42 are not among the codes the sample rules use, and they have to survive the
  // round trip as well. The last keyword mixes blanks, quotes, a backslash and a character that
  // takes two UTF-16 units.
  f.Add(1099, full, u"op", u"", u"\u00E9t\u00E9 \"x\" \\ \U0001F600")
      .If(u"", 1099, u"")
      .If(u"Feature with blank", vdf::kOpLessEqual2, u"-12")
      .Expr({0, 1, 1099, -5})
      .Do(vdf::kActionLock, 3)
      .Do(7777, 0);
  // Add takes only the keywords, so the operator fields of the two pairs are set by hand.
  f.rules[0].target.op = vdf::kOpGreaterEqual2;
  f.rules[0].value.op = 42;
  f.Add(vdf::kRulePassive, u"Combination_op").Do(vdf::kActionLock);
  const std::vector<uint8_t> bytes = f.Build();
  const std::string text = vdf::FormatRuleSource(vdf::ReadRuleFile(bytes));
  // Compares built bytes, so a field lost in the text shows up even if no check names it.
  EXPECT_EQ(vdf::ParseRuleSource(text).Build(), bytes) << text;
  // The keyword op is quoted to tell it from the bare word op that introduces the operator, while
  // 32 plain letters need no quotes.
  EXPECT_NE(text.find("target WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW \"op\" op =>"), std::string::npos) << text;
  // The second rule's action was added without an argument, and none is written.
  EXPECT_NE(text.find("  action lock\n"), std::string::npos) << text;
}

// Each message is only a part of the expected error text. The cases that begin with a colon and a
// number also fix the line, counted from 1; the keyword in the length case has 33 letters, one
// over the limit.
TEST(RuleSource, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"target A\n", ":1: target before any rule"},
      {"rule sometimes\n", "unknown rule kind"},
      {"rule change\n  if A == B\n", "unknown operator"},
      {"rule change\n  if A =\n", "expected if FEATURE OPERATOR OPTION"},
      {"rule change\n  target \"A\n", "closing quote"},
      {"rule change\n  target AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", "over 32 units"},
      {"rule change\n  expr 0 maybe\n", "unknown token"},
      {"rule change\n  action shout 1\n", "unknown action"},
      {"rule change\n  action mark x\n", "expected a number"},
      {"rule change\nversion Ver_Cst \"1\"\n", "before the rules"},
      {"rule change\n  colour red\n", ":2: unknown statement colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      vdf::ParseRuleSource(c.source, "f");
      // Reached only if the parser did not throw. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const vdf::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
