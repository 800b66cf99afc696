// Forced changes, refusals and messages of the constraint rules.
#include "rule_changes.h"

#include <cstring>
#include <memory>
#include <new>

#include "disp_strings.h"
#include "page_controls.h"
#include "shared_utils.h"
#include "sheet_context.h"

// Tests a changed control against the prohibition rules, gathers the values that change rules
// force, and writes those values into the settings and the controls that show them. The conditions
// are judged by the evaluation functions; here their outcome becomes message lines in the caller's
// buffer and forced values in FeatureTable. CollectForcedChanges leaves a value in nForcedValue of
// the target row, and ApplyForcedValue later stores it and puts -1 back, so collecting has to come
// before applying. Message text keeps its "\n" escapes until the warning or the question is shown.
// PaperSettingSaved stands in for the page's media type while some rules are evaluated on the
// Paper Setting dialog.
PaperSettingDialogSaved PaperSettingSaved = {};

namespace {

WCHAR AsciiLower(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c + 32) : c; }

// The length is taken from the field, and the last test rejects a keyword that goes on: field
// "PaperSize" against keyword "PaperSizeX" agrees for nine units and then finds the X.
bool FeatureIs(const WCHAR* field, const WCHAR* keyword) {
  const size_t n = RuleKeywordLength(field);
  for (size_t i = 0; i < n; ++i)
    if (AsciiLower(field[i]) != AsciiLower(keyword[i])) return false;
  return keyword[n] == 0;
}

LPCPROPSHEETPAGEW PageParam(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

// The slots already added to one message in this check (one per rule at most).
class CollectedSlots {
 public:
  // Room for one slot per rule: in the object for the usual few dozen rules, else on the heap.
  explicit CollectedSlots(int32_t capacity) : capacity_(capacity > 0 ? capacity : 1) {
    // A failed allocation gives null instead of an exception; ok() then answers false and the
    // check is given up.
    if (capacity_ > kInline) heap_.reset(new (std::nothrow) int32_t[static_cast<size_t>(capacity_)]);
    // slots_ may point into the object itself, so an instance has to stay where it was built.
    slots_ = capacity_ > kInline ? heap_.get() : inline_;
  }
  bool ok() const { return slots_ != nullptr; }
  bool Has(int32_t slot) const {
    for (int32_t i = 0; i < count_; ++i)
      if (slots_[i] == slot) return true;
    return false;
  }
  void Add(int32_t slot) {
    // The bound keeps the write inside slots_; a slot that finds no room is not remembered.
    if (count_ < capacity_) slots_[count_++] = slot;
  }

 private:
  static constexpr int32_t kInline = 64;
  // Left uninitialised on purpose of speed is not assumed here: entries below count_ are the ones
  // Has reads, and Add has written those.
  int32_t inline_[kInline];
  std::unique_ptr<int32_t[]> heap_;
  int32_t* slots_;
  int32_t capacity_;
  int32_t count_ = 0;
};

// Adds slot's line to the message once per check: the first line of a message is headed by slot 1.
void AddMessageLine(MessagePoolId pool, int32_t slot, WCHAR* message, int capacity, CollectedSlots& collected) {
  if (collected.Has(slot)) return;
  WCHAR line[kConstraintMessageLineUnits] = {};
  // An empty message means no line was added yet, so the heading goes in front. Its escapes are
  // expanded here; those of the slot text stay until the whole message is shown, and a second
  // expansion of the heading finds nothing left to change.
  if (message[0] == 0) {
    AppendMessageLine(line, kConstraintMessageLineUnits, GetPoolText(pool, 1));
    ExpandNewlineEscapes(line);
  }
  // The slot follows the heading directly, not as a line of its own.
  size_t used = wcsnlen(line, kConstraintMessageLineUnits);
  const WCHAR* text = GetPoolText(pool, slot);
  // used stops at 640 at most, which leaves the last of the 641 units for the terminator; longer
  // text is cut.
  for (size_t i = 0; text[i] && used + 1 < kConstraintMessageLineUnits; ++i) line[used++] = text[i];
  line[used] = 0;
  AppendMessageLine(message, capacity, line);
  collected.Add(slot);
}

int32_t RuleCountForSlots() {
  int32_t n = IndexedRuleCount();
  return n > 0 ? n : 1;
}

// Selects the combo or list item whose item data (an option row) has the value; the last match stays
// selected. False when no item has it.
bool SelectItemByValue(HWND control, bool combo, int32_t value, bool lastMatch) {
  const UINT getCount = combo ? CB_GETCOUNT : LB_GETCOUNT;
  const UINT getData = combo ? CB_GETITEMDATA : LB_GETITEMDATA;
  const UINT setSel = combo ? CB_SETCURSEL : LB_SETCURSEL;
  // A control that fails the count answers -1, so the loop does not run and the result is false.
  const LRESULT count = SendMessageW(control, getCount, 0, 0);
  bool found = false;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT data = SendMessageW(control, getData, static_cast<WPARAM>(i), 0);
    // Zero is an item without data and -1 is the control's error answer; neither may be followed
    // as a pointer below.
    if (data == 0 || data == -1) continue;
    if (reinterpret_cast<const OptionItemHead*>(data)->nValue != value) continue;
    // Selecting by message sends the parent no selection-change notification, unlike a choice made
    // by the user.
    SendMessageW(control, setSel, static_cast<WPARAM>(i), 0);
    found = true;
    if (!lastMatch) break;
  }
  return found;
}

// Options of a shown-value list (DoubleSides): the row says which combo entry shows it.
struct ShownTail {
  int32_t bShown;
  int32_t nShownValue;
};
constexpr int32_t kShownTailOffset = 144;

// Rows are tried until the list ends. A row that is too short or not shown does not end the
// search, so a later row with the same value can still answer.
bool ShownValueOf(const void* list, int32_t value, int32_t* shown) {
  for (int32_t i = 0;; ++i) {
    const OptionItemHead* r = GetOptionRowAt(list, i);
    if (!r) return false;
    // The row must be at least 144 + 8 = 152 bytes long before the tail is read from it.
    if (r->nValue != value || r->nSize < kShownTailOffset + static_cast<int32_t>(sizeof(ShownTail))) continue;
    ShownTail tail;
    std::memcpy(&tail, reinterpret_cast<const BYTE*>(r) + kShownTailOffset, sizeof(tail));
    if (!tail.bShown) continue;
    *shown = tail.nShownValue;
    return true;
  }
}

// StoreFeatureValue takes the width from a row, so a zeroed one carrying just the width code is
// made up for it.
void StoreByWidthCode(void* field, int32_t widthCode, int32_t value) {
  FeatureRow row{};
  row.nWidthCode = widthCode;
  StoreFeatureValue(&row, field, value);
}

// The input or output paper decides for a row: the OutPaperSize row reads the output paper.
int32_t ForbiddenUserPaper(HWND page, const FeatureRow& target, int32_t wordCode) {
  // When the current paper is of the class the word names, the current paper itself is returned,
  // so the caller's comparison matches. Otherwise the answer is an option code, which the caller
  // passes over.
  const LPCPROPSHEETPAGEW pageParam = PageParam(page);
  const OEMDEV* oemdev = pageParam ? GetSheetOEMDEV(pageParam) : nullptr;
  if (!oemdev) return kOptionNoSingleValue;
  const bool output = FeatureIs(target.szFeature, WSTR("OutPaperSize"));
  const int cls = ClassifyCurrentPaper(pageParam, LibraryDeviceDescription(), oemdev, output, nullptr);
  // Any word other than the first two counts as class 3, so the caller must have tested
  // IsUserPaperWordCode before.
  const int wanted = wordCode == kOptionUserPaper ? 1 : wordCode == kOptionUserLongLengthPaper ? 2 : 3;
  return cls == wanted ? (output ? oemdev->nOutPaperSize : oemdev->nPaperSize) : kOptionNoSingleValue;
}

}  // namespace

// ---- Message texts ----

void AppendMessageLine(WCHAR* buffer, int capacity, const WCHAR* text) {
  if (!buffer || capacity <= 0) return;
  size_t len = wcsnlen(buffer, static_cast<size_t>(capacity));
  // A buffer without a terminator is taken as full: nothing is added and its last unit becomes the
  // terminator.
  if (len >= static_cast<size_t>(capacity)) len = static_cast<size_t>(capacity) - 1;
  // Units that do not fit are dropped. With capacity 8 and "abc" in the buffer, adding "xyz" puts
  // CR LF at 3 and 4, x and y at 5 and 6 and the terminator at 7; z is lost.
  auto put = [&](WCHAR c) {
    if (len + 1 < static_cast<size_t>(capacity)) buffer[len++] = c;
  };
  if (len > 0) {
    put('\r');
    put('\n');
  }
  for (size_t i = 0; text && text[i]; ++i) put(text[i]);
  buffer[len] = 0;
}

void ExpandNewlineEscapes(WCHAR* text) {
  if (!text) return;
  // Two units replace two, so the length stays the same and no capacity is needed. Reading text[i
  // + 1] is within the string, being the terminator at worst.
  for (size_t i = 0; text[i]; ++i)
    if (text[i] == '\\' && text[i + 1] == 'n') {
      text[i] = ' ';
      text[i + 1] = '\n';
      ++i;
    }
}

// Two different user papers count as the same choice here, for instance 256 and a named custom
// paper. The row is not checked against the table's end, so it must come from a lookup.
int IsUserPaperPair(int32_t row, int32_t value1, int32_t value2) {
  if (!FeatureTable || row < 0) return 0;
  const WCHAR* feature = FeatureTable[row].szFeature;
  if (!FeatureIs(feature, WSTR("PaperSize")) && !FeatureIs(feature, WSTR("OutPaperSize"))) return 0;
  return IsUserPaperId(value1) && IsUserPaperId(value2) ? 1 : 0;
}

// ---- Refusals ----

int CheckProhibitionRules(HWND page, UINT controlId, int printerSheet, WCHAR* message, int capacity) {
  // Without a buffer for the message nothing is tested, so 0 then does not say that no rule holds.
  if ((controlId & 0xFFFF) == kPerPageListControl || !message || capacity <= 0 || !FeatureTable) return 0;
  const int32_t changed = FindChangedFeatureRow(page, controlId);
  if (changed == 0xFFFF) return 0;
  CollectedSlots collected(RuleCountForSlots());
  if (!collected.ok()) return 0;
  const ConstraintRule* rules = IndexedRules();
  int32_t count = 0;
  const int32_t* candidates = RulesOfKindForTarget(kConstraintProhibit, changed, &count);
  int result = 0;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t k = candidates[c];
    // The candidate list was fetched without printerSheet, on which the target row depends, so the
    // row is confirmed for each rule.
    if (GetRuleTargetRow(FeatureTable, printerSheet, k) != changed) continue;
    const ConstraintRule& rule = rules[k];
    int holds = -1;  // evaluated once, at its first message action
    for (int a = 0; a < rule.nActionCount; ++a) {
      if (rule.pActions[a].nCode != kActionProhibitMessage) continue;
      if (holds < 0) holds = EvaluateRuleConditionsLeniently(page, controlId, k);
      if (!holds) break;
      // Set as soon as the rule holds, before any line is added: the result can be 1 while the
      // message is still empty.
      result = 1;
      const FeatureRow& target = FeatureTable[changed];
      if (!target.pValue) continue;
      const int32_t code = ResolveRuleOption(k, -1, &target);
      if (code == kOptionUnresolvable) continue;
      const int32_t current = ReadFeatureValue(target.pValue, &target);
      const int32_t forbidden =
          IsUserPaperWordCode(code) ? ForbiddenUserPaper(page, target, code) : GetOptionValue(&target, code);
      // No single value (a user paper of another class, no option) forbids nothing to name.
      if (IsOptionCode(forbidden)) continue;
      if (current == forbidden || IsUserPaperPair(changed, current, forbidden))
        AddMessageLine(kCstMessageStr, rule.pActions[a].nArgument, message, capacity, collected);
    }
  }
  return result;
}

int WarnProhibitedChoice(HWND page, UINT controlId, int32_t row, int32_t optionIndex, WCHAR* message) {
  if (!FeatureTable || row < 0) return 0;
  const FeatureRow& fr = FeatureTable[row];
  const OptionItemHead* option = GetOptionRowAt(fr.pOptionList, optionIndex);
  // The refusal rests on nDisabledMark, so the options must have been marked before this call.
  if (!option || !option->nDisabledMark) return 0;
  const int32_t changed = FindChangedFeatureRow(page, controlId);
  if (changed == 0xFFFF) return 0xFFFF;
  if (changed != row) return 0;
  const int32_t value = GetOptionValue(&fr, optionIndex);
  const int32_t current = ReadFeatureValue(fr.pValue, &fr);
  // The field is expected to hold the new choice already; an option that is marked but not current
  // is no reason to refuse.
  if (value != current && !IsUserPaperPair(row, value, current)) return 0;
  ExpandNewlineEscapes(message);
  // The box runs its own message loop, so other checks may run before it returns. Slot 0 of the
  // pool is the title.
  MessageBoxW(GetActiveWindow(), message ? message : WSTR(""), GetPoolText(kCstMessageStr, 0), MB_ICONWARNING);
  return kConstraintRefused;
}

// ---- Forced changes ----

int CollectForcedChanges(HWND page, UINT controlId, int printerSheet, int32_t* forcedFlags, WCHAR* changeMessage,
                         int capacity, int displayConstMsg, int changed) {
  if (!FeatureTable || !IndexedRules()) return 0;
  CollectedSlots collected(RuleCountForSlots());
  if (!collected.ok()) return 0;
  const ConstraintRule* rules = IndexedRules();
  const UINT control = controlId & 0xFFFF;
  const bool paperSetting = page && FindPageControl(page, kPaperSettingMediaList);
  if (paperSetting && changed && control == kPaperSettingInputTray) return 0;  // a tray change forces nothing

  const LPCPROPSHEETPAGEW pageParam = PageParam(page);
  const OEMDEV* oemdev = pageParam ? GetSheetOEMDEV(pageParam) : nullptr;
  // The media type's field, read in place of the page's only on the Paper Setting dialog.
  const int32_t mediaRow = paperSetting ? FindFeatureRowByKeyword(FeatureTable, WSTR("MediaType"), nullptr) : -1;
  // Null when the table has no media type row; the exchange below is then left out.
  void* mediaField = mediaRow >= 0 ? FeatureTable[mediaRow].pValue : nullptr;

  // After a change only rules with a condition on the changed feature can hold: the others are passed over
  // without an evaluation (it would find the feature not among their conditions).
  FoldedKeyword changedFeature{};
  if (changed) {
    const int32_t changedRow = FindChangedFeatureRow(page, controlId);
    if (changedRow == 0xFFFF) return 0;  // no rule can be evaluated
    changedFeature = FoldKeyword(FeatureTable[changedRow].szFeature);
  }

  int collectedAny = 0;
  const RuleKindRange range = GetRuleKindRange(kConstraintChange);
  // Settings are not changed by the loop, so one rule's forced value cannot make another rule hold
  // in the same pass. When several rules aim at one row, the last that gets as far as a value
  // decides its nForcedValue.
  for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k) {
    const ConstraintRule& rule = rules[k];
    const int32_t targetRow = GetRuleTargetRow(FeatureTable, printerSheet, k);
    // On the Paper Setting dialog the media type conditions read the page's media type as it was when the
    // dialog opened, while the dialog shows the media of another tray.
    if (targetRow < 0) continue;  // nothing to force
    if (changed && !RuleConditionsName(k, rule.nConditionCount, changedFeature)) continue;
    bool useSavedMedia = false;
    if (paperSetting) {
      // After a media type change the saved media is used when the tray differs from the one at
      // opening, except for rules whose pair A names the media type itself.
      if (changed && control == kPaperSettingMediaType && oemdev &&
          oemdev->nDefaultSource != PaperSettingSaved.nDefaultSource &&
          !FeatureIs(rule.PairA.szFeature, WSTR("MediaType")))
        useSavedMedia = true;
      // In a check without a change the trays are not compared: any condition on the media type is
      // enough.
      if (!changed)
        for (int i = 0; i < rule.nConditionCount && !useSavedMedia; ++i)
          useSavedMedia = FeatureIs(rule.pConditions[i].szFeature, WSTR("MediaType"));
    }
    int16_t ownMedia = 0;
    if (useSavedMedia && mediaField) {
      // The evaluation reads the field through the feature row, so the saved value is lent to the
      // field itself. It must go back straight after the evaluation, before any of the exits
      // below.
      std::memcpy(&ownMedia, mediaField, sizeof(ownMedia));
      std::memcpy(mediaField, &PaperSettingSaved.nMediaType, sizeof(ownMedia));
    }
    int32_t truth = 0;
    const int result = EvaluateRuleConditions(page, controlId, k, rule.nConditionCount, changed, nullptr, &truth);
    if (useSavedMedia && mediaField) std::memcpy(mediaField, &ownMedia, sizeof(ownMedia));
    if (result != kRuleEvaluated || !truth) continue;
    FeatureRow& target = FeatureTable[targetRow];
    if (!target.pValue || !rule.PairB.szOption[0]) continue;
    const int32_t code = ResolveRuleOption(k, -1, &target);
    if (IsUserPaperWordCode(code) || code == kOptionNoText || code == kOptionUnresolvable) continue;
    const int32_t value = GetOptionValue(&target, code);
    if (value == kOptionNoSingleValue || value == kOptionNoList || value == kOptionUnresolvable) continue;
    // The setting already has the value, so a value forced by an earlier rule on this row is
    // withdrawn too.
    if (value == ReadFeatureValue(target.pValue, &target)) {
      target.nForcedValue = -1;
      continue;
    }
    target.nForcedValue = value;
    // The flags are indexed by rule, not by feature row, so the array must reach the last change
    // rule's index.
    if (forcedFlags) forcedFlags[k] = 1;
    if (!displayConstMsg || !changeMessage || capacity <= 0) continue;
    for (int a = 0; a < rule.nActionCount; ++a)
      if (rule.pActions[a].nCode == kActionChangeMessage) {
        AddMessageLine(kChgMessageStr, rule.pActions[a].nArgument, changeMessage, capacity, collected);
        collectedAny = 1;
      }
  }
  // Tells of message lines, not of forced values: with displayConstMsg 0 the answer is 0 although
  // rows may hold values to apply.
  return collectedAny;
}

int AskForcedChanges(HWND page, WCHAR* changeMessage) {
  (void)page;
  ExpandNewlineEscapes(changeMessage);
  const int answer = MessageBoxW(GetActiveWindow(), changeMessage ? changeMessage : WSTR(""),
                                 GetPoolText(kChgMessageStr, 0), MB_ICONQUESTION | MB_YESNO);
  // Anything but No counts as consent, including the 0 that MessageBoxW returns when the box
  // cannot be shown.
  return answer == IDNO ? 0 : 1;
}

int ApplyForcedValue(HWND page, int32_t row, int32_t* forcedFlag) {
  if (!FeatureTable || row < 0) return 0;
  FeatureRow& fr = FeatureTable[row];
  // Each exit from here on goes through this, so a forced value is consumed once even when its
  // control cannot show it.
  auto done = [&](int result) {
    fr.nForcedValue = -1;
    if (forcedFlag) *forcedFlag = 0;
    return result;
  };
  if (fr.nForcedValue == -1) return done(1);
  const int32_t value = fr.nForcedValue;
  // Stored before the control is looked for, so the setting changes even when the page has no
  // control for the row.
  StoreFeatureValue(&fr, fr.pValue, value);
  HWND control = page && fr.nControlId > 0 ? FindPageControl(page, fr.nControlId) : nullptr;
  if (!control || GetConstraintCheckState().nSelectedDeviceOption >= 0) return done(1);
  switch (fr.nControlKind) {
    case kControlCombo: {
      int32_t shown = value;
      // A value without a shown entry is stored all the same; just the combo's selection stays as
      // it was.
      if (FeatureIs(fr.szFeature, WSTR("DoubleSides")) && !ShownValueOf(fr.pOptionList, value, &shown)) break;
      SelectItemByValue(control, true, shown, false);
      break;
    }
    case kControlList:
      SelectItemByValue(control, false, value, false);
      break;
    case kControlRadio:
      for (int32_t i = 0;; ++i) {
        const OptionItemHead* option = GetOptionRowAt(fr.pOptionList, i);
        if (!option) break;
        int32_t buttonRow =
            RadioOptionIs(fr.szOption, option->szKeyword) ? row : FindRadioRowOfOption(row, option->szKeyword);
        if (buttonRow < 0) continue;
        // CheckDlgButton does not clear the other buttons of a group, so each option's button is
        // set or cleared explicitly.
        CheckDlgButton(page, FeatureTable[buttonRow].nControlId, option->nValue == value ? BST_CHECKED : BST_UNCHECKED);
      }
      break;
    case kControlEdit: {
      const LPCPROPSHEETPAGEW pageParam = PageParam(page);
      // Setting the text can make the edit control notify the page at once, so the flag is raised
      // before it.
      if (SheetUiState* ui = pageParam ? GetSheetUiState(pageParam) : nullptr) ui->PageFlags |= 0x80;
      if (!FeatureIs(fr.szFeature, WSTR("Paper_Width")) && !FeatureIs(fr.szFeature, WSTR("Paper_Length")))
        SetDlgItemInt(page, fr.nControlId, static_cast<UINT>(value), TRUE);
      break;
    }
    case kControlCheck:
      CheckDlgButton(page, fr.nControlId, static_cast<UINT>(value));
      break;
    default:
      return done(0);
  }
  return done(1);
}

void ApplyBuiltInChanges(HWND page, UINT controlId, const BuiltInChange* list) {
  (void)controlId;
  if (!list) return;
  static const int32_t kChecks[] = {1009, 1159, 1205, 1276, 1779, 2189, 2190, 2266};
  static const int32_t kCombos[] = {1025, 1040, 1047, 1050, 1081, 1272, 3104};
  auto in = [](const auto& ids, int32_t id) {
    for (int32_t x : ids)
      if (x == id) return true;
    return false;
  };
  for (const BuiltInChange* e = list; e->nControlId != 0; ++e) {
    // Ends the whole list, not just this entry; the entries before it stay applied.
    if (e->nRow == 0) return;  // a feature the table lacks reads as row 0: nothing is written through it
    HWND control = page ? FindPageControl(page, e->nControlId) : nullptr;
    if (in(kChecks, e->nControlId)) {
      StoreByWidthCode(e->pField, e->nWidthCode, e->nValue);
      if (control) CheckDlgButton(page, e->nControlId, static_cast<UINT>(e->nValue));
    } else if (in(kCombos, e->nControlId) || e->nControlId == 2157) {
      if (e->nControlId == 2157) {
        const DeviceDescription* desc = LibraryDeviceDescription();
        // This entry also ends the list when the device does not qualify, so entries after it are
        // not applied either.
        if (!desc || desc->CopyProtect != 256) return;
      }
      StoreByWidthCode(e->pField, e->nWidthCode, e->nValue);
      if (control) SelectItemByValue(control, true, e->nValue, true);
    }
  }
}
