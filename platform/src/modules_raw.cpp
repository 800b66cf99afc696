// Raw module lookups over the dynamic loader: the HMODULE of an address and symbol lookup by base.
#include "module_internal.h"

#include <dlfcn.h>

namespace platform {

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

void* ModuleSymbolRaw(HMODULE hModule, const char* name) {
  if (!name) return nullptr;
  if (!hModule) {
    void* self = dlopen(nullptr, RTLD_LAZY);
    void* sym = self ? dlsym(self, name) : nullptr;
    if (self) dlclose(self);
    return sym;
  }
  // The file behind the base; RTLD_NOLOAD gives a handle only if it is already mapped.
  Dl_info info{};
  if (dladdr(hModule, &info) == 0 || !info.dli_fname || info.dli_fbase != static_cast<void*>(hModule)) return nullptr;
  void* h = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return nullptr;
  void* sym = dlsym(h, name);
  // A symbol found through the global scope may belong to another module: keep only ours.
  Dl_info where{};
  if (sym && (dladdr(sym, &where) == 0 || where.dli_fbase != static_cast<void*>(hModule))) sym = nullptr;
  dlclose(h);
  return sym;
}

}  // namespace platform
