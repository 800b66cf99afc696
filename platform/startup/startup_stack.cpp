// The start-up stack made present in one call (see startup_heap.h for why).
//
// This runs before the C++ runtime and every library of the program are initialised: it uses the C library
// only, and no static object that needs a constructor.
#include <sys/mman.h>
#include <unistd.h>

#include "platform_startup/startup_heap.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; an older kernel refuses it and nothing changes
#endif

namespace platform {
namespace {

bool g_ran = false;
StartupStack g_stack;

}  // namespace

// Not inlined: the range is measured from this function's own frame, below its caller's.
__attribute__((noinline)) StartupStack PrepareStartupStack() {
  if (g_ran) return g_stack;
  g_ran = true;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return g_stack;
  const auto page = static_cast<std::uintptr_t>(page_size);
  volatile char here = 0;
  // The page of this frame is present already; the range is the kStartupStackBytes below it. The main
  // thread's stack mapping reaches at least 128 KB below the program's arguments from the start, so the range
  // lies in it; where it does not, madvise fails and nothing changes.
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(&here) & ~(page - 1);
  if (to < kStartupStackBytes) return g_stack;
  const std::uintptr_t from = to - kStartupStackBytes;
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return g_stack;
  g_stack.applied = true;
  g_stack.from = from;
  g_stack.to = to;
  return g_stack;
}

StartupStack CurrentStartupStack() { return g_stack; }

}  // namespace platform
