// The user-interface side of the host PostScript driver.
#include "ui_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "oemdev_layout.h"

namespace tn47host {

namespace {

// Host string resource ids of the items that carry no public id.
constexpr WORD kResPagesPerSheet = 464;
constexpr WORD kResPrintOptimizations = 459;
constexpr WORD kResBooklet = 471;
constexpr WORD kResInstallableOptions = 407;

OPTITEM MakeItem(BYTE level, BYTE pubId, LPWSTR name, LONG sel) {
  OPTITEM item{};
  item.cbSize = sizeof(OPTITEM);
  item.Level = level;
  item.DMPubID = pubId;
  item.pName = name;
  item.Sel = sel;
  return item;
}

}  // namespace

// ---- The driver-services object ----

HRESULT HostDriverUI::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUI)) {
    *ppv = static_cast<IPrintOemDriverUI*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
ULONG HostDriverUI::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
ULONG HostDriverUI::Release() { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
HRESULT HostDriverUI::DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return E_NOTIMPL;
}
HRESULT HostDriverUI::DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return E_NOTIMPL;
}
HRESULT HostDriverUI::DrvUpdateUISetting(PVOID, PVOID item, DWORD previous, DWORD mode) {
  UiSettingUpdate update{item, previous, mode, 0, 0};
  if (const auto* i = static_cast<const OPTITEM*>(item)) {
    update.dmPubId = i->DMPubID;
    update.sel = i->Sel;
    update.flags = i->Flags;
    update.name = i->pName;
  }
  updates.push_back(update);
  return S_OK;
}

// ---- Option items ----

HostItemSet::~HostItemSet() {
  if (oemItems) {
    for (DWORD i = 0; i < param.cOEMOptItems; ++i) {
      OPTITEM& it = oemItems[i];
      if (it.pOptType) {
        if (it.pOptType->pOptParam) {
          for (WORD k = 0; k < it.pOptType->Count; ++k)
            if (it.pOptType->pOptParam[k].pData && !IsHostResourceId(it.pOptType->pOptParam[k].pData))
              HeapFree(GetProcessHeap(), 0, it.pOptType->pOptParam[k].pData);
          HeapFree(GetProcessHeap(), 0, it.pOptType->pOptParam);
        }
        HeapFree(GetProcessHeap(), 0, it.pOptType);
      }
      if (it.pName && !IsHostResourceId(it.pName)) HeapFree(GetProcessHeap(), 0, it.pName);
    }
    HeapFree(GetProcessHeap(), 0, oemItems);
  }
  // The printer sheet's user data is a block of the plug-in's from the OEM heap; the document sheet's is
  // the plug-in object's own context.
  if (mode == OEMCUIP_PRNPROP && param.pOEMUserData) HeapFree(GetProcessHeap(), 0, param.pOEMUserData);
}

OPTITEM* HostItemSet::ItemByPubId(BYTE id) {
  for (OPTITEM& it : hostItems)
    if (it.DMPubID == id) return &it;
  return nullptr;
}

OPTITEM* HostItemSet::ItemByName(const std::u16string& name) {
  for (OPTITEM& it : hostItems)
    if (it.pName && !IsHostResourceId(it.pName) && name == reinterpret_cast<const char16_t*>(it.pName)) return &it;
  return nullptr;
}

OPTITEM* HostItemSet::ItemByResource(WORD id) {
  for (OPTITEM& it : hostItems)
    if (IsHostResourceId(it.pName) && reinterpret_cast<ULONG_PTR>(it.pName) == id) return &it;
  return nullptr;
}

void AddStandardDocItems(HostItemSet& set) {
  // Resource-named items first, then the DEVMODE items by public id (13 and 14 stay visible).
  for (WORD res : {kResPrintOptimizations, kResPagesPerSheet, kResBooklet})
    set.hostItems.push_back(MakeItem(1, DMPUB_NONE, HostResourceName(res), 0));
  for (BYTE id = DMPUB_ORIENTATION; id <= DMPUB_PAGEORDER; ++id)
    set.hostItems.push_back(MakeItem(1, id, HostResourceName(static_cast<WORD>(1000 + id)), 0));
}

void AddStandardPrinterItems(HostItemSet& set, const std::vector<std::u16string>& level2Names) {
  set.hostItems.push_back(MakeItem(1, DMPUB_NONE, HostResourceName(kResInstallableOptions), 0));
  for (const std::u16string& n : level2Names) {
    set.names.push_back(n);
    set.hostItems.push_back(MakeItem(2, DMPUB_NONE, reinterpret_cast<LPWSTR>(set.names.back().data()), 0));
  }
}

// ---- The host ----

UiHost::~UiHost() {
  RemoveDocumentPropertiesHook(this);
  EndSheet();
  // The module stays loaded: its description tables live until the process ends.
}

bool UiHost::Load(const std::u16string& folder) {
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  folder_ = path;
  path += u"TRAXQELC.DLL";
  module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!module_) {
    error_ = "cannot load TRAXQELC.DLL (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

HMODULE UiHost::UiLibrary() {
  if (uiLibrary_ || folder_.empty()) return uiLibrary_;
  const std::u16string path = folder_ + u"TRAXQELU.DLL";
  // Kept loaded like the plug-in: its attach builds the process's description tables once.
  uiLibrary_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return uiLibrary_;
}

bool UiHost::UpdatePublicFields(DEVMODEW* dm, const OEMDEV* dev, const std::u16string& printerName) {
  using UpdateFn = int(WINAPI*)(DEVMODEW*, const OEMDEV*, const void*, const void*, LPCWSTR);
  HMODULE library = UiLibrary();
  auto update =
      library ? reinterpret_cast<UpdateFn>(reinterpret_cast<void*>(GetProcAddress(library, "Prc_UpdateCmnDModeArea")))
              : nullptr;
  if (!update) {
    error_ = "cannot use TRAXQELU.DLL's Prc_UpdateCmnDModeArea (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  update(dm, dev, nullptr, nullptr, printerName.empty() ? nullptr : reinterpret_cast<LPCWSTR>(printerName.c_str()));
  return true;
}

IPrintOemUI2* UiHost::CreatePlugin() {
  if (!module_) return nullptr;
  using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
  auto getClassObject =
      reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
  if (!getClassObject) {
    error_ = "TRAXQELC.DLL has no DllGetClassObject";
    return nullptr;
  }
  IClassFactory* factory = nullptr;
  if (FAILED(getClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
    error_ = "no class factory";
    return nullptr;
  }
  IPrintOemUI2* plugin = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&plugin));
  factory->Release();
  if (FAILED(hr) || !plugin) {
    error_ = "CreateInstance failed";
    return nullptr;
  }
  plugin->PublishDriverInterface(static_cast<IPrintOemDriverUI*>(&driverUI_));
  return plugin;
}

DWORD UiHost::OemSize() {
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return 0;
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  HRESULT hr = plugin->DevMode(OEMDM_SIZE, &p);
  plugin->Release();
  return SUCCEEDED(hr) ? p.cbBufSize : 0;
}

UiDevmode UiHost::NewDevmode(const std::u16string& deviceName) {
  UiDevmode dm;
  const DWORD oemSize = OemSize();
  dm.bytes.assign(sizeof(DEVMODEW) + kUiHostPrivateSize + oemSize, 0);
  DEVMODEW* d = dm.Public();
  const size_t n = std::min<size_t>(deviceName.size(), CCHDEVICENAME - 1);
  memcpy(d->dmDeviceName, deviceName.data(), n * sizeof(WCHAR));
  d->dmSpecVersion = 0x401;
  d->dmSize = sizeof(DEVMODEW);
  d->dmDriverExtra = static_cast<WORD>(kUiHostPrivateSize + oemSize);
  const WORD hostSize = kUiHostPrivateSize;
  memcpy(dm.HostPart() + 114, &hostSize, sizeof(hostSize));
  return dm;
}

HRESULT UiHost::Default(HANDLE printer, const std::u16string& deviceName, UiDevmode* out) {
  if (!out) return E_POINTER;
  *out = NewDevmode(deviceName);
  DEVMODEW* d = out->Public();
  // The host's own defaults of the public part.
  d->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                DM_YRESOLUTION | DM_COLLATE | DM_SCALE;
  d->dmOrientation = 1;
  d->dmCopies = 1;
  d->dmScale = 100;
  d->dmDuplex = DMDUP_SIMPLEX;
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.hPrinter = printer;
  p.pPublicDMIn = d;
  p.pPublicDMOut = d;
  p.pOEMDMOut = out->OemPart();
  p.cbBufSize = out->OemSize();
  HRESULT hr = plugin->DevMode(OEMDM_DEFAULT, &p);
  plugin->Release();
  return hr;
}

HRESULT UiHost::Convert(DWORD mode, HANDLE printer, UiDevmode& in, UiDevmode* out) {
  if (!out || out->bytes.size() < sizeof(DEVMODEW) + kUiHostPrivateSize) return E_POINTER;
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  // The host's own merge of the public fields the input marks.
  DEVMODEW* o = out->Public();
  const DEVMODEW* i = in.Public();
  if (mode == OEMDM_MERGE) {
    if (i->dmFields & DM_ORIENTATION) o->dmOrientation = i->dmOrientation;
    if (i->dmFields & DM_COLOR) o->dmColor = i->dmColor;
    if (i->dmFields & DM_MEDIATYPE) o->dmMediaType = i->dmMediaType;
    if (i->dmFields & DM_PRINTQUALITY) o->dmPrintQuality = i->dmPrintQuality;
    if (i->dmFields & DM_YRESOLUTION) o->dmYResolution = i->dmYResolution;
  }
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.hPrinter = printer;
  p.pPublicDMIn = in.Public();
  p.pPublicDMOut = o;
  p.pOEMDMIn = in.OemSize() ? in.OemPart() : nullptr;
  p.pOEMDMOut = out->OemPart();
  p.cbBufSize = out->OemSize();
  HRESULT hr = plugin->DevMode(mode, &p);
  plugin->Release();
  return hr;
}

HRESULT UiHost::DeviceCapabilities(HANDLE printer, const std::u16string& deviceName, WORD capability, void* output,
                                   UiDevmode* dm, DWORD dwOld, DWORD* result) {
  IPrintOemUI2* plugin = CreatePlugin();
  if (!plugin) return E_FAIL;
  OEMUIOBJ uiObject{sizeof(OEMUIOBJ), nullptr};
  std::u16string name = deviceName;
  HRESULT hr = plugin->DeviceCapabilities(&uiObject, printer, reinterpret_cast<PWSTR>(name.data()), capability, output,
                                          dm ? dm->Public() : nullptr, dm ? dm->OemPart() : nullptr, dwOld, result);
  plugin->Release();
  return hr;
}

HRESULT UiHost::CommonUIProp(DWORD mode, HANDLE printer, UiDevmode* dm, HostItemSet& set) {
  EndSheet();
  sheetPlugin_ = CreatePlugin();
  if (!sheetPlugin_) return E_FAIL;
  OEMCUIPPARAM& p = set.param;
  p = OEMCUIPPARAM{};
  set.mode = mode;
  p.cbSize = sizeof(p);
  p.hPrinter = printer;
  p.hOEMHeap = GetProcessHeap();
  p.pPublicDM = dm ? dm->Public() : nullptr;
  p.pOEMDM = dm ? dm->OemPart() : nullptr;
  HRESULT hr = sheetPlugin_->CommonUIProp(mode, &p);
  if (FAILED(hr)) return hr;
  const DWORD count = p.cOEMOptItems;
  p.pDrvOptItems = set.hostItems.data();
  p.cDrvOptItems = static_cast<DWORD>(set.hostItems.size());
  if (count) {
    set.oemItems = static_cast<OPTITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(OPTITEM)));
    if (!set.oemItems) return E_OUTOFMEMORY;
  }
  p.pOEMOptItems = set.oemItems;
  p.cOEMOptItems = count;
  return sheetPlugin_->CommonUIProp(mode, &p);
}

LONG UiHost::ApplyNow(HostItemSet& set, ULONG_PTR userData) {
  if (!set.param.OEMCUIPCallback) return -1;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  cb.Reason = CPSUICB_REASON_APPLYNOW;
  cb.pOptItem = set.oemItems;
  cb.cOptItem = static_cast<WORD>(set.param.cOEMOptItems);
  cb.pCurItem = set.oemItems;
  cb.UserData = userData;
  return set.param.OEMCUIPCallback(&cb, &set.param);
}

void UiHost::EndSheet() {
  if (sheetPlugin_) sheetPlugin_->Release();
  sheetPlugin_ = nullptr;
}

// ---- Authentication fields ----

bool IsAuthenticationField(const std::string& name) {
  static const char* const kFields[] = {
      "szSecurePass",     "nSecurePassLen",    "szVQUserName",      "szVQUserKey",         "szVQSectionName",
      "szVQSectionKey",   "szExpenseCode",     "szExpenseCodePass", "nExpenseCodePassLen", "szPassCopyPass",
      "nPassCopyPassLen", "szUserName",        "szUserPass",        "nUserPassLen",        "szDepartmentName",
      "szDepartmentPass", "nDepartmentPassLen"};
  for (const char* f : kFields)
    if (name == f) return true;
  return false;
}

void ClearAuthenticationFields(OEMDEV* dev) {
  if (!dev) return;
  auto* bytes = reinterpret_cast<uint8_t*>(dev);
  for (const OemdevField& f : OemdevFields()) {
    if (f.kind == OemdevFieldKind::kReserved || !IsAuthenticationField(f.name ? f.name : "")) continue;
    for (int row = 0; row < f.count; ++row) memset(bytes + f.offset + row * f.stride, 0, f.size);
  }
  dev->dwChecksum = CalcOEMDEVChecksum(dev);
}

UiDevmode StoredDevmode(HANDLE printer, DWORD level, DWORD oemSize) {
  UiDevmode dm;
  // Asked once, in a buffer that holds a record of the only layout taken (the record's pointer, the DEVMODE and
  // its private parts, with room for alignment); a bigger record is asked again at its size.
  // (Not zeroed: the answer fills what is read of it.)
  DWORD size = sizeof(PRINTER_INFO_9W) + sizeof(DEVMODEW) + kUiHostPrivateSize + oemSize + 16;
  std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
  DWORD needed = 0;
  if (!GetPrinterW(printer, level, buffer.get(), size, &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) return dm;
    size = needed;
    buffer.reset(new BYTE[size]);
    if (!GetPrinterW(printer, level, buffer.get(), size, &needed)) return dm;
  }
  const DEVMODEW* stored = reinterpret_cast<const PRINTER_INFO_9W*>(buffer.get())->pDevMode;
  if (!stored || stored->dmSize != sizeof(DEVMODEW) || stored->dmDriverExtra != kUiHostPrivateSize + oemSize) return dm;
  const BYTE* begin = reinterpret_cast<const BYTE*>(stored);
  dm.bytes.assign(begin, begin + sizeof(DEVMODEW) + stored->dmDriverExtra);
  return dm;
}

}  // namespace tn47host
