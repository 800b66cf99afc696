// The host's write service as the rendering plug-in's tests see it: every DrvWriteSpoolBuf call is one
// recorded string.
#pragma once

#include <platform/win32.h>

#include <string>
#include <vector>

namespace drivertest {

class RecordingDriver final : public IPrintOemDriverPS {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID buffer, DWORD size, DWORD* written) override {
    writes.emplace_back(static_cast<const char*>(buffer), size);
    if (written) *written = size;
    return S_OK;
  }
  std::string All() const {
    std::string s;
    for (const auto& w : writes) s += w;
    return s;
  }
  void Clear() { writes.clear(); }
  std::vector<std::string> writes;
};

}  // namespace drivertest
