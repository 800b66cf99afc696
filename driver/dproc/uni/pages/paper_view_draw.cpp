// Derived settings values and bitmap drawing shared by the layers of the paper view.
#include "paper_view_draw.h"

#include "library_startup.h"
#include "printer_helpers.h"

namespace paperview {

// Any nNup other than the poster values 7 to 9 is returned as stored; a null record or bNup off
// gives 0.
int NupCode(const OEMDEV* dev) {
  if (!dev || !dev->bNup || dev->nNup == 7 || dev->nNup == 8 || dev->nNup == 9) return 0;
  return dev->nNup;
}

bool IsPoster(const OEMDEV* dev) { return dev && dev->bNup && (dev->nNup == 7 || dev->nNup == 8 || dev->nNup == 9); }

bool IsBooklet(const OEMDEV* dev) { return dev && (dev->nDuplex == 3 || dev->nDuplex == 4); }

bool IsColourGroup(const OEMDEV* dev) {
  return dev && (dev->nColorMode == 0 || dev->nColorMode == 2 || dev->nColorMode == 3);
}

int ViewOrientation(const OEMDEV* dev) {
  if (!dev) return 0;
  if (GetOsVersionKind() != 0) {
    // sizInUserDefPaperMM counts only while the paper id is 256, whereas sizPaper is compared for
    // every paper. Either match is enough, and two zero sizes also compare equal, which gives 1.
    const bool squareUser = dev->nPaperSize == 256 && dev->sizInUserDefPaperMM.cx == dev->sizInUserDefPaperMM.cy;
    const bool squarePaper = dev->sizPaper.cx == dev->sizPaper.cy;
    if (squareUser || squarePaper) return 1;
  }
  return dev->nOrientation;
}

bool HasBookletPrint(const DeviceDescription* desc) { return desc && desc->BookletPrint; }
bool HasFourBindingEdges(const DeviceDescription* desc) { return desc && desc->BindingEdge == 1; }

HMODULE ViewImages() { return GetImgResInst(); }

// Loads the bitmap just to read its dimensions. size is written only on success and may be null
// when only the answer matters.
bool BitmapSize(int id, SIZE* size) {
  HMODULE images = ViewImages();
  if (!images || id <= 0) return false;
  HBITMAP b = LoadBitmapW(images, MAKEINTRESOURCEW(id));
  if (!b) return false;
  BITMAP bm{};
  const bool ok = GetObjectW(b, sizeof bm, &bm) != 0;
  DeleteObject(b);
  if (ok && size) *size = SIZE{bm.bmWidth, bm.bmHeight};
  return ok;
}

namespace {

// Blits one loaded bitmap through a memory DC.
void Blit(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, DWORD rop) {
  HDC src = CreateCompatibleDC(dc);
  if (!src) return;
  HGDIOBJ old = SelectObject(src, bitmap);
  BitBlt(dc, x, y, w, h, src, 0, 0, rop);
  // The bitmap has to leave the memory DC before its owner deletes it, since GDI does not delete a
  // bitmap that is still selected.
  SelectObject(src, old);
  DeleteDC(src);
}

SIZE SizeOf(HBITMAP b) {
  BITMAP bm{};
  GetObjectW(b, sizeof bm, &bm);
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// A bitmap of the library for one drawing step.
struct Loaded {
  HBITMAP b = nullptr;
  SIZE size{};
  explicit Loaded(int id) {
    HMODULE images = ViewImages();
    if (images && id > 0) b = LoadBitmapW(images, MAKEINTRESOURCEW(id));
    if (b) size = SizeOf(b);
  }
  ~Loaded() {
    if (b) DeleteObject(b);
  }
  // A copy would hold the same handle, and both destructors would delete it.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
};

// Each half is truncated on its own: a span of 101 and a bitmap 25 wide give 50 - 12 = 38. A
// bitmap larger than the rectangle starts outside it.
POINT CentreOn(const RECT& r, SIZE s, int dx, int dy) {
  return POINT{r.left + (r.right - r.left) / 2 - s.cx / 2 + dx, r.top + (r.bottom - r.top) / 2 - s.cy / 2 + dy};
}

bool PairAt(HDC dc, const Loaded& im, const Loaded& mk, int x, int y) {
  if (!dc || !im.b || !mk.b) return false;
  // The order matters: black mask pixels clear the target so that the XOR can put the image there,
  // while a white mask pixel under a black image pixel leaves the background as it was.
  Blit(dc, mk.b, x, y, im.size.cx, im.size.cy, SRCAND);
  Blit(dc, im.b, x, y, im.size.cx, im.size.cy, SRCINVERT);
  return true;
}

}  // namespace

bool DrawImagePair(HDC dc, int image, int mask, int x, int y) {
  Loaded im(image), mk(mask);
  return PairAt(dc, im, mk, x, y);
}

bool DrawSingleBitmap(HDC dc, int id, int x, int y, DWORD rop) {
  Loaded b(id);
  if (!dc || !b.b) return false;
  Blit(dc, b.b, x, y, b.size.cx, b.size.cy, rop);
  return true;
}

bool DrawImagePairCentred(HDC dc, int image, int mask, const RECT& r, int dx, int dy) {
  Loaded im(image), mk(mask);
  // Centring needs the image's size, so a missing image stops here; a missing mask is caught in
  // PairAt.
  if (!im.b) return false;
  const POINT p = CentreOn(r, im.size, dx, dy);
  return PairAt(dc, im, mk, p.x, p.y);
}

bool DrawSingleBitmapCentred(HDC dc, int id, const RECT& r, DWORD rop, RECT* drawn) {
  Loaded b(id);
  if (!dc || !b.b) return false;
  const POINT p = CentreOn(r, b.size, 0, 0);
  // Set only once the bitmap has loaded; on failure the caller's rectangle stays untouched.
  if (drawn) *drawn = RECT{p.x, p.y, p.x + b.size.cx, p.y + b.size.cy};
  Blit(dc, b.b, p.x, p.y, b.size.cx, b.size.cy, rop);
  return true;
}

}  // namespace paperview
