// Pointing the sample model's feature table at a sheet's fields, as every constraint check does first.
// A check has about 3 us in all per changed control, so the map has to stay a small part of it: the
// keywords are matched when the table is built, a check only decides the switches and adds offsets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "control_table.h"
#include "desc_lists.h"
#include "device_description.h"
#include "feature_field_map.h"
#include "feature_table.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "vdf_file.h"

namespace {

// The sample model installed as the library's description, with its feature table.
struct SampleModel {
  SampleModel() {
    const char* dir = std::getenv("TN47_DRIVER_DIR");
    std::string p = std::string(dir && *dir ? dir : TN47_BENCH_DRIVER_DIR) + "/TRAXQELD.VDF";
    std::u16string path(p.begin(), p.end());
    file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!file) std::abort();
    desc = BuildDeviceDescription(file);
    SetLibraryDeviceDescription(desc);
    BuildDefaultOEMDEV(file, desc, nullptr);
    BuildDefaultDevOption(file, desc, nullptr);
    LoadBindingEdgeNames(file);
    FeatureTable = BuildFeatureTable(ControlTable, DeviceOptionList());
    if (!FeatureTable) std::abort();
  }
  VdfFile* file;
  DeviceDescription* desc;
};

SampleModel& Model() {
  static SampleModel model;
  return model;
}

void BM_MapFeaturesToOEMDEV(benchmark::State& state) {
  Model();
  OEMDEV dev = DefaultOEMDEV();
  DevOption devOption = DefaultDevOption();
  for (auto _ : state) {
    MapFeaturesToOEMDEV(nullptr, 1011, FeatureTable, &dev, &devOption, nullptr);
    benchmark::DoNotOptimize(FeatureTable[0].pValue);
  }
}
BENCHMARK(BM_MapFeaturesToOEMDEV);

// Building the table, once per process at attach.
void BM_BuildFeatureTable(benchmark::State& state) {
  Model();
  for (auto _ : state) {
    FeatureRow* table = BuildFeatureTable(ControlTable, DeviceOptionList());
    benchmark::DoNotOptimize(table);
    LocalFree(table);
  }
}
BENCHMARK(BM_BuildFeatureTable);

}  // namespace

BENCHMARK_MAIN();
