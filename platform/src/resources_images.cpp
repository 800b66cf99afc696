// Bitmaps, icons and cursors from resources or files, built as objects of the graphics layer.
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "bitmap_dib.h"
#include "paths_internal.h"
#include "platform/gdi.h"
#include "resource_internal.h"

namespace platform {
namespace {

// Turns bitmap, icon and cursor bytes into graphics objects for LoadImageW, LoadIconW and
// LoadBitmapW. LoadImageW picks the source: a file, a drawn system icon or a resource. Icon and
// cursor directories are read into Candidate lists, PickEntry chooses one, and IconFromImage
// builds colour and mask bitmaps from its packed DIB. MeasureDib must accept a DIB before its
// pixels are touched, because the later steps copy by the sizes it reports. Handles requested with
// LR_SHARED are kept in one map guarded by SharedLock.
DWORD Rd32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD Rd16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Size of a packed DIB's header + colour table, and of its bits, checked against the bytes there are.
// rowsDivisor 2: an icon image (colour rows then the AND mask, height counted twice).
bool MeasureDib(std::span<const BYTE> dib, int rowsDivisor, size_t* headerAndColors, size_t* colorBits,
                size_t* maskBits) {
  // The fixed fields read below reach up to offset 36, so a 40-byte header must be present first.
  if (dib.size() < 40) return false;
  DWORD hsize = Rd32(dib.data());
  LONG w = static_cast<LONG>(Rd32(dib.data() + 4));
  LONG h = static_cast<LONG>(Rd32(dib.data() + 8));
  WORD bpp = Rd16(dib.data() + 14);
  DWORD comp = Rd32(dib.data() + 16);
  DWORD used = Rd32(dib.data() + 32);
  // The limits keep the size arithmetic small and the negation of h from overflowing. A negative
  // height is legal and means the rows are stored top down.
  if (hsize < 40 || hsize > dib.size() || w <= 0 || w > 8192 || h == 0 || h > 16384 || h < -16384) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (comp != BI_RGB && comp != BI_BITFIELDS) return false;
  // A zero count means the full palette at 8 bits or fewer: bpp 4 gives 16 entries, bpp 24 gives
  // none. An explicit count is taken as given, up to 256.
  size_t colors = used ? used : (bpp <= 8 ? (1u << bpp) : 0);
  if (colors > 256) return false;
  // An icon image of height 64 has 32 rows in each half. Rows are padded to 4 bytes: 5 pixels at
  // 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16 bytes.
  size_t rows = static_cast<size_t>(h < 0 ? -h : h) / rowsDivisor;
  *headerAndColors = hsize + colors * 4 + (comp == BI_BITFIELDS && hsize == 40 ? 12 : 0);
  *colorBits = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4 * rows;
  *maskBits = rowsDivisor == 2 ? ((static_cast<size_t>(w) + 31) / 32) * 4 * rows : 0;
  // The outputs are already written when this last check fails, so callers may use them only on
  // true.
  return *headerAndColors + *colorBits + *maskBits <= dib.size();
}

// A DIB section holding a copy of a packed DIB (with the height given, for icon halves).
HBITMAP DibSection(const BYTE* header, size_t headerAndColors, LONG height, const BYTE* bits, size_t bitsSize) {
  // A private copy is needed because the height and image size are patched and the source bytes
  // are const.
  std::vector<BYTE> info(header, header + headerAndColors);
  std::memcpy(info.data() + 8, &height, 4);
  DWORD zero = 0;
  std::memcpy(info.data() + 20, &zero, 4);  // biSizeImage: let the graphics layer compute it
  void* dst = nullptr;
  HBITMAP bmp =
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &dst, nullptr, 0);
  if (!bmp || !dst) return bmp;
  // bitsSize must be the size MeasureDib gave for the same width, depth and row count, as it alone
  // sets the length of this copy.
  std::memcpy(dst, bits, bitsSize);
  return bmp;
}

// A bitmap from a packed DIB: a DIB section when the caller asks for one, else a device bitmap (as the platform
// loads pictures), whose pixels are converted once rather than at every blit.
HBITMAP BitmapFromDib(std::span<const BYTE> dib, bool section, bool resource) {
  size_t head = 0, bits = 0, mask = 0;
  if (!MeasureDib(dib, 1, &head, &bits, &mask)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The section path keeps the sign of the height, so top-down images stay top down. The device
  // path gets the header and bits without trailing bytes.
  if (section) return DibSection(dib.data(), head, static_cast<LONG>(Rd32(dib.data() + 8)), dib.data() + head, bits);
  return gdi::DeviceBitmapFromPackedDib(dib.first(head + bits), head, resource);
}

// An icon or cursor from one RT_ICON / RT_CURSOR image: colour half and AND mask.
HICON IconFromImage(std::span<const BYTE> image, bool icon, WORD hotX, WORD hotY) {
  size_t head = 0, bits = 0, mask = 0;
  if (!MeasureDib(image, 2, &head, &bits, &mask)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  LONG h2 = static_cast<LONG>(Rd32(image.data() + 8));
  // The stored height counts both halves, so 64 becomes 32 for each of the two bitmaps.
  LONG h = h2 / 2;
  HBITMAP color = DibSection(image.data(), head, h, image.data() + head, bits);
  // The mask as a 1-bit DIB with a black/white table.
  BYTE mhead[40 + 8] = {};
  // Copying the colour header carries the width over; depth, compression and colour counts are
  // then overwritten to describe a 1-bit image.
  std::memcpy(mhead, image.data(), 40);
  WORD one = 1;
  std::memcpy(mhead + 14, &one, 2);
  DWORD zero = 0, two = 2;
  std::memcpy(mhead + 16, &zero, 4);
  std::memcpy(mhead + 32, &two, 4);
  std::memcpy(mhead + 36, &zero, 4);
  // Entry 0 stays black and entry 1 becomes white, so a set mask bit reads as white, which lets
  // the screen show through.
  mhead[40 + 4] = mhead[40 + 5] = mhead[40 + 6] = 0xFF;
  HBITMAP maskBmp = DibSection(mhead, sizeof mhead, h, image.data() + head + bits, mask);
  HICON result = nullptr;
  if (color && maskBmp) {
    ICONINFO ii{};
    ii.fIcon = icon ? TRUE : FALSE;
    // An icon's hotspot is its centre, such as (16, 16) for 32 x 32; hotX and hotY matter only for
    // cursors.
    ii.xHotspot = icon ? static_cast<DWORD>(Rd32(image.data() + 4) / 2) : hotX;
    ii.yHotspot = icon ? static_cast<DWORD>(h / 2) : hotY;
    ii.hbmMask = maskBmp;
    ii.hbmColor = color;
    result = CreateIconIndirect(&ii);
  }
  // CreateIconIndirect copies both bitmaps, so they are released here whether it succeeded or not,
  // and also when only one of them was made.
  if (color) DeleteObject(color);
  if (maskBmp) DeleteObject(maskBmp);
  return result;
}

struct Candidate {
  int width, height, bits;
  WORD id;  // resource id, or index into the file's images
};

// The entry closest to the wanted size (exact size first, then the most colours).
int PickEntry(const std::vector<Candidate>& c, int cx, int cy) {
  int best = -1;
  long best_score = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    long score = std::labs(c[i].width - cx) + std::labs(c[i].height - cy);
    // One pixel of size difference costs 64, more than a depth of up to 32 can win back. For a
    // wanted 32 x 32, an entry of that size scores -32 at 32 bits and -8 at 8 bits, while 48 x 48
    // at 32 bits scores 2016.
    score = score * 64 - c[i].bits;
    // The strict comparison keeps the earlier entry on a tie. An empty list would give -1, so
    // callers reject a zero count beforehand.
    if (best < 0 || score < best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  return best;
}

// Needs two lookups: the group resource lists the available sizes, and the id in the chosen entry
// names the separate resource holding the image.
HICON IconFromResource(HINSTANCE hInst, LPCWSTR name, bool icon, int cx, int cy, UINT flags) {
  auto group = FindResourceBytes(hInst, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR, name);
  if (!group.data()) return nullptr;
  if (group.size() < 6 || Rd16(group.data() + 2) != (icon ? 1 : 2)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  WORD count = Rd16(group.data() + 4);
  // Each group entry takes 14 bytes, so 3 entries need 6 + 42 = 48. The loop below relies on this
  // and checks nothing further.
  if (count == 0 || group.size() < 6 + count * 14u) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<Candidate> cands;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = group.data() + 6 + i * 14;
    Candidate c{};
    if (icon) {
      // A dimension is stored in one byte, where 0 stands for 256.
      c.width = e[0] ? e[0] : 256;
      c.height = e[1] ? e[1] : 256;
    } else {
      c.width = Rd16(e);
      // Cursor entries hold 16-bit sizes, and their height counts the colour rows and the mask
      // together.
      c.height = Rd16(e + 2) / 2;
    }
    c.bits = Rd16(e + 6);
    c.id = Rd16(e + 12);
    cands.push_back(c);
  }
  if (cx == 0 && cy == 0) {
    if (flags & LR_DEFAULTSIZE)
      cx = cy = 32;
    else
      cx = cands[0].width, cy = cands[0].height;
  }
  // A single given dimension serves for both, so cx 48 with cy 0 looks for 48 x 48.
  if (cx == 0) cx = cy;
  if (cy == 0) cy = cx;
  const Candidate& pick = cands[static_cast<size_t>(PickEntry(cands, cx, cy))];
  auto image = FindResourceBytes(hInst, icon ? RT_ICON : RT_CURSOR, MAKEINTRESOURCEW(pick.id));
  if (!image.data()) return nullptr;
  if (icon) return IconFromImage(image, true, 0, 0);
  // A cursor resource starts with two 16-bit hotspot coordinates; its DIB follows at offset 4.
  if (image.size() < 4) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return IconFromImage(image.subspan(4), false, Rd16(image.data()), Rd16(image.data() + 2));
}

bool ReadWholeFile(LPCWSTR name, std::vector<BYTE>* out) {
  // The file layer's one mapping of Windows-style paths (files.h).
  std::optional<std::string> path = fsmap::MapPath(name);
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

HANDLE FromFile(LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  // An ordinal is not a readable string pointer, so it is refused before the path is mapped.
  if (IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<BYTE> file;
  if (!ReadWholeFile(name, &file)) return nullptr;
  if (type == IMAGE_BITMAP) {
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    // Dropping the 14-byte file header leaves a packed DIB, the form in which a bitmap resource is
    // stored.
    return BitmapFromDib(std::span<const BYTE>(file).subspan(14), (flags & LR_CREATEDIBSECTION) != 0, false);
  }
  bool icon = type == IMAGE_ICON;
  if (file.size() < 6 || Rd16(file.data() + 2) != (icon ? 1 : 2)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  WORD count = Rd16(file.data() + 4);
  // File entries take 16 bytes rather than 14 because they end in a 4-byte offset where a resource
  // entry has a 2-byte id.
  if (count == 0 || file.size() < 6 + count * 16u) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<Candidate> cands;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = file.data() + 6 + i * 16;
    // In a cursor file the word at offset 6 is the vertical hotspot, so depth is set to 0 and size
    // alone decides. The id is the entry's index, used below to find it again.
    cands.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, icon ? Rd16(e + 6) : 0, i});
  }
  if (cx == 0 && cy == 0) {
    if (flags & LR_DEFAULTSIZE)
      cx = cy = 32;
    else
      cx = cands[0].width, cy = cands[0].height;
  }
  const Candidate& pick = cands[static_cast<size_t>(PickEntry(cands, cx, cy))];
  const BYTE* e = file.data() + 6 + pick.id * 16;
  DWORD size = Rd32(e + 8), at = Rd32(e + 12);
  // Testing the offset first keeps the subtraction from wrapping. In a 1000-byte file, offset 900
  // with size 200 is refused because only 100 bytes remain.
  if (at > file.size() || size > file.size() - at) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return IconFromImage(std::span<const BYTE>(file).subspan(at, size), icon, Rd16(e + 4), Rd16(e + 6));
}

// Shared images (LR_SHARED, LoadIconW) live for the process: the same request gives the same handle.
using SharedKey = std::tuple<HINSTANCE, std::u16string, WORD, UINT, int, int>;
std::mutex& SharedLock() {
  static std::mutex m;
  return m;
}
std::map<SharedKey, HANDLE>& Shared() {
  // The map is never deleted, so no destructor runs on it at exit. Callers hold SharedLock while
  // they use it or an iterator into it.
  static auto* m = new std::map<SharedKey, HANDLE>();
  return *m;
}

SharedKey KeyOf(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy) {
  WORD id = 0;
  if (ResourceOrdinal(name, &id)) return {hInst, u"", id, type, cx, cy};
  std::u16string n;
  // Only a to z are folded, so "Logo" and "LOGO" give the same key while other characters must
  // match exactly.
  for (const WCHAR* p = name; *p; ++p) n += (*p >= u'a' && *p <= u'z') ? static_cast<char16_t>(*p - 32) : *p;
  return {hInst, n, 0, type, cx, cy};
}

// The system icons: 32 x 32 images of a plain shape in the icon's colour, made once.
HICON SystemIcon(WORD id) {
  COLORREF fill;
  switch (id) {
    case 32513:
      fill = RGB(0xD0, 0x20, 0x20);
      break;  // error
    case 32514:
      fill = RGB(0x20, 0x60, 0xD0);
      break;  // question
    case 32515:
      fill = RGB(0xF0, 0xC0, 0x00);
      break;  // warning
    case 32516:
      fill = RGB(0x20, 0x60, 0xD0);
      break;  // information
    case 32512:
    case 32517:
    case 32518:
      fill = RGB(0x60, 0x60, 0x60);
      break;
    default:
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
  }
  // Zero filling supplies the remaining header fields (BI_RGB, no colour table) and the clear
  // pixels outside the shape. The sizes are 40 for the header, 4096 for colour and 128 for the
  // mask.
  std::vector<BYTE> img(40 + 32 * 32 * 4 + 4 * 32, 0);
  LONG w = 32, h2 = 64;
  DWORD hs = 40;
  WORD planes = 1, bpp = 32;
  std::memcpy(img.data(), &hs, 4);
  std::memcpy(img.data() + 4, &w, 4);
  std::memcpy(img.data() + 8, &h2, 4);
  std::memcpy(img.data() + 12, &planes, 2);
  std::memcpy(img.data() + 14, &bpp, 2);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int dx = x - 16, dy = y - 16;
      // A disc around (16, 16): at x = 16, row 2 is inside (196 < 225) and row 1 is outside (225).
      bool in = dx * dx + dy * dy < 15 * 15;
      BYTE* p = img.data() + 40 + (y * 32 + x) * 4;
      if (in) {
        p[0] = GetBValue(fill);
        p[1] = GetGValue(fill);
        p[2] = GetRValue(fill);
        p[3] = 0xFF;
      } else {
        BYTE* m = img.data() + 40 + 32 * 32 * 4 + y * 4;
        // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1 of the row.
        m[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  return IconFromImage(img, true, 0, 0);
}

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (!name || (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool shared = (fuLoad & LR_SHARED) && !(fuLoad & LR_LOADFROMFILE);
  SharedKey key;
  if (shared) {
    key = KeyOf(hInst, name, type, cx, cy);
    // The lock covers the lookup but not the load, so two threads may build the same image; the
    // emplace below settles which handle stays.
    std::lock_guard<std::mutex> g(SharedLock());
    auto it = Shared().find(key);
    if (it != Shared().end()) return it->second;
  }
  HANDLE h = nullptr;
  if (fuLoad & LR_LOADFROMFILE) {
    h = FromFile(name, type, cx, cy, fuLoad);
  } else if (!hInst && IS_INTRESOURCE(name) && type == IMAGE_ICON && reinterpret_cast<ULONG_PTR>(name) >= 32512 &&
             reinterpret_cast<ULONG_PTR>(name) <= 32518) {
    h = SystemIcon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  } else if (type == IMAGE_BITMAP) {
    auto dib = FindResourceBytes(hInst, RT_BITMAP, name);
    if (dib.data()) h = BitmapFromDib(dib, (fuLoad & LR_CREATEDIBSECTION) != 0, true);
  } else {
    h = IconFromResource(hInst, name, type == IMAGE_ICON, cx, cy, fuLoad);
  }
  // Failures are not stored, so a later request tries again.
  if (h && shared) {
    std::lock_guard<std::mutex> g(SharedLock());
    auto [it, inserted] = Shared().emplace(key, h);
    if (!inserted) {
      // Another thread made it first: keep theirs.
      if (type == IMAGE_BITMAP)
        DeleteObject(h);
      else
        DestroyIcon(static_cast<HICON>(h));
      h = it->second;
    }
  }
  return h;
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  // The handle is shared, so callers must not destroy it.
  return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  // Without LR_SHARED each call makes a new bitmap, which the caller must release with
  // DeleteObject.
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}
