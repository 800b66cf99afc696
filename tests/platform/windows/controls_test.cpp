// The standard controls as a user drives them through automation: state, and what the parent hears.
#include <filesystem>
#include <set>
#include <string>

#include "window_fixture.h"

using namespace wintest;

namespace {

// Drives real button, edit, combo, list, up-down, trackbar and scroll bar windows through the
// automation helpers and checks two things: the state the control ends in, and the exact
// notifications its parent recorded. A test adds controls to the shared parent, clears the record
// so that setup leaves no trace, performs one user action and compares the codes for that
// control's id in order. Where the parent's record is not enough, a subclass procedure is hung on
// a window to capture draw rectangles, fonts or colour requests during one repaint. The later
// fixtures repeat the same setup and teardown for further groups of tests.
class Controls : public WindowTest {
 protected:
  // The parent goes before the base teardown runs. A test that has already destroyed it is fine
  // here: the second DestroyWindow merely fails on the dead handle.
  void TearDown() override {
    DestroyWindow(p.hwnd());
    WindowTest::TearDown();
  }
  ParentWindow p;
};

// ---- buttons ----

TEST_F(Controls, AutoRadioClickClearsItsGroupAndSendsOneClick) {
  // A radio group runs from one WS_GROUP button up to the next, so ids 11 to 13 form one group and
  // 14 starts another. Creation order therefore matters.
  HWND r1 = p.Add(u"Button", u"One", BS_AUTORADIOBUTTON | WS_GROUP, 11);
  HWND r2 = p.Add(u"Button", u"Two", BS_AUTORADIOBUTTON, 12);
  HWND r3 = p.Add(u"Button", u"Three", BS_AUTORADIOBUTTON, 13);
  HWND other = p.Add(u"Button", u"Other group", BS_AUTORADIOBUTTON | WS_GROUP, 14);
  // Both groups start with a checked button: one that the click has to clear, and one that it has
  // to leave alone.
  SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  p.Clear();
  ASSERT_TRUE(automation::Click(r3));
  EXPECT_EQ(automation::CheckState(r1), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(automation::CheckState(r2), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(automation::CheckState(r3), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(automation::CheckState(other), static_cast<UINT>(BST_CHECKED));
  std::vector<UINT> clicked{BN_CLICKED};
  // Only the clicked button reports. Button 11 loses its check as part of the same click, but that
  // happens silently.
  EXPECT_EQ(p.Codes(13), clicked);
  EXPECT_TRUE(p.Codes(11).empty());
  EXPECT_TRUE(p.Codes(12).empty());
  // The click also moves the focus. No BN_SETFOCUS shows up in the codes above because that
  // notification needs BS_NOTIFY.
  EXPECT_EQ(GetFocus(), r3);
}

TEST_F(Controls, CheckBoxKindsChangeStateBeforeTheirClick) {
  // One button style with the check state expected after each click; the states continue from one
  // click to the next on the same button.
  struct Case {
    DWORD style;
    std::vector<UINT> states;  // after each of three clicks
  } cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},  // the program checks a plain one
  };
  int id = 20;
  for (auto& c : cases) {
    // The id is raised before use, so the three boxes get 21, 22 and 23. The dialog-button calls
    // at the end rely on 21 being the auto check box.
    HWND b = p.Add(u"Button", u"Box", c.style, ++id);
    p.Clear();
    for (UINT want : c.states) {
      ASSERT_TRUE(automation::Click(b));
      EXPECT_EQ(automation::CheckState(b), want) << "style " << c.style;
    }
    // Three clicks give three notifications for each style, even for the plain box whose state
    // never moved.
    EXPECT_EQ(p.Codes(id), (std::vector<UINT>{BN_CLICKED, BN_CLICKED, BN_CLICKED}));
  }
  // Box 21 was left checked by its third click, so this call has a check to remove.
  CheckDlgButton(p.hwnd(), 21, BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(p.hwnd(), 21), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(Controls, DisabledOrHiddenButtonsCannotBeClicked) {
  HWND b = p.Add(u"Button", u"Push", BS_PUSHBUTTON, 30);
  EnableWindow(b, FALSE);
  EXPECT_FALSE(automation::Click(b));
  EnableWindow(b, TRUE);
  // Hiding the parent, not the button, is enough: the button keeps its own visible style but is
  // not visible on screen, and the click is refused.
  ShowWindow(p.hwnd(), SW_HIDE);
  EXPECT_FALSE(automation::Click(b));
  ShowWindow(p.hwnd(), SW_SHOW);
  p.Clear();
  // BM_CLICK is the program's way to press a button, the space key below is the user's. Each has
  // to end in exactly one BN_CLICKED.
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(p.Codes(30), std::vector<UINT>{BN_CLICKED});
  p.Clear();
  EXPECT_TRUE(automation::PressKey(b, VK_SPACE));
  EXPECT_EQ(p.Codes(30), std::vector<UINT>{BN_CLICKED});
}

TEST_F(Controls, CheckRadioButtonSetsTheRange) {
  // These are plain radio buttons, which do not check themselves, so any check found below comes
  // from CheckRadioButton.
  for (int id = 40; id < 44; ++id) p.Add(u"Button", u"r", BS_RADIOBUTTON, id);
  // The range is 40 to 42 and 41 is the one to check. Button 43 exists but lies outside the range.
  CheckRadioButton(p.hwnd(), 40, 42, 41);
  EXPECT_EQ(IsDlgButtonChecked(p.hwnd(), 40), 0u);
  EXPECT_EQ(IsDlgButtonChecked(p.hwnd(), 41), 1u);
  EXPECT_EQ(IsDlgButtonChecked(p.hwnd(), 43), 0u);
}

// ---- edit ----

TEST_F(Controls, TypingSendsUpdateThenChangePerCharacter) {
  HWND e = p.Add(u"Edit", u"", ES_AUTOHSCROLL, 50);
  p.Clear();
  ASSERT_TRUE(automation::TypeText(e, u"ab"));
  EXPECT_EQ(automation::Text(e), u"ab");
  // Typing first brings the focus to the edit, hence the single EN_SETFOCUS. Each of the two
  // characters then gives its own update and change pair.
  EXPECT_EQ(p.Codes(50), (std::vector<UINT>{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  p.Clear();
  // The edit already has the focus, so this key produces no second EN_SETFOCUS, only the pair for
  // the deletion.
  automation::PressKey(e, VK_BACK);
  EXPECT_EQ(automation::Text(e), u"a");
  EXPECT_EQ(p.Codes(50), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  // Both start at 9, a position the one-character text cannot have, so a message that wrote
  // nothing would be noticed. Equal results of 1 mean a bare caret after "a", with nothing
  // selected.
  DWORD a = 9, b = 9;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 1u);
}

TEST_F(Controls, EditRefusesWhatItsStylesForbid) {
  HWND num = p.Add(u"Edit", u"", ES_NUMBER, 51);
  HWND ro = p.Add(u"Edit", u"fixed", ES_READONLY, 52);
  HWND lim = p.Add(u"Edit", u"", 0, 53);
  // The limit is set before any typing; it is what stops the fourth character of "abcd" below.
  SendMessageW(lim, EM_LIMITTEXT, 3, 0);
  p.Clear();
  automation::TypeText(num, u"1a2");
  // The digits on both sides of the refused letter get through: "1", then "a" dropped, then "2".
  EXPECT_EQ(automation::Text(num), u"12");
  automation::TypeText(ro, u"x");
  EXPECT_EQ(automation::Text(ro), u"fixed");
  // A read-only edit can still take and lose the focus, so those codes are tolerated. An EN_UPDATE
  // or EN_CHANGE among them would mean that the text was touched.
  EXPECT_TRUE(p.Codes(52).empty() || p.Codes(52) == (std::vector<UINT>{EN_SETFOCUS, EN_KILLFOCUS}) ||
              p.Codes(52) == std::vector<UINT>{EN_SETFOCUS});
  automation::TypeText(lim, u"abcd");
  EXPECT_EQ(automation::Text(lim), u"abc");
  auto codes = p.Codes(53);
  // The first three characters are accepted, and the refused "d" comes last, so EN_MAXTEXT has to
  // be the final code.
  EXPECT_EQ(codes.back(), static_cast<UINT>(EN_MAXTEXT));
  // Lifting the read-only state at run time makes the same edit writable. The result is "y" alone,
  // so the typed letter replaces "fixed" instead of joining it.
  SendMessageW(ro, EM_SETREADONLY, FALSE, 0);
  automation::TypeText(ro, u"y");
  EXPECT_EQ(automation::Text(ro), u"y");
}

TEST_F(Controls, PasswordEditKeepsTextButDumpHidesIt) {
  HWND e = p.Add(u"Edit", u"", ES_PASSWORD, 54);
  automation::TypeText(e, u"secret");
  EXPECT_EQ(automation::Text(e), u"secret");
  // No password character was set, so this is the one the style itself brings.
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'*');
  std::string dump = automation::DumpTree(p.hwnd());
  EXPECT_EQ(dump.find("secret"), std::string::npos) << dump;
  // The dump shows one star for each of the six letters: the length stays visible, the letters do
  // not.
  EXPECT_NE(dump.find("\"******\""), std::string::npos) << dump;
}

// ---- combo box ----

HWND AddCombo(ParentWindow& p, DWORD kind, int id) {
  HWND c = p.Add(u"ComboBox", u"", kind | WS_VSCROLL, id, 10, 10, 120, 200);
  for (const char16_t* s : {u"Letter", u"Legal", u"A4", u"A5"})
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  return c;
}

TEST_F(Controls, ChoosingInADropDownListSendsSelChangeThenSelEndOk) {
  HWND c = AddCombo(p, CBS_DROPDOWNLIST, 60);
  // A selection other than the target is made first, so that choosing A4 is a real change from 0
  // to 2. It is made before the record is cleared.
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  p.Clear();
  ASSERT_TRUE(automation::ChooseComboText(c, u"A4"));
  EXPECT_EQ(automation::ComboSelection(c), 2);
  EXPECT_EQ(automation::Text(c), u"A4");
  EXPECT_FALSE(automation::ComboDropped(c));
  // The full life of one choice: focus, list opens, selection moves, selection is accepted, list
  // closes. Programs that act on CBN_SELENDOK see the new selection while the list is still open.
  EXPECT_EQ(p.Codes(60), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(Controls, OpenListArrowsMoveAndEscCancelsWithoutRestoring) {
  HWND c = AddCombo(p, CBS_DROPDOWNLIST, 61);
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  // Opening comes before the record is cleared, so the focus and drop-down codes do not mix with
  // those of the arrow keys.
  ASSERT_TRUE(automation::OpenDropDown(c));
  HWND list = automation::ComboList(c);
  ASSERT_TRUE(IsWindowVisible(list));
  RECT lr{}, cr{};
  GetWindowRect(list, &lr);
  GetWindowRect(c, &cr);
  EXPECT_EQ(lr.top, cr.bottom);  // the list hangs under the combo, in its own window
  EXPECT_EQ(lr.left, cr.left);
  p.Clear();
  automation::PressKey(c, VK_DOWN);
  automation::PressKey(c, VK_DOWN);
  // Two steps down from index 1 give 3. The selection itself moves with each arrow while the list
  // is open, not just a highlight.
  EXPECT_EQ(automation::ComboSelection(c), 3);
  EXPECT_EQ(p.Codes(61), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELCHANGE}));
  p.Clear();
  automation::PressKey(c, VK_ESCAPE);
  // Escape reports a cancel in place of CBN_SELENDOK, and the close follows it in both cases.
  EXPECT_EQ(p.Codes(61), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(automation::ComboSelection(c), 3);  // the caller puts the old one back if it wants
  EXPECT_FALSE(IsWindowVisible(list));

  automation::OpenDropDown(c);
  p.Clear();
  // The selection is still 3 after the cancel, so Up moves it to 2. Return then accepts it, which
  // turns the cancel of the last round into CBN_SELENDOK.
  automation::PressKey(c, VK_UP);
  automation::PressKey(c, VK_RETURN);
  EXPECT_EQ(p.Codes(61), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  p.Clear();
  automation::PressKey(c, VK_DOWN);  // closed: each move is committed at once
  // There is no CBN_CLOSEUP here, since no list was open to be closed.
  EXPECT_EQ(p.Codes(61), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK}));
}

TEST_F(Controls, ComboMessagesAnswerAsOnThePlatform) {
  HWND c = AddCombo(p, CBS_DROPDOWNLIST, 62);
  EXPECT_EQ(SendMessageW(c, CB_GETCOUNT, 0, 0), 4);
  // The find messages start after the index given and match a prefix without regard to case. From
  // -1, "le" finds Letter at 0; from 0 the next call goes on to Legal at 1.
  EXPECT_EQ(SendMessageW(c, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"le")), 0);
  EXPECT_EQ(SendMessageW(c, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"le")), 1);
  EXPECT_EQ(SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"a4")), 2);
  // "A" begins both A4 and A5, but the exact form wants the whole text, so nothing matches.
  EXPECT_EQ(SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"A")), CB_ERR);
  SendMessageW(c, CB_SETITEMDATA, 3, 555);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 3, 0), 555);
  // Index 9 is past the last item. CB_ERR is the only sign of this, so item data equal to CB_ERR
  // could not be told from a failure.
  EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 9, 0), CB_ERR);
  // The new item takes index 1 and pushes the later ones down: Letter, B5, Legal, A4, A5. The
  // length read next is that of "B5".
  EXPECT_EQ(SendMessageW(c, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"B5")), 1);
  EXPECT_EQ(SendMessageW(c, CB_GETLBTEXTLEN, 1, 0), 2);
  p.Clear();
  // An index past the end fails and also clears the selection, which the next line reads back as
  // CB_ERR.
  EXPECT_EQ(SendMessageW(c, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessageW(c, CB_SETCURSEL, 2, 0);
  EXPECT_TRUE(p.Codes(62).empty());  // programs change selections silently
  // Deleting returns the number of items left: five after the insertion, so four now.
  EXPECT_EQ(SendMessageW(c, CB_DELETESTRING, 0, 0), 4);
  SendMessageW(c, CB_SETEXTENDEDUI, TRUE, 0);
  EXPECT_EQ(SendMessageW(c, CB_GETEXTENDEDUI, 0, 0), TRUE);
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_EQ(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  // The record was last cleared before the selection calls, so this also shows that deleting an
  // item and switching the extended interface send no notification.
  EXPECT_EQ(p.Codes(62), std::vector<UINT>{CBN_DROPDOWN});
  SendMessageW(c, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageW(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(c, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, DropDownEditTypingSendsEditNotifications) {
  HWND c = AddCombo(p, CBS_DROPDOWN, 63);
  p.Clear();
  // The combo passes typing on to its edit part, whose changes reach the parent as CBN_ codes
  // under the combo's id, not as EN_ codes.
  automation::TypeText(c, u"Z");
  EXPECT_EQ(automation::Text(c), u"Z");
  EXPECT_EQ(p.Codes(63), (std::vector<UINT>{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  p.Clear();
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  // Selecting an item by message copies its text into the edit part and replaces the "Z", without
  // the edit notifications that typing causes.
  EXPECT_EQ(automation::Text(c), u"Legal");
  EXPECT_TRUE(p.Codes(63).empty());
}

// Counts the requests for list box colours that reach the combo and then passes each message on,
// so the combo behaves as before. The reference data is the address of an int, which has to
// outlive the subclass.
LRESULT CALLBACK ComboSubclass(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_CTLCOLORLISTBOX) ++*reinterpret_cast<int*>(ref);
  return DefSubclassProc(h, msg, w, l);
}

// The lines of text a painted button shows: runs of rows holding dark pixels between its left and right margins.
int TextLines(HWND button, int left) {
  RECT rc{};
  GetClientRect(button, &rc);
  HDC dc = GetDC(button);
  int lines = 0;
  bool inLine = false;
  // Three pixels are left out at the top, the bottom and the right, so that the button's frame is
  // not taken for text.
  for (int y = rc.top + 3; y < rc.bottom - 3; ++y) {
    bool dark = false;
    for (int x = rc.left + left; x < rc.right - 3 && !dark; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // The three channels are added up: black gives 0 and counts as dark, a middle grey of 128
      // gives 384 and does not. CLR_INVALID is GetPixel's answer for a point that cannot be read.
      dark = c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
    }
    // A line is counted only where a dark row follows a light one, so a line of text ten rows high
    // still counts once.
    if (dark && !inLine) ++lines;
    inLine = dark;
  }
  ReleaseDC(button, dc);
  return lines;
}

// A push button or check box with BS_MULTILINE wraps a text wider than itself at its words, the lines centred
// down the control; without the style the text stays on one line.
TEST_F(Controls, MultilineButtonsWrapTheirTextAtWords) {
  struct Case {
    DWORD type;
    int left;  // where the text may start: past the frame, or past the box and its gap
  } cases[] = {{BS_PUSHBUTTON, 3}, {BS_AUTOCHECKBOX, 17}};
  for (const Case& c : cases) {
    // Each type is drawn without and with the style. The one-line result is the control case: it
    // shows that the text does not wrap by width alone.
    for (const DWORD multiline : {DWORD{0}, static_cast<DWORD>(BS_MULTILINE)}) {
      SCOPED_TRACE(testing::Message() << c.type << " " << multiline);
      HWND b = p.Add(u"Button", u"Header / Footer Setting...", c.type | multiline, 90, 10, 10, 110, 40);
      // Picturing the button paints it (with its parent) where its pixels can be read back.
      const std::string png = (std::filesystem::temp_directory_path() / "tn47_multiline_button.png").string();
      ASSERT_TRUE(PlatformSaveWindowPng(b, png.c_str()));
      // The picture file is only a means to get the button painted; what counts is read from the
      // window itself.
      std::filesystem::remove(png);
      EXPECT_EQ(TextLines(b, c.left), multiline ? 2 : 1);
      // Each round uses the same id and place, so the button is removed before the next one is
      // made.
      DestroyWindow(b);
    }
  }
}

// Hung on the parent, because an owner-drawn control sends WM_DRAWITEM there. ODS_COMBOBOXEDIT
// tells the selection field from the items of the list. A later draw overwrites an earlier one,
// and the RECT has to live until the subclass is removed.
LRESULT CALLBACK FieldRectSubclass(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    if (d->itemState & ODS_COMBOBOXEDIT) *reinterpret_cast<RECT*>(ref) = d->rcItem;
  }
  return DefSubclassProc(h, msg, w, l);
}

// An owner-drawn drop-down list draws its selection field inside its sunken edge and left of its drop-down
// button: an item drawn to the whole rectangle it is handed never runs over the arrow ("TN47-2 C4" + arrow + "5").
TEST_F(Controls, AnOwnerDrawnComboHandsItsFieldLeftOfTheButton) {
  HWND combo = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 81, 10, 10, 120, 200);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"TN47-2 C45"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // If no field is drawn, the values stay at -1 and the lower limits below fail.
  RECT field{-1, -1, -1, -1};
  SetWindowSubclass(p.hwnd(), FieldRectSubclass, 1, reinterpret_cast<DWORD_PTR>(&field));
  // RDW_UPDATENOW paints before the call returns. The subclass is therefore needed only around
  // this one line and can be removed while the local RECT is still alive.
  RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RemoveWindowSubclass(p.hwnd(), FieldRectSubclass, 1);
  RECT client{};
  GetClientRect(combo, &client);
  EXPECT_GE(field.left, 2);
  EXPECT_GE(field.top, 2);
  // From the right, two pixels of edge and one scroll bar width for the arrow button are taken
  // off.
  EXPECT_LE(field.right, client.right - 2 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_LE(field.bottom, client.bottom - 2);
  // The limits above would also accept an empty rectangle near the corner; this one demands a
  // field with a useful width.
  EXPECT_GT(field.right - field.left, 80);
  DestroyWindow(combo);
}

// A combo box's scroll styles are its drop-down list's: with WS_VSCROLL and WS_HSCROLL (as every dialog
// template gives its combos) the combo's client area is still its whole window, and its selection field as
// wide as without them, not a scroll bar's width short.
TEST_F(Controls, AComboBoxsScrollStylesTakeNoneOfItsWidth) {
  RECT fields[2] = {};
  // The first combo has no scroll styles and the second has both; all else is equal, so any
  // difference in width comes from them.
  const DWORD kinds[2] = {0, WS_VSCROLL | WS_HSCROLL};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    HWND combo = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | kinds[k], 82 + k, 10,
                       10, 120, 200);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"TN47-2 C45"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    RECT window{}, client{};
    GetWindowRect(combo, &window);
    GetClientRect(combo, &client);
    // A scroll bar of the combo's own would make the client area smaller than the window, so the
    // two have to be equal in both directions.
    EXPECT_EQ(client.right, window.right - window.left);
    EXPECT_EQ(client.bottom, window.bottom - window.top);
    SetWindowSubclass(p.hwnd(), FieldRectSubclass, 1, reinterpret_cast<DWORD_PTR>(&fields[k]));
    RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RemoveWindowSubclass(p.hwnd(), FieldRectSubclass, 1);
    EXPECT_EQ(fields[k].right, 120 - 2 - GetSystemMetrics(SM_CXVSCROLL));
    DestroyWindow(combo);
  }
  EXPECT_EQ(fields[0].right - fields[0].left, fields[1].right - fields[1].left);
}

// Notes the font selected in the DC at the moment of drawing, paired with the control's id. It has
// to be read inside the message, since the DC is lent only for that time. The reference data is
// the vector to append to.
LRESULT CALLBACK DrawFontSubclass(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    (*reinterpret_cast<std::vector<std::pair<UINT, HGDIOBJ>>*>(ref))
        .push_back({d->CtlID, GetCurrentObject(d->hDC, OBJ_FONT)});
  }
  return DefSubclassProc(h, msg, w, l);
}

// As the platform's controls do, the DC an owner-drawn control hands its owner carries the control's font, so
// that items are drawn and measured in the dialog's font and not the bold System font of a fresh DC.
TEST_F(Controls, OwnerDrawnItemsAreDrawnWithTheControlsFont) {
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  ASSERT_NE(font, nullptr);
  HWND combo = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 81, 10, 10, 120, 200);
  HWND list = p.Add(u"ListBox", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 82, 10, 40, 100, 60);
  HWND button = p.Add(u"Button", u"", BS_OWNERDRAW, 83, 10, 110, 60, 20);
  HWND picture = p.Add(u"Static", u"", SS_OWNERDRAW, 84, 80, 110, 60, 20);
  for (HWND c : {combo, list, button, picture}) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // This combo has no CBS_HASSTRINGS, so the 1 is stored as item data and is not read as a
  // pointer. The list box has the string style and gets real text.
  SendMessageW(combo, CB_ADDSTRING, 0, 1);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
  std::vector<std::pair<UINT, HGDIOBJ>> fonts;
  SetWindowSubclass(p.hwnd(), DrawFontSubclass, 1, reinterpret_cast<DWORD_PTR>(&fonts));
  // The four controls are repainted one by one with the subclass in place, each at once, so the
  // order of creation does not matter.
  for (HWND c : {combo, list, button, picture}) RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RemoveWindowSubclass(p.hwnd(), DrawFontSubclass, 1);
  // The loop alone would pass if nothing had been drawn. Collecting the ids proves that all four
  // controls asked for drawing.
  std::set<UINT> seen;
  for (const auto& [id, f] : fonts) {
    seen.insert(id);
    EXPECT_EQ(f, font) << "control " << id;
  }
  EXPECT_EQ(seen, (std::set<UINT>{81, 82, 83, 84}));
  // A control does not own the font given to it with WM_SETFONT, so the font is deleted here, and
  // only after its users are gone.
  for (HWND c : {combo, list, button, picture}) DestroyWindow(c);
  DeleteObject(font);
}

TEST_F(Controls, OwnerDrawComboMeasuresDrawsAndPaintsThroughItsSubclass) {
  HWND c = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 64, 10, 10, 120, 200);
  int measured = 0;
  // The record is deliberately not cleared before this: the measuring requests are sent while the
  // combo is being created.
  for (auto& e : p.events)
    if (e.msg == WM_MEASUREITEM && e.id == 64) ++measured;
  EXPECT_EQ(measured, 2);  // the selection field and the list items
  EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0), 20);
  // Without CBS_HASSTRINGS these numbers are the items' data, not addresses of text.
  SendMessageW(c, CB_ADDSTRING, 0, 1001);
  SendMessageW(c, CB_ADDSTRING, 0, 1002);
  int colored = 0;
  SetWindowSubclass(c, ComboSubclass, 1, reinterpret_cast<DWORD_PTR>(&colored));
  p.Clear();
  automation::OpenDropDown(c);
  // Opening the list asks for its colours once, and the request passes through the combo's
  // subclass on its way.
  EXPECT_EQ(colored, 1);
  int drawn = 0;
  for (auto& e : p.events) {
    if (e.msg == WM_DRAWITEM && e.id == 64) ++drawn;
    if (e.msg == WM_CTLCOLORLISTBOX) {
      EXPECT_EQ(e.id, 0);  // lParam is the list, which has no id
    }
  }
  // One draw for each of the two items in the opened list.
  EXPECT_EQ(drawn, 2);
  automation::PressKey(c, VK_ESCAPE);
  // The subclass holds the address of a local counter, so it is taken off within the test.
  RemoveWindowSubclass(c, ComboSubclass, 1);
  p.Clear();
  SendMessageW(c, CB_DELETESTRING, 0, 0);  // items with data are announced as they go
  // The deletion is the only thing the parent hears: no selection notification comes along with
  // it.
  EXPECT_EQ(p.events.size(), 1u);
  EXPECT_EQ(p.events[0].msg, static_cast<UINT>(WM_DELETEITEM));
}

// ---- list box ----

TEST_F(Controls, ListBoxClickAndKeysNotifyWithLbsNotify) {
  HWND lb = p.Add(u"ListBox", u"", LBS_NOTIFY | LBS_SORT, 70, 10, 10, 100, 40);
  for (const char16_t* s : {u"pear", u"apple", u"fig", u"kiwi"})
    SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // LBS_SORT orders the items as they are added, so the indices below follow the alphabet: apple
  // 0, pear 3.
  EXPECT_EQ(automation::ListItems(lb), (std::vector<std::u16string>{u"apple", u"fig", u"kiwi", u"pear"}));
  p.Clear();
  ASSERT_TRUE(automation::ChooseListText(lb, u"pear"));  // below the visible rows: scrolled into view first
  EXPECT_EQ(automation::ListSelection(lb), 3);
  EXPECT_EQ(p.Codes(70), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
  p.Clear();
  // The list already has the focus, so Home gives just the selection change from 3 to 0.
  automation::PressKey(lb, VK_HOME);
  EXPECT_EQ(automation::ListSelection(lb), 0);
  EXPECT_EQ(p.Codes(70), std::vector<UINT>{LBN_SELCHANGE});
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXTLEN, 9, 0), LB_ERR);
  int tabs[] = {20, 40};
  EXPECT_EQ(SendMessageW(lb, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs)), FALSE);  // no LBS_USETABSTOPS
}

// A list box moved into another window (SetParent) still tells the window it was created in: its
// notifications and its owner drawing go there, not to the new parent.
TEST_F(Controls, AListBoxMovedIntoAnotherWindowStillTellsItsCreator) {
  HWND lb = p.Add(u"ListBox", u"", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VISIBLE, 71, 10, 10, 100, 60);
  HWND frame = p.Add(u"Static", u"", WS_VISIBLE, 72, 0, 0, 150, 100);
  for (const char16_t* s : {u"one", u"two"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The items are added before the move and the choice is made after it, so the notifications
  // checked below all come from the time under the new parent.
  SetParent(lb, frame);
  ASSERT_EQ(GetParent(lb), frame);
  p.Clear();
  ASSERT_TRUE(automation::ChooseListItem(lb, 1));
  RedrawWindow(lb, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(p.Codes(71), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
  int drawn = 0;
  // Each comparison adds 0 or 1. The limit below is a minimum because both the selection and the
  // forced repaint may draw items.
  for (auto& e : p.events) drawn += e.msg == WM_DRAWITEM && e.id == 71;
  EXPECT_GE(drawn, 2) << "both items drawn by the creator";
  DestroyWindow(lb);
}

TEST_F(Controls, ListBoxScrollsWithinItsItems) {
  HWND lb = p.Add(u"ListBox", u"", 0, 71, 10, 10, 100, 60);
  // Twelve rows do not fit into a height of 60, so there is something to scroll.
  for (int i = 0; i < 12; ++i) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row"));
  ExpectListScrolling(lb, LB_GETTOPINDEX, 12);
}

// ---- up-down ----

TEST_F(Controls, UpDownArrowChangesBuddyTextAfterDeltaPos) {
  // UDS_AUTOBUDDY takes the window just before the up-down in z-order as its buddy, so the edit
  // has to be created first.
  HWND e = p.Add(u"Edit", u"", ES_NUMBER, 80, 10, 10, 60, 20);
  HWND ud =
      p.Add(UPDOWN_CLASSW, u"", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 81, 0, 0, 17, 20);
  EXPECT_EQ(SendMessageW(ud, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(e));
  SendMessageW(ud, UDM_SETRANGE32, 0, 2000);
  SendMessageW(ud, UDM_SETPOS32, 0, 999);
  // Setting the position writes it into the buddy, because of UDS_SETBUDDYINT.
  EXPECT_EQ(automation::Text(e), u"999");
  p.Clear();
  ASSERT_TRUE(automation::ClickUpDown(ud, true));
  // One step up from 999. The number gets its thousands separator since UDS_NOTHOUSANDS is not
  // given.
  EXPECT_EQ(automation::Text(e), u"1,000");
  EXPECT_EQ(automation::UpDownPos(ud), 1000);
  // The order matters to a parent that wants to veto a step: UDN_DELTAPOS comes before the buddy's
  // text changes, and the end of scrolling is told last.
  ASSERT_FALSE(p.events.empty());
  EXPECT_EQ(p.events[0].msg, static_cast<UINT>(WM_NOTIFY));
  EXPECT_EQ(p.events[0].code, UDN_DELTAPOS);
  EXPECT_EQ(p.Codes(80), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(p.events.back().msg, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(p.events.back().code, static_cast<UINT>(SB_ENDSCROLL));

  // A refused delta leaves position and text as they were.
  p.onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == UDN_DELTAPOS ? 1 : 0; };
  p.Clear();
  automation::ClickUpDown(ud, false);
  EXPECT_EQ(automation::Text(e), u"1,000");
  EXPECT_EQ(automation::UpDownPos(ud), 1000);
  // The refused step leaves the question itself as the only event: no edit notification and no
  // scroll message.
  EXPECT_EQ(p.events.size(), 1u);
  // The refusing handler has to go, or the steps below would be refused as well.
  p.onNotify = nullptr;

  // Arrow keys in the buddy step the control, and the buddy's own text counts.
  SetWindowTextW(e, u"5");
  automation::PressKey(e, VK_DOWN);
  // The step starts from the 5 in the buddy. Counted from the control's last position of 1000 it
  // would have given 999.
  EXPECT_EQ(automation::Text(e), u"4");
  SendMessageW(ud, UDM_SETPOS32, 0, 2000);
  automation::ClickUpDown(ud, true);
  EXPECT_EQ(automation::UpDownPos(ud), 2000);  // clamped at the top without UDS_WRAP
}

TEST_F(Controls, UpDownDefaultRangeRunsDownward) {
  HWND ud = p.Add(UPDOWN_CLASSW, u"", 0, 82, 0, 0, 17, 20);
  // With no range set, the upper limit is 0 and the lower 100. The low word of the answer holds
  // the upper limit.
  EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
  SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(50, 0));
  p.onNotify = [](NMHDR* nm) -> LRESULT {
    if (nm->code == UDN_DELTAPOS) {
      EXPECT_EQ(reinterpret_cast<NMUPDOWN*>(nm)->iDelta, -1);
    }
    return 0;
  };
  // The up arrow moves towards the upper limit, which is 0 here, so up means a delta of -1 and 50
  // becomes 49.
  automation::ClickUpDown(ud, true);
  EXPECT_EQ(automation::UpDownPos(ud), 49);
  p.onNotify = nullptr;
}

// ---- trackbar and scroll bars ----

TEST_F(Controls, TrackbarMovesThenNotifies) {
  HWND tb = p.Add(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS, 90, 10, 10, 150, 30);
  SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(tb, TBM_SETPAGESIZE, 0, 4);
  SendMessageW(tb, TBM_SETPOS, TRUE, 3);
  p.Clear();
  automation::PressKey(tb, VK_NEXT);
  // 3 plus the page of 4 gives 7. The next page would reach 11 and stops at the range's end, 10.
  EXPECT_EQ(automation::TrackbarPos(tb), 7);
  automation::PressKey(tb, VK_NEXT);
  EXPECT_EQ(automation::TrackbarPos(tb), 10);
  automation::DragTrackbar(tb, 2);
  EXPECT_EQ(automation::TrackbarPos(tb), 2);
  std::vector<UINT> codes;
  // A horizontal trackbar reports through WM_HSCROLL; other messages in the record are passed
  // over.
  for (auto& e : p.events)
    if (e.msg == WM_HSCROLL) codes.push_back(e.code);
  // Each page key ends with its own TB_ENDTRACK, even the second, which was cut short by the
  // range. The drag reports the thumb while moving and again where it was dropped.
  EXPECT_EQ(codes, (std::vector<UINT>{TB_PAGEDOWN, TB_ENDTRACK, TB_PAGEDOWN, TB_ENDTRACK, TB_THUMBTRACK, TB_ENDTRACK,
                                      TB_THUMBPOSITION, TB_ENDTRACK}));
  SendMessageW(tb, TBM_SETPOS, TRUE, 99);
  EXPECT_EQ(automation::TrackbarPos(tb), 10);
}

TEST_F(Controls, ScrollInfoClampsAndScrollBarsReportToTheParent) {
  HWND sb = p.Add(u"ScrollBar", u"", SBS_VERT, 95, 0, 0, 17, 100);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  // The highest position is the maximum less the page plus one: 99 - 10 + 1 = 90. The 95 asked for
  // is cut to that, and the call returns the position actually set.
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 90);  // the last page starts at 90
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &got));
  EXPECT_EQ(got.nPos, 90);
  EXPECT_EQ(got.nPage, 10u);
  p.Clear();
  automation::Scroll(sb, SB_CTL, SB_LINEDOWN);
  ASSERT_EQ(p.events.size(), 2u);
  EXPECT_EQ(p.events[0].msg, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(p.events[0].code, static_cast<UINT>(SB_LINEDOWN));
  EXPECT_EQ(p.events[1].code, static_cast<UINT>(SB_ENDSCROLL));
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 90);  // the bar waits for its owner to move it

  HWND w = p.Add(u"Static", u"", WS_VSCROLL, 96, 0, 0, 100, 100);
  SetScrollRange(w, SB_VERT, 0, 50, FALSE);
  // The call returns the position before the change, which is 0. The new one is cut from 80 to the
  // range's end of 50, as no page size is set.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 80, FALSE), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);
  RECT rc{};
  GetClientRect(w, &rc);
  // The static has no border, so the vertical bar is all that its client area loses in width.
  EXPECT_EQ(rc.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
}

TEST_F(Controls, MouseWheelOverAChildReachesItsParent) {
  HWND s = p.Add(u"Static", u"", 0, 97);
  // The log watches the parent while the wheel is turned over the child, so an entry means that
  // the child passed the message up.
  automation::MessageLog log(p.hwnd(), {WM_MOUSEWHEEL});
  automation::MouseWheel(s, -WHEEL_DELTA);
  ASSERT_EQ(log.entries().size(), 1u);
  // The sign has to survive the trip: turning towards the user is negative.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(log.entries()[0].wParam), -WHEEL_DELTA);
}

TEST_F(Controls, DestroyingTheParentTakesComboListsAndBuddiesAlong) {
  AddCombo(p, CBS_DROPDOWN, 98);
  HWND c = AddCombo(p, CBS_DROPDOWNLIST, 99);
  automation::OpenDropDown(c);
  p.Add(u"Edit", u"", 0, 100);
  // The up-down follows the edit, so it finds a buddy. One list is also open, so the parent is
  // destroyed in the middle of a use.
  p.Add(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT, 101);
  // The parent, two combos, the edit and the up-down make five. A count above six shows that
  // windows the combos made for themselves are included.
  EXPECT_GT(automation::LiveWindows(), 6u);
  DestroyWindow(p.hwnd());
  // An open combo list is a top-level window and no child of the parent, so reaching zero needs
  // the combos to destroy their own lists.
  EXPECT_EQ(automation::LiveWindows(), 0u);
}

}  // namespace

namespace {

// The same arrangement as the first fixture, with a fresh parent window for each test, so control
// ids can start at 1 again.
class MoreControls : public WindowTest {
 protected:
  void TearDown() override {
    DestroyWindow(p.hwnd());
    WindowTest::TearDown();
  }
  ParentWindow p;
};

TEST_F(MoreControls, CheckedRadioButtonIsTheGroupsTabStop) {
  HWND r1 = p.Add(u"Button", u"1", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 1);
  HWND r2 = p.Add(u"Button", u"2", BS_AUTORADIOBUTTON, 2);
  SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
  // Clicking moves WS_TABSTOP along with the check. The Tab key then enters the group at the
  // checked button, although the second button was created without the style.
  automation::Click(r2);
  EXPECT_FALSE(GetWindowLongPtrW(r1, GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongPtrW(r2, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(MoreControls, MultipleSelectionListToggles) {
  HWND lb = p.Add(u"ListBox", u"", LBS_NOTIFY | LBS_MULTIPLESEL, 3, 0, 0, 100, 100);
  for (const char16_t* s : {u"a", u"b", u"c"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  automation::ChooseListItem(lb, 0);
  automation::ChooseListItem(lb, 2);
  EXPECT_EQ(SendMessageW(lb, LB_GETSELCOUNT, 0, 0), 2);
  // In a multiple-selection list a second click on a selected item takes it out again, so of 0 and
  // 2 only 2 is left.
  automation::ChooseListItem(lb, 0);
  // Filled with -1, which is no item index, so that an entry the message did not write cannot pass
  // for item 0.
  int sel[4] = {-1, -1, -1, -1};
  EXPECT_EQ(SendMessageW(lb, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 1);
  EXPECT_EQ(sel[0], 2);
  EXPECT_EQ(SendMessageW(lb, LB_SETCURSEL, 0, 0), LB_ERR);  // single-selection message
}

TEST_F(MoreControls, StaticNotifiesClicksOnlyWithSsNotify) {
  HWND quiet = p.Add(u"Static", u"q", SS_LEFT, 4);
  HWND loud = p.Add(u"Static", u"l", SS_LEFT | SS_NOTIFY, 5);
  // Both statics are clicked alike, and SS_NOTIFY is the only difference between them.
  automation::Click(quiet);
  automation::Click(loud);
  EXPECT_TRUE(p.Codes(4).empty());
  EXPECT_EQ(p.Codes(5), std::vector<UINT>{STN_CLICKED});
}

TEST_F(MoreControls, LosingFocusClosesAnOpenListAsCancel) {
  HWND c = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 6, 0, 0, 100, 100);
  HWND e = p.Add(u"Edit", u"", 0, 7);
  SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  automation::OpenDropDown(c);
  p.Clear();
  automation::Focus(e);
  EXPECT_FALSE(automation::ComboDropped(c));
  // The list is cancelled and closed before the combo reports that it lost the focus, so a parent
  // that reacts to CBN_KILLFOCUS finds the list already shut.
  EXPECT_EQ(p.Codes(6), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
}

}  // namespace

namespace {

// Gives the layout tests a parent of their own; it is also used by the test in the next block that
// looks for the open list by class.
class ComboLayout : public WindowTest {
 protected:
  void TearDown() override {
    DestroyWindow(p.hwnd());
    WindowTest::TearDown();
  }
  ParentWindow p;
};

// The height a drop-down combo is given is its height with the list open.
TEST_F(ComboLayout, HeightGoesToTheDroppedList) {
  HWND c = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 1, 0, 0, 100, 120);
  // Twenty items are more than the list can show, so its height is set by the combo's size and not
  // by the number of items.
  for (int i = 0; i < 20; ++i) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
  RECT r{};
  GetWindowRect(c, &r);
  EXPECT_EQ(r.bottom - r.top, 22);  // the selection field only
  RECT dropped{};
  SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  // Of the 120 given, 22 stay with the field and the list gets the other 98.
  EXPECT_EQ(dropped.bottom - dropped.top, 120 - 22);
  // Resizing divides the height in the same way: the field stays at 22, the list grows to 200 - 22
  // = 178, and the width of 80 applies directly.
  MoveWindow(c, 5, 5, 80, 200, TRUE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.bottom - r.top, 22);
  EXPECT_EQ(r.right - r.left, 80);
  SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 200 - 22);
}

}  // namespace

namespace {

// Code that looks for the open list by class name finds the one just dropped: it is on top.
TEST_F(ComboLayout, TheOpenListIsTheTopComboLBox) {
  HWND a = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 1, 0, 0, 100, 100);
  HWND b = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 2, 0, 30, 100, 100);
  SendMessageW(a, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  SendMessageW(b, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"y"));
  automation::OpenDropDown(b);
  // FindWindowW returns the topmost match. Both combos have a list of this class, so the answer
  // depends on the opened one having been raised.
  EXPECT_EQ(FindWindowW(u"ComboLBox", nullptr), automation::ComboList(b));
  // Opening the first combo after this reverses the order, which rules out an answer that merely
  // follows creation order.
  automation::PressKey(b, VK_ESCAPE);
  automation::OpenDropDown(a);
  EXPECT_EQ(FindWindowW(u"ComboLBox", nullptr), automation::ComboList(a));
  RECT lr{};
  GetWindowRect(automation::ComboList(a), &lr);
  // Two pixels inside the corner, to be clear of the list's edge.
  POINT inList{lr.left + 2, lr.top + 2};
  EXPECT_EQ(WindowFromPoint(inList), automation::ComboList(a));
}

}  // namespace

namespace {

class Keys : public WindowTest {
 protected:
  void TearDown() override {
    DestroyWindow(p.hwnd());
    // The key-state table outlives the window. A test that stops with Shift held down would
    // otherwise change what the next one types.
    platform::ResetKeyStates();
    WindowTest::TearDown();
  }
  ParentWindow p;
};

// Letter keys type lower case, upper case while Shift is down (the settable key-state table).
TEST_F(Keys, LetterKeysFollowShift) {
  HWND e = p.Add(u"Edit", u"", 0, 1);
  automation::Focus(e);
  automation::PressKey(e, 'A');
  // Shift is set in the table, not pressed as a key, so the edit receives just the letter key and
  // looks the state up.
  platform::SetKeyState(VK_SHIFT, true);
  automation::PressKey(e, 'B');
  platform::SetKeyState(VK_SHIFT, false);
  // Shift has been released again by now, so the digit key gives "1".
  automation::PressKey(e, '1');
  EXPECT_EQ(automation::Text(e), u"aB1");
}

}  // namespace
