// Image lists kept as state (the handles are checked against a table).
#include "control_internal.h"
#include "imagelist_internal.h"

#include <map>

// The width of a bitmap comes from GDI when it is linked in.
PLATFORM_API int WINAPI GetObjectW(HANDLE h, int size, LPVOID out) __attribute__((weak));

using namespace platform::win;

namespace {
std::map<HIMAGELIST, std::unique_ptr<ImageList>>& Lists() {
  static auto* m = new std::map<HIMAGELIST, std::unique_ptr<ImageList>>;
  return *m;
}
uintptr_t g_next = 0x3C0000;

// Width in pixels of a bitmap, or 0 when it cannot be read.
int BitmapWidth(HBITMAP bmp) {
  if (!bmp || !&::GetObjectW) return 0;
  struct BitmapHeader {  // the leading fields of BITMAP
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
  } bm{};
  if (!::GetObjectW(bmp, sizeof bm, &bm)) return 0;
  return bm.bmWidth;
}

int AddSlices(ImageList& l, HBITMAP image, HBITMAP mask, COLORREF maskColor) {
  int width = BitmapWidth(image);
  int n = (width > 0 && l.cx > 0) ? width / l.cx : 1;
  if (n <= 0) n = 1;
  int first = static_cast<int>(l.images.size());
  for (int i = 0; i < n; ++i) l.images.push_back(ImageListImage{image, mask, i, nullptr, maskColor});
  return first;
}
}  // namespace

namespace platform::win {
ImageList* ImageListOf(HIMAGELIST himl) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto it = Lists().find(himl);
  return it == Lists().end() ? nullptr : it->second.get();
}
size_t LiveImageListCount() {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return Lists().size();
}
}  // namespace platform::win

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || initial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto l = std::make_unique<ImageList>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = grow;
  l->images.reserve(static_cast<size_t>(std::min(initial, 4096)));
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto h = reinterpret_cast<HIMAGELIST>(g_next);
  g_next += 8;
  Lists()[h] = std::move(l);
  return h;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  return Lists().erase(himl) ? TRUE : FALSE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) {
  ImageList* l = ImageListOf(himl);
  if (!l || !image) return -1;
  return AddSlices(*l, image, mask, CLR_NONE);
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF maskColor) {
  ImageList* l = ImageListOf(himl);
  if (!l || !image) return -1;
  return AddSlices(*l, image, nullptr, maskColor);
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int index, HICON icon) {
  ImageList* l = ImageListOf(himl);
  if (!l || !icon || index < -1 || index >= static_cast<int>(l->images.size())) return -1;
  ImageListImage img{nullptr, nullptr, 0, icon, CLR_NONE};
  if (index == -1) {
    l->images.push_back(img);
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[static_cast<size_t>(index)] = img;
  return index;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int index) {
  ImageList* l = ImageListOf(himl);
  if (!l) return FALSE;
  if (index == -1) {
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
  ImageList* l = ImageListOf(himl);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT count) {
  ImageList* l = ImageListOf(himl);
  if (!l || count > 65536) return FALSE;
  l->images.resize(count);
  return TRUE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  ImageList* l = ImageListOf(himl);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF color) {
  ImageList* l = ImageListOf(himl);
  if (!l) return CLR_NONE;
  COLORREF old = l->background;
  l->background = color;
  return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl) {
  ImageList* l = ImageListOf(himl);
  return l ? l->background : CLR_NONE;
}
