// Resource look-ups shared inside the platform layer (dialogs, menus, icons, bitmaps, strings).
#pragma once

#include <cstddef>
#include <span>

#include "platform/resources.h"

namespace platform {

// The main program's module handle (its load base), which NULL stands for in resource calls.
HMODULE MainProgramModule();

// The resource table the module carries, or nullptr.
const TN47ResourceTable* ModuleResourceTable(HMODULE hModule);

// Drops what the resource look-ups remember of a module (it is being unloaded).
void ForgetModuleResources(HMODULE hModule);

// The bytes of a resource (neutral language first, then any). Empty span with the last error set when
// the module, type or name is missing.
std::span<const BYTE> FindResourceBytes(HMODULE hModule, LPCWSTR type, LPCWSTR name);

// The id of the RT_DIALOG resource of hModule whose bytes match the template (a caller may have copied
// and lightly changed a loaded template: the header's style words are ignored). 0 when none matches.
WORD FindDialogTemplateId(HMODULE hModule, const void* tmpl);

// True when a resource name or type is an ordinal (high bits clear) or a "#123" string; gives the id.
bool ResourceOrdinal(LPCWSTR name, WORD* id);

}  // namespace platform
