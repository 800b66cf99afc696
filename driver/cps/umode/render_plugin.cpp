// The class factory, the IPrintOemPS2 object, the library's exports and its load and unload.
#include "render_plugin.h"

#include <cstring>
#include <new>

#include "command_tables.h"
#include "library_state.h"
#include "oem_pdev.h"
#include "render_devmode.h"
#include "render_state.h"
#include "spool_output.h"

// ---- OemRenderPlugin ----

OemRenderPlugin::OemRenderPlugin() { InterlockedIncrement(RenderLiveObjectCount()); }

OemRenderPlugin::~OemRenderPlugin() {
  if (m_driver) m_driver->Release();
  m_driver = nullptr;
  InterlockedDecrement(RenderLiveObjectCount());
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemPS2)) {
    *ppv = static_cast<IPrintOemPS2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OemRenderPlugin::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

ULONG STDMETHODCALLTYPE OemRenderPlugin::Release() {
  LONG n = InterlockedDecrement(&m_refs);
  if (n == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(n);
}

// Mode 1 answers the signature "SPLX", mode 3 the version 1; mode 4 (publisher information) is not offered.
HRESULT STDMETHODCALLTYPE OemRenderPlugin::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  switch (dwMode) {
    case OEMGI_GETSIGNATURE:
    case OEMGI_GETVERSION: {
      *pcbNeeded = sizeof(DWORD);
      if (!pBuffer || cbSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
      }
      if (dwMode == OEMGI_GETSIGNATURE)
        std::memcpy(pBuffer, "SPLX", 4);
      else
        *static_cast<DWORD*>(pBuffer) = 1;
      return S_OK;
    }
    case OEMGI_GETPUBLISHERINFO:
      *pcbNeeded = 8;
      return E_FAIL;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
  }
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::DevMode(DWORD dwMode, OEMDMPARAM* pOemDMParam) {
  return HandleRenderDevMode(dwMode, pOemDMParam);
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::EnableDriver(DWORD, DWORD, DRVENABLEDATA* pded) {
  if (!pded) return E_POINTER;
  pded->iDriverVersion = 0x00010000;
  pded->c = kHookCount;
  pded->pdrvfn = const_cast<DRVFN*>(RenderHookTable());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::DisableDriver() {
  if (m_driver) m_driver->Release();
  m_driver = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::EnablePDEV(PDEVOBJ pdevobj, LPWSTR, ULONG, HSURF*, ULONG, GDIINFO* pGdiInfo,
                                                      ULONG, DEVINFO* pDevInfo, DRVENABLEDATA* pded, void** pDevOem) {
  auto* pdev = new (std::nothrow) OemPdev;
  if (!pdev) {
    if (pDevOem) *pDevOem = nullptr;
    return E_FAIL;
  }
  EnableOemPdev(pdevobj, pGdiInfo, pDevInfo, pded, pdev);
  if (!pDevOem) {
    DisableOemPdev(pdevobj, pdev);
    return E_POINTER;
  }
  *pDevOem = pdev;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::DisablePDEV(PDEVOBJ pdevobj) {
  if (pdevobj) {
    DisableOemPdev(pdevobj, DevObjPdev(pdevobj));
    pdevobj->pdevOEM = nullptr;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) {
  ResetOemPdev(pdevobjOld, pdevobjNew);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::PublishDriverInterface(IUnknown* pIUnknown) {
  if (m_driver) return S_OK;
  if (!pIUnknown) return E_FAIL;
  void* driver = nullptr;
  if (FAILED(pIUnknown->QueryInterface(IID_IPrintOemDriverPS, &driver)) || !driver) return E_FAIL;
  m_driver = static_cast<IPrintOemDriverPS*>(driver);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::Command(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pData, DWORD cbSize,
                                                   DWORD* pdwResult) {
  BOOL ok = HandlePsInjection(pdevobj, dwIndex, pData, cbSize, m_driver);
  if (pdwResult) *pdwResult = ok ? 0 : 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer,
                                                        DWORD* pcbWritten) {
  return WriteToSpooler(pdevobj, pBuf, cbBuffer, pcbWritten);
}

HRESULT STDMETHODCALLTYPE OemRenderPlugin::GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL*) { return E_NOTIMPL; }

// ---- OemRenderClassFactory ----

HRESULT STDMETHODCALLTYPE OemRenderClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OemRenderClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

ULONG STDMETHODCALLTYPE OemRenderClassFactory::Release() {
  LONG n = InterlockedDecrement(&m_refs);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE OemRenderClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Every path of a device context reads the device description the attach built (the built-in one stands in
  // for a missing file): an attach that could not build it (memory ran out) leaves no plug-in to create.
  if (!RenderDeviceDescription()) return E_OUTOFMEMORY;
  auto* plugin = new (std::nothrow) OemRenderPlugin;
  if (!plugin) return E_OUTOFMEMORY;
  HRESULT hr = plugin->QueryInterface(riid, ppv);
  plugin->Release();  // an unknown riid leaves no object behind
  return hr;
}

HRESULT STDMETHODCALLTYPE OemRenderClassFactory::LockServer(BOOL lock) {
  if (lock)
    InterlockedIncrement(RenderFactoryLockCount());
  else
    InterlockedDecrement(RenderFactoryLockCount());
  return S_OK;
}

// ---- Exports ----

DRIVER_EXPORT HRESULT WINAPI DllGetClassObject(const CLSID& rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) OemRenderClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

DRIVER_EXPORT HRESULT WINAPI DllCanUnloadNow() {
  if (InterlockedCompareExchange(RenderLiveObjectCount(), 0, 0) != 0 ||
      InterlockedCompareExchange(RenderFactoryLockCount(), 0, 0) != 0)
    return S_FALSE;
  return S_OK;
}

DRIVER_EXPORT int WINAPI SetChildInfo() { return 0; }

// Attach builds the library-wide tables (every step runs, and attach always succeeds); detach frees them.
DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetRenderModule(reinterpret_cast<HMODULE>(instance));
    // The command file is held open across the description load: the UI library that load brings in reads the
    // file's version, and both it and the tables' load below then take this opening's view of the file.
    VdfFile* commands = HoldCommandVdf();
    LoadRenderPluginVdf();
    LoadCommandVdf();
    CloseVdfFile(commands);
  } else if (reason == DLL_PROCESS_DETACH) {
    UnloadRenderPlugin();
    ReleaseCommonLibraryState();  // last: the common library's own tables
  }
  return TRUE;
}
