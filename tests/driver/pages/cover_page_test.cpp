// The Cover Page page in a headless sheet of its own on the sample model (template 112 of the dialog library,
// the exported procedure): the rows it offers on a hosted sheet, the back tray that follows the front tray
// under booklets, the OHP mode box with uncollated copies, and the per-page list defaults.
#include "cover_page.h"

#include <platform/modal_hooks.h>

#include <cstring>
#include <string>
#include <vector>

#include "document_page_fixture.h"
#include "inter_sheet_lists.h"
#include "per_page_defaults.h"

using namespace checktest;

namespace {

// Holds one open page at a time in sheet_. A test that opens the page again must first destroy the
// sheet and clear sheet_, because OpenPage overwrites the handle and the base TearDown destroys
// only the sheet it finds there.
class CoverPageTest : public pagestest::DocumentPageTest {
 protected:
  // Start comes first because NameRows reads the row names from the model file it loads. The tests
  // that compare or choose rows by text, such as "Blank Cover", depend on these names.
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
    NameRows("FrontCover_op", "FrontCover");
    NameRows("BackCover_op", "BackCover");
    NameRows("SeparatePage_op", "SeparatePage");
    NameRows("PerPageSetting", "PerPageSetting");
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    DocumentPageTest::TearDown();
  }
  HWND Open() { return OpenPage(112, Prc_DocCoverPageProc); }
  std::vector<std::u16string> Items(HWND page, int id) { return automation::ComboItems(Item(page, id)); }
  bool Enabled(HWND page, int id) { return IsWindowEnabled(Item(page, id)) != FALSE; }
  // The option values of a combo's rows in list order.
  std::vector<int32_t> Values(HWND page, int id) {
    std::vector<int32_t> out;
    HWND combo = Item(page, id);
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // Each row's item data points to its option record, so the result holds option values and not
    // row indexes. A combo without rows, or a failed count of -1, gives an empty vector.
    for (LRESULT i = 0; i < n; ++i)
      out.push_back(reinterpret_cast<const OptionItemHead*>(SendMessageW(combo, CB_GETITEMDATA, i, 0))->nValue);
    return out;
  }
  // Sets or clears the three description switches together. The tests call it before Open, so the
  // page is built with them in place.
  void BookletModel(bool switches) {
    Desc()->BookletPrint = Desc()->FCoverPrint = Desc()->BCoverPrint = switches ? 1 : 0;
  }
};

TEST_F(CoverPageTest, AHostedSheetOffersOnlyTheBlankCoverAndNoJobHeader) {
  ASSERT_EQ(GetSheetContext(&page_)->bHosted, 1);
  // With both covers printed by the driver and the sheet hosted, list 1305 shrinks to value 1 and
  // list 1317 loses its value 1. The last part of the test opens the same lists with bHosted at 0
  // and finds 1, 2 and 3 in both.
  Desc()->FCoverPrint = 1, Desc()->BCoverPrint = 1;
  HWND page = Open();
  EXPECT_EQ(Values(page, 1305), (std::vector<int32_t>{1}));
  EXPECT_EQ(Items(page, 1305), (std::vector<std::u16string>{u"Blank Cover"}));
  EXPECT_EQ(Values(page, 1314), (std::vector<int32_t>{1}));
  EXPECT_EQ(Values(page, 1317), (std::vector<int32_t>{2, 3}));
  // The old sheet has to go before the next Open, and the cleared handle keeps TearDown from
  // destroying it a second time.
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  // Without the driver's covers the device's two rows; the stand-alone context gets every row.
  Desc()->FCoverPrint = 0;
  page = Open();
  EXPECT_EQ(Values(page, 1305), (std::vector<int32_t>{4, 5}));
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  GetSheetContext(&page_)->bHosted = 0;
  Desc()->FCoverPrint = 1;
  page = Open();
  EXPECT_EQ(Values(page, 1305), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Values(page, 1317), (std::vector<int32_t>{1, 2, 3}));
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  GetSheetContext(&page_)->bHosted = 1;
}

TEST_F(CoverPageTest, UnderBookletsTheBackTrayFollowsTheFrontTray) {
  BookletModel(true);
  Dev()->nDuplex = 3, Dev()->bFrontCover = 1, Dev()->bBackCover = 1;
  HWND page = Open();
  // The values are in list order, so trays[i] is the value that choosing row i must store.
  const std::vector<int32_t> trays = Values(page, 1311);
  ASSERT_GE(trays.size(), 3u);
  EXPECT_FALSE(Enabled(page, 1316)) << "both covers on a booklet: one tray";
  EXPECT_TRUE(Enabled(page, 1311));
  // Each later step moves to another row, so a back tray that merely kept its previous value would
  // fail. Choosing row 2, for example, must put trays[2] into both fields and select the same
  // value in the disabled back list.
  for (int index : {1, 2, 0}) {
    ASSERT_TRUE(automation::ChooseComboItem(Item(page, 1311), index));
    automation::Pump();
    EXPECT_EQ(Dev()->nFrontCoverTray, trays[index]);
    EXPECT_EQ(Dev()->nBackCoverTray, trays[index]);
    EXPECT_EQ(SelectedValue(page, 1316), trays[index]);
    EXPECT_FALSE(Enabled(page, 1316));
  }
  // Unchecking the back cover gives the back controls up altogether.
  ASSERT_TRUE(automation::Click(Item(page, 1150)));
  automation::Pump();
  EXPECT_EQ(Dev()->bBackCover, 0);
  EXPECT_FALSE(Enabled(page, 1314));
}

TEST_F(CoverPageTest, AFrontTrayChangeUnderBookletsCopiesTheTrayWithoutTheSwitches) {
  BookletModel(false);
  Dev()->nDuplex = 4, Dev()->bFrontCover = 1, Dev()->bBackCover = 1;
  HWND page = Open();
  const std::vector<int32_t> trays = Values(page, 1311);
  ASSERT_GE(trays.size(), 2u);
  EXPECT_TRUE(Enabled(page, 1316)) << "without the switches the back tray stays free";
  // Picks a row that differs from the current front tray, so the choice is a real change: row 0
  // when the tray is trays[1], otherwise row 1.
  const int index = Dev()->nFrontCoverTray == trays[1] ? 0 : 1;
  ASSERT_TRUE(automation::ChooseComboItem(Item(page, 1311), index));
  automation::Pump();
  EXPECT_EQ(Dev()->nBackCoverTray, trays[index]);
  // Not a booklet: the back tray keeps its own value.
  Dev()->nDuplex = 2;
  // After the copy above this is trays[index]. The next choice moves the front tray to trays[1 -
  // index], so a copy made outside booklets would show up in the back tray. nDuplex is changed
  // while the page is open, so the page has to read it at the moment of the choice.
  const int16_t back = Dev()->nBackCoverTray;
  ASSERT_TRUE(automation::ChooseComboItem(Item(page, 1311), 1 - index));
  automation::Pump();
  EXPECT_EQ(Dev()->nFrontCoverTray, trays[1 - index]);
  EXPECT_EQ(Dev()->nBackCoverTray, back);
}

TEST_F(CoverPageTest, UncollatedCopiesClearTheInterleaveAtActivation) {
  // The test needs a model with interleaving; otherwise a cleared bOHP would prove nothing about
  // the copies.
  ASSERT_TRUE(Desc()->OHP_Interleave);
  Dev()->nCopies = 2, Dev()->bCollate = 0, Dev()->bOHP = 1;
  HWND page = Open();
  // The stored field itself is cleared, not just the check box. In the second half nCopies is
  // still 2 and only bCollate differs, which ties the clearing to uncollated copies.
  EXPECT_EQ(Dev()->bOHP, 0);
  EXPECT_FALSE(Enabled(page, 1320));
  EXPECT_EQ(automation::CheckState(Item(page, 1214)), static_cast<UINT>(BST_UNCHECKED));
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  Dev()->bCollate = 1, Dev()->bOHP = 1;
  page = Open();
  EXPECT_EQ(Dev()->bOHP, 1);
  EXPECT_EQ(automation::CheckState(Item(page, 1214)), static_cast<UINT>(BST_CHECKED));
}

TEST_F(CoverPageTest, ChecksStoreTheirFieldsAndDefaultPutsThemBack) {
  HWND page = Open();
  // A full copy, because Dev() is the live record that the clicks change. It is taken after Open,
  // so anything the activation adjusts is already part of the baseline.
  const OEMDEV before = *Dev();
  for (int id : {1148, 1149}) {
    ASSERT_TRUE(automation::Click(Item(page, id)));
    automation::Pump();
  }
  EXPECT_NE(Dev()->bFrontCover, before.bFrontCover);
  EXPECT_NE(Dev()->CoverPrinter.bSeparator, before.CoverPrinter.bSeparator);
  ASSERT_TRUE(automation::ChooseComboText(Item(page, 1317), u"Before Each Copy"));
  automation::Pump();
  EXPECT_EQ(Dev()->CoverPrinter.nSeparatorMode, 2);
  // An enabled Apply button shows that the page reported its change to the sheet.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW)));
  // Default is checked against the copy, which works because the record still held the default
  // values when the copy was made.
  ASSERT_TRUE(automation::Click(Item(page, 1032)));
  automation::Pump();
  EXPECT_EQ(Dev()->bFrontCover, before.bFrontCover);
  EXPECT_EQ(Dev()->CoverPrinter.bSeparator, before.CoverPrinter.bSeparator);
  EXPECT_EQ(Dev()->CoverPrinter.nSeparatorMode, before.CoverPrinter.nSeparatorMode);
}

TEST_F(CoverPageTest, PerPageListDefaultsNameAnEmptyListOnly) {
  InterSheetList list{};
  EXPECT_EQ(SetPerPageListDefaults(&list, 3), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list.szName)), u"Per Page Setting");
  // The nine values are compared as one block of 36 bytes, so an entry out of place fails as well
  // as a wrong one.
  const int32_t tabs[9] = {9, 2100, 2970, 1860, 5, 34, 34, 10, 0};
  EXPECT_EQ(std::memcmp(list.TabSettings, tabs, sizeof(tabs)), 0);
  InterSheetList named{};
  // One letter is enough to make the list count as named. The call then returns 0 and writes
  // neither the name nor the tab settings, which therefore stay zero.
  named.szName[0] = 'A';
  EXPECT_EQ(SetPerPageListDefaults(&named, 3), 0);
  EXPECT_EQ(named.szName[1], 0);
  EXPECT_EQ(named.TabSettings[0], 0);
}

}  // namespace
