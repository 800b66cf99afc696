// The maker's colour-profile download manager: an outside program found through its App Paths entry under
// HKEY_LOCAL_MACHINE and started as it stands. Its file name is the description's DLManagerSetting /
// DLFileName, "TVXPRFDL.EXE" when that is empty; the model switch ColorSetting_DLMgr says whether the model
// has one at all.
#pragma once

#include <platform/win32.h>

// Room of the program's full path, terminator included.
inline constexpr int kDownloadPathUnits = 520;
inline constexpr WCHAR kDefaultDownloadManager[] = WSTR("TVXPRFDL.EXE");

// Fills path (kDownloadPathUnits) with the program's folder (the App Paths value "Path", REG_SZ or
// REG_EXPAND_SZ), exactly one backslash and the program name. The path stays empty when the key cannot be
// opened, has no such string value, or folder and name do not fit. Returns the error of opening the key,
// else 0.
LONG GetProfileDownloadPath(WCHAR* path);

// 1 when the program's path names a regular file, else 0.
DRIVER_EXPORT int WINAPI IsInstalledDLManager();

// Starts the program without waiting for it: 1 without doing anything when the model has no download
// manager, 0 when it is not installed or cannot be started, else 1. The program is started by its full path,
// with that path quoted as its whole command line.
int LaunchDownloadManager();
