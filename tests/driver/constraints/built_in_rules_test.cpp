// The built-in rules through the check entry: refusals with their texts, the marks they leave, the forced
// changes asked with the rule changes and those applied without a question.
#include <functional>

#include "check_fixture.h"

using namespace checktest;

namespace {

// Drives the check with settings written straight into the sheet's record, then compares the
// result code, the recorded message boxes and the record afterwards. A refusal gives 101, a
// declined question 100, and an accepted or silently adjusted choice 199. The table tests run many
// cases inside one test body, so they call TearDown and SetUp themselves before each case to drop
// the previous printer, model and boxes. Within a case the order is model or printer first, then
// the page, then any queued answer, then the check. Marks on options outlive a single check, so
// two tests run several checks on one page.
class BuiltInRulesTest : public CheckTest {};

// A choice the built-in rules refuse gives 101, one warning with the heading and the rule's texts, and
// leaves the field for the caller to put back; an allowed one gives 199 and no box.
TEST_F(BuiltInRulesTest, RefusalsByModelAndSettings) {
  struct Case {
    const char* name;
    std::function<void(BuiltInRulesTest&)> setup;
    UINT control;
    int result;
    // Pool slots whose texts must appear in the box. An empty list means that the choice is
    // accepted and no box may appear.
    std::vector<int> slots;  // CstMessageStr
  };
  const std::vector<Case> cases = {
      {"raw-only printer, poster 2x2",
       [](BuiltInRulesTest& t) {
         t.RawOnlyPrinter();
         // nNup 7 stands for the 2x2 poster and 8 for 3x3. The value is already in the record when
         // the check runs, just as a page stores a choice before asking about it.
         t.Dev()->bNup = 1, t.Dev()->nNup = 7;
       },
       1025,
       101,
       {1, 71}},
      {"host EMF off, poster 2x2",
       [](BuiltInRulesTest& t) {
         // The same poster choice as in the case before, but EMF is lost through the host's item
         // instead of the printer, so the reason given is slot 70 and not 71.
         t.HostEmfOff();
         t.Dev()->bNup = 1, t.Dev()->nNup = 7;
       },
       1025,
       101,
       {1, 70}},
      {"EMF on, automatic zoom, poster 3x3",
       [](BuiltInRulesTest& t) {
         t.Desc()->Poster = 1;
         // Automatic zoom is the one setting that differs from the next case: with bScaleAuto 1
         // the 3x3 poster passes, with 0 it is refused with slot 72.
         t.Dev()->bScaleAuto = 1, t.Dev()->bNup = 1, t.Dev()->nNup = 8;
       },
       1025,
       199,
       {}},
      {"EMF on, manual zoom, poster 3x3",
       [](BuiltInRulesTest& t) {
         t.Desc()->Poster = 1;
         t.Dev()->bScaleAuto = 0, t.Dev()->bNup = 1, t.Dev()->nNup = 8;
       },
       1025,
       101,
       {1, 72}},
      {"EMF on, manual zoom, booklet",
       [](BuiltInRulesTest& t) {
         t.Desc()->BookletPrint = 1;
         t.Dev()->bScaleAuto = 0, t.Dev()->nDuplex = 3;
       },
       1286,
       101,
       {1, 72}},
      {"booklet without BookletPrint, EMF off",
       [](BuiltInRulesTest& t) {
         t.Desc()->BookletPrint = 0;
         // EMF off and manual zoom together still give 199 here, which shows that the booklet
         // restriction depends on BookletPrint in the model's description.
         t.HostEmfOff();
         t.Dev()->bScaleAuto = 0, t.Dev()->nDuplex = 3;
       },
       1286,
       199,
       {}},
      {"top left staple on edge 16",
       [](BuiltInRulesTest& t) {
         t.Model(StaplePositionModel());
         // Set after Model, which installs a new description and would overwrite an earlier value.
         t.Desc()->BindingEdge = 0;
         // Position 1 is the top left staple of StaplePositionModel. With BindingEdge 0 it is
         // refused on edge 16 and accepted on edge 15; with BindingEdge 1 edge 16 is accepted too.
         t.Dev()->bStaple = 1, t.Dev()->nStapleMode = 1, t.Dev()->nBinding = 16;
       },
       1047,
       101,
       {1, 110}},
      {"top left staple on edge 15",
       [](BuiltInRulesTest& t) {
         t.Model(StaplePositionModel());
         t.Desc()->BindingEdge = 0;
         t.Dev()->bStaple = 1, t.Dev()->nStapleMode = 1, t.Dev()->nBinding = 15;
       },
       1047,
       199,
       {}},
      {"four-edge model, top left staple on edge 16",
       [](BuiltInRulesTest& t) {
         t.Model(StaplePositionModel());
         t.Desc()->BindingEdge = 1;
         t.Dev()->bStaple = 1, t.Dev()->nStapleMode = 1, t.Dev()->nBinding = 16;
       },
       1047,
       199,
       {}},
      {"same output size on a large paper",
       [](BuiltInRulesTest& t) {
         t.LargePaperModel();
         // The custom paper is 3300 x 4800, beyond the normal limits of 3000 x 4320 but within the
         // large limit of 20000, so it counts as large. Output sizes 357 (same) and 358 (double)
         // are both refused for it.
         t.LargeCustomPaper();
         t.Dev()->nOutPaperSize = 357;
       },
       1040,
       101,
       {2, 146}},
      {"double output size on a large paper",
       [](BuiltInRulesTest& t) {
         t.LargePaperModel();
         t.LargeCustomPaper();
         t.Dev()->nOutPaperSize = 358;
       },
       1040,
       101,
       {2, 146}},
      {"Magenta copy protect in grayscale",
       [](BuiltInRulesTest& t) {
         t.Desc()->CopyProtect = 256;
         // Colour mode 1 is grayscale and copy protect colour 2 is Magenta. Here the colour is the
         // control being changed, so it is refused; changing the colour mode instead forces the
         // colour, as ForcedChangesWithTheirTexts shows.
         t.Dev()->nColorMode = 1, t.Dev()->nCPE_CP_Color = 2;
       },
       2157,
       101,
       {1, 147}},
      {"overlay on one page with the back side's own",
       [](BuiltInRulesTest& t) {
         t.Desc()->SoftOverlay_DlgType = 2;
         t.Dev()->bEnable2p = 1, t.Dev()->nOverlay = 3;
       },
       1272,
       101,
       {1, 145}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework has already run SetUp once and will run TearDown once at the end, so
    // calling them in this order keeps the pairs balanced for the first and the last case.
    TearDown();
    SetUp();
    c.setup(*this);
    HWND page = Page({}, 101);
    // Copied after the set-up and the page creation, so the comparison below sees nothing but what
    // the check itself writes.
    const OEMDEV before = *Dev();
    EXPECT_EQ(Do(page, c.control), c.result);
    const auto boxes = Boxes();
    if (c.slots.empty()) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // A fatal assertion, because boxes[0] is read next and must exist.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, Pool(kCstMessageStr, 0));
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(Holds(boxes[0].text, kCstMessageStr, c.slots));
    EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0) << "a refusal forces nothing";
  }
}

TEST_F(BuiltInRulesTest, PosterKindsStayMarkedUntilTheNextInitialisation) {
  RawOnlyPrinter();
  HWND page = Page({}, 101);
  Dev()->bNup = 1, Dev()->nNup = 7;
  EXPECT_EQ(Do(page, 1025), 101);
  // With the poster taken back the check accepts, yet the marks of the refused kinds must remain.
  Dev()->nNup = 1;
  EXPECT_EQ(Do(page, 1025), 199);
  // Choosing 2x2 alone marks the three poster kinds together, since the restriction comes from the
  // printer and not from the chosen kind.
  for (const char* kind : {"2x2", "3x3", "4x4"}) EXPECT_TRUE(Marked("Nup_op", kind)) << kind;
  // The printer spools EMF again and zoom is automatic: a change keeps the marks, an initialisation clears them.
  Doc()->pOemUIPSParam->hPrinter = nullptr;
  Dev()->bScaleAuto = 1;
  EXPECT_EQ(Do(page, 1014), 199);
  EXPECT_TRUE(Marked("Nup_op", "3x3"));
  // Control 0 is the initialisation; the check before it used an ordinary control and had to leave
  // the marks in place.
  EXPECT_EQ(Do(page, 0), 199);
  for (const char* kind : {"2x2", "3x3", "4x4"}) EXPECT_FALSE(Marked("Nup_op", kind)) << kind;
  // Manual zoom marks them again in every check.
  Dev()->bScaleAuto = 0;
  EXPECT_EQ(Do(page, 0), 199);
  EXPECT_TRUE(Marked("Nup_op", "4x4"));
}

TEST_F(BuiltInRulesTest, BindingEdgeRealignsTheStaplePosition) {
  struct Case {
    const char* name;
    int bStaple;
    // When set, the case also installs a change rule of its own, to show which of the two wins
    // over the staple position.
    bool rule;  // a change rule forces Staple_op when the binding edge changes
    // The button queued for the question; 0 queues none, for the case that must not ask.
    int answer;
    int result;
    int staple;  // the position afterwards
    bool asked;
  };
  const std::vector<Case> cases = {
      {"staple on, Yes", 1, false, IDYES, 199, 4, true},
      {"staple on, No", 1, false, IDNO, 100, 1, true},
      {"staple off: silently", 0, false, 0, 199, 4, false},
      {"a rule forcing Staple_op suppresses the realignment", 1, true, IDYES, 199, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Model(StaplePositionModel());
    HWND page = Page({}, 101);
    // Edge 16 does not allow the top left position 1, so the check moves it to 4, the top right
    // one. With bStaple 0 the stored position still moves, but without a question.
    Dev()->bStaple = static_cast<uint8_t>(c.bStaple), Dev()->nStapleMode = 1, Dev()->nBinding = 16;
    // Makes the rule's second condition, Copies > 0, true.
    Dev()->nCopies = 1;
    if (c.rule) {
      // The binding-edge row carries the keyword of the sheet's edge list.
      DoConstraints(1, page, nullptr, 1046, -1);
      // Read after the check-only call above, because the keyword and the option list of this row
      // depend on the sheet.
      const FeatureRow& edge = FeatureTable[FindFeatureRowByControl(FeatureTable, 1046)];
      const std::u16string keyword(edge.szFeature);
      const std::string first = GetOptionRowAt(edge.pOptionList, 0)->szKeyword;
      // The expression is postfix: condition 0, condition 1, or. Copies is 1, so the rule holds
      // whichever edge is selected, while the first condition ties it to the binding-edge row. It
      // then forces position 5 where the built-in realignment would give 4.
      Rules("rule change\n  target Staple_op\n  value Staple_op Staple_2\n  if " +
            std::string(keyword.begin(), keyword.end()) + " != " + first + "\n  if Copies > 0\n  expr 0 1 or end\n");
    }
    if (c.answer) automation::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(Do(page, 1046), c.result);
    EXPECT_EQ(Dev()->nStapleMode, c.staple);
    const auto boxes = Boxes();
    // Looks for the text of slot 110 and not merely for a box, so a question that comes from the
    // added rule is not mistaken for the realignment's.
    const bool realignText = !boxes.empty() && Holds(boxes[0].text, kChgMessageStr, {110});
    EXPECT_EQ(realignText, c.asked);
    if (c.asked && !boxes.empty()) {
      EXPECT_EQ(boxes[0].caption, Pool(kChgMessageStr, 0));
      EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    }
  }
}

TEST_F(BuiltInRulesTest, ForcedChangesWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(BuiltInRulesTest&)> setup;
    UINT control;
    std::vector<int> slots;  // ChgMessageStr
    // Tells from the record whether the forced value has arrived; checked after Yes and with
    // questions off.
    std::function<bool(const OEMDEV&)> forced;
  };
  const std::vector<Case> cases = {
      {"zoom against poster",
       [](BuiltInRulesTest& t) {
         t.Desc()->Poster = 1;
         // Manual zoom and a poster exclude each other, and the setting just changed wins.
         // Changing the zoom (1228) clears bNup; in the next case, changing N-up (1779) resets
         // nNup to 1.
         t.Dev()->bNup = 1, t.Dev()->nNup = 9, t.Dev()->bScaleAuto = 0;
       },
       1228,
       {73},
       [](const OEMDEV& d) { return d.bNup == 0; }},
      {"N-up against zoom",
       [](BuiltInRulesTest& t) {
         t.Desc()->Poster = 1;
         t.Dev()->bNup = 1, t.Dev()->nNup = 8, t.Dev()->bScaleAuto = 0;
       },
       1779,
       {74},
       [](const OEMDEV& d) { return d.nNup == 1; }},
      {"overlay on the other pages",
       [](BuiltInRulesTest& t) {
         t.Desc()->SoftOverlay_DlgType = 2;
         t.Dev()->bEnable2p = 1, t.Dev()->nOverlay = 3;
       },
       3168,
       {165},
       [](const OEMDEV& d) { return d.nOverlay == 2; }},
      {"large paper with the same output size",
       [](BuiltInRulesTest& t) {
         t.LargePaperModel();
         t.LargeCustomPaper();
         // The paper is the changed control here, so the output size gives way and becomes the
         // default paper. Slot 170 names the same-size case and 171 the double one; 172
         // accompanies both.
         t.Dev()->nOutPaperSize = 357;
       },
       1000,
       {170, 172},
       [](const OEMDEV& d) { return d.nOutPaperSize == DefaultOEMDEV().nPaperSize; }},
      {"large paper with double the output size",
       [](BuiltInRulesTest& t) {
         t.LargePaperModel();
         t.LargeCustomPaper();
         t.Dev()->nOutPaperSize = 358;
       },
       1000,
       {171, 172},
       [](const OEMDEV& d) { return d.nOutPaperSize == DefaultOEMDEV().nPaperSize; }},
      {"grayscale with a Magenta copy protect",
       [](BuiltInRulesTest& t) {
         t.Desc()->CopyProtect = 256;
         t.Dev()->nColorMode = 1, t.Dev()->nCPE_CP_Color = 2;
       },
       1833,
       {1, 173},
       [](const OEMDEV& d) { return d.nCPE_CP_Color == 1; }},
  };
  for (const Case& c : cases) {
    for (int answer : {IDNO, IDYES, 0}) {  // 0: DisplayConstMsg off
      SCOPED_TRACE(std::string(c.name) + " answer " + std::to_string(answer));
      TearDown();
      SetUp();
      c.setup(*this);
      // Must follow SetUp, which turns the questions on again for each round.
      if (!answer) DevOpt()->DisplayConstMsg = 0;
      HWND page = Page({}, 101);
      const OEMDEV before = *Dev();
      if (answer) automation::QueueMessageBoxAnswer(answer);
      // With the questions off the change counts as accepted: 199 and the forced value, exactly as
      // after Yes.
      EXPECT_EQ(Do(page, c.control), answer == IDNO ? 100 : 199);
      const auto boxes = Boxes();
      if (!answer) {
        EXPECT_TRUE(boxes.empty());
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, Pool(kChgMessageStr, 0));
        EXPECT_TRUE(Holds(boxes[0].text, kChgMessageStr, c.slots));
      }
      if (answer == IDNO)
        EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0) << "No changes nothing";
      else
        EXPECT_TRUE(c.forced(*Dev()));
    }
  }
}

// A large paper found with the same or double output size, at initialisation or after any change, gets the
// default paper as output without a question; Magenta chosen in grayscale is refused, not forced.
TEST_F(BuiltInRulesTest, ChangesAppliedWithoutAQuestion) {
  // The second argument keeps the sample's own binding-edge setting. The paper limits are set
  // afterwards, because they belong to the description installed here.
  Model(enginetest::SampleDescriptionSource(), false);
  LargePaperModel();
  HWND page = Page({}, 100);
  for (UINT control : {0u, 1014u}) {
    // Run again in each round with the output size, since the check before has replaced 358 with
    // the default paper.
    LargeCustomPaper();
    Dev()->nOutPaperSize = 358;
    EXPECT_EQ(Do(page, control), 199) << control;
    EXPECT_EQ(Dev()->nOutPaperSize, DefaultOEMDEV().nPaperSize) << control;
    EXPECT_TRUE(Marked("OutPaperSize", "UsePaperSize"));
  }
  EXPECT_TRUE(Boxes().empty());
  // An ordinary paper frees the two output sizes again.
  Dev()->nPaperSize = DefaultOEMDEV().nPaperSize;
  EXPECT_EQ(Do(page, 1000), 199);
  // Unlike the poster marks, these two go away with an ordinary change of the paper and need no
  // initialisation.
  EXPECT_FALSE(Marked("OutPaperSize", "UsePaperSize"));
  EXPECT_FALSE(Marked("OutPaperSize", "PaperSizeTwice"));
}

}  // namespace
