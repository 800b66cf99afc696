// The user-interface library's attach and detach.
#include "library_startup.h"

#include <cstring>

#include "constraint_notes.h"
#include "control_table.h"
#include "description_loading.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "feature_table.h"
#include "library_kind.h"
#include "lock_marks.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "nvx_library.h"
#include "oemdev_builder.h"
#include "page_controls.h"
#include "printer_records.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sprinst_messages.h"

namespace {

UiLibraryState g_state{};
VdfConstraintHeader g_constraintHeader{};

HMODULE LoadSibling(LPCWSTR libraryFile, LPCWSTR name) {
  WCHAR path[MAX_PATH];
  if (!BuildPathBesideFile(libraryFile, name, path, MAX_PATH)) return nullptr;
  // The module's activation context would be active during the load on the platform; this layer has one
  // version of every system library, so a plain load is the same.
  return LoadLibraryW(path);
}

}  // namespace

const UiLibraryState& GetUiLibraryState() { return g_state; }
VdfConstraintHeader* UiConstraintHeader() { return &g_constraintHeader; }

void AttachUiLibrary(HMODULE module, LPCWSTR libraryFile) {
  SetCommonLibraryKind(LibraryKind::Ui);
  // 1. The library's own module and name.
  g_state.hModule = module;
  g_state.szFile[0] = 0;
  if (libraryFile) StringCchCopyW(g_state.szFile, MAX_PATH, libraryFile);
  const LPCWSTR file = g_state.szFile[0] ? g_state.szFile : nullptr;
  // 2.-3. The resource libraries beside it.
  g_state.hImageResources = file ? LoadSibling(file, WSTR("TRAXQELR.DLL")) : nullptr;
  SetImageResourceModule(g_state.hImageResources);
  g_state.hDialogResources = file ? LoadSibling(file, WSTR("TRAXQELS.DLL")) : nullptr;
  SetDialogResourceModule(g_state.hDialogResources);
  // 4.-5. The device web-API library under its lock.
  InitDeviceAccessLock();
  LoadNvxLibrary(file);
  // 6.-7. Message pools and hint blocks; a block that cannot be had stays null and its readers skip it.
  AllocMessageStrPools();
  AllocHintListBlocks();
  // 8. Cached feature rows.
  ResetCachedFeatureRows();
  ResetNoteCachedRows();
  ForgetBuiltInDisabledOptions();
  // 9. The description file.
  LoadDeviceVdf(file);
  // 10. The constraint rules.
  std::memset(&g_constraintHeader, 0, sizeof(g_constraintHeader));
  WCHAR rules[MAX_PATH];
  const bool named = file && BuildPathBesideFile(file, WSTR("TRAXQELC.VDF"), rules, MAX_PATH);
  LoadVdfConstraintRulesFromPath(named ? rules : nullptr, &g_constraintHeader);
  // 11. The device-dependent library.
  BindDeviceDependentLibraryFile(file);
  // 12.-14. Feature table (built at its first reader), binding-edge row, rule index.
  BuildFeatureTableLater();
  SelectBindingEdgeRow(&DefaultOEMDEV());
  BuildRuleIndexLater(GetConstraintRules(), GetConstraintRuleCount());
  // 15.-16. Version texts.
  LoadDriverVersion(file);
  LoadCommandVersion(file);
  LoadConstraintVersion(&g_constraintHeader);
  g_state.attached = true;
}

void DetachUiLibrary() {
  // 1.-3. Pools, hint blocks, the note marks' tooltips.
  FreeMessageStrPools();
  FreeHintListBlocks();
  DestroyNoteMarkTooltips();
  ForgetPageLayouts();  // the window-event hook goes with the library
  // 4. TRAXQELO under its lock, then the lock.
  FreeNvxLibraryAndLock();
  // 5. The resource libraries, taken back from their users first.
  SetImageResourceModule(nullptr);
  SetDialogResourceModule(nullptr);
  if (g_state.hImageResources) FreeLibrary(g_state.hImageResources);
  if (g_state.hDialogResources) FreeLibrary(g_state.hDialogResources);
  g_state.hImageResources = g_state.hDialogResources = nullptr;
  // 6. Rules and rule index.
  FreeVdfConstraintRules();
  FreeRuleIndex();
  // 7.-9. The settings-transfer texts (before the description's tables let the loader's file go, so texts still
  // waiting for it are not read only to be freed), the description's tables and the feature table.
  FreeSprinstErrorMessages();
  FreeVdfTables();
  FreeFeatureTable();
  FreeOptionNoteList();
  // 10. TRAXQELD.
  UnbindDeviceDependentLibrary();
  g_state.attached = false;
}

BOOL OnProcessAttachDetach(HMODULE module, DWORD reason) {
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, self, MAX_PATH);
    AttachUiLibrary(module, n > 0 && n < MAX_PATH ? self : nullptr);
  } else if (reason == DLL_PROCESS_DETACH) {
    DetachUiLibrary();
  }
  return TRUE;
}

// The library loaded at attach; a program that links the library's code without its attach (the tests) gets the
// module the common layer was given.
DRIVER_EXPORT HINSTANCE WINAPI GetImgResInst() {
  return g_state.hImageResources ? g_state.hImageResources : GetImageResourceModule();
}
