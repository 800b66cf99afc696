// Loading cairo, FreeType and Nettle on first use (see lazy_libs.h).
#define PLATFORM_LAZY_LOADER
#include "lazy_libs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform::lazy {

namespace {

[[noreturn]] void Missing(const char* what, const char* detail) {
  std::fprintf(stderr, "libplatform: cannot load %s: %s\n", what, detail ? detail : "unknown error");
  std::abort();
}

// Opens the library by its run-time name; its symbols stay local to it, so nothing else in the process binds to
// them by accident.
void* Open(const char* soname) {
  void* h = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!h) Missing(soname, ::dlerror());
  return h;
}

template <typename T>
void Resolve(void* library, const char* soname, const char* name, T& slot) {
  ::dlerror();
  void* p = ::dlsym(library, name);
  if (!p) Missing(soname, ::dlerror());
  slot = reinterpret_cast<T>(p);
}

#define PLATFORM_LAZY_RESOLVE(fn) Resolve(lib, soname, #fn, table.fn);

CairoFunctions LoadCairo() {
  const char* soname = "libcairo.so.2";
  void* lib = Open(soname);
  CairoFunctions table{};
  PLATFORM_CAIRO_FUNCTIONS(PLATFORM_LAZY_RESOLVE)
  return table;
}

FreeTypeFunctions LoadFreeType() {
  const char* soname = "libfreetype.so.6";
  void* lib = Open(soname);
  FreeTypeFunctions table{};
  PLATFORM_FREETYPE_FUNCTIONS(PLATFORM_LAZY_RESOLVE)
  return table;
}

NettleFunctions LoadNettle() {
  const char* soname = "libnettle.so.8";
  void* lib = Open(soname);
  NettleFunctions table{};
  PLATFORM_NETTLE_FUNCTIONS(PLATFORM_LAZY_RESOLVE)
  return table;
}

#undef PLATFORM_LAZY_RESOLVE

}  // namespace

const CairoFunctions& Cairo() {
  static const CairoFunctions table = LoadCairo();
  return table;
}

const FreeTypeFunctions& FreeType() {
  static const FreeTypeFunctions table = LoadFreeType();
  return table;
}

const NettleFunctions& Nettle() {
  static const NettleFunctions table = LoadNettle();
  return table;
}

}  // namespace platform::lazy
