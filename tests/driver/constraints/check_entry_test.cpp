// The check entry's contract as the pages use it: initialisation, a refused choice, a forced change asked
// and declined or accepted, the check-only call, host items of hosted and stand-alone sheets, and two
// sheets checked on two threads at once.
#include <cstring>
#include <thread>

#include "check_fixture.h"
#include "control_table.h"
#include "feature_table.h"
#include "ui_host.h"

using namespace checktest;

namespace {

// Checks how a page and DoConstraints work together: what is returned, what is written, what is
// shown and where the results go. The two rules here serve most of the tests: Staple on forces the
// finisher tray with change text 20 and prohibits Duplex with prohibit text 30. A test usually
// makes a check-only call first, which points the feature rows at the sheet's record, then sets
// values, queues an answer if a question is expected, and runs the real check. The sheet is found
// through the page's DWLP_USER record, which some tests swap or clear.
constexpr const char* kRules =
    "rule change\n  target OutputTray\n  value OutputTray OutTray_Finisher\n  if Staple = On\n  expr 0 end\n"
    "  action change-message 20\n"
    "rule prohibit\n  target DoubleSides\n  value DoubleSides Duplex\n  if Staple = On\n  expr 0 end\n"
    "  action prohibit-message 30\n";

class CheckEntryTest : public CheckTest {
 protected:
  // A page with the Staple check box (1026) and the double-sided list (1286), the controls behind
  // the condition and the prohibited option of kRules.
  HWND FinishingPage() {
    return Page({{u"BUTTON", 1026, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 10, u"Staple"},
                 {u"COMBOBOX", 1286, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 20, 80, 60, u""}},
                109);
  }
};

TEST_F(CheckEntryTest, InitialisationWritesFixedSettingsAndForcesSilently) {
  Rules(kRules);
  // One fixed setting, Collate on. The record is given the opposite value below, so the write at
  // initialisation is visible.
  ui()->FixSettings.nCount = 1;
  std::strcpy(ui()->FixSettings.Entries[0].szKeyword, "Collate");
  std::strcpy(ui()->FixSettings.Entries[0].szValue, "Collate_On");
  HWND page = FinishingPage();
  DoConstraints(1, page, nullptr, 0, -1);
  Set("Collate", OptionValue("Collate", "Collate_Off"));
  Set("Staple", 1);
  // Staple on with the centre tray breaks the change rule, so the initialisation has something to
  // force.
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  EXPECT_EQ(Do(page, 0), 199);
  // The questions are on and the rule has a message, so the silence comes from the initialisation
  // itself.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Get("Collate"), OptionValue("Collate", "Collate_On"));
  EXPECT_EQ(R("Collate").bLocked, 1);
  EXPECT_EQ(Get("OutputTray"), OptionValue("OutputTray", "OutTray_Finisher"));
}

TEST_F(CheckEntryTest, ARefusedChoiceWarnsOnceAndForcesNothing) {
  Rules(kRules);
  HWND page = Page({{u"COMBOBOX", 1286, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 20, 80, 60, u""}}, 101);
  DoConstraints(1, page, nullptr, 0, -1);
  Set("Staple", 1);
  // Already the tray the rule wants, so the initialisation has nothing to force and just sets the
  // marks.
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Finisher"));
  EXPECT_EQ(Do(page, 0), 199);  // marks Duplex
  // Now the change rule would have something to force as well. The refusal must come first and
  // leave the centre tray alone, which the comparison of the whole record proves.
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  Set("DoubleSides", OptionValue("DoubleSides", "Duplex"));
  const OEMDEV before = *Dev();
  EXPECT_EQ(Do(page, 1286), 101);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kCstMessageStr, 0));
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_TRUE(Holds(boxes[0].text, kCstMessageStr, {30}));
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(CheckEntryTest, AForcingChangeAsksOnceNoKeepsEverything) {
  Rules(kRules);
  HWND page = FinishingPage();
  DoConstraints(1, page, nullptr, 0, -1);
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  Set("Staple", 1);
  const OEMDEV before = *Dev();
  // Answers are queued before the check, because the box is answered while DoConstraints is still
  // running.
  automation::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Do(page, 1026), 100);
  // Staple stays on in the record after No: putting the control back is left to the caller. The
  // next check can therefore repeat the same question without new settings.
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
  automation::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Do(page, 1026), 199);
  EXPECT_EQ(Get("OutputTray"), OptionValue("OutputTray", "OutTray_Finisher"));
  const auto boxes = Boxes();
  // The list of boxes accumulates over the test: one for No and one for Yes.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, Pool(kChgMessageStr, 0));
    EXPECT_EQ(box.style, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_TRUE(Holds(box.text, kChgMessageStr, {20}));
  }
  // DisplayConstMsg off: no question, the value is forced.
  DevOpt()->DisplayConstMsg = 0;
  // Yes has moved the tray to the finisher, so it is set back to give the silent check something
  // to force.
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  EXPECT_EQ(Do(page, 1026), 199);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Get("OutputTray"), OptionValue("OutputTray", "OutTray_Finisher"));
}

TEST_F(CheckEntryTest, CheckOnlyMapsTheRowsAndNoPageRecordTouchesNothing) {
  HWND page = FinishingPage();
  // Cleared so that the pointer found afterwards can only come from the check-only call.
  R("Copies").pValue = nullptr;
  EXPECT_EQ(DoConstraints(1, page, nullptr, 0, -1), 0);
  EXPECT_EQ(R("Copies").pValue, &Dev()->nCopies);
  HWND bare = Page({}, 100);
  // Without a page record there is no sheet to check, so the call returns 0 and not 199; a null
  // page gives the same.
  SetWindowLongPtrW(bare, DWLP_USER, 0);
  EXPECT_EQ(DoConstraints(0, bare, nullptr, 1014, -1), 0);
  EXPECT_EQ(DoConstraints(0, nullptr, nullptr, 0, -1), 0);
  EXPECT_TRUE(Boxes().empty());
}

// A model without Staple_op: declining the question never writes through the missing row (JobRetention's).
TEST_F(CheckEntryTest, AMissingStapleRowIsNeverWritten) {
  std::vector<ControlRow> rows;
  for (const ControlRow* c = ControlTable; c->szFeature[0]; ++c)
    if (std::strcmp(c->szFeature, "Staple_op") != 0) rows.push_back(*c);
  // The table ends at a row with an empty feature name, which the copy loop above left out.
  rows.push_back(ControlRow{});
  FreeFeatureTable();
  FeatureTable = BuildFeatureTable(rows.data(), DeviceOptionList());
  ASSERT_NE(FeatureTable, nullptr);
  // The two calls drop rows remembered from the table just freed; without them later checks could
  // use dangling pointers.
  ForgetBuiltInDisabledOptions();
  ResetNoteCachedRows();
  Rules(kRules);
  // Confirms that the row is really absent, otherwise the test would prove nothing.
  ASSERT_FALSE(HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nStapleOpRow));
  HWND page = FinishingPage();
  DoConstraints(1, page, nullptr, 0, -1);
  // A recognisable value in the first row, where a write meant for the missing row would land.
  // Declining must leave the 7 in place.
  FeatureTable[0].nForcedValue = 7;
  Set("OutputTray", OptionValue("OutputTray", "OutTray_Center"));
  Set("Staple", 1);
  automation::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Do(page, 1026), 100);
  EXPECT_EQ(FeatureTable[0].nForcedValue, 7);
  FeatureTable[0].nForcedValue = -1;
}

// A hosted document sheet pushes its settings into the host's items after every check; the stand-alone
// context pushes nothing.
TEST_F(CheckEntryTest, HostItemsFollowAHostedSheetOnly) {
  tn47host::HostItemSet items;
  tn47host::AddStandardDocItems(items);
  tn47host::HostDriverUI driver;
  OEMCUIPPARAM cuip{};
  // Points into the items' own storage, so the item set must stay alive and unchanged in size
  // while the sheet uses it.
  cuip.pDrvOptItems = items.hostItems.data();
  cuip.cDrvOptItems = static_cast<DWORD>(items.hostItems.size());
  Doc()->pOemCUIPParam = &cuip;
  Doc()->pDriverUI = &driver;
  HWND page = FinishingPage();
  Dev()->nCopies = 3;
  Dev()->bCollate = 1;
  EXPECT_EQ(Do(page, 1014), 199);
  EXPECT_GE(driver.updates.size(), 5u);
  OPTITEM* copies = items.ItemByPubId(DMPUB_COPIES_COLLATE);
  ASSERT_NE(copies, nullptr);
  // Copies and collate share one host item: the count 3 becomes its selection and collate its
  // check box flag.
  EXPECT_EQ(copies->Sel, 3);
  EXPECT_TRUE(copies->Flags & OPTIF_ECB_CHECKED);

  // The stand-alone context: the same page checked there reaches no host item.
  driver.updates.clear();
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&standalone));
  EXPECT_EQ(Do(page, 1014), 199);
  EXPECT_TRUE(driver.updates.empty());
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&page_));
  // The driver object is local to this test, so the sheet must not keep its address. The fixture's
  // TearDown clears pOemCUIPParam in the same way.
  Doc()->pDriverUI = nullptr;
}

// Two sheets checked on two threads at once: each ends with its own page's values.
TEST_F(CheckEntryTest, TwoThreadsCheckTwoSheets) {
  Rules(kRules);
  DocSheetContext second{};
  InitDocSheetContext(&second);
  OEMDEV secondDev = DefaultOEMDEV();
  OEMUIPSPARAM secondParams{};
  secondParams.pOEMDM = &secondDev;
  second.pOemUIPSParam = &secondParams;
  second.devOption = *DevOpt();
  // Questions are off in both sheets, so neither thread waits for an answer and forcing gives 199
  // directly.
  second.devOption.DisplayConstMsg = 0;
  DevOpt()->DisplayConstMsg = 0;
  PROPSHEETPAGEW secondRecord{};
  secondRecord.lParam = reinterpret_cast<LPARAM>(&second);
  HWND first = FinishingPage();
  HWND other = FinishingPage();
  SetWindowLongPtrW(other, DWLP_USER, reinterpret_cast<LONG_PTR>(&secondRecord));
  // Looked up before the threads start, so they share plain constants.
  const int32_t finisher = OptionValue("OutputTray", "OutTray_Finisher");
  const int32_t center = OptionValue("OutputTray", "OutTray_Center");
  // The sheets differ in Staple: the first is forced to the finisher, the second keeps the centre
  // tray. A check that mixed up the sheets would show in the tray or in the copies, 2 against 5.
  Dev()->bStaple = 1;
  secondDev.bStaple = 0;
  auto run = [&](HWND page, OEMDEV* dev, int copies) {
    for (int i = 0; i < 200; ++i) {
      // Set back in each of the 200 rounds, so the first sheet has a value to force every time.
      dev->nOutBin = static_cast<int16_t>(center);
      dev->nCopies = static_cast<uint16_t>(copies);
      EXPECT_EQ(DoConstraints(0, page, nullptr, 1026, -1), 199);
    }
  };
  std::thread a(run, first, Dev(), 2);
  std::thread b(run, other, &secondDev, 5);
  // Both threads use records on this function's stack, so they must end before the results are
  // read and the records go away.
  a.join();
  b.join();
  EXPECT_EQ(Dev()->nOutBin, finisher);
  EXPECT_EQ(secondDev.nOutBin, center);
  EXPECT_EQ(Dev()->nCopies, 2);
  EXPECT_EQ(secondDev.nCopies, 5);
}

}  // namespace
