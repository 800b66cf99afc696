// Finding and starting the colour-profile download manager.
#include "download_manager.h"

#include "description_loading.h"
#include "device_description.h"
#include "library_startup.h"
#include "shared_utils.h"

namespace {

constexpr WCHAR kAppPathsFormat[] = WSTR("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s");
constexpr int kProgramNameUnits = 256;
constexpr DWORD kPathValueBytes = 1040;

// The program's file name from the description, or the built-in one.
void ProgramName(WCHAR (&name)[kProgramNameUnits]) {
  name[0] = 0;
  const char* configured = GetOutsideToolSettings().downloadManager;
  if (configured[0] && MultiByteToWideChar(CP_ACP, 0, configured, -1, name, kProgramNameUnits) == 0) name[0] = 0;
  name[kProgramNameUnits - 1] = 0;
  if (!name[0]) StringCchCopyW(name, kProgramNameUnits, kDefaultDownloadManager);
}

}  // namespace

LONG GetProfileDownloadPath(WCHAR* path) {
  if (!path) return ERROR_INVALID_PARAMETER;
  path[0] = 0;
  WCHAR name[kProgramNameUnits];
  ProgramName(name);
  WCHAR keyName[512];
  SetLastError(0);
  if (platform::FormatW(keyName, kAppPathsFormat, static_cast<const WCHAR*>(name)) < 0 ||
      GetLastError() == ERROR_INSUFFICIENT_BUFFER)
    return ERROR_FILE_NOT_FOUND;
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, &key);
  if (opened != ERROR_SUCCESS) return opened;
  // The folder is read bounded into a buffer one unit longer than the value may be, so that it always ends
  // with a terminator; only a string value names a folder.
  WCHAR folder[kPathValueBytes / sizeof(WCHAR) + 1] = {};
  DWORD type = 0, bytes = kPathValueBytes;
  const LONG read = RegQueryValueExW(key, WSTR("Path"), nullptr, &type, reinterpret_cast<LPBYTE>(folder), &bytes);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return ERROR_SUCCESS;
  folder[bytes / sizeof(WCHAR) < kPathValueBytes / sizeof(WCHAR) ? bytes / sizeof(WCHAR)
                                                                 : kPathValueBytes / sizeof(WCHAR)] = 0;
  const size_t length = lstrlenW(folder);
  const bool separator = length == 0 || folder[length - 1] != WSTR('\\');
  // A path that does not fit names no program: it stays empty rather than cut.
  WCHAR full[kDownloadPathUnits];
  if (FAILED(StringCchCopyW(full, kDownloadPathUnits, folder)) ||
      (separator && FAILED(StringCchCatW(full, kDownloadPathUnits, WSTR("\\")))) ||
      FAILED(StringCchCatW(full, kDownloadPathUnits, name)))
    return ERROR_SUCCESS;
  StringCchCopyW(path, kDownloadPathUnits, full);
  return ERROR_SUCCESS;
}

int WINAPI IsInstalledDLManager() {
  WCHAR path[kDownloadPathUnits];
  GetProfileDownloadPath(path);
  if (!path[0]) return 0;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  // A folder of the program's name is not the program.
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

int LaunchDownloadManager() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc && !desc->ColorSetting_DLMgr) return 1;
  if (!IsInstalledDLManager()) return 0;
  WCHAR path[kDownloadPathUnits];
  GetProfileDownloadPath(path);
  if (!path[0]) return 0;
  // The program is named by its full path, and the command line quotes it: an unquoted path with blanks
  // would let the system start a program named by its first words ("C:\Program.exe").
  WCHAR commandLine[kDownloadPathUnits + 2];
  if (platform::FormatW(commandLine, WSTR("\"%s\""), static_cast<const WCHAR*>(path)) < 0) return 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
