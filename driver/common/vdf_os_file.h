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
