// The outside device web-API library TRAXQELO: loaded from the user-interface library's folder at attach,
// reached only under DeviceAccessLock, freed at detach.
#pragma once

#include <platform/win32.h>

inline constexpr int kNvxEntryPoints = 19;
// The entry points the library must export, else it is not used.
extern const char* const kNvxEntryPointNames[kNvxEntryPoints];

// The process-wide lock around every call into TRAXQELO (and its loading and freeing).
CRITICAL_SECTION* DeviceAccessLock();
void InitDeviceAccessLock();
// Takes the lock, frees TRAXQELO when loaded and forgets it, releases the lock, then deletes the lock.
void FreeNvxLibraryAndLock();

// Under DeviceAccessLock: the file named by libraryFile with its last 12 characters (the length of
// "TRAXQELU.DLL") replaced by "TRAXQELO.DLL". Kept only when it loads and has all 19 entry points; else
// it is freed and the handle stays null. Returns the handle.
HMODULE LoadNvxLibrary(LPCWSTR libraryFile);
// The loaded library (null when missing or incomplete) and one of its entry points by index.
HMODULE NvxLibrary();
FARPROC NvxEntryPoint(int index);
