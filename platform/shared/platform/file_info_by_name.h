// What a name refers to, asked of the path without opening it (GetFileInformationByName), declared once for both
// builds. The Linux layer answers it from the file system; the SDK of the Windows build (and Wine 8) lacks it,
// and the Windows build implements it over a handle opened without access rights and GetFileInformationByHandle
// (platform/sdk/src/win_support.cpp).
//
// Included after the platform's FILE_ID_128 and IO_REPARSE_TAG_SYMLINK (winnt.h; the stand-in's
// platform/file_info.h in the Linux build).
#pragma once

#include <cstddef>

#include "platform/types.h"

// What a name refers to, without opening it: one look at the path. Only FileStatBasicByNameInfo is offered (the
// other classes fail with ERROR_CALL_NOT_IMPLEMENTED); a buffer smaller than FILE_STAT_BASIC_INFORMATION fails
// with ERROR_INSUFFICIENT_BUFFER. The answer agrees with GetFileInformationByHandle on a handle of the same file:
// VolumeSerialNumber holds its dwVolumeSerialNumber, FileId its file index, CreationTime its ftCreationTime,
// LastWriteTime its ftLastWriteTime, EndOfFile its size (0 for a folder). A link as the last component is
// described itself (it is not followed: its own file id, FILE_ATTRIBUTE_REPARSE_POINT and IO_REPARSE_TAG_SYMLINK).
// A missing name fails as CreateFileW would (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
enum FILE_INFO_BY_NAME_CLASS {
  FileStatByNameInfo = 0,
  FileStatLxByNameInfo = 1,
  FileCaseSensitiveByNameInfo = 2,
  FileStatBasicByNameInfo = 3,
  MaximumFileInfoByNameClass = 4,
};
#ifndef FILE_DEVICE_DISK
#define FILE_DEVICE_DISK 0x00000007u
#endif
struct FILE_STAT_BASIC_INFORMATION {
  LARGE_INTEGER FileId;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  DWORD FileAttributes;
  DWORD ReparseTag;
  DWORD NumberOfLinks;
  DWORD DeviceType;
  DWORD DeviceCharacteristics;
  DWORD Reserved;
  LARGE_INTEGER VolumeSerialNumber;
  FILE_ID_128 FileId128;
};
static_assert(sizeof(FILE_STAT_BASIC_INFORMATION) == 104);
static_assert(offsetof(FILE_STAT_BASIC_INFORMATION, VolumeSerialNumber) == 80);
PLATFORM_API BOOL WINAPI GetFileInformationByName(LPCWSTR FileName, FILE_INFO_BY_NAME_CLASS FileInformationClass,
                                                  LPVOID FileInfoBuffer, ULONG FileInfoBufferSize);
