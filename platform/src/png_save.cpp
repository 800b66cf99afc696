// Pictures as PNG files: any bitmap, or any window with its children. A window is pictured by
// painting its whole top-level tree into the top-level window's picture: frames and captions,
// backgrounds, the built-in controls' plain pictures, and WM_PAINT for everything that paints
// itself (dialog procedures, owner-drawn controls, windows of registered classes).
#include <algorithm>

#include "gdi_internal.h"
#include "gdi_window.h"
#include "platform/controls.h"
#include "window_internal.h"

namespace platform::gdi {

// Paints windows into their top-level window's picture and moves pixels between bitmaps and PNG
// files through cairo image surfaces. Saving a window runs PaintWindow over the whole tree from
// the root down, then WritePng cuts the wanted window's rectangle out of the root's backing
// bitmap. Saving a bitmap goes straight to WritePng with the full area. Loading takes the opposite
// path and ends in a new 32-bit DIB section. Painting has to finish before the backing is read,
// and the GDI lock is held while the pixels are copied and written.
bool PaintBuiltinControl(HWND h, HDC dc);

namespace {

// Button and static types are numbers held in masked bits, so they are compared for equality:
// BS_OWNERDRAW is 0x0B, and a plain bit test would also match BS_DEFPUSHBUTTON (1). The list
// styles are separate bits, where one set bit is enough.
bool OwnerDrawn(const platform::win::Window& w) {
  using platform::win::BuiltinKind;
  switch (w.cls->kind) {
    case BuiltinKind::Button:
      return (w.style & BS_TYPEMASK) == BS_OWNERDRAW;
    case BuiltinKind::Static:
      return (w.style & SS_TYPEMASK) == SS_OWNERDRAW;
    case BuiltinKind::ListBox:
      return w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
    case BuiltinKind::ComboBox:
      return w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
    case BuiltinKind::ListView:
      return w.style & LVS_OWNERDRAWFIXED;
    default:
      return false;
  }
}

// The frame, caption and scroll-bar strips around the client area.
void PaintNonClient(HWND h, const platform::win::Window& w) {
  RECT in = platform::win::NonClientInsets(w.style, w.exStyle);
  // Without a frame or a scroll-bar style the client area covers the whole window and nothing is
  // left to draw here.
  if (in.left == 0 && in.top == 0 && !(w.style & (WS_VSCROLL | WS_HSCROLL))) return;
  // Rectangles here are in window coordinates (the window DC's).
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  RECT f = r;
  // WS_CAPTION contains both WS_BORDER and WS_DLGFRAME, so a captioned window takes the raised
  // edge. The thin line is left for windows with WS_BORDER alone.
  if ((w.style & WS_THICKFRAME) || (w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME))
    DrawEdge(dc, &f, EDGE_RAISED, BF_RECT);
  else if (w.style & WS_BORDER)
    FrameRect(dc, &f, GetSysColorBrush(COLOR_WINDOWFRAME));
  int edge = 0;
  if (w.exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (w.exStyle & WS_EX_STATICEDGE) edge += 1;
  // The left inset is frame plus inner edge. With in.left = 5 and WS_EX_CLIENTEDGE, edge is 2 and
  // frame is 3.
  int frame = in.left - edge;
  // Both bits of WS_CAPTION must be set; a window with just a border has one of them and gets no
  // caption.
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{frame, frame, r.right - frame, in.top - edge};
    FillRect(dc, &cap, GetSysColorBrush(COLOR_ACTIVECAPTION));
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT t{cap.left + 5, cap.top, cap.right - 4, cap.bottom};
    DrawTextW(dc, w.text.c_str(), static_cast<int>(w.text.size()), &t,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  if (edge) {
    RECT e{frame, in.top - edge, r.right - frame, r.bottom - frame};
    // An edge of 1 means WS_EX_STATICEDGE alone, drawn as a single sunken line; 2 or 3 gets the
    // full sunken edge.
    DrawEdge(dc, &e, edge == 1 ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
  }
  // The window's own scroll bars: a track with a button at each end.
  int inner = frame + edge;
  // (A combo box's scroll styles belong to its drop-down list.)
  bool combo = w.cls->kind == platform::win::BuiltinKind::ComboBox;
  bool vert = !combo && (w.style & WS_VSCROLL) && w.vscroll.shown;
  bool horz = !combo && (w.style & WS_HSCROLL) && w.hscroll.shown;
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  // Buttons are as long as the bar is thick, but at most half the track so that they do not
  // overlap: a vertical track 20 high with cx = 17 gets two buttons of 10.
  auto bar = [&](RECT track, bool vertical) {
    FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT a = track, b = track;
    if (vertical) {
      a.bottom = a.top + std::min<LONG>(cx, (track.bottom - track.top) / 2);
      b.top = b.bottom - (a.bottom - a.top);
    } else {
      a.right = a.left + std::min<LONG>(cy, (track.right - track.left) / 2);
      b.left = b.right - (a.right - a.left);
    }
    for (RECT* btn : {&a, &b}) {
      FillRect(dc, btn, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, btn, EDGE_RAISED, BF_RECT);
    }
  };
  // With both bars shown each stops short of the other, and the corner between them keeps the
  // button-face colour filled in above.
  if (vert) bar(RECT{r.right - inner - cx, in.top, r.right - inner, r.bottom - inner - (horz ? cy : 0)}, true);
  if (horz) bar(RECT{inner, r.bottom - inner - cy, r.right - inner - (vert ? cx : 0), r.bottom - inner}, false);
  ReleaseDC(h, dc);
}

void PaintWindow(HWND h, bool root) {
  auto w = platform::win::FindWindowObject(h);
  // The root is painted even when it is hidden; a hidden child is skipped together with everything
  // below it.
  if (!w || !w->cls || (!root && !w->visibleSelf())) return;
  PaintNonClient(h, *w);
  HDC dc = GetDC(h);
  if (dc) {
    RECT client{};
    GetClientRect(h, &client);
    if (w->cls->kind == platform::win::BuiltinKind::Dialog) {
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(h, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
      // The dialog procedure may choose the brush by answering WM_CTLCOLORDLG; a null answer falls
      // back to the button face.
      FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    } else if (!PaintBuiltinControl(h, dc) && w->cls->background) {
      FillRect(dc, &client, w->cls->background);
    }
    ReleaseDC(h, dc);
  }
  bool builtin = w->cls->kind != platform::win::BuiltinKind::None;
  if (!builtin || w->cls->kind == platform::win::BuiltinKind::Dialog || OwnerDrawn(*w)) {
    // BeginPaint clips to the update region, so the whole client area is invalidated before
    // WM_PAINT is sent. FALSE asks for no erase, as the background has just been drawn.
    InvalidateRect(h, nullptr, FALSE);
    SendMessageW(h, WM_PAINT, 0, 0);
  }
  // Children from the bottom of the z order up.
  std::vector<HWND> children = w->children;
  // The walk uses a copy of the list, so a paint handler that adds or removes children cannot
  // invalidate the iterators. A child destroyed meanwhile is caught by the null check at the top.
  for (auto it = children.rbegin(); it != children.rend(); ++it) PaintWindow(*it, false);
}

bool WritePng(const Bitmap& bm, RECT area, const char* path) {
  const_cast<Bitmap&>(bm).Pull();
  // Cairo requires a flush before the surface's memory is read directly, as row() does below.
  cairo_surface_flush(bm.Surface());
  // Clips the area to the bitmap: a left of -10 and a right of 90 leave columns 0 to 89, a picture
  // 90 wide.
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, bm.width);
  area.bottom = std::min<LONG>(area.bottom, bm.height);
  int w = area.right - area.left, h = area.bottom - area.top;
  // An area wholly outside the bitmap ends up with a zero or negative size here.
  if (w <= 0 || h <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // RGB24 ignores the top byte of each pixel, so the PNG is opaque whatever the bitmap holds
  // there.
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(out);
  auto* data = cairo_image_surface_get_data(out);
  // The stride counts bytes and may exceed w * 4, so row starts are computed on the byte pointer.
  int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < h; ++y)
    std::copy_n(bm.row(area.top + y) + area.left, w,
                reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride));
  // Tells cairo that the pixels were changed behind its back; it must come before the surface is
  // used again.
  cairo_surface_mark_dirty(out);
  cairo_status_t st = cairo_surface_write_to_png(out, path);
  cairo_surface_destroy(out);
  if (st != CAIRO_STATUS_SUCCESS) {
    SetLastError(st == CAIRO_STATUS_WRITE_ERROR ? ERROR_CANTWRITE : ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API BOOL PlatformSaveBitmapPng(HBITMAP bitmap, const char* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held from the lookup to the end of the write, so code taking the same lock cannot change the
  // bitmap midway.
  std::lock_guard g(Lock());
  auto bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return WritePng(*bm, RECT{0, 0, bm->width, bm->height}, path);
}

PLATFORM_API BOOL PlatformSaveWindowPng(HWND hwnd, const char* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!HaveWindows()) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!platform::win::LookupWindow(hwnd)) return FALSE;
  HWND root = RootOf(hwnd);
  PaintWindow(root, true);
  POINT origin;
  RECT bounds;
  WindowPlacement(hwnd, false, origin, bounds);
  auto backing = BackingOf(root);
  if (!backing) return FALSE;
  RECT wr = platform::win::ScreenWindowRect(hwnd);
  // The origin gives the place inside the root's picture, the screen rectangle just the size:
  // origin (20,30) and a 100 by 50 window give 20,30,120,80.
  RECT area{origin.x, origin.y, origin.x + (wr.right - wr.left), origin.y + (wr.bottom - wr.top)};
  std::lock_guard g(Lock());
  return WritePng(*backing, area, path);
}

PLATFORM_API HBITMAP PlatformLoadBitmapPng(const char* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cairo_surface_t* in = cairo_image_surface_create_from_png(path);
  const cairo_status_t st = cairo_surface_status(in);
  // On failure cairo returns an error surface, not null, so the status has to be asked for, and
  // that surface is destroyed too.
  if (st != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(in);
    SetLastError(st == CAIRO_STATUS_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_DATA);
    return nullptr;
  }
  const int w = cairo_image_surface_get_width(in), h = cairo_image_surface_get_height(in);
  const cairo_format_t format = cairo_image_surface_get_format(in);
  // The copy loop reads one uint32_t per pixel, so formats of another pixel layout are refused.
  if (w <= 0 || h <= 0 || (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)) {
    cairo_surface_destroy(in);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so its row 0 is cairo's row 0.
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP out = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (out && bits) {
    cairo_surface_flush(in);
    const auto* data = cairo_image_surface_get_data(in);
    const int stride = cairo_image_surface_get_stride(in);
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      // Rows of 32-bit pixels need no padding in a DIB, so each starts exactly w pixels after the
      // last.
      auto* dst = static_cast<uint32_t*>(bits) + static_cast<size_t>(y) * w;
      // Clears the alpha byte, 0xFF336699 becoming 0x00336699. ARGB32 colours are premultiplied,
      // so translucent pixels come out as if laid over black.
      for (int x = 0; x < w; ++x) dst[x] = src[x] & 0xFFFFFF;
    }
  }
  cairo_surface_destroy(in);
  return out;
}
