// System modules the layer provides under the platform's names (kernel32.dll, uxtheme.dll, ...).
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform::modules {

struct SystemModule;

// The system module of a file name ("uxtheme.dll", "hhctrl.ocx"; case-insensitive), or nullptr.
SystemModule* FindSystemModule(std::u16string_view file_name);
// The system module behind an HMODULE value, or nullptr.
SystemModule* SystemModuleFromHandle(HMODULE h);

HMODULE SystemModuleHandle(SystemModule* m);
std::u16string_view SystemModuleName(const SystemModule* m);
// Loaded state: always-loaded modules (kernel32) count as loaded with no reference.
void AddSystemModuleRef(SystemModule* m);
bool ReleaseSystemModuleRef(SystemModule* m);
bool SystemModuleLoaded(const SystemModule* m);
int SystemModuleRefs(const SystemModule* m);

// An export of a system module: the layer's own function of that name, or nullptr when the module does not
// export it or the layer does not implement it.
void* SystemModuleExport(const SystemModule* m, const char* name);

}  // namespace platform::modules
