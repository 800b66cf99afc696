// Locks, prohibition marks, fixed settings, rule notes, option notes, and the note marks with their tooltips
// over successive checks of a page.
#include <automation/automation.h>
#include <gtest/gtest.h>
#include <platform/memory.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "marks_fixture.h"
#include "page_controls.h"

using namespace markstest;

namespace {

class LocksAndMarksTest : public MarksTest {
 protected:
  HWND BasicsPage(DWORD collateStyle = WS_VISIBLE) {
    return PageWith({{u"EDIT", 1011, WS_VISIBLE, 0, 0, 40, 12, u"1"},
                     {u"BUTTON", 1014, static_cast<DWORD>(collateStyle | BS_AUTOCHECKBOX), 0, 20, 60, 10, u"Collate"},
                     {u"BUTTON", 1018, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 40, 60, 10, u"Offset"}},
                    {1111, 2260}, 100);
  }
  HWND LayoutPage() {
    return PageWith({{u"COMBOBOX", 1286, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 80, 60, u""}}, {1113}, 101);
  }
  OptionItemHead* Option(const char* feature, const char* option) {
    std::u16string f = uilibtest::Wide(feature);
    OptionItemHead* row = FindOptionRecord(reinterpret_cast<const WCHAR*>(f.c_str()), option);
    EXPECT_NE(row, nullptr) << feature << " " << option;
    return row;
  }
  bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  std::u16string Heading(int slot) {
    std::u16string h = Tip(slot);
    for (size_t i = 0; i + 1 < h.size(); ++i)
      if (h[i] == u'\\' && h[i + 1] == u'n') h[i] = u' ', h[i + 1] = u'\n';
    return h;
  }
};

TEST_F(LocksAndMarksTest, LocksFollowTheRulesAtEveryCheck) {
  Rules(
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 1\n  expr 0 end\n  action lock\n"
      "rule passive\n  target JobOffset\n  action lock\n");
  HWND page = BasicsPage();
  Set("Copies", 2);
  Check(page, 1011);
  EXPECT_EQ(R("Collate").bLocked, 1);
  EXPECT_FALSE(Enabled(page, 1014));
  // The conditions stop holding: the next check unlocks.
  Set("Copies", 1);
  Check(page, 1011);
  EXPECT_EQ(R("Collate").bLocked, 0);
  EXPECT_TRUE(Enabled(page, 1014));
  // A passive rule's target is unlocked by every check, whatever locked it.
  for (int i = 0; i < 2; ++i) {
    R("JobOffset").bLocked = 1;
    Check(page, 1011);
    EXPECT_EQ(R("JobOffset").bLocked, 0) << i;
  }
}

TEST_F(LocksAndMarksTest, AHiddenControlIsNeverEnabled) {
  Rules("rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 1\n  expr 0 end\n  action lock\n");
  HWND page = BasicsPage(0);
  for (int copies : {2, 1, 2, 1}) {
    Set("Copies", copies);
    Check(page, 1011);
    EXPECT_FALSE(Enabled(page, 1014)) << copies;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1014)));
  }
  EXPECT_EQ(R("Collate").bLocked, 0);
}

TEST_F(LocksAndMarksTest, ProhibitionMarksOverSuccessiveChecks) {
  Rules(
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if Copies > 5\n  expr 0 end\n"
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if Collate = Collate_On\n  expr 0 end\n");
  HWND page = LayoutPage();
  OptionItemHead* duplex = Option("DoubleSides", "Duplex");
  OptionItemHead* simplex = Option("DoubleSides", "Simplex");
  ASSERT_TRUE(duplex && simplex);
  Set("Copies", 6);
  Set("Collate", OptionValue("Collate", "Collate_Off"));
  Check(page, 1286);
  // One of the two rules holds: the option is marked and queued once.
  EXPECT_EQ(duplex->nDisabledMark, 1);
  EXPECT_EQ(simplex->nDisabledMark, 0);
  EXPECT_EQ(DisabledOptionQueueLength(), 1);
  // A queued mark survives a clear "unless queued"; an option outside the queue is cleared.
  EXPECT_EQ(SetOptionDisabledMark(WSTR("DoubleSides"), "Duplex", 0), 0);
  EXPECT_EQ(duplex->nDisabledMark, 1);
  EXPECT_EQ(SetOptionDisabledMark(WSTR("doublesides"), "SIMPLEX", 1), 1);
  EXPECT_EQ(simplex->nDisabledMark, 1);
  EXPECT_EQ(SetOptionDisabledMark(WSTR("DoubleSides"), "Simplex", 0), 0);
  EXPECT_EQ(simplex->nDisabledMark, 0);
  EXPECT_EQ(SetOptionDisabledMark(WSTR("DoubleSides"), "Triplex", 1), 0);
  EXPECT_EQ(SetOptionDisabledMark(WSTR("NoSuchFeature"), "Duplex", 1), 0);
  // The other rule alone holds: still marked.
  Set("Copies", 1);
  Set("Collate", OptionValue("Collate", "Collate_On"));
  Check(page, 1011);
  EXPECT_EQ(duplex->nDisabledMark, 1);
  EXPECT_EQ(DisabledOptionQueueLength(), 1);
  // Neither holds: the mark is cleared at the next check.
  Set("Collate", OptionValue("Collate", "Collate_Off"));
  Check(page, 1014);
  EXPECT_EQ(duplex->nDisabledMark, 0);
  // Page initialisation empties the queue.
  Check(page, 0);
  EXPECT_EQ(DisabledOptionQueueLength(), 1);  // the pass queues the rule's option again, unmarked
  ClearDisabledOptionQueue();
  EXPECT_EQ(SetOptionDisabledMark(WSTR("DoubleSides"), "Duplex", 0), 0);
  EXPECT_EQ(duplex->nDisabledMark, 0);
}

TEST_F(LocksAndMarksTest, PageInitialisationClearsTheBuiltInMarks) {
  OptionItemHead* nup = Option("Nup_op", "2x2");
  ASSERT_NE(nup, nullptr);
  nup->nDisabledMark = 1;
  Check(LayoutPage(), 0);
  EXPECT_EQ(int32_t{nup->nDisabledMark}, 0);  // (a packed row: compared by value)
  nup->nDisabledMark = 1;
  Check(LayoutPage(), 1286);  // a later check leaves them
  EXPECT_EQ(int32_t{nup->nDisabledMark}, 1);
  nup->nDisabledMark = 0;
}

TEST_F(LocksAndMarksTest, AnOptionRecordIsFoundAgainWhenItsListChanges) {
  // The records a check asks for by keyword are remembered with the rows the search read, both among the
  // answers of FindOptionRecord and in a slot kept where a check asks for one fixed pair: a list changed in
  // place, or another list given to the row, answers as a new search of it does.
  OptionItemHead* duplex = Option("DoubleSides", "Duplex");
  OptionItemHead* simplex = Option("DoubleSides", "Simplex");
  ASSERT_TRUE(duplex && simplex);
  const bool duplexFirst = duplex < simplex;
  OptionItemHead* earlier = duplexFirst ? duplex : simplex;
  OptionItemHead* later = duplexFirst ? simplex : duplex;
  const char* laterKeyword = duplexFirst ? "Simplex" : "Duplex";
  const std::u16string feature = u"DoubleSides";
  const WCHAR* featureKeyword = reinterpret_cast<const WCHAR*>(feature.c_str());
  auto rename = [](OptionItemHead* row, const char* keyword) {
    std::memset(row->szKeyword, 0, sizeof(row->szKeyword));
    std::memcpy(row->szKeyword, keyword, std::strlen(keyword));
  };
  char earlierKeyword[32];
  std::memcpy(earlierKeyword, earlier->szKeyword, sizeof(earlierKeyword));
  OptionRecordSlot slot(featureKeyword, laterKeyword);
  const struct {
    const char* finder;
    std::function<OptionItemHead*()> find;
  } kFinders[] = {
      {"FindOptionRecord", [&] { return FindOptionRecord(featureKeyword, laterKeyword); }},
      {"a slot", [&] { return slot.Find(); }},
  };
  for (const auto& f : kFinders) {
    SCOPED_TRACE(f.finder);
    // Each state is asked twice: the second answer is the remembered one.
    auto expect = [&](const void* row, int line) {
      for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(static_cast<const void*>(f.find()), row) << "line " << line << ", ask " << ask;
    };
    expect(later, __LINE__);

    rename(earlier, laterKeyword);  // an earlier row now carries the keyword: it is the first
    expect(earlier, __LINE__);
    std::memcpy(earlier->szKeyword, earlierKeyword, sizeof(earlierKeyword));
    expect(later, __LINE__);
    rename(later, "Gone");  // the row found lost the keyword
    expect(nullptr, __LINE__);
    rename(later, laterKeyword);
    expect(later, __LINE__);

    // The row pointed at a copy of its list: the record in the copy.
    FeatureRow& row = FeatureTable[Row("DoubleSides")];
    void* const list = row.pOptionList;
    size_t bytes = 0;
    for (auto* r = static_cast<const OptionItemHead*>(list); r->szKeyword[0];
         r = reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const BYTE*>(r) + r->nSize))
      bytes += static_cast<size_t>(r->nSize);
    std::vector<uint64_t> copy((bytes + sizeof(OptionItemHead)) / sizeof(uint64_t) + 1, 0);
    std::memcpy(copy.data(), list, bytes);  // the rows; the copy ends with a zeroed end row
    row.pOptionList = copy.data();
    const auto* inCopy =
        reinterpret_cast<const BYTE*>(copy.data()) + (reinterpret_cast<BYTE*>(later) - static_cast<BYTE*>(list));
    expect(inCopy, __LINE__);
    row.pOptionList = list;
    expect(later, __LINE__);
  }
}

TEST_F(LocksAndMarksTest, AFixedSettingIsWrittenAndStaysLocked) {
  Rules("rule passive\n  target Collate\n  action lock\n");  // would unlock Collate at every check
  ui()->FixSettings.nCount = 1;
  std::strcpy(ui()->FixSettings.Entries[0].szKeyword, "Collate");
  std::strcpy(ui()->FixSettings.Entries[0].szValue, "Collate_On");
  HWND page = BasicsPage();
  Set("Collate", OptionValue("Collate", "Collate_Off"));
  Check(page, 0);
  EXPECT_EQ(Get("Collate"), OptionValue("Collate", "Collate_On"));
  EXPECT_EQ(SendMessageW(GetDlgItem(page, 1014), BM_GETCHECK, 0, 0), BST_CHECKED);
  for (UINT control : {1011u, 1018u, 0u}) {
    Check(page, control);
    EXPECT_EQ(R("Collate").bLocked, 1) << control;
    EXPECT_FALSE(Enabled(page, 1014)) << control;
  }
  EXPECT_TRUE(Enabled(page, 1011));
}

TEST_F(LocksAndMarksTest, RuleNotesOnTheMarkOfTheirTarget) {
  Rules(
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 1\n  expr 0 end\n  action mark 60\n"
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 2\n  expr 0 end\n  action mark 60\n"
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 3\n  expr 0 end\n  action mark 61\n");
  HWND page = BasicsPage();
  Set("Copies", 5);
  Check(page, 1011);
  // The same slot from two rules once, the third slot on a line of its own without a second heading.
  EXPECT_EQ(Mark(1111).bShown, 1);
  EXPECT_EQ(Text(1111), Heading(1) + Tip(60) + u"\r\n" + Tip(61));
  EXPECT_EQ(Mark(1111).nTextFlags & 1, 1);
  Set("Copies", 2);
  Check(page, 1011);
  EXPECT_EQ(Text(1111), Heading(1) + Tip(60));
  Set("Copies", 1);
  Check(page, 1011);
  EXPECT_EQ(Mark(1111).bShown, 0);
  EXPECT_EQ(Text(1111), u"");

  // While a device option is being changed, a rule on another feature does not show its mark, and a mark
  // whose shown flag the lock pass did not set gets no text although the rule holds.
  Set("Copies", 5);
  const DeviceOptionItem* first = DeviceOptionList();
  ASSERT_TRUE(first && first->szKeyword[0]);
  GetConstraintCheckState().nSelectedDeviceOption = first->nIndex;
  Check(page, 1011);
  GetConstraintCheckState().nSelectedDeviceOption = -1;
  EXPECT_EQ(Mark(1111).bShown, 0);
  EXPECT_EQ(Text(1111), u"");
}

TEST_F(LocksAndMarksTest, MarksFollowTheirStoredPlacesAndKeepOneToolEach) {
  Rules(
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 1\n  expr 0 end\n  action mark 60\n");
  HWND page = BasicsPage();
  StoreStopIconRectExp(page);
  const RECT place = Mark(1111).rcPlace;
  EXPECT_GT(place.right, place.left);
  HWND tip = CreateToolWnd(page);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(GetWindow(tip, GW_OWNER), page);
  HWND markTip = Mark(1111).hTooltip;
  ASSERT_NE(markTip, nullptr);
  EXPECT_EQ(GetWindow(markTip, GW_OWNER), page);  // a pop-up made for a child is owned by its top-level window

  Set("Copies", 2);
  for (int i = 0; i < 3; ++i) Check(page, 1011);
  RECT now{};
  GetControlRectInDialog(page, 1111, &now);
  EXPECT_EQ(now.left, place.left);
  EXPECT_EQ(now.top, place.top);
  EXPECT_EQ(now.right, place.right);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1111)));
  EXPECT_EQ(IsNoteMarkHidden(1111), 0);
  const automation::TooltipInfo info = automation::Tooltip(markTip);
  ASSERT_EQ(info.tools.size(), 1u);
  EXPECT_TRUE(info.tools[0].flags & TTF_SUBCLASS);
  EXPECT_EQ(info.tools[0].hwnd, GetDlgItem(page, 1111));
  EXPECT_EQ(info.tools[0].text, Text(1111));
  EXPECT_EQ(info.tools[0].text.find(u"\\n"), std::u16string::npos);
  for (HWND t : {markTip, tip}) {
    const automation::TooltipInfo s = automation::Tooltip(t);
    EXPECT_EQ(s.maxTipWidth, 1024);
    EXPECT_EQ(s.delayInitial, 0);
    EXPECT_EQ(s.delayAutopop, 30000);
  }

  // The rule stops holding: the mark has zero size and is disabled; its one tool has an empty text.
  Set("Copies", 1);
  Check(page, 1011);
  GetControlRectInDialog(page, 1111, &now);
  EXPECT_EQ(now.right - now.left, 0);
  EXPECT_EQ(now.bottom - now.top, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1111)));
  EXPECT_EQ(IsNoteMarkHidden(1111), 1);
  EXPECT_EQ(automation::Tooltip(markTip).tools.size(), 1u);
  EXPECT_EQ(automation::Tooltip(markTip).tools[0].text, u"");

  // The device library's redraw of one mark puts it back when shown.
  Set("Copies", 2);
  Check(page, 1011);
  MoveWindow(GetDlgItem(page, 1111), 0, 0, 0, 0, FALSE);
  EXPECT_EQ(ReqDrawStopInfoIconExp(page, 1111, nullptr), 1);
  GetControlRectInDialog(page, 1111, &now);
  EXPECT_EQ(now.left, place.left);

  // A new tooltip window replaces each mark's old one; the page gets a new one of its own.
  HWND tip2 = CreateToolWnd(page);
  EXPECT_NE(tip2, nullptr);
  EXPECT_NE(Mark(1111).hTooltip, nullptr);
  EXPECT_FALSE(IsWindow(markTip));
  EXPECT_NE(RecreateNoteTooltip(page, 1111), nullptr);
  EXPECT_EQ(RecreateNoteTooltip(page, 1113), nullptr);  // not on this page
  DestroyWindow(tip);
  DestroyWindow(tip2);

  // The exports refuse a missing page as the platform would.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateToolWnd(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ReqDrawStopInfoIconExp(nullptr, 1111, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(DispHintControl(nullptr, &page_, 101), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Checks of a learned page touch only the marks whose state, place or text changed; a mark left alone is still
// what a full drawing would leave, even when someone else moved or enabled it between checks.
TEST_F(LocksAndMarksTest, ALearnedPageRedrawsTheMarksThatChanged) {
  Rules(
      "rule change\n  target Collate\n  value Collate Collate_Off\n  if Copies > 1\n  expr 0 end\n  action mark 60\n");
  HWND page = BasicsPage();
  StoreStopIconRectExp(page);
  const RECT place = Mark(1111).rcPlace;
  CreateToolWnd(page);
  HWND markTip = Mark(1111).hTooltip;
  HWND mark = GetDlgItem(page, 1111);
  auto check = [&](UINT control) {
    const PageControlScope scope(page, (control & 0xFFFF) == 0);  // as a check of the entry opens it
    Check(page, control);
  };
  auto size = [&] {
    RECT r{};
    GetControlRectInDialog(page, 1111, &r);
    return r;
  };
  Set("Copies", 1);
  check(0);
  EXPECT_FALSE(IsWindowEnabled(mark));
  EXPECT_EQ(size().right - size().left, 0);
  struct Step {
    int copies;
    void (*meddle)(HWND);  // what someone else does to the mark before the check
    bool shown;
  } steps[] = {
      {1, nullptr, false},
      {1, [](HWND m) { EnableWindow(m, TRUE); }, false},
      {1, [](HWND m) { MoveWindow(m, 3, 3, 10, 10, FALSE); }, false},
      {2, nullptr, true},
      {2, [](HWND m) { MoveWindow(m, 0, 0, 0, 0, FALSE); }, true},
      {1, nullptr, false},
      {1, [](HWND m) { ShowWindow(m, SW_HIDE); }, false},
      {2, nullptr, true},  // shown while hidden: it stays disabled
      {1, [](HWND m) { ShowWindow(m, SW_SHOW); }, false},
  };
  for (const Step& step : steps) {
    if (step.meddle) step.meddle(mark);
    Set("Copies", step.copies);
    check(1011);
    const RECT r = size();
    if (step.shown) {
      EXPECT_EQ(r.left, place.left) << step.copies;
      EXPECT_EQ(r.right, place.right);
      EXPECT_EQ(IsWindowEnabled(mark) != FALSE, (GetWindowLongW(mark, GWL_STYLE) & WS_VISIBLE) != 0);
      ASSERT_EQ(automation::Tooltip(markTip).tools.size(), 1u);
      EXPECT_EQ(automation::Tooltip(markTip).tools[0].text, Text(1111));
      EXPECT_NE(Text(1111), u"");
    } else {
      EXPECT_EQ(r.right - r.left, 0) << step.copies;
      EXPECT_FALSE(IsWindowEnabled(mark));
      ASSERT_EQ(automation::Tooltip(markTip).tools.size(), 1u);
      EXPECT_EQ(automation::Tooltip(markTip).tools[0].text, u"");
    }
  }
  // A new tooltip window gets its tool at the next check, shown or not.
  CreateToolWnd(page);
  ASSERT_NE(Mark(1111).hTooltip, markTip);
  check(1011);
  EXPECT_EQ(automation::Tooltip(Mark(1111).hTooltip).tools.size(), 1u);
  ForgetPageLayouts();
}

TEST_F(LocksAndMarksTest, OptionNotesOfAForbiddenOption) {
  Rules(
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if Copies > 5\n  expr 0 end\n  action mark "
      "64\n"
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if Copies > 4\n  expr 0 end\n  action mark "
      "65\n"
      "rule prohibit\n  target DoubleSides\n  value DoubleSides Simplex\n  if Copies > 9\n  expr 0 end\n  action mark "
      "61\n");
  HWND page = LayoutPage();
  Set("Copies", 6);
  Check(page, 1011);
  const OptionNoteNode* note = FindOptionNote(1286, OptionValue("DoubleSides", "Duplex"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(std::u16string(note->pText), Tip(64) + u"\r\n" + Tip(65));
  EXPECT_EQ(note->pNext, nullptr);  // one node: the forbidden option's
  EXPECT_EQ(FindOptionNote(1286, OptionValue("DoubleSides", "Simplex")), nullptr);
  // The next check builds the list again.
  Set("Copies", 5);
  Check(page, 1011);
  note = FindOptionNote(1286, OptionValue("DoubleSides", "Duplex"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(std::u16string(note->pText), Tip(65));
  Set("Copies", 1);
  Check(page, 1011);
  EXPECT_EQ(OptionNoteList, nullptr);
}

TEST_F(LocksAndMarksTest, SummaryCellTooltipsTakeTheWatermarkTitle) {
  HWND page = Page({{u"BUTTON", 1123, WS_VISIBLE | BS_OWNERDRAW, 20, 20, 120, 60, u""},
                    {u"BUTTON", 1111, WS_VISIBLE | BS_OWNERDRAW, 200, 0, 10, 10, u""}},
                   100);
  HWND tip = CreateTooltipWindow(page);
  ASSERT_NE(tip, nullptr);
  // A title that fills its 32 units without a terminator (an application's DEVMODE) is read within them.
  for (WCHAR& c : dev_.WmkInfo.szWmkTitle) c = 'T';
  dev_.WmkInfo.szWmkStr[0] = 'X';
  const int32_t slots[] = {1, 151, 152};
  RECT cell{4, 5, 30, 25};
  ShowViewTipsTooltip(page, tip, &cell, slots, 3);
  automation::TooltipInfo info = automation::Tooltip(tip);
  ASSERT_EQ(info.tools.size(), 1u);
  const std::u16string title(32, u'T');
  std::u16string expected = Pool(kViewTipsStr, 1) + u"\r\n";
  WCHAR line[400];
  FormatPoolText(line, 400, GetPoolText(kViewTipsStr, 151), {reinterpret_cast<const WCHAR*>(title.c_str())});
  expected += std::u16string(line) + u"\r\n";
  FormatPoolText(line, 400, GetPoolText(kViewTipsStr, 152), {reinterpret_cast<const WCHAR*>(title.c_str())});
  expected += line;
  EXPECT_EQ(info.tools[0].text, expected);
  EXPECT_EQ(info.tools[0].text.find(u'X'), std::u16string::npos);
  // The cell is moved into the page's coordinates.
  RECT button{};
  GetControlRectInDialog(page, 1123, &button);
  EXPECT_EQ(info.tools[0].rect.left, button.left + 4);
  EXPECT_EQ(info.tools[0].rect.top, button.top + 5);
  // The same cell again replaces its tool; another cell gets one of its own.
  ShowViewTipsTooltip(page, tip, &cell, slots, 1);
  EXPECT_EQ(automation::Tooltip(tip).tools.size(), 1u);
  EXPECT_EQ(automation::Tooltip(tip).tools[0].text, Pool(kViewTipsStr, 1));
  RECT other{40, 5, 60, 25};
  ShowViewTipsTooltip(page, tip, &other, slots + 1, 1);
  EXPECT_EQ(automation::Tooltip(tip).tools.size(), 2u);

  // A mark's tooltip from a ToolChipStr slot over its client area; slot -1 adds nothing.
  HWND mark = GetDlgItem(page, 1111);
  HWND markTip = CreateTooltipWindow(mark);
  AddToolChipTooltip(mark, markTip, -1);
  EXPECT_EQ(automation::Tooltip(markTip).tools.size(), 0u);
  AddToolChipTooltip(mark, markTip, 60);
  ASSERT_EQ(automation::Tooltip(markTip).tools.size(), 1u);
  EXPECT_EQ(automation::Tooltip(markTip).tools[0].text, Tip(60));
  EXPECT_EQ(automation::Tooltip(markTip).tools[0].flags & TTF_SUBCLASS, static_cast<UINT>(TTF_SUBCLASS));
  DestroyWindow(markTip);
  DestroyWindow(tip);
}

TEST_F(LocksAndMarksTest, InformationMarkAtAPlace) {
  HWND page = Page({{u"BUTTON", 2000, WS_VISIBLE | BS_OWNERDRAW, 0, 0, 10, 10, u""}}, 102);
  HWND mark = GetDlgItem(page, 2000);
  EnableWindow(mark, FALSE);
  RECT at{30, 40, 46, 56};
  EXPECT_EQ(DrawInfoMarkAt(page, 2000, nullptr, &at, 1), 1);
  RECT now{};
  GetControlRectInDialog(page, 2000, &now);
  EXPECT_EQ(now.left, 30);
  EXPECT_EQ(now.bottom, 56);
  EXPECT_TRUE(IsWindowEnabled(mark));
  EXPECT_EQ(DrawInfoMarkAt(page, 2000, nullptr, &at, 0), 1);
  GetControlRectInDialog(page, 2000, &now);
  EXPECT_EQ(now.right - now.left, 0);
  EXPECT_FALSE(IsWindowEnabled(mark));
  EXPECT_EQ(DrawInfoMarkAt(page, 2001, nullptr, &at, 1), 0);
}

TEST_F(LocksAndMarksTest, DetachReleasesTheHintBlocksAndTheMarksTooltips) {
  HWND page = BasicsPage();
  CreateToolWnd(page);
  HWND markTip = Mark(1111).hTooltip;
  ASSERT_TRUE(IsWindow(markTip));
  DestroyNoteMarkTooltips();
  EXPECT_FALSE(IsWindow(markTip));
  EXPECT_EQ(Mark(1111).hTooltip, nullptr);

  FreeHintListBlocks();
  const size_t before = platform::LiveAllocationCount();
  // Attach allocates nothing: a row takes each of its blocks at its first use.
  ASSERT_TRUE(AllocHintListBlocks());
  EXPECT_EQ(platform::LiveAllocationCount(), before);
  EXPECT_EQ(AddHintSlot(101, 60), 1);
  EXPECT_EQ(AddHintSlot(101, 61), 1);
  EXPECT_NE(FindHintListRow(101)->hSlots, nullptr);
  EXPECT_EQ(FindHintListRow(101)->hArea, nullptr);
  ASSERT_NE(FindMessageAreaBlock(101), nullptr);
  UnlockMessageAreaBlock(101);
  EXPECT_EQ(platform::LiveAllocationCount(), before + 2);
  EXPECT_EQ(FindHintListRow(200)->hSlots, nullptr) << "a row never used has no block";
  FreeHintListBlocks();
  EXPECT_EQ(platform::LiveAllocationCount(), before);
  for (const HintListRow* row = HintListTable; row->nDialogId; ++row) {
    EXPECT_EQ(row->hSlots, nullptr);
    EXPECT_EQ(row->hArea, nullptr);
  }
  // After detach: no list to add to and no area, and nothing is allocated.
  EXPECT_EQ(AddHintSlot(101, 60), 0);
  EXPECT_EQ(FindMessageAreaBlock(101), nullptr);
  EXPECT_EQ(platform::LiveAllocationCount(), before);
  // Out of memory at the first use: the row without a list is passed over, the others work, and the row takes
  // its list at a later use.
  ASSERT_TRUE(AllocHintListBlocks());
  platform::FailNthAllocation(1);
  EXPECT_EQ(AddHintSlot(201, 60), 0);
  platform::ResetAllocationFailures();
  EXPECT_EQ(FindHintListRow(201)->nCount, 0);
  EXPECT_EQ(AddHintSlot(200, 60), 1);
  EXPECT_EQ(AddHintSlot(201, 60), 1);
  EXPECT_EQ(FindHintListRow(201)->nCount, 1);
  FreeHintListBlocks();
  EXPECT_EQ(platform::LiveAllocationCount(), before);
  ASSERT_TRUE(AllocHintListBlocks());
}

}  // namespace
