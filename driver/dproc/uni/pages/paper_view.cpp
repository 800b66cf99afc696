// The paper view: composition, background, sheet, page content, overlay mark, page frame and dividers,
// watermark text and caption. Page numbers are in page_numbers.cpp, the finishing marks in
// finishing_marks.cpp.
#include "paper_view.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "finishing_marks.h"
#include "page_numbers.h"
#include "paper_lookups.h"
#include "paper_view_draw.h"
#include "preview_pane.h"
#include "shared_utils.h"
#include "sheet_hooks.h"

using namespace paperview;

namespace {

constexpr int kCaptionBand = 27;  // the top pixels of the inner rectangle kept free for the caption

// ---- Pending values ----

struct PendingField {
  // Byte position of the field inside OEMDEV, used with width for a raw copy, so width has to
  // equal the field's real size in bytes.
  size_t offset;
  size_t width;
};
// Entry i describes the field that PreviewPendingValues[i] overrides, so the order is a contract
// with the code that fills the slots. Inserting or moving a row without changing the slot numbers
// would write a value into the wrong field. The millimetre sizes are 4 bytes (two 16-bit numbers),
// the inch sizes 8 (two 32-bit numbers).
constexpr PendingField kPendingFields[kPreviewPendingSlots] = {
    {offsetof(OEMDEV, nOrientation), 1},
    {offsetof(OEMDEV, nPaperSize), 2},
    {offsetof(OEMDEV, nOutPaperSize), 2},
    {offsetof(OEMDEV, bNup), 1},
    {offsetof(OEMDEV, nNup), 1},
    {offsetof(OEMDEV, bLayout), 1},
    {offsetof(OEMDEV, nLayoutMode), 1},
    {offsetof(OEMDEV, nDuplex), 1},
    {offsetof(OEMDEV, nBinding), 1},
    {offsetof(OEMDEV, bStaple), 1},
    {offsetof(OEMDEV, nStapleMode), 1},
    {offsetof(OEMDEV, bPunch), 1},
    {offsetof(OEMDEV, nPunchNum), 1},
    {offsetof(OEMDEV, sizInUserDefPaperMM), 4},
    {offsetof(OEMDEV, sizInUserDefPaperIN), 8},
    {offsetof(OEMDEV, sizOutUserDefPaperMM), 4},
    {offsetof(OEMDEV, sizOutUserDefPaperIN), 8},
    {offsetof(OEMDEV, nPageLayout), 1},
};

// Overwrites the record in place, byte by byte, for the slots marked active; the other fields keep
// their value. DrawPaperView saves the record first and puts it back afterwards.
void ApplyPendingValues(const SheetUiState* ui, OEMDEV* dev) {
  auto* bytes = reinterpret_cast<uint8_t*>(dev);
  for (int i = 0; i < kPreviewPendingSlots; ++i) {
    const PreviewPendingSlot& slot = ui->PreviewPendingValues[i];
    if (slot.bActive) std::memcpy(bytes + kPendingFields[i].offset, slot.value, kPendingFields[i].width);
  }
}

// ---- Layers ----

bool Combination(const OEMDEV* dev) { return dev->bLayout && dev->nLayoutMode <= 5; }
// True for the n-up codes 1 and 3, whose grids (2 by 1 and 3 by 2 in DrawWatermarkText) are longer
// one way than the other. Such a grid turns the sheet against the page orientation, which is why
// this is XORed into the landscape flag.
bool TwoOrSix(int n) { return n == 1 || n == 3; }

// Tiles bitmap 204 over the inner rectangle, then adds the two-colour mark at the left when
// nColorMode is 2. If the image library or the tile cannot be loaded, the tiling is skipped and
// the mark is still tried.
void DrawPaperBackground(HDC dc, const RECT& inner, const OEMDEV* dev) {
  HMODULE images = ViewImages();
  if (HBITMAP tile = images ? LoadBitmapW(images, MAKEINTRESOURCEW(204)) : nullptr) {
    BITMAP bm{};
    GetObjectW(tile, sizeof bm, &bm);
    HDC src = CreateCompatibleDC(dc);
    if (src && bm.bmWidth > 0 && bm.bmHeight > 0) {
      HGDIOBJ old = SelectObject(src, tile);
      for (LONG y = inner.top; y < inner.bottom; y += bm.bmHeight)
        for (LONG x = inner.left; x < inner.right; x += bm.bmWidth) {
          // The last column and row are cut to what is left, so the tiles do not run over the
          // frame margin. With x from 2 to 102 and a 32-pixel tile, the last tile starts at 98 and
          // is 4 pixels wide.
          const int w = inner.right - x < bm.bmWidth ? inner.right - x : bm.bmWidth;
          const int h = inner.bottom - y < bm.bmHeight ? inner.bottom - y : bm.bmHeight;
          BitBlt(dc, x, y, w, h, src, 0, 0, SRCCOPY);
        }
      // The tile must leave the DC before DeleteObject, because GDI does not delete a bitmap that
      // is still selected.
      SelectObject(src, old);
    }
    if (src) DeleteDC(src);
    DeleteObject(tile);
  }
  if (dev->nColorMode != 2) return;
  int image = 0, mask = 0;
  if (!TwoColorMarkPair(dev->nSelectTwoColors, &image, &mask)) return;
  const bool booklet = IsBooklet(dev), combination = Combination(dev);
  // An orientation other than 1 or 2 gets no mark, except in a combination layout that is not a
  // booklet; DrawSheetPicture likewise still draws a sheet for that case.
  if (dev->nOrientation != 1 && dev->nOrientation != 2 && !(combination && !booklet)) return;
  const int n = NupCode(dev);
  const bool flat =
      !booklet && dev->nOrientation == 1 && ((combination && TwoOrSix(n)) || (!combination && !TwoOrSix(n)));
  // The offset p is halved below, so the mark sits 2 pixels lower when not flat. With an inner
  // height of 227 the mark is 27 + 100 = 127 pixels below the top when flat and 27 + 102 = 129
  // otherwise.
  const int p = flat ? 0 : 4;
  const int height = inner.bottom - inner.top;
  DrawImagePair(dc, image, mask, 15, inner.top + kCaptionBand + (height + p - kCaptionBand) / 2);
}

// What the later layers need to know about the sheet. bounds is the whole sheet bitmap and paper
// is the part inside its inset; both stay empty at 0,0 when no sheet is drawn, while landscape is
// set in either case.
struct SheetResult {
  RECT paper{};
  RECT bounds{};
  bool landscape = false;
};

// Decides which way the sheet lies, picks the matching bitmap pair, and centres it below the
// caption band. The result places the marks and page content drawn after it.
SheetResult DrawSheetPicture(HDC dc, const RECT& inner, const OEMDEV* dev) {
  SheetResult out;
  const int o = ViewOrientation(dev), n = NupCode(dev);
  const bool booklet = IsBooklet(dev), poster = IsPoster(dev);
  bool L = false, orientationKnown = true;
  if (booklet) {
    // A booklet sheet holds two pages side by side, so it lies across the page: orientation 1 with
    // n-up code 0 gives (0 ^ 0) ^ 1, a landscape sheet. Code 1 turns it once more, (0 ^ 1) ^ 1,
    // back to portrait.
    L = ((o == 2) ^ TwoOrSix(n)) ^ true;
    orientationKnown = o == 1 || o == 2;
  } else if (poster) {
    L = o != 1;
  } else if (Combination(dev)) {
    // Combination halves the sheet as a booklet does, hence the same final flip. Here anything but
    // orientation 1 counts as landscape, so orientationKnown stays true and a sheet is drawn.
    L = ((o != 1) ^ TwoOrSix(n)) ^ true;
  } else {
    L = (o == 2) ^ TwoOrSix(n);
    orientationKnown = o == 1 || o == 2;
  }
  out.landscape = L;
  int image = 0, mask = 0;
  RECT inset{0, 0, 4, 4};
  if (!orientationKnown) {
    image = 0;
  } else if (poster) {
    // Poster values of nNup must be 7, 8 or 9, as k indexes rows of three without a check. For
    // example 8 gives k = 1, and on a landscape sheet without margin lines the pair 9979 and 9978.
    const int k = dev->nNup - 7;
    static constexpr int kPlain[2][3][2] = {{{9983, 9982}, {9985, 9984}, {9987, 9986}},
                                            {{9977, 9976}, {9979, 9978}, {9981, 9980}}};
    static constexpr int kLined[2][3][2] = {{{536, 535}, {538, 537}, {540, 539}}, {{530, 529}, {532, 531}, {534, 533}}};
    const auto& row = dev->nPosterMarginLine ? kLined[L ? 1 : 0][k] : kPlain[L ? 1 : 0][k];
    image = row[0], mask = row[1];
  } else if (dev->bMusenToji) {
    // The binding value picks the bitmap, and with it the inset that separates paper from the rest
    // of the picture. The two branches differ in which bindings have no sheet: 10 has one in
    // portrait but not in landscape, 11 the other way round.
    const int b = dev->nBinding;
    if (!L) {
      if (b == 1 || b == 3 || b == 5 || b == 7 || b == 16)
        image = 9974, mask = 9975, inset = RECT{0, 0, 10, 30};
      else if (b == 8 || b == 9 || b == 11 || b == 12 || b == 13 || b >= 18)
        image = 0;
      else
        image = 9972, mask = 9973, inset = RECT{0, 0, 0, 30};
    } else {
      if (b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b >= 18)
        image = 0;
      else
        image = 9968, mask = 9969, inset = RECT{0, 0, 30, 0};
    }
  } else {
    // The ordinary sheet keeps the default inset, which leaves the rightmost and lowest 4 pixels
    // of the bitmap out of the paper rectangle.
    image = L ? 215 : 213, mask = L ? 216 : 214;
  }
  SIZE s{};
  if (image == 0 || !BitmapSize(image, &s)) return out;  // no sheet: everything at the origin
  const int innerW = inner.right - inner.left, innerH = inner.bottom - inner.top;
  // Adding the right inset and subtracting the left one centres the paper, not the bitmap. With an
  // inner width of 200, a bitmap of 104 and a right inset of 4, x is (4 + 200 - 104) / 2 = 50, so
  // the paper covers 50 to 150.
  const int x = inner.left + (inset.right + innerW - s.cx - inset.left) / 2;
  // Same centring for the height, but within the space below the caption band.
  const int y = inner.top + (innerH + inset.bottom - s.cy - inset.top - kCaptionBand) / 2 + kCaptionBand;
  DrawImagePair(dc, image, mask, x, y);
  out.bounds = RECT{x, y, x + s.cx, y + s.cy};
  out.paper = RECT{x + inset.left, y + inset.top, x + s.cx - inset.right, y + s.cy - inset.bottom};
  return out;
}

// Draws the sample page content as one ready-made bitmap, chosen by layout row, n-up code, colour
// group and scale column. Rows 0 and 1 are the plain sheet, rows 2 and 3 the two-halves picture,
// and 4 to 7 the layout modes 2 to 5.
void DrawImagePicture(HDC dc, const RECT& paper, const OEMDEV* dev, LPCPROPSHEETPAGEW sheet, bool L) {
  int row = -1;
  if (dev->bLayout) {
    switch (dev->nLayoutMode) {
      case 0:
      case 1:
        row = L ? 2 : 3;
        break;
      // Modes 2 and 3 have a picture for landscape sheets alone, 4 and 5 for portrait alone. On
      // the other sheet direction the row stays -1 and falls back to the plain picture below.
      case 2:
        row = L ? 4 : -1;
        break;
      case 3:
        row = L ? 5 : -1;
        break;
      case 4:
        row = L ? -1 : 6;
        break;
      case 5:
        row = L ? -1 : 7;
        break;
      default:
        break;
    }
  }
  // Comes after the switch so that a booklet overrides whatever row the layout mode chose.
  if (IsBooklet(dev)) row = L ? 2 : 3;
  if (row < 0) row = L ? 0 : 1;
  int column = 0;
  // Column 0 is content that fits exactly or is scaled automatically, 1 content larger than the
  // fitting zoom, 2 content smaller than it.
  if (dev->bScaleAuto == 0) {
    const int fit = CalcZoomToFit(GetSheetPublicDevmode(sheet), dev, nullptr, 0);
    if (dev->nScale > fit)
      column = 1;
    else if (dev->nScale < fit)
      column = 2;
  }
  static constexpr int kRows01[2][6][2][3] = {{{{219, 247, 231}, {217, 246, 230}},
                                               {{221, 249, 237}, {220, 248, 236}},
                                               {{223, 251, 239}, {222, 250, 238}},
                                               {{225, 253, 241}, {224, 252, 240}},
                                               {{227, 255, 243}, {226, 254, 242}},
                                               {{229, 258, 245}, {228, 256, 244}}},
                                              {{{259, 283, 271}, {260, 284, 272}},
                                               {{261, 285, 273}, {262, 286, 274}},
                                               {{263, 287, 275}, {264, 288, 276}},
                                               {{265, 289, 277}, {266, 290, 278}},
                                               {{267, 291, 279}, {268, 292, 280}},
                                               {{269, 293, 281}, {270, 294, 282}}}};
  const int n = NupCode(dev), grey = IsColourGroup(dev) ? 0 : 1;
  // Guards both the table index and the computed resource number against an n-up code outside the
  // six known ones.
  if (n < 0 || n > 5) return;
  // From 551 on the bitmaps run in sequence: 3 columns per row, 6 rows (18 bitmaps) per n-up code,
  // 6 codes per colour block. Colour, code 1, row 3, column 2 gives 551 + 18 + 3 + 2 = 574; the
  // grey block starts at 551 + 108 = 659.
  const int id = row <= 1 ? kRows01[grey][n][row][column] : 551 + 18 * (grey * 6 + n) + 3 * (row - 2) + column;
  // A poster is combined with AND so that the dark lines of the sheet bitmap beneath stay visible;
  // a plain copy would cover them.
  DrawSingleBitmapCentred(dc, id, paper, IsPoster(dev) ? SRCAND : SRCCOPY);
}

// Centres the overlay mark on the paper, or for a booklet on one half of it. The half follows
// nBookletOrder when the device has booklet print; otherwise binding 16 reverses a landscape
// sheet, and a portrait one uses the lower half.
void DrawOverlayMark(HDC dc, const RECT& paper, const OEMDEV* dev, const DeviceDescription* desc, bool L) {
  if (!dev->bOverlay) return;
  if (!IsBooklet(dev)) {
    DrawSingleBitmapCentred(dc, L ? 331 : 332, paper, SRCAND);
    return;
  }
  const int W = paper.right - paper.left, H = paper.bottom - paper.top;
  int dx = 0, dy = 0;
  const bool bookletPrint = HasBookletPrint(desc);
  // A quarter of the width from the centre is the middle of a half, drawn in 4 pixels towards the
  // fold. A paper width of 120 gives 26, or -26 when reversed.
  if (L) {
    const bool reversed = bookletPrint ? dev->nBookletOrder == 2 : dev->nBinding == 16;
    dx = reversed ? 4 - W / 4 : W / 4 - 4;
  } else {
    dy = (bookletPrint && dev->nBookletOrder == 4) ? 4 - H / 4 : H / 4 - 4;
  }
  DrawImagePairCentred(dc, L ? 11020 : 11018, L ? 11021 : 11019, paper, dx, dy);
}

// Returns the rectangle in which page numbers and watermark are laid out. It is the frame bitmap's
// rectangle, centred on the paper, even when the frame itself is not drawn; if that bitmap cannot
// be measured, it is the whole paper.
RECT DrawNupFrame(HDC dc, const RECT& paper, const OEMDEV* dev, const DeviceDescription* desc, bool L) {
  const int mode = dev->nLayoutMode;
  // Stricter than Combination(): modes 2 and 3 count on a landscape sheet and 4 and 5 on a
  // portrait one, the same pairing DrawImagePicture uses, so frame and content agree.
  const bool combination =
      dev->bLayout && (mode <= 1 || ((mode == 2 || mode == 3) && L) || ((mode == 4 || mode == 5) && !L));
  const bool booklet = IsBooklet(dev), twoHalves = combination || booklet;
  const int n = NupCode(dev);
  const int frame = twoHalves ? (L ? 348 : 350) : (L ? 295 : 296);
  RECT area = paper;
  SIZE s{};
  if (BitmapSize(frame, &s)) {
    const int x = paper.left + (paper.right - paper.left) / 2 - s.cx / 2;
    const int y = paper.top + (paper.bottom - paper.top) / 2 - s.cy / 2;
    area = RECT{x, y, x + s.cx, y + s.cy};
    // Two independent reasons for a visible frame: the n-up border with more than one page per
    // sheet, or the booklet border on a device with booklet print.
    const bool drawn = (n != 0 && dev->bNupBorder_ui && dev->bPageBorder == 1) ||
                       (booklet && HasBookletPrint(desc) && dev->bBookletBorder);
    if (drawn) DrawSingleBitmap(dc, frame, x, y, SRCAND);
  }
  // nNup comes from the private DEVMODE part: a count the tables do not have draws no divider.
  if (!dev->bNupBorder_ui || n <= 0 || n > 5) return area;
  static constexpr int kHalves[6][2] = {{0, 0}, {334, 337}, {339, 340}, {341, 342}, {343, 344}, {345, 346}};
  static constexpr int kPlain[6][2] = {{0, 0}, {297, 298}, {299, 300}, {301, 302}, {303, 304}, {305, 306}};
  const int divider = (twoHalves ? kHalves : kPlain)[n][L ? 0 : 1];
  // The two-page dividers start at the centre line with their left or top edge; the other dividers
  // are centred over the paper as whole bitmaps.
  if (divider == 297 || divider == 298) {
    if (!BitmapSize(divider, &s)) return area;
    const int cx = paper.left + (paper.right - paper.left) / 2, cy = paper.top + (paper.bottom - paper.top) / 2;
    if (divider == 297)
      DrawSingleBitmap(dc, divider, cx, cy - s.cy / 2, SRCAND);
    else
      DrawSingleBitmap(dc, divider, cx - s.cx / 2, cy, SRCAND);
  } else {
    DrawSingleBitmapCentred(dc, divider, paper, SRCAND);
  }
  return area;
}

// ---- Watermark text ----

struct Trig {
  // Both tables hold thousandths and are indexed in tenths of a degree, 0 to 3600 inclusive, hence
  // 3601 entries.
  int sine[3601];
  int cosine[3601];
};

// Fills the tables on first use; call_once keeps two threads from filling them at the same time.
// After that they are read without a lock, so nothing may write to them later.
const Trig& Tables() {
  static Trig t;
  static std::once_flag once;
  std::call_once(once, [] {
    const double kPi = 3.14159265358979323846;
    for (int a = 0; a <= 3600; ++a) {
      // The index is shifted by 5 tenths, so an entry is the value half a degree further on:
      // sine[0] is 1000 * sin(0.5 degrees) = 8.7, cut to 8, not 0.
      const double rad = (a + 5) / 10.0 * kPi / 180.0;
      auto hold = [](double v) {
        // Cuts towards zero and holds the result within -999 to 999, so an exact 1.0, as for
        // sine[895], is stored as 999.
        int i = static_cast<int>(std::trunc(v));
        return i > 999 ? 999 : (i < -999 ? -999 : i);
      };
      t.sine[a] = hold(1000.0 * std::sin(rad));
      t.cosine[a] = hold(1000.0 * std::cos(rad));
    }
  });
  return t;
}

// Keeps the index inside the tables: 3700 becomes 100, 3600 stays as the last entry, and negative
// angles become 0 rather than wrapping. Callers with negative angles have to normalise them first,
// as WatermarkAngleTenths does.
int IndexOf(int a) { return a > 3600 ? a % 3600 : (a < 0 ? 0 : a); }

// Draws eight stars in place of the watermark text, once in every page cell. The area is split
// into one or two halves, each half into the n-up grid, and the text is rotated about the cell's
// centre and then shifted by the chosen position.
void DrawWatermarkText(HDC dc, const RECT& area, const OEMDEV* dev, const DeviceDescription* desc,
                       LPCPROPSHEETPAGEW sheet, bool L) {
  if (!dev->bWmk) return;
  const SheetContext* ctx = GetSheetContext(sheet);
  const bool hosted = ctx && ctx->bHosted;
  const bool booklet = IsBooklet(dev);
  if (booklet && HasBookletPrint(desc) && hosted) return;
  const int n = NupCode(dev);
  if (n < 0 || n > 5) return;
  const int mode = dev->nLayoutMode;
  RECT areas[2] = {area, area};
  int count = 1;
  bool leftRight = false;
  // Booklets split along the sheet's long direction, and combination layouts do so when their mode
  // suits the sheet; otherwise the area stays whole.
  if (booklet) {
    count = 2, leftRight = L;
  } else if (dev->bLayout && !L && (mode == 0 || mode == 1 || mode == 4 || mode == 5)) {
    count = 2, leftRight = false;
  } else if (dev->bLayout && L && mode <= 3) {
    count = 2, leftRight = true;
  }
  if (count == 2) {
    if (leftRight) {
      const LONG mid = area.left + (area.right - area.left) / 2;
      areas[0].right = mid, areas[1].left = mid;
    } else {
      const LONG mid = area.top + (area.bottom - area.top) / 2;
      areas[0].bottom = mid, areas[1].top = mid;
    }
  }
  // In modes 2 to 5 one half has its position shifts reversed: the first half for 2 and 4, the
  // second for 3 and 5. Booklets and modes 0 and 1 have no such half.
  int mirrored = -1;
  if (count == 2 && !booklet) mirrored = (mode == 2 || mode == 4) ? 0 : ((mode == 3 || mode == 5) ? 1 : -1);
  // u tells whether the region that gets the grid is landscape. Halving a landscape sheet leaves
  // portrait halves, so the flag is inverted for two areas: code 1 then gives one column and two
  // rows in each half.
  const bool u = count == 1 ? L : !L;
  int columns = 1, rows = 1;
  switch (n) {
    case 1:
      columns = u ? 2 : 1, rows = u ? 1 : 2;
      break;
    case 2:
      columns = rows = 2;
      break;
    case 3:
      columns = u ? 3 : 2, rows = u ? 2 : 3;
      break;
    case 4:
      columns = rows = 3;
      break;
    case 5:
      columns = rows = 4;
      break;
    default:
      break;
  }
  // Point sizes by n-up code, smaller for more pages and for halved sheets, so that the stars suit
  // the cell.
  static constexpr int kSingle[6] = {10, 6, 4, 4, 3, 2}, kDouble[6] = {6, 4, 3, 2, 1, 1};
  const int points = count == 1 ? kSingle[n] : kDouble[n];
  const int a = WatermarkAngleTenths(dev->WmkInfo.nAngle);
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfEscapement = lf.lfOrientation = a;
  // Copies 15 letters and the terminating null, which is exactly 16 units.
  std::memcpy(lf.lfFaceName, WSTR("Times New Roman"), sizeof(WCHAR) * 16);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  const uint32_t cr = dev->WmkInfo.crColor;
  int r = cr & 0xFF, g = (cr >> 8) & 0xFF, b = (cr >> 16) & 0xFF;
  // Lightens a background watermark by moving each channel to the upper half: 0 becomes 125 and
  // 255 becomes 252. This precedes the grey conversion, so the grey is made from the lightened
  // colour.
  if (dev->WmkInfo.bBkGrnd) r = r / 2 + 125, g = g / 2 + 125, b = b / 2 + 125;
  // Weighted brightness for nColorMode 1; pure red, 255, becomes 255 * 30 / 100 = 76 in all three
  // channels.
  if (dev->nColorMode == 1) r = g = b = (g * 59 + b * 11 + r * 30) / 100;
  HGDIOBJ oldFont = SelectObject(dc, font);
  const COLORREF oldColour = SetTextColor(dc, RGB(r, g, b));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  static const WCHAR kStars[] = {'*', '*', '*', '*', '*', '*', '*', '*', 0};
  SIZE ext{};
  GetTextExtentPoint32W(dc, kStars, 8, &ext);
  const int w = MulDiv(ext.cx, 1, 2), h = MulDiv(ext.cy, 1, 2);
  const Trig& t = Tables();
  const int s = t.sine[IndexOf(a)], k = t.cosine[IndexOf(a)];
  const int32_t px = dev->WmkInfo.ptWmkPos.x, py = dev->WmkInfo.ptWmkPos.y;
  for (int i = 0; i < count; ++i) {
    const RECT& ar = areas[i];
    const int W = ar.right - ar.left, H = ar.bottom - ar.top;
    const int sign = i == mirrored ? -1 : 1;
    for (int rIndex = 0; rIndex < rows; ++rIndex)
      for (int c = 0; c < columns; ++c) {
        const RECT cell{ar.left + MulDiv(W, c, columns), ar.top + MulDiv(H, rIndex, rows),
                        ar.left + MulDiv(W, c + 1, columns), ar.top + MulDiv(H, rIndex + 1, rows)};
        const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
        // ExtTextOutW starts at the text's top left corner, so the start is moved back from the
        // cell centre by the rotated half-extent. For angle 0 with w = 40 and h = 10, the table
        // values 8 and 999 give about -40 and -10, which centres the text.
        int x = cell.left + cw / 2 + MulDiv(-s * h - k * w, 1, 1000);
        int y = cell.top + ch / 2 + MulDiv(s * w - k * h, 1, 1000);
        // Positions run from -100 to 100. Values from -33 to 33 leave the text centred, those
        // beyond move it by a third of the cell, and anything outside the range is ignored. In a
        // cell 60 wide, x position 50 moves it 20 to the right, or 20 to the left in the mirrored
        // half. Positive y moves up, against the pixel direction.
        if (px >= -100 && px <= -34) x -= sign * (cw / 3);
        if (px >= 34 && px <= 100) x += sign * (cw / 3);
        if (py >= 34 && py <= 100) y -= sign * (ch / 3);
        if (py >= -100 && py <= -34) y += sign * (ch / 3);
        // Clipping to the cell keeps rotated stars from running into the neighbouring page.
        ExtTextOutW(dc, x, y, ETO_CLIPPED, &cell, kStars, 8, nullptr);
      }
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  // The old font goes back first, as the new one must not be deleted while selected.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// ---- Caption ----

bool IsListPaper(int32_t id) {
  // True for papers whose name and size come from the sheet's paper lists instead of the device's
  // tables.
  return IsServerFormPaperId(id) || (id >= kFirstCustomPaperId && id <= kLastCustomPaperId);
}

// Copies a name of a fixed field, within the field, into a 260-unit buffer.
void CopyName(const WCHAR* field, size_t units, WCHAR* out) {
  // At most 259 units are taken so that the terminator fits; a field that fills its whole width
  // without a null is handled as well.
  const size_t n = wcsnlen(field, units < 259 ? units : 259);
  std::memcpy(out, field, n * sizeof(WCHAR));
  out[n] = 0;
}

// Stops at count or at a row with both nSize and nId zero, whichever comes first, and returns null
// if the id is not found. The pointer refers into the caller's list.
const PaperOptionRow* FindListRow(const PaperOptionRow* list, int count, int32_t id) {
  if (!list) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (list[i].nSize == 0 && list[i].nId == 0) break;
    if (list[i].nId == id) return &list[i];
  }
  return nullptr;
}

// The inch figure of a 0.1 mm size (micrometres when known, else 0), rounded by the custom-paper limits.
int32_t InchFigure(int32_t tenthMm, int32_t um, bool thousandths, bool customPaper, int32_t minimum, int32_t maximum) {
  // 127 is half of the divisor 254, so this rounds to nearest. At the custom minimum 253 rounds up
  // and at the maximum 0 rounds down, so the shown figure stays within the limits. 900 tenths (90
  // mm) give 354 hundredths of an inch normally, but 355 when 900 is the minimum.
  int32_t round = 127;
  bool atLimit = false;
  if (customPaper) {
    // The limits are in 0.1 mm, hence the factor 100 against micrometres. Without micrometres the
    // size has to equal the limit exactly.
    const bool atMin = um > 0 ? minimum * 100 >= um : tenthMm == minimum;
    const bool atMax = um > 0 ? um >= maximum * 100 : tenthMm == maximum;
    if (atMin)
      round = 253, atLimit = true;
    else if (atMax)
      round = 0, atLimit = true;
  }
  if (!thousandths) return (tenthMm * 100 + round) / 254;
  // Micrometres give the finer thousandths: 25400 * 10 / 254 = 1000. At a limit the 0.1 mm value
  // is used instead, so that the directed rounding applies to the limit itself.
  if (um > 0 && !atLimit) return (um * 10 + round) / 254;
  return (tenthMm * 1000 + round) / 254;
}

// One caption line: "name (WxHmm)" or "name (WxH")".
void CaptionLine(const OEMDEV* dev, const DeviceDescription* desc, int32_t id, const WCHAR* name, bool inch,
                 const CaptionSizes& sizes, const Size32& userInch, WCHAR* out, size_t cch) {
  // 64 units is the buffer size FormatScaledNumber writes to.
  WCHAR w[64] = {}, h[64] = {};
  if (!inch) {
    FormatScaledNumber(sizes.width, 10, w);
    FormatScaledNumber(sizes.length, 10, h);
    platform::FormatW(out, cch, WSTR("%s (%sx%smm)"), name, w, h);
    return;
  }
  const bool thousandths = desc && desc->FigureType == 1;
  int32_t iw = 0, ih = 0;
  // A custom size shows the inch numbers stored in the record; converting from millimetres could
  // change the last digit.
  if (id == kCustomSizePaperId) {
    iw = userInch.cx, ih = userInch.cy;
  } else {
    const bool custom = id >= kFirstCustomPaperId && id <= kLastCustomPaperId;
    Size32 minimum{}, maximum{};
    if (custom) GetUserPaperLimits(desc, &minimum, &maximum);
    iw = InchFigure(sizes.width, sizes.widthUm, thousandths, custom, minimum.cx, maximum.cx);
    ih = InchFigure(sizes.length, sizes.lengthUm, thousandths, custom, minimum.cy, maximum.cy);
  }
  FormatScaledNumber(iw, thousandths ? 1000 : 100, w);
  FormatScaledNumber(ih, thousandths ? 1000 : 100, h);
  // The inch sign as the ANSI code page has it.
  WCHAR sign[4] = {};
  MultiByteToWideChar(CP_ACP, 0, "\"", 1, sign, 3);
  platform::FormatW(out, cch, WSTR("%s (%sx%s%s)"), name, w, h, sign);
  (void)dev;
}

int TextWidth(HDC dc, const WCHAR* text, int length, SIZE* ext) {
  SIZE s{};
  GetTextExtentPoint32W(dc, text, length, &s);
  if (ext) *ext = s;
  return s.cx;
}

// Draws the input paper, an arrow and the output paper from top to bottom, then the copies. The
// font height comes from controlDc, the DC the view is finally copied to.
void DrawPaperCaption(HDC dc, const RECT& inner, HDC controlDc, const OEMDEV* dev, LPCPROPSHEETPAGEW sheet) {
  const int saved = SaveDC(dc);
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  lf.lfHeight = -MulDiv(9, GetDeviceCaps(controlDc, LOGPIXELSY), 72);
  HFONT font = CreateFontIndirectW(&lf);
  if (font) SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  const int x0 = inner.left + 2, y0 = inner.top + 2;
  // Leaves the same distance at the right edge as x0 is from 0: with x0 = 4 and a right edge of
  // 204, 196 pixels are available.
  const int available = inner.right - 2 * x0;

  WCHAR line1[600] = {}, line2[600] = {};
  const bool repeat = PaperCaptionLines(sheet, dev, line1, line2) != 0;
  const int len1 = static_cast<int>(wcsnlen(line1, 600));
  SIZE ext{};
  const int width1 = TextWidth(dc, line1, len1, &ext);
  if (width1 >= available)
    EllipsizeText(dc, x0, y0, line1, len1, width1, available);
  else
    TextOutW(dc, x0, y0, line1, len1);
  int y = y0 + ext.cy;

  // The arrow between the lines.
  SIZE xs{};
  GetTextExtentPoint32W(dc, WSTR("X"), 1, &xs);
  {
    // A downward triangle in a square as high as a text line. For side 16, q is 4 and the corners
    // are at 4,4 and 8,12 and 12,4 within the square.
    const int side = xs.cy, q = side / 4, left = x0 + xs.cx / 4;
    const POINT tri[3] = {{left + q, y + q}, {left + side / 2, y + side - q}, {left + side - q, y + q}};
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    Polygon(dc, tri, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  y += xs.cy;

  // Line 2: the output paper; the same paper repeats line 1 as it was drawn.
  if (repeat) {
    if (width1 >= available)
      EllipsizeText(dc, x0, y, line1, len1, width1, available);
    else
      TextOutW(dc, x0, y, line1, len1);
  } else {
    const int len2 = static_cast<int>(wcsnlen(line2, 600));
    const int width2 = TextWidth(dc, line2, len2, nullptr);
    if (width2 > available)
      EllipsizeText(dc, x0, y, line2, len2, width2, available);
    else
      TextOutW(dc, x0, y, line2, len2);
  }

  // The number of copies at the bottom right.
  WCHAR copies[16] = {};
  platform::FormatW(copies, WSTR("x%d"), static_cast<int>(dev->nCopies));
  const int lenC = static_cast<int>(wcsnlen(copies, 16));
  SIZE cs{};
  GetTextExtentPoint32W(dc, copies, lenC, &cs);
  TextOutW(dc, inner.right - cs.cx - 2, inner.bottom - cs.cy - 2, copies, lenC);
  // Restoring the DC also takes the bold font out of it, so the font can be deleted next.
  RestoreDC(dc, saved);
  if (font) DeleteObject(font);
}

}  // namespace

// ---- Public helpers ----

bool TwoColorMarkPair(int selection, int* image, int* mask) {
  static constexpr int kPairs[6][2] = {{9956, 9957}, {9964, 9965}, {9960, 9961},
                                       {9962, 9963}, {9966, 9967}, {9958, 9959}};
  // On an unknown selection the outputs are left untouched, so callers must check the result.
  if (selection < 0 || selection > 5) return false;
  *image = kPairs[selection][0];
  *mask = kPairs[selection][1];
  return true;
}

int WatermarkSine(int a) { return Tables().sine[IndexOf(a)]; }
int WatermarkCosine(int a) { return Tables().cosine[IndexOf(a)]; }

// Brings whole degrees into 0 to 3599 tenths. The remainder keeps the sign of a negative angle, so
// a turn is added: -45 becomes -450, then 3150.
int WatermarkAngleTenths(int16_t angle) {
  const int a = (10 * static_cast<int>(angle)) % 3600;
  return a < 0 ? a + 3600 : a;
}

// Writes value / divisor as a decimal without trailing zeros. out needs 64 units, and the divisor
// should be a power of ten, because its zeros set the number of decimals.
void FormatScaledNumber(int32_t value, int32_t divisor, WCHAR* out) {
  if (!out) return;
  out[0] = 0;
  if (divisor <= 0) divisor = 1;
  const bool negative = value < 0;
  // Widened before negation, since the lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t v = negative ? -static_cast<int64_t>(value) : value;
  const int64_t whole = v / divisor, rest = v % divisor;
  WCHAR digits[16] = {};
  int count = 0;
  for (int32_t d = divisor; d >= 10; d /= 10) ++count;  // the divisor's zeros
  if (count > 12) count = 12;
  int64_t r = rest;
  // Filled from the right so that leading zeros survive: 10050 with divisor 1000 leaves the rest
  // 50, written as 050, then trimmed to 05 for a result of 10.05.
  for (int i = count - 1; i >= 0; --i, r /= 10) digits[i] = static_cast<WCHAR>('0' + r % 10);
  int used = count;
  while (used > 0 && digits[used - 1] == '0') --used;
  digits[used] = 0;
  if (used > 0)
    platform::FormatW(out, 64, WSTR("%s%lld.%s"), negative ? WSTR("-") : WSTR(""), static_cast<long long>(whole),
                      digits);
  else
    platform::FormatW(out, 64, WSTR("%s%lld"), negative && whole ? WSTR("-") : WSTR(""), static_cast<long long>(whole));
}

// Draws the longest start of the text found to fit, followed by three dots. The dots are added
// even to text that would fit, so callers compare the widths first.
void EllipsizeText(HDC dc, int x, int y, const WCHAR* text, int length, int textWidth, int available) {
  static const WCHAR kDots[] = {'.', '.', '.', 0};
  if (!dc || !text) return;
  SIZE dots{};
  GetTextExtentPoint32W(dc, kDots, 3, &dots);
  const int room = available - dots.cx;
  if (room <= 0 || length <= 0 || textWidth <= 0) {
    TextOutW(dc, x, y, kDots, 3);
    return;
  }
  // First guess by proportion, then shortened one character at a time until it fits. With 40
  // characters 200 pixels wide and room for 100, the search starts at 20. It never lengthens the
  // guess, so narrow leading letters may leave some space.
  int n = static_cast<int>(static_cast<int64_t>(length) * room / textWidth);
  if (n > length) n = length;
  while (n > 0) {
    SIZE s{};
    GetTextExtentPoint32W(dc, text, n, &s);
    if (s.cx <= room) break;
    --n;
  }
  WCHAR buffer[604] = {};
  // Caps the text so that the dots and a terminator still fit into the 604 units.
  if (n > 600) n = 600;
  std::memcpy(buffer, text, static_cast<size_t>(n) * sizeof(WCHAR));
  std::memcpy(buffer + n, kDots, 3 * sizeof(WCHAR));
  TextOutW(dc, x, y, buffer, n + 3);
}

// Kinds 0 and 1 look in the input paper table, 2 and 3 in the output table; 1 and 3 take szName3,
// the others szName1. An unknown id leaves the name empty. name needs at least 49 units, 48 from
// the field and the null; unit may be null.
void GetPaperDisplayName(int32_t paperId, LPCPROPSHEETPAGEW sheet, WCHAR* name, int kind, uint8_t* unit) {
  if (!name) return;
  name[0] = 0;
  uint8_t u = 0;
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (IsListPaper(paperId)) {
    const SheetUiState* ui = GetSheetUiState(sheet);
    const PaperOptionRow* row = ui ? FindListRow(ui->pCustomPaperList, ui->nCustomPaperCount, paperId) : nullptr;
    if (row) {
      CopyName(row->szDisplayName, 48, name);
      u = row->nUnit ? 1 : 0;
    }
    if (unit) *unit = u;
    return;
  }
  const DeviceDescription* desc = LibraryDeviceDescription();
  const bool outputRow = kind == 2 || kind == 3;
  if (dev) u = outputRow ? dev->byUnitOutUserDefPaper : dev->byUnitInUserDefPaper;
  if (desc && outputRow && desc->OutPaperSizeList) {
    for (const OutPaperSizeItem* r = desc->OutPaperSizeList; r->szName1[0]; ++r)
      if (r->nValue == paperId) {
        CopyName(kind == 3 ? r->szName3 : r->szName1, 48, name);
        break;
      }
  } else if (desc && !outputRow && desc->PaperSizeList) {
    for (const PaperSizeItem* r = desc->PaperSizeList; r->szName1[0]; ++r)
      if (r->nValue == paperId) {
        CopyName(kind == 1 ? r->szName3 : r->szName1, 48, name);
        break;
      }
  }
  if (unit) *unit = u;
}

// Returns 1 with the size in 0.1 mm and the margins, or 0 if the paper is not found. The
// micrometre fields stay 0 when unknown, which InchFigure takes as a sign to use the 0.1 mm
// values.
int PaperCaptionSizes(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, int32_t paperId, int output, CaptionSizes* out) {
  if (!out) return 0;
  *out = CaptionSizes{};
  const SheetUiState* ui = GetSheetUiState(sheet);
  const PaperOptionRow* list = ui ? (output ? ui->pCustomOutPaperList : ui->pCustomPaperList) : nullptr;
  const int count = ui ? (output ? ui->nCustomOutPaperCount : ui->nCustomPaperCount) : 0;
  if (!dev || !list) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // Default margins, kept for the custom size; a list or table row replaces them with its own.
  for (int i = 0; i < 4; ++i) out->margins[i] = desc ? desc->UserPaperRowMargins[i] : 0;
  if (IsListPaper(paperId)) {
    const PaperOptionRow* row = FindListRow(list, count, paperId);
    if (!row) return 0;
    out->width = row->nWidth, out->length = row->nLength;
    out->widthUm = row->nWidthUm, out->lengthUm = row->nLengthUm;
    out->margins[0] = row->nMarginLeft, out->margins[1] = row->nMarginTop;
    out->margins[2] = row->nMarginRight, out->margins[3] = row->nMarginBottom;
    return 1;
  }
  if (paperId == kCustomSizePaperId) {
    const Size16& mm = output ? dev->sizOutUserDefPaperMM : dev->sizInUserDefPaperMM;
    const Size32& in = output ? dev->sizOutUserDefPaperIN : dev->sizInUserDefPaperIN;
    out->width = mm.cx, out->length = mm.cy;
    // Turns thousandths of an inch into micrometres, but trusts them only if they round to the
    // stored 0.1 mm value. 8500 gives 215900, which matches 2159 and is kept; if the record says
    // 2100, the result is 210000.
    auto micro = [](int32_t inch, int32_t tenth) {
      const int64_t v = (static_cast<int64_t>(inch) * 254 + 5) / 10;
      return (v + 50) / 100 == tenth ? static_cast<int32_t>(v) : tenth * 100;
    };
    out->widthUm = micro(in.cx, mm.cx);
    out->lengthUm = micro(in.cy, mm.cy);
    return 1;
  }
  const PaperSizeItem* row = FindPaperSizeItem(desc, paperId);
  if (!row) return 0;
  out->width = row->nWidth, out->length = row->nLength;
  out->margins[0] = row->nMarginLeft, out->margins[1] = row->nMarginTop;
  out->margins[2] = row->nMarginRight, out->margins[3] = row->nMarginBottom;
  return 1;
}

int PaperCaptionLines(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, WCHAR line1[600], WCHAR line2[600]) {
  line1[0] = line2[0] = 0;
  if (!dev) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  WCHAR name[260] = {};
  uint8_t unit = 0;
  CaptionSizes in{};
  PaperCaptionSizes(sheet, dev, dev->nPaperSize, 0, &in);
  GetPaperDisplayName(dev->nPaperSize, sheet, name, 1, &unit);
  const bool sizedIn = dev->nPaperSize == kCustomSizePaperId || IsListPaper(dev->nPaperSize);
  CaptionLine(dev, desc, dev->nPaperSize, name, sizedIn && unit, in, dev->sizInUserDefPaperIN, line1, 600);
  const int32_t out = dev->nOutPaperSize;
  if (out == kOutPaperSameA || out == kOutPaperSameB) {
    std::memcpy(line2, line1, 600 * sizeof(WCHAR));
    return 1;
  }
  WCHAR outName[260] = {};
  uint8_t outUnit = 0;
  CaptionSizes os{};
  int32_t id = out;
  // This choice has no size of its own: the id is resolved from the input paper and the dimensions
  // are calculated, without micrometres.
  if (out == kOutPaperDouble) {
    id = ResolveOutputPaperId(desc, dev->nPaperSize, out);
    int32_t size[2] = {0, 0};
    GetOutputPaperDimensions(desc, dev, size);
    os.width = size[0], os.length = size[1];
  } else {
    PaperCaptionSizes(sheet, dev, out, 1, &os);
  }
  GetPaperDisplayName(id, sheet, outName, 3, &outUnit);
  // The output table may have no name for the custom size, so the input table's name is used
  // instead.
  if (id == kCustomSizePaperId && outName[0] == 0) GetPaperDisplayName(id, sheet, outName, 1, &outUnit);
  const bool sized = id == kCustomSizePaperId || IsListPaper(id);
  CaptionLine(dev, desc, id, outName, sized && outUnit, os, dev->sizOutUserDefPaperIN, line2, 600);
  return 0;
}

// ---- The view ----

void DrawPaperView(HDC dc, const RECT* rect, LPCPROPSHEETPAGEW pageParam, int fromSnapshot) {
  if (!dc || !rect) return;
  OEMDEV* dev = fromSnapshot ? GetSheetOEMDEVSnapshot(pageParam) : GetSheetOEMDEV(pageParam);
  if (!dev) return;
  SheetUiState* ui = GetSheetUiState(pageParam);
  // The drawn record gets the pending values for this call only; the saved bytes go back on every way out.
  struct Restore {
    OEMDEV* dev;
    bool active;
    OEMDEV saved;
    ~Restore() {
      if (active) std::memcpy(dev, &saved, sizeof(OEMDEV));
    }
  };
  // Declared before the first return that follows the patching, so its destructor covers the
  // failure exits too. Anything written to the record while drawing is lost when the saved bytes
  // return.
  Restore restore;
  restore.dev = dev;
  // Without UI state nothing is patched and saved is never filled, so it must not be copied back.
  restore.active = ui != nullptr;
  if (ui) {
    std::memcpy(&restore.saved, dev, sizeof(OEMDEV));
    ApplyPendingValues(ui, dev);
  }
  const int width = rect->right > rect->left ? rect->right - rect->left : rect->left - rect->right;
  const int height = rect->bottom > rect->top ? rect->bottom - rect->top : rect->top - rect->bottom;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  // Made from dc, not mem: a new memory DC holds a monochrome bitmap, and a bitmap compatible with
  // it would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  if (!bitmap) {
    DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  SetStretchBltMode(mem, COLORONCOLOR);
  RECT inner = *rect;
  InflateRect(&inner, -2, -2);
  const DeviceDescription* desc = LibraryDeviceDescription();

  // The order is the stacking order, background first. The sheet has to be drawn before the rest
  // because its rectangles and direction place the later layers, and DrawNupFrame supplies the
  // area for page numbers and watermark.
  DrawPaperBackground(mem, inner, dev);
  const SheetResult sheet = DrawSheetPicture(mem, inner, dev);
  const bool L = sheet.landscape;
  DrawImagePicture(mem, sheet.paper, dev, pageParam, L);
  DrawOverlayMark(mem, sheet.paper, dev, desc, L);
  const RECT pageArea = DrawNupFrame(mem, sheet.paper, dev, desc, L);
  DrawPageNumbers(mem, &pageArea, dev, L);
  DrawWatermarkText(mem, pageArea, dev, desc, pageParam, L);
  DrawBookletFrontPageMark(mem, &inner, dev, &sheet.bounds, L);
  DrawBindingMarks(mem, &sheet.paper, dev, L);
  DrawPunchMarks(mem, &sheet.paper, dev, L);
  DrawStapleMarks(mem, &sheet.paper, dev, L);
  DrawDuplexEdgeMarks(mem, &sheet.paper, dev, L);
  DrawBookletFinishMark(mem, &sheet.bounds, dev, L);
  DrawPaperCaption(mem, inner, dc, dev, pageParam);
  DrawPreviewFrame(mem, rect);

  // The finished picture is copied in one step, which avoids flicker. The copy runs from 0,0 to
  // 0,0 while the layers use rect's own coordinates, so rect is expected to start at 0,0.
  BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
