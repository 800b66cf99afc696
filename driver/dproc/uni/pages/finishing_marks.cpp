// The finishing layers of the paper view.
#include "finishing_marks.h"

#include "paper_view_draw.h"
#include "shared_utils.h"
#include "sheet_decisions.h"

using namespace paperview;

namespace {

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

int Edge(const OEMDEV* dev) { return GetBindingEdge(Desc(), dev->nOrientation, dev); }

RECT Inset(const RECT& r) { return RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}; }

enum class Corner { TopLeft, TopRight, BottomLeft };

// A pair at a corner of a rectangle (the image's size decides the right and bottom corners).
void PairAtCorner(HDC dc, int image, int mask, const RECT& r, Corner corner) {
  SIZE s{};
  if (!BitmapSize(image, &s)) return;
  const int x = corner == Corner::TopRight ? r.right - s.cx : r.left;
  const int y = corner == Corner::BottomLeft ? r.bottom - s.cy : r.top;
  DrawImagePair(dc, image, mask, x, y);
}

}  // namespace

void DrawBindingMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L) {
  if (!dc || !paper || !dev || dev->bMusenToji) return;
  const DeviceDescription* desc = Desc();
  const RECT in = Inset(*paper);
  const int thick = dev->bBinding ? 2 : 0;
  if (IsBooklet(dev)) {
    int dx = 0, dy = 0, id = 0;
    if (L) {
      id = dev->bBinding ? 11023 : 11063;
      const bool reversed = HasBookletPrint(desc) ? dev->nBookletOrder == 2 : dev->nBinding == 16;
      dx = reversed ? 4 : -4, dy = -2;
    } else {
      id = dev->bBinding ? 11022 : 11062;
      dx = -2, dy = (HasBookletPrint(desc) && dev->nBookletOrder == 4) ? 4 : -4;
    }
    SIZE s{};
    if (!BitmapSize(id, &s)) return;
    DrawSingleBitmap(dc, id, in.left + (in.right - in.left) / 2 - s.cx / 2 + dx,
                     in.top + (in.bottom - in.top) / 2 - s.cy / 2 + dy, SRCAND);
    return;
  }
  if (HasFourBindingEdges(desc)) {
    int image = 0;
    Corner corner = Corner::TopLeft;
    switch (dev->nBinding) {
      case 0:
        image = 437;
        break;
      case 1:
        image = 437, corner = Corner::TopRight;
        break;
      case 2:
        image = 433;
        break;
      case 3:
        image = 433, corner = Corner::BottomLeft;
        break;
      case 4:
        image = 445;
        break;
      case 5:
        image = 445, corner = Corner::TopRight;
        break;
      case 6:
        image = 441;
        break;
      case 7:
        image = 441, corner = Corner::BottomLeft;
        break;
      case 10:
        image = L ? 433 : 437;
        break;
      case 11:
        image = L ? 445 : 441;
        break;
      default:
        return;
    }
    PairAtCorner(dc, image + thick, image + thick + 1, in, corner);
    return;
  }
  const int e = Edge(dev);
  int image = 0;
  if (e == 14 || e == 15 || e == 16)
    image = L ? 445 : 437;
  else if (e == 17)
    image = L ? 433 : 441;
  else
    return;
  PairAtCorner(dc, image + thick, image + thick + 1, in, dev->nBinding == 16 ? Corner::TopRight : Corner::TopLeft);
}

void DrawPunchMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L) {
  if (!dc || !paper || !dev) return;
  if (IsBooklet(dev) || dev->bMusenToji || !dev->bPunch || HasFourBindingEdges(Desc())) return;
  const int e = Edge(dev), holes = dev->nPunchNum;
  int image = 0, group = -1;
  if (e == 15 || e == 16) {
    image = L ? 10022 : 10010;
    if (holes == 1 || holes == 4 || holes == 5)
      group = 0;
    else if (holes == 2 || holes == 7 || holes == 8)
      group = 4;
    else if (holes == 3 || holes == 10 || holes == 11)
      group = 8;
  } else if (e == 17) {
    image = L ? 10008 : 10020;
    if (holes == 1 || holes == 6)
      group = 0;
    else if (holes == 2 || holes == 9)
      group = 4;
    else if (holes == 3 || holes == 12)
      group = 8;
  }
  if (image == 0 || group < 0) return;
  const int b = dev->nBinding;
  if (b != 14 && b != 15 && b != 16 && b != 17) return;
  PairAtCorner(dc, image + group, image + group + 1, Inset(*paper), b == 16 ? Corner::TopRight : Corner::TopLeft);
}

void DrawStapleMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L) {
  if (!dc || !paper || !dev || dev->bMusenToji || (!dev->bStaple && !dev->bCenterStapleFold)) return;
  const DeviceDescription* desc = Desc();
  const int e = Edge(dev);
  if (IsBooklet(dev)) {
    int image = 0, dx = 0, dy = 0;
    if (HasBookletPrint(desc)) {
      if (L)
        dev->nBookletOrder == 2 ? (image = 10006, dx = 5) : (image = 10004, dx = -4);
      else
        dev->nBookletOrder == 4 ? (image = 11064, dy = 5) : (image = 10002, dy = -4);
    } else if (L) {
      if (e == 14 || e == 15 || e == 17)
        image = 10004, dx = -4;
      else if (e == 16)
        image = 10006, dx = 5;
      else
        return;
    } else {
      image = 10002, dy = -4;
    }
    DrawImagePairCentred(dc, image, image + 1, *paper, dx, dy);
    return;
  }
  const RECT in = Inset(*paper);
  if ((dev->bCenterStapleFold && !dev->bStaple) || dev->nStapleMode == 8) {
    const int image = L ? 10004 : 10002;
    SIZE s{};
    if (!BitmapSize(image, &s)) return;
    if (L)
      DrawImagePair(dc, image, image + 1, in.left + (in.right - in.left) / 2 - s.cx / 2, in.top);
    else
      DrawImagePair(dc, image, image + 1, in.left, in.top + (in.bottom - in.top) / 2 - s.cy / 2);
    return;
  }
  const int m = dev->nStapleMode;
  int image = 0;
  Corner corner = Corner::TopLeft;
  if (e == 0 || e == 14 || e == 15) {
    // Edge 0 (four-edge devices) shows the one-staple mark of mode 3 only: its other modes name a picture
    // without a place on the sheet, so nothing is drawn for them.
    if (m == 3 || ((m == 1) && e != 0))
      image = L ? 9988 : 9990;
    else if ((m == 2 || m == 5) && e != 0)
      image = L ? 10004 : 9998;
  } else if (e == 2) {
    if (m == 4 && L) image = 9992, corner = Corner::TopRight;
  } else if (e == 5 || e == 16) {
    corner = Corner::TopRight;
    if (m == 4 || (m == 1 && e != 5))
      image = L ? 9992 : 9994;
    else if ((m == 2 || m == 6) && e != 5)
      image = L ? 10006 : 10000;
  } else if (e == 6) {
    if (m == 3 && !L) image = 9988;
  } else if (e == 17) {
    if (m == 1 || m == 3)
      image = L ? 9988 : 9990;
    else if (m == 2 || m == 7)
      image = L ? 9996 : 10002;
    else if (m == 4)
      image = L ? 9992 : 9994, corner = L ? Corner::TopLeft : Corner::TopRight;
  }
  if (image) PairAtCorner(dc, image, image + 1, in, corner);
}

void DrawDuplexEdgeMarks(HDC dc, const RECT* paper, const OEMDEV* dev, bool L) {
  if (!dc || !paper || !dev || (dev->nDuplex != 2 && dev->nDuplex != 3 && dev->nDuplex != 4)) return;
  const DeviceDescription* desc = Desc();
  int b = dev->nBinding == 14 ? Edge(dev) : dev->nBinding;
  if (IsBooklet(dev) && HasBookletPrint(desc)) {
    switch (dev->nBookletOrder) {
      case 1:
        b = 15;
        break;
      case 2:
        b = 16;
        break;
      case 3:
        b = 17;
        break;
      case 4:
        b = L ? 3 : 7;
        break;
      default:
        return;
    }
  }
  int index = b;
  switch (b) {
    case 10:
      index = L ? 2 : 0;
      break;
    case 11:
      index = L ? 4 : 6;
      break;
    case 15:
      index = L ? 4 : 0;
      break;
    case 16:
      index = L ? 5 : 1;
      break;
    case 17:
      index = L ? 2 : 6;
      break;
    default:
      break;
  }
  static constexpr int kColour[8] = {425, 423, 421, 419, 417, 415, 429, 427};
  static constexpr int kGrey[8] = {11008, 11006, 11004, 11048, 11002, 11000, 11010, 11050};
  if (index < 0 || index > 7) return;
  const int image = IsColourGroup(dev) ? kColour[index] : kGrey[index];
  SIZE s{};
  if (!BitmapSize(image, &s)) return;
  const RECT& r = *paper;
  int x = r.left - 2, y = r.top - 2;
  switch (index) {
    case 0:
    case 4:
      x = r.right - s.cx + 6;
      break;
    case 2:
    case 6:
      y = r.bottom - s.cy + 6;
      break;
    case 3:
    case 7:
      y = r.top - 4;
      break;
    default:
      break;
  }
  DrawImagePair(dc, image, image + 1, x, y);
}

void DrawBookletFrontPageMark(HDC dc, const RECT* inner, const OEMDEV* dev, const RECT* sheetBounds, bool L) {
  (void)inner;
  if (!dc || !sheetBounds || !dev || !IsBooklet(dev)) return;
  const RECT& r = *sheetBounds;
  const int W = r.right - r.left, H = r.bottom - r.top;
  const bool bookletPrint = HasBookletPrint(Desc());
  int image = 0, x = 0, y = 0;
  if (L) {
    const bool reversed = bookletPrint ? dev->nBookletOrder == 2 : dev->nBinding == 16;
    if (reversed)
      image = 11014, x = r.left - 3 + W / 2, y = r.top - 2;
    else
      image = 11012, x = r.left, y = r.top - 2;
  } else if (bookletPrint && dev->nBookletOrder == 4) {
    image = 11052, x = r.left - 2, y = r.top - 3 + H / 2;
  } else {
    image = 11016, x = r.left - 2, y = r.top;
  }
  DrawImagePair(dc, image, image + 1, x, y);
}

void DrawBookletFinishMark(HDC dc, const RECT* sheetBounds, const OEMDEV* dev, bool L) {
  if (!dc || !sheetBounds || !dev || !IsBooklet(dev)) return;
  const bool bookletPrint = HasBookletPrint(Desc());
  const bool reversed = bookletPrint ? dev->nBookletOrder == (L ? 2 : 4) : (L && dev->nBinding == 16);
  const int row = (L ? 0 : 2) + (reversed ? 1 : 0);
  int column = 0;
  if ((dev->bStaple && dev->bFolding) || dev->bCenterStapleFold)
    column = 3;
  else if (dev->bStaple)
    column = 1;
  else if (dev->bFolding)
    column = 2;
  static constexpr int kBadges[4][4] = {{11032, 11034, 11036, 11038},
                                        {11040, 11042, 11044, 11046},
                                        {11024, 11026, 11028, 11030},
                                        {11054, 11056, 11058, 11060}};
  const int image = kBadges[row][column];
  DrawImagePair(dc, image, image + 1, 5, sheetBounds->top);
}
