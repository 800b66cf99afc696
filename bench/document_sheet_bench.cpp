// The document sheet of the sample model opened and closed through the UI plug-in as the host runs it (every
// page initialised, then Cancel), bar 50 ms; and one change on a page open in a headless sheet of its own,
// bar 1 ms each: a click on Staple (1026) on the Finish page with its constraint check, the staple and punch
// marks and the pumped repaint; the paper view and summary redraw that repaint includes; a click on Landscape
// or Portrait on the Basics page (the stored orientation, the host's item, the normalisers, the constraint
// check, the preview and summary redraw); pages per sheet on the Layout page, 2 and 4 pages in turn (the
// stored choice, the host's item, the normalisers, the constraint check, the list refills, the redraw); and a
// click on My Tab's clone of Collate (1014), the sample's default arrangement: the forwarding to the Basics
// page's handler, its constraint check, the control-state updates of the hosted pages and the redraw. The
// sheet the first benchmark opens starts with My Tab as the sample model shows it.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <benchmark/benchmark.h>
#include <platform/store_control.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "basics_page.h"
#include "feature_page.h"
#include "finish_page.h"
#include "layout_page.h"
#include "modal_dialogs.h"
#include "mytab_page.h"
#include "oemdev_builder.h"
#include "sheet_context.h"
#include "ui_host.h"

namespace {

std::string DriverDirUtf8() {
  const char* dir = std::getenv("TN47_DRIVER_DIR");
  return dir && *dir ? dir : TN47_BENCH_DRIVER_DIR;
}
std::u16string DriverDir() {
  const std::string d = DriverDirUtf8();
  return std::u16string(d.begin(), d.end());
}

// A store of the bench's own with the printer "TN47-2" of the sample model.
struct Store {
  Store() {
    dir = std::filesystem::temp_directory_path() / ("tn47_sheet_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TN47_SYSTEM_DB", (dir / "system.db").c_str(), 1);
    PlatformStoreReset();
    PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(DriverDir().c_str()));
    if (!PlatformStoreAddPrinter(WSTR("TN47-2"), WSTR("TN47-2 PS"), WSTR("LPT1:"))) std::abort();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(WSTR("TN47-2"), &printer, &all)) std::abort();
  }
  std::filesystem::path dir;
  HANDLE printer = nullptr;
};

Store& TheStore() {
  static Store s;
  return s;
}

void BM_OpenAndCloseDocumentSheet(benchmark::State& state) {
  Store& store = TheStore();
  tn47host::UiHost host;
  if (!host.Load(DriverDir())) {
    state.SkipWithError(host.error().c_str());
    return;
  }
  tn47host::UiDevmode dm;
  if (FAILED(host.Default(store.printer, u"TN47-2", &dm))) {
    state.SkipWithError("no default DEVMODE");
    return;
  }
  for (auto _ : state) {
    tn47host::UiDevmode copy = dm;
    const tn47host::SheetRunResult r = host.RunSheet(OEMCUIP_DOCPROP, store.printer, u"TN47-2", &copy);
    if (r.answer < 0) state.SkipWithError("the sheet was not shown");
  }
}
BENCHMARK(BM_OpenAndCloseDocumentSheet)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// One page in a headless sheet over the in-process framework's stand-in sheet context.
struct PageInSheet {
  PageInSheet(int templateId, DLGPROC proc) {
    std::string error;
    if (!tn47host::StartUiFrameworkInProcess(DriverDir(), &error)) std::abort();
    stand = new tn47host::FeaturePage;
    if (!stand->Open(nullptr, 100, DefaultOEMDEV(), &error)) std::abort();
    const std::u16string dlg = DriverDir() + u"/TRAXQELS.DLL";
    resources = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    if (!resources) std::abort();
    psp.dwSize = sizeof(psp);
    psp.hInstance = resources;
    psp.pszTemplate = MAKEINTRESOURCEW(templateId);
    psp.pfnDlgProc = proc;
    psp.lParam = reinterpret_cast<LPARAM>(&stand->Sheet());
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
    h.nPages = 1;
    h.ppsp = &psp;
    h.pszCaption = u"Document";
    sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    automation::Pump();
    page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (!page) std::abort();
  }
  tn47host::FeaturePage* stand = nullptr;
  HMODULE resources = nullptr;
  PROPSHEETPAGEW psp{};
  HWND sheet = nullptr;
  HWND page = nullptr;
};

struct FinishPage : PageInSheet {
  FinishPage() : PageInSheet(109, Prc_DocFinishingProc_T1) {}
};

void BM_FinishStapleClick(benchmark::State& state) {
  static FinishPage f;
  HWND staple = GetDlgItem(f.page, 1026);
  for (auto _ : state) {
    if (!automation::Click(staple)) state.SkipWithError("Staple cannot be clicked");
    automation::Pump();
  }
}
BENCHMARK(BM_FinishStapleClick)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The redraw a change costs (inside the 1 ms bar): the paper view of a 4-up duplex stapled sheet with its
// watermark and caption, then the summary button, both painted through the Finish page's WM_DRAWITEM.
void BM_FinishPaperViewAndSummary(benchmark::State& state) {
  static FinishPage f;
  OEMDEV* dev = GetSheetOEMDEV(&f.psp);
  if (!dev) {
    state.SkipWithError("no sheet record");
    return;
  }
  dev->bNup = 1, dev->nNup = 2, dev->nPageLayout = 4, dev->bNupBorder_ui = 1, dev->bPageBorder = 1;
  dev->nDuplex = 2, dev->bStaple = 1, dev->nStapleMode = 1, dev->bWmk = 1, dev->nCopies = 3;
  HWND preview = GetDlgItem(f.page, 1235), summary = GetDlgItem(f.page, 1123);
  for (auto _ : state) {
    RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RedrawWindow(summary, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}
BENCHMARK(BM_FinishPaperViewAndSummary)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// One orientation change on the Basics page: Landscape and Portrait in turn, each a change.
void BM_BasicsOrientationClick(benchmark::State& state) {
  static PageInSheet basics(100, Prc_DocPaper1Proc);
  HWND buttons[2] = {GetDlgItem(basics.page, 1023), GetDlgItem(basics.page, 1020)};
  int next = 0;
  for (auto _ : state) {
    if (!automation::Click(buttons[next])) state.SkipWithError("the orientation cannot be clicked");
    automation::Pump();
    next ^= 1;
  }
}
BENCHMARK(BM_BasicsOrientationClick)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// One pages-per-sheet change on the Layout page (1025): 2 and 4 pages per sheet in turn, each a change.
void BM_LayoutPagesPerSheetChange(benchmark::State& state) {
  static PageInSheet layout(101, Prc_DocPaper2Proc);
  const OEMDEV* dev = GetSheetOEMDEV(&layout.psp);
  HWND nup = GetDlgItem(layout.page, 1025);
  if (!dev || !nup) {
    state.SkipWithError("no sheet record or no N-up list");
    return;
  }
  if (!dev->bNup) automation::Click(GetDlgItem(layout.page, 1779));
  automation::Pump();
  int row = 0;
  for (auto _ : state) {
    row ^= 1;  // row 0: 2 pages per sheet, row 1: 4 pages per sheet
    if (!automation::ChooseComboItem(nup, row)) state.SkipWithError("the N-up list cannot be chosen from");
    automation::Pump();
  }
  if (dev->nNup != 1 && dev->nNup != 2) state.SkipWithError("the choice was not stored");
}
BENCHMARK(BM_LayoutPagesPerSheetChange)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// One change on My Tab: Collate's clone clicked, on and off in turn, each a change.
void BM_MyTabCloneClick(benchmark::State& state) {
  static PageInSheet mytab(800, Prc_DocMyTabProc);
  const SheetUiState* ui = GetSheetUiState(&mytab.psp);
  HWND child = ui && ui->pMyTabState ? ui->pMyTabState->hChildWindow : nullptr;
  HWND collate = child ? GetDlgItem(child, 1014) : nullptr;
  const OEMDEV* dev = GetSheetOEMDEV(&mytab.psp);
  if (!collate || !dev) {
    state.SkipWithError("My Tab holds no clone of Collate");
    return;
  }
  // The click must reach the Basics page's handler: Collate turns.
  const uint8_t before = dev->bCollate;
  automation::Click(collate);
  automation::Pump();
  if (dev->bCollate == before) {
    state.SkipWithError("the clone's click did not change Collate");
    return;
  }
  for (auto _ : state) {
    if (!automation::Click(collate)) state.SkipWithError("the clone cannot be clicked");
    automation::Pump();
  }
}
BENCHMARK(BM_MyTabCloneClick)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
