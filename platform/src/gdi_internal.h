// GDI internals: the object table, the device-context state and the helpers the drawing,
// bitmap, text and picture files share.
//
// Every handle is the address of a live object registered in one table; lookups go through the
// table, so a stale or foreign handle is refused instead of dereferenced. One recursive mutex
// guards the table, every object and the FreeType library.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

std::recursive_mutex& Lock();

enum class Kind { Pen, Brush, Font, Bitmap, Region, Palette, DC, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  bool deletePending = false;  // DeleteObject while selected: goes when no DC holds it any more
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;  // PS_* style without cap/join bits
  DWORD fullStyle = PS_SOLID;
  int width = 0;
  COLORREF color = 0;
  bool dcPen = false;  // the stock DC_PEN: colour from the DC
};

struct Bitmap;

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  bool dcBrush = false;  // the stock DC_BRUSH: colour from the DC
  // Pattern brushes keep a copy of the pixels (the caller may delete its bitmap).
  int patW = 0, patH = 0;
  bool patMono = false;
  std::vector<uint32_t> pattern;  // 0x00RRGGBB
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW lf{};
};

struct Region : Object {
  Region() : Object(Kind::Region) {}
  std::vector<RECT> rects;  // disjoint, non-empty
};

struct Palette : Object {
  Palette() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

// A bitmap: pixels live in a cairo RGB24 surface. DIB sections also keep the caller-visible bits
// in their own format, converted to the surface before GDI reads and back after GDI writes.
struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  ~Bitmap() override;
  int width = 0, height = 0;
  int bpp = 32;       // as reported by GetObject
  bool mono = false;  // 1 bit per pixel: pixels are only black or white
  // The pixels. A bitmap made with MakeBitmap has its surface at once; the stock bitmap makes it when something
  // first reads or draws its pixel, so a program that only selects it (a job's DC) never loads cairo.
  cairo_surface_t* Surface() const;
  // DIB section only
  bool dib = false;
  BITMAPINFOHEADER bih{};
  std::vector<RGBQUAD> colors;
  DWORD masks[3] = {0, 0, 0};
  BYTE* bits = nullptr;
  size_t bitsSize = 0;
  int dibStride = 0;

  uint32_t* row(int y) const;
  // A device bitmap loaded from a resource picture shares that picture's converted pixels (rows of width
  // pixels) until something asks for its surface, which then starts as their copy: loading and blitting a
  // picture that is drawn and deleted again, as pages do at every paint, neither converts nor copies it.
  std::shared_ptr<const std::vector<uint32_t>> sharedPixels;
  // Row y and the row stride in pixels, for reading only: the shared pixels while there is no surface yet.
  const uint32_t* readRow(int y, size_t* stride) const;
  void Pull();  // DIB bits -> surface
  void Push();  // surface -> DIB bits (and black/white for mono)

 private:
  friend std::shared_ptr<Bitmap> MakeBitmap(int w, int h, int bpp);
  // A bitmap whose surface is made on its first use (the stock bitmap).
  std::shared_ptr<Bitmap> MakeLazyBitmap(int w, int h, int bpp);
  friend std::shared_ptr<Bitmap> MakeLazyBitmap(int w, int h, int bpp);
  mutable std::once_flag surfaceOnce_;
  mutable cairo_surface_t* surface_ = nullptr;
  mutable std::atomic<bool> surfaceMade_{false};
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  BOOL fIcon = TRUE;
  DWORD hotX = 0, hotY = 0;
  int width = 0, height = 0;
  std::shared_ptr<Bitmap> mask;   // may be twice the height when there is no colour bitmap
  std::shared_ptr<Bitmap> color;  // may be null
};

// Attributes that SaveDC/RestoreDC keep.
struct DcState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
  COLORREF textColor = 0, bkColor = 0xFFFFFF, dcBrushColor = 0xFFFFFF, dcPenColor = 0;
  int bkMode = OPAQUE, polyFill = ALTERNATE, stretchMode = BLACKONWHITE, rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  int charExtra = 0;
  int mapMode = MM_TEXT;
  POINT vpOrg{0, 0}, winOrg{0, 0};
  SIZE vpExt{1, 1}, winExt{1, 1};
  POINT cur{0, 0};
  POINT brushOrg{0, 0};
  std::optional<std::vector<RECT>> clip;  // device coordinates; none = whole surface
};

struct Dc : Object {
  Dc() : Object(Kind::DC) {}
  bool memory = false;   // CreateCompatibleDC
  bool display = false;  // CreateDCW("DISPLAY")
  HWND hwnd = nullptr;   // window DCs
  bool paint = false;    // from BeginPaint
  // A print job's DC: its escapes go to the host driver.
  PLATFORM_JOB_ESCAPE jobEscape = nullptr;
  void* jobContext = nullptr;
  // Where the DC draws: the selected bitmap (memory DCs) or a window/screen surface. Device
  // coordinates are offset by origin inside it and limited to bounds.
  std::shared_ptr<Bitmap> target;
  POINT origin{0, 0};
  RECT bounds{0, 0, 0, 0};
  DcState st;
  std::vector<DcState> saved;
};

// ----- table -----
HGDIOBJ Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(HGDIOBJ h);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ h, Kind kind) {
  auto o = Lookup(h);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
bool Unregister(HGDIOBJ h);
std::shared_ptr<Dc> LookupDc(HDC hdc);  // sets ERROR_INVALID_HANDLE when unknown
// Called when a DC stops holding an object; deletes it when its deletion was deferred.
void ReleaseSelected(HGDIOBJ h);

// ----- DCs -----
std::shared_ptr<Bitmap> ScreenSurface();
std::shared_ptr<Bitmap> MakeBitmap(int w, int h, int bpp);
// A bitmap whose surface is made on its first use (the stock bitmap).
std::shared_ptr<Bitmap> MakeLazyBitmap(int w, int h, int bpp);
std::shared_ptr<Bitmap> StockBitmap();
HGDIOBJ StockBitmapHandle();
void InitDcState(DcState& s);
HDC NewWindowDc(HWND hwnd, std::shared_ptr<Bitmap> target, POINT origin, RECT bounds, bool paint);

// Logical -> device (relative to the DC; add dc.origin for the surface).
void LpToDp(const Dc& dc, double x, double y, double& dx, double& dy);
POINT LpToDpPt(const Dc& dc, int x, int y);
void DpToLpD(const Dc& dc, double x, double y, double& lx, double& ly);
double ScaleX(const Dc& dc);  // device units per logical unit (signed)
double ScaleY(const Dc& dc);
// Clip in surface coordinates (the DC's bounds intersected with its clip region).
std::vector<RECT> SurfaceClip(const Dc& dc);
bool InClip(const std::vector<RECT>& clip, int x, int y);

// A cairo context on the DC's target, clipped, antialiasing off, device units (surface
// coordinates). Call Finish afterwards so DIB sections and mono bitmaps see the change.
cairo_t* BeginDraw(Dc& dc);
void EndDraw(Dc& dc, cairo_t* cr);

// ----- colours and objects -----
inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorref(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }
uint32_t MonoPixel(uint32_t p);  // nearest of black and white
std::shared_ptr<Pen> CurrentPen(const Dc& dc);
std::shared_ptr<Brush> CurrentBrush(const Dc& dc);
std::shared_ptr<Font> CurrentFont(const Dc& dc);
std::shared_ptr<Bitmap> CurrentBitmap(const Dc& dc);
COLORREF PenColor(const Dc& dc, const Pen& p);
COLORREF BrushColor(const Dc& dc, const Brush& b);
// Sets the brush as cairo source (solid colour or repeating pattern anchored at the brush origin).
// False for a null brush.
bool SetBrushSource(const Dc& dc, cairo_t* cr, const Brush& b);
// Pattern pixel of a brush at a surface position (for raster operations).
uint32_t BrushPixel(const Dc& dc, const Brush& b, int x, int y);
std::shared_ptr<Region> RegionOf(HRGN h);
std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
DWORD SysColor(int index);

// ----- drawing helpers shared with text and controls -----
// Fills a rectangle in surface coordinates with a brush, clipped.
void FillSurfaceRect(Dc& dc, RECT r, const Brush& b);
void FillSurfaceRectColor(Dc& dc, RECT r, COLORREF c);
// Calls pixel(i, j, p) for each visible pixel of a w x h area at surface (x, y); p holds the
// current pixel and takes the new one when pixel returns true.
void DrawPixels(Dc& dc, int x, int y, int w, int h, const std::function<bool(int, int, uint32_t&)>& pixel);
// Raster operation on a rectangle in surface coordinates; src may be null (pattern-only ROPs).
void RopRect(Dc& dc, RECT dst, DWORD rop, const std::function<uint32_t(int, int)>* src);

// ----- fonts (font_faces.cpp / font_metrics.cpp) -----
void ResetFonts();

}  // namespace platform::gdi
