// SQLite's memory: small blocks from free lists of a few sizes, larger ones from malloc.
//
// Opening the store and preparing its statements make about 1,800 small allocations (the schema's tables and
// columns, each statement's parse tree, program and column names) and free about half of them soon after.
// The SQLite we link is built without its lookaside memory, so each of them went to malloc, mostly carving
// new memory at ~150 instructions a block and ~100 a free. Here a block of up to kLargest bytes is taken from
// the free list of its size class or carved from a slab (itself from malloc), and goes back to that list when
// freed: a few instructions each. Slabs are never given back; what they hold is bounded by the most small
// memory SQLite ever held at once. Blocks above kLargest (the page cache's pages, big statements' programs)
// come from malloc each.
//
// Every block has an 8-byte header before it: its size class, or kLargeClass and its length for a block from
// malloc. Blocks are 8-byte aligned, as SQLite requires.
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TN47_STORE_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TN47_STORE_MEMORY_ASAN 1
#endif
#endif
#if defined(TN47_STORE_MEMORY_ASAN)
#include <sanitizer/asan_interface.h>
// A free block and the slab not yet carved are poisoned: a use after free (or past a block's end into a free
// neighbour) is reported as it is with malloc's blocks.
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform::store {
namespace {

constexpr size_t kHeader = 8;
constexpr size_t kStep = 16;                     // class c holds blocks of (c + 1) * kStep bytes
constexpr size_t kLargest = 1024;                // the largest block served from a class
constexpr size_t kClasses = kLargest / kStep;    // 64
constexpr uint64_t kLargeClass = 0xffffffffull;  // header tag of a block from malloc (length in the high half)
constexpr size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Only touched under g_spin: SQLite's calls come from any thread holding the store lock, but the allocator
// does not rely on it.
FreeBlock* g_free[kClasses] = {};
char* g_carve = nullptr;  // the unused rest of the current slab
size_t g_carve_left = 0;
std::atomic_flag g_spin = ATOMIC_FLAG_INIT;

void Lock() {
  while (g_spin.test_and_set(std::memory_order_acquire)) ::sched_yield();
}
void Unlock() { g_spin.clear(std::memory_order_release); }

size_t ClassOf(size_t n) { return n == 0 ? 0 : (n - 1) / kStep; }
size_t ClassBytes(size_t c) { return (c + 1) * kStep; }

// A block's header, poisoned in sanitized builds but while it is read or written here: a write past the end of
// the block before it is then reported.
uint64_t HeaderOf(void* p) {
  char* h = static_cast<char*>(p) - kHeader;
  UNPOISON(h, kHeader);
  uint64_t v;
  std::memcpy(&v, h, kHeader);
  POISON(h, kHeader);
  return v;
}
void SetHeader(void* p, uint64_t v) {
  char* h = static_cast<char*>(p) - kHeader;
  UNPOISON(h, kHeader);
  std::memcpy(h, &v, kHeader);
  POISON(h, kHeader);
}

// A block of class c (its header set), or null when memory runs out.
void* TakeSmall(size_t c) {
  const size_t bytes = ClassBytes(c);
  Lock();
  char* block;
  if (FreeBlock* f = g_free[c]) {
    UNPOISON(f, sizeof(FreeBlock));
    g_free[c] = f->next;
    block = reinterpret_cast<char*>(f);
  } else {
    if (g_carve_left < kHeader + bytes) {
      // The rest of the slab (less than one block of this class) stays poisoned and unused.
      char* slab = static_cast<char*>(std::malloc(kSlabBytes));
      if (!slab) {
        Unlock();
        return nullptr;
      }
      POISON(slab, kSlabBytes);
      g_carve = slab;
      g_carve_left = kSlabBytes;
    }
    block = g_carve + kHeader;
    g_carve += kHeader + bytes;
    g_carve_left -= kHeader + bytes;
  }
  SetHeader(block, c);
  Unlock();
  UNPOISON(block, bytes);
  return block;
}

void* Malloc(int n) {
  if (n < 0) return nullptr;
  const size_t bytes = static_cast<size_t>(n);
  if (bytes <= kLargest) return TakeSmall(ClassOf(bytes));
  char* raw = static_cast<char*>(std::malloc(kHeader + bytes));
  if (!raw) return nullptr;
  SetHeader(raw + kHeader, kLargeClass | (static_cast<uint64_t>(bytes) << 32));
  return raw + kHeader;
}

void Free(void* p) {
  if (!p) return;
  const uint64_t h = HeaderOf(p);
  if ((h & kLargeClass) == kLargeClass) {
    UNPOISON(static_cast<char*>(p) - kHeader, kHeader);
    std::free(static_cast<char*>(p) - kHeader);
    return;
  }
  POISON(p, ClassBytes(h));
  Lock();
  UNPOISON(p, sizeof(FreeBlock));
  auto* f = static_cast<FreeBlock*>(p);
  f->next = g_free[h];
  g_free[h] = f;
  POISON(p, sizeof(FreeBlock));
  Unlock();
}

int Size(void* p) {
  if (!p) return 0;
  const uint64_t h = HeaderOf(p);
  if ((h & kLargeClass) == kLargeClass) return static_cast<int>(h >> 32);
  return static_cast<int>(ClassBytes(h));
}

void* Realloc(void* p, int n) {
  if (!p) return Malloc(n);
  if (n < 0) return nullptr;
  const size_t bytes = static_cast<size_t>(n);
  const uint64_t h = HeaderOf(p);
  const bool large = (h & kLargeClass) == kLargeClass;
  if (!large && bytes <= ClassBytes(h)) return p;  // fits its block
  if (large && bytes > kLargest) {
    UNPOISON(static_cast<char*>(p) - kHeader, kHeader);
    char* raw = static_cast<char*>(std::realloc(static_cast<char*>(p) - kHeader, kHeader + bytes));
    if (!raw) {
      POISON(static_cast<char*>(p) - kHeader, kHeader);
      return nullptr;
    }
    SetHeader(raw + kHeader, kLargeClass | (static_cast<uint64_t>(bytes) << 32));
    return raw + kHeader;
  }
  void* q = Malloc(n);
  if (!q) return nullptr;
  const size_t old = static_cast<size_t>(Size(p));
  std::memcpy(q, p, old < bytes ? old : bytes);
  Free(p);
  return q;
}

int Roundup(int n) {
  if (n <= 0) return kStep;
  if (static_cast<size_t>(n) <= kLargest) return static_cast<int>(ClassBytes(ClassOf(static_cast<size_t>(n))));
  return (n + 7) & ~7;
}

int Init(void*) { return SQLITE_OK; }
void Shutdown(void*) {}

}  // namespace

// Installs the allocator; SQLite refuses it (harmlessly) once it was started. A fork while another thread is
// inside the allocator would leave the child's copy of the spin lock held: the fork waits for it instead.
void InstallStoreMemory() {
  static const sqlite3_mem_methods methods = {Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK) ::pthread_atfork(Lock, Unlock, Unlock);
}

}  // namespace platform::store
