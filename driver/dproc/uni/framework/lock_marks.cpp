// Locks, prohibition marks, hints and fixed settings.
#include "lock_marks.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "constraint_notes.h"
#include "feature_table.h"
#include "message_area.h"
#include "page_controls.h"
#include "paper_lookups.h"
#include "rule_changes.h"
#include "rule_evaluation.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// Reads the page's PROPSHEETPAGEW pointer from its DWLP_USER slot, so it holds only for dialogs
// that keep it there. A null window gives null, which callers pass on to the sheet lookups.
LPCPROPSHEETPAGEW PageParamOf(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

// The process-wide queue, in the order options were queued (a check asks whether an option is queued for
// every mark it clears: the few entries are kept side by side).
class DisabledOptionQueue {
 public:
  bool Contains(const OptionItemHead* option) const {
    for (const OptionItemHead* o : options_)
      if (o == option) return true;
    return false;
  }
  // An option already queued counts as success and is not added twice. False comes only when the
  // vector cannot grow, and the queue then stays as it was.
  bool Add(OptionItemHead* option) {
    if (Contains(option)) return true;
    try {
      options_.push_back(option);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Forgets the entries only: the nDisabledMark of the options that were queued keeps its value.
  void Clear() { options_.clear(); }
  int Length() const { return static_cast<int>(options_.size()); }

 private:
  // Bare pointers into option lists, not owned. They are compared by address and not followed
  // here.
  std::vector<OptionItemHead*> options_;
};

// Made at its first use, not when the image starts: a program that links this code and never queues an option
// (the host tool) has nothing of it to destroy at exit.
DisabledOptionQueue& Queue() {
  static DisabledOptionQueue queue;
  return queue;
}

// Testing FeatureTable builds a waiting table, so this call can be its first reader. A negative
// row, as a rule without a target gives, answers false.
bool RowControlOnPage(const PageControlLookup& controls, int32_t row) {
  return FeatureTable && row >= 0 && controls.Has(FeatureTable[row].nControlId);
}

// The conditions a change rule is evaluated over: all, or all but the last when its target names an option.
int32_t ChangeRuleConditionCount(const ConstraintRule& rule) {
  // Example: three conditions with an option in PairA give 2, the same rule without that option
  // gives 3, and a count of 0 stays 0.
  int32_t n = rule.nConditionCount;
  if (rule.PairA.szOption[0] && n > 0) --n;
  return n;
}

// The option row of a row's list at an index (null outside it).
OptionItemHead* OptionRowAt(const FeatureRow& row, int32_t index) {
  // The cast drops const because callers write nDisabledMark into the row.
  return const_cast<OptionItemHead*>(GetOptionRowAt(row.pOptionList, index));
}

// The numbers are the classes that ClassifyUserPaperSize results are compared with, so both must
// stay in step. 0 stands for any code that is not one of the three words.
int ClassOfWord(int32_t code) {
  switch (code) {
    case kOptionUserPaper:
      return 1;
    case kOptionUserLongLengthPaper:
      return 2;
    case kOptionUserLargePaper:
      return 3;
    default:
      return 0;
  }
}

// The walk ends at count or at the first row whose nSize is not kPaperOptionRowSize, whichever
// comes first, so a count that is too high does not carry it past the valid rows.
const PaperOptionRow* FindSheetPaper(const PaperOptionRow* list, int32_t count, int32_t id) {
  if (!list) return nullptr;
  for (int32_t i = 0; i < count && list[i].nSize == kPaperOptionRowSize; ++i)
    if (list[i].nId == id) return &list[i];
  return nullptr;
}

// The built-in rows cleared at page initialisation, found once per process.
struct BuiltInRows {
  // Kept apart from the pointers because a lookup may give null: an option the device lacks is
  // then not searched for again on every call.
  bool found = false;
  OptionItemHead* rows[4] = {};
};
BuiltInRows g_builtIn;

// The feature keyword of a fixed-settings entry (ANSI, 32 bytes, terminated or not) as UTF-16.
void FixedFeatureKeyword(const char (&feature)[32], WCHAR (&out)[33]) {
  // The 33rd element leaves room for a terminator when all 32 bytes of the field are used. strnlen
  // keeps the copy inside the field.
  char ansi[33] = {};
  std::memcpy(ansi, feature, strnlen(feature, 32));
  std::memset(out, 0, sizeof(out));
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, out, 33);
  out[32] = 0;
}

// The option code of a fixed-settings entry for a row: 0xFFFD for an empty option, else the resolved option.
int32_t FixedOptionCode(const char (&option)[32], const FeatureRow& row) {
  char ansi[33] = {};
  std::memcpy(ansi, option, strnlen(option, 32));
  // An empty option must be answered before the resolution: the setting then names the feature as
  // a whole and no option of its list.
  if (!ansi[0]) return kOptionNoText;
  WCHAR wide[33] = {};
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 33);
  wide[32] = 0;
  return ResolveOptionKeyword(wide, &row);
}

// Calls f(row, code) for each table row that a fixed setting names and whose option resolves.
// Reading FeatureTable here builds it when it waits.
template <typename F>
void ForEachFixedSettingRow(F&& f) {
  const DDFixSettingList* list = GetConstraintCheckState().pFixSettings;
  if (!list || !FeatureTable) return;
  // The count is held to 0..4 before it indexes Entries: -1 gives 0 and 9 gives 4.
  const int32_t count = list->nCount < 0 ? 0 : (list->nCount > 4 ? 4 : list->nCount);
  for (int32_t e = 0; e < count; ++e) {
    WCHAR feature[33];
    FixedFeatureKeyword(list->Entries[e].szKeyword, feature);
    if (!feature[0]) continue;
    // The walk goes on after a match, since several rows may carry the same keyword. Each resolves
    // the option against its own list, so one may be skipped while another is used.
    for (int32_t r = 0; FeatureTable[r].szFeature[0]; ++r) {
      if (!FeatureKeywordEqualsW(FeatureTable[r].szFeature, feature)) continue;
      const int32_t code = FixedOptionCode(list->Entries[e].szValue, FeatureTable[r]);
      if (code == kOptionUnresolvable) continue;
      f(r, code);
    }
  }
}

}  // namespace

// ---- Queue ----

int IsOptionQueued(const OptionItemHead* option) { return option && Queue().Contains(option) ? 1 : 0; }
// Answers 1 for an option that was queued before as well, and 0 for null or when memory runs out.
int QueueDisabledOption(OptionItemHead* option) { return option && Queue().Add(option) ? 1 : 0; }
void ClearDisabledOptionQueue() { Queue().Clear(); }
int DisabledOptionQueueLength() { return Queue().Length(); }

// ---- Locks and note marks ----

void ApplyLockAndMarkActions(HWND page, UINT controlId, int printerSheet) {
  // The page's marks are blanked before any early return, so without rules or a table the page
  // ends up with no mark shown.
  ForEachMarkOnPage(page, [](NoteMarkTableRow& mark) {
    mark.bShown = 0;
    mark.nTextFlags = 0;
    mark.szText[0] = 0;
  });
  const ConstraintRule* rules = IndexedRules();
  if (!rules || !FeatureTable) return;
  const RuleKindRange change = GetRuleKindRange(kConstraintChange);
  const RuleKindRange passive = GetRuleKindRange(kConstraintPassive);
  struct Touched {
    int32_t row;
    int32_t lock;
    int32_t mark;
  };
  // One entry per target row at most (each rule has one): on the stack for the usual few dozen rules.
  const size_t room = static_cast<size_t>(change.nCount) + static_cast<size_t>(passive.nCount) + 1;
  // Example: 40 change and 20 passive rules need 61 entries and stay on the stack; 50 and 20 need
  // 71 and go to the heap.
  Touched onStack[64];
  std::vector<Touched> onHeap;
  Touched* touched = onStack;
  if (room > std::size(onStack)) {
    try {
      onHeap.resize(room);
    } catch (const std::bad_alloc&) {
      return;  // locks stay as they were
    }
    touched = onHeap.data();
  }
  size_t used = 0;
  const ConstraintCheckState& check = GetConstraintCheckState();
  // Stays null when no installed option has the selected index. Every change rule is then passed
  // over below, and the rows they target end unlocked.
  const DeviceOptionItem* selectedOption = nullptr;
  if (check.nSelectedDeviceOption >= 0)
    for (const DeviceOptionItem* i = DeviceOptionList(); i && i->szKeyword[0]; ++i)
      if (i->nIndex == check.nSelectedDeviceOption) selectedOption = i;

  const PageControlLookup controls(page);
  constexpr uint32_t kLockOrNote = RuleActionBit(kActionLock) | RuleActionBit(kActionNoteMark);
  for (const RuleKindRange& range : {change, passive}) {
    for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k) {
      const RuleIndexEntry* indexed = GetRuleIndexEntry(k);
      // The action bits in the index spare the target lookup and evaluation for rules that neither
      // lock nor show a note mark.
      if (!indexed || !(indexed->nActionBits & kLockOrNote)) continue;
      const ConstraintRule& rule = rules[k];
      for (int a = 0; a < rule.nActionCount; ++a) {
        const int32_t code = rule.pActions[a].nCode;
        if (code != kActionLock && code != kActionNoteMark) continue;
        const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
        // Rows whose control is not on this page are left out altogether, so their bLocked keeps
        // its value.
        if (row < 0 || !RowControlOnPage(controls, row)) continue;
        Touched* entry = nullptr;
        for (size_t t = 0; t < used; ++t)
          if (touched[t].row == row) entry = &touched[t];
        // The entry is made before the conditions are evaluated, with lock and mark at 0. That is
        // how a lock goes away: a row whose rules are all false is still written below, with 0.
        if (!entry) {
          if (used == room) continue;  // cannot be: one entry per rule
          entry = &touched[used++];
          *entry = Touched{row, 0, 0};
        }
        // A passive rule only enters its row. It can therefore clear a lock or mark that no change
        // rule sets, but it never sets one.
        if (range.nKind == kConstraintPassive) continue;
        int32_t truth = 0;
        if (EvaluateRuleConditions(page, controlId, k, ChangeRuleConditionCount(rule), 0, nullptr, &truth) !=
                kRuleEvaluated ||
            !truth)
          continue;
        // While a device option is selected, only rules whose PairA feature is that option's
        // keyword may lock or mark. The 33-byte copy ends the keyword even when it fills its 32
        // bytes.
        if (check.nSelectedDeviceOption >= 0) {
          char keyword[33] = {};
          if (selectedOption) std::memcpy(keyword, selectedOption->szKeyword, 32);
          if (!selectedOption || !FeatureKeywordEquals(rule.PairA.szFeature, keyword)) continue;
        }
        // Values are only raised here, so one true rule is enough and a later false rule for the
        // same row does not undo it.
        if (code == kActionLock)
          entry->lock = 1;
        else
          entry->mark = 1;
      }
    }
  }
  // Rows and marks are written once, after all rules have been gathered, so the order of the rules
  // does not change the result.
  for (size_t i = 0; i < used; ++i) {
    const Touched& t = touched[i];
    FeatureTable[t.row].bLocked = t.lock;
    const int32_t markId = FeatureTable[t.row].nNoteMarkId;
    if (markId == 0) continue;
    int32_t count = 0;
    const int32_t* markRows = NoteMarkRowsOfId(markId, &count);
    for (int32_t i = 0; i < count; ++i) NoteMarkTable[markRows[i]].bShown = t.mark;
  }
}

// ---- Prohibition marks ----

void ApplyProhibitionMarks(HWND page, UINT controlId, int printerSheet) {
  const ConstraintRule* rules = IndexedRules();
  if (!rules || !FeatureTable) return;
  const RuleKindRange range = GetRuleKindRange(kConstraintProhibit);
  if (range.nCount <= 0) return;
  struct Entry {
    int32_t row = -1;
    int32_t option = -1;
    int32_t truth = 0;
  };
  // One entry per rule at most: on the stack for the usual few dozen rules.
  Entry onStack[64];
  std::unique_ptr<Entry[]> onHeap;
  Entry* entries = onStack;
  if (static_cast<size_t>(range.nCount) > std::size(onStack)) {
    // The entries start with row -1, which the search below takes as a free slot.
    onHeap.reset(new (std::nothrow) Entry[static_cast<size_t>(range.nCount)]);
    if (!onHeap) return;
    entries = onHeap.get();
  }
  bool notesEmptied = false;
  for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k) {
    const ConstraintRule& rule = rules[k];
    const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
    if (row < 0) continue;
    // The notes are emptied once, at the first rule with a target row. When no rule has one, the
    // earlier list stays.
    if (!notesEmptied) {
      FreeOptionNoteList();
      notesEmptied = true;
    }
    FeatureRow& target = FeatureTable[row];
    const OptionItemHead* optionRow = nullptr;  // the row an option index names, found by the resolution
    const void* const optionList = target.pOptionList;
    const int32_t code = rule.PairB.szOption[0]
                             ? ResolveIndexedOptionRow(k, *GetRuleIndexEntry(k), rule, -1, &target, &optionRow)
                             : kOptionNoText;
    if (code == kOptionUnresolvable) continue;
    int32_t truth = 0;
    if (EvaluateRuleConditions(page, controlId, k, rule.nConditionCount, 0, nullptr, &truth) != kRuleEvaluated)
      continue;
    // Rules with the same row and option share one entry, whose truth stays set once a rule was
    // true. Example: rule A is true and rule B false for one option; B finds A's entry and writes
    // the mark as 1 again instead of clearing it.
    Entry* entry = nullptr;
    for (int32_t i = 0; i < range.nCount && !entry; ++i)
      if (entries[i].row == row && entries[i].option == code) entry = &entries[i];
    for (int32_t i = 0; i < range.nCount && !entry; ++i)
      if (entries[i].row == -1) {
        entry = &entries[i];
        entry->row = row;
        entry->option = code;
      }
    // Each rule takes at most one slot and there are as many slots as rules, so a free one is
    // always left.
    if (!entry) continue;
    if (truth) entry->truth = truth;
    if (IsUserPaperWordCode(code)) {
      MarkUserPaperOptions(page, row, code, entry->truth);
      continue;
    }
    // These codes are not indexes into the option list, so there is no single row to mark.
    if (code == kOptionDefaultPaper || code == kOptionNoText || IsOptionCode(code)) continue;
    // The resolution's row, unless the evaluation resolved the rule again against another list of the row.
    OptionItemHead* option = const_cast<OptionItemHead*>(optionRow);
    if (!option || target.pOptionList != optionList) option = OptionRowAt(target, code);
    if (!option) continue;
    option->nDisabledMark = entry->truth != 0 ? 1 : 0;
    // The option is queued with a mark of 0 too: queued means that a prohibition rule has decided
    // its mark, and MarkOption then no longer clears it. User paper options marked above are not
    // queued here.
    QueueDisabledOption(option);
  }
}

// Sets or clears the mark on every option whose size falls in the class of the paper word; options
// of other classes keep theirs. Rows other than PaperSize and OutPaperSize are left alone.
void MarkUserPaperOptions(HWND page, int32_t row, int32_t paperWordCode, int mark) {
  if (!FeatureTable || row < 0) return;
  FeatureRow& target = FeatureTable[row];
  const bool input = FeatureKeywordEquals(target.szFeature, "PaperSize");
  const bool output = FeatureKeywordEquals(target.szFeature, "OutPaperSize");
  if (!input && !output) return;
  const int wordClass = ClassOfWord(paperWordCode);
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  const OEMDEV* dev = GetSheetOEMDEV(pageParam);
  const SheetUiState* ui = GetSheetUiState(pageParam);
  const DeviceDescription* desc = LibraryDeviceDescription();
  for (auto* option = static_cast<OptionItemHead*>(target.pOptionList); option && !IsOptionListEnd(option);
       option = const_cast<OptionItemHead*>(NextOptionRow(option))) {
    const int32_t id = option->nValue;
    int cls = 0;
    // 256 is the user-defined size, whose measures are in the OEMDEV, kept separately for input
    // and output paper. Without an OEMDEV the option keeps its mark.
    if (id == 256) {
      if (!dev) continue;
      const auto& size = output ? dev->sizOutUserDefPaperMM : dev->sizInUserDefPaperMM;
      cls = ClassifyUserPaperSize(desc, size.cx, size.cy);
    } else if (IsNamedCustomPaperOrForm(id)) {
      // Named papers get their measures from the sheet's own lists. One that is not found there
      // has class 0, which matches none of the three paper words.
      const PaperOptionRow* paper = !ui || !ui->bCustomPaperLists ? nullptr
                                    : output ? FindSheetPaper(ui->pCustomOutPaperList, ui->nCustomOutPaperCount, id)
                                             : FindSheetPaper(ui->pCustomPaperList, ui->nCustomPaperCount, id);
      cls = paper ? ClassifyUserPaperSize(desc, paper->nWidth, paper->nLength) : 0;
    } else {
      continue;
    }
    if (cls == wordClass) option->nDisabledMark = mark ? 1 : 0;
  }
}

// ---- Hints ----

void ApplyHintRules(HWND page, HWND tooltip, UINT controlId) {
  const ConstraintRule* rules = IndexedRules();
  if (!rules || !FeatureTable) return;
  const RuleKindRange range = GetRuleKindRange(kConstraintHint);
  for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k) {
    int32_t evaluated = 0, truth = 0, firstRow = -1;
    // The rule is run first, since that run gives its truth and first row. Only a rule that was
    // evaluated, is true and has a row leaves hints.
    if (RunRuleActions(page, tooltip, controlId, k, NoteMarkTable, 0, 0, &evaluated, &truth, &firstRow) != 1) continue;
    if (!evaluated || !truth || firstRow < 0) continue;
    const ConstraintRule& rule = rules[k];
    // Page ids fill the slots from the front and 0 ends them. Example: two pages and two
    // kActionEvaluate actions make four AddHintSlot calls.
    for (int32_t pageId : FeatureTable[firstRow].nPageId) {
      if (pageId == 0) break;
      for (int a = 0; a < rule.nActionCount; ++a)
        if (rule.pActions[a].nCode == kActionEvaluate) AddHintSlot(pageId, rule.pActions[a].nArgument);
    }
  }
}

// ---- Fixed settings ----

void LockFixedSettings(HWND page, UINT controlId) {
  // A later ApplyLockAndMarkActions writes bLocked again for the rows its rules target, so these
  // locks have to be set after it to last.
  ForEachFixedSettingRow([&](int32_t row, int32_t code) {
    FeatureTable[row].bLocked = 1;
    EnableFeatureControl(page, row, code, controlId);
  });
}

void ApplyFixedSettings(HWND page) {
  ForEachFixedSettingRow([&](int32_t row, int32_t code) {
    FeatureRow& r = FeatureTable[row];
    const int32_t value = GetOptionValue(&r, code);
    // Skipped when the option stands for no single value, the row has no list, or the sheet has no
    // field for the feature.
    if (value == kOptionNoSingleValue || value == kOptionNoList || !r.pValue) return;
    // A field that already holds the fixed value is left alone, so nothing is forced and the page
    // is not touched.
    if (value == ReadFeatureValue(r.pValue, &r)) return;
    // The value must be in the row before the call, because ApplyForcedValue is given only the row
    // index.
    r.nForcedValue = value;
    int32_t flag = 1;
    ApplyForcedValue(page, row, &flag);
  });
}

// The first call looks up all four options and later calls use the kept pointers. An index outside
// 0..3, or an option that is not there, gives null.
OptionItemHead* BuiltInMarkedOption(int which) {
  if (!g_builtIn.found) {
    g_builtIn.rows[0] = FindOptionRecord(WSTR("DoubleSides"), "Booklet");
    g_builtIn.rows[1] = FindOptionRecord(WSTR("Nup_op"), "2x2");
    g_builtIn.rows[2] = FindOptionRecord(WSTR("Nup_op"), "3x3");
    g_builtIn.rows[3] = FindOptionRecord(WSTR("Nup_op"), "4x4");
    g_builtIn.found = true;
  }
  return which >= 0 && which < 4 ? g_builtIn.rows[which] : nullptr;
}

// Clears the marks without asking the queue, unlike MarkOption, so a mark set by a prohibition
// rule goes as well.
void ResetBuiltInDisabledOptions() {
  for (int i = 0; i < 4; ++i)
    if (OptionItemHead* row = BuiltInMarkedOption(i)) row->nDisabledMark = 0;
}

// The kept pointers lead into option lists, so they must be dropped when those lists are freed or
// replaced. The next BuiltInMarkedOption searches again.
void ForgetBuiltInDisabledOptions() { g_builtIn = BuiltInRows{}; }

namespace {

// Answers 1 only when an existing option was marked; clearing and a missing option both give 0. A
// queued option keeps its mark when asked to clear it, so a built-in rule does not undo a
// prohibition rule.
int MarkOption(OptionItemHead* option, int mark) {
  if (!option) return 0;
  if (mark) {
    option->nDisabledMark = 1;
    return 1;
  }
  if (!IsOptionQueued(option)) option->nDisabledMark = 0;
  return 0;
}

}  // namespace

int SetOptionDisabledMark(const WCHAR* featureKeyword, const char* optionKeyword, int mark) {
  return MarkOption(FindOptionRecord(featureKeyword, optionKeyword), mark);
}

// Follows the same rule as the keyword form, with the option found through the caller's slot.
int SetOptionDisabledMark(OptionRecordSlot& option, int mark) { return MarkOption(option.Find(), mark); }

int IsLargeUserPaper(LPCPROPSHEETPAGEW pageParam, const OEMDEV* oemdev) {
  (void)pageParam;
  if (!oemdev) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // The paper code chooses the size to classify. Example: 0x1005 has bit 0x1000 and uses
  // sizServerPaper, while 256 (0x100) lacks it and uses sizInUserDefPaperMM. Codes from
  // kOptionUserLargePaper up are kept out even with the bit set, and other papers answer 0. Class
  // 3 is the one ClassOfWord gives for kOptionUserLargePaper.
  const int32_t paper = oemdev->nPaperSize;
  if (paper > 0 && (paper & 0x1000) && paper < kOptionUserLargePaper)
    return ClassifyUserPaperSize(desc, oemdev->sizServerPaper.cx, oemdev->sizServerPaper.cy) == 3 ? 1 : 0;
  if (paper == 256)
    return ClassifyUserPaperSize(desc, oemdev->sizInUserDefPaperMM.cx, oemdev->sizInUserDefPaperMM.cy) == 3 ? 1 : 0;
  return 0;
}
