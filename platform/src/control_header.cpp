// Header control: items (text, width, format, image, lParam, order) and the image list; a click on an
// item sends HDN_ITEMCLICKW.
#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace {

// Runs a header control's messages over two lists: the items by index, and an order that maps each
// display position to an item index. Inserting, deleting and setting the order keep that order a
// permutation of the item indices, which ItemRect relies on when it adds up widths from the left.
// Hit tests and mouse releases both find their item through ItemRect, and a release over an item
// goes on to HeaderUserClick, which notifies the parent. WM_NCCREATE must come first, since it
// attaches the state.
struct HeaderItem {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = -1;
  HBITMAP bitmap = nullptr;
  UINT state = 0;
};

struct HeaderState : ControlState {
  std::vector<HeaderItem> items;
  // Holds each item index exactly once. With items A, B, C, the order {2, 0, 1} shows C, A, B.
  std::vector<int> order;  // display order: order[k] is the index shown k-th
  // Only the handle is kept; the header does not destroy the list.
  HIMAGELIST images = nullptr;
  int bitmapMargin = -1;  // -1: the default, 3 x SM_CXEDGE
  std::string Describe() const override { return "items=" + std::to_string(items.size()); }
};

int Count(const HeaderState& s) { return static_cast<int>(s.items.size()); }

// Only fields named in the mask change, so an insert keeps the defaults for the rest. The display
// position is not part of an item and is not handled here.
void Apply(HeaderItem& it, const HDITEMW& hd) {
  // The callback value is a marker, not an address to read, so it is stored as empty text, as null
  // is.
  if (hd.mask & HDI_TEXT) it.text = (hd.pszText && hd.pszText != LPSTR_TEXTCALLBACKW) ? hd.pszText : u"";
  // A negative width would make ItemRect step back to the left and overlap items.
  if (hd.mask & HDI_WIDTH) it.width = std::max(0, hd.cxy);
  if (hd.mask & HDI_FORMAT) it.fmt = hd.fmt;
  if (hd.mask & HDI_LPARAM) it.lParam = hd.lParam;
  if (hd.mask & HDI_IMAGE) it.image = hd.iImage;
  if (hd.mask & HDI_BITMAP) it.bitmap = hd.hbm;
  if (hd.mask & HDI_STATE) it.state = hd.state;
}

// Adds the widths of the items shown before this one. With widths 50, 30, 20 and order {2, 0, 1},
// item 0 spans 20 to 70. An index not in the order gives an empty rectangle, which no point hits.
RECT ItemRect(HWND h, const HeaderState& s, int index) {
  SIZE c = ClientSize(h);
  int x = 0;
  for (int k : s.order) {
    int w = s.items[static_cast<size_t>(k)].width;
    if (k == index) return RECT{x, 0, x + w, c.cy};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

}  // namespace

namespace platform::win {

// A user's click on header item i: HDN_ITEMCLICKW to the parent.
void HeaderUserClick(HWND h, int i) {
  auto* s = ControlOf<HeaderState>(h);
  if (!s || i < 0 || i >= Count(*s)) return;
  NMHEADERW nm{};
  nm.iItem = i;
  nm.iButton = 0;
  NotifyParent(h, &nm.hdr, HDN_ITEMCLICKW);
}

LRESULT CALLBACK HeaderProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<HeaderState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<HeaderState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case HDM_GETITEMCOUNT:
      return Count(*s);
    case HDM_INSERTITEMW: {
      auto* hd = reinterpret_cast<const HDITEMW*>(lParam);
      INT_PTR at = static_cast<INT_PTR>(wParam);
      if (!hd || at < 0) return -1;
      // An index past the end appends.
      at = std::min<INT_PTR>(at, Count(*s));
      HeaderItem it;
      Apply(it, *hd);
      s->items.insert(s->items.begin() + at, it);
      // Entries at or after the new index move up first, or two would name the same item.
      // Inserting at 1 into order {1, 0} gives {2, 0}, and then {2, 0, 1} when no position is
      // asked for.
      for (int& k : s->order)
        if (k >= at) ++k;
      int pos = (hd->mask & HDI_ORDER) ? std::clamp(hd->iOrder, 0, static_cast<int>(s->order.size()))
                                       : static_cast<int>(s->order.size());
      s->order.insert(s->order.begin() + pos, static_cast<int>(at));
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case HDM_DELETEITEM: {
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (i < 0 || i >= Count(*s)) return FALSE;
      s->items.erase(s->items.begin() + i);
      // The item's entry goes before the higher ones move down: deleting item 0 from {2, 0, 1}
      // leaves {2, 1}, then {1, 0}.
      s->order.erase(std::remove(s->order.begin(), s->order.end(), static_cast<int>(i)), s->order.end());
      for (int& k : s->order)
        if (k > i) --k;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMW: {
      auto* hd = reinterpret_cast<HDITEMW*>(lParam);
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!hd || i < 0 || i >= Count(*s)) return FALSE;
      const HeaderItem& it = s->items[static_cast<size_t>(i)];
      if (hd->mask & HDI_TEXT) CopyOut(it.text, hd->pszText, hd->cchTextMax);
      if (hd->mask & HDI_WIDTH) hd->cxy = it.width;
      if (hd->mask & HDI_FORMAT) hd->fmt = it.fmt;
      if (hd->mask & HDI_LPARAM) hd->lParam = it.lParam;
      if (hd->mask & HDI_IMAGE) hd->iImage = it.image;
      if (hd->mask & HDI_BITMAP) hd->hbm = it.bitmap;
      if (hd->mask & HDI_STATE) hd->state = it.state;
      // The position is found by searching the order; each valid index is in it, so the search
      // succeeds.
      if (hd->mask & HDI_ORDER)
        hd->iOrder =
            static_cast<int>(std::find(s->order.begin(), s->order.end(), static_cast<int>(i)) - s->order.begin());
      return TRUE;
    }
    case HDM_SETITEMW: {
      auto* hd = reinterpret_cast<const HDITEMW*>(lParam);
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!hd || i < 0 || i >= Count(*s)) return FALSE;
      Apply(s->items[static_cast<size_t>(i)], *hd);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      INT_PTR i = static_cast<INT_PTR>(wParam);
      if (!rc || i < 0 || i >= Count(*s)) return FALSE;
      *rc = ItemRect(h, *s, static_cast<int>(i));
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s->images);
    case HDM_GETBITMAPMARGIN:
      return s->bitmapMargin >= 0 ? s->bitmapMargin : 3 * GetSystemMetrics(SM_CXEDGE);
    case HDM_SETBITMAPMARGIN: {
      // The old margin is worked out before it is overwritten. Storing a negative value brings
      // back the default.
      const int old = s->bitmapMargin >= 0 ? s->bitmapMargin : 3 * GetSystemMetrics(SM_CXEDGE);
      s->bitmapMargin = static_cast<int>(wParam);
      return old;
    }
    case HDM_ORDERTOINDEX:
      // A position out of range comes back unchanged; wParam is unsigned, so a negative one is
      // caught too.
      if (wParam >= s->order.size()) return static_cast<LRESULT>(wParam);
      return s->order[wParam];
    case HDM_GETORDERARRAY: {
      int* out = reinterpret_cast<int*>(lParam);
      // The caller's array has no length of its own, so its stated count must match exactly before
      // anything is written.
      if (!out || wParam != s->order.size()) return FALSE;
      std::copy(s->order.begin(), s->order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      const int* in = reinterpret_cast<const int*>(lParam);
      if (!in || wParam != s->order.size()) return FALSE;
      std::vector<int> next(in, in + wParam), check = next;
      // Sorted, a valid order reads 0, 1, 2 and so on: {2, 0, 1} passes, while {0, 0, 2} fails at
      // the second entry. This has to come before the assignment, because ItemRect indexes items
      // by these values without a check.
      std::sort(check.begin(), check.end());
      for (size_t i = 0; i < check.size(); ++i)
        if (check[i] != static_cast<int>(i)) return FALSE;
      s->order = next;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_LAYOUT: {
      // The header takes the top of the given rectangle; the rest is left for the owner.
      auto* lay = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!lay || !lay->prc || !lay->pwpos) return FALSE;
      // A hidden header takes no height, so the rectangle is left whole.
      int height = (w->style & HDS_HIDDEN) ? 0 : kListViewHeaderHeight;
      *lay->pwpos =
          WINDOWPOS{h, nullptr, lay->prc->left, lay->prc->top, lay->prc->right - lay->prc->left, height, SWP_NOZORDER};
      // The top moves only after the header's position has been filled in from the old value.
      lay->prc->top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      // The caller's memory is read through this layout, so the order and types of the fields must
      // stay.
      struct HDHITTESTINFO {
        POINT pt;
        UINT flags;
        int iItem;
      }* ht = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!ht) return -1;
      for (int i = 0; i < Count(*s); ++i) {
        RECT r = ItemRect(h, *s, i);
        // PtInRect leaves out the right edge, so a shared border belongs to the item on its right,
        // and an item of zero width is never hit.
        if (PtInRect(&r, ht->pt)) {
          ht->flags = 0x0002;  // HHT_ONHEADER
          ht->iItem = i;
          return i;
        }
      }
      ht->flags = 0x0001;  // HHT_NOWHERE
      ht->iItem = -1;
      return -1;
    }
    case WM_LBUTTONUP: {
      // These macros keep the sign, as coordinates can be negative.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < Count(*s); ++i) {
        RECT r = ItemRect(h, *s, i);
        if (PtInRect(&r, pt)) {
          // The parent may change or delete items while handling the click, so the loop stops here
          // and does not touch the state again.
          HeaderUserClick(h, i);
          break;
        }
      }
      return 0;
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_PAINT:
      // Marks the window as painted, so that WM_PAINT does not keep coming.
      ValidateRect(h, nullptr);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
