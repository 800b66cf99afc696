// The start-up heap of a short-lived program: its first 2 MB of heap on one transparent huge page.
//
// A program that builds its tables at start (the host tools) writes about a megabyte of fresh heap before it
// does any work, page by page: on a virtual machine every first touch of a 4 KB page is a fault costing
// 10-15 us, so a quarter of a megabyte of faults costs more than all the instructions around them. One huge
// page costs one fault of about 0.2 ms for all 512 pages.
//
// The kernel gives a huge page only to an aligned 2 MB range that lies wholly in one mapping advised
// MADV_HUGEPAGE before anything in the range was touched. The heap's start is placed at random, so a heap
// left where it starts, or advised after malloc wrote its first headers there, gets the huge page in some
// runs and not in others. PrepareStartupHeap therefore runs before the first allocation of the process (from
// the program's .preinit_array, ahead of every library's initialisers) and:
//   1. moves the program break to one page below a 2 MB boundary (the skipped range is never touched, so it
//      costs address space only),
//   2. has malloc grow its heap once past the end of the aligned 2 MB, so the heap is one mapping,
//   3. advises the aligned 2 MB MADV_HUGEPAGE while malloc has written only in the page below it,
//   4. keeps malloc from giving that heap back (trimming would cut the huge page) and serves blocks up to
//      1 MB from the heap (from a mapping of its own each would fault its pages in and flush the TLB when
//      freed).
// Where malloc is not the C library's (sanitizer and valgrind runs) or the heap is in use already, it changes
// nothing that stays: the break is put back when nothing else moved it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct StartupHeap {
  bool applied = false;        // the heap was prepared
  std::uintptr_t huge = 0;     // start of the advised range (2 MB aligned), when applied
  std::size_t huge_bytes = 0;  // its length
  // A block of the heap taken first, before anything was written in it: every byte of it is still zero. For
  // the platform's zeroed blocks (platform::SetFreshZeroedMemory), which then need no clearing where they come
  // from it. Null when not applied.
  void* fresh = nullptr;
  std::size_t fresh_bytes = 0;
};

// Prepares the heap as described above; at most once per process (later calls answer the first result).
StartupHeap PrepareStartupHeap();

// What PrepareStartupHeap answered, or a default StartupHeap when it never ran.
StartupHeap CurrentStartupHeap();

// The start-up stack: the pages below the program's first frames that a run reaches (a print, ~30 KB), written
// in one call before anything else runs instead of one fault per page on the way down (a fault costs 9-15 us
// on a virtual machine; the one call less than 1 us a page). What PrepareStartupStack did.
struct StartupStack {
  bool applied = false;        // the pages were made present
  std::uintptr_t from = 0;     // the range made present (page aligned), when applied
  std::uintptr_t to = 0;
};

// Makes the kStartupStackBytes below the calling frame's page present, at most once per process (later calls
// answer the first result). Where the kernel cannot (before Linux 5.14) or the range is not all stack, it
// changes nothing.
StartupStack PrepareStartupStack();

// What PrepareStartupStack answered, or a default StartupStack when it never ran.
StartupStack CurrentStartupStack();

constexpr std::size_t kStartupStackBytes = 64u * 1024;

// The size of the blocks malloc serves from the heap once it was prepared (larger ones are mapped).
constexpr std::size_t kStartupHeapMappedFrom = 1u << 20;
// The size of StartupHeap::fresh: what a print takes at most in large zeroed blocks at once (the UI library's
// 104 KB feature table), with room to spare; the heap's other blocks lie above it in the huge page.
constexpr std::size_t kStartupHeapFreshBytes = 192u * 1024;

}  // namespace platform

// Runs PrepareStartupHeap and PrepareStartupStack before any library of the program is initialised. Use once,
// in the program's main source file (an executable's .preinit_array; shared libraries cannot have one).
// Sanitizer builds replace malloc and watch the stack, and leave it out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_PREPARE_STARTUP_HEAP()
#else
#define PLATFORM_PREPARE_STARTUP_HEAP()                                                             \
  __attribute__((section(".preinit_array"), used)) static void (*const platform_startup_heap_entry)( \
      int, char**, char**) = [](int, char**, char**) {                                              \
        ::platform::PrepareStartupHeap();                                                           \
        ::platform::PrepareStartupStack();                                                          \
      }
#endif
