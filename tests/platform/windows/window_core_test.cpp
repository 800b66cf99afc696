// The window core: creation and destruction order, classes, longs, subclass chains, geometry, focus,
// the posted queue and timers.
#include <platform/winevents.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "window_fixture.h"

using namespace wintest;

namespace {

// Checks the window manager beneath the controls by registering small window classes whose
// procedures append what they receive to global vectors. A test clears the vector, makes calls
// such as DestroyWindow, SendMessageW or a simulated time step, and compares the recorded sequence
// with the one expected. Global state is used because window, timer and event callbacks have no
// test object to reach. Failing calls are checked through their return value together with
// GetLastError, which is preset so that an old error cannot pass for a new one.
std::vector<std::string> g_trace;

// Records the two destruction messages under the window's title and passes them on to the default
// procedure. A window titled "refuse" turns down its own creation: returning -1 from WM_CREATE
// makes CreateWindowExW destroy it and return null.
LRESULT CALLBACK TraceProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_DESTROY && msg != WM_NCDESTROY && msg != WM_CREATE) return DefWindowProcW(h, msg, wParam, lParam);
  WCHAR name[64] = {0};
  GetWindowTextW(h, name, 64);
  // The narrowing copy takes one char for each UTF-16 unit, which is enough for the plain ASCII
  // titles used here.
  std::string n(name, name + std::char_traits<char16_t>::length(name));
  if (msg == WM_DESTROY) {
    // The children still exist while their parent hears WM_DESTROY.
    g_trace.push_back("destroy " + n + " kids=" + (GetWindow(h, GW_CHILD) ? "yes" : "no"));
  }
  if (msg == WM_NCDESTROY) g_trace.push_back("ncdestroy " + n);
  if (msg == WM_CREATE && n == "refuse") return -1;
  return DefWindowProcW(h, msg, wParam, lParam);
}

// The static local is initialised once per process, so any number of tests can call this while the
// class is registered a single time.
ATOM RegisterTrace() {
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TraceProc;
    wc.lpszClassName = u"Trace";
    // The extra bytes are those of a dialog, so that the DWLP_ slots can be read and written on an
    // ordinary window.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    return RegisterClassW(&wc);
  }();
  return atom;
}

// Creates a traced window of 50 by 50. Given a parent it becomes a child, and the menu argument
// then carries its control id; without one it is a top-level window and the id should stay 0.
HWND Make(const char16_t* name, HWND parent, DWORD style = WS_VISIBLE, int id = 0) {
  RegisterTrace();
  return CreateWindowExW(0, u"Trace", name, style | (parent ? WS_CHILD : 0), 0, 0, 50, 50, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

// Adds nothing to the base fixture; the tests make and destroy their own windows.
class WindowCore : public WindowTest {};

TEST_F(WindowCore, DestroyOrderParentFirstThenChildrenNcDestroyChildrenFirst) {
  g_trace.clear();
  // The count is taken relative to this start, so windows that exist already do not matter.
  size_t before = automation::LiveWindows();
  HWND top = Make(u"top", nullptr);
  HWND a = Make(u"a", top);
  Make(u"a1", a);
  Make(u"b", top);
  EXPECT_EQ(automation::LiveWindows(), before + 4);
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes down the tree, parent before child, and WM_NCDESTROY comes back up, child
  // before parent. Thus "a1" is the first to finish and "top" the last.
  std::vector<std::string> want = {"destroy top kids=yes", "destroy a kids=yes", "destroy a1 kids=no",
                                   "destroy b kids=no",    "ncdestroy a1",       "ncdestroy a",
                                   "ncdestroy b",          "ncdestroy top"};
  EXPECT_EQ(g_trace, want);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(a));
  // The call must set the error itself; the preset value is one that it would not produce.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DestroyWindow(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowCore, CreateRefusedByWmCreateLeavesNothing) {
  g_trace.clear();
  HWND top = Make(u"top", nullptr);
  // The refused child must also be unlinked from its parent, which the next line checks: the
  // parent has no child left.
  EXPECT_EQ(Make(u"refuse", top), nullptr);
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  DestroyWindow(top);
}

TEST_F(WindowCore, CreateFailures) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  SetLastError(0xdeadbeef);
  // A child style without a parent has nowhere to go and is refused, with an error different from
  // that of an unknown class.
  EXPECT_EQ(CreateWindowExW(0, u"Button", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowCore, ClassesRegisterOnceAndUnregisterWhenUnused) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Once";
  ASSERT_NE(RegisterClassW(&wc), 0);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND h = CreateWindowExW(0, u"once", u"x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);  // names ignore case
  ASSERT_NE(h, nullptr);
  WCHAR name[16];
  // The returned length does not count the terminating zero. The name comes back as it was
  // registered, not in the lower case used to create the window.
  EXPECT_EQ(GetClassNameW(h, name, 16), 4);
  EXPECT_EQ(std::u16string(name), u"Once");
  // A class with a living window cannot be unregistered. Once the window is gone the same call
  // succeeds, and a third has nothing to remove.
  EXPECT_FALSE(UnregisterClassW(u"Once", nullptr));
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"Once", nullptr));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(UnregisterClassW(u"Once", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowCore, WindowLongsAndDialogSlots) {
  HWND h = Make(u"w", nullptr);
  // The setter returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 42);
  SetWindowLongPtrW(h, DWLP_MSGRESULT, 7);
  // The value needs more than 32 bits, so a slot that kept only half of it would be noticed.
  SetWindowLongPtrW(h, DWLP_USER, 0x1234567890LL);
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_MSGRESULT), 7);
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_USER), 0x1234567890LL);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetWindowLongPtrW(h, DLGWINDOWEXTRA - 4), 0);  // would read past the extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  HWND c = Make(u"c", h, WS_VISIBLE, 77);
  EXPECT_EQ(GetDlgCtrlID(c), 77);
  // The control id is one value reached in three ways: by GetDlgCtrlID, as a window long, and
  // through the parent's GetDlgItem.
  EXPECT_EQ(GetWindowLongPtrW(c, GWLP_ID), 77);
  EXPECT_EQ(GetDlgItem(h, 77), c);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetDlgItem(h, 78), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  DestroyWindow(h);
}

// Reads of a page record or an id are answered again from what the thread read last: every kind of write,
// from this thread or another, and a window's end must show at the next read.
TEST_F(WindowCore, WindowLongsReadAgainSeeEveryWriteAndTheWindowsEnd) {
  HWND h = Make(u"w", nullptr);
  HWND c = Make(u"c", h, WS_VISIBLE, 5);
  // The slot to read and the way to write it are kept apart, so that different writers can aim at
  // the same slot and the reading code stays the same.
  struct Case {
    const char* name;
    HWND hwnd;
    int index;
    std::function<void(LONG_PTR)> write;
  };
  const std::vector<Case> cases = {
      {"DWLP_USER", h, DWLP_USER, [&](LONG_PTR v) { SetWindowLongPtrW(h, DWLP_USER, v); }},
      {"DWLP_MSGRESULT by SetWindowLongW", h, DWLP_MSGRESULT,
       [&](LONG_PTR v) { SetWindowLongW(h, DWLP_MSGRESULT, static_cast<LONG>(v)); }},
      {"GWLP_USERDATA", h, GWLP_USERDATA, [&](LONG_PTR v) { SetWindowLongPtrW(h, GWLP_USERDATA, v); }},
      {"GWLP_ID", c, GWLP_ID, [&](LONG_PTR v) { SetWindowLongPtrW(c, GWLP_ID, v); }},
      {"DWLP_USER from another thread", h, DWLP_USER,
       [&](LONG_PTR v) { std::thread([&] { SetWindowLongPtrW(h, DWLP_USER, v); }).join(); }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Going back to 11 catches a reader that still holds the 12. It also leaves 11 in the slots,
    // which the checks near the end rely on.
    for (LONG_PTR v : {LONG_PTR{11}, LONG_PTR{12}, LONG_PTR{11}}) {
      t.write(v);
      EXPECT_EQ(GetWindowLongPtrW(t.hwnd, t.index), v);
      EXPECT_EQ(GetWindowLongPtrW(t.hwnd, t.index), v);  // answered again
    }
  }
  // More windows and slots than are kept: each keeps its own value.
  std::vector<HWND> many;
  // Each window gets two values, an id and its user data, which makes twelve to tell apart.
  for (int i = 0; i < 6; ++i) {
    many.push_back(Make(u"m", h, WS_VISIBLE, 100 + i));
    SetWindowLongPtrW(many.back(), GWLP_USERDATA, 1000 + i);
  }
  // The second round reads each slot again after all the others have been read in between.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(GetWindowLongPtrW(many[i], GWLP_ID), 100 + i);
      EXPECT_EQ(GetWindowLongPtrW(many[i], GWLP_USERDATA), 1000 + i);
    }
  // A window gone answers nothing, however recently it was read.
  EXPECT_EQ(GetWindowLongPtrW(c, GWLP_ID), 11);
  DestroyWindow(c);
  // 0 is also a valid slot value, so the error code is what tells a dead window from an empty
  // slot. It is cleared first for that reason.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(c, GWLP_ID), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // The end of the child must not disturb what is known about its parent: this is still the value
  // written from the other thread.
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_USER), 11);
  DestroyWindow(h);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_USER), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// ---- subclassing ----

std::vector<std::string> g_calls;
// Each replacement procedure needs the one it displaced in order to pass messages on, so this is
// filled from the return value of the very call that installs it.
WNDPROC g_prevA = nullptr;
WNDPROC g_prevB = nullptr;

// The older way to subclass: the procedure replaces the window's own and calls the previous one by
// its saved address. Only WM_USER is noted, so other traffic does not blur the order.
LRESULT CALLBACK SubA(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER) g_calls.push_back("A");
  return CallWindowProcW(g_prevA, h, msg, w, l);
}
LRESULT CALLBACK SubB(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER) g_calls.push_back("B");
  return CallWindowProcW(g_prevB, h, msg, w, l);
}
// One procedure serves several subclass entries. The entries differ by id, and the reference data
// says which one is running, as in "S2".
LRESULT CALLBACK Sub1(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_USER) g_calls.push_back("S" + std::to_string(ref));
  return DefSubclassProc(h, msg, w, l);
}
// The end of the chain. It does not pass WM_USER on, and its 99 has to come back unchanged through
// all the layers above.
LRESULT CALLBACK BaseProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER) {
    g_calls.push_back("base");
    return 99;
  }
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowCore, SubclassChainsCallNewestFirstAndUnhookCleanly) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = BaseProc;
  wc.lpszClassName = u"Base";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"Base", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // The layers go on in this order: A by replacement, two stacked entries, then B by replacement.
  // The stack thus lies between two procedures that know nothing of it.
  g_prevA = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubA)));
  EXPECT_EQ(g_prevA, BaseProc);
  ASSERT_TRUE(SetWindowSubclass(h, Sub1, 1, 1));
  ASSERT_TRUE(SetWindowSubclass(h, Sub1, 2, 2));
  g_prevB = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubB)));
  g_calls.clear();
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 99);
  // The newest runs first, within the stack as well: entry 2 was added after entry 1.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B", "S2", "S1", "A", "base"}));

  // Unhook in the order they were added: B off the top, then the stack, then A.
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_prevB));
  // Entry 1 is the lower of the two, so it is taken from the middle of the chain. The other one
  // has to stay connected to A.
  EXPECT_TRUE(RemoveWindowSubclass(h, Sub1, 1));
  g_calls.clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"S2", "A", "base"}));
  // With its last entry gone the stack takes itself off the window, so that A becomes the window's
  // procedure again, as checked two lines below. Removing the same entry twice fails.
  EXPECT_TRUE(RemoveWindowSubclass(h, Sub1, 2));
  EXPECT_FALSE(RemoveWindowSubclass(h, Sub1, 2));
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SubA));
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_prevA));
  g_calls.clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"base"}));
  DestroyWindow(h);
  // Possible only after the window is gone. It frees the name for a later registration.
  UnregisterClassW(u"Base", nullptr);
}

TEST_F(WindowCore, SubclassStackGoesWithTheWindow) {
  HWND h = Make(u"w", nullptr);
  ASSERT_TRUE(SetWindowSubclass(h, Sub1, 1, 1));
  DestroyWindow(h);  // must not leak the stack or call into a dead window
  EXPECT_FALSE(GetWindowSubclass(h, Sub1, 1, nullptr));
}

// ---- state and geometry ----

TEST_F(WindowCore, ChildVisibleOnlyWhenAllParentsAre) {
  // The style of 0 leaves the top window hidden while both descendants carry WS_VISIBLE.
  HWND top = Make(u"top", nullptr, 0);
  HWND mid = Make(u"mid", top);
  HWND leaf = Make(u"leaf", mid);
  EXPECT_FALSE(IsWindowVisible(leaf));
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(leaf));
  ShowWindow(mid, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(leaf));
  // The style bit is the window's own wish and is not changed by hiding a parent. IsWindowVisible
  // combines it with those of the parents.
  EXPECT_TRUE(GetWindowLongPtrW(leaf, GWL_STYLE) & WS_VISIBLE);
  DestroyWindow(top);
}

TEST_F(WindowCore, RectanglesAndPointMapping) {
  HWND top = CreateWindowExW(WS_EX_DLGMODALFRAME, u"Static", u"", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 50, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
  RECT wr{}, cr{};
  GetWindowRect(top, &wr);
  GetClientRect(top, &cr);
  EXPECT_EQ(wr.left, 100);
  EXPECT_EQ(wr.right, 400);
  // Frame 3 on each side, caption 23 on top.
  EXPECT_EQ(cr.right, 300 - 6);
  EXPECT_EQ(cr.bottom, 200 - 6 - 23);
  // The way back: a client size of 294 by 171 has to grow to the full 300 by 200 with the same
  // styles.
  RECT adj{0, 0, cr.right, cr.bottom};
  AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);

  HWND child =
      CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top, nullptr, nullptr, nullptr);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // The child's origin on the screen is the sum of the window's place, its frame, its caption and
  // the child's place in the client area: 113 across and 96 down.
  EXPECT_EQ(p.x, 100 + 3 + 10);
  EXPECT_EQ(p.y, 50 + 3 + 23 + 20);
  POINT q{5, 5};
  // From child to parent only the child's offset of (10, 20) is added, so (5, 5) becomes (15, 25).
  MapWindowPoints(child, top, &q, 1);
  EXPECT_EQ(q.x, 15);
  EXPECT_EQ(q.y, 25);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);

  MoveWindow(child, 1, 2, 3, 4, TRUE);
  RECT r{};
  GetWindowRect(child, &r);
  // A RECT is handled as its two corner points, hence the count of 2. A null source window means
  // screen coordinates.
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 6);

  RECT du{0, 0, 4, 8};
  // Dialog units are a quarter of the average character width and an eighth of its height. 4 by 8
  // units are one whole character, 6 by 13 pixels here.
  MapDialogRect(top, &du);
  EXPECT_EQ(du.right, 6);
  EXPECT_EQ(du.bottom, 13);
  DestroyWindow(top);
}

TEST_F(WindowCore, DialogItemIntegers) {
  ParentWindow p;
  HWND e = p.Add(u"Edit", u"", 0, 5);
  // Each text is read as signed or unsigned. The large ones sit on the limits: 4294967295 is the
  // highest unsigned value and one more fails, while 2147483648 is one too many for a signed
  // number.
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    bool ok;
    UINT value;
  } cases[] = {
      {u"42", FALSE, true, 42},
      {u" -7 ", TRUE, true, static_cast<UINT>(-7)},
      {u"-7", FALSE, false, 0},
      {u"12a", TRUE, false, 0},
      {u"", TRUE, false, 0},
      {u"4294967295", FALSE, true, 4294967295u},
      {u"4294967296", FALSE, false, 0},
      {u"2147483648", TRUE, false, 0},
  };
  for (auto& c : cases) {
    SetWindowTextW(e, c.text);
    BOOL ok = -1;
    UINT v = GetDlgItemInt(p.hwnd(), 5, &ok, c.isSigned);
    EXPECT_EQ(ok != FALSE, c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    // The number is compared only if the text was accepted; for a refused one the success flag is
    // all that is checked.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  SetDlgItemInt(p.hwnd(), 5, static_cast<UINT>(-12), TRUE);
  EXPECT_EQ(automation::Text(e), u"-12");
  char a[8];
  // A size of 3 leaves room for two characters and the zero, so "-12" is cut to "-1" and the
  // returned length is 2.
  EXPECT_EQ(GetDlgItemTextA(p.hwnd(), 5, a, 3), 2u);
  EXPECT_STREQ(a, "-1");
}

TEST_F(WindowCore, FocusMovesWithKillThenSetAndSkipsDisabledWindows) {
  ParentWindow p;
  HWND a = p.Add(u"Edit", u"", 0, 1);
  HWND b = p.Add(u"Edit", u"", 0, 2);
  SetFocus(a);
  // The first focus change is only preparation; clearing here leaves just the move from one edit
  // to the other.
  p.Clear();
  SetFocus(b);
  EXPECT_EQ(p.Codes(1), std::vector<UINT>{EN_KILLFOCUS});
  EXPECT_EQ(p.Codes(2), std::vector<UINT>{EN_SETFOCUS});
  EnableWindow(b, FALSE);  // the focused window loses the focus when disabled
  EXPECT_EQ(GetFocus(), nullptr);
  // A disabled window cannot take the focus. The call returns null and nobody has the focus
  // afterwards.
  EXPECT_EQ(SetFocus(b), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

// ---- queue and timers ----

int g_timerCalls = 0;
// A timer procedure without a window of its own, so it can only count.
void CALLBACK TimerFn(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

std::vector<UINT> g_seen;
// A timer is recorded by its id and a posted message by its number. The ids 7 and 8 lie far below
// WM_USER, so the two cannot be confused in one vector.
LRESULT CALLBACK QueueProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_TIMER || msg >= WM_USER) g_seen.push_back(msg == WM_TIMER ? static_cast<UINT>(w) : msg);
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowCore, PostedMessagesWaitForThePumpAndTimersForTheClock) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = QueueProc;
  wc.lpszClassName = u"Queue";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"Queue", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  g_seen.clear();
  // Posting only queues. Nothing is seen until the pump runs, and then the messages arrive in the
  // order they were posted.
  PostMessageW(h, WM_USER + 1, 0, 0);
  PostMessageW(h, WM_USER + 2, 0, 0);
  EXPECT_TRUE(g_seen.empty());
  automation::Pump();
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));

  g_seen.clear();
  SetTimer(h, 7, 100, nullptr);
  // Time is simulated, so the limit can be tested exactly: nothing at 99 ms, one call at 100.
  automation::AdvanceTime(99);
  EXPECT_TRUE(g_seen.empty());
  automation::AdvanceTime(1);
  EXPECT_EQ(g_seen, std::vector<UINT>{7});
  // The clock goes from 100 to 350 ms, past the due times 200 and 300. Two more ticks make three.
  automation::AdvanceTime(250);
  EXPECT_EQ(g_seen.size(), 3u);
  KillTimer(h, 7);
  automation::AdvanceTime(500);
  EXPECT_EQ(g_seen.size(), 3u);

  g_timerCalls = 0;
  // Without a window the id passed in is not used, and the system hands out one. That returned id
  // is needed to stop the timer.
  UINT_PTR id = SetTimer(nullptr, 0, 50, TimerFn);
  EXPECT_NE(id, 0u);
  automation::AdvanceTime(120);
  // 120 ms contain two full periods of 50.
  EXPECT_EQ(g_timerCalls, 2);
  KillTimer(nullptr, id);

  SetTimer(h, 8, 10, nullptr);
  DestroyWindow(h);  // its timers die with it
  // Time moves on after the window has gone; its timer must not try to reach it.
  automation::AdvanceTime(100);
  UnregisterClassW(u"Queue", nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

std::vector<HWND> g_painted;
// The default procedure has to see WM_PAINT as well: it validates the window, and without that the
// window would stay due for painting.
LRESULT CALLBACK PaintProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) g_painted.push_back(h);
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(WindowCore, InvalidateThenUpdateSendsOnePaint) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = u"Paint";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"Paint", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Uses up the painting owed from creation, so that the record starts from a clean window. The
  // second call then finds nothing to do.
  UpdateWindow(h);
  g_painted.clear();
  UpdateWindow(h);
  EXPECT_TRUE(g_painted.empty());
  RECT r{1, 1, 3, 3};
  InvalidateRect(h, &r, FALSE);
  // The null rectangle stands for the whole client area and swallows the small one before it, so
  // the joined area reaches to 10.
  InvalidateRect(h, nullptr, FALSE);
  RECT u{};
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_EQ(u.right, 10);
  UpdateWindow(h);
  // Two invalidations are paid for by a single paint, after which no area is left.
  EXPECT_EQ(g_painted.size(), 1u);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  DestroyWindow(h);
  UnregisterClassW(u"Paint", nullptr);
}

// The update area is the bounding box of every rectangle invalidated, each clipped to the client area;
// rectangles empty or wholly outside it add nothing.
TEST_F(WindowCore, InvalidatedRectanglesAreClippedAndJoined) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = u"Paint";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"Paint", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    // The rectangles are invalidated in turn in a window of 10 by 10. In "partly outside joined"
    // they are clipped to (8, 8, 10, 10) and (0, 2, 1, 4), whose bounding box is (0, 2, 10, 10).
    const char* name;
    std::vector<RECT> rects;  // {-1,-1,-1,-1}: the whole client area (null rectangle)
    bool pending;
    RECT expected;
  };
  const RECT whole{-1, -1, -1, -1};
  const std::vector<Case> cases = {
      {"one inside", {{2, 3, 4, 5}}, true, {2, 3, 4, 5}},
      {"two joined", {{2, 3, 4, 5}, {6, 1, 7, 2}}, true, {2, 1, 7, 5}},
      {"clipped at every edge", {{-5, -5, 20, 20}}, true, {0, 0, 10, 10}},
      {"partly outside joined", {{8, 8, 30, 30}, {-3, 2, 1, 4}}, true, {0, 2, 10, 10}},
      {"wholly outside", {{20, 20, 30, 30}}, false, {0, 0, 0, 0}},
      {"empty", {{5, 5, 5, 9}, {6, 6, 2, 8}}, false, {0, 0, 0, 0}},
      {"empty then inside", {{5, 5, 5, 9}, {1, 1, 2, 2}}, true, {1, 1, 2, 2}},
      {"outside then inside", {{-9, -9, -1, -1}, {3, 3, 4, 4}}, true, {3, 3, 4, 4}},
      {"whole area", {whole}, true, {0, 0, 10, 10}},
      {"inside then whole", {{2, 2, 3, 3}, whole}, true, {0, 0, 10, 10}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Clears what the case before left pending, since the area would otherwise go on growing from
    // case to case.
    ValidateRect(h, nullptr);
    // Two edges are compared to recognise the marker for the whole area, because one case has a
    // real rectangle whose right edge is -1 as well.
    for (const RECT& r : t.rects) InvalidateRect(h, r.left == -1 && r.right == -1 ? nullptr : &r, FALSE);
    RECT u{};
    EXPECT_EQ(GetUpdateRect(h, &u, FALSE) != FALSE, t.pending);
    // The rectangle is checked even when nothing is pending: it has to be all zero then.
    EXPECT_EQ(u.left, t.expected.left);
    EXPECT_EQ(u.top, t.expected.top);
    EXPECT_EQ(u.right, t.expected.right);
    EXPECT_EQ(u.bottom, t.expected.bottom);
  }
  DestroyWindow(h);
  UnregisterClassW(u"Paint", nullptr);
}

TEST_F(WindowCore, TreeNavigationAndEnumeration) {
  HWND top = Make(u"top", nullptr);
  HWND a = Make(u"a", top);
  HWND b = Make(u"b", top);
  HWND a1 = Make(u"a1", a);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetParent(a1), a);
  EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
  EXPECT_TRUE(IsChild(top, a1));
  std::vector<HWND> seen;
  // The callback is a plain function pointer and can capture nothing, so the vector travels
  // through the LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(
      top,
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  // Descendants are included, each directly after its own parent: "a1" comes before "b".
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
  HWND top2 = Make(u"top2", nullptr);
  // The return value is the old parent. Afterwards the child is in the new tree and no longer
  // linked to its former sibling.
  EXPECT_EQ(SetParent(b, top2), top);
  EXPECT_EQ(GetParent(b), top2);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
  DestroyWindow(top);
  DestroyWindow(top2);
}

// Window events: a window hears EVENT_OBJECT_REORDER whenever its set of children changes, EVENT_OBJECT_DESTROY
// when it goes, and the show, hide, state and location events when its own style or place changes; the hook's
// filters and its removal hold.
std::vector<std::pair<DWORD, HWND>> g_events;
// Notes an event with its window. The events tested here all concern windows themselves and not
// parts of them, and they come from the thread that made the change.
void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD thread, DWORD) {
  EXPECT_EQ(idObject, OBJID_WINDOW);
  EXPECT_EQ(idChild, CHILDID_SELF);
  EXPECT_EQ(thread, GetCurrentThreadId());
  g_events.emplace_back(event, hwnd);
}

TEST_F(WindowCore, WindowEventsTellWhenChildrenChangeAndWindowsGo) {
  using Events = std::vector<std::pair<DWORD, HWND>>;
  HWND top = Make(u"top", nullptr);
  HWND top2 = Make(u"top2", nullptr);
  // The range runs from destruction to location changes. EVENT_OBJECT_CREATE lies just below it,
  // so creating a child is heard only through its parent's reorder event.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_LOCATIONCHANGE, nullptr, RecordEvent, 0, 0,
                                       WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  g_events.clear();
  HWND a = Make(u"a", top, WS_VISIBLE, 5);
  EXPECT_EQ(g_events, (Events{{EVENT_OBJECT_REORDER, top}}));
  // The cases build on each other: each change starts from the state that the one before has left,
  // so their order must be kept. The repeated move, hide and disable stays silent for just that
  // reason.
  struct Case {
    const char* what;
    std::function<void()> change;
    Events heard;
  } cases[] = {
      {"id", [&] { SetWindowLongPtrW(a, GWLP_ID, 6); }, {{EVENT_OBJECT_REORDER, top}}},
      {"z order",
       [&] { SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       {{EVENT_OBJECT_REORDER, top}}},
      {"moved, hidden and disabled",
       [&] { MoveWindow(a, 1, 1, 5, 5, TRUE), ShowWindow(a, SW_HIDE), EnableWindow(a, FALSE); },
       {{EVENT_OBJECT_LOCATIONCHANGE, a}, {EVENT_OBJECT_HIDE, a}, {EVENT_OBJECT_STATECHANGE, a}}},
      {"nothing changes", [&] { MoveWindow(a, 1, 1, 5, 5, TRUE), ShowWindow(a, SW_HIDE), EnableWindow(a, FALSE); }, {}},
      {"styles",
       [&] { SetWindowLongW(a, GWL_STYLE, WS_CHILD | WS_VISIBLE); },
       {{EVENT_OBJECT_STATECHANGE, a}, {EVENT_OBJECT_SHOW, a}}},
      {"shown by its place",
       [&] { SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW); },
       {{EVENT_OBJECT_HIDE, a}}},
      {"parent", [&] { SetParent(a, top2); }, {{EVENT_OBJECT_REORDER, top}, {EVENT_OBJECT_REORDER, top2}}},
      {"destroyed", [&] { DestroyWindow(a); }, {{EVENT_OBJECT_REORDER, top2}, {EVENT_OBJECT_DESTROY, a}}},
  };
  for (const Case& c : cases) {
    g_events.clear();
    c.change();
    // The comparison follows without pumping messages, so the events have to arrive before the
    // changing call returns.
    EXPECT_EQ(g_events, c.heard) << c.what;
  }
  // Filters: another thread's or the own process's events are not heard, nor any after the hook is gone.
  HWINEVENTHOOK otherThread =
      SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, RecordEvent, 0, GetCurrentThreadId() + 1, WINEVENT_OUTOFCONTEXT);
  // Both hooks cover the complete range of events, so it is their filters alone that keep them
  // silent.
  HWINEVENTHOOK skipOwn = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, RecordEvent, 0, 0, WINEVENT_SKIPOWNPROCESS);
  ASSERT_NE(otherThread, nullptr);
  ASSERT_NE(skipOwn, nullptr);
  EXPECT_TRUE(UnhookWinEvent(hook));
  EXPECT_FALSE(UnhookWinEvent(hook));
  g_events.clear();
  // At this point only the two filtering hooks are installed, so destroying the window has to go
  // unrecorded.
  DestroyWindow(top);
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(UnhookWinEvent(otherThread));
  EXPECT_TRUE(UnhookWinEvent(skipOwn));
  // A hook without a procedure, an empty range or an in-context hook without its module is refused.
  SetLastError(0);
  // The three calls are each wrong in one respect only: no procedure, a range whose start is above
  // its end, and no module for an in-context hook.
  EXPECT_EQ(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(SetWinEventHook(EVENT_MAX, EVENT_MIN, nullptr, RecordEvent, 0, 0, 0), nullptr);
  EXPECT_EQ(SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, RecordEvent, 0, 0, WINEVENT_INCONTEXT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyWindow(top2);
}

}  // namespace

namespace {

// A window thread of its own (as a "please wait" window runs): its posted messages wait for its own
// loop, and its focus does not disturb the caller's.
TEST_F(WindowCore, WindowThreadHasItsOwnQueueAndFocus) {
  ParentWindow p;
  HWND mine = p.Add(u"Edit", u"", 0, 1);
  SetFocus(mine);
  // The handle also serves as the starting signal. The thread stores it last, after setting its
  // focus and its thread id, so both are ready once the handle is seen.
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<int> got{0};
  std::atomic<DWORD> tid{0};
  std::thread t([&] {
    HWND h =
        CreateWindowExW(0, u"Edit", u"wait", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetFocus(h);
    tid = GetWindowThreadProcessId(h, nullptr);
    theirs = h;
    // The loop polls with a short sleep instead of blocking, so that it notices the stop flag
    // without a message being sent to it.
    while (!stop) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_USER + 5) ++got;
        DispatchMessageW(&m);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A window can be destroyed only by the thread that created it, so this has to happen here
    // before the thread ends.
    DestroyWindow(h);
  });
  while (!theirs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Both threads have set a focus by now, and each keeps its own.
  EXPECT_EQ(GetFocus(), mine);
  EXPECT_NE(tid.load(), GetWindowThreadProcessId(mine, nullptr));
  PostMessageW(theirs, WM_USER + 5, 0, 0);
  automation::Pump();  // the caller's pump does not take the other thread's messages
  // Waits up to about two seconds for the other loop and goes on as soon as the message arrives,
  // so a message that fails to come ends in a failed check, not in a hang.
  for (int i = 0; i < 2000 && got == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(got.load(), 1);
  // The thread works on locals of this test, so it is stopped and joined before they go out of
  // scope.
  stop = true;
  t.join();
  EXPECT_FALSE(IsWindow(theirs));
}

TEST_F(WindowCore, OwnScrollBarsShowOnlyWhileThereIsSomethingToScroll) {
  HWND h = Make(u"w", nullptr);
  RECT full{};
  GetClientRect(h, &full);
  // A range of 100 lines with a page of 40 leaves something to scroll, so the bar appears although
  // the window was made without WS_VSCROLL.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 99, 40, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  RECT now{};
  GetClientRect(h, &now);
  EXPECT_EQ(now.right, full.right - GetSystemMetrics(SM_CXVSCROLL));
  si.nPage = 100;  // everything fits: the bar goes
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  GetClientRect(h, &now);
  EXPECT_EQ(now.right, full.right);
  // With this flag the bar stays even though the page covers the whole range, which the style bit
  // then shows.
  si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL);
  DestroyWindow(h);
}

}  // namespace

namespace {

// The A forms speak the process code page; a short buffer never gets half a double-byte character.
TEST_F(WindowCore, AnsiFormsUseTheCodePageAndKeepCharactersWhole) {
  // The code page applies to the whole process, so it has to be changed back at the end.
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  ParentWindow p;
  HWND e = p.Add(u"Edit", u"", 0, 9);
  SetWindowTextW(e, u"A\u65E5\u672C");  // "A" and two kanji: 1 + 2 + 2 bytes in 932
  char buf[16];
  EXPECT_EQ(GetWindowTextA(e, buf, 16), 5);
  // The length is given in bytes of the code page, matching the copy above, and not as three
  // UTF-16 units. Callers size their buffers by it.
  EXPECT_EQ(SendMessageA(e, WM_GETTEXTLENGTH, 0, 0), 5);
  EXPECT_EQ(GetWindowTextA(e, buf, 3), 1);  // room for 2 bytes: "A" and not half a kanji
  EXPECT_STREQ(buf, "A");
  HWND c = p.Add(u"ComboBox", u"", CBS_DROPDOWNLIST, 10, 0, 0, 100, 100);
  SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"\u65E5"));
  // The combo's item length follows the same rule: one character, two bytes. The buffer below adds
  // one byte for the zero.
  LRESULT len = SendMessageA(c, CB_GETLBTEXTLEN, 0, 0);
  EXPECT_EQ(len, 2);
  std::string item(static_cast<size_t>(len) + 1, '\0');
  EXPECT_EQ(SendMessageA(c, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item.data())), 2);
  // The bytes read from the combo go back in through an A form and have to give the same character
  // again.
  SetWindowTextA(e, item.c_str());
  EXPECT_EQ(automation::Text(e), u"\u65E5");
  platform::SetAnsiCodePage(1252);
}

}  // namespace

namespace {

WNDPROC g_prevC = nullptr;
// A third replacement procedure with a saved address of its own, so that it does not disturb the
// ones used for A and B.
LRESULT CALLBACK SubC(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER) g_calls.push_back("C");
  return CallWindowProcW(g_prevC, h, msg, w, l);
}

// A stack emptied while another procedure sits above it, then used again, must not loop.
TEST_F(WindowCore, SubclassStackUnderAReplacedProcedureIsReused) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = BaseProc;
  wc.lpszClassName = u"Base2";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"Base2", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  SetWindowSubclass(h, Sub1, 1, 1);
  // This goes on top of the subclass stack, so what it saves is the stack's own procedure, and it
  // will go on calling that.
  g_prevC = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubC)));
  RemoveWindowSubclass(h, Sub1, 1);
  // The emptied stack could not leave the chain with C above it. If the new entry treated C as the
  // procedure to call next, C would call the stack and the stack C again, without end.
  SetWindowSubclass(h, Sub1, 2, 2);
  g_calls.clear();
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 99);
  // The reused stack keeps its old place below C, and the base procedure is still reached once.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"C", "S2", "base"}));
  DestroyWindow(h);
  UnregisterClassW(u"Base2", nullptr);
}

}  // namespace

namespace {

TEST_F(WindowCore, ScrollingMovesChildrenAndPopupsKnowTheirOwner) {
  HWND top = Make(u"top", nullptr);
  HWND a = Make(u"a", top);
  MoveWindow(a, 10, 100, 20, 20, TRUE);
  // SW_SCROLLCHILDREN moves the child windows along with the contents: 30 up takes the child from
  // 100 to 70, and its left edge stays put.
  ScrollWindowEx(top, 0, -30, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
  RECT r{};
  GetWindowRect(a, &r);
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.left, 10);

  // A popup is owned, not contained, and only a top-level window can own. The child passed in is
  // therefore replaced by its root.
  HWND popup = CreateWindowExW(0, u"Trace", u"pop", WS_POPUP, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);  // owned by the top-level window of the parent given
  EXPECT_EQ(GetParent(popup), top);
  // GetParent answers with the owner for a popup, while its true parent is the desktop. That is
  // why IsChild denies the relation below.
  EXPECT_EQ(GetAncestor(popup, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsChild(top, popup));
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(popup));  // owned windows go with their owner
}

}  // namespace

namespace {

std::vector<std::pair<HWND, UINT_PTR>> g_ticks;
// Keeps the window and id of each tick, so the test can see that the procedure gets the timer's
// own values.
void CALLBACK HintTick(HWND h, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) g_ticks.push_back({h, id});
}

// A window timer with a procedure calls the procedure (not the window) each period; resetting the
// same id restarts its period.
TEST_F(WindowCore, WindowTimerWithProcedure) {
  HWND h = Make(u"w", nullptr);
  g_ticks.clear();
  // For a timer that belongs to a window the id is kept as given, unlike one set without a window.
  EXPECT_EQ(SetTimer(h, 1053, 100, HintTick), 1053u);
  automation::AdvanceTime(250);
  // 250 ms hold the due times 100 and 200. Half of the third period has passed when the timer is
  // set again.
  ASSERT_EQ(g_ticks.size(), 2u);
  EXPECT_EQ(g_ticks[0].first, h);
  EXPECT_EQ(g_ticks[0].second, 1053u);
  SetTimer(h, 1053, 100, HintTick);  // restarts: due 100 ms from now
  // Without the restart the next tick would be due 50 ms on and would show up here. With it the
  // tick comes at exactly 100.
  automation::AdvanceTime(90);
  EXPECT_EQ(g_ticks.size(), 2u);
  automation::AdvanceTime(10);
  EXPECT_EQ(g_ticks.size(), 3u);
  EXPECT_TRUE(KillTimer(h, 1053));
  SetLastError(0xdeadbeef);
  // The timer was removed by the call before, so there is nothing left to stop.
  EXPECT_FALSE(KillTimer(h, 1053));
  DestroyWindow(h);
}

}  // namespace
