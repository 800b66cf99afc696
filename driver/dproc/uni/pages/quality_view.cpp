// The quality view of the Quality page's preview.
#include "quality_view.h"

#include <cstring>

#include "paper_view.h"
#include "paper_view_draw.h"
#include "preview_pane.h"
#include "shared_utils.h"
#include "sheet_hooks.h"

using namespace paperview;

namespace {

// Turns nColorMatch into a row of kQualityPictureTable. Match 4 gives row 3, so the colour picture
// is 381 with mask 382; values outside 2 to 9 give row 0.
int PictureIndex(int match) {
  switch (match) {
    case 2:
      return 5;
    case 3:
      return 6;
    case 4:
      return 3;
    case 5:
      return 8;
    case 6:
      return 1;
    case 7:
      return 4;
    case 8:
      return 2;
    case 9:
      return 9;
    default:
      return 0;
  }
}

// {image, mask} by picture index: colour, then grey (grey index 4 shows the picture of index 0).
constexpr int kQualityPictureTable[10][2][2] = {
    {{369, 370}, {371, 372}}, {{373, 374}, {375, 376}},     {{377, 378}, {379, 380}}, {{381, 382}, {383, 384}},
    {{385, 386}, {371, 372}}, {{387, 388}, {389, 390}},     {{391, 392}, {393, 394}}, {{395, 396}, {397, 398}},
    {{399, 400}, {401, 402}}, {{1082, 1083}, {1084, 1085}},
};

// Copying the bytes avoids reading a wider type through a pointer that may not be aligned for it.
uint32_t Rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Source and target have the same size, so nothing is scaled; rop decides whether the bits act as
// mask or image.
void DibAt(HDC dc, const DibResource& dib, int x, int y, DWORD rop) {
  StretchDIBits(dc, x, y, dib.width, dib.height, 0, 0, dib.width, dib.height, dib.bits, dib.info, DIB_RGB_COLORS, rop);
}

}  // namespace

// Fills out only on success. Its pointers lead into the module's own resource memory, so they are
// not freed and hold only while the module stays loaded.
bool FindDibResource(HMODULE module, int id, DibResource* out) {
  if (!module || !out) return false;
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  if (!res) return false;
  const DWORD size = SizeofResource(module, res);
  HGLOBAL handle = LoadResource(module, res);
  const auto* p = handle ? static_cast<const uint8_t*>(LockResource(handle)) : nullptr;
  // 40 bytes is the size of a BITMAPINFOHEADER; the fixed offsets read below all lie within it.
  if (!p || size < 40) return false;
  // The header, its colour table and the bits must lie within the resource.
  const uint32_t headerSize = Rd32(p);
  if (headerSize < 40 || headerSize > size) return false;
  const int32_t width = static_cast<int32_t>(Rd32(p + 4)), height = static_cast<int32_t>(Rd32(p + 8));
  const uint16_t bitCount = Rd16(p + 14);
  const uint32_t compression = Rd32(p + 16), used = Rd32(p + 32);
  // A negative height marks a top-down bitmap and is accepted. INT32_MIN is ruled out because it
  // has no positive 32-bit counterpart for out->height.
  if (width <= 0 || height == 0 || height == INT32_MIN || compression != BI_RGB) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
  // A colour count of 0 means a full table at 8 bits or fewer: a 4-bit picture then has 16
  // entries. Above 8 bits it means no table.
  const uint64_t colours = bitCount <= 8 ? (used ? used : (1u << bitCount)) : used;
  if (bitCount <= 8 && colours > (1u << bitCount)) return false;
  // Offset of the bits: an 8-bit picture with a 40-byte header and 256 colours has them at 40 +
  // 1024 = 1064.
  const uint64_t table = static_cast<uint64_t>(headerSize) + colours * 4;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which take 32 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  // The table is tested first, because size - table would wrap around if the table were larger.
  // With 64-bit operands the product cannot overflow for a positive 32-bit width.
  if (table > size || stride * rows > size - table) return false;
  out->info = reinterpret_cast<const BITMAPINFO*>(p);
  out->bits = p + table;
  out->width = width;
  out->height = static_cast<int>(rows);
  return true;
}

// Without an OEMDEV the row is that of match 0; IsColourGroup then picks the colour or the grey
// pair.
void QualityPicturePair(const OEMDEV* dev, int* image, int* mask) {
  const int index = PictureIndex(dev ? dev->nColorMatch : 0);
  const auto& pair = kQualityPictureTable[index][IsColourGroup(dev) ? 0 : 1];
  *image = pair[0];
  *mask = pair[1];
}

// Draws the picture centred on cx, cy. The mask is combined with AND, which blackens the picture's
// shape and keeps the rest, then XOR puts the image into the black area; the order cannot be
// swapped. The image's palette is returned for the final copy to the screen, and the caller must
// delete it. Null means no palette or no picture.
HPALETTE DrawQualityPicture(HDC dc, const OEMDEV* dev, int cx, int cy) {
  if (!dc || !dev) return nullptr;
  int imageId = 0, maskId = 0;
  QualityPicturePair(dev, &imageId, &maskId);
  HMODULE images = ViewImages();
  DibResource image, mask;
  // A picture whose resource does not hold together counts as missing, as a missing one does.
  if (!FindDibResource(images, imageId, &image) || !FindDibResource(images, maskId, &mask)) return nullptr;
  const int x = cx - image.width / 2, y = cy - image.height / 2;
  SetStretchBltMode(dc, COLORONCOLOR);
  HPALETTE maskPalette = CreateDibPalette(&mask.info->bmiHeader);
  HPALETTE previous = maskPalette ? SelectPalette(dc, maskPalette, TRUE) : nullptr;
  if (maskPalette) RealizePalette(dc);
  DibAt(dc, mask, x, y, SRCAND);
  if (maskPalette) {
    // A palette has to be out of the DC before it is deleted.
    SelectPalette(dc, previous, TRUE);
    DeleteObject(maskPalette);
  }
  HPALETTE imagePalette = CreateDibPalette(&image.info->bmiHeader);
  previous = imagePalette ? SelectPalette(dc, imagePalette, TRUE) : nullptr;
  if (imagePalette) RealizePalette(dc);
  DibAt(dc, image, x, y, SRCINVERT);
  if (imagePalette) SelectPalette(dc, previous, TRUE);
  return imagePalette;
}

// Draws nothing unless nColorMode is 2 and the colour pair has a mark. The mark is placed from the
// top edge of the centred picture: in a rectangle from 0 to 200 with a picture 100 high and match
// 3, y is 100 - 50 + 17 = 67.
void DrawTwoColorMark(HDC dc, const RECT* rect, const OEMDEV* dev) {
  if (!dc || !rect || !dev || dev->nColorMode != 2) return;
  int image = 0, mask = 0;
  if (!TwoColorMarkPair(dev->nSelectTwoColors, &image, &mask)) return;
  int pictureImage = 0, pictureMask = 0;
  QualityPicturePair(dev, &pictureImage, &pictureMask);
  DibResource picture;
  if (!FindDibResource(ViewImages(), pictureImage, &picture)) return;  // the mark needs the picture's height
  const int height = rect->bottom > rect->top ? rect->bottom - rect->top : rect->top - rect->bottom;
  const int shift = (dev->nColorMatch == 3 || dev->nColorMatch == 6) ? 17 : 3;
  DrawImagePair(dc, image, mask, 15, rect->top + height / 2 - picture.height / 2 + shift);
}

// Everything is drawn into a memory bitmap and copied in one go, so the control does not flicker.
// The bitmap has the rectangle's size and is copied to 0, 0, so the rectangle is expected to start
// at the origin.
void DrawQualityView(HDC dc, const RECT* rect, LPCPROPSHEETPAGEW pageParam, int fromSnapshot) {
  if (!dc || !rect) return;
  const OEMDEV* dev = fromSnapshot ? GetSheetOEMDEVSnapshot(pageParam) : GetSheetOEMDEV(pageParam);
  const int width = rect->right > rect->left ? rect->right - rect->left : rect->left - rect->right;
  const int height = rect->bottom > rect->top ? rect->bottom - rect->top : rect->top - rect->bottom;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  if (!bitmap) {
    DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  RECT all{0, 0, width, height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawPreviewFrame(mem, rect);
  HPALETTE palette = dev ? DrawQualityPicture(mem, dev, rect->left + (rect->right - rect->left) / 2,
                                              rect->top + (rect->bottom - rect->top) / 2)
                         : nullptr;
  DrawTwoColorMark(mem, rect, dev);
  DrawPreviewFrame(mem, rect);  // the picture may cover the first frame
  if (palette) {
    // The picture's palette must be realized on the target DC before the copy, or a palette
    // display would show wrong colours. The previous one is selected again so that this one can be
    // deleted.
    HPALETTE previous = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectPalette(dc, previous, TRUE);
    RealizePalette(dc);
    DeleteObject(palette);
  } else {
    BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  }
  // The bitmap must leave the memory DC before it can be deleted.
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
