// Sending, posting and pumping messages; timers on the virtual clock; WM_PAINT on demand.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>

#include "control_internal.h"
#include "platform/sysinfo.h"
#include "platform/threads.h"
#include "sync_internal.h"

using namespace platform::win;

namespace {

// Keeps a message queue for each thread and one table of timers, all guarded by TableLock. Posting
// appends to the target thread's queue and wakes sleepers on that queue and on kernel objects;
// sending calls the window procedure directly on the calling thread. Retrieval looks at posted
// messages first, then at the quit flag, and last makes up a WM_PAINT from the windows' update
// flags. Time for timers and message stamps moves only through AdvanceClock, which turns due
// timers into posted WM_TIMER messages.
struct Queue {
  std::deque<MSG> messages;
  bool quit = false;
  int quitCode = 0;
  std::condition_variable_any cv;
};

// One running timer, identified by hwnd and id together. due is an absolute virtual time in
// milliseconds, and thread is the queue that its WM_TIMER goes to.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  DWORD thread;
  unsigned long long due;
  bool pending;  // a WM_TIMER for it waits in the queue
};

// State shared by all threads; hold TableLock around access. nextTimerId supplies ids for timers
// without a window, and now is wider than the 32-bit time stamps cut from it.
struct State {
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  std::vector<Timer> timers;
  unsigned long long now = 0;
  UINT_PTR nextTimerId = 0x7F00;
  DWORD lastMessageTime = 0;
};

// The state is allocated once and never destroyed, so it stays usable while static objects are
// torn down at exit.
State& S() {
  static State* s = new State;
  return *s;
}

// Creates the queue on first use, so a post to a thread that has not yet asked for messages is
// kept. The shared pointer lets callers hold the queue after the lock is released, but its
// contents still need TableLock.
std::shared_ptr<Queue> QueueOf(DWORD thread) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto& q = S().queues[thread];
  if (!q) q = std::make_shared<Queue>();
  return q;
}

// Applies the window and message filters. A handle of -1 accepts only messages without a window,
// null accepts all, and another handle accepts its own messages and those of its children.
bool Matches(const MSG& m, HWND hwnd, UINT fmin, UINT fmax) {
  if (hwnd == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) {
    return false;
  }
  // Two zeros mean no range filter; otherwise both ends are inclusive.
  if (fmin == 0 && fmax == 0) return true;
  return m.message >= fmin && m.message <= fmax;
}

// Removing a WM_TIMER from the queue lets AdvanceClock post the next one for that timer. Until
// then the pending flag holds further ones back.
void ClearTimerPending(const MSG& m) {
  if (m.message != WM_TIMER) return;
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  for (auto& t : S().timers)
    if (t.hwnd == m.hwnd && t.id == m.wParam) t.pending = false;
}

// Counts posts, so that a MsgWaitForMultipleObjects that found the queue empty sees a post it did not look at.
std::atomic<unsigned long> g_posts{0};

// Wakes the waits on kernel objects too: MsgWaitForMultipleObjects sleeps there.
void WakeObjectWaiters() {
  // The count must rise before StateLock is taken. A waiter holding that lock then either sees the
  // new count and looks again, or is already asleep when notify_all runs; otherwise the wake could
  // fall between its check and its sleep.
  g_posts.fetch_add(1);
  { std::lock_guard<std::mutex> g(platform::sync::StateLock()); }
  platform::sync::StateChanged().notify_all();
}

bool PostTo(DWORD thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOf(thread);
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    MSG m{hwnd, msg, wParam, lParam, static_cast<DWORD>(S().now), POINT{0, 0}, 0};
    q->messages.push_back(m);
    q->cv.notify_all();
  }
  // Runs after this function's own TableLock scope, though AdvanceClock still holds the recursive
  // lock here. The order is therefore TableLock before StateLock, and code holding StateLock must
  // not take TableLock.
  WakeObjectWaiters();
  return true;
}

// Counts posted messages and a requested quit, but not windows waiting for a paint.
bool QueueHasMessages(DWORD thread) {
  auto q = QueueOf(thread);
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return !q->messages.empty() || q->quit;
}

// Takes the first matching message of the calling thread's queue.
bool TakeMessage(MSG* out, HWND hwnd, UINT fmin, UINT fmax, bool remove) {
  auto q = QueueOf(CurrentThreadId());
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
    if (!Matches(*it, hwnd, fmin, fmax)) continue;
    *out = *it;
    if (remove) {
      q->messages.erase(it);
      ClearTimerPending(*out);
    }
    S().lastMessageTime = out->time;
    return true;
  }
  // The quit flag is considered only when no queued message matched, so matching posts are
  // delivered before WM_QUIT. The range filter applies to it, but the window filter does not.
  if (q->quit && (fmin == 0 && fmax == 0 ? true : (WM_QUIT >= fmin && WM_QUIT <= fmax))) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, static_cast<DWORD>(S().now), {}, 0};
    // A peek without removal leaves the flag set, so the next call reports WM_QUIT again.
    if (remove) q->quit = false;
    return true;
  }
  return false;
}

// A pending paint of the calling thread, as a synthesized WM_PAINT.
bool TakePaint(MSG* out, HWND filter) {
  DWORD me = CurrentThreadId();
  std::vector<HWND> order;
  // Parents are listed before their children, so a parent is painted first and its children draw
  // over it.
  std::function<void(HWND)> walk = [&](HWND h) {
    auto w = FindWindowObject(h);
    if (!w) return;
    order.push_back(h);
    for (HWND c : w->children) walk(c);
  };
  // Only this thread's windows: another thread may be changing its own tree meanwhile.
  for (HWND t : TopLevelWindows()) {
    auto tw = FindWindowObject(t);
    if (tw && tw->threadId == me) walk(t);
  }
  for (HWND h : order) {
    auto w = FindWindowObject(h);
    if (!w || w->threadId != me || !w->updatePending || !IsReallyVisible(h)) continue;  // hidden: no paint
    // The update flag is left alone here. Retrieving the message does not end the request;
    // validating, or dispatching through DispatchMessageW, does.
    if (filter && filter != h && !IsChild(filter, h)) continue;
    *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(S().now), {}, 0};
    return true;
  }
  return false;
}

}  // namespace

namespace platform::win {

void KillTimersOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto& ts = S().timers;
  ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.hwnd == hwnd; }), ts.end());
}

DWORD VirtualTime() {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return static_cast<DWORD>(S().now);
}

// Moves virtual time forward and returns the number of WM_TIMER messages posted, not the number of
// periods passed. The lock is recursive, which lets PostTo take it again inside the loop.
int AdvanceClock(DWORD ms) {
  int fired = 0;
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  S().now += ms;
  for (auto& t : S().timers) {
    // For a timer with period 10 due at 10, advancing from 0 to 35 moves due through 20 and 30 to
    // 40 and posts one message. The loop ends because SetTimer keeps the period at 10 or more.
    if (t.due > S().now) continue;
    while (t.due <= S().now) t.due += t.elapse;  // missed periods coalesce into one WM_TIMER
    // due has already moved on, so a timer whose message is still unread skips these periods
    // rather than piling up messages.
    if (t.pending) continue;
    t.pending = true;
    PostTo(t.thread, t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
    ++fired;
  }
  return fired;
}

// Handles at most maxMessages messages without blocking and returns how many it dispatched. The
// bound matters because handlers may post new messages as fast as they are taken.
int PumpMessages(int maxMessages) {
  int n = 0;
  MSG m;
  while (n < maxMessages) {
    // Looks before removing so that WM_QUIT stays in the queue for the caller's own message loop.
    if (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message == WM_QUIT) break;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    ++n;
  }
  return n;
}

int PaintPending() {
  int n = 0;
  MSG m;
  // The cap ends the loop when paint procedures keep invalidating one another's windows.
  while (n < 10000 && TakePaint(&m, nullptr)) {
    auto w = FindWindowObject(m.hwnd);
    SendMessageW(m.hwnd, WM_PAINT, 0, 0);
    // A procedure that never validates would be painted forever; one WM_PAINT per request.
    if (w) w->updatePending = false;
    ++n;
  }
  return n;
}

// Hands over the pending update rectangle and clears the request in the same step, so a second
// call returns false. With nothing pending it still fills rect with the whole client area.
bool TakeUpdateRegion(HWND hwnd, RECT* rect, bool* erase) {
  auto w = FindWindowObject(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (!w || !w->updatePending) {
    if (rect) *rect = client;
    if (erase) *erase = false;
    return false;
  }
  if (rect) *rect = w->updateRect;
  if (erase) *erase = w->eraseBackground;
  w->updatePending = false;
  w->eraseBackground = false;
  return true;
}

}  // namespace platform::win

// ---- Send -------------------------------------------------------------------------------------------

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// Calls the procedure synchronously, whichever thread owns the window, and returns its result. An
// unknown window gives 0, which a caller cannot tell from a procedure's own 0.
LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND t : TopLevelWindows()) SendMessageW(t, msg, wParam, lParam);
    return 0;
  }
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  WNDPROC p = w->proc;
  return CallWindowProcW(p, hwnd, msg, wParam, lParam);  // w keeps the window alive for the call
}

BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd) && hwnd != HWND_BROADCAST) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SendMessageW(hwnd, msg, wParam, lParam);
  return TRUE;
}

BOOL WINAPI InSendMessage() { return FALSE; }

// ---- Post and pump ---------------------------------------------------------------------------------

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the calling thread itself; such a message has no procedure, and
  // DispatchMessageW ignores it unless it is a timer with a callback.
  if (!hwnd) return PostTo(CurrentThreadId(), nullptr, msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND t : TopLevelWindows()) PostMessageW(t, msg, wParam, lParam);
    return TRUE;
  }
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  return PostTo(w->threadId, hwnd, msg, wParam, lParam);
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostTo(threadId, nullptr, msg, wParam, lParam);
}

// Sets a flag instead of queueing a message, so repeated calls yield a single WM_QUIT carrying the
// last exit code.
void WINAPI PostQuitMessage(int exitCode) {
  auto q = QueueOf(CurrentThreadId());
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    q->quit = true;
    q->quitCode = exitCode;
    q->cv.notify_all();
  }
  WakeObjectWaiters();
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const DWORD tid = CurrentThreadId();
  // Any bit of QS_ALLINPUT in the mask makes every kind of queued message count; the kinds are not
  // told apart.
  const bool messagesWake = (wakeMask & QS_ALLINPUT) != 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Read before the looks at the handles and the queue. A post that arrives after them changes
    // the count, and the comparison under StateLock then sends the loop round again instead of to
    // sleep.
    const unsigned long posts = g_posts.load();
    if (count > 0) {
      const DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    // Messages take the index just past the handles: with two handles the result is WAIT_OBJECT_0
    // + 2.
    if (messagesWake && QueueHasMessages(tid)) return WAIT_OBJECT_0 + count;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    std::unique_lock<std::mutex> lock(platform::sync::StateLock());
    if (g_posts.load() != posts) continue;  // something was posted while we looked
    // A signalled object also wakes this wait; the slice bounds a wake that came between the looks above.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // Sleeps until the deadline if that comes sooner: with 30 ms left the slice is 30 ms, not 100.
    if (milliseconds != INFINITE && deadline < until) until = deadline;
    platform::sync::StateChanged().wait_until(lock, until);
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      // The last look must run without StateLock, because QueueHasMessages takes TableLock and
      // posting from AdvanceClock takes the two in the opposite order.
      lock.unlock();
      if (count > 0) {
        const DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
        if (r != WAIT_TIMEOUT) return r;
      }
      if (messagesWake && QueueHasMessages(tid)) return WAIT_OBJECT_0 + count;
      return WAIT_TIMEOUT;
    }
  }
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (TakeMessage(msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)) return TRUE;
  bool wantPaint = (filterMin == 0 && filterMax == 0) || (WM_PAINT >= filterMin && WM_PAINT <= filterMax);
  // The handle -1 asks for messages without a window, so no paint can match it.
  if (wantPaint && hwnd != reinterpret_cast<HWND>(-1) && TakePaint(msg, hwnd)) return TRUE;
  return FALSE;
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // The error result is nonzero, so a loop that tests only for zero does not stop on it.
    return -1;
  }
  auto q = QueueOf(CurrentThreadId());
  for (;;) {
    if (PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock<std::recursive_mutex> lock(TableLock());
    // A post between the peek and this lock would be missed by the wait, so the 50 ms limit bounds
    // the delay. The wait releases one level of the recursive lock; a caller already holding
    // TableLock would keep posters out.
    q->cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

BOOL WINAPI WaitMessage() {
  auto q = QueueOf(CurrentThreadId());
  std::unique_lock<std::recursive_mutex> lock(TableLock());
  // Returns after 50 ms of real time even if nothing came, so callers must check the queue again.
  if (q->messages.empty() && !q->quit) q->cv.wait_for(lock, std::chrono::milliseconds(50));
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A timer set with a callback carries it in lParam; it is called directly and the window
  // procedure does not see the message. The time passed is the virtual stamp of the post.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (msg->message == WM_PAINT) {
    auto w = FindWindowObject(msg->hwnd);
    LRESULT r = SendMessageW(msg->hwnd, WM_PAINT, 0, 0);
    if (w) w->updatePending = false;  // never loop on a procedure that does not validate
    return r;
  }
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Key-down of a character key posts its WM_CHAR (letters upper case with Shift or Caps Lock, from the
// settable key-state table).
BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  // Key codes of digits and letters equal their upper-case ASCII codes, so adding 32 gives the
  // small letter: 65 becomes 97. Shift and Caps Lock cancel each other, since the test asks
  // whether exactly one is on.
  WPARAM vk = msg->wParam;
  char16_t ch = 0;
  if (vk >= '0' && vk <= '9')
    ch = static_cast<char16_t>(vk);
  else if (vk >= 'A' && vk <= 'Z')
    ch = static_cast<char16_t>((GetKeyState(VK_SHIFT) < 0) != ((GetKeyState(VK_CAPITAL) & 1) != 0) ? vk : vk + 32);
  else if (vk == VK_SPACE)
    ch = u' ';
  else if (vk == VK_RETURN)
    ch = u'\r';
  else if (vk == VK_BACK)
    ch = 8;
  else if (vk == VK_ESCAPE)
    ch = 27;
  else if (vk == VK_TAB)
    ch = u'\t';
  if (!ch) return FALSE;
  // The character goes to the back of the queue, behind messages already waiting there.
  PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
  return TRUE;
}

DWORD WINAPI GetMessageTime() {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return S().lastMessageTime;
}

// The layer keeps no position per message: the mouse pointer's position stands for that of the message
// being handled (the automation moves the pointer where it clicks).
DWORD WINAPI GetMessagePos() {
  POINT pt{};
  GetCursorPos(&pt);
  // x goes in the low word and y in the high word. Negative coordinates wrap, so -5 becomes 0xFFFB
  // and readers must take each word as signed.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  static std::map<std::u16string, UINT>* names = new std::map<std::u16string, UINT>;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  std::u16string key;
  // Only ASCII letters are folded, so names that differ just in the case of other letters get
  // different ids.
  for (const WCHAR* p = name; *p; ++p) key += (*p >= u'a' && *p <= u'z') ? static_cast<char16_t>(*p - 32) : *p;
  auto it = names->find(key);
  if (it != names->end()) return it->second;
  // Ids follow the order of registration: the first name gets 0xC000, the third 0xC002. Entries
  // are not removed, so the map's size is always the next free offset.
  UINT id = 0xC000 + static_cast<UINT>(names->size());
  (*names)[key] = id;
  return id;
}

// ---- Timers -----------------------------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !LookupWindow(hwnd)) return 0;
  // A minimum above zero is required by the catch-up loop in AdvanceClock, which would not end
  // with a period of 0.
  if (elapse < 10) elapse = 10;
  if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto& ts = S().timers;
  // Without a window the caller's id is ignored and a fresh one returned; that value is what
  // KillTimer needs.
  if (!hwnd) id = S().nextTimerId++;
  for (auto& t : ts) {
    // Setting an existing window timer again restarts its period from now instead of adding a
    // second entry.
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = S().now + elapse;
      return hwnd ? 1 : id;
    }
  }
  DWORD thread = hwnd ? FindWindowObject(hwnd)->threadId : CurrentThreadId();
  ts.push_back(Timer{hwnd, id, elapse, proc, thread, S().now + elapse, false});
  return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      ts.erase(it);
      // A WM_TIMER already queued for it is dropped, as the platform does.
      DWORD thread =
          hwnd ? (FindWindowObject(hwnd) ? FindWindowObject(hwnd)->threadId : CurrentThreadId()) : CurrentThreadId();
      // The timer's entry is already erased, so no pending flag needs clearing when its messages
      // go.
      auto q = QueueOf(thread);
      auto& ms = q->messages;
      ms.erase(std::remove_if(ms.begin(), ms.end(),
                              [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
               ms.end());
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- Painting ---------------------------------------------------------------------------------------

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (HWND t : TopLevelWindows()) InvalidateRect(t, nullptr, erase);
    return TRUE;
  }
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  // This is a plain pointer, so TableLock must be held until the last use of w.
  Window* w = FindWindowObjectLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The rectangle arithmetic of IntersectRect and UnionRect, done in place (a page is invalidated at every
  // change of a setting).
  const SIZE size = ClientSizeOf(*w);
  const RECT r = rect ? *rect : RECT{0, 0, size.cx, size.cy};
  // An empty rectangle or client area leaves any earlier request untouched and still counts as
  // success.
  if (r.right <= r.left || r.bottom <= r.top || size.cx <= 0 || size.cy <= 0) return TRUE;
  const RECT clipped{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, size.cx),
                     std::min<LONG>(r.bottom, size.cy)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return TRUE;
  RECT& u = w->updateRect;
  // A pending area grows to the box around both rectangles: {0,0,10,10} joined with {20,20,30,30}
  // gives {0,0,30,30}, including the space between them.
  if (!w->updatePending || u.right <= u.left || u.bottom <= u.top)
    u = clipped;
  else
    u = RECT{std::min(u.left, clipped.left), std::min(u.top, clipped.top), std::max(u.right, clipped.right),
             std::max(u.bottom, clipped.bottom)};
  w->updatePending = true;
  // Once asked for, erasing stays requested even if a later call passes FALSE.
  if (erase) w->eraseBackground = true;
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    w->updatePending = false;
    w->eraseBackground = false;
    return TRUE;
  }
  // Only a rectangle that covers the whole update area validates it.
  RECT u{};
  // The union equals rect only if rect contains the update area. For {10,10,20,20}, validating
  // {0,0,50,50} clears it, while {0,0,15,50} gives a union reaching 20 and leaves the whole area
  // pending.
  if (w->updatePending && UnionRect(&u, &w->updateRect, rect) && EqualRect(&u, rect)) {
    w->updatePending = false;
    w->eraseBackground = false;
  }
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->updatePending ? w->updateRect : RECT{0, 0, 0, 0};
  return w->updatePending ? TRUE : FALSE;
}

// Paints the window and then its visible descendants at once, bypassing the queue.
BOOL WINAPI UpdateWindow(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  if (w->updatePending && IsReallyVisible(hwnd)) {
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    w->updatePending = false;
  }
  // A copy, because paint handlers may add or destroy children while the loop runs.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    if (IsWindowVisible(c)) UpdateWindow(c);
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (hwnd && !LookupWindow(hwnd)) return FALSE;
  std::function<void(HWND)> apply = [&](HWND h) {
    // The rectangle is in the coordinates of hwnd, so it applies to that window alone; children
    // are invalidated whole.
    if (flags & RDW_INVALIDATE) InvalidateRect(h, h == hwnd ? rect : nullptr, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) ValidateRect(h, nullptr);
    if (flags & RDW_ALLCHILDREN) {
      if (auto w = FindWindowObject(h)) {
        std::vector<HWND> kids = w->children;
        for (HWND c : kids) apply(c);
      }
    }
  };
  if (hwnd) apply(hwnd);
  if (hwnd && (flags & RDW_UPDATENOW)) UpdateWindow(hwnd);
  return TRUE;
}

// Moves no pixels. Children are shifted by the offset if asked, and the entire client area is
// reported and invalidated so that the window redraws itself at its new scroll position.
int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT*, const RECT*, HRGN, LPRECT updateRect, UINT flags) {
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
      auto cw = FindWindowObject(c);
      if (!cw) continue;
      RECT r = cw->rect;
      SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  if (updateRect) *updateRect = client;
  if (flags & SW_INVALIDATE) InvalidateRect(hwnd, nullptr, (flags & SW_ERASE) != 0);
  return 2;  // SIMPLEREGION
}

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN) != 0;
}
