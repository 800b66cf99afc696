// Loading the user-interface library TRAXQELU.DLL from the driver folder until its entry routine returned
// (description, rule file, TRAXQELD binding, feature table and rule index built), against the floor of
// reading its two description files TRAXQELD.VDF and TRAXQELC.VDF into memory. Every process that shows a
// sheet or prints pays one such load; the bar is a median of at most 5 ms.
#include <benchmark/benchmark.h>
#include <platform/win32.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "library_startup.h"
#include "vdf_file.h"

namespace {

std::string DriverDir() {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  return dir && *dir ? dir : TN47_BENCH_DRIVER_DIR;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void BM_ReadBothDescriptionFiles(benchmark::State& state) {
  const std::u16string d = Wide(DriverDir() + "/TRAXQELD.VDF"), c = Wide(DriverDir() + "/TRAXQELC.VDF");
  for (auto _ : state) {
    for (const std::u16string* p : {&d, &c}) {
      VdfFile* f = OpenVdfFile(reinterpret_cast<LPCWSTR>(p->c_str()));
      if (!f || !f->pBuffer) std::abort();
      benchmark::DoNotOptimize(f->pBuffer[f->nBufferSize / 2]);
      CloseVdfFile(f);
    }
  }
}
BENCHMARK(BM_ReadBothDescriptionFiles)->Unit(benchmark::kMillisecond);

// The load alone is timed; each iteration frees the library again (untimed) so the next load attaches.
void BM_LoadUiLibrary(benchmark::State& state) {
  const std::u16string path = Wide(DriverDir() + "/TRAXQELU.DLL");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    const auto end = std::chrono::steady_clock::now();
    if (!lib) std::abort();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    FreeLibrary(lib);
  }
}
BENCHMARK(BM_LoadUiLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The attach alone, run in this process under the library's name in the driver folder (no mapping of the
// library itself; TRAXQELD and the resource libraries are still loaded by it).
void BM_AttachInProcess(benchmark::State& state) {
  const std::u16string path = Wide(DriverDir() + "/TRAXQELU.DLL");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(path.c_str()));
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    DetachUiLibrary();
  }
}
BENCHMARK(BM_AttachInProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
