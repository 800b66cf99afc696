// The common dialog messages played through the automation: the extended interface of combo boxes, the
// selection a list left without a choice puts back, the drop-down hint of an option's note at the timer's
// tick, the tooltip of over-wide entries, and the tooltips of the sheet's tabs from the description file.
#include "common_messages.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <memory>
#include <string>

#include "../texts/texts_fixture.h"
#include "constraint_notes.h"
#include "sheet_context.h"
#include "vdf_writer.h"

namespace {

// Dialogs are operated through the automation as a user would, and the tests then read the
// resulting selections, tooltips and global hint state. DropDownTest creates the dialog over a
// page record that leads to a document context, and its procedure passes every message to the
// common handler. Some effects arrive late: posted messages need Pump, and the hint needs
// AdvanceTime to reach the timer's tick. Notes, hint state and the tab tooltip table are shared by
// the whole process, so what one test leaves there can reach the next. The tab tests load that
// table from a description file and then build a property sheet.
constexpr int kNarrowCombo = 1053;
constexpr int kDuplexCombo = kDoubleSidesComboId;
constexpr int kSimpleCombo = 1100;
constexpr int kListBox = 1101;
constexpr int kPushButton = 1102;

INT_PTR CALLBACK CommonProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The common handler sees each message first and its result is not used. During WM_INITDIALOG it
  // therefore runs before the page pointer is stored in DWLP_USER.
  HandleCommonDialogMessages(dlg, msg, wParam, lParam);
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lParam);
    return TRUE;
  }
  return FALSE;
}

// The drop-down dialog (template 140) made modeless and shown, its lists filled.
class DropDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    platform::SetOsVersion(10, 0, 19045);
    // The context has to be ready before the dialog exists, because creating the dialog already
    // sends messages through the common handler.
    InitDocSheetContext(doc_.get());
    page_.lParam = reinterpret_cast<LPARAM>(doc_.get());
    dlg_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(140), nullptr, CommonProc, reinterpret_cast<LPARAM>(&page_));
    ASSERT_NE(dlg_, nullptr);
    ShowWindow(dlg_, SW_SHOW);
    for (int i = 0; i < 6; ++i) {
      std::u16string text = u"Option " + std::u16string(1, static_cast<char16_t>(u'A' + i));
      LRESULT at = SendDlgItemMessageW(dlg_, kNarrowCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // The item data run from 10 to 15 and so differ from the positions 0 to 5; a lookup that
      // confused the two would fail. Setting them at the returned position keeps each value with
      // its text even if the list sorts.
      SendDlgItemMessageW(dlg_, kNarrowCombo, CB_SETITEMDATA, static_cast<WPARAM>(at), 10 + i);
    }
    // Position 1, Option B with item data 11, is the selection that the tests expect to come back
    // when a list closes without a choice.
    SendDlgItemMessageW(dlg_, kNarrowCombo, CB_SETCURSEL, 1, 0);
  }
  void TearDown() override {
    FreeOptionNoteList();
    if (IsWindow(dlg_)) DestroyWindow(dlg_);
    automation::ResetDialogAutomation();
  }
  HWND item(int id) const { return GetDlgItem(dlg_, id); }
  int sel(int id) const { return automation::ComboSelection(item(id)); }
  // Puts the note at the front of the global list, which keeps the node until TearDown frees the
  // list. The text has to be shorter than szText: its length is not checked, and the zeroed rest
  // of the array ends the string.
  void AddNote(int controlId, int value, const std::u16string& text) {
    auto* node = new OptionNoteNode{};
    node->nControlId = controlId;
    node->nValue = value;
    std::copy(text.begin(), text.end(), node->szText);
    node->pText = node->szText;
    node->pNext = OptionNoteList;
    OptionNoteList = node;
  }
  std::unique_ptr<DocSheetContext> doc_ = std::make_unique<DocSheetContext>();
  // The dialog holds a plain pointer to this record, and the record one to the context. TearDown
  // destroys the window before either of them goes away.
  PROPSHEETPAGEW page_{};
  HWND dlg_ = nullptr;
};

TEST_F(DropDownTest, CombosGetTheExtendedInterface) {
  EXPECT_TRUE(SendMessageW(item(kNarrowCombo), CB_GETEXTENDEDUI, 0, 0));
  EXPECT_TRUE(SendMessageW(item(kDuplexCombo), CB_GETEXTENDEDUI, 0, 0));
  // CBS_SIMPLE has the value 1, a bit that CBS_DROPDOWNLIST (3) contains as well.
  EXPECT_TRUE(SendMessageW(item(kSimpleCombo), CB_GETEXTENDEDUI, 0, 0)) << "a simple combo has style bit 1";
}

TEST_F(DropDownTest, EscapeInAnOpenListPutsTheEarlierSelectionBack) {
  HWND combo = item(kNarrowCombo);
  ASSERT_TRUE(automation::OpenDropDown(combo));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  // Arrow keys move the selection at once, even while the list is open: from 1, two steps down
  // give 3. This is why leaving without a choice has to undo something.
  EXPECT_EQ(sel(kNarrowCombo), 3);
  ASSERT_TRUE(automation::PressKey(combo, VK_ESCAPE));
  EXPECT_FALSE(automation::ComboDropped(combo));
  automation::Pump();  // the selection comes back by a posted message
  EXPECT_EQ(sel(kNarrowCombo), 1);
  // -1 means that no selection is being remembered any more, so a later close cannot put back an
  // old one.
  EXPECT_EQ(nSelAtDropDown, -1);
  // A choice made with Enter stays.
  ASSERT_TRUE(automation::OpenDropDown(combo));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  ASSERT_TRUE(automation::PressKey(combo, VK_RETURN));
  // Posted messages are delivered here too; without this, a selection wrongly put back after Enter
  // would go unnoticed.
  automation::Pump();
  EXPECT_EQ(sel(kNarrowCombo), 2);
}

TEST_F(DropDownTest, APushButtonClickedWhileAListIsOpenPutsItsSelectionBack) {
  HWND combo = item(kNarrowCombo);
  ASSERT_TRUE(automation::OpenDropDown(combo));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  EXPECT_EQ(sel(kNarrowCombo), 2);
  // The click takes the place of Escape: the list closes without a choice, and the selection
  // returns from 2 to 1.
  ASSERT_TRUE(automation::Click(item(kPushButton)));
  automation::Pump();
  EXPECT_FALSE(automation::ComboDropped(combo));
  EXPECT_EQ(sel(kNarrowCombo), 1);
  EXPECT_EQ(nDroppedComboId, 0);
}

TEST_F(DropDownTest, TheHintShowsTheHighlightedOptionsNoteAtTheNextTick) {
  // In the raw string the line break is a backslash followed by an n. The tooltip is expected to
  // show a space and a real line feed in their place.
  AddNote(kNarrowCombo, 13, uR"(Not with stapling.\nChange the output tray.)");
  HWND combo = item(kNarrowCombo);
  ASSERT_TRUE(automation::OpenDropDown(combo));
  // The list opens on position 1, whose item data is 11, so this tick finds no note for it.
  automation::AdvanceTime(100);
  EXPECT_EQ(hHintTooltip, nullptr) << "option 11 has no note";
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));  // Option D, item data 13
  EXPECT_EQ(hHintTooltip, nullptr) << "not before the tick";
  automation::AdvanceTime(100);
  ASSERT_NE(hHintTooltip, nullptr);
  automation::TooltipInfo tip = automation::Tooltip(hHintTooltip);
  ASSERT_EQ(tip.tools.size(), 1u);
  EXPECT_EQ(tip.tools[0].text, u"Not with stapling. \nChange the output tray.");
  EXPECT_TRUE(tip.tracking);
  // A tooltip breaks its text into lines only once a maximum width has been set.
  EXPECT_EQ(tip.maxTipWidth, 1024);
  RECT list{};
  GetWindowRect(automation::ComboList(combo), &list);
  const LONG itemHeight = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  const LONG top = static_cast<LONG>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
  EXPECT_EQ(tip.trackPosition.x, list.right);
  // The tip stands level with the highlighted row, counted from the first row in view: position 3
  // with top 0 lies three item heights below the list's upper edge.
  EXPECT_EQ(tip.trackPosition.y, list.top + itemHeight * (3 - top));
  // Moving on to an option without a note removes it; closing the list ends the timer.
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  automation::AdvanceTime(100);
  EXPECT_EQ(hHintTooltip, nullptr);
  ASSERT_TRUE(automation::PressKey(combo, VK_ESCAPE));
  EXPECT_EQ(hHintCombo, nullptr);
  EXPECT_EQ(nHintTimerId, 0u);
}

TEST_F(DropDownTest, TheDuplexListLooksItsEntriesUpByDisplayValue) {
  HWND combo = item(kDuplexCombo);
  const char16_t* names[] = {u"One-sided", u"Two-sided", u"Booklet"};
  for (int i = 0; i < 3; ++i) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
    // The values are 1 to 3 at positions 0 to 2. The note for 3 thus belongs to the last row, and
    // a lookup by position would miss it.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), i + 1);  // the rows' display values
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  AddNote(kDuplexCombo, 3, u"Booklets need the duplex unit.");
  ASSERT_TRUE(automation::OpenDropDown(combo));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  ASSERT_TRUE(automation::PressKey(combo, VK_DOWN));
  automation::AdvanceTime(100);
  ASSERT_NE(hHintTooltip, nullptr);
  EXPECT_EQ(automation::Tooltip(hHintTooltip).tools.at(0).text, u"Booklets need the duplex unit.");
  ASSERT_TRUE(automation::PressKey(combo, VK_ESCAPE));
  // Closing the list removes the hint at once; no further tick is needed.
  EXPECT_EQ(hHintTooltip, nullptr);
}

// ---- Over-wide entries ----

TEST_F(DropDownTest, OverWideEntriesShowTheirWholeText) {
  HWND combo = item(kNarrowCombo);
  const std::u16string wide = u"A very long option name that the narrow list cannot show whole";
  // Appended after the six options, so the long text is at position 6, unless the list sorts.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  SheetUiState* ui = GetSheetUiState(&page_);
  // The list of subclassed controls must be set up before the first control is added, and adding
  // is refused again once the list has been restored.
  ASSERT_EQ(InitTooltipSubclassList(&page_, dlg_), 1);
  auto before = GetWindowLongPtrW(combo, GWLP_WNDPROC);
  auto duplexBefore = GetWindowLongPtrW(item(kDuplexCombo), GWLP_WNDPROC);
  ASSERT_EQ(SubclassTooltipControl(ui, dlg_, kNarrowCombo, 2), 1);
  auto subclassed = GetWindowLongPtrW(combo, GWLP_WNDPROC);
  EXPECT_NE(subclassed, before);
  EXPECT_EQ(SubclassTooltipControl(ui, dlg_, kDuplexCombo, 2), 0) << "the list holds one control";
  // A refused control keeps its window procedure, so there is nothing to restore for it later.
  EXPECT_EQ(GetWindowLongPtrW(item(kDuplexCombo), GWLP_WNDPROC), duplexBefore);
  EXPECT_EQ(ui->nTooltipSubclassCount, 1);
  // The long entry highlighted in the open list: its text beside the combo box at the entry's height.
  SendMessageW(combo, CB_SETCURSEL, 6, 0);
  ASSERT_TRUE(automation::OpenDropDown(combo));
  automation::Pump();
  ASSERT_NE(ui->hSubclassTooltip, nullptr);
  automation::TooltipInfo tip = automation::Tooltip(ui->hSubclassTooltip);
  ASSERT_EQ(tip.tools.size(), 1u);
  EXPECT_TRUE(tip.tracking);
  EXPECT_EQ(tip.tools[0].text, wide);
  RECT comboRect{};
  GetWindowRect(combo, &comboRect);
  EXPECT_EQ(tip.trackPosition.x, comboRect.right);
  // A short entry fits: the tool is hidden.
  ASSERT_TRUE(automation::PressKey(combo, VK_ESCAPE));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  ASSERT_TRUE(automation::OpenDropDown(combo));
  automation::Pump();
  // The tooltip window stays for the next long entry; only its tracking is switched off.
  EXPECT_FALSE(automation::Tooltip(ui->hSubclassTooltip).tracking);
  ASSERT_TRUE(automation::PressKey(combo, VK_ESCAPE));
  // Restored: the control's own procedure is back, the tooltip and the list are gone.
  RestoreTooltipSubclasses(ui, dlg_);
  EXPECT_EQ(GetWindowLongPtrW(combo, GWLP_WNDPROC), before);
  EXPECT_EQ(ui->hSubclassTooltip, nullptr);
  EXPECT_EQ(ui->pTooltipSubclassList, nullptr);
  EXPECT_EQ(SubclassTooltipControl(ui, dlg_, kNarrowCombo, 2), 0) << "no list";
}

TEST_F(DropDownTest, OnlyTheListedControlsAreMeasured) {
  HWND combo = item(kNarrowCombo);
  ASSERT_TRUE(automation::OpenDropDown(combo));
  HWND list = automation::ComboList(combo);
  ASSERT_NE(list, nullptr);
  const std::u16string wide(80, u'W');
  EXPECT_EQ(EntryTextFits(combo, list, u"ab"), 1);
  EXPECT_EQ(EntryTextFits(combo, list, wide.c_str()), 0);
  // Same list and same wide text as before, only another combo box. The result 1 also covers texts
  // that are not measured at all, so no tooltip appears for them.
  EXPECT_EQ(EntryTextFits(item(kDuplexCombo), list, wide.c_str()), 1) << "control 1286 is never measured";
  EXPECT_EQ(EntryTextFits(combo, list, nullptr), 1);
  // Hidden last, because the checks above need the combo box to be visible.
  ShowWindow(combo, SW_HIDE);
  EXPECT_EQ(EntryTextFits(combo, list, wide.c_str()), 1) << "a hidden combo box";
}

// ---- Tab tooltips ----

INT_PTR CALLBACK TabPageProc(HWND page, UINT msg, WPARAM, LPARAM) {
  // Runs for each page as it is created. A property sheet creates a page only when it is first
  // shown, so the call comes again later for a sheet that already has its tooltips.
  if (msg == WM_INITDIALOG) CreateTabTooltips(page);
  return FALSE;
}

TEST(TabTooltips, TheSampleModelNamesEveryTab) {
  std::u16string path = (tn47test::DriverDir() / "TRAXQELD.VDF").u16string();
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(file, nullptr);
  LoadTabTooltipTexts(file);
  // The file is closed before the table is read, so the texts in the table must not depend on it.
  CloseVdfFile(file);
  for (int r = 0; r < kTabTooltipRows; ++r) {
    EXPECT_NE(TabTooltipTable()[r].szCaption[0], 0) << TabTooltipTable()[r].szSection;
    EXPECT_NE(TabTooltipTable()[r].szTipText[0], 0) << TabTooltipTable()[r].szTipSection;
  }
  EXPECT_EQ(std::u16string(TabTooltipTable()[1].szCaption), u"Basics");
  EXPECT_EQ(std::u16string(TabTooltipTable()[1].szTipText),
            u"Paper size, paper source and media type.\r\nCopies, orientation and zoom.");
}

TEST(TabTooltips, TextsFromTheDescriptionForTheTabsInTheTable) {
  vdf::Document d;
  d.Strings("Property_1", {{"Prop_Other", u"Not this"}, {"PROP_BASIC", u"Basics"}});
  // Empty lines are left out without a blank row, the others are joined with a carriage return and
  // line feed, and the written \n inside L1 becomes such a break too. An empty first line, as in
  // the Layout section, leaves no break at the start.
  d.Strings("Tab_Prop_Basic", {{"L1", uR"(Paper size\nand source)"}, {"L2", u""}, {"L3", u"Copies"}});
  d.Strings("Property_2", {{"Prop_Layout", u"Layout"}});
  d.Strings("Tab_Prop_Layout", {{"L1", u""}, {"L2", u"N-up"}});
  textstest::OpenedDoc file(d);
  LoadTabTooltipTexts(file.get());
  EXPECT_EQ(std::u16string(TabTooltipTable()[1].szCaption), u"Basics");
  EXPECT_EQ(std::u16string(TabTooltipTable()[1].szTipText), u"Paper size\r\nand source\r\nCopies");
  EXPECT_EQ(std::u16string(TabTooltipTable()[2].szTipText), u"N-up");
  // If the sample model was loaded earlier in the same process, this row was filled then; loading
  // has to blank rows whose section is absent.
  EXPECT_EQ(TabTooltipTable()[0].szCaption[0], 0) << "no section";
  EXPECT_STREQ(TabTooltipTable()[3].szTipSection, "Tab_Prop_FinishingPage");
  EXPECT_STREQ(TabTooltipTable()[8].szSection, "Property_13");
  // The table has one more row than the count, with an empty section name as its end mark.
  EXPECT_EQ(TabTooltipTable()[kTabTooltipRows].szSection[0], 0);

  PROPSHEETPAGEW pages[3] = {};
  const int templates[3] = {100, 102, 101};  // Basics, Configure, Layout
  for (int i = 0; i < 3; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    pages[i].pszTemplate = MAKEINTRESOURCEW(templates[i]);
    pages[i].pfnDlgProc = TabPageProc;
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
  header.pszCaption = u"Document Properties";
  header.nPages = 3;
  header.ppsp = pages;
  // With PSH_MODELESS the return value is the sheet's window handle, and the caller has to destroy
  // the window itself.
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
  ASSERT_NE(sheet, nullptr);
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  HWND tooltip = reinterpret_cast<HWND>(SendMessageW(tab, TCM_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tooltip, nullptr);
  automation::TooltipInfo info = automation::Tooltip(tooltip);
  ASSERT_EQ(info.tools.size(), 2u) << "Configure has no tooltip";
  EXPECT_EQ(info.tools[0].id, 0u);
  EXPECT_EQ(info.tools[0].text, u"Paper size\r\nand source\r\nCopies");
  // The tool id is the tab's position in the sheet, not a running number: the tab at position 1
  // has no tool, so the second tool has id 2.
  EXPECT_EQ(info.tools[1].id, 2u);
  EXPECT_EQ(info.tools[1].text, u"N-up");
  EXPECT_EQ(info.maxTipWidth, 1024);
  EXPECT_EQ(info.delayInitial, 0);
  EXPECT_EQ(info.delayAutopop, 30000);
  RECT third{};
  SendMessageW(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
  EXPECT_EQ(info.tools[1].rect.left, third.left);
  // A second page of the sheet adds nothing.
  ASSERT_TRUE(automation::SelectSheetPage(sheet, 2));
  EXPECT_EQ(automation::Tooltip(tooltip).tools.size(), 2u);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tab, TCM_GETTOOLTIPS, 0, 0)), tooltip);
  DestroyWindow(sheet);
}

}  // namespace
