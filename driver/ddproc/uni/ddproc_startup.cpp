// Process attach and detach of the device-dependent library.
#include "ddproc_startup.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "colour_tables.h"
#include "desc_lists.h"
#include "library_kind.h"
#include "mib_queries.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "snmp_api.h"

namespace {

HINSTANCE g_module = nullptr;
HMODULE g_dialogs = nullptr;
DeviceDescription* g_desc = nullptr;
MediaTypeLists* g_media = nullptr;
DevOption g_mediaDefaults{};
char g_community[32] = "tarvek";

// The loader's file whose dialog tables (colour tables, dialog texts, media list) are still to be read: only the
// library's dialogs read them, so they are read at their first reader, from the file the load opened (the bytes
// the load saw, even after the file is replaced). The lock is recursive: the readers' own loaders ask first.
std::recursive_mutex g_laterLock;
VdfFile* g_later = nullptr;
std::atomic<bool> g_anyLater{false};

void ReadDialogTables(VdfFile* file) {
  LoadDialogStringTables(file);
  LoadColourTables(file);
  LoadMediaListStrings(file);
  if (g_media) FreeMediaTypeLists(g_media);  // a second load replaces the lists of the first
  g_media = BuildMediaTypeLists(file);
}

// Names the file for the first reader; tables still waiting for an earlier load are read first.
void ReadDialogTablesLater(VdfFile* file) {
  ReadWaitingDialogTables();
  std::lock_guard<std::recursive_mutex> hold(g_laterLock);
  g_later = file;
  g_anyLater.store(true, std::memory_order_release);
}

// Lets a waiting file go unread (the detach: nothing reads the tables any more).
void ForgetWaitingDialogTables() {
  std::lock_guard<std::recursive_mutex> hold(g_laterLock);
  if (g_later) CloseVdfFile(g_later);
  g_later = nullptr;
  g_anyLater.store(false, std::memory_order_release);
}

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
    for (int object : {1, 2, 4}) LoadDestinationProfileNames(file, object);
    ReadDialogTablesLater(file);  // the file stays open until the first reader or the detach
    return;
  }
  CloseVdfFile(file);
}

void ReadWaitingDialogTables() {
  if (!g_anyLater.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> hold(g_laterLock);
  VdfFile* file = std::exchange(g_later, nullptr);
  if (!file) return;  // read by another thread meanwhile, or by this one (a loader below asks again)
  ReadDialogTables(file);
  CloseVdfFile(file);
  g_anyLater.store(false, std::memory_order_release);
}

BOOL AttachDeviceLibrary(HINSTANCE instance) {
  SetCommonLibraryKind(LibraryKind::DeviceDependent);
  g_module = instance;
  BindSnmpApiAtFirstUse();  // the device queries bind it; a print makes none
  WCHAR path[MAX_PATH];
  if (SiblingPath(instance, WSTR("TRAXQELS.DLL"), path)) g_dialogs = LoadLibraryW(path);
  LoadDeviceDialogVdf(instance);
  return TRUE;
}

void DetachDeviceLibrary() {
  ForgetWaitingDialogTables();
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
const MediaTypeLists* DeviceLibraryMediaLists() {
  ReadWaitingDialogTables();
  return g_media;
}
const DevOption& DeviceLibraryMediaDefaults() { return g_mediaDefaults; }
const char* DeviceLibraryCommunity() { return g_community; }

BOOL GetUiLibraryPath(WCHAR out[MAX_PATH]) {
  if (!out) return FALSE;
  return SiblingPath(g_module, WSTR("TRAXQELU.DLL"), out) ? TRUE : FALSE;
}
