// The Finish page in a headless sheet of its own, as the plug-in builds it (the document context, template
// 109 of the dialog library, the exported procedure), with a fixture device library that records the page
// hook and the printer view: the page skeleton's order, the change pattern, the staple and punch marks, the
// defaults, leaving the page, the preview pane and the My Tab menu of a source page.
#include "finish_page.h"

#include <platform/modal_hooks.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>

#include "../constraints/check_fixture.h"
#include "device_library_binding.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "pages_dd_fixture.h"
#include "preview_pane.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "solid_images.h"

using namespace checktest;

namespace {

// The fixture library fills the printer view with this colour. It differs from the white of an
// undrawn pane, so a single pixel tells which of the two was painted.
constexpr COLORREF kViewColour = RGB(0, 200, 0);

// Returns at most 127 characters, since the buffer also holds the terminator; longer text is cut.
std::u16string TextOf(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return reinterpret_cast<const char16_t*>(text);
}

// A model with one binding edge whose Staple and HolePunch lists name the positions the marks know.
std::string FinishModel() {
  std::string s = StaplePositionModel();
  const std::string staple = "[Staple] options r148\n";
  // The new rows go directly behind the section header, ahead of the rows already there. The
  // header must occur in the model exactly as written, because its position plus its length is
  // used as the insertion point.
  s.insert(s.find(staple) + staple.size(),
           "option TwoStaplesLeft\n  name = \"Two Left\"\n  value = 6\n"
           "option TwoStaplesTop\n  name = \"Two Top\"\n  value = 7\n");
  // Searched only after the first insertion, so the position already accounts for the added staple
  // rows.
  const std::string punch = "[HolePunch] options r148\n";
  s.insert(s.find(punch) + punch.size(),
           "option TwoHolesLeft\n  name = \"Two Left\"\n  value = 11\n"
           "option TwoHolesRight\n  name = \"Two Right\"\n  value = 12\n"
           "option TwoHolesTop\n  name = \"Two Top\"\n  value = 13\n");
  return s;
}

// The user behind the message boxes and menus of one test: records each menu's commands and answers the
// queued command; before a message box is answered it repaints the preview (as a user would see it).
class PagesUser : public platform::modal::ModalUser {
 public:
  // `next` is not owned and may be null. Without it, dialogs get no session, and message boxes and
  // colour choices get no answer from here.
  explicit PagesUser(platform::modal::ModalUser* next) : next_(next) {}
  std::unique_ptr<platform::modal::DialogSession> BeginDialog(HWND d, WORD id, const std::u16string& t,
                                                              platform::modal::DialogKind k) override {
    return next_ ? next_->BeginDialog(d, id, t, k) : nullptr;
  }
  std::optional<int> MessageBoxAnswer(const platform::modal::MessageBoxRecord& box) override {
    // Runs before the answer is fetched, so whatever it paints shows the state of the page while
    // the box is still open.
    if (repaint_) repaint_();
    return next_ ? next_->MessageBoxAnswer(box) : std::nullopt;
  }
  // Menus are not passed on to next_. The commands are recorded before the answer is chosen, so a
  // menu that is dismissed still appears in menus_. With no queued choice the answer is 0, meaning
  // no command was picked.
  std::optional<UINT> MenuChoice(HMENU menu, HWND) override {
    std::vector<UINT> items;
    CollectItems(menu, items);
    menus_.push_back(items);
    if (choices_.empty()) return 0u;
    UINT c = choices_.front();
    choices_.pop_front();
    return c;
  }
  std::optional<COLORREF> ColorChoice(HWND o, COLORREF c) override {
    return next_ ? next_->ColorChoice(o, c) : std::nullopt;
  }
  static void CollectItems(HMENU menu, std::vector<UINT>& out) {
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
      // Submenus are flattened in place, so the recorded list follows the order in which the user
      // sees the commands. Separators have the id 0 and are left out, as is -1, which
      // GetMenuItemID returns when an item has no id.
      if (HMENU sub = GetSubMenu(menu, i))
        CollectItems(sub, out);
      else if (UINT id = GetMenuItemID(menu, i); id != 0 && id != static_cast<UINT>(-1))
        out.push_back(id);
    }
  }
  // One entry for each menu shown, in order. A test that expects no menu checks that this is
  // empty.
  std::vector<std::vector<UINT>> menus_;
  std::deque<UINT> choices_;
  std::function<void()> repaint_;

 private:
  platform::modal::ModalUser* next_;
};

// Runs the page against a fixture device library whose state, dd_, is shared with the test: the
// test sets what the library answers and paints, and reads back the calls it recorded. Message
// boxes and menus go through user_.
class FinishPageTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    Model(FinishModel());
    UnbindDeviceDependentLibrary();
    const std::u16string ui = platform::Utf8ToWide(std::string(PAGES_FIXTURE_DRIVER_DIR) + "/TRAXQELU.DLL");
    BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(ui.c_str()));
    ASSERT_NE(DeviceLibrary().hModule, nullptr);
    // The state lives inside the loaded library and is reached through its export, so dd_ is good
    // only while the library stays bound.
    auto stateOf = reinterpret_cast<PagesDdFixtureStateFn>(
        reinterpret_cast<void*>(GetProcAddress(DeviceLibrary().hModule, "PagesDdFixtureStateOf")));
    ASSERT_NE(stateOf, nullptr);
    dd_ = stateOf();
    *dd_ = PagesDdFixtureState{};
    // Set after the state was reset, because the reset would wipe it. The reset also drops the
    // counters and hooks a previous test left behind.
    dd_->paint = kViewColour;
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    // user_ wraps the modal user that is current now, and the same one is remembered for TearDown.
    // Both reads must come before SetModalUser, or user_ would end up being its own successor.
    user_ = std::make_unique<PagesUser>(platform::modal::CurrentModalUser());
    previousUser_ = platform::modal::CurrentModalUser();
    platform::modal::SetModalUser(user_.get());
  }
  // Also runs when an assertion in SetUp stopped it halfway, hence the null checks. The windows go
  // first, while the libraries, the model and the modal user they may call are still there.
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    if (host_) DestroyWindow(host_);
    host_ = nullptr;
    // The registered pointer is a raw one, so it has to be replaced before user_ is destroyed with
    // the fixture.
    platform::modal::SetModalUser(previousUser_);
    // Tests that build a My Tab state leave it on the sheet context; it is freed here.
    FreeMyTabState(&page_);
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    // Must precede the unbinding, since dd_ points into the library.
    if (dd_) dd_->onHook = nullptr;
    UnbindDeviceDependentLibrary();
    CheckTest::TearDown();
  }
  // Opens the page in a modeless sheet; returns the page window.
  HWND Open() { return OpenPageInSheet(resources_, 109, Prc_DocFinishingProc_T1, page_.lParam, &psp_, &sheet_); }
  // A plain window to hold a page created on its own.
  HWND Host() {
    // Created on first use and shared by the rest of the test. It has no WS_VISIBLE, so it never
    // shows.
    if (!host_)
      host_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
    return host_;
  }
  // DWLP_USER holds the page's property sheet record once its own initialisation has run. Before
  // that the result is null.
  LPCPROPSHEETPAGEW Param(HWND page) { return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)); }
  HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
  // Looks through the staple list first and then the punch list, each ending at an empty keyword,
  // so one helper serves both. An unknown keyword records a test failure and returns null.
  const OptionItemE* StapleRow(const char* keyword) {
    for (const OptionItemE* r = Desc()->StapleList; r && r->szKeyword[0]; ++r)
      if (std::strcmp(r->szKeyword, keyword) == 0) return r;
    for (const OptionItemE* r = Desc()->HolePunchList; r && r->szKeyword[0]; ++r)
      if (std::strcmp(r->szKeyword, keyword) == 0) return r;
    ADD_FAILURE() << keyword;
    return nullptr;
  }
  int Choose(HWND page, int combo, const char16_t* text) {
    return automation::ChooseComboText(Item(page, combo), text) ? 1 : 0;
  }

  PagesDdFixtureState* dd_ = nullptr;
  HMODULE resources_ = nullptr;
  HWND sheet_ = nullptr;
  HWND host_ = nullptr;
  PROPSHEETPAGEW psp_{};
  std::unique_ptr<PagesUser> user_;
  platform::modal::ModalUser* previousUser_ = nullptr;
};

// What the page hook saw of the page at WM_INITDIALOG.
struct HookView {
  bool seen = false;
  // The starting value -1 differs from the 0 the test expects, so a hook that never ran cannot
  // pass for one that ran early enough.
  LONG_PTR user = -1;       // DWLP_USER: 0 until the page's own initialisation
  int32_t paperLists = -1;  // the sheet's paper lists, attached before the hook
  int32_t previews = -1;    // preview controls registered before the hook
};
// The hook is a plain function pointer without a context argument, so what it sees and the sheet
// state it reads have to be globals.
HookView g_hookView;
SheetUiState* g_ui = nullptr;

void SeeHook(int32_t hookId, HWND page, UINT message) {
  // Keeps the first initialisation of page 109 only; a later message would overwrite the view with
  // a state in which the page is already set up.
  if (message != WM_INITDIALOG || hookId != 109 || g_hookView.seen) return;
  g_hookView.seen = true;
  g_hookView.user = GetWindowLongPtrW(page, DWLP_USER);
  g_hookView.paperLists = g_ui->bCustomPaperLists;
  g_hookView.previews = g_ui->nPreviewControlCount;
}

TEST_F(FinishPageTest, InitialisationRunsTheSkeletonInOrder) {
  // Cleared because the globals outlive a test. The hook is installed before Open, since the
  // message it waits for is sent while the page is being created.
  g_hookView = {};
  g_ui = ui();
  dd_->onHook = SeeHook;
  HWND page = Open();
  ASSERT_TRUE(g_hookView.seen);
  EXPECT_EQ(g_hookView.user, 0) << "the hook runs before the page's initialisation";
  EXPECT_EQ(g_hookView.paperLists, 1);
  // Exactly one preview control is registered by then: the one on this page.
  EXPECT_EQ(g_hookView.previews, 1);
  EXPECT_EQ(Param(page)->lParam, page_.lParam);
  EXPECT_EQ(ui()->bAuthWarned, 1) << "the authentication warning had its turn";
  for (int i = 0; i < dd_->calls; ++i) EXPECT_EQ(dd_->hookIds[i], 109);
  EXPECT_GT(SendMessageW(Item(page, 1047), CB_GETCOUNT, 0, 0), 0) << "the activation filled the lists";
}

TEST_F(FinishPageTest, AHookThatHandlesTheInitialisationReturnsItsResultAlone) {
  // Makes the fixture's hook claim WM_INITDIALOG and answer 77, which the page has to return
  // without doing its own part.
  dd_->handleMessage = WM_INITDIALOG;
  dd_->handledResult = 77;
  // Created directly in a plain window and not through a sheet, so lParam is the test's own page
  // record.
  HWND page = CreateDialogParamW(resources_, MAKEINTRESOURCEW(109), Host(), Prc_DocFinishingProc_T1,
                                 reinterpret_cast<LPARAM>(&page_));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(page, DWLP_USER), 0) << "no initialisation of the page";
  EXPECT_EQ(ui()->bAuthWarned, 0) << "no authentication warning";
  EXPECT_EQ(ui()->bCustomPaperLists, 1) << "the steps before the hook ran";
  // CreateDialogParamW returns the window and not the procedure's result, so the procedure is
  // called once more by hand to see the 77.
  EXPECT_EQ(Prc_DocFinishingProc_T1(page, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&page_)), 77);
  DestroyWindow(page);
}

TEST_F(FinishPageTest, ARefusedStapleGoesBackWithNothingPending) {
  // The rule forbids Staple On while the paper is A4 and shows message 33, so the click below runs
  // into it.
  Rules(
      "rule prohibit\n  target Staple\n  value Staple On\n  if PaperSize = A4\n  expr 0 end\n"
      "  action prohibit-message 33\n");
  Dev()->bStaple = 0;
  HWND page = Open();
  // The click flips the check box before the rule is evaluated, so the page has to restore both
  // the field and the box.
  ASSERT_TRUE(automation::Click(Item(page, 1026)));
  EXPECT_EQ(Dev()->bStaple, 0);
  EXPECT_EQ(IsDlgButtonChecked(page, 1026), BST_UNCHECKED);
  EXPECT_EQ(automation::MessageBoxes().size(), 1u);
  // A slot still active after the refusal would leave a value pending that was never accepted, so
  // both tables must be clear.
  for (const PreviewPendingSlot& s : ui()->PreviewPendingValues) EXPECT_EQ(s.bActive, 0);
  for (const PrinterViewPendingSlot& s : ui()->PrinterViewPending) EXPECT_EQ(s.bActive, 0);
}

TEST_F(FinishPageTest, WhileARefusalIsShownThePrinterViewKeepsTheOldBin) {
  Rules(
      "rule prohibit\n  target OutputTray\n  value OutputTray OutTray_Center\n  if PaperSize = A4\n"
      "  expr 0 end\n  action prohibit-message 33\n");
  Dev()->nOutBin = 271;
  // Set before Open, so the page draws the printer view from the start.
  ui()->bPrinterView = 1;
  HWND page = Open();
  int drawsBefore = 0;
  user_->repaint_ = [&] {
    // Counted inside the callback, so earlier drawing does not satisfy the check below.
    // RDW_UPDATENOW makes the preview paint at once, before the box gets its answer.
    drawsBefore = dd_->drawCalls;
    RedrawWindow(Item(page, 1235), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  };
  ASSERT_TRUE(Choose(page, 1179, u"Center Tray"));
  // The callback refers to local variables of this test, so it must not stay installed after them.
  user_->repaint_ = nullptr;
  EXPECT_EQ(Dev()->nOutBin, 271);
  ASSERT_GT(dd_->drawCalls, drawsBefore) << "the view was drawn while the box was open";
  int32_t finisherFlag = 0, centerFlag = 0;
  // The flags sit at offsets 53 and 49 of the raw request, which are not aligned for a 32-bit
  // value, so they are copied out and not read through a pointer.
  std::memcpy(&finisherFlag, dd_->lastRequest + 53, 4);
  std::memcpy(&centerFlag, dd_->lastRequest + 49, 4);
  EXPECT_EQ(finisherFlag, 1) << "the old bin 271";
  EXPECT_EQ(centerFlag, 0);
}

TEST_F(FinishPageTest, TheBindingEdgeMarksStapleAndPunchRows) {
  // With this binding the left and top positions get a mark and the right ones do not.
  // OneStapleRightTop stays clear although it is also at the top.
  Dev()->nBinding = 16;
  HWND page = Open();
  for (const char* marked : {"OneStapleLeftTop", "TwoStaplesLeft", "TwoStaplesTop", "TwoHolesLeft", "TwoHolesTop"})
    EXPECT_NE(StapleRow(marked)->nDisabledMark, 0) << marked;
  for (const char* clear : {"OneStapleRightTop", "TwoHolesRight"})
    EXPECT_EQ(StapleRow(clear)->nDisabledMark, 0) << clear;
  (void)page;

  // The sample model binds on four edges: no row is ever marked.
  TearDown();
  // A complete new set-up, because the page must be closed and its device library bound afresh
  // before another model replaces the first.
  SetUp();
  Model(enginetest::SampleDescriptionSource(), false);
  Dev()->nBinding = 16;
  // Called directly with no window: the marks depend on the model and the settings, so no page
  // needs to be open.
  UpdateStaplePunchMarks(nullptr, &page_, 0);
  for (const OptionItemE* r = Desc()->StapleList; r && r->szKeyword[0]; ++r) EXPECT_EQ(r->nDisabledMark, 0);
}

TEST_F(FinishPageTest, UncheckingStapleDisablesTheModeAndKeepsIt) {
  Dev()->bStaple = 1;
  Dev()->nStapleMode = 3;
  HWND page = Open();
  EXPECT_TRUE(IsWindowEnabled(Item(page, 1047)));
  ASSERT_TRUE(automation::Click(Item(page, 1026)));
  EXPECT_EQ(Dev()->bStaple, 0);
  // The check and the mode are separate fields. Only bStaple drops to 0; the mode stays 3 while
  // its list is disabled.
  EXPECT_EQ(Dev()->nStapleMode, 3);
  EXPECT_FALSE(IsWindowEnabled(Item(page, 1047)));
}

TEST_F(FinishPageTest, LeavingWithAnEmptyStapleListKeepsThePage) {
  Dev()->bStaple = 1;
  HWND page = Open();
  // Removes the selection without a CBN_SELCHANGE, since CB_SETCURSEL does not notify the parent.
  // The page therefore learns of the empty list only when it is asked to leave.
  SendMessageW(Item(page, 1047), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  NMHDR kill{sheet_, 0, static_cast<UINT>(PSN_KILLACTIVE)};
  // For a handled notification the dialog manager returns DWLP_MSGRESULT as the message's result,
  // so this check and the next see the same 1, which tells the sheet to stay. The focus then shows
  // the user which list needs a choice.
  EXPECT_EQ(SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&kill)), 1);
  EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), 1);
  EXPECT_EQ(GetFocus(), Item(page, 1047));
}

TEST_F(FinishPageTest, DefaultCopiesOnlyWhatDiffers) {
  HWND page = Open();
  OEMDEV* defaults = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(defaults, nullptr);
  // One field is made to differ from its default and the next is made equal. If the default is 0,
  // bPunch becomes 1 here and must be 0 again after the click, with its box unchecked.
  Dev()->bPunch = defaults->bPunch ? 0 : 1;
  Dev()->bCenterErase = defaults->bCenterErase;
  // Read before the click, so the check does not depend on what the button does with the defaults
  // record.
  const uint8_t punchDefault = defaults->bPunch;
  ASSERT_TRUE(automation::Click(Item(page, 1032)));
  EXPECT_EQ(Dev()->bPunch, punchDefault);
  EXPECT_EQ(IsDlgButtonChecked(page, 1029), punchDefault ? BST_CHECKED : BST_UNCHECKED);
}

TEST_F(FinishPageTest, TheToggleShowsThePrinterViewOnEveryPage) {
  HWND page = Open();
  EXPECT_EQ(ui()->bPrinterView, 0);
  ASSERT_TRUE(automation::Click(Item(page, 1130)));
  EXPECT_EQ(ui()->bPrinterView, 1);
  // The button names the view a click would lead to, not the one on show: in the printer view it
  // reads "Paper View".
  EXPECT_EQ(TextOf(Item(page, 1130)), u"Paper View");
  automation::Pump();
  // Forces the paint at once, so the request and rectangle read below belong to the printer view.
  RedrawWindow(Item(page, 1235), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_GT(dd_->drawCalls, 0);
  EXPECT_EQ(dd_->lastRequest[0], 1);
  RECT item{};
  GetClientRect(Item(page, 1235), &item);
  // The library draws inside a margin of 2 pixels. With a client height of 100, for example, the
  // bottom it receives is 98.
  EXPECT_EQ(dd_->lastRect.left, item.left + 2);
  EXPECT_EQ(dd_->lastRect.bottom, item.bottom - 2);
  ASSERT_TRUE(automation::Click(Item(page, 1130)));
  EXPECT_EQ(TextOf(Item(page, 1130)), u"Printer View");
  // The text for the way back from the paper view depends on the page id: 105 gets "Quality View"
  // where 109 had "Printer View".
  UpdateViewToggleText(105, page, 1);
  EXPECT_EQ(TextOf(Item(page, 1130)), u"Quality View");
}

TEST_F(FinishPageTest, PrinterInfoOpensOnlyPlainHostAddresses) {
  struct Case {
    const char* address;
    const char16_t* url;  // null: nothing opens
  };
  // A zone suffix is cut off and an IPv6 address is put in brackets, so "fe80::1%4" opens as
  // [fe80::1]. An empty address, or one with a space, a slash or an @, opens nothing.
  const Case cases[] = {
      {"fe80::1%4", u"http://[fe80::1]/"},
      {"10.0.0.5", u"http://10.0.0.5/"},
      {"printer.example", u"http://printer.example/"},
      {"", nullptr},
      {"10.0.0.5 /x", nullptr},
      {"evil.example/path?x", nullptr},
      {"user@host", nullptr},
  };
  HWND page = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Drops the recorded shell calls, so that each case is judged on its own and the count of 1
    // below holds.
    automation::ResetDialogAutomation();
    std::memset(ui()->szDeviceAddress, 0, sizeof(ui()->szDeviceAddress));
    // Copies one byte less than the buffer holds. Together with the memset this always leaves a
    // terminator and nothing of the previous address.
    std::strncpy(ui()->szDeviceAddress, c.address, sizeof(ui()->szDeviceAddress) - 1);
    // Sent straight to the page, so the command arrives whether or not button 1201 is enabled.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1201, BN_CLICKED), reinterpret_cast<LPARAM>(Item(page, 1201)));
    const auto calls = automation::ShellCalls();
    if (!c.url) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].file, c.url);
    }
  }
}

TEST_F(FinishPageTest, PreviewScrollingAndTheThirtySecondPage) {
  HWND page = Open();
  HWND preview = Item(page, 1235);
  ui()->bPrinterView = 1;
  // A range of 0 to 100 with a page of 20, starting at the top.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 0, 0};
  SetScrollInfo(preview, SB_VERT, &si, TRUE);
  automation::Pump();
  // Taken after the pump, so paints still waiting from the set-up are not blamed on the scrolling.
  // A line up at position 0 must change neither the position nor this count.
  const int draws = dd_->drawCalls;
  SendMessageW(preview, WM_VSCROLL, SB_LINEUP, 0);
  automation::Pump();
  EXPECT_EQ(GetScrollPos(preview, SB_VERT), 0);
  EXPECT_EQ(dd_->drawCalls, draws) << "no repaint at the top";
  SendMessageW(preview, WM_VSCROLL, SB_BOTTOM, 0);
  // The bottom is the end of the range less one page: 100 - 20 = 80.
  EXPECT_EQ(GetScrollPos(preview, SB_VERT), 80);

  // Thirty-one entries fill the table; a further page keeps its own procedure.
  ui()->nPreviewControlCount = kPreviewControlSlots;
  HWND extra = CreateDialogParamW(resources_, MAKEINTRESOURCEW(109), Host(), Prc_DocFinishingProc_T1,
                                  reinterpret_cast<LPARAM>(&page_));
  ASSERT_NE(extra, nullptr);
  // With no slot left the control must not be subclassed, because there would be nowhere to keep
  // its previous procedure. The count must not run past the table either.
  EXPECT_NE(GetWindowLongPtrW(Item(extra, 1235), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&PreviewControlProc));
  EXPECT_EQ(ui()->nPreviewControlCount, kPreviewControlSlots);
  DestroyWindow(extra);
}

// The My Tab page as far as these tests need it: its initialisation builds the sheet's My Tab model.
INT_PTR CALLBACK MyTabStandInProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  // Creates the state behind ui()->pMyTabState, which is how the test below notices that the page
  // was shown.
  InitMyTabModel(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
  return TRUE;
}

TEST_F(FinishPageTest, ARightClickBeforeMyTabWasShownBuildsItAndComesBack) {
  ui()->bShowMyTab = 1;
  // A property sheet creates a page when it is first shown. Only Finish exists after the start, so
  // the My Tab state is still null at the assertion before the click.
  PROPSHEETPAGEW pages[2]{};
  for (PROPSHEETPAGEW& p : pages) {
    p.dwSize = sizeof(p);
    p.hInstance = resources_;
    p.lParam = page_.lParam;
  }
  pages[0].pszTemplate = MAKEINTRESOURCEW(109);
  pages[0].pfnDlgProc = Prc_DocFinishingProc_T1;
  pages[1].pszTemplate = MAKEINTRESOURCEW(800);
  pages[1].pfnDlgProc = MyTabStandInProc;
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
  h.nPages = 2;
  h.ppsp = pages;
  h.pszCaption = u"Document";
  sheet_ = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_NE(sheet_, nullptr);
  automation::Pump();
  HWND finish = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0));
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(ui()->pMyTabState, nullptr);
  automation::ResetDialogAutomation();
  // The page has to select My Tab, which creates it and builds the model, and then select Finish
  // again. The user ends on index 0, where the click was made.
  automation::ShowContextMenuFor(Item(finish, 1026));
  automation::Pump();
  EXPECT_NE(ui()->pMyTabState, nullptr) << "My Tab was selected and built its lists";
  EXPECT_EQ(automation::SheetCurrentPage(sheet_), 0) << "the page came back";
  // Finish has no My Tab groups: no menu; the click goes on to the page's context help.
  EXPECT_TRUE(user_->menus_.empty());
}

TEST_F(FinishPageTest, APrinterViewWithoutDevOptionIsNotAskedFor) {
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  // The view is switched on here, so the missing draw call below comes from the stand-alone
  // context and not from the toggle.
  GetStandaloneSheetContext().uiState.bPrinterView = 1;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and one compatible
  // with it could not keep the colours the test reads back.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 60);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT item{0, 0, 60, 60};
  DrawPreviewPane(109, nullptr, dc, &item, &standalone, 0);
  EXPECT_EQ(dd_->drawCalls, 0);
  // The pane is cleared to white even though the library is not asked to draw.
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 255, 255));
  DrawPreviewPane(109, nullptr, dc, &item, &page_, 0);
  EXPECT_EQ(dd_->drawCalls, 0) << "the toggle of this sheet shows the paper view";
  // The third call differs from the second in this flag alone, so the one draw call and the green
  // pixel are due to it.
  ui()->bPrinterView = 1;
  DrawPreviewPane(109, nullptr, dc, &item, &page_, 0);
  EXPECT_EQ(dd_->drawCalls, 1);
  EXPECT_EQ(GetPixel(dc, 30, 30), kViewColour);
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  // This context is shared by the whole process, so the flag has to be put back for the tests that
  // follow.
  GetStandaloneSheetContext().uiState.bPrinterView = 0;
}

// The preview in paper view and the summary button painted through the page's WM_DRAWITEM with the fixture
// image library, saved as PNG and read back: the sheet and its content in the preview, the cover icon in the
// summary; with the sub-dialog flag set the preview draws the snapshot.
TEST_F(FinishPageTest, PaperViewAndSummaryPaintThroughTheDrawItem) {
  // Each image of this library can be recognised by its id in the saved picture, so the test can
  // ask which images were drawn and where.
  HMODULE images = solidimages::LoadSolidImageLibrary();
  ASSERT_NE(images, nullptr);
  SetImageResourceModule(images);
  HWND page = Open();
  // Written directly to the live record after Open. The painting reads the record, so no control
  // needs to be touched.
  Dev()->bNup = 0, Dev()->nOrientation = 1, Dev()->nDuplex = 1, Dev()->bLayout = 0, Dev()->bMusenToji = 0;
  const auto dir = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "finish_page_paper_view.png").string();
  ASSERT_TRUE(PlatformSaveWindowPng(page, png.c_str()));
  const solidimages::Pixels p = solidimages::ReadPng(png);
  RECT preview{}, summary{};
  // Both rectangles are in dialog coordinates, which match the pixels of the page's picture, so
  // image bounds can be compared with them directly.
  GetControlRectInDialog(page, 1235, &preview);
  GetControlRectInDialog(page, 1123, &summary);
  const RECT sheet = p.BoundsOfId(213);
  EXPECT_GT(sheet.right, sheet.left);
  EXPECT_GE(sheet.left, preview.left);
  EXPECT_LE(sheet.right, preview.right);
  EXPECT_TRUE(p.Has(217));
  EXPECT_TRUE(p.Has(204));
  const RECT covers = p.BoundsOfId(871);
  EXPECT_GE(covers.left, summary.left);
  EXPECT_LE(covers.bottom, summary.bottom);
  // A sub-dialog is open: the snapshot (landscape) is drawn, not the live record.
  SetSheetSubDialogOpen(Param(page), 1);
  // Only the snapshot turns to landscape; the live record keeps orientation 1. Image 215 in place
  // of 213 therefore proves which of the two was drawn.
  GetSheetOEMDEVSnapshot(Param(page))->nOrientation = 2;
  ASSERT_TRUE(PlatformSaveWindowPng(page, png.c_str()));
  const solidimages::Pixels q = solidimages::ReadPng(png);
  EXPECT_TRUE(q.Has(215));
  EXPECT_FALSE(q.Has(213));
  SetSheetSubDialogOpen(Param(page), 0);
  // The module is withdrawn before it is freed, so later painting cannot reach into an unloaded
  // library.
  SetImageResourceModule(nullptr);
  FreeLibrary(images);
}

TEST_F(FinishPageTest, TheStandAloneContextHasNoSettingsToTouch) {
  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  // This null is the condition under test: every message below reaches a page that has no settings
  // record to read or write.
  ASSERT_EQ(GetSheetOEMDEV(&standalone), nullptr);
  HWND page = CreateDialogParamW(resources_, MAKEINTRESOURCEW(109), Host(), Prc_DocFinishingProc_T1,
                                 reinterpret_cast<LPARAM>(&standalone));
  ASSERT_NE(page, nullptr);
  NMHDR active{Host(), 0, static_cast<UINT>(PSN_SETACTIVE)};
  // Activation, the three buttons and leaving must each answer 0. For PSN_KILLACTIVE that 0 also
  // means the page may be left, unlike the case of the empty staple list.
  EXPECT_EQ(SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active)), 0);
  for (int id : {1026, 1029, 1032})
    EXPECT_EQ(SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(page, id))), 0);
  NMHDR kill{Host(), 0, static_cast<UINT>(PSN_KILLACTIVE)};
  EXPECT_EQ(SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&kill)), 0);
  DestroyWindow(page);
}

int CountToolTipWindows() {
  int n = 0;
  // Tool tips are top-level windows and not children of the page, so the walk starts from null.
  for (HWND w : automation::Descendants(nullptr)) {
    WCHAR cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (std::u16string(reinterpret_cast<const char16_t*>(cls)) == u"tooltips_class32") ++n;
  }
  return n;
}

TEST_F(FinishPageTest, RefreshingKeepsOneToolTipWindowOfItsOwn) {
  HWND page = Open();
  // The first refresh may create the tool tip window, so the baseline is taken after it. The two
  // further refreshes must reuse that window and not add their own.
  RefreshPageSettings(page, Param(page), 109, 0, 1, 195);
  const int once = CountToolTipWindows();
  RefreshPageSettings(page, Param(page), 109, 0, 1, 195);
  RefreshPageSettings(page, Param(page), 109, 0, 1, 195);
  EXPECT_EQ(CountToolTipWindows(), once);
  // While My Tab refreshes its own pages the call does nothing.
  MyTabState* state = CreateMyTabState(&page_);
  // Sets the flag that tells the page code a My Tab refresh is under way.
  state->dwFlags = kMyTabRefreshRunning;
  // An arbitrary mark that a normal refresh would replace. Finding the 5 again shows that the call
  // returned before it reached the marks.
  Desc()->StapleList[0].nDisabledMark = 5;
  RefreshPageSettings(page, Param(page), 109, 0, 1, 195);
  EXPECT_EQ(Desc()->StapleList[0].nDisabledMark, 5) << "the marks were not cleared";
}

TEST_F(FinishPageTest, ASourcePageOffersTheMyTabMenu) {
  Model(enginetest::SampleDescriptionSource(), false);
  ui()->bShowMyTab = 1;
  // A bare page with two check boxes is enough here, because the menu is looked up by the page id
  // 100 and the control's id.
  HWND page = Page({{u"BUTTON", 1063, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 10, u"Portrait"},
                    {u"BUTTON", 1020, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 20, 50, 10, u"Landscape"}},
                   100);
  // Before My Tab was shown the click asks the sheet for it (a sheet without it answers no).
  EXPECT_EQ(ShowMyTabContextMenu(page, 100, GetDlgItem(page, 1020), -1), 0);
  EXPECT_TRUE(user_->menus_.empty());

  MyTabState* state = InitMyTabModel(&page_);
  ASSERT_NE(state, nullptr);
  // In an arrangement the groups on the left come before -1, and 0 ends the list. This one has no
  // groups yet.
  SetMyTabArrangement(state, std::vector<int32_t>{-1, 0});
  // Answers the next menu with 902, which puts the group on the left: {-1, 0} becomes {1063, -1,
  // 0}.
  user_->choices_ = {902};
  EXPECT_EQ(ShowMyTabContextMenu(page, 100, GetDlgItem(page, 1020), -1), 1);
  ASSERT_EQ(user_->menus_.size(), 1u);
  EXPECT_EQ(user_->menus_[0], (std::vector<UINT>{902, 903})) << "no Help on Vista and later, no 904-906";
  EXPECT_EQ(CurrentMyTabArrangement(state), (std::vector<int32_t>{1063, -1, 0})) << "1020 belongs to group 1063";
  EXPECT_TRUE(state->dwFlags & kMyTabRebuildPending);

  // 902 on a group already on the left changes nothing and asks for no rebuild.
  state->dwFlags = 0;
  // The earlier choice was used up by the first menu, so it is queued again. The flags were
  // cleared above, so a value of 0 afterwards shows that no rebuild was requested.
  user_->choices_ = {902};
  EXPECT_EQ(ShowMyTabMenu(page, GetDlgItem(page, 1063), -1), 1);
  EXPECT_EQ(state->dwFlags, 0u);

  // On My Tab (signature set) up, down and delete are offered too.
  state->dwSignature = kMyTabSignature;
  // Two groups on the left, so 904 has something to move past: 1063 goes above 1001.
  SetMyTabArrangement(state, std::vector<int32_t>{1001, 1063, -1, 0});
  user_->choices_ = {904};
  EXPECT_EQ(ShowMyTabMenu(page, GetDlgItem(page, 1063), -1), 1);
  EXPECT_EQ(user_->menus_.back(), (std::vector<UINT>{902, 903, 904, 905, 906}));
  EXPECT_EQ(CurrentMyTabArrangement(state), (std::vector<int32_t>{1063, 1001, -1, 0}));
  state->dwSignature = 0;
}

}  // namespace
