// The printer view and the logo painters.
#include "printer_view.h"

#include <cstring>

#include "ddproc_startup.h"
#include "ddproc_text.h"

namespace {

using namespace printer_view;

// A bitmap of this library's own resources, freed with the object.
class OwnBitmap {
 public:
  // A missing module or resource leaves the object empty instead of failing. Callers test it with
  // the bool operator.
  explicit OwnBitmap(int id) {
    HINSTANCE module = DeviceLibraryModule();
    if (module) bitmap_ = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    // The size must be known whenever the handle is held, because every placement is computed from
    // it. A bitmap that can't be measured is dropped and counts as missing.
    if (bitmap_ && GetObjectW(bitmap_, sizeof(info_), &info_) != sizeof(info_)) {
      DeleteObject(bitmap_);
      bitmap_ = nullptr;
    }
  }
  ~OwnBitmap() {
    if (bitmap_) DeleteObject(bitmap_);
  }
  // A copy would hold the same handle, and both destructors would delete it.
  OwnBitmap(const OwnBitmap&) = delete;
  OwnBitmap& operator=(const OwnBitmap&) = delete;
  explicit operator bool() const { return bitmap_ != nullptr; }
  HBITMAP get() const { return bitmap_; }
  int width() const { return bitmap_ ? info_.bmWidth : 0; }
  int height() const { return bitmap_ ? info_.bmHeight : 0; }

 private:
  HBITMAP bitmap_ = nullptr;
  BITMAP info_{};
};

// Copies the bitmap to (x, y) with the raster operation.
void Blit(HDC dc, const OwnBitmap& bitmap, int x, int y, DWORD rop) {
  // An empty bitmap draws nothing, so callers may pass one unchecked.
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap.get());
  BitBlt(dc, x, y, bitmap.width(), bitmap.height(), memory, 0, 0, rop);
  // The old bitmap goes back before the DC is deleted. GDI doesn't delete a bitmap still selected
  // into a DC, so the OwnBitmap destructor would otherwise fail to free it.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// A plain bitmap with its centre on (cx, cy), combined with SRCAND.
void DrawCentred(HDC dc, int id, int cx, int cy) {
  OwnBitmap bitmap(id);
  Blit(dc, bitmap, cx - bitmap.width() / 2, cy - bitmap.height() / 2, SRCAND);
}

// A highlight: the mask with SRCAND, then the image with SRCINVERT, placed by the image's size; the image
// alone with SRCAND when the mask is missing.
void DrawHighlight(HDC dc, int imageId, int maskId, int cx, int cy) {
  OwnBitmap image(imageId);
  if (!image) return;
  // The mask uses the image's position too, so the two must line up from their top left corners.
  const int x = cx - image.width() / 2, y = cy - image.height() / 2;
  OwnBitmap mask(maskId);
  if (!mask) {
    Blit(dc, image, x, y, SRCAND);
    return;
  }
  // Where the mask is black the AND clears the destination, and where it is white the destination
  // stays. The XOR then puts the image into the cleared area, so the two steps can't be swapped.
  Blit(dc, mask, x, y, SRCAND);
  Blit(dc, image, x, y, SRCINVERT);
}

// A null value matches nothing, so an option that SelectedDeviceOptionValue can't resolve reads as
// not installed.
bool ValueIs(const char* value, const char* keyword) { return value && ddproc::EqualsNoCase(value, keyword); }

// Ties an input tray keyword to the image and mask that DrawHighlight combines. A keyword outside
// the table gets no highlight.
struct TrayHighlight {
  const char* keyword;
  int image;
  int mask;
};
constexpr TrayHighlight kTrayHighlights[] = {
    {"InTray1", 117, 134}, {"InTray2", 118, 135},      {"InTray3", 119, 136},
    {"InTray4", 120, 137}, {"InTrayManual", 121, 139},
};

}  // namespace

// The matching row's nIndex picks a slot of DevOption, and the number in that slot is a position
// in the row's value list. With nIndex 2 and Option[2] equal to 1, the result is
// pValues[1].szKeyword. It points into the caller's list and lives no longer than that.
const char* SelectedDeviceOptionValue(const DeviceOptionItem* list, const DevOption* devOption, const char* option) {
  if (!list || !devOption || !option) return nullptr;
  int32_t inUse = devOption->OptionCount;
  // The count comes from the caller's record, so it is capped to the slots the array has.
  if (inUse > kDevOptionSlots) inUse = kDevOptionSlots;
  for (const DeviceOptionItem* row = list; row->szKeyword[0]; ++row) {
    // One byte longer than the field, so a keyword that fills the field still gets its terminator.
    char keyword[sizeof row->szKeyword + 1];
    ddproc::CopyText(keyword, sizeof keyword, row->szKeyword);
    if (!ddproc::EqualsNoCase(keyword, option)) continue;
    if (row->nIndex < 0 || row->nIndex >= inUse || !row->pValues) return nullptr;
    const int32_t selection = devOption->Option[row->nIndex];
    if (selection < 0) return nullptr;
    // Walking up to the empty keyword that ends the list, instead of indexing directly, catches a
    // selection past the end.
    for (int32_t i = 0; row->pValues[i].szKeyword[0]; ++i)
      if (i == selection) return row->pValues[i].szKeyword;
    return nullptr;
  }
  return nullptr;
}

ViewOptionState ReadViewOptionState(const PrinterViewRequest& request) {
  ViewOptionState s{};
  const DeviceOptionItem* list = request.deviceOptions;
  const DevOption* devOption = request.devOption;
  if (!list || !devOption) return s;
  auto value = [&](const char* option) { return SelectedDeviceOptionValue(list, devOption, option); };
  const char* memory = value("OpMemory");
  const struct {
    const char* keyword;
    int32_t mb;
  } sizes[] = {{"256MB", 256}, {"512MB", 512}, {"768MB", 768}, {"1024MB", 1024}, {"1536MB", 1536}};
  // No match, or no memory option at all, leaves memoryMB at 0.
  for (const auto& size : sizes)
    if (ValueIs(memory, size.keyword)) s.memoryMB = size.mb;
  // The list itself is searched, not the selection: the card badge depends on the option being
  // listed, even when its selected value can't be resolved.
  for (const DeviceOptionItem* row = list; row->szKeyword[0]; ++row) {
    char keyword[sizeof row->szKeyword + 1];
    ddproc::CopyText(keyword, sizeof keyword, row->szKeyword);
    if (ddproc::EqualsNoCase(keyword, "OpMemoryCard1")) s.hasCardOption = 1;
  }
  const char* card = value("OpMemoryCard1");
  s.cardState = ValueIs(card, "EnaOpMemoryCard1CNG") ? 1 : ValueIs(card, "EnaOpMemoryCard1COK") ? 2 : 0;
  s.hdd = ValueIs(value("OpHDD"), "EnaOpHDD");
  s.inTray3 = ValueIs(value("OpInTray3"), "EnaOpInTray3");
  s.inTray4 = ValueIs(value("OpInTray4"), "EnaOpInTray4");
  s.outTray1 = ValueIs(value("OpOutTray1"), "EnaOpOutTray1");
  s.duplex = ValueIs(value("OpDuplex"), "EnaOpDuplex");
  return s;
}

// Tray 4 is tested first and decides alone, whatever inTray3 says. With inTray4 and duplex set and
// outTray1 clear the result is 132. Only the tray 4 bodies have a picture that shows duplex unit
// and output tray together.
int PrinterBodyBitmap(const ViewOptionState& s) {
  if (s.inTray4) {
    if (s.duplex) return s.outTray1 ? kBodyTray4DuplexOut : kBodyTray4Duplex;
    return s.outTray1 ? kBodyTray4Out : kBodyTray4;
  }
  if (s.inTray3) {
    if (s.duplex) return kBodyTray3Duplex;
    return s.outTray1 ? kBodyTray3Out : kBodyTray3;
  }
  if (s.duplex) return kBodyDuplex;
  return s.outTray1 ? kBodyOut : kBodyPlain;
}

int MemoryBadgeBitmap(int32_t memoryMB) {
  switch (memoryMB) {
    case 256:
      return 108;
    case 512:
      return 110;
    case 768:
      return 112;
    case 1024:
      return 114;
    case 1536:
      return 524;
    default:
      return 106;
  }
}

void DrawPrinterBody(HDC dc, const RECT& rect, const PrinterViewRequest& request, const ViewOptionState& state) {
  const int cx = rect.left + (rect.right - rect.left) / 2;
  const int cy = rect.top + (rect.bottom - rect.top) / 2;
  // The body goes first because the highlights combine with the pixels already there.
  DrawCentred(dc, PrinterBodyBitmap(state), cx, cy);
  if (request.mode != kPrinterViewCurrentSettings) return;
  char tray[sizeof request.szInTray + 1];
  ddproc::CopyText(tray, sizeof tray, request.szInTray);  // the field may lack its terminator
  for (const TrayHighlight& h : kTrayHighlights)
    if (ddproc::EqualsNoCase(tray, h.keyword)) DrawHighlight(dc, h.image, h.mask, cx, cy);
  // Output bins are highlighted only when the picture's output tray is installed.
  if (!state.outTray1) return;
  if (request.outBin[0]) DrawHighlight(dc, 520, 521, cx, cy);  // output tray 258
  if (request.outBin[1]) DrawHighlight(dc, 522, 523, cx, cy);  // output tray 271
}

void DrawPrinterBadges(HDC dc, const RECT& rect, const ViewOptionState& state) {
  OwnBitmap hdd(state.hdd ? kBadgeHddOn : kBadgeHddOff);
  // The hard disk badge sets the column's width and first row, so without it no badge is drawn.
  if (!hdd) return;
  OwnBitmap memory(MemoryBadgeBitmap(state.memoryMB));
  OwnBitmap card(state.cardState == 0 ? kBadgeCardOff : kBadgeCardOn);
  const bool withCard = state.hasCardOption != 0;
  int column = hdd.width();
  if (withCard && card.width() > column) column = card.width();
  // The column keeps 6 pixels from the right edge, and narrower badges are centred in it.
  const int cx = rect.right - column / 2 - 6;
  // With 17-pixel badges the halves are 8, so the centres fall 10, 28 and 46 pixels below the top.
  // That leaves one free pixel row between neighbours.
  const int y1 = rect.top + hdd.height() / 2 + 2;
  auto put = [&](const OwnBitmap& b, int cy) { Blit(dc, b, cx - b.width() / 2, cy - b.height() / 2, SRCAND); };
  if (withCard) {
    // Memory, card, hard disk from the top; every badge is 17 pixels high.
    const int y2 = y1 + memory.height() / 2 + card.height() / 2 + 2;
    const int y3 = y2 + card.height() / 2 + hdd.height() / 2 + 2;
    put(memory, y1);
    put(card, y2);
    put(hdd, y3);
  } else {
    put(hdd, y1);
  }
  // The badge sits left of the column. With column and badge both 17 wide it starts 40 pixels from
  // the right edge and ends one pixel short of the column.
  if (state.duplex) {
    OwnBitmap duplex(kBadgeDuplex);
    if (duplex)
      Blit(dc, duplex, rect.right - duplex.width() / 2 - column - 7 - duplex.width() / 2,
           rect.top + duplex.height() / 2 + 2 - duplex.height() / 2, SRCAND);
  }
}

DRIVER_EXPORT BOOL WINAPI DrawPrinterView(HDC dc, const RECT* rect, const PrinterViewRequest* request) {
  if (!dc || !rect || !request) return FALSE;
  const ViewOptionState state = ReadViewOptionState(*request);
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  // An empty rectangle counts as success, since there is nothing to paint.
  if (width <= 0 || height <= 0) return TRUE;
  HDC memory = CreateCompatibleDC(dc);
  // Made from the target DC, because a new memory DC holds a monochrome bitmap and a canvas
  // compatible with it would lose the colours.
  HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (!canvas) {
    // Straight into the DC.
    if (memory) DeleteDC(memory);
    FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawPrinterBody(dc, *rect, *request, state);
    DrawPrinterBadges(dc, *rect, state);
    return TRUE;
  }
  HGDIOBJ old = SelectObject(memory, canvas);
  // The canvas has its own origin. The final BitBlt adds the rectangle's left and top again.
  const RECT local{0, 0, width, height};
  // The pictures are combined with SRCAND, which shows them unchanged only on white, and a new
  // canvas has undefined content.
  FillRect(memory, &local, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawPrinterBody(memory, local, *request, state);
  DrawPrinterBadges(memory, local, state);
  BitBlt(dc, rect->left, rect->top, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(canvas);
  DeleteDC(memory);
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI DrawLogoImage(HDC dc, HWND dialog, const void*, int32_t pageNumber) {
  OwnBitmap logo(kLogoPage), mask(kLogoPageMask);
  if (!dc || !logo || !mask) return FALSE;
  if (pageNumber == 6) {
    // Control 1301's bottom goes to the bottom of control 1007, keeping its left edge and size.
    HWND moved = GetDlgItem(dialog, 1301), anchor = GetDlgItem(dialog, 1007);
    if (moved && anchor) {
      RECT m{}, a{};
      GetWindowRect(moved, &m);
      GetWindowRect(anchor, &a);
      // GetWindowRect answers in screen coordinates while MoveWindow expects the dialog's, so both
      // corners are converted.
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&m), 2);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&a), 2);
      // With the anchor's bottom at 300 and a height of 40, the new top is 260.
      MoveWindow(moved, m.left, a.bottom - (m.bottom - m.top), m.right - m.left, m.bottom - m.top, TRUE);
    }
  }
  HWND area = GetDlgItem(dialog, 1074);
  if (!area) return FALSE;
  RECT r{};
  GetWindowRect(area, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // The logo ends at the control's right edge, 8 pixels above its top.
  const int x = r.right - logo.width(), y = r.top - 8 - logo.height();
  // The OR turns the area white where the mask is white, and the AND then brings in the logo. The
  // mask's sense is thus the reverse of the one in DrawHighlight.
  Blit(dc, mask, x, y, SRCPAINT);
  Blit(dc, logo, x, y, SRCAND);
  return TRUE;
}

// The point (x, y) is the logo's centre. Unlike DrawLogoImage, a missing mask isn't a failure: the
// logo then overwrites the background as a full rectangle.
DRIVER_EXPORT BOOL WINAPI DrawLogoVersionTab(HDC dc, const void*, int32_t x, int32_t y) {
  OwnBitmap logo(kLogoVersion);
  if (!dc || !logo) return FALSE;
  OwnBitmap mask(kLogoVersionMask);
  const int left = x - logo.width() / 2, top = y - logo.height() / 2;
  if (mask) {
    Blit(dc, mask, left, top, SRCPAINT);
    Blit(dc, logo, left, top, SRCAND);
  } else {
    Blit(dc, logo, left, top, SRCCOPY);
  }
  return TRUE;
}
