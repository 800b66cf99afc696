// The Layout page in a headless sheet of its own (template 101 of the dialog library, the exported
// procedure) on the sample model: the lists it offers, the rules tying its fields together, the constraint
// engine's refusal of a poster, the chapter list when the page is left, the fields derived for rendering,
// and its six setting dialogs opened from their buttons.
#include "layout_page.h"

#include <automation/pictures.h>
#include <platform/diagnostics.h>
#include <platform/modal_hooks.h>
#include <platform/sysinfo.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "document_page_fixture.h"
#include "layout_dialogs.h"
#include "pages_dd_fixture.h"
#include "poster_nup.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "solid_images.h"
#include "ui_host.h"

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
    platform::ResetKeyStates();
    platform::SetAnsiCodePage(1252);
    if (Doc()) Doc()->pDriverUI = nullptr;
    DocumentPageTest::TearDown();
  }
  // The host's standard document items and its driver services, as the plug-in hands them to the pages.
  void HostItems() {
    tn47host::AddStandardDocItems(items_);
    cuip_ = OEMCUIPPARAM{};
    cuip_.pDrvOptItems = items_.hostItems.data();
    cuip_.cDrvOptItems = static_cast<DWORD>(items_.hostItems.size());
    Doc()->pOemCUIPParam = &cuip_;
    Doc()->pDriverUI = &driverUI_;
  }
  // The selections the host was told of for one of its items, in order.
  std::vector<LONG> UpdatesOf(const OPTITEM* item) {
    std::vector<LONG> sels;
    for (const tn47host::UiSettingUpdate& u : driverUI_.updates)
      if (u.item == item) sels.push_back(u.sel);
    return sels;
  }
  // The printer RawOnlyPrinter added spools EMF again.
  void SpoolsAll() {
    DWORD needed = 0;
    GetPrinterW(printer_, 5, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 5, buf.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_5W*>(buf.data())->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_RAW_ONLY);
    ASSERT_TRUE(SetPrinterW(printer_, 5, buf.data(), 0));
  }
  tn47host::HostItemSet items_;
  tn47host::HostDriverUI driverUI_;
  OEMCUIPPARAM cuip_{};
  HWND Open() { return OpenPage(101, Prc_DocPaper2Proc); }
  std::vector<std::u16string> Items(HWND page, int id) { return automation::ComboItems(Item(page, id)); }
  // Opens a setting dialog from its button with the steps; the steps end with the dialog's button.
  void RunDialog(HWND page, int button, std::vector<automation::DialogStep> steps) {
    automation::ScriptNextDialog(std::move(steps));
    EXPECT_TRUE(automation::Click(Item(page, button)));
    automation::Pump();
    EXPECT_FALSE(automation::DropNextDialogScript()) << "no dialog opened from " << button;
  }
  static automation::DialogStep Press(int id) { return automation::step::Click(id); }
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
      {"booklet by the driver", true, 2, [](OEMDEV& d) { d.nDuplex = 3, d.nBookletOrder = 2, d.bBookletBorder = 1; }, 0,
       2, 1, 0},
      {"poster 3x3 with margin line", false, 2, [](OEMDEV& d) { d.bNup = 1, d.nNup = 8, d.nPosterMarginLine = 1; }, 1,
       1, 2, 1},
      {"4-up with border", false, 2, [](OEMDEV& d) { d.bNup = 1, d.nNup = 2, d.bNupBorder_ui = 1; }, 1, 1, 1, 0},
      {"NT 4.0 booklet: only the N-up border", true, 0,
       [](OEMDEV& d) {
         d.nDuplex = 3, d.nBookletOrder = 2, d.bBookletBorder = 1, d.bNup = 1, d.nNup = 1, d.bNupBorder_ui = 1;
       },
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
  RunDialog(page, 1128,
            {[&](HWND d) {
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
  RunDialog(page, 1204,
            {[&](HWND d) {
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
  RunDialog(page, 2307,
            {[&](HWND d) { label = automation::Text(GetDlgItem(d, 2327)); }, Type(2325, u"12.5"), Type(2325, u"9.9"),
             Press(IDOK), [&](HWND) { focused = GetDlgCtrlID(GetFocus()); }, Type(2325, u"12.5"), Press(IDOK)});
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
       [](HWND d) { automation::ChooseComboItem(GetDlgItem(d, 1590), 1); },
       [](const OEMDEV& d) { return static_cast<int>(d.nBookletOrder); }},
      {"binding margin", 1052, 2290,
       [](OEMDEV* d, DeviceDescription*) { d->bBinding = 1, d->nDuplex = 2, d->byBindingUnit = 0, d->nBindingUp = 0; },
       [](HWND d) { automation::TypeText(GetDlgItem(d, 1362), u"20"); },
       [](const OEMDEV& d) { return static_cast<int>(d.nBindingUp); }},
      {"image shift", 1212, 2390,
       [](OEMDEV* d, DeviceDescription*) { d->bImgShift = 1, d->nDuplex = 2, d->byImageShiftUnit = 0; },
       [](HWND d) { automation::TypeText(GetDlgItem(d, 1258), u"12.5"); },
       [](const OEMDEV& d) { return static_cast<int>(d.nFrontImgShiftX); }},
      {"print position", 1204, 9300, [](OEMDEV* d, DeviceDescription*) { d->nPrintPosition = 0; },
       [](HWND d) { automation::Click(GetDlgItem(d, 1894)); },
       [](const OEMDEV& d) { return static_cast<int>(d.nPrintPosition); }},
      {"tab image shift", 2307, 12430,
       [](OEMDEV* d, DeviceDescription*) { d->bTABImageShift = 1, d->nTABWidth_mm = 100; },
       [](HWND d) { automation::TypeText(GetDlgItem(d, 2325), u"14.5"); },
       [](const OEMDEV& d) { return static_cast<int>(d.nTABWidth_mm); }},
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
  RunDialog(page, 1124,
            {[&](HWND d) {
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

// One line of the text-fit diagnostic (long form): the list's label (entries only), the text, the kind's margin
// and the extra margin of entries.
struct Measured {
  std::u16string label, text;
  int margin = 0, extra = 0;
  bool operator==(const Measured&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Measured& m) {
  return os << platform::WideToUtf8(m.label) << "|" << platform::WideToUtf8(m.text) << "|" << m.margin << "|"
            << m.extra;
}

int NumberAfter(const std::u16string& line, const std::u16string& key) {
  const size_t at = line.find(key);
  return at == std::u16string::npos ? -1 : std::stoi(platform::WideToUtf8(line.substr(at + key.size(), 6)));
}

// The banners and the measured lines of a captured log.
void ParseClipLog(const std::u16string& log, std::vector<std::u16string>* banners, std::vector<Measured>* lines) {
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find(u'\n', start);
    if (end == std::u16string::npos) end = log.size();
    const std::u16string line = log.substr(start, end - start);
    start = end + 1;
    if (line.rfind(u"**********", 0) == 0) {
      banners->push_back(line);
      continue;
    }
    const size_t tail = line.rfind(u"\"        #[");
    const size_t open = line.find(u'"');
    if (tail == std::u16string::npos || open == std::u16string::npos || open >= tail) continue;
    Measured m;
    m.text = line.substr(open + 1, tail - open - 1);
    const size_t dash = line.find(u" -- \"");
    if (dash != std::u16string::npos && dash + 4 == open) m.label = line.substr(10, dash - 10);
    m.margin = NumberAfter(line, u"Mrgn: ");
    m.extra = NumberAfter(line, u"MrgnAdd: ");
    lines->push_back(m);
  }
}

// What the diagnostic should measure on a dialog: each visible control of the list in order, a combo box
// entry by entry. kind 0 with a label: a combo box with that extra margin.
struct ClipRow {
  int id;
  int margin;  // the kind's margin: push button 10, static 0, check box, radio button and group box 18
  const char16_t* combo = nullptr;
  int extra = 0;
};
std::vector<Measured> ExpectedClipLines(HWND d, const std::vector<ClipRow>& rows) {
  std::vector<Measured> out;
  for (const ClipRow& r : rows) {
    HWND c = GetDlgItem(d, r.id);
    if (!c || !IsWindowVisible(c)) continue;
    if (r.combo) {
      for (const std::u16string& entry : automation::ComboItems(c)) out.push_back({r.combo, entry, 23, r.extra});
      continue;
    }
    std::u16string text;
    for (char16_t ch : automation::Text(c))
      if (ch != u'&') text += ch;
    out.push_back({u"", text, r.margin, 0});
  }
  return out;
}

// With the printer's ClipTest value set and the left Shift, Ctrl and Alt keys down, Help on the page and on
// four of its dialogs measures their texts instead of showing help; the image shift and tab shift dialogs
// have no diagnostic and show their help.
TEST_F(LayoutPageTest, HelpRunsTheTextFitDiagnosticWhileItIsSwitchedOn) {
  RawOnlyPrinter();
  SpoolsAll();     // a printer of the store's own, booklets allowed
  DWORD mode = 3;  // every text, long lines
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ClipTest"), REG_DWORD, reinterpret_cast<LPBYTE>(&mode), 4),
            static_cast<DWORD>(ERROR_SUCCESS));
  for (int vk : {VK_LSHIFT, VK_LCONTROL, VK_LMENU}) platform::SetKeyState(vk, true);
  const int base = static_cast<int>(LOWORD(GetDialogBaseUnits()));
  constexpr int kPush = 10, kStatic = 0, kMark = 18;
  const std::vector<ClipRow> buttons = {{IDOK, kPush}, {IDCANCEL, kPush}, {1032, kPush}, {9, kPush}};
  auto with = [&](std::vector<ClipRow> rows) {
    rows.insert(rows.end(), buttons.begin(), buttons.end());
    return rows;
  };
  struct Case {
    const char* name;
    int button;  // 0: the page itself
    void (*setUp)(OEMDEV*, DeviceDescription*);
    const char16_t* banner;  // null: no diagnostic, the help shows
    std::vector<ClipRow> rows;
  };
  const Case cases[] = {
      {"page",
       0,
       [](OEMDEV* d, DeviceDescription*) { d->bNup = 1; },
       u"Layout Tab",
       {{1131, kStatic},
        {1132, 0, u"EasySet Combo", (base & ~1) + 34},
        {1133, kPush},
        {1134, kPush},
        {1779, kMark},
        {1025, 0, u"Nup Combo", base + 32},
        {1124, kPush},
        {1296, kMark},
        {1031, 0, u"Combination Combo", base + 32},
        {1289, kMark},
        {1290, kMark},
        {1294, kMark},
        {1035, kStatic},
        {1065, kStatic},
        {1286, 0, u"DoubleSides Combo", base + 32},
        {1128, kPush},
        {1049, kStatic},
        {1046, 0, u"BindingEdge Combo", base + 32},
        {1288, kMark},
        {1052, kPush},
        {1291, kMark},
        {1212, kPush},
        {1204, kPush},
        {1032, kPush},
        {1130, kPush},
        {1201, kPush}}},
      {"style", 1124, [](OEMDEV* d, DeviceDescription*) { d->bNup = 1, d->nNup = 2; }, u"Combination Details Dialog",
       with({{1022, kStatic},
             {1025, 0, u"Nup Combo", base + 32},
             {1580, kMark},
             {1404, kStatic},
             {1405, 0, u"NupStyle Combo", base + 32},
             {1837, kMark},
             {1578, 0, u"BorderLine Combo", base + 32}})},
      {"booklet", 1128,
       [](OEMDEV* d, DeviceDescription* desc) {
         desc->BookletPrint = 1, d->bNup = 0, d->bScaleAuto = 1, d->nDuplex = 3, d->nOrientation = 1;
       },
       u"Combination Details Dialog",
       with({{1586, kStatic}, {1590, 0, u"BookletBinding Combo", base + 32}, {1406, kMark}})},
      {"binding margin", 1052, [](OEMDEV* d, DeviceDescription*) { d->bBinding = 1, d->nDuplex = 2; },
       u"Binding Margin Settings Dialog",
       with({{1410, kMark},
             {1409, kMark},
             {1242, kMark},
             {1243, kMark},
             {1240, kMark},
             {1241, kMark},
             {1343, kStatic},
             {1347, kStatic},
             {1345, kStatic},
             {1348, kStatic},
             {1423, kMark}})},
      {"print position", 1204, [](OEMDEV*, DeviceDescription*) {}, u"Print Position Settings Dialog",
       with({{1892, kMark}, {1893, kMark}, {1894, kMark}, {1895, kStatic}})},
      {"image shift", 1212, [](OEMDEV* d, DeviceDescription*) { d->bImgShift = 1; }, nullptr, {}},
      {"tab image shift",
       2307,
       [](OEMDEV* d, DeviceDescription*) { d->bTABImageShift = 1, d->nTABWidth_mm = 100; },
       nullptr,
       {}},
  };
  platform::SetDebugCapture(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(Dev(), Desc());
    if (sheet_) DestroyWindow(sheet_);
    HWND page = Open();
    std::vector<Measured> expected;
    platform::ClearCapturedDebugText();
    platform::modal::ClearHelpCalls();
    if (!c.button) {
      expected = ExpectedClipLines(page, c.rows);
      PSHNOTIFY n{};
      n.hdr.hwndFrom = sheet_;
      n.hdr.code = PSN_HELP;
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    } else {
      RunDialog(page, c.button, {[&](HWND d) { expected = ExpectedClipLines(d, c.rows); }, Press(9), Press(IDCANCEL)});
    }
    std::vector<std::u16string> banners;
    std::vector<Measured> lines;
    ParseClipLog(platform::CapturedDebugText(), &banners, &lines);
    if (!c.banner) {
      EXPECT_TRUE(banners.empty() && lines.empty());
      EXPECT_EQ(platform::modal::HelpCalls().size(), 1u) << "the help shows instead";
      continue;
    }
    EXPECT_TRUE(platform::modal::HelpCalls().empty()) << "no help while the diagnostic runs";
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[0], u"********** " + std::u16string(c.banner) + u" Start  ********************");
    EXPECT_EQ(banners[1], u"********** " + std::u16string(c.banner) + u" Finish ********************");
    EXPECT_GT(expected.size(), 4u);
    EXPECT_EQ(lines, expected);
  }
  platform::SetDebugCapture(false);
}

// The print position dialog's pictures (drawn with the fixture's one-colour pictures): the position's own
// picture by the stored value, none for a value outside 0-2, and the paper-direction picture always; each
// pair is drawn mask (AND) first and picture (XOR) second over what lies beneath.
TEST_F(LayoutPageTest, PrintPositionPicturesFollowTheStoredPosition) {
  HMODULE images = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(images, nullptr);
  SetImageResourceModule(images);
  const auto dir = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(dir);
  // The pixel one in from each picture's top-left corner, by stored position.
  auto pixels = [&](int position) {
    Dev()->nPrintPosition = static_cast<uint8_t>(position);
    if (sheet_) DestroyWindow(sheet_);
    HWND page = Open();
    std::pair<uint32_t, uint32_t> at{};
    RunDialog(page, 1204,
              {[&](HWND d) {
                 const auto png = dir / ("print_position_" + std::to_string(position) + ".png");
                 ASSERT_TRUE(automation::SaveWindowPicture(d, png));
                 const solidimages::Pixels p = solidimages::ReadPng(png.string());
                 RECT window{}, picture{}, direction{};
                 GetWindowRect(d, &window);
                 GetWindowRect(GetDlgItem(d, 1896), &picture);
                 GetWindowRect(GetDlgItem(d, 1897), &direction);
                 at = {p.At(picture.left - window.left + 1, picture.top - window.top + 1),
                       p.At(direction.left - window.left + 1, direction.top - window.top + 1)};
               },
               Press(IDCANCEL)});
    return at;
  };
  const auto ground = pixels(5);  // nothing drawn for the position: what lies beneath
  auto pair = [&](int image, int mask) {
    return solidimages::AndOver(mask, ground.first) ^ solidimages::ColourOf(image);
  };
  const uint32_t direction = solidimages::AndOver(472, ground.first) ^ solidimages::ColourOf(471);
  struct Case {
    int position;
    uint32_t picture;
  } cases[] = {{0, pair(469, 470)}, {1, pair(1020, 1021)}, {2, pair(1022, 1023)}};
  for (const Case& c : cases) {
    const auto got = pixels(c.position);
    EXPECT_EQ(got.first, c.picture) << c.position;
    EXPECT_EQ(got.second, direction) << c.position;
  }
  EXPECT_NE(pair(469, 470), pair(1020, 1021));
  EXPECT_EQ(ground.second, direction) << "the direction picture shows whatever the position";
  if (sheet_) DestroyWindow(sheet_);
  sheet_ = nullptr;
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
}

// The N-up list as the page draws it with the driver's own image library: each row shows its cell of the
// strip 6050 / 6051; while the printer refuses posters the three poster rows take the greyed cells 6 further
// on, and with posters allowed their own.
TEST_F(LayoutPageTest, NupRowsDrawTheirStripCellsAndGreyedPostersWhileRefused) {
  const std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELR.DLL").string());
  HMODULE images = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(images, nullptr);
  SetImageResourceModule(images);
  HBITMAP stripImage = LoadBitmapW(images, MAKEINTRESOURCEW(6050)),
          stripMask = LoadBitmapW(images, MAKEINTRESOURCEW(6051));
  const solidimages::Pixels strip = solidimages::Read(stripImage), mask = solidimages::Read(stripMask);
  DeleteObject(stripImage);
  DeleteObject(stripMask);
  ASSERT_EQ(strip.width, 32);
  ASSERT_GE(strip.height, 32 * 24) << "the strip holds the poster cells, greyed ones included";
  const auto dir = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(dir);

  // Where in the picture a strip cell shows (the pixels its mask keeps), or {-1, -1}.
  auto find = [&](const solidimages::Pixels& pic, int cell) {
    for (int y = 0; y + 32 <= pic.height; ++y)
      for (int x = 0; x + 32 <= pic.width; ++x) {
        bool same = true;
        for (int cy = 0; cy < 32 && same; ++cy)
          for (int cx = 0; cx < 32 && same; ++cx)
            if (mask.At(cx, cell * 32 + cy) == 0) same = pic.At(x + cx, y + cy) == strip.At(cx, cell * 32 + cy);
        if (same) return POINT{x, y};
      }
    return POINT{-1, -1};
  };
  // Draws every row of the page's N-up combo one under the other, as the combo's list would.
  auto drawList = [&](HWND page, const char* name) {
    HWND combo = Item(page, 1025);
    const int rows = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 32 * rows);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int i = 0; i < rows; ++i) {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = 1025;
      item.itemID = static_cast<UINT>(i);
      item.itemAction = ODA_DRAWENTIRE;
      item.hwndItem = combo;
      item.hDC = dc;
      item.rcItem = RECT{0, 32 * i, 240, 32 * (i + 1)};
      item.itemData = static_cast<ULONG_PTR>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
      SendMessageW(page, WM_DRAWITEM, 1025, reinterpret_cast<LPARAM>(&item));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    const auto png = dir / name;
    EXPECT_TRUE(automation::SaveBitmapPicture(bitmap, png));
    DeleteObject(bitmap);
    return solidimages::ReadPng(png.string());
  };
  struct Case {
    bool rawOnly;
    const char* picture;
    std::vector<int> cells;  // by row: 2-up ... 16-up, then the three posters (portrait document)
  } cases[] = {
      {false, "layout_nup_list.png", {2, 4, 6, 8, 10, 16, 18, 20}},
      {true, "layout_nup_list_posters_refused.png", {2, 4, 6, 8, 10, 22, 24, 26}},
  };
  Desc()->Poster = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    if (c.rawOnly) RawOnlyPrinter();
    Dev()->bNup = 1, Dev()->nNup = 1, Dev()->nOrientation = 1;
    if (sheet_) DestroyWindow(sheet_);
    HWND page = Open();
    ASSERT_EQ(IsPosterNupAllowed(), c.rawOnly ? 0 : 1);
    const solidimages::Pixels pic = drawList(page, c.picture);
    ASSERT_EQ(pic.height, 32 * static_cast<int>(c.cells.size()));
    for (size_t row = 0; row < c.cells.size(); ++row) {
      const POINT at = find(pic, c.cells[row]);
      EXPECT_EQ(at.y, 32 * static_cast<int>(row)) << "cell " << c.cells[row];
    }
    const int other = c.rawOnly ? 16 : 22;  // the posters' cells of the other state show nowhere
    EXPECT_EQ(find(pic, other).y, -1);
  }
  if (sheet_) DestroyWindow(sheet_);
  sheet_ = nullptr;
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
}

// On NT 4.0 hosts the host's own pages-per-sheet item (resource 464) follows the N-up choice: the code for 2-up
// to 16-up, 0 for one page per sheet and for the posters; later hosts keep the copies in it.
TEST_F(LayoutPageTest, TheHostsPagesPerSheetItemFollowsTheNupChoiceOnNt4) {
  HostItems();
  const OPTITEM* item = items_.ItemByResource(464);
  ASSERT_NE(item, nullptr);
  Desc()->Poster = 1;
  struct Step {
    const char* what;
    int combo;  // the N-up row to choose, -1: a click on 1779
    LONG nt4, later;
  } steps[] = {
      {"on with 4-up", -1, 2, 3}, {"9-up", 3, 4, 3}, {"poster 3 x 3", 6, 0, 3}, {"2-up", 0, 1, 3}, {"off", -1, 0, 3},
  };
  for (bool nt4 : {true, false}) {
    SCOPED_TRACE(nt4 ? "NT 4.0" : "XP");
    ASSERT_TRUE(nt4 ? platform::SetOsVersion(4, 0, 1381) : platform::SetOsVersion(5, 1, 2600));
    Dev()->bNup = 0, Dev()->nNup = 2, Dev()->nCopies = 3;
    if (sheet_) DestroyWindow(sheet_);
    HWND page = Open();
    for (const Step& s : steps) {
      if (s.combo < 0)
        ASSERT_TRUE(automation::Click(Item(page, 1779)));
      else
        ASSERT_TRUE(automation::ChooseComboItem(Item(page, 1025), s.combo));
      automation::Pump();
      EXPECT_EQ(item->Sel, nt4 ? s.nt4 : s.later) << s.what;
    }
    EXPECT_EQ(Dev()->bNup, 0);
  }
}

}  // namespace
