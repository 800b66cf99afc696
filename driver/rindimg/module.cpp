// Entry point of TRAXQELR.DLL, a resource-only library: bitmaps, icons, cursors, the wait clip and the
// string tables. Its code only remembers its own module handle.
#include <platform/win32.h>

namespace {
HINSTANCE g_instance = nullptr;  // this library, kept from process attach
}

// Keeps the module handle at process attach; TRUE for every reason.
DRIVER_EXPORT BOOL WINAPI DllInitialize(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

// The platform's entry point, forwarded to the library's own.
DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllInitialize(instance, reason, reserved);
}
