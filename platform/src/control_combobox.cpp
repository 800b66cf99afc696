// ComboBox: simple, drop-down (with an edit) and drop-down list; the dropped list is a "ComboLBox"
// top-level window the combo owns. Notification orders are documented in controls.h.
#include <algorithm>

#include "control_internal.h"
#include "control_listbox.h"

using namespace platform::win;

namespace {

// WM_COMMAND tells the children apart by window handle, not by these ids.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

// The items and the selection live in the list window; the combo keeps no copy. Item messages are
// therefore forwarded, and only the field, the drop state and the focus are kept here.
struct ComboState : ControlState {
  HWND list = nullptr;
  HWND edit = nullptr;
  bool dropped = false;
  bool extendedUI = false;
  int dropHeight = 0;    // the height the combo was created with: field plus list
  int droppedWidth = 0;  // CB_SETDROPPEDWIDTH (0: as wide as the combo)
  // Item height plus 6. CB_GETITEMHEIGHT takes the same 6 off again, so the number must agree
  // everywhere it is used.
  UINT fieldHeight = kListItemHeight + 6;
  bool quietEdit = false;  // the combo itself is changing the edit text: no CBN_EDIT*
  // True between CBN_SETFOCUS and CBN_KILLFOCUS, so that focus moving between the combo and its
  // edit is not reported twice.
  bool focused = false;
  std::string Describe() const override {
    ListBoxState* l = ListStateOf(list);
    std::string s = "items=" + std::to_string(l ? l->items.size() : 0) + " sel=" + std::to_string(l ? l->cur : -1);
    if (dropped) s += " dropped";
    return s;
  }
};

// The low two bits hold the kind: 1 simple, 2 drop-down, 3 drop-down list.
DWORD Kind(const Window& w) { return w.style & 3; }

ComboState* StateOf(HWND combo) { return ControlOf<ComboState>(combo); }

// CB_ERR and LB_ERR are both -1, so a result from the list can be returned as the combo's own.
LRESULT ToList(ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  return s.list ? SendMessageW(s.list, msg, wParam, lParam) : CB_ERR;
}

// Gives -1 both without a list and without a selection.
int CurSel(ComboState& s) { return static_cast<int>(ToList(s, LB_GETCURSEL, 0, 0)); }
int Count(ComboState& s) { return static_cast<int>(ToList(s, LB_GETCOUNT, 0, 0)); }

// Empty for index -1, for an index past the end and for owner-drawn lists that hold only item
// data.
std::u16string ItemText(ComboState& s, int i) {
  ListBoxState* l = ListStateOf(s.list);
  if (!l || i < 0 || i >= static_cast<int>(l->items.size()) || !l->hasStrings) return {};
  return l->items[static_cast<size_t>(i)].text;
}

// Puts the selected item's text in the edit field (drop-down combos).
void SyncEdit(ComboState& s) {
  if (!s.edit) return;
  // Changing the text makes the edit send EN_UPDATE and EN_CHANGE at once, back into WM_COMMAND.
  // The flag keeps them from reaching the parent as typing by the user. With no selection the text
  // is empty, which clears the field.
  s.quietEdit = true;
  std::u16string t = ItemText(s, CurSel(s));
  SetWindowTextW(s.edit, t.c_str());
  // Selects the whole text, so that the next typed character replaces it.
  SendMessageW(s.edit, EM_SETSEL, 0, -1);
  s.quietEdit = false;
}

void Notify(HWND combo, UINT code) { NotifyParentCommand(combo, code); }

// The list is as high as its items need, but at most what dropHeight leaves below the field and at
// least one item. With dropHeight 200, field 26 and items of 20, avail is 174: 5 items want 102
// and get it, while 20 items want 402 and get 174. With dropHeight 0 the height is 22.
RECT ListRect(HWND combo, ComboState& s) {
  RECT cr = ScreenWindowRect(combo);
  int width = std::max<int>(s.droppedWidth, cr.right - cr.left);
  ListBoxState* l = ListStateOf(s.list);
  int items = l ? static_cast<int>(l->items.size()) : 0;
  int itemH = l ? static_cast<int>(l->itemHeight) : kListItemHeight;
  int avail = s.dropHeight - static_cast<int>(s.fieldHeight);
  int want = std::max(1, items) * itemH + 2;
  int height = std::max(itemH + 2, std::min(want, std::max(avail, itemH + 2)));
  return RECT{cr.left, cr.bottom, cr.left + width, cr.bottom + height};
}

// Does nothing for a simple combo or when the list is already in the wanted state. The combo must
// still exist, so callers that have just notified the parent test IsWindow first.
void ShowDropDown(HWND combo, ComboState& s, bool show) {
  if (!s.list || Kind(*FindWindowObject(combo)) == CBS_SIMPLE || show == s.dropped) return;
  if (show) {
    // Sent before the rectangle is computed, so that a parent which fills the list in its handler
    // gets a list sized for the new items.
    Notify(combo, CBN_DROPDOWN);
    if (!IsWindow(combo)) return;
    RECT r = ListRect(combo, s);
    // Without SWP_NOACTIVATE the list would take the activation, and the combo's loss of focus
    // would close it again.
    SetWindowPos(s.list, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.dropped = true;
    // Scrolls so that the selected item is in view when the list opens.
    if (ListBoxState* l = ListStateOf(s.list); l && l->cur >= 0)
      SendMessageW(s.list, LB_SETTOPINDEX, static_cast<WPARAM>(l->cur), 0);
    UpdateWindow(s.list);  // the list paints as it appears: WM_CTLCOLORLISTBOX / WM_DRAWITEM through the combo
    InvalidateRect(combo, nullptr, FALSE);
  } else {
    // Cleared before the notification, so a CBN_CLOSEUP handler sees the list as closed and a
    // nested request to close it returns at once.
    s.dropped = false;
    SetWindowPos(s.list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    InvalidateRect(combo, nullptr, FALSE);
    Notify(combo, CBN_CLOSEUP);
  }
}

// Ends a drop: CBN_SELENDOK or CBN_SELENDCANCEL, then the list closes (CBN_CLOSEUP).
void RollUp(HWND combo, ComboState& s, bool ok) {
  // ok only chooses the notification. The selection stays where it is in both cases.
  Notify(combo, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (IsWindow(combo)) ShowDropDown(combo, s, false);
}

// Moves to the nearest valid index and notifies only on a real change. With 5 items and the last
// one selected, Down asks for 5, which is clamped to 4 and ends here. The edit is updated before
// CBN_SELCHANGE, so the parent reads the new text.
void MoveSelection(HWND combo, ComboState& s, int to) {
  int n = Count(s);
  if (n <= 0) return;
  to = std::clamp(to, 0, n - 1);
  if (to == CurSel(s)) return;
  ToList(s, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  SyncEdit(s);
  InvalidateRect(combo, nullptr, FALSE);
  Notify(combo, CBN_SELCHANGE);
  // A closed list commits every move at once.
  if (IsWindow(combo) && !s.dropped) Notify(combo, CBN_SELENDOK);
}

// Returns true when the key is used up, which makes EditKeys keep it from the edit. Left, Right
// and ordinary characters return false and still reach the edit; Up, Down, Home, End and the page
// keys do not.
bool HandleKey(HWND combo, ComboState& s, WPARAM vk, bool alt) {
  int cur = CurSel(s);
  // Page Up and Page Down move by a fixed 8 items, whatever the height of the list.
  int page = 8;
  if (vk == VK_F4 && s.extendedUI) return true;  // the extended interface opens with Down, not F4
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (s.dropped)
      RollUp(combo, s, true);
    else
      ShowDropDown(combo, s, true);
    return true;
  }
  // Enter and Esc count only while the list is open; otherwise they fall through to the default
  // case and are not used here.
  if (s.dropped && vk == VK_RETURN) {
    RollUp(combo, s, true);
    return true;
  }
  if (s.dropped && vk == VK_ESCAPE) {
    RollUp(combo, s, false);
    return true;
  }
  if (!s.dropped && s.extendedUI && vk == VK_DOWN) {
    ShowDropDown(combo, s, true);
    return true;
  }
  int to;
  switch (vk) {
    case VK_UP:
      // With no selection (-1) Up goes to item 0, and so does Down through -1 + 1.
      to = cur < 0 ? 0 : cur - 1;
      break;
    case VK_DOWN:
      to = cur + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = Count(s) - 1;
      break;
    case VK_PRIOR:
      to = cur - page;
      break;
    case VK_NEXT:
      to = cur + page;
      break;
    default:
      return false;
  }
  MoveSelection(combo, s, to);
  return true;
}

// The combo's own edit forwards the keys the combo handles.
LRESULT CALLBACK EditKeys(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR combo) {
  // The reference data is the combo's handle, not its state, so the state is looked up for each
  // key. Once HandleKey has returned true the edit may be gone, and it is not touched again.
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
    HWND c = reinterpret_cast<HWND>(combo);
    ComboState* s = StateOf(c);
    if (s && HandleKey(c, *s, wParam, msg == WM_SYSKEYDOWN)) return 0;
  }
  // A subclass must be removed before its window is gone, with the same procedure and id 1 that
  // installed it.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(edit, EditKeys, 1);
  return DefSubclassProc(edit, msg, wParam, lParam);
}

// A drop-down edit leaves room for the button: a client width of 120 and a scroll bar of 17 give
// 103. In a simple combo the edit takes the full width and the list the space below. A dropped
// list is placed by ShowDropDown instead.
void LayoutChildren(HWND combo, ComboState& s) {
  auto w = FindWindowObject(combo);
  if (!w) return;
  SIZE c = ClientSize(combo);
  int button = Kind(*w) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
  if (s.edit)
    MoveWindow(s.edit, 0, 0, std::max(0, static_cast<int>(c.cx) - button), static_cast<int>(s.fieldHeight), FALSE);
  if (Kind(*w) == CBS_SIMPLE && s.list)
    MoveWindow(s.list, 0, static_cast<int>(s.fieldHeight), c.cx,
               std::max(0, static_cast<int>(c.cy) - static_cast<int>(s.fieldHeight)), FALSE);
}

}  // namespace

namespace platform::win {

// A user's click on an item of the dropped list (the list already moved its highlight there).
void ComboListClicked(HWND combo, int index) {
  // The parent gets CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP in that order. Unlike
  // MoveSelection, this notifies even when the clicked item was already selected.
  ComboState* s = StateOf(combo);
  if (!s) return;
  ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SyncEdit(*s);
  InvalidateRect(combo, nullptr, FALSE);
  Notify(combo, CBN_SELCHANGE);
  if (IsWindow(combo)) RollUp(combo, *s, true);
}

// The state is made in WM_NCCREATE and the child windows in WM_CREATE. Each notification can run a
// handler that destroys the combo and its state, so code that goes on using s after one must test
// IsWindow first.
LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<ComboState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<ComboState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The creation height covers the field and the open list together.
      s->dropHeight = cs ? cs->cy : 0;
      DWORD kind = Kind(*w);
      bool ownerDraw = (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
      if (ownerDraw) {
        // The selection field first (item -1), then the list items.
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX, static_cast<UINT>(w->id), static_cast<UINT>(-1), 0, kListItemHeight, 0};
        // The structure starts with the default height, so a parent that does not answer keeps it,
        // and an answer of 0 is ignored. An answer of 24 makes the field 30 high.
        SendToParent(h, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mis));
        if (mis.itemHeight) s->fieldHeight = mis.itemHeight + 6;
      }
      // The combo's styles are translated to those of the list. LBS_NOTIFY is what makes the list
      // report LBN_SELCHANGE.
      DWORD ls = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_COMBOBOX;
      if (w->style & CBS_SORT) ls |= LBS_SORT;
      if (w->style & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
      if (w->style & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
      if (w->style & CBS_HASSTRINGS) ls |= LBS_HASSTRINGS;
      if (kind == CBS_SIMPLE) {
        // As a child, this list is always visible and is destroyed together with the combo.
        s->list = CreateWindowExW(WS_EX_CLIENTEDGE, u"ComboLBox", nullptr, ls | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, h,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), w->instance, nullptr);
      } else {
        // As a popup, this list can reach beyond the combo's own client area. It starts hidden and
        // with no size, and WM_DESTROY must destroy it explicitly.
        s->list = CreateWindowExW(WS_EX_TOOLWINDOW, u"ComboLBox", nullptr, ls | WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  w->instance, nullptr);
        if (auto lw = FindWindowObject(s->list)) lw->owner = h;
      }
      if (ListBoxState* l = ListStateOf(s->list)) {
        l->combo = h;
        // Fixed owner draw has one height for all items, so it is asked for once, as item 0.
        if (ownerDraw && !(w->style & CBS_OWNERDRAWVARIABLE)) {
          MEASUREITEMSTRUCT mis{ODT_COMBOBOX, static_cast<UINT>(w->id), 0, 0, kListItemHeight, 0};
          SendToParent(h, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mis));
          if (mis.itemHeight) l->itemHeight = mis.itemHeight;
        }
      }
      // A drop-down list gets no edit. The rest of the code uses s->edit being null to tell that
      // case, and then takes the text from the selected item.
      if (kind == CBS_SIMPLE || kind == CBS_DROPDOWN) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (w->style & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (w->style & CBS_LOWERCASE) es |= ES_LOWERCASE;
        s->edit = CreateWindowExW(0, u"Edit", nullptr, es, 0, 0, 0, 0, h,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)), w->instance, nullptr);
        SetWindowSubclass(s->edit, EditKeys, 1, reinterpret_cast<DWORD_PTR>(h));
      }
      // The combo itself is only as high as its selection field; the rest is the dropped list's.
      if (kind != CBS_SIMPLE) {
        RECT r = w->rect;
        RECT in = NonClientInsets(w->style, w->exStyle);
        w->rect.bottom = r.top + static_cast<LONG>(s->fieldHeight) + in.top + in.bottom;
      }
      // The height was written straight into the window's rectangle, which sends no size message,
      // so the children are placed by hand.
      LayoutChildren(h, *s);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // A height given to a drop-down combo is the height with the list open: the combo keeps its
      // field's height and remembers the rest for the list.
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (wp && !(wp->flags & SWP_NOSIZE) && Kind(*w) != CBS_SIMPLE) {
        RECT in = NonClientInsets(w->style, w->exStyle);
        int field = static_cast<int>(s->fieldHeight) + in.top + in.bottom;
        // A height equal to the field's own is not a new drop height; taking it would shrink the
        // open list to one item. With a field of 26, a request for 200 stores 200, while a request
        // for 26 leaves the stored value alone. Both end with a combo 26 high.
        if (wp->cy != field) s->dropHeight = wp->cy;
        wp->cy = field;
      }
      return 0;
    }
    case WM_SIZE:
      LayoutChildren(h, *s);
      return 0;
    case CB_ADDSTRING: {
      LRESULT r = ToList(*s, LB_ADDSTRING, 0, lParam);
      return r;
    }
    case CB_INSERTSTRING:
      return ToList(*s, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING:
      return ToList(*s, LB_DELETESTRING, wParam, 0);
    case CB_RESETCONTENT:
      ToList(*s, LB_RESETCONTENT, 0, 0);
      // Clearing the text under quietEdit keeps the parent from getting CBN_EDITUPDATE and
      // CBN_EDITCHANGE.
      if (s->edit) {
        s->quietEdit = true;
        SetWindowTextW(s->edit, u"");
        s->quietEdit = false;
      }
      InvalidateRect(h, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return Count(*s);
    case CB_GETCURSEL:
      return CurSel(*s);
    // A selection made by the program sends no CBN_SELCHANGE. An index of -1 removes the selection
    // and so empties the edit.
    case CB_SETCURSEL: {
      LRESULT r = ToList(*s, LB_SETCURSEL, wParam, 0);
      SyncEdit(*s);
      InvalidateRect(h, nullptr, FALSE);
      return r;
    }
    case CB_GETLBTEXT:
      return ToList(*s, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return ToList(*s, LB_GETTEXTLEN, wParam, 0);
    case CB_GETITEMDATA:
      return ToList(*s, LB_GETITEMDATA, wParam, 0);
    case CB_SETITEMDATA:
      return ToList(*s, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
      return ToList(*s, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
      return ToList(*s, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
      LRESULT i = ToList(*s, LB_FINDSTRING, wParam, lParam);
      // Without a match the selection and the edit text stay as they were.
      if (i == CB_ERR) return CB_ERR;
      ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      SyncEdit(*s);
      InvalidateRect(h, nullptr, FALSE);
      return i;
    }
    case CB_GETITEMHEIGHT:
      if (static_cast<INT_PTR>(wParam) == -1) return static_cast<LRESULT>(s->fieldHeight - 6);
      return ToList(*s, LB_GETITEMHEIGHT, wParam, 0);
    case CB_SETITEMHEIGHT:
      if (static_cast<INT_PTR>(wParam) == -1) {
        UINT hgt = LOWORD(lParam);
        if (!hgt || hgt > 255) return CB_ERR;
        // Set before SetWindowPos, because the WM_WINDOWPOSCHANGING handler forces the height from
        // this field. The height then equals the field's own, so dropHeight survives.
        s->fieldHeight = hgt + 6;
        if (Kind(*w) != CBS_SIMPLE) {
          RECT in = NonClientInsets(w->style, w->exStyle);
          SetWindowPos(h, nullptr, 0, 0, w->rect.right - w->rect.left,
                       static_cast<int>(s->fieldHeight) + in.top + in.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // A simple combo keeps its size here, but the border between its edit and its list moves.
        LayoutChildren(h, *s);
        return 0;
      }
      return ToList(*s, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_SHOWDROPDOWN:
      ShowDropDown(h, *s, wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped ? TRUE : FALSE;
    case CB_SETEXTENDEDUI:
      s->extendedUI = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s->extendedUI ? TRUE : FALSE;
    case CB_GETTOPINDEX:
      return ToList(*s, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX:
      return ToList(*s, LB_SETTOPINDEX, wParam, 0) == LB_ERR ? CB_ERR : 0;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return CB_ERR;
      *rc = s->dropped ? ScreenWindowRect(s->list) : ListRect(h, *s);
      return TRUE;
    }
    case CB_SETDROPPEDWIDTH:
      s->droppedWidth = static_cast<int>(wParam);
      // Returns the width in effect, not the one asked for: 50 set on a combo 120 wide gives 120.
      return std::max<int>(s->droppedWidth, w->rect.right - w->rect.left);
    case CB_GETDROPPEDWIDTH:
      return std::max<int>(s->droppedWidth, w->rect.right - w->rect.left);
    case CB_LIMITTEXT:
      if (!s->edit) return FALSE;
      SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!s->edit) return CB_ERR;
      return SendMessageW(s->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      // The casts keep the sign, so a high word of 0xFFFF becomes -1, the end of the text, instead
      // of 65535.
      SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                   static_cast<SHORT>(HIWORD(lParam)));
      return TRUE;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      SIZE c = ClientSize(h);
      int button = Kind(*w) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
      // In a simple combo the button width is 0, which leaves rcButton empty. Otherwise a client
      // width of 120 with a scroll bar of 17 splits at 103.
      info->rcItem = RECT{0, 0, c.cx - button, c.cy};
      info->rcButton = RECT{c.cx - button, 0, c.cx, c.cy};
      info->stateButton = s->dropped ? 0x8 : 0;  // STATE_SYSTEM_PRESSED
      info->hwndCombo = h;
      // Without an edit, the combo itself stands as the item window.
      info->hwndItem = s->edit ? s->edit : h;
      info->hwndList = s->list;
      return TRUE;
    }
    case CB_INITSTORAGE:
      // Nothing is reserved; the requested count is returned as if it were.
      return static_cast<LRESULT>(wParam);
    case CB_SETHORIZONTALEXTENT:
      ToList(*s, LB_SETHORIZONTALEXTENT, wParam, 0);
      return 0;
    case CB_GETHORIZONTALEXTENT:
      return ToList(*s, LB_GETHORIZONTALEXTENT, 0, 0);
    case CB_SETLOCALE:
    case CB_GETLOCALE:
      return 0;
    case CB_DIR:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return CB_ERR;
    case WM_SETTEXT:
      if (s->edit) {
        SetWindowTextW(s->edit, reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
      } else {
        // A drop-down list can only show one of its items, so the text must match a whole item. If
        // none matches, the selection stays and CB_ERR is returned.
        LRESULT i = ToList(*s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
        if (i == LB_ERR) return CB_ERR;
        ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
      }
    case WM_GETTEXT:
      if (s->edit) return SendMessageW(s->edit, WM_GETTEXT, wParam, lParam);
      return CopyOut(ItemText(*s, CurSel(*s)), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      if (s->edit) return SendMessageW(s->edit, WM_GETTEXTLENGTH, 0, 0);
      return static_cast<LRESULT>(ItemText(*s, CurSel(*s)).size());
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lParam);
      if (from && from == s->edit) {
        switch (HIWORD(wParam)) {
          case EN_UPDATE:
            if (!s->quietEdit) Notify(h, CBN_EDITUPDATE);
            break;
          case EN_CHANGE:
            if (!s->quietEdit) Notify(h, CBN_EDITCHANGE);
            break;
          case EN_SETFOCUS:
            if (!s->focused) {
              s->focused = true;
              Notify(h, CBN_SETFOCUS);
            }
            break;
          case EN_KILLFOCUS: {
            // Focus that goes to the combo or one of its children has not left it. Otherwise an
            // open list is cancelled first, so CBN_SELENDCANCEL and CBN_CLOSEUP come before
            // CBN_KILLFOCUS.
            HWND to = GetFocus();
            if (to != h && !IsChild(h, to) && s->focused) {
              s->focused = false;
              if (s->dropped) RollUp(h, *s, false);
              if (IsWindow(h)) Notify(h, CBN_KILLFOCUS);
            }
            break;
          }
        }
        return 0;
      }
      // The list has already moved its selection, so the edit is brought into line before the
      // parent hears of it.
      if (from && from == s->list && HIWORD(wParam) == LBN_SELCHANGE) {
        SyncEdit(*s);
        Notify(h, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (!w->enabled()) return 0;
      SetFocus(s->edit ? s->edit : h);
      // A drop-down list opens on a click anywhere, a combo with an edit only on its button: from
      // x = 103 with a client width of 120 and a scroll bar of 17. For a simple combo ShowDropDown
      // returns at once.
      if (Kind(*w) == CBS_DROPDOWNLIST || GET_X_LPARAM(lParam) >= ClientSize(h).cx - GetSystemMetrics(SM_CXVSCROLL)) {
        if (s->dropped)
          RollUp(h, *s, true);
        else
          ShowDropDown(h, *s, true);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!w->enabled()) return 0;
      if (HandleKey(h, *s, wParam, msg == WM_SYSKEYDOWN)) return 0;
      return 0;
    case WM_CHAR: {
      if (!w->enabled()) return 0;
      if (s->edit) return SendMessageW(s->edit, WM_CHAR, wParam, lParam);
      // Control characters such as Enter, Esc and Backspace are not searched for.
      if (wParam < 0x20) return 0;
      std::u16string prefix(1, static_cast<char16_t>(wParam));
      // The search starts after the current item, so typing the same letter again steps through
      // the items. With Ant, Bee and Bat and no selection, B selects Bee and a second B selects
      // Bat.
      LRESULT i = ToList(*s, LB_FINDSTRING, static_cast<WPARAM>(CurSel(*s)), reinterpret_cast<LPARAM>(prefix.c_str()));
      if (i != LB_ERR) MoveSelection(h, *s, static_cast<int>(i));
      return 0;
    }
    case WM_SETFOCUS:
      // The edit's EN_SETFOCUS then reports the focus, so CBN_SETFOCUS is not sent here as well.
      if (s->edit) {
        SetFocus(s->edit);
        return 0;
      }
      if (!s->focused) {
        s->focused = true;
        Notify(h, CBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS: {
      if (s->edit) return 0;  // the edit reports the combo's focus
      HWND to = reinterpret_cast<HWND>(wParam);
      // Focus going to the combo's own list does not count as leaving the combo.
      if (to == s->list) return 0;
      if (s->dropped) RollUp(h, *s, false);
      // IsWindow comes first, because a handler run by RollUp may have destroyed the combo, and s
      // with it.
      if (IsWindow(h) && s->focused) {
        s->focused = false;
        Notify(h, CBN_KILLFOCUS);
      }
      return 0;
    }
    case WM_CANCELMODE:
      if (s->dropped) RollUp(h, *s, false);
      return 0;
    case WM_GETDLGCODE: {
      // Makes the dialog manager leave arrows and characters to the combo instead of moving the
      // focus with them.
      LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
      if (s->dropped) code |= DLGC_WANTALLKEYS;  // Enter and Esc close the list, not the dialog
      return code;
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (s->edit) SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
      if (s->list) SendMessageW(s->list, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, static_cast<BOOL>(wParam));
      // Disabling closes the list directly, so the parent gets CBN_CLOSEUP without a CBN_SELENDOK
      // or CBN_SELENDCANCEL before it.
      if (!wParam && s->dropped) ShowDropDown(h, *s, false);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    // What the list and the edit send "to their parent" passes through the combo (and its subclasses).
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return SendToParent(h, msg, wParam, lParam);
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
      // wParam is replaced with the combo's id, so the parent sees the combo as the sender; the
      // structure in lParam is passed on as it came.
      return SendToParent(h, msg, static_cast<WPARAM>(w->id), lParam);
    case WM_PAINT: {
      HDC dc = ControlDC(h);
      // Only a combo without an edit has a selection field to paint here. With an edit, that
      // window shows the text.
      if ((w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !s->edit) {
        int cur = CurSel(*s);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(w->id);
        // Without a selection this is -1 as an unsigned number and itemData stays 0, so the
        // parent's drawing code must expect an item that does not exist.
        dis.itemID = static_cast<UINT>(cur);
        dis.itemAction = ODA_DRAWENTIRE;
        // While the list is open the field is not drawn as selected or focused.
        dis.itemState = ODS_COMBOBOXEDIT | (s->focused && !s->dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                        (w->enabled() ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = dc;
        // The selection field: inside the sunken edge and left of the drop-down button, so that an item
        // drawn to its rectangle's right end stops before the arrow (PaintCombo draws edge and button).
        SIZE c = ClientSize(h);
        const LONG edge = 2;
        // A client area of 120 by 26 with a scroll bar of 17 gives the rectangle 2, 2, 101, 24.
        // The max calls keep a very small combo from getting an inverted rectangle.
        dis.rcItem = RECT{edge, edge, std::max<LONG>(edge, c.cx - edge - GetSystemMetrics(SM_CXVSCROLL)),
                          std::max<LONG>(edge, c.cy - edge)};
        ListBoxState* l = ListStateOf(s->list);
        if (l && cur >= 0 && cur < static_cast<int>(l->items.size()))
          dis.itemData = l->items[static_cast<size_t>(cur)].data;
        SendToParent(h, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
      } else if (!s->edit) {
        CtlColor(h, WM_CTLCOLORSTATIC, dc);
      }
      ReleaseControlDC(h, dc);
      ValidateRect(h, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      // Only the popup list needs this. The WS_CHILD test skips a simple combo's list, which goes
      // with its parent window.
      if (s->list && IsWindow(s->list) && !(GetWindowLongPtrW(s->list, GWL_STYLE) & WS_CHILD)) DestroyWindow(s->list);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win

// The caller must set cbSize first. The message handler makes the same check, but only this
// function sets the last error.
BOOL WINAPI GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  if (!LookupWindow(combo)) return FALSE;
  if (!info || info->cbSize != sizeof(COMBOBOXINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}
