// The rule passes of one control change over the sample model's rules: evaluating every rule, testing the
// changed control against the prohibition rules, and collecting the forced changes. A whole check has about
// 3 us per changed control, so these passes must stay a part of it: option texts are resolved once per list,
// the changed row is found once, rules are indexed by target row and the truth array is on the stack.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "constraint_file.h"
#include "control_table.h"
#include "desc_lists.h"
#include "device_description.h"
#include "feature_field_map.h"
#include "feature_table.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "rule_changes.h"
#include "rule_evaluation.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "vdf_file.h"

namespace {

std::u16string DriverFile(const char* name) {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  std::string p = std::string(dir && *dir ? dir : TN47_BENCH_DRIVER_DIR) + "/" + name;
  return std::u16string(p.begin(), p.end());
}

INT_PTR CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The sample model and its rules installed as the library's start-up installs them, and a Finishing page
// of a document sheet whose OEMDEV the rows point at.
struct SampleEngine {
  SampleEngine() {
    std::u16string desc = DriverFile("TRAXQELD.VDF"), rules = DriverFile("TRAXQELC.VDF");
    file = OpenVdfFile(reinterpret_cast<LPCWSTR>(desc.c_str()));
    if (!file) std::abort();
    description = BuildDeviceDescription(file);
    SetLibraryDeviceDescription(description);
    BuildDefaultOEMDEV(file, description, nullptr);
    BuildDefaultDevOption(file, description, nullptr);
    LoadBindingEdgeNames(file);
    FeatureTable = BuildFeatureTable(ControlTable, DeviceOptionList());
    LoadVdfConstraintRulesFromPath(reinterpret_cast<LPCWSTR>(rules.c_str()), &header);
    if (!FeatureTable || GetConstraintRuleCount() == 0 ||
        !BuildRuleIndex(GetConstraintRules(), GetConstraintRuleCount()))
      std::abort();
    // An empty dialog template: style, no controls, no menu, class or title.
    alignas(4) static const WORD kTemplate[] = {0, 0x80C0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0};
    page = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(kTemplate), nullptr, PageProc, 0);
    if (!page) std::abort();
    sheet = new DocSheetContext;
    InitDocSheetContext(sheet);
    dev = DefaultOEMDEV();
    params.pOEMDM = &dev;
    sheet->pOemUIPSParam = &params;
    record.lParam = reinterpret_cast<LPARAM>(sheet);
    SetWindowLongPtrW(page, GWLP_ID, 109);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&record));
    devOption = DefaultDevOption();
    MapFeaturesToOEMDEV(page, 1026, FeatureTable, &dev, &devOption, &sheet->uiState);
    forced.assign(static_cast<size_t>(GetConstraintRuleCount()), 0);
  }
  VdfFile* file;
  DeviceDescription* description;
  VdfConstraintHeader header{};
  HWND page;
  DocSheetContext* sheet;
  OEMUIPSPARAM params{};
  PROPSHEETPAGEW record{};
  OEMDEV dev{};
  DevOption devOption{};
  std::vector<int32_t> forced;
};

SampleEngine& Engine() {
  static SampleEngine engine;
  return engine;
}

void BM_EvaluateEveryRule(benchmark::State& state) {
  SampleEngine& e = Engine();
  const int32_t count = IndexedRuleCount();
  for (auto _ : state) {
    int32_t held = 0;
    for (int32_t k = 0; k < count; ++k) {
      int32_t truth = 0;
      if (EvaluateRuleConditions(e.page, 1026, k, IndexedRules()[k].nConditionCount, 0, nullptr, &truth) ==
          kRuleEvaluated)
        held += truth != 0;
    }
    benchmark::DoNotOptimize(held);
  }
  state.counters["rules"] = count;
}
BENCHMARK(BM_EvaluateEveryRule);

// What a change of the Staple check box asks of these passes before anything is shown.
void BM_OneControlChange(benchmark::State& state) {
  SampleEngine& e = Engine();
  WCHAR prohibition[kConstraintMessageUnits], change[kConstraintMessageUnits];
  for (auto _ : state) {
    prohibition[0] = change[0] = 0;
    int t = CheckProhibitionRules(e.page, 1026, 0, prohibition, kConstraintMessageUnits);
    int c = CollectForcedChanges(e.page, 1026, 0, e.forced.data(), change, kConstraintMessageUnits, 1, 1);
    benchmark::DoNotOptimize(t + c);
  }
}
BENCHMARK(BM_OneControlChange);

}  // namespace

BENCHMARK_MAIN();
