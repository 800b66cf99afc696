// Library-wide state and the attach loader of the device description.
#include "render_state.h"

#include <cstring>

#include "command_tables.h"
#include "company_name.h"
#include "library_kind.h"
#include "load_tables.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "ui_encryption.h"

namespace {

HMODULE g_module = nullptr;
DeviceDescription* g_desc = nullptr;
int32_t g_defaultInPaperId = -1;
LONG g_liveObjects = 0;
LONG g_factoryLocks = 0;
// TRAXQELU as the attach loader loaded it. It stays loaded until the plug-in is unloaded: a job's
// document events load the same library next, and keeping it spares a second attach of it (its tables,
// the description files, the message pools) in every print.
HMODULE g_uiLibrary = nullptr;

using PrcGetDefaultInPaperKeyFn = int(WINAPI*)(char*, int, VdfFile*);

// Asks TRAXQELU for the keyword of the user's country default paper; empty when the library or its
// export is missing. The library stays loaded until UnloadRenderPlugin.
void QueryDefaultPaperKeyword(LPCWSTR folder, VdfFile* file, char (&keyword)[32]) {
  keyword[0] = '\0';
  WCHAR path[MAX_PATH];
  if (FAILED(StringCchCopyW(path, MAX_PATH, folder)) || FAILED(StringCchCatW(path, MAX_PATH, WSTR("TRAXQELU.DLL"))))
    return;
  if (g_uiLibrary) {
    FreeLibrary(g_uiLibrary);
    g_uiLibrary = nullptr;
  }
  HMODULE ui = LoadLibraryW(path);
  if (!ui) return;
  g_uiLibrary = ui;
  auto fn = reinterpret_cast<PrcGetDefaultInPaperKeyFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(ui, "Prc_GetDefaultInPaperKey")));
  if (fn) {
    char buffer[32] = {};
    if (fn(buffer, 32, file) != 0) {
      buffer[31] = '\0';
      std::memcpy(keyword, buffer, sizeof(buffer));
    }
  }
}

// The paper id of the keyword's row (the section's default row when there is no keyword or no match);
// -1 without section PaperSize.
int32_t FindDefaultPaperRecordId(VdfFile* file, const DeviceDescription* desc, const char* keyword) {
  if (!FindVdfSection(file, "PaperSize")) return -1;
  if (keyword && keyword[0] && desc)
    for (const PaperSizeItem* row = desc->PaperSizeList; row && row->szKeyword[0]; ++row)
      if (VdfNameEquals(row->szKeyword, keyword)) return row->nValue;
  return GetVdfDefaultPaperId(file);
}

}  // namespace

HMODULE RenderModule() { return g_module; }
void SetRenderModule(HMODULE module) { g_module = module; }
DeviceDescription* RenderDeviceDescription() { return g_desc; }
const DeviceOptionItem* RenderDeviceOptionList() { return DeviceOptionList(); }
int32_t RenderDefaultInPaperId() { return g_defaultInPaperId; }
LONG* RenderLiveObjectCount() { return &g_liveObjects; }
LONG* RenderFactoryLockCount() { return &g_factoryLocks; }

BOOL BuildRenderSiblingPath(LPCWSTR fileName, WCHAR* out, size_t cch) {
  HMODULE module = g_module ? g_module : GetCommonLibraryModule();
  return BuildPathBesideModule(module, fileName, out, cch);
}

void LoadRenderPluginVdfFrom(LPCWSTR folderPath) {
  SetCommonLibraryKind(LibraryKind::Render);
  if (g_desc) return;
  WCHAR path[MAX_PATH];
  VdfFile* file = nullptr;
  if (folderPath && SUCCEEDED(StringCchCopyW(path, MAX_PATH, folderPath)) &&
      SUCCEEDED(StringCchCatW(path, MAX_PATH, WSTR("TRAXQELD.VDF"))))
    file = OpenVdfFile(path);
  g_desc = AcquireDeviceDescription(file);
  SetLibraryDeviceDescription(g_desc);
  // Without the file the built-in description stands in, and nothing else is read from it.
  if (!file || !g_desc) {
    if (file) CloseVdfFile(file);
    return;
  }
  g_defaultInPaperId = -1;
  char keyword[32];
  QueryDefaultPaperKeyword(folderPath, file, keyword);
  g_defaultInPaperId = FindDefaultPaperRecordId(file, g_desc, keyword);
  const char* kw = keyword[0] ? keyword : nullptr;
  BuildDefaultOEMDEV(file, g_desc, kw);
  BuildDefaultDevOption(file, g_desc, kw);  // the device options and the tray media defaults
  ReadSeparatorPage(file);
  ReadCountry(file);
  LoadCompanyName(file);
  ReadColorSettingCommand(file);
  LoadUiEncryptionSettings(file);
  CloseVdfFile(file);
}

void LoadRenderPluginVdf() {
  WCHAR folder[MAX_PATH];
  if (!BuildRenderSiblingPath(WSTR(""), folder, MAX_PATH)) folder[0] = 0;
  LoadRenderPluginVdfFrom(folder[0] ? folder : nullptr);
}

void UnloadRenderPlugin() {
  FreeCommandTables();
  ResetPjlEncryption();
  FreeDefaultDevOption();  // before the description: the list may be the one kept with it
  if (g_desc) {
    SetLibraryDeviceDescription(nullptr);
    FreeDeviceDescription(g_desc);
    g_desc = nullptr;
  }
  FreeColorSettingCommand();
  ResetLoadTables();
  g_defaultInPaperId = -1;
  if (g_uiLibrary) {
    FreeLibrary(g_uiLibrary);
    g_uiLibrary = nullptr;
  }
}
