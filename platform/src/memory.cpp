// Global*, Local*, Heap* and CoTaskMem* blocks over malloc, tracked in one table.
//
// The table knows every live block by the value handed out (the pointer of a fixed block, an opaque handle of
// a moveable one), so a double or foreign free is answered with ERROR_INVALID_HANDLE instead of corrupting the
// heap, tests can count live blocks, and allocations can be made to fail on purpose.
#include "platform/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com.h"

namespace {

struct Block {
  BYTE* data = nullptr;
  size_t size = 0;      // what the caller asked for
  size_t capacity = 0;  // what malloc gave (at least 1)
  bool moveable = false;
  bool mapped = false;  // data is an anonymous mapping of its own (a large zeroed block)
  int locks = 0;
  char* token = nullptr;  // the handle of a moveable block: a live 1-byte allocation, so it can't alias data
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Handle value -> block. GlobalHandle, the one question by a moveable block's data pointer, searches it: it is
// rare, and a second table kept for it cost every moveable block an insertion and a removal.
std::unordered_map<uintptr_t, Block>& Blocks() {
  static auto* t = new std::unordered_map<uintptr_t, Block>();
  return *t;
}

std::atomic<unsigned long> g_fail_countdown{0};
std::atomic<bool> g_fail_all{false};

// True when the allocation about to happen must fail (test switch).
bool InjectFailure() {
  if (g_fail_all.load()) return true;
  unsigned long n = g_fail_countdown.load();
  while (n != 0) {
    if (g_fail_countdown.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}

// Large zeroed blocks (the libraries' text pools, the UI plug-in's context, for two) are mappings of their own:
// their pages come zeroed from the kernel and cost nothing until touched, and a first touch of a page costs as
// much as clearing it. From malloc they would be cleared byte by byte whenever the heap reuses memory, as it
// does once an earlier large block was freed.
constexpr size_t kMapZeroedFrom = 128 * 1024;

BYTE* RawAlloc(size_t bytes, bool zero, bool* mapped) {
  *mapped = false;
  if (InjectFailure()) return nullptr;
  size_t cap = bytes ? bytes : 1;
  if (zero && cap >= kMapZeroedFrom) {
    void* p = ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    *mapped = true;
    return static_cast<BYTE*>(p);
  }
  return static_cast<BYTE*>(zero ? std::calloc(1, cap) : std::malloc(cap));
}

void RawFree(BYTE* data, size_t capacity, bool mapped) {
  if (mapped)
    ::munmap(data, capacity);
  else
    std::free(data);
}

HANDLE NewBlock(UINT flags, SIZE_T bytes) {
  bool moveable = (flags & GMEM_MOVEABLE) != 0;
  bool mapped = false;
  BYTE* data = RawAlloc(bytes, (flags & GMEM_ZEROINIT) != 0, &mapped);
  char* token = nullptr;
  if (data && moveable) {
    token = static_cast<char*>(std::malloc(1));
    if (!token) {
      RawFree(data, bytes ? bytes : 1, mapped);
      data = nullptr;
    }
  }
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block b;
  b.data = data;
  b.size = bytes;
  b.capacity = bytes ? bytes : 1;
  b.moveable = moveable;
  b.mapped = mapped;
  b.token = token;
  uintptr_t h = moveable ? reinterpret_cast<uintptr_t>(token) : reinterpret_cast<uintptr_t>(data);
  std::lock_guard<std::mutex> g(Lock());
  Blocks()[h] = b;
  return reinterpret_cast<HANDLE>(h);
}

Block* Find(HANDLE h) {
  auto it = Blocks().find(reinterpret_cast<uintptr_t>(h));
  return it == Blocks().end() ? nullptr : &it->second;
}

HANDLE FreeBlock(HANDLE h) {
  if (!h) return nullptr;
  Block b;
  {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Blocks().find(reinterpret_cast<uintptr_t>(h));
    if (it == Blocks().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return h;
    }
    b = it->second;
    Blocks().erase(it);
  }
  RawFree(b.data, b.capacity, b.mapped);
  std::free(b.token);
  return nullptr;
}

LPVOID LockBlock(HANDLE h) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (b->moveable && b->locks < 0xFF) ++b->locks;
  return b->data;
}

BOOL UnlockBlock(HANDLE h) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->moveable) return TRUE;  // fixed blocks are always "locked"
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T SizeOf(HANDLE h) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

// Resizes a block. mayMove: a fixed block may get a new address (the new pointer is returned).
HANDLE ResizeBlock(HANDLE h, SIZE_T bytes, bool zeroTail, bool mayMove) {
  std::unique_lock<std::mutex> g(Lock());
  Block* b = Find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  size_t old = b->size;
  if (bytes <= b->capacity) {
    if (zeroTail && bytes > old) std::memset(b->data + old, 0, bytes - old);
    b->size = bytes;
    return h;
  }
  bool canMove = b->moveable ? b->locks == 0 : mayMove;
  if (!canMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool mapped = false;
  BYTE* data = RawAlloc(bytes, false, &mapped);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(data, b->data, old);
  if (zeroTail) std::memset(data + old, 0, bytes - old);
  RawFree(b->data, b->capacity, b->mapped);
  Block nb = *b;
  nb.data = data;
  nb.mapped = mapped;
  nb.size = bytes;
  nb.capacity = bytes;
  if (nb.moveable) {
    *b = nb;
    return h;
  }
  Blocks().erase(reinterpret_cast<uintptr_t>(h));
  Blocks()[reinterpret_cast<uintptr_t>(data)] = nb;
  return data;
}

HANDLE ReAlloc(HANDLE h, SIZE_T bytes, UINT flags) {
  if (flags & GMEM_MODIFY) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  // changing a block's attributes is not offered
    return nullptr;
  }
  return ResizeBlock(h, bytes, (flags & GMEM_ZEROINIT) != 0, (flags & GMEM_MOVEABLE) != 0);
}

// Stands for the one process heap; never dereferenced.
int g_process_heap_tag;

bool IsProcessHeap(HANDLE heap) { return heap == &g_process_heap_tag; }

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) { return NewBlock(flags, bytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) { return ReAlloc(h, bytes, flags); }
HGLOBAL WINAPI GlobalFree(HGLOBAL h) { return FreeBlock(h); }
LPVOID WINAPI GlobalLock(HGLOBAL h) { return LockBlock(h); }
BOOL WINAPI GlobalUnlock(HGLOBAL h) { return UnlockBlock(h); }
SIZE_T WINAPI GlobalSize(HGLOBAL h) { return SizeOf(h); }

HGLOBAL WINAPI GlobalHandle(LPCVOID p) {
  std::lock_guard<std::mutex> g(Lock());
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  for (const auto& [h, b] : Blocks())
    if (b.moveable && b.data == p) return reinterpret_cast<HGLOBAL>(h);
  if (Blocks().count(v)) return const_cast<LPVOID>(p);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

UINT WINAPI GlobalFlags(HGLOBAL h) {
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  return static_cast<UINT>(b->locks & 0xFF);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return NewBlock(flags, bytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL h, SIZE_T bytes, UINT flags) { return ReAlloc(h, bytes, flags); }
HLOCAL WINAPI LocalFree(HLOCAL h) { return FreeBlock(h); }
LPVOID WINAPI LocalLock(HLOCAL h) { return LockBlock(h); }
BOOL WINAPI LocalUnlock(HLOCAL h) { return UnlockBlock(h); }
SIZE_T WINAPI LocalSize(HLOCAL h) { return SizeOf(h); }

HANDLE WINAPI GetProcessHeap() { return &g_process_heap_tag; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!IsProcessHeap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return NewBlock((flags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : 0, bytes);
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T bytes) {
  if (!IsProcessHeap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return ResizeBlock(p, bytes, (flags & HEAP_ZERO_MEMORY) != 0, (flags & HEAP_REALLOC_IN_PLACE_ONLY) == 0);
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID p) {
  if (!IsProcessHeap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return FreeBlock(p) == nullptr ? TRUE : FALSE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD, LPCVOID p) {
  if (!IsProcessHeap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  std::lock_guard<std::mutex> g(Lock());
  Block* b = Find(const_cast<LPVOID>(p));
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  return b->size;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) { return NewBlock(GMEM_FIXED, bytes); }
LPVOID WINAPI CoTaskMemRealloc(LPVOID p, SIZE_T bytes) {
  if (!p) return NewBlock(GMEM_FIXED, bytes);
  return ResizeBlock(p, bytes, false, true);
}
void WINAPI CoTaskMemFree(LPVOID p) { FreeBlock(p); }

namespace platform {

size_t LiveAllocationCount() {
  std::lock_guard<std::mutex> g(Lock());
  return Blocks().size();
}
void FailNthAllocation(unsigned long nth) { g_fail_countdown.store(nth); }
void FailAllAllocations(bool on) { g_fail_all.store(on); }
void ResetAllocationFailures() {
  g_fail_countdown.store(0);
  g_fail_all.store(false);
}

}  // namespace platform
