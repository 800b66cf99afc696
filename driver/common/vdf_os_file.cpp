// File operations of the description-file reader.
#include "vdf_os_file.h"

#include <platform/file_info.h>
#include <platform/file_mapping.h>

#include <cstring>

// Wraps the Win32 file calls so that failure comes back as false, null or a handle that VdfOsValid
// rejects. A handle from VdfOsOpen shares reading only, so nobody can open the file for writing
// while it is held. Reads start at the handle's file pointer, so VdfOsSeek has to come before
// VdfOsRead. An identity comes from an open handle or from a path alone, and both routes fill the
// same fields so that their results can be compared.
HANDLE VdfOsOpen(LPCWSTR path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool VdfOsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

bool VdfOsSize(HANDLE h, uint64_t* size) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(h, &high);
  // 0xFFFFFFFF is also the low half of a real size such as 0x1FFFFFFFF, so only the last error,
  // cleared beforehand, tells failure apart.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = (uint64_t(high) << 32) | low;
  return true;
}

bool VdfOsRead(HANDLE h, void* dst, DWORD count, DWORD* got) {
  *got = 0;
  // At the end of the file ReadFile succeeds with zero bytes, so callers must check got as well as
  // the result.
  return ReadFile(h, dst, count, got, nullptr) != FALSE;
}

bool VdfOsSeek(HANDLE h, DWORD offset) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  // Passing high makes the distance 64-bit, so offset 0x80000000 stays positive; with a null
  // pointer it would be taken as a negative move.
  DWORD r = SetFilePointer(h, static_cast<LONG>(offset), &high, FILE_BEGIN);
  return !(r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

void VdfOsClose(HANDLE h) { CloseHandle(h); }

const BYTE* VdfOsMapView(HANDLE h, uint64_t size) {
  // Windows cannot map an empty file.
  if (size == 0) return nullptr;
  HANDLE mapping =
      CreateFileMappingW(h, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
  if (!mapping) return nullptr;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  CloseHandle(mapping);  // the view keeps the mapping
  return static_cast<const BYTE*>(view);
}

void VdfOsUnmapView(const BYTE* view) {
  if (view) UnmapViewOfFile(view);
}

bool VdfOsIdentityOf(HANDLE h, uint64_t expectedSize, VdfOsIdentity* out) {
  uint64_t size = 0;
  VdfOsIdentity identity;
  // A size other than the expected one means the content changed, and out is then left untouched.
  if (!VdfOsIdentityAndSize(h, &identity, &size) || size != expectedSize) return false;
  *out = identity;
  return true;
}

bool VdfOsIdentityAndSize(HANDLE h, VdfOsIdentity* out, uint64_t* size) {
  if (!VdfOsValid(h)) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  *size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Clears whatever the assignments below do not set, so equal files give equal bytes.
  std::memset(out, 0, sizeof(*out));
  out->volume = info.dwVolumeSerialNumber;
  out->indexHigh = info.nFileIndexHigh;
  out->indexLow = info.nFileIndexLow;
  out->sizeHigh = info.nFileSizeHigh;
  out->sizeLow = info.nFileSizeLow;
  out->createdLow = info.ftCreationTime.dwLowDateTime;
  out->createdHigh = info.ftCreationTime.dwHighDateTime;
  out->writtenLow = info.ftLastWriteTime.dwLowDateTime;
  out->writtenHigh = info.ftLastWriteTime.dwHighDateTime;
  return true;
}

bool VdfOsPathIdentity(LPCWSTR path, VdfOsIdentity* out, uint64_t* size) {
  FILE_STAT_BASIC_INFORMATION info{};
  if (!path || !GetFileInformationByName(path, FileStatBasicByNameInfo, &info, sizeof(info))) return false;
  // Only a regular file has the identity a handle gives (a folder, a device or a link never equals one opened).
  if (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  const auto fileSize = static_cast<uint64_t>(info.EndOfFile.QuadPart);
  const auto index = static_cast<uint64_t>(info.FileId.QuadPart);
  const auto created = static_cast<uint64_t>(info.CreationTime.QuadPart);
  const auto written = static_cast<uint64_t>(info.LastWriteTime.QuadPart);
  std::memset(out, 0, sizeof(*out));
  // The handle query gives a 32-bit serial, so only the low half of this 64-bit one is kept to
  // match.
  out->volume = static_cast<uint32_t>(info.VolumeSerialNumber.QuadPart);
  out->indexHigh = static_cast<uint32_t>(index >> 32);
  out->indexLow = static_cast<uint32_t>(index);
  out->sizeHigh = static_cast<uint32_t>(fileSize >> 32);
  out->sizeLow = static_cast<uint32_t>(fileSize);
  out->createdLow = static_cast<uint32_t>(created);
  out->createdHigh = static_cast<uint32_t>(created >> 32);
  out->writtenLow = static_cast<uint32_t>(written);
  out->writtenHigh = static_cast<uint32_t>(written >> 32);
  *size = fileSize;
  return true;
}
