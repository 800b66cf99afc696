// The My Tab page in a headless sheet of its own on the sample model (template 800 of the dialog library, the
// exported procedure, a printer whose per-user store holds the arrangement): the clones and their layout,
// changes made on a clone, leaving the page, Default, help, the rebuilds after the menu and the edit dialog,
// the lists a rebuild puts back, and the edit dialog's buttons. Pictures go under the build folder.
#include "mytab_page.h"

#include <automation/pictures.h>
#include <platform/modal_hooks.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basics_page.h"
#include "company_name.h"
#include "document_page_fixture.h"
#include "easyset_records.h"
#include "easyset_store.h"
#include "inter_sheet_lists.h"
#include "my_tab_model.h"
#include "mytab_clones.h"
#include "pages_dd_fixture.h"
#include "per_page_list.h"
#include "preset_selector.h"
#include "printer_helpers.h"
#include "sheet_defaults.h"
#include "wmk_info.h"

using namespace checktest;

namespace {

constexpr int kChildControls[] = {812, 815, 816, 813, 814, 1135};

class MyTabPageTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    RawOnlyPrinter();  // a printer whose per-user store holds the arrangement and MyTabInfo
    GetSheetUiState(&page_)->bShowMyTab = 1;
    platform::modal::ClearHelpCalls();
  }
  void TearDown() override {
    if (PagesDdFixtureState* dd = DeviceHook()) dd->onHook = nullptr;
    automation::ClearDialogScripts();
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    FreeMyTabState(&page_);
    platform::ResetSystemFacts();
    DocumentPageTest::TearDown();
  }
  void Arrange(std::vector<int32_t> arrangement, bool guide) {
    WriteMyTabUserValue(printer_, ArrangementToBytes(arrangement), kMyTabValueData);
    const int32_t info = guide ? 0 : 1;
    uint8_t bytes[4];
    std::memcpy(bytes, &info, 4);
    WriteMyTabUserValue(printer_, bytes, kMyTabValueInfo);
  }
  HWND Open() { return OpenPage(800, Prc_DocMyTabProc); }
  // My Tab and the Basics page in one modeless sheet, My Tab first; returns My Tab's window.
  HWND OpenWithBasics() {
    PROPSHEETPAGEW pages[2]{};
    const int templates[2] = {800, 100};
    const DLGPROC procs[2] = {Prc_DocMyTabProc, Prc_DocPaper1Proc};
    for (int i = 0; i < 2; ++i) {
      pages[i].dwSize = sizeof(PROPSHEETPAGEW);
      pages[i].hInstance = resources_;
      pages[i].pszTemplate = MAKEINTRESOURCEW(templates[i]);
      pages[i].pfnDlgProc = procs[i];
      pages[i].lParam = page_.lParam;
    }
    psp_ = pages[0];
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
    h.nPages = 2;
    h.ppsp = pages;
    h.pszCaption = u"Document";
    sheet_ = reinterpret_cast<HWND>(PropertySheetW(&h));
    automation::Pump();
    return CurrentPage();
  }
  HWND CurrentPage() { return reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  // The fixture device library's record of its page hook's calls.
  PagesDdFixtureState* DeviceHook() {
    auto stateOf = reinterpret_cast<PagesDdFixtureStateFn>(
        reinterpret_cast<void*>(GetProcAddress(DeviceLibrary().hModule, "PagesDdFixtureStateOf")));
    return stateOf ? stateOf() : nullptr;
  }
  MyTabState* State() { return GetSheetUiState(&page_)->pMyTabState; }
  HWND Child() { return State() ? State()->hChildWindow : nullptr; }
  // The ids of the child's clones in creation order.
  std::vector<int> Clones() {
    std::vector<int> ids;
    for (HWND w = GetWindow(Child(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(w);
      if (std::find(std::begin(kChildControls), std::end(kChildControls), id) == std::end(kChildControls))
        ids.push_back(id);
    }
    return ids;
  }
  // A clone's rectangle in the child's client coordinates.
  RECT At(int id) {
    RECT rc{};
    GetWindowRect(GetDlgItem(Child(), id), &rc);
    MapWindowPoints(nullptr, Child(), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  }
  // A point in dialog units of the child, in pixels.
  POINT Units(int x, int y) {
    RECT rc{x, y, x, y};
    MapDialogRect(Child(), &rc);
    return POINT{rc.left, rc.top};
  }
  void SavePicture(HWND window, const char* name) {
    const auto dir = tn47test::DriverDir().parent_path() / "pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(PlatformSaveWindowPng(window, (dir / name).string().c_str()));
  }
};

TEST_F(MyTabPageTest, TheArrangementsGroupsAreClonedAndLaidOutInTwoColumns) {
  Arrange({1063, 1014, -1, 1779, 0}, false);
  HWND page = Open();
  ASSERT_NE(Child(), nullptr);
  EXPECT_EQ(Clones(), (std::vector<int>{1063, 1211, 1020, 1023, 1014, 1111, 1203, 1779, 1112, 1025, 1124, 1125}));
  EXPECT_EQ(State()->dwSignature, kMyTabSignature);
  // Without the guide the columns start at 1; a group starts 4 units below.
  EXPECT_EQ(At(1063).left, Units(17, 0).x);
  EXPECT_EQ(At(1063).top, Units(0, 5).y);
  EXPECT_EQ(At(1779).left, Units(149, 0).x);
  EXPECT_EQ(At(1779).top, Units(0, 5).y);
  // Collate moves right by 46 units and down by 5 within its group.
  const RECT collate = At(1014);
  EXPECT_EQ(collate.left, Units(63, 0).x);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Child(), 816)));
  EXPECT_EQ(At(1135).left, Units(139, 0).x);
  // The texts of the source page reached their clones.
  EXPECT_EQ(automation::Text(GetDlgItem(Child(), 1014)), u"Collate");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 836))) << "a short content shows no scroll bar";
  SavePicture(page, "my_tab_page.png");
}

TEST_F(MyTabPageTest, TheGuideMovesTheColumnsDown) {
  Arrange({1063, 1014, -1, 1779, 0}, true);
  HWND page = Open();
  ASSERT_NE(Child(), nullptr);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Child(), 816)));
  EXPECT_EQ(At(1063).top, Units(0, 73).y);
  EXPECT_EQ(At(1779).top, Units(0, 73).y);
  const std::u16string guide = automation::Text(GetDlgItem(Child(), 816));
  EXPECT_NE(guide.find(u" \n"), std::u16string::npos) << "the guide's line break";
  EXPECT_FALSE(IsRectEmpty(&GetSheetUiState(&page_)->rcMyTabGuide));
  SavePicture(page, "my_tab_page_guide.png");
  // 814 lights Apply; its state is written at apply only.
  ASSERT_TRUE(automation::Click(GetDlgItem(Child(), 814)));
  automation::Pump();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW)));
  int32_t info = -1;
  ASSERT_TRUE(ReadMyTabInfo(&page_, &info));
  EXPECT_EQ(info, 0);
  SendMessageW(sheet_, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
  automation::Pump();
  ASSERT_TRUE(ReadMyTabInfo(&page_, &info));
  EXPECT_EQ(info, 1);
}

// On My Tab the preset selector sits on the page and works for its child: a preset chosen there applies to
// the sheet, and the clones show the applied settings.
TEST_F(MyTabPageTest, APresetChosenOnMyTabAppliesAndTheClonesFollow) {
  WCHAR printerName[MAX_PATH] = {}, driverName[MAX_PATH] = {};
  ASSERT_TRUE(GetPrinterName(printer_, printerName, MAX_PATH));
  ASSERT_TRUE(GetPrinterDriverName(printer_, driverName));
  OEMDEV preset = DefaultOEMDEV();
  preset.nDuplex = 2, preset.bCollate = 1;
  EasySetList* list = AllocateEasySetList();
  EasySetItem* item =
      CreateEasySetItemFromSheet(u"Three", u"", nullptr, 0, 0, 0, printer_, printerName, &preset, nullptr);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(AppendEasySet(list, item, 1));
  ASSERT_TRUE(WritePrivateEasySetsAndOrder(list, CompanyName(), printerName, driverName));
  FreeEasySetList(list);

  Arrange({1063, 1014, 0}, false);
  Dev()->bCollate = 0;
  HWND page = Open();
  HWND combo = GetDlgItem(page, kEasySetCombo);
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(automation::ChooseComboText(combo, u"Three"));
  automation::Pump();
  EXPECT_EQ(Dev()->nDuplex, 2);
  EXPECT_EQ(Dev()->bCollate, 1);
  EXPECT_EQ(automation::CheckState(GetDlgItem(Child(), 1014)), static_cast<UINT>(BST_CHECKED));
}

TEST_F(MyTabPageTest, AClickOnAClonedControlRunsItsPagesHandler) {
  Arrange({1063, 1014, -1, 1779, 0}, false);
  Dev()->bCollate = 0, Dev()->nCopies = 2;
  Open();
  ASSERT_NE(GetDlgItem(Child(), 1014), nullptr);
  ASSERT_TRUE(automation::Click(GetDlgItem(Child(), 1014)));
  automation::Pump();
  EXPECT_EQ(Dev()->bCollate, 1);
  EXPECT_EQ(automation::CheckState(GetDlgItem(Child(), 1014)), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW)));
  // The help map gives each clone the help context of its page.
  const DWORD* map = GetSheetUiState(&page_)->pMyTabHelpMap;
  ASSERT_NE(map, nullptr);
  std::vector<std::pair<DWORD, DWORD>> pairs;
  for (const DWORD* p = map; p[0] || p[1]; p += 2) pairs.emplace_back(p[0], p[1]);
  for (auto pair : {std::pair<DWORD, DWORD>{814, 203}, {1014, 1100}, {1779, 2025}})
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), pair), pairs.end()) << pair.first;
}

TEST_F(MyTabPageTest, HelpOnACoverPageCloneOpensTheCoverPagesContext) {
  ASSERT_TRUE(platform::SetOsVersion(5, 1, 2600));  // context help by control on this system
  Arrange({1148, -1, 0}, false);
  Open();
  ASSERT_NE(GetDlgItem(Child(), 1148), nullptr);
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = 1148;
  info.hItemHandle = GetDlgItem(Child(), 1148);
  SendMessageW(Child(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  const auto calls = platform::modal::HelpCalls();
  ASSERT_FALSE(calls.empty());
  const std::vector<DWORD>& pairs = calls.back().idPairs;
  bool found = false;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) found |= pairs[i] == 1148 && pairs[i + 1] == 3010;
  EXPECT_TRUE(found);
}

TEST_F(MyTabPageTest, DefaultResetsOnlyTheFieldsOnMyTab) {
  Arrange({1014, -1, 1148, 0}, false);
  HWND page = Open();
  const OEMDEV* defaults = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(defaults, nullptr);
  Dev()->bCollate = defaults->bCollate ? 0 : 1;
  Dev()->bFrontCover = defaults->bFrontCover ? 0 : 1;
  Dev()->bRotate180 = defaults->bRotate180 ? 0 : 1;  // a Layout field, not on My Tab
  const uint8_t rotate = Dev()->bRotate180;
  ASSERT_TRUE(automation::Click(GetDlgItem(page, 1032)));
  automation::Pump();
  EXPECT_EQ(Dev()->bCollate, defaults->bCollate);
  EXPECT_EQ(Dev()->bFrontCover, defaults->bFrontCover);
  EXPECT_EQ(Dev()->bRotate180, rotate);
}

TEST_F(MyTabPageTest, ARebuildPutsTheSheetsListsBackAndFreesWhatItMade) {
  Arrange({1063, -1, 1779, 0}, false);
  Open();
  SheetUiState* ui = GetSheetUiState(&page_);
  // Lists as the sheet holds them: a named per-page list and two watermark rows with their order.
  InterSheetList* list = AllocatePerPageList(0);
  ASSERT_NE(list, nullptr);
  list->szName[0] = 'Q';
  FreeInterSheetList(ui->pPerPageLists[2]);
  ui->pPerPageLists[2] = list;
  std::vector<uint8_t> shared(2 * sizeof(WmkInfo), 0x5A);
  if (ui->pSharedWmkList) LocalFree(ui->pSharedWmkList);
  ui->pSharedWmkList = static_cast<WmkInfo*>(LocalAlloc(LMEM_FIXED, shared.size()));
  std::memcpy(ui->pSharedWmkList, shared.data(), shared.size());
  ui->nSharedWmkCount = 2;
  RebuildMyTabChild(GetParent(Child()), &page_, 1, 0);
  ASSERT_NE(ui->pPerPageLists[2], nullptr);
  EXPECT_EQ(ui->pPerPageLists[2]->szName[0], 'Q');
  EXPECT_EQ(ui->nSharedWmkCount, 2u);
  EXPECT_EQ(std::memcmp(ui->pSharedWmkList, shared.data(), shared.size()), 0);
  EXPECT_EQ(Clones(), (std::vector<int>{1063, 1211, 1020, 1023, 1779, 1112, 1025, 1124, 1125}));
  EXPECT_EQ(State()->dwFlags & kMyTabRebuildPending, 0u);
}

// What the source pages' hook saw of the waiting dialog while the clones were rebuilt.
struct WaitingSeen {
  const SheetUiState* ui = nullptr;
  HWND waiting = nullptr;
  WORD templateId = 0;
  bool visible = false;
} g_waitingSeen;

void SeeWaitingDialog(int32_t, HWND, UINT message) {
  if (message != WM_INITDIALOG || !g_waitingSeen.ui || !g_waitingSeen.ui->hMyTabWaiting) return;
  g_waitingSeen.waiting = g_waitingSeen.ui->hMyTabWaiting;
  g_waitingSeen.templateId = platform::modal::DialogTemplateId(g_waitingSeen.waiting);
  g_waitingSeen.visible = IsWindow(g_waitingSeen.waiting) != FALSE;
}

TEST_F(MyTabPageTest, TheMenuOnTheChildRebuildsUnderTheWaitingDialog) {
  Arrange({1063, 1014, -1, 1779, 0}, false);
  Open();
  g_waitingSeen = {};
  g_waitingSeen.ui = GetSheetUiState(&page_);
  PagesDdFixtureState* dd = DeviceHook();
  ASSERT_NE(dd, nullptr);
  dd->onHook = SeeWaitingDialog;
  automation::QueueMenuCommand(904);  // 1014 one place up
  SendMessageW(Child(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(Child(), 1014)), -1);
  automation::Pump();
  EXPECT_EQ(CurrentMyTabArrangement(State()), (std::vector<int32_t>{1014, 1063, -1, 1779, 0}));
  EXPECT_EQ(Clones(), (std::vector<int>{1014, 1111, 1203, 1063, 1211, 1020, 1023, 1779, 1112, 1025, 1124, 1125}));
  EXPECT_EQ(GetSheetUiState(&page_)->hMyTabWaiting, nullptr);
  // The source pages were set up again while the waiting dialog (840) stood; it is gone afterwards.
  ASSERT_NE(g_waitingSeen.waiting, nullptr) << "no waiting dialog during the rebuild";
  EXPECT_EQ(g_waitingSeen.templateId, 840);
  EXPECT_TRUE(g_waitingSeen.visible);
  EXPECT_FALSE(IsWindow(g_waitingSeen.waiting));
}

TEST_F(MyTabPageTest, TheEditDialogAddsMovesAndStoresGroups) {
  Arrange({1063, -1, 1779, 0}, false);
  HWND page = Open();
  std::vector<std::u16string> left, right;
  automation::ScriptNextDialog({[&](HWND d) {
                                  HWND source = GetDlgItem(GetDlgItem(d, 851), 822);
                                  ASSERT_NE(source, nullptr);
                                  automation::ChooseListItem(source, 1);
                                },
                                automation::step::Click(827), automation::step::Click(827),
                                automation::step::Click(827),
                                [&](HWND d) {
                                  SavePicture(d, "my_tab_edit_dialog.png");
                                  left = automation::ListItems(GetDlgItem(GetDlgItem(d, 852), 824));
                                },
                                automation::step::Click(838),  // the last added group crosses to the right
                                [&](HWND d) { right = automation::ListItems(GetDlgItem(GetDlgItem(d, 852), 826)); },
                                automation::step::Click(IDOK)});
  ASSERT_TRUE(automation::Click(GetDlgItem(page, 811)));
  automation::Pump();
  EXPECT_FALSE(automation::DropNextDialogScript());
  ASSERT_EQ(left.size(), 4u);
  ASSERT_EQ(right.size(), 2u);
  const std::vector<int32_t> stored = CurrentMyTabArrangement(State());
  ASSERT_EQ(stored.size(), 7u);
  EXPECT_EQ(stored[0], 1063);
  EXPECT_EQ(stored[3], -1);
  EXPECT_EQ(stored[4], 1779);
  // The page rebuilt: the clones follow the stored arrangement.
  EXPECT_EQ(Clones().front(), 1063);
  EXPECT_GT(Clones().size(), 9u);
}

// The edit dialog's help: on the column tab, the label under the point gives its help; a right click on
// the dialog inside the columns' frame gives the frame's.
TEST_F(MyTabPageTest, TheEditDialogsHelpStandsTheColumnLabelsForTheTab) {
  ASSERT_TRUE(platform::SetOsVersion(5, 1, 2600));  // context help by control on this system
  Arrange({1014, -1, 0}, false);
  HWND page = Open();
  HWND label = nullptr, frame = nullptr, tabHelped = nullptr, frameHelped = nullptr;
  automation::ScriptNextDialog({[&](HWND d) {
                                  frame = GetDlgItem(d, 852);
                                  ASSERT_NE(frame, nullptr);
                                  label = GetDlgItem(frame, 823);
                                  ASSERT_NE(label, nullptr);
                                  RECT rc{};
                                  GetWindowRect(label, &rc);
                                  HELPINFO info{};
                                  info.cbSize = sizeof(info);
                                  info.iContextType = HELPINFO_WINDOW;
                                  info.iCtrlId = 844;
                                  info.hItemHandle = GetDlgItem(d, 844);
                                  info.MousePos = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
                                  platform::modal::ClearHelpCalls();
                                  SendMessageW(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                                  if (!platform::modal::HelpCalls().empty())
                                    tabHelped = platform::modal::HelpCalls().back().window;
                                  GetWindowRect(frame, &rc);
                                  platform::modal::ClearHelpCalls();
                                  SendMessageW(d, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d),
                                               MAKELPARAM(rc.left + 2, rc.top + 2));
                                  if (!platform::modal::HelpCalls().empty())
                                    frameHelped = platform::modal::HelpCalls().back().window;
                                },
                                automation::step::Click(IDCANCEL)});
  ASSERT_TRUE(automation::Click(GetDlgItem(page, 811)));
  automation::Pump();
  EXPECT_EQ(tabHelped, label);
  EXPECT_EQ(frameHelped, frame);
}

TEST_F(MyTabPageTest, CancelAfterDefaultStoresNothing) {
  Arrange({1014, -1, 0}, false);
  HWND page = Open();
  automation::ScriptNextDialog({automation::step::Click(1032), automation::step::Click(IDCANCEL)});
  ASSERT_TRUE(automation::Click(GetDlgItem(page, 811)));
  automation::Pump();
  EXPECT_EQ(CurrentMyTabArrangement(State()), (std::vector<int32_t>{1014, -1, 0}));
  EXPECT_EQ(ReadMyTabUserValue(printer_, kMyTabValueData), ArrangementToBytes(std::vector<int32_t>{1014, -1, 0}));
}

}  // namespace

namespace {

TEST_F(MyTabPageTest, AChapterListTheLayoutPageRefusesKeepsMyTab) {
  ASSERT_TRUE(Desc()->Chapter);
  Arrange({1294, -1, 1148, 0}, false);
  Dev()->bChapterMode = 1;
  std::memset(Dev()->szChapterPage, 0, sizeof(Dev()->szChapterPage));
  HWND page = Open();
  ASSERT_NE(GetDlgItem(Child(), 1147), nullptr);
  const size_t before = Boxes().size();
  EXPECT_EQ(Leave(page), 1);
  EXPECT_GT(Boxes().size(), before) << "the Layout page said why";
  EXPECT_EQ(State()->dwSignature, kMyTabSignature) << "My Tab stays the active page";
  // With a list the page may be left, and My Tab lets go of the controls.
  SetDlgItemTextW(Child(), 1147, WSTR("2,4"));
  EXPECT_EQ(Leave(page), 0);
  EXPECT_EQ(State()->dwSignature, 0u);
}

// A change of a clone that the constraint rules refuse (a rule of the test's own) puts the value and the clone's
// check back, and the sheet hears of no change.
TEST_F(MyTabPageTest, ARefusedCloneChangePutsTheValueBack) {
  Rules(
      "rule prohibit\n  target Collate\n  value Collate Collate_On\n  if PaperSize = A4\n  expr 0 end\n"
      "  action prohibit-message 33\n");
  Arrange({1063, 1014, -1, 1779, 0}, false);
  Dev()->bCollate = 0, Dev()->nCopies = 2;
  Open();
  ASSERT_NE(GetDlgItem(Child(), 1014), nullptr);
  const size_t before = Boxes().size();
  ASSERT_TRUE(automation::Click(GetDlgItem(Child(), 1014)));
  automation::Pump();
  EXPECT_EQ(Dev()->bCollate, 0);
  EXPECT_EQ(automation::CheckState(GetDlgItem(Child(), 1014)), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_GT(Boxes().size(), before) << "the engine says why";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW)));
}

// "to left" (902) chosen on the Basics page itself moves the group in the stored arrangement; My Tab rebuilds
// when it is shown again, not before.
TEST_F(MyTabPageTest, AMoveChosenOnTheBasicsPageRebuildsMyTabAtItsNextActivation) {
  Arrange({1063, -1, 1014, 0}, false);
  OpenWithBasics();
  ASSERT_NE(Child(), nullptr);
  const LONG rightColumn = At(1014).left;
  ASSERT_GT(rightColumn, At(1063).left);
  automation::SelectSheetPage(sheet_, 1);
  automation::Pump();
  HWND basics = CurrentPage();
  ASSERT_NE(GetDlgItem(basics, 1014), nullptr);
  automation::QueueMenuCommand(902);
  SendMessageW(basics, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(basics, 1014)), -1);
  automation::Pump();
  ASSERT_NE(State(), nullptr);
  const std::vector<int32_t> moved = CurrentMyTabArrangement(State());
  EXPECT_EQ(moved, (std::vector<int32_t>{1063, 1014, -1, 0}));
  EXPECT_NE(State()->dwFlags & kMyTabRebuildPending, 0u) << "the rebuild waits for My Tab";
  EXPECT_EQ(ReadMyTabUserValue(printer_, kMyTabValueData), ArrangementToBytes(moved));

  automation::SelectSheetPage(sheet_, 0);
  automation::Pump();
  EXPECT_EQ(State()->dwFlags & kMyTabRebuildPending, 0u);
  ASSERT_NE(GetDlgItem(Child(), 1014), nullptr);
  EXPECT_LT(At(1014).left, rightColumn) << "Collate's group now stands in the left column";
  EXPECT_EQ(Clones(), (std::vector<int>{1063, 1211, 1020, 1023, 1014, 1111, 1203}));
}

// Content of exactly 195 dialog units fits: no scroll bar; from 196 units the bar shows, its page the mapped 195
// units and its range the mapped height + 2.
TEST_F(MyTabPageTest, TheScrollBarShowsFrom196DialogUnits) {
  Arrange({1063, -1, 0}, false);
  HWND page = Open();
  HWND bar = GetDlgItem(page, 836);
  ASSERT_NE(bar, nullptr);
  struct Case {
    int32_t height;
    bool shown;
  } cases[] = {{195, false}, {196, true}, {400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    SetUpMyTabScrollBar(page, State(), Child(), c.height);
    EXPECT_EQ(IsWindowVisible(bar) != FALSE, c.shown);
    RECT mapped{0, 195, 0, c.height + 2};
    MapDialogRect(Child(), &mapped);
    if (!c.shown) {
      EXPECT_EQ(State()->nScrollPage, 0);
      EXPECT_EQ(State()->nScrollMax, 0);
      continue;
    }
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &si));
    EXPECT_EQ(static_cast<LONG>(si.nPage), mapped.top);
    EXPECT_EQ(si.nMax, mapped.bottom);
    EXPECT_EQ(si.nPos, 0);
    EXPECT_EQ(State()->nScrollPage, mapped.top);
  }
}

// The Stamp/Composition page's overlay groups on My Tab: the clones stand in catalogue order, a click on the
// create-form clone runs that page's handler, and its enable rules follow on the clones.
TEST_F(MyTabPageTest, TheOverlayGroupsWorkOnMyTab) {
  ASSERT_TRUE(IsMyTabItemAvailable(&page_, 1276));
  ASSERT_TRUE(IsMyTabItemAvailable(&page_, 1205));
  Arrange({1276, -1, 1205, 0}, false);
  Dev()->bCreateForm = 0, Dev()->bOverlay = 0;
  Open();
  ASSERT_NE(Child(), nullptr);
  const std::vector<int> clones = Clones();
  for (int id : {1276, 1205, 1326, 1279}) EXPECT_NE(std::find(clones.begin(), clones.end(), id), clones.end()) << id;
  EXPECT_LT(std::find(clones.begin(), clones.end(), 1276), std::find(clones.begin(), clones.end(), 1205));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Child(), 1279)));
  ASSERT_TRUE(automation::Click(GetDlgItem(Child(), 1276)));
  automation::Pump();
  EXPECT_EQ(Dev()->bCreateForm, 1);
  EXPECT_EQ(automation::CheckState(GetDlgItem(Child(), 1276)), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Child(), 1205))) << "no overlay while a form is created";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Child(), 1279)));
  ASSERT_TRUE(automation::Click(GetDlgItem(Child(), 1276)));
  automation::Pump();
  EXPECT_EQ(Dev()->bCreateForm, 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Child(), 1279)));
  // The page's help reaches its clones.
  const DWORD* map = GetSheetUiState(&page_)->pMyTabHelpMap;
  ASSERT_NE(map, nullptr);
  bool helped = false;
  for (const DWORD* p = map; p[0] || p[1]; p += 2)
    helped |= p[0] == 1276 && p[1] != 0 && p[1] != static_cast<DWORD>(-1);
  EXPECT_TRUE(helped);
}

// A 10 x 10 icon of the dialog library as drawn: the pixels it covers (the same over black and over white)
// with their colours; -1 elsewhere.
std::vector<int64_t> IconPixels(HMODULE module, int id) {
  std::vector<int64_t> px(100, -1);
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 10, 10, 0));
  if (!icon) return {};
  uint32_t over[2][100] = {};
  for (int g = 0; g < 2; ++g) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, 10, 10);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, 10, 10};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(g ? WHITE_BRUSH : BLACK_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 10, 10, 0, nullptr, DI_NORMAL);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        over[g][y * 10 + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
  }
  DestroyIcon(icon);
  for (int i = 0; i < 100; ++i)
    if (over[0][i] == over[1][i]) px[i] = over[0][i];
  return px;
}

// Whether the icon shows anywhere in the band of rows [top, bottom) of a picture.
bool IconIn(const std::vector<uint32_t>& pic, int width, int top, int bottom, const std::vector<int64_t>& icon) {
  for (int y = top; y + 10 <= bottom; ++y)
    for (int x = 0; x + 10 <= width; ++x) {
      bool same = true;
      for (int i = 0; i < 100 && same; ++i)
        if (icon[i] >= 0)
          same = pic[static_cast<size_t>(y + i / 10) * width + x + i % 10] == static_cast<uint32_t>(icon[i]);
      if (same) return true;
    }
  return false;
}

// The edit dialog's source list marks a group placed in the left column with icon 925 and one in the right
// column with 926; a group not placed has no mark.
TEST_F(MyTabPageTest, TheSourceListMarksPlacedGroupsWithTheirColumnsIcon) {
  Arrange({1063, -1, 1014, 0}, false);
  HWND page = Open();
  const std::vector<int64_t> left = IconPixels(resources_, 925), right = IconPixels(resources_, 926);
  ASSERT_EQ(left.size(), 100u);
  ASSERT_EQ(right.size(), 100u);
  ASSERT_NE(left, right);
  struct Row {
    std::u16string text;
    bool left, right;
  };
  std::vector<Row> rows;
  std::vector<std::u16string> leftNames, rightNames;
  automation::ScriptNextDialog(
      {[&](HWND d) {
         HWND source = GetDlgItem(GetDlgItem(d, 851), 822);
         ASSERT_NE(source, nullptr);
         leftNames = automation::ListItems(GetDlgItem(GetDlgItem(d, 852), 824));
         rightNames = automation::ListItems(GetDlgItem(GetDlgItem(d, 852), 826));
         SendMessageW(source, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);  // no row drawn selected
         const auto dir = tn47test::DriverDir().parent_path() / "pictures";
         std::filesystem::create_directories(dir);
         const auto png = dir / "my_tab_edit_source_list.png";
         ASSERT_TRUE(automation::SaveWindowPicture(source, png));
         HBITMAP b = PlatformLoadBitmapPng(png.string().c_str());
         ASSERT_NE(b, nullptr);
         BITMAP bm{};
         GetObjectW(b, sizeof bm, &bm);
         std::vector<uint32_t> pic(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
         BITMAPINFO bmi{};
         bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
         bmi.bmiHeader.biWidth = bm.bmWidth;
         bmi.bmiHeader.biHeight = -bm.bmHeight;
         bmi.bmiHeader.biPlanes = 1;
         bmi.bmiHeader.biBitCount = 32;
         HDC screen = GetDC(nullptr);
         GetDIBits(screen, b, 0, static_cast<UINT>(bm.bmHeight), pic.data(), &bmi, DIB_RGB_COLORS);
         ReleaseDC(nullptr, screen);
         DeleteObject(b);
         for (uint32_t& v : pic) v &= 0xFFFFFF;
         RECT window{}, client{};
         GetWindowRect(source, &window);
         GetClientRect(source, &client);
         MapWindowPoints(source, nullptr, reinterpret_cast<POINT*>(&client), 2);
         const std::vector<std::u16string> texts = automation::ListItems(source);
         for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
           RECT item{};
           if (SendMessageW(source, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item)) == LB_ERR) continue;
           const int top = item.top + client.top - window.top, bottom = item.bottom + client.top - window.top;
           if (top < 0 || bottom > bm.bmHeight) continue;  // scrolled out of sight
           rows.push_back({texts[static_cast<size_t>(i)], IconIn(pic, bm.bmWidth, top, bottom, left),
                           IconIn(pic, bm.bmWidth, top, bottom, right)});
         }
       },
       automation::step::Click(IDCANCEL)});
  ASSERT_TRUE(automation::Click(GetDlgItem(page, 811)));
  automation::Pump();
  ASSERT_EQ(leftNames.size(), 1u);
  ASSERT_EQ(rightNames.size(), 1u);
  ASSERT_GT(rows.size(), 2u);
  int marked = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(platform::WideToUtf8(r.text));
    EXPECT_EQ(r.left, r.text == leftNames[0]);
    EXPECT_EQ(r.right, r.text == rightNames[0]);
    marked += r.left + r.right;
  }
  EXPECT_EQ(marked, 2) << "both placed groups are listed with their marks";
}

}  // namespace
namespace {

// The combo box lists open as windows of their own (top level).
int TopLevelComboLists() {
  int n = 0;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        WCHAR cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (std::u16string(reinterpret_cast<char16_t*>(cls)) == u"ComboLBox") ++*reinterpret_cast<int*>(p);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// Closing the sheet destroys the clones after My Tab's record is gone; a cloned combo box still takes its
// list along, so no window stays behind.
TEST_F(MyTabPageTest, ClosingTheSheetLeavesNoCloneWindowBehind) {
  Arrange({1063, -1, 1779, 0}, false);
  const int before = TopLevelComboLists();
  Open();
  ASSERT_NE(GetDlgItem(Child(), 1025), nullptr);
  EXPECT_GE(TopLevelComboLists() - before, 2) << "the page's preset list and the clone's N-up list";
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  EXPECT_EQ(TopLevelComboLists(), before);
}

}  // namespace
