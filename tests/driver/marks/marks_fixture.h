// Test helpers of the rule passes that show the state of the rules on a page: the engine fixture with the
// hint blocks allocated, the note marks reset, and one routine that runs the passes of a check in their order.
#pragma once

#include <automation/automation.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include "../rules/rule_engine_fixture.h"
#include "constraint_notes.h"
#include "lock_marks.h"
#include "message_area.h"
#include "note_sources.h"
#include "watermark_setting_dialog.h"

namespace markstest {

using enginetest::ControlSpec;

inline void ResetNoteMarkTable() {
  for (NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row) {
    row->rcPlace = RECT{0, 0, 0, 0};
    row->bShown = 0;
    row->nTextFlags = 0;
    row->szText[0] = 0;
  }
}

class MarksTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(AllocHintListBlocks());
    ResetNoteMarkTable();
    ResetNoteCachedRows();
    ForgetBuiltInDisabledOptions();
    nEditEasySetSel = -1;
    OhpInterleaveEnable = 0;
  }
  void TearDown() override {
    DestroyNoteMarkTooltips();
    FreeHintListBlocks();
    FreeOptionNoteList();
    ClearDisabledOptionQueue();
    ForgetBuiltInDisabledOptions();
    ResetNoteMarkTable();
    nEditEasySetSel = -1;
    EngineTest::TearDown();
  }

  // The passes of a check from the forced changes on, in their order (the check's entry runs the same).
  void Check(HWND page, UINT control = 0, int printerSheet = 0, HWND tooltip = nullptr) {
    Map(page, control);
    ConstraintCheckState& state = GetConstraintCheckState();
    state.pFixSettings = ui()->FixSettings.nCount > 0 ? &ui()->FixSettings : nullptr;
    state.env.bAdministrator = admin_;
    state.env.bMonoDriver = mono_;
    state.env.bConnection = connection_;
    if ((control & 0xFFFF) == 0) {
      ClearDisabledOptionQueue();
      ApplyFixedSettings(page);
      ResetBuiltInDisabledOptions();
    }
    ApplyLockAndMarkActions(page, control, printerSheet);
    ClearHintLists();
    if (const ConstraintRule* rules = IndexedRules()) {
      const RuleKindRange change = GetRuleKindRange(kConstraintChange);
      for (int32_t k = change.nFirst; k < change.nFirst + change.nCount; ++k) {
        const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
        if (row < 0 || !GetDlgItem(page, FeatureTable[row].nControlId)) continue;
        const int32_t code = rules[k].PairB.szOption[0] ? ResolveRuleOption(k, -1, &FeatureTable[row]) : kOptionNoText;
        if (code == kOptionUnresolvable || IsUserPaperWordCode(code)) continue;
        RunRuleActions(page, tooltip, control, k, NoteMarkTable, row, code, nullptr, nullptr, nullptr);
      }
    }
    ApplyProhibitionMarks(page, control, printerSheet);
    ApplyHintRules(page, tooltip, control);
    LockFixedSettings(page, control);
    BuildRuleNotes(page, control, printerSheet, NoteMarkTable);
    UpdateNoteMarks(page);
  }

  // A page made of controls, with a note-mark button for each given mark id.
  HWND PageWith(std::vector<ControlSpec> controls, const std::vector<int>& marks, LONG_PTR pageId) {
    short y = 0;
    for (int id : marks) {
      controls.push_back({u"BUTTON", id, WS_VISIBLE | BS_OWNERDRAW, 200, y, 10, 10, u""});
      y += 12;
    }
    return Page(controls, pageId);
  }

  NoteMarkTableRow& Mark(int id) {
    NoteMarkTableRow* row = FindNoteMarkRow(id);
    EXPECT_NE(row, nullptr) << id;
    static NoteMarkTableRow none{};
    return row ? *row : none;
  }
  std::u16string Text(int id) { return std::u16string(Mark(id).szText); }
  std::u16string Tip(int slot) { return Pool(kToolChipStr, slot); }

  int admin_ = 0;
  int mono_ = 0;
  int connection_ = 0;
};

}  // namespace markstest
