// Playing the user of headless windows and controls, pumping, reading state, dumping window trees.
#include "automation/automation.h"

#include <algorithm>
#include <functional>

#include "control_internal.h"
#include "control_tooltip.h"
#include "window_internal.h"

using platform::win::FindWindowObject;

namespace automation {

namespace {

// A call that writes nothing leaves the zeroed buffer as it was, so the result is then an empty
// string.
std::u16string ClassOf(HWND h) {
  WCHAR buf[256] = {0};
  GetClassNameW(h, buf, 256);
  return buf;
}

bool Is(HWND h, const char16_t* cls) { return platform::win::EqualNoCase(ClassOf(h), cls); }

// A user can act only on a window that is there, shown and enabled.
bool Usable(HWND h) { return IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h); }

// Going through SHORT keeps negative coordinates intact: Point(-5, 10) packs 0xFFFB in the low
// word, which GET_X_LPARAM reads back as -5. Values must fit in 16 signed bits.
LPARAM Point(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

// A client rectangle starts at 0,0, so right and bottom are the width and height, and halving them
// gives the middle.
LPARAM Centre(HWND h) {
  RECT rc{};
  GetClientRect(h, &rc);
  return Point(rc.right / 2, rc.bottom / 2);
}

// The mouse pointer goes where the user clicks (client point at of window h).
void MovePointer(HWND h, LPARAM at) {
  POINT pt{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  ClientToScreen(h, &pt);
  SetCursorPos(pt.x, pt.y);
}

// SendMessageW returns only after the handler has run, and that handler may destroy the window, so
// every later message first checks that it still exists. A double click is sent as the system
// delivers it: down, up, double-click, up. The button-up messages carry 0 because the button is no
// longer held.
void MouseClick(HWND h, LPARAM at, bool dbl = false) {
  MovePointer(h, at);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, at);
  if (dbl && IsWindow(h)) {
    SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, at);
  }
}

// Depth first, each window ahead of its own children. The Find functions take the first match, so
// this order decides which of several equal candidates they return.
void Collect(HWND h, std::vector<HWND>& out) {
  auto w = FindWindowObject(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    Collect(c, out);
  }
}

HWND ComboEdit(HWND combo) {
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the caller has filled in the structure size.
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(combo, &info)) return nullptr;
  // When the item window is the combo itself there is no separate edit to type into, and callers
  // get null.
  return info.hwndItem != combo ? info.hwndItem : nullptr;
}

// Serves both combo and list boxes, since their length and text messages share one shape. Both
// report a bad index as -1, which ends here as an empty string.
std::u16string TextOfItem(HWND h, UINT lenMsg, UINT getMsg, int i) {
  LRESULT len = SendMessageW(h, lenMsg, static_cast<WPARAM>(i), 0);
  if (len < 0) return {};
  // One extra element for the terminator that the control writes after the text.
  std::u16string s(static_cast<size_t>(len) + 1, u'\0');
  LRESULT got = SendMessageW(h, getMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  // Drops the terminator and clamps the result: with len 5, a got of 5 leaves five characters,
  // while an error of -1 leaves none.
  s.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min<LRESULT>(got, len))));
  return s;
}

// Keeps a dumped text on one line and its end recognisable: quotes and backslashes get a
// backslash, line breaks become \n and \r. Working byte by byte on UTF-8 cannot split a character,
// because the bytes of multi-byte characters never equal an ASCII one.
std::string Quote(const std::u16string& s) {
  std::string u = platform::win::ToUtf8(s), out = "\"";
  for (char c : u) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

// ---- finding ----

std::vector<HWND> Descendants(HWND root) {
  // A given root is not part of its own result. A null root means the whole desktop, and there the
  // top-level windows are included, each followed by its descendants.
  std::vector<HWND> out;
  if (root) {
    Collect(root, out);
    return out;
  }
  for (HWND t : platform::win::TopLevelWindows()) {
    out.push_back(t);
    Collect(t, out);
  }
  return out;
}

HWND FindById(HWND root, int id) {
  for (HWND h : Descendants(root))
    if (GetDlgCtrlID(h) == id) return h;
  return nullptr;
}

// The index counts matches from zero and drops only when the class fits, because && skips the
// decrement otherwise. With index 1 the first match compares 1 with 0 and moves on, and the second
// is returned.
HWND FindByClass(HWND root, const std::u16string& className, int index) {
  for (HWND h : Descendants(root))
    if (platform::win::EqualNoCase(ClassOf(h), className) && index-- == 0) return h;
  return nullptr;
}

// The comparison is exact and case-sensitive, unlike the class comparison. An empty text finds the
// first window that has none.
HWND FindByText(HWND root, const std::u16string& text) {
  for (HWND h : Descendants(root))
    if (Text(h) == text) return h;
  return nullptr;
}

// An empty class name accepts a window of any class; the title must still match exactly.
HWND FindTopLevel(const std::u16string& title, const std::u16string& className) {
  for (HWND t : platform::win::TopLevelWindows()) {
    if (Text(t) != title) continue;
    if (!className.empty() && !platform::win::EqualNoCase(ClassOf(t), className)) continue;
    return t;
  }
  return nullptr;
}

// ---- acting ----

bool Click(HWND control) {
  // True here and in most of the acting functions means that the input was sent, not that the
  // control changed in response. Read the state afterwards to learn that.
  if (!Usable(control)) return false;
  MouseClick(control, Centre(control));
  return true;
}

bool DoubleClick(HWND control) {
  if (!Usable(control)) return false;
  MouseClick(control, Centre(control), true);
  return true;
}

bool RightClick(HWND control) {
  if (!Usable(control)) return false;
  LPARAM at = Centre(control);
  MovePointer(control, at);
  SendMessageW(control, WM_RBUTTONDOWN, MK_RBUTTON, at);
  if (IsWindow(control)) SendMessageW(control, WM_RBUTTONUP, 0, at);
  // WM_CONTEXTMENU carries screen coordinates, whereas the button messages above take client ones,
  // so the same point is converted before it is packed again.
  POINT pt{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  ClientToScreen(control, &pt);
  if (IsWindow(control)) SendMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), Point(pt.x, pt.y));
  return true;
}

bool Focus(HWND control) {
  if (!Usable(control)) return false;
  SetFocus(control);
  // Some controls hand the focus on to a child, as a combo box does with its edit, so focus on a
  // descendant counts as success.
  return GetFocus() == control || IsChild(control, GetFocus());
}

// Clicks until the wanted state shows, as a user would. A three-state box cycles 0, 1, 2, 0, so
// going from 2 to 1 takes two clicks. A button that does not reach the state, such as a checked
// radio button asked to clear, ends with false after three clicks.
bool SetCheck(HWND button, UINT state) {
  for (int i = 0; i < 3; ++i) {
    if (CheckState(button) == state) return true;
    if (!Click(button)) return false;
  }
  return CheckState(button) == state;
}

bool PressKey(HWND window, UINT vk) {
  if (!Usable(window)) return false;
  SendMessageW(window, WM_KEYDOWN, vk, 1);
  // TranslateMessage posts the WM_CHAR to the queue instead of sending it, so the queue is pumped
  // here to deliver the character before the key-up. Other messages waiting in the queue are
  // handled on the way.
  MSG m{window, WM_KEYDOWN, vk, 1, 0, {}, 0};
  // Character keys (Space, Enter, Esc, letters, digits) also produce their WM_CHAR.
  if (IsWindow(window) && TranslateMessage(&m)) Pump();
  // Repeat count 1 with bits 30 and 31 set, which is how a key-up says that the key was down and
  // is now being released.
  if (IsWindow(window)) SendMessageW(window, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  return true;
}

bool TypeText(HWND edit, const std::u16string& text, bool replace) {
  // A combo box takes typing in its inner edit, so the input is redirected there. A combo without
  // one is refused.
  if (Is(edit, u"ComboBox")) {
    HWND e = ComboEdit(edit);
    if (!e) return false;
    edit = e;
  }
  if (!Usable(edit)) return false;
  SetFocus(edit);
  // Selects the whole text, so that the first typed character replaces it.
  if (replace) SendMessageW(edit, EM_SETSEL, 0, -1);
  for (char16_t c : text) {
    // A character may make the program close the window. The rest of the text then has nowhere to
    // go, and the caller gets false.
    if (!IsWindow(edit)) return false;
    // The Enter key arrives as a carriage return in WM_CHAR, so a newline in the text is sent as
    // one.
    SendMessageW(edit, WM_CHAR, c == u'\n' ? u'\r' : c, 1);
  }
  return true;
}

bool OpenDropDown(HWND combo) {
  if (!Usable(combo) || !Is(combo, u"ComboBox")) return false;
  // A click on an open combo would close it again, so an open list is left alone.
  if (ComboDropped(combo)) return true;
  RECT rc{};
  GetClientRect(combo, &rc);
  // Two pixels from the right edge, where the arrow button sits.
  MouseClick(combo, Point(rc.right - 2, rc.bottom / 2));
  return ComboDropped(combo);
}

bool ChooseComboItem(HWND combo, int index) {
  if (!Usable(combo) || !Is(combo, u"ComboBox")) return false;
  int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  if (index < 0 || index >= n) return false;
  // The low two bits of the style hold the combo type. A simple combo shows its list permanently,
  // so there is nothing to open.
  bool simple = (GetWindowLongPtrW(combo, GWL_STYLE) & 3) == CBS_SIMPLE;
  if (!simple && !OpenDropDown(combo)) return false;
  HWND list = ComboList(combo);
  if (!list) return false;
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  // The list may not scroll as far as asked when the item is near the end, so the real top is read
  // back. With 10 items, 4 visible rows and height 16, index 9 gives top 6 and a click at y = 3 *
  // 16 + 8 = 56.
  int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  MouseClick(list, Point(2, (index - top) * height + height / 2));
  return true;
}

bool ChooseComboText(HWND combo, const std::u16string& text) {
  if (!IsWindow(combo)) return false;
  // Starting at -1 searches from the first item. The whole string must match, though case is
  // ignored, and no match gives a negative index.
  int i = static_cast<int>(
      SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
  return i >= 0 && ChooseComboItem(combo, i);
}

bool ChooseListItem(HWND listBox, int index) {
  if (!Usable(listBox)) return false;
  int n = static_cast<int>(SendMessageW(listBox, LB_GETCOUNT, 0, 0));
  if (index < 0 || index >= n) return false;
  int top = static_cast<int>(SendMessageW(listBox, LB_GETTOPINDEX, 0, 0));
  RECT rc{};
  GetClientRect(listBox, &rc);
  // At least 1, because the height is used as a divisor just below.
  int height = std::max(1, static_cast<int>(SendMessageW(listBox, LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0)));
  int rows = std::max(1, static_cast<int>(rc.bottom) / height);
  // Scrolls only when the row is out of view. With height 16 and a client height of 80 there are 5
  // rows, so from top 0 an index of 7 scrolls and 4 does not. The top is then read again because
  // the list decides where it ends up.
  if (index < top || index >= top + rows) {
    SendMessageW(listBox, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, index), 0);
    top = static_cast<int>(SendMessageW(listBox, LB_GETTOPINDEX, 0, 0));
  }
  MouseClick(listBox, Point(2, (index - top) * height + height / 2));
  return true;
}

bool ChooseListText(HWND listBox, const std::u16string& text) {
  if (!IsWindow(listBox)) return false;
  int i = static_cast<int>(
      SendMessageW(listBox, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
  return i >= 0 && ChooseListItem(listBox, i);
}

bool ClickUpDown(HWND upDown, bool up) {
  if (!Usable(upDown)) return false;
  RECT rc{};
  GetClientRect(upDown, &rc);
  bool horz = (GetWindowLongPtrW(upDown, GWL_STYLE) & UDS_HORZ) != 0;
  // Each button fills half of the control, and the click lands in the middle of its half. In a
  // vertical one 20 pixels high, up is at y 5 and down at y 15; in a horizontal one, up is on the
  // right.
  LPARAM at = horz ? Point(up ? rc.right * 3 / 4 : rc.right / 4, rc.bottom / 2)
                   : Point(rc.right / 2, up ? rc.bottom / 4 : rc.bottom * 3 / 4);
  MouseClick(upDown, at);
  return true;
}

bool DragTrackbar(HWND trackbar, int pos) {
  if (!Usable(trackbar)) return false;
  SetFocus(trackbar);
  // Tracking first and the final position second, the order a program sees when a thumb is dragged
  // and released.
  platform::win::TrackbarUserMove(trackbar, TB_THUMBTRACK, pos);
  if (IsWindow(trackbar)) platform::win::TrackbarUserMove(trackbar, TB_THUMBPOSITION, pos);
  return true;
}

bool Scroll(HWND window, int bar, UINT code, int pos) {
  if (!Usable(window)) return false;
  WPARAM wp = MAKEWPARAM(code, static_cast<WORD>(pos));
  // A scroll bar control reports to its parent and names itself in lParam. A window's own bars
  // report to that window with lParam 0, as done further down. Both end with SB_ENDSCROLL, as when
  // the user lets go.
  if (bar == SB_CTL) {
    bool vert = (GetWindowLongPtrW(window, GWL_STYLE) & SBS_VERT) != 0;
    UINT m = vert ? WM_VSCROLL : WM_HSCROLL;
    HWND parent = GetParent(window);
    if (!parent) return false;
    SendMessageW(parent, m, wp, reinterpret_cast<LPARAM>(window));
    if (IsWindow(window)) SendMessageW(parent, m, SB_ENDSCROLL, reinterpret_cast<LPARAM>(window));
    return true;
  }
  UINT m = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(window, m, wp, 0);
  if (IsWindow(window)) SendMessageW(window, m, SB_ENDSCROLL, 0);
  return true;
}

bool MouseWheel(HWND window, int delta) {
  if (!Usable(window)) return false;
  // The wheel goes to the focused window if that is this window or lies inside it; otherwise the
  // window itself gets it.
  HWND target = GetFocus();
  if (!target || (target != window && !IsChild(window, target))) target = window;
  SendMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))), 0);
  return true;
}

bool SelectTab(HWND tab, int index) {
  if (!Usable(tab)) return false;
  RECT r{};
  if (!SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
  MouseClick(tab, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  // The owner can refuse a change of tab, so the result comes from the selection after the click.
  return TabSelection(tab) == index;
}

// Finds the client point to click for a cell, after scrolling the row into view so that the point
// lies inside the list. On failure *at stays unset, so callers must test the result first.
static bool ListViewPoint(HWND lv, int index, int sub, LPARAM* at, bool checkBox) {
  if (!Usable(lv) || index < 0 || index >= ListView_GetItemCount(lv)) return false;
  ListView_EnsureVisible(lv, index, FALSE);
  RECT r{};
  // LVM_GETSUBITEMRECT reads its request from the rectangle it fills: the column from top, the
  // wanted part from left.
  r.top = sub;
  r.left = LVIR_BOUNDS;
  if (!SendMessageW(lv, LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
  // x is 4 for the check box. In column 0 the click goes 20 pixels in, clear of that box, and
  // never left of 18: a row scrolled to left = -50 is clicked at 18. Other columns are clicked 2
  // pixels inside their left edge.
  int x = checkBox ? 4 : (sub == 0 ? std::max<int>(r.left + 20, 18) : r.left + 2);
  *at = Point(x, (r.top + r.bottom) / 2);
  return true;
}

bool ClickListViewItem(HWND listView, int index, int subItem) {
  LPARAM at;
  if (!ListViewPoint(listView, index, subItem, &at, false)) return false;
  MouseClick(listView, at);
  return true;
}

bool DoubleClickListViewItem(HWND listView, int index) {
  LPARAM at;
  if (!ListViewPoint(listView, index, 0, &at, false)) return false;
  SendMessageW(listView, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  if (IsWindow(listView)) SendMessageW(listView, WM_LBUTTONUP, 0, at);
  return true;
}

bool ToggleListViewCheck(HWND listView, int index) {
  // Without the check box style a click at that spot would only select the row, so the call is
  // refused.
  if (!(ListView_GetExtendedListViewStyle(listView) & LVS_EX_CHECKBOXES)) return false;
  LPARAM at;
  if (!ListViewPoint(listView, index, 0, &at, true)) return false;
  MouseClick(listView, at);
  return true;
}

bool ClickHeaderItem(HWND header, int index) {
  if (!Usable(header)) return false;
  RECT r{};
  if (!SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
  MouseClick(header, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  return true;
}

bool ClickListViewColumn(HWND listView, int column) {
  HWND header = ListView_GetHeader(listView);
  return header && Usable(listView) && ClickHeaderItem(header, column);
}

// ---- queue and time ----

int Pump(int maxMessages) { return platform::win::PumpMessages(maxMessages); }

int AdvanceTime(DWORD ms) {
  // Time moves in steps of at most 10 ms with a pump after each, so what one step brings is
  // handled before the next: 25 ms runs as 10, 10 and 5. The result is the sum of the Pump
  // results, and 0 ms does not pump at all.
  int n = 0;
  while (ms > 0) {
    DWORD step = std::min<DWORD>(ms, 10);
    platform::win::AdvanceClock(step);
    n += Pump();
    ms -= step;
  }
  return n;
}

// ---- reading ----

std::u16string Text(HWND window) {
  if (!IsWindow(window)) return {};
  int len = GetWindowTextLengthW(window);
  std::u16string s(static_cast<size_t>(len) + 1, u'\0');
  // The length is only used to size the buffer; the count actually copied decides the final size.
  int got = GetWindowTextW(window, s.data(), len + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

UINT CheckState(HWND button) { return static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)); }
int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
std::u16string ComboSelectionText(HWND combo) {
  int i = ComboSelection(combo);
  return i < 0 ? std::u16string() : TextOfItem(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, i);
}
std::vector<std::u16string> ComboItems(HWND combo) {
  std::vector<std::u16string> out;
  // An error count is negative, so the loop does not run and the list comes back empty.
  int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) out.push_back(TextOfItem(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, i));
  return out;
}
bool ComboDropped(HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
HWND ComboList(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}
int ListSelection(HWND listBox) { return static_cast<int>(SendMessageW(listBox, LB_GETCURSEL, 0, 0)); }
std::vector<std::u16string> ListItems(HWND listBox) {
  std::vector<std::u16string> out;
  int n = static_cast<int>(SendMessageW(listBox, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) out.push_back(TextOfItem(listBox, LB_GETTEXTLEN, LB_GETTEXT, i));
  return out;
}
int UpDownPos(HWND upDown) {
  BOOL error = FALSE;
  return static_cast<int>(SendMessageW(upDown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
}
int TrackbarPos(HWND trackbar) { return static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)); }
int TabSelection(HWND tab) { return static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0)); }
std::vector<int> ListViewSelection(HWND listView) {
  std::vector<int> out;
  // The search begins after the given index, so -1 includes item 0. The indices come out in
  // ascending order, and -1 ends the loop.
  for (int i = ListView_GetNextItem(listView, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(listView, i, LVNI_SELECTED))
    out.push_back(i);
  return out;
}
bool ListViewChecked(HWND listView, int index) { return ListView_GetCheckState(listView, index) != FALSE; }
std::u16string ListViewText(HWND listView, int index, int subItem) {
  // Text beyond 1023 characters is cut off, as the last element holds the terminator.
  WCHAR buf[1024] = {0};
  ListView_GetItemText(listView, index, subItem, buf, 1024);
  return buf;
}
int ProgressPos(HWND progress) { return static_cast<int>(SendMessageW(progress, PBM_GETPOS, 0, 0)); }

TooltipInfo Tooltip(HWND tooltip) {
  TooltipInfo info{{}, false, false, -1, POINT{0, 0}, -1, 0, 0, 0};
  auto* s = platform::win::TooltipStateOf(tooltip);
  if (!s) return info;
  for (auto& t : s->tools)
    info.tools.push_back(Tool{t.hwnd, t.id, t.flags, t.rect, platform::win::ToolText(tooltip, t)});
  info.active = s->active;
  info.tracking = s->trackActive;
  // The current tool is reported only while tracking; -1 means that none is tracked.
  info.trackedTool = s->trackActive ? s->current : -1;
  info.trackPosition = s->trackPos;
  info.maxTipWidth = s->maxTipWidth;
  info.delayInitial = s->delayInitial;
  info.delayAutopop = s->delayAutopop;
  info.delayReshow = s->delayReshow;
  return info;
}

bool AnimationPlaying(HWND animation) { return SendMessageW(animation, ACM_ISPLAYING, 0, 0) != 0; }

size_t LiveWindows() { return platform::win::LiveWindowCount(); }

// Builds one line from the parts that apply, for example: Button id=1 "OK" disabled focus. A
// control may append its own state at the end.
std::string Describe(HWND window) {
  auto w = FindWindowObject(window);
  if (!w) return "(no window)";
  std::string line = platform::win::ToUtf8(w->cls->name);
  if (w->isChild()) line += " id=" + std::to_string(static_cast<int>(w->id));
  std::u16string text = w->text;
  bool password = Is(window, u"Edit") && SendMessageW(window, EM_GETPASSWORDCHAR, 0, 0) != 0;
  if (password) text.assign(text.size(), u'*');  // never print what was typed into a password field
  if (!Is(window, u"ComboBox") && !text.empty()) line += " " + Quote(text);
  // A combo box is read through Text instead of the stored window text, and is quoted even when
  // empty. Other windows leave an empty text out.
  if (Is(window, u"ComboBox")) line += " " + Quote(Text(window));
  if (!w->visibleSelf()) line += " hidden";
  if (!w->enabled()) line += " disabled";
  if (GetFocus() == window) line += " focus";
  if (w->control) {
    std::string st = w->control->Describe();
    if (!st.empty()) line += " " + st;
  }
  return line;
}

// Prints a window, then its children, then the top-level windows it owns, each level indented by
// two more spaces. Owned windows are not in the children list, so the top-level list is searched
// for them at every window.
static void DumpInto(HWND h, int depth, std::string& out, const char* mark) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + Describe(h) + mark + "\n";
  auto w = FindWindowObject(h);
  if (!w) return;
  for (HWND c : w->children) DumpInto(c, depth + 1, out, "");
  for (HWND t : platform::win::TopLevelWindows()) {
    auto o = FindWindowObject(t);
    if (o && o->owner == h) DumpInto(t, depth + 1, out, " owned");
  }
}

std::string DumpTree(HWND root) {
  std::string out;
  if (root) {
    DumpInto(root, 0, out, "");
    return out;
  }
  for (HWND t : platform::win::TopLevelWindows()) {
    auto o = FindWindowObject(t);
    // A window whose owner no longer exists is still listed at the top level, since no other line
    // would show it.
    if (o && o->owner && IsWindow(o->owner)) continue;  // shown under its owner
    DumpInto(t, 0, out, "");
  }
  return out;
}

// ---- message log ----

MessageLog::MessageLog(HWND window, std::vector<UINT> only) : window_(window), only_(std::move(only)) {
  // Using the object's address as the subclass id lets several logs watch one window. The same
  // address comes back to Proc as its data, so the object must stay where it is until the subclass
  // is removed.
  SetWindowSubclass(window_, Proc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
}

MessageLog::~MessageLog() {
  // The window may be gone before the log is, and Proc has then already detached itself.
  if (IsWindow(window_)) RemoveWindowSubclass(window_, Proc, reinterpret_cast<UINT_PTR>(this));
}

LRESULT CALLBACK MessageLog::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
  auto* self = reinterpret_cast<MessageLog*>(ref);
  if (self->only_.empty() || std::find(self->only_.begin(), self->only_.end(), msg) != self->only_.end()) {
    // The entry is stored before the message is passed on, so messages sent from inside a handler
    // come after the one that caused them.
    LoggedMessage m{msg, wParam, lParam, 0, 0};
    if (msg == WM_COMMAND) {
      m.id = LOWORD(wParam);
      m.code = HIWORD(wParam);
    } else if (msg == WM_NOTIFY && lParam) {
      // The notification structure belongs to the sender and is valid only during the call, so id
      // and code are copied now. The logged lParam must not be followed later.
      auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      m.id = static_cast<int>(nm->idFrom);
      m.code = nm->code;
    }
    self->entries_.push_back(m);
  }
  // WM_NCDESTROY is the last message a window gets, so the subclass has to come off here. The
  // message is still passed on below.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(h, Proc, id);
  return DefSubclassProc(h, msg, wParam, lParam);
}

// Returns the codes in order of arrival, with -1 standing for any id. Codes are unsigned, so a
// negative one such as NM_CLICK (-2) comes back as 0xFFFFFFFE.
std::vector<UINT> MessageLog::Codes(int id) const {
  std::vector<UINT> out;
  for (auto& e : entries_)
    if ((e.msg == WM_COMMAND || e.msg == WM_NOTIFY) && (id == -1 || e.id == id)) out.push_back(e.code);
  return out;
}

}  // namespace automation
