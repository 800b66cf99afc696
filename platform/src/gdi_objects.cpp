// GDI objects: the handle table, stock objects, pens, brushes, fonts, palettes, regions,
// selection into DCs and deletion with the platform's ownership rules.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "gdi_internal.h"

// The window layer may not be linked in yet.
PLATFORM_API DWORD WINAPI GetSysColor(int index) __attribute__((weak));

namespace platform::gdi {

// The mutex is recursive because locked functions call each other: DeleteObject holds it while
// ReleaseSelected, Lookup and Unregister take it again. As a function-local static it is built on
// first use, so code running during static initialisation can lock it too.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

namespace {

// The map is allocated once and never freed, so lookups made while other statics are destroyed at
// exit still find a live table. Callers hold Lock() while they use the reference.
std::map<HGDIOBJ, std::shared_ptr<Object>>& Table() {
  static auto* t = new std::map<HGDIOBJ, std::shared_ptr<Object>>;
  return *t;
}

// Number of registered objects that Counted accepts. Register and Unregister both ask Counted, so
// an object's stock flag and kind must not change while it is in the table, or the count drifts.
size_t g_live = 0;

// Icons are window-manager objects (resources share them for the life of the process), so the
// leak count leaves them out, with the stock objects.
bool Counted(const Object& o) { return !o.stock && o.kind != Kind::Icon; }

}  // namespace

HGDIOBJ Register(std::shared_ptr<Object> obj) {
  // Handles are never reused, so a stale handle stays unknown instead of naming a new object.
  static uintptr_t next = 0x00A10000;
  std::lock_guard g(Lock());
  next += 4;
  auto h = reinterpret_cast<HGDIOBJ>(next);
  // The count is taken before the next line moves obj away and leaves it empty. A stock object
  // must therefore carry its stock flag before it is registered.
  if (Counted(*obj)) ++g_live;
  Table()[h] = std::move(obj);
  return h;
}

// The result shares ownership, so an object found here stays alive for the caller even if its
// handle is unregistered meanwhile. Null and unknown handles both give null, and the last error is
// left for the caller to set.
std::shared_ptr<Object> Lookup(HGDIOBJ h) {
  if (!h) return nullptr;
  std::lock_guard g(Lock());
  auto it = Table().find(h);
  return it == Table().end() ? nullptr : it->second;
}

// Drops only the table's reference: the handle is unknown from now on, but the object itself lives
// until the last shared_ptr to it goes, such as a DC's target. False means the handle was not
// registered.
bool Unregister(HGDIOBJ h) {
  std::lock_guard g(Lock());
  auto it = Table().find(h);
  if (it == Table().end()) return false;
  if (Counted(*it->second)) --g_live;
  auto keep = it->second;  // destroy outside the map operation
  Table().erase(it);
  return true;
}

std::shared_ptr<Dc> LookupDc(HDC hdc) {
  auto dc = LookupAs<Dc>(hdc, Kind::DC);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

namespace {

// Scans every DC, including the states stacked by SaveDC, since restoring one would select its
// handles again. Regions are not looked for, because a DC state has no region handle. The caller
// must hold Lock().
bool HeldByAnyDc(HGDIOBJ h) {
  for (auto& [k, o] : Table()) {
    if (o->kind != Kind::DC) continue;
    auto* dc = static_cast<Dc*>(o.get());
    auto holds = [h](const DcState& s) {
      return s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h;
    };
    if (holds(dc->st)) return true;
    for (auto& s : dc->saved)
      if (holds(s)) return true;
  }
  return false;
}

// Looks only at the current selection of the other DCs; self is skipped so that a DC may select
// its own bitmap again.
bool BitmapHeldElsewhere(HGDIOBJ h, const Dc* self) {
  for (auto& [k, o] : Table()) {
    if (o->kind != Kind::DC || o.get() == self) continue;
    if (static_cast<Dc*>(o.get())->st.bitmap == h) return true;
  }
  return false;
}

}  // namespace

void ReleaseSelected(HGDIOBJ h) {
  std::lock_guard g(Lock());
  auto o = Lookup(h);
  // Deletion completes here only if DeleteObject marked the object and no DC state still names it.
  // The caller must overwrite its own slot first, or HeldByAnyDc finds the handle there and the
  // object stays.
  if (o && o->deletePending && !HeldByAnyDc(h)) Unregister(h);
}

// Compares squared distances to black and to white, and a tie goes to white. For 0x808080 they are
// 3*128*128 = 49152 and 3*127*127 = 48387, so it turns white; 0x7F7F7F gives the same numbers
// swapped and turns black.
uint32_t MonoPixel(uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  int toBlack = r * r + g * g + b * b;
  int toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
  return toWhite <= toBlack ? 0xFFFFFF : 0;
}

// The window layer answers GetSysColor; until it is linked in, the same light scheme from here.
DWORD SysColor(int index) {
  if (&::GetSysColor) return ::GetSysColor(index);
  static const COLORREF colors[] = {RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
                                    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
                                    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
                                    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
                                    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
                                    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
                                    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
                                    RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};
  // The table has 31 colours, indexes 0 to 30, the same range as the system brushes in Stock. Any
  // other index gives black.
  if (index < 0 || index >= static_cast<int>(std::size(colors))) return 0;
  return colors[index];
}

namespace {

// Sets the stock flag before the object can reach Register, which keeps it out of the live count
// and makes DeleteObject leave it alone.
template <class T>
std::shared_ptr<T> MakeStock() {
  auto o = std::make_shared<T>();
  o->stock = true;
  return o;
}

LOGFONTW MakeLogFont(int height, int weight, const char16_t* face, BYTE pitch) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = pitch;
  // Stops one short of LF_FACESIZE; the zeroed struct supplies the terminator, and longer names
  // are cut.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

// Handles of the shared objects, indexed by the stock object number and by the system colour
// index. Slots that Stocks doesn't fill stay null.
struct Stock {
  HGDIOBJ objs[DC_PEN + 1] = {};
  HGDIOBJ sysBrushes[31] = {};
  HGDIOBJ bitmap = nullptr;
};

// Builds the whole set on the first call and returns the same one afterwards. It is never freed,
// so these handles stay valid for the life of the process.
Stock& Stocks() {
  static Stock* s = [] {
    auto* st = new Stock;
    auto brush = [](UINT style, COLORREF c) {
      auto b = MakeStock<Brush>();
      b->style = style;
      b->color = c;
      return Register(b);
    };
    auto pen = [](int style, COLORREF c) {
      auto p = MakeStock<Pen>();
      p->style = style;
      p->fullStyle = style;
      p->color = c;
      return Register(p);
    };
    auto font = [](LOGFONTW lf) {
      auto f = MakeStock<Font>();
      f->lf = lf;
      return Register(f);
    };
    st->objs[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
    st->objs[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
    st->objs[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
    st->objs[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
    st->objs[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
    st->objs[NULL_BRUSH] = brush(BS_NULL, 0);
    st->objs[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
    st->objs[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
    st->objs[NULL_PEN] = pen(PS_NULL, 0);
    st->objs[OEM_FIXED_FONT] = font(MakeLogFont(12, FW_NORMAL, u"Terminal", FIXED_PITCH | FF_MODERN));
    st->objs[ANSI_FIXED_FONT] = font(MakeLogFont(12, FW_NORMAL, u"Courier", FIXED_PITCH | FF_MODERN));
    st->objs[ANSI_VAR_FONT] = font(MakeLogFont(12, FW_NORMAL, u"MS Sans Serif", VARIABLE_PITCH | FF_SWISS));
    st->objs[SYSTEM_FONT] = font(MakeLogFont(16, FW_BOLD, u"System", VARIABLE_PITCH | FF_SWISS));
    st->objs[DEVICE_DEFAULT_FONT] = font(MakeLogFont(16, FW_BOLD, u"System", VARIABLE_PITCH | FF_SWISS));
    st->objs[SYSTEM_FIXED_FONT] = font(MakeLogFont(15, FW_NORMAL, u"Fixedsys", FIXED_PITCH | FF_MODERN));
    // A negative height asks for a character height, here 11, while the positive heights above ask
    // for a cell height that includes internal leading.
    st->objs[DEFAULT_GUI_FONT] = font(MakeLogFont(-11, FW_NORMAL, u"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS));
    {
      auto p = MakeStock<Palette>();
      // The 20 static colours of the default palette.
      static const BYTE rgb[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                      {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                      {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
      for (auto& c : rgb) p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
      st->objs[DEFAULT_PALETTE] = Register(p);
    }
    {
      auto b = MakeStock<Brush>();
      // The flag makes BrushColor read the colour from the DC, so this one shared brush can show a
      // different colour in each DC; dcPen below does the same for PenColor.
      b->dcBrush = true;
      st->objs[DC_BRUSH] = Register(b);
      auto p = MakeStock<Pen>();
      p->dcPen = true;
      st->objs[DC_PEN] = Register(p);
    }
    // The brushes take their colours once, when the set is built; a later change in what SysColor
    // returns doesn't reach them.
    for (int i = 0; i < 31; ++i) st->sysBrushes[i] = brush(BS_SOLID, SysColor(i));
    auto bm = MakeLazyBitmap(1, 1, 1);
    bm->stock = true;
    st->bitmap = Register(bm);
    return st;
  }();
  return *s;
}

}  // namespace

std::shared_ptr<Bitmap> StockBitmap() {
  std::lock_guard g(Lock());
  return LookupAs<Bitmap>(Stocks().bitmap, Kind::Bitmap);
}

HGDIOBJ StockBitmapHandle() {
  std::lock_guard g(Lock());
  return Stocks().bitmap;
}

// The four Current functions return null when the DC's handle is no longer in the table or names
// another kind of object, so callers have to check the result.
std::shared_ptr<Pen> CurrentPen(const Dc& dc) { return LookupAs<Pen>(dc.st.pen, Kind::Pen); }
std::shared_ptr<Brush> CurrentBrush(const Dc& dc) { return LookupAs<Brush>(dc.st.brush, Kind::Brush); }
std::shared_ptr<Font> CurrentFont(const Dc& dc) { return LookupAs<Font>(dc.st.font, Kind::Font); }
std::shared_ptr<Bitmap> CurrentBitmap(const Dc& dc) { return LookupAs<Bitmap>(dc.st.bitmap, Kind::Bitmap); }
COLORREF PenColor(const Dc& dc, const Pen& p) { return p.dcPen ? dc.st.dcPenColor : p.color; }
COLORREF BrushColor(const Dc& dc, const Brush& b) { return b.dcBrush ? dc.st.dcBrushColor : b.color; }

// Initial selection of a new DC.
void InitDcState(DcState& s) {
  // Only the five handles are set; colours, modes and mapping keep the defaults from DcState. The
  // DC's target and bounds are not part of this state, so whoever creates the DC must set them to
  // match.
  auto& st = Stocks();
  s.pen = st.objs[BLACK_PEN];
  s.brush = st.objs[WHITE_BRUSH];
  s.font = st.objs[SYSTEM_FONT];
  s.palette = st.objs[DEFAULT_PALETTE];
  s.bitmap = st.bitmap;
}

namespace {

// 8x8 hatch pattern: true where the hatch line is.
bool HatchBit(int hatch, int x, int y) {
  // Masking with 7 wraps negative coordinates too: -1 becomes 7, so the pattern runs on without a
  // seam left of and above the origin.
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 4;
    case HS_VERTICAL:
      return x == 4;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x == 7 - y;
    case HS_CROSS:
      return x == 4 || y == 4;
    case HS_DIAGCROSS:
      return x == y || x == 7 - y;
    default:
      return false;
  }
}

// Remainder that is never negative for a positive m, because C++ % keeps the sign of a: Mod(-3, 8)
// is (-3 + 8) % 8 = 5. It keeps pattern indexes inside the array.
int Mod(int a, int m) { return ((a % m) + m) % m; }

}  // namespace

uint32_t BrushPixel(const Dc& dc, const Brush& b, int x, int y) {
  // Moves the surface position into pattern space, anchored at the DC's origin plus its brush
  // origin. With origin 10 and brush origin 2, x = 5 gives -7, which in a pattern 8 wide is column
  // 1. SetBrushSource uses the same anchor, so both ways of painting line up.
  int px = x - dc.origin.x - dc.st.brushOrg.x, py = y - dc.origin.y - dc.st.brushOrg.y;
  switch (b.style) {
    case BS_SOLID:
      return ToPixel(BrushColor(dc, b));
    case BS_HATCHED:
      return HatchBit(b.hatch, px, py) ? ToPixel(b.color) : ToPixel(dc.st.bkColor);
    case BS_PATTERN:
    case BS_DIBPATTERN: {
      if (b.patW <= 0 || b.patH <= 0) return 0;
      uint32_t p = b.pattern[Mod(py, b.patH) * b.patW + Mod(px, b.patW)];
      // Mono patterns hold no colours of their own: white bits take the DC's background colour and
      // black bits its text colour, both read at drawing time.
      if (b.patMono) return p ? ToPixel(dc.st.bkColor) : ToPixel(dc.st.textColor);
      return p;
    }
    default:
      return 0;
  }
}

bool SetBrushSource(const Dc& dc, cairo_t* cr, const Brush& b) {
  if (b.style == BS_SOLID) {
    COLORREF c = BrushColor(dc, b);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    return true;
  }
  // Null brushes and unknown styles leave the cairo source untouched, so the caller must not fill
  // after a false result.
  if (b.style != BS_HATCHED && b.style != BS_PATTERN && b.style != BS_DIBPATTERN) return false;
  int w = b.style == BS_HATCHED ? 8 : b.patW, h = b.style == BS_HATCHED ? 8 : b.patH;
  if (w <= 0 || h <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(s);
  auto* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // In transparent mode the gaps between hatch lines get alpha 0 and what lies beneath shows
  // through; otherwise they are painted in the background colour.
  bool transparentBk = b.style == BS_HATCHED && dc.st.bkMode == TRANSPARENT;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      if (b.style == BS_HATCHED) {
        bool on = HatchBit(b.hatch, x, y);
        row[x] = on ? 0xFF000000u | ToPixel(b.color) : (transparentBk ? 0u : 0xFF000000u | ToPixel(dc.st.bkColor));
      } else {
        uint32_t p = b.pattern[y * w + x];
        if (b.patMono) p = p ? ToPixel(dc.st.bkColor) : ToPixel(dc.st.textColor);
        // ARGB32 is premultiplied, so full alpha lets the colour be stored as it is. Without the
        // alpha bits the pattern would not be opaque.
        row[x] = 0xFF000000u | p;
      }
    }
  }
  // Tells cairo that the pixels were written behind its back, so that it doesn't use stale cached
  // contents.
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  // Nearest filtering copies pattern pixels exactly instead of mixing neighbouring ones.
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // A pattern matrix maps from drawing space to pattern space, hence the negative offsets: the
  // anchor point lands on pattern pixel (0, 0).
  cairo_matrix_init_translate(&m, -(dc.origin.x + dc.st.brushOrg.x), -(dc.origin.y + dc.st.brushOrg.y));
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr, pat);
  // The context holds its own reference to the pattern and the pattern one to the surface, so both
  // local references can go now.
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(s);
  return true;
}

std::shared_ptr<Region> RegionOf(HRGN h) { return LookupAs<Region>(h, Kind::Region); }

}  // namespace platform::gdi

using namespace platform::gdi;

// Counts registered objects apart from stock objects and icons. Building the stock set here
// doesn't change the result, as its members are flagged before registration.
PLATFORM_API size_t PlatformGdiLiveObjectCount() {
  std::lock_guard g(Lock());
  Stocks();
  return g_live;
}

PLATFORM_API HGDIOBJ WINAPI GetStockObject(int index) {
  std::lock_guard g(Lock());
  // Number 9 lies between the stock pens and the stock fonts and names no object. Refused indexes
  // return null without setting the last error.
  if (index < 0 || index > DC_PEN || index == 9) return nullptr;
  return Stocks().objs[index];
}

// Returns a shared stock brush, not a new one, so a caller that deletes it gets TRUE and the brush
// stays usable.
PLATFORM_API HBRUSH WINAPI GetSysColorBrush(int index) {
  std::lock_guard g(Lock());
  if (index < 0 || index >= 31) return nullptr;
  return static_cast<HBRUSH>(Stocks().sysBrushes[index]);
}

PLATFORM_API DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto o = Lookup(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->kind) {
    case Kind::Pen:
      return OBJ_PEN;
    case Kind::Brush:
      return OBJ_BRUSH;
    case Kind::Font:
      return OBJ_FONT;
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Region:
      return OBJ_REGION;
    case Kind::Palette:
      return OBJ_PAL;
    case Kind::DC:
      return static_cast<Dc*>(o.get())->memory ? OBJ_MEMDC : OBJ_DC;
    // An icon is a known handle without an OBJ_ code, so it gives 0 but, unlike an unknown handle,
    // sets no error.
    case Kind::Icon:
      return 0;
  }
  return 0;
}

// ----- pens and brushes -----

PLATFORM_API HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  // The cap, join and type bits are masked off for the range check and for drawing, while
  // fullStyle keeps them all. GetObjectW reports fullStyle, so a PS_DASH pen of width 3 draws
  // solid but is still reported as PS_DASH.
  int s = style & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = s;
  p->fullStyle = static_cast<DWORD>(style);
  p->width = width < 0 ? 0 : width;
  // Styled pens are one pixel wide; wider ones draw solid, as on the platform.
  if (p->width > 1 && (s == PS_DASH || s == PS_DOT || s == PS_DASHDOT || s == PS_DASHDOTDOT)) p->style = PS_SOLID;
  // Keeps the three colour bytes and drops the high byte, which can carry flags in a COLORREF.
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Register(p));
}

PLATFORM_API HPEN WINAPI CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->style = BS_SOLID;
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

PLATFORM_API HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

PLATFORM_API HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
  std::lock_guard g(Lock());
  auto bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Brings a DIB section's directly written bits into the surface before copying; the brush keeps
  // the pixels as they are now and doesn't follow later changes to the bitmap.
  bm->Pull();
  auto b = std::make_shared<Brush>();
  b->style = BS_PATTERN;
  b->hatch = 0;
  b->patW = bm->width;
  b->patH = bm->height;
  b->patMono = bm->mono;
  b->pattern.resize(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y)
    for (int x = 0; x < bm->width; ++x) b->pattern[y * bm->width + x] = bm->row(y)[x] & 0xFFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

PLATFORM_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_NULL:
      // Hands out the shared stock brush; deleting it later succeeds and has no effect.
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_PATTERN:
      // For pattern brushes lbHatch carries the bitmap handle instead of a hatch number.
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return nullptr;
  }
}

PLATFORM_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.brushOrg;
  dc->st.brushOrg = {x, y};
  return TRUE;
}

// Stores the colour that BrushColor uses while the stock DC_BRUSH is selected; other brushes
// ignore it. Returns the previous colour, or CLR_INVALID for an unknown DC.
PLATFORM_API COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dcBrushColor;
  dc->st.dcBrushColor = color & 0xFFFFFF;
  return old;
}

PLATFORM_API COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dcPenColor;
  dc->st.dcPenColor = color & 0xFFFFFF;
  return old;
}

// ----- fonts -----

PLATFORM_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<Font>();
  f->lf = *lf;
  // Forces a terminator, since the caller's name may fill the whole array and later readers would
  // run past it.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(f));
}

PLATFORM_API HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                      DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                      DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Any nonzero flag is stored as 1; a plain cast to BYTE would turn a value such as 0x100 into 0.
  lf.lfItalic = static_cast<BYTE>(italic ? 1 : 0);
  lf.lfUnderline = static_cast<BYTE>(underline ? 1 : 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut ? 1 : 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// ----- palettes -----

PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* lp) {
  // Only version 0x300, the fixed version number of LOGPALETTE, is accepted.
  if (!lp || lp->palVersion != 0x300) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Palette>();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(Register(p));
}

PLATFORM_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE pal, BOOL /*background*/) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return nullptr;
  if (!LookupAs<Palette>(pal, Kind::Palette)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ old = dc->st.palette;
  dc->st.palette = pal;
  // The new palette is already in its slot, so the old one can go if its deletion was waiting.
  // Selecting the same palette again is harmless, because this DC still holds it.
  ReleaseSelected(old);
  return static_cast<HPALETTE>(old);
}

// The display is a true-colour device: realising maps nothing.
PLATFORM_API UINT WINAPI RealizePalette(HDC hdc) {
  std::lock_guard g(Lock());
  if (!LookupDc(hdc)) return GDI_ERROR;
  return 0;
}

PLATFORM_API UINT WINAPI GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  std::lock_guard g(Lock());
  auto p = LookupAs<Palette>(pal, Kind::Palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Without a buffer the answer is the total number of entries, whatever start and count say.
  if (!out) return static_cast<UINT>(p->entries.size());
  // Must come before the subtraction below, which would wrap round for a start past the end. With
  // 256 entries, start 250 and count 10 copy 6.
  if (start >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::memcpy(out, p->entries.data() + start, n * sizeof(PALETTEENTRY));
  return n;
}

PLATFORM_API UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT, UINT, PALETTEENTRY*) {
  std::lock_guard g(Lock());
  // The result is 0 either way; the lookup only makes an unknown DC set the last error.
  if (!LookupDc(hdc)) return 0;
  return 0;  // not a palette device
}

// ----- selection and deletion -----

PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return nullptr;
  auto o = Lookup(obj);
  if (!o || o->deletePending) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      old = dc->st.pen;
      dc->st.pen = obj;
      break;
    case Kind::Brush:
      old = dc->st.brush;
      dc->st.brush = obj;
      break;
    case Kind::Font:
      old = dc->st.font;
      dc->st.font = obj;
      break;
    case Kind::Region: {
      // Regions set the clip and have no previous handle to give back, so the result of
      // SelectClipRgn is returned in the handle's place.
      int r = SelectClipRgn(hdc, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    case Kind::Bitmap: {
      if (!dc->memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      auto bm = std::static_pointer_cast<Bitmap>(o);
      // A bitmap lives in one memory DC at a time.
      if (obj != dc->st.bitmap && !o->stock && BitmapHeldElsewhere(obj, dc.get())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      old = dc->st.bitmap;
      dc->st.bitmap = obj;
      // Target and bounds must follow the handle, since drawing goes to the target. The old clip
      // is dropped because it was set for the previous bitmap's area.
      dc->target = bm;
      dc->bounds = {0, 0, bm->width, bm->height};
      dc->st.clip.reset();
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // Runs after the slot was overwritten, so the old object no longer counts as held by it. The
  // returned handle may be unknown already if its deletion was pending.
  if (old != obj) ReleaseSelected(old);
  return old;
}

PLATFORM_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->st.bitmap;
    case OBJ_PAL:
      return dc->st.palette;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ obj) {
  std::lock_guard g(Lock());
  auto o = Lookup(obj);
  if (!o || o->kind == Kind::DC || o->kind == Kind::Icon || o->deletePending) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock objects report success but stay, so code that deletes whatever it got back from
  // SelectObject does no harm.
  if (o->stock) return TRUE;
  // Not held by any DC: gone now. Held: a bitmap can't be deleted; pens, brushes, fonts and
  // palettes go when the last DC lets them go.
  o->deletePending = true;
  // Tries to finish at once. If the handle is still registered afterwards, some DC holds it: a
  // bitmap then gets its mark cleared and stays usable, other kinds keep it until ReleaseSelected
  // runs for the last holder.
  ReleaseSelected(obj);
  if (Lookup(obj) && o->kind == Kind::Bitmap) {
    o->deletePending = false;
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API int WINAPI GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
  std::lock_guard g(Lock());
  auto o = Lookup(obj);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Shared copy step: without a buffer it returns the size needed, otherwise the number of bytes
  // written, which may be fewer than n when the buffer is short.
  auto put = [&](const void* rec, int n) -> int {
    if (!out) return n;
    if (size < n) {
      // The platform copies what fits for some records; fonts may be asked without the name.
      if (size <= 0) return 0;
      std::memcpy(out, rec, static_cast<size_t>(size));
      return size;
    }
    std::memcpy(out, rec, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      LOGPEN lp{static_cast<UINT>(p->fullStyle), POINT{p->width, 0}, p->color};
      // Checked before put, which would otherwise copy part of the record; pens and brushes are
      // given whole or not at all.
      if (out && size < static_cast<int>(sizeof(LOGPEN))) return 0;
      return put(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o.get());
      LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
      if (out && size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      return put(&lb, sizeof lb);
    }
    case Kind::Font: {
      auto* f = static_cast<Font*>(o.get());
      return put(&f->lf, sizeof(LOGFONTW));
    }
    case Kind::Palette: {
      // A palette reports only its entry count, as a WORD; GetPaletteEntries gives the colours.
      WORD n = static_cast<WORD>(static_cast<Palette*>(o.get())->entries.size());
      return put(&n, sizeof n);
    }
    case Kind::Bitmap: {
      auto* bm = static_cast<Bitmap*>(o.get());
      BITMAP b{};
      b.bmType = 0;
      b.bmWidth = bm->width;
      b.bmHeight = bm->height;
      b.bmPlanes = 1;
      b.bmBitsPixel = static_cast<WORD>(bm->bpp);
      // Device bitmap rows are rounded up to 16 bits: 17 pixels at 1 bit give (17 + 15) / 16 = 2
      // words, so 4 bytes. DIB sections report their own stride instead.
      b.bmWidthBytes = ((bm->width * bm->bpp + 15) / 16) * 2;
      if (bm->dib) {
        b.bmWidthBytes = bm->dibStride;
        b.bmBits = bm->bits;
        // The larger record is given only when the buffer has room for it; a smaller buffer, or a
        // size query without one, falls through to the plain BITMAP.
        if (out && size >= static_cast<int>(sizeof(DIBSECTION))) {
          DIBSECTION ds{};
          ds.dsBm = b;
          ds.dsBmih = bm->bih;
          ds.dsBmih.biSizeImage = static_cast<DWORD>(bm->bitsSize);
          std::memcpy(ds.dsBitfields, bm->masks, sizeof ds.dsBitfields);
          return put(&ds, sizeof ds);
        }
      }
      if (out && size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      return put(&b, sizeof b);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}
