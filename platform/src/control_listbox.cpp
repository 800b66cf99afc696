// ListBox, and the "ComboLBox" list a combo box drops (same procedure; its notifications go to the combo).
#include "control_listbox.h"

#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace platform::win {

// Keeps a list box as a vector of items plus the indices of its selection, caret, anchor and first
// shown row, and answers the LB_* and window messages on them. ListBoxProc creates this state at
// WM_NCCREATE, and later messages find it through the window's control object. Clicks and keys
// become an item index, which UserSelect applies by scrolling, redrawing and then notifying. The
// code draws no text itself: for owner-drawn lists it asks the window chosen by NotifyTarget to
// paint each row in view. That window can destroy the list while it handles a message, so several
// paths test IsWindow before they go on.
std::string ListBoxState::Describe() const {
  std::string s = "items=" + std::to_string(items.size());
  if (multi) {
    s += " selected=";
    // Stays true until a selected item is written, so it places the commas and also tells whether
    // "none" is needed. Three items with the first and last selected give "items=3 selected=0,2".
    bool first = true;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].selected) {
        s += (first ? "" : ",") + std::to_string(i);
        first = false;
      }
    if (first) s += "none";
  } else {
    s += " sel=" + std::to_string(cur);
    // The text is added only when the index is in range and the list holds strings; a list without
    // strings has only item data to show.
    if (cur >= 0 && cur < static_cast<int>(items.size()) && hasStrings)
      s += " \"" + ToUtf8(items[static_cast<size_t>(cur)].text) + "\"";
  }
  return s;
}

ListBoxState* ListStateOf(HWND list) { return ControlOf<ListBoxState>(list); }

}  // namespace platform::win

namespace {

int Count(const ListBoxState& s) { return static_cast<int>(s.items.size()); }
// Takes INT_PTR so that a message parameter can be tested at full width before it is narrowed to
// int. A wParam of -1 arrives as a negative number and is refused here.
bool Valid(const ListBoxState& s, INT_PTR i) { return i >= 0 && i < Count(s); }

// The window owner-draw and notification messages go to: the combo for a dropped list, else the parent the
// list was created with while it exists, else the current parent.
HWND NotifyTarget(HWND h) {
  auto w = FindWindowObject(h);
  if (!w) return nullptr;
  // A dropped list is excluded by the combo test, so its messages keep going to the combo even
  // though it also records a creation parent.
  if (auto* s = dynamic_cast<ListBoxState*>(w->control.get());
      s && !s->combo && s->creationParent && IsWindow(s->creationParent))
    return s->creationParent;
  // With no parent the owner is used. For a dropped list that is the combo, since WM_NCCREATE
  // takes s->combo from the same owner field.
  return w->parent ? w->parent : w->owner;
}

// Sends WM_COMMAND with the control id in the low word and the notification code in the high word.
// Returns 0 without sending when there is no window to notify.
LRESULT NotifyCommand(HWND h, UINT code) {
  auto w = FindWindowObject(h);
  HWND to = w ? NotifyTarget(h) : nullptr;
  return to ? SendMessageW(to, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), static_cast<WORD>(code)),
                           reinterpret_cast<LPARAM>(h))
            : 0;
}

// A dropped list presents itself to the parent as its combo box: type, id and, in most messages,
// the window handle are the combo's.
UINT CtlType(const ListBoxState& s) { return s.combo ? ODT_COMBOBOX : ODT_LISTBOX; }
UINT CtlId(HWND h, const ListBoxState& s) {
  auto w = FindWindowObject(s.combo ? s.combo : h);
  return w ? static_cast<UINT>(w->id) : 0;
}

void SendDeleteItem(HWND h, ListBoxState& s, int index) {
  const LbItem& it = s.items[static_cast<size_t>(index)];
  // Plain items without data are dropped silently. Owner-drawn lists announce each item, and other
  // lists only those whose data is not zero, so that the owner can release what the data refers
  // to.
  if (!it.data && !s.ownerDraw) return;
  DELETEITEMSTRUCT dis{CtlType(s), CtlId(h, s), static_cast<UINT>(index), s.combo ? s.combo : h, it.data};
  HWND to = NotifyTarget(h);
  if (to) SendMessageW(to, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Asks for the height of one item, for variable-height lists only. The request starts with the
// common itemHeight, so a parent that leaves the field alone gets that height.
void Measure(HWND h, ListBoxState& s, int index) {
  if (!s.ownerDrawVariable) return;
  MEASUREITEMSTRUCT mis{CtlType(s), CtlId(h, s),  static_cast<UINT>(index),
                        0,          s.itemHeight, s.items[static_cast<size_t>(index)].data};
  HWND to = NotifyTarget(h);
  if (to) SendMessageW(to, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  s.items[static_cast<size_t>(index)].height = mis.itemHeight;
}

// Adds one item and returns its index, or LB_ERR when the requested index lies beyond the end. A
// negative index appends. For a sorted list with strings the index is ignored and the place is
// found by text.
int Insert(HWND h, ListBoxState& s, INT_PTR at, LPARAM lParam, bool sorted) {
  LbItem it;
  if (s.hasStrings) {
    it.text = FromPtr(reinterpret_cast<LPCWSTR>(lParam));
  } else {
    // Without strings lParam is no pointer but the item's value itself, so it must not be read as
    // text.
    it.data = static_cast<ULONG_PTR>(lParam);
  }
  it.height = s.itemHeight;
  int pos;
  // A linear search steps past all items that compare less or equal, so a new text lands behind
  // its equals. Adding "B" to a, b, d gives position 2.
  if (sorted && s.hasStrings) {
    pos = 0;
    while (pos < Count(s) && CompareNoCase(s.items[static_cast<size_t>(pos)].text, it.text) <= 0) ++pos;
  } else if (at < 0) {
    pos = Count(s);
  } else {
    if (at > Count(s)) return LB_ERR;
    pos = static_cast<int>(at);
  }
  s.items.insert(s.items.begin() + pos, it);
  // Selection and caret keep pointing at the same items when one is put before or at them. An
  // index of -1 is below each possible pos and stays -1.
  if (s.cur >= pos) ++s.cur;
  if (s.caret >= pos) ++s.caret;
  // The item must already be in the vector, because Measure reads its data from there and stores
  // the height there.
  Measure(h, s, pos);
  InvalidateRect(h, nullptr, TRUE);
  return pos;
}

void Delete(HWND h, ListBoxState& s, int i) {
  // Sent before the erase, while the item's index and data are still valid for the receiver.
  SendDeleteItem(h, s, i);
  s.items.erase(s.items.begin() + i);
  // Deleting the selected item leaves no selection; deleting one above it shifts the index. With
  // cur at 5, deleting item 2 gives 4 and deleting item 5 gives -1.
  if (s.cur == i)
    s.cur = -1;
  else if (s.cur > i)
    --s.cur;
  // The caret is only pulled back to the last item, and becomes -1 when the list is now empty.
  if (s.caret >= Count(s)) s.caret = Count(s) - 1;
  if (s.top >= Count(s)) s.top = std::max(0, Count(s) - 1);
  InvalidateRect(h, nullptr, TRUE);
}

// Searches the whole list once, starting after start and wrapping, so the start item is tested
// last. With 5 items and start 2 the order is 3, 4, 0, 1, 2. A start of -1 or past the end begins
// at item 0.
int Find(const ListBoxState& s, INT_PTR start, LPARAM lParam, bool exact) {
  int n = Count(s);
  if (!n) return LB_ERR;
  int first = (start < 0 || start >= n) ? 0 : static_cast<int>(start) + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    const LbItem& it = s.items[static_cast<size_t>(i)];
    // Lists without strings are searched by comparing item data with lParam itself; exact makes no
    // difference there.
    if (!s.hasStrings) {
      if (it.data == static_cast<ULONG_PTR>(lParam)) return i;
      continue;
    }
    std::u16string q = FromPtr(reinterpret_cast<LPCWSTR>(lParam));
    if (exact ? EqualNoCase(it.text, q) : StartsWithNoCase(it.text, q)) return i;
  }
  return LB_ERR;
}

int VisibleRows(HWND h, const ListBoxState& s) {
  SIZE c = ClientSize(h);
  // Whole rows only: a client height of 100 with 16 pixel rows gives 6. The result is at least 1,
  // so the scrolling and paging sums work in a very small window too.
  return std::max(1, c.cy / static_cast<int>(std::max<UINT>(1, s.itemHeight)));
}

// Scrolls by the least amount that brings item i into view. With 6 rows and top at 0, item 8 sets
// top to 3, which shows items 3 to 8. It changes only top; repainting is left to the caller.
void EnsureVisible(HWND h, ListBoxState& s, int i) {
  if (i < 0) return;
  int rows = VisibleRows(h, s);
  if (i < s.top)
    s.top = i;
  else if (i >= s.top + rows)
    s.top = i - rows + 1;
}

void SelChangeNotify(HWND h, ListBoxState& s) {
  auto w = FindWindowObject(h);
  // The list notifies of a selection change only when it was given LBS_NOTIFY.
  if (!w || !(w->style & LBS_NOTIFY)) return;
  HWND to = NotifyTarget(h);
  if (to)
    SendMessageW(to, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s.combo ? 1000 : w->id), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(h));
}

// One item's owner draw with the given action, as the list sends it when an item's selection or focus state
// changes (only for a shown owner-drawn list box, for an item in view).
void DrawItemAction(HWND h, ListBoxState& s, int i, UINT action) {
  // An item outside the rows in view has no rectangle to draw into, so it is skipped and has to
  // wait for the next WM_PAINT after it scrolls into view.
  if (!s.ownerDraw || s.combo || !Valid(s, i) || !IsWindowVisible(h)) return;
  const int rows = VisibleRows(h, s);
  if (i < s.top || i >= s.top + rows) return;
  HWND to = NotifyTarget(h);
  if (!to) return;
  HDC dc = ControlDC(h);
  SIZE c = ClientSize(h);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = CtlType(s);
  dis.CtlID = CtlId(h, s);
  dis.itemID = static_cast<UINT>(i);
  dis.itemAction = action;
  // Read at the time of the call, so callers must change the selection first; the parent is then
  // told the new state of the item.
  const bool sel = s.multi ? s.items[static_cast<size_t>(i)].selected : i == s.cur;
  dis.itemState = (sel ? ODS_SELECTED : 0) | (i == s.caret && GetFocus() == h ? ODS_FOCUS : 0);
  dis.hwndItem = h;
  dis.hDC = dc;
  // Rows are counted from the first shown one. With top at 3 and 16 pixel rows, item 5 starts at y
  // = 32.
  const int y = (i - s.top) * static_cast<int>(s.itemHeight);
  dis.rcItem = RECT{0, y, c.cx, y + static_cast<int>(s.items[static_cast<size_t>(i)].height)};
  dis.itemData = s.items[static_cast<size_t>(i)].data;
  SendMessageW(to, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  ReleaseControlDC(h, dc);
}

// The single selection moves from `from` to `s.cur`: the item losing it and the item gaining it are drawn with
// ODA_SELECT.
void DrawSelectionMove(HWND h, ListBoxState& s, int from) {
  // Works only after s.cur has its new value: the item at `from` then counts as unselected. Either
  // index may be -1, when there was or will be no selection.
  if (from == s.cur) return;
  if (Valid(s, from)) DrawItemAction(h, s, from, ODA_SELECT);
  // The first draw ran the parent's handler, which may have destroyed the list, so the window is
  // tested again before the second.
  if (IsWindow(h) && Valid(s, s.cur)) DrawItemAction(h, s, s.cur, ODA_SELECT);
}

void Paint(HWND h, ListBoxState& s) {
  HDC dc = ControlDC(h);
  HWND to = NotifyTarget(h);
  // The colour message goes out for each paint, owner-drawn or not, and before any row. The brush
  // it returns is not used.
  if (to) SendMessageW(to, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
  if (s.ownerDraw && to && IsWindow(h)) {
    int rows = VisibleRows(h, s);
    SIZE c = ClientSize(h);
    for (int i = s.top; i < Count(s) && i < s.top + rows; ++i) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = CtlType(s);
      dis.CtlID = CtlId(h, s);
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      bool sel = s.multi ? s.items[static_cast<size_t>(i)].selected : i == s.cur;
      dis.itemState = (sel ? ODS_SELECTED : 0) | (i == s.caret && GetFocus() == h ? ODS_FOCUS : 0);
      // Here the combo stands in as the item's window for a dropped list; DrawItemAction passes h,
      // because it returns early for such lists.
      dis.hwndItem = s.combo ? s.combo : h;
      dis.hDC = dc;
      int y = (i - s.top) * static_cast<int>(s.itemHeight);
      dis.rcItem = RECT{0, y, c.cx, y + static_cast<int>(s.items[static_cast<size_t>(i)].height)};
      dis.itemData = s.items[static_cast<size_t>(i)].data;
      SendMessageW(to, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      // The parent's draw handler may have destroyed the list, and the next round would read its
      // items.
      if (!IsWindow(h)) break;
    }
  }
  ReleaseControlDC(h, dc);
  // Marks the client area as painted; without it the window would keep asking for WM_PAINT.
  ValidateRect(h, nullptr);
}

// Moves the single selection as a key or click of the user does.
void UserSelect(HWND h, ListBoxState& s, int i) {
  if (!Valid(s, i)) return;
  if (s.multi) {
    // In a multiple-selection list a user's choice toggles the one item and leaves the others as
    // they are. Caret and anchor move to it.
    s.items[static_cast<size_t>(i)].selected = !s.items[static_cast<size_t>(i)].selected;
    s.caret = s.anchor = i;
  } else {
    const int from = s.cur;
    s.cur = s.caret = i;
    // Must come before the draw, because DrawItemAction skips items out of view and computes the
    // row position from s.top.
    EnsureVisible(h, s, i);
    DrawSelectionMove(h, s, from);
    if (!IsWindow(h)) return;
  }
  EnsureVisible(h, s, i);
  InvalidateRect(h, nullptr, FALSE);
  // Notification comes last, when selection, caret and scroll position already agree, so a handler
  // that queries the list sees the final state.
  SelChangeNotify(h, s);
}

}  // namespace

namespace platform::win {

void ComboListClicked(HWND combo, int index);  // control_combobox.cpp

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  // The state is made here, before WM_CREATE uses it. Messages that arrive without a ListBoxState
  // go to DefWindowProcW below.
  if (msg == WM_NCCREATE) {
    auto s = std::make_unique<ListBoxState>();
    s->ownerDraw = (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    s->ownerDrawVariable = (w->style & LBS_OWNERDRAWVARIABLE) != 0;
    // Ordinary lists hold strings. An owner-drawn one does so only with LBS_HASSTRINGS; otherwise
    // the lParam of an added item is kept as its data.
    s->hasStrings = !s->ownerDraw || (w->style & LBS_HASSTRINGS);
    s->multi = (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    if (w->cls->kind == BuiltinKind::ComboLBox) s->combo = w->owner;
    s->creationParent = w->parent;
    w->control = std::move(s);
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<ListBoxState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      // Fixed-height owner-drawn lists are measured once, at creation. Variable ones ask per item
      // in Measure.
      if (s->ownerDraw && !s->ownerDrawVariable && !s->combo) {
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(w->id), 0, 0, s->itemHeight, 0};
        if (HWND to = NotifyTarget(h)) SendMessageW(to, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mis));
        // A zero answer is ignored and the default height stays, so the row height does not become
        // 0.
        if (mis.itemHeight) s->itemHeight = mis.itemHeight;
      }
      return 0;
    case LB_ADDSTRING:
      return Insert(h, *s, -1, lParam, (w->style & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return Insert(h, *s, static_cast<INT_PTR>(wParam), lParam, false);
    case LB_DELETESTRING:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
      Delete(h, *s, static_cast<int>(wParam));
      return Count(*s);
    case LB_RESETCONTENT:
      while (Count(*s)) Delete(h, *s, Count(*s) - 1);
      // Set after the loop so that nothing refers to the old items. The loop deletes from the end,
      // and so each WM_DELETEITEM carries the item's unchanged index.
      s->cur = s->caret = s->anchor = -1;
      s->top = 0;
      return 0;
    case LB_GETCOUNT:
      return Count(*s);
    case LB_GETCURSEL:
      // A multiple-selection list has no single selection, so the caret item is reported in its
      // place.
      if (s->multi) return s->caret;
      return s->cur;
    case LB_SETCURSEL: {
      if (s->multi) return LB_ERR;
      INT_PTR i = static_cast<INT_PTR>(wParam);
      const int from = s->cur;
      // An index out of range, -1 included, clears the selection. LB_ERR is returned even when
      // clearing was what the caller wanted.
      if (!Valid(*s, i)) {
        s->cur = -1;
        DrawSelectionMove(h, *s, from);
        if (IsWindow(h)) InvalidateRect(h, nullptr, FALSE);
        return LB_ERR;
      }
      s->cur = s->caret = static_cast<int>(i);
      EnsureVisible(h, *s, s->cur);
      DrawSelectionMove(h, *s, from);
      // Drawing the two items ran parent code, so the window is checked before it is touched
      // again. No LBN_SELCHANGE is sent for a change made by message.
      if (!IsWindow(h)) return LB_ERR;
      InvalidateRect(h, nullptr, FALSE);
      return s->cur;
    }
    case LB_GETTEXT: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!Valid(*s, i) || !lParam) return LB_ERR;
      const LbItem& it = s->items[static_cast<size_t>(i)];
      if (!s->hasStrings) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = it.data;
        return sizeof(ULONG_PTR);
      }
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      std::copy(it.text.begin(), it.text.end(), out);  // sized by the caller from LB_GETTEXTLEN
      out[it.text.size()] = 0;
      return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!Valid(*s, i)) return LB_ERR;
      // Without strings the length is the size of the item data, which matches what LB_GETTEXT
      // writes and returns in that case.
      return s->hasStrings ? static_cast<LRESULT>(s->items[static_cast<size_t>(i)].text.size()) : sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
      return static_cast<LRESULT>(s->items[wParam].data);
    case LB_SETITEMDATA:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
      s->items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    case LB_FINDSTRING:
      return Find(*s, static_cast<INT_PTR>(wParam), lParam, false);
    case LB_FINDSTRINGEXACT:
      return Find(*s, static_cast<INT_PTR>(wParam), lParam, true);
    case LB_SELECTSTRING: {
      // Matches by prefix, ignoring case. When nothing matches, the present selection is left
      // alone.
      int i = Find(*s, static_cast<INT_PTR>(wParam), lParam, false);
      if (i == LB_ERR) return LB_ERR;
      if (s->multi) {
        s->items[static_cast<size_t>(i)].selected = true;
        s->caret = i;
      } else {
        s->cur = s->caret = i;
      }
      EnsureVisible(h, *s, i);
      InvalidateRect(h, nullptr, FALSE);
      return i;
    }
    case LB_GETSEL: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!Valid(*s, i)) return LB_ERR;
      return s->multi ? (s->items[static_cast<size_t>(i)].selected ? 1 : 0) : (i == s->cur ? 1 : 0);
    }
    case LB_SETSEL: {
      if (!s->multi) return LB_ERR;
      INT_PTR i = static_cast<INT_PTR>(lParam);
      // Index -1 sets or clears all items at once and does not move the caret.
      if (i == -1) {
        for (auto& it : s->items) it.selected = wParam != 0;
      } else {
        if (!Valid(*s, i)) return LB_ERR;
        s->items[static_cast<size_t>(i)].selected = wParam != 0;
        s->caret = static_cast<int>(i);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!s->multi) return LB_ERR;
      int a, b;
      bool on;
      if (msg == LB_SELITEMRANGE) {
        a = LOWORD(lParam);
        b = HIWORD(lParam);
        on = wParam != 0;
      } else {
        a = static_cast<int>(wParam);
        b = static_cast<int>(lParam);
        // The order of the two ends carries the choice: 2 to 5 selects items 2 to 5, while 5 to 2
        // clears the same items after the swap.
        on = a <= b;
        if (a > b) std::swap(a, b);
      }
      for (int i = std::max(0, a); i <= b && i < Count(*s); ++i) s->items[static_cast<size_t>(i)].selected = on;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case LB_GETSELCOUNT: {
      if (!s->multi) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const LbItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!s->multi) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int max = static_cast<int>(wParam), n = 0;
      // Writes selected indices in ascending order and stops at the caller's limit. With a null
      // buffer nothing is written and 0 is returned.
      for (int i = 0; i < Count(*s) && n < max && out; ++i)
        if (s->items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted on an empty list too, where no index is valid.
      if (!Valid(*s, static_cast<INT_PTR>(wParam)) && !(wParam == 0 && Count(*s) == 0)) return LB_ERR;
      s->top = static_cast<int>(wParam);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_SETTABSTOPS: {
      s->tabStops.clear();
      const int* stops = reinterpret_cast<const int*>(lParam);
      // The stops are stored whatever the style, at most 1024 of them, and a null pointer just
      // clears the old ones. The result depends on LBS_USETABSTOPS alone.
      for (WPARAM i = 0; stops && i < wParam && i < 1024; ++i) s->tabStops.push_back(stops[i]);
      return (w->style & LBS_USETABSTOPS) ? TRUE : FALSE;
    }
    case LB_GETITEMHEIGHT:
      if (s->ownerDrawVariable) {
        if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
        return s->items[wParam].height;
      }
      return s->itemHeight;
    case LB_SETITEMHEIGHT: {
      UINT hgt = LOWORD(lParam);
      // Accepts 1 to 255. Zero has to be refused because the height divides the client height and
      // mouse positions.
      if (hgt == 0 || hgt > 255) return LB_ERR;
      if (s->ownerDrawVariable) {
        if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
        s->items[wParam].height = hgt;
      } else {
        s->itemHeight = hgt;
        // Existing items carry their own height, used for the bottom of their draw rectangle, so a
        // new common height is copied to each of them.
        for (auto& it : s->items) it.height = hgt;
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETITEMRECT: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc || (!Valid(*s, i) && !(i == 0 && Count(*s) == 0))) return LB_ERR;
      SIZE c = ClientSize(h);
      int y = (static_cast<int>(i) - s->top) * static_cast<int>(s->itemHeight);
      *rc = RECT{0, y, c.cx, y + static_cast<int>(s->itemHeight)};
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      int y = GET_Y_LPARAM(lParam);
      int i = s->top + y / static_cast<int>(std::max<UINT>(1, s->itemHeight));
      // A negative y is tested by itself, because division rounds toward zero: y = -5 with 16
      // pixel rows gives offset 0 and would look like the top row.
      bool outside = y < 0 || i >= Count(*s);
      if (Count(*s) == 0) return MAKELRESULT(0, 1);
      i = std::clamp(i, 0, Count(*s) - 1);
      // Low word is the nearest item, high word is 1 when the point lies outside the items. With 5
      // items and top at 0, y = 200 gives item 4 and 1.
      return MAKELRESULT(i, outside ? 1 : 0);
    }
    case LB_SETHORIZONTALEXTENT:
      s->horizontalExtent = static_cast<int>(wParam);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return s->horizontalExtent;
    case LB_SETCARETINDEX:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
      s->caret = static_cast<int>(wParam);
      return 0;
    case LB_GETCARETINDEX:
      // Reports 0 when no caret has been set, where the stored value is -1.
      return s->caret < 0 ? 0 : s->caret;
    case LB_SETANCHORINDEX:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return LB_ERR;
      s->anchor = static_cast<int>(wParam);
      return 0;
    case LB_GETANCHORINDEX:
      return s->anchor;
    case LB_INITSTORAGE:
      return static_cast<LRESULT>(wParam);
    case LB_SETCOLUMNWIDTH:
    case LB_SETLOCALE:
    case LB_GETLOCALE:
      return 0;
    case LB_DIR:
    case LB_ADDFILE:
    case LB_SETCOUNT:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return LB_ERR;
    case WM_LBUTTONDOWN: {
      if (!w->enabled()) return 0;
      // A dropped list does not take the focus when it is clicked.
      if (!s->combo) SetFocus(h);
      int i = s->top + GET_Y_LPARAM(lParam) / static_cast<int>(std::max<UINT>(1, s->itemHeight));
      if (!Valid(*s, i)) return 0;
      if (s->combo) {
        // The dropped list of a combo: the choice is the combo's business.
        s->cur = s->caret = i;
        return 0;
      }
      UserSelect(h, *s, i);
      return 0;
    }
    case WM_LBUTTONUP:
      // A dropped list completes the choice on release: pressing only marked the item, and the
      // combo is told its index here.
      if (s->combo && Valid(*s, s->cur)) ComboListClicked(s->combo, s->cur);
      return 0;
    case WM_LBUTTONDBLCLK: {
      if (!w->enabled() || s->combo) return 0;
      int i = s->top + GET_Y_LPARAM(lParam) / static_cast<int>(std::max<UINT>(1, s->itemHeight));
      if (!Valid(*s, i)) return 0;
      // When the double click hits an item that is not selected yet, it is selected first, so
      // LBN_SELCHANGE precedes LBN_DBLCLK.
      if (!s->multi && s->cur != i) UserSelect(h, *s, i);
      if (w->style & LBS_NOTIFY) NotifyCommand(h, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!w->enabled() || !Count(*s)) return 0;
      // Keys move from the caret in a multiple-selection list and from the selection otherwise;
      // either is -1 when unset.
      int at = s->multi ? s->caret : s->cur;
      int rows = VisibleRows(h, *s);
      int to = at;
      switch (wParam) {
        case VK_UP:
          to = at < 0 ? 0 : at - 1;
          break;
        case VK_DOWN:
          to = at + 1;
          break;
        case VK_HOME:
          to = 0;
          break;
        case VK_END:
          to = Count(*s) - 1;
          break;
        case VK_PRIOR:
          // A page is one row less than the view, so one row stays as context. From item 10 with 6
          // rows, page up goes to 5 and page down to 15, before the clamp below.
          to = at - rows + 1;
          break;
        case VK_NEXT:
          to = at + rows - 1;
          break;
        case VK_SPACE:
          if (s->multi && Valid(*s, at)) UserSelect(h, *s, at);
          return 0;
        default:
          return 0;
      }
      to = std::clamp(to, 0, Count(*s) - 1);
      if (to == at) return 0;
      // Moving in a multiple-selection list shifts only the caret. Selection changes with the
      // space key, and no notification is sent for the move.
      if (s->multi) {
        s->caret = to;
        EnsureVisible(h, *s, to);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      UserSelect(h, *s, to);
      return 0;
    }
    case WM_CHAR: {
      if (!w->enabled() || !s->hasStrings || wParam < 0x20) return 0;
      std::u16string prefix(1, static_cast<char16_t>(wParam));
      int at = s->multi ? s->caret : s->cur;
      // The search starts behind the current item and wraps, so typing the same letter again steps
      // through all items that begin with it.
      int i = Find(*s, at, reinterpret_cast<LPARAM>(prefix.c_str()), false);
      if (i != LB_ERR && i != at) UserSelect(h, *s, i);
      return 0;
    }
    case WM_SETFOCUS:
      if (!s->combo) {
        // The caret item is redrawn for the focus change before the parent is notified. A dropped
        // list does neither.
        DrawItemAction(h, *s, s->caret, ODA_FOCUS);
        if (IsWindow(h)) NotifyCommand(h, LBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS:
      if (!s->combo) {
        DrawItemAction(h, *s, s->caret, ODA_FOCUS);
        if (IsWindow(h)) NotifyCommand(h, LBN_KILLFOCUS);
      }
      return 0;
    case WM_MOUSEWHEEL:
      s->top = TopAfterWheel(wParam, s->top, VisibleRows(h, *s), Count(*s));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_VSCROLL:
      s->top = TopAfterVScroll(wParam, s->top, VisibleRows(h, *s), Count(*s));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_DESTROY:
      // Items with data are announced to the owner as they go, as on the platform.
      for (int i = 0; i < Count(*s); ++i) SendDeleteItem(h, *s, i);
      // Cleared after the announcements, which read the items by index.
      s->items.clear();
      return 0;
    case WM_PAINT:
      Paint(h, *s);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so the default erase does not run.
      return 1;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
