// Rectangles, coordinates, moving and sizing windows.
#include <algorithm>

#include "control_internal.h"
#include "platform/winevents.h"

using namespace platform::win;

// A fixed handle with no Window object behind it, so functions that accept the desktop compare
// against it before or after a failed lookup.
static const HWND kDesktop = reinterpret_cast<HWND>(0x10010);

HWND WINAPI GetDesktopWindow() { return kDesktop; }

// ---- Rectangle helpers -----------------------------------------------------------------------------

BOOL WINAPI SetRect(LPRECT rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  *rc = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
BOOL WINAPI InflateRect(LPRECT rc, int dx, int dy) {
  // A negative amount shrinks, with no clamp: {0,0,10,10} by -6 gives left 6 and right 4, which
  // IsRectEmpty counts as empty.
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}
BOOL WINAPI OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}
BOOL WINAPI IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
BOOL WINAPI PtInRect(const RECT* rc, POINT pt) {
  // Right and bottom edges are outside, so adjoining rectangles do not both claim a point:
  // {0,0,10,10} holds (9,9) but not (10,9).
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be the same rectangle as a or b. Rectangles that merely
  // touch, 0..10 and 10..20, give left 10 and right 10, and so count as not intersecting.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(a) || IsRectEmpty(b) || r.left >= r.right || r.top >= r.bottom) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle adds nothing: {0,0,0,0} with {5,5,9,9} gives {5,5,9,9}, not one stretched
  // to the origin.
  if (IsRectEmpty(a)) {
    *dst = *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- Frames -----------------------------------------------------------------------------------------

namespace platform::win {

RECT NonClientInsets(DWORD style, DWORD exStyle) {
  // One frame kind applies, the sizing frame before the dialog frame before the thin border. The
  // order matters because WS_CAPTION contains both WS_DLGFRAME and WS_BORDER, so a captioned
  // window gets the dialog frame.
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  // Edges add to the frame chosen above instead of replacing it.
  if (exStyle & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) frame += GetSystemMetrics(SM_CXBORDER);
  RECT r{frame, frame, frame, frame};
  // With a frame of 4 and a caption of 20 the result is {4,24,4,4}. A menu bar is not part of it;
  // AdjustWindowRectEx adds that itself.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  return r;
}

static RECT Insets(const Window& w) {
  RECT r = NonClientInsets(w.style, w.exStyle);
  // A combo box's scroll styles belong to its drop-down list: the combo itself keeps its whole width for the
  // selection field and the drop-down button.
  const bool combo = w.cls && w.cls->kind == BuiltinKind::ComboBox;
  // A scroll bar takes space when the style asks for it and it is currently shown; hiding it
  // widens the client area although the style bit stays.
  if (!combo && (w.style & WS_VSCROLL) && w.vscroll.shown) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (!combo && (w.style & WS_HSCROLL) && w.hscroll.shown) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

// Screen position of the origin of a window's client area.
static POINT ClientOrigin(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) return POINT{0, 0};
  // ScreenWindowRect calls back here for the parent, so the two climb the parent chain together
  // until a top-level window, whose rect is already in screen coordinates.
  RECT wr = ScreenWindowRect(hwnd);
  RECT in = Insets(*w);
  return POINT{wr.left + in.left, wr.top + in.top};
}

SIZE ClientSizeOf(const Window& w) {
  const RECT in = Insets(w);
  // A window narrower than its own frame gives 0 instead of a negative width. ScreenClientRect
  // clamps the same way, so both report one size.
  const LONG width = (w.rect.right - in.right) - (w.rect.left + in.left);
  const LONG height = (w.rect.bottom - in.bottom) - (w.rect.top + in.top);
  return SIZE{width < 0 ? 0 : width, height < 0 ? 0 : height};
}

RECT ScreenWindowRect(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) {
    if (hwnd == kDesktop) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return RECT{0, 0, 0, 0};
  }
  RECT r = w->rect;
  if (w->parent) {
    POINT o = ClientOrigin(w->parent);
    // A child at left 10, in a parent at screen left 100 with a frame of 4, gets the offset 104
    // and ends at 114.
    OffsetRect(&r, o.x, o.y);
  }
  return r;
}

RECT ScreenClientRect(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  // The desktop has no frame, so its client area is its whole rectangle; an unknown handle gives
  // an empty one.
  if (!w) return ScreenWindowRect(hwnd);
  RECT wr = ScreenWindowRect(hwnd);
  RECT in = Insets(*w);
  RECT r{wr.left + in.left, wr.top + in.top, wr.right - in.right, wr.bottom - in.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

SIZE ClientSize(HWND hwnd) {
  RECT r = ScreenClientRect(hwnd);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool IsReallyVisible(HWND hwnd) {
  for (auto w = FindWindowObject(hwnd); w; w = FindWindowObject(w->parent)) {
    if (!w->visibleSelf()) return false;
    // The walk ends with true at a window without a parent; owners play no part. Falling out of
    // the loop means that the handle or an ancestor is no longer a live window.
    if (!w->parent) return true;
  }
  return false;
}

}  // namespace platform::win

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The reverse of taking insets off a window: a client area {0,0,200,100} with insets {4,24,4,4}
  // becomes {-4,-24,204,104}. Scroll bars are not included.
  RECT in = NonClientInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  // The handle is checked before the pointer, so with both bad the error reported is the one for
  // the handle.
  if (hwnd != kDesktop && !LookupWindow(hwnd)) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = ScreenWindowRect(hwnd);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  SIZE size{};
  if (hwnd == kDesktop) {
    const RECT r = ScreenClientRect(hwnd);
    size = SIZE{r.right - r.left, r.bottom - r.top};
  } else {
    // The size needs no screen position: read from the object under the lock, without walking the parents.
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    // The raw pointer is valid just while the lock is held, so the size is copied out before this
    // block ends.
    const Window* w = FindWindowObjectLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    size = ClientSizeOf(*w);
  }
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // Null and the desktop both mean screen coordinates, whose origin is 0,0.
  if (from == kDesktop) from = nullptr;
  if (to == kDesktop) to = nullptr;
  if ((from && !LookupWindow(from)) || (to && !LookupWindow(to))) return 0;
  POINT a = from ? POINT{ScreenClientRect(from).left, ScreenClientRect(from).top} : POINT{0, 0};
  POINT b = to ? POINT{ScreenClientRect(to).left, ScreenClientRect(to).top} : POINT{0, 0};
  // With client origins at 100 and 40, dx is 60 and a point at 5 becomes 65. Null points are
  // allowed; the offset is still returned.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Two windows with the same origin also return 0, so clearing the error lets a caller tell that
  // from a bad handle.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!LookupWindow(hwnd) || !point) return FALSE;
  RECT c = ScreenClientRect(hwnd);
  point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!LookupWindow(hwnd) || !point) return FALSE;
  RECT c = ScreenClientRect(hwnd);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}

// Dialog units to pixels with the layer's fixed base units (see windows.h).
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT rect) {
  auto w = LookupWindow(hDlg);
  if (!w) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Multiplies in 64 bits and rounds halves away from zero on both sides: 3 * 6 / 4 = 4.5 gives 5,
  // and -3 gives -5.
  auto muldiv = [](LONG v, int num, int den) -> LONG {
    long long p = static_cast<long long>(v) * num;
    return static_cast<LONG>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
  };
  // Horizontal units are quarters of the base width, vertical ones eighths of the base height:
  // with the default 6 and 13, 50 across is 75 pixels and 7 down is 11.
  rect->left = muldiv(rect->left, w->baseUnitX, 4);
  rect->right = muldiv(rect->right, w->baseUnitX, 4);
  rect->top = muldiv(rect->top, w->baseUnitY, 8);
  rect->bottom = muldiv(rect->bottom, w->baseUnitY, 8);
  return TRUE;
}

// ---- Moving and sizing --------------------------------------------------------------------------------

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  RECT old = w->rect;
  // Filling in the current position and size lets the new rect be built below without looking at
  // the flags.
  if (flags & SWP_NOMOVE) {
    wp.x = old.left;
    wp.y = old.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = old.right - old.left;
    wp.cy = old.bottom - old.top;
  }
  // The window may change wp in this message, so the steps after it work from wp and not from the
  // parameters.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // The handler may have destroyed the window; w is still readable then, but must not be moved.
  if (!IsWindow(hwnd)) return FALSE;
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;
  w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  if (!(wp.flags & SWP_NOZORDER)) {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    std::vector<HWND>* list = nullptr;
    std::vector<HWND> tl;
    if (w->parent) {
      if (auto p = FindWindowObject(w->parent)) {
        list = &p->children;
        // The index of control ids names the first child in z order, so reordering makes it stale.
        // It has to be cleared under the table lock.
        ChildrenChanged(p.get());
      }
    }
    if (list) {
      auto& v = *list;
      // Removing before searching keeps the handle in the list once and the found position valid.
      // Moving C after A in A, B, C leaves A, B and then gives A, C, B; an unknown sibling puts
      // the window last.
      v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
      if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST ||
          wp.hwndInsertAfter == HWND_NOTOPMOST) {
        v.insert(v.begin(), hwnd);
      } else if (wp.hwndInsertAfter == HWND_BOTTOM) {
        v.push_back(hwnd);
      } else {
        auto it = std::find(v.begin(), v.end(), wp.hwndInsertAfter);
        v.insert(it == v.end() ? v.end() : it + 1, hwnd);
      }
    }
  }
  if (!(wp.flags & SWP_NOZORDER) && !w->parent) {
    if (wp.hwndInsertAfter != HWND_BOTTOM) RaiseTopLevel(hwnd);
    if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
  }
  bool moved = old.left != w->rect.left || old.top != w->rect.top;
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  // Kept from before the show and hide flags are applied, so that the show or hide event goes out
  // just when visibility really changes.
  const DWORD oldStyle = w->style;
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) {
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    // Focus must not stay in a hidden window or one of its descendants, so it moves to the parent;
    // for a top-level window that is null.
    HWND f = GetFocus();
    if (f == hwnd || IsChild(hwnd, f)) SetFocus(w->parent);
  }
  // Raised after rect and style are updated, so a hook that queries the window sees the new state.
  if (moved || sized) NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
  if ((oldStyle ^ w->style) & WS_VISIBLE)
    NotifyWinEvent((w->style & WS_VISIBLE) ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_WINDOW, CHILDID_SELF);
  // A separate copy tells the window what really changed; DefWindowProcW reads these flags to
  // decide on WM_SIZE and WM_MOVE. The flags in wp stay as they were for the repaint test below.
  WINDOWPOS done = wp;
  if (!moved) done.flags |= SWP_NOMOVE;
  if (!sized) done.flags |= SWP_NOSIZE;
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  // Checked again because WM_WINDOWPOSCHANGED may have destroyed the window. A move alone does not
  // invalidate the client area.
  if (IsWindow(hwnd) && (sized || (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED))) && !(wp.flags & SWP_NOREDRAW))
    InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER is needed because the null passed as insertAfter equals HWND_TOP and would
  // otherwise raise the window.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) {
  auto w = LookupWindow(parent);
  if (!w) return nullptr;
  RECT client{};
  GetClientRect(parent, &client);
  if (!PtInRect(&client, pt)) return nullptr;
  for (HWND c : w->children) {
    auto cw = FindWindowObject(c);
    // Point and child rectangles are both in the parent's client coordinates, so they compare
    // directly. Hidden children count too, unlike in WindowFromPoint.
    if (cw && PtInRect(&cw->rect, pt)) return c;
  }
  return parent;
}

// The deepest visible window under a screen point (top-level windows in z order).
HWND WINAPI WindowFromPoint(POINT pt) {
  auto tl = TopLevelZOrder();
  for (auto it = tl.begin(); it != tl.end(); ++it) {
    if (!IsWindowVisible(*it)) continue;
    RECT r = ScreenWindowRect(*it);
    if (!PtInRect(&r, pt)) continue;
    HWND cur = *it;
    // Goes down one level per round, taking the first visible child in z order that holds the
    // point; a hidden child is passed over in favour of a sibling beneath it or the parent.
    for (;;) {
      auto w = FindWindowObject(cur);
      HWND next = nullptr;
      for (HWND c : w->children) {
        RECT cr = ScreenWindowRect(c);
        if (IsWindowVisible(c) && PtInRect(&cr, pt)) {
          next = c;
          break;
        }
      }
      if (!next) return cur;
      cur = next;
    }
  }
  return nullptr;
}
