// Building the device description of the sample model from its TRAXQELD.VDF, against the floor of
// just reading the file into memory. The description is built once per library load; the target
// is to stay within 20 times the cost of reading the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_description.h"
#include "library_kind.h"
#include "vdf_file.h"

namespace {

std::u16string ModelPath() {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  std::string p = std::string(dir && *dir ? dir : TN47_BENCH_DRIVER_DIR) + "/TRAXQELD.VDF";
  return std::u16string(p.begin(), p.end());
}

const std::u16string& Path() {
  static const std::u16string path = ModelPath();
  return path;
}

LPCWSTR PathW() { return reinterpret_cast<LPCWSTR>(Path().c_str()); }

// The floor: open the file and read it whole into memory, then close it.
void ReadFileIntoMemory() {
  VdfFile* f = OpenVdfFile(PathW());
  if (!f || !f->pBuffer) std::abort();
  benchmark::DoNotOptimize(f->pBuffer[f->nBufferSize / 2]);
  CloseVdfFile(f);
}

// The whole job of a library at load: open, build the description, close; then free it.
void BuildFromFile() {
  VdfFile* f = OpenVdfFile(PathW());
  if (!f) std::abort();
  DeviceDescription* d = BuildDeviceDescription(f);
  CloseVdfFile(f);
  benchmark::DoNotOptimize(d->PaperSizeList);
  FreeDeviceDescription(d);
}

void BM_ReadFileIntoMemory(benchmark::State& state) {
  for (auto _ : state) ReadFileIntoMemory();
}
BENCHMARK(BM_ReadFileIntoMemory);

void BM_BuildDeviceDescription(benchmark::State& state) {
  for (auto _ : state) BuildFromFile();
}
BENCHMARK(BM_BuildDeviceDescription);

// Building from a file already held in memory, without the I/O.
void BM_BuildFromOpenFile(benchmark::State& state) {
  VdfFile* f = OpenVdfFile(PathW());
  if (!f) std::abort();
  for (auto _ : state) {
    DeviceDescription* d = BuildDeviceDescription(f);
    benchmark::DoNotOptimize(d->PaperSizeList);
    FreeDeviceDescription(d);
  }
  CloseVdfFile(f);
}
BENCHMARK(BM_BuildFromOpenFile);

// Mean time of one call over a fixed wall-clock budget.
template <typename Fn>
double MeanMicros(Fn fn) {
  using clock = std::chrono::steady_clock;
  for (int i = 0; i < 20; ++i) fn();  // warm up
  int n = 0;
  auto start = clock::now();
  do {
    for (int i = 0; i < 20; ++i) fn();
    n += 20;
  } while (clock::now() - start < std::chrono::milliseconds(300));
  return std::chrono::duration<double, std::micro>(clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  SetCommonLibraryKind(LibraryKind::Ui);
  VdfFile* probe = OpenVdfFile(PathW());
  if (!probe) {
    std::fprintf(stderr, "description_bench: cannot open the sample model's TRAXQELD.VDF\n");
    return 1;
  }
  const unsigned size = probe->nBufferSize;
  CloseVdfFile(probe);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The comparison the target is stated in, measured side by side in this run.
  double floor = MeanMicros(ReadFileIntoMemory);
  double build = MeanMicros(BuildFromFile);
  std::printf(
      "TRAXQELD.VDF: %u bytes; read into memory %.1f us, description built from the file %.1f us: %.1fx the floor "
      "(target: within 20x)\n",
      size, floor, build, build / floor);
  return 0;
}
