// GetFileInformationByName (platform/file_info_by_name.h) in the Windows build: not in this SDK, so made over a
// handle opened without access rights.
#include <windows.h>

#include <cstring>

#include "platform/file_info.h"

// Checks the class, the pointers and the buffer size in that order, then opens the name, queries
// the handle, closes it, and only then writes the caller's record. A failed call therefore leaves
// the buffer untouched and the reason in the last error.
BOOL WINAPI GetFileInformationByName(LPCWSTR FileName, FILE_INFO_BY_NAME_CLASS FileInformationClass,
                                     LPVOID FileInfoBuffer, ULONG FileInfoBufferSize) {
  if (FileInformationClass != FileStatBasicByNameInfo) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!FileName || !FileInfoBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (FileInfoBufferSize < sizeof(FILE_STAT_BASIC_INFORMATION)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // No access rights: only the file's attributes are read. A link is described itself, not followed.
  HANDLE h = CreateFileW(FileName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // CreateFileW's own last error reaches the caller unchanged.
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  // Saved at once, because CloseHandle may overwrite the last error before it is reported.
  const DWORD error = GetLastError();
  // Other files have no tag: the zeroed value stands and ReparseTag is 0.
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
  CloseHandle(h);
  if (!ok) {
    SetLastError(error);
    return FALSE;
  }
  auto* out = static_cast<FILE_STAT_BASIC_INFORMATION*>(FileInfoBuffer);
  // Fields not assigned below, such as DeviceCharacteristics and a folder's sizes, stay 0.
  std::memset(out, 0, sizeof(*out));
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined:
  // high 1, low 2 gives 0x100000002.
  out->FileId.QuadPart =
      static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  out->CreationTime.LowPart = info.ftCreationTime.dwLowDateTime;
  out->CreationTime.HighPart = static_cast<LONG>(info.ftCreationTime.dwHighDateTime);
  out->LastAccessTime.LowPart = info.ftLastAccessTime.dwLowDateTime;
  out->LastAccessTime.HighPart = static_cast<LONG>(info.ftLastAccessTime.dwHighDateTime);
  out->LastWriteTime.LowPart = info.ftLastWriteTime.dwLowDateTime;
  out->LastWriteTime.HighPart = static_cast<LONG>(info.ftLastWriteTime.dwHighDateTime);
  // BY_HANDLE_FILE_INFORMATION carries no change time, so the last write time stands in.
  out->ChangeTime = out->LastWriteTime;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    out->EndOfFile.QuadPart =
        static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // Not rounded up to clusters: a 10-byte file reports 10.
    out->AllocationSize = out->EndOfFile;
  }
  out->FileAttributes = info.dwFileAttributes;
  out->ReparseTag = tag.ReparseTag;
  out->NumberOfLinks = info.nNumberOfLinks;
  out->DeviceType = FILE_DEVICE_DISK;
  out->VolumeSerialNumber.QuadPart = info.dwVolumeSerialNumber;
  // Fills the first 8 of the 16 identifier bytes; the rest keep their zeros.
  std::memcpy(out->FileId128.Identifier, &out->FileId.QuadPart, sizeof(out->FileId.QuadPart));
  return TRUE;
}
