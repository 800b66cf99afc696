// Entry point of TRAXQELD.DLL: process attach builds the library's process-wide state, detach frees it.
#include "ddproc_startup.h"
#include "library_state.h"

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return AttachDeviceLibrary(instance);
    case DLL_PROCESS_DETACH:
      DetachDeviceLibrary();
      ReleaseCommonLibraryState();  // last: the common library's own tables
      return TRUE;
    default:
      return TRUE;
  }
}
