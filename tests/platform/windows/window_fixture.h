// A parent window that records what its controls tell it, for the window-layer tests.
#pragma once

#include <automation/automation.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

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

inline std::string Event::Name() const { return std::to_string(msg) + ":" + std::to_string(id) + ":" + std::to_string(code); }

inline ParentWindow* g_parent = nullptr;

inline LRESULT CALLBACK ParentWindow::Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ParentWindow* self = g_parent;
  if (self && self->hwnd_ == h) {
    switch (msg) {
      case WM_COMMAND:
        self->events.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
        return 0;
      case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        self->events.push_back({msg, static_cast<int>(nm->idFrom), nm->code});
        return self->onNotify ? self->onNotify(nm) : 0;
      }
      case WM_HSCROLL:
      case WM_VSCROLL:
        self->events.push_back({msg, lParam ? GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) : 0, LOWORD(wParam)});
        return 0;
      case WM_DRAWITEM:
      case WM_MEASUREITEM:
      case WM_DELETEITEM:
        self->events.push_back({msg, static_cast<int>(wParam), 0});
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
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  g_parent = nullptr;
}

inline HWND ParentWindow::Add(const char16_t* cls, const char16_t* text, DWORD style, int id, int x, int y, int w, int h,
                              DWORD exStyle) {
  return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

inline std::vector<UINT> ParentWindow::Codes(int id) const {
  std::vector<UINT> out;
  for (auto& e : events)
    if ((e.msg == WM_COMMAND || e.msg == WM_NOTIFY) && e.id == id) out.push_back(e.code);
  return out;
}

inline void WindowTest::TearDown() { EXPECT_EQ(automation::LiveWindows(), 0u) << automation::DumpTree(nullptr); }

}  // namespace wintest
