// The tray lists of the paper dialogs.
#include "tray_media_list.h"

#include <cstring>
#include <iterator>
#include <span>

#include "description_loading.h"
#include "device_description.h"
#include "in_tray_table.h"
#include "paper_lookups.h"
#include "shared_utils.h"
#include "ui_dialog_tables.h"

namespace {

// Sets up, fills and paints a list view with one row per non-automatic tray. SetupTrayMediaList
// inserts the columns and must run before FillTrayMediaList, which stores each tray's keyword and
// id in the sheet's DevOption rows and looks up the media values found there as text. Both ask
// IsDeviceStatusColumnShown in the same column order, so the subitem numbers agree.
// DrawTrayMediaItem gets from a row back to its DevOption record through the item parameter, which
// is the row index. The header texts and the tray names are process-wide, so each fill replaces
// the names of the one before.
constexpr int kTrayRows = 10;  // DevOption tray rows and PTInfoEach rows
constexpr int kIconRoom = 16;

// The texts here are defaults that TakeHeaderTexts may replace. The order after Tray must match
// the subs array in FillTrayMediaList, because columns are numbered by counting the shown ones.
TrayMediaColumn g_columns[kTrayMediaColumns] = {
    {WSTR("Tray"), "MediaTypeList_Tray"},          {WSTR("Size"), "MediaTypeList_Size"},
    {WSTR("Orientation"), "MediaTypeList_Orient"}, {WSTR("Type"), "MediaTypeList_Type"},
    {WSTR("Weight"), "MediaTypeList_Weight"},      {WSTR("Color"), "MediaTypeList_Color"},
    {WSTR("Hole"), "MediaTypeList_Hole"}};

// The tray names of the last filled list (one per DevOption tray row).
WCHAR g_trayNames[kTrayRows][33] = {};

bool Is(const char* keyword, const char* name) { return keyword && std::strcmp(keyword, name) == 0; }

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

// The header texts as the description names them (the dialogs' text tables carry them by keyword).
void TakeHeaderTexts() {
  // Without the table the headers keep the text they already have.
  const DialogTextTable* table = FindDialogTextTable("Dlg_MediaType");
  if (!table) return;
  for (TrayMediaColumn& column : g_columns)
    for (size_t i = 0; i < table->count; ++i)
      if (std::strncmp(table->rows[i].szKeyword, column.szKeyword, sizeof(column.szKeyword)) == 0 &&
          table->rows[i].szText[0]) {
        // The first matching row with a text wins. A matching row with an empty text does not end
        // the search, and if no other follows, the header stays as it was.
        StringCchCopyW(column.szHeader, std::size(column.szHeader), table->rows[i].szText);
        break;
      }
}

// The name of the list entry with that id (no match: empty). Callers copy a whole name field, so the
// empty name is a field of that size too.
const WCHAR* NameIn(const OptionItem* list, int32_t value) {
  static const WCHAR kNoName[sizeof(OptionItem::szDisplayName) / sizeof(WCHAR)] = {};
  // A null list falls through to the empty name. The guard ends the walk after 256 entries should
  // the empty keyword that closes a list not turn up.
  for (int guard = 0; list && list->szKeyword[0] && guard < 256; ++list, ++guard)
    if (list->nValue == value) return list->szDisplayName;
  return kNoName;
}

const OptionItemC* InTrayRowOf(int32_t trayId) {
  for (const OptionItemC* row = Desc() ? Desc()->InTrayList : nullptr; row && row->szKeyword[0]; ++row)
    if (row->nValue == trayId) return row;
  return nullptr;
}

// The tray's name in the lists: its MediaTypeList_Tray row, else its InTray name.
void TrayName(const OptionItemC& tray, WCHAR (&out)[33]) {
  std::memset(out, 0, sizeof(out));
  const WCHAR* name = tray.szDisplayName;
  // A tray row with an empty display name is passed over, so the InTray name set above stays
  // unless a later row supplies one.
  for (const MediaTypeTrayItem* row = Desc() ? Desc()->MediaTypeTrayList : nullptr; row && row->nSize > 0; ++row) {
    if (row->nValue == tray.nValue && row->szDisplayName[0]) {
      name = row->szDisplayName;
      break;
    }
    // This test comes after the match, so a row without a keyword can still give the name before
    // it ends the walk.
    if (!row->szKeyword[0]) break;
  }
  // Copies 32 units into a 33-unit buffer cleared above, so a name that fills the whole field
  // still ends in a zero.
  std::memcpy(out, name, 32 * sizeof(WCHAR));
}

}  // namespace

const TrayMediaColumn* TrayMediaColumnTable() {
  // The texts are taken again on each call, and the pointer returned is to the shared table
  // itself.
  TakeHeaderTexts();
  return g_columns;
}

int NonAutomaticTrays(const OptionItemC* rows[10]) {
  // The row with the id of InTrayTable[0] is skipped without using up a slot. Entries of rows past
  // the returned count are not written.
  int n = 0;
  for (const OptionItemC* row = Desc() ? Desc()->InTrayList : nullptr; row && row->szKeyword[0] && n < kTrayRows; ++row)
    if (row->nValue != InTrayTable[0].nTrayId) rows[n++] = row;
  return n;
}

DRIVER_EXPORT int WINAPI IsMediaListColumnShown(const char* keyword) {
  const DeviceDescription* d = Desc();
  if (!d || !keyword) return 0;
  if (Is(keyword, "MediaTypeList_Size") || Is(keyword, "MediaTypeList_Orient")) return 0;
  const bool weight = Is(keyword, "MediaTypeList_Weight"), color = Is(keyword, "MediaTypeList_Color"),
             hole = Is(keyword, "MediaTypeList_Hole");
  // The media switches are tested before the kind, so Weight stays hidden for kind 1 when
  // MediaWeight is off.
  if ((weight && !d->MediaWeight) || (color && !d->MediaColor) || (hole && !d->MediaPrePunched)) return 0;
  // With kind 2 and MediaColor on, Color passes the test above and gives 1 here, while Weight
  // gives 0.
  switch (d->Dlg_MediaType) {
    case 1:
      return 1;
    case 2:
      return weight ? 0 : 1;
    case 3:
      return weight || color || hole ? 0 : 1;
    default:
      return 0;
  }
}

// Unlike IsMediaListColumnShown, a kind outside 1 to 3 hides nothing by itself: with kind 0 and
// MediaWeight on, Weight is shown here but not there. A keyword not tested here counts as shown.
bool IsDeviceStatusColumnShown(const char* keyword) {
  const DeviceDescription* d = Desc();
  if (!d || !keyword) return false;
  if (Is(keyword, "MediaTypeList_Weight")) return d->Dlg_MediaType != 2 && d->Dlg_MediaType != 3 && d->MediaWeight;
  if (Is(keyword, "MediaTypeList_Color")) return d->Dlg_MediaType != 3 && d->MediaColor;
  if (Is(keyword, "MediaTypeList_Hole")) return d->Dlg_MediaType != 3 && d->MediaPrePunched;
  return true;
}

HIMAGELIST CreateTrayMediaImageList() {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
  if (!images) return nullptr;
  HMODULE library = GetImageResourceModule();
  // An index of -1 appends, so the order of the calls fixes the image numbers that
  // DrawTrayMediaItem uses: 473 becomes 0, 474 becomes 1 and the warning icon 2.
  for (int id : {473, 474}) {
    HICON icon = library ? LoadIconW(library, MAKEINTRESOURCEW(id)) : nullptr;
    // The stand-by icon keeps the numbering: if a failed load added nothing, the images after it
    // would move down by one.
    if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
    ImageList_ReplaceIcon(images, -1, icon);
  }
  ImageList_ReplaceIcon(images, -1, LoadIconW(nullptr, IDI_WARNING));
  return images;
}

DRIVER_EXPORT void WINAPI SetupTrayMediaList(HWND dialog, int listId, int) {
  HWND list = GetDlgItem(dialog, listId);
  if (!list) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  if (header) SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) & ~HDS_BUTTONS);
  const int margin = header ? static_cast<int>(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
  int inserted = 0;
  for (const TrayMediaColumn& column : std::span(TrayMediaColumnTable(), kTrayMediaColumns)) {
    if (!IsDeviceStatusColumnShown(column.szKeyword)) continue;
    WCHAR text[48] = {};
    std::memcpy(text, column.szHeader, sizeof(text) - sizeof(WCHAR));
    LVCOLUMNW lc{};
    lc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    lc.fmt = LVCFMT_LEFT;
    // Text width plus the header margin on both sides plus 36 pixels of room: a 40 pixel text with
    // a margin of 6 gives 40 + 12 + 36 = 88.
    lc.cx =
        static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text))) + 2 * margin + 36;
    lc.pszText = text;
    // Hidden columns leave no gap in the numbers. With Weight hidden, Color becomes subitem 4
    // instead of 5.
    lc.iSubItem = inserted;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(inserted), reinterpret_cast<LPARAM>(&lc));
    ++inserted;
  }
  if (HIMAGELIST images = CreateTrayMediaImageList())
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

DRIVER_EXPORT int WINAPI FillTrayMediaList(HWND dialog, LPCPROPSHEETPAGEW sheet, int listId) {
  HWND list = GetDlgItem(dialog, listId);
  DevOption* devOption = GetSheetDevOption(sheet);
  // Counted before the early return, so the caller gets the column count even without a list or a
  // DevOption.
  int columns = 0;
  for (const TrayMediaColumn& column : std::span(TrayMediaColumnTable(), kTrayMediaColumns))
    if (IsDeviceStatusColumnShown(column.szKeyword)) ++columns;
  if (!list || !devOption) return columns;
  // The scroll position has to be read before the rows are deleted. With top row 2 and 4 rows per
  // page, the last visible row is 5.
  const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
  const int perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  const int lastVisible = top + (perPage > 0 ? perPage - 1 : 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  std::memset(g_trayNames, 0, sizeof(g_trayNames));

  // One row per tray, never more than the ten rows the records hold.
  const OptionItemC* trays[kTrayRows] = {};
  const int count = NonAutomaticTrays(trays);
  for (int i = 0; i < count; ++i) {
    TrayName(*trays[i], g_trayNames[i]);
    DevOptionTrayRow& row = devOption->TrayRows[i];
    // Clearing the key and copying one byte less than its size keeps it terminated.
    std::memset(row.szTrayKey, 0, sizeof(row.szTrayKey));
    std::memcpy(row.szTrayKey, trays[i]->szKeyword, sizeof(row.szTrayKey) - 1);
    row.nTrayId = trays[i]->nValue;
  }
  const MediaTypeLists* names = UiMediaTypeLists();
  for (int i = 0; i < count; ++i) {
    const DevOptionTrayRow& row = devOption->TrayRows[i];
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = g_trayNames[i];
    // DrawTrayMediaItem uses this as the index into TrayRows, so it must be the tray's index and
    // not the position the list gave the item.
    item.lParam = i;
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    struct Sub {
      const char* keyword;
      const OptionItem* list;
      int32_t value;
    };
    // Same order as g_columns without Tray. The values are what the DevOption rows already held,
    // since the loop above changes just the key and the id.
    const Sub subs[] = {
        {"MediaTypeList_Size", names ? names->sizes : nullptr, row.nPaperSize},
        {"MediaTypeList_Orient", names ? names->orientations : nullptr, row.nPaperDir},
        {"MediaTypeList_Type", names ? names->types : nullptr, row.nPaperType},
        {"MediaTypeList_Weight", names ? names->weights : nullptr, row.nPaperWeight},
        {"MediaTypeList_Color", names ? names->colors : nullptr, row.nPaperColor},
        {"MediaTypeList_Hole", names ? names->prePunched : nullptr, row.nPaperPrePunched},
    };
    // Tray is subitem 0. The number moves on for shown columns alone, as in SetupTrayMediaList.
    int column = 1;
    for (const Sub& s : subs) {
      if (!IsDeviceStatusColumnShown(s.keyword)) continue;
      WCHAR text[49] = {};
      std::memcpy(text, NameIn(s.list, s.value), 48 * sizeof(WCHAR));
      text[48] = 0;
      LVITEMW sub{};
      sub.iSubItem = column++;
      sub.pszText = text;
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
  }
  // Brings the old last visible row back into view, limited to the rows now present: 5 with three
  // rows becomes 2. With no rows it is -1 and nothing is scrolled.
  int visible = lastVisible < count ? lastVisible : count - 1;
  if ((GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL) && visible > 0) --visible;
  if (visible >= 0) SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(visible), FALSE);
  return columns;
}

DRIVER_EXPORT void WINAPI DrawTrayMediaItem(HWND dialog, const DRAWITEMSTRUCT* item, int columnCount, int listId) {
  if (!item) return;
  HWND list = GetDlgItem(dialog, listId);
  // An item id of -1 means that there is no row to paint.
  if (!list || item->itemID == static_cast<UINT>(-1)) return;
  HDC dc = item->hDC;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const COLORREF back = static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
  HBRUSH brush = disabled           ? GetSysColorBrush(COLOR_BTNFACE)
                 : back == CLR_NONE ? GetSysColorBrush(COLOR_WINDOW)
                                    : CreateSolidBrush(back);
  FillRect(dc, &item->rcItem, brush);
  // Must mirror the choice of brush above: the brush created here is deleted, while system colour
  // brushes are not ours to delete.
  if (!disabled && back != CLR_NONE) DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));

  // The row's DevOption tray record (its parameter) and the tray's InTray row.
  LVITEMW param{};
  param.mask = LVIF_PARAM;
  param.iItem = static_cast<int>(item->itemID);
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&param));
  // The dialog must keep its property sheet page pointer in DWLP_USER, as this is how the
  // DevOption is found.
  const DevOption* devOption =
      GetSheetDevOption(reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER)));
  const DevOptionTrayRow* record =
      devOption && param.lParam >= 0 && param.lParam < kTrayRows ? &devOption->TrayRows[param.lParam] : nullptr;
  const OptionItemC* tray = record ? InTrayRowOf(record->nTrayId) : nullptr;
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  const int quarter = LOWORD(GetDialogBaseUnits()) / 4;
  // Centres a 16 pixel icon in the row: a height of 20 leaves 2 pixels above it.
  const int iconTop = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - 16) / 2;
  int x = item->rcItem.left;
  for (int column = 0; column < columnCount; ++column) {
    const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    RECT cell{x, item->rcItem.top, x + width, item->rcItem.bottom};
    if (column == 0) {
      // The icon's room is kept even when no icon is drawn, so the tray names line up.
      if (images && tray && tray->nDisabledMark) ImageList_Draw(images, 2, dc, x, iconTop, ILD_TRANSPARENT);
      cell.left += kIconRoom;
    } else if (column == 2) {
      // Column 2 is always Orientation, because Tray, Size and Orientation are not hidden by any
      // switch or kind. Any direction other than 1, or a missing record, gets image 1.
      if (images) ImageList_Draw(images, record && record->nPaperDir == 1 ? 0 : 1, dc, x, iconTop, ILD_TRANSPARENT);
      cell.left += kIconRoom;
    }
    WCHAR text[64] = {};
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = 63;
    SendMessageW(list, LVM_GETITEMTEXTW, item->itemID, reinterpret_cast<LPARAM>(&lv));
    cell.left += quarter;
    // A column too narrow for the icon room and the gap gets no text.
    if (cell.left < cell.right)
      DrawTextW(dc, text, -1, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += width;
  }
}

// The pointer leads into the shared name table, so the text behind it changes with the next fill.
const WCHAR* TrayMediaName(int index) { return index >= 0 && index < kTrayRows ? g_trayNames[index] : WSTR(""); }
