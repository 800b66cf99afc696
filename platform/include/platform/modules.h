// Platform layer: modules (libraries), their exports and activation contexts.
//
// - An HMODULE is the load base of the library (as on the platform), so GetModuleFileNameW and
//   GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) work from any address inside it.
// - LoadLibraryW with a path (any name with a separator) maps the path (see platform/files.h) and loads the
//   file with the dynamic loader. A bare name ("uxtheme.dll", "shlwapi.dll", "hhctrl.ocx", "Kernel32.dll",
//   ...) or a name in the system folder ("C:\WINDOWS\system32\spoolss.dll") is a system module this layer
//   provides, whose exports are the layer's own functions of those names; any other bare name is looked
//   for among the loaded modules and beside the main program, else ERROR_MOD_NOT_FOUND.
// - Our libraries get their exported `DllMain(HINSTANCE, DWORD, LPVOID)` called with DLL_PROCESS_ATTACH on the
//   first load (FALSE fails the load: ERROR_DLL_INIT_FAILED) and DLL_PROCESS_DETACH on the last
//   FreeLibrary. Entry points run under the loader lock (recursive, so an entry point may load libraries).
//   No thread attach/detach notifications are sent; libraries still loaded at exit get no detach.
// - GetProcAddress finds the module's own exports by name (ordinals: ERROR_PROC_NOT_FOUND).
// - Activation contexts are accepted and do nothing: the layer has one version of each control.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

using FARPROC = INT_PTR(WINAPI*)();

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// Loading and unloading. LoadLibraryExW: the data-file and image-resource flags load the file without running
// its entry point; the search flags are accepted.
PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
PLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

// Module names and handles. GetModuleFileNameW/A: the real path of the file (NULL: the main program); a
// short buffer gets nSize-1 characters and a terminator, returns nSize, last error ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// NULL: the main program. A name: a loaded module of that file name (".dll" added when there is no extension).
PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
PLATFORM_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);

// Activation contexts: successful no-ops.
struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};
using PACTCTXW = ACTCTXW*;
using PCACTCTXW = const ACTCTXW*;
#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x00000001u
#define ACTCTX_FLAG_LANGID_VALID 0x00000002u
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x00000004u
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x00000008u
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x00000010u
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x00000020u
#define ACTCTX_FLAG_HMODULE_VALID 0x00000080u

PLATFORM_API HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx);
PLATFORM_API BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
PLATFORM_API BOOL WINAPI DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);
PLATFORM_API void WINAPI ReleaseActCtx(HANDLE hActCtx);
PLATFORM_API BOOL WINAPI GetCurrentActCtx(HANDLE* lphActCtx);

// Test support. A library made missing (matched by file name, case-insensitively, with any folder) fails
// LoadLibrary* with ERROR_MOD_NOT_FOUND; a missing export fails GetProcAddress with ERROR_PROC_NOT_FOUND.
// Neither unloads anything already loaded.
PLATFORM_API void PlatformSetModuleMissing(LPCWSTR fileName, BOOL missing = TRUE);
PLATFORM_API void PlatformSetExportMissing(LPCWSTR fileName, LPCSTR exportName, BOOL missing = TRUE);
PLATFORM_API void PlatformClearModuleSwitches();
// Reference count of a module loaded through LoadLibrary* (0 when it is not loaded through it).
PLATFORM_API int PlatformModuleRefCount(HMODULE hModule);
