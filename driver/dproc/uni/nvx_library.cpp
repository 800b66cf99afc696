// Loading and freeing the device web-API library under its lock.
#include "nvx_library.h"

#include <cstring>

#include "shared_utils.h"

// Loads an outside library from the folder of a given file name and keeps its handle and
// entry-point addresses in process-wide state behind one critical section. LoadNvxLibrary
// publishes handle and addresses together once the names below have resolved, so NvxEntryPoint can
// take a non-null handle as proof of a full table. The order of the names is the index callers
// pass. FreeNvxLibraryAndLock clears the state and deletes the lock, after which
// InitDeviceAccessLock can start again.
const char* const kNvxEntryPointNames[kNvxEntryPoints] = {
    "NVXConfigurationCheck",
    "NVXAccessInit",
    "NVXAccessEnd",
    "NVXAccessWarmUp",
    "NVXGetErrorDetail",
    "NVXGetAuthCapability",
    "NVXLogin",
    "NVXLogout",
    "NVXGetPrinterEncryptionSetting",
    "NVXGetDevicePermanentSetting",
    "NVXGetFileInfo",
    "NVXGetMiddleServerSetting",
    "NVXGetPrinterEncryptionSettingForDriver",
    "NVXGetDevicePermanentSettingForDriver",
    "NVXGetFileInfoForDriver",
    "NVXGetDeviceInfo",
    "NVXGetDeviceInfoDetail",
    "NVXGetAbbrConfiguration",
    "NVXGetAbbr",
};

namespace {

CRITICAL_SECTION g_lock;
bool g_lockReady = false;
HMODULE g_library = nullptr;
FARPROC g_entries[kNvxEntryPoints] = {};

constexpr WCHAR kNvxFile[] = WSTR("TRAXQELO.DLL");

}  // namespace

// Null before the lock is set up and after it is deleted, so test the result before entering it.
CRITICAL_SECTION* DeviceAccessLock() { return g_lockReady ? &g_lock : nullptr; }

void InitDeviceAccessLock() {
  if (g_lockReady) return;
  InitializeCriticalSection(&g_lock);
  g_lockReady = true;
}

HMODULE LoadNvxLibrary(LPCWSTR libraryFile) {
  if (!g_lockReady) InitDeviceAccessLock();
  EnterCriticalSection(&g_lock);
  if (!g_library && libraryFile) {
    WCHAR path[MAX_PATH];
    if (ReplacePathTail(libraryFile, kNvxFile, path)) {
      HMODULE module = LoadLibraryW(path);
      if (module) {
        // Addresses are gathered locally first, so a library lacking a name leaves g_entries
        // untouched.
        FARPROC found[kNvxEntryPoints] = {};
        bool all = true;
        for (int i = 0; i < kNvxEntryPoints && all; ++i)
          all = (found[i] = GetProcAddress(module, kNvxEntryPointNames[i]));
        if (all) {
          g_library = module;
          std::memcpy(g_entries, found, sizeof(found));
        } else {
          FreeLibrary(module);
        }
      }
    }
  }
  HMODULE result = g_library;
  LeaveCriticalSection(&g_lock);
  return result;
}

HMODULE NvxLibrary() { return g_library; }

FARPROC NvxEntryPoint(int index) {
  return g_library && index >= 0 && index < kNvxEntryPoints ? g_entries[index] : nullptr;
}

void FreeNvxLibraryAndLock() {
  if (!g_lockReady) return;
  EnterCriticalSection(&g_lock);
  if (g_library) FreeLibrary(g_library);
  g_library = nullptr;
  std::memset(g_entries, 0, sizeof(g_entries));
  LeaveCriticalSection(&g_lock);
  DeleteCriticalSection(&g_lock);
  g_lockReady = false;
}
