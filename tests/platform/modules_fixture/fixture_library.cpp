// A test library: its entry point appends "<name> attach" / "<name> detach" lines to the file named by
// $MODFIXT_LOG, refuses the attach when $MODFIXT_FAIL names it, and (MODFIXTA only, when $MODFIXT_SIBLING
// is set) loads MODFIXTB.DLL from its own folder during attach and frees it during detach. The Fixture*
// C++ exports let a program check that it and a loaded library share one C++ runtime.
#include <platform/modules.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

HMODULE g_sibling = nullptr;
int g_marker = 0;

void Log(const char* what) {
  const char* path = std::getenv("MODFIXT_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", FIXTURE_NAME, what);
    std::fclose(f);
  }
}

}  // namespace

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Log("attach");
    const char* fail = std::getenv("MODFIXT_FAIL");
    if (fail && std::strcmp(fail, FIXTURE_NAME) == 0) return FALSE;
    if (std::strcmp(FIXTURE_NAME, "MODFIXTA") == 0 && std::getenv("MODFIXT_SIBLING")) {
      // Same folder, other name: replace the last 12 characters of our own path.
      WCHAR path[MAX_PATH];
      DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
      if (n >= 12 && n < MAX_PATH) {
        const char16_t sibling[] = u"MODFIXTB.DLL";
        for (int i = 0; i < 12; ++i) path[n - 12 + i] = sibling[i];
        g_sibling = LoadLibraryW(path);
      }
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    Log("detach");
    if (g_sibling) FreeLibrary(g_sibling);
    g_sibling = nullptr;
  }
  return TRUE;
}

DRIVER_EXPORT int FixtureAdd(int a, int b) { return a + b; }
DRIVER_EXPORT const void* FixtureMarker() { return &g_marker; }
DRIVER_EXPORT HMODULE FixtureSibling() { return g_sibling; }

// The C++ runtime as this library sees it: the standard output stream, a type's identity, and exceptions
// thrown to and from the program.
DRIVER_EXPORT std::ostream* FixtureStandardOutput() { return &std::cout; }
DRIVER_EXPORT const std::type_info* FixtureRuntimeErrorType() { return &typeid(std::runtime_error); }
DRIVER_EXPORT void FixtureWrite(const char* text) { std::cout << text; }
DRIVER_EXPORT void FixtureThrow(const char* what) { throw std::out_of_range(std::string(what)); }
// Calls `call` holding an object whose destructor adds 1 to `*cleaned`: an exception from `call` runs the
// destructor on its way out of this library's frame (the cleanup resumes the unwinding from this library).
DRIVER_EXPORT void FixtureCleanUpThrough(void (*call)(), int* cleaned) {
  struct Count {
    int* n;
    ~Count() { ++*n; }
  } count{cleaned};
  call();
}
// Calls `call` and answers the exception it throws (null when none), as std::current_exception() holds it.
DRIVER_EXPORT std::exception_ptr FixtureCapture(void (*call)()) {
  try {
    call();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}
DRIVER_EXPORT void FixtureRethrow(std::exception_ptr e) { std::rethrow_exception(e); }
// Calls `call`; whatever it throws is caught here and thrown on (`throw;`).
DRIVER_EXPORT void FixtureCatchAndThrowOn(void (*call)()) {
  try {
    call();
  } catch (...) {
    throw;
  }
}
// Calls `call`; when it throws a std::exception, copies its message into `what` and answers true.
DRIVER_EXPORT bool FixtureCatch(void (*call)(), char* what, std::size_t size) {
  try {
    call();
  } catch (const std::exception& e) {
    std::snprintf(what, size, "%s", e.what());
    return true;
  }
  return false;
}
