// The Date / Time / Page Edit dialog in both layouts and the Page Number Print Start Number dialog: which
// start-number controls each type shows, the ranges, the switch that brings a start page back, OK's stops,
// what the simple layout stores, and Cancel.
#include "date_time_page_dialog.h"

#include <cstring>

#include "feature_table.h"
#include "page_number_start_dialog.h"
#include "stamp_layout_fixture.h"

using namespace layouttest;

namespace {

// Control ids. 2241 occurs in both dialogs: the Edit dialog's test checks whether it shows, the
// start number dialog's tests type into it. 2549 is the sample text of the first dialog, 2560 that
// of the second.
constexpr int kStartPage = 2240, kStartNum = 2241, kSample = 2549, kChapter = 2555, kStartSample = 2560;

class DateTimePageDialog : public LayoutTest {
 protected:
  // The full layout, with the page-number type given.
  void FullLayout(int pageNumberType) {
    // Changed before the tables are loaded below. A test that skips this helper keeps the sample
    // model's own description, which leads to the simple layout, template 191.
    Desc()->DateTimePage_DlgType = 1;
    Desc()->PageNumberType = pageNumberType;
    Desc()->PageNumStartPageMin = Desc()->PageNumStartNumberMin = 1;
    Desc()->PageNumStartPageMax = Desc()->PageNumStartNumberMax = 99999;
    LoadLayoutTables();
  }
  INT_PTR Open(std::vector<automation::DialogStep> steps) {
    // The template id is asked for at the moment of the run, so the same helper opens the full or
    // the simple layout, whichever the description then gives. The tests compare the result with
    // IDOK or IDCANCEL.
    return Run(static_cast<WORD>(DateTimePageTemplateId()), DateTimePageEditDlgProc, std::move(steps));
  }
  INT_PTR OpenStart(std::vector<automation::DialogStep> steps) {
    // Set before the dialog runs; the start numbers typed by the tests, 7 and 12, lie inside 1 to
    // 9999.
    SetPageNumStartRange(1, 9999);
    return Run(2551, PageNumStartDlgProc, std::move(steps));
  }
};

TEST_F(DateTimePageDialog, PageNumberTypesShowTheirStartNumberControls) {
  struct Case {
    int type;
    bool sample;  // 2548-2550 shown, 1606/2241 hidden
  } cases[] = {{2, true}, {1, false}, {3, false}};
  for (const Case& c : cases) {
    FullLayout(c.type);
    Dev()->DateTimePageNo.bPageNo = 1;
    // With format 0 a start number of 7 gives the sample "P7", which is compared for type 2 alone,
    // where the sample control shows.
    Dev()->DateTimePageNo.nPN_StartNum = 7;
    Dev()->DateTimePageNo.bPN_PageNumFormat = 0;
    std::vector<bool> shown;
    std::u16string sample;
    EXPECT_EQ(Open({step::Do([&](HWND d) {
                      // The order of the ids must match the vector compared below: the three
                      // controls of type 2 first, then the four of the other types.
                      for (int id : {2548, 2549, 2550, 1606, 2241, 1378, 1392}) shown.push_back(Visible(d, id));
                      sample = TextOf(d, kSample);
                      if (c.type == 2) Picture(d, "date_time_page_2055.png");
                    }),
                    step::Click(IDCANCEL)}),
              IDCANCEL);
    const bool s = c.sample;
    // For type 2 this expects three times true and four times false; for types 1 and 3 the exact
    // opposite, so no control is shared by both groups.
    EXPECT_EQ(shown, (std::vector<bool>{s, s, s, !s, !s, !s, !s})) << "type " << c.type;
    if (s) {
      EXPECT_EQ(sample, u"P7");
    }
  }
}

TEST_F(DateTimePageDialog, SecondDialogTypeTakesFourDigitStartPages) {
  // The limits below hold for the simple layout, so another template ends the test here instead of
  // failing later with a misleading number.
  ASSERT_EQ(DateTimePageTemplateId(), 191) << "the sample model's simple layout";
  Dev()->DateTimePageNo.bPageNo = 1;
  LRESULT limit = 0, range = 0;
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    limit = SendDlgItemMessageW(d, kStartPage, EM_GETLIMITTEXT, 0, 0);
                    int lo = 0, hi = 0;
                    SendDlgItemMessageW(d, 1376, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo),
                                        reinterpret_cast<LPARAM>(&hi));
                    // Packs both bounds into one number: 1 and 9999 give 109999. The upper bound
                    // stays below 100000, so a wrong value in either bound changes the result.
                    range = lo * 100000 + hi;
                    Picture(d, "date_time_page_191.png");
                  }),
                  step::SetText(kStartPage, u"9999"), step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(limit, 4);
  EXPECT_EQ(range, 1 * 100000 + 9999);
  // The unary plus yields a temporary value, because the macro takes its arguments by reference
  // and would otherwise bind to the struct member itself.
  EXPECT_EQ(+Dev()->DateTimePageNo.nPN_StartPage, 9999);

  bool stayed = false;
  // Start page 0 is one below the range. The step after OK sets the flag if the dialog is still
  // open to run it; Cancel then closes the dialog.
  Open({step::SetText(kStartPage, u"0"), step::Click(IDOK), step::Do([&](HWND) { stayed = true; }),
        step::Click(IDCANCEL)});
  EXPECT_TRUE(stayed);
  const auto boxes = automation::MessageBoxes();
  // A fatal check, since the next line reads the first box and would go past the end of an empty
  // list.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"from 1 to 9999"), std::u16string::npos) << platform::WideToUtf8(boxes[0].text);
}

TEST_F(DateTimePageDialog, SwitchingPageNumbersOffBringsBackTheDefaultStartPage) {
  // Taken from the default settings rather than written as a number, so the test follows a changed
  // default.
  const int32_t defaultPage = DefaultOEMDEV().DateTimePageNo.nPN_StartPage;
  Dev()->DateTimePageNo.bPageNo = 1;
  Dev()->DateTimePageNo.nPN_StartPage = 5;
  std::u16string shown;
  // The typed 0 is a page that OK refuses while page numbers are on. Clicking 2239 switches them
  // off and puts the default into the edit, so the same OK now goes through.
  EXPECT_EQ(Open({step::SetText(kStartPage, u"0"), step::Click(2239),
                  step::Do([&](HWND d) { shown = TextOf(d, kStartPage); }), step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(Dev()->DateTimePageNo.bPageNo, 0);
  EXPECT_EQ(+Dev()->DateTimePageNo.nPN_StartPage, defaultPage);
  EXPECT_EQ(shown, uilibtest::Wide(std::to_string(defaultPage).c_str()));
}

TEST_F(DateTimePageDialog, SimpleLayoutStoresTheSkipChoiceAndNoCover) {
  Dev()->DateTimePageNo.bPageNo = 1;
  // Both fields start with the opposite of the expected result: the cover switch on and the skip
  // choice 0. OK has to write both of them for the checks to hold.
  Dev()->DateTimePageNo.bPN_PrintCoverCK = 1;
  Dev()->DateTimePageNo.nPN_PrintCover = 0;
  EXPECT_EQ(Open({step::Do([&](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1051), 2); }), step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(Dev()->DateTimePageNo.bPN_PrintCoverCK, 0);
  EXPECT_EQ(+Dev()->DateTimePageNo.nPN_PrintCover, 2) << "skip the first and the last page";
}

TEST_F(DateTimePageDialog, OkStopsAtAColourWithoutRowAndCancelRestoresEverything) {
  FullLayout(1);
  Dev()->DateTimePageNo.bDateTime = 1;
  // Colour 12 has no row in the colour combo, so OK must stop and put the focus on that combo,
  // 2064.
  Dev()->DateTimePageNo.nDT_Color = 12;
  int focus = 0;
  EXPECT_EQ(Open({step::Click(IDOK), step::Do([&](HWND d) { focus = FocusId(d); }), step::Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(focus, 2064);

  // A colour with a row again, so that the second part starts from settings the dialog can show.
  Dev()->DateTimePageNo.nDT_Color = 1;
  Dev()->DPE_DateTime.wDateFormat = 0;
  Dev()->DPE_DateTime.bTimeFormat = 0;
  Dev()->DPE_DateTime.wTimeFormat = 1;
  // Copied after the set-up and before the run; the comparison at the end covers the whole
  // structure, not just the fields changed here.
  const OEMDEV before = *Dev();
  std::u16string sample;
  // Scripted before the outer dialog opens, because the click on 2060 runs dialog 2083 inside that
  // step. It ends with OK, so the outer Cancel has to undo formats that were already accepted.
  automation::ScriptDialog(2083, {step::Do([](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 2085), 2); }),
                                  step::Click(2086), step::Click(IDOK)});
  // The sample is read after the inner dialog has closed and before the outer Cancel, to show that
  // the new formats had arrived before they were taken back.
  EXPECT_EQ(Open({step::Do([](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 2064), 3); }), step::Click(2060),
                  step::Do([&](HWND d) { sample = TextOf(d, 2059); }), step::Click(2239),
                  step::SetText(kStartPage, u"33"), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(sample, u"M/DD/YYYY H:MM") << "the new date and time formats' sample";
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0) << "formats, colour, switch and start page restored";
}

// ---- Page Number Print Start Number ----

TEST_F(DateTimePageDialog, SampleFollowsFormatChapterAndStart) {
  // The expected samples for chapter 3 and start number 7. Format 4 is the one that includes the
  // chapter; the others show the start number alone, with or without a "P" or dashes.
  struct Case {
    int format;
    const char16_t* sample;
  } cases[] = {{4, u"3-7"}, {0, u"P7"}, {2, u"7"}, {3, u"-7-"}};
  for (const Case& c : cases) {
    // Set back to 1 in each round, since the OK of the round before stored 3 and 7 and the checks
    // would then pass without a new store.
    Dev()->DateTimePageNo.nPN_ChapterNum = 1;
    Dev()->DateTimePageNo.nPN_StartNum = 1;
    std::u16string sample;
    EXPECT_EQ(OpenStart({step::Do([&](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 2553), c.format); }),
                         step::SetText(kChapter, u"3"), step::SetText(kStartNum, u"7"), step::Do([&](HWND d) {
                           sample = TextOf(d, kStartSample);
                           if (c.format == 4) Picture(d, "page_number_start_2551.png");
                         }),
                         step::Click(IDOK)}),
              IDOK);
    EXPECT_EQ(sample, c.sample) << c.format;
    // The stored format equals the position chosen in the combo, so the case's number serves for
    // both.
    EXPECT_EQ(+Dev()->DateTimePageNo.bPN_PageNumFormat, c.format);
    EXPECT_EQ(+Dev()->DateTimePageNo.nPN_ChapterNum, 3);
    EXPECT_EQ(+Dev()->DateTimePageNo.nPN_StartNum, 7);
  }
}

TEST_F(DateTimePageDialog, ChapterOutsideItsRangeIsRefused) {
  // Gives message 447 a text with two number places, so the check below can see that the limits 1
  // and 100 are really filled in.
  Variant("MSG_447 = \"The device information password does not match the one set on the printer.\"",
          "MSG_447 = \"\\\\nEnter a chapter from %d to %d.\"");
  LoadLayoutTables();
  // The two values next to the range of 1 to 100, one on either side.
  for (const char16_t* chapter : {u"0", u"101"}) {
    // Clears the message box of the round before; the count of one below is meant for this round.
    automation::ResetDialogAutomation();
    Dev()->DateTimePageNo.nPN_ChapterNum = 4;
    int32_t whileTyping = 0;
    int focus = 0;
    OpenStart({step::SetText(kChapter, chapter),
               step::Do([&](HWND) { whileTyping = Dev()->DateTimePageNo.nPN_ChapterNum; }), step::Click(IDOK),
               step::Do([&](HWND d) { focus = FocusId(d); }), step::Click(IDCANCEL)});
    EXPECT_EQ(whileTyping, 4) << "nothing stored while typing";
    EXPECT_EQ(focus, kChapter);
    const auto boxes = automation::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // A search backwards from position 0 can match at the start alone, so this means "begins with"
    // message text 2.
    EXPECT_EQ(boxes[0].text.rfind(Pool(kMessageStr, 2), 0), 0u) << platform::WideToUtf8(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(u"Enter a chapter from 1 to 100."), std::u16string::npos)
        << platform::WideToUtf8(boxes[0].text);
  }
}

TEST_F(DateTimePageDialog, LockedChapterFeatureEmptiesTheChapterPages) {
  const std::u16string pages = u"1,5,9";
  // Copies the terminating zero too: five characters and the zero, two bytes each, make 12 bytes.
  std::memcpy(Dev()->szChapterPage, pages.c_str(), (pages.size() + 1) * 2);
  std::u16string shown;
  // First the unlocked case, which proves that the pages do show and that the empty text below
  // comes from the lock.
  OpenStart({step::Do([&](HWND d) { shown = TextOf(d, 2562); }), step::Click(IDCANCEL)});
  EXPECT_EQ(shown, pages);

  // The lock is set on the row of the chapter edit, yet it is the chapter pages control, 2562,
  // that is checked for it.
  const int row = FindFeatureRowByControl(FeatureTable, kChapter);
  ASSERT_GE(row, 0);
  FeatureTable[row].bLocked = 1;
  bool enabled = true;
  OpenStart({step::Do([&](HWND d) {
               shown = TextOf(d, 2562);
               enabled = Enabled(d, 2562);
             }),
             step::Click(IDCANCEL)});
  // The feature table outlives the dialog, so the lock is taken off right after the run, ahead of
  // the checks.
  FeatureTable[row].bLocked = 0;
  EXPECT_EQ(shown, u"");
  EXPECT_FALSE(enabled);
}

TEST_F(DateTimePageDialog, CancelKeepsTheOwnersBackup) {
  OEMDEV* backup = GetSheetOEMDEVBackup(&page_);
  ASSERT_NE(backup, nullptr);
  // A pattern the settings would not hold by chance. If the start number dialog kept its own copy
  // for Cancel in this backup, the bytes would change.
  std::memset(backup, 0x5A, sizeof(OEMDEV));
  const OEMDEV before = *Dev();
  EXPECT_EQ(OpenStart({step::Do([](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 2553), 4); }),
                       step::SetText(kChapter, u"9"), step::SetText(kStartNum, u"12"), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
  // Compared byte by byte so that a failure names the position; the fatal check stops at the first
  // difference.
  for (size_t i = 0; i < sizeof(OEMDEV); ++i)
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(backup)[i], 0x5A) << "byte " << i;
}

}  // namespace
