// The rule index, the kind ranges, option resolution and the value access of feature rows.
#include "rule_index.h"

#include <platform/diagnostics.h>
#include <platform/strings.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "oemdev_builder.h"
#include "option_rows.h"
#include "rule_evaluation.h"

// The index and its entries, built at the first check (a print never runs one).
IndexedRuleEntries IndexedEntries{};
std::atomic<bool> RuleIndexWaits{false};

RuleKindRange RuleKindRanges[kRuleKindCount] = {
    {kConstraintChange, 0, 0}, {kConstraintProhibit, 0, 0}, {kConstraintHint, 0, 0}, {kConstraintPassive, 0, 0}};

namespace {

using ResolvedOption = RuleOptionResolution;

// The index and what is kept beside it.
struct RuleIndexState {
  const ConstraintRule* rules = nullptr;
  int32_t count = 0;
  RuleIndexEntry* entries = nullptr;
  // Per rule: the resolutions of its conditions (nConditionCount) and of pair B (one more, last).
  std::vector<std::vector<ResolvedOption>> resolved;
  // Per kind: (target row, rule index) of the rules of its range, by target row, rule order kept.
  std::vector<std::pair<int32_t, int32_t>> byTarget[kRuleKindCount];
  std::vector<int32_t> byTargetRules[kRuleKindCount];
  // Per rule: the folded feature keyword of each condition.
  std::vector<std::vector<FoldedKeyword>> conditionFeatures;
};
// Made at its first use, not when the image starts: a program that links this code and never checks a rule (the
// host tool) has nothing of it to destroy at exit.
RuleIndexState& Index() {
  static RuleIndexState index;
  return index;
}

WCHAR AsciiLower(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c + 32) : c; }
char AsciiLowerA(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whole-word equality without regard to ASCII case, within 32 units of both.
bool KeywordEqualsNoCase(const WCHAR* a, const WCHAR* b) {
  for (int i = 0; i < 32; ++i) {
    WCHAR x = AsciiLower(a[i]), y = AsciiLower(b[i]);
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

int KindSlot(int32_t kind) {
  for (int k = 0; k < kRuleKindCount; ++k)
    if (RuleKindRanges[k].nKind == kind) return k;
  return -1;
}

void ReportDroppedRun(int32_t kind, int32_t first, int32_t count) {
  WCHAR text[160];
  platform::FormatW(
      text,
      WSTR("Constraint rules: %d rules of kind %d from rule %d are not scanned; the kind occurs again later and "
           "only its last run counts.\n"),
      count, kind, first);
  OutputDebugStringW(text);
}

// Step 4 of the build: the ranges of the four kinds over the runs of the rule array.
void BuildKindRanges(const ConstraintRule* rules, int32_t count) {
  for (RuleKindRange& r : RuleKindRanges) r.nFirst = r.nCount = 0;
  int32_t open = -1, first = 0;
  bool seen[kRuleKindCount] = {};
  auto close = [&](int32_t end) {
    if (open < 0) return;
    RuleKindRange& r = RuleKindRanges[open];
    if (seen[open]) ReportDroppedRun(r.nKind, r.nFirst, r.nCount);
    seen[open] = true;
    r.nFirst = first;
    r.nCount = end - first;
  };
  for (int32_t k = 0; k < count; ++k) {
    int slot = KindSlot(rules[k].nKind);
    if (slot >= 0 && slot == open) continue;
    close(k);
    open = -1;
    if (slot < 0) {  // an unknown kind ends the walk; later rules belong to no range
      WCHAR text[120];
      platform::FormatW(text, WSTR("Constraint rules: rule %d has the unknown kind %d; later rules are not scanned.\n"),
                        k, rules[k].nKind);
      OutputDebugStringW(text);
      return;
    }
    open = slot;
    first = k;
  }
  close(count);
}

const WCHAR* PaperWordText(int32_t code) {
  switch (code) {
    case kOptionDefaultPaper:
      return WSTR("DefaultPaper");
    case kOptionUserPaper:
      return WSTR("UserPaper");
    case kOptionUserLongLengthPaper:
      return WSTR("UserLongLengthPaper");
    case kOptionUserLargePaper:
      return WSTR("UserLargePaper");
  }
  return nullptr;
}

int32_t PaperWordCode(const WCHAR* text) {
  for (int32_t code : {kOptionDefaultPaper, kOptionUserPaper, kOptionUserLongLengthPaper, kOptionUserLargePaper})
    if (RuleKeywordIs(text, PaperWordText(code))) return code;
  return 0;
}

// A signed decimal integer; a decimal point or no digits make it unresolvable, and so does a number
// outside the int32 range.
int32_t ParseRuleNumber(const WCHAR* text) {
  size_t n = RuleKeywordLength(text), i = 0;
  bool negative = n > 0 && text[0] == '-';
  if (negative) ++i;
  int64_t v = 0;
  size_t digits = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (text[i] - '0');
    if (v > 0x80000000LL) return kOptionUnresolvable;
  }
  if (digits == 0) return kOptionUnresolvable;
  for (; i < n; ++i)
    if (text[i] == '.') return kOptionUnresolvable;
  if (negative) v = -v;
  if (v > INT32_MAX) return kOptionUnresolvable;
  return static_cast<int32_t>(v);
}

// The text in the ANSI code page, at most 32 bytes, never ending inside a double-byte character.
void ToAnsiKeyword(const WCHAR* text, char (&out)[33]) {
  size_t n = RuleKeywordLength(text), used = 0;
  for (size_t i = 0; i < n;) {
    int units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
    char bytes[8];
    int got = WideCharToMultiByte(CP_ACP, 0, text + i, units, bytes, sizeof(bytes), nullptr, nullptr);
    if (got <= 0 || used + static_cast<size_t>(got) > 32) break;
    std::memcpy(out + used, bytes, static_cast<size_t>(got));
    used += static_cast<size_t>(got);
    i += static_cast<size_t>(units);
  }
  out[used] = 0;
}

// Whole-word equality of an option row's keyword (char[32], terminated or not) with a text, without
// regard to ASCII case.
bool OptionKeywordEquals(const char* field, const char* text) {
  for (int i = 0; i < 32; ++i) {
    char a = AsciiLowerA(field[i]), b = AsciiLowerA(text[i]);
    if (a != b) return false;
    if (!a) return true;
  }
  return text[32] == 0;
}

bool IsNumericRow(const FeatureRow* row) { return row->nControlKind == kControlEdit; }

// Option rows are at least their 46-byte head; a row claiming less ends the list.
const OptionItemHead* NextRow(const OptionItemHead* r) {
  return reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const BYTE*>(r) + r->nSize);
}
bool IsListEnd(const OptionItemHead* r) {
  return r->szKeyword[0] == 0 || r->nSize < static_cast<int32_t>(sizeof(OptionItemHead));
}

int32_t FindOptionIndex(const void* list, const char* keyword) {
  int32_t index = 0;
  for (auto r = static_cast<const OptionItemHead*>(list); !IsListEnd(r); r = NextRow(r), ++index)
    if (OptionKeywordEquals(r->szKeyword, keyword)) return index;
  return kOptionUnresolvable;
}

bool PairIs(const ConstraintPair& p, const WCHAR* feature, const WCHAR* option) {
  return KeywordEqualsNoCase(p.szFeature, feature) && RuleKeywordIs(p.szOption, option);
}

// Step 2 of the build: whether a rule involves the user paper.
int32_t InvolvesUserPaper(const ConstraintRule& r) {
  for (int i = 0; i < r.nConditionCount; ++i) {
    const ConstraintPair& c = r.pConditions[i];
    if (PairIs(c, WSTR("PaperSize"), WSTR("UserPaper")) || PairIs(c, WSTR("OutPaperSize"), WSTR("OutUserPaper")) ||
        IsUserPaperDimensionKeyword(c.szFeature))
      return 1;
  }
  const WCHAR* word = r.nKind == kConstraintProhibit ? r.PairB.szOption : r.PairA.szOption;
  if (KeywordEqualsNoCase(r.PairA.szFeature, WSTR("PaperSize")) && RuleKeywordIs(word, WSTR("UserPaper"))) return 1;
  if (KeywordEqualsNoCase(r.PairA.szFeature, WSTR("OutPaperSize")) && RuleKeywordIs(word, WSTR("OutUserPaper")))
    return 1;
  return 0;
}

// The rows of the feature table by keyword: an open-addressed table of (hash of the keyword with ASCII letters
// lowered, row), the rows put in it in table order, so that along a hash's probe sequence the rows of equal hash
// come in table order and a rule's pair finds the first row of its feature that agrees. A keyword field of 32
// units without an end equals no keyword and is left out.
class RowsByKeyword {
 public:
  explicit RowsByKeyword(const FeatureRow* table) {
    size_t n = 0;
    while (table && table[n].szFeature[0]) ++n;
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    slots_.assign(size, Entry{0, -1});
    mask_ = size - 1;
    uint32_t hash = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!Hash(table[i].szFeature, &hash)) continue;
      size_t at = hash & mask_;
      while (slots_[at].row >= 0) at = (at + 1) & mask_;
      slots_[at] = {hash, static_cast<int32_t>(i)};
    }
  }
  // The first row of the feature whose option agrees (see FindFeatureRowByKeyword), -1 when none.
  int32_t Find(const WCHAR* feature, const WCHAR* option) const {
    uint32_t hash = 0;
    if (!Hash(feature, &hash)) return -1;
    for (size_t at = hash & mask_; slots_[at].row >= 0; at = (at + 1) & mask_) {
      const Entry& e = slots_[at];
      if (e.hash != hash) continue;
      const FeatureRow& r = FeatureTable[e.row];
      if (!FeatureKeywordEqualsW(r.szFeature, feature)) continue;
      if (!option[0] || !r.szOption[0] || FeatureKeywordEqualsW(r.szOption, option)) return e.row;
    }
    return -1;
  }

 private:
  struct Entry {
    uint32_t hash;
    int32_t row;  // -1 for an empty slot
  };
  // The four units of a word with the ASCII capitals lowered (no carry crosses a unit).
  static uint64_t LowerUnits(uint64_t x) {
    constexpr uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull, kHigh = 0x8000800080008000ull;
    const uint64_t low = x & kLow15;
    const uint64_t atLeastA = low + (0x8000 - 'A') * 0x0001000100010001ull;  // high bit where the unit is 'A' or above
    const uint64_t aboveZ = low + (0x8000 - 'Z' - 1) * 0x0001000100010001ull;  // ... where it is above 'Z'
    return x | ((atLeastA & ~aboveZ & ~x & kHigh) >> 10);
  }
  // A hash of the keyword's units with ASCII letters lowered, four units at a time (the field's 32 units are
  // always there to be read); false for 32 units without an end.
  static bool Hash(const WCHAR* field, uint32_t* out) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < 32; i += 4) {
      uint64_t w;
      std::memcpy(&w, field + i, sizeof(w));
      const uint64_t zero = (w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull;  // lowest: the first end
      if (zero) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(zero)) / 16;  // units before the end
        w &= at ? ~uint64_t{0} >> (64 - 16 * at) : 0;
        h = (h ^ LowerUnits(w) ^ (i + at)) * 0x9E3779B97F4A7C15ull;
        *out = static_cast<uint32_t>(h >> 32);
        return true;
      }
      h = (h ^ LowerUnits(w)) * 0x9E3779B97F4A7C15ull;
    }
    return false;
  }
  std::vector<Entry> slots_;
  size_t mask_ = 0;
};

// As FindFeatureRowByKeyword: the first row of the pair's feature whose option agrees; a keyword without such
// a row takes the table's own search (the binding-edge row answers to keywords it does not carry).
int32_t RowOfPair(const ConstraintPair& p, const RowsByKeyword& rows) {
  if (!p.szFeature[0]) return -1;
  WCHAR feature[33], option[33];
  RuleKeywordText(p.szFeature, feature);
  RuleKeywordText(p.szOption, option);
  const int32_t found = rows.Find(feature, option);
  return found >= 0 ? found : FindFeatureRowByKeyword(FeatureTable, feature, option);
}

}  // namespace

// ---- Keyword fields ----

size_t RuleKeywordLength(const WCHAR* field) {
  size_t n = 0;
  while (n < 32 && field[n]) ++n;
  return n;
}

void RuleKeywordText(const WCHAR* field, WCHAR (&out)[33]) {
  size_t n = RuleKeywordLength(field);
  std::memcpy(out, field, n * sizeof(WCHAR));
  out[n] = 0;
}

bool RuleKeywordIs(const WCHAR* field, const WCHAR* text) {
  // The field's length (up to its terminator or 32 units) bounds the walk: the text is read no further than one
  // unit past it, where it must end.
  const size_t n = RuleKeywordLength(field);
  for (size_t i = 0; i < n; ++i)
    if (field[i] != text[i]) return false;
  return text[n] == 0;
}

int UserPaperDimensionOf(const WCHAR* keyword) {
  if (!keyword) return 0;
  // The four keywords are of four lengths: the field's length names the one it can be.
  static const WCHAR* const kByLength[] = {WSTR("UserPaper_Width"), WSTR("UserPaper_Length"),
                                           WSTR("OutUserPaper_Width"), WSTR("OutUserPaper_Length")};
  size_t n = 0;
  while (n < 20 && keyword[n]) ++n;
  int which;
  switch (n) {
    case 15:
      which = 1;
      break;
    case 16:
      which = 2;
      break;
    case 18:
      which = 3;
      break;
    case 19:
      which = 4;
      break;
    default:
      return 0;
  }
  return std::memcmp(keyword, kByLength[which - 1], n * sizeof(WCHAR)) == 0 ? which : 0;
}

int IsUserPaperDimensionKeyword(const WCHAR* keyword) { return UserPaperDimensionOf(keyword) != 0 ? 1 : 0; }

// ---- The index ----

namespace {

// The rules BuildRuleIndexLater named, under g_waitingLock; RuleIndexWaits says whether they still wait.
std::mutex g_waitingLock;
const ConstraintRule* g_waitingRules = nullptr;
int32_t g_waitingCount = 0;
bool g_indexBuilt = false;  // an index was built since the last free (the attach of a print builds none)

int BuildIndexNow(const ConstraintRule* rules, int32_t count);
void FreeIndexNow();

void ForgetWaitingIndex() {
  std::lock_guard<std::mutex> hold(g_waitingLock);
  g_waitingRules = nullptr;
  g_waitingCount = 0;
  RuleIndexWaits.store(false, std::memory_order_release);
}

}  // namespace

void BuildRuleIndexLater(const ConstraintRule* rules, int32_t count) {
  FreeRuleIndex();
  std::lock_guard<std::mutex> hold(g_waitingLock);
  g_waitingRules = rules;
  g_waitingCount = count;
  RuleIndexWaits.store(true, std::memory_order_release);
}

void BuildWaitingRuleIndex() {
  std::lock_guard<std::mutex> hold(g_waitingLock);
  if (!RuleIndexWaits.load(std::memory_order_relaxed)) return;  // built meanwhile by another reader
  // Readers on other threads wait on the lock until the index is whole.
  BuildIndexNow(g_waitingRules, g_waitingCount);
  g_waitingRules = nullptr;
  g_waitingCount = 0;
  RuleIndexWaits.store(false, std::memory_order_release);
}

void FreeRuleIndex() {
  if (RuleIndexWaits.load(std::memory_order_acquire)) ForgetWaitingIndex();
  FreeIndexNow();
}

int BuildRuleIndex(const ConstraintRule* rules, int32_t count) {
  if (!rules || count <= 0 || !FeatureTable) return 0;
  if (RuleIndexWaits.load(std::memory_order_acquire)) ForgetWaitingIndex();
  return BuildIndexNow(rules, count);
}

namespace {

void FreeIndexNow() {
  ForgetChangedFeatureRow();
  // Nothing built since the last free: nothing to free, and the tables are clear already (a print's detach).
  if (!g_indexBuilt) return;
  g_indexBuilt = false;
  RuleIndexState& index = Index();
  if (index.entries) {
    for (int32_t k = 0; k < index.count; ++k) delete[] index.entries[k].pConditionRows;
    delete[] index.entries;
  }
  index = RuleIndexState{};
  IndexedEntries = {};
  for (RuleKindRange& r : RuleKindRanges) r.nFirst = r.nCount = 0;
}

int BuildIndexNow(const ConstraintRule* rules, int32_t count) {
  if (!rules || count <= 0 || !FeatureTable) return 0;
  FreeIndexNow();
  g_indexBuilt = true;
  RuleIndexState s;
  s.entries = new (std::nothrow) RuleIndexEntry[static_cast<size_t>(count)]();
  if (!s.entries) return 0;
  s.rules = rules;
  s.count = count;
  const RowsByKeyword rows(FeatureTable);
  for (int32_t k = 0; k < count; ++k) {
    const ConstraintRule& r = rules[k];
    RuleIndexEntry& e = s.entries[k];
    e.nConditionCount = r.nConditionCount;
    e.pConditionRows = new (std::nothrow) int32_t[r.nConditionCount + 1]();
    if (!e.pConditionRows) {
      Index() = s;
      FreeIndexNow();
      return 0;
    }
    e.bUserPaper = InvolvesUserPaper(r);
    for (int a = 0; a < r.nActionCount; ++a) e.nActionBits |= RuleActionBit(r.pActions[a].nCode);
    for (int i = 0; i < r.nConditionCount; ++i) e.pConditionRows[i] = RowOfPair(r.pConditions[i], rows);
    e.nTargetRow = RowOfPair(r.PairA, rows);
  }
  s.resolved.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) s.resolved[k].resize(rules[k].nConditionCount + 1u);
  s.conditionFeatures.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k)
    for (int i = 0; i < rules[k].nConditionCount; ++i)
      s.conditionFeatures[k].push_back(FoldKeyword(rules[k].pConditions[i].szFeature));
  for (int32_t k = 0; k < count; ++k) s.entries[k].pResolved = s.resolved[k].data();
  Index() = std::move(s);
  IndexedEntries = {Index().entries, Index().count, Index().rules};
  BuildKindRanges(rules, count);
  for (int slot = 0; slot < kRuleKindCount; ++slot) {
    const RuleKindRange& range = RuleKindRanges[slot];
    auto& pairs = Index().byTarget[slot];
    for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k)
      pairs.emplace_back(Index().entries[k].nTargetRow, k);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& p : pairs) Index().byTargetRules[slot].push_back(p.second);
  }
  return 1;
}

}  // namespace

FoldedKeyword FoldKeyword(const WCHAR* field) {
  FoldedKeyword folded{};
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int i = 0; i < 32 && field[i]; ++i) {
    folded.units[i] = AsciiLower(field[i]);
    hash = (hash ^ folded.units[i]) * 0x100000001b3ull;
  }
  folded.hash = hash;
  return folded;
}

bool RuleConditionsName(int32_t ruleIndex, int32_t conditionCount, const FoldedKeyword& feature) {
  EnsureRuleIndex();
  if (!Index().entries || ruleIndex < 0 || ruleIndex >= Index().count) return false;
  const std::vector<FoldedKeyword>& conditions = Index().conditionFeatures[static_cast<size_t>(ruleIndex)];
  const size_t n = std::min(conditions.size(), static_cast<size_t>(conditionCount < 0 ? 0 : conditionCount));
  for (size_t l = 0; l < n; ++l)
    if (conditions[l] == feature) return true;
  return false;
}

const ConstraintRule* IndexedRules() {
  EnsureRuleIndex();
  return Index().rules;
}
int32_t IndexedRuleCount() {
  EnsureRuleIndex();
  return Index().entries ? Index().count : 0;
}

const int32_t* RulesOfKindForTarget(int32_t kind, int32_t row, int32_t* count) {
  EnsureRuleIndex();
  *count = 0;
  int slot = KindSlot(kind);
  if (slot < 0 || !Index().entries) return nullptr;
  const auto& pairs = Index().byTarget[slot];
  auto lo = std::lower_bound(pairs.begin(), pairs.end(), row, [](const auto& p, int32_t r) { return p.first < r; });
  auto hi = std::upper_bound(lo, pairs.end(), row, [](int32_t r, const auto& p) { return r < p.first; });
  *count = static_cast<int32_t>(hi - lo);
  return *count ? Index().byTargetRules[slot].data() + (lo - pairs.begin()) : nullptr;
}

// ---- Options ----

int32_t ResolveOptionKeyword(const WCHAR* optionText, const FeatureRow* row) {
  if (!optionText || !row) return kOptionUnresolvable;
  if (IsNumericRow(row)) return ParseRuleNumber(optionText);
  if (int32_t word = PaperWordCode(optionText)) return word;
  if (!row->pOptionList) return kOptionUnresolvable;
  char ansi[33];
  ToAnsiKeyword(optionText, ansi);
  return FindOptionIndex(row->pOptionList, ansi);
}

int32_t ResolveRuleOption(int32_t ruleIndex, int32_t conditionIndex, const FeatureRow* row) {
  return ResolveRuleOptionRow(ruleIndex, conditionIndex, row, nullptr);
}

int32_t ResolveRuleOptionRow(int32_t ruleIndex, int32_t conditionIndex, const FeatureRow* row,
                             const OptionItemHead** optionRow) {
  if (optionRow) *optionRow = nullptr;
  const RuleIndexEntry* e = GetRuleIndexEntry(ruleIndex);
  if (!e || !row) return kOptionUnresolvable;
  const ConstraintRule& rule = Index().rules[ruleIndex];
  if (conditionIndex >= rule.nConditionCount) return kOptionUnresolvable;
  const WCHAR* text = conditionIndex < 0 ? rule.PairB.szOption : rule.pConditions[conditionIndex].szOption;
  if (!text[0]) return kOptionNoText;
  ResolvedOption& cache = Index().resolved[ruleIndex][conditionIndex < 0 ? rule.nConditionCount : conditionIndex];
  // Numbers and paper words do not depend on the list; an option index is valid for the list it was found
  // in, as long as that list still holds the keyword there (a sheet's paper list may be rebuilt in place).
  if (cache.valid && cache.list == row->pOptionList) {
    if (IsNumericRow(row) || PaperWordText(cache.code)) return cache.code;
    const OptionItemHead* r = GetOptionRowAt(row->pOptionList, cache.code);
    // The same bytes as the row that matched match again; other bytes are compared.
    if (r && SameKeywordBytes(r->szKeyword, cache.rowKeyword)) {
      if (optionRow) *optionRow = r;
      return cache.code;
    }
    if (r && OptionKeywordEquals(r->szKeyword, cache.ansi)) {
      std::memcpy(cache.rowKeyword, r->szKeyword, sizeof(cache.rowKeyword));
      if (optionRow) *optionRow = r;
      return cache.code;
    }
  }
  if (!cache.valid) ToAnsiKeyword(text, cache.ansi);
  cache.list = row->pOptionList;
  cache.valid = true;
  if (IsNumericRow(row)) {
    cache.code = ParseRuleNumber(text);
  } else if (int32_t word = PaperWordCode(text)) {
    cache.code = word;
  } else {
    cache.code = kOptionUnresolvable;
    int32_t index = 0;
    for (auto r = static_cast<const OptionItemHead*>(row->pOptionList); r && !IsListEnd(r); r = NextRow(r), ++index)
      if (OptionKeywordEquals(r->szKeyword, cache.ansi)) {
        cache.code = index;
        std::memcpy(cache.rowKeyword, r->szKeyword, sizeof(cache.rowKeyword));
        if (optionRow) *optionRow = r;
        break;
      }
  }
  return cache.code;
}

const OptionItemHead* GetOptionRowAt(const void* optionList, int32_t optionIndex) {
  if (!optionList || optionIndex < 0) return nullptr;
  auto r = static_cast<const OptionItemHead*>(optionList);
  for (int32_t i = 0; !IsListEnd(r); r = NextRow(r), ++i)
    if (i == optionIndex) return r;
  return nullptr;
}

const OptionItemHead* FollowingOptionRow(const OptionItemHead* row) {
  if (!row || IsListEnd(row)) return nullptr;
  const OptionItemHead* next = NextRow(row);
  return IsListEnd(next) ? nullptr : next;
}

int32_t GetOptionValue(const FeatureRow* row, int32_t optionIndex) {
  if (!row) return kOptionUnresolvable;
  if (IsNumericRow(row)) return optionIndex;
  if (IsUserPaperWordCode(optionIndex) || optionIndex == kOptionNoText) return kOptionNoSingleValue;
  if (optionIndex == kOptionDefaultPaper) return DefaultOEMDEV().nPaperSize;
  if (!row->pOptionList) return kOptionNoList;
  const OptionItemHead* r = GetOptionRowAt(row->pOptionList, optionIndex);
  return r ? r->nValue : kOptionUnresolvable;
}

// ---- Values ----

void StoreFeatureValue(const FeatureRow* row, void* field, int32_t value) {
  if (!field || !row) return;
  switch (row->nWidthCode) {
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
      std::memcpy(field, &value, 4);
      break;
    case 4:
    case 9:
      *static_cast<uint8_t*>(field) = static_cast<uint8_t>(value);
      break;
    case 5:
    case 6: {
      uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(field, &v, 2);
      break;
    }
  }
}
