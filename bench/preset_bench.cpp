// Applying a full preset to a document sheet of the sample model: every restore flag on, ten per-page lists,
// 30 shared and 20 private watermarks with a 50-row order, eight forms. The preset is made from such a sheet
// the way the Save dialog makes it; each iteration applies it to the sheet again (settings, lists, state and
// public fields).
#include <benchmark/benchmark.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "device_description.h"
#include "easyset_model.h"
#include "easyset_store.h"
#include "inter_sheet_lists.h"
#include "library_kind.h"
#include "oemdev_builder.h"
#include "per_page_list.h"
#include "preset_selector.h"
#include "printer_records.h"
#include "settings_schema.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_lists.h"
#include "vdf_file.h"
#include "watermark_lists.h"
#include "watermark_names.h"

namespace {

// Converts UTF-8 to wide characters and copies them into a fixed field. cap counts characters
// including the terminating zero, and StringCchCopyW cuts longer text, so a title field of 32
// holds at most 31 characters.
void Text(WCHAR* dst, size_t cap, const std::string& s) {
  std::u16string w = platform::Utf8ToWide(s);
  StringCchCopyW(dst, cap, w.c_str());
}

// The records are packed (449 bytes): each is made in an aligned copy and copied into its place.
WmkInfo* Watermarks(uint32_t n, const char* prefix) {
  auto* list = static_cast<WmkInfo*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, n * sizeof(WmkInfo)));
  for (uint32_t i = 0; i < n; ++i) {
    alignas(8) WmkInfo w{};
    Text(w.szWmkTitle, 32, prefix + std::to_string(i));
    Text(w.szWmkStr, 129, std::string("Text of ") + prefix + std::to_string(i));
    Text(w.szFontName, 32, "Arial");
    w.wSize = 48;
    // At 449 bytes a record, entry 2 starts at byte 898, which is not a multiple of 8. Copying
    // bytes avoids forming a reference to a misaligned WmkInfo.
    std::memcpy(reinterpret_cast<uint8_t*>(list) + static_cast<size_t>(i) * sizeof(WmkInfo), &w, sizeof w);
  }
  return list;
}

// ctx, param and page hold addresses of each other and of dev, so a Fixture has to stay where it
// was built; copying or moving it would leave those pointers aimed at the old object.
struct Fixture {
  std::filesystem::path dir;
  VdfFile* file = nullptr;
  DeviceDescription* desc = nullptr;
  HANDLE printer = nullptr;
  std::unique_ptr<DocSheetContext> ctx = std::make_unique<DocSheetContext>();
  OEMUIPSPARAM param{};
  OEMDEV dev{};
  PROPSHEETPAGEW page{};
  EasySetItem* item = nullptr;

  Fixture() {
    // The process id keeps concurrent runs apart. Fixtures within one process share the path, so
    // each destructor removes the directory before the next one is built.
    dir = std::filesystem::temp_directory_path() / ("tn47-preset-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TN47_SYSTEM_DB", (dir / "system.db").c_str(), 1);
    PlatformStoreReset();
    SetCommonLibraryKind(LibraryKind::Ui);
    const std::u16string vdf = platform::Utf8ToWide(std::string(TN47_BENCH_DRIVER_DIR) + "/TRAXQELD.VDF");
    file = OpenVdfFile(vdf.c_str());
    // A model that cannot be opened leaves desc null instead of aborting; the benchmarks test desc
    // and report the skip.
    desc = file ? BuildDeviceDescription(file) : nullptr;
    if (desc) {
      BuildDefaultOEMDEV(file, desc, nullptr);
      BuildDefaultDevOption(file, desc, nullptr);
      BindEasySetDeviceDescription(desc);
      SetLibraryDeviceDescription(desc);
    }
    PlatformStoreAddPrinter(WSTR("TN47 Bench"), WSTR("TN47-2 PS"), WSTR("LPT1:"));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    OpenPrinterW(const_cast<LPWSTR>(WSTR("TN47 Bench")), &printer, &defaults);
    InitDocSheetContext(ctx.get());
    // Taken only after BuildDefaultOEMDEV has run on the model's description above.
    dev = DefaultOEMDEV();
    param.cbSize = sizeof param;
    param.hPrinter = printer;
    param.pOEMDM = &dev;
    ctx->pOemUIPSParam = &param;
    // The apply calls receive just the page: lParam leads to ctx, ctx to param, and param.pOEMDM
    // to dev, the settings being changed.
    page.lParam = reinterpret_cast<LPARAM>(ctx.get());
    SheetUiState& ui = ctx->uiState;
    for (int d = 0; d < 10; ++d) {
      InterSheetList* list = AllocatePerPageList(8);
      Text(list->szName, 17, "List " + std::to_string(d));
      for (uint32_t e = 0; e < 8; ++e) Text(PerPageEntries(list)[e].szPageNumber, 33, "1-3,5");
      ui.pPerPageLists[d] = list;
    }
    ui.pSharedWmkList = Watermarks(30, "Shared ");
    ui.nSharedWmkCount = 30;
    ui.pPrivateWmkList = Watermarks(20, "Mine ");
    ui.nPrivateWmkCount = 20;
    ui.pWmkOrder =
        static_cast<WatermarkOrderRow*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 50 * sizeof(WatermarkOrderRow)));
    // One row per watermark, shared ones first: rows 0 to 29 take shared entries 0 to 29 with flag
    // 1, rows 30 to 49 take private entries 0 to 19 with flag 0. Changing either list's size means
    // changing 30, 20 and 50 together.
    for (uint32_t i = 0; i < 50; ++i) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(i < 30 ? ui.pSharedWmkList : ui.pPrivateWmkList, i < 30 ? i : i - 30, &w);
      CopyWatermarkName(&ui.pWmkOrder[i], &w, i < 30 ? 1 : 0);
    }
    ui.nWmkOrderCount = 50;
    const uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Made last, because the preset is built from the sheet as it stands here, with its lists,
    // counts and watermark order filled in.
    item = CreateEasySetItemFromSheet(WSTR("Full"), WSTR("Every list"), all, 0, 0, 0, printer, WSTR("TN47 Bench"), &dev,
                                      &page);
  }
  ~Fixture() {
    FreeEasySetItem(item);
    FreeSheetLists(&ctx->uiState);
    if (printer) ClosePrinter(printer);
    // Both global bindings are cleared before the description is freed, so neither is left
    // pointing at released memory.
    SetLibraryDeviceDescription(nullptr);
    BindEasySetDeviceDescription(nullptr);
    FreeDefaultDevOption();
    FreeDeviceDescription(desc);
    if (file) CloseVdfFile(file);
    std::error_code ec;
    // The error_code overload reports a failed removal through ec; a filesystem exception leaving
    // a destructor would end the program.
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_ApplyFullPreset(benchmark::State& state) {
  // Built outside the timed loop, so set-up costs nothing in the result, though it is repeated
  // whenever the harness calls this function again to settle the iteration count.
  Fixture f;
  if (!f.item || !f.desc) {
    state.SkipWithError("the sample model or the preset could not be made");
    return;
  }
  state.counters["text_bytes"] = f.item->header.textBytes;
  for (auto _ : state) {
    ApplyEasySetItem(f.item, &f.page);
    benchmark::DoNotOptimize(f.dev);
  }
}
BENCHMARK(BM_ApplyFullPreset)->Unit(benchmark::kMicrosecond);

// The same preset chosen in a document page's selector: the selector's whole apply step (current item,
// settings and lists, host items, change notice; no device acquisition on the bench's printer).
void BM_SelectorAppliesFullPreset(benchmark::State& state) {
  Fixture f;
  EasySetList* list = AllocateEasySetList();
  // A clone, because the list releases its own items while the fixture still frees f.item.
  EasySetItem* item = f.item ? CloneEasySetItem(f.item) : nullptr;
  if (!f.desc || !list || !item || !AppendEasySet(list, item, 1)) {
    // Reached when the append was not tried or failed, so the clone is still owned here and is
    // freed separately from the list.
    FreeEasySetItem(item);
    FreeEasySetList(list);
    state.SkipWithError("the sample model or the preset could not be made");
    return;
  }
  for (auto _ : state) {
    ApplyEasySetFromSelector(nullptr, &f.page, list, item);
    benchmark::DoNotOptimize(f.dev);
  }
  // Runs before f is destroyed, while the device description is still bound; the appended clone
  // goes with the list.
  FreeEasySetList(list);
}
BENCHMARK(BM_SelectorAppliesFullPreset)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
