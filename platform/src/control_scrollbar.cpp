// Scroll bars: a window's own bars (SB_HORZ/SB_VERT) and the ScrollBar control (SB_CTL).
#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace {
// Stores range, page and position for scroll bars and serves them by two routes. The ScrollBar
// control keeps its ScrollBarData here and is driven by SBM_ messages in ScrollBarProc; a window's
// own bars keep theirs in the Window object and are reached directly by the API functions further
// down, which forward SB_CTL calls as messages. Both routes call Normalise after a change to
// range, page or position, so the same limits hold for either kind. Changing a window's own range
// or page can also turn its style bit on or off and send WM_SIZE.
struct ScrollBarState : ControlState {
  ScrollBarData data;
  std::string Describe() const override {
    return "pos=" + std::to_string(data.pos) + " range=" + std::to_string(data.min) + ".." + std::to_string(data.max) +
           (data.page ? " page=" + std::to_string(data.page) : std::string());
  }
};

// The last position that still leaves a full page in view: range 0..99 with page 10 gives 99 - 9 =
// 90. Page 0 and page 1 both take nothing off, giving 99. The result is at least d.min, which
// keeps the bounds of the clamp in Normalise in order.
int MaxPos(const ScrollBarData& d) {
  int m = d.max - std::max<int>(static_cast<int>(d.page) - 1, 0);
  return std::max(m, d.min);
}

// Must run after range, page or position is stored, and once all the fields of one call are in,
// since the limits depend on each other. The page is cut first because MaxPos uses it: page 200 in
// 0..99 becomes 100, which leaves 0 as the one valid position.
void Normalise(ScrollBarData& d) {
  if (d.page > static_cast<UINT>(d.max - d.min + 1)) d.page = static_cast<UINT>(std::max(0, d.max - d.min + 1));
  d.pos = std::clamp(d.pos, d.min, MaxPos(d));
}
}  // namespace

namespace platform::win {

// The pointer refers to storage inside w or its control, so it must not outlive the window.
// SB_BOTH gives null because it names no single bar, and SB_CTL gives null when the window is not
// a ScrollBar control.
ScrollBarData* ScrollDataOf(Window& w, int bar) {
  if (bar == SB_HORZ) return &w.hscroll;
  if (bar == SB_VERT) return &w.vscroll;
  if (bar == SB_CTL) {
    auto* s = dynamic_cast<ScrollBarState*>(w.control.get());
    return s ? &s->data : nullptr;
  }
  return nullptr;
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<ScrollBarState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<ScrollBarState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  ScrollBarData& d = s->data;
  switch (msg) {
    case SBM_SETPOS: {
      int old = d.pos;
      d.pos = static_cast<int>(wParam);
      Normalise(d);
      if (lParam) InvalidateRect(h, nullptr, FALSE);
      // SBM_SETPOS and the range messages answer with the position before the change, while
      // SBM_SETSCROLLINFO answers with the one after it.
      return old;
    }
    case SBM_GETPOS:
      return d.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = d.pos;
      d.min = static_cast<int>(wParam);
      d.max = static_cast<int>(lParam);
      Normalise(d);
      if (msg == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case SBM_GETRANGE:
      // Either pointer may be null when the caller wants just one end of the range; GetScrollRange
      // passes its own arguments straight through to here.
      if (wParam) *reinterpret_cast<int*>(wParam) = d.min;
      if (lParam) *reinterpret_cast<int*>(lParam) = d.max;
      return 0;
    case SBM_ENABLE_ARROWS:
      d.disabledArrows = static_cast<UINT>(wParam);
      return TRUE;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si) return d.pos;
      // Fields whose mask bit is clear keep their stored values, so a caller can change the page
      // alone. Normalise waits until all of them are stored; otherwise a new position would be
      // limited by the old range.
      if (si->fMask & SIF_RANGE) {
        d.min = si->nMin;
        d.max = si->nMax;
      }
      if (si->fMask & SIF_PAGE) d.page = si->nPage;
      if (si->fMask & SIF_POS) d.pos = si->nPos;
      Normalise(d);
      if (wParam) InvalidateRect(h, nullptr, FALSE);
      return d.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = d.min;
        si->nMax = d.max;
      }
      if (si->fMask & SIF_PAGE) si->nPage = d.page;
      if (si->fMask & SIF_POS) si->nPos = d.pos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = d.trackPos;
      return TRUE;
    }
    case WM_KEYDOWN: {
      // Keys act as clicks on the bar: the parent gets the scroll codes and moves the bar itself.
      bool vert = (w->style & SBS_VERT) != 0;
      UINT code;
      switch (wParam) {
        case VK_UP:
        case VK_LEFT:
          code = SB_LINEUP;
          break;
        case VK_DOWN:
        case VK_RIGHT:
          code = SB_LINEDOWN;
          break;
        case VK_PRIOR:
          code = SB_PAGEUP;
          break;
        case VK_NEXT:
          code = SB_PAGEDOWN;
          break;
        case VK_HOME:
          code = SB_TOP;
          break;
        case VK_END:
          code = SB_BOTTOM;
          break;
        default:
          return 0;
      }
      UINT m = vert ? WM_VSCROLL : WM_HSCROLL;
      SendToParent(h, m, code, reinterpret_cast<LPARAM>(h));
      // The parent may destroy the bar while handling the first message, so the handle is tested
      // again before the closing SB_ENDSCROLL.
      if (IsWindow(h)) SendToParent(h, m, SB_ENDSCROLL, reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      HDC dc = ControlDC(h);
      CtlColor(h, WM_CTLCOLORSCROLLBAR, dc);
      ReleaseControlDC(h, dc);
      // Validating marks the paint as done; without it the window would still count as needing
      // WM_PAINT.
      ValidateRect(h, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win

// Finds the data of a window's own bar for the API functions. The caller's keep holds a reference
// to the Window, so the returned pointer stays usable even if a message sent meanwhile destroys
// the window. Null means no such window or no such bar.
static ScrollBarData* BarOf(HWND hwnd, int bar, std::shared_ptr<Window>& keep) {
  keep = LookupWindow(hwnd);
  if (!keep) return nullptr;
  ScrollBarData* d = ScrollDataOf(*keep, bar);
  if (!d) SetLastError(bar == SB_CTL ? ERROR_INVALID_PARAMETER : ERROR_NO_SCROLLBARS);
  return d;
}

int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A ScrollBar control's data is changed by its own window procedure, so the call becomes a
  // message and the style handling below is skipped.
  if (bar == SB_CTL)
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  std::shared_ptr<Window> w;
  ScrollBarData* d = BarOf(hwnd, bar, w);
  if (!d) return 0;
  if (info->fMask & SIF_RANGE) {
    d->min = info->nMin;
    d->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) d->page = info->nPage;
  if (info->fMask & SIF_POS) d->pos = info->nPos;
  Normalise(*d);
  // A window's own bar shows while there is something to scroll (or SIF_DISABLENOSCROLL keeps it);
  // the client area changes with it and the window hears WM_SIZE.
  DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  // Normalise has already cut the page to the range, so equal sizes mean that everything fits:
  // 0..99 with page 100 needs no bar, with page 20 it does. Without a page, a range of more than
  // one position is enough. The 64-bit arithmetic keeps a very wide range from overflowing.
  bool needed =
      d->page ? (static_cast<long long>(d->max) - d->min + 1 > static_cast<long long>(d->page)) : d->max > d->min;
  bool show = needed || (info->fMask & SIF_DISABLENOSCROLL);
  // A call that sets just the position leaves the style alone, and so does one where the bar is
  // already as it should be. This also ends the recursion when a WM_SIZE handler sets the same
  // range and page again.
  if (show != ((w->style & bit) != 0) && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
    if (show)
      w->style |= bit;
    else
      w->style &= ~bit;
    d->shown = true;
    RECT rc{};
    // Measured after the style bit has changed, so that WM_SIZE reports the client area as it is
    // with or without the bar.
    GetClientRect(hwnd, &rc);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  }
  if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
  // Read after WM_SIZE, so a position set by the window's handler is the one returned.
  return d->pos;
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  std::shared_ptr<Window> w;
  ScrollBarData* d = BarOf(hwnd, bar, w);
  if (!d) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = d->min;
    info->nMax = d->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = d->page;
  if (info->fMask & SIF_POS) info->nPos = d->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = d->trackPos;
  return TRUE;
}

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  // The old position has to be read first, because SetScrollInfo returns the new one. With SIF_POS
  // alone in the mask, the zeros for range and page in si are not applied.
  int old = GetScrollPos(hwnd, bar);
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int WINAPI GetScrollPos(HWND hwnd, int bar) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_GETPOS, 0, 0));
  std::shared_ptr<Window> w;
  ScrollBarData* d = BarOf(hwnd, bar, w);
  // 0 is also what a failed lookup gives, so the result alone does not tell failure from position
  // 0.
  return d ? d->pos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  if (bar != SB_CTL) {
    std::shared_ptr<Window> w;
    // The target is checked beforehand because SetScrollInfo returns a position, and a 0 from it
    // would not tell failure from success. The page is kept, and a range such as 0..0 can hide the
    // bar.
    if (!BarOf(hwnd, bar, w)) return FALSE;
  } else if (!LookupWindow(hwnd)) {
    return FALSE;
  }
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  if (bar == SB_CTL) {
    if (!LookupWindow(hwnd)) return FALSE;
    SendMessageW(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
    return TRUE;
  }
  std::shared_ptr<Window> w;
  ScrollBarData* d = BarOf(hwnd, bar, w);
  if (!d) return FALSE;
  if (minPos) *minPos = d->min;
  if (maxPos) *maxPos = d->max;
  return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  // The control is a window of its own, so it is shown or hidden as one. The comma drops
  // ShowWindow's result, which tells the earlier visibility and not success.
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  if (bar == SB_HORZ || bar == SB_BOTH) {
    w->hscroll.shown = show != 0;
    if (show)
      w->style |= WS_HSCROLL;
    else
      w->style &= ~static_cast<DWORD>(WS_HSCROLL);
  }
  if (bar == SB_VERT || bar == SB_BOTH) {
    w->vscroll.shown = show != 0;
    if (show)
      w->style |= WS_VSCROLL;
    else
      w->style &= ~static_cast<DWORD>(WS_VSCROLL);
  }
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // Sent whether or not a style bit really changed, so a WM_SIZE handler that calls ShowScrollBar
  // without a condition would call itself again.
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  // Just the arrow flags are recorded; style, range and position stay as they are. SB_BOTH matches
  // this test and the next, so both bars get the same flags.
  if (bar == SB_HORZ || bar == SB_BOTH) w->hscroll.disabledArrows = arrows;
  if (bar == SB_VERT || bar == SB_BOTH) w->vscroll.disabledArrows = arrows;
  return TRUE;
}
