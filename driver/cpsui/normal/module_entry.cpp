// The exports of TRAXQELC.DLL and its entry point.
#include <platform/win32.h>

#include "library_state.h"
#include "oem_ui_plugin.h"
#include "ui_option_items.h"
#include "uiplugin_module.h"

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) UiPluginProcessAttach(reinterpret_cast<HMODULE>(instance));
  if (reason == DLL_PROCESS_DETACH) {
    UiPluginProcessDetach();
    ReleaseCommonLibraryState();  // last: the common library's own tables
  }
  return TRUE;
}

DRIVER_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return UiPluginGetClassObject(rclsid, riid, ppv);
}

DRIVER_EXPORT HRESULT WINAPI DllCanUnloadNow() { return UiPluginCanUnloadNow(); }

DRIVER_EXPORT LONG APIENTRY OEMDocUICallBack(PCPSUICBPARAM cb, OEMCUIPPARAM* param) {
  return UiDocItemCallback(cb, param);
}

DRIVER_EXPORT LONG APIENTRY OEMPrinterUICallBack(PCPSUICBPARAM cb, OEMCUIPPARAM* param) {
  return UiPrinterItemCallback(cb, param);
}

// One entry point under two names that does nothing; nothing in the package calls it.
DRIVER_EXPORT BOOL WINAPI PrinterInitializedData() { return TRUE; }
DRIVER_EXPORT BOOL WINAPI ReadRegDModePS() { return TRUE; }

DRIVER_EXPORT int WINAPI SetChildInfo() { return 0; }
