// The Device Overlay Files dialog.
#include "device_overlay_files_dialog.h"

#include <cstdlib>
#include <cstring>

#include "constraint_check.h"
#include "copy_dialog_support.h"
#include "device_overlay_info_dialog.h"
#include "device_overlay_rows.h"
#include "help.h"
#include "message_area.h"
#include "owner_draw.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "stamp_layout_tables.h"

namespace {

// The Device Overlay Information dialog opens this template with the literal 3141, so the two must
// change together.
constexpr int32_t kTemplate = 3141;
constexpr int kList = 3143;
// The two icons load in this order into the header's image list, so ascending is image 0 and
// descending image 1.
constexpr int kAscendingIcon = 1092, kDescendingIcon = 1091;
// Pairs of control id and help topic, closed by a pair of zeros.
const DWORD kHelpMap[] = {3142, 13490, 3143, 13490, 0, 0};

struct Column {
  const char* title;
  int format;
  int width;
};
// The index here is the list's column index. Columns 1 to 6 must stay in the order in which Init
// fills them: name, paper, orientation, colour, resolution, date.
const Column kColumns[7] = {{"DevOvlDevListNO", LVCFMT_CENTER, 35},   {"DevOvlDevListName", LVCFMT_LEFT, 100},
                            {"DevOvlDevListPaper", LVCFMT_LEFT, 100}, {"DevOvlDevListOrientation", LVCFMT_LEFT, 100},
                            {"DevOvlDevListColor", LVCFMT_LEFT, 80},  {"DevOvlDevListResolution", LVCFMT_LEFT, 80},
                            {"DevOvlDevListDate", LVCFMT_LEFT, 100}};

// Lives on ColumnClick's stack. That is enough because ListView_SortItems returns only after its
// last call of the comparison.
struct SortContext {
  HWND dialog;
  int column;
  bool ascending;
};

// The sort state and the dialog's own OEMDEV copy live while the dialog is open.
int g_sortColumn = 0;
int g_sortMode = 0;  // 0 the opening order, 1 ascending, 2 descending
HWND g_tooltip = nullptr;
// The list's own procedure, kept while DevOvlFileListWndProc stands in for it. Being one global,
// it serves a single open dialog at a time.
WNDPROC g_listProc = nullptr;
OEMDEV g_saved{};

LPCPROPSHEETPAGEW Sheet(HWND dialog) { return CopyDialogSheet(dialog); }

// The overlay number of a row (the digits of its first column), 0 when there are none.
int RowNumber(HWND list, int row) {
  WCHAR text[16] = {};
  ListView_GetItemText(list, row, 0, text, 16);
  int n = 0;
  // Skipping what is not a digit drops the padding of the "%4d" text, so "   7" gives 7. The n <
  // 1000 test stops the growth at four digits, well short of an int overflow.
  for (const WCHAR* p = text; *p; ++p)
    if (*p >= WSTR('0') && *p <= WSTR('9') && n < 1000) n = n * 10 + (*p - WSTR('0'));
  return n;
}

// Compares two texts unit by unit; a text that ends first is smaller.
int CompareUnits(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    // The closing zero is smaller than any other unit, so this test also settles prefixes: "AB"
    // against "ABC" compares 0 with 'C' and gives -1. The order is by code unit, thus
    // case-sensitive and independent of the locale.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

void SetHeaderArrow(HWND list, int column, int mode) {
  HWND header = ListView_GetHeader(list);
  if (!header) return;
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  // The present format is read first so that the column's alignment bits survive; only the two
  // image bits are cleared or set.
  SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
  if (mode == 1 || mode == 2) {
    item.mask |= HDI_IMAGE;
    item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    item.iImage = mode == 1 ? 0 : 1;
  }
  SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
}

void SetUpColumns(HWND list) {
  // Redrawing is off while the columns go in, to avoid a repaint for each one.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (int c = 0; c < 7; ++c) {
    WCHAR title[48];
    StringCchCopyW(title, 48, StampLayoutText("Dlg_DevOvlDevFile", kColumns[c].title));
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = kColumns[c].format;
    column.cx = kColumns[c].width;
    column.pszText = title;
    column.iSubItem = c;
    ListView_InsertColumn(list, c, &column);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  HWND header = ListView_GetHeader(list);
  if (!header) return;
  HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK, 2, 0);
  HMODULE module = GetImageResourceModule();
  for (int id : {kAscendingIcon, kDescendingIcon}) {
    HICON icon = module ? LoadIconW(module, MAKEINTRESOURCEW(id)) : nullptr;
    if (images && icon) ImageList_AddIcon(images, icon);
    // The image list keeps its own copy of the icon, so the loaded one can go at once.
    if (icon) DestroyIcon(icon);
  }
  // The message returns the list the header had before, which nobody would free otherwise. The new
  // one stays with the header until WM_DESTROY.
  if (HIMAGELIST old =
          reinterpret_cast<HIMAGELIST>(SendMessageW(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images))))
    ImageList_Destroy(old);
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken before DoConstraints and everything else here, so that Cancel goes back to the settings
  // as the opener left them.
  if (dev) g_saved = *dev;
  InitCopyDialogTexts(dialog, sheet, "Dlg_DevOvlDevFile");
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  HWND list = GetDlgItem(dialog, kList);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!list || !state) return 0;
  g_listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DevOvlFileListWndProc)));
  SetUpColumns(list);
  int32_t order[kDevOverlayCount];
  LoadDevOvlDisplayOrder(sheet, order);
  // The sort globals outlive the dialog; without this reset a second opening would start with the
  // last sort's state but no arrow.
  g_sortColumn = 0;
  g_sortMode = 0;
  delete[] state->pDevOvlFilePositions;
  state->pDevOvlFilePositions = new int32_t[kDevOverlayCount]();
  int selected = -1;
  for (int i = 0; i < kDevOverlayCount; ++i) {
    const int n = order[i];
    WCHAR number[8];
    // The padding to four places makes a text comparison order the numbers by value: "   9" comes
    // before "  10" because the space in the third place is smaller than '1'. Without it "10"
    // would sort before "9".
    platform::FormatW(number, WSTR("%4d"), n);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = number;
    // The sort callback receives this value and uses it as a row index, so it must equal the row's
    // position whenever a sort starts.
    item.lParam = i;
    ListView_InsertItem(list, &item);
    // A number without a row keeps its line in the list, with the other six columns blank.
    if (const DevOverlayRow* row = DevOverlayRowOf(sheet, n)) {
      const WCHAR* texts[6] = {row->szName,  row->szPaper,      row->szOrientation,
                               row->szColor, row->szResolution, row->szDate};
      for (int c = 0; c < 6; ++c) ListView_SetItemText(list, i, c + 1, const_cast<WCHAR*>(texts[c]));
    }
    // Remembers the opening row by overlay number, for the return to sort mode 0. With number 5 in
    // the first row, entry 4 becomes 0. As n is used as an index, it must lie within 1 to
    // kDevOverlayCount.
    state->pDevOvlFilePositions[n - 1] = i;
    if (n == state->nDevOvlFileNumber) selected = i;
  }
  if (selected >= 0) {
    ListView_SetItemState(list, selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, selected, FALSE);
  }
  // On the last column this value stretches the width over the rest of the list, replacing the 100
  // from kColumns.
  ListView_SetColumnWidth(list, 6, LVSCW_AUTOSIZE_USEHEADER);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  if (!CanChangeDocumentSettings(sheet)) DisableCopyControls(dialog, {3142, 3143});
  return 0;
}

// Repeated clicks on one column go from ascending to descending to the opening order; a click on
// another column starts at ascending. At opening the sort column is 0 in mode 0, so a first click
// on column 0 gives mode 1.
void ColumnClick(HWND dialog, int column) {
  HWND list = GetDlgItem(dialog, kList);
  if (!list || column < 0 || column >= 7) return;
  // Must come before g_sortColumn changes, or the arrow would stay on the column left behind.
  SetHeaderArrow(list, g_sortColumn, 0);
  if (column == g_sortColumn) {
    g_sortMode = (g_sortMode + 1) % 3;
  } else {
    g_sortColumn = column;
    g_sortMode = 1;
  }
  SetHeaderArrow(list, g_sortColumn, g_sortMode);
  SortContext context{dialog, g_sortMode == 0 ? 0 : g_sortColumn, g_sortMode != 2};
  ListView_SortItems(list, CompareDevOvlFileItems, reinterpret_cast<LPARAM>(&context));
  const int count = ListView_GetItemCount(list);
  // After the sort the items still carry their former row indexes: one that moved from row 7 to
  // row 0 still holds 7. They are renumbered so that the next sort reads the right rows.
  for (int i = 0; i < count; ++i) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    item.lParam = i;
    ListView_SetItem(list, &item);
  }
  // The selection moves with its item, so the picked overlay may have left the visible part.
  const int first = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (first >= 0) ListView_EnsureVisible(list, first, FALSE);
}

void DrawRow(const DRAWITEMSTRUCT* item) {
  if (static_cast<int>(item->itemID) == -1) {
    DrawItemFocusRect(item, 0);
    return;
  }
  RECT client{};
  GetClientRect(item->hwndItem, &client);
  // Reaches to the edge of the client area instead of the end of the item, so the strip right of
  // the last column gets the row's colour too.
  RECT fill{item->rcItem.left + 1, item->rcItem.top, client.right - 1, item->rcItem.bottom};
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT)
                           : static_cast<COLORREF>(SendMessageW(item->hwndItem, LVM_GETTEXTBKCOLOR, 0, 0));
  // CLR_NONE means the list has no text background and is no colour to make a brush from.
  if (!selected && back == CLR_NONE) back = GetSysColor(COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(item->hDC, &fill, brush);
  DeleteObject(brush);
  DrawDevOverlayListRow(item, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  if ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem) DrawItemFocusRect(item, 0);
}

}  // namespace

int CALLBACK CompareDevOvlFileItems(LPARAM itemA, LPARAM itemB, LPARAM sortContext) {
  const auto* context = reinterpret_cast<const SortContext*>(sortContext);
  HWND list = context ? GetDlgItem(context->dialog, kList) : nullptr;
  if (!list) return 0;
  const int a = static_cast<int>(itemA), b = static_cast<int>(itemB);
  if (g_sortMode == 0) {
    // The opening order, by each number's position then.
    const SheetUiState* state = GetSheetUiState(Sheet(context->dialog));
    const int32_t* positions = state ? state->pDevOvlFilePositions : nullptr;
    // The current rows are turned into numbers, and those into opening rows. If numbers 3 and 8
    // opened in rows 5 and 2, then 5 > 2 gives 1 and number 8 comes first.
    const int na = RowNumber(list, a), nb = RowNumber(list, b);
    if (!positions || na < 1 || na > kDevOverlayCount || nb < 1 || nb > kDevOverlayCount) return 0;
    return positions[na - 1] > positions[nb - 1] ? 1 : -1;
  }
  WCHAR ta[128] = {}, tb[128] = {};
  ListView_GetItemText(list, a, context->column, ta, 128);
  ListView_GetItemText(list, b, context->column, tb, 128);
  const int r = CompareUnits(ta, tb);
  if (r != 0) return context->ascending ? r : -r;
  // Equal texts keep the overlay numbers ascending whatever the direction.
  ListView_GetItemText(list, a, 0, ta, 128);
  ListView_GetItemText(list, b, 0, tb, 128);
  return CompareUnits(ta, tb);
}

// Reads the numbers from the top row down, as the list is sorted now. The first row without a
// number in range ends the loop and the order is not stored, but the dialog still closes with
// IDOK.
void SaveDevOvlDisplayOrder(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  HWND list = GetDlgItem(dialog, kList);
  SheetUiState* state = GetSheetUiState(sheet);
  int32_t order[kDevOverlayCount] = {};
  bool whole = list != nullptr;
  for (int i = 0; whole && i < kDevOverlayCount; ++i) {
    const int n = RowNumber(list, i);
    whole = n >= 1 && n <= kDevOverlayCount;
    order[i] = n;
    // With no row selected, the number handed over by the opener stays.
    if (whole && state && (ListView_GetItemState(list, i, LVIS_SELECTED) & LVIS_SELECTED)) state->nDevOvlFileNumber = n;
  }
  if (whole) WriteDevOvlDisplayOrder(sheet, order);
  EndDialog(dialog, IDOK);
}

LRESULT CALLBACK DevOvlFileListWndProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    RECT update{};
    // The update area is widened to the full client width before the list's own procedure paints,
    // keeping its top and bottom. DrawRow fills rows up to the client edge, beyond the columns. An
    // empty update area is left alone.
    if (GetUpdateRect(list, &update, FALSE)) {
      RECT client{};
      GetClientRect(list, &client);
      update.left = client.left;
      update.right = client.right;
      InvalidateRect(list, &update, FALSE);
    }
  }
  return g_listProc ? CallWindowProcW(g_listProc, list, message, wParam, lParam)
                    : DefWindowProcW(list, message, wParam, lParam);
}

namespace {

INT_PTR Command(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
      SaveDevOvlDisplayOrder(dialog, Sheet(dialog));
      return 1;
    case IDCANCEL:
      // Puts back the whole OEMDEV. The picked number and the display order need no undoing, as
      // only the OK path writes them.
      if (OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog))) *dev = g_saved;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 13480);
      return 1;
    default:
      return 0;
  }
}

INT_PTR DrawRowItem(HWND, const DRAWITEMSTRUCT* item) {
  if (item->CtlID != static_cast<UINT>(kList)) return 0;
  DrawRow(item);
  return 1;
}

// The column clicks of the list, and WM_DESTROY: the position table freed, the list's own procedure and the
// header's image list given back.
INT_PTR Other(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(kList) || hdr->code != LVN_COLUMNCLICK) return 0;
    ColumnClick(dialog, reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
    return 1;
  }
  if (message != WM_DESTROY) return 0;
  // Frees the table that Init allocated; setting it to null keeps the next Init's delete[]
  // harmless.
  if (SheetUiState* state = GetSheetUiState(Sheet(dialog))) {
    delete[] state->pDevOvlFilePositions;
    state->pDevOvlFilePositions = nullptr;
  }
  HWND list = GetDlgItem(dialog, kList);
  // A dialog gets WM_DESTROY before its children are destroyed, so the list still exists and can
  // take its procedure back.
  if (list && g_listProc) SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listProc));
  g_listProc = nullptr;
  // Setting no image list returns the one from SetUpColumns, which is then destroyed here.
  if (HWND header = list ? ListView_GetHeader(list) : nullptr)
    if (HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(header, HDM_SETIMAGELIST, 0, 0)))
      ImageList_Destroy(images);
  return 0;
}

}  // namespace

INT_PTR CALLBACK DevOverlayFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static const LayoutDialogProcs procs{Init, Command, DrawRowItem,
                                       [](UINT id) -> UINT { return id == static_cast<UINT>(kList) ? 16 : 0; }, Other};
  return RunLayoutDialog(kTemplate, kHelpMap, false, procs, dialog, message, wParam, lParam);
}
