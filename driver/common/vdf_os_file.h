// The few file operations the description-file reader needs, over the platform's file API.
#pragma once

#include <platform/win32.h>

#include <cstdint>

HANDLE VdfOsOpen(LPCWSTR path);  // generic read, shared for reading, existing files only
bool VdfOsValid(HANDLE h);
bool VdfOsSize(HANDLE h, uint64_t* size);
bool VdfOsRead(HANDLE h, void* dst, DWORD count, DWORD* got);
bool VdfOsSeek(HANDLE h, DWORD offset);
void VdfOsClose(HANDLE h);
// A read-only view of the first size bytes (not 0) of the open file, or null when they cannot be mapped (the
// file is shorter now, or mapping is not possible). Views of an unchanged file are shared by every library
// of the process.
const BYTE* VdfOsMapView(HANDLE h, uint64_t size);
void VdfOsUnmapView(const BYTE* view);

// What names an open description file in the process: its volume, file number, size and change times, and its
// first bytes (the file header and the first section's header: a file put where a deleted one was, with the
// same number, size and times, still differs there unless it has the same layout). Two files with the same
// identity read the same bytes.
struct VdfOsIdentity {
  uint32_t volume;
  uint32_t indexHigh, indexLow;
  uint32_t sizeHigh, sizeLow;
  uint32_t createdLow, createdHigh;
  uint32_t writtenLow, writtenHigh;
  uint8_t head[60];  // zero past the end of a shorter file
};
// False when the handle's identity cannot be had, or the file's size is not expectedSize (it changed since it
// was read). head is left zero: the caller fills it from the bytes it read.
bool VdfOsIdentityOf(HANDLE h, uint64_t expectedSize, VdfOsIdentity* out);
// The same whatever the size, which goes to *size: one question of the file where asking its size and then its
// identity takes two.
bool VdfOsIdentityAndSize(HANDLE h, VdfOsIdentity* out, uint64_t* size);
// The identity (head left zero) and size of the file the path names now, asked of the path without opening it
// (one look at it); equal to VdfOsIdentityAndSize's for a handle of that file. False when it cannot be asked.
bool VdfOsPathIdentity(LPCWSTR path, VdfOsIdentity* out, uint64_t* size);
