// Platform layer: files, folders, find handles and path helpers.
//
// How Windows-style paths land on the Linux file system (one rule for every call that takes a path):
//  - "\" and "/" are both separators; every "\" becomes "/" (names containing "\" are not reachable).
//  - A drive path "X:\rest" (or "X:rest") is <root>/X/rest, X the upper-case drive letter. <root> is
//    $TN47_ROOT when set, else the folder "tn47-root" beside the system store ($TN47_SYSTEM_DB), else
//    /tmp/tn47-root. Drive folders are created on demand; on drive C: the folders WINDOWS,
//    WINDOWS/system32, WINDOWS/system32/spool (PRINTERS, drivers) and WINDOWS/Temp exist on demand.
//  - A path starting with a separator is an absolute Linux path and passes through unchanged, so the
//    build's driver folder and module paths from GetModuleFileNameW work directly.
//  - Any other path is relative to the process's current folder.
//  - "\\?\" in front is dropped; UNC ("\\server\share") and device ("\\.\") paths are refused
//    (ERROR_BAD_NETPATH / ERROR_INVALID_NAME).
//  - Names are UTF-16 here and UTF-8 on disk. Each component is looked up exactly first; when it does not
//    exist, a case-insensitive match in its folder is used (ASCII and Latin-1 letters fold). A component
//    that matches nothing is kept as written (a file about to be created).
//  - GetWindowsDirectoryW answers "C:\WINDOWS", GetSystemDirectoryW "C:\WINDOWS\system32", GetTempPathW
//    "C:\WINDOWS\Temp\".
//
// Share modes are enforced between the open handles of this process (ERROR_SHARING_VIOLATION), not
// between processes. Handles are synchronous; OVERLAPPED only gives an explicit file offset.
//
// Links, private folders and what a handle refers to:
//  - CreateFileW follows a symbolic link in any component, unless FILE_FLAG_OPEN_REPARSE_POINT is given:
//    then a link as the last component (also a dangling one) is never followed and the open fails with
//    ERROR_CANT_ACCESS_FILE (the layer gives no handle to a link itself). Links in the folders on the way
//    are still followed. Opening never waits for the other end of a FIFO.
//  - GetFileType answers FILE_TYPE_DISK for files and folders, FILE_TYPE_PIPE for FIFOs and sockets,
//    FILE_TYPE_CHAR for character devices. Attributes mark FIFOs, sockets and devices with
//    FILE_ATTRIBUTE_DEVICE. So a handle refers to a regular file when GetFileType answers FILE_TYPE_DISK and
//    GetFileInformationByHandle's attributes hold none of FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DEVICE and
//    FILE_ATTRIBUTE_REPARSE_POINT (the last is never set by this layer, as it opens no links).
//  - CreateDirectoryW turns a security descriptor into the new folder's permission bits (the descriptor
//    comes from ConvertStringSecurityDescriptorToSecurityDescriptorW, see security_descriptor.h; other
//    self-relative descriptors are read the same way, absolute ones fail with ERROR_CALL_NOT_IMPLEMENTED):
//      no SECURITY_ATTRIBUTES, no descriptor, or no DACL in it: the process default (0777 less the umask);
//      a NULL DACL: 0777;
//      a DACL: the allow entries that apply to the folder itself (not INHERIT_ONLY_ACE) give the bits:
//        rights GENERIC_ALL -> rwx, GENERIC_READ or FILE_READ_DATA -> r, GENERIC_WRITE, FILE_WRITE_DATA or
//        FILE_APPEND_DATA -> w, GENERIC_EXECUTE or FILE_EXECUTE -> x;
//        to the owner bits for OW, CO and the calling user's own SID; to the group and other bits (and
//        the owner's, as everyone includes the owner) for WD, AU and BU; SY and BA add nothing (root is
//        not held back by permission bits); any other SID, or a deny entry, fails with
//        ERROR_CALL_NOT_IMPLEMENTED and creates nothing;
//      a protected DACL ("D:P...") gives exactly these bits; an unprotected one adds them to the default.
//    So "D:P(A;OICI;GA;;;OW)" makes a folder 0700 that only its creator can use. The bits are set on the
//    folder this call made (never on a name that already exists: that fails with ERROR_ALREADY_EXISTS).
//  - CreateFileW reads a descriptor the same way for a file it creates: a protected DACL gives exactly its
//    read and write bits (no execute bits), so "D:P(A;;GA;;;OW)" makes a 0600 file whatever the umask; an
//    unprotected one leaves the default (0666 less the umask). An existing file keeps its bits.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/security_descriptor.h"
#include "platform/types.h"

// Access rights, share modes, dispositions, attributes.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u
#define FILE_TYPE_REMOTE 0x8000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// C runtime path limits (_wsplitpath and friends).
#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    } s;
    PVOID Pointer;
  } u;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
static_assert(sizeof(OVERLAPPED) == 32);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using PWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 564);

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
using PBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, dwVolumeSerialNumber) == 28);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow) == 48);

// Opening, reading, writing.
PLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
PLATFORM_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
PLATFORM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                  LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
PLATFORM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                   LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
PLATFORM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                         DWORD dwMoveMethod);
PLATFORM_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                          DWORD dwMoveMethod);
PLATFORM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
PLATFORM_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
PLATFORM_API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
PLATFORM_API BOOL WINAPI SetEndOfFile(HANDLE hFile);
// What an open handle refers to (see the top of this file). Any handle that is not a file handle:
// FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE.
PLATFORM_API DWORD WINAPI GetFileType(HANDLE hFile);
// Attributes, times, size (0 for a folder), link count; the volume serial number and file index together
// name the file: two handles with equal values refer to the same file.
PLATFORM_API BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

// Files and folders by name.
PLATFORM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
PLATFORM_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
PLATFORM_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
PLATFORM_API BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
PLATFORM_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
PLATFORM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
PLATFORM_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
PLATFORM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
PLATFORM_API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);

// Well-known folders and temporary files. Lengths follow the platform: the length without the NUL on
// success, the needed size with the NUL when the buffer is too small.
PLATFORM_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
PLATFORM_API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// Unique 0: makes a unique name and creates the (empty) file; otherwise only builds the name.
// lpTempFileName must hold MAX_PATH characters.
PLATFORM_API UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                          LPWSTR lpTempFileName);
PLATFORM_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
PLATFORM_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
PLATFORM_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
PLATFORM_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
PLATFORM_API DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                                           LPWSTR* lpFilePart);

// Find handles: wildcards * and ?, case-insensitive; "*.*" matches every name. Close with FindClose.
PLATFORM_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
PLATFORM_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
PLATFORM_API BOOL WINAPI FindClose(HANDLE hFindFile);

// C runtime path splitting/joining. The _s forms return 0, EINVAL or ERANGE (outputs emptied on error);
// the plain forms assume buffers of _MAX_DRIVE/_MAX_DIR/_MAX_FNAME/_MAX_EXT (_MAX_PATH for the result)
// and cut a longer part to fit rather than overrun it.
PLATFORM_API int _wsplitpath_s(const WCHAR* path, WCHAR* drive, size_t driveSize, WCHAR* dir, size_t dirSize,
                               WCHAR* fname, size_t fnameSize, WCHAR* ext, size_t extSize);
PLATFORM_API void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext);
PLATFORM_API int _wmakepath_s(WCHAR* path, size_t size, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname,
                              const WCHAR* ext);
PLATFORM_API void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext);

// Shell path helpers (buffers of MAX_PATH characters).
PLATFORM_API BOOL WINAPI PathFileExistsW(LPCWSTR pszPath);
PLATFORM_API BOOL WINAPI PathRemoveFileSpecW(LPWSTR pszPath);
PLATFORM_API BOOL WINAPI PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
PLATFORM_API LPWSTR WINAPI PathFindFileNameW(LPCWSTR pszPath);

// Test and tool support: the host path a Windows-style path maps to ("" when it cannot be mapped),
// and the folder that holds the drive folders.
PLATFORM_API std::string PlatformHostPath(LPCWSTR path);
PLATFORM_API std::string PlatformFileRoot();
