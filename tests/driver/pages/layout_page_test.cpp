// The Layout page in a headless sheet of its own (template 101 of the dialog library, the exported
// procedure) on the sample model: the lists it offers, the rules tying its fields together, the constraint
// engine's refusal of a poster, the chapter list when the page is left, the fields derived for rendering,
// and its six setting dialogs opened from their buttons.
#include <platform/modal_hooks.h>
#include <platform/sysinfo.h>

#include <automation/pictures.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document_page_fixture.h"
#include "layout_dialogs.h"
#include "layout_page.h"
#include "pages_dd_fixture.h"
#include "poster_nup.h"
#include "solid_images.h"
#include "shared_utils.h"
#include "sheet_defaults.h"

using namespace checktest;

namespace {

class LayoutPageTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    platform::ResetSystemFacts();
    platform::SetAnsiCodePage(1252);
    DocumentPageTest::TearDown();
  }
  HWND Open() { return OpenPage(101, Prc_DocPaper2Proc); }
  std::vector<std::u16string> Items(HWND page, int id) { return automation::ComboItems(Item(page, id)); }
  // Opens a setting dialog from its button with the steps; the steps end with the dialog's button.
  void RunDialog(HWND page, int button, std::vector<automation::DialogStep> steps) {
    automation::ScriptNextDialog(std::move(steps));
    EXPECT_TRUE(automation::Click(Item(page, button)));
    automation::Pump();
    EXPECT_FALSE(automation::DropNextDialogScript()) << "no dialog opened from " << button;
  }
  static automation::DialogStep Press(int id) {
    return automation::step::Click(id);
  }
  static automation::DialogStep Type(int id, const char16_t* text) {
    return [id, text](HWND d) { automation::TypeText(GetDlgItem(d, id), text); };
  }
};

TEST_F(LayoutPageTest, ListsFollowTheModelAndTheSheet) {
  // Without Poster only 2-up to 16-up; with it the three posters follow.
  Desc()->Poster = 0;
  HWND page = Open();
  EXPECT_EQ(Items(page, 1025).size(), 5u);
  DestroyWindow(sheet_);
  Desc()->Poster = 1;
  page = Open();
  EXPECT_EQ(Items(page, 1025).size(), 8u);
  // Portrait document, one page per sheet: the portrait binding edges and the portrait combinations.
  EXPECT_EQ(Items(page, 1046), (std::vector<std::u16string>{u"Left", u"Right", u"Top"}));
  EXPECT_EQ(Items(page, 1031).size(), 4u);
  EXPECT_EQ(Items(page, 1286).size(), 4u);
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  // NT 4.0 hosts make no booklets.
  ASSERT_TRUE(platform::SetOsVersion(4, 0, 1381));
  page = Open();
  EXPECT_EQ(Items(page, 1286), (std::vector<std::u16string>{u"1-Sided", u"2-Sided", u"Booklet (No Reduction)"}));
}

TEST_F(LayoutPageTest, TwoUpTurnsTheSheetAndTheBindingEdgeFollows) {
  Dev()->nOrientation = 1, Dev()->bNup = 0, Dev()->nNup = 1, Dev()->nBinding = 0;
  Dev()->nDuplex = 2;
  HWND page = Open();
  EXPECT_EQ(Items(page, 1046), (std::vector<std::u16string>{u"Left", u"Right", u"Top"}));
  ASSERT_TRUE(automation::Click(Item(page, 1779)));
  automation::Pump();
  EXPECT_EQ(Dev()->bNup, 1);
  EXPECT_EQ(Items(page, 1046), (std::vector<std::u16string>{u"Top", u"Left", u"Right"}));
  EXPECT_EQ(SelectedValue(page, 1046), Dev()->nBinding);
  EXPECT_GE(Dev()->nBinding, 2);
  EXPECT_LE(Dev()->nBinding, 5);
  ASSERT_TRUE(automation::Click(Item(page, 1779)));
  automation::Pump();
  EXPECT_EQ(Items(page, 1046), (std::vector<std::u16string>{u"Left", u"Right", u"Top"}));
  EXPECT_EQ(SelectedValue(page, 1046), Dev()->nBinding);
}

TEST_F(LayoutPageTest, ABindingEdgeOutsideTheListTakesTheFirstRowSilently) {
  // 7 (short edge, bottom) suits a portrait sheet but the model's portrait list lacks it.
  Dev()->nOrientation = 1, Dev()->bNup = 0, Dev()->nBinding = 7, Dev()->nDuplex = 2;
  HWND page = Open();
  EXPECT_EQ(SelectedValue(page, 1046), 0);
  EXPECT_EQ(Dev()->nBinding, 0);
  ASSERT_NE(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW), nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet_, IDC_PROPSHEET_APPLYNOW))) << "Apply stays disabled";
}

TEST_F(LayoutPageTest, BookletsByTheDriverClearTheMarginAndCopyTheFrontCoverTray) {
  Desc()->BookletPrint = 1, Desc()->BindingShift = 1, Desc()->FCoverPrint = 1, Desc()->BCoverPrint = 1;
  Dev()->bScaleAuto = 1, Dev()->bBinding = 1, Dev()->nDuplex = 2, Dev()->bNup = 0;
  Dev()->bFrontCover = 1, Dev()->nFrontCoverTray = 259, Dev()->nBackCoverTray = 257;
  HWND page = Open();
  EXPECT_TRUE(IsWindowEnabled(Item(page, 1288)));
  ASSERT_TRUE(automation::ChooseComboText(Item(page, 1286), u"Booklet"));
  automation::Pump();
  EXPECT_EQ(Dev()->nDuplex, 3);
  EXPECT_EQ(Dev()->bBinding, 0);
  EXPECT_EQ(automation::CheckState(Item(page, 1288)), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_FALSE(IsWindowEnabled(Item(page, 1288)));
  EXPECT_FALSE(IsWindowEnabled(Item(page, 1046)));
  EXPECT_TRUE(IsWindowEnabled(Item(page, 1128)));
  EXPECT_EQ(Dev()->nBackCoverTray, 259);
}

TEST_F(LayoutPageTest, APosterIsRefusedOnARawOnlyPrinter) {
  RawOnlyPrinter();
  Desc()->Poster = 1;
  Dev()->bNup = 1, Dev()->nNup = 2;
  HWND page = Open();
  ASSERT_TRUE(automation::ChooseComboItem(Item(page, 1025), 5));  // poster 2 x 2
  automation::Pump();
  EXPECT_EQ(Dev()->nNup, 2);
  EXPECT_EQ(SelectedValue(page, 1025), 2);
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(Holds(boxes.back().text, kCstMessageStr, {1, 71}));
  EXPECT_TRUE(Marked("Nup_op", "2x2"));
  EXPECT_EQ(IsPosterNupAllowed(), 0);
}

TEST_F(LayoutPageTest, TheChapterListIsCheckedAndNormalisedWhenThePageIsLeft) {
  Dev()->bChapterMode = 1;
  HWND page = Open();
  ASSERT_TRUE(automation::TypeText(Item(page, 1147), u"6-10,2,4"));
  EXPECT_EQ(Leave(page), 0);
  EXPECT_EQ(automation::Text(Item(page, 1147)), u"2,4,6-10");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Dev()->szChapterPage)), u"2,4,6-10");

  struct Case {
    const char16_t* text;
    int slot;
    const char16_t* shown;  // a part of the message
  };
  for (const Case c : {Case{u"1-5,3", 230, u": 3"}, Case{u"10000", 231, nullptr}, Case{u"1,,2", 232, nullptr},
                       Case{u"1-200", 234, u"99"}, Case{u"", 3, nullptr}}) {
    SetWindowTextW(Item(page, 1147), reinterpret_cast<const WCHAR*>(c.text));
    const size_t before = Boxes().size();
    EXPECT_EQ(Leave(page), 1);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    if (c.shown)
      EXPECT_NE(boxes.back().text.find(c.shown), std::u16string::npos) << platform::WideToUtf8(boxes.back().text);
    else
      EXPECT_TRUE(Holds(boxes.back().text, kMessageStr, {c.slot})) << platform::WideToUtf8(boxes.back().text);
    EXPECT_EQ(automation::Text(Item(page, 1147)), c.text) << "the text stays as typed";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Dev()->szChapterPage)), u"2,4,6-10");
  }
}

TEST_F(LayoutPageTest, AChapterTextIsCutToItsAnsiBytes) {
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  struct Case {
    std::u16string text;
    int kept;
  };
  const std::u16string kana(1, u'\u3042');  // two bytes in code page 932
  const Case cases[] = {
      {std::u16string(600, u'1'), 511},
      {std::u16string(510, u'1') + kana + u"2", 510},  // the double-byte character would end at byte 512
      {std::u16string(509, u'1') + kana + u"2", 510},  // it ends at byte 511: kept
      {std::u16string(300, u'1'), 300},
  };
  for (const Case& c : cases) {
    std::vector<WCHAR> text(c.text.begin(), c.text.end());
    text.push_back(0);
    EXPECT_EQ(CutChapterTextToAnsiBytes(text.data(), static_cast<int>(c.text.size())), c.kept) << c.text.size();
  }
}

TEST_F(LayoutPageTest, LeavingThePageDerivesTheRenderingFields) {
  struct Case {
    const char* name;
    bool booklet;
    int os;
    void (*set)(OEMDEV&);
    uint8_t nupPages, bookletOrder, nupBorder, posterBorder;
  };
  const Case cases[] = {
      {"booklet by the driver", true, 2, [](OEMDEV& d) { d.nDuplex = 3, d.nBookletOrder = 2, d.bBookletBorder = 1; }, 0, 2, 1, 0},
      {"poster 3x3 with margin line", false, 2,
       [](OEMDEV& d) { d.bNup = 1, d.nNup = 8, d.nPosterMarginLine = 1; }, 1, 1, 2, 1},
      {"4-up with border", false, 2, [](OEMDEV& d) { d.bNup = 1, d.nNup = 2, d.bNupBorder_ui = 1; }, 1, 1, 1, 0},
      {"NT 4.0 booklet: only the N-up border", true, 0,
       [](OEMDEV& d) { d.nDuplex = 3, d.nBookletOrder = 2, d.bBookletBorder = 1, d.bNup = 1, d.nNup = 1, d.bNupBorder_ui = 1; },
       1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    OEMDEV d{};
    d.byNupPages = 7, d.byBookletOrder = 7, d.bNupBorder = 7, d.bPosterBorder = 7;
    c.set(d);
    DeriveLayoutRenderingFields(&d, c.booklet, c.os);
    EXPECT_EQ(d.byNupPages, c.nupPages) << c.name;
    EXPECT_EQ(d.byBookletOrder, c.bookletOrder) << c.name;
    EXPECT_EQ(d.bNupBorder, c.nupBorder) << c.name;
    EXPECT_EQ(d.bPosterBorder, c.posterBorder) << c.name;
  }
}

// ---- The setting dialogs ----

TEST_F(LayoutPageTest, StyleDialogPostersHideTheOrderAndCancelPutsEveryByteBack) {
  Desc()->Poster = 1;
  Dev()->bNup = 1, Dev()->nNup = 1, Dev()->nPageLayout = 0, Dev()->nPosterMarginLine = 0, Dev()->bNupBorder_ui = 0;
  HWND page = Open();
  const OEMDEV before = *Dev();
  bool hidden = false, pasteShown = false;
  std::vector<std::u16string> orders2, orders4;
  RunDialog(page, 1124,
            {[&](HWND d) { orders2 = automation::ComboItems(GetDlgItem(d, 1405)); },
             [](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1025), 1); },  // 4-up
             [&](HWND d) { orders4 = automation::ComboItems(GetDlgItem(d, 1405)); },
             [](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1025), 5); },
             [&](HWND d) {
               hidden = !IsWindowVisible(GetDlgItem(d, 1405)) && !IsWindowVisible(GetDlgItem(d, 1404)) &&
                        !IsWindowVisible(GetDlgItem(d, 1837)) && !IsWindowVisible(GetDlgItem(d, 1578));
               pasteShown = IsWindowVisible(GetDlgItem(d, 1580)) != 0;
             },
             Press(1580), Press(IDCANCEL)});
  EXPECT_EQ(orders2.size(), 2u);
  EXPECT_EQ(orders4.size(), 4u);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(pasteShown);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);

  // OK on a poster stores the paste border, not the order or the border.
  RunDialog(page, 1124,
            {[](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1025), 5); }, Press(1580), Press(IDOK)});
  EXPECT_EQ(Dev()->nNup, 7);
  EXPECT_EQ(Dev()->nPosterMarginLine, 1);
  EXPECT_EQ(Dev()->bNupBorder_ui, 0);
}

TEST_F(LayoutPageTest, BookletDialogOffersTheDirectionsOfTheOrientation) {
  Desc()->BookletPrint = 1;
  Dev()->bScaleAuto = 1, Dev()->nDuplex = 3, Dev()->nOrientation = 2, Dev()->nBookletOrder = 1;
  HWND page = Open();
  std::vector<std::u16string> items;
  int shown = -1;
  RunDialog(page, 1128, {[&](HWND d) {
                           items = automation::ComboItems(GetDlgItem(d, 1590));
                           shown = automation::ComboSelection(GetDlgItem(d, 1590));
                         },
                         Press(IDOK)});
  EXPECT_EQ(items, (std::vector<std::u16string>{u"Top Binding", u"Bottom Binding"}));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(Dev()->nBookletOrder, 3);
}

TEST_F(LayoutPageTest, BindingMarginDialogConvertsUnitsAndWarnsOutOfRange) {
  Dev()->bBinding = 1, Dev()->nDuplex = 1, Dev()->byBindingUnit = 0, Dev()->nBindingUp = 0;
  Dev()->nBindingDown = 5, Dev()->bBindingSame = 0;
  HWND page = Open();
  std::u16string inchText, inchLabel;
  bool backDisabled = false, sameDisabled = false;
  int focused = 0;
  RunDialog(page, 1052,
            {[&](HWND d) {
               backDisabled = !IsWindowEnabled(GetDlgItem(d, 1365));
               sameDisabled = !IsWindowEnabled(GetDlgItem(d, 1423));
             },
             Type(1362, u"10"), Press(1241),
             [&](HWND d) {
               inchText = automation::Text(GetDlgItem(d, 1362));
               inchLabel = automation::Text(GetDlgItem(d, 1347));
             },
             Type(1362, u"0.39"), Press(1240), Type(1362, u"60"), Press(IDOK),
             [&](HWND) { focused = GetDlgCtrlID(GetFocus()); }, Press(IDCANCEL)});
  EXPECT_TRUE(backDisabled);
  EXPECT_TRUE(sameDisabled);
  EXPECT_EQ(inchText, u"0.39");
  EXPECT_EQ(inchLabel, u"inch [0.00...1.96]");
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(Holds(boxes.back().text, kMessageStr, {2}));
  EXPECT_NE(boxes.back().text.find(u"from 0 to 50 mm"), std::u16string::npos);
  EXPECT_EQ(focused, 1362);

  RunDialog(page, 1052, {Type(1362, u"10"), Press(1241), Type(1362, u"0.39"), Press(IDOK)});
  EXPECT_EQ(Dev()->nBindingUp, 10);
  EXPECT_EQ(Dev()->nBindingUp_Inch, 39);
  EXPECT_EQ(Dev()->nBindingDown, 10) << "one-sided: the back follows the front";
  EXPECT_EQ(Dev()->byBindingUnit, 1);
}

TEST_F(LayoutPageTest, ImageShiftDialogShowsItsRangeAndSkipsTheBackForOneSidedPrinting) {
  Dev()->bImgShift = 1, Dev()->nDuplex = 1, Dev()->byImageShiftUnit = 0;
  HWND page = Open();
  std::u16string group;
  bool backDisabled = false;
  RunDialog(page, 1212,
            {[&](HWND d) {
               group = automation::Text(GetDlgItem(d, 1262));
               backDisabled = !IsWindowEnabled(GetDlgItem(d, 1265));
             },
             Type(1258, u"-100.0"), Press(IDOK)});
  EXPECT_EQ(group, u"Front Side [-100.0...+100.0mm]");
  EXPECT_TRUE(backDisabled);
  EXPECT_EQ(Dev()->nFrontImgShiftX, -1000);
  EXPECT_EQ(Dev()->nFrontImgShiftX_Inch, -393);

  RunDialog(page, 1212, {Press(1241), Type(1269, u"3.94"), Type(1269, u"0.25"), Press(IDOK)});
  EXPECT_EQ(Dev()->nFrontImgShiftY_Inch, 25);
  EXPECT_EQ(Dev()->nFrontImgShiftY, 64);
}

TEST_F(LayoutPageTest, PrintPositionAndTabShiftDialogs) {
  // A stored position outside 0-2 checks no radio and is kept by OK.
  Dev()->nPrintPosition = 5;
  HWND page = Open();
  UINT checks = 0;
  RunDialog(page, 1204, {[&](HWND d) {
                           for (int id : {1892, 1893, 1894}) checks |= automation::CheckState(GetDlgItem(d, id));
                         },
                         Press(IDOK)});
  EXPECT_EQ(checks, 0u);
  EXPECT_EQ(Dev()->nPrintPosition, 5);
  RunDialog(page, 1204, {Press(1893), Press(IDOK)});
  EXPECT_EQ(Dev()->nPrintPosition, 1);

  // Tab image shift: in-range text is stored as typed, out-of-range warns and keeps the dialog open.
  Dev()->bTABImageShift = 1, Dev()->nTABWidth_mm = 100;
  DestroyWindow(sheet_);
  page = Open();
  std::u16string label;
  int focused = 0;
  RunDialog(page, 2307, {[&](HWND d) { label = automation::Text(GetDlgItem(d, 2327)); }, Type(2325, u"12.5"),
                         Type(2325, u"9.9"), Press(IDOK), [&](HWND) { focused = GetDlgCtrlID(GetFocus()); },
                         Type(2325, u"12.5"), Press(IDOK)});
  EXPECT_EQ(label, u"mm[10.0...15.0]");
  EXPECT_EQ(Dev()->nTABWidth_mm, 125);
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find(u"from 10 to 15 mm"), std::u16string::npos);
  EXPECT_EQ(focused, 2325);
}

// The page's Help, and Help, Cancel and Default of the six setting dialogs as one table: Help shows the dialog's own
// context, Cancel after a change puts every OEMDEV byte back, Default then OK stores the model's default value.
TEST_F(LayoutPageTest, SettingDialogsHelpCancelAndDefault) {
  struct Case {
    const char* name;
    int button;
    DWORD helpContext;
    void (*setUp)(OEMDEV*, DeviceDescription*);
    automation::DialogStep change;
    int (*field)(const OEMDEV&);  // a field the change moves away from the default
  };
  const Case cases[] = {
      {"style", 1124, 2200, [](OEMDEV* d, DeviceDescription*) { d->bNup = 1, d->nNup = 0; },
       [](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1025), 1); },
       [](const OEMDEV& d) { return static_cast<int>(d.nNup); }},
      {"booklet", 1128, 2800,
       [](OEMDEV* d, DeviceDescription* desc) {
         desc->BookletPrint = 1;
         d->bScaleAuto = 1, d->nDuplex = 3, d->nOrientation = 1, d->nBookletOrder = 0;
       },
       [](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1590), 1); }, [](const OEMDEV& d) { return static_cast<int>(d.nBookletOrder); }},
      {"binding margin", 1052, 2290,
       [](OEMDEV* d, DeviceDescription*) {
         d->bBinding = 1, d->nDuplex = 2, d->byBindingUnit = 0, d->nBindingUp = 0;
       },
       [](HWND d) { automation::TypeText(GetDlgItem(d, 1362), u"20"); }, [](const OEMDEV& d) { return static_cast<int>(d.nBindingUp); }},
      {"image shift", 1212, 2390,
       [](OEMDEV* d, DeviceDescription*) { d->bImgShift = 1, d->nDuplex = 2, d->byImageShiftUnit = 0; },
       [](HWND d) { automation::TypeText(GetDlgItem(d, 1258), u"12.5"); }, [](const OEMDEV& d) { return static_cast<int>(d.nFrontImgShiftX); }},
      {"print position", 1204, 9300, [](OEMDEV* d, DeviceDescription*) { d->nPrintPosition = 0; },
       [](HWND d) { automation::Click(GetDlgItem(d, 1894)); }, [](const OEMDEV& d) { return static_cast<int>(d.nPrintPosition); }},
      {"tab image shift", 2307, 12430,
       [](OEMDEV* d, DeviceDescription*) { d->bTABImageShift = 1, d->nTABWidth_mm = 100; },
       [](HWND d) { automation::TypeText(GetDlgItem(d, 2325), u"14.5"); }, [](const OEMDEV& d) { return static_cast<int>(d.nTABWidth_mm); }},
  };
  {
    // The page's own Help: its topic.
    HWND page = Open();
    platform::modal::ClearHelpCalls();
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet_;
    n.hdr.code = PSN_HELP;
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    const auto help = platform::modal::HelpCalls();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].data, 2000u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(Dev(), Desc());
    if (sheet_) DestroyWindow(sheet_);
    HWND page = Open();
    const OEMDEV* def = LoadSheetDefaultOEMDEV(&psp_);
    ASSERT_NE(def, nullptr);
    const int defaultValue = c.field(*def);
    const OEMDEV before = *Dev();
    platform::modal::ClearHelpCalls();
    RunDialog(page, c.button, {c.change, Press(9), Press(IDCANCEL)});
    const auto help = platform::modal::HelpCalls();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].command, static_cast<UINT>(HH_HELP_CONTEXT));  // the HTML help of this OS version
    EXPECT_EQ(help[0].data, c.helpContext);
    EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0) << "Cancel left a change behind";

    RunDialog(page, c.button, {c.change, Press(IDOK)});
    EXPECT_NE(c.field(*Dev()), defaultValue) << "the change did not reach the settings";
    RunDialog(page, c.button, {c.change, Press(1032), Press(IDOK)});
    EXPECT_EQ(c.field(*Dev()), defaultValue);
  }
}

// The Style dialog's border kinds are pictures: the strip's cell follows the printed sheet's orientation and the
// kind, and the owner-drawn combo paints it.
TEST_F(LayoutPageTest, StyleDialogBorderKindsArePictures) {
  struct Case {
    int orientation, nup, duplex, value, cell;
  } cases[] = {
      {1, 2, 0, 1, 0}, {1, 2, 0, 2, 2}, {2, 2, 0, 1, 1}, {2, 2, 0, 2, 3},  // 4-up keeps the document's orientation
      {1, 1, 0, 1, 1}, {2, 3, 0, 2, 2},                                    // 2-up and 6-up turn it
      {1, 2, 3, 1, 1}, {2, 2, 4, 1, 0},                                    // so does a booklet by the driver
  };
  Desc()->BookletPrint = 1;
  for (const Case& c : cases) {
    OEMDEV dev = *Dev();
    dev.nOrientation = static_cast<decltype(dev.nOrientation)>(c.orientation);
    dev.nNup = static_cast<decltype(dev.nNup)>(c.nup);
    dev.nDuplex = static_cast<decltype(dev.nDuplex)>(c.duplex);
    EXPECT_EQ(StyleBorderKindCell(&dev, c.value), c.cell)
        << c.orientation << " " << c.nup << " " << c.duplex << " " << c.value;
  }
  Desc()->BookletPrint = 0;
  OEMDEV dev = *Dev();
  dev.nOrientation = 1, dev.nNup = 2, dev.nDuplex = 3;
  EXPECT_EQ(StyleBorderKindCell(&dev, 1), 0) << "no booklet by the driver without BookletPrint";

  Dev()->bNup = 1, Dev()->nNup = 2, Dev()->bNupBorder_ui = 1;
  HWND page = Open();
  LONG style = 0;
  int height = 0;
  RunDialog(page, 1124, {[&](HWND d) {
                           HWND combo = GetDlgItem(d, 1578);
                           style = GetWindowLongW(combo, GWL_STYLE);
                           height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
                         },
                         Press(IDCANCEL)});
  EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
  EXPECT_EQ(height, 32);
}

// The binding margin dialog's picture (drawn with the fixture's one-colour pictures) follows the shift mode, the
// printed orientation and the binding edge, and is redrawn when the mode changes.
TEST_F(LayoutPageTest, BindingMarginPictureFollowsModeOrientationAndEdge) {
  HMODULE images = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(images, nullptr);
  SetImageResourceModule(images);
  struct Case {
    int mode, orientation, edge, image;
  } cases[] = {
      // (the sample model keeps edges 0, 1 and 6 on portrait and 2 and 4 on landscape sheets)
      {0, 1, 1, 1025}, {1, 1, 1, 1031}, {1, 1, 6, 1032}, {0, 1, 0, 1024},
      {0, 2, 2, 1029}, {1, 2, 2, 1035}, {0, 2, 4, 1027}, {1, 2, 4, 1033},
  };
  const auto dir = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.orientation << " " << c.edge);
    Dev()->bBinding = 1, Dev()->bNup = 0, Dev()->nDuplex = 2, Dev()->nBindingMode = static_cast<uint8_t>(c.mode);
    Dev()->nOrientation = static_cast<uint8_t>(c.orientation), Dev()->nBinding = static_cast<uint8_t>(c.edge);
    if (sheet_) DestroyWindow(sheet_);
    HWND page = Open();
    solidimages::Pixels shown, switched;
    RunDialog(page, 1052,
              {[&](HWND d) {
                 ASSERT_TRUE(automation::SaveWindowPicture(d, dir / "binding_margin_fixture.png"));
                 shown = solidimages::ReadPng((dir / "binding_margin_fixture.png").string());
               },
               Press(c.mode ? 1242 : 1243),
               [&](HWND d) {
                 automation::Pump();
                 ASSERT_TRUE(automation::SaveWindowPicture(d, dir / "binding_margin_fixture.png"));
                 switched = solidimages::ReadPng((dir / "binding_margin_fixture.png").string());
               },
               Press(IDCANCEL)});
    EXPECT_EQ(Dev()->nBinding, c.edge);
    EXPECT_TRUE(shown.Has(c.image));
    EXPECT_FALSE(switched.Has(c.image)) << "the other mode's picture replaces it";
    EXPECT_TRUE(switched.Has(c.mode ? c.image - 6 : c.image + 6));
  }
  if (sheet_) DestroyWindow(sheet_);
  sheet_ = nullptr;
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
}

// The binding margin's up-down arrows write the next value into their edit, in the unit shown, and that value is
// what OK stores; at the range's end an arrow goes no further.
TEST_F(LayoutPageTest, BindingMarginArrowsStepInTheUnitShown) {
  Dev()->bBinding = 1, Dev()->nDuplex = 2, Dev()->byBindingUnit = 0, Dev()->nBindingUp = 49, Dev()->bBindingSame = 0;
  HWND page = Open();
  std::u16string mm, top, inch;
  RunDialog(page, 1052,
            {[&](HWND d) {
               automation::ClickUpDown(GetDlgItem(d, 1364), true);
               mm = automation::Text(GetDlgItem(d, 1362));
               automation::ClickUpDown(GetDlgItem(d, 1364), true);  // 50 is the maximum
               top = automation::Text(GetDlgItem(d, 1362));
             },
             Press(IDOK)});
  EXPECT_EQ(mm, u"50");
  EXPECT_EQ(top, u"50");
  EXPECT_EQ(Dev()->nBindingUp, 50);

  RunDialog(page, 1052,
            {Press(1241), Type(1362, u"1.00"),
             [&](HWND d) {
               automation::ClickUpDown(GetDlgItem(d, 1364), false);
               inch = automation::Text(GetDlgItem(d, 1362));
             },
             Press(IDOK)});
  EXPECT_EQ(inch, u"0.99");
  EXPECT_EQ(Dev()->nBindingUp_Inch, 99);
  EXPECT_EQ(Dev()->byBindingUnit, 1);
}

}  // namespace
