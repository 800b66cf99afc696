// Trackbar: range, position, tics, selection, page and line size; user moves notify the parent.
#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace {

// Holds a slider's numbers in the state object that WM_NCCREATE attaches to the window, and
// answers the TBM_ messages from it. Messages from the program set the fields directly, while keys
// go through TrackbarUserMove, which works out the new position and reports it to the parent as a
// scroll message. Every change of range or position passes through Clamp, so the position follows
// when an end of the range moves past it.
struct TrackbarState : ControlState {
  int min = 0;
  int max = 100;
  int pos = 0;
  int page = 20;  // the platform's default page: a fifth of the default range
  int line = 1;
  int ticFreq = 1;
  // Holds only tics added with TBM_SETTIC, in ascending order; the two ends of the range are
  // counted separately.
  std::vector<int> tics;
  int selStart = 0;
  int selEnd = 0;
  int thumbLength = 20;
  HWND tooltips = nullptr;
  HWND buddyLeft = nullptr;
  HWND buddyRight = nullptr;
  std::string Describe() const override {
    return "pos=" + std::to_string(pos) + " range=" + std::to_string(min) + ".." + std::to_string(max);
  }
};

// Takes a long long so that a sum such as position plus page can be clamped before it is narrowed
// to int. std::clamp needs its low bound not above its high one, so an inverted range collapses to
// min: with min 50 and max 10 every value gives 50.
int Clamp(const TrackbarState& s, long long v) {
  return static_cast<int>(std::clamp<long long>(v, s.min, std::max(s.min, s.max)));
}

}  // namespace

namespace platform::win {

// A user's move of the thumb (code TB_LINEUP ... TB_BOTTOM, or TB_THUMBPOSITION with a target).
void TrackbarUserMove(HWND h, UINT code, int target) {
  auto* s = ControlOf<TrackbarState>(h);
  auto w = FindWindowObject(h);
  // A disabled trackbar ignores the user, though TBM_SETPOS still moves it.
  if (!s || !w || !w->enabled()) return;
  long long p = s->pos;
  switch (code) {
    case TB_LINEUP:
      p -= s->line;
      break;
    case TB_LINEDOWN:
      p += s->line;
      break;
    case TB_PAGEUP:
      p -= s->page;
      break;
    case TB_PAGEDOWN:
      p += s->page;
      break;
    case TB_TOP:
      p = s->min;
      break;
    case TB_BOTTOM:
      p = s->max;
      break;
    case TB_THUMBTRACK:
    case TB_THUMBPOSITION:
      p = target;
      break;
    default:
      return;
  }
  // The parent is notified below even if the clamped position did not change, as with a line step
  // at the end of the range.
  s->pos = Clamp(*s, p);
  InvalidateRect(h, nullptr, FALSE);
  UINT m = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  // Only the thumb codes carry a position, and only its low 16 bits: 70000 arrives as 4464.
  // TBM_GETPOS returns the full value.
  WPARAM wp = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? MAKEWPARAM(code, static_cast<WORD>(s->pos)) : code;
  SendToParent(h, m, wp, reinterpret_cast<LPARAM>(h));
  // The parent's handler may have destroyed the trackbar, so the window is checked again and the
  // state is not touched after the first send.
  if (IsWindow(h)) SendToParent(h, m, TB_ENDTRACK, reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<TrackbarState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<TrackbarState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  // Serves only those messages whose wParam is a redraw flag.
  auto redraw = [&] {
    if (wParam) InvalidateRect(h, nullptr, FALSE);
  };
  switch (msg) {
    case TBM_GETPOS:
      return s->pos;
    case TBM_GETRANGEMIN:
      return s->min;
    case TBM_GETRANGEMAX:
      return s->max;
    case TBM_SETPOS:
    case TBM_SETPOSNOTIFY:
      s->pos = Clamp(*s, static_cast<LONG>(lParam));
      if (msg == TBM_SETPOSNOTIFY) {
        UINT m = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendToParent(h, m, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(h));
      } else {
        redraw();
      }
      return 0;
    case TBM_SETRANGE:
      // Both ends are packed as signed 16-bit halves, and the SHORT cast keeps negative ones: a
      // low word of 0xFFF6 gives a minimum of -10.
      s->min = static_cast<SHORT>(LOWORD(lParam));
      s->max = static_cast<SHORT>(HIWORD(lParam));
      s->pos = Clamp(*s, s->pos);
      redraw();
      return 0;
    case TBM_SETRANGEMIN:
      s->min = static_cast<int>(lParam);
      // While the minimum lies above the maximum, the position sits at the minimum. From 0..100,
      // setting the minimum to 200 moves the position to 200, and a following maximum of 300
      // leaves it there.
      s->pos = Clamp(*s, s->pos);
      redraw();
      return 0;
    case TBM_SETRANGEMAX:
      s->max = static_cast<int>(lParam);
      s->pos = Clamp(*s, s->pos);
      redraw();
      return 0;
    case TBM_SETTIC:
      if (static_cast<int>(lParam) < s->min || static_cast<int>(lParam) > s->max) return FALSE;
      s->tics.push_back(static_cast<int>(lParam));
      // Sorting after each insertion makes the TBM_GETTIC index follow value order; duplicates are
      // kept.
      std::sort(s->tics.begin(), s->tics.end());
      return TRUE;
    case TBM_GETTIC:
      if (static_cast<size_t>(wParam) >= s->tics.size()) return -1;
      return s->tics[wParam];
    case TBM_CLEARTICS:
      s->tics.clear();
      redraw();
      return 0;
    case TBM_GETNUMTICS:
      if (w->style & TBS_NOTICKS) return 0;
      if ((w->style & TBS_AUTOTICKS) && s->ticFreq > 0) {
        int span = std::max(0, s->max - s->min);
        // A range of 0..100 with frequency 30 gives 3 + 1 + 1 = 5 tics (0, 30, 60, 90, 100).
        // Frequency 25 leaves no remainder and also gives 5.
        return span / s->ticFreq + 1 + (span % s->ticFreq ? 1 : 0);  // first and last included
      }
      // The two added are the ends of the range, so a trackbar without stored tics reports 2.
      return static_cast<LRESULT>(s->tics.size()) + 2;
    case TBM_GETPTICS:
      // The pointer leads into the vector itself, so a later TBM_SETTIC or TBM_CLEARTICS can make
      // it stale.
      return reinterpret_cast<LRESULT>(s->tics.empty() ? nullptr : s->tics.data());
    case TBM_SETTICFREQ:
      s->ticFreq = static_cast<int>(wParam);
      return 0;
    case TBM_SETSEL:
      s->selStart = static_cast<SHORT>(LOWORD(lParam));
      s->selEnd = static_cast<SHORT>(HIWORD(lParam));
      redraw();
      return 0;
    case TBM_SETSELSTART:
      s->selStart = static_cast<int>(lParam);
      redraw();
      return 0;
    case TBM_SETSELEND:
      s->selEnd = static_cast<int>(lParam);
      redraw();
      return 0;
    case TBM_GETSELSTART:
      return s->selStart;
    case TBM_GETSELEND:
      return s->selEnd;
    case TBM_CLEARSEL:
      s->selStart = s->selEnd = 0;
      redraw();
      return 0;
    case TBM_SETPAGESIZE: {
      int old = s->page;
      s->page = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return s->page;
    case TBM_SETLINESIZE: {
      int old = s->line;
      s->line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETLINESIZE:
      return s->line;
    case TBM_SETTHUMBLENGTH:
      s->thumbLength = static_cast<int>(wParam);
      return 0;
    case TBM_GETTHUMBLENGTH:
      return s->thumbLength;
    case TBM_GETCHANNELRECT:
    case TBM_GETTHUMBRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return 0;
      SIZE c = ClientSize(h);
      bool vert = (w->style & TBS_VERT) != 0;
      // The channel keeps 8 pixels free at each end.
      int len = (vert ? c.cy : c.cx) - 16;
      if (msg == TBM_GETCHANNELRECT) {
        *rc = vert ? RECT{c.cx / 2 - 2, 8, c.cx / 2 + 2, 8 + len} : RECT{8, c.cy / 2 - 2, 8 + len, c.cy / 2 + 2};
      } else {
        // A span of at least 1 avoids dividing by zero when both ends are equal.
        int span = std::max(1, s->max - s->min);
        // With a client width of 216 the channel is 200 long; position 25 in 0..100 lands at 8 +
        // 50 = 58, and the thumb covers 53 to 63.
        int at = 8 + static_cast<int>(static_cast<long long>(len) * (s->pos - s->min) / span);
        *rc = vert ? RECT{0, at - 5, c.cx, at + 5} : RECT{at - 5, 0, at + 5, c.cy};
      }
      return 0;
    }
    case TBM_SETTOOLTIPS:
      s->tooltips = reinterpret_cast<HWND>(wParam);
      return 0;
    case TBM_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(s->tooltips);
    case TBM_SETTIPSIDE:
      return 0;
    case TBM_SETBUDDY: {
      HWND& slot = wParam ? s->buddyLeft : s->buddyRight;
      HWND old = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY:
      return reinterpret_cast<LRESULT>(wParam ? s->buddyLeft : s->buddyRight);
    case WM_KEYDOWN: {
      switch (wParam) {
        case VK_LEFT:
        case VK_UP:
          TrackbarUserMove(h, TB_LINEUP, 0);
          break;
        case VK_RIGHT:
        case VK_DOWN:
          TrackbarUserMove(h, TB_LINEDOWN, 0);
          break;
        case VK_PRIOR:
          TrackbarUserMove(h, TB_PAGEUP, 0);
          break;
        case VK_NEXT:
          TrackbarUserMove(h, TB_PAGEDOWN, 0);
          break;
        case VK_HOME:
          TrackbarUserMove(h, TB_TOP, 0);
          break;
        case VK_END:
          TrackbarUserMove(h, TB_BOTTOM, 0);
          break;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (w->enabled()) SetFocus(h);
      return 0;
    case WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move the focus between controls.
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      HDC dc = ControlDC(h);
      CtlColor(h, WM_CTLCOLORSTATIC, dc);
      if (IsWindow(h)) {
        NMCUSTOMDRAW cd{};
        cd.dwDrawStage = CDDS_PREPAINT;
        cd.hdc = dc;
        GetClientRect(h, &cd.rc);
        NotifyParent(h, &cd.hdr, NM_CUSTOMDRAW);
      }
      ReleaseControlDC(h, dc);
      // The update region has to be cleared, or WM_PAINT would keep coming.
      ValidateRect(h, nullptr);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
