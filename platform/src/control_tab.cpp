// Tab control: items with text, image and lParam, the current selection, image list, tooltips,
// display-area adjustment; the user's selection sends TCN_SELCHANGING then TCN_SELCHANGE.
#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace {

// Models a tab control as a list of items plus a current index, with tab positions computed from
// the items on demand. Messages from the program go through TabProc and change the list or the
// selection without notifying the parent. Clicks and arrow keys go through TabUserSelect, where
// the parent may refuse the change and is told once it is made. Layout, hit testing and owner
// drawing all use ItemRect, so they agree on where a tab is. A current index of -1 means that no
// tab is selected.
struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM lParam = 0;
  DWORD state = 0;
};

// cur is the selected tab and focus the one with the keyboard focus; TCM_SETCURSEL and
// TabUserSelect set both together. The image list and tooltip window are plain handles that are
// stored and returned, not destroyed here.
struct TabState : ControlState {
  std::vector<TabItem> items;
  int cur = -1;
  int focus = -1;
  HIMAGELIST images = nullptr;
  HWND tooltips = nullptr;
  int minTabWidth = -1;
  SIZE itemSize{0, 0};  // TCM_SETITEMSIZE (fixed-width tabs)
  DWORD exStyle = 0;
  std::string Describe() const override {
    std::string s = "tabs=" + std::to_string(items.size()) + " sel=" + std::to_string(cur);
    // The index is checked before the text is read, so a state with no selection can be described
    // too.
    if (cur >= 0 && cur < static_cast<int>(items.size()))
      s += " \"" + ToUtf8(items[static_cast<size_t>(cur)].text) + "\"";
    return s;
  }
};

int Count(const TabState& s) { return static_cast<int>(s.items.size()); }

// Tab rectangles on one row: 12 pixels of padding plus 6 per character (or the fixed item size).
RECT ItemRect(const Window& w, const TabState& s, int i) {
  // Widths add up from the left edge at 2. A tab with 4 characters and no image is 12 + 24 = 36
  // wide and spans 2..38; a next one with 5 characters and an image is 12 + 30 + 20 = 62 wide and
  // spans 38..100. An index outside the list gives an empty rectangle.
  int x = 2;
  for (int k = 0; k <= i && k < Count(s); ++k) {
    int width = (w.style & TCS_FIXEDWIDTH) && s.itemSize.cx
                    ? s.itemSize.cx
                    : 12 + 6 * static_cast<int>(s.items[static_cast<size_t>(k)].text.size()) +
                          (s.items[static_cast<size_t>(k)].image >= 0 ? 20 : 0);
    // The minimum applies to fixed-width tabs as well. Zero or a negative value, as in the initial
    // -1, means no minimum.
    if (s.minTabWidth > 0) width = std::max(width, s.minTabWidth);
    if (k == i) return RECT{x, 2, x + width, 2 + kTabRowHeight - 2};
    x += width;
  }
  return RECT{0, 0, 0, 0};
}

// Fills the fields that the caller's mask asks for and leaves the rest of the structure untouched.
// The text is copied within cchTextMax, and of the state just the bits in dwStateMask are
// reported.
bool GetItem(const TabState& s, int i, TCITEMW* it) {
  if (!it || i < 0 || i >= Count(s)) return false;
  const TabItem& t = s.items[static_cast<size_t>(i)];
  if (it->mask & TCIF_TEXT) CopyOut(t.text, it->pszText, it->cchTextMax);
  if (it->mask & TCIF_IMAGE) it->iImage = t.image;
  if (it->mask & TCIF_PARAM) it->lParam = t.lParam;
  if (it->mask & TCIF_STATE) it->dwState = t.state & it->dwStateMask;
  return true;
}

void SetItem(TabItem& t, const TCITEMW& it) {
  // LPSTR_TEXTCALLBACKW is a marker and not an address, so it must be ruled out before the string
  // is read. The tab then keeps the text it had.
  if ((it.mask & TCIF_TEXT) && it.pszText && it.pszText != LPSTR_TEXTCALLBACKW) t.text = it.pszText;
  if (it.mask & TCIF_IMAGE) t.image = it.iImage;
  if (it.mask & TCIF_PARAM) t.lParam = it.lParam;
  // Bits outside dwStateMask survive: state 1 with mask 2 and new value 2 becomes 3.
  if (it.mask & TCIF_STATE) t.state = (t.state & ~it.dwStateMask) | (it.dwState & it.dwStateMask);
}

}  // namespace

namespace platform::win {

// The user clicks tab i (or moves to it with the keyboard). False when refused or already current.
bool TabUserSelect(HWND h, int i) {
  // The range test also covers the keyboard callers, which pass cur - 1 or cur + 1 unchecked.
  // Choosing the current tab again returns false before any notification is sent.
  auto* s = ControlOf<TabState>(h);
  auto w = FindWindowObject(h);
  if (!s || !w || !w->enabled() || i < 0 || i >= Count(*s) || i == s->cur) return false;
  NMHDR nm{};
  // A nonzero answer from the parent vetoes the change, and nothing has been altered at that
  // point.
  if (NotifyParent(h, &nm, TCN_SELCHANGING)) return false;
  // The parent may have destroyed the control during the notification, and the state s points to
  // belongs to it, so s must not be touched after that.
  if (!IsWindow(h)) return false;
  // Set before TCN_SELCHANGE goes out, because parents commonly answer it by asking for the
  // current tab and must get the new one.
  s->cur = s->focus = i;
  InvalidateRect(h, nullptr, TRUE);
  NMHDR done{};
  NotifyParent(h, &done, TCN_SELCHANGE);
  return true;
}

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<TabState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<TabState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return Count(*s);
    case TCM_INSERTITEMW: {
      auto* it = reinterpret_cast<const TCITEMW*>(lParam);
      INT_PTR at = static_cast<INT_PTR>(wParam);
      if (!it || at < 0) return -1;
      // An index past the end appends: 99 with three tabs becomes 3. The index really used is
      // returned.
      at = std::min<INT_PTR>(at, Count(*s));
      TabItem t;
      SetItem(t, *it);
      s->items.insert(s->items.begin() + at, t);
      // Keeps the same tab selected when one is put in at or before it: with tab 2 selected, an
      // insert at 1 makes it tab 3.
      if (s->cur >= at) ++s->cur;
      // This holds for an insert at any time when nothing is selected, for example after the
      // selected tab was deleted; tab 0 is then selected, without a notification.
      if (s->cur < 0) s->cur = 0;  // the first tab inserted becomes the selection
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEMW: {
      auto* it = reinterpret_cast<const TCITEMW*>(lParam);
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!it || i < 0 || i >= Count(*s)) return FALSE;
      SetItem(s->items[static_cast<size_t>(i)], *it);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMW:
      return GetItem(*s, static_cast<int>(wParam), reinterpret_cast<TCITEMW*>(lParam)) ? TRUE : FALSE;
    case TCM_DELETEITEM: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (i < 0 || i >= Count(*s)) return FALSE;
      s->items.erase(s->items.begin() + i);
      // Deleting the selected tab leaves no selection; a neighbour does not take over. Deleting an
      // earlier one shifts the index, so 3 becomes 2 after tab 1 is removed.
      if (s->cur == i)
        s->cur = -1;
      else if (s->cur > i)
        --s->cur;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->cur = s->focus = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return s->cur;
    case TCM_SETCURSEL: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      // -1 is returned for a bad index and also when there was no earlier selection, so the two
      // cases look the same to the caller.
      if (i < 0 || i >= Count(*s)) return -1;
      int old = s->cur;
      s->cur = s->focus = static_cast<int>(i);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS:
      // Until a focus has been set, the selected tab counts as the focused one.
      return s->focus < 0 ? s->cur : s->focus;
    case TCM_SETCURFOCUS:
      if (static_cast<INT_PTR>(wParam) >= 0 && static_cast<INT_PTR>(wParam) < Count(*s))
        s->focus = static_cast<int>(wParam);
      return 0;
    case TCM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!rc || i < 0 || i >= Count(*s)) return FALSE;
      *rc = ItemRect(*w, *s, static_cast<int>(i));
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* ht = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!ht) return -1;
      // The whole rectangle of a tab counts as its label, including the room for an image.
      for (int i = 0; i < Count(*s); ++i) {
        RECT r = ItemRect(*w, *s, i);
        if (PtInRect(&r, ht->pt)) {
          ht->flags = TCHT_ONITEMLABEL;
          return i;
        }
      }
      ht->flags = TCHT_NOWHERE;
      return -1;
    }
    case TCM_GETROWCOUNT:
      return Count(*s) ? 1 : 0;
    // The display area: the client area less the row of tabs and a 4-pixel border (2 at the sides).
    case TCM_ADJUSTRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return 0;
      // Nonzero wParam goes from display area to control rectangle, zero the other way, and the
      // two branches undo each other. Left and right move by 4 pixels: 0..200 shrinks to 4..196
      // and grows back to 0..200.
      if (wParam) {
        rc->left -= 4;
        rc->right += 4;
        rc->bottom += 4;
        rc->top -= kTabRowHeight + 2;
      } else {
        rc->left += 4;
        rc->right -= 4;
        rc->bottom -= 4;
        rc->top += kTabRowHeight + 2;
      }
      return 0;
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s->images);
    case TCM_REMOVEIMAGE:
      for (auto& t : s->items) {
        // Later images move down by one when an image goes, so the items must follow: removing
        // image 2 turns 2 into -1 and 5 into 4, while 1 stays.
        if (t.image == static_cast<int>(wParam))
          t.image = -1;
        else if (t.image > static_cast<int>(wParam))
          --t.image;
      }
      return 0;
    case TCM_SETTOOLTIPS:
      s->tooltips = reinterpret_cast<HWND>(wParam);
      return 0;
    case TCM_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(s->tooltips);
    case TCM_SETITEMSIZE: {
      SIZE old = s->itemSize;
      // The width matters to ItemRect just when the tabs have TCS_FIXEDWIDTH and it is not zero;
      // otherwise tabs are sized by their text. The height is stored and returned but does not
      // affect the rectangles.
      s->itemSize = SIZE{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      return MAKELONG(static_cast<WORD>(old.cx), static_cast<WORD>(old.cy));
    }
    case TCM_SETMINTABWIDTH: {
      int old = s->minTabWidth;
      s->minTabWidth = static_cast<int>(lParam);
      return old;
    }
    case TCM_SETPADDING:
      return 0;
    case TCM_SETEXTENDEDSTYLE: {
      DWORD old = s->exStyle;
      // A zero mask means that all bits are replaced. With a nonzero mask, bits outside it keep
      // their old values.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case TCM_GETEXTENDEDSTYLE:
      return s->exStyle;
    case TCM_HIGHLIGHTITEM: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (i < 0 || i >= Count(*s)) return FALSE;
      auto& st = s->items[static_cast<size_t>(i)].state;
      st = LOWORD(lParam) ? (st | TCIS_HIGHLIGHTED) : (st & ~static_cast<DWORD>(TCIS_HIGHLIGHTED));
      return TRUE;
    }
    case TCM_DESELECTALL:
      for (auto& t : s->items) t.state &= ~static_cast<DWORD>(TCIS_BUTTONPRESSED);
      return 0;
    case TCM_SETITEMEXTRA:
      // Items carry an LPARAM only; larger per-item records are not supported.
      if (static_cast<size_t>(wParam) == sizeof(LPARAM)) return TRUE;
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return FALSE;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < Count(*s); ++i) {
        RECT r = ItemRect(*w, *s, i);
        if (PtInRect(&r, pt)) {
          // Focus moves before the selection changes, so the focus messages come ahead of the TCN_
          // notifications.
          if (w->enabled() && !(w->style & TCS_FOCUSNEVER)) SetFocus(h);
          TabUserSelect(h, i);
          NMHDR nm{};
          // NM_CLICK follows a click on a tab even when the selection was refused or did not
          // change. The handle is tested because a selection handler may have closed the window.
          if (IsWindow(h)) NotifyParent(h, &nm, NM_CLICK);
          return 0;
        }
      }
      return 0;
    }
    case WM_KEYDOWN: {
      NMTCKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wParam);
      kd.flags = static_cast<UINT>(HIWORD(lParam));
      // The parent hears of the key before it takes effect and may destroy the control in reply,
      // hence the check before s is used.
      NotifyParent(h, &kd.hdr, TCN_KEYDOWN);
      if (!IsWindow(h)) return 0;
      // The ends do not wrap: left from tab 0 asks for -1 and right from the last tab asks for
      // Count, and TabUserSelect refuses both. With no selection, right asks for tab 0. VK_END on
      // an empty control asks for -1 and is refused as well.
      if (wParam == VK_LEFT || wParam == VK_UP)
        TabUserSelect(h, s->cur - 1);
      else if (wParam == VK_RIGHT || wParam == VK_DOWN)
        TabUserSelect(h, s->cur + 1);
      else if (wParam == VK_HOME)
        TabUserSelect(h, 0);
      else if (wParam == VK_END)
        TabUserSelect(h, Count(*s) - 1);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_PAINT: {
      HDC dc = ControlDC(h);
      if (w->style & TCS_OWNERDRAWFIXED) {
        // The parent runs code for each tab and may destroy the control, so the window is tested
        // again before the next one.
        for (int i = 0; i < Count(*s) && IsWindow(h); ++i) {
          DRAWITEMSTRUCT dis{};
          dis.CtlType = ODT_TAB;
          dis.CtlID = static_cast<UINT>(w->id);
          dis.itemID = static_cast<UINT>(i);
          dis.itemAction = ODA_DRAWENTIRE;
          dis.itemState = i == s->cur ? ODS_SELECTED : 0;
          dis.hwndItem = h;
          dis.hDC = dc;
          dis.rcItem = ItemRect(*w, *s, i);
          // An owner-drawing parent recognises its tab by the item's lParam, which travels here as
          // itemData.
          dis.itemData = static_cast<ULONG_PTR>(s->items[static_cast<size_t>(i)].lParam);
          SendToParent(h, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
        }
      }
      ReleaseControlDC(h, dc);
      ValidateRect(h, nullptr);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
