// DIB formats: parsing a BITMAPINFO and converting rows to and from 32-bit pixels (0x00RRGGBB).
#pragma once

#include <span>

#include "gdi_internal.h"

namespace platform::gdi {

struct DibFormat {
  int width = 0, height = 0;
  bool topDown = false;
  int bpp = 0;
  DWORD compression = BI_RGB;
  std::vector<RGBQUAD> colors;
  DWORD masks[3] = {0, 0, 0};
  int stride = 0;            // 0: DWORD-aligned rows
  bool unsupported = false;  // set by Parse for formats this layer does not read (run-length)

  // Reads the header, its masks and colour table (palette indexes through pal). False for
  // formats not drawn here (RLE, odd depths) and empty sizes.
  bool Parse(const BITMAPINFO* bmi, UINT usage, const Palette* pal);
  int Stride() const { return stride ? stride : ((width * bpp + 31) / 32) * 4; }
  // Row y counted from the top of the picture.
  const BYTE* Row(const BYTE* bits, int y) const;
  void ReadRow(const BYTE* row, uint32_t* out) const;
  void WriteRow(const uint32_t* in, BYTE* row) const;
  int Nearest(uint32_t p) const;
};

// A device bitmap (compatible with the screen; monochrome for a black-and-white 1-bit picture) from a packed
// DIB. With `cache` (a resource, which stays where it is while its module is loaded) pictures loaded again share
// their converted pixels (see Bitmap::sharedPixels); a cached picture is used only while its bytes are the same.
HBITMAP DeviceBitmapFromPackedDib(std::span<const BYTE> packed, size_t headerAndColors, bool cache);

}  // namespace platform::gdi
