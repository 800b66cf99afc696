// The two profile pages of the Colour Profile Management dialog. Their list views are the editing surface;
// the working lists take the shown driver list before a tab change and at OK.
#include "color_profile_pages.h"

#include <cstring>
#include <memory>

#include "color_profile_manage_dialog.h"
#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "desc_lists.h"
#include "device_profiles.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "help.h"
#include "list_view_rows.h"
#include "message_area.h"
#include "oemdev_builder.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "resident_profiles.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

enum : int {
  kAvailableLabel = 1532,
  kAddSel = 1534,
  kAddAll = 1535,
  kRemove = 1536,
  kDriverLabel = 1537,
  kNew = 1540,
  kEditGroup = 1541,
  kFileLabel = 1542,
  kFileEdit = 1543,
  kNameLabel = 1544,
  kNameEdit = 1545,
  kLocationLabel = 1621,
  kLocationCombo = 1624,
  kLocationMark = 1640,
  kStopIcon = 1015,
  kMessageText = 1016
};
constexpr int32_t kPageHookId = 126;
constexpr int32_t kDriverPageHookId = 2524;
constexpr int32_t kHintStart = 2287;
constexpr int32_t kHintEdit = 2286;
constexpr int kItemUnits = 261;

const DWORD kNone = kNoHelpTopic;
const DWORD kPageHelpMap[] = {1532, 6910, 1533, 6910, 1534,  6920, 1535, 6925,  1536, 6930,  1537, 6915, 1538,
                              6915, 1540, 6935, 1541, kNone, 1542, 6945, 1543,  6945, 1544,  6950, 1545, 6950,
                              1621, 6955, 1640, 6955, 1624,  6955, 1015, kNone, 1016, kNone, 0,    0};
const DWORD kDriverPageHelpMap[] = {1536, 6930, 1537, 6915, 1538, 6915,  1540, 6935,  1541, kNone,
                                    1542, 6945, 1543, 6945, 1544, 6950,  1545, 6950,  1621, 6955,
                                    1640, 6955, 1624, 6955, 1015, kNone, 1016, kNone, 0,    0};
const int kPageReadOnly[] = {1532, 1533, 1534, 1535, 1536, 1537, 1538, 1540, 1541, 1542, 1543, 1544, 1545, 1621, 1624};
const int kDriverPageReadOnly[] = {1536, 1537, 1538, 1540, 1541, 1542, 1543, 1544, 1545, 1621, 1624};

// What differs between the two pages.
struct PageKind {
  bool driverOnly;  // the driver profile page
  int32_t hookId;
  int classes;  // working lists made
  const DWORD* helpMap;
  const int* readOnly;
  size_t readOnlyCount;
};
const PageKind kProfilePage{false, kPageHookId, 3, kPageHelpMap, kPageReadOnly, std::size(kPageReadOnly)};
const PageKind kDriverPage{
    true, kDriverPageHookId, 2, kDriverPageHelpMap, kDriverPageReadOnly, std::size(kDriverPageReadOnly)};

// Process-wide state of the pages: the tooltip (shared), whether the location's note mark shows and how many
// locations there are (one pair per page kind). One management dialog exists at a time.
HWND g_profileTooltip = nullptr;
struct LocationState {
  bool noteShown = false;
  int count = 0;
};
LocationState g_pageLocations, g_driverPageLocations;
LocationState& Locations(const PageKind& kind) { return kind.driverOnly ? g_driverPageLocations : g_pageLocations; }

LPCPROPSHEETPAGEW SheetOf(HWND page) { return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)); }
HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
HWND FrameItem(HWND page, int id) { return GetDlgItem(GetParent(page), id); }

int32_t ManagerKind() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc ? desc->ColorProfile_MgrType : 1;
}

int32_t TabClass(HWND page, const PageKind& kind) {
  HWND tab = FrameItem(page, kProfileTabControl);
  const int index = tab ? TabCtrl_GetCurSel(tab) : -1;
  if (kind.driverOnly) return index == 0 || index == 1 ? index : -1;
  return ProfileClassOfTab(ManagerKind(), index);
}

ResidentProfileList* Working(LPCPROPSHEETPAGEW sheet, int32_t cls) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui && cls >= 0 && cls < 3 ? &ui->WorkingProfiles[cls] : nullptr;
}
const ResidentProfileList* Device(LPCPROPSHEETPAGEW sheet, int32_t cls) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui && cls >= 0 && cls < 3 ? &ui->DeviceProfiles[cls] : nullptr;
}

// ---- Locations ----

void GetProfileLocationName(int32_t id, WCHAR* out, size_t units) {
  out[0] = 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!desc || !desc->ProfLocationList) return;
  for (const OptionItemD* row = desc->ProfLocationList; row->szKeyword[0]; ++row)
    if (row->nValue == id) {
      StringCchCopyNW(out, units, row->szDisplayName, std::size(row->szDisplayName));
      return;
    }
}

// The id of the location whose display name is name (without case); false when none is.
bool LocationIdOfName(const WCHAR* name, int32_t* id) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!desc || !desc->ProfLocationList || !name[0]) return false;
  for (const OptionItemD* row = desc->ProfLocationList; row->szKeyword[0]; ++row) {
    WCHAR display[49] = {};
    StringCchCopyNW(display, 49, row->szDisplayName, 48);
    if (lstrcmpiW(display, name) == 0) {
      *id = row->nValue;
      return true;
    }
  }
  return false;
}

void SelectProfileLocation(HWND page, int32_t id) {
  HWND combo = Item(page, kLocationCombo);
  if (!combo) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == id) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void FillLocationCombo(HWND page, const PageKind& kind) {
  HWND combo = Item(page, kLocationCombo);
  int n = 0;
  if (combo) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 16);
    const DeviceDescription* desc = LibraryDeviceDescription();
    if (desc && desc->ProfLocationList)
      for (const OptionItemD* row = desc->ProfLocationList; row->szKeyword[0]; ++row, ++n) {
        WCHAR display[49] = {};
        StringCchCopyNW(display, 49, row->szDisplayName, 48);
        SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(display));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(n), row->nValue);
        SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(n), 16);
      }
  }
  Locations(kind).count = n;
}

// ---- List rows ----

int SelectedRow(HWND list) { return list ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1; }
int RowCount(HWND list) { return list ? ListView_GetItemCount(list) : 0; }

void RowText(HWND list, int row, int column, WCHAR* out, int units) {
  out[0] = 0;
  ListView_GetItemText(list, row, column, out, units);
}

struct RowTexts {
  WCHAR file[kItemUnits] = {};
  WCHAR name[kItemUnits] = {};
  WCHAR location[kItemUnits] = {};
};

RowTexts ReadRow(HWND list, int row) {
  RowTexts t;
  RowText(list, row, 0, t.file, kItemUnits);
  RowText(list, row, 1, t.name, kItemUnits);
  RowText(list, row, 2, t.location, kItemUnits);
  return t;
}

int AppendRow(HWND list, const WCHAR* file, const WCHAR* name, const WCHAR* location, LPARAM data, bool withData) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | (withData ? LVIF_PARAM : 0);
  item.iItem = RowCount(list);
  item.pszText = const_cast<LPWSTR>(file);
  item.lParam = data;
  const int at = ListView_InsertItem(list, &item);
  if (at < 0) return at;
  ListView_SetItemText(list, at, 1, const_cast<LPWSTR>(name));
  ListView_SetItemText(list, at, 2, const_cast<LPWSTR>(location));
  return at;
}

LPARAM RowData(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return ListView_GetItem(list, &item) ? item.lParam : 0;
}

void SelectRow(HWND list, int row) {
  ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, row, FALSE);
}

void ClearSelection(HWND list) {
  if (list) ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
}

// ---- Filling ----

bool SameEntry(const ColorProfileEntry& a, const ColorProfileEntry& b) {
  return a.dwSrcType == b.dwSrcType && lstrcmpiW(a.szDownloadName, b.szDownloadName) == 0;
}

void SetRedraw(HWND list, bool on) {
  if (list) SendMessageW(list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
}

void FillAvailableProfileList(HWND page) {
  HWND list = Item(page, kAvailableProfileList);
  if (!list) return;
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  SetRedraw(list, false);
  ListView_DeleteAllItems(list);
  const int32_t cls = TabClass(page, kProfilePage);
  const ResidentProfileList* device = Device(sheet, cls);
  const ResidentProfileList* working = Working(sheet, cls);
  if (device && device->pEntries) {
    const uint32_t space = cls == 0 ? kProfileSpaceRgb : kProfileSpaceCmyk;
    for (uint32_t i = 0; i < device->nCount; ++i) {
      const ColorProfileEntry& e = device->pEntries[i];
      if (e.dwReserved != space) continue;
      bool inDriver = false;
      if (working && working->pEntries)
        for (uint32_t j = 0; j < working->nCount && !inDriver; ++j) inDriver = SameEntry(working->pEntries[j], e);
      if (inDriver) continue;
      WCHAR location[49];
      GetProfileLocationName(e.dwSrcType, location, std::size(location));
      AppendRow(list, e.szDownloadName, e.szProfileName, location, 0, false);
    }
  }
  FitListViewColumns(list);
  SetRedraw(list, true);
}

void FillDriverProfileList(HWND page, const PageKind& kind) {
  HWND list = Item(page, kDriverProfileList);
  if (!list) return;
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  SetRedraw(list, false);
  ListView_DeleteAllItems(list);
  const int32_t cls = TabClass(page, kind);
  const ResidentProfileList* working = Working(sheet, cls);
  const ResidentProfileList* device = kind.driverOnly ? nullptr : Device(sheet, cls);
  if (working && working->pEntries) {
    for (uint32_t i = 0; i < working->nCount; ++i) {
      const ColorProfileEntry& e = working->pEntries[i];
      bool onDevice = false;
      if (device && device->pEntries)
        for (uint32_t j = 0; j < device->nCount && !onDevice; ++j) onDevice = SameEntry(device->pEntries[j], e);
      WCHAR location[49];
      GetProfileLocationName(e.dwSrcType, location, std::size(location));
      AppendRow(list, e.szDownloadName, e.szProfileName, location, onDevice ? 1 : 0, true);
    }
  }
  SetDlgItemTextW(page, kFileEdit, WSTR(""));
  SetDlgItemTextW(page, kNameEdit, WSTR(""));
  FitListViewColumns(list);
  SetRedraw(list, true);
}

// ---- Controls ----

void Enable(HWND window, bool on) {
  if (window) EnableIfVisible(window, on ? TRUE : FALSE);
}

void UpdateColorProfilePageControls(HWND page, const PageKind& kind) {
  HWND available = Item(page, kAvailableProfileList);
  HWND driver = Item(page, kDriverProfileList);
  const int driverRows = RowCount(driver);
  const int selected = SelectedRow(driver);
  const bool userEntry = selected >= 0 && RowData(driver, selected) == 0;
  if (!kind.driverOnly) {
    Enable(Item(page, kAddSel), SelectedRow(available) >= 0 && driverRows <= kMaxDriverProfiles - 1);
    const int availableRows = RowCount(available);
    Enable(Item(page, kAddAll), availableRows > 0 && availableRows + driverRows <= kMaxDriverProfiles);
  }
  Enable(Item(page, kNew), driverRows <= kMaxDriverProfiles - 1);
  Enable(Item(page, kRemove), selected >= 0);
  Enable(Item(page, kFileLabel), userEntry);
  Enable(Item(page, kFileEdit), userEntry);
  const LocationState& locations = Locations(kind);
  for (int id : {kLocationLabel, kLocationCombo}) {
    if (locations.count < 2)
      EnableWindow(Item(page, id), FALSE);
    else
      Enable(Item(page, id), !locations.noteShown && userEntry);
  }
  Enable(Item(page, kNameLabel), selected >= 0);
  Enable(Item(page, kNameEdit), selected >= 0);
  if (!CanChangeDocumentSettings(SheetOf(page)))
    for (size_t i = 0; i < kind.readOnlyCount; ++i)
      if (HWND c = Item(page, kind.readOnly[i])) EnableWindow(c, FALSE);
}

bool IsEditedProfileValid(HWND page) {
  HWND driver = Item(page, kDriverProfileList);
  if (SelectedRow(driver) < 0) return true;
  WCHAR name[kItemUnits] = {};
  GetDlgItemTextW(page, kFileEdit, name, kItemUnits);
  if (!name[0]) return false;
  if (!IsProfileEntryUnique(page)) return false;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc && desc->ColorProfile_FileName == 2 && !IsValidShortFileName(name)) return false;
  return true;
}

void OnDriverProfileEdited(HWND page, const PageKind& kind) {
  const bool valid = IsEditedProfileValid(page);
  const int pageIds[] = {kAddSel, kAddAll, kRemove, kNew, kAvailableProfileList, kDriverProfileList};
  for (int id : pageIds) Enable(Item(page, id), valid);
  Enable(FrameItem(page, IDOK), valid);
  Enable(FrameItem(page, kProfileTabControl), valid);
  if (valid) UpdateColorProfilePageControls(page, kind);
  UpdateMessageArea(page, SheetOf(page), kHintEdit, 1);
}

// ---- Commands ----

void FocusFrameOk(HWND page) { FocusDlgItem(GetParent(page), IDOK); }

// After a row left list at index old: focus the list and select the row now there (or the last); the
// frame's OK when the list is empty.
void FollowRemoval(HWND page, HWND list, int old) {
  const int rows = RowCount(list);
  if (rows == 0) {
    FocusFrameOk(page);
    return;
  }
  SetFocus(list);
  SelectRow(list, old < rows ? old : rows - 1);
}

BOOL AddSelectedProfile(HWND page, const PageKind& kind) {
  HWND available = Item(page, kAvailableProfileList);
  HWND driver = Item(page, kDriverProfileList);
  ClearSelection(driver);
  const int row = SelectedRow(available);
  if (row < 0 || RowCount(driver) >= kMaxDriverProfiles) return FALSE;
  const RowTexts t = ReadRow(available, row);
  ListView_DeleteItem(available, row);
  const int at = AppendRow(driver, t.file, t.name, t.location, 1, true);
  if (at >= 0) SelectRow(driver, at);
  FitListViewColumns(driver);
  FollowRemoval(page, available, row);
  UpdateColorProfilePageControls(page, kind);
  return TRUE;
}

BOOL AddAllProfiles(HWND page, const PageKind& kind) {
  HWND available = Item(page, kAvailableProfileList);
  HWND driver = Item(page, kDriverProfileList);
  ClearSelection(driver);
  SetRedraw(available, false);
  SetRedraw(driver, false);
  while (RowCount(available) > 0 && RowCount(driver) < kMaxDriverProfiles) {
    const RowTexts t = ReadRow(available, 0);
    ListView_DeleteItem(available, 0);
    const int at = AppendRow(driver, t.file, t.name, t.location, 1, true);
    if (at >= 0) SelectRow(driver, at);
  }
  FitListViewColumns(driver);
  SetRedraw(available, true);
  SetRedraw(driver, true);
  UpdateColorProfilePageControls(page, kind);
  return TRUE;
}

BOOL RemoveDriverProfile(HWND page, const PageKind& kind) {
  HWND available = Item(page, kAvailableProfileList);
  HWND driver = Item(page, kDriverProfileList);
  ClearSelection(available);
  const int row = SelectedRow(driver);
  if (row < 0) return FALSE;
  WCHAR file[kProfileNameUnits + 1] = {}, name[kProfileNameUnits + 1] = {};
  GetDlgItemTextW(page, kFileEdit, file, kProfileNameUnits + 1);
  GetDlgItemTextW(page, kNameEdit, name, kProfileNameUnits + 1);
  // Only a Yes removes the entry: a question that cannot be shown keeps it.
  if (ShowMessageBoxText(page, 5, 6, 325, MB_ICONQUESTION | MB_YESNO, file, name) != IDYES) return TRUE;
  const bool onDevice = RowData(driver, row) != 0;
  const RowTexts t = ReadRow(driver, row);
  ListView_DeleteItem(driver, row);
  SetDlgItemTextW(page, kFileEdit, WSTR(""));
  SetDlgItemTextW(page, kNameEdit, WSTR(""));
  if (onDevice && available && !kind.driverOnly) {
    const int at = AppendRow(available, t.file, t.name, t.location, 0, false);
    if (at >= 0) SelectRow(available, at);
    FitListViewColumns(available);
  }
  FollowRemoval(page, driver, row);
  UpdateColorProfilePageControls(page, kind);
  return TRUE;
}

BOOL NewDriverProfile(HWND page, const PageKind& kind) {
  HWND driver = Item(page, kDriverProfileList);
  ClearSelection(Item(page, kAvailableProfileList));
  if (RowCount(driver) >= kMaxDriverProfiles) return FALSE;
  const OEMDEV* dev = GetSheetOEMDEV(SheetOf(page));
  const int32_t location = dev ? dev->dwProfSrcType : 0;
  SelectProfileLocation(page, location);
  WCHAR locationName[49];
  GetProfileLocationName(location, locationName, std::size(locationName));
  const int at = AppendRow(driver, WSTR(""), WSTR(""), locationName, 0, true);
  if (at >= 0) SelectRow(driver, at);
  OnDriverProfileEdited(page, kind);
  SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(page, kFileEdit)), TRUE);
  UpdateMessageArea(page, SheetOf(page), kHintEdit, 1);
  return TRUE;
}

// EN_CHANGE of the file or profile name, and the location's choice: the selected driver row takes it.
void OnSelectedRowEdited(HWND page, const PageKind& kind, int column) {
  ClearSelection(Item(page, kAvailableProfileList));
  HWND driver = Item(page, kDriverProfileList);
  const int row = SelectedRow(driver);
  if (row < 0) return;
  WCHAR text[kItemUnits] = {};
  if (column == 2) {
    HWND combo = Item(page, kLocationCombo);
    const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (sel != CB_ERR) {
      int32_t id = static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
      GetProfileLocationName(id, text, kItemUnits);
    }
  } else {
    GetDlgItemTextW(page, column == 0 ? kFileEdit : kNameEdit, text, kProfileNameUnits + 1);
  }
  ListView_SetItemText(driver, row, column, text);
  OnDriverProfileEdited(page, kind);
}

INT_PTR OnPageCommand(HWND page, const PageKind& kind, WPARAM wParam) {
  if (!SheetOf(page)) return 0;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    if (id == kAddSel && !kind.driverOnly) return AddSelectedProfile(page, kind);
    if (id == kAddAll && !kind.driverOnly) return AddAllProfiles(page, kind);
    if (id == kRemove) return RemoveDriverProfile(page, kind);
    if (id == kNew) return NewDriverProfile(page, kind);
  }
  if (id == kLocationCombo && code == CBN_SELENDOK) {
    OnSelectedRowEdited(page, kind, 2);
    return 1;
  }
  if (id == kFileEdit || id == kNameEdit) {
    if (id == kFileEdit && code == EN_KILLFOCUS) return TRUE;
    if (code == EN_CHANGE) {
      OnSelectedRowEdited(page, kind, id == kFileEdit ? 0 : 1);
      return 1;
    }
    if (code == EN_UPDATE) {
      FilterEditFieldText(page, 0, id, 0, 0, 0, kProfileNameUnits);
      return 1;
    }
  }
  return 0;
}

INT_PTR OnItemChanged(HWND page, const PageKind& kind, const NMLISTVIEW* change) {
  if (change->hdr.idFrom == kDriverProfileList) {
    if (change->iItem < 0 || !(change->uNewState & LVIS_SELECTED)) return 0;
    HWND driver = Item(page, kDriverProfileList);
    const RowTexts t = ReadRow(driver, change->iItem);
    WCHAR file[kProfileNameUnits + 1] = {};
    StringCchCopyNW(file, kProfileNameUnits + 1, t.file, kProfileNameUnits);
    SetDlgItemTextW(page, kFileEdit, file);
    SetDlgItemTextW(page, kNameEdit, t.name);
    int32_t id = 0;
    if (LocationIdOfName(t.location, &id))
      SelectProfileLocation(page, id);
    else
      SendMessageW(Item(page, kLocationCombo), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    UpdateColorProfilePageControls(page, kind);
  } else if (change->hdr.idFrom == kAvailableProfileList) {
    UpdateColorProfilePageControls(page, kind);
  }
  return 0;
}

// ---- Storing ----

void StoreDriverProfileList(HWND page, const PageKind& kind) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  ResidentProfileList* working = Working(sheet, TabClass(page, kind));
  if (!working || !working->pEntries) return;
  HWND driver = Item(page, kDriverProfileList);
  const int rows = std::min(RowCount(driver), static_cast<int>(kResidentProfileSlots));
  // The entries as they were: a row whose location names no location keeps its entry's own id.
  ColorProfileEntry before[kResidentProfileSlots];
  std::memcpy(before, working->pEntries, sizeof(before));
  const uint32_t beforeCount = std::min(working->nCount, kResidentProfileSlots);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  for (int i = 0; i < rows; ++i) {
    const RowTexts t = ReadRow(driver, i);
    ColorProfileEntry& e = working->pEntries[i];
    std::memset(&e, 0, sizeof(e));
    StringCchCopyNW(e.szDownloadName, kProfileNameUnits + 1, t.file, kProfileNameUnits);
    StringCchCopyNW(e.szProfileName, kProfileNameUnits + 1, t.name, kProfileNameUnits);
    int32_t id = 0;
    if (LocationIdOfName(t.location, &id)) {
      e.dwSrcType = id;
      continue;
    }
    e.dwSrcType = dev ? dev->dwProfSrcType : 0;
    for (uint32_t j = 0; j < beforeCount; ++j) {
      WCHAR name[49];
      GetProfileLocationName(before[j].dwSrcType, name, std::size(name));
      if (!name[0] && lstrcmpiW(before[j].szDownloadName, e.szDownloadName) == 0) {
        e.dwSrcType = before[j].dwSrcType;
        e.dwReserved = before[j].dwReserved;
        break;
      }
    }
  }
  working->nCount = static_cast<uint32_t>(rows);
}

BOOL ApplyColorProfilePage(HWND page, const PageKind& kind) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  StoreDriverProfileList(page, kind);
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (ui) {
    const HANDLE printer = GetSheetPrinterHandle(sheet);
    const bool hasPrinter = printer != nullptr && printer != INVALID_HANDLE_VALUE;
    for (int k = 0; k < kind.classes; ++k) {
      ResidentProfileList& stored = ui->ResidentProfiles[k];
      const ResidentProfileList& working = ui->WorkingProfiles[k];
      if (!stored.pEntries || !working.pEntries) continue;  // this class stays as it was
      stored.nCount = std::min(working.nCount, kResidentProfileSlots);
      std::memcpy(stored.pEntries, working.pEntries, kResidentProfileBlockSize);
      if (hasPrinter) WriteResidentProfiles(printer, static_cast<ProfileClass>(k), stored.pEntries, stored.nCount);
    }
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
  return TRUE;
}

void FreeColorProfilePageLists(HWND page) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  if (SheetUiState* ui = GetSheetUiState(sheet))
    for (ResidentProfileList& working : ui->WorkingProfiles) {
      if (working.pEntries) LocalFree(working.pEntries);
      working.pEntries = nullptr;
      working.nCount = 0;
    }
  FreeDeviceProfileLists(sheet);
}

// ---- Start ----

void InsertTabs(HWND page, const PageKind& kind) {
  HWND tab = FrameItem(page, kProfileTabControl);
  if (!tab) return;
  const int32_t managerKind = ManagerKind();
  const CaptionRow* rows = GetDescLabels().profileKinds;
  int at = 0;
  for (int r = 0; r < 3 && rows[r].szKey[0]; ++r) {
    if (kind.driverOnly && r == 2) break;
    if (!kind.driverOnly && managerKind == 2 && std::strcmp(rows[r].szKey, "Prof_Destination") == 0) continue;
    if (!kind.driverOnly && managerKind == 3 && std::strcmp(rows[r].szKey, "Prof_Simulation") == 0) continue;
    WCHAR text[49] = {};
    StringCchCopyNW(text, 49, rows[r].szText, 48);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    TabCtrl_InsertItem(tab, at++, &item);
  }
}

void MakeWorkingLists(LPCPROPSHEETPAGEW sheet, const PageKind& kind) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  for (int k = 0; k < kind.classes; ++k) {
    ResidentProfileList& working = ui->WorkingProfiles[k];
    if (working.pEntries) LocalFree(working.pEntries);
    working.pEntries = static_cast<ColorProfileEntry*>(LocalAlloc(LPTR, kResidentProfileBlockSize));
    working.nCount = 0;
    const ResidentProfileList& stored = ui->ResidentProfiles[k];
    if (!working.pEntries || !stored.pEntries) continue;
    working.nCount = std::min(stored.nCount, kResidentProfileSlots);
    std::memcpy(working.pEntries, stored.pEntries, working.nCount * sizeof(ColorProfileEntry));
  }
}

BOOL InitColorProfilePage(HWND page, LPCPROPSHEETPAGEW sheet, const PageKind& kind) {
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_ManageProfile"))
    ApplyDlgDispStringsCmnItem(page, own->rows);
  CreateNoteTooltips(page);
  g_profileTooltip = CreateTooltipWindow(page);
  StoreNoteMarkRects(page);
  if (OEMDEV* dev = GetSheetOEMDEV(sheet)) dev->dwProfSrcType = DefaultOEMDEV().dwProfSrcType;
  DoConstraints(0, page, g_profileTooltip, 0, -1);
  Locations(kind).noteShown = !IsNoteMarkHidden(kLocationMark);
  InsertTabs(page, kind);
  if (!kind.driverOnly) SetUpListViewColumns(Item(page, kAvailableProfileList), GetDescLabels().profileColumns);
  SetUpListViewColumns(Item(page, kDriverProfileList), GetDescLabels().profileColumns);
  MakeWorkingLists(sheet, kind);
  if (!kind.driverOnly) ReadDeviceProfileLists(page, sheet);
  SendDlgItemMessageW(page, kFileEdit, EM_LIMITTEXT, kProfileNameUnits, 0);
  SendDlgItemMessageW(page, kNameEdit, EM_LIMITTEXT, kProfileNameUnits, 0);
  if (!kind.driverOnly) FillAvailableProfileList(page);
  FillDriverProfileList(page, kind);
  FillLocationCombo(page, kind);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  SelectProfileLocation(page, dev ? dev->dwProfSrcType : 0);
  UpdateColorProfilePageControls(page, kind);
  UpdateMessageArea(page, sheet, kHintStart, 1);
  return FALSE;
}

INT_PTR OnDrawItem(HWND page, const PageKind& kind, const DRAWITEMSTRUCT* item) {
  if (!item) return FALSE;
  switch (item->CtlID) {
    case kStopIcon:
      DrawMessageAreaStopIcon(item);
      return TRUE;
    case kLocationMark:
      DrawNoteMarks(page, kLocationMark, item);
      return TRUE;
    case kAvailableProfileList:
    case kDriverProfileList: {
      if (kind.driverOnly && item->CtlID == kAvailableProfileList) return FALSE;
      if (item->itemID == static_cast<UINT>(-1)) {
        DrawItemFocusRect(item, 0);
        return TRUE;
      }
      if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool enabled = IsWindowEnabled(item->hwndItem) != FALSE;
        const int colour = (item->itemState & ODS_SELECTED) ? (enabled ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION)
                                                            : (enabled ? COLOR_WINDOW : COLOR_BTNFACE);
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(colour));
      }
      const bool mark = item->CtlID == kAvailableProfileList ||
                        (!kind.driverOnly && RowData(item->hwndItem, static_cast<int>(item->itemID)) != 0);
      if (mark) DrawListViewItemMark(item);
      DrawListViewItemText(item);
      DrawListViewSubItemText(item);
      DrawListViewThirdColumnText(item);
      if ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem) DrawItemFocusRect(item, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR PageProc(const PageKind& kind, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR hooked = 0; OfferToDeviceHook(kind.hookId, page, message, wParam, lParam, &hooked)) return hooked;
  HandleCommonDialogMessages(page, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return InitColorProfilePage(page, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam), kind);
    case WM_DESTROY:
      FreeColorProfilePageLists(page);
      return FALSE;
    case WM_DRAWITEM:
      return OnDrawItem(page, kind, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!item || (item->CtlID != kDriverProfileList && (kind.driverOnly || item->CtlID != kAvailableProfileList)))
        return FALSE;
      item->itemHeight = 16;
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == LVN_ITEMCHANGED)
        return OnItemChanged(page, kind, reinterpret_cast<const NMLISTVIEW*>(lParam));
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kind.helpMap);
      return FALSE;
    case WM_COMMAND:
      return OnPageCommand(page, kind, wParam);
    case CPM_QUERYTABCHANGE:
      if (IsEditedProfileValid(page)) {
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        StoreDriverProfileList(page, kind);
        return FALSE;
      }
      SetWindowLongPtrW(page, DWLP_MSGRESULT, 1);
      return TRUE;
    case CPM_TABCHANGED:
      if (!kind.driverOnly) FillAvailableProfileList(page);
      FillDriverProfileList(page, kind);
      UpdateColorProfilePageControls(page, kind);
      return TRUE;
    case CPM_APPLY:
      return ApplyColorProfilePage(page, kind);
    case CPM_REFRESH: {
      HWND focus = GetFocus();
      if (focus && (focus == Item(page, kAvailableProfileList) || focus == Item(page, kDriverProfileList)))
        InvalidateRect(page, nullptr, TRUE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int32_t ProfileClassOfTab(int32_t managerKind, int tab) {
  if (tab == 0) return 0;
  if (tab == 1) return managerKind == 3 ? 2 : 1;
  if (tab == 2) return managerKind == 2 || managerKind == 3 ? -1 : 2;
  return -1;
}

INT_PTR CALLBACK ColorProfilePageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageProc(kProfilePage, page, message, wParam, lParam);
}

INT_PTR CALLBACK DriverProfilePageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageProc(kDriverPage, page, message, wParam, lParam);
}
