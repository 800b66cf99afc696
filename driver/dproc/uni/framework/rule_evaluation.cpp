// Condition evaluation of the constraint rules.
#include "rule_evaluation.h"

#include <cstring>

#include "control_utils.h"
#include "page_controls.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// Decides whether the conditions of a constraint rule hold for the current settings, and enables
// or disables the controls of feature rows. A condition is resolved through the rule index to a
// feature row and an option value, compared with the row's field, and the truths are joined by the
// rule's postfix tokens. Evaluate serves both the strict and the lenient entry point and hands the
// usual case to EvaluateQuickly; rules on custom papers may take a second pass that compares paper
// sizes. g_check holds the state these steps share, and g_changed keeps the last answer of
// FindChangedFeatureRow until ForgetChangedFeatureRow drops it or another question replaces it.
ConstraintCheckState g_check;

// The changed row remembered for the last (table, page id, control, device option) asked.
struct ChangedRowCache {
  // Compared by address alone: rows rewritten in place look unchanged, so ForgetChangedFeatureRow
  // has to be called for them.
  const FeatureRow* table = nullptr;
  LONG_PTR pageId = 0;
  UINT controlId = 0;
  int32_t selected = 0;
  // 0xFFFF stands for no row, and such an answer is remembered like any other.
  int32_t row = 0xFFFF;
  bool valid = false;
};
ChangedRowCache g_changed;

WCHAR AsciiLower(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c + 32) : c; }

// Whole-word equality without regard to ASCII case within the first n units (both may lack a terminator there).
bool KeywordEqualsWithin(const WCHAR* a, const WCHAR* b, int n) {
  for (int i = 0; i < n; ++i) {
    WCHAR x = AsciiLower(a[i]), y = AsciiLower(b[i]);
    if (x != y) return false;
    // Both ended together; what lies behind the terminators does not matter.
    if (!x) return true;
  }
  // n equal units without a terminator count as equal, since a keyword of 32 units fills its field
  // completely.
  return true;
}

bool KeywordEqualsAnsi(const WCHAR* field, const char* text) {
  for (int i = 0; i < 32; ++i) {
    // The cast keeps bytes above 127 positive: where char is signed, 0xE9 would otherwise widen to
    // 0xFFE9 instead of 0x00E9.
    WCHAR x = AsciiLower(field[i]), y = AsciiLower(static_cast<unsigned char>(text[i]));
    if (x != y) return false;
    if (!x) return true;
  }
  // All 32 units matched, so the text has to end here as well. It must therefore have 33 readable
  // bytes.
  return text[32] == 0;
}

LPCPROPSHEETPAGEW PageParam(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

bool Compare(int32_t current, int32_t op, int32_t value) {
  switch (op) {
    case kOpEqual:
      return current == value;
    case kOpNotEqual:
      return current != value;
    case kOpLess:
      return current < value;
    case kOpGreater:
      return current > value;
    case kOpLessEqual:
    case kOpLessEqual2:
      return current <= value;
    case kOpGreaterEqual:
    case kOpGreaterEqual2:
      return current >= value;
  }
  // An operator that is not known makes the condition false.
  return false;
}

// The ANSI form of a keyword field, as the fixed-settings list keeps its keywords.
void KeywordToAnsi(const WCHAR* field, char (&out)[33]) {
  WCHAR text[33];
  RuleKeywordText(field, text);
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, 33, nullptr, nullptr);
  // The conversion fails when the ANSI form needs more than 33 bytes; the keyword is then empty
  // rather than partly written.
  if (n <= 0) out[0] = 0;
  out[32] = 0;
}

const PaperOptionRow* FindCustomRow(const PaperOptionRow* list, int32_t count, int32_t id) {
  if (!list) return nullptr;
  // The walk ends at count or at the first row of another size, whichever comes first, so a count
  // that is too large does not run past a differing row.
  for (int32_t i = 0; i < count && list[i].nSize == kPaperOptionRowSize; ++i)
    if (list[i].nId == id) return &list[i];
  return nullptr;
}

// A change rule whose value pair names a fixed setting of the sheet: none of its conditions holds.
bool NamesFixedSetting(const ConstraintRule& rule) {
  // The cheap tests come first, so the keyword is converted just for change rules of a sheet that
  // has fixed settings.
  if (rule.nKind != kConstraintChange || !g_check.pFixSettings || g_check.pFixSettings->nCount < 1) return false;
  char keyword[33];
  KeywordToAnsi(rule.PairB.szFeature, keyword);
  return IsKeywordInList(g_check.pFixSettings, keyword);
}

// One condition's comparison of the row's current value, the fixed-setting test already made.
int CompareValue(int32_t conditionIndex, const ConstraintRule& rule, const void* field, int32_t optionValue,
                 const FeatureRow& row) {
  // A row without a field makes the condition false, whatever the operator, kOpNotEqual included.
  if (!field) return 0;
  return Compare(ReadFeatureValue(field, &row), rule.pConditions[conditionIndex].nOperator, optionValue) ? 1 : 0;
}

// The expression's value: a rule of one condition ("c end") is that condition's truth, as the walk of
// EvaluatePostfixExpression finds it.
int32_t ExpressionValue(const ConstraintRule& rule, const int32_t* truth) {
  // The short forms must give what EvaluatePostfixExpression gives. Token values are checked
  // against the condition count before they index truth; whatever does not fit goes to the full
  // walk.
  const int32_t* t = rule.pTokens;
  if (t && rule.nTokenCount >= 2) {
    auto condition = [&](int32_t token) { return token >= 0 && token < rule.nConditionCount; };
    if (t[1] == kTokenEnd && condition(t[0])) return truth[t[0]];
    // Two conditions joined ("a b and end", "a b or end").
    if (rule.nTokenCount >= 4 && t[3] == kTokenEnd && (t[2] == kTokenAnd || t[2] == kTokenOr) && condition(t[0]) &&
        condition(t[1]))
      return t[2] == kTokenAnd ? (truth[t[0]] & truth[t[1]]) : (truth[t[0]] | truth[t[1]]);
  }
  return EvaluatePostfixExpression(&rule, truth);
}

// Must differ from the kRule results, because Evaluate hands any other answer straight to its
// caller.
constexpr int kNotQuick = -1;

// The usual evaluation, without the prohibition test's leniency, the changed-feature test and a second pass
// over custom papers: every condition resolves to an option row or a number. It answers as the general walk
// below would, or kNotQuick (before anything but *firstConditionRow is written) where that walk is needed.
int EvaluateQuickly(const RuleIndexEntry& entry, const ConstraintRule& rule, int32_t ruleIndex, int32_t conditionCount,
                    int32_t* firstConditionRow, int32_t* truthOut) {
  const int32_t ruleConditions = rule.nConditionCount;
  if (ruleConditions > kMaxRuleConditions || conditionCount > kMaxRuleConditions) return kRuleUnresolvable;
  // A false result may need the second pass over custom papers, which this function does not have.
  if (entry.bUserPaper && g_check.nSelectedDeviceOption < 0 && g_check.bCustomLists) return kNotQuick;
  if (conditionCount < 0) conditionCount = 0;
  // Conditions must be present both in the rule and in its index entry, so the smaller count is
  // the limit.
  const int32_t known = entry.nConditionCount < ruleConditions ? entry.nConditionCount : ruleConditions;
  const FeatureRow* const table = FeatureTable;
  int32_t truth[kMaxRuleConditions + 1];
  int fixedTarget = -1;  // NamesFixedSetting, decided at the first comparison
  for (int l = 0; l < conditionCount; ++l) {
    // Tested inside the loop so that an earlier condition's own failure is reported first, as in
    // the general walk.
    if (l >= known) return kRuleUnresolvable;
    const int32_t row = entry.pConditionRows[l];
    if (row < 0) return kRuleUnresolvable;
    // May be written before kNotQuick is returned; the general walk then writes the same row
    // again.
    if (l == 0 && firstConditionRow) *firstConditionRow = row;
    const FeatureRow& fr = table[row];
    const OptionItemHead* optionRow;
    const int32_t code = ResolveIndexedOptionRow(ruleIndex, entry, rule, l, &fr, &optionRow);
    if (code == kOptionUnresolvable) return kRuleUnresolvable;
    if (IsOptionCode(code)) return kNotQuick;  // paper words, no text
    int32_t value;
    if (optionRow)
      value = optionRow->nValue;
    else if (fr.nControlKind == kControlEdit)
      value = code;  // a number is its own value
    else
      return kNotQuick;
    if (value == kOptionNoList) return kRuleNoOptionList;
    if (fixedTarget < 0) fixedTarget = NamesFixedSetting(rule) ? 1 : 0;
    truth[l] = fixedTarget ? 0 : CompareValue(l, rule, fr.pValue, value, fr);
  }
  // With conditionCount 1 and the tokens "0 1 and end", the second truth is 0x01010101, so the
  // result is that of the first condition.
  for (int i = conditionCount; i < ruleConditions; ++i) truth[i] = 0x01010101;  // not evaluated: true
  *truthOut = ExpressionValue(rule, truth);
  return kRuleEvaluated;
}

// The shared work of the two evaluations. lenient: the prohibition message test (conditions start false,
// unresolvable ones stay false, no changed feature needed).
int Evaluate(HWND page, UINT controlId, int32_t ruleIndex, int32_t conditionCount, int requireChangedFeature,
             bool lenient, int32_t* firstConditionRow, int32_t* truthOut) {
  const RuleIndexEntry* entry = GetRuleIndexEntry(ruleIndex);
  const ConstraintRule* rules = IndexedEntries.rules;
  const FeatureRow* const table = FeatureTable;
  if (!entry || !rules || !table) return kRuleUnresolvable;
  const ConstraintRule& rule = rules[ruleIndex];
  // The quick way knows neither leniency nor the test for the changed feature, so it is tried when
  // neither is asked for.
  if (!lenient && !requireChangedFeature) {
    const int quick = EvaluateQuickly(*entry, rule, ruleIndex, conditionCount, firstConditionRow, truthOut);
    if (quick != kNotQuick) return quick;
  }
  const int32_t ruleConditions = rule.nConditionCount;
  // Keeps every index into the fixed array on the stack in range.
  if (ruleConditions > kMaxRuleConditions || conditionCount > kMaxRuleConditions) return kRuleUnresolvable;
  if (conditionCount < 0) conditionCount = 0;
  // Conditions the rule or its entry lack cannot be evaluated (checked in order below, as they come).
  const int32_t known = entry->nConditionCount < ruleConditions ? entry->nConditionCount : ruleConditions;
  int32_t truth[kMaxRuleConditions + 1];  // on the stack: no allocation per evaluation

  // A second pass is open to rules marked bUserPaper while the custom lists are there and no
  // device option is selected.
  bool secondPending = g_check.nSelectedDeviceOption < 0 && g_check.bCustomLists && entry->bUserPaper;
  bool secondPass = false;
  int fixedTarget = -1;  // NamesFixedSetting, decided at the first comparison that needs it
  for (;;) {
    const int32_t start = lenient ? 0 : 0x01010101;  // a condition not evaluated counts as true
    // Set anew in each pass, so no truth of the first pass reaches the second.
    for (int i = 0; i < ruleConditions; ++i) truth[i] = start;
    if (requireChangedFeature && !lenient) {
      int32_t changed = FindChangedFeatureRow(page, controlId);
      if (changed == 0xFFFF) return kRuleUnresolvable;
      bool among = false;
      // Just the conditions that will be evaluated are looked through, so a changed feature named
      // by a later one does not count.
      for (int l = 0; l < conditionCount && l < ruleConditions && !among; ++l)
        among = KeywordEqualsWithin(rule.pConditions[l].szFeature, table[changed].szFeature, 32);
      if (!among) return kRuleChangeNotAmong;
    }
    for (int l = 0; l < conditionCount; ++l) {
      if (l >= known) return kRuleUnresolvable;
      const int32_t row = entry->pConditionRows[l];
      if (row < 0) {
        // truth[l] keeps its starting 0, so the condition is false but the rest of the rule is
        // still judged.
        if (lenient) continue;
        return kRuleUnresolvable;
      }
      if (l == 0 && firstConditionRow) *firstConditionRow = row;
      const FeatureRow& fr = table[row];
      const ConstraintPair& c = rule.pConditions[l];
      const OptionItemHead* optionRow;
      const int32_t code = ResolveIndexedOptionRow(ruleIndex, *entry, rule, l, &fr, &optionRow);
      if (code == kOptionUnresolvable) {
        if (lenient) continue;
        return kRuleUnresolvable;
      }
      int32_t value;
      if (optionRow && !IsOptionCode(code)) {
        // The row the index names gives the value GetOptionValue would walk the list for.
        value = optionRow->nValue;
      } else {
        if (IsUserPaperWordCode(code)) {
          int32_t custom = 0, t = 0;
          const LPCPROPSHEETPAGEW pageParam = PageParam(page);
          const OEMDEV* oemdev = pageParam ? GetSheetOEMDEV(pageParam) : nullptr;
          if ((KeywordEqualsWithin(c.szFeature, WSTR("PaperSize"), 31) ||
               KeywordEqualsWithin(c.szFeature, WSTR("OutPaperSize"), 31)) &&
              pageParam && oemdev) {
            WCHAR feature[33];
            RuleKeywordText(c.szFeature, feature);
            t = MatchUserPaperKind(pageParam, LibraryDeviceDescription(), feature, code, oemdev, &custom);
          }
          // Held back in the first pass, a named custom paper can turn the expression to 0 and so
          // bring on the second pass, where secondPending is false and the match counts.
          if (secondPending && custom) t = 0;  // the second pass decides for named custom papers and forms
          truth[l] = t;
          continue;
        }
        value = GetOptionValue(&fr, code);
      }
      if (value == kOptionNoList) {
        if (lenient) continue;
        return kRuleNoOptionList;
      }
      // A text that stands for no single value leaves the condition false here; the strict
      // evaluation compares the code as it is.
      if (lenient && value == kOptionNoSingleValue) continue;
      // In the second pass width and length conditions are compared with the size of the selected
      // custom paper instead of the row's own field.
      if (secondPass && UserPaperDimensionOf(c.szFeature)) {
        int32_t number = c.szOption[0] ? code : kOptionNoText;
        truth[l] = CompareCustomPaperSize(table, row, number, c.nOperator);
      } else {
        if (fixedTarget < 0) fixedTarget = NamesFixedSetting(rule) ? 1 : 0;
        truth[l] = fixedTarget ? 0 : CompareValue(l, rule, fr.pValue, value, fr);
      }
    }
    const int32_t value = ExpressionValue(rule, truth);
    // Clearing secondPending limits the loop to two passes. A rule that already holds in the first
    // pass is not evaluated again.
    if (value == 0 && secondPending) {
      secondPending = false;
      secondPass = true;
      continue;
    }
    *truthOut = value;
    return kRuleEvaluated;
  }
}

}  // namespace

// Hands out the state itself, so a caller's changes act on the next evaluation. A new
// nSelectedDeviceOption needs no call to ForgetChangedFeatureRow, as the cache compares it.
ConstraintCheckState& GetConstraintCheckState() { return g_check; }

// ---- Paper ids and classes ----

bool IsUserPaperId(int32_t id) { return id == 256 || IsNamedCustomPaperOrForm(id); }

// Answers 0 for a paper that is not a user paper or whose size cannot be found. For id 256 the
// size comes from OEMDEV, for a named custom paper or form from the sheet's lists, input and
// output each from their own.
int ClassifyCurrentPaper(LPCPROPSHEETPAGEW pageParam, const DeviceDescription* desc, const OEMDEV* oemdev, bool output,
                         int32_t* isCustomPaper) {
  if (isCustomPaper) *isCustomPaper = 0;
  if (!oemdev) return 0;
  const int32_t paper = output ? oemdev->nOutPaperSize : oemdev->nPaperSize;
  if (paper == 256) {
    const auto& size = output ? oemdev->sizOutUserDefPaperMM : oemdev->sizInUserDefPaperMM;
    return ClassifyUserPaperSize(desc, size.cx, size.cy);
  }
  if (!IsNamedCustomPaperOrForm(paper)) return 0;
  // Set before the lists are searched, so a named paper is reported even when its class comes out
  // as 0.
  if (isCustomPaper) *isCustomPaper = 1;
  const SheetUiState* ui = pageParam ? GetSheetUiState(pageParam) : nullptr;
  if (!ui || !ui->bCustomPaperLists) return 0;
  const PaperOptionRow* r = output ? FindCustomRow(ui->pCustomOutPaperList, ui->nCustomOutPaperCount, paper)
                                   : FindCustomRow(ui->pCustomPaperList, ui->nCustomPaperCount, paper);
  return r ? ClassifyUserPaperSize(desc, r->nWidth, r->nLength) : 0;
}

int MatchUserPaperKind(LPCPROPSHEETPAGEW pageParam, const DeviceDescription* deviceDescription,
                       const WCHAR* featureKeyword, int32_t paperWordCode, const OEMDEV* oemdev,
                       int32_t* isCustomPaper) {
  if (isCustomPaper) *isCustomPaper = 0;
  if (!featureKeyword) return 0;
  bool output;
  if (KeywordEqualsWithin(featureKeyword, WSTR("PaperSize"), 32))
    output = false;
  else if (KeywordEqualsWithin(featureKeyword, WSTR("OutPaperSize"), 32))
    output = true;
  else
    return 0;
  // isCustomPaper is filled whether or not the class matches the word, so a result of 0 can still
  // come with a 1 there.
  const int cls = ClassifyCurrentPaper(pageParam, deviceDescription, oemdev, output, isCustomPaper);
  switch (paperWordCode) {
    case kOptionUserPaper:
      return cls == 1;
    case kOptionUserLongLengthPaper:
      return cls == 2;
    case kOptionUserLargePaper:
      return cls == 3;
  }
  return 0;
}

int CompareCustomPaperSize(const FeatureRow* featureTable, int32_t row, int32_t number, int32_t op) {
  if (!featureTable || row < 0) return 0;
  const int dimension = UserPaperDimensionOf(featureTable[row].szFeature);
  if (!dimension) return 0;
  // Dimensions 1 and 2 belong to the input paper, 3 and 4 to the output paper, and the odd ones
  // are widths: 3 compares the width of the output paper.
  const bool width = dimension == 1 || dimension == 3;
  int32_t SpecialFeatureRowIndexes::*paperRow =
      dimension <= 2 ? &SpecialFeatureRowIndexes::nPaperSizeRow : &SpecialFeatureRowIndexes::nOutPaperSizeRow;
  if (!HasSpecialFeatureRow(paperRow)) return 0;
  const FeatureRow& paper = featureTable[SpecialFeatureRows().*paperRow];
  if (!paper.pValue || !paper.pOptionList) return 0;
  // The paper field is read as 16 bits whatever width code its row carries.
  int16_t current;
  std::memcpy(&current, paper.pValue, sizeof(current));
  if (!IsNamedCustomPaperOrForm(current)) return 0;
  // Only the sheet's own paper rows carry sizes; the description's rows are passed over.
  for (const OptionItemHead* r = GetOptionRowAt(paper.pOptionList, 0);; r = FollowingOptionRow(r)) {
    if (!r) return 0;
    if (r->nValue != current) continue;
    if (r->nSize != kPaperOptionRowSize) return 0;
    const auto* p = reinterpret_cast<const PaperOptionRow*>(r);
    const int32_t size = width ? p->nWidth : p->nLength;
    // A size of 0 is no size: without this test it would satisfy every "less than" a positive
    // number.
    return size != 0 && Compare(size, op, number);
  }
}

// ---- Rows and conditions ----

void ForgetChangedFeatureRow() { g_changed = ChangedRowCache{}; }

// With a device option selected the row is found by that option's keyword, and controlId plays no
// part but in the cache. Otherwise the row must carry the control's id and list the page's id. The
// first match in table order wins.
int32_t FindChangedFeatureRow(HWND page, UINT controlId) {
  if (!FeatureTable) return 0xFFFF;
  const int32_t selected = g_check.nSelectedDeviceOption;
  // A null page has the id 0, the same as the unused places of nPageId.
  const LONG_PTR pageId = page ? GetWindowLongPtrW(page, GWLP_ID) : 0;
  if (g_changed.valid && g_changed.table == FeatureTable && g_changed.pageId == pageId &&
      g_changed.controlId == controlId && g_changed.selected == selected)
    return g_changed.row;
  int32_t found = 0xFFFF;
  if (selected >= 0) {
    const DeviceOptionItem* items = DeviceOptionList();
    // The first option is the fallback when no index equals the selected one; an empty list leaves
    // item null and no row is found.
    const DeviceOptionItem* item = items && items[0].szKeyword[0] ? &items[0] : nullptr;
    for (const DeviceOptionItem* i = items; i && i->szKeyword[0]; ++i)
      if (i->nIndex == selected) {
        item = i;
        break;
      }
    // Zeroed and one longer than what is copied, so the keyword is terminated even when it fills
    // all 32 bytes.
    char keyword[33] = {};
    if (item) std::memcpy(keyword, item->szKeyword, 32);
    for (int32_t r = 0; item && FeatureTable[r].szFeature[0]; ++r)
      if (KeywordEqualsAnsi(FeatureTable[r].szFeature, keyword)) {
        found = r;
        break;
      }
  } else {
    for (int32_t r = 0; FeatureTable[r].szFeature[0] && found == 0xFFFF; ++r) {
      if (static_cast<UINT>(FeatureTable[r].nControlId) != controlId) continue;
      for (int32_t id : FeatureTable[r].nPageId)  // all ten, zeros included
        if (id == pageId) {
          found = r;
          break;
        }
    }
  }
  // A miss is stored too, which spares the table walk when the same unknown control is asked about
  // again.
  g_changed = ChangedRowCache{FeatureTable, pageId, controlId, selected, found, true};
  return found;
}

int CompareCondition(int32_t conditionIndex, const ConstraintRule* rule, const void* field, int32_t optionValue,
                     const FeatureRow* row) {
  if (!rule || !row || conditionIndex < 0 || conditionIndex >= rule->nConditionCount) return 0;
  // Checked on every call here, while the evaluations above decide it once per rule.
  if (NamesFixedSetting(*rule)) return 0;
  return CompareValue(conditionIndex, *rule, field, optionValue, *row);
}

// Operands are pushed and each operator joins the top two. "0 1 and 2 or end" with the truths 1,
// 0, 1 goes 1; 1 0; 0; 0 1; 1, so the rule holds. Malformed expressions give 0.
int32_t EvaluatePostfixExpression(const ConstraintRule* rule, const int32_t* truthArray) {
  if (!rule || !truthArray || !rule->pTokens) return 0;
  // Most rules have one condition: "c end" is the condition's truth, as the walk below finds it.
  if (rule->nTokenCount >= 2 && rule->pTokens[1] == kTokenEnd && rule->pTokens[0] >= 0 &&
      rule->pTokens[0] < rule->nConditionCount)
    return truthArray[rule->pTokens[0]];
  int32_t stack[kMaxExpressionStack];
  int depth = 0;
  for (int32_t i = 0; i < rule->nTokenCount; ++i) {
    const int32_t token = rule->pTokens[i];
    if (token == kTokenEnd) return depth > 0 ? stack[depth - 1] : 0;
    if (token == kTokenAnd || token == kTokenOr) {
      if (depth < 2) return 0;
      const int32_t b = stack[--depth], a = stack[depth - 1];
      // Truths are 0, 1 or 0x01010101. The two true forms share the lowest bit, so joining them
      // with & stays nonzero: 1 & 0x01010101 is 1.
      stack[depth - 1] = token == kTokenAnd ? (a & b) : (a | b);
      continue;
    }
    // The end and the operators were handled above, so what is left must be a condition index;
    // this also keeps the push inside the stack.
    if (token < 0 || token >= rule->nConditionCount || depth == kMaxExpressionStack) return 0;
    stack[depth++] = truthArray[token];
  }
  return 0;  // no end token
}

int EvaluateRuleConditions(HWND page, UINT controlId, int32_t ruleIndex, int32_t conditionCount,
                           int requireChangedFeature, int32_t* firstConditionRow, int32_t* truth) {
  int32_t value = 0;
  int result =
      Evaluate(page, controlId, ruleIndex, conditionCount, requireChangedFeature, false, firstConditionRow, &value);
  // truth is left untouched when the rule could not be evaluated, so callers set it beforehand or
  // test the result first.
  if (result == kRuleEvaluated && truth) *truth = value;
  return result;
}

int EvaluateRuleConditionsLeniently(HWND page, UINT controlId, int32_t ruleIndex) {
  const ConstraintRule* rules = IndexedRules();
  if (!rules || !GetRuleIndexEntry(ruleIndex)) return 0;
  int32_t value = 0;
  // A rule that cannot be evaluated counts as not holding, so it refuses nothing.
  return Evaluate(page, controlId, ruleIndex, rules[ruleIndex].nConditionCount, 0, true, nullptr, &value) ==
             kRuleEvaluated &&
         value != 0;
}

int RunRuleActions(HWND page, HWND tooltip, UINT controlId, int32_t ruleIndex, NoteMarkTableRow* noteMarkTable,
                   int32_t row, int32_t optionIndex, int32_t* evaluated, int32_t* truth, int32_t* firstConditionRow) {
  (void)tooltip;
  (void)noteMarkTable;
  const ConstraintRule* rules = IndexedRules();
  if (!rules || !GetRuleIndexEntry(ruleIndex)) return 0;
  const ConstraintRule& rule = rules[ruleIndex];
  for (int i = 0; i < rule.nActionCount; ++i) {
    switch (rule.pActions[i].nCode) {
      case kActionLock:
        // Follows the row's bLocked, not the truth of this rule, so the lock must have been
        // decided before the actions run.
        EnableFeatureControl(page, row, optionIndex, controlId);
        break;
      case kActionEvaluate:
        // Leaves at once with 0: later actions do not run, while locks already carried out stay.
        if (EvaluateRuleConditions(page, controlId, ruleIndex, rule.nConditionCount, 0, firstConditionRow, truth) !=
            kRuleEvaluated)
          return 0;
        if (evaluated) *evaluated = 1;
        break;
    }
  }
  return 1;
}

// ---- Enabling a row's controls ----

namespace {

void EnableControl(HWND page, int32_t id, BOOL enable, UINT changedControl) {
  if (id <= 0) return;
  HWND control = FindPageControl(page, id);
  if (!control) return;
  EnableIfVisible(control, enable);  // a hidden control stays hidden and disabled
  // A disabled window that keeps the focus would swallow the keyboard, so the focus moves to the
  // page when the control just changed is the one disabled. Ids are compared by their low words.
  if (!enable && (static_cast<UINT>(id) & 0xFFFF) == (changedControl & 0xFFFF)) SetFocus(page);
}

}  // namespace

// Each button of a radio feature has a row of its own with the same feature keyword and another
// option. The given row is skipped, so callers test it with RadioOptionIs first.
int32_t FindRadioRowOfOption(int32_t row, const char* option) {
  if (!FeatureTable || row < 0 || !option) return -1;
  for (int32_t r = 0; FeatureTable[r].szFeature[0]; ++r)
    if (r != row && KeywordEqualsWithin(FeatureTable[r].szFeature, FeatureTable[row].szFeature, 32) &&
        RadioOptionIs(FeatureTable[r].szOption, option))
      return r;
  return -1;
}

bool RadioOptionIs(const WCHAR* rowOption, const char* optionKeyword) {
  char keyword[33] = {};
  // The option keyword may fill 32 bytes without a terminator, while KeywordEqualsAnsi reads up to
  // the 33rd; the zeroed copy supplies it.
  std::memcpy(keyword, optionKeyword, strnlen(optionKeyword, 32));
  return KeywordEqualsAnsi(rowOption, keyword);
}

void EnableFeatureControl(HWND page, int32_t row, int32_t optionIndex, UINT controlId) {
  if (!page || !FeatureTable || row < 0) return;
  const FeatureRow& fr = FeatureTable[row];
  const BOOL enable = fr.bLocked ? FALSE : TRUE;
  if (fr.nControlKind == kControlRadio) {
    // An option code instead of an index means the feature as a whole, so the buttons of all its
    // rows are switched.
    if (IsOptionCode(optionIndex)) {
      EnableControl(page, fr.nControlId, enable, controlId);
      for (int32_t r = 0; FeatureTable[r].szFeature[0]; ++r)
        if (r != row && KeywordEqualsWithin(FeatureTable[r].szFeature, fr.szFeature, 32))
          EnableControl(page, FeatureTable[r].nControlId, enable, controlId);
    } else if (const OptionItemHead* option = GetOptionRowAt(fr.pOptionList, optionIndex)) {
      if (RadioOptionIs(fr.szOption, option->szKeyword)) {
        EnableControl(page, fr.nControlId, enable, controlId);
      } else {
        // The option's button belongs to another row, but the lock is still that of the row passed
        // in.
        int32_t other = FindRadioRowOfOption(row, option->szKeyword);
        if (other >= 0) EnableControl(page, FeatureTable[other].nControlId, enable, controlId);
      }
    }
  } else {
    EnableControl(page, fr.nControlId, enable, controlId);
  }
  // Related controls follow the row's lock even when a single radio option was addressed; the
  // first zero ends the list.
  for (int32_t id : fr.nRelatedId) {
    if (!id) break;
    EnableControl(page, id, enable, controlId);
  }
}
