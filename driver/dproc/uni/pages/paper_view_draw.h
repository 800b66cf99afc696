// What the layers of the paper view share: the settings values every layer derives from the drawn OEMDEV, and
// the drawing of TRAXQELR bitmaps (loaded for one blit and deleted at once; nothing is cached between draws).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"

namespace paperview {

// ---- Values derived from the OEMDEV ----

// The N-up count code: 0 one page, 1 two, 2 four, 3 six, 4 nine, 5 sixteen pages per sheet (posters count 0).
int NupCode(const OEMDEV* dev);
// nNup 7, 8 or 9 with bNup set.
bool IsPoster(const OEMDEV* dev);
// nDuplex 3 or 4.
bool IsBooklet(const OEMDEV* dev);
// Colour pictures for nColorMode 0, 2 and 3; grey ones for 1 and 4 and above.
bool IsColourGroup(const OEMDEV* dev);
// The sheet's orientation with a square paper counted as portrait on every system but NT 4.0.
int ViewOrientation(const OEMDEV* dev);
// The model's switches the layers read (0 without a description).
bool HasBookletPrint(const DeviceDescription* desc);
bool HasFourBindingEdges(const DeviceDescription* desc);

// ---- Bitmaps ----

// The image library the views draw from.
HMODULE ViewImages();
// The size of a bitmap of the library (false when it does not load).
bool BitmapSize(int id, SIZE* size);
// A pair: the mask with SRCAND, then the image with SRCINVERT, both at (x, y) at the image's size; nothing
// unless both load. Returns false when nothing was drawn.
bool DrawImagePair(HDC dc, int image, int mask, int x, int y);
// One bitmap blitted at (x, y) at its size with the raster operation.
bool DrawSingleBitmap(HDC dc, int id, int x, int y, DWORD rop);
// A pair or a single bitmap centred on a rectangle (moved by dx, dy); the point of the centre is
// left + (right - left) / 2 - width / 2, likewise for y.
bool DrawImagePairCentred(HDC dc, int image, int mask, const RECT& r, int dx = 0, int dy = 0);
bool DrawSingleBitmapCentred(HDC dc, int id, const RECT& r, DWORD rop, RECT* drawn = nullptr);

}  // namespace paperview
