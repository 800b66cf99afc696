// The constraint check entry.
#include "constraint_check.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "basics_page.h"
#include "built_in_rules.h"
#include "constraint_notes.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "feature_field_map.h"
#include "feature_table.h"
#include "host_updaters.h"
#include "lock_marks.h"
#include "message_area.h"
#include "oemdev.h"
#include "page_controls.h"
#include "printer_helpers.h"
#include "rule_changes.h"
#include "rule_evaluation.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// The evaluation state, the feature rows' field pointers, locks, marks and hint lists are process-wide:
// one check runs at a time. The lock is held through the questions a check asks; a check of another thread
// waits, one of the same thread (a page's procedure reached while a message box runs) goes on.
std::recursive_mutex& CheckLock() {
  static std::recursive_mutex lock;
  return lock;
}

LPCPROPSHEETPAGEW PageParamOf(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

// The message buffers and forced flags of a check. They are kept per thread and per nesting level (a question
// box's message loop may start a check of another page in the same thread), so a check allocates nothing
// once its level has buffers; a level whose buffers cannot be had declines the check.
struct CheckBuffers {
  WCHAR prohibition[kConstraintMessageUnits];
  WCHAR change[kConstraintMessageUnits];
  std::unique_ptr<int32_t[]> forcedFlags;
  int32_t flagRoom = 0;
};

struct CheckBufferLevels {
  std::vector<std::unique_ptr<CheckBuffers>> levels;
  size_t depth = 0;
};
thread_local CheckBufferLevels t_buffers;

// The buffers of one check: both messages empty, ruleCount forced flags 0, both built-in change lists freed
// at every exit.
class CheckScope {
 public:
  explicit CheckScope(int32_t ruleCount) : level_(t_buffers.depth++) {
    try {
      if (t_buffers.levels.size() <= level_) t_buffers.levels.resize(level_ + 1);
    } catch (const std::bad_alloc&) {
      return;
    }
    std::unique_ptr<CheckBuffers>& slot = t_buffers.levels[level_];
    if (!slot) slot.reset(new (std::nothrow) CheckBuffers);
    if (!slot) return;
    if (slot->flagRoom < ruleCount) {
      slot->forcedFlags.reset(new (std::nothrow) int32_t[static_cast<size_t>(ruleCount)]);
      slot->flagRoom = slot->forcedFlags ? ruleCount : 0;
      if (!slot->forcedFlags) return;
    }
    std::fill_n(slot->forcedFlags.get(), ruleCount, 0);
    slot->prohibition[0] = 0;
    slot->change[0] = 0;
    buffers_ = slot.get();
  }
  ~CheckScope() {
    FreeBuiltInChangeList(list1);
    FreeBuiltInChangeList(list2);
    GetConstraintCheckState().pForcedFlags = nullptr;
    --t_buffers.depth;
  }
  CheckScope(const CheckScope&) = delete;
  CheckScope& operator=(const CheckScope&) = delete;
  CheckBuffers* buffers() const { return buffers_; }
  BuiltInChange* list1 = nullptr;
  BuiltInChange* list2 = nullptr;

 private:
  size_t level_;
  CheckBuffers* buffers_ = nullptr;
};

int32_t OptionIndexOfValue(const FeatureRow& row, int32_t value) {
  int32_t i = 0;
  for (const OptionItemHead* r = GetOptionRowAt(row.pOptionList, 0); r; r = FollowingOptionRow(r), ++i)
    if (r->nValue == value) return i;
  return -1;
}

// Step 3.3: the refusal of a marked option of the changed row by a prohibition rule that holds.
int WarnProhibitionRules(HWND page, UINT controlId, int printerSheet, WCHAR* message) {
  const OEMDEV* dev = GetSheetOEMDEV(PageParamOf(page));
  const RuleKindRange range = GetRuleKindRange(kConstraintProhibit);
  const ConstraintRule* rules = IndexedRules();
  if (!rules) return 0;
  for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k) {
    const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
    if (row < 0 || !rules[k].PairB.szOption[0]) continue;
    const FeatureRow& target = FeatureTable[row];
    int32_t option = ResolveRuleOption(k, -1, &target);
    if (option == kOptionDefaultPaper || option == kOptionNoText || option == kOptionUnresolvable) continue;
    if (IsUserPaperWordCode(option)) {
      const bool paper =
          HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nPaperSizeRow) && row == SpecialFeatureRows().nPaperSizeRow;
      const bool outPaper = HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nOutPaperSizeRow) &&
                            row == SpecialFeatureRows().nOutPaperSizeRow;
      if (!dev || (!paper && !outPaper)) continue;
      option = OptionIndexOfValue(target, paper ? dev->nPaperSize : dev->nOutPaperSize);
      if (option < 0) continue;
    }
    if (WarnProhibitedChoice(page, controlId, row, option, message) == kConstraintRefused) return kConstraintRefused;
  }
  return 0;
}

void ShowRefusal(WCHAR* message) {
  ExpandNewlineEscapes(message);
  MessageBoxW(GetActiveWindow(), message, GetPoolText(kCstMessageStr, 0), MB_ICONWARNING);
}

void ClearForcedValue(int32_t SpecialFeatureRowIndexes::*which) {
  if (FeatureTable && HasSpecialFeatureRow(which)) FeatureTable[SpecialFeatureRows().*which].nForcedValue = -1;
}

bool RowControlOnPage(const PageControlLookup& controls, int32_t row) {
  return row >= 0 && controls.Has(FeatureTable[row].nControlId);
}

}  // namespace

bool IsBuiltInChangeControl(UINT controlId) {
  static const UINT kAlways[] = {1000, 1060, 1061, 1078, 1081, 1138, 1149, 1164, 1208, 1227, 1228,
                                 1230, 1610, 1779, 1833, 2189, 2190, 2266, 2583, 2585, 3168};
  static const UINT kOneEdge[] = {1020, 1023, 1025, 1040, 1046, 1296};
  const UINT control = controlId & 0xFFFF;
  for (UINT id : kAlways)
    if (id == control) return true;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc && desc->BindingEdge == 0)
    for (UINT id : kOneEdge)
      if (id == control) return true;
  return false;
}

int EvaluateConstraints(HWND page, HWND tooltip, UINT controlId, int printerSheet, int displayConstMsg, int changed) {
  // Buffers that cannot be had: nothing is checked and the caller puts its old value back.
  const int32_t ruleCount = IndexedRuleCount() > 0 ? IndexedRuleCount() : 1;
  CheckScope scope(ruleCount);
  CheckBuffers* buffers = scope.buffers();
  if (!buffers) return kConstraintDeclined;
  ConstraintCheckState& state = GetConstraintCheckState();
  state.pForcedFlags = buffers->forcedFlags.get();
  int32_t* forcedFlags = buffers->forcedFlags.get();
  const DeviceDescription* desc = LibraryDeviceDescription();
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  const OEMDEV* dev = GetSheetOEMDEV(pageParam);
  const UINT control = controlId & 0xFFFF;

  // 1-2. A new page starts with an empty queue; the password copy option of a TYPE2 copy protect is free
  // unless a rule queued it.
  if (!changed) ClearDisabledOptionQueue();
  if (desc && desc->CopyProtect == 2) {
    thread_local OptionRecordSlot passwordCopy(WSTR("CopyProtect_op"), "CP_PasswordCopy");
    if (OptionItemHead* option = passwordCopy.Find())
      if (!IsOptionQueued(option)) option->nDisabledMark = 0;
  }

  // 3. Refusals of the changed control.
  if (changed) {
    const int t = CheckProhibitionRules(page, controlId, printerSheet, buffers->prohibition, kConstraintMessageUnits);
    const int u = CheckBuiltInProhibitions(page, controlId, buffers->prohibition, kConstraintMessageUnits, 1);
    if (t && WarnProhibitionRules(page, controlId, printerSheet, buffers->prohibition) == kConstraintRefused)
      return kConstraintRefused;
    if (u) {
      ShowRefusal(buffers->prohibition);
      return kConstraintRefused;
    }
  }

  // 4. Page initialisation: the fixed settings, the built-in marks start clear.
  if (!changed) {
    ApplyFixedSettings(page);
    ResetBuiltInDisabledOptions();
  }

  // 5-7. Forced changes, asked once for the rules and the built-in changes together.
  const int e = CollectForcedChanges(page, controlId, printerSheet, forcedFlags, buffers->change,
                                     kConstraintMessageUnits, displayConstMsg, changed);
  int32_t changes1 = 0;
  const int f = IsBuiltInChangeControl(control)
                    ? CollectBuiltInChanges(page, controlId, &scope.list1, buffers->change, displayConstMsg, &changes1)
                    : 0;
  if (changed && (e || f) && !AskForcedChanges(page, buffers->change)) {
    ClearForcedValue(&SpecialFeatureRowIndexes::nStapleOpRow);
    ClearForcedValue(&SpecialFeatureRowIndexes::nHolePunchOpRow);
    if (control == 1159 && FeatureTable) {
      const int row = FindFeatureRowByKeyword(FeatureTable, WSTR("PerPageSetting"), nullptr);
      if (row >= 0)
        if (auto* first = const_cast<OptionItemHead*>(GetOptionRowAt(FeatureTable[row].pOptionList, 0)))
          first->nDisabledMark = 0;
    }
    return kConstraintDeclined;
  }

  // 8. Apply the rules' forced values, then the built-in lists (the second without a question).
  const ConstraintRule* rules = IndexedRules();
  const RuleKindRange change = GetRuleKindRange(kConstraintChange);
  if (rules && FeatureTable) {
    for (int32_t k = change.nFirst; k < change.nFirst + change.nCount; ++k) {
      const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
      if (row < 0 || forcedFlags[k] != 1) continue;
      const int32_t code = ResolveRuleOption(k, -1, &FeatureTable[row]);
      if (code == kOptionUnresolvable || IsUserPaperWordCode(code)) continue;
      ApplyForcedValue(page, row, &forcedFlags[k]);
    }
  }
  ApplyBuiltInChanges(page, controlId, scope.list1);
  int32_t changes2 = 0;
  CollectBuiltInChanges2(page, controlId, &scope.list2, &changes2);
  ApplyBuiltInChanges(page, controlId, scope.list2);

  // 9-11. Locks and marks of the change rules, the hint lists start empty, the rules' lock actions.
  ApplyLockAndMarkActions(page, controlId, printerSheet);
  ClearHintLists();
  if (rules && FeatureTable) {
    const PageControlLookup controls(page);
    for (int32_t k = change.nFirst; k < change.nFirst + change.nCount; ++k) {
      const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
      if (!RowControlOnPage(controls, row)) continue;
      const OptionItemHead* optionRow;
      const int32_t code = rules[k].PairB.szOption[0] ? ResolveIndexedOptionRow(k, *GetRuleIndexEntry(k), rules[k], -1,
                                                                                &FeatureTable[row], &optionRow)
                                                      : kOptionNoText;
      if (code == kOptionUnresolvable || IsUserPaperWordCode(code)) continue;
      int32_t truth = 0, firstRow = -1;
      RunRuleActions(page, tooltip, controlId, k, NoteMarkTable, row, code, nullptr, &truth, &firstRow);
    }
  }

  // 12. Overlays on single pages need the overlay on every page while the second side has its own.
  if (desc && desc->SoftOverlay_DlgType == 2) {
    const int mark = dev && dev->bEnable2p ? 1 : 0;
    thread_local OptionRecordSlot pages[] = {{WSTR("Ovl_Pages"), "Ovl_FirstPage"},
                                             {WSTR("Ovl_Pages"), "Ovl_EvenPage"},
                                             {WSTR("Ovl_Pages"), "Ovl_OddPage"},
                                             {WSTR("Ovl_Pages"), "Ovl_FirstPageOnly"}};
    for (OptionRecordSlot& option : pages) SetOptionDisabledMark(option, mark);
  }

  // 13-19. Marks, hints, built-in marks, fixed-setting locks, notes, note marks.
  ApplyProhibitionMarks(page, controlId, printerSheet);
  ApplyHintRules(page, tooltip, controlId);
  CheckBuiltInProhibitions(page, controlId, nullptr, 0, 0);
  LockFixedSettings(page, controlId);
  BuildRuleNotes(page, controlId, printerSheet, NoteMarkTable);
  UpdateNoteMarks(page);
  if (page) InvalidateRect(page, nullptr, FALSE);
  return kConstraintApplied;
}

int RunConstraints(HWND page, HWND tooltip, UINT controlId, int printerSheet, int displayConstMsg) {
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  HANDLE printer = GetSheetPrinterHandle(pageParam);
  if (printer == reinterpret_cast<HANDLE>(-1)) printer = nullptr;
  WCHAR name[260] = {};
  if (printer) GetPrinterName(printer, name, 260);

  SheetContext* ctx = GetSheetContext(pageParam);
  ConstraintEnvironment& env = GetConstraintCheckState().env;
  env.bAdministrator = name[0] ? CanAdministerPrinter(name) : 0;
  env.bRawOnly = printer ? IsPrinterRawOnly(printer) : 0;
  env.bVistaOrLater = IsWindowsVistaOrLater();
  env.bConnection = printer ? IsPrinterConnection(printer) : 0;
  env.bStandalone = ctx && !ctx->bHosted ? 1 : 0;
  env.bMonoDriver = IsMonoDriver(printer, name[0] ? name : nullptr) ? 1 : 0;

  const int changed = (controlId & 0xFFFF) != 0 ? 1 : 0;
  if (changed && page) InvalidateRect(page, nullptr, FALSE);
  const PageControlScope controls(page, !changed);  // a page's initialisation check learns its children again
  const int result = EvaluateConstraints(page, tooltip, controlId, printerSheet, displayConstMsg, changed);
  if (!env.bStandalone && !printerSheet) {
    ApplySettingsToHostItems(page, pageParam);
    DisableOhpInterleaveForUncollated(page, pageParam);
  }
  return result;
}

DRIVER_EXPORT int WINAPI DoConstraints(int checkOnly, HWND page, HWND tooltip, UINT controlId,
                                       int selectedDeviceOption) {
  std::lock_guard<std::recursive_mutex> hold(CheckLock());
  ConstraintCheckState& state = GetConstraintCheckState();
  state.bCustomLists = 0;
  state.nSelectedDeviceOption = selectedDeviceOption < 0 ? -1 : selectedDeviceOption;
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  SheetContext* ctx = GetSheetContext(pageParam);
  if (!ctx) return kConstraintNoContext;

  DevOption* devOption = GetSheetDevOption(pageParam);
  SheetUiState* ui = GetSheetUiState(pageParam);
  OEMDEV* dev = GetSheetOEMDEV(pageParam);
  state.bCustomLists = ui ? ui->bCustomPaperLists : 0;
  if (FeatureTable) MapFeaturesToOEMDEV(page, static_cast<int32_t>(controlId), FeatureTable, dev, devOption, ui);

  const int displayConstMsg = devOption ? devOption->DisplayConstMsg : 0;
  const int printerSheet = ctx->bHosted ? (ctx->nKind == kSheetKindPrinter ? 1 : 0) : (ctx->nKind != 0 ? 1 : 0);
  state.pFixSettings = ui && ui->FixSettings.nCount > 0 ? &ui->FixSettings : nullptr;
  if (checkOnly) return kConstraintNoContext;
  return RunConstraints(page, tooltip, controlId, printerSheet, displayConstMsg);
}
