// Image inputs of the resource compiler: BMP and ICO/CUR files and PIXELS text, turned into the
// device-independent bitmaps that RT_BITMAP, RT_ICON and RT_CURSOR resources hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tn47rc {

struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // top-down rows, 0xAARRGGBB; alpha 0 is transparent
};

struct IconImage {
  int width = 0;
  int height = 0;
  uint8_t color_count = 0;
  uint16_t bit_count = 0;
  uint16_t hotspot_x = 0;
  uint16_t hotspot_y = 0;
  std::vector<uint8_t> dib;  // BITMAPINFOHEADER (height doubled) + colours + XOR bits + AND mask
};

// RT_BITMAP bytes of a pixel image: 24-bit bottom-up DIB, or for an icon image (as_icon) a 32-bit DIB with
// its AND mask and doubled height.
std::vector<uint8_t> DibFromPixels(const PixelImage& img, bool as_icon);

// RT_BITMAP bytes of a .bmp file (the file without its 14-byte file header), checked for consistency.
std::optional<std::vector<uint8_t>> DibFromBmpFile(const std::vector<uint8_t>& file, std::string* error);

// The images of an .ico (cursor false) or .cur file (cursor true).
bool ImagesFromIcoFile(const std::vector<uint8_t>& file, bool cursor, std::vector<IconImage>* out, std::string* error);

}  // namespace tn47rc
