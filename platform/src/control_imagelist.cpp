// Image lists kept as state (the handles are checked against a table).
#include <map>
#include <memory>

#include "control_internal.h"
#include "imagelist_internal.h"
#include "platform/gdi.h"

// The width of a bitmap, and the copies of added bitmaps, come from GDI when it is linked in.
PLATFORM_API int WINAPI GetObjectW(HANDLE h, int size, LPVOID out) __attribute__((weak));
PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC hdc) __attribute__((weak));
PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc) __attribute__((weak));
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj) __attribute__((weak));
PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ obj) __attribute__((weak));
PLATFORM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
    __attribute__((weak));
PLATFORM_API BOOL WINAPI BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop)
    __attribute__((weak));

using namespace platform::win;

namespace {
std::map<HIMAGELIST, std::unique_ptr<ImageList>>& Lists() {
  static auto* m = new std::map<HIMAGELIST, std::unique_ptr<ImageList>>;
  return *m;
}
uintptr_t g_next = 0x3C0000;

struct BitmapHeader {  // the leading fields of BITMAP
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// Width in pixels of a bitmap, or 0 when it cannot be read.
int BitmapWidth(HBITMAP bmp) {
  if (!bmp || !&::GetObjectW) return 0;
  BitmapHeader bm{};
  if (!::GetObjectW(bmp, sizeof bm, &bm)) return 0;
  return bm.bmWidth;
}

// A copy of a bitmap with its size and depth, or nullptr.
HBITMAP CopyBitmap(HBITMAP bmp) {
  if (!bmp || !&::CreateBitmap || !&::CreateCompatibleDC || !&::BitBlt || !&::GetObjectW) return nullptr;
  BitmapHeader bm{};
  if (!::GetObjectW(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  HBITMAP copy = ::CreateBitmap(bm.bmWidth, bm.bmHeight, 1, bm.bmBitsPixel, nullptr);
  if (!copy) return nullptr;
  HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = ::SelectObject(from, bmp), oldTo = ::SelectObject(to, copy);
  ::BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, 0x00CC0020u /* SRCCOPY */);
  ::SelectObject(from, oldFrom);
  ::SelectObject(to, oldTo);
  ::DeleteDC(from);
  ::DeleteDC(to);
  return copy;
}

// The two copies of one added image strip, deleted together.
struct StripCopies {
  HBITMAP image = nullptr, mask = nullptr;
  ~StripCopies() {
    if (!&::DeleteObject) return;
    if (image) ::DeleteObject(image);
    if (mask) ::DeleteObject(mask);
  }
};

// As the platform does, the list keeps copies: the caller may delete its bitmaps once they are added.
int AddSlices(ImageList& l, HBITMAP image, HBITMAP mask, COLORREF maskColor) {
  int width = BitmapWidth(image);
  int n = (width > 0 && l.cx > 0) ? width / l.cx : 1;
  if (n <= 0) n = 1;
  auto copies = std::make_shared<StripCopies>();
  copies->image = CopyBitmap(image);
  copies->mask = mask ? CopyBitmap(mask) : nullptr;
  // Without GDI the caller's handles are all there is.
  HBITMAP keptImage = copies->image ? copies->image : image;
  HBITMAP keptMask = copies->mask ? copies->mask : mask;
  int first = static_cast<int>(l.images.size());
  for (int i = 0; i < n; ++i) l.images.push_back(ImageListImage{keptImage, keptMask, i, nullptr, maskColor, copies});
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
  std::unique_ptr<ImageList> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    auto it = Lists().find(himl);
    if (it == Lists().end()) return FALSE;
    gone = std::move(it->second);
    Lists().erase(it);
  }
  return TRUE;  // the list's bitmap copies go with it, outside the table lock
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
  // The list keeps a copy of the icon, as it keeps copies of bitmaps: the caller may destroy its own.
  HICON own = CopyIcon(icon);
  if (!own) return -1;
  std::shared_ptr<void> copy(own, [](void* h) { DestroyIcon(static_cast<HICON>(h)); });
  ImageListImage img{nullptr, nullptr, 0, own, CLR_NONE, copy};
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
