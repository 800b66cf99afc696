// Owner-drawn items.
#include "owner_draw.h"

#include "option_rows.h"
#include "shared_utils.h"

namespace {

constexpr int kStripCell = 32;
constexpr int kIconRoom = 16;  // the icon's room beside the half base unit before it

// The low word of GetDialogBaseUnits is the horizontal unit in pixels, taken from the system font
// and not from the font selected in the item's DC. A unit of 8 gives a half unit of 4.
int HalfBaseUnit() { return LOWORD(GetDialogBaseUnits()) / 2; }
int BaseUnit() { return LOWORD(GetDialogBaseUnits()); }

// Text colour by the item's state; transparent background.
void SetItemTextColours(const DRAWITEMSTRUCT* item) {
  SetBkMode(item->hDC, TRANSPARENT);
  int colour = (item->itemState & ODS_SELECTED)   ? COLOR_HIGHLIGHTTEXT
               : (item->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                                  : COLOR_WINDOWTEXT;
  // The colour and the transparent mode stay set in the item's DC; nothing here restores them.
  SetTextColor(item->hDC, GetSysColor(colour));
}

BOOL DrawItemText(const DRAWITEMSTRUCT* item, int x, int y, const WCHAR* text) {
  // A null text counts as success and leaves the DC's colours untouched.
  if (!text) return TRUE;
  SetItemTextColours(item);
  return TextOutW(item->hDC, x, y, text, lstrlenW(text));
}

// The y at which something `height` high is vertically centred in the item.
int CentredY(const DRAWITEMSTRUCT* item, int height) {
  // With top 10, bottom 50 and height 32 this gives 10 + (40 - 32) / 2 = 14. Something taller than
  // the item starts above its top.
  return item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - height) / 2;
}

int FontHeight(HDC dc) {
  TEXTMETRICW tm{};
  // If the metrics fail, height 0 makes CentredY put the top of the text at the item's middle.
  return GetTextMetricsW(dc, &tm) ? tm.tmHeight : 0;
}

// The caller owns the returned bitmap and releases it with FreeBitmap; null stands for an id
// outside 1 to 65535, no resource module or a failed load.
HBITMAP LoadStripBitmap(int id) {
  HMODULE resources = GetImageResourceModule();
  if (!resources || id <= 0 || id > 0xFFFF) return nullptr;
  return LoadBitmapW(resources, MAKEINTRESOURCEW(id));
}

// Copies a cell of a strip (mask with SRCAND, then the image with SRCINVERT, or SRCAND without a mask) to
// x, y as a cellSize square. Black text and white background colours while copying, so monochrome strips
// come out as masks.
void BlitCell(HDC dc, HBITMAP image, HBITMAP mask, int x, int y, int cellIndex, int cellSize, int sourceWidth) {
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
  HGDIOBJ old = nullptr;
  // Cells are stacked downwards in the strip, so cell 2 of a 32-pixel strip starts at row 64.
  int sy = cellIndex * cellSize;
  if (mask) {
    old = SelectObject(memory, mask);
    // White mask pixels keep the background and black ones clear it, so the SRCINVERT copy that
    // follows lands on black there. The mask must therefore go first.
    StretchBlt(dc, x, y, cellSize, cellSize, memory, 0, sy, sourceWidth, cellSize, SRCAND);
  }
  if (image) {
    HGDIOBJ prev = SelectObject(memory, image);
    // Keep the bitmap the memory DC started with: after a mask was selected, prev is that mask.
    if (!old) old = prev;
    StretchBlt(dc, x, y, cellSize, cellSize, memory, 0, sy, sourceWidth, cellSize, mask ? SRCINVERT : SRCAND);
  }
  // A bitmap can't be deleted while it is selected in a DC, and the callers delete both strips
  // after this returns.
  if (old) SelectObject(memory, old);
  DeleteDC(memory);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

void FreeBitmap(HBITMAP bitmap) {
  if (bitmap) DeleteObject(bitmap);
}

}  // namespace

BOOL DrawIconTextLabel(const DRAWITEMSTRUCT* item, int iconId, const WCHAR* text) {
  if (!item) return FALSE;
  int height = item->rcItem.bottom - item->rcItem.top;
  if (iconId != 0) {
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(iconId));
    // LoadIconW returns a shared icon, so it is not destroyed here.
    if (icon) DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, icon, height, height, 0, nullptr, DI_NORMAL);
  }
  // Outside the edit field the text keeps its 20-pixel indent even without an icon, so rows with
  // and without one line up.
  int x = item->rcItem.left + ((iconId == 0 && (item->itemState & ODS_COMBOBOXEDIT)) ? 4 : 20);
  return DrawItemText(item, x, item->rcItem.top + 1, text);
}

void DrawIconTextItem(const DRAWITEMSTRUCT* item, int iconId, const WCHAR* text) {
  DrawIconTextLabel(item, iconId, text);
}

void DrawMaskedBitmapItem(const DRAWITEMSTRUCT* item, int iconId, int imageId, int maskId, int cellIndex,
                          const WCHAR* text, int cellSize, int sourceWidth) {
  if (!item) return;
  HDC dc = item->hDC;
  int left = item->rcItem.left;
  int half = HalfBaseUnit();
  // kNoIconRoom is not zero, so it has to be told apart from a real icon id before the icon is
  // loaded.
  bool iconRoom = iconId != kNoIconRoom;
  if (iconId != 0 && iconRoom) {
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(iconId));
    if (icon) DrawIconEx(dc, left + half, CentredY(item, cellSize), icon, cellSize, cellSize, 0, nullptr, DI_NORMAL);
  }
  int room = iconRoom ? half + kIconRoom : 0;
  HBITMAP image = LoadStripBitmap(imageId);
  HBITMAP mask = LoadStripBitmap(maskId);
  // One strip is enough here, while DrawOverlaidBitmapItem needs both. If neither loads, the text
  // still keeps its place.
  if (image || mask)
    BlitCell(dc, image, mask, left + half + room, CentredY(item, cellSize), cellIndex, cellSize, sourceWidth);
  FreeBitmap(image);
  FreeBitmap(mask);
  // With a base unit of 8, a 32-pixel cell and icon room, room is 4 + 16 = 20: the cell covers
  // left + 24 to left + 56 and the text starts at left + 60.
  DrawItemText(item, left + sourceWidth + BaseUnit() + room, CentredY(item, FontHeight(dc)), text);
}

void DrawBitmapStripItem(const DRAWITEMSTRUCT* item, int imageId, int maskId, int cellIndex, const WCHAR* text) {
  DrawMaskedBitmapItem(item, kNoIconRoom, imageId, maskId, cellIndex, text, kStripCell, kStripCell);
}

void DrawOverlaidBitmapItem(const DRAWITEMSTRUCT* item, int imageId, int maskId, int cellIndex, const WCHAR* text,
                            int overlayImageId, int overlayMaskId) {
  if (!item) return;
  HDC dc = item->hDC;
  int x = item->rcItem.left + HalfBaseUnit();
  int y = CentredY(item, kStripCell);
  HBITMAP image = LoadStripBitmap(imageId);
  HBITMAP mask = LoadStripBitmap(maskId);
  if (image && mask) {
    BlitCell(dc, image, mask, x, y, cellIndex, kStripCell, kStripCell);
    if (overlayImageId && overlayMaskId) {
      HBITMAP overImage = LoadStripBitmap(overlayImageId);
      HBITMAP overMask = LoadStripBitmap(overlayMaskId);
      // The overlay goes to the same x, y after the base cell, and its cell index is fixed at 0.
      if (overImage && overMask) BlitCell(dc, overImage, overMask, x, y, 0, kStripCell, kStripCell);
      FreeBitmap(overImage);
      FreeBitmap(overMask);
    }
  }
  FreeBitmap(image);
  FreeBitmap(mask);
  DrawItemText(item, item->rcItem.left + BaseUnit() + kStripCell, CentredY(item, FontHeight(dc)), text);
}

void FillItemBackground(const DRAWITEMSTRUCT* item, int /*ignored*/) {
  if (!item) return;
  bool selected = (item->itemState & ODS_SELECTED) != 0;
  int colour = selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  if ((item->itemState & ODS_DISABLED) && item->CtlType != ODT_LISTBOX)
    colour = selected ? COLOR_INACTIVECAPTION : COLOR_BTNFACE;
  // System colour brushes belong to the system and must not be deleted.
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(colour));
}

void DrawItemFocusRect(const DRAWITEMSTRUCT* item, int /*ignored*/) {
  // DrawFocusRect works by XOR: a second call on the same rectangle erases it, so callers must
  // draw it once per change.
  if (item) DrawFocusRect(item->hDC, &item->rcItem);
}

void DrawIconComboItem(HWND /*dialog*/, const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const bool realItem = item->itemID != static_cast<UINT>(-1);
  if (realItem && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    WCHAR text[256] = {};
    const LRESULT length = SendMessageW(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0);
    // The limit leaves room for the terminator in the 256-unit buffer. CB_ERR is negative, so on
    // failure, as for a longer text, the item is drawn with an empty text.
    if (length >= 0 && length < 256)
      SendMessageW(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    // Item data of 0 or CB_ERR means no row. The row pointer may be read only after this test;
    // without a row the text is still drawn, but no icon.
    const bool hasRow = item->itemData != 0 && item->itemData != static_cast<ULONG_PTR>(CB_ERR);
    DrawIconTextItem(item, hasRow && row->nDisabledMark ? row->nIconId : 0, text);
  }
  // The background fill wipes the rectangle, so a focused item gets it again after a full redraw.
  // A pure focus change skips the fill, and the XOR then shows or removes it.
  if (!realItem || (item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

void MarkedComboItemText(const MarkedOptionItem* row, WCHAR* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!row) return;
  size_t at = 0;
  // The registered name is the device's own and may fill the whole field; a plain name is cut to 47.
  size_t most = row->bRegistered ? 48 : 47;
  if (row->bRegistered && at + 1 < size) out[at++] = WSTR('*');
  // The test on at keeps one unit for the terminator: with size 5, a registered "Letter" becomes
  // "*Let".
  for (size_t i = 0; i < most && row->szDisplayName[i] && at + 1 < size; ++i) out[at++] = row->szDisplayName[i];
  out[at] = 0;
}

void DrawMarkedComboItem(HWND /*dialog*/, const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const bool realItem = item->itemID != static_cast<UINT>(-1);
  if (realItem && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    const bool hasRow = item->itemData != 0 && item->itemData != static_cast<ULONG_PTR>(CB_ERR);
    // Unlike DrawIconComboItem, the text comes from the row and not from the combo box, so an item
    // without a row shows only its background.
    const auto* row = hasRow ? reinterpret_cast<const MarkedOptionItem*>(item->itemData) : nullptr;
    WCHAR text[52];
    MarkedComboItemText(row, text, 52);
    DrawIconTextItem(item, row && row->nDisabledMark ? row->nIconId : 0, text);
  }
  if (!realItem || (item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}
