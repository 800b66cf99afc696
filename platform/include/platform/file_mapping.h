// Platform layer: read-only file mappings (CreateFileMappingW, MapViewOfFile, UnmapViewOfFile).
//
// Declared apart from files.h: only the description reader and the layer's own tests map files.
#pragma once

#include "platform/files.h"
#include "platform/types.h"

#define ERROR_FILE_INVALID 1006L
#define ERROR_MAPPED_ALIGNMENT 1132L
#define ERROR_USER_MAPPED_FILE 1224L

// File mappings. Only read-only mappings of files are offered: CreateFileMappingW takes a handle opened for
// reading, PAGE_READONLY, no name and no security attributes (anything else fails with
// ERROR_CALL_NOT_IMPLEMENTED; a handle without read access with ERROR_ACCESS_DENIED, a folder or device with
// ERROR_ACCESS_DENIED too). A maximum size of 0 maps the whole file; an empty file then fails with
// ERROR_FILE_INVALID; a maximum size above the file's size fails with ERROR_INVALID_PARAMETER (a read-only
// mapping cannot grow its file). MapViewOfFile takes FILE_MAP_READ (FILE_MAP_WRITE: ERROR_ACCESS_DENIED;
// FILE_MAP_COPY and FILE_MAP_EXECUTE: ERROR_CALL_NOT_IMPLEMENTED), an offset that is a multiple of 64 KiB
// (else ERROR_MAPPED_ALIGNMENT) and a byte count within the mapping (0: to its end; past it:
// ERROR_ACCESS_DENIED). A view stays valid after its mapping handle is closed, until UnmapViewOfFile
// (an address that no view starts at: ERROR_INVALID_ADDRESS).
// Views of an unchanged file share one image per process: every mapping of the same file with the same
// size and change times hands out the same addresses, and the image stays mapped for a while after its
// last view (a few files, a bounded amount), so that the next mapping of it costs no page faults. A file
// that changed (other size or change time, or another file under the name) gets an image of its own.
// While a view or mapping of a file lives, shrinking that file through this layer (SetEndOfFile below its
// size, CreateFileW with CREATE_ALWAYS or TRUNCATE_EXISTING, CopyFileW over it) fails with
// ERROR_USER_MAPPED_FILE.
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_EXECUTE 0x0020
PLATFORM_API HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                                              DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                              LPCWSTR lpName);
PLATFORM_API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                         DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
PLATFORM_API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
