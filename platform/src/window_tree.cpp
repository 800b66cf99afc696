// Parents, children and owners; text; dialog items; enabled and visible state; focus and capture.
#include <algorithm>
#include <cstdio>

#include "control_internal.h"
#include "platform/winevents.h"

using namespace platform::win;

namespace {
// Holds bare handles, which can outlast their windows. GetFocus, GetActiveWindow and GetCapture
// therefore test with IsWindow before they answer one.
struct FocusState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
};
// Focus, activation and capture are per thread, as each thread has its own input state on the platform
// (a window thread of its own must not take the focus from the caller's dialog).
FocusState& F() {
  thread_local FocusState f;
  return f;
}
}  // namespace

// ---- Tree -------------------------------------------------------------------------------------------

HWND WINAPI GetParent(HWND hwnd) {
  // WS_CHILD is tested before WS_POPUP, so a window with both answers its parent. A window with
  // neither answers null even if it has an owner; GetWindow with GW_OWNER still reports that one.
  auto w = LookupWindow(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  auto w = LookupWindow(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT: {
      while (w->parent) w = FindWindowObject(w->parent);
      return w->hwnd;
    }
    // Climbs the parents first and then the owners. For a button in a dialog owned by a main
    // window, GA_ROOT gives the dialog and GA_ROOTOWNER the main window. An owner that no longer
    // exists ends the climb at the last window found.
    case GA_ROOTOWNER: {
      HWND root = GetAncestor(hwnd, GA_ROOT);
      auto r = FindWindowObject(root);
      while (r && r->owner) {
        auto o = FindWindowObject(r->owner);
        if (!o) break;
        r = o;
      }
      return r ? r->hwnd : root;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Climbs from hwnd towards the root and stops at the first window without WS_CHILD. A window does
// not count as its own child, which is why callers here that mean "this window or anything in it"
// compare the handles as well.
BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  if (!parent) return FALSE;
  auto w = FindWindowObject(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == parent) return TRUE;
    w = FindWindowObject(w->parent);
  }
  return FALSE;
}

HWND WINAPI SetParent(HWND hwnd, HWND newParent) {
  auto w = LookupWindow(hwnd);
  if (!w) return nullptr;
  // A top-level window is stored with a null parent, so the desktop's handle is turned into null
  // before anything is compared or linked.
  if (newParent == GetDesktopWindow()) newParent = nullptr;
  std::shared_ptr<Window> np;
  if (newParent) {
    np = LookupWindow(newParent);
    if (!np) return nullptr;
    // Refuses a window as its own parent or below one of its descendants; such a ring would make
    // the loops that climb the parent links run for ever.
    if (newParent == hwnd || IsChild(hwnd, newParent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  HWND old = w->parent;
  {
    // Leaving the old list, changing the parent link and entering the new list happen under one
    // hold of the lock, so others that take it do not see the window half moved. The mutex is
    // recursive, so calls made in this block may take it again.
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    if (old) {
      if (auto op = FindWindowObject(old)) {
        auto& v = op->children;
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
        ChildrenChanged(op.get());
      }
    }
    // The list of top-level windows is kept by the core; rebuild membership through it.
    w->parent = newParent;
    if (np) {
      // The front of the list is the top of the order, as GW_CHILD answers the front, so a moved
      // window becomes its new parent's topmost child.
      np->children.insert(np->children.begin(), hwnd);
      ChildrenChanged(np.get());
    }
  }
  RelinkTopLevel(hwnd, newParent == nullptr);
  // A window that was top-level answers the desktop, which leaves null to mean failure.
  return old ? old : GetDesktopWindow();
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  auto w = LookupWindow(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_ENABLEDPOPUP) return nullptr;
  std::vector<HWND> sibs;
  if (w->parent) {
    if (auto p = FindWindowObject(w->parent)) sibs = p->children;
  } else {
    sibs = TopLevelZOrder();
  }
  // For siblings A, B, C from the top down, GW_HWNDNEXT of B is C, GW_HWNDPREV is A, and the next
  // of C is null. The search can also end without a match, so both cases test for end() before
  // they step.
  auto it = std::find(sibs.begin(), sibs.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return sibs.empty() ? nullptr : sibs.front();
    case GW_HWNDLAST:
      return sibs.empty() ? nullptr : sibs.back();
    case GW_HWNDNEXT:
      return (it == sibs.end() || it + 1 == sibs.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == sibs.end() || it == sibs.begin()) ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_GW_COMMAND);
  return nullptr;
}

HWND WINAPI GetTopWindow(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) {
    auto tl = TopLevelZOrder();
    return tl.empty() ? nullptr : tl.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

// Adds each child directly before its own descendants: with children A and B, and A1 inside A, the
// order is A, A1, B.
static void CollectDescendants(HWND h, std::vector<HWND>& out) {
  auto w = FindWindowObject(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    CollectDescendants(c, out);
  }
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // All handles are gathered before the first callback, because a callback may create, move or
  // destroy windows and so change the lists being walked. Windows created meanwhile are not
  // visited.
  std::vector<HWND> all;
  if (!parent || parent == GetDesktopWindow()) {
    for (HWND t : TopLevelWindows()) {
      all.push_back(t);
      CollectDescendants(t, all);
    }
  } else {
    if (!LookupWindow(parent)) return FALSE;
    CollectDescendants(parent, all);
  }
  for (HWND h : all) {
    if (!IsWindow(h)) continue;  // destroyed by an earlier call
    if (!proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // Visits top-level windows without their children. As in EnumChildWindows, FALSE is also the
  // answer when the callback stops the walk.
  for (HWND h : TopLevelWindows()) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  std::vector<HWND> list;
  if (!parent || parent == GetDesktopWindow()) {
    list = TopLevelZOrder();  // the top one is found first
  } else {
    auto p = LookupWindow(parent);
    if (!p) return nullptr;
    list = p->children;
  }
  // With childAfter given, windows are skipped up to and including it, so passing the last result
  // back finds the next match. If it is not in the list, nothing matches.
  bool started = childAfter == nullptr;
  for (HWND h : list) {
    if (!started) {
      started = h == childAfter;
      continue;
    }
    auto w = FindWindowObject(h);
    if (!w) continue;
    if (className) {
      // A class may be given as an atom packed into the pointer or as a name; names are compared
      // without regard to case, unlike the window text below.
      if (IS_INTRESOURCE(className) ? w->cls->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                                    : !EqualNoCase(w->cls->name, className))
        continue;
    }
    // Compares the stored text directly and sends no WM_GETTEXT, so no window procedure runs
    // during a search.
    if (windowName && w->text != windowName) continue;
    return h;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

// ---- Text -------------------------------------------------------------------------------------------

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!LookupWindow(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  std::u16string w = text ? AnsiToWide(text) : std::u16string();
  // Null is passed on as null rather than as an empty string. The converted copy has to live until
  // SendMessageW has returned.
  return SetWindowTextW(hwnd, text ? w.c_str() : nullptr);
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int cchMax) {
  if (!LookupWindow(hwnd)) {
    if (buffer && cchMax > 0) buffer[0] = 0;
    return 0;
  }
  if (!buffer || cchMax <= 0) return 0;
  // Terminated before the message goes out, so the caller has a valid empty string even if the
  // window procedure writes nothing.
  buffer[0] = 0;
  return static_cast<int>(
      SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(cchMax), reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  if (!LookupWindow(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

static std::u16string WindowText(HWND hwnd) {
  int len = GetWindowTextLengthW(hwnd);
  // One more than the length, for the terminator: 5 characters need room for 6. The string is then
  // cut to the count really copied, as the procedure may deliver less than it announced.
  std::u16string s(static_cast<size_t>(len) + 1, u'\0');
  int got = GetWindowTextW(hwnd, s.data(), len + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int cchMax) {
  if (!buffer || cchMax <= 0) return 0;
  // The whole text is converted first, so cchMax limits the ANSI bytes and not the UTF-16 units.
  return CopyAnsiOut(WideToAnsi(WindowText(hwnd)), buffer, cchMax);
}

// ---- Dialog items -----------------------------------------------------------------------------------

HWND WINAPI GetDlgItem(HWND parent, int id) {
  bool parentFound = false;
  if (HWND child = FindChildById(parent, id, &parentFound)) return child;
  SetLastError(parentFound ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  // The lookup yields a plain pointer that does not keep the window alive, so the lock has to be
  // held until the id has been read.
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  const Window* w = FindWindowObjectLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->isChild() ? static_cast<int>(w->id) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND parent, int id, LPCWSTR text) {
  HWND h = GetDlgItem(parent, id);
  return h ? SetWindowTextW(h, text) : FALSE;
}

BOOL WINAPI SetDlgItemTextA(HWND parent, int id, LPCSTR text) {
  HWND h = GetDlgItem(parent, id);
  return h ? SetWindowTextA(h, text) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND parent, int id, LPWSTR buffer, int cchMax) {
  HWND h = GetDlgItem(parent, id);
  if (!h) {
    if (buffer && cchMax > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(h, buffer, cchMax));
}

UINT WINAPI GetDlgItemTextA(HWND parent, int id, LPSTR buffer, int cchMax) {
  HWND h = GetDlgItem(parent, id);
  if (!h) {
    if (buffer && cchMax > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(h, buffer, cchMax));
}

BOOL WINAPI SetDlgItemInt(HWND parent, int id, UINT value, BOOL isSigned) {
  char buf[32];
  // The same bits read two ways: 0xFFFFFFFF is written as -1 when signed and as 4294967295 when
  // not.
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else
    std::snprintf(buf, sizeof buf, "%u", value);
  std::u16string s(buf, buf + std::char_traits<char>::length(buf));
  return SetDlgItemTextW(parent, id, s.c_str());
}

// Blanks around the number are allowed; anything else, or a value out of range, fails.
UINT WINAPI GetDlgItemInt(HWND parent, int id, BOOL* translated, BOOL isSigned) {
  // Set first, so every early return below reports failure; the result 0 alone could also be a
  // real 0 in the field.
  if (translated) *translated = FALSE;
  HWND h = GetDlgItem(parent, id);
  if (!h) return 0;
  std::u16string s = WindowText(h);
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
    neg = s[i] == u'-';
    // A minus fails for an unsigned read, while a plus is accepted in both modes. No blank may
    // follow the sign.
    if (neg && !isSigned) return 0;
    ++i;
  }
  size_t digits = 0;
  unsigned long long v = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    v = v * 10 + static_cast<unsigned>(s[i] - u'0');
    // Tested after each digit, so v is at most 0xFFFFFFFF before the next step and v * 10 + 9
    // cannot overflow 64 bits, however long the text.
    if (v > 0xFFFFFFFFull) return 0;
    ++i;
    ++digits;
  }
  while (i < s.size() && s[i] == u' ') ++i;
  if (!digits || i != s.size()) return 0;
  if (isSigned) {
    // The negative side reaches one further: -2147483648 passes and 2147483648 fails. The sign is
    // applied in 64 bits because that magnitude does not fit an int.
    if ((!neg && v > 0x7FFFFFFFull) || (neg && v > 0x80000000ull)) return 0;
    if (translated) *translated = TRUE;
    long long r = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    return static_cast<UINT>(static_cast<int>(r));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL WINAPI CheckDlgButton(HWND parent, int id, UINT check) {
  HWND h = GetDlgItem(parent, id);
  if (!h) return FALSE;
  SendMessageW(h, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing item answers 0, the same value as BST_UNCHECKED; just the last error set by GetDlgItem
// tells them apart.
UINT WINAPI IsDlgButtonChecked(HWND parent, int id) {
  HWND h = GetDlgItem(parent, id);
  if (!h) return 0;
  return static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButton(HWND parent, int firstId, int lastId, int checkId) {
  auto p = LookupWindow(parent);
  if (!p) return FALSE;
  // A copy, because a control's answer to BM_SETCHECK may change the parent's list during the
  // loop.
  std::vector<HWND> kids = p->children;
  for (HWND c : kids) {
    int id = GetDlgCtrlID(c);
    if (id < firstId || id > lastId) continue;
    // With the range 10 to 12 and checkId 11, 11 is checked and 10 and 12 are cleared. Both ends
    // belong to the range, and a checkId outside it clears the whole group.
    SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT WINAPI SendDlgItemMessageW(HWND parent, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(parent, id);
  return h ? SendMessageW(h, msg, wParam, lParam) : 0;
}

// ---- Enabled and visible ----------------------------------------------------------------------------

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  // The result is the state before the call, not success: FALSE means the window was enabled or
  // was not found.
  BOOL wasDisabled = w->enabled() ? FALSE : TRUE;
  if (enable && wasDisabled) {
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    SendMessageW(hwnd, WM_ENABLE, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
  } else if (!enable && !wasDisabled) {
    // Sent while the window still counts as enabled, so that it can end a drag or other mode
    // before WS_DISABLED is set.
    SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
    w->style |= WS_DISABLED;
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    HWND f = F().focus;
    if (f == hwnd || IsChild(hwnd, f)) SetFocus(nullptr);
    SendMessageW(hwnd, WM_ENABLE, FALSE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  return w && w->enabled();
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  BOOL was = w->visibleSelf() ? TRUE : FALSE;
  bool show = cmdShow != SW_HIDE;
  // No change in visibility means no message, event or repaint.
  if (show == static_cast<bool>(was)) return was;
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window. The shared pointer keeps the object,
  // but the handle must not be used any further.
  if (!IsWindow(hwnd)) return was;
  NotifyWinEvent(show ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_WINDOW, CHILDID_SELF);
  if (show) {
    w->style |= WS_VISIBLE;
    // Only a window without a parent is raised, and not for the commands that show without
    // activating.
    if (!w->parent && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE && cmdShow != SW_SHOWMINNOACTIVE)
      RaiseTopLevel(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
  } else {
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    HWND f = F().focus;
    // A hidden window must not keep the focus: a child passes it to its parent, any other window
    // leaves it with nobody.
    if (f == hwnd || IsChild(hwnd, f)) SetFocus(w->isChild() ? w->parent : nullptr);
    if (w->parent) InvalidateRect(w->parent, nullptr, TRUE);
  }
  return was;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) { return IsReallyVisible(hwnd) ? TRUE : FALSE; }
BOOL WINAPI IsIconic(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  return w && (w->style & WS_MINIMIZE);
}
BOOL WINAPI IsZoomed(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

// ---- Focus ------------------------------------------------------------------------------------------

HWND WINAPI GetFocus() {
  HWND f = F().focus;
  return IsWindow(f) ? f : nullptr;
}

// Focus to hwnd (NULL: nobody): WM_KILLFOCUS to the old focus, then WM_SETFOCUS to the new one. A
// disabled window, or one inside a disabled parent, does not take the focus.
HWND WINAPI SetFocus(HWND hwnd) {
  HWND old = GetFocus();
  if (hwnd) {
    auto w = LookupWindow(hwnd);
    if (!w) return nullptr;
    // Tests the window and each ancestor up to its top-level window; a minimised one refuses the
    // focus just as a disabled one does. The refusal returns null and leaves the present focus
    // alone.
    for (auto a = w; a; a = a->isChild() ? FindWindowObject(a->parent) : nullptr)
      if (!a->enabled() || (a->style & WS_MINIMIZE)) return nullptr;
    if (hwnd == old) return old;
    F().active = GetAncestor(hwnd, GA_ROOT);
  }
  // Recorded before either message, so a handler that calls GetFocus already sees the new window.
  F().focus = hwnd;
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed hwnd or moved the focus on; telling hwnd it has
  // the focus would then be wrong.
  if (hwnd && IsWindow(hwnd) && F().focus == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

namespace platform::win {
void DropFocusWithin(HWND hwnd) {
  // Must run while the window's parent links still stand, since IsChild climbs them. It reaches
  // just the calling thread's record; active and capture are cleared without a message.
  HWND f = GetFocus();
  if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(nullptr);
  if (F().active == hwnd) F().active = nullptr;
  if (F().capture == hwnd || IsChild(hwnd, F().capture)) F().capture = nullptr;
}
}  // namespace platform::win

HWND WINAPI GetActiveWindow() {
  HWND a = F().active;
  return IsWindow(a) ? a : nullptr;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (hwnd && !LookupWindow(hwnd)) return nullptr;
  // A child's handle activates its top-level window. Null is allowed and leaves no window active.
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  if (root == old) return old;
  F().active = root;
  if (root) RaiseTopLevel(root);
  // The record is already changed when the messages go out. The old window hears first, and each
  // is given the other's handle in lParam.
  if (old) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root));
  if (root) SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND WINAPI GetForegroundWindow() { return GetActiveWindow(); }
BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!LookupWindow(hwnd)) return FALSE;
  // The result is dropped because null can simply mean that no window was active before.
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd) {
  HWND old = F().capture;
  // A handle that is no window ends the capture, just as null does.
  F().capture = IsWindow(hwnd) ? hwnd : nullptr;
  return IsWindow(old) ? old : nullptr;
}
HWND WINAPI GetCapture() { return IsWindow(F().capture) ? F().capture : nullptr; }
BOOL WINAPI ReleaseCapture() {
  HWND old = GetCapture();
  // Cleared before the message, so a WM_CAPTURECHANGED handler that asks GetCapture sees none.
  // Without a capture the call still succeeds.
  F().capture = nullptr;
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}
