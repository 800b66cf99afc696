// Bitmaps: device-dependent bitmaps, DIB sections and the conversions between the DIB formats
// callers hand in (1, 4, 8, 16, 24, 32 bits, top-down or bottom-up) and our 32-bit pixels.
#include "bitmap_dib.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace platform::gdi {

namespace {

// Position of the lowest set bit: 0xF800 gives 11. The zero test has to come first, because the
// loop ends only on a set bit.
int ShiftOf(DWORD mask) {
  if (!mask) return 0;
  int s = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int BitsOf(DWORD mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += mask & 1;
  return n;
}

// Widens one masked channel to 8 bits. Narrow channels repeat their top bits in the gap, so that
// full stays full: with 5 bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. Channels
// wider than 8 bits lose their low bits.
uint32_t Expand(DWORD v, DWORD mask) {
  if (!mask) return 0;
  int bits = BitsOf(mask);
  uint32_t x = (v & mask) >> ShiftOf(mask);
  if (bits >= 8) return x >> (bits - 8);
  return (x << (8 - bits)) | (bits ? (x >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0)) : 0);
}

// The way back from Expand, by truncation: 0xFF under mask 0x07E0 is 0xFF >> 2 = 0x3F, shifted up
// by 5 to 0x07E0. A 5-bit 16 that Expand made 132 returns as 132 >> 3 = 16.
DWORD Compress(uint32_t c8, DWORD mask) {
  if (!mask) return 0;
  int bits = BitsOf(mask);
  uint32_t x = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  return (x << ShiftOf(mask)) & mask;
}

}  // namespace

// Turns a caller's header into size, orientation, depth, colour table and masks. The pixel bits
// are not looked at. On false, callers read `unsupported` to tell a compression that is not
// handled from a bad header. Colours are appended in two of the branches, so start from a fresh
// object.
bool DibFormat::Parse(const BITMAPINFO* bmi, UINT usage, const Palette* pal) {
  if (!bmi) return false;
  const auto& h = bmi->bmiHeader;
  // The core header has 16-bit sizes, is bottom-up here without exception, and is followed by
  // 3-byte colour entries instead of 4-byte RGBQUADs.
  if (h.biSize == sizeof(BITMAPCOREHEADER)) {
    auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
    width = core->bcWidth;
    height = core->bcHeight;
    topDown = false;
    bpp = core->bcBitCount;
    compression = BI_RGB;
    int n = bpp <= 8 ? 1 << bpp : 0;
    auto* tri = reinterpret_cast<const BYTE*>(bmi) + sizeof(BITMAPCOREHEADER);
    for (int i = 0; i < n; ++i) colors.push_back(RGBQUAD{tri[i * 3], tri[i * 3 + 1], tri[i * 3 + 2], 0});
  } else {
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return false;
    width = h.biWidth;
    topDown = h.biHeight < 0;
    height = topDown ? -h.biHeight : h.biHeight;
    bpp = h.biBitCount;
    compression = h.biCompression;
    const BYTE* after = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    if (compression == BI_BITFIELDS) {
      // The three masks follow a plain header; larger headers carry them inside.
      const DWORD* m = h.biSize >= 52 ? reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(bmi) + 40)
                                      : reinterpret_cast<const DWORD*>(after);
      masks[0] = m[0];
      masks[1] = m[1];
      masks[2] = m[2];
      // The colour table starts behind the three 4-byte masks.
      if (h.biSize < 52) after += 12;
    } else if (compression != BI_RGB) {
      unsupported = true;  // run-length encodings are not drawn here
      return false;
    }
    if (bpp <= 8) {
      // A biClrUsed of 0 stands for the full table, and a larger count is cut to what the depth
      // can index: 300 at 8 bits becomes 256.
      int n = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 1u << bpp)) : 1 << bpp;
      // Here the table holds 16-bit indices into the logical palette. An index past its end, or a
      // missing palette, yields black instead of failing.
      if (usage == DIB_PAL_COLORS) {
        auto* idx = reinterpret_cast<const WORD*>(after);
        for (int i = 0; i < n; ++i) {
          PALETTEENTRY e{0, 0, 0, 0};
          if (pal && idx[i] < pal->entries.size()) e = pal->entries[idx[i]];
          colors.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
        }
      } else {
        auto* q = reinterpret_cast<const RGBQUAD*>(after);
        colors.assign(q, q + n);
      }
    }
  }
  // Without explicit masks 16-bit pixels are 5-5-5, with the top bit unused. Device-dependent
  // 16-bit bitmaps use 5-6-5 instead, see CreateBitmap.
  if (compression != BI_BITFIELDS) {
    if (bpp == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else if (bpp == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
    }
  }
  if (width <= 0 || height <= 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  return true;
}

// Unpacks one stored row into `width` pixels of the form 0x00RRGGBB. `row` must already be the
// right scan line (see Row), and `out` must have room for `width` values.
void DibFormat::ReadRow(const BYTE* row, uint32_t* out) const {
  // One loop per depth: the depth is the same for every pixel of a row, and pictures are read whole for every
  // blit from a DIB section, so the per-pixel work stays a table look-up or a few shifts.
  const auto entry = [this](int idx) -> uint32_t {
    // Colour tables may be shorter than the depth allows; indices beyond the end read as black.
    if (idx >= static_cast<int>(colors.size())) return 0;
    const RGBQUAD q = colors[static_cast<size_t>(idx)];
    return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
  };
  switch (bpp) {
    case 1: {
      const uint32_t c[2] = {entry(0), entry(1)};
      // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 7 - 2 =
      // 5.
      for (int x = 0; x < width; ++x) out[x] = c[(row[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    }
    case 4: {
      uint32_t c[16];
      for (int i = 0; i < 16; ++i) c[i] = entry(i);
      // Even x takes the high nibble, odd x the low one.
      for (int x = 0; x < width; ++x) out[x] = c[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      break;
    }
    case 8: {
      // Filling the 256-entry table costs more than the at most 32 direct look-ups a narrow row
      // needs.
      if (width <= 32) {
        for (int x = 0; x < width; ++x) out[x] = entry(row[x]);
        break;
      }
      uint32_t c[256];
      for (int i = 0; i < 256; ++i) c[i] = entry(i);
      for (int x = 0; x < width; ++x) out[x] = c[row[x]];
      break;
    }
    case 16:
      for (int x = 0; x < width; ++x) {
        const DWORD v = row[x * 2] | (row[x * 2 + 1] << 8);
        out[x] = (Expand(v, masks[0]) << 16) | (Expand(v, masks[1]) << 8) | Expand(v, masks[2]);
      }
      break;
    case 24:
      // Stored order is blue, green, red.
      for (int x = 0; x < width; ++x)
        out[x] = (static_cast<uint32_t>(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
      break;
    case 32:
      // With these masks the stored value already has the output's layout, so dropping the top
      // byte is enough and the per-channel Expand calls are saved.
      if (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
        for (int x = 0; x < width; ++x) {
          DWORD v;
          std::memcpy(&v, row + x * 4, 4);
          out[x] = v & 0xFFFFFF;
        }
        break;
      }
      for (int x = 0; x < width; ++x) {
        DWORD v;
        std::memcpy(&v, row + x * 4, 4);
        out[x] = (Expand(v, masks[0]) << 16) | (Expand(v, masks[1]) << 8) | Expand(v, masks[2]);
      }
      break;
  }
}

// Index of the table colour with the smallest squared RGB distance. The first of several equal
// entries wins, and an empty table gives 0. bestD = -1 means that nothing has been compared yet.
int DibFormat::Nearest(uint32_t p) const {
  int best = 0;
  long bestD = -1;
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  for (size_t i = 0; i < colors.size(); ++i) {
    long dr = r - colors[i].rgbRed, dg = g - colors[i].rgbGreen, db = b - colors[i].rgbBlue;
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

// The reverse of ReadRow: packs `width` pixels into one stored row. Depths up to 8 bits search the
// colour table for each pixel, so they cost far more than the others.
void DibFormat::WriteRow(const uint32_t* in, BYTE* row) const {
  // Pixels below 8 bits are ORed into shared bytes, so old contents would mix with the new ones.
  // The clear covers the whole stride, padding included; from 8 bits up the padding is left as it
  // was.
  if (bpp < 8) std::memset(row, 0, static_cast<size_t>(Stride()));
  for (int x = 0; x < width; ++x) {
    uint32_t p = in[x] & 0xFFFFFF;
    switch (bpp) {
      case 1:
        row[x >> 3] |= static_cast<BYTE>(Nearest(p) << (7 - (x & 7)));
        break;
      case 4:
        row[x >> 1] |= static_cast<BYTE>(Nearest(p) << ((x & 1) ? 0 : 4));
        break;
      case 8:
        row[x] = static_cast<BYTE>(Nearest(p));
        break;
      case 16: {
        DWORD v =
            Compress((p >> 16) & 0xFF, masks[0]) | Compress((p >> 8) & 0xFF, masks[1]) | Compress(p & 0xFF, masks[2]);
        row[x * 2] = static_cast<BYTE>(v);
        row[x * 2 + 1] = static_cast<BYTE>(v >> 8);
        break;
      }
      case 24:
        row[x * 3] = static_cast<BYTE>(p);
        row[x * 3 + 1] = static_cast<BYTE>(p >> 8);
        row[x * 3 + 2] = static_cast<BYTE>(p >> 16);
        break;
      case 32: {
        DWORD v =
            Compress((p >> 16) & 0xFF, masks[0]) | Compress((p >> 8) & 0xFF, masks[1]) | Compress(p & 0xFF, masks[2]);
        std::memcpy(row + x * 4, &v, 4);
        break;
      }
    }
  }
}

// `y` counts from the top of the picture whatever the storage order. In a bottom-up DIB of height
// 10, y = 0 is stored row 9.
const BYTE* DibFormat::Row(const BYTE* bits, int y) const {
  int stored = topDown ? y : height - 1 - y;
  return bits + static_cast<size_t>(stored) * Stride();
}

namespace {
// The layout of a DIB section's own bits, for copying rows between them and the drawing surface.
DibFormat SectionFormat(const Bitmap& b) {
  DibFormat f;
  f.width = b.width;
  f.height = b.height;
  f.topDown = b.bih.biHeight < 0;
  f.bpp = b.bpp;
  f.colors = b.colors;
  std::memcpy(f.masks, b.masks, sizeof b.masks);
  return f;
}
}  // namespace

// Refreshes the drawing surface from the section's own memory. The program can write to that
// memory through its pointer without any call, so this has to run before the surface's pixels are
// read or drawn over. Bitmaps that are not DIB sections are left alone. Cairo must be told through
// mark_dirty that the pixels changed behind its back.
void Bitmap::Pull() {
  if (!dib || !bits) return;
  const DibFormat f = SectionFormat(*this);
  cairo_surface_flush(Surface());
  for (int y = 0; y < height; ++y) f.ReadRow(f.Row(bits, y), row(y));
  cairo_surface_mark_dirty(Surface());
}

// The opposite direction: makes what was drawn on the surface visible in the section's memory. It
// rewrites every row, so direct writes made since the last Pull are overwritten.
void Bitmap::Push() {
  if (!dib || !bits) return;
  const DibFormat f = SectionFormat(*this);
  cairo_surface_flush(Surface());
  // Row serves readers and writers and takes const bits; the memory itself is the bitmap's own
  // writable buffer.
  for (int y = 0; y < height; ++y) f.WriteRow(row(y), const_cast<BYTE*>(f.Row(bits, y)));
}

}  // namespace platform::gdi

using namespace platform::gdi;

// Builds a device-dependent bitmap, filled from `bits` when given. A zero width or height yields
// the stock bitmap instead of an error.
PLATFORM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || bitsPerPixel > 32 || (width > 0x7FFF && height > 0x7FFF)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (width == 0 || height == 0) return static_cast<HBITMAP>(StockBitmapHandle());
  // Depths are rounded up to the next supported one: 0 becomes 1, 5 becomes 8.
  int bpp = bitsPerPixel <= 1    ? 1
            : bitsPerPixel <= 4  ? 4
            : bitsPerPixel <= 8  ? 8
            : bitsPerPixel <= 16 ? 16
            : bitsPerPixel <= 24 ? 24
                                 : 32;
  auto bm = MakeBitmap(width, height, bpp);
  if (!bm) return nullptr;
  if (bits) {
    // Device-dependent rows are word aligned, top-down; mono bits: 1 white, 0 black.
    DibFormat f;
    f.width = width;
    f.height = height;
    f.topDown = true;
    f.bpp = bpp;
    // Rows end on 2-byte boundaries here, not on the 4-byte ones of a DIB: 17 mono pixels take (17
    // + 15) / 16 * 2 = 4 bytes, 16 take 2.
    f.stride = ((width * bpp + 15) / 16) * 2;
    if (bpp == 1) f.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    if (bpp == 4 || bpp == 8) {
      // The default palette's colours, as the platform uses for such bitmaps.
      PALETTEENTRY e[20];
      UINT n = GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, e);
      // The table has at most 20 colours, so 8-bit pixels of 20 and above come out black in
      // ReadRow.
      for (UINT i = 0; i < n; ++i) f.colors.push_back(RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0});
    }
    if (bpp == 16) {
      f.masks[0] = 0xF800;
      f.masks[1] = 0x07E0;
      f.masks[2] = 0x001F;
    }
    if (bpp == 32) {
      f.masks[0] = 0xFF0000;
      f.masks[1] = 0xFF00;
      f.masks[2] = 0xFF;
    }
    // Direct access to a cairo surface needs the flush before and mark_dirty after the writes.
    cairo_surface_flush(bm->Surface());
    for (int y = 0; y < height; ++y) f.ReadRow(f.Row(static_cast<const BYTE*>(bits), y), bm->row(y));
    cairo_surface_mark_dirty(bm->Surface());
  }
  // The bitmap has no handle until Register, so no other thread can reach it and the filling above
  // needs no lock.
  std::lock_guard g(Lock());
  return static_cast<HBITMAP>(Register(bm));
}

PLATFORM_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
  std::shared_ptr<Dc> dc;
  {
    // The lock covers just the look-up; the shared_ptr keeps the DC alive after it is released.
    std::lock_guard g(Lock());
    dc = LookupDc(hdc);
    if (!dc) return nullptr;
  }
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty size gives a 1x1 monochrome bitmap, so callers still get a handle they can select and
  // delete.
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  // A memory DC is as deep as its bitmap: a fresh one holds the 1x1 monochrome stock bitmap.
  int bpp = 32;
  if (dc->memory && dc->target && dc->target->mono) bpp = 1;
  auto bm = MakeBitmap(width, height, bpp);
  if (!bm) return nullptr;
  std::lock_guard g(Lock());
  return static_cast<HBITMAP>(Register(bm));
}

// Creates a bitmap with two copies of its pixels: memory in the caller's format, handed out
// through bitsOut, and the 32-bit drawing surface. Pull and Push keep the two in step.
PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bitsOut, HANDLE section,
                                             DWORD) {
  // Cleared first, so that every failure below leaves a null pointer behind.
  if (bitsOut) *bitsOut = nullptr;
  if (section) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  std::lock_guard g(Lock());
  std::shared_ptr<Palette> pal;
  // The DC matters only for palette indices; with DIB_RGB_COLORS hdc is not examined and may be
  // null.
  if (usage == DIB_PAL_COLORS) {
    auto dc = LookupDc(hdc);
    if (!dc) return nullptr;
    pal = LookupAs<Palette>(dc->st.palette, Kind::Palette);
  }
  DibFormat f;
  if (!f.Parse(bmi, usage, pal.get())) {
    SetLastError(f.unsupported ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t size = static_cast<size_t>(f.Stride()) * f.height;
  // Sections are limited to 1 GiB of pixel memory.
  if (size == 0 || size > (size_t{1} << 30)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bm = MakeBitmap(f.width, f.height, f.bpp);
  if (!bm) return nullptr;
  bm->mono = false;  // a 1-bit DIB keeps its colour table
  // Only black at index 0 and white at index 1 counts as monochrome. The same two colours in
  // reverse order stay a colour bitmap.
  if (f.bpp == 1 && f.colors.size() == 2 && f.colors[0].rgbRed == 0 && f.colors[0].rgbGreen == 0 &&
      f.colors[0].rgbBlue == 0 && f.colors[1].rgbRed == 255 && f.colors[1].rgbGreen == 255 &&
      f.colors[1].rgbBlue == 255)
    bm->mono = true;
  bm->dib = true;
  bm->bih = bmi->bmiHeader;
  if (bm->bih.biSize != sizeof(BITMAPINFOHEADER)) {
    bm->bih.biSize = sizeof(BITMAPINFOHEADER);
    bm->bih.biWidth = f.width;
    // The sign has to survive: SectionFormat reads the row order back from biHeight.
    bm->bih.biHeight = f.topDown ? -f.height : f.height;
    bm->bih.biPlanes = 1;
    bm->bih.biBitCount = static_cast<WORD>(f.bpp);
  }
  bm->bih.biSizeImage = static_cast<DWORD>(size);
  bm->colors = f.colors;
  std::memcpy(bm->masks, f.masks, sizeof bm->masks);
  bm->bits = new BYTE[size]();
  bm->bitsSize = size;
  bm->dibStride = f.Stride();
  // The memory starts zeroed, and this gives the surface the matching look. In an indexed DIB
  // whose entry 0 is white, the surface starts white rather than black.
  bm->Pull();
  if (bitsOut) *bitsOut = bm->bits;
  return static_cast<HBITMAP>(Register(bm));
}

// `header` decides the size of the new bitmap, while `bmi` describes the format of `bits`. The
// result is an ordinary bitmap, not a DIB section.
PLATFORM_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                           const BITMAPINFO* bmi, UINT usage) {
  if (!header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG w, h;
  if (header->biSize == sizeof(BITMAPCOREHEADER)) {
    auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(header);
    w = core->bcWidth;
    h = core->bcHeight;
  } else {
    w = header->biWidth;
    h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  }
  HBITMAP bmp;
  // Compatible with the DC (colour), or monochrome without one, as on the platform.
  if (hdc) {
    bmp = CreateCompatibleBitmap(hdc, w, h);
  } else {
    bmp = CreateBitmap(w, h, 1, 1, nullptr);
  }
  if (!bmp) return nullptr;
  if ((init & CBM_INIT) && bits && bmi) {
    // A zero line count means failure; the new bitmap has no other owner yet, so it is deleted
    // here.
    if (!SetDIBits(hdc, bmp, 0, static_cast<UINT>(h), bits, bmi, usage)) {
      DeleteObject(bmp);
      return nullptr;
    }
  }
  return bmp;
}

// Converts scan lines of a DIB into the bitmap and returns how many were processed. It works on
// the surface between a Pull and a Push, so the target may be a DIB section too.
PLATFORM_API int WINAPI SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                                  const BITMAPINFO* bmi, UINT usage) {
  std::lock_guard g(Lock());
  auto bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm || !bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Palette> pal;
  if (usage == DIB_PAL_COLORS) {
    auto dc = LookupDc(hdc);
    // An invalid DC is tolerated: the palette stays null and the indices turn black in Parse.
    if (dc) pal = LookupAs<Palette>(dc->st.palette, Kind::Palette);
  }
  DibFormat f;
  if (!f.Parse(bmi, usage, pal.get())) {
    SetLastError(f.unsupported ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The Push at the end rewrites the whole section from the surface. Without this Pull, pixels the
  // program wrote directly outside the given lines would be lost.
  bm->Pull();
  cairo_surface_flush(bm->Surface());
  std::vector<uint32_t> row(static_cast<size_t>(f.width));
  int done = 0;
  // Scan lines count from the bottom of the DIB.
  for (UINT i = 0; i < lines; ++i) {
    // With f.height = 100 and start = 10, the first pass has fromBottom = 10 and y = 89. It reads
    // buffer row 0 if the DIB is bottom-up, row 89 if it is top-down.
    int fromBottom = static_cast<int>(start + i);
    if (fromBottom >= f.height) break;
    int y = f.height - 1 - fromBottom;  // top-down index in the DIB
    // Bottom-up buffers hold the lines from `start` upwards; top-down buffers the whole image.
    const BYTE* src =
        static_cast<const BYTE*>(bits) + static_cast<size_t>(f.topDown ? y : static_cast<int>(i)) * f.Stride();
    f.ReadRow(src, row.data());
    // Both pictures are aligned at the top left. Lines below the bitmap's last row are skipped but
    // still count in the result.
    if (y < bm->height) {
      uint32_t* dst = bm->row(y);
      for (int x = 0; x < std::min(f.width, bm->width); ++x) dst[x] = bm->mono ? MonoPixel(row[x]) : row[x];
    }
    ++done;
  }
  cairo_surface_mark_dirty(bm->Surface());
  bm->Push();
  return done;
}

// Serves three requests: biBitCount 0 fills in the header alone; null `bits` also delivers the
// colour table or masks and the image size; otherwise pixels are converted and the number of lines
// is returned.
PLATFORM_API int WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi,
                                  UINT usage) {
  std::lock_guard g(Lock());
  auto bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm || !bmi || !LookupDc(hdc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // This test has to come before the depth checks below, which would refuse 0.
  if (h.biBitCount == 0) {
    // Asked for the format only.
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bm->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((bm->width * bm->bpp + 31) / 32) * 4 * bm->height);
    h.biClrUsed = 0;
    return 1;
  }
  DibFormat f;
  f.width = h.biWidth;
  f.topDown = h.biHeight < 0;
  f.height = f.topDown ? -h.biHeight : h.biHeight;
  f.bpp = h.biBitCount;
  f.compression = h.biCompression;
  // Rows are laid out for the bitmap's own width whatever biWidth says, so the caller's buffer
  // must be sized for that width.
  if (f.width != bm->width) f.width = bm->width;
  if (f.bpp <= 8) {
    if (bm->dib && bm->bpp == f.bpp && !bm->colors.empty()) {
      // A DIB section read in its own depth keeps its own colour table.
      f.colors = bm->colors;
    } else if (f.bpp == 1) {
      f.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else {
      // A uniform colour cube for 8 bits, the 16 classic colours for 4 bits.
      PALETTEENTRY e[20];
      GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, e);
      if (f.bpp == 4) {
        // Index 7 takes palette entry 12 and index 8 takes entry 7; entries 8 to 11 are left out.
        static const int pick[16] = {0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19};
        for (int i : pick) f.colors.push_back(RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0});
      } else {
        // Bits 0-1 of the index are blue, 2-4 green and 5-7 red. Index 227 gives blue 3 * 85 =
        // 255, green 0 and red 7 * 255 / 7 = 255.
        for (int i = 0; i < 256; ++i)
          f.colors.push_back(RGBQUAD{static_cast<BYTE>((i & 3) * 85), static_cast<BYTE>(((i >> 2) & 7) * 255 / 7),
                                     static_cast<BYTE>(((i >> 5) & 7) * 255 / 7), 0});
      }
    }
    // The caller must leave room behind the header for the full table, 256 * 4 = 1024 bytes at 8
    // bits. For DIB_PAL_COLORS nothing is written.
    if (usage == DIB_RGB_COLORS) std::memcpy(bmi->bmiColors, f.colors.data(), f.colors.size() * sizeof(RGBQUAD));
  }
  // The masks are an output: whatever the caller put there is overwritten with the layout used for
  // the pixels.
  if (f.compression == BI_BITFIELDS) {
    auto* m = reinterpret_cast<DWORD*>(bmi->bmiColors);
    if (f.bpp == 16) {
      m[0] = 0xF800;
      m[1] = 0x07E0;
      m[2] = 0x001F;
    } else {
      m[0] = 0xFF0000;
      m[1] = 0xFF00;
      m[2] = 0xFF;
    }
    std::memcpy(f.masks, m, sizeof f.masks);
  } else if (f.compression == BI_RGB) {
    if (f.bpp == 16) {
      f.masks[0] = 0x7C00;
      f.masks[1] = 0x03E0;
      f.masks[2] = 0x001F;
    } else if (f.bpp == 32) {
      f.masks[0] = 0xFF0000;
      f.masks[1] = 0xFF00;
      f.masks[2] = 0xFF;
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (f.bpp != 1 && f.bpp != 4 && f.bpp != 8 && f.bpp != 16 && f.bpp != 24 && f.bpp != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before the null test, so a call without a buffer can be used to learn the size to
  // allocate.
  h.biSizeImage = static_cast<DWORD>(f.Stride() * f.height);
  if (!bits) return static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(bm->height)));
  // Fetches what the program wrote straight into a section's memory.
  bm->Pull();
  cairo_surface_flush(bm->Surface());
  int done = 0;
  std::vector<uint32_t> row(static_cast<size_t>(f.width), 0);
  for (UINT i = 0; i < lines; ++i) {
    int fromBottom = static_cast<int>(start + i);
    if (fromBottom >= bm->height || fromBottom >= f.height) break;
    int y = bm->height - 1 - fromBottom;
    std::copy_n(bm->row(y), f.width, row.begin());
    // A top-down buffer is treated as the whole image, each line at its final place; a bottom-up
    // one is packed from its first row, whatever `start` is.
    BYTE* dst = f.topDown ? static_cast<BYTE*>(bits) + static_cast<size_t>(f.height - 1 - fromBottom) * f.Stride()
                          : static_cast<BYTE*>(bits) + static_cast<size_t>(i) * f.Stride();
    f.WriteRow(row.data(), dst);
    ++done;
  }
  return done;
}

// Hands out the raw rows, top-down and word aligned, in the layout CreateBitmap accepts.
PLATFORM_API LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  std::lock_guard g(Lock());
  auto bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  DibFormat f;
  f.width = bm->width;
  f.height = bm->height;
  f.topDown = true;
  f.bpp = bm->bpp;
  f.stride = ((bm->width * bm->bpp + 15) / 16) * 2;
  if (f.bpp == 1) f.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  if (f.bpp == 32) {
    f.masks[0] = 0xFF0000;
    f.masks[1] = 0xFF00;
    f.masks[2] = 0xFF;
  }
  LONG total = f.stride * f.height;
  // The size query is answered before the depth check, so it works for depths whose pixels cannot
  // be read.
  if (!bits) return total;
  if (f.bpp != 1 && f.bpp != 24 && f.bpp != 32) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  bm->Pull();
  // The whole image is converted first, because `size` may end in the middle of a row. A negative
  // size copies nothing and returns 0.
  std::vector<BYTE> buf(static_cast<size_t>(total));
  for (int y = 0; y < f.height; ++y) f.WriteRow(bm->row(y), buf.data() + static_cast<size_t>(y) * f.stride);
  LONG n = std::min(size, total);
  if (n > 0) std::memcpy(bits, buf.data(), static_cast<size_t>(n));
  return n < 0 ? 0 : n;
}

// ----- icons -----

PLATFORM_API HICON WINAPI CreateIconIndirect(PICONINFO info) {
  std::lock_guard g(Lock());
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mask = LookupAs<Bitmap>(info->hbmMask, Kind::Bitmap);
  auto color = info->hbmColor ? LookupAs<Bitmap>(info->hbmColor, Kind::Bitmap) : nullptr;
  // A null colour handle is allowed and means a monochrome icon; a handle that is given but
  // unknown is an error.
  if (!mask || (info->hbmColor && !color)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The icon gets its own pixels, so the caller may change or delete its bitmaps afterwards. Pull
  // picks up direct writes to a DIB section first; it changes the surface, hence the const_cast.
  auto copy = [](const Bitmap& src) {
    const_cast<Bitmap&>(src).Pull();
    auto b = MakeBitmap(src.width, src.height, src.mono ? 1 : 32);
    if (!b) return b;
    cairo_surface_flush(b->Surface());
    for (int y = 0; y < src.height; ++y) std::copy_n(src.row(y), src.width, b->row(y));
    cairo_surface_mark_dirty(b->Surface());
    return b;
  };
  auto icon = std::make_shared<Icon>();
  icon->fIcon = info->fIcon;
  icon->hotX = info->xHotspot;
  icon->hotY = info->yHotspot;
  icon->mask = copy(*mask);
  if (color) icon->color = copy(*color);
  if (!icon->mask || (color && !icon->color)) return nullptr;
  icon->width = mask->width;
  // Without a colour bitmap the mask holds two pictures stacked, the AND half above the XOR half:
  // a 32x64 mask makes a 32x32 icon.
  icon->height = color ? mask->height : mask->height / 2;
  return static_cast<HICON>(Register(icon));
}

PLATFORM_API BOOL WINAPI GetIconInfo(HICON hicon, PICONINFO info) {
  std::lock_guard g(Lock());
  auto icon = LookupAs<Icon>(hicon, Kind::Icon);
  if (!icon || !info) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The caller owns (and deletes) the two new bitmaps.
  auto copy = [](const Bitmap& src) {
    auto b = MakeBitmap(src.width, src.height, src.mono ? 1 : 32);
    if (!b) return static_cast<HBITMAP>(nullptr);
    cairo_surface_flush(b->Surface());
    for (int y = 0; y < src.height; ++y) std::copy_n(src.row(y), src.width, b->row(y));
    cairo_surface_mark_dirty(b->Surface());
    return static_cast<HBITMAP>(Register(b));
  };
  info->fIcon = icon->fIcon;
  info->xHotspot = icon->hotX;
  info->yHotspot = icon->hotY;
  info->hbmMask = copy(*icon->mask);
  info->hbmColor = icon->color ? copy(*icon->color) : nullptr;
  return TRUE;
}

PLATFORM_API HICON WINAPI CopyIcon(HICON hicon) {
  std::lock_guard g(Lock());
  auto icon = LookupAs<Icon>(hicon, Kind::Icon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto c = std::make_shared<Icon>(*icon);
  // DestroyIcon ignores stock icons, so a copy that kept the flag could never be released.
  c->stock = false;
  return static_cast<HICON>(Register(c));
}

PLATFORM_API BOOL WINAPI DestroyIcon(HICON hicon) {
  std::lock_guard g(Lock());
  auto icon = LookupAs<Icon>(hicon, Kind::Icon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock icons stay registered, yet the call reports success, so callers need not tell them
  // apart.
  if (!icon->stock) Unregister(hicon);
  return TRUE;
}

namespace platform::gdi {
namespace {

// Converted resource pictures, each with a copy of the bytes it was made from: a module unloaded and another
// loaded at the same address cannot be served a stale picture.
struct CachedPicture {
  // Used only for comparison, never dereferenced: the module that held these bytes may be gone.
  const BYTE* at = nullptr;
  std::vector<BYTE> source;
  int width = 0, height = 0, bpp = 32;
  bool mono = false;
  // Shared with the bitmaps made from this entry, so the pixels outlive its removal from the
  // cache.
  std::shared_ptr<const std::vector<uint32_t>> pixels;
};

// 32 MiB, counting source copies as well as pixels.
constexpr size_t kPictureCacheBytes = size_t{32} << 20;

std::mutex& PictureCacheLock() {
  static std::mutex m;
  return m;
}

std::deque<CachedPicture>& PictureCache() {
  static std::deque<CachedPicture> cache;
  return cache;
}

// Running total for the entries in PictureCache. Change both together, under PictureCacheLock.
size_t& PictureCacheSize() {
  static size_t bytes = 0;
  return bytes;
}

// Makes a new handle on cached pixels without copying them. A cache hit calls this with
// PictureCacheLock held, so the lock order is PictureCacheLock, then Lock(); taking them the other
// way round could deadlock.
HBITMAP RegisterShared(const CachedPicture& c) {
  auto bm = MakeLazyBitmap(c.width, c.height, c.bpp);
  bm->mono = c.mono;
  bm->sharedPixels = c.pixels;
  std::lock_guard g(Lock());
  return static_cast<HBITMAP>(Register(bm));
}

}  // namespace

// Makes a bitmap from a header, colour table and pixels lying in one block; headerAndColors is the
// offset of the pixels and must lie within the block. With `cache`, a repeated request for the
// same bytes at the same address skips the conversion. Each call returns a handle of its own.
HBITMAP DeviceBitmapFromPackedDib(std::span<const BYTE> packed, size_t headerAndColors, bool cache) {
  if (cache) {
    std::lock_guard g(PictureCacheLock());
    for (const CachedPicture& c : PictureCache())
      if (c.at == packed.data() && c.source.size() == packed.size() &&
          std::memcmp(c.source.data(), packed.data(), packed.size()) == 0)
        return RegisterShared(c);
  }
  // The header and colour table are copied so that they are aligned for the reader.
  std::vector<BYTE> info(packed.data(), packed.data() + headerAndColors);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  const DWORD headerSize = bmi->bmiHeader.biSize;
  bool blackWhite = false;
  // Two 4-byte entries are needed for the comparison, whose fourth bytes are ignored. Pure black
  // and white goes without a DC, which makes CreateDIBitmap build a monochrome bitmap; other
  // pictures take the screen's depth.
  if (bmi->bmiHeader.biBitCount == 1 && headerAndColors >= headerSize + 8) {
    const BYTE* c = info.data() + headerSize;
    blackWhite = c[0] == 0 && c[1] == 0 && c[2] == 0 && c[4] == 0xFF && c[5] == 0xFF && c[6] == 0xFF;
  }
  HDC screen = blackWhite ? nullptr : GetDC(nullptr);
  HBITMAP made =
      CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, packed.data() + headerAndColors, bmi, DIB_RGB_COLORS);
  if (screen) ReleaseDC(nullptr, screen);
  if (!made) return nullptr;

  std::shared_ptr<Bitmap> bm;
  {
    // Released before PictureCacheLock is taken below, which keeps to the lock order of the hit
    // path.
    std::lock_guard g(Lock());
    bm = LookupAs<Bitmap>(made, Kind::Bitmap);
  }
  if (!bm || !cache) return made;
  CachedPicture c;
  c.at = packed.data();
  c.width = bm->width, c.height = bm->height, c.bpp = bm->bpp, c.mono = bm->mono;
  const size_t count = static_cast<size_t>(c.width) * c.height;
  const size_t bytes = packed.size() + count * sizeof(uint32_t);
  // A picture above a quarter of the limit, 8 MiB, would push out too many others. At 1500x1500
  // the pixels alone need 9,000,000 bytes, so it is returned uncached.
  if (bytes > kPictureCacheBytes / 4) return made;
  // The cache needs its own copy, since the caller may draw on the returned bitmap.
  auto pixels = std::make_shared<std::vector<uint32_t>>(count);
  cairo_surface_flush(bm->Surface());
  for (int y = 0; y < c.height; ++y)
    std::memcpy(pixels->data() + static_cast<size_t>(y) * c.width, bm->row(y), static_cast<size_t>(c.width) * 4);
  c.pixels = std::move(pixels);
  c.source.assign(packed.begin(), packed.end());
  std::lock_guard g(PictureCacheLock());
  auto& pictures = PictureCache();
  // Drops the oldest entries until the new one fits. The amount subtracted must be the same sum
  // that was added for the entry, source plus 4 bytes per pixel, or the total drifts.
  while (!pictures.empty() && PictureCacheSize() + bytes > kPictureCacheBytes) {
    PictureCacheSize() -= pictures.front().source.size() + pictures.front().pixels->size() * sizeof(uint32_t);
    pictures.pop_front();
  }
  PictureCacheSize() += bytes;
  pictures.push_back(std::move(c));
  return made;
}

}  // namespace platform::gdi
