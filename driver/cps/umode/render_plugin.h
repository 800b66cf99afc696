// The rendering plug-in's COM objects: the class factory and the IPrintOemPS2 object.
#pragma once

#include <platform/win32.h>

// One IPrintOemPS2 object per host request; holds the host's IPrintOemDriverPS once published.
class OemRenderPlugin final : public IPrintOemPS2 {
 public:
  OemRenderPlugin();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, OEMDMPARAM* pOemDMParam) override;
  HRESULT STDMETHODCALLTYPE EnableDriver(DWORD dwDriverVersion, DWORD cbSize, DRVENABLEDATA* pded) override;
  HRESULT STDMETHODCALLTYPE DisableDriver() override;
  HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, LPWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                                       ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                                       DRVENABLEDATA* pded, void** pDevOem) override;
  HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override;
  HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) override;
  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override;
  HRESULT STDMETHODCALLTYPE Command(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pData, DWORD cbSize,
                                    DWORD* pdwResult) override;
  HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, DWORD* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf, DWORD cbBuffer,
                                              BOOL* pbAdjustmentDone) override;

  IPrintOemDriverPS* DriverInterface() const { return m_driver; }

 private:
  ~OemRenderPlugin();
  LONG m_refs = 1;
  IPrintOemDriverPS* m_driver = nullptr;
};

class OemRenderClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~OemRenderClassFactory() = default;
  LONG m_refs = 1;
};

// The drawing-hook table handed to the host by EnableDriver (27 entries).
const DRVFN* RenderHookTable();

// The injection handler: writes what the plug-in adds at an injection point of the host's stream.
// Reports success for every index, served or not.
BOOL HandlePsInjection(DEVOBJ* devobj, DWORD index, PVOID data, DWORD size, IPrintOemDriverPS* driver);

// The library's exports besides the hooks.
DRIVER_EXPORT HRESULT WINAPI DllGetClassObject(const CLSID& rclsid, REFIID riid, void** ppv);
DRIVER_EXPORT HRESULT WINAPI DllCanUnloadNow();
DRIVER_EXPORT int WINAPI SetChildInfo();
DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
