// The Numbering dialog: a stored type without a row with its row shown and hidden, the start number's typing
// and range, and its range label.
#include "numbering_dialog.h"
#include "stamp_layout_fixture.h"

using namespace layouttest;

namespace {

constexpr int kType = 1706, kStart = 1714, kRange = 1716;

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
  EXPECT_EQ(Open({step::Do([&](HWND d) { range = TextOf(d, kRange); }), step::SetText(kStart, u"12a4"),
                  step::Do([&](HWND d) {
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
  Open({step::SetText(kStart, u"0"), step::Click(IDOK), step::Do([&](HWND) { stayed = true; }),
        step::Click(IDCANCEL)});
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

}  // namespace
