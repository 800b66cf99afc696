// The small state image list: three 15 x 15 images cut from an image and a mask bitmap of the image library.
#include "dialog_utils.h"
#include "resource_ids.h"
#include "shared_utils.h"

namespace {

constexpr int kSmallIconSize = 15;
constexpr int kSmallIconCount = 3;

// Image `index` of a bitmap holding kSmallIconCount images stacked from top to bottom, as a 15 x 15 bitmap
// (monochrome for masks).
HBITMAP CutImage(HDC screen, HBITMAP strip, int index, bool mask) {
  BITMAP bm{};
  if (GetObjectW(strip, sizeof(bm), &bm) != sizeof(bm) || bm.bmHeight < kSmallIconCount) return nullptr;
  int third = bm.bmHeight / kSmallIconCount;
  HBITMAP cut = mask ? CreateBitmap(kSmallIconSize, kSmallIconSize, 1, 1, nullptr)
                     : CreateCompatibleBitmap(screen, kSmallIconSize, kSmallIconSize);
  if (!cut) return nullptr;
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(from, strip);
  HGDIOBJ oldTo = SelectObject(to, cut);
  StretchBlt(to, 0, 0, kSmallIconSize, kSmallIconSize, from, 0, index * third, bm.bmWidth, third, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  return cut;
}

}  // namespace

HIMAGELIST CreateSmallIconImageList() {
  HIMAGELIST list = ImageList_Create(kSmallIconSize, kSmallIconSize, ILC_MASK, kSmallIconCount, 0);
  if (!list) return nullptr;
  HMODULE resources = GetImageResourceModule();
  if (!resources) return list;
  auto image = static_cast<HBITMAP>(LoadBitmapW(resources, MAKEINTRESOURCEW(kSmallStateBitmaps.image)));
  auto mask = static_cast<HBITMAP>(LoadBitmapW(resources, MAKEINTRESOURCEW(kSmallStateBitmaps.mask)));
  if (image && mask) {
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < kSmallIconCount; ++i) {
      HBITMAP cutImage = CutImage(screen, image, i, false);
      HBITMAP cutMask = CutImage(screen, mask, i, true);
      if (cutImage && cutMask) ImageList_Add(list, cutImage, cutMask);
      if (cutImage) DeleteObject(cutImage);
      if (cutMask) DeleteObject(cutMask);
    }
    ReleaseDC(nullptr, screen);
  }
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
  return list;
}
