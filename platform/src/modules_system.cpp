// System modules the layer provides: names the driver loads by name (uxtheme.dll, shlwapi.dll, the HTML Help
// library, Kernel32.dll, netapi32.dll, spoolss.dll), each with the list of exports it offers. An export is the
// layer's own function of that name, taken by address at build time; a listed name the layer does not
// implement has no address and is not exported.
#include "modules_system.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "paths_internal.h"
#include "platform/win32.h"

namespace platform::modules {

namespace {
// Layer functions with no better home: the theme library's dialog texture (themes are not drawn here).
HRESULT WINAPI BuiltinEnableThemeDialogTexture(HWND, DWORD) { return S_OK; }
}  // namespace

struct SystemExport {
  const char* name;
  void* fn;  // null: listed but not implemented by the layer
};

struct SystemModule {
  const char16_t* name;
  bool always_loaded;
  const SystemExport* exports;  // ends with a null name
  std::atomic<int> refs{0};
};

namespace {

template <class F>
void* Fn(F* f) {
  return reinterpret_cast<void*>(f);
}

const SystemExport kKernel32[] = {
    {"GetLocalTime", Fn(&GetLocalTime)},
    {"GetSystemTime", Fn(&GetSystemTime)},
    {"GetTickCount", Fn(&GetTickCount)},
    {"GetVersionExW", Fn(&GetVersionExW)},
    {"Sleep", Fn(&Sleep)},
    {"LoadLibraryW", Fn(&LoadLibraryW)},
    {"FreeLibrary", Fn(&FreeLibrary)},
    {"GetProcAddress", Fn(&GetProcAddress)},
    {"GetModuleHandleW", Fn(&GetModuleHandleW)},
    {"GetModuleFileNameW", Fn(&GetModuleFileNameW)},
    {"CreateActCtxW", Fn(&CreateActCtxW)},
    {"ActivateActCtx", Fn(&ActivateActCtx)},
    {"DeactivateActCtx", Fn(&DeactivateActCtx)},
    {"ReleaseActCtx", Fn(&ReleaseActCtx)},
    {"MultiByteToWideChar", Fn(&MultiByteToWideChar)},
    {"WideCharToMultiByte", Fn(&WideCharToMultiByte)},
    {nullptr, nullptr},
};
const SystemExport kUxTheme[] = {
    {"EnableThemeDialogTexture", Fn(&BuiltinEnableThemeDialogTexture)},
    {"IsThemeActive", nullptr},
    {"IsAppThemed", nullptr},
    {nullptr, nullptr},
};
const SystemExport kShlwapi[] = {
    {"ColorRGBToHLS", Fn(&ColorRGBToHLS)},
    {"ColorHLSToRGB", Fn(&ColorHLSToRGB)},
    {"PathFileExistsW", Fn(&PathFileExistsW)},
    {"PathRemoveFileSpecW", Fn(&PathRemoveFileSpecW)},
    {"PathAppendW", Fn(&PathAppendW)},
    {"PathFindFileNameW", Fn(&PathFindFileNameW)},
    {nullptr, nullptr},
};
const SystemExport kHhctrl[] = {
    {"HtmlHelpW", Fn(&HtmlHelpW)},
    {"HtmlHelpA", nullptr},
    {nullptr, nullptr},
};
const SystemExport kNetapi32[] = {
    {"Netbios", Fn(&Netbios)},
    {nullptr, nullptr},
};
const SystemExport kSpoolss[] = {
    {"RevertToPrinterSelf", Fn(&RevertToPrinterSelf)},
    {"ImpersonatePrinterClient", Fn(&ImpersonatePrinterClient)},
    {nullptr, nullptr},
};

SystemModule g_modules[] = {
    {u"kernel32.dll", true, kKernel32}, {u"uxtheme.dll", false, kUxTheme},   {u"shlwapi.dll", false, kShlwapi},
    {u"hhctrl.ocx", false, kHhctrl},    {u"netapi32.dll", false, kNetapi32}, {u"spoolss.dll", false, kSpoolss},
};

}  // namespace

SystemModule* FindSystemModule(std::u16string_view file_name) {
  for (auto& m : g_modules)
    if (fsmap::NameEqualsNoCase(file_name, m.name)) return &m;
  return nullptr;
}

SystemModule* SystemModuleFromHandle(HMODULE h) {
  for (auto& m : g_modules)
    if (reinterpret_cast<HMODULE>(&m) == h) return &m;
  return nullptr;
}

HMODULE SystemModuleHandle(SystemModule* m) { return reinterpret_cast<HMODULE>(m); }
std::u16string_view SystemModuleName(const SystemModule* m) { return m->name; }
void AddSystemModuleRef(SystemModule* m) { ++m->refs; }
bool ReleaseSystemModuleRef(SystemModule* m) {
  int cur = m->refs.load();
  while (cur > 0)
    if (m->refs.compare_exchange_weak(cur, cur - 1)) return true;
  return m->always_loaded;
}
bool SystemModuleLoaded(const SystemModule* m) { return m->always_loaded || m->refs.load() > 0; }
int SystemModuleRefs(const SystemModule* m) { return m->refs.load(); }

void* SystemModuleExport(const SystemModule* m, const char* name) {
  for (const SystemExport* e = m->exports; e->name; ++e)
    if (std::strcmp(e->name, name) == 0) return e->fn;
  return nullptr;
}

}  // namespace platform::modules
