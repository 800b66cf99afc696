// The colour matching pane's preview maths.
#include "color_preview_math.h"

#include <algorithm>
#include <cstring>

namespace {

// With both sides held to 4096, a 24-bit image needs at most 4096 rows of 12288 bytes, about 50
// MB, so the sizes worked out in CopyPreviewDib stay well within 32 bits.
constexpr int32_t kMostDibSide = 4096;

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// A negative height marks a top-down bitmap, and its row count is the magnitude. The value is
// widened before negation because the lowest 32-bit integer has no positive counterpart.
uint32_t Rows(const BITMAPINFOHEADER* h) {
  return static_cast<uint32_t>(h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight);
}

// Counts from a plain 40-byte header, not from biSize, so it only fits blocks in the form
// CopyPreviewDib produces.
RGBQUAD* ColourTable(const BITMAPINFOHEADER* dib) {
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(const_cast<BITMAPINFOHEADER*>(dib)) + sizeof(*dib));
}

uint8_t* Pixels(const BITMAPINFOHEADER* dib) {
  return reinterpret_cast<uint8_t*>(ColourTable(dib)) + 4 * static_cast<size_t>(GetDibColorCount(dib));
}

using RgbToHlsFn = void(WINAPI*)(COLORREF, WORD*, WORD*, WORD*);
using HlsToRgbFn = COLORREF(WINAPI*)(WORD, WORD, WORD);

// Loads the shell library, looks one export up and runs f with it; false when either fails.
template <typename Fn, typename F>
bool WithShellExport(const char* name, F f) {
  HMODULE shell = LoadLibraryW(WSTR("shlwapi.dll"));
  if (!shell) return false;
  // An export comes as FARPROC; it goes to its own type through the plain function pointer type void (*)(), a
  // conversion between function pointer types (never through an object pointer such as void*).
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(shell, name)));
  // f has to finish with the function inside this call, because the library reference is released
  // straight afterwards.
  if (fn) f(fn);
  FreeLibrary(shell);
  return fn != nullptr;
}

// Both directions are checked before any entry is touched, so AdjustDibSaturation settles on one
// method for the whole table.
bool ShellHasHlsConversions() {
  HMODULE shell = LoadLibraryW(WSTR("shlwapi.dll"));
  if (!shell) return false;
  const bool both = GetProcAddress(shell, "ColorRGBToHLS") && GetProcAddress(shell, "ColorHLSToRGB");
  FreeLibrary(shell);
  return both;
}

// Hue and lightness pass through unchanged and only saturation is scaled. An entry whose
// conversion can't be reached keeps its old colour.
void SaturateThroughHls(RGBQUAD* entries, uint32_t count, int chroma) {
  for (uint32_t i = 0; i < count; ++i) {
    RGBQUAD& e = entries[i];
    WORD h = 0, l = 0, s = 0;
    if (!WithShellExport<RgbToHlsFn>("ColorRGBToHLS",
                                     [&](RgbToHlsFn f) { f(RGB(e.rgbRed, e.rgbGreen, e.rgbBlue), &h, &l, &s); }))
      continue;
    const int saturation = ScaleHlsSaturation(s, chroma);
    COLORREF rgb = 0;
    if (!WithShellExport<HlsToRgbFn>("ColorHLSToRGB",
                                     [&](HlsToRgbFn f) { rgb = f(h, l, static_cast<WORD>(saturation)); }))
      continue;
    e.rgbRed = GetRValue(rgb);
    e.rgbGreen = GetGValue(rgb);
    e.rgbBlue = GetBValue(rgb);
  }
}

// Fallback for when the shell conversions are missing. All four work arrays must exist before the
// entries are written, so a false return means the table is unchanged.
bool SaturateThroughHsv(RGBQUAD* entries, uint32_t count, int chroma) {
  const SIZE_T bytes = static_cast<SIZE_T>(count) * sizeof(double);
  auto* hue = static_cast<double*>(LocalAlloc(LPTR, bytes));
  auto* sat = static_cast<double*>(LocalAlloc(LPTR, bytes));
  auto* val = static_cast<double*>(LocalAlloc(LPTR, bytes));
  auto* work = static_cast<double*>(LocalAlloc(LPTR, bytes));
  const bool ok = hue && sat && val && work;
  if (ok) {
    RgbToHsvTable(entries, hue, sat, val, static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
      const double s = sat[i];
      // Positive chroma moves saturation towards 255 by that percentage of the remaining distance,
      // negative chroma towards 0. From 100, chroma 50 gives 177.5 and chroma -50 gives 50.
      work[i] = chroma > 0 ? s + (255.0 - s) * chroma / 100.0 : s + s * chroma / 100.0;
    }
    HsvToRgbTable(hue, work, val, entries, static_cast<int>(count));
  }
  for (double* p : {hue, sat, val, work})
    if (p) LocalFree(p);
  return ok;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

}  // namespace

int ScaleHlsSaturation(int saturation, int chroma) {
  // Works on the shell's 0 to 240 scale: from 120, chroma 50 gives 180 and chroma -50 gives 60.
  // The result never drops below 1, even at chroma -100.
  const int moved =
      chroma < 0 ? MulDiv(saturation, chroma + 100, 100) : saturation + MulDiv(240 - saturation, chroma, 100);
  return Clamp(moved, 1, 240);
}

// Turns a pane step of -9 to 9 into a percentage, rounded to nearest: 5 becomes 56 and -9 becomes
// -100.
int ScaleAdjustmentValue(int value) { return Clamp(MulDiv(value, 100, 9), -100, 100); }

uint32_t GetDibColorCount(const BITMAPINFOHEADER* header) {
  if (!header) return 0;
  // An explicit count wins at every depth, so a 24-bit image carrying a palette still has its
  // pixels located after it. The count is not bounded here; CopyPreviewDib refuses more than 256.
  if (header->biClrUsed) return header->biClrUsed;
  switch (header->biBitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

uint64_t DibStride(const BITMAPINFOHEADER* header) {
  if (!header || header->biWidth <= 0) return 0;
  // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, which take 4 units or
  // 16 bytes.
  return ((static_cast<uint64_t>(header->biWidth) * header->biBitCount + 31) / 32) * 4;
}

// Returns a movable block the caller owns, or null when the source is refused or memory runs out.
// The header is rewritten to 40 bytes so the other functions here can find table and pixels by
// fixed offsets.
HGLOBAL CopyPreviewDib(const void* packedDib, size_t size) {
  if (!packedDib || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, packedDib, sizeof(h));
  // Also keeps the later subtraction of biSize from size from wrapping around.
  if (h.biSize < sizeof(h) || h.biSize > size) return nullptr;
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return nullptr;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24) return nullptr;
  if (h.biWidth <= 0 || h.biWidth > kMostDibSide || h.biHeight == 0 || h.biHeight > kMostDibSide ||
      h.biHeight < -kMostDibSide)
    return nullptr;
  const uint64_t colours = GetDibColorCount(&h);
  if (colours > 256) return nullptr;
  const uint64_t table = colours * 4, pixels = Rows(&h) * DibStride(&h);
  const uint64_t total = sizeof(h) + table + pixels;
  // The resource's own table and rows follow its header; what it lacks stays zero in the copy.
  const uint64_t available = size - h.biSize;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(total));
  if (!block) return nullptr;
  auto* out = static_cast<uint8_t*>(GlobalLock(block));
  if (!out) {
    GlobalFree(block);
    return nullptr;
  }
  // The source's header length is kept before biSize is overwritten, since a longer header must be
  // skipped whole when the table and rows are copied.
  const size_t headerBytes = h.biSize;
  h.biSize = sizeof(h);
  std::memcpy(out, &h, sizeof(h));
  const uint64_t body = std::min(available, table + pixels);
  std::memcpy(out + sizeof(h), static_cast<const uint8_t*>(packedDib) + headerBytes, static_cast<size_t>(body));
  GlobalUnlock(block);
  return block;
}

// bins must have room for 256 counts and is cleared even when there is no bitmap. A palette index
// past the table counts as black, as does every pixel at depths other than 8 and 24.
int BuildLightnessHistogram(int32_t* bins, const BITMAPINFOHEADER* dib) {
  if (!bins) return 0;
  std::memset(bins, 0, 256 * sizeof(int32_t));
  if (!dib) return 0;
  const RGBQUAD* table = ColourTable(dib);
  const uint32_t colours = GetDibColorCount(dib);
  const uint8_t* rows = Pixels(dib);
  const uint64_t stride = DibStride(dib);
  const uint32_t height = Rows(dib);
  const int32_t width = dib->biWidth;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + y * stride;
    for (int32_t x = 0; x < width; ++x) {
      int b = 0, g = 0, r = 0;
      if (dib->biBitCount == 8) {
        const uint8_t index = row[x];
        if (index < colours) b = table[index].rgbBlue, g = table[index].rgbGreen, r = table[index].rgbRed;
      } else if (dib->biBitCount == 24) {
        b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      }
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      ++bins[(hi + lo) / 2];
    }
  }
  return 1;
}

// Returns a table to be released with LocalFree, or null. It holds three identical 256-byte curves
// in the order red, green, blue, which ApplyToneCurve relies on.
uint8_t* BuildToneCurve(int contrast, int brightness, const BITMAPINFOHEADER* dib) {
  const int c = Clamp(contrast, -100, 100), b = Clamp(brightness, -100, 100);
  auto* table = static_cast<uint8_t*>(LocalAlloc(LPTR, kToneCurveBytes));
  if (!table) return nullptr;
  int entry[256];
  if (c == 0) {
    for (int i = 0; i < 256; ++i) entry[i] = i;
  } else {
    // Contrast pivots on the image's median lightness; the middle value serves when there is no
    // bitmap or no memory for the histogram.
    int median = 128;
    auto* bins = dib ? static_cast<int32_t*>(LocalAlloc(LPTR, 256 * sizeof(int32_t))) : nullptr;
    if (bins && BuildLightnessHistogram(bins, dib)) {
      const int64_t half = static_cast<int64_t>(dib->biWidth) * Rows(dib) / 2;
      int64_t sum = 0;
      // Stands when no level up to 253 takes the running count past half the pixels.
      median = 254;
      for (int l = 0; l <= 253; ++l) {
        sum += bins[l];
        if (sum > half) {
          median = l;
          break;
        }
      }
    }
    if (bins) LocalFree(bins);
    if (c > 0) {
      // Inputs between x0 and x1 are stretched over the full range. With median 128 and contrast
      // 50 these are 64 and 191. At contrast 100 they meet, and the curve becomes a step at the
      // median instead of dividing by zero.
      const int x0 = MulDiv(median, c, 100), x1 = 255 - MulDiv(255 - median, c, 100);
      for (int i = 0; i < 256; ++i) entry[i] = x1 == x0 ? (i < x0 ? 0 : 255) : MulDiv(255, i - x0, x1 - x0);
    } else {
      // Negative contrast squeezes the output instead: median 128 and contrast -50 give 64 to 191,
      // and -100 maps everything to the median.
      const int lo = MulDiv(median, -c, 100), hi = 255 - MulDiv(255 - median, -c, 100);
      for (int i = 0; i < 256; ++i) entry[i] = lo + MulDiv(hi - lo, i, 255);
    }
  }
  for (int i = 0; i < 256; ++i) {
    // The inner clamp comes before brightness is added. Otherwise an entry of -129 would swallow a
    // brightness of 50 and stay 0 instead of becoming 50.
    const auto v = static_cast<uint8_t>(Clamp(Clamp(entry[i], 0, 255) + b, 0, 255));
    table[i] = table[256 + i] = table[512 + i] = v;
  }
  return table;
}

// Changes the bitmap in place, so a second call compounds the first. At 8 bits only the palette is
// rewritten; depths other than 8 and 24 return 0 untouched.
int ApplyToneCurve(const uint8_t* table, BITMAPINFOHEADER* dib) {
  if (!table || !dib) return 0;
  auto map = [table](uint8_t& blue, uint8_t& green, uint8_t& red) {
    blue = table[512 + blue];
    green = table[256 + green];
    red = table[red];
  };
  if (dib->biBitCount == 8) {
    RGBQUAD* entries = ColourTable(dib);
    for (uint32_t i = 0, n = GetDibColorCount(dib); i < n; ++i)
      map(entries[i].rgbBlue, entries[i].rgbGreen, entries[i].rgbRed);
    return 1;
  }
  if (dib->biBitCount == 24) {
    uint8_t* rows = Pixels(dib);
    const uint64_t stride = DibStride(dib);
    for (uint32_t y = 0, h = Rows(dib); y < h; ++y)
      for (int32_t x = 0; x < dib->biWidth; ++x) {
        uint8_t* p = rows + y * stride + 3 * static_cast<size_t>(x);
        map(p[0], p[1], p[2]);
      }
    return 1;
  }
  return 0;
}

// Hue comes out in degrees from 0 to below 360, saturation and value on 0 to 255. Greys get hue 0
// and saturation 0.
void RgbToHsvTable(const RGBQUAD* entries, double* hue, double* saturation, double* value, int count) {
  for (int i = 0; i < count; ++i) {
    const double r = entries[i].rgbRed, g = entries[i].rgbGreen, b = entries[i].rgbBlue;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0;
    if (mx != mn) {
      // The largest channel picks a 120-degree span and the smallest picks its half. Red 255,
      // green 128, blue 0 gives 60 * 128 / 255, about 30 degrees.
      if (g == mx)
        h = b == mn ? 60 + 60 * (mx - r) / d : 120 + 60 * (b - mn) / d;
      else if (b == mx)
        h = r == mn ? 180 + 60 * (mx - g) / d : 240 + 60 * (r - mn) / d;
      else
        h = b == mn ? 60 * (g - mn) / d : 300 + 60 * (mx - b) / d;
    }
    hue[i] = h;
    saturation[i] = mx == 0 ? 0 : d / mx * 255;
    value[i] = mx;
  }
}

void HsvToRgbTable(const double* hue, const double* saturation, const double* value, RGBQUAD* entries, int count) {
  for (int i = 0; i < count; ++i) {
    const double h = hue[i], v = value[i];
    // lo is the smallest channel and d the spread above it. Hue 30, saturation 255 and value 200
    // give lo 0 and d 200, hence red 200, green 100, blue 0.
    const double lo = v - v * saturation[i] / 255, d = v - lo;
    double r, g, b;
    if (h < 60)
      r = v, g = lo + d * h / 60, b = lo;
    else if (h < 120)
      r = v - d * (h - 60) / 60, g = v, b = lo;
    else if (h < 180)
      r = lo, g = v, b = lo + d * (h - 120) / 60;
    else if (h < 240)
      r = lo, g = v - d * (h - 180) / 60, b = v;
    else if (h < 300)
      r = lo + d * (h - 240) / 60, g = lo, b = v;
    else
      r = v, g = lo, b = v - d * (h - 300) / 60;
    entries[i].rgbRed = ToByte(r);
    entries[i].rgbGreen = ToByte(g);
    entries[i].rgbBlue = ToByte(b);
  }
}

// Returns 1 after the shell's conversion, 2 after the HSV fallback and 0 when nothing changed.
// Chroma 0 leaves early, which spares the colours a rounding trip.
int AdjustDibSaturation(BITMAPINFOHEADER* dib, int chroma) {
  if (!dib || chroma == 0 || dib->biBitCount != 8) return 0;
  RGBQUAD* entries = ColourTable(dib);
  const uint32_t count = GetDibColorCount(dib);
  if (ShellHasHlsConversions()) {
    SaturateThroughHls(entries, count, chroma);
    return 1;
  }
  return SaturateThroughHsv(entries, count, chroma) ? 2 : 0;
}
