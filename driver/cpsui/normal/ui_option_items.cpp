// The host's option items: the plug-in's own "PostScript Pass through" item on the document sheet, the host
// items the system's pages replace (hidden), the duplex-unit item of the printer sheet (marked for
// callbacks), and the two callbacks that store the settings when the host applies a sheet.
#include "ui_option_items.h"

#include <cstring>

#include "devmode_conversion.h"
#include "host_updaters.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "uiplugin_module.h"

namespace {

// Host string resources of items the system's own pages replace.
constexpr WORD kHiddenDocResources[] = {459, 464, 471};
// Looked for only among the items at level 1.
constexpr WORD kHiddenPrinterResource = 407;
// Names (TRAXQELR strings) of the installable-option items of the printer sheet that the plug-in hides.
constexpr UINT kHiddenPrinterNames[] = {9002, 9062, 9950, 9951, 9952, 9953, 9955, 9004, 9005, 9006};

// Counts the terminator, so a longer string is cut to 259 characters.
constexpr size_t kResStringUnits = 260;

// The printer sheet's user data block.
struct PrinterSheetUserData {
  // Borrowed from the document context; no reference is added here.
  IPrintOemDriverUI* driverUI;
  HMODULE hDlgResource;
  ULONG_PTR reserved;
};
// Holds only with 8-byte pointers, so a 32-bit build stops here.
static_assert(sizeof(PrinterSheetUserData) == 24);

// TRAXQELR loaded as a data file from the plug-in's folder (released by the destructor).
class ResourceStrings {
 public:
  // On any failure the handle stays null and Text gives empty strings, so callers need no check of
  // their own. Loaded as a data file, the library runs no code.
  ResourceStrings() {
    WCHAR path[MAX_PATH];
    if (BuildPluginSiblingPath(WSTR("TRAXQELR.DLL"), path, MAX_PATH))
      module_ = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  ~ResourceStrings() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module twice.
  ResourceStrings(const ResourceStrings&) = delete;
  ResourceStrings& operator=(const ResourceStrings&) = delete;
  // Valid only while this object lives; strings that must outlast it have to be copied.
  HMODULE module() const { return module_; }
  // The string, or an empty text when it is missing.
  WString Text(UINT id) const {
    WCHAR buffer[kResStringUnits + 1] = {};
    if (!module_ || LoadStringW(module_, id, buffer, static_cast<int>(kResStringUnits)) <= 0) return {};
    return WString(reinterpret_cast<const WCHAR*>(buffer));
  }

 private:
  HMODULE module_ = nullptr;
};

// An item's name is either a string pointer or a small resource number in the same field, so the
// kind is tested before the value.
bool IsResourceName(const OPTITEM& item, WORD id) {
  return IsHostResourceId(item.pName) && reinterpret_cast<ULONG_PTR>(item.pName) == id;
}

// True when the item's name is a string that begins with the (non-empty) prefix.
bool NameBeginsWith(const OPTITEM& item, const WString& prefix) {
  // An empty prefix would match any name. Refusing it means that a string missing from the library
  // hides or marks nothing.
  if (prefix.empty() || !item.pName || IsHostResourceId(item.pName)) return false;
  const WCHAR* name = reinterpret_cast<const WCHAR*>(item.pName);
  for (size_t i = 0; i < prefix.size(); ++i)
    if (name[i] != prefix[i]) return false;  // a shorter name stops at its terminator
  return true;
}

// The host calls twice. The first call has no driver items and only asks how many items the
// plug-in adds; the second fills that item and hides the replaced host items.
HRESULT SetupDocPropItems(DocSheetContext* ctx, OEMCUIPPARAM* p) {
  if (!p->pDrvOptItems) {
    p->cOEMOptItems = 1;
    return S_OK;
  }
  p->OEMCUIPCallback = UiDocItemCallback;
  // UiDocItemCallback casts this back to the document context, so the type must stay in step with
  // it.
  p->pOEMUserData = ctx;
  ResourceStrings strings;
  if (p->pOEMOptItems) {
    memset(p->pOEMOptItems, 0, sizeof(OPTITEM) * p->cOEMOptItems);
    for (DWORD i = 0; i < p->cOEMOptItems; ++i) p->pOEMOptItems[i].cbSize = sizeof(OPTITEM);
  }
  if (p->pOEMOptItems && p->cOEMOptItems >= 1) {
    // The strings and the option type must outlive this call, so they come from the host's heap
    // where there is one.
    HANDLE heap = p->hOEMHeap ? p->hOEMHeap : GetProcessHeap();
    OPTITEM& own = p->pOEMOptItems[0];
    own.Level = 1;
    own.Flags = OPTIF_CALLBACK;
    // Copies the string, because the resource library is unloaded when this function returns.
    own.pName = strings.module() ? LoadResString(heap, strings.module(), kStrPassThrough) : nullptr;
    const auto* dev = static_cast<const OEMDEV*>(p->pOEMDM);
    // The selection is the inverse of the stored flag: bPassthruOff 0 selects entry 1, Enable.
    // Without a device block the item shows Disable. The order of the two entries below must
    // match.
    own.Sel = (dev && dev->bPassthruOff == 0) ? 1 : 0;
    auto* type = static_cast<OPTTYPE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
    auto* params = static_cast<OPTPARAM*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 2 * sizeof(OPTPARAM)));
    if (type && params) {
      type->cbSize = sizeof(OPTTYPE);
      type->Type = TVOT_COMBOBOX;
      type->Count = 2;
      type->pOptParam = params;
      params[0].cbSize = sizeof(OPTPARAM);
      params[1].cbSize = sizeof(OPTPARAM);
      if (strings.module()) {
        params[0].pData = LoadResString(heap, strings.module(), kStrDisable);
        params[1].pData = LoadResString(heap, strings.module(), kStrEnable);
      }
      // Attached only when both allocations succeeded; otherwise whichever one exists is freed.
      own.pOptType = type;
    } else {
      // Without its option type the item has no choices.
      if (type) HeapFree(heap, 0, type);
      if (params) HeapFree(heap, 0, params);
    }
  }
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    const BYTE id = item.DMPubID;
    bool hide = (id >= DMPUB_ORIENTATION && id <= DMPUB_MEDIATYPE) || id == DMPUB_QUALITY || id == DMPUB_NUP ||
                id == DMPUB_PAGEORDER;
    for (WORD res : kHiddenDocResources) hide = hide || IsResourceName(item, res);
    // The item is hidden, not removed, so the host's count and order stay as they were.
    if (hide) item.Flags |= OPTIF_HIDE;
  }
  return S_OK;
}

// Adds no item of its own, so the first call answers 0. The second marks the duplex-unit item,
// hides the replaced ones and installs the callback with its data.
HRESULT SetupPrnPropItems(DocSheetContext* ctx, OEMCUIPPARAM* p) {
  if (!p->pDrvOptItems) {
    p->cOEMOptItems = 0;
    return S_OK;
  }
  ResourceStrings strings;
  const WString duplexUnit = strings.Text(kStrDuplexUnit);
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    if (item.Level == 2 && NameBeginsWith(item, duplexUnit)) {
      item.Flags |= OPTIF_CALLBACK;
      // Gives the item an id by which it can be recognised without comparing its translated name
      // again.
      item.DMPubID = kDuplexUnitPubId;
    }
  }
  if (GetOsVersionKind() != -1) {
    // The names are loaded once, before the walk over the items.
    WString hidden[sizeof(kHiddenPrinterNames) / sizeof(kHiddenPrinterNames[0])];
    for (size_t k = 0; k < sizeof(kHiddenPrinterNames) / sizeof(kHiddenPrinterNames[0]); ++k)
      hidden[k] = strings.Text(kHiddenPrinterNames[k]);
    for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
      OPTITEM& item = p->pDrvOptItems[i];
      bool hide = item.Level == 1 && IsResourceName(item, kHiddenPrinterResource);
      if (item.Level == 2)
        for (const WString& name : hidden) hide = hide || NameBeginsWith(item, name);
      if (hide) item.Flags |= OPTIF_HIDE;
    }
  }
  p->OEMCUIPCallback = UiPrinterItemCallback;
  HANDLE heap = p->hOEMHeap ? p->hOEMHeap : GetProcessHeap();
  // The user data is this small block, not the document context as on the document sheet. It is
  // null when the allocation fails.
  auto* data = static_cast<PrinterSheetUserData*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(PrinterSheetUserData)));
  if (data) {
    data->driverUI = ctx->pDriverUI;
    data->hDlgResource = ctx->hDlgResource;
  }
  p->pOEMUserData = data;
  return S_OK;
}

// The apply-now record a callback block carries, or null.
const ApplyNowBlock* ApplyNowRecordOf(const CPSUICBPARAM* cb) {
  return cb->UserData ? reinterpret_cast<const ApplyNowBlock*>(cb->UserData) : nullptr;
}

// Does nothing unless the record carries both the sheet handle and the host's function.
void ReportResultToHost(const ApplyNowBlock* record) {
  if (!record || !record->hSheet || !record->pfnComPropSheet) return;
  auto fn = reinterpret_cast<PFNCOMPROPSHEET>(record->pfnComPropSheet);
  HANDLE sheet = reinterpret_cast<HANDLE>(record->hSheet);
  fn(sheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(sheet), CPSUI_OK);
}

// Gives 1 only when an item gets the focus on system kind 0, and 0 in all other cases.
LONG DefaultPrinterResult(WORD reason) {
  return (reason == CPSUICB_REASON_OPTITEM_SETFOCUS && GetOsVersionKind() == 0) ? 1 : 0;
}

}  // namespace

// The caller owns the result and frees it from the same heap. A 12-character string starts in 520
// bytes and ends in 26.
LPWSTR LoadResString(HANDLE heap, HMODULE module, UINT id) {
  if (!heap || !module) return nullptr;
  auto* buffer = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (kResStringUnits) * sizeof(WCHAR)));
  if (!buffer) return nullptr;
  const int n = LoadStringW(module, id, buffer, static_cast<int>(kResStringUnits));
  if (n <= 0) {
    HeapFree(heap, 0, buffer);
    return nullptr;
  }
  void* shrunk = HeapReAlloc(heap, 0, buffer, (static_cast<size_t>(n) + 1) * sizeof(WCHAR));
  // A failed shrink leaves the first buffer valid, so that one is returned at its full size.
  return static_cast<LPWSTR>(shrunk ? shrunk : buffer);
}

// The two values are read independently. A return of 0 can still leave one of them filled in, and
// a value that failed to read as a charge number leaves that field as it was.
int ReadChargeNumberAndHost(ChargeHostBlock* block, HANDLE printer) {
  if (!block || !printer) return 0;
  // Five characters and the terminator the apply writes with them: a value the plug-in stored always
  // reads back.
  WCHAR charge[7] = {};
  DWORD type = 0, needed = 0;
  // Offers 12 bytes of a 14-byte buffer, so the last unit stays zero and the text is terminated
  // whatever was stored.
  const DWORD chargeStatus = GetPrinterDataW(printer, WSTR("ChargeNumber"), &type, reinterpret_cast<LPBYTE>(charge),
                                             6 * sizeof(WCHAR), &needed);
  if (chargeStatus == ERROR_SUCCESS) {
    char ansi[6] = {};
    WideCharToMultiByte(CP_ACP, 0, charge, static_cast<int>(wcsnlen(charge, 5)), ansi, 5, nullptr, nullptr);
    memcpy(block->szChargeNumber, ansi, sizeof(block->szChargeNumber));
  }
  const DWORD hostStatus = GetPrinterDataW(printer, WSTR("Host"), &type, block->Host, sizeof(block->Host), &needed);
  return chargeStatus == ERROR_SUCCESS && hostStatus == ERROR_SUCCESS ? 1 : 0;
}

// The context is filled before the items are set up, because the printer setup takes the driver
// interface from it.
HRESULT PluginCommonUIProp(DocSheetContext* ctx, IPrintOemDriverUI* driverUI, DWORD mode, OEMCUIPPARAM* p) {
  if (!ctx || !p || (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  ctx->pOemCUIPParam = p;
  ctx->pDriverUI = driverUI;
  ReadDevOption(&ctx->devOption, p->hPrinter);
  return mode == OEMCUIP_DOCPROP ? SetupDocPropItems(ctx, p) : SetupPrnPropItems(ctx, p);
}

// Only APPLYNOW stores anything. It applies the two spool fixes, writes the pass-through choice,
// renews the checksum and then reports to the host.
LONG UiDocItemCallback(PCPSUICBPARAM cb, OEMCUIPPARAM* p) {
  if (!cb) return 0;
  if (cb->hDlg) {
    // Shrinks the controls with ids 1 and 2 (IDOK and IDCANCEL) to nothing at the corner, whatever
    // the reason of the callback.
    for (int id : {1, 2})
      if (HWND control = GetDlgItem(cb->hDlg, id)) SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOZORDER);
  }
  if (cb->Reason == CPSUICB_REASON_SETACTIVE) return 1;
  if (cb->Reason != CPSUICB_REASON_APPLYNOW || !p) return 0;
  auto* ctx = static_cast<DocSheetContext*>(p->pOEMUserData);
  if (ctx) {
    FixNupForEmfSpool(reinterpret_cast<SheetContext*>(ctx));
    FixBookletForEmfSpool(reinterpret_cast<SheetContext*>(ctx));
  }
  // The sheet's own device block takes precedence; the host's block serves when the context has
  // none.
  OEMDEV* own = (ctx && ctx->pOemUIPSParam && ctx->pOemUIPSParam->pOEMDM)
                    ? static_cast<OEMDEV*>(ctx->pOemUIPSParam->pOEMDM)
                    : static_cast<OEMDEV*>(p->pOEMDM);
  // Without an item of its own, pass-through counts as disabled and the flag becomes 1.
  const bool passThrough = p->pOEMOptItems && p->cOEMOptItems >= 1 && p->pOEMOptItems[0].Sel == 1;
  if (own) own->bPassthruOff = passThrough ? 0 : 1;
  // Comes after the fixes and the flag, since a field changed later would no longer match the
  // checksum.
  if (auto* dev = static_cast<OEMDEV*>(p->pOEMDM)) dev->dwChecksum = CalcOEMDEVChecksum(dev);
  ReportResultToHost(ApplyNowRecordOf(cb));
  return 0;
}

// On APPLYNOW the LDCol data is written first, then the host gets its result, and then the charge
// number, host and DevOption are stored. Without a record, a DevOption or a printer nothing is
// stored.
LONG UiPrinterItemCallback(PCPSUICBPARAM cb, OEMCUIPPARAM* p) {
  if (!cb) return 0;
  switch (cb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
    case CPSUICB_REASON_PUSHBUTTON:
      // Asks the host to rebuild its items when the item with this id is used.
      if (cb->pCurItem && cb->pCurItem->DMPubID == kReinitItemsPubId) return CPSUICB_ACTION_REINIT_ITEMS;
      return DefaultPrinterResult(cb->Reason);
    case CPSUICB_REASON_SETACTIVE:
      return 1;
    case CPSUICB_REASON_APPLYNOW:
      break;
    default:
      return DefaultPrinterResult(cb->Reason);
  }
  const ApplyNowBlock* record = ApplyNowRecordOf(cb);
  HANDLE printer = p ? p->hPrinter : nullptr;
  auto* devOption = record ? reinterpret_cast<DevOption*>(record->pDevOption) : nullptr;
  if (devOption && printer) WriteLDCol(printer, ComputeLDCol(UiDesc(), DeviceOptionList(), nullptr, devOption));
  ReportResultToHost(record);
  if (!devOption || !printer) return DefaultPrinterResult(cb->Reason);
  if (const auto* charge = reinterpret_cast<const ChargeHostBlock*>(record->pAfterChanged)) {
    // Six zeroed units for at most five characters, so the text is terminated. The stored size
    // includes the terminator: "123" takes 8 bytes.
    WCHAR number[6] = {};
    MultiByteToWideChar(CP_ACP, 0, charge->szChargeNumber,
                        static_cast<int>(strnlen(charge->szChargeNumber, sizeof(charge->szChargeNumber))), number, 5);
    SetPrinterDataW(printer, WSTR("ChargeNumber"), REG_SZ, reinterpret_cast<LPBYTE>(number),
                    static_cast<DWORD>((wcsnlen(number, 5) + 1) * sizeof(WCHAR)));
    BYTE host[sizeof(charge->Host)];
    memcpy(host, charge->Host, sizeof(host));
    // Stores the whole field whatever the length of its text, the same size that
    // ReadChargeNumberAndHost asks for.
    SetPrinterDataW(printer, WSTR("Host"), REG_SZ, host, sizeof(host));
  }
  WriteDevOptionData(printer, WSTR("DevOption"), devOption);
  PRINTER_INFO_7W info{};
  // Level 7 with this action updates the printer's published entry in the directory service, so it
  // follows the data writes.
  info.dwAction = DSPRINT_UPDATE;
  SetPrinterW(printer, 7, reinterpret_cast<LPBYTE>(&info), 0);
  return DefaultPrinterResult(cb->Reason);
}
