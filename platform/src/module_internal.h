// Module lookups shared inside the platform layer (resources, diagnostics...).
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

// Looks a symbol up in a loaded module by name, bypassing the test switches that make an export
// "missing". hModule NULL means the main program. Returns nullptr when the symbol is absent.
void* ModuleSymbolRaw(HMODULE hModule, const char* name);

// The module (its load base, the HMODULE value) that contains an address, or nullptr.
HMODULE ModuleFromAddress(const void* address);

// The process's own file name as a test or tool set it (SetProcessFileName), or empty: the real one.
std::u16string ProcessFileNameOverride();

}  // namespace platform
