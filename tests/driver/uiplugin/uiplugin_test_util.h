// Shared helpers of the UI plug-in tests: loading the built TRAXQELC.DLL and creating plug-in objects.
#pragma once

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

#include "test_support.h"

namespace uiptest {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The built plug-in, loaded once for the test program and kept loaded: the description tables its
// start-up builds stay reachable until the process ends.
class PluginDll {
 public:
  PluginDll() {
    static HMODULE loaded = [] {
      // The device-dependent library, which the plug-in loads and frees for each capability question, is
      // held too, so that its start-up tables also live until the process ends.
      std::u16string device = Wide((tn47test::DriverDir() / "TRAXQELD.DLL").string());
      LoadLibraryW(device.c_str());
      std::u16string path = Wide((tn47test::DriverDir() / "TRAXQELC.DLL").string());
      return LoadLibraryW(path.c_str());
    }();
    module_ = loaded;
  }
  PluginDll(const PluginDll&) = delete;
  PluginDll& operator=(const PluginDll&) = delete;
  HMODULE module() const { return module_; }
  template <typename Fn>
  Fn Proc(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
    auto fn = Proc<HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject");
    return fn ? fn(clsid, iid, out) : E_FAIL;
  }
  HRESULT CanUnloadNow() const {
    auto fn = Proc<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    return fn ? fn() : E_FAIL;
  }
  // A fresh plug-in object through the class factory (null on failure).
  IPrintOemUI2* Create() const {
    IClassFactory* factory = nullptr;
    if (FAILED(GetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    IPrintOemUI2* plugin = nullptr;
    factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&plugin));
    factory->Release();
    return plugin;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace uiptest
