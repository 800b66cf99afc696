// The sheet's stored lists: load at the first document page, save at apply, free with the sheet.
#include "sheet_lists.h"

#include <cstring>

#include "company_name.h"
#include "device_conversation.h"
#include "device_description.h"
#include "devmode_services.h"
#include "dialog_utils.h"
#include "form_lists.h"
#include "host_updaters.h"
#include "inter_sheet_lists.h"
#include "normalizers.h"
#include "per_page_defaults.h"
#include "printer_helpers.h"
#include "resident_profiles.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "user_auth_store.h"
#include "watermark_lists.h"
#include "watermark_names.h"
#include "watermark_store.h"

namespace {

// Keeps a property sheet's overlay forms, watermarks, per-page lists and resident profiles in the
// SheetUiState its document pages share. RunSheetListsForPage drives their life from window
// messages: a starting page loads what is missing, one page per apply saves, and the last page to
// be destroyed frees. The dwSheetListsLoaded bits below tell a list that was loaded from one that
// was not, and both loading and saving test them; the per-page lists use their pointers instead.
// Both watermark lists must be in place before their order, which refers to them by name. Applying
// a preset swaps lists in the same state, so the next apply stores them.
enum LoadedBit : uint32_t {
  kFormsLoaded = 1u << 0,
  kSharedLoaded = 1u << 1,
  kPrivateLoaded = 1u << 2,
  kOrderLoaded = 1u << 3,
  // The bit of class c is kResidentLoaded << c, so class 2 uses 1u << 6 = 0x40; a further flag has
  // to start at bit 7.
  kResidentLoaded = 1u << 4,  // bits 4-6, one per class
};

// These values go into nOverlayFormListKind, which decides the type the untyped OverlayFormList
// pointer is cast to when it is counted, saved, replaced or freed.
constexpr int32_t kFormFileKind = 1;
constexpr int32_t kDeviceFormKind = 0;

// What the list stores are addressed by. The printer handle is the sheet's own and is not closed
// here.
struct SheetNames {
  HANDLE printer = nullptr;
  WCHAR printerName[MAX_PATH] = {};
  WCHAR driverName[260] = {};
};

// False when the sheet has no usable handle, a name cannot be read or the driver name is empty.
// The struct may then be partly filled, so callers return without using it.
bool NamesOf(LPCPROPSHEETPAGEW page, SheetNames* names) {
  names->printer = GetSheetPrinterHandle(page);
  if (!names->printer || names->printer == INVALID_HANDLE_VALUE) return false;
  return GetPrinterName(names->printer, names->printerName, MAX_PATH) &&
         GetPrinterDriverName(names->printer, names->driverName) && names->driverName[0];
}

// Without a device description the kind falls back to form files.
int32_t OverlayKind() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc && desc->Overlay_DlgType == 0 ? kDeviceFormKind : kFormFileKind;
}

// Counts by walking the nodes. A list that is not loaded counts as 0, just like an empty one, so a
// caller for whom the difference matters has to test the pointer as well.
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
    // The record is worked on in an aligned local and copied back bytewise, so nothing here relies
    // on the alignment of the list's memory.
    alignas(8) WmkInfo w;
    CopyWatermarkAt(list, i, &w);
    ResolveWatermarkFont(&w);
    std::memcpy(reinterpret_cast<BYTE*>(list) + static_cast<size_t>(i) * sizeof(WmkInfo), &w, sizeof(w));
  }
  // A null list gets the capped count back, not 0, so users of the count must test the pointer
  // too, as SaveSheetLists does.
  return count;
}

void WarnDamage(HWND window, const StoreDamage& damage) {
  WCHAR names[640] = {};
  FormatStoreDamage(damage, names, 640);
  // Large enough for the whole message: at most 639 characters of names, fixed text of under 200
  // and the five of ", ..." stay below 900.
  WCHAR text[900];
  platform::FormatW(text,
                    WSTR("Some stored settings of this printer were damaged and have been left out:\n%s%s\n\nThe "
                         "other settings were kept. Saving the settings stores them without the damaged values."),
                    names, damage.count > kStoreDamageNames ? WSTR(", ...") : WSTR(""));
  MessageBoxW(window, text, WSTR("Printing Preferences"), MB_OK | MB_ICONWARNING);
}

}  // namespace

// Runs again for each document page that starts, so every list step first tests its own bit or
// pointer. Without an OEMDEV the lists still load; the steps that adjust settings are skipped.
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
    // Stored together with the pointer, because FormCount, saving and freeing all cast the list by
    // this kind.
    ui->nOverlayFormListKind = kind;
    ui->OverlayFormList =
        kind == kDeviceFormKind
            ? static_cast<void*>(LoadDeviceFormList(company, names.printerName, names.driverName, &damage))
            : static_cast<void*>(LoadFormFileList(company, names.printerName, names.driverName, &damage));
    // A failed load leaves the bit clear: the next page to start tries again, and SaveSheetLists
    // does not write over the store.
    if (ui->OverlayFormList) ui->dwSheetListsLoaded |= kFormsLoaded;
    // The pointer test matters here: a list that failed to load also counts 0 forms, but must not
    // turn the user's overlay off.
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
    // The sheet state owns the list from here on; FreeSheetLists releases it with LocalFree.
    ui->pSharedWmkList = list;
    ui->nSharedWmkCount = KeepWatermarks(list, n, kMaxPrinterWatermarks);
    // Set even when the list is null, which stands for no watermarks. The printer is then not
    // asked again for each page, and saving writes a count of 0.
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
    // The order is read last because it is given the rows and counts of both lists; read earlier,
    // it would be matched against lists that are still empty.
    uint32_t n = ReadWatermarkOrder(company, names.printerName, names.driverName, ui->nSharedWmkCount,
                                    ui->pSharedWmkList, ui->nPrivateWmkCount, ui->pPrivateWmkList, &rows, &damage);
    ui->pWmkOrder = rows;
    // Rows beyond the limit stay in the allocation but are never counted, so later loops do not
    // reach them.
    ui->nWmkOrderCount = n > kMaxWatermarkOrder ? kMaxWatermarkOrder : n;
    ui->dwSheetListsLoaded |= kOrderLoaded;
  }
  // A document that names no watermark yet (the empty record of a default) takes the one its position names, as
  // the Stamp/Composition page shows it: the record follows the position the document already holds, which is no
  // change of the user's, so it does not enable Apply when the page first shows it.
  if (dev && !dev->WmkInfo.szWmkTitle[0] && !dev->WmkInfo.szWmkStr[0] && dev->wWmkListPos < ui->nWmkOrderCount)
    SelectWatermarkListPos(GetSheetContext(page), dev);
  // 3. The per-page setting lists, each named when it has no name yet.
  for (int d = 0; d < 10; ++d) {
    // The pointer itself serves as the loaded mark. Index d belongs to stored list d + 1, so
    // indexes 0 to 9 are lists 1 to 10 here and in SaveSheetLists.
    if (ui->pPerPageLists[d]) continue;
    ui->pPerPageLists[d] = LoadInterSheetList(names.printerName, names.driverName, d + 1);
    if (ui->pPerPageLists[d]) SetPerPageListDefaults(ui->pPerPageLists[d], d + 1);
  }
  // 4. The resident profile lists.
  for (int c = 0; c < 3; ++c) {
    const uint32_t bit = kResidentLoaded << c;
    if (ui->dwSheetListsLoaded & bit) continue;
    ResidentProfileList& list = ui->ResidentProfiles[c];
    // Cleared before the read, so a read that delivers nothing leaves an empty list rather than an
    // old count.
    list.nCount = 0;
    ReadResidentProfiles(names.printer, static_cast<ProfileClass>(c), &list.pEntries, &list.nCount, &damage);
    // Without entries the bit stays clear: the class is read again for the next page, and
    // SaveSheetLists skips it.
    if (list.pEntries) ui->dwSheetListsLoaded |= bit;
  }
  // 5. The user's authentication values and middle-server answers, once per sheet; the update count the save
  // compares with.
  PrepareSheetOnce(names.printer, ui, dev);
  int32_t count = 0;
  // Whether the read worked is kept apart from the value, since a stored count of 0 and a failed
  // read both leave nListUpdateCount at 0.
  ui->bListUpdateCountRead = ReadUpdateCount(names.printer, &count) ? 1 : 0;
  ui->nListUpdateCount = ui->bListUpdateCountRead ? count : 0;
  // 6. Copy protection by the device is not spooled as EMF from a connection on systems before Vista.
  const DeviceDescription* desc = LibraryDeviceDescription();
  const DevOption* options = GetSheetDevOption(page);
  SheetContext* context = GetSheetContext(page);
  // Every condition has to hold, including EMF spooling both in the device description and in the
  // printer's options; a hosted sheet is left as it is.
  if (dev && desc && context && !context->bHosted && IsPrinterConnection(names.printer) && !IsWindowsVistaOrLater() &&
      desc->EMFSpool && options && options->EMFSpool && desc->CopyProtect == 2 && dev->bCopyProtect &&
      dev->nCSE_CopyProtectOp == 2) {
    dev->bCopyProtect = 0;
    const OEMDEV* defaults = LoadSheetDefaultOEMDEV(page);
    // The operation goes back to the sheet's default, or to 0 when no default can be loaded.
    dev->nCSE_CopyProtectOp = defaults ? defaults->nCSE_CopyProtectOp : 0;
  }
  // 7. The printer's fixed settings.
  GetDDFixSetting(names.printer, &ui->FixSettings);
  if (damage.count && !ui->bSheetListsWarned) {
    // Set before the box opens: MessageBoxW dispatches messages while it waits, so another page
    // could start and get here, and it must not open a second box.
    ui->bSheetListsWarned = 1;
    WarnDamage(window, damage);
  }
  return damage;
}

// A failing step does not stop the ones after it; the result only remembers that something failed.
// The shared watermarks do not count towards it, since a user without the right to change them is
// a normal case.
int SaveSheetLists(LPCPROPSHEETPAGEW page) {
  SheetUiState* ui = GetSheetUiState(page);
  SheetNames names;
  if (!ui || !NamesOf(page, &names)) return 0;
  // Results are combined with a bitwise &, so success has to show in bit 0: a step returning 2 for
  // success would turn the total into 0.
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
  // Both lists may be passed as null with 0 rows, either because they are empty or because they
  // were never loaded. The two flags tell these cases apart.
  if (privateLoaded || orderLoaded)
    ok &= SaveUserWatermarkLists(names.printerName, names.driverName, ui->pPrivateWmkList,
                                 ui->pPrivateWmkList ? ui->nPrivateWmkCount : 0, privateLoaded, ui->pWmkOrder,
                                 ui->pWmkOrder ? ui->nWmkOrderCount : 0, orderLoaded);
  for (int d = 0; d < 10; ++d)
    if (ui->pPerPageLists[d])
      ok &= SaveInterSheetList(names.printerName, names.driverName, d + 1, ui->pPerPageLists[d]) ? 1 : 0;
  for (int c = 0; c < 3; ++c) {
    const ResidentProfileList& list = ui->ResidentProfiles[c];
    // Both tests are needed: the bit says the class was read, the pointer that there are entries
    // to write.
    if (!(ui->dwSheetListsLoaded & (kResidentLoaded << c)) || !list.pEntries) continue;
    ok &=
        WriteResidentProfiles(names.printer, static_cast<ProfileClass>(c), list.pEntries, list.nCount) == ERROR_SUCCESS;
  }
  // 4. The user's authentication values.
  if (const OEMDEV* dev = GetSheetOEMDEV(page)) ok &= SaveUserAuthSettings(names.printer, dev) ? 1 : 0;
  // 5. The middle-server answers, unless someone else changed them since the sheet loaded them.
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc && desc->InterimAuthenticSetting && IsInterimServerAuth(GetSheetDevOption(page))) {
    int32_t count = 0;
    // Loaded with count 7 and still 7, the answers are written; if the printer now says 8, they
    // are skipped, and that is not a failure. A count of 0, or one that could not be read at load
    // time, also skips the write.
    if (ReadUpdateCount(names.printer, &count) && count != 0 && ui->bListUpdateCountRead &&
        count == ui->nListUpdateCount) {
      ok &= WriteInterimUI(names.printer, ui->InterimUICopy) ? 1 : 0;
      ok &= WriteInterimUITmp(names.printer, ui->InterimUICopy) ? 1 : 0;
    }
  }
  return ok;
}

// Leaves pointers, counts and bits as in a fresh state, so a second call finds nothing to free and
// a later page can load everything again.
void FreeSheetLists(SheetUiState* ui) {
  if (!ui) return;
  if (ui->OverlayFormList) {
    if (ui->nOverlayFormListKind == kDeviceFormKind)
      FreeDeviceFormList(static_cast<DeviceFormList*>(ui->OverlayFormList));
    else
      FreeFormFileList(static_cast<FormFileList*>(ui->OverlayFormList));
  }
  ui->OverlayFormList = nullptr;
  // LocalFree matches the LocalAlloc of CopyWatermarkList and RebuildWatermarkOrder, so lists
  // swapped in by a preset are released the same way as loaded ones.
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
  for (InterSheetList*& list : ui->pPerPageLists) {
    FreeInterSheetList(list);
    list = nullptr;
  }
  ui->dwSheetListsLoaded = 0;
}

namespace {

// The page's record: kept by the page in DWLP_USER from its WM_INITDIALOG on.
LPCPROPSHEETPAGEW RecordOf(HWND page) {
  // Null until the page has stored its record; RunSheetListsForPage ignores notifications that
  // arrive before that.
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER));
}

// Empty slots hold null, so searching for a null page finds the first free slot. Returns -1 when
// there is no match.
int SlotOf(const SheetUiState* ui, HWND page) {
  for (int i = 0; i < 8; ++i)
    if (ui->hSheetListPages[i] == page) return i;
  return -1;
}

// True when no other registered document page of the sheet comes before this one.
bool IsFirstListPage(const SheetUiState* ui, HWND page) {
  HWND sheet = GetParent(page);
  // PSM_HWNDTOINDEX gives -1 for a window that is not a page of the sheet.
  const LRESULT mine = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0);
  for (HWND other : ui->hSheetListPages) {
    if (!other || other == page || !IsWindow(other)) continue;
    const LRESULT index = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(other), 0);
    // With registered pages at indexes 1 and 2, the page at 2 finds the other one and returns
    // false, while the page at 1 returns true. A page without an index of its own gives way to any
    // page that has one.
    if (index >= 0 && (mine < 0 || index < mine)) return false;
  }
  return true;
}

}  // namespace

void RunSheetListsForPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Taken from lParam because DWLP_USER need not hold the record yet while this message is
    // handled.
    const auto record = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
    SheetUiState* ui = GetSheetUiState(record);
    if (!ui) return;
    // A page that is already registered keeps its slot. When all eight are taken the page still
    // loads the lists, but its later messages are ignored by the slot test below.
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
    // The sheet sends PSN_APPLY to each page it has created; without the first-page test the lists
    // would be written once per page.
    if (header && header->code == PSN_APPLY && IsFirstListPage(ui, page)) SaveSheetLists(record);
    return;
  }
  // The slot is emptied before the scan, otherwise the page would find itself and the lists would
  // never be freed.
  ui->hSheetListPages[SlotOf(ui, page)] = nullptr;
  for (HWND other : ui->hSheetListPages)
    if (other) return;
  FreeSheetLists(ui);
}

// ---- Presets applied to the sheet ----

namespace {

// The sheet's form list, loaded when it is not yet.
bool EnsureFormList(LPCPROPSHEETPAGEW sheet, SheetUiState* ui) {
  if (ui->OverlayFormList) return true;
  SheetNames names;
  if (!NamesOf(sheet, &names)) return false;
  // Loads as LoadSheetLists does, but asks for no damage report and leaves the overlay settings
  // alone. Setting the bit afterwards makes the next apply save the list.
  const int32_t kind = OverlayKind();
  ui->nOverlayFormListKind = kind;
  ui->OverlayFormList =
      kind == kDeviceFormKind
          ? static_cast<void*>(LoadDeviceFormList(CompanyName(), names.printerName, names.driverName, nullptr))
          : static_cast<void*>(LoadFormFileList(CompanyName(), names.printerName, names.driverName, nullptr));
  if (ui->OverlayFormList) ui->dwSheetListsLoaded |= kFormsLoaded;
  return ui->OverlayFormList != nullptr;
}

// A new LocalAlloc'ed list holding at most keep records of a record's list, each with its face resolved.
WmkInfo* CopyWatermarkList(const WmkInfo* rows, uint32_t count, uint32_t keep, uint32_t* kept) {
  *kept = 0;
  // Null with *kept at 0 means an empty source here and a failed allocation below; callers tell
  // them apart by the record's own count.
  if (!rows || !count) return nullptr;
  if (count > keep) count = keep;
  auto* list = static_cast<WmkInfo*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(count) * sizeof(WmkInfo)));
  if (!list) return nullptr;
  std::memcpy(list, rows, static_cast<size_t>(count) * sizeof(WmkInfo));
  *kept = KeepWatermarks(list, count, keep);
  return list;
}

// Shared by applying and comparing presets, so both sides get the same treatment. Without a sheet
// only the watermark selection runs, with a null context.
void NormaliseForSheet(LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  if (sheet) NormalizeOrientationSettings(sheet, dev);
  SelectWatermarkListPos(sheet ? GetSheetContext(sheet) : nullptr, dev);
  if (sheet) ClampListPositionsForSheet(sheet, dev);
}

}  // namespace

int ClampSheetListPositions(uint32_t formCount, uint32_t sharedCount, uint32_t privateCount, OEMDEV* dev) {
  if (!dev) return 0;
  // With 3 forms, positions 0 to 2 stay and 5 or -1 becomes 0. Without forms the position becomes
  // -1 and the overlay is switched off, since there is nothing to print over the page.
  if (formCount > 0) {
    if (dev->nFormListPos < 0 || static_cast<uint32_t>(dev->nFormListPos) >= formCount) dev->nFormListPos = 0;
  } else {
    dev->nFormListPos = -1;
    dev->bOverlay = 0;
    if (dev->nOverlay_Switch_op == 2) dev->nOverlay_Switch_op = 0;
  }
  // Positions run through both lists as one: with 2 shared and 3 private watermarks, 0 to 4 are
  // valid and 5 becomes 0. The sum is formed in 64 bits so that it cannot wrap. With no watermarks
  // at all even position 0 counts as reset.
  if (dev->wWmkListPos >= static_cast<uint64_t>(sharedCount) + privateCount) {
    dev->wWmkListPos = 0;
    return 1;
  }
  return 0;
}

int ClampListPositionsForSheet(LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  // Without a sheet state there are no counts to compare with, so dev stays untouched.
  if (!ui) return 0;
  return ClampSheetListPositions(FormCount(ui), ui->pSharedWmkList ? ui->nSharedWmkCount : 0,
                                 ui->pPrivateWmkList ? ui->nPrivateWmkCount : 0, dev);
}

// The old forms are removed first, so null rows or a count of 0 leave an empty list. If no list
// exists and none can be loaded, nothing changes.
void ReplaceSheetFormList(LPCPROPSHEETPAGEW sheet, const OverlayFormEntry* rows, uint32_t count) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui || !EnsureFormList(sheet, ui)) return;
  // Every node is freed below: the forms handed to the Overlay Information dialog go with them.
  ui->CurrentOverlayForm = nullptr;
  ui->OtherPagesOverlayForm = nullptr;
  if (ui->nOverlayFormListKind == kDeviceFormKind) {
    auto* list = static_cast<DeviceFormList*>(ui->OverlayFormList);
    while (list->pHead) RemoveDeviceForm(list, list->pHead);
    for (uint32_t i = 0; rows && i < count; ++i) {
      // Each buffer is one byte longer than what is copied and starts zeroed, so a name that fills
      // its field is still terminated: 40 bytes plus a zero, and 63 plus a zero.
      char file[41] = {}, form[64] = {};
      std::memcpy(file, rows[i].device.szFname, 40);
      std::memcpy(form, rows[i].device.szFormName, 63);
      DeviceFormNode* node = AddDeviceForm(list, file, static_cast<int32_t>(rows[i].device.dwSrcType));
      // A form that cannot be added is left out and the rest still follow.
      if (!node) continue;
      std::memcpy(node->szFormName, form, sizeof node->szFormName);
      node->bInDriverList = 1;
    }
  } else {
    auto* list = static_cast<FormFileList*>(ui->OverlayFormList);
    while (list->pHead) RemoveFormFileFromList(list, list->pHead);
    for (uint32_t i = 0; rows && i < count; ++i) {
      WCHAR path[kOverlayPathChars];
      std::memcpy(path, rows[i].szPath, sizeof path);
      // Ends a stored path that fills its whole field, which then loses its last character.
      path[kOverlayPathChars - 1] = 0;
      if (path[0]) AddFormFileToList(path, list);  // a file whose header does not read is not added
    }
  }
}

// Call this after the sheet's shared and private lists are final, because a row survives only if
// its name is found in them. When the allocation fails the old order stays in place.
void RebuildWatermarkOrder(LPCPROPSHEETPAGEW sheet, const WatermarkOrderRow* rows, uint32_t count) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  auto* order = static_cast<WatermarkOrderRow*>(
      LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kMaxWatermarkOrder * sizeof(WatermarkOrderRow)));
  if (!order) return;
  const uint32_t shared = ui->pSharedWmkList ? ui->nSharedWmkCount : 0;
  const uint32_t priv = ui->pPrivateWmkList ? ui->nPrivateWmkCount : 0;
  uint32_t placed = 0;
  auto named = [&](const WmkInfo* list, uint32_t n, const WatermarkOrderRow& row) {
    for (uint32_t i = 0; i < n; ++i) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(list, i, &w);
      if (IsSameWatermarkName(&row, &w)) return true;
    }
    return false;
  };
  // With shared A and B, private C and rows C, X, A, the unknown X is dropped and C, A are placed;
  // appendMissing then adds B, giving C, A, B.
  for (uint32_t r = 0; rows && r < count && placed < kMaxWatermarkOrder; ++r) {
    WatermarkOrderRow row;
    std::memcpy(&row, &rows[r], sizeof row);
    // The row's bPublic picks the list to search, so a shared and a private watermark of the same
    // name are separate entries.
    const bool found = row.bPublic ? named(ui->pSharedWmkList, shared, row) : named(ui->pPrivateWmkList, priv, row);
    if (found) order[placed++] = row;
  }
  // Watermarks the order leaves out follow it, shared ones first.
  auto appendMissing = [&](const WmkInfo* list, uint32_t n, uint32_t isPublic) {
    for (uint32_t i = 0; i < n && placed < kMaxWatermarkOrder; ++i) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(list, i, &w);
      bool there = false;
      for (uint32_t p = 0; p < placed && !there; ++p)
        there = (order[p].bPublic != 0) == (isPublic != 0) && IsSameWatermarkName(&order[p], &w);
      if (!there) CopyWatermarkName(&order[placed++], &w, isPublic);
    }
  };
  if (placed < shared + priv) {
    appendMissing(ui->pSharedWmkList, shared, 1);
    appendMissing(ui->pPrivateWmkList, priv, 0);
  }
  // The old order is freed only after the last use of rows, so rows may point into it.
  if (ui->pWmkOrder) LocalFree(ui->pWmkOrder);
  ui->pWmkOrder = order;
  ui->nWmkOrderCount = placed;
  ui->dwSheetListsLoaded |= kOrderLoaded;
}

int ApplyEasySetItem(const EasySetItem* item, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!item || !dev) return 0;
  HANDLE printer = GetSheetPrinterHandle(sheet);
  // Both forms of "no handle" become null, so the tests of printer further down need no second
  // comparison.
  if (printer == INVALID_HANDLE_VALUE) printer = nullptr;
  // 1. The whole record into a copy of the settings; nothing of the sheet changes when it cannot be read.
  OEMDEV work = *dev;
  // Everything is read into work and record, so returning -1 here leaves *dev and the sheet's
  // lists as they were.
  SettingsRecord* record = LoadSettingsRecord(printer, item, &work);
  if (!record) return -1;
  *dev = work;
  const uint8_t* restore = item->header.restore;
  if (ui) {
    // 2. The per-page lists the record holds.
    if (restore[kRestorePerPageLists]) {
      for (int d = 0; d < 10; ++d) {
        // A list the record does not hold leaves the sheet's own in place. For one it does hold,
        // ownership moves to the sheet, and the record's pointer is cleared so that
        // FreeSettingsRecord does not free it too.
        if (!record->perPageLists[d]) continue;
        FreeInterSheetList(ui->pPerPageLists[d]);
        ui->pPerPageLists[d] = record->perPageLists[d];
        record->perPageLists[d] = nullptr;
      }
    }
    // 3. The overlay forms.
    if (restore[kRestoreOverlayForms]) ReplaceSheetFormList(sheet, record->forms, record->formCount);
    // 4. The watermarks: the shared ones only for someone who may administer the printer.
    if (restore[kRestoreWatermarks]) {
      WCHAR printerName[MAX_PATH] = {};
      // Without the right to administer, the sheet keeps its shared watermarks, and the order
      // rebuilt below drops rows naming shared ones it does not have.
      if (restore[kRestoreSharedWatermarks] && printer && GetPrinterName(printer, printerName, MAX_PATH) &&
          CanAdministerPrinter(printerName)) {
        uint32_t kept = 0;
        WmkInfo* list =
            CopyWatermarkList(record->sharedWatermarks, record->sharedWatermarkCount, kMaxPrinterWatermarks, &kept);
        // A null copy is taken over only when the record really has no watermarks. With 5 in the
        // record and no memory for them, the sheet's present list stays.
        if (list || !record->sharedWatermarkCount) {
          if (ui->pSharedWmkList) LocalFree(ui->pSharedWmkList);
          ui->pSharedWmkList = list;
          ui->nSharedWmkCount = kept;
          ui->dwSheetListsLoaded |= kSharedLoaded;
        }
      }
      uint32_t kept = 0;
      WmkInfo* list =
          CopyWatermarkList(record->privateWatermarks, record->privateWatermarkCount, kMaxUserWatermarks, &kept);
      if (list || !record->privateWatermarkCount) {
        if (ui->pPrivateWmkList) LocalFree(ui->pPrivateWmkList);
        ui->pPrivateWmkList = list;
        ui->nPrivateWmkCount = kept;
        ui->dwSheetListsLoaded |= kPrivateLoaded;
      }
      // Comes after both replacements, since the order is matched against the lists as they are
      // now.
      RebuildWatermarkOrder(sheet, record->watermarkOrder, record->watermarkOrderCount);
    }
  }
  // 5. The preset state; the factory item never changes the output method.
  std::memset(dev->szEasySetName, 0, sizeof dev->szEasySetName);
  if (item->isDefault) {
    dev->nEasySetState = kEasySetStateFactory;
    if (const OEMDEV* defaults = LoadSheetDefaultOEMDEV(sheet)) dev->nOutputMethod = defaults->nOutputMethod;
    WCHAR name[kEasySetNameChars] = {};
    std::memcpy(name, EasySetDefaultName(), sizeof name);
    name[kEasySetNameChars - 1] = 0;
    std::memcpy(dev->szEasySetName, name, sizeof name);
  } else {
    dev->nEasySetState = item->isPrivate ? kEasySetStatePrivate : kEasySetStateShared;
    WCHAR name[kEasySetNameChars] = {};
    std::memcpy(name, item->header.name, sizeof name);
    // Ends a stored name that fills the whole field.
    name[kEasySetNameChars - 1] = 0;
    std::memcpy(dev->szEasySetName, name, sizeof name);
  }
  // 6-7. Normalised, then the public fields.
  NormaliseForSheet(sheet, dev);
  WCHAR printerName[MAX_PATH] = {};
  if (printer) GetPrinterName(printer, printerName, MAX_PATH);
  // Filled last, from values already normalised against the new lists, so the public fields agree
  // with the private ones. Without a printer handle the name passed is empty.
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) Prc_UpdateCmnDModeArea(dm, dev, nullptr, nullptr, printerName);
  FreeSettingsRecord(record);
  return 0;
}

int ReadEasySetOemDev(LPCPROPSHEETPAGEW sheet, const EasySetItem* item, OEMDEV* buffer) {
  // A byte count without text is refused before parsing. The parser takes characters, so 100 bytes
  // are passed as 50.
  if (!buffer || !item || (item->header.textBytes && !item->text)) return 0;
  SettingsDocument* doc = ParseSettingsDocument(item->text, item->header.textBytes / sizeof(WCHAR));
  if (!doc) return 0;
  const SheetUiState* ui = sheet ? GetSheetUiState(sheet) : nullptr;
  const int ok =
      ExchangeOemDevKeys(kSettingsRead, doc, 0, buffer, item->header.restore, ui ? &ui->FixSettings : nullptr);
  FreeSettingsDocument(doc);
  if (!ok) return 0;
  NormaliseForSheet(sheet, buffer);
  return 1;
}

int IsEasySetCurrent(LPCPROPSHEETPAGEW sheet, const EasySetItem* item) {
  const OEMDEV* dev = sheet ? GetSheetOEMDEV(sheet) : nullptr;
  if (!dev || !item) return 0;
  OEMDEV a = *dev;
  // b starts as the sheet's settings and the item is read over it, so whatever the item leaves
  // alone compares equal.
  OEMDEV b = *dev;
  if (item->isDefault)
    if (const OEMDEV* defaults = LoadSheetDefaultOEMDEV(sheet)) b.nOutputMethod = defaults->nOutputMethod;
  if (!ReadEasySetOemDev(sheet, item, &b)) return 0;
  for (OEMDEV* x : {&a, &b}) {
    NormaliseForSheet(sheet, x);
    NormalizePunchPosition(x);
  }
  // Compares every byte of the record, which works because both sides began as copies of *dev. A
  // normalising step applied to only one side would show up as a difference.
  return std::memcmp(&a, &b, sizeof(OEMDEV)) == 0 ? 1 : 0;
}

void SelectCurrentEasySet(LPCPROPSHEETPAGEW sheet, EasySetList* list, int check) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!list) return;
  // Cleared first, so each early return below leaves no current item rather than an outdated one.
  list->current = nullptr;
  if (!dev) return;
  WCHAR name[kEasySetNameChars] = {};
  std::memcpy(name, dev->szEasySetName, sizeof name);
  name[kEasySetNameChars - 1] = 0;
  EasySetItem* found = nullptr;
  switch (dev->nEasySetState) {
    case kEasySetStateFactory:
      found = FindEasySet(list, EasySetDefaultName(), 0);
      break;
    case kEasySetStateModified:
      break;
    case kEasySetStatePrivate:
      if (name[0]) found = FindEasySet(list, name, 1);
      break;
    // Takes the shared state and any value that is not one of the named states, and looks among
    // the shared presets.
    default:
      if (name[0]) found = FindEasySet(list, name, 0);
      break;
  }
  list->current = found;
  if (!check || !found) return;
  // The match is tested first, so an item that differs is never applied and the user's changed
  // settings survive. An item that matches but cannot be applied is cleared as well.
  if (!IsEasySetCurrent(sheet, found) || ApplyEasySetItem(found, sheet) != 0) list->current = nullptr;
}
