/*
 * Turns pixel arrays, BMP files and ICO or CUR files into packed bitmaps: a header, an optional
 * colour table, then the rows. Pixel images are built byte by byte with the Wr helpers, while file
 * images are copied out of the file's bytes once they pass the checks. Both file readers go
 * through DibBitsSize, which refuses unsuitable headers and otherwise gives the byte count the
 * file must then hold. Failures come back as an empty result or false with a message in *error, so
 * the caller must pass a valid pointer.
 */
#include "rc_images.h"

namespace tn47rc {
namespace {

// Reads are little-endian and unchecked, so the caller has to compare the vector's size first. The
// bytes 28 00 00 00 give 40, the smallest header length accepted below.
uint32_t Rd16(const std::vector<uint8_t>& b, size_t o) { return b[o] | (b[o + 1] << 8); }
uint32_t Rd32(const std::vector<uint8_t>& b, size_t o) { return Rd16(b, o) | (Rd16(b, o + 2) << 16); }
void Wr16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void Wr32(std::vector<uint8_t>& b, uint32_t v) {
  Wr16(b, v & 0xffff);
  Wr16(b, v >> 16);
}

// The height is written as passed, so an icon's caller doubles it beforehand. The rows must follow
// at once, since the header announces no colour table.
void Header(std::vector<uint8_t>& b, int w, int h, int bits, uint32_t image_size) {
  Wr32(b, 40);
  Wr32(b, static_cast<uint32_t>(w));
  Wr32(b, static_cast<uint32_t>(h));
  Wr16(b, 1);
  Wr16(b, static_cast<uint32_t>(bits));
  Wr32(b, 0);  // BI_RGB
  Wr32(b, image_size);
  Wr32(b, 0);
  Wr32(b, 0);
  Wr32(b, 0);
  Wr32(b, 0);
}

// Size of the bits a DIB header announces, or 0 when the header is not one we take.
size_t DibBitsSize(const std::vector<uint8_t>& dib, size_t at, int height_divisor, size_t* colors_size,
                   std::string* error) {
  // Every field read below lies within the first 40 bytes, so this one test keeps the later reads
  // inside the vector.
  if (dib.size() < at + 40 || Rd32(dib, at) < 40) {
    *error = "not a BITMAPINFOHEADER image";
    return 0;
  }
  int32_t w = static_cast<int32_t>(Rd32(dib, at + 4));
  int32_t h = static_cast<int32_t>(Rd32(dib, at + 8));
  uint32_t bits = Rd16(dib, at + 14);
  uint32_t comp = Rd32(dib, at + 16);
  uint32_t used = Rd32(dib, at + 32);
  if (w <= 0 || w > 4096 || h == 0 || h > 8192 || h < -8192) {
    *error = "bad image size";
    return 0;
  }
  if (comp != 0 && comp != 3) {
    *error = "compressed images are not supported";
    return 0;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    *error = "bad bit count";
    return 0;
  }
  // A used count of 0 stands for the full table up to 8 bits: 4 bits give 16 colours, or 64 bytes.
  size_t colors = used ? used : (bits <= 8 ? (1u << bits) : 0);
  if (colors > 256) {
    *error = "too many colours";
    return 0;
  }
  *colors_size = colors * 4 + (comp == 3 ? 12 : 0);
  // An icon's stored height covers colour and mask rows, so the divisor 2 halves it. A 32 x 32
  // icon at 32 bits stores 64, which gives 32 rows of 128 bytes plus 32 mask rows of 4, together
  // 4224.
  size_t rows = static_cast<size_t>(h < 0 ? -h : h) / height_divisor;
  size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  size_t size = stride * rows;
  if (height_divisor == 2) size += ((static_cast<size_t>(w) + 31) / 32) * 4 * rows;  // AND mask
  return size;
}

}  // namespace

std::vector<uint8_t> DibFromPixels(const PixelImage& img, bool as_icon) {
  std::vector<uint8_t> b;
  int w = img.width, h = img.height;
  if (!as_icon) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets a stride of
    // 16.
    size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
    Header(b, w, h, 24, static_cast<uint32_t>(stride * h));
    for (int y = h - 1; y >= 0; --y) {
      size_t start = b.size();
      for (int x = 0; x < w; ++x) {
        uint32_t c = img.argb[static_cast<size_t>(y) * w + x];
        b.push_back(c & 0xff);
        b.push_back((c >> 8) & 0xff);
        b.push_back((c >> 16) & 0xff);
      }
      while (b.size() - start < stride) b.push_back(0);
    }
    return b;
  }
  size_t mask_stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  Header(b, w, h * 2, 32, static_cast<uint32_t>(w * h * 4 + mask_stride * h));
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = img.argb[static_cast<size_t>(y) * w + x];
      // A fully transparent pixel is written as 0 whatever its colour, because these bits are
      // XORed onto the background that the mask keeps.
      Wr32(b, (c >> 24) ? c : 0);
    }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(mask_stride, 0);
    // The leftmost pixel is the high bit of its byte: a transparent pixel at x = 10 sets 0x20 in
    // row[1].
    for (int x = 0; x < w; ++x)
      if ((img.argb[static_cast<size_t>(y) * w + x] >> 24) == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

std::optional<std::vector<uint8_t>> DibFromBmpFile(const std::vector<uint8_t>& file, std::string* error) {
  if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') {
    *error = "not a BMP file";
    return std::nullopt;
  }
  std::vector<uint8_t> dib(file.begin() + 14, file.end());
  size_t colors = 0;
  size_t need = DibBitsSize(dib, 0, 1, &colors, error);
  if (!need) return std::nullopt;
  size_t bits_at = Rd32(file, 10);
  size_t header_end = Rd32(dib, 0) + colors;
  // The bits must follow the colour table directly, as a packed DIB resource has them.
  if (bits_at != 14 + header_end) {
    *error = "the bits do not follow the colour table";
    return std::nullopt;
  }
  if (dib.size() < header_end + need) {
    *error = "file shorter than its image";
    return std::nullopt;
  }
  // Bytes behind the image are dropped, so the resource ends with its last row.
  dib.resize(header_end + need);
  return dib;
}

bool ImagesFromIcoFile(const std::vector<uint8_t>& file, bool cursor, std::vector<IconImage>* out, std::string* error) {
  if (file.size() < 6 || Rd16(file, 0) != 0 || Rd16(file, 2) != (cursor ? 2u : 1u)) {
    *error = cursor ? "not a CUR file" : "not an ICO file";
    return false;
  }
  size_t count = Rd16(file, 4);
  if (count == 0 || file.size() < 6 + count * 16) {
    *error = "bad directory";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    size_t e = 6 + i * 16;
    size_t size = Rd32(file, e + 8), at = Rd32(file, e + 12);
    // The offset is tested first so that the subtraction cannot wrap around. The minimum of 40
    // also covers the two bytes the PNG test reads.
    if (at > file.size() || size > file.size() - at || size < 40) {
      *error = "image outside the file";
      return false;
    }
    if (file[at] == 0x89 && file[at + 1] == 'P') {
      *error = "PNG images are not supported";
      return false;
    }
    IconImage im;
    im.dib.assign(file.begin() + at, file.begin() + at + size);
    size_t colors = 0;
    size_t need = DibBitsSize(im.dib, 0, 2, &colors, error);
    // Images pushed before a failure stay in *out, so the list is complete only when the result is
    // true.
    if (!need) return false;
    if (im.dib.size() < Rd32(im.dib, 0) + colors + need) {
      *error = "image shorter than announced";
      return false;
    }
    im.width = static_cast<int>(Rd32(im.dib, 4));
    im.height = static_cast<int>(Rd32(im.dib, 8)) / 2;
    im.bit_count = static_cast<uint16_t>(Rd16(im.dib, 14));
    im.color_count = file[e + 2];
    if (cursor) {
      // Only a cursor's directory entry holds the hotspot in these two words; an icon's entry has
      // planes and bit count there.
      im.hotspot_x = static_cast<uint16_t>(Rd16(file, e + 4));
      im.hotspot_y = static_cast<uint16_t>(Rd16(file, e + 6));
    }
    out->push_back(std::move(im));
  }
  return true;
}

}  // namespace tn47rc
