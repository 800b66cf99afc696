// Up-down control: range, position, buddy window kept in step, acceleration, base; UDN_DELTAPOS first.
#include <algorithm>
#include <cstdio>

#include "control_internal.h"

using namespace platform::win;

namespace {

// Steps a number through a range and mirrors it in the text of a buddy window. Clicks on the
// control, its own arrow keys and those caught by the BuddyKeys subclass all meet in UpDownStep,
// which asks the parent first, then wraps or clamps, writes the buddy's text and sends the scroll
// messages. With UDS_SETBUDDYINT a readable number in the buddy takes precedence over the stored
// position. SetBuddy installs the subclass; changing the buddy or destroying either window removes
// it.
struct UpDownState : ControlState {
  int lower = 100;  // the platform's default range runs from 100 down to 0
  int upper = 0;
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  // UpDownStep uses the increment of the first entry only; the whole list is kept for
  // UDM_GETACCEL.
  std::vector<UDACCEL> accel{{0, 1}};
  std::string Describe() const override {
    return "pos=" + std::to_string(pos) + " range=" + std::to_string(lower) + ".." + std::to_string(upper);
  }
};

UpDownState* StateOf(HWND h) { return ControlOf<UpDownState>(h); }

// Accepts the ends in either order, since lower may be the larger number: 40 is inside 100..0.
bool InRange(const UpDownState& s, int v) { return v >= std::min(s.lower, s.upper) && v <= std::max(s.lower, s.upper); }

// Base 16 pads to at least four digits, so 255 becomes 0x00FF, and shows a negative value as its
// unsigned bit pattern. Decimal output is grouped with commas unless UDS_NOTHOUSANDS is set.
std::u16string Format(const Window& w, const UpDownState& s, int v) {
  char buf[48];
  if (s.base == 16) {
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
  } else if (w.style & UDS_NOTHOUSANDS) {
    std::snprintf(buf, sizeof buf, "%d", v);
  } else {
    char raw[24];
    std::snprintf(raw, sizeof raw, "%d", v < 0 ? -v : v);
    std::string out;
    int len = static_cast<int>(std::char_traits<char>::length(raw));
    for (int i = 0; i < len; ++i) {
      // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
      // one before the 2 and one before the 5. The sign is added afterwards, or -123 would become
      // -,123.
      if (i && (len - i) % 3 == 0) out += ',';
      out += raw[i];
    }
    std::snprintf(buf, sizeof buf, "%s%s", v < 0 ? "-" : "", out.c_str());
  }
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

void SetBuddyText(HWND h, UpDownState& s) {
  auto w = FindWindowObject(h);
  // The buddy can be destroyed independently of this control, so its handle is checked before each
  // use.
  if (!w || !s.buddy || !(w->style & UDS_SETBUDDYINT) || !IsWindow(s.buddy)) return;
  std::u16string t = Format(*w, s, s.pos);
  SetWindowTextW(s.buddy, t.c_str());
}

// Reads the buddy's number (thousands separators allowed, hex with base 16); false if it is no number.
bool ReadBuddy(UpDownState& s, int* out) {
  if (!s.buddy || !IsWindow(s.buddy)) return false;
  int len = GetWindowTextLengthW(s.buddy);
  // The extra unit is room for the terminator; the resize then trims the string to what was really
  // copied.
  std::u16string t(static_cast<size_t>(len) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(s.buddy, t.data(), len + 1)));
  std::string a;
  for (char16_t c : t)
    if (c != u',' && c != u' ') a += static_cast<char>(c < 0x80 ? c : '?');
  // strtol would stop at the end of an empty string and yield 0, so a blank buddy is rejected
  // here.
  if (a.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(a.c_str(), &end, s.base == 16 ? 16 : 10);
  // Leftover characters make the text invalid, so 12a fails. A non-ASCII character was turned into
  // a question mark above and fails the same way.
  if (!end || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

void PlaceNextToBuddy(HWND h, UpDownState& s) {
  auto w = FindWindowObject(h);
  auto b = FindWindowObject(s.buddy);
  // Only siblings are aligned, because both rectangles are used as coordinates in the same parent.
  if (!w || !b || !(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || b->parent != w->parent) return;
  int width = w->rect.right - w->rect.left;
  if (width <= 0) width = 17;
  // This copy keeps the buddy's old edges, which the second MoveWindow still needs after the first
  // has resized the buddy.
  RECT br = b->rect;
  if (w->style & UDS_ALIGNRIGHT) {
    // The two windows overlap by 2 pixels. A buddy from 10 to 110 with a control 17 wide shrinks
    // to 10..95, and the control takes 93..110.
    MoveWindow(s.buddy, br.left, br.top, std::max<int>(0, br.right - br.left - width + 2), br.bottom - br.top, FALSE);
    MoveWindow(h, br.right - width, br.top, width, br.bottom - br.top, FALSE);
  } else {
    MoveWindow(s.buddy, br.left + width - 2, br.top, std::max<int>(0, br.right - br.left - width + 2),
               br.bottom - br.top, FALSE);
    MoveWindow(h, br.left, br.top, width, br.bottom - br.top, FALSE);
  }
}

LRESULT CALLBACK BuddyKeys(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ud);

// The control's handle serves as subclass id, so the removal hits exactly the subclass this
// control installed. The old buddy is released before the new one is stored, and a handle that is
// no window leaves the control without a buddy.
HWND SetBuddy(HWND h, UpDownState& s, HWND buddy) {
  HWND old = s.buddy;
  if (old && IsWindow(old)) RemoveWindowSubclass(old, BuddyKeys, reinterpret_cast<UINT_PTR>(h));
  s.buddy = IsWindow(buddy) ? buddy : nullptr;
  auto w = FindWindowObject(h);
  if (s.buddy && w && (w->style & UDS_ARROWKEYS))
    SetWindowSubclass(s.buddy, BuddyKeys, reinterpret_cast<UINT_PTR>(h), reinterpret_cast<DWORD_PTR>(h));
  PlaceNextToBuddy(h, s);
  return old;
}

}  // namespace

namespace platform::win {
// One arrow step as the user makes it (up: +1 step toward upper). False when refused or at the end.
bool UpDownStep(HWND h, bool up);
}  // namespace platform::win

namespace {
// The reference data carries the up-down's handle. Up and down arrows are consumed here and do not
// reach the buddy's own procedure.
LRESULT CALLBACK BuddyKeys(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ud) {
  if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    UpDownStep(reinterpret_cast<HWND>(ud), wParam == VK_UP);
    return 0;
  }
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(buddy, BuddyKeys, id);
  return DefSubclassProc(buddy, msg, wParam, lParam);
}
}  // namespace

namespace platform::win {

bool UpDownStep(HWND h, bool up) {
  UpDownState* s = StateOf(h);
  auto w = FindWindowObject(h);
  if (!s || !w || !w->enabled()) return false;
  int cur = s->pos;
  // The user may have typed a new number, so the step starts from the buddy's text; if that is
  // unreadable it starts from the stored position.
  if (w->style & UDS_SETBUDDYINT) {
    int b;
    if (ReadBuddy(*s, &b)) cur = b;
  }
  int step = s->accel.empty() ? 1 : static_cast<int>(s->accel.front().nInc);
  // Up means toward upper, whichever end is larger: in the default range 100..0 it gives -1, in
  // 0..100 it gives +1.
  int delta = (up ? step : -step) * (s->upper < s->lower ? -1 : 1);
  NMUPDOWN nm{};
  nm.iPos = cur;
  nm.iDelta = delta;
  if (NotifyParent(h, &nm.hdr, UDN_DELTAPOS)) return false;  // the parent refused the change
  // The parent's handler may have destroyed the control, and the state with it.
  if (!IsWindow(h)) return false;
  // The delta is read back from the notification, so the parent can change the step size. The
  // wider type keeps the sum from overflowing.
  long long next = static_cast<long long>(cur) + nm.iDelta;
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  if (next < lo || next > hi) {
    // Wrapping goes to the opposite end whatever the overshoot: in 0..100, 98 plus 5 becomes 0,
    // not 2.
    if (w->style & UDS_WRAP)
      next = next < lo ? hi : lo;
    else
      next = std::clamp<long long>(next, lo, hi);
  }
  s->pos = static_cast<int>(next);
  SetBuddyText(h, *s);
  if (!IsWindow(h)) return false;
  UINT m = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendToParent(h, m, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(h));
  if (IsWindow(h)) SendToParent(h, m, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(h));
  return true;
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(h);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<UpDownState>();
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  auto* s = dynamic_cast<UpDownState*>(w->control.get());
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      // The automatic buddy is the window just before this one in Z order.
      if (w->style & UDS_AUTOBUDDY) SetBuddy(h, *s, GetWindow(h, GW_HWNDPREV));
      return 0;
    case UDM_SETRANGE:
      s->upper = static_cast<SHORT>(LOWORD(lParam));
      s->lower = static_cast<SHORT>(HIWORD(lParam));
      // std::clamp needs ordered bounds, hence the min and max around a range that may run
      // backwards.
      if (!InRange(*s, s->pos)) s->pos = std::clamp(s->pos, std::min(s->lower, s->upper), std::max(s->lower, s->upper));
      return 0;
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(wParam);
      s->upper = static_cast<int>(lParam);
      if (!InRange(*s, s->pos)) s->pos = std::clamp(s->pos, std::min(s->lower, s->upper), std::max(s->lower, s->upper));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      // The 16-bit form is sign-extended, so a low word of 0xFFFF means -1.
      int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
      s->pos = std::clamp(v, std::min(s->lower, s->upper), std::max(s->lower, s->upper));
      SetBuddyText(h, *s);
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      // With UDS_SETBUDDYINT the buddy's text is the position; a text that is no number is an error.
      bool error = false;
      if (w->style & UDS_SETBUDDYINT) {
        int b;
        // A number outside the range also counts as an error and leaves the stored position alone.
        if (ReadBuddy(*s, &b) && InRange(*s, b))
          s->pos = b;
        else
          error = true;
      }
      if (msg == UDM_GETPOS32) {
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
        return s->pos;
      }
      // The error flag travels in the high word: position 5 with an error returns 0x10005.
      return MAKELONG(static_cast<WORD>(s->pos), error ? 1 : 0);
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(SetBuddy(h, *s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETACCEL: {
      auto* a = reinterpret_cast<const UDACCEL*>(lParam);
      if (!a || wParam == 0 || wParam > 64) return FALSE;
      s->accel.assign(a, a + wParam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* a = reinterpret_cast<UDACCEL*>(lParam);
      size_t n = std::min<size_t>(wParam, s->accel.size());
      for (size_t i = 0; a && i < n; ++i) a[i] = s->accel[i];
      // Returns the full count even if fewer entries were copied, so a caller can learn the size
      // it needs.
      return static_cast<LRESULT>(s->accel.size());
    }
    case UDM_SETBASE: {
      // 0 is never a valid base, so it tells a refusal from the old base.
      if (wParam != 10 && wParam != 16) return 0;
      int old = s->base;
      s->base = static_cast<int>(wParam);
      SetBuddyText(h, *s);
      return old;
    }
    case UDM_GETBASE:
      return s->base;
    case WM_LBUTTONDOWN: {
      // The upper half (left half with UDS_HORZ... the right half) is the "up" arrow.
      SIZE c = ClientSize(h);
      bool up = (w->style & UDS_HORZ) ? GET_X_LPARAM(lParam) >= c.cx / 2 : GET_Y_LPARAM(lParam) < c.cy / 2;
      UpDownStep(h, up);
      return 0;
    }
    case WM_KEYDOWN:
      if ((w->style & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) UpDownStep(h, wParam == VK_UP);
      return 0;
    case WM_DESTROY:
      // The subclass refers to this handle and must not outlive it on the buddy.
      if (s->buddy && IsWindow(s->buddy)) RemoveWindowSubclass(s->buddy, BuddyKeys, reinterpret_cast<UINT_PTR>(h));
      return 0;
    case WM_PAINT:
      ValidateRect(h, nullptr);
      return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace platform::win
