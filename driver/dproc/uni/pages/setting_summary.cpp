// The setting summary button of the document pages.
#include "setting_summary.h"

#include "message_area.h"
#include "paper_view_draw.h"
#include "preview_pane.h"
#include "printer_records.h"
#include "shared_utils.h"

using namespace paperview;

namespace {

// Turns the settings record and the device description into a list of grid cells, then paints that
// list on the button. One small function per setting picks icon pairs and tip slots through
// CellBuilder, and BuildSummaryCells decides which settings the device gets and in what order.
// DrawSettingSummary draws the cells into a memory bitmap, sets up their tooltips and copies the
// bitmap to the button in one step. Choosing and drawing meet in the SummaryCell array, so a new
// state of a setting is added in its cell function and the drawing code stays as it is.
struct CellBuilder {
  SummaryCell cell{};
  CellBuilder(int row, int column) { cell.row = row, cell.column = column; }
  CellBuilder& Layer(int image, int mask) {
    // The counter goes up last, so image and mask land at the same index. A fourth layer is
    // dropped silently; CoversCell can use all three places.
    if (cell.layers < 3) cell.images[cell.layers] = image, cell.masks[cell.layers] = mask, ++cell.layers;
    return *this;
  }
  CellBuilder& Tip(int32_t slot) {
    if (cell.tips < 2) cell.tipSlots[cell.tips++] = slot;
    return *this;
  }
};

// Needs the record's flag and a description with Overlay_DlgType 1; a null description gives
// false. The output method and overlay cells both ask this, so they agree on when a form is being
// created.
bool CreatesForm(const OEMDEV* dev, const DeviceDescription* desc) {
  return dev->bCreateForm && desc && desc->Overlay_DlgType == 1;
}

SummaryCell OutputMethodCell(const OEMDEV* dev, const DeviceDescription* desc) {
  CellBuilder b(0, 0);
  // Form creation wins over nOutputMethod, which is then not looked at.
  if (CreatesForm(dev, desc)) return b.Layer(801, 802).Tip(8).cell;
  switch (dev->nOutputMethod) {
    case 1:
    case 7:
      return b.Layer(807, 808).Tip(2).cell;
    case 2:
    case 8:
      return b.Layer(809, 810).Tip(3).cell;
    case 3:
    case 6:
      return b.Layer(803, 804).Layer(811, 812).Tip(4).cell;
    case 4:
    case 10:
      return b.Layer(805, 806).Tip(5).cell;
    case 9:
      return b.Layer(803, 804).Layer(815, 816).Tip(6).cell;
    case 11:
      return b.Layer(1086, 1087).Tip(9).cell;
    default:
      return b.Layer(803, 804).Tip(1).cell;
  }
}

// Layers are stacked from back to front: back cover, body, front cover. With the front cover on in
// mode 5 and the back cover off, the cell gets 873/874 and 879/880, with tips 105 and 108. A cover
// that is on with a mode outside 1 to 5 adds no cover layer, yet still selects body 873/874.
SummaryCell CoversCell(const OEMDEV* dev) {
  CellBuilder b(1, 0);
  if (dev->bBackCover) {
    const int m = dev->nBackCoverMode;
    if (m == 1 || m == 4)
      b.Layer(867, 868);
    else if (m == 2 || m == 3 || m == 5)
      b.Layer(869, 870);
  }
  if (dev->bFrontCover || dev->bBackCover)
    b.Layer(873, 874);
  else
    b.Layer(871, 872);
  if (dev->bFrontCover) {
    const int m = dev->nFrontCoverMode;
    if (m == 1 || m == 4)
      b.Layer(877, 878);
    else if (m == 2 || m == 3 || m == 5)
      b.Layer(879, 880);
  }
  // Tips do not follow the mode number: modes 1 and 4 share the first slot, then come 5, 2 and 3.
  // Back cover mode 3 gives 109 + 3 = 112. An unknown mode gives 0, which the callers below take
  // as no tip.
  auto tip = [](bool on, int mode, int off, int first) {
    if (!on) return off;
    switch (mode) {
      case 1:
      case 4:
        return first;
      case 5:
        return first + 1;
      case 2:
        return first + 2;
      case 3:
        return first + 3;
      default:
        return 0;
    }
  };
  if (int t = tip(dev->bFrontCover, dev->nFrontCoverMode, 103, 104)) b.Tip(t);
  if (int t = tip(dev->bBackCover, dev->nBackCoverMode, 108, 109)) b.Tip(t);
  return b.cell;
}

SummaryCell SeparatorCell(const OEMDEV* dev) {
  CellBuilder b(1, 1);
  if (!dev->CoverPrinter.bSeparator) return b.Layer(885, 886).Tip(120).cell;
  switch (dev->CoverPrinter.nSeparatorMode) {
    case 1:
      return b.Layer(891, 892).Tip(121).cell;
    case 2:
      return b.Layer(893, 894).Tip(122).cell;
    case 3:
      return b.Layer(889, 890).Tip(124).cell;
    default:
      return b.Layer(887, 888).Tip(123).cell;
  }
}

SummaryCell InterleaveCell(const OEMDEV* dev) {
  CellBuilder b(1, 2);
  if (!dev->bOHP) return b.Layer(899, 898).Tip(130).cell;
  if (dev->nOHPMode == 2) return b.Layer(900, 898).Tip(132).cell;
  return b.Layer(897, 898).Tip(131).cell;
}

SummaryCell OverlayCell(const OEMDEV* dev, const DeviceDescription* desc, bool hosted) {
  CellBuilder b(1, 3);
  // Booklet on a device that makes booklets hides the watermark in a hosted sheet.
  const bool booklet = dev->nDuplex == 3 || dev->nDuplex == 4;
  const bool watermark = dev->bWmk && !(booklet && HasBookletPrint(desc) && hosted);
  // A device with Overlay gets icons that combine overlay and watermark; without it the cell tells
  // about the watermark alone, split by bBkGrnd.
  if (desc && desc->Overlay) {
    // Row number for both tables: 0 creating a form, 1 overlay on, 2 neither. A row holds image,
    // mask and tip slot. Overlay on with a visible watermark reads kShown[1], so 11120, 11121 and
    // tip 225.
    const int state = CreatesForm(dev, desc) ? 0 : (dev->bOverlay ? 1 : 2);
    static constexpr int kShown[3][3] = {{11122, 11123, 224}, {11120, 11121, 225}, {11118, 11119, 223}};
    static constexpr int kHidden[3][3] = {{11116, 11117, 221}, {11114, 11115, 222}, {11112, 11113, 220}};
    const int* r = watermark ? kShown[state] : kHidden[state];
    return b.Layer(r[0], r[1]).Tip(r[2]).cell;
  }
  if (!watermark) return b.Layer(907, 906).Tip(150).cell;
  return dev->WmkInfo.bBkGrnd ? b.Layer(909, 906).Tip(151).cell : b.Layer(908, 906).Tip(152).cell;
}

SummaryCell CopyProtectCell(const OEMDEV* dev) {
  CellBuilder b(1, 4);
  if (!dev->bCopyProtect) return b.Layer(956, 957).Tip(226).cell;
  if (dev->bCompositeMethod) return b.Layer(11110, 11111).Tip(250).cell;
  return b.Layer(11108, 11109).Tip(228).cell;
}

SummaryCell ColourCell(const OEMDEV* dev) {
  CellBuilder b(2, 0);
  struct Row {
    int colour[3];
    int grey[3];
  };
  // Indexed by nColorMatch, with image, mask and tip slot for colour and for grey. Value 4 gives
  // 918, 919 and tip 164 in colour, or 938, 939 and tip 184 in grey. Values outside 1 to 9 use row
  // 0, which borrows the icons of row 1 but has its own tips.
  static constexpr Row kRows[10] = {
      {{910, 911, 160}, {930, 931, 180}},  // any other value
      {{910, 911, 161}, {930, 931, 181}}, {{922, 923, 162}, {940, 941, 182}}, {{924, 925, 163}, {942, 943, 183}},
      {{918, 919, 164}, {938, 939, 184}}, {{928, 929, 165}, {946, 947, 185}}, {{912, 913, 166}, {932, 933, 186}},
      {{920, 921, 167}, {930, 931, 187}}, {{914, 915, 168}, {934, 935, 188}}, {{916, 917, 169}, {936, 937, 189}},
  };
  const int match = dev->nColorMatch >= 1 && dev->nColorMatch <= 9 ? dev->nColorMatch : 0;
  const int* r = IsColourGroup(dev) ? kRows[match].colour : kRows[match].grey;
  return b.Layer(r[0], r[1]).Tip(r[2]).cell;
}

}  // namespace

// The array must have room for 15 cells; the code below fills at most 11. Without a description
// just the covers, overlay and colour cells remain, and without a record there are none.
int BuildSummaryCells(LPCPROPSHEETPAGEW pageParam, const OEMDEV* dev, SummaryCell cells[15]) {
  if (!dev || !cells) return 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  const SheetContext* ctx = GetSheetContext(pageParam);
  const bool hosted = ctx && ctx->bHosted;
  const DevOption* devOption = GetSheetDevOption(pageParam);
  int n = 0;
  // Tests a description field through a member pointer, reading a null description as "not
  // supported".
  auto on = [desc](int32_t DeviceDescription::*field) { return desc && desc->*field; };
  if (on(&DeviceDescription::JobRetention)) cells[n++] = OutputMethodCell(dev, desc);
  if (on(&DeviceDescription::ImageShift))
    cells[n++] = dev->bImgShift ? CellBuilder(0, 1).Layer(819, 820).Tip(21).cell
                                : CellBuilder(0, 1).Layer(817, 818).Tip(20).cell;
  if (on(&DeviceDescription::Chapter))
    cells[n++] = dev->bChapterMode ? CellBuilder(0, 2).Layer(823, 824).Tip(31).cell
                                   : CellBuilder(0, 2).Layer(821, 822).Tip(30).cell;
  cells[n++] = CoversCell(dev);
  if (on(&DeviceDescription::SeparatePagePrint)) cells[n++] = SeparatorCell(dev);
  if (on(&DeviceDescription::OHP_Interleave)) cells[n++] = InterleaveCell(dev);
  cells[n++] = OverlayCell(dev, desc, hosted);
  if (desc && desc->CopyProtect == 256) cells[n++] = CopyProtectCell(dev);  // CopyProtect "Driver"
  cells[n++] = ColourCell(dev);
  if (on(&DeviceDescription::UserAuthentication)) {
    // Authentication is tested for its disabled item and account track below for its enabled one.
    // When the tests come out false, authentication therefore shows as on (950/951) and account
    // track as off (952/953).
    const bool disabled =
        IsDeviceOptionSet(devOption, DeviceOptionList(), "DevUserAuthentication", "DevUserAuthentic_Dis");
    cells[n++] =
        disabled ? CellBuilder(2, 1).Layer(948, 949).Tip(200).cell : CellBuilder(2, 1).Layer(950, 951).Tip(201).cell;
  }
  if (on(&DeviceDescription::AccountTrackSetting)) {
    const bool enabled = IsDeviceOptionSet(devOption, DeviceOptionList(), "DevAccountTrack", "DevAccountTrack_Ena");
    cells[n++] =
        enabled ? CellBuilder(2, 2).Layer(954, 955).Tip(211).cell : CellBuilder(2, 2).Layer(952, 953).Tip(210).cell;
  }
  return n;
}

void DrawScaledIcon(HDC dc, const RECT* cell, int image, int mask) {
  if (!dc || !cell) return;
  HMODULE images = ViewImages();
  if (!images) return;
  HBITMAP im = LoadBitmapW(images, MAKEINTRESOURCEW(image));
  HBITMAP mk = LoadBitmapW(images, MAKEINTRESOURCEW(mask));
  BITMAP bm{};
  if (im && mk && GetObjectW(im, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
    const int cw = cell->right - cell->left, ch = cell->bottom - cell->top;
    int x = cell->left, y = cell->top, w = bm.bmWidth, h = bm.bmHeight;
    // A 64 x 32 bitmap in a 40 x 30 cell: 40 x 32 = 1280 is not above 30 x 64 = 1920, so the width
    // decides. It becomes 40 x 20 and moves down by 5 to sit in the middle.
    if (w > cw || h > ch) {
      // The smaller ratio, kept exact in integers: width-bound when cw / w <= ch / h.
      if (static_cast<int64_t>(cw) * bm.bmHeight <= static_cast<int64_t>(ch) * bm.bmWidth)
        w = cw, h = static_cast<int>(static_cast<int64_t>(bm.bmHeight) * cw / bm.bmWidth);
      else
        h = ch, w = static_cast<int>(static_cast<int64_t>(bm.bmWidth) * ch / bm.bmHeight);
      x = cell->left + (cw - w) / 2;
      y = cell->top + (ch - h) / 2;
    }
    HDC src = CreateCompatibleDC(dc);
    if (src) {
      HGDIOBJ old = SelectObject(src, mk);
      // The mask must go first: AND blacks out the icon's shape, so the XOR that follows puts the
      // image's own colours there. Both calls use the image's size, so the mask has to be as
      // large.
      StretchBlt(dc, x, y, w, h, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCAND);
      SelectObject(src, im);
      StretchBlt(dc, x, y, w, h, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCINVERT);
      // The bitmaps have to leave the DC before DeleteObject below, as GDI does not delete a
      // selected bitmap.
      SelectObject(src, old);
      DeleteDC(src);
    }
  }
  if (im) DeleteObject(im);
  if (mk) DeleteObject(mk);
}

void DrawSettingSummary(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW pageParam, HWND tooltip) {
  if (!item || !item->hDC) return;
  const RECT& r = item->rcItem;
  const OEMDEV* dev = GetSheetOEMDEV(pageParam);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  HDC mem = CreateCompatibleDC(item->hDC);
  if (!mem) return;
  HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, width, height);
  if (!bitmap) {
    DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  RECT all{0, 0, width, height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HWND page = item->hwndItem ? GetParent(item->hwndItem) : nullptr;
  const int x0 = r.left + 3, y0 = r.top + 3;
  // Leaves 3 pixels free on both sides. The division drops the remainder, so a face 203 wide gives
  // columns of 197 / 5 = 39 with 2 pixels over at the right.
  const int cw = (r.right - x0 - 3) / 5, ch = (r.bottom - y0 - 3) / 3;
  // Not initialised; entries from count onwards must not be read.
  SummaryCell cells[15];
  const int count = BuildSummaryCells(pageParam, dev, cells);
  for (int i = 0; i < count; ++i) {
    const SummaryCell& c = cells[i];
    const RECT cell{x0 + c.column * cw, y0 + c.row * ch, x0 + (c.column + 1) * cw, y0 + (c.row + 1) * ch};
    for (int k = 0; k < c.layers; ++k) DrawScaledIcon(mem, &cell, c.images[k], c.masks[k]);
    // Runs at each paint, so the tooltip areas are set again from the rectangles just drawn.
    if (c.tips > 0) ShowViewTipsTooltip(page, tooltip, &cell, c.tipSlots, c.tips);
  }
  // Drawn after the icons so that they cannot cover the frame.
  DrawPreviewFrame(mem, &r);
  BitBlt(item->hDC, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}
