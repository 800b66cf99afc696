// The plug-in object, its reference counting and its operation table, and the class factory.
#include "oem_ui_plugin.h"

#include <cstring>
#include <new>

#include "devmode_conversion.h"
#include "document_events.h"
#include "printer_events.h"
#include "property_sheets.h"
#include "ui_capabilities.h"
#include "ui_option_items.h"
#include "uiplugin_module.h"

// Serves the host driver's COM requests on the plug-in. The class factory pairs each new plug-in
// object with a reserved document context and hands it out through QueryInterface; from then on
// the object's reference count decides when the context and the published driver interface are
// given back. Nearly all the work is forwarded to free functions, and the property sheet calls go
// through Doc(), which sets the context up on first use. The module's counters of live objects and
// server locks, changed here, decide whether the DLL may be unloaded.
HRESULT OemUiPlugin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUI) || IsEqualIID(riid, IID_IPrintOemUI2)) {
    *ppv = static_cast<IPrintOemUI2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG OemUiPlugin::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG OemUiPlugin::Release() {
  LONG n = InterlockedDecrement(&refs_);
  // The decision uses the value InterlockedDecrement returned, not a second read of refs_: two
  // threads releasing at once get different results, so just one of them sees 0.
  if (n == 0) {
    if (driverUI_) driverUI_->Release();
    driverUI_ = nullptr;
    // Balances the increment in CreateInstance; without it UiPluginCanUnloadNow would keep
    // answering S_FALSE.
    InterlockedDecrement(&UiModule().liveObjects);
    // The private destructor frees the document context, so a reference from DocContext() ends
    // with the last Release.
    delete this;
  }
  return static_cast<ULONG>(n);
}

HRESULT OemUiPlugin::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION && dwMode != OEMGI_GETPUBLISHERINFO) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *pcbNeeded = sizeof(DWORD);
  // The size is already stored at this point, so a caller can ask with a null buffer first: it
  // gets E_FAIL, ERROR_INSUFFICIENT_BUFFER and 4 in *pcbNeeded, then calls again with 4 bytes.
  if (!pBuffer || cbSize < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  if (dwMode == OEMGI_GETSIGNATURE) {
    memcpy(pBuffer, kOemdevSignature, sizeof(DWORD));
    return S_OK;
  }
  if (dwMode == OEMGI_GETVERSION) {
    const DWORD version = 1;
    memcpy(pBuffer, &version, sizeof(version));
    return S_OK;
  }
  *pcbNeeded = 0;
  // OEMGI_GETPUBLISHERINFO is the one mode that gets this far; the needed size goes back to 0
  // because there is nothing to fetch.
  SetLastError(ERROR_NOT_SUPPORTED);
  return E_FAIL;
}

HRESULT OemUiPlugin::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) { return HandleUiDevMode(dwMode, pOemDMParam); }

HRESULT OemUiPlugin::PublishDriverInterface(IUnknown* pIUnknown) {
  // The first published interface stays for the object's life; later calls succeed without looking
  // at their argument.
  if (driverUI_) return S_OK;
  if (!pIUnknown) return E_FAIL;
  void* p = nullptr;
  if (FAILED(pIUnknown->QueryInterface(IID_IPrintOemDriverUI, &p)) || !p) {
    driverUI_ = nullptr;
    return E_FAIL;
  }
  // QueryInterface has added a reference for this pointer, which the final Release gives back.
  driverUI_ = static_cast<IPrintOemDriverUI*>(p);
  return S_OK;
}

HRESULT OemUiPlugin::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) {
  // driverUI_ is null here until PublishDriverInterface has succeeded.
  return PluginCommonUIProp(Doc(), driverUI_, dwMode, pOemCUIPParam);
}

HRESULT OemUiPlugin::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return ::DocumentPropertySheets(Doc(), pPSUIInfo, lParam);
}
HRESULT OemUiPlugin::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  // printerSheet_ is a member, so its state lasts from one call to the next on the same object.
  return ::DevicePropertySheets(Doc(), &printerSheet_, pPSUIInfo, lParam);
}
HRESULT OemUiPlugin::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID) { return E_NOTIMPL; }

HRESULT OemUiPlugin::DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability,
                                        PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld,
                                        DWORD* dwResult) {
  return UiDeviceCapabilities(poemuiobj, hPrinter, pDeviceName, wCapability, pOutput, pPublicDM, pOEMDM, dwOld,
                              dwResult);
}

HRESULT OemUiPlugin::UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) {
  // The leading :: matters here and in the next three methods: the member has the same name and
  // parameters, so without it the method would call itself without end.
  return ::UpgradePrinter(dwLevel, pDriverUpgradeInfo);
}
HRESULT OemUiPlugin::PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) {
  return ::PrinterEvent(pPrinterName, iDriverEvent, dwFlags, lParam);
}
HRESULT OemUiPlugin::DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) {
  return ::DriverEvent(dwDriverEvent, dwLevel, pDriverInfo, lParam);
}
HRESULT OemUiPlugin::QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                       ULONG ulQueryMode, void* pvProfileData, ULONG* pcbProfileData,
                                       FLONG* pflProfileData) {
  return ::QueryColorProfile(hPrinter, poemuiobj, pPublicDM, pOEMDM, ulQueryMode, pvProfileData, pcbProfileData,
                             pflProfileData);
}
HRESULT OemUiPlugin::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) { return E_NOTIMPL; }
HRESULT OemUiPlugin::UpdateExternalFonts(HANDLE, HANDLE, PWSTR) { return E_NOTIMPL; }
HRESULT OemUiPlugin::QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) { return E_NOTIMPL; }
HRESULT OemUiPlugin::HideStandardUI(DWORD) { return E_NOTIMPL; }
HRESULT OemUiPlugin::DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                                   PINT piResult) {
  // Does not touch Doc(), so the events of a print leave the large context unset.
  return HandleDocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult);
}

// ---- Class factory ----

HRESULT OemUiClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG OemUiClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG OemUiClassFactory::Release() {
  LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT OemUiClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // Cleared before the checks, so a refused aggregation also leaves the caller a null pointer.
  if (ppv) *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!ppv) return E_POINTER;
  DocSheetContext* doc = ReserveDocSheetContext();
  if (!doc) return E_OUTOFMEMORY;
  auto* plugin = new (std::nothrow) OemUiPlugin(doc);
  if (!plugin) {
    // Until the plug-in object exists nothing else owns the reserved block; afterwards its
    // destructor frees it.
    FreeDocSheetContext(doc);
    return E_OUTOFMEMORY;
  }
  // Has to come before the Release below, which may destroy the object and take the count down
  // again.
  InterlockedIncrement(&UiModule().liveObjects);
  // The object starts with one reference; success makes it 2 and the Release leaves the caller's
  // 1, while a refusal leaves 1 and the Release takes it to 0.
  HRESULT hr = plugin->QueryInterface(riid, ppv);
  plugin->Release();  // a refused interface destroys the object here
  return hr;
}

HRESULT OemUiClassFactory::LockServer(BOOL lock) {
  if (lock)
    InterlockedIncrement(&UiModule().serverLocks);
  else
    InterlockedDecrement(&UiModule().serverLocks);
  return S_OK;
}

HRESULT UiPluginGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(rclsid, CLSID_OEMUI)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) OemUiClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  // Drops the construction's reference as CreateInstance does, so the caller's is the one that
  // remains.
  factory->Release();
  return hr;
}

HRESULT UiPluginCanUnloadNow() {
  const UiPluginModule& m = UiModule();
  // One living plug-in object or one outstanding LockServer(TRUE) is enough for S_FALSE.
  return (m.liveObjects == 0 && m.serverLocks == 0) ? S_OK : S_FALSE;
}
