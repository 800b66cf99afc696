// The User Defined Paper dialog: its conversions as a table, and the dialog itself on template 151 of the
// dialog library, opened as the Basics page opens it and played by a script: range labels, snapping to the
// exact bounds, the range warning, showing a size in whole millimetres, unit changes that do not drift,
// repeated confirmations with thousandths, and the long-length question.
#include "user_paper_dialog.h"

#include <platform/modal_hooks.h>

#include <cstring>
#include <functional>

#include "../constraints/check_fixture.h"
#include "basics_page.h"
#include "basics_paper.h"
#include "device_library_binding.h"
#include "modal_dialogs.h"
#include "paper_lookups.h"

using namespace checktest;

namespace {

// Follows a paper size from typed text to the device settings, first through the conversion
// functions alone and then through the running dialog. Sizes and limits are tenths of a
// millimetre, with an inch value kept beside them. The dialog tests set limits and stored size
// first, then let Run play a script inside the modal dialog, and read the settings and message
// boxes once it has closed. TextOf and W turn window texts and buffers into strings that compare
// by content.
std::u16string TextOf(HWND window) {
  WCHAR text[320] = {};
  GetWindowTextW(window, text, 320);
  return reinterpret_cast<const char16_t*>(text);
}

std::u16string W(const WCHAR* text) { return reinterpret_cast<const char16_t*>(text); }

TEST(UserPaperConversions, TypedTextsLabelsAndBounds) {
  struct Case {
    const char* what;
    // Without fine, texts are whole millimetres or hundredths of an inch; with it, tenths or
    // thousandths. The inch result uses the same step, so 215.9 mm is 8500 with fine and 850 inch
    // units without, while mm stays in tenths.
    bool inch, fine;
    UserPaperLimits limits;
    const char16_t* text;
    bool clamp;
    bool ok;
    int32_t mm, inchValue;  // expected when ok
  };
  // Whole millimetres are offered rounded, so an offered bound can lie outside the exact one. With
  // a maximum of 4326 the user sees 433, which is 4330 tenths; it is accepted and stored as 4326.
  // With 4321 the user sees 432, which is 4320 and fits as it is. In inches, 12.60 is over the
  // 12.59 that 3200 allows, and the clamp stores 1259, or 3198 tenths.
  const Case cases[] = {
      {"whole mm: the rounded minimum lies above it, no snap",
       false,
       false,
       {1395, 4326},
       u"140",
       false,
       true,
       1400,
       551},
      {"whole mm: the rounded maximum snaps to the exact one",
       false,
       false,
       {1395, 4326},
       u"433",
       false,
       true,
       4326,
       1703},
      {"whole mm: a rounded maximum below the exact one", false, false, {1395, 4321}, u"432", false, true, 4320, 1701},
      {"whole mm: the rounded minimum below the exact one snaps",
       false,
       false,
       {1394, 4320},
       u"139",
       false,
       true,
       1394,
       549},
      {"whole mm: below the minimum is refused", false, false, {1395, 4326}, u"100", false, false, 0, 0},
      {"whole mm: below the minimum with the clamp", false, false, {1395, 4326}, u"100", true, true, 1395, 549},
      {"0.1 mm", false, true, {900, 3200}, u"215.9", false, true, 2159, 8500},
      {"hundredths of an inch", true, false, {900, 3200}, u"8.50", false, true, 2159, 850},
      {"thousandths of an inch", true, true, {900, 3200}, u"8.500", false, true, 2159, 8500},
      {"inch above the maximum", true, false, {900, 3200}, u"12.60", false, false, 0, 0},
      {"inch above the maximum with the clamp", true, false, {900, 3200}, u"12.60", true, true, 3198, 1259},
      {"a saturated number is out of range", false, false, {900, 3200}, u"99999999999", false, false, 0, 0},
      {"an empty text", false, false, {900, 3200}, u"", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts from values that no case expects, so a refused text that still wrote something shows.
    UserPaperSize size{1, 2};
    const bool ok =
        ConvertUserPaperText(reinterpret_cast<const WCHAR*>(c.text), {c.inch, c.fine, c.clamp, false}, c.limits, &size);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(size.mm, 1) << c.what << ": a refused text leaves the size";
      continue;
    }
    EXPECT_EQ(size.mm, c.mm) << c.what;
    EXPECT_EQ(size.inch, c.inchValue) << c.what;
  }
  // Inch with hundredths at OK, not typed since inch was chosen: the stored size stays as it is.
  UserPaperSize kept{2160, 851};
  // Converting 8.51 inch would give about 2161.5 tenths, so the 2160 still there afterwards proves
  // that the text was not converted again.
  EXPECT_TRUE(ConvertUserPaperText(WSTR("8.51"), {true, false, false, true}, {900, 3200}, &kept));
  EXPECT_EQ(kept.mm, 2160);
  EXPECT_EQ(kept.inch, 851);

  WCHAR out[64];
  FormatUserPaperRange(false, false, {1395, 4326}, out, 64);
  EXPECT_EQ(W(out), u"mm [140...433]");
  FormatUserPaperRange(false, true, {900, 3200}, out, 64);
  EXPECT_EQ(W(out), u"mm [90.0...320.0]");
  // Inch bounds round inwards: 90 mm is 3.543 inch and becomes 3.55, 320 mm is 12.598 and becomes
  // 12.59. A size typed at either end therefore stays within the millimetre limits.
  FormatUserPaperRange(true, false, {900, 3200}, out, 64);
  EXPECT_EQ(W(out), u"inch [3.55...12.59]");
  FormatUserPaperRange(true, true, {900, 3200}, out, 64);
  EXPECT_EQ(W(out), u"inch [3.544...12.598]");
  FormatUserPaperBound(false, false, 1395, false, out, 64);
  EXPECT_EQ(W(out), u"140");
  // The exact value follows in parentheses when the rounded one lies outside the limit: 433 is
  // above 432.6, and 139 is below 139.4. For a minimum of 139.5 the rounded 140 is inside, so it
  // stands alone.
  FormatUserPaperBound(false, false, 4326, true, out, 64);
  EXPECT_EQ(W(out), u"433(432.6)");
  FormatUserPaperBound(false, false, 1394, false, out, 64);
  EXPECT_EQ(W(out), u"139(139.4)");
  FormatUserPaperBound(true, false, 900, false, out, 64);
  EXPECT_EQ(W(out), u"3.55");
}

// A tenth of a millimetre spans about four thousandths of an inch, so several inch values share
// one millimetre size. 8501 also converts to 2159, and recomputing it would turn it into 8500; a
// stored value that converts back to the same size is therefore kept.
TEST(UserPaperConversions, InchRecomputedAfterTheDialog) {
  struct Case {
    int32_t mm, stored;
    bool fine;
    int32_t expected;
  };
  const Case cases[] = {
      {2159, 8500, true, 8500},  // converts back to the same 0.1 mm: kept
      {2160, 8500, true, 8504},  // another size: recomputed
      {2159, 999, false, 850},   // hundredths: always recomputed
      {100, 0, false, 355},      // raised to the minimum (900 -> 3.55 inch)
      {9999, 0, false, 1259},    // lowered to the maximum (3200 -> 12.59 inch)
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecomputeUserPaperInch(c.mm, c.stored, c.fine, 900, 3200), c.expected) << c.mm << " " << c.stored;
}

// Opens the real dialog against a sample device. SetUp chooses whole millimetres, a size inside
// the limits and the millimetre unit, so a test changes just what it is about.
class UserPaperDialogTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    Model(enginetest::SampleDescriptionSource(), false);
    UnbindDeviceDependentLibrary();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    Limits(1395, 4326, 1480, 4572);
    Desc()->FigureType = 0;
    Desc()->Paper_L_LargerThan_W = 0;
    Dev()->byUnitInUserDefPaper = 0;
    // Within both ranges, so OK passes for the dimension a test does not type.
    Dev()->sizInUserDefPaperMM = {2100, 2970};
    ui()->PageFlags = 0;
  }
  void TearDown() override {
    // Scripts go first, so that one left unplayed cannot answer a dialog of the next test. The
    // resource module is unset before it is freed, since the driver would otherwise keep a dead
    // handle.
    automation::ClearDialogScripts();
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    CheckTest::TearDown();
  }
  // Sets the ordinary limits in tenths of a millimetre and switches long paper off, so a test of
  // long paper must call this before its own settings. The row limits are set wide enough to
  // enclose the ranges used here.
  void Limits(int16_t minW, int16_t maxW, int16_t minL, int16_t maxL) {
    DeviceDescription* d = Desc();
    d->UseLongLengthPaper = 0;
    d->UserPaperWidthMin = minW, d->UserPaperWidthMax = maxW;
    d->UserPaperLengthMin = minL, d->UserPaperLengthMax = maxL;
    d->UserPaperRowMinWidth = d->UserPaperRowMinLength = 1;
    d->UserPaperRowMaxWidth = d->UserPaperRowMaxLength = 30000;
  }
  // Runs the dialog with the steps; its result.
  INT_PTR Run(std::vector<automation::DialogStep> steps) {
    // The script has to be in place before the dialog opens, because the modal call returns only
    // once a step has closed it.
    automation::ScriptDialog(151, std::move(steps));
    return MyDialogBox(resources_, nullptr, 151, UserDefinedPaperDlgProc, reinterpret_cast<LPARAM>(&page_));
  }
  static automation::DialogStep Type(int id, const char16_t* text) { return automation::step::SetText(id, text); }
  HMODULE resources_ = nullptr;
  PROPSHEETPAGEW psp_{};
};

TEST_F(UserPaperDialogTest, WholeMillimetresSnapToTheExactBounds) {
  std::u16string label;
  // The label is read before typing, while the dialog still shows its initial state.
  EXPECT_EQ(Run({automation::step::Do([&](HWND d) { label = TextOf(GetDlgItem(d, 1273)); }), Type(1336, u"140"),
                 automation::step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(label, u"mm [140...433]");
  // The unary plus passes a temporary int, because EXPECT_EQ takes references and a reference
  // cannot bind to a field of a packed structure.
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 1400);
  EXPECT_EQ(Run({Type(1336, u"433"), automation::step::Click(IDOK)}), IDOK);
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 4326);
  Limits(1395, 4321, 1480, 4572);
  EXPECT_EQ(Run({Type(1336, u"432"), automation::step::Click(IDOK)}), IDOK);
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 4320);
}

TEST_F(UserPaperDialogTest, AWidthOutOfRangeWarnsWithTheBoundsAndStays) {
  bool openAfterOk = false;
  // OK is refused here, so the script needs its own Cancel to end the dialog. The step between
  // them checks that the window is still open and the focus is back on the width.
  EXPECT_EQ(Run({Type(1336, u"100"), automation::step::Click(IDOK),
                 automation::step::Do([&](HWND d) { openAfterOk = IsWindow(d) && GetFocus() == GetDlgItem(d, 1336); }),
                 automation::step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_TRUE(openAfterOk);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 1));
  EXPECT_NE(boxes[0].text.find(u"140"), std::u16string::npos) << platform::WideToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(u"433(432.6)"), std::u16string::npos);
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 2100) << "Cancel keeps the stored size";
}

TEST_F(UserPaperDialogTest, ShowingAWholeMillimetreSizeAppliesItAndCancelRestoresIt) {
  // 215.9 mm cannot be shown in whole millimetres. The dialog shows 216 and writes 2160 at once,
  // so it must remember 2159 for Cancel.
  Dev()->sizInUserDefPaperMM = {2159, 2794};
  std::u16string shown;
  int16_t whileOpen = 0;
  EXPECT_EQ(Run({automation::step::Do([&](HWND d) {
                   shown = TextOf(GetDlgItem(d, 1336));
                   whileOpen = Dev()->sizInUserDefPaperMM.cx;
                 }),
                 automation::step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(shown, u"216");
  EXPECT_EQ(whileOpen, 2160);
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 2159);
  // Confirming without typing keeps the size that was shown, 2160, and not the 2159 from before.
  EXPECT_EQ(Run({automation::step::Click(IDOK)}), IDOK);
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 2160);
}

TEST_F(UserPaperDialogTest, SwitchingUnitsWithoutTypingKeepsTheInchValues) {
  Limits(900, 3200, 1480, 4572);
  Dev()->byUnitInUserDefPaper = 1;
  Dev()->sizInUserDefPaperMM = {2160, 2794};
  Dev()->sizInUserDefPaperIN = {851, 1100};
  std::u16string mmText;
  // Goes to millimetres and back to inches without typing. 216 mm would convert to 8.50 inch and
  // 279 mm to 10.98, so 851 and 1100 at the end show that the inch values were kept and not
  // derived from the millimetre texts.
  EXPECT_EQ(
      Run({automation::step::Click(1240), automation::step::Do([&](HWND d) { mmText = TextOf(GetDlgItem(d, 1336)); }),
           automation::step::Click(1241), automation::step::Click(IDOK)}),
      IDOK);
  EXPECT_EQ(mmText, u"216");
  EXPECT_EQ(+Dev()->sizInUserDefPaperIN.cx, 851);
  EXPECT_EQ(+Dev()->sizInUserDefPaperIN.cy, 1100);
  EXPECT_EQ(+Dev()->byUnitInUserDefPaper, 1);
}

TEST_F(UserPaperDialogTest, RepeatedConfirmationsWithThousandthsDoNotDrift) {
  Limits(900, 3200, 1480, 4572);
  Desc()->FigureType = 1;
  Dev()->byUnitInUserDefPaper = 1;
  Dev()->sizInUserDefPaperMM = {2159, 2794};
  Dev()->sizInUserDefPaperIN = {8500, 11000};
  // Starts from another paper, so that choosing the custom entry is a real change the first time.
  Dev()->nPaperSize = 9;
  // Through the page, which recomputes the inch size after each accepted dialog.
  psp_.dwSize = sizeof(psp_);
  psp_.hInstance = resources_;
  psp_.pszTemplate = MAKEINTRESOURCEW(100);
  psp_.pfnDlgProc = Prc_DocPaper1Proc;
  psp_.lParam = page_.lParam;
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  // Modeless, so PropertySheetW returns the window at once and the test can work the page itself.
  h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
  h.nPages = 1;
  h.ppsp = &psp_;
  h.pszCaption = u"Document";
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_NE(sheet, nullptr);
  automation::Pump();
  HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND paper = GetDlgItem(page, 1000);
  // The custom size is taken to be the last entry of the list, hence the count minus one.
  const int custom = static_cast<int>(SendMessageW(paper, CB_GETCOUNT, 0, 0)) - 1;
  // Registered before the first choice, because the dialog opens while the combo box choice is
  // being handled and OK must come from the script.
  automation::ScriptDialog(151, {automation::step::Click(IDOK)});
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(automation::ChooseComboItem(paper, custom));
    EXPECT_EQ(+Dev()->nPaperSize, kCustomSizePaperId);
    // 8500 thousandths is exactly 215.9 mm. A rounding loss in either direction would add up over
    // the rounds, and the index in the message tells where it began.
    EXPECT_EQ(+Dev()->sizInUserDefPaperIN.cx, 8500) << i;
    EXPECT_EQ(+Dev()->sizInUserDefPaperIN.cy, 11000) << i;
    EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 2159) << i;
  }
  // The sheet goes before TearDown frees the library that holds its template.
  DestroyWindow(sheet);
}

TEST_F(UserPaperDialogTest, AWideLongPaperAsksAndYesTakesTheLongWidthMaximum) {
  // Called first because it switches long paper off again. The long lengths below start at 4573,
  // one tenth after the ordinary maximum of 4572.
  Limits(1000, 3200, 1480, 4572);
  DeviceDescription* d = Desc();
  d->UseLongLengthPaper = 1;
  d->LongPaperWidthMin = 1000, d->LongPaperWidthMax = 2970;
  d->LongPaperLengthMin = 4573, d->LongPaperLengthMax = 12000;
  automation::QueueMessageBoxAnswer(IDYES);
  // 600 mm is 6000 tenths and falls in the long range. The width of 3000 fits the ordinary maximum
  // of 3200 but not the long one of 2970, so the dialog asks; Yes cuts the width to 2970 and
  // leaves the length alone.
  EXPECT_EQ(Run({Type(1336, u"300"), Type(1337, u"600"), automation::step::Click(IDOK)}), IDOK);
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kChgMessageStr, 0));
  EXPECT_TRUE(Holds(boxes[0].text, kChgMessageStr, {1, 506}));
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cx, 2970);
  EXPECT_EQ(+Dev()->sizInUserDefPaperMM.cy, 6000);
}

}  // namespace
