// The page hooks and the per-sheet state: the import refresh, the user-authentication warning, the paper
// lists attached and detached, the sub-dialog snapshot and the Enter key under My Tab.
#include "sheet_hooks.h"

#include <cstring>

#include "check_fixture.h"
#include "feature_table.h"

using namespace checktest;

namespace {

// Calls the page hooks directly with a page window and the fixture's page record, then looks at
// the sheet window, its message queue, the boxes and the state kept per sheet. Pages are
// re-parented into plain windows that stand in for the property sheet, so size changes and posted
// button presses can be observed. Attaching paper lists and detaching them form a pair, as do
// opening and closing a sub-dialog. Feature rows and the key state are shared beyond one sheet, so
// tests and TearDown put them back.
class SheetHooksTest : public CheckTest {
 protected:
  // The page inside a sheet window of its own.
  HWND SheetWindow(HWND page) {
    HWND sheet = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 50, 60, 500, 400, nullptr, nullptr, nullptr, nullptr);
    sheets_.push_back(sheet);
    // The page becomes a child window before SetParent is called, because SetParent does not
    // change the WS_POPUP and WS_CHILD styles itself.
    SetWindowLongPtrW(page, GWL_STYLE,
                      (GetWindowLongPtrW(page, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
    SetParent(page, sheet);
    return sheet;
  }
  // Destroys the sheets, and with them their child pages, before the fixture's state goes. Table
  // tests call this in mid-test, so the list is emptied to keep a window from being destroyed
  // twice, and Enter is released for the next test.
  void TearDown() override {
    for (HWND s : sheets_) DestroyWindow(s);
    sheets_.clear();
    platform::SetKeyState(VK_RETURN, false);
    CheckTest::TearDown();
  }
  void SelectAuthentication(int32_t selection) {
    // The list ends at an empty keyword. The selection is stored under the item's own nIndex, not
    // under its position in the list.
    for (const DeviceOptionItem* o = DeviceOptionList(); o && o->szKeyword[0]; ++o)
      if (std::strcmp(o->szKeyword, "DevUserAuthentication") == 0) DevOpt()->Option[o->nIndex] = selection;
  }
  std::vector<HWND> sheets_;
};

TEST_F(SheetHooksTest, AnImportedSheetAppliesAndClosesAtOnePixel) {
  HWND page = Page({}, 100);
  HWND sheet = SheetWindow(page);
  Dev()->bImported = 1;
  RefreshPageAfterImport(page, 0, &page_);
  // The import flag is used up by the first refresh, which is why the second sheet below, with the
  // same record, opens normally.
  EXPECT_EQ(Dev()->bImported, 0);
  RECT rc{};
  GetWindowRect(sheet, &rc);
  EXPECT_EQ(rc.right - rc.left, 1);
  EXPECT_EQ(rc.bottom - rc.top, 1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, sheet, PSM_PRESSBUTTON, PSM_PRESSBUTTON, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(PSBTN_OK));

  // A second sheet opened normally keeps its size and presses nothing.
  HWND page2 = Page({}, 100);
  HWND sheet2 = SheetWindow(page2);
  RefreshPageAfterImport(page2, 0, &page_);
  GetWindowRect(sheet2, &rc);
  // The width given by SheetWindow, unchanged.
  EXPECT_EQ(rc.right - rc.left, 500);
  EXPECT_FALSE(PeekMessageW(&msg, sheet2, PSM_PRESSBUTTON, PSM_PRESSBUTTON, PM_REMOVE));
}

TEST_F(SheetHooksTest, TheAuthenticationWarningShowsOncePerSheet) {
  struct Case {
    const char* name;
    int32_t selection;  // DevUserAuthentication: 0 off, 1 on the printer, 2 intermediate server
    uint8_t userType;
    const char16_t* user;
    bool warned;
  };
  const Case cases[] = {
      {"printer authentication, type 1 without a name", 1, 1, u"", true},
      {"printer authentication, type 1 with a name", 1, 1, u"kim", false},
      {"printer authentication, type 0", 1, 0, u"", false},
      {"intermediate server", 2, 1, u"", false},
      {"authentication off", 0, 1, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SelectAuthentication(c.selection);
    Dev()->nUserType = c.userType;
    // Clearing the whole field also provides the terminator, since the copy below takes just the
    // characters: "kim" is 3 units of 2 bytes, 6 bytes.
    std::memset(Dev()->szUserName, 0, sizeof(Dev()->szUserName));
    std::memcpy(Dev()->szUserName, c.user, std::char_traits<char16_t>::length(c.user) * 2);
    HWND page = Page({}, 100);
    // Three calls for one sheet must give a single box, or none where no warning is due.
    for (int i = 0; i < 3; ++i) WarnIncompleteUserAuth(page, 0, &page_);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      // Compares the first ten characters, so the rest of the shown text may differ from the
      // pool's.
      EXPECT_EQ(boxes[0].text.substr(0, 10), Pool(kMessageStr, 281).substr(0, 10));
      EXPECT_EQ(boxes[0].style & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    }
  }
}

TEST_F(SheetHooksTest, PaperListsFollowTheSheetAndGoBackToTheModel) {
  FeatureRow& paper = FeatureTable[SpecialFeatureRows().nPaperSizeRow];
  FeatureRow& outPaper = FeatureTable[SpecialFeatureRows().nOutPaperSizeRow];
  HWND page = Page({}, 100);
  // Closing a page whose sheet never built its lists still points the rows back at the model's.
  paper.pOptionList = outPaper.pOptionList = nullptr;
  DetachCustomPaperLists(page, &page_);
  EXPECT_EQ(paper.pOptionList, Desc()->PaperSizeList);
  EXPECT_EQ(outPaper.pOptionList, Desc()->OutPaperSizeList);

  AttachCustomPaperLists(page, WM_INITDIALOG, 0, &page_);
  ASSERT_EQ(ui()->bCustomPaperLists, 1);
  ASSERT_NE(ui()->pCustomPaperList, nullptr);
  EXPECT_EQ(paper.pOptionList, ui()->pCustomPaperList);
  EXPECT_EQ(outPaper.pOptionList, ui()->pCustomOutPaperList);
  // Kept to compare addresses: a second attach must leave the same list in place, not build an
  // equal one.
  PaperOptionRow* built = ui()->pCustomPaperList;
  AttachCustomPaperLists(page, WM_INITDIALOG, 0, &page_);  // a second page builds nothing
  EXPECT_EQ(ui()->pCustomPaperList, built);

  // Points the rows at this sheet's record, so that detaching has a pointer to clear.
  DoConstraints(1, page, nullptr, 0, -1);
  ASSERT_EQ(R("Copies").pValue, &Dev()->nCopies);
  DetachCustomPaperLists(page, &page_);
  // The sheet gives up its list and its flag, and the rows return to the model's lists, so no row
  // refers to a list of the closed sheet.
  EXPECT_EQ(ui()->pCustomPaperList, nullptr);
  EXPECT_EQ(ui()->bCustomPaperLists, 0);
  EXPECT_EQ(paper.pOptionList, Desc()->PaperSizeList);
  EXPECT_EQ(R("Copies").pValue, nullptr) << "no row points into the closing sheet";
}

TEST_F(SheetHooksTest, SubDialogSnapshotDeviceAnswerAndEnterKey) {
  Dev()->nCopies = 7;
  SetSheetSubDialogOpen(&page_, 1);
  // Opening also takes a copy of the settings, which is why the 7 copies set before can be read
  // from the snapshot.
  EXPECT_EQ(IsSheetSubDialogOpen(&page_), 1);
  ASSERT_NE(GetSheetOEMDEVSnapshot(&page_), nullptr);
  EXPECT_EQ(GetSheetOEMDEVSnapshot(&page_)->nCopies, 7);
  SetSheetSubDialogOpen(&page_, 0);
  EXPECT_EQ(IsSheetSubDialogOpen(&page_), 0);
  EXPECT_EQ(GetSheetDeviceQueryResult(&page_), &Doc()->deviceAnswer);
  EXPECT_EQ(GetSheetDeviceQueryResult(nullptr), nullptr);

  // The typed address, read within its field and cut at 63 characters.
  DevOpt()->CustomAcquisition = 2;
  // Fills the field to its last character and leaves no terminator, so reading must stop at the
  // field's size.
  for (WCHAR& c : DevOpt()->IPAddress) c = u'9';
  UpdateSheetDeviceAddress(0, &page_);
  EXPECT_EQ(std::strlen(ui()->szDeviceAddress), 63u);

  EXPECT_EQ(IsEnterKeyFree(0, &page_), 1);
  platform::SetKeyState(VK_RETURN, true);
  EXPECT_EQ(IsEnterKeyFree(0, &page_), 1) << "a page outside My Tab";
  MyTabState tab{};
  tab.dwSignature = kMyTabSignature;
  // Enter is held back when three things meet: the key is down, the sheet has a My Tab state with
  // the right signature, and that state is modal.
  tab.bModal = 1;
  ui()->pMyTabState = &tab;
  EXPECT_EQ(IsEnterKeyFree(0, &page_), 0);
  // The state is a local variable, so the sheet must drop the pointer before the test returns.
  ui()->pMyTabState = nullptr;
}

}  // namespace
