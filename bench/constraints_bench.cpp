// One constraint check of the sample model's Basics page, open in the stand-in page after its initialisation
// check, as a page calls it after a change: toggling Collate (control 1014) is written into the settings and
// checked, from the call to its return, with no message pumping inside. Beside it, without a bar: the
// initialisation check and a forcing change (Envelope on a landscape page) with DisplayConstMsg off.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "constraint_check.h"
#include "feature_page.h"
#include "feature_table.h"
#include "oemdev_builder.h"
#include "rule_index.h"

namespace {

std::u16string DriverDir() {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  const std::string d = dir && *dir ? dir : TN47_BENCH_DRIVER_DIR;
  return std::u16string(d.begin(), d.end());
}

// The framework started once and the Basics page open for the whole program.
struct BasicsPage {
  BasicsPage() {
    std::string error;
    if (!tn47host::StartUiFrameworkInProcess(DriverDir(), &error)) std::abort();
    page = new tn47host::FeaturePage;
    if (!page->Open(nullptr, 100, DefaultOEMDEV(), &error) || !page->hwnd()) std::abort();
  }
  FeatureRow& Row(int controlId) {
    const int r = FindFeatureRowByControl(FeatureTable, controlId);
    if (r < 0) std::abort();
    return FeatureTable[r];
  }
  tn47host::FeaturePage* page;
};

BasicsPage& Basics() {
  static BasicsPage b;
  return b;
}

void BM_ToggleCollate(benchmark::State& state) {
  BasicsPage& b = Basics();
  HWND page = b.page->hwnd();
  int32_t on = 0;
  for (auto _ : state) {
    // The host stand-in records every item update; its record is emptied so that its growth is not timed.
    b.page->DriverUI().updates.clear();
    FeatureRow& collate = b.Row(1014);
    on ^= 1;
    StoreFeatureValue(&collate, collate.pValue, on);
    if (DoConstraints(0, page, nullptr, 1014, -1) != 199) state.SkipWithError("not applied");
  }
}
BENCHMARK(BM_ToggleCollate)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_InitialisationCheck(benchmark::State& state) {
  BasicsPage& b = Basics();
  for (auto _ : state)
    if (DoConstraints(0, b.page->hwnd(), nullptr, 0, -1) != 199) state.SkipWithError("not applied");
}
BENCHMARK(BM_InitialisationCheck)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_ForcingChangeWithoutQuestion(benchmark::State& state) {
  BasicsPage& b = Basics();
  b.page->Sheet().devOption.DisplayConstMsg = 0;
  HWND page = b.page->hwnd();
  DoConstraints(1, page, nullptr, 1003, -1);
  const int32_t envelope = [&] {
    FeatureRow& media = b.Row(1003);
    const int32_t index = ResolveOptionKeyword(reinterpret_cast<LPCWSTR>(u"Envelope"), &media);
    return GetOptionValue(&media, index);
  }();
  for (auto _ : state) {
    state.PauseTiming();
    b.page->Settings().nOrientation = 2;
    FeatureRow& media = b.Row(1003);
    StoreFeatureValue(&media, media.pValue, 0);
    DoConstraints(1, page, nullptr, 1003, -1);
    StoreFeatureValue(&media, media.pValue, envelope);
    state.ResumeTiming();
    if (DoConstraints(0, page, nullptr, 1003, -1) != 199) state.SkipWithError("not applied");
  }
  if (b.page->Settings().nOrientation != 1) state.SkipWithError("the orientation was not forced");
  b.page->Sheet().devOption.DisplayConstMsg = 1;
}
BENCHMARK(BM_ForcingChangeWithoutQuestion)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
