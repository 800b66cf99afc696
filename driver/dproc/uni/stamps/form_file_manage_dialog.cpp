// The Overlay Form file Management dialog: the device's forms (Available Form files) and the driver's list,
// moved between the two, created by hand and edited; the sheet's DeviceFormList rebuilt at OK.
#include "form_file_manage_dialog.h"

#include <algorithm>
#include <cstring>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "desc_lists.h"
#include "device_library_binding.h"
#include "device_query_rows.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "form_lists.h"
#include "help.h"
#include "list_view_rows.h"
#include "message_area.h"
#include "oemdev_builder.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "printer_address.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

// Lets the user sort overlay forms between the device's list and the driver's list, add entries by
// hand and edit them. At the start the device is asked for its forms, which are flagged in or
// added to the sheet's DeviceFormList, and the two list views are filled from it. Each row owns a
// private copy of its node, so moves and edits do not touch the sheet until OK rebuilds its list
// from the rows. Selecting a driver row loads the edit fields, and changes in the fields are
// written back to that row and its node. Row copies are freed in the LVN_DELETEITEM handler, and
// the destruction of the dialog finally drops forms that are only on the device.
enum : int {
  kAvailableLabel = 1562,
  kAddSel = 1564,
  kAddAll = 1565,
  kRemove = 1566,
  kDriverLabel = 1567,
  kNew = 1569,
  kEditGroup = 1570,
  kFileLabel = 1571,
  kFileEdit = 1572,
  kNameLabel = 1573,
  kNameEdit = 1574,
  kLocationLabel = 1617,
  kLocationMark = 1643,
  kLocationCombo = 1619,
  kStopIcon = 1015
};
constexpr int32_t kHintStart = 2516;
constexpr int32_t kHintEdit = 2517;
// These two limits count characters without the terminator, so buffers add one; kItemUnits is a
// complete buffer size.
constexpr int kFileUnits = 40;
constexpr int kFormNameUnits = 63;
constexpr int kItemUnits = 261;
constexpr DWORD kHelpContext = 4190;

const DWORD kNone = kNoHelpTopic;
// Pairs of control id and help topic, closed by a pair of zeros.
const DWORD kHelpMap[] = {1562, 4300, 1563, 4300, 1564, 4310,  1565, 4320,  1566, 4330,  1567, 4340, 1568, 4340,
                          1569, 4350, 1570, 4260, 1571, 4380,  1572, 4380,  1573, 4360,  1574, 4360, 1617, 4370,
                          1643, 4370, 1619, 4370, 1015, kNone, 1016, kNone, 1069, kNone, 0,    0};

// Process-wide: the dialog's tooltip, whether the location's note mark shows and the number of locations.
HWND g_formTooltip = nullptr;
bool g_locationNoteShown = false;
// Set in InitDialog. UpdateFormManageButtons offers the location choice from two locations on, as
// one leaves nothing to choose.
int g_locationCount = 0;

LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

DeviceFormList* SheetFormList(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  // The list pointer is untyped, and the cast is valid only when the kind is 0. Callers get null
  // for other kinds or without a UI state and must check for it.
  return ui && ui->nOverlayFormListKind == 0 ? static_cast<DeviceFormList*>(ui->OverlayFormList) : nullptr;
}

int32_t DefaultLocation() { return DefaultOEMDEV().dwOvlSrcType; }

// ---- Rows and their node copies ----

DeviceFormNode* NodeCopy(const DeviceFormNode& from) {
  // The memory comes from LocalAlloc because the code that drops a row or a failed copy releases
  // it with LocalFree.
  auto* copy = static_cast<DeviceFormNode*>(LocalAlloc(LPTR, sizeof(DeviceFormNode)));
  if (!copy) return nullptr;
  *copy = from;
  // The copy belongs to a row and not to the sheet's chain, so it must not keep links to the
  // original's neighbours.
  copy->pPrev = copy->pNext = nullptr;
  return copy;
}

DeviceFormNode* RowNode(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // The node stays the property of the row; the pointer is good only until that row is deleted.
  // Null when there is no such row.
  return list && ListView_GetItem(list, &item) ? reinterpret_cast<DeviceFormNode*>(item.lParam) : nullptr;
}

int SelectedRow(HWND list) { return list ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1; }
int RowCount(HWND list) { return list ? ListView_GetItemCount(list) : 0; }

void SelectRow(HWND list, int row) {
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, row, FALSE);
}
void ClearSelection(HWND list) {
  if (list) ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
}

void AnsiToWide(const char* text, size_t bytes, WCHAR* out, int units) {
  char copy[128] = {};
  // A device field may fill its whole width without a terminator. At most 127 bytes go into the
  // zeroed copy, so the conversion always finds an end.
  std::memcpy(copy, text, std::min(bytes, sizeof(copy) - 1));
  out[0] = 0;
  // A text that does not fit or cannot be converted fails as a whole and is shown as empty.
  if (MultiByteToWideChar(CP_ACP, 0, copy, -1, out, units) == 0) out[0] = 0;
  out[units - 1] = 0;
}

// Appends a row owning node (a copy made by the caller); -1 when it cannot be added (the copy is freed).
int AppendNodeRow(HWND list, DeviceFormNode* node) {
  if (!list || !node) return -1;
  WCHAR file[kFileUnits + 1], name[kFormNameUnits + 1], location[49] = {};
  AnsiToWide(node->szFname, sizeof(node->szFname), file, kFileUnits + 1);
  AnsiToWide(node->szFormName, sizeof(node->szFormName), name, kFormNameUnits + 1);
  // An unknown location leaves the buffer as it was, so the column stays empty thanks to the
  // zeroed array.
  GetOverlayLocationName(node->nLocation, location, std::size(location));
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = RowCount(list);
  item.pszText = file;
  // From a successful insertion on the row owns the node, and OnNotify frees it when the row goes.
  item.lParam = reinterpret_cast<LPARAM>(node);
  const int at = ListView_InsertItem(list, &item);
  if (at < 0) {
    LocalFree(node);
    return -1;
  }
  ListView_SetItemText(list, at, 1, name);
  ListView_SetItemText(list, at, 2, location);
  return at;
}

// Moves a row to the end of another list with its in-driver-list flag set as given; -1 when no copy could
// be had (the row stays where it was).
int MoveRow(HWND from, int row, HWND to, bool inDriverList) {
  DeviceFormNode* node = RowNode(from, row);
  if (!node) return -1;
  // The copy has to be made before the row is deleted, because the deletion sends LVN_DELETEITEM
  // and that frees the row's node.
  DeviceFormNode* copy = NodeCopy(*node);
  if (!copy) return -1;
  copy->bInDriverList = inDriverList ? 1 : 0;
  ListView_DeleteItem(from, row);
  const int at = AppendNodeRow(to, copy);
  // Selecting the row sends LVN_ITEMCHANGED; in the driver list this also loads the edit fields
  // with the moved entry.
  if (at >= 0) SelectRow(to, at);
  return at;
}

// ---- Fill and state ----

void FillFormManageLists(HWND dialog) {
  HWND available = Item(dialog, kAvailableFormList);
  HWND driver = Item(dialog, kDriverFormList);
  for (HWND list : {available, driver})
    if (list) {
      SendMessageW(list, WM_SETREDRAW, FALSE, 0);
      ListView_DeleteAllItems(list);
    }
  if (DeviceFormList* forms = SheetFormList(SheetOf(dialog)))
    for (DeviceFormNode* node = forms->pHead; node; node = node->pNext) {
      // The driver list takes precedence: a form that is in it and also on the device gets a
      // single row there. A form with neither flag gets no row.
      HWND to = node->bInDriverList ? driver : node->bFoundOnDevice ? available : nullptr;
      // The rows work on copies, so a later Cancel leaves the sheet's nodes unedited. If no copy
      // could be made, AppendNodeRow refuses the null node.
      if (to) AppendNodeRow(to, NodeCopy(*node));
    }
  // Clearing a field can raise EN_CHANGE; the lists have just been refilled without a selection,
  // so OnFieldEdited finds no node to blank.
  SetDlgItemTextW(dialog, kFileEdit, WSTR(""));
  SetDlgItemTextW(dialog, kNameEdit, WSTR(""));
  FitFormListColumns(dialog, kAvailableFormList);
  FitFormListColumns(dialog, kDriverFormList);
  for (HWND list : {available, driver})
    if (list) SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void Enable(HWND window, bool on) {
  if (window) EnableIfVisible(window, on ? TRUE : FALSE);
}

void UpdateFormManageButtons(HWND dialog) {
  HWND available = Item(dialog, kAvailableFormList);
  HWND driver = Item(dialog, kDriverFormList);
  const int selected = SelectedRow(driver);
  const DeviceFormNode* node = selected >= 0 ? RowNode(driver, selected) : nullptr;
  // An entry the device reported keeps its file name and location, as these identify it there;
  // only one entered by hand may change them. The form name can be edited for both.
  const bool byHand = node && !node->bFoundOnDevice;
  Enable(Item(dialog, kAddSel), SelectedRow(available) >= 0);
  Enable(Item(dialog, kAddAll), RowCount(available) > 0);
  Enable(Item(dialog, kNew), true);
  Enable(Item(dialog, kRemove), selected >= 0);
  Enable(Item(dialog, kFileLabel), byHand);
  Enable(Item(dialog, kFileEdit), byHand);
  // The choice needs three things: no note mark on the location, at least two locations, and a
  // selected entry made by hand.
  for (int id : {kLocationLabel, kLocationCombo})
    Enable(Item(dialog, id), !g_locationNoteShown && g_locationCount >= 2 && byHand);
  Enable(Item(dialog, kNameLabel), selected >= 0);
  Enable(Item(dialog, kNameEdit), selected >= 0);
}

bool CheckDriverFormEntry(HWND dialog) {
  // With no driver row selected there is no entry under edit, and nothing can be wrong.
  if (SelectedRow(Item(dialog, kDriverFormList)) < 0) return true;
  WCHAR name[kItemUnits] = {};
  GetDlgItemTextW(dialog, kFileEdit, name, kItemUnits);
  // A new entry starts with an empty file name, so it fails here until the user types one.
  if (!name[0]) return false;
  if (!IsOverlayFormEntryUnique(dialog)) return false;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // The short file name rule applies only to devices whose description has the value 2 here;
  // without a description it is skipped.
  if (desc && desc->PrinterOverlay_FileName == 2 && !IsValidShortFileName(name)) return false;
  return true;
}

void ApplyDriverFormEntryCheck(HWND dialog) {
  const bool ok = CheckDriverFormEntry(dialog);
  // A bad entry locks both lists, the move buttons, New and OK, so the selection cannot leave it
  // and it cannot be saved. The edit fields are not in this list, so the entry can still be
  // corrected.
  for (int id : {static_cast<int>(kAddSel), static_cast<int>(kAddAll), static_cast<int>(kRemove),
                 static_cast<int>(kNew), static_cast<int>(IDOK), kAvailableFormList, kDriverFormList})
    Enable(Item(dialog, id), ok);
  // The loop has just enabled the controls regardless of the selection; this narrows them to what
  // the current rows allow, such as no Remove without a selected row.
  if (ok) UpdateFormManageButtons(dialog);
  UpdateMessageArea(dialog, SheetOf(dialog), kHintEdit, 1);
}

void SelectLocation(HWND dialog, int32_t location) {
  HWND combo = Item(dialog, kLocationCombo);
  if (!combo) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == location) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  // No entry has this value: the box shows no selection instead of a wrong location.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// ---- Device query ----

// The forms the device holds flagged in (or added to) the sheet's list.
void QueryDeviceForms(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  DeviceFormList* forms = SheetFormList(sheet);
  const DeviceLibraryBinding& lib = DeviceLibrary();
  using IsModelOkFn = BOOL(WINAPI*)(LPCSTR);
  using OverlayRequestFn = OverlayInfo*(WINAPI*)(LPCSTR, int32_t);
  using FreeFn = void(WINAPI*)(void*);
  auto isModelOk = reinterpret_cast<IsModelOkFn>(reinterpret_cast<void*>(lib.MIB_IsModelOK));
  auto request = reinterpret_cast<OverlayRequestFn>(reinterpret_cast<void*>(lib.MIB_OverlayRequest));
  auto release = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(lib.MIB_FreeOverlayInfo));
  // The query needs all three entry points and a form list. With one missing, as with the failures
  // below, the sheet's list stays as it was and the dialog works without device data.
  if (!forms || !isModelOk || !request || !release) return;
  const HANDLE printer = GetSheetPrinterHandle(sheet);
  if (!printer || printer == INVALID_HANDLE_VALUE) return;
  WCHAR name[MAX_PATH + 1] = {};
  if (!GetPrinterName(printer, name, MAX_PATH)) return;
  char address[64] = {};
  if (!GetPrinterNetworkAddress(name, address, nullptr) || !address[0] || !isModelOk(address)) return;
  OverlayInfo* info = request(address, 1);
  // From here on the result must reach release at the end, so the loop below has no early return.
  if (!info) return;
  const DeviceDescription* desc = LibraryDeviceDescription();
  for (uint32_t i = 0; i < info->nCount && info->pRows; ++i) {
    const OverlayInfoRow& row = info->pRows[i];
    // One byte longer than the device's field, so a keyword that fills the field still ends in
    // zero for the comparison.
    char keyword[sizeof(row.szLocation) + 1] = {};
    std::memcpy(keyword, row.szLocation, sizeof(row.szLocation));
    // A keyword the description does not list falls back to the default location.
    int32_t location = DefaultLocation();
    if (desc && desc->OvlFormLocationList)
      for (const OptionItemD* r = desc->OvlFormLocationList; r->szKeyword[0]; ++r)
        if (std::strncmp(r->szKeyword, keyword, sizeof(r->szKeyword)) == 0) {
          location = r->nValue;
          break;
        }
    char file[kFileUnits + 1] = {};
    // The row's szFormName is used as the file name here, while its szDisplayName becomes the
    // node's szFormName below.
    std::memcpy(file, row.szFormName, kFileUnits);
    // File name and location together identify a form. A known one only gets its device flag and
    // keeps the form name it has; a new one takes the device's display name.
    DeviceFormNode* node = FindDeviceForm(forms, file, location);
    if (!node) {
      node = AddDeviceForm(forms, file, location);
      if (node) {
        std::memset(node->szFormName, 0, sizeof(node->szFormName));
        std::memcpy(node->szFormName, row.szDisplayName, kFormNameUnits);
      }
    }
    if (node) node->bFoundOnDevice = 1;
  }
  release(info);
}

// ---- Start ----

BOOL InitDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  // Must come first: SheetOf reads this value, and OnCommand ignores commands while it is null.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_ManageOvlForm")) ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_formTooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  // Puts the sheet back to the default location before the constraints run; the value is read
  // again below to select the box entry and later in NewEntry.
  if (OEMDEV* dev = GetSheetOEMDEV(sheet)) dev->dwOvlSrcType = DefaultLocation();
  DoConstraints(0, dialog, g_formTooltip, 0, -1);
  // Read after DoConstraints, so that the state of the mark reflects this run and not an earlier
  // one.
  g_locationNoteShown = !IsNoteMarkHidden(kLocationMark);
  for (int id : {kAvailableFormList, kDriverFormList})
    SetUpListViewColumns(Item(dialog, id), GetDescLabels().ovlFormColumns);
  SendDlgItemMessageW(dialog, kFileEdit, EM_LIMITTEXT, kFileUnits, 0);
  // The limit applies to typing only. A name set by the program, such as one from the device, can
  // be longer than 31 characters.
  SendDlgItemMessageW(dialog, kNameEdit, EM_LIMITTEXT, 31, 0);
  // Has to precede the fill, which sorts the forms by the flags set here.
  QueryDeviceForms(dialog);
  FillFormManageLists(dialog);
  // The counter outlives the dialog, so it must start at zero or a second opening would add to the
  // first one's count.
  g_locationCount = 0;
  if (HWND combo = Item(dialog, kLocationCombo)) {
    // The index -1 sets the height of the selection field; the entries in the list get theirs one
    // by one below.
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 16);
    const DeviceDescription* desc = LibraryDeviceDescription();
    if (desc && desc->OvlFormLocationList)
      for (const OptionItemD* r = desc->OvlFormLocationList; r->szKeyword[0]; ++r, ++g_locationCount) {
        WCHAR display[49] = {};
        StringCchCopyNW(display, 49, r->szDisplayName, 48);
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(display));
        // SelectLocation and OnFieldEdited read the location back from this item data.
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), r->nValue);
        SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(at), 16);
      }
  }
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  SelectLocation(dialog, dev ? dev->dwOvlSrcType : DefaultLocation());
  UpdateFormManageButtons(dialog);
  UpdateMessageArea(dialog, sheet, kHintStart, 1);
  return TRUE;
}

// ---- Commands ----

// After a row left list at index old: focus and select the row now there (or the last); OK when empty.
void FollowRemoval(HWND dialog, HWND list, int old) {
  const int rows = RowCount(list);
  if (rows == 0) {
    FocusDlgItem(dialog, IDOK);
    return;
  }
  SetFocus(list);
  // With three rows, removing row 0 selects the new row 0; removing row 2 leaves two rows, and
  // since 2 is not below 2 the last one, row 1, is selected.
  SelectRow(list, old < rows ? old : rows - 1);
}

void AddSelected(HWND dialog) {
  HWND available = Item(dialog, kAvailableFormList);
  HWND driver = Item(dialog, kDriverFormList);
  // Drops the old selection first, so that the moved row becomes the selected one in the driver
  // list.
  ClearSelection(driver);
  const int row = SelectedRow(available);
  if (row < 0) return;
  if (MoveRow(available, row, driver, true) < 0) return;
  FitFormListColumns(dialog, kDriverFormList);
  FollowRemoval(dialog, available, row);
  UpdateFormManageButtons(dialog);
}

void AddAll(HWND dialog) {
  HWND available = Item(dialog, kAvailableFormList);
  HWND driver = Item(dialog, kDriverFormList);
  ClearSelection(driver);
  SendMessageW(driver, WM_SETREDRAW, FALSE, 0);
  // Row 0 is taken each time because the rest move up after a deletion. A failed copy leaves the
  // row in place, so without the break the loop would never end.
  while (RowCount(available) > 0)
    if (MoveRow(available, 0, driver, true) < 0) break;
  SendMessageW(driver, WM_SETREDRAW, TRUE, 0);
  FitFormListColumns(dialog, kDriverFormList);
  UpdateFormManageButtons(dialog);
}

void Remove(HWND dialog) {
  HWND available = Item(dialog, kAvailableFormList);
  HWND driver = Item(dialog, kDriverFormList);
  ClearSelection(available);
  const int row = SelectedRow(driver);
  if (row < 0) return;
  // The question shows what the fields hold for the selected entry; a form name is cut to 31
  // characters for it.
  WCHAR file[kFileUnits + 1] = {}, name[32] = {};
  GetDlgItemTextW(dialog, kFileEdit, file, kFileUnits + 1);
  GetDlgItemTextW(dialog, kNameEdit, name, 32);
  // Only a Yes removes the entry: a question that cannot be shown keeps it.
  if (ShowMessageBoxText(dialog, 5, 6, 310, MB_ICONQUESTION | MB_YESNO, file, name) != IDYES) return;
  const DeviceFormNode* node = RowNode(driver, row);
  // A form the device holds goes back to the available list. One entered by hand has no place
  // there, so its row is deleted and its node with it.
  if (node && node->bFoundOnDevice && available) {
    if (MoveRow(driver, row, available, false) >= 0) FitFormListColumns(dialog, kAvailableFormList);
  } else {
    ListView_DeleteItem(driver, row);
  }
  // The order matters: the row is already gone, so clearing the fields does not blank its data,
  // and FollowRemoval selects the next row afterwards. Cleared later, the fields would write empty
  // text into that next entry.
  SetDlgItemTextW(dialog, kFileEdit, WSTR(""));
  SetDlgItemTextW(dialog, kNameEdit, WSTR(""));
  FollowRemoval(dialog, driver, row);
  UpdateFormManageButtons(dialog);
}

void NewEntry(HWND dialog) {
  ClearSelection(Item(dialog, kAvailableFormList));
  HWND driver = Item(dialog, kDriverFormList);
  const OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  // Zeroed, so the file name is empty and bFoundOnDevice is 0, which makes UpdateFormManageButtons
  // treat the entry as made by hand.
  DeviceFormNode fresh{};
  fresh.bInDriverList = 1;
  fresh.nLocation = dev ? dev->dwOvlSrcType : DefaultLocation();
  const int at = AppendNodeRow(driver, NodeCopy(fresh));
  SelectLocation(dialog, fresh.nLocation);
  // The resulting LVN_ITEMCHANGED loads the empty texts and enables the file field, which
  // therefore can take the focus below.
  if (at >= 0) SelectRow(driver, at);
  // The empty file name fails the check, so the lists, the other buttons and OK stay locked until
  // a name is typed.
  ApplyDriverFormEntryCheck(dialog);
  SetFocus(Item(dialog, kFileEdit));
  UpdateMessageArea(dialog, SheetOf(dialog), kHintEdit, 1);
}

// A field or the location of the selected Driver Form List row changed.
void OnFieldEdited(HWND dialog, int id) {
  ClearSelection(Item(dialog, kAvailableFormList));
  HWND driver = Item(dialog, kDriverFormList);
  const int row = SelectedRow(driver);
  DeviceFormNode* node = row >= 0 ? RowNode(driver, row) : nullptr;
  if (node) {
    if (id == kLocationCombo) {
      HWND combo = Item(dialog, kLocationCombo);
      const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      // With nothing selected in the box the location becomes 0.
      node->nLocation = sel == CB_ERR ? 0 : static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, sel, 0));
      WCHAR location[49] = {};
      GetOverlayLocationName(node->nLocation, location, std::size(location));
      ListView_SetItemText(driver, row, 2, location);
    } else {
      const bool file = id == kFileEdit;
      const int units = file ? kFileUnits : kFormNameUnits;
      WCHAR text[kItemUnits] = {};
      // The count includes the terminator, so at most 40 characters of a file name or 63 of a form
      // name are read.
      GetDlgItemTextW(dialog, id, text, units + 1);
      // The row's text and its node must change together: OnNotify reloads the fields from the
      // text, while OnOk saves from the node.
      ListView_SetItemText(driver, row, file ? 0 : 1, text);
      char* field = file ? node->szFname : node->szFormName;
      const size_t bytes = file ? sizeof(node->szFname) : sizeof(node->szFormName);
      // Clearing the field first leaves no rest of a longer old text; the conversion gets one byte
      // less than the field, which keeps the last one for the terminator.
      std::memset(field, 0, bytes);
      WideCharToMultiByte(CP_ACP, 0, text, -1, field, static_cast<int>(bytes) - 1, nullptr, nullptr);
      field[bytes - 1] = 0;
    }
  }
  ApplyDriverFormEntryCheck(dialog);
}

void OnOk(HWND dialog) {
  DeviceFormList* forms = SheetFormList(SheetOf(dialog));
  // The rows hold their own copies, so the sheet's list can be emptied first and then rebuilt.
  // Rows of the available list are added too; DropFoundOnlyForms takes those out again when the
  // dialog is destroyed.
  if (forms) {
    while (forms->pHead) RemoveDeviceForm(forms, forms->pHead);
    for (int id : {kAvailableFormList, kDriverFormList}) {
      HWND list = Item(dialog, id);
      for (int i = 0; i < RowCount(list); ++i) {
        const DeviceFormNode* copy = RowNode(list, i);
        if (!copy) continue;
        DeviceFormNode* node = AddDeviceForm(forms, copy->szFname, copy->nLocation);
        if (!node) continue;
        std::memcpy(node->szFormName, copy->szFormName, sizeof(node->szFormName));
        node->bFoundOnDevice = copy->bFoundOnDevice;
        // Taken from the row's copy, where MoveRow set it when the form changed lists.
        node->bInDriverList = copy->bInDriverList;
        node->nLocation = copy->nLocation;
      }
    }
  }
  EndDialog(dialog, IDOK);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  // Commands that arrive before InitDialog has stored the sheet are left alone.
  if (!SheetOf(dialog)) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kAddSel:
      if (code == BN_CLICKED) AddSelected(dialog);
      return TRUE;
    case kAddAll:
      if (code == BN_CLICKED) AddAll(dialog);
      return TRUE;
    case kRemove:
      if (code == BN_CLICKED) Remove(dialog);
      return TRUE;
    case kNew:
      if (code == BN_CLICKED) NewEntry(dialog);
      return TRUE;
    case kFileEdit:
    case kNameEdit:
      if (code == EN_CHANGE) OnFieldEdited(dialog, id);
      // An edit control sends EN_UPDATE before EN_CHANGE, so this runs before OnFieldEdited reads
      // the text.
      if (code == EN_UPDATE) FilterEditFieldText(dialog, 0, id, 0, 0, 0, id == kFileEdit ? kFileUnits : kFormNameUnits);
      return TRUE;
    case kLocationCombo:
      // Sent for a choice by the user; the CB_SETCURSEL in SelectLocation does not raise it, so
      // loading a row does not count as an edit.
      if (code == CBN_SELENDOK) OnFieldEdited(dialog, id);
      return TRUE;
    case IDOK:
      OnOk(dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, kHelpContext);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR OnNotify(HWND dialog, const NMHDR* header) {
  if (!header || (header->idFrom != kAvailableFormList && header->idFrom != kDriverFormList)) return FALSE;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  if (header->code == LVN_DELETEITEM) {
    // The release point for nodes owned by rows: single deletions and ListView_DeleteAllItems both
    // lead here. FALSE is also the answer to LVN_DELETEALLITEMS, for which TRUE would suppress
    // these notifications and leak the nodes.
    if (auto* node = reinterpret_cast<DeviceFormNode*>(change->lParam)) LocalFree(node);
    return FALSE;
  }
  if (header->code != LVN_ITEMCHANGED) return FALSE;
  // Acts only when a row goes from unselected to selected; a mere focus change or a deselection
  // does not reload the fields.
  if (header->idFrom == kDriverFormList && change->iItem >= 0 && (change->uNewState & LVIS_SELECTED) &&
      !(change->uOldState & LVIS_SELECTED)) {
    HWND driver = Item(dialog, kDriverFormList);
    WCHAR text[kItemUnits];
    ListView_GetItemText(driver, change->iItem, 0, text, kItemUnits);
    SetDlgItemTextW(dialog, kFileEdit, text);
    ListView_GetItemText(driver, change->iItem, 1, text, kItemUnits);
    SetDlgItemTextW(dialog, kNameEdit, text);
    if (g_locationCount > 0)
      if (const DeviceFormNode* node = RowNode(driver, change->iItem)) SelectLocation(dialog, node->nLocation);
  }
  // Runs for item changes in both lists, as the Add button depends on the available list and the
  // rest on the driver list.
  UpdateFormManageButtons(dialog);
  return FALSE;
}

INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return FALSE;
  if (item->CtlID == kStopIcon) {
    DrawMessageAreaStopIcon(item);
    return TRUE;
  }
  if (item->CtlID == kLocationMark) {
    DrawNoteMarks(dialog, kLocationMark, item);
    return TRUE;
  }
  if (item->CtlID != kAvailableFormList && item->CtlID != kDriverFormList) return FALSE;
  // An item number of -1 means the list has no rows, and only the focus can be drawn.
  if (item->itemID == static_cast<UINT>(-1)) {
    DrawItemFocusRect(item, 0);
    return TRUE;
  }
  // The background is repainted for a full draw or a changed selection, but not when only the
  // focus moved.
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const bool enabled = IsWindowEnabled(item->hwndItem) != FALSE;
    const int colour = (item->itemState & ODS_SELECTED) ? (enabled ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION)
                                                        : (enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(colour));
  }
  const DeviceFormNode* node = RowNode(item->hwndItem, static_cast<int>(item->itemID));
  // The mark stands for a form found on the device. In the driver list it tells such forms from
  // those entered by hand; in the available list each row gets it.
  if (item->CtlID == kAvailableFormList || (node && node->bFoundOnDevice)) DrawListViewItemMark(item);
  DrawListViewItemText(item);
  DrawListViewSubItemText(item);
  DrawListViewThirdColumnText(item);
  if ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem) DrawItemFocusRect(item, 0);
  return TRUE;
}

// The sheet's list keeps only the driver's entries once the dialog is gone.
void DropFoundOnlyForms(HWND dialog) {
  DeviceFormList* forms = SheetFormList(SheetOf(dialog));
  if (!forms) return;
  for (DeviceFormNode* node = forms->pHead; node;) {
    // The successor is read before the node may be removed, as its links cannot be used
    // afterwards.
    DeviceFormNode* next = node->pNext;
    // Needed after Cancel as well as OK, since QueryDeviceForms has put the device's forms into
    // the sheet's own list.
    if (node->bFoundOnDevice && !node->bInDriverList) RemoveDeviceForm(forms, node);
    node = next;
  }
}

}  // namespace

int FormFileManageTemplateId() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  // Without a device description the choice falls to 127. The dialog procedure uses the same
  // number to identify itself to the device hook.
  return desc && desc->PrinterOverlay_MgrType == 2 ? 194 : 127;
}

bool GetOverlayLocationName(int32_t location, WCHAR* buffer, size_t size) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  // On failure the buffer is not touched, so callers must fill it beforehand; the callers here
  // pass a zeroed array.
  if (!buffer || !size || !desc || !desc->OvlFormLocationList) return false;
  for (const OptionItemD* r = desc->OvlFormLocationList; r->szKeyword[0]; ++r)
    if (r->nValue == location) {
      StringCchCopyNW(buffer, size, r->szDisplayName, std::size(r->szDisplayName));
      return true;
    }
  return false;
}

void FitFormListColumns(HWND dialog, int listId) { FitListViewColumns(Item(dialog, listId)); }

INT_PTR CALLBACK FormFileManageDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The device hook sees each message first; when it takes one, its result is returned and nothing
  // below runs.
  if (INT_PTR hooked = 0; OfferToDeviceHook(FormFileManageTemplateId(), dialog, message, wParam, lParam, &hooked))
    return hooked;
  // The result is not used: the message goes on to the dialog's own handling either way.
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return InitDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_NOTIFY:
      return OnNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM:
      return OnDrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!item || (item->CtlID != kAvailableFormList && item->CtlID != kDriverFormList)) return FALSE;
      // A fixed row height of 16 pixels for the owner-drawn lists; other controls are left to the
      // default.
      item->itemHeight = 16;
      return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return TRUE;
    case WM_DESTROY:
      // WM_DESTROY reaches the dialog while its child windows still exist, so the LVN_DELETEITEM
      // notifications still arrive and free the row copies.
      for (int id : {kAvailableFormList, kDriverFormList})
        if (HWND list = Item(dialog, id)) ListView_DeleteAllItems(list);
      DropFoundOnlyForms(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}
