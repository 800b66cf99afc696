// The Media Type Setting dialogs.
#include "media_dialog.h"

#include <cstring>

#include "colour_tables.h"
#include "ddproc_startup.h"
#include "ddproc_text.h"
#include "dialog_services.h"
#include "help.h"
#include "in_tray_table.h"
#include "owner_draw.h"
#include "paper_lookups.h"
#include "sheet_context.h"
#include "ui_library_services.h"

using namespace media_dialog;

namespace {

// Runs the modal media type dialog in its three templates through one shared procedure, with a
// Layout telling them apart. The tray list shows the sheet's tray records, and the combo boxes
// edit the record of the selected tray. A choice goes straight into the sheet's DevOption, so OK
// has nothing to store and Cancel writes back the copy taken at opening. The state in g_media is
// filled at WM_INITDIALOG and cleared at WM_DESTROY, so two of these dialogs must not be open at
// once. Columns have to be set up before the list is filled, and the list before a record is
// looked up.
constexpr int kItemHeight = 16;
constexpr int kHintKey = 155;
constexpr int kChangeHintKey = 156;
constexpr int kIconRoom = 16;
// Hidden at opening in template 155 (kind 1).
constexpr int kUnusedControls[] = {3255, 3256, 3257, 3258};

// The six media fields of a tray record, in combo order.
enum class Field { Size, Orientation, Type, Weight, Colour, PrePunched };

struct ComboField {
  int control;
  Field field;
};
// Pairs a control with the record field it edits; loops over this table ask HasField first where
// the template may lack the control.
constexpr ComboField kCombos[] = {
    {kSizeCombo, Field::Size},     {kOrientationCombo, Field::Orientation}, {kTypeCombo, Field::Type},
    {kWeightCombo, Field::Weight}, {kColourCombo, Field::Colour},           {kPrePunchedCombo, Field::PrePunched},
};

// What differs between the three templates.
struct Layout {
  int kind;
  int templateId;
  int fields;           // how many of kCombos the template has: 6, 5 (no weight) or 3
  const int* readOnly;  // controls disabled when the sheet may not change settings, ended by 0
  const DWORD* help;    // {control, context} pairs ended by 0
};

// The ending 0 stops the loop in DisableReadOnly, so a control added here goes before it.
constexpr int kReadOnly155[] = {1844, 1860, 1862, 1003, 1086, 1091, 1094, 3257, 0};
constexpr int kReadOnly165[] = {1844, 1860, 1862, 1003, 1091, 1094, 0};
constexpr int kReadOnly166[] = {1844, 1860, 1862, 1003, 0};
// Passed unchanged to the help call, which reads pairs up to a zero control id. Two controls may
// share a context: 1859 and 1860 both lead to 7330.
constexpr DWORD kHelp155[] = {1845, 7310, 1844, 7320, 1859, 7330, 1860, 7330, 1861, 7340, 1862, 7340,
                              1005, 7350, 1003, 7350, 1084, 7360, 1086, 7360, 1089, 7370, 1091, 7370,
                              1097, 7380, 1094, 7380, 3256, 7390, 3257, 7390, 3258, 7390, 0,    0};
constexpr DWORD kHelp165[] = {1845, 7310, 1844, 7320, 1859, 7330, 1860, 7330, 1861, 7340, 1862, 7340, 1005,
                              7350, 1003, 7350, 1089, 7370, 1091, 7370, 1097, 7380, 1094, 7380, 0,    0};
constexpr DWORD kHelp166[] = {1845, 7310, 1844, 7320, 1859, 7330, 1860, 7330, 1861,
                              7340, 1862, 7340, 1005, 7350, 1003, 7350, 0,    0};

constexpr Layout kLayout155{1, 155, 6, kReadOnly155, kHelp155};
constexpr Layout kLayout165{2, 165, 5, kReadOnly165, kHelp165};
constexpr Layout kLayout166{3, 166, 3, kReadOnly166, kHelp166};

// The template's combo boxes: 155 all six; 165 without weight; 166 size, orientation, type.
bool HasField(const Layout& layout, Field f) {
  switch (f) {
    case Field::Size:
    case Field::Orientation:
    case Field::Type:
      return true;
    case Field::Weight:
      return layout.kind == 1;
    // Colour and pre-punched: present in kinds 1 and 2, absent in kind 3.
    default:
      return layout.kind != 3;
  }
}

// The open dialog's working state (one dialog per process).
struct MediaDialogState {
  HMODULE uiLibrary = nullptr;  // the dialog's own reference, given back at WM_DESTROY
  LPCPROPSHEETPAGEW page = nullptr;
  // The list's window procedure from before subclassing; MediaTrayListProc passes its messages on
  // to it.
  WNDPROC listProc = nullptr;
  HWND tooltip = nullptr;
  DoConstraintsFn doConstraints = nullptr;
  DispHintControlFn dispHint = nullptr;
  // Holds just the fields the open template edits; the others stay zero and must not be copied
  // back.
  DevOptionTrayRow backup[kDevOptionTrayRows] = {};
  int trays = 0;    // tray records in use
  int columns = 0;  // list columns shown
  // Position among the shown columns, -1 when the orientation column is not shown; the painter
  // then draws no icon.
  int orientationColumn = -1;
  // Null while no dialog is open, which makes MediaDialogProc ignore messages before WM_INITDIALOG
  // and after WM_DESTROY.
  const Layout* layout = nullptr;
};
MediaDialogState g_media;

const DeviceDescription* Desc() { return DeviceLibraryDescription(); }

// Asking for the lists may trigger the delayed reading of the dialog tables. The result can be
// null, and a list ends at a row with an empty keyword, so callers test both.
const OptionItem* ListOf(Field f) {
  const MediaTypeLists* lists = DeviceLibraryMediaLists();
  if (!lists) return nullptr;
  switch (f) {
    case Field::Size:
      return lists->sizes;
    case Field::Orientation:
      return lists->orientations;
    case Field::Type:
      return lists->types;
    case Field::Weight:
      return lists->weights;
    case Field::Colour:
      return lists->colors;
    default:
      return lists->prePunched;
  }
}

int FieldValue(const DevOptionTrayRow& row, Field f) {
  switch (f) {
    case Field::Size:
      return row.nPaperSize;
    case Field::Orientation:
      return row.nPaperDir;
    case Field::Type:
      return row.nPaperType;
    case Field::Weight:
      return row.nPaperWeight;
    case Field::Colour:
      return row.nPaperColor;
    default:
      return row.nPaperPrePunched;
  }
}

// Narrows to the record's storage: 16 bits for five fields, one unsigned byte for pre-punched. A
// list value outside that range would not read back equal, and the combo box would then find no
// match.
void SetFieldValue(DevOptionTrayRow& row, Field f, int value) {
  switch (f) {
    case Field::Size:
      row.nPaperSize = static_cast<int16_t>(value);
      break;
    case Field::Orientation:
      row.nPaperDir = static_cast<int16_t>(value);
      break;
    case Field::Type:
      row.nPaperType = static_cast<int16_t>(value);
      break;
    case Field::Weight:
      row.nPaperWeight = static_cast<int16_t>(value);
      break;
    case Field::Colour:
      row.nPaperColor = static_cast<int16_t>(value);
      break;
    default:
      row.nPaperPrePunched = static_cast<uint8_t>(value);
      break;
  }
}

// The display name of the list row whose id is value; null when there is none.
const WCHAR* NameOf(Field f, int value) {
  // With duplicate ids the first row wins.
  for (const OptionItem* row = ListOf(f); row && row->szKeyword[0]; ++row)
    if (row->nValue == value) return row->szDisplayName;
  return nullptr;
}

DevOption* SheetDevOption() { return g_media.page ? GetSheetDevOption(g_media.page) : nullptr; }

// Gives -1 when no tray is selected; RecordOfItem and SelectItem both accept that.
int SelectedItem(HWND dialog) {
  return static_cast<int>(
      SendDlgItemMessageW(dialog, kTrayList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The tray record behind a list item (its parameter), or null.
DevOptionTrayRow* RecordOfItem(HWND dialog, int item) {
  DevOption* dev = SheetDevOption();
  if (!dev || item < 0) return nullptr;
  LVITEMW lv{};
  lv.mask = LVIF_PARAM;
  lv.iItem = item;
  if (!SendDlgItemMessageW(dialog, kTrayList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv))) return nullptr;
  // The parameter is the record index that FillList stored. Checking it against the current count
  // keeps a stale item from indexing outside the records in use.
  if (lv.lParam < 0 || lv.lParam >= g_media.trays) return nullptr;
  // Points into the sheet's own DevOption, so writing through it changes the sheet's settings at
  // once.
  return &dev->TrayRows[lv.lParam];
}

// Fields the template lacks keep their value in the target. Saving and restoring must therefore
// use the same layout, or Cancel would write the backup's zeros over settings.
void CopyMediaFields(DevOptionTrayRow& to, const DevOptionTrayRow& from, const Layout& layout) {
  for (const ComboField& c : kCombos)
    if (HasField(layout, c.field)) SetFieldValue(to, c.field, FieldValue(from, c.field));
}

// Each combo box of the template shows the selected tray's value (no match: no selection).
void SelectCombo(HWND dialog, const ComboField& c, const DevOptionTrayRow* record) {
  HWND combo = GetDlgItem(dialog, c.control);
  if (!combo) return;
  int found = -1;
  if (record) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && found < 0; ++i) {
      const auto* row = reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
      // CB_GETITEMDATA reports failure as CB_ERR, a non-null pointer value, so it is ruled out
      // before the row is read.
      if (row && reinterpret_cast<LRESULT>(row) != CB_ERR && row->nValue == FieldValue(*record, c.field))
        found = static_cast<int>(i);
    }
  }
  // An index of -1 clears the selection, which covers both a missing record and a value not in the
  // list.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

void SelectCombos(HWND dialog) {
  const DevOptionTrayRow* record = RecordOfItem(dialog, SelectedItem(dialog));
  for (const ComboField& c : kCombos)
    if (HasField(*g_media.layout, c.field)) SelectCombo(dialog, c, record);
}

// Disables and does not enable. It is called after the constraint and hint functions so that a
// read-only sheet ends up read-only whatever they did to the controls.
void DisableReadOnly(HWND dialog) {
  if (CanChangeDialogSettings(g_media.page)) return;
  for (const int* id = g_media.layout->readOnly; *id; ++id)
    if (HWND control = GetDlgItem(dialog, *id)) EnableWindow(control, FALSE);
}

void HideAndDisable(HWND dialog, int id) {
  if (HWND control = GetDlgItem(dialog, id)) {
    // Disabled as well as hidden, because a hidden control can still be reached through its
    // keyboard mnemonic.
    ShowWindow(control, SW_HIDE);
    EnableWindow(control, FALSE);
  }
}

// Whether the description's switch shows the column (and fills it) for this kind.
bool WeightShown(const Layout& layout) { return layout.kind == 1 && Desc() && Desc()->MediaWeight; }
// The template must have the field and the description must switch it on; without a description
// the column stays hidden.
bool ColourShown(const Layout& layout) { return layout.kind != 3 && Desc() && Desc()->MediaColor; }
bool HoleShown(const Layout& layout) { return layout.kind != 3 && Desc() && Desc()->MediaPrePunched; }

bool ColumnShown(const MediaListColumn& column, const Layout& layout) {
  if (ddproc::EqualsNoCase(column.szKeyword, "MediaTypeList_Weight")) return WeightShown(layout);
  if (ddproc::EqualsNoCase(column.szKeyword, "MediaTypeList_Color")) return ColourShown(layout);
  if (ddproc::EqualsNoCase(column.szKeyword, "MediaTypeList_Hole")) return HoleShown(layout);
  // Columns with another keyword, such as the orientation column, have no switch and are shown.
  return true;
}

// The columns: left-aligned, each as wide as its caption plus twice the header's bitmap margin plus 20,
// the last one shown taking the rest of the list's client width.
void SetUpColumns(HWND dialog) {
  HWND list = GetDlgItem(dialog, kTrayList);
  if (!list) return;
  HWND header = ListView_GetHeader(list);
  // Without the button style the header captions do not react to clicks.
  if (header) SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) & ~HDS_BUTTONS);
  const int margin = header ? static_cast<int>(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
  RECT client{};
  GetClientRect(list, &client);
  const MediaListColumn* columns = MediaListColumns();
  int shown[8] = {};
  int count = 0;
  // Stops at the empty keyword or after seven columns, which keeps the indices within shown.
  for (int i = 0; columns && columns[i].szKeyword[0] && i < 7; ++i)
    if (ColumnShown(columns[i], *g_media.layout)) shown[count++] = i;
  int used = 0;
  g_media.orientationColumn = -1;
  for (int k = 0; k < count; ++k) {
    const MediaListColumn& column = columns[shown[k]];
    WCHAR caption[48] = {};
    // Copies 47 characters and leaves the last one zero, so the caption is terminated even if the
    // source fills its field.
    std::memcpy(caption, column.szCaption, sizeof caption - sizeof(WCHAR));
    int width = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(caption))) +
                2 * margin + 20;
    // With a client width of 400 and 250 already used, a last column of 86 grows to 150. With 330
    // used, the 70 left are less than 86, so it keeps its own width.
    if (k == count - 1 && client.right - used > width) width = client.right - used;
    LVCOLUMNW lc{};
    lc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    lc.fmt = LVCFMT_LEFT;
    lc.cx = width;
    lc.pszText = caption;
    lc.iSubItem = k;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&lc));
    // Stores k, the position after hidden columns are dropped, because the painter counts shown
    // columns.
    if (ddproc::EqualsNoCase(column.szKeyword, "MediaTypeList_Orient")) g_media.orientationColumn = k;
    used += width;
  }
  g_media.columns = count;
}

// The names shown in the columns after the tray's: size, orientation, type, then weight, colour and
// pre-punched as the kind and switches show them.
void FillList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kTrayList);
  DevOption* dev = SheetDevOption();
  if (!list) return;
  // This drops the selection too, so a caller that wants to keep it must remember the index and
  // select it again.
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  if (!dev) return;
  // Refreshes the tray keys and ids and sets the count that RecordOfItem checks against; it has to
  // precede any lookup.
  g_media.trays = RebuildTrayRecords(dev);
  const Layout& layout = *g_media.layout;
  for (int i = 0; i < g_media.trays; ++i) {
    const DevOptionTrayRow& record = dev->TrayRows[i];
    // The tray's display name from the description.
    WCHAR trayName[33] = {};
    for (const OptionItemC* tray = Desc() ? Desc()->InTrayList : nullptr; tray && tray->szKeyword[0]; ++tray)
      if (tray->nValue == record.nTrayId) {
        // Copies the source field's full size, so trayName must stay at least as large as
        // szDisplayName.
        std::memcpy(trayName, tray->szDisplayName, sizeof tray->szDisplayName);
        break;
      }
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = trayName;
    // Links the item to its record by index, not by pointer.
    item.lParam = i;
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    // Cells are filled by position, not by keyword: fields[k] goes to column k + 1. The column
    // table must therefore list tray, size, orientation, type, weight, colour and hole in this
    // order. With weight off and the other two on, colour lands in column 4 and hole in column 5,
    // just as SetUpColumns placed them by the same switches.
    Field fields[6];
    int n = 0;
    fields[n++] = Field::Size;
    fields[n++] = Field::Orientation;
    fields[n++] = Field::Type;
    if (WeightShown(layout)) fields[n++] = Field::Weight;
    if (ColourShown(layout)) fields[n++] = Field::Colour;
    if (HoleShown(layout)) fields[n++] = Field::PrePunched;
    for (int k = 0; k < n && k + 1 < g_media.columns; ++k) {
      WCHAR text[48] = {};
      // A value without a list row leaves the cell empty.
      if (const WCHAR* name = NameOf(fields[k], FieldValue(record, fields[k])))
        std::memcpy(text, name, sizeof text - sizeof(WCHAR));
      LVITEMW sub{};
      sub.iSubItem = k + 1;
      sub.pszText = text;
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
  }
}

void SelectItem(HWND dialog, int index) {
  HWND list = GetDlgItem(dialog, kTrayList);
  // A negative index means nothing was selected before, so nothing is selected now.
  if (!list || index < 0) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  // Selecting an unselected item raises LVN_ITEMCHANGED, through which the combo boxes follow the
  // new tray.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
}

void FillCombos(HWND dialog) {
  for (const ComboField& c : kCombos) {
    if (!HasField(*g_media.layout, c.field)) continue;
    HWND combo = GetDlgItem(dialog, c.control);
    if (!combo) continue;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const OptionItem* row = ListOf(c.field); row && row->szKeyword[0]; ++row) {
      WCHAR name[48] = {};
      std::memcpy(name, row->szDisplayName, sizeof name - sizeof(WCHAR));
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      // The item data is the list row itself, so the media lists must stay alive while the dialog
      // is open. Using the returned position keeps text and row together even in a sorted combo
      // box; a negative result means the entry was not added.
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
    }
  }
}

// Builds a list with portrait at index 0 and landscape at index 1, the numbers PaintTrayRow draws
// by. The caller owns the result; null means the rows are painted without icons.
HIMAGELIST MakeOrientationIcons(HMODULE uiLibrary) {
  auto getImages = BindUiService<GetImgResInstFn>(uiLibrary, "GetImgResInst");
  HINSTANCE images = getImages ? getImages() : nullptr;
  if (!images) return nullptr;
  HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 2, 0);
  if (!list) return nullptr;
  for (int id : {kIconPortrait, kIconLandscape}) {
    HICON icon = static_cast<HICON>(LoadImageW(images, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    ImageList_AddIcon(list, icon);
    // The image list keeps its own copy of the picture, so the icon can go.
    if (icon) DestroyIcon(icon);
  }
  return list;
}

BOOL OnInitDialog(HWND dialog, LPARAM param) {
  g_media.page = reinterpret_cast<LPCPROPSHEETPAGEW>(param);
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  if (HWND list = GetDlgItem(dialog, kTrayList))
    g_media.listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MediaTrayListProc)));
  const Layout& layout = *g_media.layout;
  if (layout.kind == 1)
    for (const ComboField& c : kCombos) SendDlgItemMessageW(dialog, c.control, CB_SETEXTENDEDUI, TRUE, 0);

  // The user-interface library's services; a missing one is skipped.
  g_media.uiLibrary = LoadUiLibraryForDialog();
  HMODULE ui = g_media.uiLibrary;
  // Binds the services before their first use below; they stay valid as long as g_media.uiLibrary
  // is held.
  const DialogServices services = OpenDialogServices(ui, dialog, PaperSourceTrayStringTable());
  g_media.tooltip = services.tooltip;
  g_media.doConstraints = services.doConstraints;
  g_media.dispHint = services.dispHint;
  if (g_media.doConstraints) g_media.doConstraints(0, dialog, g_media.tooltip, 0, -1);
  if (g_media.dispHint) g_media.dispHint(dialog, g_media.page, kHintKey);
  if (HIMAGELIST icons = MakeOrientationIcons(ui))
    SendDlgItemMessageW(dialog, kTrayList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));

  // Cancel puts these back.
  if (DevOption* dev = SheetDevOption())
    for (int i = 0; i < kDevOptionTrayRows; ++i) CopyMediaFields(g_media.backup[i], dev->TrayRows[i], layout);

  // FillList limits its cells to the column count set here, so the columns come first.
  SetUpColumns(dialog);
  FillList(dialog);
  SelectItem(dialog, 0);
  FillCombos(dialog);
  // Needed although SelectItem already raised a change notification: the combo boxes were still
  // empty then and could not show a value.
  SelectCombos(dialog);

  const DeviceDescription* desc = Desc();
  // The template contains these controls regardless of the model, so they are hidden under the
  // same condition that hides the list column.
  if (layout.kind == 1 && !(desc && desc->MediaWeight)) {
    HideAndDisable(dialog, 1084);
    HideAndDisable(dialog, kWeightCombo);
  }
  if (layout.kind != 3 && !(desc && desc->MediaColor)) {
    HideAndDisable(dialog, 1089);
    HideAndDisable(dialog, kColourCombo);
  }
  if (layout.kind != 3 && !(desc && desc->MediaPrePunched)) {
    HideAndDisable(dialog, 1097);
    HideAndDisable(dialog, kPrePunchedCombo);
  }
  if (layout.kind == 1)
    for (int id : kUnusedControls) HideAndDisable(dialog, id);
  // Comes after the constraint and hint calls and the hiding, so the read-only state is applied
  // last.
  DisableReadOnly(dialog);
  return TRUE;
}

// CBN_SELENDOK of a media combo: store the choice, let the constraint engine check it, undo a refusal.
void OnComboChosen(HWND dialog, const ComboField& c) {
  // Remembered because FillList below deletes the items and with them the selection.
  const int item = SelectedItem(dialog);
  DevOptionTrayRow* record = RecordOfItem(dialog, item);
  if (!record) return;
  // Kept for the undo; it is read before the new value overwrites the record.
  const int old = FieldValue(*record, c.field);
  HWND combo = GetDlgItem(dialog, c.control);
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at != CB_ERR) {
    const auto* row = reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, at, 0));
    if (row && reinterpret_cast<LRESULT>(row) != CB_ERR) SetFieldValue(*record, c.field, row->nValue);
  }
  // The check runs after the value is stored. If a weight of 2 is changed to 5 and the result is
  // 100 or 101, the record returns to 2 and the combo box shows 2 again. Without the service the
  // choice stands.
  if (g_media.doConstraints) {
    const int result = g_media.doConstraints(0, dialog, g_media.tooltip, static_cast<UINT>(c.control), -1);
    if (result == 100 || result == 101) {
      SetFieldValue(*record, c.field, old);
      SelectCombo(dialog, c, record);
    }
  }
  if (g_media.dispHint) g_media.dispHint(dialog, g_media.page, kChangeHintKey);
  DisableReadOnly(dialog);
  // Rebuilds the rows from the records, so changes to other fields show up as well.
  FillList(dialog);
  // Selecting the tray again also brings the other combo boxes up to date, through
  // LVN_ITEMCHANGED.
  SelectItem(dialog, item);
}

// The list's row: background by state, each cell's text (the orientation cell after its icon), the focus
// rectangle while the list has the keyboard focus.
void PaintTrayRow(HWND dialog, const DRAWITEMSTRUCT* item) {
  HWND list = item->hwndItem;
  HDC dc = item->hDC;
  // An item id of -1 means an empty list that has the focus; there is no row to paint.
  if (item->itemID == static_cast<UINT>(-1)) {
    DrawFocusRect(dc, &item->rcItem);
    return;
  }
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  HBRUSH brush;
  if (disabled) {
    brush = GetSysColorBrush(COLOR_BTNFACE);
  } else if (selected) {
    brush = GetSysColorBrush(COLOR_HIGHLIGHT);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  } else {
    const COLORREF back = static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
    // CreateSolidBrush makes a brush this function must delete, while the system colour brushes
    // are shared and stay.
    brush = back == CLR_NONE ? GetSysColorBrush(COLOR_WINDOW) : CreateSolidBrush(back);
  }
  RECT client{};
  GetClientRect(list, &client);
  // Reaches to the right edge of the client area, so space beyond the last column gets the row's
  // background too.
  RECT row{item->rcItem.left + 1, item->rcItem.top, client.right - 1, item->rcItem.bottom};
  FillRect(dc, &row, brush);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  // A small indent before the text: a base unit width of 8 gives 2 pixels.
  const int quarter = LOWORD(GetDialogBaseUnits()) / 4;
  int x = item->rcItem.left;
  for (int column = 0; column < g_media.columns; ++column) {
    const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    RECT cell{x, item->rcItem.top, x + width, item->rcItem.bottom};
    if (column == g_media.orientationColumn) {
      const DevOptionTrayRow* record = RecordOfItem(dialog, static_cast<int>(item->itemID));
      // Direction 1 draws image 0; another value or a missing record draws image 1. The offset
      // centres the 16-pixel icon: a row 20 high puts it 2 pixels down, a row 16 high at the top.
      if (icons)
        ImageList_Draw(icons, record && record->nPaperDir == 1 ? 0 : 1, dc, x,
                       item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - 16) / 2, ILD_TRANSPARENT);
      cell.left += kIconRoom;
    }
    // A column with no width left, for instance an orientation column narrower than its icon, gets
    // no text.
    if (cell.left < cell.right) {
      FillRect(dc, &cell, brush);
      WCHAR text[64] = {};
      LVITEMW lv{};
      lv.iSubItem = column;
      lv.pszText = text;
      // One less than the buffer, so the zeroed last character remains as terminator.
      lv.cchTextMax = 63;
      SendMessageW(list, LVM_GETITEMTEXTW, item->itemID, reinterpret_cast<LPARAM>(&lv));
      RECT textRect = cell;
      textRect.left += quarter;
      DrawTextW(dc, text, -1, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    x += width;
  }
  // Repeats the condition under which the brush was created above; the two must be changed
  // together or a brush leaks or a shared one is deleted.
  if (!disabled && !selected) {
    const COLORREF back = static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
    if (back != CLR_NONE) DeleteObject(brush);
  }
  if ((item->itemState & ODS_FOCUS) && GetFocus() == list) DrawFocusRect(dc, &item->rcItem);
}

// False also for a media combo box that this template does not have.
bool IsMediaCombo(int id) {
  for (const ComboField& c : kCombos)
    if (c.control == id) return HasField(*g_media.layout, c.field);
  return false;
}

void OnDestroy(HWND dialog) {
  if (HWND list = GetDlgItem(dialog, kTrayList)) {
    // Setting a null image list returns the old one, so the control no longer refers to it when it
    // is destroyed.
    HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0));
    if (icons) ImageList_Destroy(icons);
    // The original procedure goes back while its address is still known. The list outlives this
    // message, and after the reset below the subclass procedure could no longer forward to it.
    if (g_media.listProc) SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_media.listProc));
  }
  // The reference taken at WM_INITDIALOG: without this every opening would keep the library loaded.
  if (g_media.uiLibrary) FreeLibrary(g_media.uiLibrary);
  // Also drops the function pointers into the library just released and the layout, so later
  // messages are ignored.
  g_media = MediaDialogState{};
}

INT_PTR MediaDialogProc(const Layout& layout, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Starts from a clean state; the layout must be set before OnInitDialog, which reads it
    // through g_media.
    g_media = MediaDialogState{};
    g_media.layout = &layout;
    return OnInitDialog(dialog, lParam);
  }
  if (!g_media.layout) return FALSE;
  switch (message) {
    // Coming back to the dialog repeats the constraint check and refreshes the combo boxes, since
    // the settings may have changed meanwhile.
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && g_media.page) {
        if (g_media.doConstraints) g_media.doConstraints(0, dialog, g_media.tooltip, 0, -1);
        if (g_media.dispHint) g_media.dispHint(dialog, g_media.page, kHintKey);
        SelectCombos(dialog);
        DisableReadOnly(dialog);
      }
      return FALSE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == kTrayList && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The notification also arrives for focus changes and for the tray losing its selection;
        // just the step from unselected to selected updates the combo boxes.
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) SelectCombos(dialog);
      }
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // Sent when the user commits a choice, so browsing the open list does not store values.
      if (code == CBN_SELENDOK && IsMediaCombo(id)) {
        for (const ComboField& c : kCombos)
          if (c.control == id) OnComboChosen(dialog, c);
        return TRUE;
      }
      // BN_CLICKED is 0, the code that Enter and Esc also arrive with as IDOK and IDCANCEL.
      if (code != BN_CLICKED) return FALSE;
      if (id == IDOK) {
        // The result 1 makes OpenMediaTypeSetting mark the property page as changed.
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // Restores all record rows, but just the fields this template edits; the result 2 below
        // leaves the page unmarked.
        if (DevOption* dev = SheetDevOption())
          for (int i = 0; i < kDevOptionTrayRows; ++i) CopyMediaFields(dev->TrayRows[i], g_media.backup[i], layout);
        EndDialog(dialog, 2);
        return TRUE;
      }
      if (id == kHelpButton) {
        ShowDriverHelp(dialog, HELP_CONTEXT, kHelpContext);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info && info->hItemHandle)
        ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(layout.help));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(layout.help));
      return TRUE;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (measure &&
          (measure->CtlID == static_cast<UINT>(kTrayList) || IsMediaCombo(static_cast<int>(measure->CtlID)))) {
        // Matches the 16-pixel icons drawn in the rows.
        measure->itemHeight = kItemHeight;
        return TRUE;
      }
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return FALSE;
      if (item->CtlID == static_cast<UINT>(kTrayList)) {
        PaintTrayRow(dialog, item);
        return TRUE;
      }
      if (IsMediaCombo(static_cast<int>(item->CtlID))) {
        DrawIconComboItem(dialog, item);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      OnDestroy(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// An unknown kind gives 0, and OpenMediaTypeSetting then shows no dialog.
int MediaDialogTemplate(int32_t kind) {
  switch (kind) {
    case 1:
      return 155;
    case 2:
      return 165;
    case 3:
      return 166;
    default:
      return 0;
  }
}

// Writes key and id of the description's trays into consecutive records and returns how many are
// in use. The automatic tray is skipped without leaving a gap: for automatic, A and B, A gets
// record 0, B gets record 1 and the result is 2. Media values are left alone and so belong to the
// position; records past the count are not touched.
int RebuildTrayRecords(DevOption* devOption) {
  if (!devOption || !Desc()) return 0;
  const int16_t automatic = InTrayTable[0].nTrayId;
  int n = 0;
  for (const OptionItemC* tray = Desc()->InTrayList; tray && tray->szKeyword[0] && n < kDevOptionTrayRows; ++tray) {
    if (tray->nValue == automatic) continue;
    DevOptionTrayRow& record = devOption->TrayRows[n++];
    ddproc::CopyText(record.szTrayKey, sizeof record.szTrayKey, tray->szKeyword);
    record.nTrayId = tray->nValue;
  }
  return n;
}

void OpenMediaTypeSetting(HWND page, LPCPROPSHEETPAGEW pageParam) {
  const DeviceDescription* desc = Desc();
  const int templateId = MediaDialogTemplate(desc ? desc->Dlg_MediaType : 0);
  // A separate reference from the one the dialog takes at WM_INITDIALOG; it covers MyDialogBox,
  // whose code lies in that library, and is released once the call has returned.
  HMODULE ui = LoadUiLibraryForDialog();
  auto myDialogBox = BindUiService<MyDialogBoxFn>(ui, "MyDialogBox");
  if (myDialogBox && templateId) {
    DLGPROC proc = templateId == 155   ? &MediaTypeDlgProc155
                   : templateId == 165 ? &MediaTypeDlgProc165
                                       : &MediaTypeDlgProc166;
    const INT_PTR result =
        myDialogBox(DeviceDialogModule(), page, templateId, proc, reinterpret_cast<LPARAM>(pageParam));
    // PSM_CHANGED tells the property sheet that the page has unsaved changes. It is sent on OK
    // even if no value differs.
    if (result == 1) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  }
  if (ui) FreeLibrary(ui);
}

// A dialog procedure has no parameter for the layout before WM_INITDIALOG, so each template has
// its own entry that supplies it.
INT_PTR CALLBACK MediaTypeDlgProc155(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return MediaDialogProc(kLayout155, dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MediaTypeDlgProc165(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return MediaDialogProc(kLayout165, dialog, message, wParam, lParam);
}
INT_PTR CALLBACK MediaTypeDlgProc166(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return MediaDialogProc(kLayout166, dialog, message, wParam, lParam);
}

// Widens the area to repaint to the full width before the original procedure paints. An update
// from 50 to 80 becomes 0 to the client's right edge, with top and bottom unchanged, because
// PaintTrayRow draws whole rows.
LRESULT CALLBACK MediaTrayListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    // Partly exposed rows are painted whole.
    RECT update{};
    if (GetUpdateRect(list, &update, FALSE)) {
      RECT client{};
      GetClientRect(list, &client);
      update.left = 0;
      update.right = client.right;
      InvalidateRect(list, &update, FALSE);
    }
  }
  // Null when no dialog state is set, and the default window procedure then takes the message.
  WNDPROC previous = g_media.listProc;
  return previous ? CallWindowProcW(previous, list, message, wParam, lParam)
                  : DefWindowProcW(list, message, wParam, lParam);
}
