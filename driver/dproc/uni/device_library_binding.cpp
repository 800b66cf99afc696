// Binding of the device-dependent library: one look-up per export, once per process.
#include "device_library_binding.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "shared_utils.h"

namespace {

DeviceLibraryBinding g_binding{};
bool g_bindTried = false;
// The addresses are looked up at the first reader of any of them, not when the library is bound: a print uses
// the module alone. Readers on several threads look them up once.
std::atomic<bool> g_slotsWaiting{false};
std::mutex g_slotsLock;

// The address slots in look-up order, as offsets into the binding record (every slot is a function
// pointer of the same size, right after the module handle).
constexpr size_t kFirstSlot = offsetof(DeviceLibraryBinding, DrawPrinterView);
static_assert(sizeof(DeviceLibraryBinding) == kFirstSlot + kDeviceLibraryExports * sizeof(FARPROC));
static_assert(offsetof(DeviceLibraryBinding, DDProc_Chk_AvailableStaple) ==
              kFirstSlot + (kDeviceLibraryExports - 1) * sizeof(FARPROC));

void StoreSlot(int i, FARPROC address) {
  auto* bytes = reinterpret_cast<unsigned char*>(&g_binding);
  std::memcpy(bytes + kFirstSlot + i * sizeof(FARPROC), &address, sizeof(FARPROC));
}

FARPROC LoadSlot(int i) {
  FARPROC address;
  std::memcpy(&address, reinterpret_cast<const unsigned char*>(&g_binding) + kFirstSlot + i * sizeof(FARPROC),
              sizeof(FARPROC));
  return address;
}

// Replaces the 12 characters of "TRAXQELU.DLL" at the end of the library's path.
constexpr WCHAR kDeviceLibraryFile[] = WSTR("TRAXQELD.DLL");

}  // namespace

const char* const kDeviceLibraryExportNames[kDeviceLibraryExports] = {
    "DrawPrinterView",
    "MIB_IsAccessOK",
    "MIB_IsModelOK",
    "MIB_OptionRequest",
    "MIB_MrkSupRequest",
    "MIB_OverlayRequest",
    "MIB_FreeOverlayInfo",
    "MIB_ProfileRequest",
    "MIB_FreeProfileInfo",
    "GET_MrkSupItemList",
    "DrawLogoImage",
    "DrawLogoVersionTab",
    "DDProc_DeviceCapabilities",
    "DDProc_DlgProc",
    "DDProc_FeatureNameItemTable",
    "DDProc_FeatureNameValuePtr",
    "DDProc_GetPrinterIPAddress",
    "DDProc_IsEnableBdcLib",
    "DDProc_GetPrinterInfo_MIB",
    "DDProc_GetPrinterInfo_MIB2",
    "DDProc_GetPrinterStatus_USB",
    "DDProc_DeletePrinterStatus_USB",
    "DDProc_IsSupportModel_USB",
    "DDProc_OptionRequest_USB",
    "DDProc_InputTrayStatus_USB",
    "DDProc_Chk_ChangeMessage_Staple",
    "DDProc_Chk_ChangeMessage_Punch",
    "DDProc_Chk_AvailablePunch",
    "DDProc_Chk_AvailableStaple",
};

namespace {

void LookUpWaitingSlots() {
  std::lock_guard<std::mutex> lock(g_slotsLock);
  if (!g_slotsWaiting.load(std::memory_order_relaxed)) return;
  for (int i = 0; i < kDeviceLibraryExports; ++i)
    StoreSlot(i, GetProcAddress(g_binding.hModule, kDeviceLibraryExportNames[i]));
  g_slotsWaiting.store(false, std::memory_order_release);
}

}  // namespace

const DeviceLibraryBinding& DeviceLibrary() {
  if (g_slotsWaiting.load(std::memory_order_acquire)) LookUpWaitingSlots();
  return g_binding;
}

HMODULE BoundDeviceLibraryModule() { return g_binding.hModule; }

FARPROC GetDeviceLibraryExport(int i) {
  if (i < 0 || i >= kDeviceLibraryExports) return nullptr;
  DeviceLibrary();
  return LoadSlot(i);
}

// Loads the TRAXQELD beside the user-interface library and keeps its exports.
void BindDeviceDependentLibrary(HMODULE uiModule) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(uiModule, path, MAX_PATH);
  // A path cut by the buffer names nothing.
  if (length == 0 || length >= MAX_PATH) {
    g_bindTried = true;
    return;
  }
  BindDeviceDependentLibraryFile(path);
}

void BindDeviceDependentLibraryFile(LPCWSTR uiLibraryFile) {
  if (g_bindTried) return;
  g_bindTried = true;

  // The sibling named by replacing the library's own 12-character file name.
  WCHAR path[MAX_PATH];
  if (!ReplacePathTail(uiLibraryFile, kDeviceLibraryFile, path)) return;

  // The module's activation context would be active here on the platform; this layer has one version
  // of every system library, so a plain load is the same.
  HMODULE module = LoadLibraryW(path);
  if (!module) return;
  g_binding.hModule = module;
  g_slotsWaiting.store(true, std::memory_order_release);
}

void UnbindDeviceDependentLibrary() {
  {
    std::lock_guard<std::mutex> lock(g_slotsLock);
    g_slotsWaiting.store(false, std::memory_order_relaxed);
  }
  if (g_binding.hModule) FreeLibrary(g_binding.hModule);
  g_binding = DeviceLibraryBinding{};
  g_bindTried = false;
}
