// The constraint rules in memory: what their codes mean, the index that ties each rule to rows of the
// feature table (built once at start-up), the resolution of a rule's option text to an option of a row,
// and reading and writing a row's value.
#pragma once

#include <platform/win32.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "constraint_file.h"
#include "feature_table.h"

// Rule kinds.
enum ConstraintKind : int32_t {
  kConstraintChange = 1022,    // forces the target to pair B's option
  kConstraintProhibit = 1023,  // forbids pair B's option of the target
  kConstraintHint = 1024,      // adds HintStr texts to the message area
  kConstraintPassive = 1025,   // never evaluated; its targets are only unlocked and unmarked
};

// Condition operators (the current value on the left) and postfix tokens. Any other token value is the
// index of a condition.
enum ConstraintOperator : int32_t {
  kTokenAnd = 1003,
  kTokenOr = 1004,
  kOpEqual = 1005,
  kOpNotEqual = 1006,
  kOpLess = 1009,
  kOpGreater = 1010,
  kOpLessEqual = 1011,
  kOpLessEqual2 = 1012,
  kOpGreaterEqual = 1013,
  kOpGreaterEqual2 = 1014,
  kTokenEnd = 1017,
};

// Action codes; the argument is a pool slot.
enum ConstraintActionCode : int32_t {
  kActionLock = 1028,
  kActionChangeMessage = 1029,    // ChgMessageStr
  kActionProhibitMessage = 1030,  // CstMessageStr
  kActionNoteMark = 1031,         // ToolChipStr
  kActionEvaluate = 1032,         // HintStr (hint rules)
};

// Results of DoConstraints.
enum ConstraintResult : int {
  kConstraintNoContext = 0,  // no page context, or check only
  kConstraintDeclined = 100,
  kConstraintRefused = 101,
  kConstraintApplied = 199,
};

// Option-resolution codes (16-bit values in int32).
inline constexpr int32_t kOptionUserLargePaper = 0xFFEC;
inline constexpr int32_t kOptionUserLongLengthPaper = 0xFFED;
inline constexpr int32_t kOptionUserPaper = 0xFFEE;
inline constexpr int32_t kOptionDefaultPaper = 0xFFEF;
inline constexpr int32_t kOptionNoSingleValue = 0xFFFC;  // the user-paper words, or no option
inline constexpr int32_t kOptionNoText = 0xFFFD;
inline constexpr int32_t kOptionNoList = 0xFFFE;
inline constexpr int32_t kOptionUnresolvable = 0xFFFF;

inline bool IsUserPaperWordCode(int32_t code) { return code >= kOptionUserLargePaper && code <= kOptionUserPaper; }
// Every code of the table (0xFFEC-0xFFEF, 0xFFFC-0xFFFF).
inline bool IsOptionCode(int32_t code) {
  return (code >= kOptionUserLargePaper && code <= kOptionDefaultPaper) ||
         (code >= kOptionNoSingleValue && code <= kOptionUnresolvable);
}

// The run of rules of each kind, filled by BuildRuleIndex; rules outside every run are never scanned.
struct RuleKindRange {
  int32_t nKind;
  int32_t nFirst;
  int32_t nCount;
};
inline constexpr int kRuleKindCount = 4;
extern RuleKindRange RuleKindRanges[kRuleKindCount];  // 1022, 1023, 1024, 1025 in this order
// Builds the index BuildRuleIndexLater named, when it still waits (each reader of the index, the kind ranges
// included, calls EnsureRuleIndex first).
void BuildWaitingRuleIndex();
extern std::atomic<bool> RuleIndexWaits;  // read without a lock by the inline readers
inline void EnsureRuleIndex() {
  if (RuleIndexWaits.load(std::memory_order_acquire)) BuildWaitingRuleIndex();
}
// The range of a kind; an empty one for any other kind.
inline RuleKindRange GetRuleKindRange(int32_t kind) {
  EnsureRuleIndex();
  for (const RuleKindRange& r : RuleKindRanges)
    if (r.nKind == kind) return r;
  return RuleKindRange{kind, 0, 0};
}

// What a rule's option text resolves to, remembered per option list: resolving means converting the text
// and walking the list, which a check would otherwise repeat for every rule and every control change.
struct RuleOptionResolution {
  const void* list = nullptr;  // the list the index was found in
  int32_t code = kOptionUnresolvable;
  bool valid = false;
  char ansi[33] = {};        // the text in the ANSI code page, converted once
  char rowKeyword[32] = {};  // the keyword field of the option row found, as it was then
};

// One entry per rule, in rule order.
struct RuleIndexEntry {
  int32_t nConditionCount;
  int32_t* pConditionRows;          // feature row of each condition, -1 for an empty or unknown feature
  int32_t nTargetRow;               // feature row of pair A, -1 for none
  int32_t bUserPaper;               // the rule involves the user paper
  uint32_t nActionBits;             // RuleActionBit of each action code the rule has
  RuleOptionResolution* pResolved;  // per condition, then pair B (nConditionCount + 1), kept by the index
};
// The bit of an action code in RuleIndexEntry::nActionBits (0 for a code outside 1028-1032): a pass that acts
// on some actions passes over the rules without them with no walk over their actions.
constexpr uint32_t RuleActionBit(int32_t code) {
  return code >= kActionLock && code <= kActionEvaluate ? 1u << (code - kActionLock) : 0u;
}

// Builds the index over the rules and the process's feature table (1 on success). Nothing is built and 0
// is answered when the rules, the count or the feature table are missing, or memory runs out.
int BuildRuleIndex(const ConstraintRule* rules, int32_t count);
// The same, built at the first reader of the index instead (the attach: a print checks no rule), over the
// rules given here (kept by the caller until FreeRuleIndex) and the feature table as it is then. Every reader
// below builds it first.
void BuildRuleIndexLater(const ConstraintRule* rules, int32_t count);
// Frees the index, and forgets one still waiting to be built.
void FreeRuleIndex();
// The indexed rules and their number (null and 0 without an index), and one entry (null outside it).
const ConstraintRule* IndexedRules();
int32_t IndexedRuleCount();
// (Inline: every pass of a check asks it for each rule.)
struct IndexedRuleEntries {
  const RuleIndexEntry* entries = nullptr;  // null without an index
  int32_t count = 0;                        // 0 without an index
  const ConstraintRule* rules = nullptr;    // IndexedRules()
};
extern IndexedRuleEntries IndexedEntries;  // kept by BuildRuleIndex and FreeRuleIndex
inline const RuleIndexEntry* GetRuleIndexEntry(int32_t ruleIndex) {
  EnsureRuleIndex();
  // One comparison: a negative index reads as a large one, and without an index the count is 0.
  const IndexedRuleEntries& index = IndexedEntries;
  return static_cast<uint32_t>(ruleIndex) < static_cast<uint32_t>(index.count) ? &index.entries[ruleIndex] : nullptr;
}
// A feature keyword (32 units, terminated or not) folded to lower case (ASCII) and ended with zeros: two
// keywords are equal without regard to case within 32 units exactly when their folded forms are equal.
struct FoldedKeyword {
  uint64_t hash;  // of the units: two keywords of other hashes differ (compared first)
  WCHAR units[32];
  bool operator==(const FoldedKeyword&) const = default;
};
FoldedKeyword FoldKeyword(const WCHAR* field);
// True when one of the first conditionCount conditions of an indexed rule names the feature (folded once per
// index): a check after a change passes over the change rules the changed feature cannot make hold.
bool RuleConditionsName(int32_t ruleIndex, int32_t conditionCount, const FoldedKeyword& feature);

// The rules of a kind whose target is that row, in rule order; *count gets their number.
const int32_t* RulesOfKindForTarget(int32_t kind, int32_t row, int32_t* count);

// The entry's target row; -1 without an entry, for a negative row, or, on printer sheets, for a row that is
// not printer-level.
inline int32_t GetRuleTargetRow(const FeatureRow* featureTable, int printerSheet, int32_t ruleIndex) {
  const RuleIndexEntry* e = GetRuleIndexEntry(ruleIndex);
  if (!e || e->nTargetRow < 0) return -1;
  if (printerSheet && (!featureTable || !featureTable[e->nTargetRow].bPrinterLevel)) return -1;
  return e->nTargetRow;
}

// An option text (32 units, terminated or not) resolved against a row: the number of a numeric row, one of
// the paper-word codes, the index of the row's option whose keyword matches without regard to case, or
// kOptionUnresolvable. A number with a decimal point is unresolvable.
int32_t ResolveOptionKeyword(const WCHAR* optionText, const FeatureRow* row);
// The same for a condition (conditionIndex >= 0) or pair B (-1) of an indexed rule, remembered per option
// list so that a check resolves each text once. Empty texts give kOptionNoText.
int32_t ResolveRuleOption(int32_t ruleIndex, int32_t conditionIndex, const FeatureRow* row);
// The same, and the option row the index names (null for numbers, codes and an unresolvable text), so that
// its value is read without walking the list again.
int32_t ResolveRuleOptionRow(int32_t ruleIndex, int32_t conditionIndex, const FeatureRow* row,
                             const OptionItemHead** optionRow);

// Option rows step by their size; an empty keyword or a row shorter than its head ends a list.
inline bool IsOptionListEnd(const OptionItemHead* r) {
  return r->szKeyword[0] == 0 || r->nSize < static_cast<int32_t>(sizeof(OptionItemHead));
}
inline const OptionItemHead* NextOptionRow(const OptionItemHead* r) {
  return reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const BYTE*>(r) + r->nSize);
}

// The value the settings hold for an option of the row: the number itself on numeric rows; kOptionNoSingleValue
// for the user-paper words and kOptionNoText; the default paper id for DefaultPaper; kOptionNoList without a
// list; kOptionUnresolvable for an index outside the list.
int32_t GetOptionValue(const FeatureRow* row, int32_t optionIndex);
// The option row at an index of a list (rows stepped by their size), null outside it.
const OptionItemHead* GetOptionRowAt(const void* optionList, int32_t optionIndex);
// The row after an option row of a list, null at the list's end (as GetOptionRowAt steps): a walk over a
// whole list row by row, without stepping from its start for every index.
const OptionItemHead* FollowingOptionRow(const OptionItemHead* row);

// The 32 bytes of two option keyword fields are the same (compared in four words, without a library call:
// checks compare a few dozen of them).
inline bool SameKeywordBytes(const char* a, const char* b) {
  auto word = [](const char* p, int i) {  // one load each, no copy through the stack
    uint64_t w;
    std::memcpy(&w, p + 8 * i, sizeof(w));
    return w;
  };
  return ((word(a, 0) ^ word(b, 0)) | (word(a, 1) ^ word(b, 1)) | (word(a, 2) ^ word(b, 2)) |
          (word(a, 3) ^ word(b, 3))) == 0;
}

// ResolveRuleOptionRow for an entry of the index (e = the entry of ruleIndex, rule = its rule): the
// remembered answer confirmed in place, as ResolveRuleOptionRow confirms it; anything else is asked of it.
inline int32_t ResolveIndexedOptionRow(int32_t ruleIndex, const RuleIndexEntry& e, const ConstraintRule& rule,
                                       int32_t conditionIndex, const FeatureRow* row,
                                       const OptionItemHead** optionRow) {
  *optionRow = nullptr;
  if (!row || conditionIndex >= rule.nConditionCount) return kOptionUnresolvable;
  const WCHAR* text = conditionIndex < 0 ? rule.PairB.szOption : rule.pConditions[conditionIndex].szOption;
  if (!text[0]) return kOptionNoText;
  const RuleOptionResolution& cache = e.pResolved[conditionIndex < 0 ? rule.nConditionCount : conditionIndex];
  if (cache.valid && cache.list == row->pOptionList) {
    // Numbers and paper words do not depend on the list.
    if (row->nControlKind == kControlEdit || (cache.code >= kOptionUserLargePaper && cache.code <= kOptionDefaultPaper))
      return cache.code;
    if (cache.list && cache.code >= 0) {
      auto r = static_cast<const OptionItemHead*>(cache.list);
      int32_t i = 0;
      while (!IsOptionListEnd(r) && i < cache.code) {
        r = NextOptionRow(r);
        ++i;
      }
      if (!IsOptionListEnd(r) && SameKeywordBytes(r->szKeyword, cache.rowKeyword)) {
        *optionRow = r;
        return cache.code;
      }
    }
  }
  return ResolveRuleOptionRow(ruleIndex, conditionIndex, row, optionRow);
}

// A row's field read and written by its width code (FeatureWidthCode).
inline int32_t ReadFeatureValue(const void* field, const FeatureRow* row) {
  if (!field || !row) return 0;
  switch (row->nWidthCode) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 10: {
      int32_t v;
      std::memcpy(&v, field, 4);
      return v;
    }
    case 4:
      return *static_cast<const uint8_t*>(field);
    case 5: {
      int16_t v;
      std::memcpy(&v, field, 2);
      return v;
    }
    case 6: {
      uint16_t v;
      std::memcpy(&v, field, 2);
      return v;
    }
    case 9:
      return *static_cast<const int8_t*>(field);
  }
  return 0;
}
void StoreFeatureValue(const FeatureRow* row, void* field, int32_t value);

// 1 for "UserPaper_Width", "UserPaper_Length", "OutUserPaper_Width", "OutUserPaper_Length" (exact).
int IsUserPaperDimensionKeyword(const WCHAR* keyword);
// Which of them (exact): 1 UserPaper_Width, 2 UserPaper_Length, 3 OutUserPaper_Width, 4 OutUserPaper_Length,
// 0 none.
int UserPaperDimensionOf(const WCHAR* keyword);

// ---- Keyword fields of rules (32 units, terminated or not) ----

// Length within the field.
size_t RuleKeywordLength(const WCHAR* field);
// The field as a terminated text (33 units).
void RuleKeywordText(const WCHAR* field, WCHAR (&out)[33]);
// Exact equality with a text, within 32 units.
bool RuleKeywordIs(const WCHAR* field, const WCHAR* text);
