// Window DCs: GetDC, GetWindowDC, ReleaseDC, BeginPaint/EndPaint. Each top-level window has a
// picture of its own (its backing surface, the size of its window rectangle); a DC of a window
// or of one of its children draws into it at the child's place, limited to the child's client
// area (or window area for GetWindowDC) and to its ancestors' client areas. GetDC(NULL) is the
// screen.
#include "gdi_window.h"

#include <algorithm>
#include <map>

#include "gdi_internal.h"
#include "window_internal.h"

// The window layer may not be linked in yet: without it only the screen DC exists.
namespace platform::win {
PLATFORM_API std::shared_ptr<Window> FindWindowObject(HWND hwnd) __attribute__((weak));
PLATFORM_API std::shared_ptr<Window> LookupWindow(HWND hwnd) __attribute__((weak));
PLATFORM_API void AddDestroyListener(std::function<void(HWND)> listener) __attribute__((weak));
PLATFORM_API RECT ScreenWindowRect(HWND hwnd) __attribute__((weak));
PLATFORM_API RECT ScreenClientRect(HWND hwnd) __attribute__((weak));
PLATFORM_API bool TakeUpdateRegion(HWND hwnd, RECT* rect, bool* erase) __attribute__((weak));
}  // namespace platform::win
PLATFORM_API LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) __attribute__((weak));

namespace platform::gdi {

namespace {

std::map<HWND, std::shared_ptr<Bitmap>>& Backings() {
  static auto* m = new std::map<HWND, std::shared_ptr<Bitmap>>;
  return *m;
}

RECT Intersect(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{0, 0, 0, 0};
  return r;
}

void OnWindowGone(HWND hwnd) {
  std::lock_guard g(Lock());
  Backings().erase(hwnd);
}

void ListenOnce() {
  static bool done = [] {
    platform::win::AddDestroyListener(OnWindowGone);
    return true;
  }();
  (void)done;
}

}  // namespace

bool HaveWindows() {
  return &platform::win::FindWindowObject && &platform::win::LookupWindow && &platform::win::AddDestroyListener &&
         &platform::win::ScreenWindowRect && &platform::win::ScreenClientRect && &platform::win::TakeUpdateRegion &&
         &::SendMessageW;
}

HWND RootOf(HWND hwnd) {
  HWND h = hwnd;
  for (int guard = 0; guard < 1000; ++guard) {
    auto w = platform::win::FindWindowObject(h);
    if (!w || !w->parent || !w->isChild()) return h;
    h = w->parent;
  }
  return h;
}

std::shared_ptr<Bitmap> BackingOf(HWND root) {
  // The window layer is asked before taking the GDI lock: its destroy listener takes ours.
  ListenOnce();
  RECT wr = platform::win::ScreenWindowRect(root);
  std::lock_guard g(Lock());
  int w = std::max<LONG>(1, wr.right - wr.left), h = std::max<LONG>(1, wr.bottom - wr.top);
  auto& slot = Backings()[root];
  if (!slot || slot->width != w || slot->height != h) {
    auto bm = MakeBitmap(w, h, 32);
    if (!bm) return nullptr;
    bm->stock = true;  // owned by the window, not by a caller
    cairo_surface_flush(bm->Surface());
    uint32_t face = ToPixel(SysColor(COLOR_BTNFACE));
    for (int y = 0; y < h; ++y) std::fill_n(bm->row(y), w, face);
    cairo_surface_mark_dirty(bm->Surface());
    slot = bm;
  }
  return slot;
}

bool WindowPlacement(HWND hwnd, bool client, POINT& origin, RECT& bounds) {
  HWND root = RootOf(hwnd);
  RECT rootRect = platform::win::ScreenWindowRect(root);
  RECT area = client ? platform::win::ScreenClientRect(hwnd) : platform::win::ScreenWindowRect(hwnd);
  origin = POINT{area.left - rootRect.left, area.top - rootRect.top};
  RECT b = area;
  // Children are clipped to their ancestors' client areas.
  HWND h = hwnd;
  for (int guard = 0; guard < 1000 && h != root; ++guard) {
    auto w = platform::win::FindWindowObject(h);
    if (!w || !w->parent) break;
    h = w->parent;
    b = Intersect(b, platform::win::ScreenClientRect(h));
  }
  bounds = RECT{b.left - rootRect.left, b.top - rootRect.top, b.right - rootRect.left, b.bottom - rootRect.top};
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) bounds = RECT{0, 0, 0, 0};
  return true;
}

HDC WindowDc(HWND hwnd, bool client, bool paint) {
  if (!hwnd) {
    std::lock_guard g(Lock());
    return NewWindowDc(nullptr, ScreenSurface(), POINT{0, 0}, RECT{0, 0, 1920, 1080}, paint);
  }
  if (!HaveWindows()) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (!platform::win::LookupWindow(hwnd)) return nullptr;
  POINT origin;
  RECT bounds;
  WindowPlacement(hwnd, client, origin, bounds);
  auto backing = BackingOf(RootOf(hwnd));
  if (!backing) return nullptr;
  std::lock_guard g(Lock());
  return NewWindowDc(hwnd, backing, origin, bounds, paint);
}

}  // namespace platform::gdi

using namespace platform::gdi;

int ReleaseDcInternal(HDC hdc);

PLATFORM_API HDC WINAPI GetDC(HWND hwnd) { return WindowDc(hwnd, true, false); }

PLATFORM_API HDC WINAPI GetWindowDC(HWND hwnd) { return WindowDc(hwnd, false, false); }

PLATFORM_API int WINAPI ReleaseDC(HWND, HDC hdc) { return ReleaseDcInternal(hdc); }

PLATFORM_API HWND WINAPI WindowFromDC(HDC hdc) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  return dc ? dc->hwnd : nullptr;
}

PLATFORM_API HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  if (!HaveWindows()) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (!platform::win::LookupWindow(hwnd)) return nullptr;
  RECT update{};
  bool erase = false;
  if (!platform::win::TakeUpdateRegion(hwnd, &update, &erase)) erase = false;
  HDC hdc = WindowDc(hwnd, true, true);
  if (!hdc) return nullptr;
  IntersectClipRect(hdc, update.left, update.top, update.right, update.bottom);
  ps->hdc = hdc;
  ps->rcPaint = update;
  // fErase tells the window that the background still needs erasing.
  ps->fErase = erase && !SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  return hdc;
}

PLATFORM_API BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ReleaseDcInternal(ps->hdc);
  return TRUE;
}
