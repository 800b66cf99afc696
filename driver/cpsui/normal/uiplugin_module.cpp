// Start-up and shutdown of the UI plug-in module.
#include "uiplugin_module.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "company_name.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "user_auth_store.h"
#include "vdf_file.h"

namespace {
UiPluginModule g_module;

// The description file whose authentication messages are still to be read: only the job start's
// authentication dialogs and messages read them, so they are read at their first reader, from the file the
// load opened (the bytes the load saw, even after the file is replaced).
std::mutex g_authLock;
VdfFile* g_authLater = nullptr;
std::atomic<bool> g_anyAuthLater{false};

// Lets a waiting file go unread.
void ForgetWaitingAuthMessages() {
  std::lock_guard<std::mutex> hold(g_authLock);
  if (g_authLater) CloseVdfFile(g_authLater);
  g_authLater = nullptr;
  g_anyAuthLater.store(false, std::memory_order_release);
}
}  // namespace

void ReadWaitingAuthMessages() {
  if (!g_anyAuthLater.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(g_authLock);
  VdfFile* file = std::exchange(g_authLater, nullptr);
  if (!file) return;
  LoadAuthMessageTable(file);
  CloseVdfFile(file);
  g_anyAuthLater.store(false, std::memory_order_release);
}

UiPluginModule& UiModule() { return g_module; }

BOOL BuildPluginSiblingPath(LPCWSTR fileName, WCHAR* out, size_t cch) {
  HMODULE self = g_module.hInstance ? g_module.hInstance : GetCommonLibraryModule();
  return BuildPathBesideModule(self, fileName, out, cch);
}

HMODULE LoadPluginSibling(LPCWSTR fileName) {
  WCHAR path[MAX_PATH];
  if (!BuildPluginSiblingPath(fileName, path, MAX_PATH)) return nullptr;
  return LoadLibraryW(path);
}

int LoadUiPluginVdf(LPCWSTR vdfPath) {
  SetCommonLibraryKind(LibraryKind::UiPlugin);
  VdfFile* file = vdfPath ? OpenVdfFile(vdfPath) : nullptr;
  if (!file) return 0;
  LoadCompanyName(file);
  DeviceDescription* desc = AcquireDeviceDescription(file);
  if (!desc) {
    CloseVdfFile(file);
    return 0;
  }
  g_module.desc = desc;
  SetLibraryDeviceDescription(desc);

  char paper[128] = {};
  GetDefaultPaperKeyword(desc, file, paper, sizeof(paper));
  BuildDefaultOEMDEV(file, desc, paper);
  const uint8_t unit = IsUsMeasureLocale() ? 1 : 0;
  OEMDEV& def = DefaultOEMDEV();
  def.byUnitInUserDefPaper = unit;
  def.byUnitOutUserDefPaper = unit;
  def.byBindingUnit = unit;
  def.byImageShiftUnit = unit;
  def.dwChecksum = CalcOEMDEVChecksum(&def);

  BuildDefaultDevOption(file, desc, paper);
  LoadUiEncryptionSettings(file);
  // The authentication messages wait for their first reader (ReadWaitingAuthMessages), which closes the file;
  // messages still waiting for an earlier load are read first.
  ReadWaitingAuthMessages();
  {
    std::lock_guard<std::mutex> hold(g_authLock);
    g_authLater = file;
    g_anyAuthLater.store(true, std::memory_order_release);
  }
  return 1;
}

void FreeUiPluginVdf() {
  ForgetWaitingAuthMessages();
  FreeAuthMessageTable();
  FreeDefaultDevOption();
  if (g_module.desc) {
    SetLibraryDeviceDescription(nullptr);
    FreeDeviceDescription(g_module.desc);
  }
  g_module.desc = nullptr;
}

void RegisterCommonControls() {
  static const bool registered = [] {
    InitCommonControls();
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    return true;
  }();
  (void)registered;
}

BOOL UiPluginProcessAttach(HMODULE self) {
  g_module.hInstance = self;
  g_module.hDlgResource = LoadPluginSibling(WSTR("TRAXQELS.DLL"));
  WCHAR vdf[MAX_PATH];
  if (BuildPluginSiblingPath(WSTR("TRAXQELD.VDF"), vdf, MAX_PATH)) LoadUiPluginVdf(vdf);
  InitializeCriticalSection(&g_module.deviceQueryLock);
  g_module.lockCreated = true;
  return TRUE;
}

void UiPluginProcessDetach() {
  if (g_module.hDlgResource) FreeLibrary(g_module.hDlgResource);
  g_module.hDlgResource = nullptr;
  FreeUiPluginVdf();
  if (g_module.lockCreated) DeleteCriticalSection(&g_module.deviceQueryLock);
  g_module.lockCreated = false;
}
