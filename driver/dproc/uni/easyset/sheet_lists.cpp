// The sheet's stored lists: load at the first document page, save at apply, free with the sheet.
#include "sheet_lists.h"

#include <cstring>

#include "company_name.h"
#include "device_description.h"
#include "form_lists.h"
#include "host_updaters.h"
#include "printer_helpers.h"
#include "resident_profiles.h"
#include "shared_utils.h"
#include "watermark_lists.h"
#include "watermark_store.h"

namespace {

enum LoadedBit : uint32_t {
  kFormsLoaded = 1u << 0,
  kSharedLoaded = 1u << 1,
  kPrivateLoaded = 1u << 2,
  kOrderLoaded = 1u << 3,
  kResidentLoaded = 1u << 4,  // bits 4-6, one per class
};

constexpr int32_t kFormFileKind = 1;
constexpr int32_t kDeviceFormKind = 0;

struct SheetNames {
  HANDLE printer = nullptr;
  WCHAR printerName[MAX_PATH] = {};
  WCHAR driverName[260] = {};
};

bool NamesOf(LPCPROPSHEETPAGEW page, SheetNames* names) {
  names->printer = GetSheetPrinterHandle(page);
  if (!names->printer || names->printer == INVALID_HANDLE_VALUE) return false;
  return GetPrinterName(names->printer, names->printerName, MAX_PATH) &&
         GetPrinterDriverName(names->printer, names->driverName) && names->driverName[0];
}

int32_t OverlayKind() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc && desc->Overlay_DlgType == 0 ? kDeviceFormKind : kFormFileKind;
}

uint32_t FormCount(const SheetUiState* ui) {
  uint32_t n = 0;
  if (!ui->OverlayFormList) return 0;
  if (ui->nOverlayFormListKind == kDeviceFormKind) {
    for (auto* node = static_cast<DeviceFormList*>(ui->OverlayFormList)->pHead; node; node = node->pNext) ++n;
  } else {
    for (auto* node = static_cast<FormFileList*>(ui->OverlayFormList)->pHead; node; node = node->pNext) ++n;
  }
  return n;
}

// Keeps the first `keep` records of a list, each with its face resolved.
uint32_t KeepWatermarks(WmkInfo* list, uint32_t count, uint32_t keep) {
  if (count > keep) count = keep;
  for (uint32_t i = 0; list && i < count; ++i) {
    alignas(8) WmkInfo w;
    CopyWatermarkAt(list, i, &w);
    ResolveWatermarkFont(&w);
    std::memcpy(reinterpret_cast<BYTE*>(list) + static_cast<size_t>(i) * sizeof(WmkInfo), &w, sizeof(w));
  }
  return count;
}

void WarnDamage(HWND window, const StoreDamage& damage) {
  WCHAR names[640] = {};
  FormatStoreDamage(damage, names, 640);
  WCHAR text[900];
  platform::FormatW(text,
                    WSTR("Some stored settings of this printer were damaged and have been left out:\n%s%s\n\nThe "
                         "other settings were kept. Saving the settings stores them without the damaged values."),
                    names, damage.count > kStoreDamageNames ? WSTR(", ...") : WSTR(""));
  MessageBoxW(window, text, WSTR("Printing Preferences"), MB_OK | MB_ICONWARNING);
}

}  // namespace

StoreDamage LoadSheetLists(LPCPROPSHEETPAGEW page, HWND window) {
  StoreDamage damage{};
  SheetUiState* ui = GetSheetUiState(page);
  OEMDEV* dev = GetSheetOEMDEV(page);
  SheetNames names;
  if (!ui || !NamesOf(page, &names)) return damage;
  const WCHAR* company = CompanyName();

  // 1. The form list of the overlay kind; an empty list turns the overlay off.
  if (!(ui->dwSheetListsLoaded & kFormsLoaded)) {
    const int32_t kind = OverlayKind();
    ui->nOverlayFormListKind = kind;
    ui->OverlayFormList =
        kind == kDeviceFormKind
            ? static_cast<void*>(LoadDeviceFormList(company, names.printerName, names.driverName, &damage))
            : static_cast<void*>(LoadFormFileList(company, names.printerName, names.driverName, &damage));
    if (ui->OverlayFormList) ui->dwSheetListsLoaded |= kFormsLoaded;
    if (ui->OverlayFormList && dev && dev->bOverlay && FormCount(ui) == 0) {
      dev->bOverlay = 0;
      if (kind == kDeviceFormKind) {
        std::memset(dev->szOvlFname_PS, 0, sizeof(dev->szOvlFname_PS));
        NotifyHostApplyNow(page);
      } else if (dev->nOverlay_Switch_op == 2) {
        dev->nOverlay_Switch_op = 0;
      }
    }
  }
  // 2. The watermarks and their order.
  if (!(ui->dwSheetListsLoaded & kSharedLoaded)) {
    WmkInfo* list = nullptr;
    const uint32_t n = ReadPrinterWatermarks(names.printer, &list, &damage);
    ui->pSharedWmkList = list;
    ui->nSharedWmkCount = KeepWatermarks(list, n, kMaxPrinterWatermarks);
    ui->dwSheetListsLoaded |= kSharedLoaded;
  }
  if (!(ui->dwSheetListsLoaded & kPrivateLoaded)) {
    WmkInfo* list = nullptr;
    const uint32_t n = ReadUserWatermarks(company, names.printerName, names.driverName, &list, &damage);
    ui->pPrivateWmkList = list;
    ui->nPrivateWmkCount = KeepWatermarks(list, n, kMaxUserWatermarks);
    ui->dwSheetListsLoaded |= kPrivateLoaded;
  }
  if (!(ui->dwSheetListsLoaded & kOrderLoaded)) {
    WatermarkOrderRow* rows = nullptr;
    uint32_t n = ReadWatermarkOrder(company, names.printerName, names.driverName, ui->nSharedWmkCount,
                                    ui->pSharedWmkList, ui->nPrivateWmkCount, ui->pPrivateWmkList, &rows, &damage);
    ui->pWmkOrder = rows;
    ui->nWmkOrderCount = n > kMaxWatermarkOrder ? kMaxWatermarkOrder : n;
    ui->dwSheetListsLoaded |= kOrderLoaded;
  }
  // 4. The resident profile lists.
  for (int c = 0; c < 3; ++c) {
    const uint32_t bit = kResidentLoaded << c;
    if (ui->dwSheetListsLoaded & bit) continue;
    ResidentProfileList& list = ui->ResidentProfiles[c];
    list.nCount = 0;
    ReadResidentProfiles(names.printer, static_cast<ProfileClass>(c), &list.pEntries, &list.nCount, &damage);
    if (list.pEntries) ui->dwSheetListsLoaded |= bit;
  }
  if (damage.count && !ui->bSheetListsWarned) {
    ui->bSheetListsWarned = 1;
    WarnDamage(window, damage);
  }
  return damage;
}

int SaveSheetLists(LPCPROPSHEETPAGEW page) {
  SheetUiState* ui = GetSheetUiState(page);
  SheetNames names;
  if (!ui || !NamesOf(page, &names)) return 0;
  int ok = 1;
  // 1. The form list to its store.
  if ((ui->dwSheetListsLoaded & kFormsLoaded) && ui->OverlayFormList)
    ok &= ui->nOverlayFormListKind == kDeviceFormKind
              ? SaveDeviceFormList(static_cast<DeviceFormList*>(ui->OverlayFormList))
              : SaveFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
  // 2. The shared watermarks, through an administering open (others fail without changing anything).
  if ((ui->dwSheetListsLoaded & kSharedLoaded) && !(IsApplicationDocSheet(page) && IsPrinterConnection(names.printer)))
    WritePrinterWatermarks(names.printerName, ui->pSharedWmkList, ui->pSharedWmkList ? ui->nSharedWmkCount : 0);
  // 3. The private watermarks with the order in one transaction, then the resident lists.
  const bool privateLoaded = (ui->dwSheetListsLoaded & kPrivateLoaded) != 0;
  const bool orderLoaded = (ui->dwSheetListsLoaded & kOrderLoaded) != 0;
  if (privateLoaded || orderLoaded)
    ok &= SaveUserWatermarkLists(names.printerName, names.driverName, ui->pPrivateWmkList,
                                 ui->pPrivateWmkList ? ui->nPrivateWmkCount : 0, privateLoaded, ui->pWmkOrder,
                                 ui->pWmkOrder ? ui->nWmkOrderCount : 0, orderLoaded);
  for (int c = 0; c < 3; ++c) {
    const ResidentProfileList& list = ui->ResidentProfiles[c];
    if (!(ui->dwSheetListsLoaded & (kResidentLoaded << c)) || !list.pEntries) continue;
    ok &= WriteResidentProfiles(names.printer, static_cast<ProfileClass>(c), list.pEntries, list.nCount) ==
          ERROR_SUCCESS;
  }
  return ok;
}

void FreeSheetLists(SheetUiState* ui) {
  if (!ui) return;
  if (ui->OverlayFormList) {
    if (ui->nOverlayFormListKind == kDeviceFormKind)
      FreeDeviceFormList(static_cast<DeviceFormList*>(ui->OverlayFormList));
    else
      FreeFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
  }
  ui->OverlayFormList = nullptr;
  if (ui->pSharedWmkList) LocalFree(ui->pSharedWmkList);
  if (ui->pPrivateWmkList) LocalFree(ui->pPrivateWmkList);
  if (ui->pWmkOrder) LocalFree(ui->pWmkOrder);
  ui->pSharedWmkList = nullptr;
  ui->pPrivateWmkList = nullptr;
  ui->pWmkOrder = nullptr;
  ui->nSharedWmkCount = ui->nPrivateWmkCount = ui->nWmkOrderCount = 0;
  for (ResidentProfileList& list : ui->ResidentProfiles) {
    if (list.pEntries) LocalFree(list.pEntries);
    list.pEntries = nullptr;
    list.nCount = 0;
  }
  ui->dwSheetListsLoaded = 0;
}

namespace {

// The page's record: kept by the page in DWLP_USER from its WM_INITDIALOG on.
LPCPROPSHEETPAGEW RecordOf(HWND page) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER));
}

int SlotOf(const SheetUiState* ui, HWND page) {
  for (int i = 0; i < 8; ++i)
    if (ui->hSheetListPages[i] == page) return i;
  return -1;
}

// True when no other registered document page of the sheet comes before this one.
bool IsFirstListPage(const SheetUiState* ui, HWND page) {
  HWND sheet = GetParent(page);
  const LRESULT mine = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0);
  for (HWND other : ui->hSheetListPages) {
    if (!other || other == page || !IsWindow(other)) continue;
    const LRESULT index = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(other), 0);
    if (index >= 0 && (mine < 0 || index < mine)) return false;
  }
  return true;
}

}  // namespace

void RunSheetListsForPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto record = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
    SheetUiState* ui = GetSheetUiState(record);
    if (!ui) return;
    if (SlotOf(ui, page) < 0) {
      const int free = SlotOf(ui, nullptr);
      if (free >= 0) ui->hSheetListPages[free] = page;
    }
    LoadSheetLists(record, page);
    return;
  }
  if (message != WM_NOTIFY && message != WM_DESTROY) return;
  LPCPROPSHEETPAGEW record = RecordOf(page);
  SheetUiState* ui = record ? GetSheetUiState(record) : nullptr;
  if (!ui || SlotOf(ui, page) < 0) return;
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == PSN_APPLY && IsFirstListPage(ui, page)) SaveSheetLists(record);
    return;
  }
  ui->hSheetListPages[SlotOf(ui, page)] = nullptr;
  for (HWND other : ui->hSheetListPages)
    if (other) return;
  FreeSheetLists(ui);
}
