// The Numbering dialog: a stored type without a row with its row shown and hidden, the start number's typing
// and range, its range label, leaving the start number while a rule forces a change the user declines, and
// Cancel after changes.
#include "numbering_dialog.h"

#include "stamp_layout_fixture.h"

using namespace layouttest;

namespace {

constexpr int kType = 1706, kColor = 1039, kStart = 1714, kRange = 1716;

class NumberingDialog : public LayoutTest {
 protected:
  INT_PTR Open(std::vector<automation::DialogStep> steps) { return Run(193, NumberingDlgProc, std::move(steps)); }
};

TEST_F(NumberingDialog, AStoredTypeWithoutRowStopsOkOnlyWhileItsRowShows) {
  Dev()->nNumberingType = 5;
  Dev()->nNumberingStartNum = 3;
  int focus = 0;
  EXPECT_EQ(Open({step::Do([&](HWND d) { Picture(d, "numbering_193.png"); }), step::Click(IDOK),
                  step::Do([&](HWND d) { focus = FocusId(d); }), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(focus, kType);

  // Hidden, the user could never choose: the stored type stays and OK goes on.
  Desc()->NumberDlg_Type = 0;
  bool shown = true;
  EXPECT_EQ(Open({step::Do([&](HWND d) { shown = Visible(d, kType); }), step::Click(IDOK)}), IDOK);
  EXPECT_FALSE(shown);
  EXPECT_EQ(Dev()->nNumberingType, 5);
  EXPECT_EQ(Dev()->nNumberingStartNum, 3);
}

TEST_F(NumberingDialog, StartNumberIsCutAtALetterAndStoredByOkOnly) {
  Dev()->nNumberingType = 0;
  Dev()->nNumberingStartNum = 3;
  std::u16string text, range;
  int16_t whileTyping = 0;
  EXPECT_EQ(
      Open({step::Do([&](HWND d) { range = TextOf(d, kRange); }), step::SetText(kStart, u"12a4"), step::Do([&](HWND d) {
              text = TextOf(d, kStart);
              whileTyping = Dev()->nNumberingStartNum;
            }),
            step::Click(IDOK)}),
      IDOK);
  EXPECT_EQ(range, u"[1...9999]") << "the description's NME_StartNumber range";
  EXPECT_EQ(text, u"12");
  EXPECT_EQ(whileTyping, 3);
  EXPECT_EQ(Dev()->nNumberingStartNum, 12);

  bool stayed = false;
  Open({step::SetText(kStart, u"0"), step::Click(IDOK), step::Do([&](HWND) { stayed = true; }), step::Click(IDCANCEL)});
  EXPECT_TRUE(stayed);
  ASSERT_EQ(automation::MessageBoxes().size(), 1u);
  EXPECT_EQ(Dev()->nNumberingStartNum, 12);
}

TEST_F(NumberingDialog, RangeLabelShowsTheDescriptionsRange) {
  Desc()->NmeStartNumberMin = 5;
  Desc()->NmeStartNumberMax = 500;
  std::u16string range;
  LRESULT limit = 0;
  Open({step::Do([&](HWND d) {
          range = TextOf(d, kRange);
          limit = SendDlgItemMessageW(d, kStart, EM_GETLIMITTEXT, 0, 0);
        }),
        step::Click(IDCANCEL)});
  EXPECT_EQ(range, u"[5...500]");
  EXPECT_EQ(limit, 3);
}

// A rule forcing one-sided printing for a start number above 1 with more than one copy. Leaving the start
// number's edit (its feature is among the rule's conditions) asks: No keeps the user in the edit with nothing
// forced (result 100), Yes forces one-sided printing and lets the focus go. The copies are raised while the
// dialog is open, as another page of the sheet would raise them, so that opening forces nothing. The model
// has the separate numbering feature, whose rows the engine knows.
TEST_F(NumberingDialog, LeavingTheStartNumberWhileAForcedChangeIsDeclinedKeepsTheFocusThere) {
  Variant("HeaderFooterNumber = HeaderFooter", "HeaderFooterNumber = Number");
  LoadLayoutTables();
  Rules(
      "rule change\n  target DoubleSides\n  value DoubleSides Simplex\n  if NME_StartNumber > 1\n"
      "  if Copies > 1\n  expr 0 1 and end\n  action change-message 20\n");
  const int32_t simplex = OptionValue("DoubleSides", "Simplex"), duplex = OptionValue("DoubleSides", "Duplex");
  struct Case {
    int answer;
    int focus;
    int32_t sides;
  } cases[] = {{IDNO, kStart, duplex}, {IDYES, kColor, simplex}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    automation::ResetDialogAutomation();
    Dev()->nNumberingStartNum = 3;
    Set("Copies", 1);
    Set("DoubleSides", duplex);
    int focus = 0;
    int32_t sides = -1;
    std::vector<platform::modal::MessageBoxRecord> boxes;
    automation::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(Open({step::Do([&](HWND d) {
                      ASSERT_EQ(Get("DoubleSides"), duplex) << "opening forced nothing";
                      Set("Copies", 2);
                      automation::Focus(GetDlgItem(d, kStart));
                    }),
                    step::SetText(kStart, u"7"), step::Do([&](HWND d) {
                      automation::Focus(GetDlgItem(d, kColor));
                      focus = FocusId(d);
                      sides = Get("DoubleSides");
                      boxes = Boxes();
                    }),
                    step::Click(IDCANCEL)}),
              IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_TRUE(Holds(boxes[0].text, kChgMessageStr, {20}));
    EXPECT_EQ(focus, c.focus);
    EXPECT_EQ(sides, c.sides);
  }
}

// Cancel after combo changes, a typed start number and Default leaves the whole OEMDEV as it was opened.
TEST_F(NumberingDialog, CancelPutsEveryFieldBack) {
  Dev()->nNumberingType = 1;
  Dev()->nNumberingMode = 1;
  Dev()->nNumberingColor = 2;
  Dev()->nNumberingStartNum = 40;
  Dev()->nNumberingDensity = 3;
  const OEMDEV before = *Dev();
  uint8_t typeWhileOpen = 0, colorWhileOpen = 0;
  int16_t startAfterDefault = 0;
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    ASSERT_TRUE(automation::ChooseComboItem(GetDlgItem(d, kType), 0));
                    ASSERT_TRUE(automation::ChooseComboItem(GetDlgItem(d, kColor), 1));
                    typeWhileOpen = Dev()->nNumberingType;
                    colorWhileOpen = Dev()->nNumberingColor;
                  }),
                  step::SetText(kStart, u"77"), step::Click(1032),
                  step::Do([&](HWND) { startAfterDefault = Dev()->nNumberingStartNum; }), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(typeWhileOpen, 0) << "combo changes go into the settings at once";
  EXPECT_EQ(colorWhileOpen, 1);
  EXPECT_EQ(startAfterDefault, LoadSheetDefaultOEMDEV(&page_)->nNumberingStartNum);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

}  // namespace
