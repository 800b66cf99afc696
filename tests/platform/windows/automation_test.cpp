// The automation library over one control of every class: finding, the tree dump, and clean destruction.
#include "window_fixture.h"

using namespace wintest;

namespace {

// Fills one parent window with controls of many classes, then checks the automation helpers that
// find windows by id, class, text or title and the text dump of the whole tree. Content set
// through ordinary window messages must reappear in the dump, which ties each control's state to
// its printed line. A second test turns to targets that are disabled or already destroyed, where
// the helpers must report failure instead of acting.
class Automation : public WindowTest {};

TEST_F(Automation, EveryClassCreatesDumpsAndGoesAway) {
  {
    ParentWindow p;
    p.Add(u"Button", u"OK", BS_DEFPUSHBUTTON, 1);
    p.Add(u"Button", u"Duplex", BS_AUTOCHECKBOX, 2);
    p.Add(u"Edit", u"12", ES_NUMBER, 3);
    p.Add(u"Static", u"Label", SS_LEFT, 4);
    HWND combo = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 5, 0, 0, 100, 100);
    // The combo gets an item but no selection, so the dump shows items=1, sel=-1 and an empty
    // text.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
    HWND lb = p.Add(u"ListBox", u"", LBS_NOTIFY, 6, 0, 0, 100, 50);
    SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    SendMessageW(lb, LB_SETCURSEL, 0, 0);
    p.Add(u"ScrollBar", u"", SBS_HORZ, 7);
    HWND ud = p.Add(UPDOWN_CLASSW, u"", 0, 8);
    // The lower limit goes in wParam and the upper in lParam. The dump then expects position 1,
    // because 0 would lie outside 1..9.
    SendMessageW(ud, UDM_SETRANGE32, 1, 9);
    p.Add(TRACKBAR_CLASSW, u"", 0, 9);
    HWND lv = p.Add(WC_LISTVIEWW, u"", LVS_REPORT, 10, 0, 0, 100, 100);
    p.Add(WC_HEADERW, u"", 0, 11);
    HWND tab = p.Add(WC_TABCONTROLW, u"", 0, 12);
    TCITEMW ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = const_cast<LPWSTR>(u"General");
    TabCtrl_InsertItem(tab, 0, &ti);
    p.Add(PROGRESS_CLASSW, u"", 0, 13);
    p.Add(ANIMATE_CLASSW, u"", 0, 14);
    // A popup is owned by the parent and is not its child, so the dump marks it as owned.
    CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, p.hwnd(), nullptr, nullptr, nullptr);

    EXPECT_EQ(automation::FindById(p.hwnd(), 6), lb);
    // The lower-case name shows that class matching ignores case, and the zero-based index 1 picks
    // the second match.
    EXPECT_EQ(automation::FindByClass(p.hwnd(), u"sysheader32", 1),
              GetDlgItem(p.hwnd(), 11));  // the list view's is first
    EXPECT_EQ(automation::FindByText(p.hwnd(), u"Label"), GetDlgItem(p.hwnd(), 4));
    EXPECT_EQ(automation::FindTopLevel(u"Parent"), p.hwnd());
    EXPECT_EQ(ListView_GetHeader(lv), automation::FindByClass(lv, u"SysHeader32"));
    // Controls appear in creation order, two spaces deeper per level. The combo's list and the
    // list view's header are printed beneath the control they belong to.
    std::string want =
        "TestParent \"Parent\"\n"
        "  Button id=1 \"OK\" default\n"
        "  Button id=2 \"Duplex\" unchecked\n"
        "  Edit id=3 \"12\" sel=0,0\n"
        "  Static id=4 \"Label\"\n"
        "  ComboBox id=5 \"\" items=1 sel=-1\n"
        "    ComboLBox hidden items=1 sel=-1 owned\n"
        "  ListBox id=6 items=1 sel=0 \"one\"\n"
        "  ScrollBar id=7 pos=0 range=0..100\n"
        "  msctls_updown32 id=8 pos=1 range=1..9\n"
        "  msctls_trackbar32 id=9 pos=0 range=0..100\n"
        "  SysListView32 id=10 items=0 cols=0 selected=none\n"
        "    SysHeader32 id=0 items=0\n"
        "  SysHeader32 id=11 items=0\n"
        "  SysTabControl32 id=12 tabs=1 sel=0 \"General\"\n"
        "  msctls_progress32 id=13 pos=0 range=0..100\n"
        "  SysAnimate32 id=14 closed\n"
        "  tooltips_class32 hidden tools=0 owned\n";
    EXPECT_EQ(automation::DumpTree(p.hwnd()), want);
  }
  // WindowTest checks that nothing is left, the owned combo list and the tooltip included.
}

TEST_F(Automation, ActionsOnMissingOrDisabledWindowsFail) {
  ParentWindow p;
  HWND e = p.Add(u"Edit", u"", 0, 1);
  EnableWindow(e, FALSE);
  EXPECT_FALSE(automation::TypeText(e, u"x"));
  EXPECT_EQ(automation::Text(e), u"");
  HWND gone = p.Add(u"Button", u"", 0, 2);
  // The handle value is kept after the window is gone, so each call below faces a handle that no
  // longer names a window.
  DestroyWindow(gone);
  EXPECT_FALSE(automation::Click(gone));
  EXPECT_FALSE(automation::ChooseComboItem(gone, 0));
  EXPECT_EQ(automation::Describe(gone), "(no window)");
}

}  // namespace
