// A parent window that records what its controls tell it, for the window-layer tests.
#pragma once

#include <automation/automation.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Gives window tests a real parent window that logs messages from its child controls, plus a
// table-driven check of list scrolling. Proc, the window procedure, finds the current ParentWindow
// through g_parent and appends an Event for each message it handles; tests then read events
// directly or filter them with Codes. Since g_parent holds a single pointer, only one ParentWindow
// can record at a time, and it must outlive the messages it is to log.
struct Event {
  UINT msg;
  int id;
  UINT code;
  std::string Name() const;
};

// Records WM_COMMAND, WM_NOTIFY, WM_HSCROLL/WM_VSCROLL, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM and
// WM_CTLCOLOR* of its children. onNotify may answer a WM_NOTIFY (refusals).
class ParentWindow {
 public:
  ParentWindow();
  ~ParentWindow();
  HWND hwnd() const { return hwnd_; }
  HWND Add(const char16_t* cls, const char16_t* text, DWORD style, int id, int x = 10, int y = 10, int w = 100,
           int h = 20, DWORD exStyle = 0);
  std::vector<Event> events;
  // Optional; while empty, WM_NOTIFY is answered with 0. Its return value goes back to the control
  // as the message result.
  std::function<LRESULT(NMHDR*)> onNotify;
  // The notification codes (WM_COMMAND and WM_NOTIFY) of control id, in order.
  std::vector<UINT> Codes(int id) const;
  void Clear() { events.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
};

// Every test ends with no window left behind.
class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

// ---- implementation (header-only: every test program includes it once) ----

inline std::string Event::Name() const {
  // Clicking a button with id 5 gives "273:5:0": WM_COMMAND is 273 and BN_CLICKED is 0.
  return std::to_string(msg) + ":" + std::to_string(id) + ":" + std::to_string(code);
}

inline ParentWindow* g_parent = nullptr;

inline LRESULT CALLBACK ParentWindow::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ParentWindow* self = g_parent;
  // hwnd_ is still null while CreateWindowExW runs, so the parent's own creation messages fall
  // through to DefWindowProcW.
  if (self && self->hwnd_ == h) {
    switch (msg) {
      case WM_COMMAND:
        self->events.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
        return 0;
      case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // Logged before onNotify runs, so a refused notification still shows up in events.
        self->events.push_back({msg, static_cast<int>(nm->idFrom), nm->code});
        return self->onNotify ? self->onNotify(nm) : 0;
      }
      case WM_HSCROLL:
      case WM_VSCROLL:
        // A null lParam means the window's own scroll bar, logged as id 0. LOWORD keeps the scroll
        // request and drops the thumb position in the high word.
        self->events.push_back({msg, lParam ? GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) : 0, LOWORD(wParam)});
        return 0;
      case WM_DRAWITEM:
      case WM_MEASUREITEM:
      case WM_DELETEITEM:
        self->events.push_back({msg, static_cast<int>(wParam), 0});
        // Owner-drawn controls take their row height from this reply, here 20 pixels.
        if (msg == WM_MEASUREITEM) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
        return TRUE;
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        self->events.push_back({msg, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), 0});
        return 0;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

inline ParentWindow::ParentWindow() {
  // The static initializer registers the class once per process; later ParentWindow objects reuse
  // it.
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentWindow::Proc;
    wc.lpszClassName = u"TestParent";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  g_parent = this;
  hwnd_ = CreateWindowExW(0, u"TestParent", u"Parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
}

inline ParentWindow::~ParentWindow() {
  // A test may already have destroyed the window. g_parent is cleared only afterwards, so messages
  // sent by children during destruction are still recorded.
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  g_parent = nullptr;
}

inline HWND ParentWindow::Add(const char16_t* cls, const char16_t* text, DWORD style, int id, int x, int y, int w,
                              int h, DWORD exStyle) {
  // For a child window the menu argument carries the control id. Messages sent to the parent
  // during creation are already logged before Add returns.
  return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

inline std::vector<UINT> ParentWindow::Codes(int id) const {
  std::vector<UINT> out;
  for (auto& e : events)
    if ((e.msg == WM_COMMAND || e.msg == WM_NOTIFY) && e.id == id) out.push_back(e.code);
  return out;
}

// A list of count rows (list box or list view, getTop its top-index message) scrolls by line, page, thumb and
// wheel notch, never past either end.
inline void ExpectListScrolling(HWND list, UINT getTop, int count) {
  auto top = [&] { return static_cast<int>(SendMessageW(list, getTop, 0, 0)); };
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  // Scrolling to the bottom reveals the largest top index. With 50 rows and maxTop 40, rows is 10,
  // so a page down from 0 must reach 10 and a page up from 40 must reach 30.
  const int maxTop = top();
  ASSERT_GT(maxTop, 0);
  ASSERT_LT(maxTop, count);
  const int rows = count - maxTop;
  const int notch = WHEEL_DELTA;
  // Each case starts at top index from and must end at to. A wheel notch moves three rows, clamped
  // at the ends; the thumb position 999 tests clamping and so needs maxTop to be at most 999.
  struct Case {
    UINT msg;
    WPARAM wParam;
    int from, to;
  } cases[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, 1},
      {WM_VSCROLL, SB_LINEUP, 0, 0},
      {WM_VSCROLL, SB_LINEDOWN, maxTop, maxTop},
      {WM_VSCROLL, SB_PAGEDOWN, 0, std::min(rows, maxTop)},
      {WM_VSCROLL, SB_PAGEUP, maxTop, std::max(0, maxTop - rows)},
      {WM_VSCROLL, SB_TOP, maxTop, 0},
      {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), 0, 1},
      {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 999), 0, maxTop},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-notch)), 0, std::min(3, maxTop)},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, notch), maxTop, std::max(0, maxTop - 3)},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, notch), 0, 0},
  };
  for (const Case& c : cases) {
    SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.from), 0);
    // A wrong starting position would make the case meaningless, so this ends the whole helper,
    // whereas a wrong result below lets the remaining cases run.
    ASSERT_EQ(top(), c.from);
    SendMessageW(list, c.msg, c.wParam, 0);
    EXPECT_EQ(top(), c.to) << "message " << c.msg << " wParam " << c.wParam << " from " << c.from;
  }
}

// Runs after the test body, so a ParentWindow local to the body is already gone, while one held as
// a fixture member would still be alive.
inline void WindowTest::TearDown() { EXPECT_EQ(automation::LiveWindows(), 0u) << automation::DumpTree(nullptr); }

}  // namespace wintest
