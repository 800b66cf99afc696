// Device contexts: memory DCs, the screen, coordinate mapping, saved states, regions and
// clipping, device capabilities, and the cairo context every drawing call works through.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "gdi_internal.h"

namespace platform::gdi {

namespace {

// The screen bitmap, the bounds of display DCs and the GetDeviceCaps answers all read these sizes,
// so they stay in step when one is changed here.
constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr int kDpi = 96;

}  // namespace

// surface_ is still null when nothing ever asked for the surface.
Bitmap::~Bitmap() {
  if (surface_) cairo_surface_destroy(surface_);
  delete[] bits;
}

// Makes the cairo surface on first use, once even when several threads ask together. Shared pixels
// are copied into it, so drawing on this bitmap leaves the shared buffer as it was.
cairo_surface_t* Bitmap::Surface() const {
  std::call_once(surfaceOnce_, [this] {
    // The clamp gives a bitmap with a zero side a real one-pixel surface. The format takes 32 bits
    // a pixel whatever bpp says.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
    // A shared buffer too small for width times height is ignored, which leaves the surface black
    // instead of reading past the buffer's end.
    if (sharedPixels && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
        sharedPixels->size() >= static_cast<size_t>(width) * height) {
      cairo_surface_flush(surface_);
      auto* data = cairo_image_surface_get_data(surface_);
      const int stride = cairo_image_surface_get_stride(surface_);
      // Copied row by row because the shared rows are packed at exactly width pixels, while cairo
      // chooses its own stride, which may be wider.
      for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, sharedPixels->data() + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width) * sizeof(uint32_t));
      cairo_surface_mark_dirty(surface_);
    }
    // Stored last, with release order: a thread that sees true in readRow also sees the finished
    // copy of the pixels.
    surfaceMade_.store(true, std::memory_order_release);
  });
  return surface_;
}

// Gives a read-only pointer to row y, and the distance between rows in pixels, not bytes. While no
// surface exists the shared pixels are read directly, which saves making one just for reading;
// afterwards the surface counts, since it may have been drawn on.
const uint32_t* Bitmap::readRow(int y, size_t* stride) const {
  if (sharedPixels && !surfaceMade_.load(std::memory_order_acquire)) {
    *stride = static_cast<size_t>(width);
    return sharedPixels->data() + static_cast<size_t>(y) * width;
  }
  cairo_surface_t* s = Surface();
  // Cairo may hold back drawing; the flush brings it into memory before the pixels are read
  // directly.
  cairo_surface_flush(s);
  *stride = static_cast<size_t>(cairo_image_surface_get_stride(s)) / sizeof(uint32_t);
  return row(y);
}

// Makes the surface if needed. The caller keeps y in range, flushes the surface before touching
// pixels and marks it dirty after writing, as ScreenSurface and EndDraw do.
uint32_t* Bitmap::row(int y) const {
  cairo_surface_t* s = Surface();
  auto* data = cairo_image_surface_get_data(s);
  return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

// Only records the size and depth: no limit is checked and no pixel memory is taken until
// Surface() is first called.
std::shared_ptr<Bitmap> MakeLazyBitmap(int w, int h, int bpp) {
  auto bm = std::make_shared<Bitmap>();
  bm->width = w;
  bm->height = h;
  bm->bpp = bpp;
  bm->mono = bpp == 1;
  return bm;
}

// Makes the surface at once, so that a failed allocation shows up here as nullptr and not at the
// first drawing call. The size is multiplied as long long because two int sides can overflow: 8192
// x 8192 is exactly the limit and passes, 8192 x 8193 is refused.
std::shared_ptr<Bitmap> MakeBitmap(int w, int h, int bpp) {
  // Pictures beyond 64M pixels (256 MB) are refused rather than half-made.
  if (w < 0 || h < 0 || static_cast<long long>(std::max(w, 1)) * std::max(h, 1) > (1LL << 26)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bm = MakeLazyBitmap(w, h, bpp);
  if (cairo_surface_status(bm->Surface()) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A new bitmap is black, as on the platform: cairo makes a new image surface with every pixel 0 (its memory
  // comes zeroed, so a large surface costs nothing until it is drawn into).
  return bm;
}

// The one screen bitmap, made on first call and shared by every display DC, so what one of them
// draws the others see.
std::shared_ptr<Bitmap> ScreenSurface() {
  static std::shared_ptr<Bitmap> screen = [] {
    auto bm = MakeBitmap(kScreenW, kScreenH, 32);
    bm->stock = true;
    // The desktop's colour; a black desktop is the new surface as it is, whose pages are then only touched
    // when something draws there (a print that only measures text on the screen never does).
    const uint32_t bg = ToPixel(SysColor(COLOR_BACKGROUND));
    if (bg != 0) {
      cairo_surface_flush(bm->Surface());
      for (int y = 0; y < kScreenH; ++y) std::fill_n(bm->row(y), kScreenW, bg);
      cairo_surface_mark_dirty(bm->Surface());
    }
    return bm;
  }();
  return screen;
}

// ----- coordinates -----

void LpToDp(const Dc& dc, double x, double y, double& dx, double& dy) {
  // Window to viewport: subtract the window origin, scale by viewport extent over window extent,
  // add the viewport origin. With extents 100 and 96/-96 and zero origins, logical (50, 50)
  // becomes (48, -48). The result is a device position; dc.origin must still be added to reach a
  // surface pixel. Window extents must not be zero.
  const auto& s = dc.st;
  dx = (x - s.winOrg.x) * s.vpExt.cx / static_cast<double>(s.winExt.cx) + s.vpOrg.x;
  dy = (y - s.winOrg.y) * s.vpExt.cy / static_cast<double>(s.winExt.cy) + s.vpOrg.y;
}

// Rounds to the nearest pixel, halves away from zero: 0.5 gives 1 and -0.5 gives -1.
POINT LpToDpPt(const Dc& dc, int x, int y) {
  double dx, dy;
  LpToDp(dc, x, y, dx, dy);
  return POINT{static_cast<LONG>(std::lround(dx)), static_cast<LONG>(std::lround(dy))};
}

// The inverse of LpToDp, left unrounded so callers choose when to round. It divides by the
// viewport extents, which is why the setters keep them from being zero.
void DpToLpD(const Dc& dc, double x, double y, double& lx, double& ly) {
  const auto& s = dc.st;
  lx = (x - s.vpOrg.x) * s.winExt.cx / static_cast<double>(s.vpExt.cx) + s.winOrg.x;
  ly = (y - s.vpOrg.y) * s.winExt.cy / static_cast<double>(s.vpExt.cy) + s.winOrg.y;
}

// Signed device pixels per logical unit: negative on an axis that the mapping flips.
double ScaleX(const Dc& dc) { return dc.st.vpExt.cx / static_cast<double>(dc.st.winExt.cx); }
double ScaleY(const Dc& dc) { return dc.st.vpExt.cy / static_cast<double>(dc.st.winExt.cy); }

namespace {

// Rectangles are half-open, so two that only share an edge do not overlap. Every empty result
// comes back as the same all-zero rectangle.
RECT Intersect(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{0, 0, 0, 0};
  return r;
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Puts the corners in order. Callers may pass them either way round, and a mapping with a negative
// extent swaps top and bottom.
RECT Normalized(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

// The area drawing may touch, in surface pixels. An unset clip means the whole of bounds, while a
// clip that is set but has no rectangles means nothing at all; the two must not be confused.
std::vector<RECT> SurfaceClip(const Dc& dc) {
  std::vector<RECT> out;
  if (!dc.st.clip) {
    if (!Empty(dc.bounds)) out.push_back(dc.bounds);
    return out;
  }
  // The clip is kept in device coordinates, so each rectangle is moved by the DC's origin and then
  // cut to bounds. With origin (10, 20), {0, 0, 50, 50} becomes {10, 20, 60, 70} before the cut.
  for (RECT r : *dc.st.clip) {
    r.left += dc.origin.x;
    r.right += dc.origin.x;
    r.top += dc.origin.y;
    r.bottom += dc.origin.y;
    RECT i = Intersect(r, dc.bounds);
    if (!Empty(i)) out.push_back(i);
  }
  return out;
}

// Points on the right and bottom edges are outside, as rectangles are half-open. The point must be
// in the same coordinates as the list.
bool InClip(const std::vector<RECT>& clip, int x, int y) {
  for (auto& r : clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Opens a cairo context in surface pixels, already limited to the DC's clip. Pair each call with
// EndDraw, which destroys the context and calls Push to match the Pull made here.
cairo_t* BeginDraw(Dc& dc) {
  dc.target->Pull();
  cairo_t* cr = cairo_create(dc.target->Surface());
  auto clip = SurfaceClip(dc);
  for (auto& r : clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  // With nothing visible, a zero-size rectangle becomes the clip, so that no drawing gets through.
  if (clip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
  cairo_clip(cr);
  // Pixels are either fully painted or left alone, with no blended edges.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

// Ends what BeginDraw began. A mono bitmap was drawn on in full colour, so all its pixels, not
// just those drawn, are reduced again through MonoPixel before Push.
void EndDraw(Dc& dc, cairo_t* cr) {
  cairo_destroy(cr);
  cairo_surface_flush(dc.target->Surface());
  if (dc.target->mono) {
    for (int y = 0; y < dc.target->height; ++y) {
      auto* row = dc.target->row(y);
      // The mask drops the top byte, which has no defined value in cairo's RGB24 format.
      for (int x = 0; x < dc.target->width; ++x) row[x] = MonoPixel(row[x] & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(dc.target->Surface());
  }
  dc.target->Push();
}

// ----- regions -----

std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  // All edges of both lists cut the plane into a grid. No rectangle edge runs through a cell, so
  // testing a cell's top left corner decides the whole cell. For {0,0,10,10} minus {5,5,15,15} the
  // cuts are 0, 5, 10, 15 on both axes, and the result is {0,0,10,5} and {0,5,5,10}. The
  // rectangles returned never overlap.
  std::set<LONG> xs, ys;
  for (auto* v : {&a, &b})
    for (auto& r : *v) {
      xs.insert(r.left);
      xs.insert(r.right);
      ys.insert(r.top);
      ys.insert(r.bottom);
    }
  std::vector<LONG> X(xs.begin(), xs.end()), Y(ys.begin(), ys.end());
  auto inside = [](const std::vector<RECT>& v, LONG x, LONG y) {
    for (auto& r : v)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  std::vector<RECT> out;
  for (size_t j = 0; j + 1 < Y.size(); ++j) {
    std::vector<RECT> band;
    for (size_t i = 0; i + 1 < X.size(); ++i) {
      bool ia = inside(a, X[i], Y[j]), ib = inside(b, X[i], Y[j]);
      bool in = false;
      switch (mode) {
        case RGN_AND:
          in = ia && ib;
          break;
        case RGN_OR:
          in = ia || ib;
          break;
        case RGN_XOR:
          in = ia != ib;
          break;
        case RGN_DIFF:
          in = ia && !ib;
          break;
        // RGN_COPY lands here: the first list alone decides.
        default:
          in = ia;
          break;
      }
      if (!in) continue;
      // A cell that touches the previous one in the same band lengthens that run instead of
      // starting a new rectangle.
      if (!band.empty() && band.back().right == X[i])
        band.back().right = X[i + 1];
      else
        band.push_back(RECT{X[i], Y[j], X[i + 1], Y[j + 1]});
    }
    // Merge with the band above when the runs are the same.
    for (auto& r : band) {
      bool merged = false;
      // Only a rectangle that ends exactly where this band starts, with the same left and right,
      // is extended. This is what brings a plain rectangle back as one entry, which RegionType
      // relies on.
      for (auto& o : out)
        if (o.bottom == r.top && o.left == r.left && o.right == r.right) {
          o.bottom = r.bottom;
          merged = true;
          break;
        }
      if (!merged) out.push_back(r);
    }
  }
  return out;
}

namespace {

// Judges by the number of rectangles alone, so lists must hold no empty ones and must not split a
// plain rectangle into pieces.
int RegionType(const std::vector<RECT>& v) {
  if (v.empty()) return NULLREGION;
  return v.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT BoxOf(const std::vector<RECT>& v) {
  if (v.empty()) return RECT{0, 0, 0, 0};
  RECT b = v[0];
  for (auto& r : v) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// The DC's clip in device coordinates, or the whole drawable area when none is set.
std::vector<RECT> CurrentClip(const Dc& dc) {
  if (dc.st.clip) return *dc.st.clip;
  // Bounds are in surface pixels, so the origin is taken off: bounds {100, 50, 300, 250} with
  // origin (100, 50) give {0, 0, 200, 200}.
  RECT all{dc.bounds.left - dc.origin.x, dc.bounds.top - dc.origin.y, dc.bounds.right - dc.origin.x,
           dc.bounds.bottom - dc.origin.y};
  return {all};
}

// Maps two opposite corners. In modes where y runs upwards the mapped top lies below the mapped
// bottom, hence the reordering.
RECT LogicalRectToDevice(const Dc& dc, int l, int t, int r, int b) {
  POINT a = LpToDpPt(dc, l, t), c = LpToDpPt(dc, r, b);
  return Normalized(RECT{a.x, a.y, c.x, c.y});
}

std::shared_ptr<Dc> NewDc() {
  auto dc = std::make_shared<Dc>();
  InitDcState(dc->st);
  return dc;
}

}  // namespace

// Origin is where the DC's device point (0, 0) falls on target, and bounds limits drawing in
// target's own pixels, so a window can use just part of a larger surface.
HDC NewWindowDc(HWND hwnd, std::shared_ptr<Bitmap> target, POINT origin, RECT bounds, bool paint) {
  auto dc = NewDc();
  dc->hwnd = hwnd;
  dc->paint = paint;
  dc->target = std::move(target);
  dc->origin = origin;
  dc->bounds = bounds;
  return static_cast<HDC>(Register(dc));
}

}  // namespace platform::gdi

using namespace platform::gdi;

// ----- DCs -----

PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC hdc) {
  std::lock_guard g(Lock());
  // A null hdc is allowed. Any other must be a live DC, though nothing is copied from it.
  if (hdc && !LookupDc(hdc)) return nullptr;
  auto dc = NewDc();
  dc->memory = true;
  // Until another bitmap is selected, the DC can draw on a single pixel only.
  dc->target = StockBitmap();
  dc->bounds = {0, 0, 1, 1};
  return static_cast<HDC>(Register(dc));
}

// Either name may ask for the screen. Each call gives a new DC with its own state, but all of them
// draw on the one screen bitmap.
PLATFORM_API HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void*) {
  // Compares without regard to ASCII case. Both strings must end together, so "display" matches
  // but "DISPLAY1" does not.
  auto isDisplay = [](LPCWSTR s) {
    if (!s) return false;
    const char16_t* d = u"DISPLAY";
    int i = 0;
    for (; s[i] && d[i]; ++i) {
      char16_t c = s[i] >= u'a' && s[i] <= u'z' ? static_cast<char16_t>(s[i] - 32) : s[i];
      if (c != d[i]) return false;
    }
    return s[i] == 0 && d[i] == 0;
  };
  if (!isDisplay(driver) && !isDisplay(device)) {
    // Printer DCs belong to the host driver, which is not a drawing target here.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  std::lock_guard g(Lock());
  auto dc = NewDc();
  dc->display = true;
  dc->target = ScreenSurface();
  dc->bounds = {0, 0, kScreenW, kScreenH};
  return static_cast<HDC>(Register(dc));
}

// Makes a DC whose ExtEscape calls go to handler. DropDc does not free context; it stays the
// caller's and must be valid as long as escapes can arrive.
PLATFORM_API HDC PlatformCreateJobDC(PLATFORM_JOB_ESCAPE handler, void* context) {
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard g(Lock());
  auto dc = NewDc();
  dc->memory = true;  // a drawing target of one pixel, as a DC without a surface of its own
  dc->target = StockBitmap();
  dc->bounds = {0, 0, 1, 1};
  dc->jobEscape = handler;
  dc->jobContext = context;
  return static_cast<HDC>(Register(dc));
}

// Returns -1 for a bad DC or bad arguments and 0 when the DC has no handler; otherwise the
// handler's own result goes back unchanged.
PLATFORM_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  PLATFORM_JOB_ESCAPE handler = nullptr;
  void* context = nullptr;
  {
    // Only the two pointers are fetched under the lock. The handler runs after it is released, so
    // a slow one does not hold up other threads' GDI calls.
    std::lock_guard g(Lock());
    auto dc = LookupDc(hdc);
    if (!dc) return -1;
    handler = dc->jobEscape;
    context = dc->jobContext;
  }
  if (!handler) return 0;
  if (cjInput < 0 || cjOutput < 0 || (cjInput > 0 && !lpInData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Without an output buffer the handler is told a size of 0, whatever the caller passed.
  return handler(context, iEscape, cjInput, lpInData, lpOutData ? cjOutput : 0, lpOutData);
}

namespace {

// Removes the DC and lets go of everything it selected, including objects named only by saved
// states. Handles are collected before Unregister and released after it, when the DC is out of the
// table. One handle may be released several times, once for each state that names it.
void DropDc(HDC hdc, const std::shared_ptr<Dc>& dc) {
  std::vector<HGDIOBJ> held;
  auto collect = [&held](const DcState& s) {
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap, s.palette})
      if (h) held.push_back(h);
  };
  collect(dc->st);
  for (auto& s : dc->saved) collect(s);
  Unregister(hdc);
  for (HGDIOBJ h : held) ReleaseSelected(h);
}

}  // namespace

PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  DropDc(hdc, dc);
  return TRUE;
}

// Window DCs release through ReleaseDC; the screen DC too.
int ReleaseDcInternal(HDC hdc) {
  std::lock_guard g(Lock());
  auto dc = LookupAs<Dc>(hdc, Kind::DC);
  // Memory DCs and those from CreateDCW are turned down with 0; they end through DeleteDC.
  if (!dc || dc->memory || dc->display) return 0;
  DropDc(hdc, dc);
  return 1;
}

// Returns the new depth of the stack, so the first save is level 1 and 0 can mean failure.
PLATFORM_API int WINAPI SaveDC(HDC hdc) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

// Positive levels count from the oldest save and negative ones from the newest. With three saves,
// -1 means index 2 and 1 means index 0. The chosen level and all later ones are dropped, so
// restoring level 1 empties the stack.
PLATFORM_API BOOL WINAPI RestoreDC(HDC hdc, int saved) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  int index = saved < 0 ? n + saved : saved - 1;  // -1: the last one saved
  if (saved == 0 || index < 0 || index >= n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Kept because its handles are released only at the end, once the restored state is in place.
  DcState before = dc->st;
  dc->st = dc->saved[index];
  std::vector<DcState> dropped(dc->saved.begin() + index, dc->saved.end());
  dc->saved.resize(index);
  // The restored state may name another bitmap. A memory DC draws through target and bounds, so
  // both must follow it or drawing would go on into the old bitmap.
  if (dc->memory) {
    auto bm = CurrentBitmap(*dc);
    if (bm) {
      dc->target = bm;
      dc->bounds = {0, 0, bm->width, bm->height};
    }
  }
  for (auto& s : dropped)
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap, s.palette}) ReleaseSelected(h);
  for (HGDIOBJ h : {before.pen, before.brush, before.font, before.bitmap, before.palette}) ReleaseSelected(h);
  return TRUE;
}

// The answers describe the one virtual screen and are the same for every valid DC; hdc is only
// checked.
PLATFORM_API int WINAPI GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Pixels to millimetres at 25.4 mm an inch, in whole numbers: 1920 * 254 / 960 = 508.
      return kScreenW * 254 / (kDpi * 10);
    case VERTSIZE:
      // Half the divisor is added to round to nearest: 1080 lines are 285.75 mm, reported as 286
      // where plain division would give 285.
      return (kScreenH * 254 + kDpi * 5) / (kDpi * 10);
    case HORZRES:
      return kScreenW;
    case VERTRES:
      return kScreenH;
    case DESKTOPHORZRES:
      return kScreenW;
    case DESKTOPVERTRES:
      return kScreenH;
    case BITSPIXEL:
      return 32;  // the device's depth, whatever bitmap a memory DC holds
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case NUMFONTS:
      return 0;
    case CURVECAPS:
      return 0x1FF;
    case LINECAPS:
      return 0xFE;
    case POLYGONALCAPS:
      return 0xFF;
    case TEXTCAPS:
      return 0x7804;
    case CLIPCAPS:
      return 1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY:
      return 36;
    // The diagonal of the two aspects above: the square root of 36² + 36² is about 50.9.
    case ASPECTXY:
      return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kDpi;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return 24;
    case VREFRESH:
      return 60;
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return 0;
    default:
      return 0;
  }
}

// ----- mapping -----

PLATFORM_API int WINAPI SetMapMode(HDC hdc, int mode) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int old = dc->st.mapMode;
  auto& s = dc->st;
  // One inch of logical units covers kDpi pixels, and the negative height makes y grow upwards.
  // With 1440 units an inch, 720 units are 48 pixels.
  auto fixed = [&](int perInch) {
    s.winExt = {perInch, perInch};
    s.vpExt = {kDpi, -kDpi};
  };
  switch (mode) {
    case MM_TEXT:
      s.winExt = {1, 1};
      s.vpExt = {1, 1};
      break;
    case MM_LOMETRIC:
      fixed(254);
      break;
    case MM_HIMETRIC:
      fixed(2540);
      break;
    case MM_LOENGLISH:
      fixed(100);
      break;
    case MM_HIENGLISH:
      fixed(1000);
      break;
    case MM_TWIPS:
      fixed(1440);
      break;
    case MM_ISOTROPIC:
      // Coming from any other mode the present extents stay, so a switch from MM_TWIPS keeps 1440
      // units an inch.
      if (old == MM_TEXT) {
        // The platform starts the isotropic mode from the metric scale.
        fixed(254);
      }
      break;
    case MM_ANISOTROPIC:
      break;
  }
  s.mapMode = mode;
  return old;
}

PLATFORM_API int WINAPI GetMapMode(HDC hdc) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  return dc ? dc->st.mapMode : 0;
}

namespace {

// Runs f on the DC with the lock held for the whole call, or returns FALSE without calling it when
// the handle is not a DC.
template <class F>
BOOL WithDc(HDC hdc, F f) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  return f(*dc);
}

// Keeps the isotropic mode's units square: the viewport extent shrinks on the axis that would
// stretch more.
void FixIsotropic(Dc& dc) {
  auto& s = dc.st;
  if (s.mapMode != MM_ISOTROPIC) return;
  // With a window of 100 x 100 and a viewport of 200 x 50 the scales are 2 and 0.5, so the width
  // shrinks to 50. Signs are kept, so a flipped axis stays flipped.
  double sx = std::fabs(static_cast<double>(s.vpExt.cx) / s.winExt.cx);
  double sy = std::fabs(static_cast<double>(s.vpExt.cy) / s.winExt.cy);
  if (sx > sy) {
    LONG v = static_cast<LONG>(std::lround(std::fabs(static_cast<double>(s.winExt.cx)) * sy));
    s.vpExt.cx = s.vpExt.cx < 0 ? -v : v;
  } else if (sy > sx) {
    LONG v = static_cast<LONG>(std::lround(std::fabs(static_cast<double>(s.winExt.cy)) * sx));
    s.vpExt.cy = s.vpExt.cy < 0 ? -v : v;
  }
  // Rounding can bring a small extent down to 0, as with a window width of 1 at scale 0.25, and
  // DpToLpD would then divide by zero.
  if (s.vpExt.cx == 0) s.vpExt.cx = 1;
  if (s.vpExt.cy == 0) s.vpExt.cy = 1;
}

// The Get*OrgEx/Get*ExtEx calls: one origin or extent of the DC into out (required).
template <class T>
BOOL ReadDcField(HDC hdc, T* out, T DcState::*field) {
  return WithDc(hdc, [&](Dc& dc) {
    if (!out) return FALSE;
    *out = dc.st.*field;
    return TRUE;
  });
}

}  // namespace

// Old is optional and filled before the change. Origins can be set in every mapping mode, unlike
// extents.
PLATFORM_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return WithDc(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.vpOrg;
    dc.st.vpOrg = {x, y};
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return WithDc(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.winOrg;
    dc.st.winOrg = {x, y};
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return WithDc(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.vpOrg;
    dc.st.vpOrg.x += dx;
    dc.st.vpOrg.y += dy;
    return TRUE;
  });
}

// The offset is in logical units and works against the picture: a larger window origin moves what
// is drawn towards smaller device positions when the scale is positive.
PLATFORM_API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return WithDc(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.winOrg;
    dc.st.winOrg.x += dx;
    dc.st.winOrg.y += dy;
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT pt) { return ReadDcField(hdc, pt, &DcState::vpOrg); }

PLATFORM_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT pt) { return ReadDcField(hdc, pt, &DcState::winOrg); }

PLATFORM_API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  return WithDc(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.vpExt;
    // Only the two scalable modes take extents; the others keep theirs and succeed.
    if (dc.st.mapMode != MM_ISOTROPIC && dc.st.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero extent would make one of the two conversions divide by zero. Old has been filled by
    // now even though the call fails.
    if (x == 0 || y == 0) return FALSE;
    dc.st.vpExt = {x, y};
    FixIsotropic(dc);
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  return WithDc(hdc, [&](Dc& dc) {
    if (old) *old = dc.st.winExt;
    if (dc.st.mapMode != MM_ISOTROPIC && dc.st.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc.st.winExt = {x, y};
    // The isotropic correction changes the viewport, never the window, so callers should set the
    // window extent first. From 100 x 100 for both, viewport 200 x 100 and then window 200 x 100
    // ends with a viewport of 100 x 50; in the other order it ends as 200 x 100.
    FixIsotropic(dc);
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE sz) { return ReadDcField(hdc, sz, &DcState::vpExt); }

PLATFORM_API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE sz) { return ReadDcField(hdc, sz, &DcState::winExt); }

// Converts in place and rounds, so a trip through LPtoDP and back can lose detail: in MM_TWIPS a
// pixel is 15 units, and 7 units become pixel 0 and come back as 0.
PLATFORM_API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int count) {
  return WithDc(hdc, [&](Dc& dc) {
    if (!pts || count < 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      double lx, ly;
      DpToLpD(dc, pts[i].x, pts[i].y, lx, ly);
      pts[i] = {static_cast<LONG>(std::lround(lx)), static_cast<LONG>(std::lround(ly))};
    }
    return TRUE;
  });
}

PLATFORM_API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int count) {
  return WithDc(hdc, [&](Dc& dc) {
    if (!pts || count < 0) return FALSE;
    for (int i = 0; i < count; ++i) pts[i] = LpToDpPt(dc, pts[i].x, pts[i].y);
    return TRUE;
  });
}

// ----- regions -----

PLATFORM_API HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<Region>();
  RECT rc = Normalized(RECT{left, top, right, bottom});
  // An empty rectangle makes a valid region with no rectangles, not an error; storing it would
  // make RegionType answer SIMPLEREGION.
  if (!Empty(rc)) r->rects.push_back(rc);
  return static_cast<HRGN>(Register(r));
}

PLATFORM_API HRGN WINAPI CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

PLATFORM_API BOOL WINAPI SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  std::lock_guard g(Lock());
  auto r = RegionOf(rgn);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  r->rects.clear();
  RECT rc = Normalized(RECT{left, top, right, bottom});
  if (!Empty(rc)) r->rects.push_back(rc);
  return TRUE;
}

// Dest may also be one of the sources, because the combined list is built in full before it
// replaces dest's. RGN_COPY never looks at src2.
PLATFORM_API int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  std::lock_guard g(Lock());
  auto d = RegionOf(dest), a = RegionOf(src1);
  auto b = mode == RGN_COPY ? a : RegionOf(src2);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  d->rects = mode == RGN_COPY ? a->rects : CombineRects(a->rects, b->rects, mode);
  return RegionType(d->rects);
}

PLATFORM_API int WINAPI OffsetRgn(HRGN rgn, int dx, int dy) {
  std::lock_guard g(Lock());
  auto r = RegionOf(rgn);
  if (!r) return ERROR;
  for (auto& rc : r->rects) {
    rc.left += dx;
    rc.right += dx;
    rc.top += dy;
    rc.bottom += dy;
  }
  return RegionType(r->rects);
}

PLATFORM_API int WINAPI GetRgnBox(HRGN rgn, LPRECT rc) {
  std::lock_guard g(Lock());
  auto r = RegionOf(rgn);
  if (!r || !rc) return ERROR;
  *rc = BoxOf(r->rects);
  return RegionType(r->rects);
}

PLATFORM_API BOOL WINAPI PtInRegion(HRGN rgn, int x, int y) {
  std::lock_guard g(Lock());
  auto r = RegionOf(rgn);
  return r && InClip(r->rects, x, y);
}

PLATFORM_API int WINAPI SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// The region is taken in device coordinates and its rectangles are copied, so later changes to rgn
// do not affect the clip.
PLATFORM_API int WINAPI ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return ERROR;
  // No region means no clip at all, which makes sense only for RGN_COPY. The drawable area is then
  // one rectangle, hence SIMPLEREGION.
  if (!rgn) {
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    dc->st.clip.reset();
    return SIMPLEREGION;
  }
  auto r = RegionOf(rgn);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  // A copied region may reach beyond the surface, as SurfaceClip cuts it when drawing. The other
  // modes start from the current clip, or from the whole drawable area when none is set.
  if (mode == RGN_COPY)
    dc->st.clip = r->rects;
  else
    dc->st.clip = CombineRects(CurrentClip(*dc), r->rects, mode);
  return RegionType(*dc->st.clip);
}

// Returns 1 with the clip copied into rgn, 0 with rgn untouched when no clip is set, and -1 for a
// bad handle.
PLATFORM_API int WINAPI GetClipRgn(HDC hdc, HRGN rgn) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  auto r = RegionOf(rgn);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->rects = *dc->st.clip;
  return 1;
}

PLATFORM_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return ERROR;
  // The mapping is applied now and the clip kept in device coordinates, so changing the mapping
  // later does not move it.
  RECT d = LogicalRectToDevice(*dc, left, top, right, bottom);
  std::vector<RECT> rr;
  // An empty rectangle leaves the list empty, and the intersection then hides everything.
  if (!Empty(d)) rr.push_back(d);
  dc->st.clip = CombineRects(CurrentClip(*dc), rr, RGN_AND);
  return RegionType(*dc->st.clip);
}

PLATFORM_API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return ERROR;
  RECT d = LogicalRectToDevice(*dc, left, top, right, bottom);
  std::vector<RECT> rr;
  // Here an empty rectangle takes nothing away, but the DC still ends up with a clip that is set.
  if (!Empty(d)) rr.push_back(d);
  dc->st.clip = CombineRects(CurrentClip(*dc), rr, RGN_DIFF);
  return RegionType(*dc->st.clip);
}

// The box goes back in logical units, reordered for flipped axes, while the return value describes
// the clip itself: an L-shaped clip gives one box and COMPLEXREGION.
PLATFORM_API int WINAPI GetClipBox(HDC hdc, LPRECT rc) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc || !rc) return ERROR;
  auto clip = CurrentClip(*dc);
  RECT b = BoxOf(clip);
  double l, t, r, btm;
  DpToLpD(*dc, b.left, b.top, l, t);
  DpToLpD(*dc, b.right, b.bottom, r, btm);
  *rc = Normalized(RECT{static_cast<LONG>(std::lround(l)), static_cast<LONG>(std::lround(t)),
                        static_cast<LONG>(std::lround(r)), static_cast<LONG>(std::lround(btm))});
  return RegionType(clip);
}

PLATFORM_API BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  POINT p = LpToDpPt(*dc, x, y);
  // SurfaceClip works in surface pixels, so the device point needs the origin added before the
  // test.
  return InClip(SurfaceClip(*dc), p.x + dc->origin.x, p.y + dc->origin.y);
}

PLATFORM_API BOOL WINAPI FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  auto r = RegionOf(rgn);
  auto b = LookupAs<Brush>(brush, Kind::Brush);
  if (!dc || !r || !b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Each rc is a copy, so shifting it to surface pixels leaves the region itself unmoved for its
  // next use.
  for (RECT rc : r->rects) {
    rc.left += dc->origin.x;
    rc.right += dc->origin.x;
    rc.top += dc->origin.y;
    rc.bottom += dc->origin.y;
    FillSurfaceRect(*dc, rc, *b);
  }
  return TRUE;
}
