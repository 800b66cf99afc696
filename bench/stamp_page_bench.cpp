// Opening the Stamp/Composition page (template 190) on a printer whose store holds 100 watermarks (50 shared,
// 50 of the user), with the watermark on: the page in a sheet of its own, WM_INITDIALOG with the sheet's
// lists loaded, then PSN_SETACTIVE; bar 20 ms. Beside it the three parts that cost most: reading the lists
// into the sheet, the font list, and the watermark size fit over the model's resolutions.
#include <automation/automation.h>
#include <benchmark/benchmark.h>
#include <platform/store_control.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desc_lists.h"
#include "feature_page.h"
#include "font_list.h"
#include "modal_dialogs.h"
#include "oemdev_builder.h"
#include "sheet_context.h"
#include "sheet_lists.h"
#include "stamp_page.h"
#include "watermark_lists.h"
#include "watermark_size_fit.h"

namespace {

std::u16string DriverDir() {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  const std::string d = dir && *dir ? dir : TN47_BENCH_DRIVER_DIR;
  return std::u16string(d.begin(), d.end());
}

WmkInfo Numbered(const char16_t* prefix, int i) {
  WmkInfo w = GetDescLists().templateWatermark;
  const std::u16string title = prefix + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                               std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
  StringCchCopyW(w.szWmkTitle, 32, reinterpret_cast<const WCHAR*>(title.c_str()));
  StringCchCopyW(w.szWmkStr, 129, WSTR("Confidential"));
  return w;
}

// A store of the bench's own: the printer "TN47-2" with 50 shared and 50 private watermarks, and the page's
// sheet over it.
struct Bench {
  Bench() {
    dir = std::filesystem::temp_directory_path() / ("tn47_stamp_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TN47_SYSTEM_DB", (dir / "system.db").c_str(), 1);
    PlatformStoreReset();
    PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(DriverDir().c_str()));
    if (!PlatformStoreAddPrinter(WSTR("TN47-2"), WSTR("TN47-2 PS"), WSTR("LPT1:"))) std::abort();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(WSTR("TN47-2"), &printer, &all)) std::abort();
    std::string error;
    if (!tn47host::StartUiFrameworkInProcess(DriverDir(), &error)) std::abort();
    std::vector<WmkInfo> shared, own;
    for (int i = 0; i < 50; ++i) shared.push_back(Numbered(u"S", i)), own.push_back(Numbered(u"P", i));
    if (!WritePrinterWatermarks(WSTR("TN47-2"), shared.data(), 50)) std::abort();
    if (!SaveUserWatermarkLists(WSTR("TN47-2"), WSTR("TN47-2 PS"), own.data(), 50, TRUE, nullptr, 0, TRUE))
      std::abort();
    OEMDEV settings = DefaultOEMDEV();
    settings.bWmk = 1;
    stand = new tn47host::FeaturePage;
    if (!stand->Open(printer, 100, settings, &error)) std::abort();
    const std::u16string dlg = DriverDir() + u"/TRAXQELS.DLL";
    resources = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    if (!resources) std::abort();
    SetDialogResourceModule(resources);
    psp.dwSize = sizeof(psp);
    psp.hInstance = resources;
    psp.pszTemplate = MAKEINTRESOURCEW(190);
    psp.pfnDlgProc = Prc_DocWOProc;
    psp.lParam = reinterpret_cast<LPARAM>(&stand->Sheet());
  }
  // The page in a one-page sheet: created (WM_INITDIALOG) and shown (PSN_SETACTIVE); the sheet window.
  HWND OpenPage() {
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
    h.nPages = 1;
    h.ppsp = &psp;
    h.pszCaption = u"Document";
    return reinterpret_cast<HWND>(PropertySheetW(&h));
  }
  LPCPROPSHEETPAGEW Record() { return &psp; }

  std::filesystem::path dir;
  HANDLE printer = nullptr;
  tn47host::FeaturePage* stand = nullptr;
  HMODULE resources = nullptr;
  PROPSHEETPAGEW psp{};
};

Bench& TheBench() {
  static Bench b;
  return b;
}

void BM_OpenStampPage(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    HWND sheet = b.OpenPage();
    if (!sheet) {
      state.SkipWithError("the page did not open");
      return;
    }
    state.PauseTiming();
    const SheetUiState* ui = GetSheetUiState(b.Record());
    if (!ui || ui->nSharedWmkCount != 30 || ui->nPrivateWmkCount != 20) state.SkipWithError("the lists were not read");
    DestroyWindow(sheet);
    automation::Pump();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenStampPage)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The lists read into the sheet (50 + 50 stored, 30 + 20 kept, the order built, each face resolved).
void BM_ReadSheetLists(benchmark::State& state) {
  Bench& b = TheBench();
  SheetUiState* ui = GetSheetUiState(b.Record());
  for (auto _ : state) {
    LoadSheetLists(b.Record(), nullptr);
    state.PauseTiming();
    if (ui->nWmkOrderCount != 50) state.SkipWithError("the order was not built");
    FreeSheetLists(ui);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadSheetLists)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The faces offered for watermarks, collected from the display.
void BM_FontList(benchmark::State& state) {
  for (auto _ : state) {
    FontList list;
    CollectTrueTypeFonts(&list);
    benchmark::DoNotOptimize(list.pHead);
  }
}
BENCHMARK(BM_FontList)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The size search of the watermark at every resolution of the model.
void BM_WatermarkSizeFit(benchmark::State& state) {
  TheBench();  // the framework started
  OEMDEV dev = DefaultOEMDEV();
  dev.bWmk = 1;
  dev.WmkInfo = Numbered(u"S", 0);
  StringCchCopyW(dev.WmkInfo.szFontName, 32, WSTR("Arial"));
  WatermarkFit fit;
  for (auto _ : state) {
    if (!ComputeWatermarkSizes(&dev, &fit)) {
      state.SkipWithError("the face is not on the display");
      return;
    }
    benchmark::DoNotOptimize(fit.rowsDone);
  }
}
BENCHMARK(BM_WatermarkSizeFit)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
