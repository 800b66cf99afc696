// Platform layer: memory blocks (Global*, Local*, Heap*) and the memory helpers.
//
// Every block handed out is tracked: a stale or foreign handle is refused (ERROR_INVALID_HANDLE) instead of
// being freed, and tests can count live blocks and make allocations fail.
#pragma once

#include <cstring>

#include "platform/errors.h"
#include "platform/types.h"

// Closes any kernel handle (file, event, thread, token, ...). Unknown handles: ERROR_INVALID_HANDLE.
PLATFORM_API BOOL WINAPI CloseHandle(HANDLE h);

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

// GMEM_FIXED answers a pointer; GMEM_MOVEABLE a handle that GlobalLock turns into a pointer. Failure: NULL and
// ERROR_NOT_ENOUGH_MEMORY. Zero-byte blocks are valid.
PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
// Grows or shrinks a block (GMEM_ZEROINIT clears the new tail). A fixed block moves only with GMEM_MOVEABLE in
// flags; a moveable block keeps its handle and moves while it is not locked. GMEM_MODIFY is not supported.
PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags);
// NULL when freed; the handle itself (and ERROR_INVALID_HANDLE) when it is not a live block. NULL is accepted.
PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL h);
PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL h);
// Non-zero while still locked; FALSE with NO_ERROR when the lock count reaches zero, or ERROR_NOT_LOCKED.
PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL h);
PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL h);
// The handle of a block from its locked pointer (the pointer itself for a fixed block).
PLATFORM_API HGLOBAL WINAPI GlobalHandle(LPCVOID p);
// Lock count in the low byte; GMEM_INVALID_HANDLE for a stale handle.
PLATFORM_API UINT WINAPI GlobalFlags(HGLOBAL h);

PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
PLATFORM_API HLOCAL WINAPI LocalReAlloc(HLOCAL h, SIZE_T bytes, UINT flags);
PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL h);
PLATFORM_API LPVOID WINAPI LocalLock(HLOCAL h);
PLATFORM_API BOOL WINAPI LocalUnlock(HLOCAL h);
PLATFORM_API SIZE_T WINAPI LocalSize(HLOCAL h);

// One process heap; HeapCreate is not offered. HEAP_GENERATE_EXCEPTIONS is ignored (failures return NULL).
PLATFORM_API HANDLE WINAPI GetProcessHeap();
PLATFORM_API LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
PLATFORM_API LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T bytes);
PLATFORM_API BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID p);
PLATFORM_API SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID p);

inline void ZeroMemory(void* p, size_t n) {
  if (n) std::memset(p, 0, n);
}
inline void FillMemory(void* p, size_t n, BYTE v) {
  if (n) std::memset(p, v, n);
}
inline void CopyMemory(void* dst, const void* src, size_t n) {
  if (n) std::memcpy(dst, src, n);
}
inline void MoveMemory(void* dst, const void* src, size_t n) {
  if (n) std::memmove(dst, src, n);
}
// Clears a buffer in a way the compiler may not drop (keys, passwords), at the speed of memset: a byte-wise
// volatile loop costs microseconds on a record of a few kilobytes, and some are wiped at every page.
inline void* SecureZeroMemory(void* p, size_t n) {
  if (n) explicit_bzero(p, n);
  return p;
}
#define RtlZeroMemory ZeroMemory
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory
#define RtlSecureZeroMemory SecureZeroMemory

namespace platform {

// For tests: the number of live blocks handed out by Global*, Local* and Heap* together.
PLATFORM_API size_t LiveAllocationCount();
// For tests: the nth allocation from now (1 = the next one) fails with ERROR_NOT_ENOUGH_MEMORY; 0 turns it off.
// Reallocations that need a new block count as allocations.
PLATFORM_API void FailNthAllocation(unsigned long nth);
// For tests: every allocation fails while on.
PLATFORM_API void FailAllAllocations(bool on);
// For tests: both failure switches off.
PLATFORM_API void ResetAllocationFailures();

}  // namespace platform
