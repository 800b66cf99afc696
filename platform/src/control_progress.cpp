// Progress bar: range, position, step, colours, marquee and state.
#include <algorithm>

#include "control_internal.h"

using namespace platform::win;

namespace {
// Keeps a progress bar's settings in memory and answers the PBM_ messages from them; WM_PAINT
// draws nothing and just validates the window. WM_NCCREATE gives the window a fresh state, which
// ProgressProc finds again through the window object on later messages. Range, position, delta and
// step changes all go through one clamp, so pos stays inside the range whichever of low and high
// is larger. Setters hand back the earlier value where the message calls for it.
struct ProgressState : ControlState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF back = CLR_DEFAULT;
  bool marquee = false;
  UINT state = PBST_NORMAL;
  std::string Describe() const override {
    return "pos=" + std::to_string(pos) + " range=" + std::to_string(low) + ".." + std::to_string(high);
  }
};
}  // namespace

namespace platform::win {

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<ProgressState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<ProgressState*>(w->control.get());
  // Messages that arrive before WM_NCCREATE has attached the state end here, so the switch below
  // can use s without a null check.
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  auto clamp = [&](long long v) {
    // std::clamp needs its lower bound first, so a range given as 100..0 is put in order here.
    return static_cast<int>(std::clamp<long long>(v, std::min(s->low, s->high), std::max(s->low, s->high)));
  };
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
      if (msg == PBM_SETRANGE) {
        s->low = LOWORD(lParam);
        s->high = HIWORD(lParam);
      } else {
        s->low = static_cast<int>(wParam);
        s->high = static_cast<int>(lParam);
      }
      // A narrower range pulls the position in: 80 in 0..100 becomes 50 when the range is set to
      // 0..50.
      s->pos = clamp(s->pos);
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE: {
      auto* r = reinterpret_cast<PBRANGE*>(lParam);
      if (r) *r = PBRANGE{s->low, s->high};
      return wParam ? s->low : s->high;
    }
    case PBM_SETPOS: {
      int old = s->pos;
      s->pos = clamp(static_cast<int>(wParam));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_DELTAPOS: {
      int old = s->pos;
      // The sum is made in 64 bits so that a huge delta cannot overflow int before the clamp. A
      // delta stops at the end: 90 plus 20 in 0..100 gives 100.
      s->pos = clamp(static_cast<long long>(s->pos) + static_cast<int>(wParam));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETPOS:
      return s->pos;
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_GETSTEP:
      return s->step;
    case PBM_STEPIT: {
      // Stepping past the end wraps to the start, as the platform's bar does.
      int old = s->pos;
      long long next = static_cast<long long>(s->pos) + s->step;
      // With 0..100, position 95 and step 10, next is 105 and becomes 0 + 5 = 5. Reaching exactly
      // 100 does not wrap. A negative step is not wrapped either; the clamp stops it at the lower
      // end.
      if (next > std::max(s->low, s->high)) next = std::min(s->low, s->high) + (next - std::max(s->low, s->high));
      s->pos = clamp(next);
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = s->bar;
      s->bar = static_cast<COLORREF>(lParam);
      return old;
    }
    case PBM_GETBARCOLOR:
      return s->bar;
    case PBM_SETBKCOLOR: {
      COLORREF old = s->back;
      s->back = static_cast<COLORREF>(lParam);
      return old;
    }
    case PBM_GETBKCOLOR:
      return s->back;
    case PBM_SETMARQUEE:
      s->marquee = wParam != 0;
      return TRUE;
    case PBM_SETSTATE: {
      UINT old = s->state;
      // A value outside the known states is ignored, and the caller still gets the current state
      // back.
      if (wParam >= PBST_NORMAL && wParam <= PBST_PAUSED) s->state = static_cast<UINT>(wParam);
      return old;
    }
    case PBM_GETSTATE:
      return s->state;
    case WM_PAINT:
      ValidateRect(h, nullptr);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
