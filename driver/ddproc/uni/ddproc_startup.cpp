// Process attach and detach of the device-dependent library.
#include "ddproc_startup.h"

#include "colour_tables.h"
#include "desc_lists.h"
#include "library_kind.h"
#include "mib_queries.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "snmp_api.h"

#include <cstring>

namespace {

HINSTANCE g_module = nullptr;
HMODULE g_dialogs = nullptr;
DeviceDescription* g_desc = nullptr;
MediaTypeLists* g_media = nullptr;
DevOption g_mediaDefaults{};
char g_community[32] = "tarvek";

// The module's folder with a file name in place of its own: false when it does not fit.
bool SiblingPath(HINSTANCE module, const WCHAR* name, WCHAR out[MAX_PATH]) {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  if (!PathRemoveFileSpecW(path) || !PathAppendW(path, name)) return false;
  std::memcpy(out, path, sizeof(path));
  return true;
}

}  // namespace

void ReadSnmpCommunity(VdfFile* file, char out[32]) {
  std::memset(out, 0, 32);
  std::memcpy(out, kDefaultSnmpCommunity, sizeof(kDefaultSnmpCommunity));
  if (!file) return;
  ForEachVdfSettingEntry(file, kDeviceQuerySection, [&](const char* name, const char* value) {
    if (VdfNameEquals(name, kSnmpCommunityKey) && value && *value) {
      std::memset(out, 0, 32);
      std::strncpy(out, value, 31);
    }
  });
}

DWORD ReadSnmpQueryTimeLimitMs(VdfFile* file) {
  DWORD ms = kMibDefaultQueryTimeLimitMs;
  if (!file) return ms;
  ForEachVdfSettingEntry(file, kDeviceQuerySection, [&](const char* name, const char* value) {
    if (!VdfNameEquals(name, kSnmpQueryTimeLimitKey) || !value) return;
    DWORD seconds = 0;
    const char* p = value;
    for (; *p >= '0' && *p <= '9' && seconds <= 3600; ++p) seconds = seconds * 10 + static_cast<DWORD>(*p - '0');
    if (p != value && *p == '\0' && seconds >= 1 && seconds <= 3600) ms = seconds * 1000;
  });
  return ms;
}

void LoadDeviceDialogVdf(HINSTANCE instance) {
  WCHAR path[MAX_PATH];
  VdfFile* file = SiblingPath(instance, WSTR("TRAXQELD.VDF"), path) ? OpenVdfFile(path) : nullptr;
  // Without the file the description comes from the built-in defaults, so no caller meets a null one; the
  // common library's lists (media types among them) read it through the library's description.
  g_desc = AcquireDeviceDescription(file);
  SetLibraryDeviceDescription(g_desc);
  if (!file) return;
  if (g_desc) {
    char paper[32] = {};
    GetDefaultPaperKeyword(g_desc, file, paper, sizeof(paper));
    BuildDefaultOEMDEV(file, g_desc, paper[0] ? paper : nullptr);
    g_mediaDefaults = GetDevOptionTemplate();
    LoadMediaDefaults(file, paper[0] ? paper : nullptr, &g_mediaDefaults);
    ReadSnmpCommunity(file, g_community);
    SetMibQueryTimeLimitMs(ReadSnmpQueryTimeLimitMs(file));
    LoadDialogStringTables(file);
    LoadColourTables(file);
    LoadMediaListStrings(file);
    g_media = BuildMediaTypeLists(file);
    for (int object : {1, 2, 4}) LoadDestinationProfileNames(file, object);
  }
  CloseVdfFile(file);
}

BOOL AttachDeviceLibrary(HINSTANCE instance) {
  SetCommonLibraryKind(LibraryKind::DeviceDependent);
  g_module = instance;
  BindSnmpApi();
  WCHAR path[MAX_PATH];
  if (SiblingPath(instance, WSTR("TRAXQELS.DLL"), path)) g_dialogs = LoadLibraryW(path);
  LoadDeviceDialogVdf(instance);
  return TRUE;
}

void DetachDeviceLibrary() {
  UnbindSnmpApi();
  if (g_dialogs) FreeLibrary(g_dialogs);
  g_dialogs = nullptr;
  SetLibraryDeviceDescription(nullptr);
  FreeDeviceDescription(g_desc);
  g_desc = nullptr;
  FreeMediaTypeLists(g_media);
  g_media = nullptr;
}

HINSTANCE DeviceLibraryModule() { return g_module; }
HMODULE DeviceDialogModule() { return g_dialogs; }
const DeviceDescription* DeviceLibraryDescription() { return g_desc; }
const MediaTypeLists* DeviceLibraryMediaLists() { return g_media; }
const DevOption& DeviceLibraryMediaDefaults() { return g_mediaDefaults; }
const char* DeviceLibraryCommunity() { return g_community; }

BOOL GetUiLibraryPath(WCHAR out[MAX_PATH]) {
  if (!out) return FALSE;
  return SiblingPath(g_module, WSTR("TRAXQELU.DLL"), out) ? TRUE : FALSE;
}
