// The My Tab page in a headless sheet of its own on the sample model (template 800 of the dialog library, the
// exported procedure, a printer whose per-user store holds the arrangement): the clones and their layout,
// changes made on a clone, leaving the page, Default, help, the rebuilds after the menu and the edit dialog,
// the lists a rebuild puts back, and the edit dialog's buttons. Pictures go under the build folder.
#include <platform/modal_hooks.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document_page_fixture.h"
#include "easyset_records.h"
#include "easyset_store.h"
#include "company_name.h"
#include "preset_selector.h"
#include "printer_helpers.h"
#include "inter_sheet_lists.h"
#include "per_page_list.h"
#include "sheet_defaults.h"
#include "my_tab_model.h"
#include "mytab_clones.h"
#include "mytab_page.h"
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
  EasySetItem* item = CreateEasySetItemFromSheet(u"Three", u"", nullptr, 0, 0, 0, printer_, printerName, &preset, nullptr);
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

TEST_F(MyTabPageTest, TheMenuOnTheChildRebuildsUnderTheWaitingDialog) {
  Arrange({1063, 1014, -1, 1779, 0}, false);
  Open();
  automation::QueueMenuCommand(904);  // 1014 one place up
  SendMessageW(Child(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(Child(), 1014)), -1);
  automation::Pump();
  EXPECT_EQ(CurrentMyTabArrangement(State()), (std::vector<int32_t>{1014, 1063, -1, 1779, 0}));
  EXPECT_EQ(Clones(), (std::vector<int>{1014, 1111, 1203, 1063, 1211, 1020, 1023, 1779, 1112, 1025, 1124, 1125}));
  EXPECT_EQ(GetSheetUiState(&page_)->hMyTabWaiting, nullptr);
}

TEST_F(MyTabPageTest, TheEditDialogAddsMovesAndStoresGroups) {
  Arrange({1063, -1, 1779, 0}, false);
  HWND page = Open();
  std::vector<std::u16string> left, right;
  automation::ScriptNextDialog({
      [&](HWND d) {
        HWND source = GetDlgItem(GetDlgItem(d, 851), 822);
        ASSERT_NE(source, nullptr);
        automation::ChooseListItem(source, 1);
      },
      automation::step::Click(827), automation::step::Click(827), automation::step::Click(827),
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

}  // namespace
