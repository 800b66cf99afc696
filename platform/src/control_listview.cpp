// List view: columns (mirrored by a SysHeader32 child in report view), items with sub-item texts,
// images, lParam and state; selection, focus and check boxes; sort, find, ensure visible; custom draw
// and owner-drawn rows. Notification orders are documented in controls.h. Every view lays items out
// as report rows (kListViewRowHeight high) below the header.
#include "control_listview.h"

#include <algorithm>
#include <numeric>

#include "control_internal.h"

using namespace platform::win;

namespace platform::win {

// Implements a list view as a vector of items, each with its sub-item texts, state bits and
// lParam, next to a vector of columns copied into a header child window. ListViewProc creates the
// state at WM_NCCREATE, and WM_CREATE adds the header in report view. State changes run through
// ChangeState, which asks the parent first and reports afterwards. Mouse input is mapped by
// HitItem and applied by ListViewUserClick. Parent handlers can destroy the window or alter the
// items, so the window and often the index are tested again after a notification.
std::string ListViewState::Describe() const {
  std::string s = "items=" + std::to_string(items.size()) + " cols=" + std::to_string(columns.size()) + " selected=";
  bool first = true;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].state & LVIS_SELECTED) {
      s += (first ? "" : ",") + std::to_string(i);
      first = false;
    }
  if (first) s += "none";
  if (exStyle & LVS_EX_CHECKBOXES) {
    s += " checked=";
    first = true;
    for (size_t i = 0; i < items.size(); ++i)
      if (((items[i].state & LVIS_STATEIMAGEMASK) >> 12) == 2) {
        s += (first ? "" : ",") + std::to_string(i);
        first = false;
      }
    if (first) s += "none";
  }
  return s;
}

ListViewState* ListViewStateOf(HWND h) { return ControlOf<ListViewState>(h); }

}  // namespace platform::win

namespace {

int Count(const ListViewState& s) { return static_cast<int>(s.items.size()); }
bool Valid(const ListViewState& s, INT_PTR i) { return i >= 0 && i < Count(s); }

// Space the rows must leave at the top. It is 0 outside report view, with LVS_NOCOLUMNHEADER, or
// while no header window exists; rows then start at y = 0.
int HeaderHeight(HWND h, const ListViewState& s) {
  auto w = FindWindowObject(h);
  if (!w || (w->style & LVS_TYPEMASK) != LVS_REPORT || (w->style & LVS_NOCOLUMNHEADER)) return 0;
  return s.header ? kListViewHeaderHeight : 0;
}

int RowsPerPage(HWND h, const ListViewState& s) {
  SIZE c = ClientSize(h);
  // Counts whole rows below the header: a client height of 200 with a header gives (200 - 24) / 17
  // = 10. At least 1 is returned, so paging and scrolling work in a tiny window.
  return std::max(1, (static_cast<int>(c.cy) - HeaderHeight(h, s)) / kListViewRowHeight);
}

int TotalWidth(const ListViewState& s) {
  int x = 0;
  for (auto& c : s.columns) x += c.width;
  return x;
}

// Returns the stored text, or asks the parent for it when the cell was set to LPSTR_TEXTCALLBACKW.
// An unknown item or sub-item gives an empty string. Supplied text is not stored, so each read
// asks again.
std::u16string TextOf(HWND h, ListViewState& s, int i, int sub) {
  if (!Valid(s, i)) return {};
  LvItem& it = s.items[static_cast<size_t>(i)];
  if (sub < 0 || static_cast<size_t>(sub) >= it.texts.size()) return {};
  if (!it.callback[static_cast<size_t>(sub)]) return it.texts[static_cast<size_t>(sub)];
  // The parent supplies the text on demand.
  WCHAR buf[260] = {0};
  NMLVDISPINFOW di{};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = i;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  di.item.cchTextMax = 260;
  di.item.lParam = it.lParam;
  // Runs parent code that may change the items, so the item reference taken above is not used
  // after this call.
  NotifyParent(h, &di.hdr, LVN_GETDISPINFOW);
  if (!di.item.pszText) return {};
  // The parent may fill the buffer or point pszText at its own string, so the text is read through
  // the pointer and not from buf. At most 4096 characters are taken.
  const WCHAR* p = di.item.pszText;
  size_t n = 0;
  while (n < 4096 && p[n]) ++n;
  return std::u16string(p, n);
}

// Grows texts and callback together, since both are indexed by the same sub-item number. It does
// not shrink them: texts beyond n are kept.
void EnsureTexts(LvItem& it, size_t n) {
  if (it.texts.size() < n) {
    it.texts.resize(n);
    it.callback.resize(n, false);
  }
}

void SetText(LvItem& it, int sub, LPCWSTR text) {
  EnsureTexts(it, static_cast<size_t>(sub) + 1);
  // LPSTR_TEXTCALLBACKW is a marker value and no real string, so it is compared here and must not
  // be read as text. A null pointer stores an empty text.
  it.callback[static_cast<size_t>(sub)] = text == LPSTR_TEXTCALLBACKW;
  it.texts[static_cast<size_t>(sub)] = (text && text != LPSTR_TEXTCALLBACKW) ? text : u"";
}

// Sends one NMLISTVIEW and returns the parent's answer. For LVN_ITEMCHANGING a nonzero answer
// refuses the change, and for LVN_DELETEALLITEMS it silences the single delete messages.
LRESULT NotifyItem(HWND h, UINT code, int i, int sub, UINT newState, UINT oldState, UINT changed, LPARAM lp) {
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.iSubItem = sub;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.ptAction = POINT{0, 0};
  nm.lParam = lp;
  return NotifyParent(h, &nm.hdr, code);
}

// One item's state change with LVN_ITEMCHANGING (may refuse) and LVN_ITEMCHANGED.
bool ChangeState(HWND h, ListViewState& s, int i, UINT state, UINT mask) {
  if (!Valid(s, i)) return false;
  UINT old = s.items[static_cast<size_t>(i)].state;
  // Only bits in mask are replaced. An item at 0x1003 with state 0x2000 and mask 0xF000 becomes
  // 0x2003: the check box flips, while selection and focus stay.
  UINT next = (old & ~mask) | (state & mask);
  // Setting what is already set counts as success and sends no notification.
  if (next == old) return true;
  if (NotifyItem(h, LVN_ITEMCHANGING, i, 0, next, old, LVIF_STATE, s.items[static_cast<size_t>(i)].lParam))
    return false;
  // The handler may have closed the window or removed items, so both are tested before the item is
  // written.
  if (!IsWindow(h) || !Valid(s, i)) return false;
  // Stored before LVN_ITEMCHANGED goes out, so a parent that queries the item in its handler finds
  // the new state.
  s.items[static_cast<size_t>(i)].state = next;
  InvalidateRect(h, nullptr, FALSE);
  NotifyItem(h, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE, s.items[static_cast<size_t>(i)].lParam);
  return true;
}

// Sets state on item i (all items for -1). Selecting in a single-selection view, and focusing, take the
// selection or the focus away from the other items first.
bool SetState(HWND h, ListViewState& s, int i, UINT state, UINT mask) {
  auto w = FindWindowObject(h);
  if (!w) return false;
  if (i == -1) {
    bool ok = true;
    // ChangeState stands before ok in the condition, so it runs for each item even after one was
    // refused. The result is true only if all changes succeeded.
    for (int k = 0; k < Count(s) && IsWindow(h); ++k) ok = ChangeState(h, s, k, state, mask) && ok;
    return ok;
  }
  if (!Valid(s, i)) return false;
  // Bits that are set in state but missing from mask have no effect, so both must contain the flag
  // before other items lose it.
  bool selecting = (mask & LVIS_SELECTED) && (state & LVIS_SELECTED);
  bool focusing = (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED);
  for (int k = 0; k < Count(s) && (selecting || focusing); ++k) {
    if (k == i) continue;
    UINT take = 0;
    // Selection is exclusive only with LVS_SINGLESEL; in other views the remaining items stay
    // selected. Focus is taken from the others in either case.
    if (selecting && (w->style & LVS_SINGLESEL)) take |= LVIS_SELECTED;
    if (focusing) take |= LVIS_FOCUSED;
    // Items that hold neither bit are skipped. If the parent refuses the loss for one item, the
    // loop still goes on and item i is changed as well.
    if (take && (s.items[static_cast<size_t>(k)].state & take)) ChangeState(h, s, k, 0, take);
    if (!IsWindow(h)) return false;
  }
  bool ok = ChangeState(h, s, i, state, mask);
  // The mark follows only a selection that was accepted.
  if (ok && selecting) s.selectionMark = i;
  return ok;
}

// Returns 0 for an item without a state image, else its number, where 1 is an empty and 2 a ticked
// check box.
int CheckImage(const LvItem& it) { return static_cast<int>((it.state & LVIS_STATEIMAGEMASK) >> 12); }

// Shared by NM_CLICK, NM_DBLCLK and LVN_ITEMACTIVATE, which use the same structure. The parent's
// answer is ignored.
void NotifyActivate(HWND h, UINT code, int i, int sub, POINT pt) {
  NMITEMACTIVATE nm{};
  nm.iItem = i;
  nm.iSubItem = sub;
  nm.ptAction = pt;
  NotifyParent(h, &nm.hdr, code);
}

RECT RowRect(HWND h, const ListViewState& s, int i) {
  // The first shown row starts right below the header. With a header and top at 3, item 5 starts
  // at 24 + 2 * 17 = 58. Items above the first shown row get positions above that line and are not
  // rejected.
  int y = HeaderHeight(h, s) + (i - s.top) * kListViewRowHeight;
  // The row spans at least the client area, even when the columns together are narrower.
  int width = std::max<int>(TotalWidth(s), ClientSize(h).cx);
  return RECT{0, y, width, y + kListViewRowHeight};
}

// Adds up the widths of the columns before sub. With widths 100 and 50, sub-item 1 spans x from
// 100 to 150. A sub-item without a column gets a rectangle of zero width at the end of the last
// column.
RECT SubItemRect(HWND h, const ListViewState& s, int i, int sub) {
  RECT r = RowRect(h, s, i);
  int x = 0;
  for (int k = 0; k < static_cast<int>(s.columns.size()); ++k) {
    if (k == sub) return RECT{x, r.top, x + s.columns[static_cast<size_t>(k)].width, r.bottom};
    x += s.columns[static_cast<size_t>(k)].width;
  }
  return RECT{x, r.top, x, r.bottom};
}

int HitItem(HWND h, const ListViewState& s, POINT pt, int* sub) {
  int hh = HeaderHeight(h, s);
  // Points on the header belong to no item.
  if (pt.y < hh) return -1;
  // Turns the height below the header into a row: with top at 0, y = 60 gives (60 - 24) / 17 = 2.
  // Positions below the last item fail the test that follows.
  int i = s.top + (pt.y - hh) / kListViewRowHeight;
  if (!Valid(s, i)) return -1;
  if (sub) {
    *sub = 0;
    int x = 0;
    for (int k = 0; k < static_cast<int>(s.columns.size()); ++k) {
      // A point to the right of the last column leaves sub at 0, and the item still counts as hit,
      // since a row reaches across the client area.
      if (pt.x >= x && pt.x < x + s.columns[static_cast<size_t>(k)].width) *sub = k;
      x += s.columns[static_cast<size_t>(k)].width;
    }
  }
  return i;
}

// Moves top as little as needed and leaves repainting to the caller. With 10 rows shown from 0,
// item 12 sets top to 3. An invalid index changes nothing.
void EnsureVisible(HWND h, ListViewState& s, int i) {
  if (!Valid(s, i)) return;
  int rows = RowsPerPage(h, s);
  if (i < s.top)
    s.top = i;
  else if (i >= s.top + rows)
    s.top = i - rows + 1;
}

void SyncHeader(HWND h, ListViewState& s) {
  auto w = FindWindowObject(h);
  if (!w) return;
  bool report = (w->style & LVS_TYPEMASK) == LVS_REPORT;
  // The header is created once, on the first need, and kept when the view later leaves report
  // mode. HeaderHeight then returns 0, so the rows do not reserve space for it.
  if (report && !s.header) {
    // LVS_NOCOLUMNHEADER still creates the window, but hidden, so column messages have a header to
    // work on.
    DWORD hs = WS_CHILD | HDS_HORZ | ((w->style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS) |
               ((w->style & LVS_NOCOLUMNHEADER) ? HDS_HIDDEN : WS_VISIBLE);
    SIZE c = ClientSize(h);
    s.header = CreateWindowExW(0, u"SysHeader32", nullptr, hs, 0, 0, c.cx, kListViewHeaderHeight, h, nullptr,
                               w->instance, nullptr);
    // Columns may have been added before the header existed, for example in another view mode, and
    // are copied to it here.
    for (size_t k = 0; k < s.columns.size(); ++k) {
      HDITEMW hd{};
      hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
      hd.pszText = s.columns[k].text.data();
      hd.cxy = s.columns[k].width;
      hd.fmt = s.columns[k].fmt;
      SendMessageW(s.header, HDM_INSERTITEMW, k, reinterpret_cast<LPARAM>(&hd));
    }
  }
}

// Copies text, width and format of column k to the header after the column has changed. Without a
// header nothing is lost, as SyncHeader copies all columns when it makes one.
void HeaderSetColumn(ListViewState& s, int k) {
  if (!s.header) return;
  HDITEMW hd{};
  hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  hd.pszText = s.columns[static_cast<size_t>(k)].text.data();
  hd.cxy = s.columns[static_cast<size_t>(k)].width;
  hd.fmt = s.columns[static_cast<size_t>(k)].fmt;
  SendMessageW(s.header, HDM_SETITEMW, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hd));
}

int Find(HWND h, ListViewState& s, INT_PTR start, const LVFINDINFOW& fi) {
  int n = Count(s);
  if (!n) return -1;
  int first = start < 0 ? 0 : static_cast<int>(start) + 1;
  // Without LVFI_WRAP the search ends at the last item. With 5 items and start 1 it tests 2, 3, 4;
  // with the flag it goes on to 0 and 1. A start at or past the end leaves nothing to test unless
  // it wraps.
  int span = (fi.flags & LVFI_WRAP) ? n : n - std::min(first, n);
  std::u16string q = FromPtr(fi.psz);
  for (int k = 0; k < span; ++k) {
    int i = (first + k) % n;
    const LvItem& it = s.items[static_cast<size_t>(i)];
    // A search by lParam takes precedence: the text flags are then not looked at.
    if (fi.flags & LVFI_PARAM) {
      if (it.lParam == fi.lParam) return i;
      continue;
    }
    if (fi.flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) {
      std::u16string t = TextOf(h, s, i, 0);
      // Both flags mean a match at the beginning of the text, ignoring case. Without them the
      // whole text must match. Only the text of column 0 is compared.
      bool partial = (fi.flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) != 0;
      if (partial ? StartsWithNoCase(t, q) : EqualNoCase(t, q)) return i;
    }
  }
  return -1;
}

// Removes one item and keeps the mark and the scroll position consistent. With notify false the
// item goes without LVN_DELETEITEM, as LVM_DELETEALLITEMS uses it when the parent asked for quiet.
void DeleteItem(HWND h, ListViewState& s, int i, bool notify) {
  if (notify) NotifyItem(h, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].lParam);
  // The notification was sent with the item still present, and its handler may have removed items
  // or the window itself.
  if (!IsWindow(h) || !Valid(s, i)) return;
  s.items.erase(s.items.begin() + i);
  // Deleting the marked item clears the mark; deleting one above it shifts the mark down by one,
  // from 4 to 3 when item 1 goes.
  if (s.selectionMark == i)
    s.selectionMark = -1;
  else if (s.selectionMark > i)
    --s.selectionMark;
  if (s.top > 0 && s.top >= Count(s)) s.top = std::max(0, Count(s) - 1);
  InvalidateRect(h, nullptr, TRUE);
}

// Painting: owner-drawn rows, or the custom-draw conversation with the parent.
void Paint(HWND h, ListViewState& s) {
  auto w = FindWindowObject(h);
  if (!w) return;
  HDC dc = ControlDC(h);
  int rows = RowsPerPage(h, s);
  // One past the last row to draw, taken before any parent code runs.
  int last = std::min(Count(s), s.top + rows);
  bool report = (w->style & LVS_TYPEMASK) == LVS_REPORT;
  // Owner drawing applies to report view alone. The same style in another view takes the
  // custom-draw path below.
  if ((w->style & LVS_OWNERDRAWFIXED) && report) {
    for (int i = s.top; i < last && IsWindow(h); ++i) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTVIEW;
      dis.CtlID = static_cast<UINT>(w->id);
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      UINT st = s.items[static_cast<size_t>(i)].state;
      dis.itemState =
          ((st & LVIS_SELECTED) ? ODS_SELECTED : 0) | ((st & LVIS_FOCUSED) && GetFocus() == h ? ODS_FOCUS : 0);
      dis.hwndItem = h;
      dis.hDC = dc;
      dis.rcItem = RowRect(h, s, i);
      dis.itemData = static_cast<ULONG_PTR>(s.items[static_cast<size_t>(i)].lParam);
      SendToParent(h, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
    }
  } else {
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    GetClientRect(h, &cd.nmcd.rc);
    // The answer to this first stage decides what follows: without CDRF_NOTIFYITEMDRAW no row is
    // offered to the parent, and without CDRF_NOTIFYPOSTPAINT there is no closing message.
    LRESULT pre = NotifyParent(h, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    if ((pre & CDRF_NOTIFYITEMDRAW) && IsWindow(h)) {
      for (int i = s.top; i < last && IsWindow(h) && Valid(s, i); ++i) {
        NMLVCUSTOMDRAW it{};
        it.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        it.nmcd.hdc = dc;
        it.nmcd.rc = RowRect(h, s, i);
        it.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
        UINT st = s.items[static_cast<size_t>(i)].state;
        it.nmcd.uItemState = ((st & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((st & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
        it.nmcd.lItemlParam = s.items[static_cast<size_t>(i)].lParam;
        // The view's colours are offered as a starting point, and the parent may replace them in
        // the structure.
        it.clrText = s.textColor;
        it.clrTextBk = s.textBkColor;
        LRESULT r = NotifyParent(h, &it.nmcd.hdr, NM_CUSTOMDRAW);
        if ((r & CDRF_NOTIFYSUBITEMDRAW) && report) {
          for (int sub = 0; sub < static_cast<int>(s.columns.size()) && IsWindow(h); ++sub) {
            // Copied from the row's structure after the parent has answered, so colours it set for
            // the row are the starting point of each sub-item and one cell's change does not carry
            // over to the next.
            NMLVCUSTOMDRAW si = it;
            si.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
            si.iSubItem = sub;
            si.nmcd.rc = SubItemRect(h, s, i, sub);
            NotifyParent(h, &si.nmcd.hdr, NM_CUSTOMDRAW);
          }
        }
        if ((r & CDRF_NOTIFYPOSTPAINT) && IsWindow(h)) {
          NMLVCUSTOMDRAW post = it;
          post.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
          NotifyParent(h, &post.nmcd.hdr, NM_CUSTOMDRAW);
        }
      }
    }
    if ((pre & CDRF_NOTIFYPOSTPAINT) && IsWindow(h)) {
      NMLVCUSTOMDRAW post{};
      post.nmcd.dwDrawStage = CDDS_POSTPAINT;
      post.nmcd.hdc = dc;
      GetClientRect(h, &post.nmcd.rc);
      NotifyParent(h, &post.nmcd.hdr, NM_CUSTOMDRAW);
    }
  }
  ReleaseControlDC(h, dc);
  // Marks the area as painted whichever path ran, so WM_PAINT does not keep coming back.
  ValidateRect(h, nullptr);
}

}  // namespace

namespace platform::win {

// A user's click on item i (sub-item sub); onCheckBox: on the state image of a check-box view.
void ListViewUserClick(HWND h, int i, int sub, bool onCheckBox, bool doubleClick) {
  // Does by index what a mouse click does. ListViewProc calls it with the result of its hit test,
  // and i is -1 for a click that met no item.
  auto* s = ListViewStateOf(h);
  auto w = FindWindowObject(h);
  if (!s || !w || !w->enabled()) return;
  SetFocus(h);
  RECT r = Valid(*s, i) ? SubItemRect(h, *s, i, sub) : RECT{0, 0, 0, 0};
  // The point sent to the parent is made up from the cell, 2 pixels inside its corner, and does
  // not come from the mouse. Without an item it is 2, 2.
  POINT pt{r.left + 2, r.top + 2};
  if (Valid(*s, i)) {
    // A click on the check box only toggles the tick and leaves selection and focus as they are.
    // Image 2 becomes 1, and anything else becomes 2.
    if (onCheckBox && (s->exStyle & LVS_EX_CHECKBOXES)) {
      int img = CheckImage(s->items[static_cast<size_t>(i)]);
      ChangeState(h, *s, i, INDEXTOSTATEIMAGEMASK(img == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
    } else {
      // Others lose selection and focus first (in index order), then the item gains both.
      for (int k = 0; k < Count(*s) && IsWindow(h); ++k) {
        if (k == i) continue;
        if (s->items[static_cast<size_t>(k)].state & (LVIS_SELECTED | LVIS_FOCUSED))
          ChangeState(h, *s, k, 0, LVIS_SELECTED | LVIS_FOCUSED);
      }
      if (IsWindow(h)) ChangeState(h, *s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      s->selectionMark = i;
    }
  }
  if (!IsWindow(h)) return;
  // Sent after the state changes and also for a click on empty space, where the item index is -1.
  NotifyActivate(h, NM_CLICK, i, sub, pt);
  if (doubleClick && IsWindow(h)) {
    // The order is click, double click, activate. The last needs a valid item, which is tested
    // again because the handlers before it may have deleted it.
    NotifyActivate(h, NM_DBLCLK, i, sub, pt);
    if (IsWindow(h) && Valid(*s, i)) NotifyActivate(h, LVN_ITEMACTIVATE, i, sub, pt);
  }
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    // Created before WM_CREATE, whose handler already needs it to build the header.
    w->control = std::make_unique<ListViewState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<ListViewState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      SyncHeader(h, *s);
      if ((w->style & LVS_OWNERDRAWFIXED) && (w->style & LVS_TYPEMASK) == LVS_REPORT) {
        MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(w->id), 0, 0, kListViewRowHeight, 0};
        // The parent is asked, but its answer is not read back: rows keep the fixed
        // kListViewRowHeight.
        SendToParent(h, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mis));
      }
      return 0;
    case WM_STYLECHANGED:
      // A switch into report view may need a header that does not exist yet.
      if (wParam == static_cast<WPARAM>(GWL_STYLE)) SyncHeader(h, *s);
      return 0;
    case WM_SIZE:
      if (s->header) MoveWindow(s->header, 0, 0, LOWORD(lParam), kListViewHeaderHeight, FALSE);
      return 0;
    case LVM_GETITEMCOUNT:
      return Count(*s);
    case LVM_INSERTITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      // New items are inserted whole: a sub-item index other than 0 is refused, and sub-item texts
      // are set afterwards with LVM_SETITEMTEXTW or LVM_SETITEMW.
      if (!it || it->iItem < 0 || it->iSubItem != 0) return -1;
      if (w->style & LVS_OWNERDATA) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return -1;
      }
      LvItem item;
      // Gives the item one text slot per column and at least one, so texts[0] exists for the
      // sorted insertion below even in a view without columns.
      EnsureTexts(item, std::max<size_t>(1, s->columns.size()));
      if (it->mask & LVIF_TEXT) SetText(item, 0, it->pszText);
      if (it->mask & LVIF_IMAGE) item.image = it->iImage;
      if (it->mask & LVIF_PARAM) item.lParam = it->lParam;
      if (it->mask & LVIF_INDENT) item.indent = it->iIndent;
      if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
      // In a check-box view an item starts unchecked unless the caller supplied a state image.
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK))
        item.state |= INDEXTOSTATEIMAGEMASK(1);
      // An index beyond the end appends: asking for 1000 in a view of 3 items gives 3.
      int at = std::min(it->iItem, Count(*s));
      // The sort styles override the requested index. Equal texts are passed over, so a new item
      // lands behind them; adding "b" to a, b, c in ascending order gives index 2.
      if (w->style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        bool desc = (w->style & LVS_SORTDESCENDING) != 0;
        at = 0;
        while (at < Count(*s)) {
          int c = CompareNoCase(s->items[static_cast<size_t>(at)].texts[0], item.texts[0]);
          if (desc ? c < 0 : c > 0) break;
          ++at;
        }
      }
      s->items.insert(s->items.begin() + at, item);
      // The mark stays on its item when one is inserted before it. A mark of -1 is below each
      // index and is not moved.
      if (s->selectionMark >= at) ++s->selectionMark;
      InvalidateRect(h, nullptr, TRUE);
      NotifyItem(h, LVN_INSERTITEM, at, 0, 0, 0, 0, item.lParam);
      return at;
    }
    case LVM_DELETEITEM:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return FALSE;
      DeleteItem(h, *s, static_cast<int>(wParam), true);
      return TRUE;
    case LVM_DELETEALLITEMS: {
      if (!Count(*s)) return TRUE;
      // A nonzero answer means the parent wants no LVN_DELETEITEM for the single items.
      bool quiet = NotifyItem(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0) != 0;
      while (IsWindow(h) && Count(*s)) DeleteItem(h, *s, 0, !quiet);
      if (IsWindow(h)) {
        s->top = 0;
        s->selectionMark = -1;
      }
      return TRUE;
    }
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      if (!it || !Valid(*s, it->iItem)) return FALSE;
      LvItem& item = s->items[static_cast<size_t>(it->iItem)];
      if (it->mask & LVIF_TEXT) CopyOut(TextOf(h, *s, it->iItem, it->iSubItem), it->pszText, it->cchTextMax);
      // Image, lParam, state and indent belong to the item as a whole. For a sub-item only the
      // text is real, and an asked image is answered with -1.
      if (it->iSubItem == 0) {
        if (it->mask & LVIF_IMAGE) it->iImage = item.image;
        if (it->mask & LVIF_PARAM) it->lParam = item.lParam;
        if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
        if (it->mask & LVIF_INDENT) it->iIndent = item.indent;
      } else if (it->mask & LVIF_IMAGE) {
        it->iImage = -1;
      }
      return TRUE;
    }
    case LVM_SETITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it || !Valid(*s, it->iItem) || it->iSubItem < 0) return FALSE;
      LvItem& item = s->items[static_cast<size_t>(it->iItem)];
      // Sub-items take only a text, and the change is made without asking or telling the parent.
      if (it->iSubItem > 0) {
        if (it->mask & LVIF_TEXT) SetText(item, it->iSubItem, it->pszText);
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
      }
      UINT changed = it->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
      if (changed) {
        // All non-state fields are covered by one question. A refusal ends the call, so a state
        // change in the same request is not made either.
        if (NotifyItem(h, LVN_ITEMCHANGING, it->iItem, 0, 0, 0, changed, item.lParam)) return FALSE;
        if (!IsWindow(h) || !Valid(*s, it->iItem)) return FALSE;
        // Looked up again, because the handler may have inserted or deleted items and so moved the
        // vector's storage.
        LvItem& again = s->items[static_cast<size_t>(it->iItem)];
        if (it->mask & LVIF_TEXT) SetText(again, 0, it->pszText);
        if (it->mask & LVIF_IMAGE) again.image = it->iImage;
        if (it->mask & LVIF_PARAM) again.lParam = it->lParam;
        if (it->mask & LVIF_INDENT) again.indent = it->iIndent;
        InvalidateRect(h, nullptr, FALSE);
        NotifyItem(h, LVN_ITEMCHANGED, it->iItem, 0, 0, 0, changed, again.lParam);
      }
      // State goes separately through SetState, which has its own notifications and its rules for
      // single selection and focus.
      if ((it->mask & LVIF_STATE) && IsWindow(h))
        return SetState(h, *s, it->iItem, it->state, it->stateMask) ? TRUE : FALSE;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      if (!it || !Valid(*s, static_cast<INT_PTR>(wParam))) return 0;
      return CopyOut(TextOf(h, *s, static_cast<int>(wParam), it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it || !Valid(*s, static_cast<INT_PTR>(wParam)) || it->iSubItem < 0) return FALSE;
      LVITEMW set{};
      set.mask = LVIF_TEXT;
      set.iItem = static_cast<int>(wParam);
      set.iSubItem = it->iSubItem;
      set.pszText = it->pszText;
      // Forwarded as LVM_SETITEMW, so that a text set either way follows the same checks and
      // notifications.
      return SendMessageW(h, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set));
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      INT_PTR i = static_cast<INT_PTR>(wParam);
      // Index -1 is let through and makes SetState work on all items.
      if (i != -1 && !Valid(*s, i)) return FALSE;
      return SetState(h, *s, static_cast<int>(i), it->state, it->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return 0;
      return s->items[wParam].state & static_cast<UINT>(lParam);
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s->items.begin(), s->items.end(),
                           [](const LvItem& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
      INT_PTR start = static_cast<INT_PTR>(wParam);
      UINT flags = LOWORD(lParam);
      UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
      // An item matches when it has each of the requested states. With none requested each item
      // matches, which makes the message a plain step to the neighbour.
      auto match = [&](int i) {
        UINT st = s->items[static_cast<size_t>(i)].state;
        return ((want & LVNI_SELECTED) == 0 || (st & LVIS_SELECTED)) &&
               ((want & LVNI_FOCUSED) == 0 || (st & LVIS_FOCUSED)) && ((want & LVNI_CUT) == 0 || (st & LVIS_CUT)) &&
               ((want & LVNI_DROPHILITED) == 0 || (st & LVIS_DROPHILITED));
      };
      // The start item itself is not tested in either direction. From 2 the search runs 1, 0 with
      // LVNI_ABOVE and 3, 4 and so on without it; a start of -1 begins at item 0.
      if (flags & LVNI_ABOVE) {
        for (int i = static_cast<int>(start) - 1; i >= 0; --i)
          if (match(i)) return i;
        return -1;
      }
      for (int i = start < 0 ? 0 : static_cast<int>(start) + 1; i < Count(*s); ++i)
        if (match(i)) return i;
      return -1;
    }
    case LVM_GETSELECTIONMARK:
      return s->selectionMark;
    case LVM_SETSELECTIONMARK: {
      int old = s->selectionMark;
      s->selectionMark = static_cast<int>(lParam);
      return old;
    }
    case LVM_INSERTCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      INT_PTR at = static_cast<INT_PTR>(wParam);
      if (!c || at < 0) return -1;
      // A position past the end appends the column, and the index returned is the one really used.
      at = std::min<INT_PTR>(at, static_cast<INT_PTR>(s->columns.size()));
      LvColumn col;
      if (c->mask & LVCF_TEXT) col.text = FromPtr(c->pszText);
      if (c->mask & LVCF_WIDTH) col.width = c->cx;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : static_cast<int>(at);
      if (c->mask & LVCF_IMAGE) col.image = c->iImage;
      if (c->mask & LVCF_MINWIDTH) col.minWidth = c->cxMin;
      s->columns.insert(s->columns.begin() + at, col);
      // Sub-item texts follow their column; the first column's text is the item's own.
      if (at > 0 || s->columns.size() == 1) {
        for (auto& it : s->items) {
          EnsureTexts(it, 1);
          // Only items with texts up to this place get an empty slot, at the same place in both
          // vectors. For a shorter item the missing text reads as empty anyway, so nothing has to
          // move.
          if (at > 0 && static_cast<size_t>(at) <= it.texts.size()) {
            it.texts.insert(it.texts.begin() + at, u"");
            it.callback.insert(it.callback.begin() + at, false);
          }
        }
      }
      // Keeps the header in step, at the same index. Without one, SyncHeader copies the column
      // later.
      if (s->header) {
        HDITEMW hd{};
        hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        hd.pszText = s->columns[static_cast<size_t>(at)].text.data();
        hd.cxy = col.width;
        hd.fmt = col.fmt;
        SendMessageW(s->header, HDM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hd));
      }
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      INT_PTR k = static_cast<INT_PTR>(wParam);
      if (k < 0 || k >= static_cast<INT_PTR>(s->columns.size())) return FALSE;
      s->columns.erase(s->columns.begin() + k);
      // Texts move up with the columns, but deleting column 0 leaves them alone, since the first
      // text is the item's own.
      if (k > 0) {
        for (auto& it : s->items) {
          // Items that never got a text for this column have nothing to remove.
          if (static_cast<size_t>(k) < it.texts.size()) {
            it.texts.erase(it.texts.begin() + k);
            it.callback.erase(it.callback.begin() + k);
          }
        }
      }
      if (s->header) SendMessageW(s->header, HDM_DELETEITEM, static_cast<WPARAM>(k), 0);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
      INT_PTR k = static_cast<INT_PTR>(wParam);
      if (!c || k < 0 || k >= static_cast<INT_PTR>(s->columns.size())) return FALSE;
      const LvColumn& col = s->columns[static_cast<size_t>(k)];
      if (c->mask & LVCF_TEXT) CopyOut(col.text, c->pszText, c->cchTextMax);
      if (c->mask & LVCF_WIDTH) c->cx = col.width;
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
      if (c->mask & LVCF_IMAGE) c->iImage = col.image;
      if (c->mask & LVCF_ORDER) c->iOrder = static_cast<int>(k);
      if (c->mask & LVCF_MINWIDTH) c->cxMin = col.minWidth;
      return TRUE;
    }
    case LVM_SETCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      INT_PTR k = static_cast<INT_PTR>(wParam);
      if (!c || k < 0 || k >= static_cast<INT_PTR>(s->columns.size())) return FALSE;
      LvColumn& col = s->columns[static_cast<size_t>(k)];
      if (c->mask & LVCF_TEXT) col.text = FromPtr(c->pszText);
      if (c->mask & LVCF_WIDTH) col.width = c->cx;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_SUBITEM) col.subItem = c->iSubItem;
      if (c->mask & LVCF_IMAGE) col.image = c->iImage;
      if (c->mask & LVCF_MINWIDTH) col.minWidth = c->cxMin;
      // The header shows its own copy of text, width and format, so it has to be told of the
      // change.
      HeaderSetColumn(*s, static_cast<int>(k));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      if (static_cast<size_t>(wParam) >= s->columns.size()) return 0;
      return s->columns[wParam].width;
    case LVM_SETCOLUMNWIDTH: {
      INT_PTR k = static_cast<INT_PTR>(wParam);
      if (k < 0 || k >= static_cast<INT_PTR>(s->columns.size())) return FALSE;
      // The width is a signed 16-bit value in the low word. Without the sign extension the special
      // values, which are negative, would look like very wide columns.
      int cx = static_cast<SHORT>(LOWORD(lParam));
      // Automatic widths from the fixed character width (6 pixels) plus 12 of padding.
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        size_t longest = cx == LVSCW_AUTOSIZE_USEHEADER ? s->columns[static_cast<size_t>(k)].text.size() : 0;
        for (int i = 0; i < Count(*s); ++i) longest = std::max(longest, TextOf(h, *s, i, static_cast<int>(k)).size());
        // A longest text of 10 characters gives 12 + 60 = 72 pixels. With LVSCW_AUTOSIZE_USEHEADER
        // the column title counts as a candidate too.
        cx = 12 + 6 * static_cast<int>(longest);
        if (LOWORD(lParam) == static_cast<WORD>(LVSCW_AUTOSIZE_USEHEADER) &&
            k + 1 == static_cast<INT_PTR>(s->columns.size())) {
          // The last column is stretched over the client width the other columns leave free. With
          // 300 pixels and 200 taken by the others, a computed 72 becomes 100.
          int rest = ClientSize(h).cx - (TotalWidth(*s) - s->columns[static_cast<size_t>(k)].width);
          cx = std::max(cx, rest);
        }
      }
      // A negative width is stored as 0, so the sums over column widths never run backwards.
      s->columns[static_cast<size_t>(k)].width = std::max(0, cx);
      HeaderSetColumn(*s, static_cast<int>(k));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETCOLUMNORDERARRAY:
      // The display order is kept by the header alone, so without a header it cannot be set.
      return s->header ? SendMessageW(s->header, HDM_SETORDERARRAY, wParam, lParam) : FALSE;
    case LVM_GETCOLUMNORDERARRAY: {
      if (s->header) return SendMessageW(s->header, HDM_GETORDERARRAY, wParam, lParam);
      int* out = reinterpret_cast<int*>(lParam);
      // Without a header the order is simply 0, 1, 2 and so on, given only when the caller's count
      // equals the number of columns.
      if (!out || wParam != s->columns.size()) return FALSE;
      std::iota(out, out + wParam, 0);
      return TRUE;
    }
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(s->header);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->exStyle;
      // A mask of 0 means that all bits are replaced. Otherwise only the bits in the mask change
      // and the rest of the extended style is kept.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Turning check boxes on gives each item without a state image the unchecked one. Turning
      // them off strips the images, so old ticks do not return when the style is set again.
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& it : s->items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      if (!(s->exStyle & LVS_EX_CHECKBOXES) && (old & LVS_EX_CHECKBOXES))
        for (auto& it : s->items) it.state &= ~static_cast<UINT>(LVIS_STATEIMAGEMASK);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->exStyle;
    case LVM_SETIMAGELIST: {
      // The value indexes the image list array, so larger numbers are refused. The list that was
      // set before is handed back to the caller.
      if (wParam > LVSIL_STATE) return 0;
      HIMAGELIST old = s->images[wParam];
      s->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      if (wParam > LVSIL_STATE) return 0;
      return reinterpret_cast<LRESULT>(s->images[wParam]);
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
      auto cmp = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!cmp) return FALSE;
      // Sorts a list of positions, not the items, and leaves s->items untouched until the end. A
      // comparator that asks the view for item texts therefore sees the old order throughout.
      std::vector<int> order(s->items.size());
      std::iota(order.begin(), order.end(), 0);
      std::vector<LvItem> items = s->items;  // the comparator may read items by index meanwhile
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // LVM_SORTITEMS gives the comparator the lParams of both items; the EX form gives their
        // indices before the sort.
        LPARAM x = msg == LVM_SORTITEMS ? items[static_cast<size_t>(a)].lParam : a;
        LPARAM y = msg == LVM_SORTITEMS ? items[static_cast<size_t>(b)].lParam : b;
        return cmp(x, y, static_cast<LPARAM>(wParam)) < 0;
      });
      // The result is dropped if the comparator closed the window or changed the number of items,
      // since the positions would no longer fit.
      if (!IsWindow(h) || s->items.size() != items.size()) return FALSE;
      std::vector<LvItem> sorted;
      sorted.reserve(items.size());
      // Whole items are moved, so selection, focus and check marks travel with their rows.
      for (int k : order) sorted.push_back(items[static_cast<size_t>(k)]);
      s->items = std::move(sorted);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_FINDITEMW: {
      auto* fi = reinterpret_cast<const LVFINDINFOW*>(lParam);
      if (!fi) return -1;
      return Find(h, *s, static_cast<INT_PTR>(wParam), *fi);
    }
    case LVM_ENSUREVISIBLE:
      if (!Valid(*s, static_cast<INT_PTR>(wParam))) return FALSE;
      EnsureVisible(h, *s, static_cast<int>(wParam));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETTOPINDEX:
      return s->top;
    case LVM_GETCOUNTPERPAGE:
      return RowsPerPage(h, *s);
    case LVM_SCROLL: {
      // The distance comes in pixels and is cut to whole rows: 50 / 17 moves by 2, and less than
      // 17 does not move at all.
      int rows = static_cast<int>(lParam) / kListViewRowHeight;
      // Stops at the first item and where the last page is full. With 30 items and 10 rows the
      // largest top is 20.
      s->top = std::clamp(s->top + rows, 0, std::max(0, Count(*s) - RowsPerPage(h, *s)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc || !Valid(*s, static_cast<INT_PTR>(wParam))) return FALSE;
      // The caller passes the wanted part in the left field of the same rectangle that receives
      // the answer, so it is read before anything is written.
      int code = rc->left;
      int i = static_cast<int>(wParam);
      RECT row = RowRect(h, *s, i);
      RECT first = SubItemRect(h, *s, i, 0);
      bool icons = s->images[LVSIL_SMALL] != nullptr;
      // Column 0 is split from the left into 16 pixels for the check box, 16 for the small icon,
      // and the label. With both present the icon spans 16 to 32 and the label starts at 32.
      int stateW = (s->exStyle & LVS_EX_CHECKBOXES) ? 16 : 0;
      switch (code) {
        case LVIR_BOUNDS:
          *rc = row;
          break;
        case LVIR_ICON:
          *rc = RECT{first.left + stateW, row.top, first.left + stateW + (icons ? 16 : 0), row.bottom};
          break;
        case LVIR_LABEL:
          *rc = RECT{first.left + stateW + (icons ? 16 : 0), row.top, first.right, row.bottom};
          break;
        case LVIR_SELECTBOUNDS:
          *rc = RECT{first.left + stateW, row.top, (s->exStyle & LVS_EX_FULLROWSELECT) ? row.right : first.right,
                     row.bottom};
          break;
        default:
          return FALSE;
      }
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc || !Valid(*s, static_cast<INT_PTR>(wParam)) || rc->top < 0 ||
          rc->top >= static_cast<LONG>(std::max<size_t>(1, s->columns.size())))
        return FALSE;
      // Kept apart because the answer overwrites the field it was read from. The bounds of
      // sub-item 0 are the whole row; other requests get just the cell.
      int sub = rc->top;
      *rc = sub == 0 && rc->left == LVIR_BOUNDS ? RowRect(h, *s, static_cast<int>(wParam))
                                                : SubItemRect(h, *s, static_cast<int>(wParam), sub);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!ht) return -1;
      int sub = 0;
      int i = HitItem(h, *s, ht->pt, &sub);
      ht->iItem = i;
      ht->iSubItem = msg == LVM_SUBITEMHITTEST ? sub : 0;
      if (i < 0) {
        ht->flags = LVHT_NOWHERE;
        return -1;
      }
      // The first 16 pixels count as the check box, the same width that LVM_GETITEMRECT leaves for
      // it.
      bool onState = (s->exStyle & LVS_EX_CHECKBOXES) && ht->pt.x < 16;
      ht->flags = onState ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
      return i;
    }
    case LVM_GETITEMPOSITION: {
      auto* pt = reinterpret_cast<POINT*>(lParam);
      if (!pt || !Valid(*s, static_cast<INT_PTR>(wParam))) return FALSE;
      RECT r = RowRect(h, *s, static_cast<int>(wParam));
      *pt = POINT{r.left, r.top};
      return TRUE;
    }
    case LVM_GETORIGIN:
      // Gives the scroll position in pixels: with top at 3 it is 0, 51.
      if (lParam) *reinterpret_cast<POINT*>(lParam) = POINT{0, s->top * kListViewRowHeight};
      return TRUE;
    case LVM_GETVIEWRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return FALSE;
      *rc = RECT{0, 0, TotalWidth(*s), Count(*s) * kListViewRowHeight};
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHW:
      // Uses the same fixed 6 pixels per character as the automatic column width, without its
      // padding, so 4 characters give 24.
      return lParam ? 6 * static_cast<LRESULT>(FromPtr(reinterpret_cast<LPCWSTR>(lParam)).size()) : 0;
    case LVM_GETITEMSPACING:
      return wParam ? MAKELONG(kListViewRowHeight + 60, kListViewRowHeight) : MAKELONG(75, 75);
    case LVM_SETBKCOLOR:
      s->bkColor = static_cast<COLORREF>(lParam);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETBKCOLOR:
      return s->bkColor;
    case LVM_SETTEXTCOLOR:
      s->textColor = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return s->textColor;
    case LVM_SETTEXTBKCOLOR:
      s->textBkColor = static_cast<COLORREF>(lParam);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return s->textBkColor;
    case LVM_SETCALLBACKMASK:
      s->callbackMask = static_cast<UINT>(wParam);
      return TRUE;
    case LVM_GETCALLBACKMASK:
      return s->callbackMask;
    case LVM_SETHOTITEM: {
      int old = s->hot;
      s->hot = static_cast<int>(wParam);
      return old;
    }
    case LVM_GETHOTITEM:
      return s->hot;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_SETITEMCOUNT:
      if (w->style & LVS_OWNERDATA) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
      }
      // Only makes room, with a cap on the amount, and adds no items; the count stays as it was.
      s->items.reserve(std::min<size_t>(wParam, 100000));
      return TRUE;
    case LVM_GETEDITCONTROL:
      return 0;
    case LVM_EDITLABELW:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return 0;
    case LVM_SETVIEW: {
      // The view numbers up to LV_VIEW_LIST equal the matching LVS_* type bits, so the value can
      // go straight into the style. A larger one would spill into other style bits.
      if (wParam > LV_VIEW_LIST) return -1;
      SetWindowLongPtrW(
          h, GWL_STYLE,
          static_cast<LONG_PTR>((w->style & ~static_cast<DWORD>(LVS_TYPEMASK)) | static_cast<DWORD>(wParam)));
      return 1;
    }
    case LVM_GETVIEW:
      return w->style & LVS_TYPEMASK;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      // A click on a column title is passed on as LVN_COLUMNCLICK, with the column in iSubItem and
      // -1 as the item. Other notifications of the header are not passed on.
      if (nm && nm->hwndFrom == s->header && nm->code == HDN_ITEMCLICKW) {
        if (w->style & LVS_NOSORTHEADER) return 0;
        auto* hn = reinterpret_cast<NMHEADERW*>(lParam);
        NotifyItem(h, LVN_COLUMNCLICK, -1, hn->iItem, 0, 0, 0, 0);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int sub = 0;
      int i = HitItem(h, *s, pt, &sub);
      // Uses the same 16 pixel limit as the hit test message. When no item was hit,
      // ListViewUserClick does not look at the flag.
      bool onCheck = (s->exStyle & LVS_EX_CHECKBOXES) && pt.x < 16;
      ListViewUserClick(h, i, sub, onCheck, msg == WM_LBUTTONDBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = static_cast<WORD>(wParam);
      kd.flags = 0;
      // The parent hears of each key first, even in an empty view. Its handler may close the
      // window or remove items, so both are tested before moving.
      NotifyParent(h, &kd.hdr, LVN_KEYDOWN);
      if (!IsWindow(h) || !Count(*s)) return 0;
      // The focused item is found by its state bit, as no separate index is kept; -1 means that
      // none has the focus.
      int focus = -1;
      for (int i = 0; i < Count(*s); ++i)
        if (s->items[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
      int to = focus;
      switch (wParam) {
        case VK_UP:
          to = focus < 0 ? 0 : focus - 1;
          break;
        case VK_DOWN:
          to = focus + 1;
          break;
        case VK_HOME:
          to = 0;
          break;
        case VK_END:
          to = Count(*s) - 1;
          break;
        case VK_PRIOR:
          // One row of the old page stays in view. From item 12 with 10 rows, page up goes to 3
          // and page down to 21, limited to the valid items below.
          to = focus - RowsPerPage(h, *s) + 1;
          break;
        case VK_NEXT:
          to = focus + RowsPerPage(h, *s) - 1;
          break;
        case VK_SPACE:
          if ((s->exStyle & LVS_EX_CHECKBOXES) && Valid(*s, focus)) {
            int img = CheckImage(s->items[static_cast<size_t>(focus)]);
            // Toggles the tick of the focused item through ChangeState, so the parent can refuse
            // it as with a click.
            ChangeState(h, *s, focus, INDEXTOSTATEIMAGEMASK(img == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
          }
          return 0;
        case VK_RETURN:
          if (Valid(*s, focus)) NotifyActivate(h, LVN_ITEMACTIVATE, focus, 0, POINT{0, 0});
          return 0;
        default:
          return 0;
      }
      to = std::clamp(to, 0, Count(*s) - 1);
      // At either end of the list the key has no effect beyond LVN_KEYDOWN.
      if (to == focus) return 0;
      for (int k = 0; k < Count(*s) && IsWindow(h); ++k)
        if (k != to && (s->items[static_cast<size_t>(k)].state & (LVIS_SELECTED | LVIS_FOCUSED)))
          ChangeState(h, *s, k, 0, LVIS_SELECTED | LVIS_FOCUSED);
      // As with a click, the other items lose selection and focus first, so the parent sees the
      // losses before the gain.
      if (IsWindow(h)) ChangeState(h, *s, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      if (IsWindow(h)) {
        s->selectionMark = to;
        EnsureVisible(h, *s, to);
      }
      return 0;
    }
    case WM_SETFOCUS: {
      NMHDR nm{};
      NotifyParent(h, &nm, NM_SETFOCUS);
      // Owner-drawn rows show the focus only while the view has it, so they are repainted on
      // gaining and on losing it.
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR nm{};
      NotifyParent(h, &nm, NM_KILLFOCUS);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_VSCROLL:
      s->top = TopAfterVScroll(wParam, s->top, RowsPerPage(h, *s), Count(*s));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_MOUSEWHEEL:
      s->top = TopAfterWheel(wParam, s->top, RowsPerPage(h, *s), Count(*s));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      // The header is a window of its own and needs the font passed on.
      if (s->header) SendMessageW(s->header, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_DESTROY:
      // Items go with the view; each is announced as on the platform.
      while (Count(*s) && IsWindow(h)) DeleteItem(h, *s, 0, true);
      return 0;
    case WM_PAINT:
      Paint(h, *s);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, which keeps the default erase from running.
      return 1;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
