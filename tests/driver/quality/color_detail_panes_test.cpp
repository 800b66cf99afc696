// The colour detail panes in their Color Adjust host, opened as the tests' own caller would open it
// (MyDialogBox with the sheet's page record) over a hosted document context and over the stand-alone
// context: blocks and panes, Default, the matching pane and its preview, balance and others, the profile
// pane, OK and Cancel. Pictures of every pane go to build/pictures/color_detail/.
#include "color_detail_panes.h"

#include <automation/pictures.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "../constraints/check_fixture.h"
#include "color_adjust_host.h"
#include "color_detail_tables.h"
#include "disp_strings.h"
#include "modal_dialogs.h"
#include "profile_display_name.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"
#include "vdf_file.h"

using namespace checktest;
namespace step = automation::step;
namespace fs = std::filesystem;

namespace {

// Runs the colour detail panes inside their host dialog from scripted steps, then checks the
// settings record, the controls and the message boxes. A dialog test sets its starting state
// through Dev(), Desc() and Mode(), hands its steps to Run, and compares results once the dialog
// has closed. Steps execute while the host is open, so what exists only then (visibility,
// selections) is copied into locals captured by reference. Panes are found through the page record
// the host was opened with, which is page_ or the one from Standalone(). Modules and display texts
// are loaded in SetUp before a dialog opens.
fs::path Pictures() { return tn47test::DriverDir().parent_path() / "pictures" / "color_detail"; }

// Clears the whole field first and copies at most units - 1 characters, so the text ends in a null
// and the units after it are zero. With units 41, a text of 50 characters keeps its first 40.
void SetWide(WCHAR* field, size_t units, const std::u16string& text) {
  std::memset(field, 0, units * sizeof(WCHAR));
  for (size_t i = 0; i < text.size() && i + 1 < units; ++i) field[i] = text[i];
}
// Copies up to the first null, so the field must be terminated. The copy stays valid after the
// buffer it came from is gone, which lets a step keep a text for checks after the dialog.
std::u16string Str(const WCHAR* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

// Owns what the sheet state only points to: the two loaded modules, the stand-alone page record
// and the array behind the resident profile list. These must outlive each dialog run. TearDown
// resets profile slot 0 only; a test that fills another slot has to empty it itself.
class ColorDetailTest : public CheckTest {
 protected:
  // A failed ASSERT here leaves SetUp at once and skips the test body, but googletest still calls
  // TearDown. That is why TearDown tests both module handles before freeing them.
  void SetUp() override {
    CheckTest::SetUp();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    const std::u16string img = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELR.DLL").string());
    images_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(img.c_str()));
    ASSERT_NE(images_, nullptr);
    SetImageResourceModule(images_);
    NameTables();
    fs::create_directories(Pictures());
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    // rgb_ is destroyed with the fixture, so the sheet state must drop its pointer into that array
    // first.
    ui()->ResidentProfiles[0] = {};
    // Both modules are unregistered before they are freed; the other order would leave the dialog
    // code holding handles of unloaded modules for a moment.
    SetImageResourceModule(nullptr);
    SetDialogResourceModule(nullptr);
    if (images_) FreeLibrary(images_);
    if (resources_) FreeLibrary(resources_);
    CheckTest::TearDown();
  }
  // The display names and texts the library's start-up reads from the sample model.
  void NameTables() {
    const std::u16string path = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELD.VDF").string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(file, nullptr);
    for (const char* section : {"ColAdj_EachObject", "ColAdj_ColorMatchType", "ColAdj_Screen", "ColAdj_Smoothing",
                                "ColAdj_MatchBalance", "ColAdj_ScreenSmooth", "ColAdj_Simu_CMYKGray", "ColAdj_RGBProf",
                                "ColAdj_DestinationProf", "ColAdj_SimulationProf"}) {
      auto* rows = static_cast<uint8_t*>(FindColorAdjustOptionList(section));
      ASSERT_NE(rows, nullptr) << section;
      // The stride is taken from the first row's own nSize field rather than from a type, because
      // the sections are read here through their common head only.
      const int size = reinterpret_cast<OptionItemHead*>(rows)->nSize;
      // Counts the closing row with the empty keyword as well: three named rows move n from 1 to
      // 4, and the loop stops on the fourth row. The loader is therefore given the full length of
      // the table, end row included.
      size_t n = 1;
      while (reinterpret_cast<OptionItemHead*>(rows + (n - 1) * size)->szKeyword[0]) ++n;
      EXPECT_TRUE(LoadOptionDispStrings(file, section, rows, size, n)) << section;
    }
    for (const char* table : {"Dlg_ColorAdjust", "Dlg_ColorAdjust#2", "Dlg_ColorAdjust#3", "Dlg_ColorAdjust#4",
                              "Dlg_ColorAdjust#5", "Dlg_ColorAdjust#6"}) {
      const DialogTextTable* t = FindDialogTextTable(table);
      ASSERT_NE(t, nullptr) << table;
      // The six tables differ only in their own names; their texts all come from the one section
      // "Dlg_ColorAdjust" of the file.
      LoadDlgDispStrings(file, "Dlg_ColorAdjust", t->rows, t->count);
    }
    LoadPureBlackNames(file);
    CloseVdfFile(file);
  }

  // Refills the same member on each call, so a step may call it again while the host is open and
  // still get the address the host was opened with. Pane lookups for a stand-alone run depend on
  // passing this record and not page_.
  LPCPROPSHEETPAGEW Standalone() {
    standalone_ = PROPSHEETPAGEW{};
    standalone_.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
    return &standalone_;
  }
  // Runs the host with steps; its result.
  INT_PTR Run(std::vector<automation::DialogStep> steps, LPCPROPSHEETPAGEW sheet = nullptr) {
    // The steps have to be registered before the dialog opens, because the call below returns only
    // when the dialog has ended. For the same reason a script needs a final click that closes the
    // host, such as IDOK or IDCANCEL.
    automation::ScriptDialog(kColorAdjustHostTemplate, std::move(steps));
    return MyDialogBox(resources_, nullptr, kColorAdjustHostTemplate, ColorAdjustHostDlgProc,
                       reinterpret_cast<LPARAM>(sheet ? sheet : &page_));
  }
  // Looks the window up on each call instead of keeping the handle, as the panes live only as long
  // as their host. The sheet must be the one given to Run; leaving it out means page_ in both.
  HWND Pane(int templateId, LPCPROPSHEETPAGEW sheet = nullptr) {
    return RecordedColorPane(sheet ? sheet : &page_, templateId);
  }
  // The null test makes a pane that was not created count as hidden. IsWindowVisible also needs
  // every parent to be visible, so Shown reports false for a control on a pane that is not the
  // current one.
  static bool Visible(HWND w) { return w && IsWindowVisible(w); }
  // Unlike visibility, this depends on the control's own state and not on whether its pane is
  // showing. An id the pane does not have gives a null handle and also reads as false, so false
  // alone does not prove that the control exists.
  static bool Enabled(HWND w, int id) { return IsWindowEnabled(GetDlgItem(w, id)); }
  static bool Shown(HWND w, int id) { return IsWindowVisible(GetDlgItem(w, id)); }
  // The visible pane of the host, 0 when none.
  int VisiblePane(LPCPROPSHEETPAGEW sheet = nullptr) {
    // Returns the first visible pane in this order and does not look further, so it relies on the
    // host showing one pane at a time.
    for (int id : {kColorMatchPane, kColorBalancePane, kColorOthersPane, kEachObjectPane, kColorProfilePane})
      if (Visible(Pane(id, sheet))) return id;
    return 0;
  }
  // The sheet's RGB source list: `count` entries named P0, P1 ... in a block of exactly that size.
  void RgbList(uint32_t count) {
    // Replaces the whole list, which may move the array; the pointer in the sheet state is
    // therefore set again at the end. The names use a single digit, so count should stay at 10 or
    // below.
    rgb_.assign(count, ColorProfileEntry{});
    for (uint32_t i = 0; i < count; ++i) {
      SetWide(rgb_[i].szDownloadName, 41, u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".icc");
      SetWide(rgb_[i].szProfileName, 41, u"Profile " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
      rgb_[i].dwSrcType = 1;
      // Gives each entry a different marker, 0xA5A50002 for index 2, so a byte comparison tells
      // the entries apart and also notices when only the names were copied.
      rgb_[i].dwReserved = 0xA5A50000u + i;
    }
    ui()->ResidentProfiles[0] = {rgb_.data(), count};
  }
  ColorAdjustMfpInfo& Mfp() { return Dev()->ColorAdjustMFP; }
  // Selects what the panes edit. As the table of the first test shows, mode 0 works on the block
  // for all objects, mode 1 on the block of the given object (0 text, 1 photo, 2 figure), and mode
  // 2 on no block.
  void Mode(int settingMode, int object) {
    Mfp().nMatchSettings = static_cast<uint8_t>(settingMode);
    Mfp().nMatchType = static_cast<uint8_t>(object);
  }
  std::vector<platform::modal::MessageBoxRecord> Boxes() { return automation::MessageBoxes(); }

  HMODULE resources_ = nullptr, images_ = nullptr;
  PROPSHEETPAGEW standalone_{};
  std::vector<ColorProfileEntry> rgb_;
};

// ---- Blocks and panes ----

TEST_F(ColorDetailTest, BlocksAndPanesFollowModeObjectModelAndContext) {
  // Each row pairs a state with the block, the pane and the tab layout it must give. The figure
  // (mode 1, object 2) has a block of its own only with type2 set. Without ICC profiles, tab 1
  // leads to the others pane, while in a stand-alone context the same tab leads to the balance
  // pane.
  struct Case {
    int mode, object;
    bool type2, icc, standalone;
    int tab;
    const char* block;  // "all", "text", "photo", "type2", "" none
    int pane;
    bool tabbed;
  } cases[] = {
      {0, 0, true, true, false, 0, "all", kColorMatchPane, true},
      {1, 0, true, true, false, 1, "text", kColorProfilePane, true},
      {1, 1, false, true, false, 2, "photo", kColorOthersPane, true},
      {1, 2, true, true, false, 0, "type2", kColorMatchPane, true},
      {1, 2, false, false, false, 0, "", kColorMatchPane, false},  // pane 162 shows framed instead
      {1, 2, false, true, false, 1, "", kEachObjectPane, true},
      {1, 2, false, true, false, 0, "", kColorProfilePane, true},
      {1, 2, false, true, false, 2, "", kColorProfilePane, true},
      {1, 3, true, true, false, 0, "", kColorMatchPane, true},
      {2, 0, true, true, false, 0, "", kColorMatchPane, true},
      {0, 0, true, false, false, 1, "all", kColorOthersPane, true},
      {0, 0, true, true, true, 0, "all", kColorMatchPane, true},
      {0, 0, true, true, true, 1, "all", kColorBalancePane, true},
      {0, 0, true, true, true, 2, "all", kColorOthersPane, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.object << " type2 " << c.type2 << " icc " << c.icc << " sa "
                                    << c.standalone << " tab " << c.tab);
    Desc()->Dlg_ColorAdjustType = c.type2 ? 2 : 1;
    Desc()->ColorAdjustIccProf = c.icc;
    Mode(c.mode, c.object);
    ColorBlock b = CurrentColorBlock(Dev());
    // Names the block by its address and not by its contents, since two blocks may hold equal
    // values. An address that matches none of the four becomes "?", which no row expects, so it
    // fails the comparison.
    const std::string which = !b                                     ? ""
                              : b.match == &Mfp().MatchAll           ? "all"
                              : b.match == &Mfp().EachText.Match     ? "text"
                              : b.match == &Mfp().EachPhoto.Match    ? "photo"
                              : b.match == &Mfp().EachEtcType2.Match ? "type2"
                                                                     : "?";
    EXPECT_EQ(which, c.block);
    if (b) {
      // The three parts of a block must follow each other in memory without a gap: balance starts
      // where match ends, others where balance ends. The casts to void* are needed because the
      // neighbouring types differ. Reordering the record's fields would fail here.
      EXPECT_EQ(static_cast<void*>(b.balance), static_cast<void*>(b.match + 1));
      EXPECT_EQ(static_cast<void*>(b.others), static_cast<void*>(b.balance + 1));
    }
    // A stand-alone context has no OEMDEV of its own: the table is read over the hosted sheet's settings,
    // the context only decides the pane.
    EXPECT_EQ(ChooseColorAdjustPane(c.standalone ? Standalone() : &page_, c.tab), c.pane);
    EXPECT_EQ(IsColorAdjustTabbed(&page_), c.tabbed);
  }
}

TEST_F(ColorDetailTest, HostShowsThePaneOfEachTabAndPicturesEveryPane) {
  // The number of tabs is part of the expectation: three with ICC profiles and two without. It
  // also sets how many tabs the script visits.
  struct Run_ {
    const char* name;
    bool standalone, icc;
    int mode, object, tabs;
  } runs[] = {
      {"hosted", false, true, 0, 0, 3}, {"standalone", true, true, 0, 0, 3}, {"hosted_no_icc", false, false, 0, 0, 2}};
  for (const Run_& r : runs) {
    SCOPED_TRACE(r.name);
    Desc()->ColorAdjustIccProf = r.icc;
    Mode(r.mode, r.object);
    LPCPROPSHEETPAGEW sheet = r.standalone ? Standalone() : &page_;
    std::vector<int> shown;
    int tabCount = 0;
    std::vector<automation::DialogStep> steps;
    // This only queues the step; nothing runs until Run is called below. The captured locals must
    // therefore still be alive at that point.
    steps.push_back(step::Do([&](HWND host) { tabCount = TabCtrl_GetItemCount(GetDlgItem(host, 1877)); }));
    for (int t = 0; t < r.tabs; ++t)
      steps.push_back(step::Do([&, t](HWND host) {
        // t is captured by value because the loop has long finished when the step runs; by
        // reference it would name a variable that no longer exists.
        automation::SelectTab(GetDlgItem(host, 1877), t);
        automation::Pump();
        shown.push_back(VisiblePane(sheet));
        EXPECT_TRUE(automation::SaveWindowPicture(
            host, Pictures() / (std::string(r.name) + "_tab" + std::to_string(t) + ".png")));
      }));
    steps.push_back(step::Click(IDCANCEL));
    EXPECT_EQ(Run(steps, sheet), IDCANCEL);
    EXPECT_EQ(tabCount, r.tabs);
    std::vector<int> expected;
    // The expected panes come from the chooser itself, so this test checks that the host follows
    // it. The chooser's own answers are checked against fixed values in the test before.
    for (int t = 0; t < r.tabs; ++t) expected.push_back(ChooseColorAdjustPane(sheet, t));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(GetSheetUiState(sheet)->hColorAdjustHost, nullptr) << "the host forgets itself when it closes";
  }
}

TEST_F(ColorDetailTest, WithoutIccProfilesTheFigureOfAnOtherModelShowsPane162Framed) {
  Desc()->ColorAdjustIccProf = 0;
  Desc()->Dlg_ColorAdjustType = 1;
  Mode(1, 2);
  // Each flag starts at the opposite of its expected value, so a step that never ran makes the
  // test fail instead of passing by accident.
  bool tabsShown = true, paneShown = false, frameShown = false, frameEnabled = true, match = true;
  Run({step::Do([&](HWND host) {
         tabsShown = Shown(host, 1877);
         frameShown = Shown(host, 1890);
         frameEnabled = Enabled(host, 1890);
         paneShown = Visible(Pane(kEachObjectPane));
         match = Visible(Pane(kColorMatchPane));
         EXPECT_TRUE(automation::SaveWindowPicture(host, Pictures() / "pane162_framed.png"));
       }),
       // Back to all objects: the tabs return and pane 162 goes.
       step::Click(1740), step::Do([&](HWND host) {
         EXPECT_TRUE(Shown(host, 1877));
         EXPECT_FALSE(Shown(host, 1890));
         EXPECT_FALSE(Visible(Pane(kEachObjectPane)));
         EXPECT_TRUE(Visible(Pane(kColorMatchPane)));
       }),
       step::Click(IDCANCEL)});
  EXPECT_FALSE(tabsShown);
  EXPECT_TRUE(paneShown);
  EXPECT_FALSE(match);
  EXPECT_TRUE(frameShown);
  EXPECT_FALSE(frameEnabled);
}

// ---- Default ----

TEST_F(ColorDetailTest, DefaultCopiesTheBlockOfTheListedObjectOrTheAllBlock) {
  const OEMDEV* def = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(def, nullptr);
  // Mode 1 with nothing selected in the list: nothing copied, yet the controls are reloaded.
  Mode(1, 0);
  // Both values are set away from the start so that a copy into the text block would be seen.
  Mfp().EachText.Others.nScreen = 3;
  Mfp().EachText.Match.nType = 2;
  int shownType = -1;
  Run({step::Do([&](HWND host) {
         // A selection of -1 clears the list box, which leaves Default without a listed object
         // while the record is still in mode 1.
         SendDlgItemMessageW(host, 1739, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
         Mfp().EachText.Match.nType = 3;  // changed behind the pane's back: the reload shows it
         // The command is sent straight to the pane and handled before the call returns, so the
         // combo can be read on the next line. The dialog stays open in between.
         SendMessageW(Pane(kColorMatchPane), WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), 0);
         shownType = automation::ComboSelection(GetDlgItem(Pane(kColorMatchPane), 1744));
       }),
       step::Click(IDOK)});
  EXPECT_EQ(Mfp().EachText.Match.nType, 3);
  EXPECT_EQ(shownType, 3);

  // Mode 2 (no block) copies the All block.
  Mode(2, 0);
  // The All block and the text block get the same value. Afterwards the first must hold the
  // default and the second must still hold 3, which shows that only the All block was written.
  Mfp().OthersAll.nScreen = 3;
  Mfp().EachText.Others.nScreen = 3;
  // Tab 0 is still selected here, so the others pane is hidden. Sending the command directly works
  // all the same, because the pane window exists while another one is showing.
  Run({step::Do([&](HWND) { SendMessageW(Pane(kColorOthersPane), WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), 0); }),
       step::Click(IDOK)});
  EXPECT_EQ(Mfp().OthersAll.nScreen, def->ColorAdjustMFP.OthersAll.nScreen);
  EXPECT_EQ(Mfp().EachText.Others.nScreen, 3);

  // Pane 162 with the photo object selected copies nothing.
  Mode(1, 1);
  Mfp().EachEtc.nMatchBalance = 3;
  Run({step::Do([&](HWND) { SendMessageW(Pane(kEachObjectPane), WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), 0); }),
       step::Click(IDOK)});
  EXPECT_EQ(Mfp().EachEtc.nMatchBalance, 3);
  // With the figure selected it does.
  Mode(1, 2);
  Run({step::Do([&](HWND) { SendMessageW(Pane(kEachObjectPane), WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), 0); }),
       step::Click(IDOK)});
  EXPECT_EQ(Mfp().EachEtc.nMatchBalance, def->ColorAdjustMFP.EachEtc.nMatchBalance);
}

// ---- Matching pane ----

TEST_F(ColorDetailTest, HostedMatchingPaneOffersOnlyTheTypeRow) {
  Mode(0, 0);
  std::vector<int> visible;
  Run({step::Do([&](HWND) {
         HWND pane = Pane(kColorMatchPane);
         // Walks the pane's direct children in window order, which need not be the order of their
         // ids. The list is sorted below so that it can be compared with an ascending list.
         for (HWND c = GetWindow(pane, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
           if (IsWindowVisible(c)) visible.push_back(GetDlgCtrlID(c));
       }),
       step::Click(IDCANCEL)});
  std::sort(visible.begin(), visible.end());
  EXPECT_EQ(visible, (std::vector<int>{1032, 1742, 1744, 2281}));
}

TEST_F(ColorDetailTest, TypeChangeWithAnOutOfRangeEditIsRefused) {
  Mode(1, 1);
  // Starts at 1 while the script chooses item 3, so a refused change can be told from an accepted
  // one in both the combo and the record.
  Mfp().EachPhoto.Match.nType = 1;
  int shown = -1;
  Run({step::Do([&](HWND) {
         HWND pane = Pane(kColorMatchPane);
         // The edit has to be out of range before the type is changed, since 12 is above the limit
         // of 9 and is what makes the pane refuse the change.
         SetDlgItemTextW(pane, 1459, WSTR("12"));
         automation::ChooseComboItem(GetDlgItem(pane, 1744), 3);
         shown = automation::ComboSelection(GetDlgItem(pane, 1744));
       }),
       step::Click(IDCANCEL)});
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Mfp().EachPhoto.Match.nType, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find(u"contrast from -9 to 9"), std::u16string::npos)
      << platform::WideToUtf8(Boxes()[0].text);
}

TEST_F(ColorDetailTest, TypeChangeStoresIntoTheObjectsBlockAndLeavesTheAllType) {
  Mode(1, 1);
  // Three different values are in play: 0 in the photo block, 1 in the All block and 2 as the
  // choice. Writing to the wrong block, or to both, would therefore show in one of the two checks.
  Mfp().EachPhoto.Match.nType = 0;
  Mfp().MatchAll.nType = 1;
  Run({step::Do([&](HWND) { automation::ChooseComboItem(GetDlgItem(Pane(kColorMatchPane), 1744), 2); }),
       step::Click(IDOK)});
  EXPECT_EQ(Mfp().EachPhoto.Match.nType, 2);
  EXPECT_EQ(Mfp().MatchAll.nType, 1);
}

TEST_F(ColorDetailTest, BrightnessPreviewIsLighterAtPlusNine) {
  // Draws the preview into a 64 x 64 memory bitmap and returns the mean of its colour bytes, from
  // 0 for black to 255 for white. The absolute value depends on the picture, so the test compares
  // only the three results with each other.
  auto average = [&](int brightness, const char* name) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 64;
    // A negative height makes the bitmap top-down. The sum would be the same either way, but row 0
    // is then first in memory.
    info.bmiHeader.biHeight = -64;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, 64, 64};
    // Starts from black so that a preview that draws nothing gives an average of 0, which the
    // check on the plain picture catches.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 2024;
    item.hDC = dc;
    item.rcItem = r;
    // Only the brightness argument changes between the three calls, so a difference in the average
    // can come from nothing else.
    DrawAdjustmentPreview(&item, 485, 486, brightness, 0, 0);
    double sum = 0;
    const auto* px = static_cast<const uint8_t*>(bits);
    // A pixel takes 4 bytes and 32-bit rows have no padding, so pixel i starts at byte 4 * i. The
    // fourth byte is not a colour and is left out, hence the division by 3 per pixel.
    for (int i = 0; i < 64 * 64; ++i) sum += px[4 * i] + px[4 * i + 1] + px[4 * i + 2];
    // The bitmap is taken out of the device context before it is saved and deleted; GDI does not
    // delete a bitmap that is still selected.
    SelectObject(dc, old);
    EXPECT_TRUE(automation::SaveBitmapPicture(bitmap, Pictures() / name));
    DeleteObject(bitmap);
    DeleteDC(dc);
    return sum / (64 * 64 * 3);
  };
  const double dark = average(-9, "preview_brightness_minus9.png");
  const double plain = average(0, "preview_brightness_0.png");
  const double light = average(9, "preview_brightness_plus9.png");
  EXPECT_GT(plain, 0.0) << "the picture is drawn";
  EXPECT_LT(dark, plain);
  EXPECT_GT(light, plain);
}

// ---- Balance and others ----

// The adjustment rows run from -9 to +9: the slider and the arrows carry the negative minimum as it is.
TEST_F(ColorDetailTest, AdjustmentRowsRangeFromMinusNineToPlusNine) {
  // The fields start at 0, so a control that does not answer gives 0 and fails against -9 and 9.
  struct Range {
    LRESULT trackMin = 0, trackMax = 0;
    int upMin = 0, upMax = 0;
  };
  std::vector<Range> rows;
  Run({step::Do([&](HWND) {
         // Uses the stand-alone context, as the hosted matching pane shows only the type row and
         // not the adjustment rows.
         HWND pane = Pane(kColorMatchPane, Standalone());
         // Brightness, contrast, chroma: their sliders and arrow buttons.
         for (auto [track, updown] : {std::pair{1733, 1454}, {1734, 1460}, {1472, 1479}}) {
           Range r;
           r.trackMin = SendDlgItemMessageW(pane, track, TBM_GETRANGEMIN, 0, 0);
           r.trackMax = SendDlgItemMessageW(pane, track, TBM_GETRANGEMAX, 0, 0);
           // This message returns both limits as full ints through the two pointers, so a negative
           // minimum keeps its sign. The ints must stay in place during the call, which is why a
           // local Range is filled and then copied into the list.
           SendDlgItemMessageW(pane, updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&r.upMin),
                               reinterpret_cast<LPARAM>(&r.upMax));
           rows.push_back(r);
         }
       }),
       step::Click(IDCANCEL)},
      Standalone());
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].trackMin, -9) << i;
    EXPECT_EQ(rows[i].trackMax, 9) << i;
    EXPECT_EQ(rows[i].upMin, -9) << i;
    EXPECT_EQ(rows[i].upMax, 9) << i;
  }
}

TEST_F(ColorDetailTest, BalanceApplyWarnsAboutTheFirstRowOutOfRange) {
  LRESULT applied = -1;
  Run({step::Do([&](HWND) {
         HWND pane = Pane(kColorBalancePane, Standalone());
         // Both edits break the range, 12 above 9 and -10 below -9, yet a single box naming the
         // yellow balance is expected: checking stops at the first bad row. The reply 0 means
         // refused, and applied starts at -1 so that a missing reply is noticed.
         SetDlgItemTextW(pane, 1771, WSTR("12"));
         SetDlgItemTextW(pane, 1487, WSTR("-10"));
         applied = SendMessageW(pane, CDP_APPLY, 0, 0);
       }),
       step::Click(IDCANCEL)},
      Standalone());
  EXPECT_EQ(applied, 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"The value is out of range. \nEnter a yellow balance from -9 to 9.");
  EXPECT_EQ(Boxes()[0].caption, u"TN47-2 PS");
}

TEST_F(ColorDetailTest, SmoothingRowFollowsTheSwitchAndTheTextObject) {
  // Both cases use the text object. The switch decides whether the row is shown, but for text it
  // stays disabled even when it is shown.
  struct Case {
    int smoothingSwitch;
    bool shown, enabled;
  } cases[] = {{0, false, false}, {1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smoothingSwitch);
    Desc()->ColAdj_Smoothing = c.smoothingSwitch;
    Mode(1, 0);
    bool shown = !c.shown, enabled = !c.enabled;
    Run({step::Do([&](HWND host) {
           automation::SelectTab(GetDlgItem(host, 1877), 2);
           automation::Pump();
           HWND pane = Pane(kColorOthersPane);
           // An ASSERT inside a step returns from that step's lambda only and does not end the
           // test. The inverted starting values above then make the later checks fail as well.
           ASSERT_TRUE(Visible(pane));
           shown = Shown(pane, 1752) && Shown(pane, 1750);
           enabled = Enabled(pane, 1752);
         }),
         step::Click(IDCANCEL)});
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(enabled, c.enabled);
  }
}

// ---- Profile pane ----

TEST_F(ColorDetailTest, ProfileChoicesWriteTheirEntries) {
  RgbList(3);
  Mode(1, 1);
  // Fills the entry with a non-zero pattern, so the zero checks below prove that the old contents
  // were cleared and not merely left untouched.
  std::memset(&Dev()->ImageRGBSc, 0x5A, sizeof(ColorProfileEntry));
  // A static row: its option id and display name, the rest of the entry zero.
  StoreRgbSourceChoice(&page_, 1, 128);
  EXPECT_EQ(Dev()->nImageRGBColor, 128);
  EXPECT_EQ(Str(Dev()->ImageRGBSc.szProfileName), u"Wide Gamut RGB");
  EXPECT_EQ(Dev()->ImageRGBSc.szDownloadName[0], 0);
  EXPECT_EQ(Dev()->ImageRGBSc.dwSrcType, 0);
  EXPECT_EQ(Dev()->ImageRGBSc.dwReserved, 0u);
  // The third resident entry: 258 and a byte copy.
  StoreRgbSourceChoice(&page_, 1, 258);
  // Resident choices of the RGB source count from 256, so 258 means index 2 of the list. The whole
  // entry is compared, including its marker.
  EXPECT_EQ(Dev()->nImageRGBColor, 258);
  EXPECT_EQ(std::memcmp(&Dev()->ImageRGBSc, &rgb_[2], sizeof(ColorProfileEntry)), 0);
  // A resident index past the sheet's list (an imported or default choice) keeps the choice, reads nothing
  // past the list and leaves the entry zero.
  RgbList(2);
  // 260 would be index 4, but the list now holds two entries. The object argument also changes
  // from 1 to 2, which moves the target from the image fields to the graphics fields.
  StoreRgbSourceChoice(&page_, 2, 260);
  EXPECT_EQ(Dev()->nGraphicsRGBColor, 260);
  ColorProfileEntry zero{};
  EXPECT_EQ(std::memcmp(&Dev()->GraphRGBSc, &zero, sizeof(zero)), 0);
}

TEST_F(ColorDetailTest, ProfilePaneListsResidentProfilesAndStoresTheChosenOne) {
  RgbList(3);
  Mode(1, 1);
  Dev()->nImageRGBColor = 0;
  // A value the gray combo does not offer, used to check the fallback to the first row at the end
  // of the test.
  Dev()->nSimCMYKGray = 7;
  std::u16string lastItem;
  int count = 0;
  Run({step::Do([&](HWND host) {
         automation::SelectTab(GetDlgItem(host, 1877), 1);
         automation::Pump();
         HWND combo = GetDlgItem(Pane(kColorProfilePane), 2268);
         count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
         WCHAR text[300] = {};
         // CB_GETLBTEXT takes no buffer size, so the buffer has to be large enough for the longest
         // item.
         SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(text));
         lastItem = Str(text);
         EXPECT_TRUE(automation::SaveWindowPicture(host, Pictures() / "profile_pane_resident.png"));
         automation::ChooseComboItem(combo, count - 1);
       }),
       step::Click(IDOK)});
  // Six static rows come first and the three resident entries follow, so the last item, index 8,
  // is rgb_[2] and is stored as choice 258.
  EXPECT_EQ(count, 6 + 3);
  // The location is the model's name of location 1.
  WCHAR expected[kProfileDisplayNameUnits];
  ASSERT_EQ(FormatProfileDisplayName(&rgb_[2], expected, kProfileDisplayNameUnits), 1);
  EXPECT_EQ(lastItem, Str(expected));
  // rfind with position 0 can match only at the start, so this is a prefix test; the location text
  // that follows the name is covered by the full comparison above.
  EXPECT_EQ(lastItem.rfind(u"P2.icc (Profile 2) ", 0), 0u);
  EXPECT_EQ(Dev()->nImageRGBColor, 258);
  EXPECT_EQ(std::memcmp(&Dev()->ImageRGBSc, &rgb_[2], sizeof(ColorProfileEntry)), 0);
  // A gray choice that is no longer offered fell back to the first row and was stored.
  EXPECT_EQ(Dev()->nSimCMYKGray, 0);
}

TEST_F(ColorDetailTest, ProfilePaneInAllObjectsModeShowsFirstItemsStoresNothingAndIsDisabled) {
  RgbList(2);
  Mode(0, 1);
  // The record holds a resident choice while the combo is expected to show item 0. A pane that
  // wrote its displayed selection back would change this value and fail the final comparison.
  Dev()->nImageRGBColor = 257;
  const OEMDEV before = *Dev();
  std::vector<int> selections;
  std::vector<int> enabled;
  Run({step::Do([&](HWND host) {
         automation::SelectTab(GetDlgItem(host, 1877), 1);
         automation::Pump();
         HWND pane = Pane(kColorProfilePane);
         for (int id : {2268, 2270, 2273, 2276}) selections.push_back(automation::ComboSelection(GetDlgItem(pane, id)));
         for (int id : {2267, 2268, 2269, 2270, 2272, 2273, 2274, 2275, 2276, 1032})
           if (Enabled(pane, id)) enabled.push_back(id);
         // Changes store nothing.
         SendDlgItemMessageW(pane, 2268, CB_SETCURSEL, 3, 0);
         // CB_SETCURSEL moves the selection without notifying the parent, so the notification is
         // sent by hand. Without it the pane would never hear of the change and the test would
         // prove nothing.
         SendMessageW(pane, WM_COMMAND, MAKEWPARAM(2268, CBN_SELENDOK),
                      reinterpret_cast<LPARAM>(GetDlgItem(pane, 2268)));
       }),
       step::Click(IDOK)});
  EXPECT_EQ(selections, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(enabled.empty()) << enabled.size();
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(ColorDetailTest, ProfileComboEnabledAgainWhenEachObjectIsChosen) {
  Mode(0, 0);
  bool enabledAfter = false;
  // The profile tab stays selected while the mode changes, so this checks that an open pane is
  // updated in place and not only when its tab is chosen.
  Run({step::Do([&](HWND host) {
         automation::SelectTab(GetDlgItem(host, 1877), 1);
         automation::Pump();
         EXPECT_FALSE(Enabled(Pane(kColorProfilePane), 2268));
       }),
       step::Click(1741), step::Do([&](HWND) { enabledAfter = Enabled(Pane(kColorProfilePane), 2268); }),
       step::Click(IDCANCEL)});
  EXPECT_TRUE(enabledAfter);
}

TEST_F(ColorDetailTest, RefusedProfileChangeIsPutBack) {
  // The rule refuses On for the paper colour option while the paper size is A4, so the test
  // depends on the fixture's record having that size.
  Rules(
      "rule prohibit\n  target ColAdj_MatchPaperColor\n  value ColAdj_MatchPaperColor On\n  if PaperSize = A4\n"
      "  expr 0 end\n  action prohibit-message 33\n");
  Mode(1, 0);
  Dev()->bMatchPaperColor = 0;
  // Starts as true, so the test passes only if the step ran and found the box cleared again after
  // the click.
  bool checked = true;
  Run({step::Do([&](HWND host) {
         automation::SelectTab(GetDlgItem(host, 1877), 1);
         automation::Pump();
         HWND pane = Pane(kColorProfilePane);
         automation::Click(GetDlgItem(pane, 2274));
         checked = IsDlgButtonChecked(pane, 2274) == BST_CHECKED;
       }),
       step::Click(IDOK)});
  EXPECT_FALSE(checked);
  EXPECT_EQ(Dev()->bMatchPaperColor, 0);
}

// Rules name the options of the profile combos (static rows and resident slots alike): a refused choice puts
// back the choice, its 172-byte entry and the combo's selection, while another option of the same combo is
// stored.
TEST_F(ColorDetailTest, RulesNameTheProfileCombosOptionsAndARefusedChoiceIsPutBack) {
  // A row names a combo, one option a rule forbids and one it allows, and points to the two
  // settings fields through member pointers. This lets one loop serve all the combos; entry is
  // null for the gray combo, which stores no profile entry.
  struct Case {
    int combo;
    int countSlot;  // of the combo's static rows in the sheet state; -1: every item is a row
    const char* feature;
    const char* refused;
    const char* allowed;
    int16_t OEMDEV::*choice;
    ColorProfileEntry OEMDEV::*entry;
  };
  const Case cases[] = {
      {2268, 0, "ColAdj_RGBProf", "ColAdj_AdobeRGB1998", "ColAdj_sRGB", &OEMDEV::nImageRGBColor, &OEMDEV::ImageRGBSc},
      {2268, 0, "ColAdj_RGBProf", "ColAdj_RGBProf_DL02", "ColAdj_RGBProf_DL01", &OEMDEV::nImageRGBColor,
       &OEMDEV::ImageRGBSc},
      {2270, 1, "ColAdj_DestinationProf", "ColAdj_DestProf_DL01", "ColAdj_DestProf_DL02", &OEMDEV::nImageDestColor,
       &OEMDEV::ImageDestSc},
      {2273, 2, "ColAdj_SimulationProf", "ColAdj_Simu_SWOP", "ColAdj_Simu_Euroscale", &OEMDEV::nSimProfileMode,
       &OEMDEV::SimProfile},
      {2276, -1, "ColAdj_Simu_CMYKGray", "ColAdj_Simu_BlackOnly", "ColAdj_Simu_BandG", &OEMDEV::nSimCMYKGray, nullptr},
  };
  // All rules go into one text, since they must be in force together while the loop runs within a
  // single dialog.
  std::string rules;
  for (const Case& c : cases)
    rules += std::string("rule prohibit\n  target ") + c.feature + "\n  value " + c.feature + " " + c.refused +
             "\n  if PaperSize = A4\n  expr 0 end\n  action prohibit-message 33\n";
  Rules(rules);
  RgbList(2);
  // Slot 2 borrows the same array as slot 0. TearDown does not empty this slot, so the last line
  // of the test does.
  ui()->ResidentProfiles[2] = {rgb_.data(), 2};
  Mode(1, 1);
  auto valueOf = [](const char* feature, const char* keyword) {
    // Steps from row to row by each row's own size until the empty keyword. An unknown keyword is
    // reported with ADD_FAILURE and gives -1, because ASSERT cannot be used in a function that
    // returns a value.
    const auto* rows = static_cast<const uint8_t*>(FindColorAdjustOptionList(feature));
    for (const auto* r = reinterpret_cast<const OptionItemHead*>(rows); r->szKeyword[0];
         r = reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const uint8_t*>(r) + r->nSize))
      if (std::strcmp(r->szKeyword, keyword) == 0) return r->nValue;
    ADD_FAILURE() << keyword;
    return -1;
  };
  // The combo item showing a choice value: static rows carry their row, resident entries their value.
  auto itemOf = [&](HWND combo, int countSlot, int value) {
    // With a slot of -1 the limit is INT32_MAX, so every item is treated as a static row.
    const int statics = countSlot < 0 ? INT32_MAX : ui()->nProfileStaticCount[countSlot];
    for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
      // The item data has two meanings: a pointer to the row for static items, the choice value
      // itself for resident ones. With six static rows, items 0 to 5 hold pointers and item 6
      // holds 256. The index has to be compared with the static count first, as reading 256 as a
      // pointer would crash.
      const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
      const int v = i < statics ? reinterpret_cast<const OptionItemHead*>(data)->nValue : static_cast<int>(data);
      if (v == value) return i;
    }
    return -1;
  };
  Run({step::Do([&](HWND host) {
         automation::SelectTab(GetDlgItem(host, 1877), 1);
         automation::Pump();
         HWND pane = Pane(kColorProfilePane);
         for (const Case& c : cases) {
           SCOPED_TRACE(c.refused);
           HWND combo = GetDlgItem(pane, c.combo);
           const int16_t before = Dev()->*c.choice;
           ColorProfileEntry entryBefore{};
           if (c.entry) {
             // Fills the entry with a pattern and keeps a copy, so a refused choice that cleared
             // or replaced the entry is noticed even if the choice number was put back.
             std::memset(&(Dev()->*c.entry), 0x5A, sizeof(ColorProfileEntry));
             entryBefore = Dev()->*c.entry;
           }
           const int shown = automation::ComboSelection(combo);
           const int refused = itemOf(combo, c.countSlot, valueOf(c.feature, c.refused));
           ASSERT_GE(refused, 0);
           ASSERT_TRUE(automation::ChooseComboItem(combo, refused));
           // Lets waiting messages be handled before the checks, so that the result is read after
           // the pane has settled.
           automation::Pump();
           EXPECT_EQ(Dev()->*c.choice, before);
           if (c.entry) {
             EXPECT_EQ(std::memcmp(&(Dev()->*c.entry), &entryBefore, sizeof(ColorProfileEntry)), 0);
           }
           EXPECT_EQ(automation::ComboSelection(combo), shown);

           // The allowed option is tried right after the refused one on the same combo, which
           // shows that the rule blocks a single option and that the pane still stores after a
           // refusal.
           const int allowedValue = valueOf(c.feature, c.allowed);
           const int allowed = itemOf(combo, c.countSlot, allowedValue);
           ASSERT_GE(allowed, 0);
           ASSERT_TRUE(automation::ChooseComboItem(combo, allowed));
           automation::Pump();
           EXPECT_EQ(Dev()->*c.choice, allowedValue);
           EXPECT_EQ(automation::ComboSelection(combo), allowed);
         }
       }),
       step::Click(IDOK)});
  // Two cases use this combo, so the last allowed option remains: the first resident slot, stored
  // as 256, with rgb_[0] as its entry.
  EXPECT_EQ(Dev()->nImageRGBColor, 256);
  EXPECT_EQ(std::memcmp(&Dev()->ImageRGBSc, &rgb_[0], sizeof(ColorProfileEntry)), 0);
  EXPECT_EQ(Dev()->nImageDestColor, 129);
  EXPECT_EQ(Dev()->nSimProfileMode, 2);
  EXPECT_EQ(Dev()->nSimCMYKGray, 1);
  ui()->ResidentProfiles[2] = {};
}

// ---- The profile buttons ----

TEST_F(ColorDetailTest, ProfileButtonsOpenTheProfileManagerAndTheDownloadManager) {
  Desc()->ColorProfile_MgrType = 1;
  bool managerOverHost = false, downloadEnabled = true, stillOpen = false;
  // The script for the second dialog must be registered before the host runs, as that dialog opens
  // inside one of the host's own steps. Both parent and owner are compared, so the check holds for
  // a child window as well as for an owned popup.
  automation::ScriptDialog(218, {step::Do([&](HWND frame) {
                                   managerOverHost =
                                       GetParent(frame) == GetSheetUiState(&page_)->hColorAdjustHost ||
                                       GetWindow(frame, GW_OWNER) == GetSheetUiState(&page_)->hColorAdjustHost;
                                 }),
                                 step::Click(IDCANCEL)});
  Run({step::Do([&](HWND host) { downloadEnabled = Enabled(host, 1393); }), step::Click(1528),
       // Not installed: the button is disabled, and its command warns as the Color Setting dialog does.
       step::Do([&](HWND host) {
         // A disabled button does not react to a click, so the command is sent to the host
         // directly, with the button's handle as a real click would pass it.
         SendMessageW(host, WM_COMMAND, MAKEWPARAM(1393, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(host, 1393)));
         stillOpen = IsWindow(host);
       }),
       step::Click(IDCANCEL)});
  EXPECT_TRUE(managerOverHost);
  EXPECT_FALSE(downloadEnabled);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].style & MB_ICONWARNING, 0u);
  EXPECT_TRUE(automation::ModalErrors().empty());
}

// ---- OK and Cancel ----

TEST_F(ColorDetailTest, OkWithAnOutOfRangeEditKeepsTheStandaloneHostOpen) {
  bool stillOpen = false;
  // Runs OK twice in one dialog: 10 is refused and the host stays open, then 9, the upper limit
  // itself, is accepted and closes it. The single message box expected below shows that the second
  // OK raised no warning.
  EXPECT_EQ(Run({step::Do([&](HWND) { SetDlgItemTextW(Pane(kColorMatchPane, Standalone()), 1453, WSTR("10")); }),
                 step::Click(IDOK), step::Do([&](HWND host) { stillOpen = IsWindow(host); }),
                 step::Do([&](HWND) { SetDlgItemTextW(Pane(kColorMatchPane, Standalone()), 1453, WSTR("9")); }),
                 step::Click(IDOK)},
                Standalone()),
            IDOK);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"The value is out of range. \nEnter a brightness from -9 to 9.");
}

TEST_F(ColorDetailTest, CancelAfterChangesInThreePanesRestoresTheOemdev) {
  RgbList(3);
  Mode(1, 1);
  const OEMDEV before = *Dev();
  // Filled in the last step before Cancel, because the record is already restored when Run
  // returns. It proves that the three changes had really reached the record, without which the
  // final comparison would mean little.
  OEMDEV afterChanges{};
  EXPECT_EQ(Run({step::Do([&](HWND host) {
                   automation::ChooseComboItem(GetDlgItem(Pane(kColorMatchPane), 1744), 3);
                   automation::SelectTab(GetDlgItem(host, 1877), 1);
                   automation::Pump();
                   // Items 0 to 5 are the static rows, so item 7 is the second resident profile,
                   // index 1, and is stored as 257.
                   automation::ChooseComboItem(GetDlgItem(Pane(kColorProfilePane), 2268), 7);
                   automation::SelectTab(GetDlgItem(host, 1877), 2);
                   automation::Pump();
                   automation::ChooseComboItem(GetDlgItem(Pane(kColorOthersPane), 1748), 2);
                   afterChanges = *Dev();
                 }),
                 step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_NE(std::memcmp(&before, &afterChanges, sizeof(OEMDEV)), 0);
  EXPECT_EQ(afterChanges.ColorAdjustMFP.EachPhoto.Match.nType, 3);
  EXPECT_EQ(afterChanges.nImageRGBColor, 257);
  EXPECT_EQ(afterChanges.ColorAdjustMFP.EachPhoto.Others.nScreen, 2);
  EXPECT_EQ(std::memcmp(&before, Dev(), sizeof(OEMDEV)), 0);
}

TEST_F(ColorDetailTest, ReadOnlySheetKeepsEveryPaneDisabledAfterEachModeChange) {
  // The flag is set before the host opens, so the panes are read-only from the start. It is
  // removed again after the run.
  Doc()->pOemUIPSParam->dwFlags |= DM_NOPERMISSION;
  Mode(0, 0);
  std::vector<std::string> enabled;
  // Every tab's pane, as the user would see it.
  auto check = [&](const char* when) {
    // Builds a step instead of running one. The label is captured by value because this call has
    // returned by the time the step runs.
    return step::Do([&, when](HWND host) {
      for (int t = 0; t < 3; ++t) {
        automation::SelectTab(GetDlgItem(host, 1877), t);
        automation::Pump();
        // Asks which pane is showing instead of assuming one per tab, since the mode and the
        // object clicked between the checks can change it.
        const int pane = VisiblePane();
        HWND p = Pane(pane);
        // One list of ids serves every pane; an id the current pane lacks is skipped. Each control
        // found enabled is recorded with the moment, the pane and its id, so a failure names all
        // of them at once.
        for (int id : {1032, 1744, 1453, 1777, 1748, 1752, 1887, 1889, 2268, 2270, 2273, 2274, 2276})
          if (GetDlgItem(p, id) && Enabled(p, id))
            enabled.push_back(std::string(when) + " " + std::to_string(pane) + ":" + std::to_string(id));
      }
    });
  };
  Run({check("start"), step::Click(1741), check("each"),
       step::Do([&](HWND host) { automation::ChooseListItem(GetDlgItem(host, 1739), 2); }), check("figure"),
       step::Click(1740), check("all"), step::Click(IDCANCEL)});
  Doc()->pOemUIPSParam->dwFlags &= ~DM_NOPERMISSION;
  EXPECT_TRUE(enabled.empty()) << ::testing::PrintToString(enabled);
}

}  // namespace
