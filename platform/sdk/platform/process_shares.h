// Platform layer: objects shared by every library of the process.
// In the Windows build each driver library compiles the same table (platform/src/process_shares.cpp) into
// itself: the table is the library's own, so each library builds its own objects (sharing them is only a
// saving, which the Windows build does not make).
//
// Several libraries of one process build the same read-only object from the same input (each driver library
// reads the same description file while it starts). The table here lets the first one keep what it built under
// a name, and the others take it instead of building their own. An entry is named by a kind (a text: what the
// object is, with whatever fixes its layout) and a key (bytes: which input it was made from, e.g. the identity of
// a file). The table counts the users of each object; it never builds, copies or frees one. The object must be
// plain memory that any user can free alike (the process's allocator, or pages mapped for it), since whoever
// drops the last reference frees it, and the library that built it may be gone by then.
#pragma once

#include <windows.h>

#include <cstddef>

// The object held under (kind, key) with one more reference taken; null when none is held (nothing taken).
void* WINAPI ProcessShareFind(const char* kind, const void* key, size_t keySize);
// Offers an object built after Find found none. When another user offered one first, that one is returned with
// a reference taken and the caller's object is not held (the caller frees its own); otherwise the caller's
// object is held with one reference and returned. Null arguments give null (ERROR_INVALID_PARAMETER), and so does
// a table that cannot grow (ERROR_NOT_ENOUGH_MEMORY): the caller's object is then not held, and stays its own.
void* WINAPI ProcessShareOffer(const char* kind, const void* key, size_t keySize, void* object);
// Drops one reference. TRUE when that was the last one: the entry is gone and the caller frees the object.
// FALSE otherwise, and for an object the table does not hold (ERROR_INVALID_PARAMETER; nothing changes).
BOOL WINAPI ProcessShareRelease(void* object);
// References held on the object (0 when the table does not hold it).
size_t WINAPI ProcessShareUsers(const void* object);
