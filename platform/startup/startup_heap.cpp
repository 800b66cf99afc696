// The start-up heap on a transparent huge page (see startup_heap.h for why and how).
//
// This runs before the C++ runtime and every library of the program are initialised: it uses the C library
// only, and no static object that needs a constructor.
#include "platform_startup/startup_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// malloc's own padding of each growth of the heap (its documented default), put back after the first growth.
constexpr int kDefaultTopPad = 128 * 1024;

bool g_ran = false;
StartupHeap g_heap;

}  // namespace

StartupHeap PrepareStartupHeap() {
  if (g_ran) return g_heap;
  g_ran = true;
  // Only a heap nothing was allocated from yet can be moved and advised before its first touch.
  if (mallinfo2().arena != 0) return g_heap;
  const long page_size = sysconf(_SC_PAGESIZE);
  void* const initial = sbrk(0);
  if (page_size <= 0 || initial == reinterpret_cast<void*>(-1)) return g_heap;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto now = reinterpret_cast<std::uintptr_t>(initial);
  const std::uintptr_t huge = (now + page + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t start = huge - page;  // malloc's first headers go in this page, below the huge range
  if (sbrk(static_cast<intptr_t>(start - now)) == reinterpret_cast<void*>(-1)) return g_heap;

  // One growth past the end of the huge range: the heap is then one mapping that holds all of it.
  mallopt(M_TOP_PAD, static_cast<int>(kHugePage + page));
  void* first = malloc(1);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, kDefaultTopPad);
  const auto at = reinterpret_cast<std::uintptr_t>(first);
  const bool heap_here = first != nullptr && at >= start && at < huge && end >= huge + kHugePage;
  if (!heap_here) {
    // Another malloc (a sanitizer's, valgrind's) or a break that could not grow: put the break back if
    // nothing moved it since.
    free(first);
    if (reinterpret_cast<std::uintptr_t>(sbrk(0)) == start) sbrk(-static_cast<intptr_t>(start - now));
    return g_heap;
  }
  if (madvise(reinterpret_cast<void*>(huge), kHugePage, MADV_HUGEPAGE) != 0) {
    free(first);
    return g_heap;
  }
  // Trimming the top of the heap would cut into the huge page (and flush the TLB): never trim. Blocks up to
  // kStartupHeapMappedFrom come from the heap instead of mappings of their own.
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kStartupHeapMappedFrom));
  free(first);
  g_heap.applied = true;
  g_heap.huge = huge;
  g_heap.huge_bytes = kHugePage;
  // Carved from the top of a heap nothing wrote in yet (malloc writes the headers around it, not in it): all
  // zero, and cleared by the kernel at the huge page's first touch like the rest.
  const std::uintptr_t after = huge + kHugePage;
  if (void* fresh = malloc(kStartupHeapFreshBytes)) {
    const auto f = reinterpret_cast<std::uintptr_t>(fresh);
    if (f >= start && f + kStartupHeapFreshBytes <= after) {
      g_heap.fresh = fresh;
      g_heap.fresh_bytes = kStartupHeapFreshBytes;
    } else {
      free(fresh);
    }
  }
  return g_heap;
}

StartupHeap CurrentStartupHeap() { return g_heap; }

}  // namespace platform
