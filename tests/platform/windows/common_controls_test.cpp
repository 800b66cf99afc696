// The common controls: list view, header, tab, tooltips, progress, image lists, animation.
#include <fstream>

#include "test_support.h"
#include "window_fixture.h"

using namespace wintest;

namespace {

// Drives the common controls by messages and automation helpers, and checks both the state they
// keep and the notifications they send. The parent window records those notifications, Codes reads
// them back by control id, and the onNotify hook supplies the reply a control acts on, such as a
// refusal. Tests clear the record after set-up, so that it holds only what the action under test
// caused. Later fixtures reuse the same parent and tear-down for owner drawing, multi-line edits
// and texts fetched from the parent on demand.
class CommonControls : public WindowTest {
 protected:
  // The member p outlives TearDown, so its window is destroyed by hand here; the base then runs
  // with the parent window already gone.
  void TearDown() override {
    DestroyWindow(p.hwnd());
    WindowTest::TearDown();
  }
  ParentWindow p;

  // Builds five rows and two columns under id 200. The height of 24 + 17 * 3 = 75 leaves room for
  // three rows, which the scrolling, paging and drawing tests count on.
  HWND MakeListView(DWORD style = LVS_REPORT | LVS_SINGLESEL) {
    HWND lv = p.Add(WC_LISTVIEWW, u"", style, 200, 0, 0, 300, 24 + 17 * 3);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 100;
    col.pszText = const_cast<LPWSTR>(u"Name");
    ListView_InsertColumn(lv, 0, &col);
    col.pszText = const_cast<LPWSTR>(u"Size");
    ListView_InsertColumn(lv, 1, &col);
    const char16_t* names[] = {u"alpha", u"bravo", u"charlie", u"delta", u"echo"};
    for (int i = 0; i < 5; ++i) {
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = const_cast<LPWSTR>(names[i]);
      // The values 100 to 104 follow the insertion order, so they still identify a row after
      // sorting.
      it.lParam = 100 + i;
      ListView_InsertItem(lv, &it);
      // Sizes run against the names: row 0 gets "5", row 2 gets "3" and row 4 gets "1".
      std::u16string size = std::u16string(1, static_cast<char16_t>(u'5' - i));
      ListView_SetItemText(lv, i, 1, size.data());
    }
    return lv;
  }

  // Keeps the order of the notifications but drops those for drawing and focus, which would
  // otherwise mix with the item changes being compared.
  std::vector<UINT> LvCodes() {
    std::vector<UINT> out;
    for (UINT c : p.Codes(200))
      if (c != NM_CUSTOMDRAW && c != NM_SETFOCUS && c != NM_KILLFOCUS) out.push_back(c);
    return out;
  }
};

// ---- list view ----

TEST_F(CommonControls, ListViewClickMovesSelectionWithChangingChangedPairs) {
  HWND lv = MakeListView();
  // Selecting row 1 first makes the click change two rows: one pair of notifications for the row
  // losing its state and one for the row gaining it.
  ListView_SetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  p.Clear();
  ASSERT_TRUE(automation::ClickListViewItem(lv, 3));
  EXPECT_EQ(automation::ListViewSelection(lv), std::vector<int>{3});
  EXPECT_EQ(LvCodes(),
            (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 3);

  // A refused change leaves the item as it was.
  p.onNotify = [](NMHDR* nm) -> LRESULT {
    // A nonzero reply refuses the change. Only row 4 is refused, so changes to other rows still go
    // through.
    return nm->code == LVN_ITEMCHANGING && reinterpret_cast<NMLISTVIEW*>(nm)->iItem == 4;
  };
  automation::ClickListViewItem(lv, 4);
  EXPECT_EQ(ListView_GetItemState(lv, 4, LVIS_SELECTED), 0u);
  p.onNotify = nullptr;
}

TEST_F(CommonControls, ListViewScrollsWithinItsItems) {
  ExpectListScrolling(MakeListView(), LVM_GETTOPINDEX, 5);  // three of five rows shown
}

TEST_F(CommonControls, ListViewCheckBoxesToggleThroughStateImages) {
  HWND lv = MakeListView();
  ListView_SetExtendedListViewStyle(lv, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  EXPECT_FALSE(automation::ListViewChecked(lv, 2));
  p.Clear();
  ASSERT_TRUE(automation::ToggleListViewCheck(lv, 2));
  EXPECT_TRUE(automation::ListViewChecked(lv, 2));
  EXPECT_EQ(automation::ListViewSelection(lv), std::vector<int>{});  // the box, not the row
  // A single pair is expected, because the check state changes while no row is selected or
  // deselected.
  EXPECT_EQ(LvCodes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
  ListView_SetCheckState(lv, 2, FALSE);
  EXPECT_FALSE(automation::ListViewChecked(lv, 2));
  // The space key acts on the focused row, so row 0 is clicked first to give it the focus.
  automation::ClickListViewItem(lv, 0);
  p.Clear();
  automation::PressKey(lv, VK_SPACE);
  EXPECT_TRUE(automation::ListViewChecked(lv, 0));
  EXPECT_EQ(LvCodes().front(), LVN_KEYDOWN);
}

TEST_F(CommonControls, ListViewTextsSortFindAndDelete) {
  HWND lv = MakeListView();
  EXPECT_EQ(automation::ListViewText(lv, 2, 0), u"charlie");
  EXPECT_EQ(automation::ListViewText(lv, 2, 1), u"3");
  // Sort by lParam descending.
  ListView_SortItems(
      lv, [](LPARAM a, LPARAM b, LPARAM) -> int { return static_cast<int>(b - a); }, 0);
  // The order is now echo, delta, charlie, bravo, alpha, with lParam falling from 104 to 100. The
  // second column has to move along with its row.
  EXPECT_EQ(automation::ListViewText(lv, 0, 0), u"echo");
  EXPECT_EQ(automation::ListViewText(lv, 0, 1), u"1");
  LVFINDINFOW fi{};
  fi.flags = LVFI_STRING;
  // Capitals still find "bravo", now at index 3, so the comparison ignores case.
  fi.psz = u"BRAVO";
  EXPECT_EQ(ListView_FindItem(lv, -1, &fi), 3);
  fi.flags = LVFI_PARAM;
  fi.lParam = 104;
  EXPECT_EQ(ListView_FindItem(lv, -1, &fi), 0);
  // The search begins after the given index. Starting at 0 therefore skips the match in row 0, and
  // only the wrap flag below comes back round to it.
  EXPECT_EQ(ListView_FindItem(lv, 0, &fi), -1);
  fi.flags = LVFI_PARAM | LVFI_WRAP;
  EXPECT_EQ(ListView_FindItem(lv, 0, &fi), 0);
  fi.flags = LVFI_PARTIAL;
  fi.psz = u"ch";
  EXPECT_EQ(ListView_FindItem(lv, -1, &fi), 2);
  p.Clear();
  ListView_DeleteItem(lv, 0);
  EXPECT_EQ(LvCodes(), std::vector<UINT>{LVN_DELETEITEM});
  p.Clear();
  ListView_DeleteAllItems(lv);
  // Four rows are left after the single deletion, hence one notification for the whole operation
  // and then one for each row.
  EXPECT_EQ(LvCodes(),
            (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM, LVN_DELETEITEM, LVN_DELETEITEM}));
  EXPECT_EQ(ListView_GetItemCount(lv), 0);
}

TEST_F(CommonControls, ListViewEnsureVisibleColumnsAndHeader) {
  HWND lv = MakeListView();
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOUNTPERPAGE, 0, 0), 3);
  ListView_EnsureVisible(lv, 4, FALSE);
  // Row 4 becomes the last of three visible rows, so the top row is 4 - 3 + 1 = 2.
  EXPECT_EQ(ListView_GetTopIndex(lv), 2);
  HWND header = ListView_GetHeader(lv);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
  p.Clear();
  ASSERT_TRUE(automation::ClickListViewColumn(lv, 1));
  EXPECT_EQ(LvCodes(), std::vector<UINT>{LVN_COLUMNCLICK});
  // Autosizing goes by the longest name, whose seven letters give 12 + 6 * 7 = 54.
  ListView_SetColumnWidth(lv, 0, LVSCW_AUTOSIZE);
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 0, 0), 12 + 6 * 7);  // "charlie"
  SendMessageW(lv, LVM_DELETECOLUMN, 0, 0);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 1);
}

TEST_F(CommonControls, ListViewCustomDrawAsksPerItemWhenTold) {
  HWND lv = MakeListView();
  int items = 0;
  p.onNotify = [&](NMHDR* nm) -> LRESULT {
    if (nm->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    // Per-item calls come only if the reply to the first stage asks for them; without this reply
    // the count would stay at 0.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) ++items;
    return CDRF_DODEFAULT;
  };
  InvalidateRect(lv, nullptr, TRUE);
  // Forces the paint to happen now, so the count is complete before it is checked.
  UpdateWindow(lv);
  EXPECT_EQ(items, 3);  // the visible rows
  // The hook refers to the local counter, so it must be removed before that goes out of scope;
  // tear-down still destroys the windows afterwards.
  p.onNotify = nullptr;
}

// ---- tab ----

TEST_F(CommonControls, TabSelectionAsksFirstAndCanBeRefused) {
  HWND tab = p.Add(WC_TABCONTROLW, u"", 0, 210, 0, 0, 300, 200);
  for (const char16_t* t : {u"General", u"Layout", u"Color"}) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(t);
    // Inserting at the current count appends, so the tabs keep the order of the list.
    TabCtrl_InsertItem(tab, TabCtrl_GetItemCount(tab), &it);
  }
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  p.Clear();
  ASSERT_TRUE(automation::SelectTab(tab, 2));
  std::vector<UINT> codes;
  for (UINT c : p.Codes(210))
    if (c != NM_CLICK) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  // A nonzero reply to the question sent before the change keeps the current tab, so the selection
  // stays at 2.
  p.onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == TCN_SELCHANGING; };
  EXPECT_FALSE(automation::SelectTab(tab, 1));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
  p.onNotify = nullptr;
  RECT rc{0, 0, 300, 200};
  TabCtrl_AdjustRect(tab, FALSE, &rc);
  RECT back = rc;
  // FALSE turns the window rectangle into the page area and TRUE reverses it. The round trip must
  // return to 0 and 300, while a positive top shows that the tabs took up room.
  TabCtrl_AdjustRect(tab, TRUE, &back);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(back.right, 300);
  EXPECT_GT(rc.top, 0);
  WCHAR buf[16];
  TCITEMW it{};
  it.mask = TCIF_TEXT;
  it.pszText = buf;
  // The limit counts the terminator, so 4 leaves three characters of "Layout".
  it.cchTextMax = 4;
  ASSERT_TRUE(TabCtrl_GetItem(tab, 1, &it));
  EXPECT_EQ(std::u16string(buf), u"Lay");
}

// ---- tooltips ----

TEST_F(CommonControls, TooltipKeepsToolRecordsAndSettings) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                             0, p.hwnd(), nullptr, nullptr, nullptr);
  HWND target = p.Add(u"Static", u"x", 0, 220);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = p.hwnd();
  // With TTF_IDISHWND the id is a window handle. Owner window and id together identify the tool,
  // so adding the same pair again fails and an update finds the existing record.
  ti.uId = reinterpret_cast<UINT_PTR>(target);
  ti.lpszText = const_cast<LPWSTR>(u"First text");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));  // same tool twice
  ti.lpszText = const_cast<LPWSTR>(u"Second text");
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 250);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 8000);
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(40, 60));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  auto info = automation::Tooltip(tip);
  ASSERT_EQ(info.tools.size(), 1u);
  EXPECT_EQ(info.tools[0].text, u"Second text");
  EXPECT_EQ(info.maxTipWidth, 250);
  EXPECT_EQ(info.delayAutopop, 8000);
  EXPECT_TRUE(info.tracking);
  EXPECT_EQ(info.trackedTool, 0);
  EXPECT_EQ(info.trackPosition.x, 40);
  EXPECT_EQ(info.trackPosition.y, 60);
  WCHAR buf[80];
  TOOLINFOW get{};
  // The query fills in only the owner window, the id and a buffer, which is enough to find the
  // tool.
  get.cbSize = sizeof get;
  get.hwnd = p.hwnd();
  get.uId = ti.uId;
  get.lpszText = buf;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::u16string(buf), u"Second text");
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  DestroyWindow(tip);
}

// ---- progress, image lists, animation ----

TEST_F(CommonControls, ProgressClampsAndStepWraps) {
  HWND pb = p.Add(PROGRESS_CLASSW, u"", 0, 230);
  SendMessageW(pb, PBM_SETRANGE32, 0, 50);
  SendMessageW(pb, PBM_SETSTEP, 20, 0);
  // Setting a position returns the previous one, here 0, while the requested 70 is clamped to 50.
  EXPECT_EQ(SendMessageW(pb, PBM_SETPOS, 70, 0), 0);
  EXPECT_EQ(automation::ProgressPos(pb), 50);
  SendMessageW(pb, PBM_SETPOS, 40, 0);
  // Stepping does not clamp: 40 + 20 = 60 runs 10 past the limit of 50, and the bar continues at
  // 10.
  SendMessageW(pb, PBM_STEPIT, 0, 0);
  EXPECT_EQ(automation::ProgressPos(pb), 10);
  PBRANGE r{};
  SendMessageW(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.iHigh, 50);
}

TEST_F(CommonControls, ImageListsAndAnimationAreState) {
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
  ASSERT_NE(il, nullptr);
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));
  ASSERT_NE(icon, nullptr);
  // Index -1 means append. A rejected icon adds nothing, so the first valid one still gets index
  // 0.
  EXPECT_EQ(ImageList_ReplaceIcon(il, -1, nullptr), -1);
  EXPECT_EQ(ImageList_ReplaceIcon(il, -1, reinterpret_cast<HICON>(static_cast<uintptr_t>(0x1234))), -1);  // no icon
  EXPECT_EQ(ImageList_ReplaceIcon(il, -1, icon), 0);
  EXPECT_EQ(ImageList_AddIcon(il, icon), 1);
  // Index 5 lies beyond the two images present, so the call neither replaces nor appends.
  EXPECT_EQ(ImageList_ReplaceIcon(il, 5, icon), -1);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  HWND lv = MakeListView();
  ListView_SetImageList(lv, il, LVSIL_SMALL);
  EXPECT_EQ(SendMessageW(lv, LVM_GETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(il));
  EXPECT_TRUE(ImageList_Destroy(il));
  // The handle is dead after the first destroy, so a second one fails and the count reads 0.
  EXPECT_FALSE(ImageList_Destroy(il));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);

  HWND an = p.Add(ANIMATE_CLASSW, u"", ACS_TRANSPARENT, 240);
  EXPECT_FALSE(SendMessageW(an, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, -1)));  // nothing open
  SendMessageW(an, ACM_OPENW, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(300)));
  // Cleared after opening, so the record holds just the start and the stop.
  p.Clear();
  SendMessageW(an, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, -1));
  EXPECT_TRUE(automation::AnimationPlaying(an));
  SendMessageW(an, ACM_STOP, 0, 0);
  EXPECT_FALSE(automation::AnimationPlaying(an));
  EXPECT_EQ(p.Codes(240), (std::vector<UINT>{ACN_START, ACN_STOP}));
}

TEST_F(CommonControls, AnimationOpensOnlyARiffAviClipThatIsThere) {
  tn47test::TempDir dir;
  auto write = [&](const char* name, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // control opens it.
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return platform::Utf8ToWide((dir.path() / name).string());
  };
  // The length is given because the header contains zero bytes; without it the view would end
  // after five bytes. The header is RIFF, a little-endian size of 4, then the form type.
  std::u16string avi = write("clip.avi", std::string_view("RIFF\4\0\0\0AVI ", 12));
  std::u16string wave = write("clip.wav", std::string_view("RIFF\4\0\0\0WAVE", 12));
  std::u16string missing = platform::Utf8ToWide((dir.path() / "none.avi").string());
  struct Case {
    const char* what;
    // Holds either a resource id packed into the pointer or a path. The path strings above must
    // outlive the loop, as only their pointers are stored.
    LPCWSTR clip;
    BOOL opened;
  } cases[] = {
      {"clip resource", MAKEINTRESOURCEW(300), TRUE},
      {"RIFF resource of another form", MAKEINTRESOURCEW(301), FALSE},
      {"a bitmap under the id", MAKEINTRESOURCEW(302), FALSE},
      {"no resource of the id", MAKEINTRESOURCEW(303), FALSE},
      {"clip file", avi.c_str(), TRUE},
      {"RIFF file of another form", wave.c_str(), FALSE},
      {"missing file", missing.c_str(), FALSE},
  };
  // One control serves all the cases, so a failed open that follows a successful one must also
  // drop the earlier clip.
  HWND an = p.Add(ANIMATE_CLASSW, u"", ACS_AUTOPLAY, 240);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SendMessageW(an, ACM_OPENW, 0, reinterpret_cast<LPARAM>(c.clip)), c.opened);
    // Autoplay starts only an opened clip; a clip that did not open leaves nothing to play.
    EXPECT_EQ(automation::AnimationPlaying(an), c.opened == TRUE);
    EXPECT_EQ(SendMessageW(an, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, -1)), c.opened);
  }
}

// ---- tree dump ----

TEST_F(CommonControls, DumpShowsOneLinePerControl) {
  p.Add(u"Button", u"Duplex", BS_AUTOCHECKBOX, 1);
  HWND c = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 2, 10, 40, 100, 100);
  SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  // With an item selected, the combo's own text and its list both show "A4" in the dump.
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  HWND b = p.Add(u"Button", u"Off", BS_PUSHBUTTON, 3);
  EnableWindow(b, FALSE);
  std::string want =
      "TestParent \"Parent\"\n"
      "  Button id=1 \"Duplex\" unchecked\n"
      "  ComboBox id=2 \"A4\" items=1 sel=0\n"
      "    ComboLBox hidden items=1 sel=0 \"A4\" owned\n"
      "  Button id=3 \"Off\" disabled\n";
  EXPECT_EQ(automation::DumpTree(p.hwnd()), want);
}

}  // namespace

namespace {

class MoreCommonControls : public WindowTest {
 protected:
  void TearDown() override {
    DestroyWindow(p.hwnd());
    WindowTest::TearDown();
  }
  ParentWindow p;
};

TEST_F(MoreCommonControls, OwnerDrawnListViewRowsAndDoubleClick) {
  // The height of 24 + 17 * 2 = 58 fits two of the three rows, so one row must cause no draw
  // request.
  HWND lv = p.Add(WC_LISTVIEWW, u"", LVS_REPORT | LVS_OWNERDRAWFIXED, 300, 0, 0, 200, 24 + 17 * 2);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 150;
  ListView_InsertColumn(lv, 0, &col);
  for (int i = 0; i < 3; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(u"row");
    ListView_InsertItem(lv, &it);
  }
  p.Clear();
  InvalidateRect(lv, nullptr, TRUE);
  UpdateWindow(lv);
  int drawn = 0;
  for (auto& e : p.events)
    if (e.msg == WM_DRAWITEM && e.id == 300) ++drawn;
  EXPECT_EQ(drawn, 2);  // the rows that fit
  p.Clear();
  ASSERT_TRUE(automation::DoubleClickListViewItem(lv, 1));
  std::vector<UINT> codes;
  for (UINT c : p.Codes(300))
    if (c != NM_SETFOCUS && c != NM_CUSTOMDRAW) codes.push_back(c);
  // The first click changes the state and reports itself, the second adds the double click, and
  // activation comes last.
  EXPECT_EQ(codes, (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE}));
}

TEST_F(MoreCommonControls, EditLinesOfAMultiLineEdit) {
  HWND e = p.Add(u"Edit", u"one\r\ntwo\r\nthree", ES_MULTILINE, 301, 0, 0, 100, 60);
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 3);
  // The first WORD of the buffer tells the control how many characters fit. The message writes no
  // terminator, so the result is read with an explicit length of 3.
  WCHAR buf[8] = {0};
  *reinterpret_cast<WORD*>(buf) = 3;
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 2, reinterpret_cast<LPARAM>(buf)), 3);  // cut to the room given
  EXPECT_EQ(std::u16string(buf, 3), u"thr");
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 5);
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, 6, 0), 1);
}

}  // namespace

namespace {

class Callbacks : public WindowTest {
 protected:
  void TearDown() override {
    DestroyWindow(p.hwnd());
    WindowTest::TearDown();
  }
  ParentWindow p;
};

// Texts given as LPSTR_TEXTCALLBACKW are asked of the parent each time they are needed.
TEST_F(Callbacks, ListViewAndTooltipTextsFromTheParent) {
  // The control receives only a pointer and reads the text after the hook has returned, so the
  // buffer has to outlive the call.
  static WCHAR answer[] = u"from parent";
  p.onNotify = [](NMHDR* nm) -> LRESULT {
    if (nm->code == LVN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(nm);
      // The pointer is supplied only if the request asks for text.
      if (di->item.mask & LVIF_TEXT) di->item.pszText = answer;
    }
    if (nm->code == TTN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMTTDISPINFOW*>(nm);
      std::u16string t = u"tip";
      // Here the text goes into the notification's own buffer, so the local string may end with
      // the hook. The terminator is added separately because the copy covers only the characters.
      std::copy(t.begin(), t.end(), di->szText);
      di->szText[t.size()] = 0;
    }
    return 0;
  };
  HWND lv = p.Add(WC_LISTVIEWW, u"", LVS_REPORT, 1, 0, 0, 200, 100);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 100;
  ListView_InsertColumn(lv, 0, &col);
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.pszText = LPSTR_TEXTCALLBACKW;
  ListView_InsertItem(lv, &it);
  EXPECT_EQ(automation::ListViewText(lv, 0, 0), u"from parent");

  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, p.hwnd(), nullptr, nullptr, nullptr);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = p.hwnd();
  ti.uId = reinterpret_cast<UINT_PTR>(lv);
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // Reading the tool record makes the tooltip ask for its text, so the hook must still be in place
  // here.
  auto info = automation::Tooltip(tip);
  ASSERT_EQ(info.tools.size(), 1u);
  EXPECT_EQ(info.tools[0].text, u"tip");
  p.onNotify = nullptr;
}

}  // namespace
