// Drawing image lists: the list itself (its images, masks, mask colours, icons) is kept by the
// controls; here each image is composited onto a DC through its mask.
#include <algorithm>
#include <cmath>

#include "gdi_internal.h"
#include "imagelist_internal.h"

// The controls keep the lists; without them nothing is drawn.
namespace platform::win {
// Draws one image of a list onto a DC: both exported entry points hand over to DrawImage, which
// resolves the list, the DC and the bitmaps under the GDI lock, then lets DrawPixels call back for
// each visible pixel to show, fill or leave it. Images lie side by side in their bitmap, so an
// image's index becomes a horizontal offset. The list lookup is a weak symbol with a null address
// when nothing defines it, so the address is tested before the call.
PLATFORM_API ImageList* ImageListOf(HIMAGELIST himl) __attribute__((weak));
}

using namespace platform::gdi;

namespace {

// Blends a pixel half-way towards a colour (selected and focused images).
uint32_t Blend(uint32_t p, uint32_t c) {
  uint32_t r = (((p >> 16) & 0xFF) + ((c >> 16) & 0xFF)) / 2;
  uint32_t g = (((p >> 8) & 0xFF) + ((c >> 8) & 0xFF)) / 2;
  uint32_t b = ((p & 0xFF) + (c & 0xFF)) / 2;
  return (r << 16) | (g << 8) | b;
}

BOOL DrawImage(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg, UINT style) {
  if (!&platform::win::ImageListOf) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  std::lock_guard g(Lock());
  auto* list = platform::win::ImageListOf(himl);
  auto dc = LookupDc(hdc);
  if (!list || !dc || i < 0 || i >= static_cast<int>(list->images.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& img = list->images[static_cast<size_t>(i)];
  if (img.icon) {
    // Icons draw through their own mask.
    return DrawIconEx(hdc, x, y, img.icon, list->cx, list->cy, 0, nullptr, (style & ILD_MASK) ? DI_MASK : DI_NORMAL);
  }
  auto bmp = LookupAs<Bitmap>(img.bitmap, Kind::Bitmap);
  if (!bmp) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto mask = (list->flags & ILC_MASK) && img.mask ? LookupAs<Bitmap>(img.mask, Kind::Bitmap) : nullptr;
  // Pull brings in bits the program wrote straight into a DIB section; without it the loop below
  // would read old pixels.
  bmp->Pull();
  cairo_surface_flush(bmp->Surface());
  if (mask) {
    mask->Pull();
    cairo_surface_flush(mask->Surface());
  }
  // dx and dy crop and don't scale: zero or less means the whole image and larger values are
  // capped. With cx 16, a dx of 10 draws 10 columns and a dx of 40 draws 16.
  int w = dx > 0 ? std::min(dx, list->cx) : list->cx, h = dy > 0 ? std::min(dy, list->cy) : list->cy;
  int sx0 = img.index * list->cx;
  POINT p = LpToDpPt(*dc, x, y);
  COLORREF background = bk == CLR_DEFAULT ? list->background : bk;
  uint32_t bkPixel = ToPixel(background), maskKey = ToPixel(img.maskColor);
  // Colour keying applies only when the image has no mask handle, so the two tests in the loop
  // never compete.
  bool transparentByColor = (list->flags & ILC_MASK) && img.maskColor != CLR_NONE && !img.mask;
  bool selected = style & (ILD_SELECTED | ILD_FOCUS);
  uint32_t blendWith = ToPixel(fg == CLR_DEFAULT || fg == CLR_NONE ? SysColor(COLOR_HIGHLIGHT) : fg);
  DrawPixels(*dc, p.x + dc->origin.x, p.y + dc->origin.y, w, h, [&](int i2, int j2, uint32_t& px) {
    int sx = sx0 + i2, sy = j2;
    if (sx >= bmp->width || sy >= bmp->height) return false;
    uint32_t src = bmp->row(sy)[sx] & 0xFFFFFF;
    bool see = true;  // the image shows here
    if (mask && sx < mask->width && sy < mask->height) see = (mask->row(sy)[sx] & 0xFFFFFF) != 0xFFFFFF;
    if (transparentByColor) see = src != maskKey;
    if (style & ILD_MASK) {
      px = see ? 0 : 0xFFFFFF;
      return true;
    }
    if (!see) {
      // Returning false leaves the DC's own pixel in place.
      if (background == CLR_NONE || (style & ILD_TRANSPARENT)) return false;
      px = bkPixel;
      return true;
    }
    px = selected ? Blend(src, blendWith) : src;
    return true;
  });
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
  return DrawImage(himl, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

PLATFORM_API BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk,
                                          COLORREF fg, UINT style) {
  return DrawImage(himl, i, hdc, x, y, dx, dy, bk, fg, style);
}
