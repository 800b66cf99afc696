// Marks and column texts of the management dialogs' list-view rows.
#include "list_view_rows.h"

#include <algorithm>

#include "shared_utils.h"

namespace {

// Paints the cells of owner-drawn list-view rows and sizes the columns, keeping no state of its
// own: texts, widths and the enabled state are read back from the list view on each call. The
// three text functions turn column widths into a horizontal span and hand it to one shared cell
// painter. Columns must exist before rows are drawn or columns are fitted, since both work from
// the widths of inserted columns.
constexpr int kMarkImage = 188;
constexpr int kMarkMask = 189;

int StringWidth(HWND list, const WCHAR* text) {
  return static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
}

// A list view without a header control gets margin 0, so column widths then come from the text
// alone.
int HeaderMargin(HWND list) {
  HWND header = ListView_GetHeader(list);
  return header ? static_cast<int>(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
}

int ColumnWidth(HWND list, int column) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// Draws the text of one cell inside [left, right) of the row.
void DrawCellText(const DRAWITEMSTRUCT* item, int column, int left, int right, int textUnits) {
  if (!item || !item->hwndItem) return;
  HDC dc = item->hDC;
  RECT cell{left, item->rcItem.top, right, item->rcItem.bottom};
  // One unit longer than the largest count the callers pass (260), and zeroed, so the text ends in
  // a null even when the item has none.
  WCHAR text[261] = {};
  ListView_GetItemText(item->hwndItem, static_cast<int>(item->itemID), column, text, textUnits);
  const COLORREF colour = !IsWindowEnabled(item->hwndItem)        ? GetSysColor(COLOR_GRAYTEXT)
                          : (item->itemState & ODS_SELECTED) != 0 ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                                  : GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF oldColour = SetTextColor(dc, colour);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Indents the text by one horizontal dialog unit: a base width of 8 gives 2 pixels.
  const int x = cell.left + LOWORD(GetDialogBaseUnits()) / 4;
  // Centres the line by the font height: in a row from 0 to 20 with a 16 pixel font, y is 2.
  const int y = (cell.top + cell.bottom - metrics.tmHeight) / 2;
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &cell, text, static_cast<UINT>(lstrlenW(text)), nullptr);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
}

}  // namespace

void DrawListViewItemMark(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  HMODULE images = GetImageResourceModule();
  HBITMAP mask = images ? LoadBitmapW(images, MAKEINTRESOURCEW(kMarkMask)) : nullptr;
  HBITMAP image = images ? LoadBitmapW(images, MAKEINTRESOURCEW(kMarkImage)) : nullptr;
  if (mask && image) {
    HDC memory = CreateCompatibleDC(item->hDC);
    if (memory) {
      const int y = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - kListRowMarkSize) / 2;
      HGDIOBJ old = SelectObject(memory, mask);
      // The AND pass keeps the background where the mask is white and blackens it where the mask
      // is black; the XOR pass then lays the image into the black part. Swapping the passes would
      // spoil the transparency.
      BitBlt(item->hDC, item->rcItem.left, y, kListRowMarkSize, kListRowMarkSize, memory, 0, 0, SRCAND);
      SelectObject(memory, image);
      BitBlt(item->hDC, item->rcItem.left, y, kListRowMarkSize, kListRowMarkSize, memory, 0, 0, SRCINVERT);
      // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back before
      // the cleanup below.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  if (mask) DeleteObject(mask);
  if (image) DeleteObject(image);
}

void DrawListViewItemText(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const int left = item->rcItem.left;
  DrawCellText(item, 0, left + kListRowMarkSize, left + ColumnWidth(item->hwndItem, 0), 260);
}

void DrawListViewSubItemText(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const int left = item->rcItem.left + ColumnWidth(item->hwndItem, 0);
  DrawCellText(item, 1, left, left + ColumnWidth(item->hwndItem, 1), 259);
}

void DrawListViewThirdColumnText(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const int left = item->rcItem.left + ColumnWidth(item->hwndItem, 0) + ColumnWidth(item->hwndItem, 1);
  DrawCellText(item, 2, left, left + ColumnWidth(item->hwndItem, 2), 259);
}

void SetUpListViewColumns(HWND list, const CaptionRow* titles) {
  if (!list) return;
  if (HWND header = ListView_GetHeader(list))
    SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) & ~static_cast<LONG_PTR>(HDS_BUTTONS));
  const int margin = HeaderMargin(list);
  for (int c = 0; c < 3; ++c) {
    WCHAR title[49] = {};
    StringCchCopyNW(title, 49, titles[c].szText, 48);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title;
    column.cx = StringWidth(list, title) + 2 * margin;
    ListView_InsertColumn(list, c, &column);
  }
}

void FitListViewColumns(HWND list) {
  if (!list) return;
  int w0 = 0, w1 = 0;
  const int rows = ListView_GetItemCount(list);
  for (int i = 0; i < rows; ++i) {
    WCHAR text[261] = {};
    ListView_GetItemText(list, i, 0, text, 261);
    w0 = std::max(w0, StringWidth(list, text));
    text[0] = 0;
    ListView_GetItemText(list, i, 1, text, 261);
    w1 = std::max(w1, StringWidth(list, text));
  }
  const int margin = HeaderMargin(list);
  // With a widest text of 70 and a margin of 6, column 0 becomes 70 + 6 + 16 = 92; a widest text
  // of 20 gives 42 and is raised to 50.
  ListView_SetColumnWidth(list, 0, std::max(50, w0 + margin + kListRowMarkSize));
  ListView_SetColumnWidth(list, 1, std::max(50, w1 + margin));
}
