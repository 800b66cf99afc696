// A program with the start-up heap, run by startup_heap_test: it checks the heap's layout from inside and
// prints one line per finding ("fail: ..." for a wrong one); its exit code is the number of wrong findings.
//   probe layout   the heap as prepared: the huge range, its advice, where blocks land
//   probe churn    after blocks of every size were allocated and freed in several orders
//   probe giveback the top of the heap freed back to inside the huge range
//   probe again    a second preparation changes nothing
//   probe stack    the stack below the first frames is present, and a second preparation changes nothing
// Built with PROBE_LATE, the program prepares the heap only in main, after it allocated: nothing may change.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform_startup/startup_heap.h"

#ifndef PROBE_LATE
PLATFORM_PREPARE_STARTUP_HEAP();
#endif

namespace {

int g_wrong = 0;
int g_checks = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "fail", what.c_str());
  ++g_checks;
  if (!ok) ++g_wrong;
}

std::uintptr_t Break() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

struct Mapping {
  std::uintptr_t begin = 0, end = 0;
  std::string flags;  // VmFlags
};

// The mapping of this process that holds address a (begin == end == 0 when none does).
Mapping MappingOf(std::uintptr_t a) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  Mapping m, found;
  bool in = false;
  while (std::getline(smaps, line)) {
    unsigned long b = 0, e = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &b, &e) == 2 && line.find(':') > line.find(' ')) {
      m = Mapping{b, e, ""};
      in = a >= b && a < e;
    } else if (in && line.rfind("VmFlags:", 0) == 0) {
      found = m;
      found.flags = line.substr(8);
    }
  }
  return found;
}

bool Advised(const Mapping& m) { return (" " + m.flags + " ").find(" hg ") != std::string::npos; }

// The huge range is advised and lies wholly in one mapping that reaches to the break.
void CheckRange(const platform::StartupHeap& heap, const char* when) {
  Mapping m = MappingOf(heap.huge);
  Check(m.begin != 0 && m.begin <= heap.huge && m.end >= heap.huge + heap.huge_bytes,
        std::string(when) + ": one mapping holds the whole huge range");
  Check(Advised(m), std::string(when) + ": the huge range is advised for huge pages");
  Check(Break() >= heap.huge + heap.huge_bytes, std::string(when) + ": the break lies past the huge range");
}

bool InHeap(const void* p, const platform::StartupHeap& heap) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= heap.huge - static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) && a < Break();
}

void Layout(const platform::StartupHeap& heap) {
  Check(heap.applied, "the heap was prepared");
  if (!heap.applied) return;
  Check(heap.huge % (2u << 20) == 0 && heap.huge_bytes == (2u << 20), "the huge range is one aligned 2 MB");
  CheckRange(heap, "at start");
  // The block kept for zeroed memory: in the heap, ending within the huge range, never written (all zero).
  const auto* fresh = static_cast<const unsigned char*>(heap.fresh);
  const auto f = reinterpret_cast<std::uintptr_t>(fresh);
  Check(fresh && heap.fresh_bytes == platform::kStartupHeapFreshBytes && InHeap(fresh, heap) &&
            f + heap.fresh_bytes <= heap.huge + heap.huge_bytes,
        "the fresh block lies in the heap, within the huge range's end");
  size_t written = 0;
  for (size_t i = 0; fresh && i < heap.fresh_bytes; ++i) written += fresh[i] != 0;
  Check(written == 0, "the fresh block is all zero");
  // Blocks of the start-up's usual sizes come from the huge range.
  std::vector<void*> blocks;
  for (size_t size : {size_t{24}, size_t{1000}, size_t{64 * 1024}, size_t{200 * 1024}, size_t{600 * 1024}}) {
    void* p = std::malloc(size);
    std::memset(p, 1, size);
    auto a = reinterpret_cast<std::uintptr_t>(p);
    // Small blocks may reuse the page below the range, where malloc began.
    Check(InHeap(p, heap) && (size < 4096 || (a >= heap.huge && a + size <= heap.huge + heap.huge_bytes)),
          "a block of " + std::to_string(size) + " bytes lies in the huge range");
    Check(a + size <= f || a >= f + heap.fresh_bytes, "a block of " + std::to_string(size) + " bytes is apart from the fresh block");
    blocks.push_back(p);
  }
  for (void* p : blocks) std::free(p);
}

void Churn(const platform::StartupHeap& heap) {
  Check(heap.applied, "the heap was prepared");
  if (!heap.applied) return;
  const size_t sizes[] = {16, 40, 200, 4096, 20000, 130000, 300000, 700000, 1000000};
  for (int order = 0; order < 3; ++order) {
    std::vector<void*> blocks;
    std::string off_heap;  // sizes under the mapped-from size that were not served from the heap
    for (int round = 0; round < 3; ++round)
      for (size_t size : sizes) {
        void* p = std::malloc(size);
        std::memset(p, order + 1, size);
        if (size < platform::kStartupHeapMappedFrom && !InHeap(p, heap)) off_heap += " " + std::to_string(size);
        blocks.push_back(p);
      }
    Check(off_heap.empty(), "order " + std::to_string(order) + ": every block under 1 MB is on the heap" +
                                (off_heap.empty() ? "" : " (not:" + off_heap + ")"));
    void* big = std::malloc(3u << 20);  // larger than the mapped-from size: a mapping of its own
    std::memset(big, 3, 3u << 20);
    Check(!InHeap(big, heap), "order " + std::to_string(order) + ": a 3 MB block is a mapping of its own");
    std::free(big);
    if (order == 1) std::reverse(blocks.begin(), blocks.end());
    if (order == 2)
      for (size_t i = 0; i + 1 < blocks.size(); i += 2) std::swap(blocks[i], blocks[i + 1]);
    for (void* p : blocks) std::free(p);
    CheckRange(heap, ("after freeing in order " + std::to_string(order)).c_str());
  }
}

// Blocks too large for malloc's per-thread cache, freed last to first: they all merge back into the top of the
// heap, which then begins inside the huge range; a trim of that top would cut the range.
void GiveBack(const platform::StartupHeap& heap) {
  Check(heap.applied, "the heap was prepared");
  if (!heap.applied) return;
  std::vector<void*> blocks;
  for (size_t size : {size_t{5000}, size_t{100000}, size_t{400000}, size_t{900000}, size_t{300000}}) {
    blocks.push_back(std::malloc(size));
    std::memset(blocks.back(), 7, size);
  }
  std::reverse(blocks.begin(), blocks.end());
  for (void* p : blocks) std::free(p);
  CheckRange(heap, "after the heap's top was freed");
}

void Again(const platform::StartupHeap& heap) {
  std::uintptr_t before = Break();
  platform::StartupHeap second = platform::PrepareStartupHeap();
  Check(second.applied == heap.applied && second.huge == heap.huge, "a second preparation answers the first");
  Check(Break() == before, "a second preparation leaves the break");
}

void Late() {
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(std::malloc(100 + i));
  std::uintptr_t before = Break();
  platform::StartupHeap heap = platform::PrepareStartupHeap();
  Check(!heap.applied, "a heap in use is not prepared");
  Check(Break() == before, "the break is left where it was");
  Check(!platform::CurrentStartupHeap().applied, "the answer kept says not prepared");
  for (void* p : blocks) std::free(p);
  void* p = std::malloc(300000);
  Check(p != nullptr, "malloc still serves blocks");
  std::free(p);
}

// The pages of [from, to) that are present in memory.
size_t PresentPages(std::uintptr_t from, std::uintptr_t to) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> present((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0) return 0;
  return static_cast<size_t>(std::count_if(present.begin(), present.end(), [](unsigned char p) { return p & 1; }));
}

void Stack() {
  const platform::StartupStack stack = platform::CurrentStartupStack();
  Check(stack.applied, "the start-up stack was prepared");
  if (!stack.applied) return;
  char here = 0;
  const auto at = reinterpret_cast<std::uintptr_t>(&here);
  Check(stack.to - stack.from == platform::kStartupStackBytes, "the range is kStartupStackBytes long");
  Check(stack.from < at && at < stack.to + platform::kStartupStackBytes,
        "the range lies just below the first frames (main's frame is near it)");
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  Check(PresentPages(stack.from, stack.to) == (stack.to - stack.from) / page, "every page of the range is present");
  const platform::StartupStack second = platform::PrepareStartupStack();
  Check(second.from == stack.from && second.to == stack.to, "a second preparation answers the first");
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
#ifdef PROBE_LATE
  if (mode == "late") Late();
  if (mode == "late") Check(!platform::CurrentStartupStack().applied, "no start-up stack without the preparation");
#else
  platform::StartupHeap heap = platform::CurrentStartupHeap();
  if (mode == "layout") Layout(heap);
  if (mode == "churn") Churn(heap);
  if (mode == "giveback") GiveBack(heap);
  if (mode == "again") Again(heap);
  if (mode == "stack") Stack();
#endif
  if (g_checks == 0) Check(false, "no checks for mode \"" + mode + "\"");
  return g_wrong;
}
