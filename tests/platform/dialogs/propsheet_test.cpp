// Property sheets of two pages from the compiled templates 110 and 111: activation, apply rounds and
// their refusals, cancel, the page record copy, and a modal sub-dialog opened from a page.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>
#include <vector>

namespace {

namespace step = automation::step;

// The caller's page record, longer than PROPSHEETPAGEW: the sheet must keep the extra bytes.
struct MyPage {
  // Must stay the first member: PageProc and PageCallback receive a pointer to the PROPSHEETPAGEW
  // part and cast it to MyPage.
  PROPSHEETPAGEW psp;
  // Counts from 1 and serves as the index into g_page, while the sheet's own page indexes count
  // from 0.
  int number;
};

// Tells PageProc how to answer for one page. The two counters run down with each refusal, so a
// page refuses that many times and then accepts.
struct Behaviour {
  int refuseKillActive = 0;  // times PSN_KILLACTIVE answers TRUE
  int applyAnswer = PSNRET_NOERROR;
  int applyRefusals = 0;  // times PSN_APPLY answers applyAnswer before accepting
};

// What the pages were told, in order; PageProc appends and the tests compare whole sequences.
std::vector<std::string> g_log;
// Three entries because pages are numbered 1 and 2; entry 0 has no page.
Behaviour g_page[3];
INT_PTR g_subResult = 0;

// Ends with 55 on OK, a value distinct from IDOK and IDCANCEL, so a test can tell that this
// procedure chose the result.
INT_PTR CALLBACK SubProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    EndDialog(hwnd, 55);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(hwnd, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// Logs each sheet notification under the page's number and answers it from g_page. The answer
// travels through DWLP_MSGRESULT, while the return value just says whether the message was
// handled.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* mine = reinterpret_cast<MyPage*>(lParam);
    // Later messages do not carry the page record, so its address is kept with the window.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    g_log.push_back("P" + std::to_string(mine->number) + " init lParam=" + std::to_string(mine->psp.lParam));
    return TRUE;
  }
  auto* mine = reinterpret_cast<MyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no record stored yet and must not reach the
  // lines that read it.
  if (!mine) return FALSE;
  std::string p = "P" + std::to_string(mine->number);
  Behaviour& b = g_page[mine->number];
  if (msg == WM_COMMAND && LOWORD(wParam) == 2001 && HIWORD(wParam) == BN_CLICKED) {
    // Runs a nested modal loop: the click that led here does not return until the sub-dialog has
    // ended.
    g_subResult = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(120), hwnd, SubProc, 0);
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
  LONG_PTR answer = 0;
  switch (n->hdr.code) {
    case PSN_SETACTIVE:
      g_log.push_back(p + " setactive");
      break;
    case PSN_KILLACTIVE:
      g_log.push_back(p + " killactive");
      if (b.refuseKillActive > 0) {
        --b.refuseKillActive;
        // TRUE keeps the page active; the default 0 lets it go.
        answer = TRUE;
      }
      break;
    // PSHNOTIFY's lParam is nonzero when OK started the round and zero for Apply, which is why
    // "ok" shows up in some log entries.
    case PSN_APPLY:
      // The page record copy is still the page's: the value set at creation reads back.
      g_log.push_back(p + " apply" + (n->lParam ? " ok" : "") + " lParam=" + std::to_string(mine->psp.lParam));
      if (b.applyRefusals > 0) {
        --b.applyRefusals;
        answer = b.applyAnswer;
      }
      break;
    case PSN_RESET:
      g_log.push_back(p + " reset");
      break;
    case PSN_HELP:
      g_log.push_back(p + " help");
      break;
    default:
      return FALSE;
  }
  // Written for accepted notifications too, so that a refusal stored earlier cannot be read as the
  // answer to this one.
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
  return TRUE;
}

std::vector<std::string> g_callbacks;
// Logs "page:message", where 0 is add, 1 release and 2 create. The nonzero return matters for
// create, since 0 would prevent the page from being made.
UINT CALLBACK PageCallback(HWND, UINT msg, LPPROPSHEETPAGEW psp) {
  g_callbacks.push_back(std::to_string(reinterpret_cast<MyPage*>(psp)->number) + ":" + std::to_string(msg));
  return 1;
}

class PropSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    g_log.clear();
    g_callbacks.clear();
    // Refusals set by one test must not carry over into the next.
    for (auto& b : g_page) b = Behaviour{};
    g_subResult = 0;
    baseline_ = automation::LiveWindows();
    for (int i = 0; i < 2; ++i) {
      MyPage& m = pages_[i];
      m = MyPage{};
      // The full size of MyPage, not of PROPSHEETPAGEW: it tells the sheet how many bytes to copy,
      // and without it number would be missing from the copy.
      m.psp.dwSize = sizeof(MyPage);
      m.psp.dwFlags = PSP_USETITLE | PSP_HASHELP | PSP_USECALLBACK;
      m.psp.pszTemplate = MAKEINTRESOURCEW(110 + i);
      m.psp.pszTitle = i == 0 ? u"Basics" : u"Layout";
      m.psp.pfnDlgProc = PageProc;
      m.psp.lParam = 100 + i;
      m.psp.pfnCallback = PageCallback;
      m.number = i + 1;
    }
  }
  void TearDown() override {
    EXPECT_EQ(automation::LiveWindows(), baseline_);
    // A script step that could not be carried out is recorded as an error, so the tests need not
    // check for it one by one.
    EXPECT_TRUE(automation::ModalErrors().empty());
    automation::ResetDialogAutomation();
  }
  // Builds both pages, hands them to the sheet and runs it to its end. The sheet takes over the
  // page handles, so they are not destroyed here. The result is 1 when changes were saved and 0
  // after a plain cancel.
  INT_PTR Run() {
    HPROPSHEETPAGE h[2];
    for (int i = 0; i < 2; ++i) {
      h[i] = CreatePropertySheetPageW(&pages_[i].psp);
      // The sheet works on its own copy: changing the caller's record afterwards changes nothing.
      pages_[i].psp.lParam = -1;
    }
    PROPSHEETHEADERW hdr{};
    hdr.dwSize = sizeof hdr;
    hdr.pszCaption = u"Printer";
    // Adds the word that turns the caption "Printer" into "Printer Properties", the title the
    // first test scripts for.
    hdr.dwFlags = PSH_PROPTITLE;
    hdr.nPages = 2;
    hdr.phpage = h;
    return PropertySheetW(&hdr);
  }
  MyPage pages_[2];
  size_t baseline_ = 0;
};

TEST_F(PropSheetTest, OkAppliesEveryShownPageInOrder) {
  automation::ScriptPropertySheetTitled(u"Printer Properties", {step::SheetPage(1), step::SheetButton(PSBTN_OK)});
  EXPECT_EQ(Run(), 1);
  // Page 2 is initialised when it is first shown, not when the sheet opens. OK first asks the
  // active page to let go, then applies the pages from first to last.
  EXPECT_EQ(g_log, (std::vector<std::string>{"P1 init lParam=100", "P1 setactive", "P1 killactive",
                                             "P2 init lParam=101", "P2 setactive", "P2 killactive",
                                             "P1 apply ok lParam=100", "P2 apply ok lParam=101"}));
  // Callbacks: both pages were added (ADDREF), created when shown (CREATE) and released with the sheet.
  EXPECT_EQ(g_callbacks, (std::vector<std::string>{"1:0", "2:0", "1:2", "2:2", "1:1", "2:1"}));
}

// Page 2 is never shown here, so it has no window and gets neither init nor apply.
TEST_F(PropSheetTest, OnlyCreatedPagesApply) {
  automation::ScriptPropertySheet({step::SheetButton(PSBTN_OK)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"P1 init lParam=100", "P1 setactive", "P1 killactive",
                                             "P1 apply ok lParam=100"}));
}

TEST_F(PropSheetTest, InvalidApplyKeepsTheSheetOnTheRefusingPage) {
  g_page[1] = Behaviour{0, PSNRET_INVALID, 1};
  // Both start at values the test would reject, so a script step that did not run cannot pass for
  // a correct result.
  static int s_page_after_refusal = -2;
  static bool s_ended_after_refusal = true;
  automation::ScriptPropertySheet({step::SheetPage(1), step::SheetButton(PSBTN_OK), step::Do([](HWND sheet) {
                                     s_page_after_refusal = automation::SheetCurrentPage(sheet);
                                     s_ended_after_refusal = platform::modal::SheetEnded(sheet);
                                   }),
                                   step::SheetButton(PSBTN_OK)});
  EXPECT_EQ(Run(), 1);
  // OK was pressed on page 2 (index 1), but page 1 refused, so the sheet moved back to index 0.
  EXPECT_EQ(s_page_after_refusal, 0);
  EXPECT_FALSE(s_ended_after_refusal);
  // The refusal stopped the round before page 2; the second OK applied both.
  std::vector<std::string> applies;
  for (auto& e : g_log)
    if (e.find("apply") != std::string::npos) applies.push_back(e);
  EXPECT_EQ(applies,
            (std::vector<std::string>{"P1 apply ok lParam=100", "P1 apply ok lParam=100", "P2 apply ok lParam=101"}));
}

TEST_F(PropSheetTest, KillActiveRefusalKeepsThePage) {
  g_page[1].refuseKillActive = 1;
  static bool s_switched = true;
  static int s_current = -1;
  automation::ScriptPropertySheet({step::Do([](HWND sheet) {
    s_switched = automation::SelectSheetPage(sheet, 1);
    s_current = automation::SheetCurrentPage(sheet);
  })});
  EXPECT_EQ(Run(), 0);  // then Cancel by default
  EXPECT_FALSE(s_switched);
  EXPECT_EQ(s_current, 0);
  // No "P2 init": the refusal came before page 2 was created. The closing Cancel sends reset
  // without asking killactive again.
  EXPECT_EQ(g_log, (std::vector<std::string>{"P1 init lParam=100", "P1 setactive", "P1 killactive", "P1 reset"}));
}

TEST_F(PropSheetTest, CancelResetsCreatedPagesAndApplyStaysOpen) {
  static bool s_apply_before = true, s_apply_after_change = false, s_apply_after_apply = true;
  automation::ScriptPropertySheet({
      step::Do([](HWND sheet) { s_apply_before = automation::SheetApplyEnabled(sheet); }),
      step::SheetPage(1),
      step::Do([](HWND sheet) {
        // The page names itself by its window handle in wParam; this is what enables the Apply
        // button.
        SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(automation::SheetPage(sheet, 1)), 0);
        s_apply_after_change = automation::SheetApplyEnabled(sheet);
      }),
      step::SheetButton(PSBTN_APPLYNOW),
      step::Do([](HWND sheet) { s_apply_after_apply = automation::SheetApplyEnabled(sheet); }),
      step::SheetButton(PSBTN_HELP),
      step::SheetButton(PSBTN_CANCEL),
  });
  // Apply alone counts as changes saved.
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(s_apply_before);
  EXPECT_TRUE(s_apply_after_change);
  EXPECT_FALSE(s_apply_after_apply);
  // The apply entries lack "ok" because Apply started the round. Help goes to the active page
  // alone, while reset goes to both created pages even though their changes were applied earlier.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"P1 init lParam=100", "P1 setactive", "P1 killactive", "P2 init lParam=101",
                                      "P2 setactive", "P2 killactive", "P1 apply lParam=100", "P2 apply lParam=101",
                                      "P2 help", "P1 reset", "P2 reset"}));
}

TEST_F(PropSheetTest, SheetMessages) {
  automation::ScriptPropertySheet({step::Do([](HWND sheet) {
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    EXPECT_NE(tab, nullptr);
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    // Selects by template id: 111 belongs to the second page, hence index 1 below.
    EXPECT_TRUE(SendMessageW(sheet, PSM_SETCURSELID, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(111))));
    EXPECT_EQ(automation::SheetCurrentPage(sheet), 1);
    HWND page2 = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page2), 0), 1);
    EXPECT_EQ(SendMessageW(sheet, PSM_IDTOINDEX, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(110))), 0);
    auto hp = SendMessageW(sheet, PSM_INDEXTOPAGE, 0, 0);
    // The target page is given by its handle in lParam, the alternative to an index in wParam.
    EXPECT_TRUE(SendMessageW(sheet, PSM_SETCURSEL, 0, hp));
    EXPECT_EQ(automation::SheetCurrentPage(sheet), 0);
    // The sheet's own window is not a page, so the lookup gives -1 and not an index.
    EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(sheet), 0), -1);
    // A pressed button arrives through the queue, as a click would.
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  })});
  EXPECT_EQ(Run(), 1);
}

TEST_F(PropSheetTest, SubDialogFromAPageButton) {
  automation::ScriptPropertySheet({step::Do([](HWND sheet) {
                                     HWND page = automation::SheetPage(sheet, 0);
                                     // The click opens the sub-dialog inside this step, so the
                                     // step that presses Cancel runs after the sub-dialog has
                                     // closed.
                                     SendDlgItemMessageW(page, 2001, BM_CLICK, 0, 0);
                                   }),
                                   step::SheetButton(PSBTN_CANCEL)});
  // With its script the sub-dialog ends with its own value.
  automation::ScriptDialog(120, {step::SetText(3001, u"x"), step::Click(IDOK)});
  // The two results are separate: the sheet was cancelled, yet its sub-dialog ended with OK.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_subResult, 55);
  // Without one it is cancelled.
  automation::ClearDialogScripts();
  automation::ScriptPropertySheet(
      {step::Do([](HWND sheet) { SendDlgItemMessageW(automation::SheetPage(sheet, 0), 2001, BM_CLICK, 0, 0); })});
  // Clears the 55 from the first run, which would otherwise hide a sub-dialog that did not open.
  g_subResult = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_subResult, IDCANCEL);
}

// Pages given as an array of records (each its own size), one from an in-memory template, the sheet
// starting on the second page.
TEST_F(PropSheetTest, PageArrayIndirectTemplateAndStartPage) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(111), RT_DIALOG);
  MyPage array[2] = {pages_[0], pages_[1]};
  // With this flag the sheet reads pResource, a template in memory, and not the resource name set
  // up by the fixture.
  array[1].psp.dwFlags |= PSP_DLGINDIRECT;
  array[1].psp.pResource = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, r)));
  PROPSHEETHEADERW hdr{};
  hdr.dwSize = sizeof hdr;
  // PSH_PROPSHEETPAGE makes the sheet read records through ppsp and not handles through phpage;
  // PSH_NOAPPLYNOW leaves out the Apply button.
  hdr.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  hdr.pszCaption = u"Array";
  hdr.nPages = 2;
  // Zero-based, so the sheet opens on page 2 and page 1 is never created.
  hdr.nStartPage = 1;
  hdr.ppsp = &array[0].psp;
  static bool s_has_apply = true;
  automation::ScriptPropertySheetTitled(
      u"Array", {step::Do([](HWND sheet) { s_has_apply = automation::PressSheetButton(sheet, PSBTN_APPLYNOW); }),
                 step::SheetButton(PSBTN_OK)});
  EXPECT_EQ(PropertySheetW(&hdr), 1);
  // Pressing a button the sheet does not have reports false.
  EXPECT_FALSE(s_has_apply);
  EXPECT_EQ(g_log, (std::vector<std::string>{"P2 init lParam=101", "P2 setactive", "P2 killactive",
                                             "P2 apply ok lParam=101"}));
}

TEST_F(PropSheetTest, PageRecordChecks) {
  PROPSHEETPAGEW small{};
  // Too small for a page record, so creation fails before a page or a callback comes into being.
  small.dwSize = 40;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreatePropertySheetPageW(&small), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A page no sheet took is destroyed by its creator, with its release callback.
  HPROPSHEETPAGE h = CreatePropertySheetPageW(&pages_[0].psp);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(DestroyPropertySheetPage(h));
  // Added and released, with no create entry between them, because the page never got a window.
  EXPECT_EQ(g_callbacks, (std::vector<std::string>{"1:0", "1:1"}));
  // The handle is already gone, and a second destroy reports that with FALSE.
  EXPECT_FALSE(DestroyPropertySheetPage(h));
}

}  // namespace
