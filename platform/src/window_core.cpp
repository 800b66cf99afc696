// The window table, window classes, creation and destruction, window longs and subclassing.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "control_internal.h"
#include "platform/winevents.h"

namespace {

// Dialog code asks for its page record and a window's id many times per change. The last few of those
// answers are kept per thread and given again while no window long of those kinds was written and no
// window went since: every write of an extra-bytes slot, an id or the user data, and every window's end,
// counts one change. (Styles, procedures and parents change in other ways too and are always read.)
std::atomic<uint64_t> g_longChanges{0};

// Writers store the new value first and call this afterwards. An answer kept under the older count
// then stops matching, and a reader that sees the new count also sees the write.
void LongsChanged() { g_longChanges.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace

// Areas that may not be linked in: taken when present.
PLATFORM_API DWORD WINAPI GetCurrentThreadId() __attribute__((weak));
// A weak function that is not linked in has a null address, so callers test the address before the
// call and fall back to the system's own ids.
PLATFORM_API DWORD WINAPI GetCurrentProcessId() __attribute__((weak));

namespace platform::win {

namespace {

// All of this is reached under TableLock(). The map holds the owning reference to each window,
// while the handle lists only name windows and have to be kept in step with it by Unlink,
// RelinkTopLevel and CreateWindowExW.
struct Table {
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // creation order
  std::vector<std::shared_ptr<WindowClass>> classes;
  uintptr_t nextHandle = 0x20000;
  ATOM nextAtom = 0xC000;
  std::vector<std::function<void(HWND)>> destroyListeners;
};

Table& T() {
  static Table* t = new Table;  // lives for the process; windows may outlive static destructors
  return *t;
}

}  // namespace

// Recursive because locked code calls functions that lock again: RelinkTopLevel calls
// RaiseTopLevel, and Unlink calls FindWindowObject. A plain mutex would deadlock there.
std::recursive_mutex& TableLock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Without the linked-in function the kernel's thread id stands in; both are unique among running
// threads.
DWORD CurrentThreadId() {
  if (&::GetCurrentThreadId) return ::GetCurrentThreadId();
  return static_cast<DWORD>(syscall(SYS_gettid));
}

// Folds A to Z only. Letters outside ASCII pass unchanged, so u"É" and u"é" stay different in
// every comparison built on this.
static char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The length test comes first, so a text shorter than the prefix never matches; an empty prefix
// matches any text.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  return EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Orders by folded UTF-16 code units, not by language rules. When one string is the start of the
// other, the shorter comes first: "AB" against "abc" is equal for two units and gives -1.
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Cuts the text to fit and terminates it, returning the count without the terminator. "Button"
// with cch 4 writes "But" plus a zero and returns 3. Empty text still writes the terminator, so
// the buffer is valid even when 0 is returned, unless there was no room at all.
int CopyOut(const std::u16string& text, LPWSTR buffer, int cch) {
  if (!buffer || cch <= 0) return 0;
  int n = std::min<int>(static_cast<int>(text.size()), cch - 1);
  if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

std::u16string FromPtr(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Works out the new first visible row and leaves storing and repainting to the caller. With count
// 100 and rows 20 the last allowed top is 80, so a page down from 75 reaches 95 and is clamped to
// 80. A list that fits entirely has a last top of 0 and cannot scroll.
int TopAfterVScroll(WPARAM wParam, int top, int rows, int count) {
  int maxTop = std::max(0, count - rows);
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      top -= 1;
      break;
    case SB_LINEDOWN:
      top += 1;
      break;
    case SB_PAGEUP:
      top -= rows;
      break;
    case SB_PAGEDOWN:
      top += rows;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = maxTop;
      break;
    // The position travels in the high word of wParam, so a drag can name rows up to 65535 only.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      top = HIWORD(wParam);
      break;
  }
  // Codes without a case leave top as it was, but the clamp still runs and pulls back a top that a
  // shrunken list has left out of range.
  return std::clamp(top, 0, maxTop);
}

// Turning the wheel forward gives a positive delta and moves towards the top, hence the minus
// sign. One notch of 120 gives -1 * 3 = -3 rows. The division comes before the multiplication, so
// a delta of 180 also counts as one notch.
int TopAfterWheel(WPARAM wParam, int top, int rows, int count) {
  int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
  return std::clamp(top + lines, 0, std::max(0, count - rows));
}

// ---- Table ----------------------------------------------------------------------------------------

Window* FindWindowObjectLocked(HWND hwnd) {
  // The caller must hold TableLock() and may use the raw pointer only while holding it, since
  // nothing here keeps the window alive. The answer is null for an unknown handle and for a window
  // already marked dead.
  if (!hwnd) return nullptr;
  auto it = T().windows.find(hwnd);
  return it == T().windows.end() || it->second->dead ? nullptr : it->second.get();
}

// The returned reference keeps the object's memory valid after the lock is released, but not the
// window's place in the table: a message handler may destroy it meanwhile. Code that sends
// messages therefore checks IsWindow again afterwards.
std::shared_ptr<Window> FindWindowObject(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto it = T().windows.find(hwnd);
  if (it == T().windows.end() || it->second->dead) return nullptr;
  return it->second;
}

// To be called after any change to the children list or to a child's id; otherwise FindChildById
// goes on answering from the old index. The callers here hold the table lock, under which the
// index is also read. A null parent is accepted and ignored.
void ChildrenChanged(Window* parent) {
  if (!parent) return;
  parent->childIndexValid = false;
  NotifyWinEvent(EVENT_OBJECT_REORDER, parent->hwnd, OBJID_WINDOW, CHILDID_SELF);
}

// parentFound must point to a bool. It separates the two reasons for a null result: a parent that
// does not exist, and a parent without a child of that id.
HWND FindChildById(HWND parent, int id, bool* parentFound) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  const auto& windows = T().windows;
  auto p = windows.find(parent);
  *parentFound = parent && p != windows.end() && !p->second->dead;
  if (!*parentFound) return nullptr;
  // Dialog code asks for its items very often (a page of a few hundred controls, many times per change): each
  // parent keeps an index of its children's ids, made again after any change of children, order or ids.
  Window& w = *p->second;
  if (!w.childIndexValid) {
    w.childIndex.clear();
    // Ids are narrowed to int to match the search argument, so a stored 0xFFFFFFFF is found as -1.
    // emplace does not overwrite, so a later child with the same id never pushes out an earlier
    // one.
    for (HWND c : w.children) {
      auto it = windows.find(c);
      if (it != windows.end() && !it->second->dead) w.childIndex.emplace(static_cast<int>(it->second->id), c);
    }
    w.childIndexValid = true;
  }
  auto hit = w.childIndex.find(id);
  return hit == w.childIndex.end() ? nullptr : hit->second;
}

// The form for API entry points that report a bad handle through the last error. FindWindowObject
// is the quiet form for internal checks.
std::shared_ptr<Window> LookupWindow(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// A window being destroyed still counts until FreeWindow erases it from the table.
size_t LiveWindowCount() {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return T().windows.size();
}

// Returns a copy, so a caller such as DestroyWindow can walk it while windows come and go; each
// handle has to be looked up again before use.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return T().topLevel;
}

// Rises by one for every new or raised window and is changed under the table lock. A higher stamp
// means nearer the front.
static unsigned long long g_zCounter = 0;

std::vector<HWND> TopLevelZOrder() {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  std::vector<std::pair<unsigned long long, HWND>> v;
  for (HWND h : T().topLevel) {
    auto it = T().windows.find(h);
    if (it != T().windows.end()) v.push_back({it->second->zStamp, h});
  }
  // Highest stamp first: stamps 3, 7, 5 come out as 7, 5, 3. Stable sorting keeps the list order
  // for equal stamps.
  std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<HWND> out;
  for (auto& e : v) out.push_back(e.second);
  return out;
}

// Only restamps the window; the topLevel list keeps its order. An unknown handle is ignored
// without setting an error.
void RaiseTopLevel(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto it = T().windows.find(hwnd);
  if (it != T().windows.end()) it->second->zStamp = ++g_zCounter;
}

// Listeners stay for the life of the process. FreeWindow calls them for each window, children
// before their parent, once the handle has left the table, so a listener can use the handle as a
// key but cannot look the window up.
void AddDestroyListener(std::function<void(HWND)> listener) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  T().destroyListeners.push_back(std::move(listener));
}

// ---- Classes --------------------------------------------------------------------------------------

static bool ClassNameMatches(const WindowClass& c, LPCWSTR name) {
  // An integer name carries an atom in the pointer value, so this test must come before the
  // pointer is read as a string.
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
  return EqualNoCase(c.name, name);
}

// Preference runs from an application class of the same instance, through an application class of
// another instance, to a system class. An application can so put its own class in front of a
// built-in one of the same name.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  std::shared_ptr<WindowClass> any;
  for (auto& c : T().classes) {
    if (!ClassNameMatches(*c, name)) continue;
    if (!c->system && c->instance == instance) return c;  // the caller's own class wins
    // Takes the first match, then replaces it only if it is a system class and this one is not.
    // Among other instances' classes the earliest registered wins.
    if (!any || (any->system && !c->system)) any = c;
  }
  return any;
}

// Shared end of all registration. Returns the new atom, or 0 with the last error set; nothing is
// added to the table on failure.
static ATOM AddClass(const WNDCLASSEXW& wc, BuiltinKind kind, bool system) {
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName || wc.cbWndExtra < 0 ||
      wc.cbClsExtra < 0 || wc.cbWndExtra > 40000 || wc.cbClsExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  for (auto& c : T().classes) {
    // Two system classes clash on the name alone, while application classes clash only within one
    // instance. An application class and a system class may share a name, which FindClass relies
    // on.
    if (EqualNoCase(c->name, wc.lpszClassName) && (c->system == system) && (system || c->instance == wc.hInstance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  // Atoms only count upward; unregistering a class does not give its atom back for reuse.
  c->atom = T().nextAtom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSm = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  // The string is copied, so the caller's memory may go after registration. An integer resource
  // name is not a readable string and leaves menuName empty.
  if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) c->menuName = wc.lpszMenuName;
  c->kind = kind;
  c->system = system;
  c->classExtra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  T().classes.push_back(c);
  return c->atom;
}

// Registering a system class again returns the atom it already has, where AddClass would fail with
// ERROR_CLASS_ALREADY_EXISTS. FromPtr turns a null name into an empty one, so the comparison is
// harmless and AddClass then rejects it.
ATOM RegisterSystemClass(const WNDCLASSEXW& wc, BuiltinKind kind) {
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    for (auto& c : T().classes)
      if (c->system && EqualNoCase(c->name, FromPtr(wc.lpszClassName))) return c->atom;  // once per process
  }
  return AddClass(wc, kind, true);
}

}  // namespace platform::win

using namespace platform::win;

// cbSize must be filled in by the caller; a mismatch means the structure has another layout, and
// its fields are not read.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return AddClass(*wc, BuiltinKind::None, false);
}

// The older structure has no size field and no small icon, so both are supplied here and the rest
// is passed on to the same checks.
ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return AddClass(ex, BuiltinKind::None, false);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE hInstance) {
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto& classes = T().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // Only an application class of exactly this instance can go. There is no fallback to another
    // instance or to a system class as in FindClass.
    if ((*it)->system || (*it)->instance != hInstance || !ClassNameMatches(**it, className)) continue;
    // A class stays registered while any window in the table uses it. The test compares the class
    // object, not its name, so windows of a same-named class elsewhere do not block it.
    for (auto& [h, w] : T().windows) {
      if (w->cls == *it) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
      }
    }
    // The erase invalidates the iterator, so the function has to return at once.
    classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSEXW* wc) {
  // Built-in classes are registered on demand, so asking about one works even before the first
  // window is created.
  EnsureBuiltinClasses();
  if (!wc || !className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto c = FindClass(className, hInstance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  // Hands back the caller's own pointer, which may be an atom, so no pointer into the class table
  // escapes and outlives the class.
  wc->lpszClassName = className;
  wc->hIconSm = c->iconSm;
  // The atom doubles as the TRUE result, as with the Windows function.
  return c->atom;
}

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  if (!GetClassInfoExW(hInstance, className, &ex)) return FALSE;
  *wc = WNDCLASSW{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                  ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR buffer, int cchMax) {
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  if (!buffer || cchMax <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Gives the name as it was registered, which may differ in case from the one passed to
  // CreateWindowExW.
  return CopyOut(w->cls->name, buffer, cchMax);
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, int index) {
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  auto& c = *w->cls;
  switch (index) {
    case GCL_STYLE:
      return c.style;
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c.instance);
  }
  // Any other index is a byte offset into the extra bytes shared by all windows of the class. With
  // 16 extra bytes and 8-byte pointers the last valid offset is 8. memcpy is used because the
  // offset need not be aligned.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.classExtra.size()) {
    ULONG_PTR v;
    std::memcpy(&v, c.classExtra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// ---- Creation ---------------------------------------------------------------------------------------

namespace platform::win {

// Takes the handle out of the one list it is in: the parent's children for a child, topLevel
// otherwise. If the parent can no longer be found there is no list left to correct.
static void Unlink(Window& w) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  if (w.parent) {
    if (auto p = FindWindowObject(w.parent)) {
      auto& ch = p->children;
      ch.erase(std::remove(ch.begin(), ch.end(), w.hwnd), ch.end());
      ChildrenChanged(p.get());
    }
  } else {
    auto& tl = T().topLevel;
    tl.erase(std::remove(tl.begin(), tl.end(), w.hwnd), tl.end());
  }
}

// The old entry is removed before one is added, so repeated calls never list a window twice. A
// window that becomes top-level also moves to the front.
void RelinkTopLevel(HWND hwnd, bool topLevel) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto& tl = T().topLevel;
  tl.erase(std::remove(tl.begin(), tl.end(), hwnd), tl.end());
  if (topLevel) {
    tl.push_back(hwnd);
    RaiseTopLevel(hwnd);
  }
}

void KillTimersOf(HWND hwnd);     // message_queue.cpp
void DropFocusWithin(HWND hwnd);  // window_focus.cpp

// Final stage: children first, then the window gets WM_NCDESTROY and leaves the table.
static void FreeWindow(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) return;
  // A copy is needed because each child's FreeWindow unlinks it from w->children, which would
  // break a loop over the list itself.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) FreeWindow(c);
  // Sent while the window is still in the table, so its procedure and subclasses can look up their
  // state for the last time.
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  KillTimersOf(hwnd);
  std::vector<std::function<void(HWND)>> listeners;
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    Unlink(*w);
    // Code further up the call stack may still hold a reference; the flag tells it that the window
    // is over, which the erase alone would not.
    w->dead = true;
    T().windows.erase(hwnd);
    LongsChanged();
    // Copied so the listeners run after the lock is released, and one that registers another
    // listener does not disturb the loop.
    listeners = T().destroyListeners;
  }
  for (auto& l : listeners) l(hwnd);
  NotifyWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, CHILDID_SELF);
  // The control state goes with the last reference to the window (a procedure still running keeps it).
}

// Goes parent first, the reverse of FreeWindow. For a parent P with a child C the order is
// WM_DESTROY to P, WM_DESTROY to C, then WM_NCDESTROY to C and to P. The children are read after
// the parent's handler ran, so those it removed are not visited.
static void SendDestroy(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroy(c);
}

// Marks the whole tree before any message goes out. A handler that calls DestroyWindow on the
// window or one of its children then gets TRUE at once instead of starting a second teardown.
static void MarkDestroying(Window& w) {
  w.destroying = true;
  for (HWND c : w.children)
    if (auto cw = FindWindowObject(c)) MarkDestroying(*cw);
}

}  // namespace platform::win

// Checks class and parent, fills the object, enters it in the table and only then sends
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE. Any of these handlers may destroy the window, which
// is why the handle is tested between the steps and again at the end.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureBuiltinClasses();
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto cls = FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Both count as no parent here, so together with WS_CHILD they lead to ERROR_TLW_WITH_WSCHILD
  // below.
  if (parent == HWND_MESSAGE || parent == GetDesktopWindow()) parent = nullptr;
  std::shared_ptr<Window> parentObj;
  if (parent) {
    parentObj = FindWindowObject(parent);
    if (!parentObj) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }

  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->threadId = CurrentThreadId();
  w->instance = instance;
  w->style = style;
  w->exStyle = exStyle;
  // Each window has its own copy of the procedure, so replacing it on one window leaves others of
  // the class alone.
  w->proc = cls->proc;
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  w->isDialog = cls->kind == BuiltinKind::Dialog;
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = reinterpret_cast<UINT_PTR>(menu);
  } else {
    w->id = reinterpret_cast<UINT_PTR>(menu);
    // The owner is the top-level window around the given parent, so naming a button as parent
    // makes its whole window the owner. DestroyWindow later finds owned windows through this
    // field.
    if (parent) w->owner = GetAncestor(parent, GA_ROOT);
  }
  if (!(style & WS_CHILD)) {
    // Only x decides the default position and only width the default size; y and height are then
    // overwritten whatever they hold.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  }
  // Negative sizes become 0, so right is never left of x and bottom never above y.
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  HWND hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    hwnd = reinterpret_cast<HWND>(T().nextHandle);
    // Handles only grow and are not reused, so a handle kept after its window's end does not come
    // to mean a newer window.
    T().nextHandle += 4;
    w->hwnd = hwnd;
    // The window must be in the table before the first message, because SendMessageW and the
    // handlers find it by its handle.
    T().windows[hwnd] = w;
    w->zStamp = ++g_zCounter;  // a new window starts on top
    if (w->parent) {
      parentObj->children.push_back(hwnd);
      ChildrenChanged(parentObj.get());
    } else
      T().topLevel.push_back(hwnd);  // pop-ups too: their parent argument only names the owner
  }

  // The fields follow the order of CREATESTRUCTW, with height before width and y before x. The
  // handler sees the position, size and parent after the defaults were applied.
  CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // A refusal here frees the window without WM_DESTROY; FreeWindow still sends WM_NCDESTROY.
    // Marking it first keeps a DestroyWindow call from that handler from running a second
    // teardown.
    MarkDestroying(*w);
    FreeWindow(hwnd);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // By now WM_NCCREATE has succeeded, so a refusal takes the full path, including WM_DESTROY and
    // owned windows.
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed itself while being created
  RECT rc{};
  GetClientRect(hwnd, &rc);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  POINT org{0, 0};
  MapWindowPoints(hwnd, parent, &org, 1);
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
  if (!IsWindow(hwnd)) return nullptr;
  // Reads the window's present style, not the argument, since the handlers above may have changed
  // it.
  if (w->style & WS_VISIBLE) {
    if (!(w->style & WS_CHILD)) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  // A call from within the window's own teardown succeeds without doing anything.
  if (w->destroying) return TRUE;
  MarkDestroying(*w);
  // Owned windows go first (a combo's dropped list, a page's modeless helpers).
  std::vector<HWND> owned;
  for (HWND t : TopLevelWindows())
    if (auto o = FindWindowObject(t); o && o->owner == hwnd) owned.push_back(t);
  // Each owned window runs its own full teardown, including whatever it owns. A handle that an
  // earlier round already removed just fails the lookup.
  for (HWND o : owned) DestroyWindow(o);
  // Must come before the messages and the freeing, while the window and its children can still be
  // found.
  DropFocusWithin(hwnd);
  SendDestroy(hwnd);
  FreeWindow(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  if (hwnd == GetDesktopWindow()) return TRUE;
  return FindWindowObject(hwnd) != nullptr;
}

// ---- Window longs ------------------------------------------------------------------------------------

static bool ExtraRange(const Window& w, int index, size_t size) {
  // The whole value has to fit, not just its first byte. With 8 extra bytes, index 4 is valid for
  // a 4-byte LONG but not for an 8-byte LONG_PTR.
  return index >= 0 && static_cast<size_t>(index) + size <= w.extra.size();
}

namespace {

// Every kind accepted here needs all its writers to call LongsChanged(); otherwise
// GetWindowLongPtrW would go on returning the old value.
bool KeptKind(int index) { return index >= 0 || index == GWLP_ID || index == GWLP_USERDATA; }

struct KeptLong {
  HWND hwnd = nullptr;
  int index = 0;
  LONG_PTR value = 0;
  uint64_t changes = ~0ull;  // the change count the answer was read at (never: no count matches)
};
// A small ring: a fifth answer replaces the first one. Entries are never cleared, since a changed
// count is enough to make them useless.
struct KeptLongs {
  static constexpr int kCount = 4;
  KeptLong kept[kCount];
  int next = 0;  // the entry the next answer replaces
};
thread_local KeptLongs t_longs;  // one thread-local block: one lookup of it per read

}  // namespace

// A match in the thread's kept answers returns without taking the lock. Otherwise the value is
// read under the lock and, for the kinds KeptKind accepts, stored together with the change count.
// Failures are not kept, so each one sets the last error again.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  const bool keep = hwnd && KeptKind(index);
  KeptLongs* kept = nullptr;
  if (keep) {
    kept = &t_longs;
    const uint64_t changes = g_longChanges.load(std::memory_order_acquire);
    for (const KeptLong& k : kept->kept)
      if (k.hwnd == hwnd && k.index == index && k.changes == changes) return k.value;
  }
  // Read under the table lock from the object itself: a reference taken and dropped per read costs more
  // than the read.
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  // Counted before the value is read: a write after the read counts a change this answer never matches.
  const uint64_t changes = g_longChanges.load(std::memory_order_acquire);
  Window* w = FindWindowObjectLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (keep) {
    LONG_PTR value = 0;
    if (index == GWLP_ID) {
      value = static_cast<LONG_PTR>(w->id);
    } else if (index == GWLP_USERDATA) {
      value = w->userData;
    } else if (ExtraRange(*w, index, sizeof(LONG_PTR))) {
      std::memcpy(&value, w->extra.data() + index, sizeof value);
    } else {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    kept->kept[kept->next] = KeptLong{hwnd, index, value, changes};
    kept->next = (kept->next + 1) % KeptLongs::kCount;
    return value;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // A child reports its parent, and any other window its owner, or 0 if it has none.
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWLP_USERDATA:
      return w->userData;
    case GWL_STYLE:
      // Passing through LONG extends the sign as on Windows: a style with the top bit set, such as
      // 0x80000000, comes back as a negative 64-bit value.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
  }
  if (!ExtraRange(*w, index, sizeof(LONG_PTR))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // No change is counted, because GetWindowLongPtrW always reads the procedure afresh.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // For a child this is a real move to another parent, so SetParent does the relinking; for
      // other windows only the owner field changes.
      if (w->isChild()) return reinterpret_cast<LONG_PTR>(SetParent(hwnd, reinterpret_cast<HWND>(value)));
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID: {
      std::lock_guard<std::recursive_mutex> lock(TableLock());
      old = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<UINT_PTR>(value);
      LongsChanged();
      // The parent's index is keyed by id, so it has to be rebuilt as well; LongsChanged() alone
      // only covers the kept window longs.
      if (w->parent) ChildrenChanged(FindWindowObject(w->parent).get());
      return old;
    }
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      LongsChanged();
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The reference points into the window object, which w keeps alive even if a handler
      // destroys the window.
      DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
      struct STYLESTRUCT {
        DWORD styleOld;
        DWORD styleNew;
      } ss{field, static_cast<DWORD>(value)};
      old = static_cast<LONG_PTR>(static_cast<LONG>(field));
      SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      if (!IsWindow(hwnd)) return old;
      // The handler of WM_STYLECHANGING received a pointer to ss and may have edited styleNew, so
      // the value stored is ss.styleNew and not the argument.
      field = ss.styleNew;
      // The exclusive-or leaves only the bits that differ, so writing the same style again raises
      // no event.
      if (index == GWL_STYLE && ((ss.styleOld ^ ss.styleNew) & WS_DISABLED))
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
      if (index == GWL_STYLE && ((ss.styleOld ^ ss.styleNew) & WS_VISIBLE))
        NotifyWinEvent((ss.styleNew & WS_VISIBLE) ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_WINDOW,
                       CHILDID_SELF);
      SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      return old;
    }
  }
  if (!ExtraRange(*w, index, sizeof(LONG_PTR))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  LongsChanged();
  return old;
}

// Negative indexes share the pointer-sized path and are cut to 32 bits. Offsets are read here,
// because only 4 bytes have to fit: the last 4 extra bytes are valid for this call but too short
// for GetWindowLongPtrW.
LONG WINAPI GetWindowLongW(HWND hwnd, int index) {
  if (index < 0) return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  if (!ExtraRange(*w, index, sizeof(LONG))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index < 0) return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  if (!ExtraRange(*w, index, sizeof(LONG))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG old;
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  // A 4-byte write may fall inside an 8-byte value that some thread has kept, so it must count as
  // a change too.
  LongsChanged();
  return old;
}

// ---- comctl-style subclassing ------------------------------------------------------------------------
//
// The window's procedure becomes a router while at least one subclass is set. The router calls the
// most recently added subclass; DefSubclassProc, called from inside a subclass procedure, calls the next
// older one and finally the procedure that was there before the first subclass.

namespace {
// One running subclass call. It lets DefSubclassProc, which is given no position, find out where
// in the stack it was called from.
struct SubclassFrame {
  HWND hwnd;
  size_t next;  // index into the stack (counted from the newest) of the procedure DefSubclassProc calls
};
thread_local std::vector<SubclassFrame> t_frames;

// Depth counts from the newest entry. With A, B and C added in that order, depth 0 calls C, depth
// 2 calls A, and depth 3 goes to the procedure from before the first subclass.
LRESULT CallSubclassAt(HWND hwnd, size_t depth, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = FindWindowObject(hwnd);
  if (!w) return 0;
  if (depth >= w->subclasses.size()) return CallWindowProcW(w->procBeforeSubclass, hwnd, msg, wParam, lParam);
  // Copied, because the procedure may add or remove subclasses and so move or delete the entry
  // while it runs.
  SubclassEntry e = w->subclasses[w->subclasses.size() - 1 - depth];
  t_frames.push_back({hwnd, depth + 1});
  LRESULT r = e.proc(hwnd, msg, wParam, lParam, e.id, e.refData);
  t_frames.pop_back();
  return r;
}

LRESULT CALLBACK SubclassRouter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = CallSubclassAt(hwnd, 0, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The stack goes with the window, as the common controls library does it.
    if (auto w = FindWindowObject(hwnd)) {
      w->subclasses.clear();
      // If another procedure has since been put above the router, it must stay in place, and
      // procBeforeSubclass is kept so messages passed down through the router still arrive.
      if (w->proc == SubclassRouter) {
        w->proc = w->procBeforeSubclass;
        w->procBeforeSubclass = nullptr;
      }
    }
  }
  return r;
}
}  // namespace

BOOL WINAPI SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) {
  auto w = LookupWindow(hwnd);
  if (!w || !proc) {
    if (w) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (auto& e : w->subclasses) {
    // Procedure and id together identify a subclass. Setting the same pair again only replaces its
    // data and keeps its place in the order.
    if (e.proc == proc && e.id == id) {
      e.refData = refData;
      return TRUE;
    }
  }
  // The router goes into the chain once; it stays there (with an empty stack) when someone replaced
  // GWLP_WNDPROC above it, so that chain still ends where it did.
  if (w->subclasses.empty() && !w->procBeforeSubclass) {
    w->procBeforeSubclass = w->proc;
    w->proc = SubclassRouter;
  }
  w->subclasses.push_back({proc, id, refData});
  return TRUE;
}

BOOL WINAPI GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) {
  auto w = FindWindowObject(hwnd);
  if (!w) return FALSE;
  for (auto& e : w->subclasses) {
    // refData may be null when the caller only wants to know whether the subclass is set; it is
    // left untouched when nothing matches.
    if (e.proc == proc && e.id == id) {
      if (refData) *refData = e.refData;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL WINAPI RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  auto w = FindWindowObject(hwnd);
  if (!w) return FALSE;
  for (auto it = w->subclasses.begin(); it != w->subclasses.end(); ++it) {
    if (it->proc != proc || it->id != id) continue;
    w->subclasses.erase(it);
    // The router is taken out only when it is the window's current procedure. Otherwise it stays
    // with an empty stack, and CallSubclassAt at depth 0 passes straight to procBeforeSubclass.
    if (w->subclasses.empty() && w->proc == SubclassRouter) {
      w->proc = w->procBeforeSubclass;
      w->procBeforeSubclass = nullptr;
    }
    return TRUE;
  }
  return FALSE;
}

LRESULT WINAPI DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Searches from the innermost call outwards for this window, because a subclass procedure may
  // have sent messages to other windows whose frames lie on top.
  for (auto it = t_frames.rbegin(); it != t_frames.rend(); ++it)
    if (it->hwnd == hwnd) return CallSubclassAt(hwnd, it->next, msg, wParam, lParam);
  // Not inside a subclass procedure: behave as the window's procedure below the stack.
  auto w = FindWindowObject(hwnd);
  if (!w) return 0;
  WNDPROC p = w->procBeforeSubclass ? w->procBeforeSubclass : w->proc;
  return CallWindowProcW(p, hwnd, msg, wParam, lParam);
}

// ---- Properties --------------------------------------------------------------------------------------

BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Atom names become "#" plus one code unit holding the atom, so both kinds fit one map. GetPropW
  // and RemovePropW build the key the same way; the three must stay alike or entries are no longer
  // found.
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
                           : std::u16string(name);
  // An existing property of that name is overwritten, and the old handle is not returned.
  w->props[key] = data;
  return TRUE;
}

HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name) {
  auto w = FindWindowObject(hwnd);
  if (!w || !name) return nullptr;
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
                           : std::u16string(name);
  auto it = w->props.find(key);
  // Null means either no such property or one stored with a null value.
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name) {
  auto w = FindWindowObject(hwnd);
  if (!w || !name) return nullptr;
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))
                           : std::u16string(name);
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  // Only the entry goes; the handle is returned and whatever it refers to is left for the caller
  // to release.
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto w = LookupWindow(hwnd);
  if (!w) return 0;
  if (processId) *processId = &::GetCurrentProcessId ? ::GetCurrentProcessId() : static_cast<DWORD>(getpid());
  // This is the thread that called CreateWindowExW, recorded at creation, not the thread asking
  // now.
  return w->threadId;
}
