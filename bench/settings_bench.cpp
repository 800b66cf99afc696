// Parsing and rendering a full settings-transfer file (every section, 30 private and 20 shared
// watermarks, ten per-page lists, forms, device options and custom papers), against the floor of just
// reading the file into memory. Bytes processed are the file's bytes.
#include <benchmark/benchmark.h>
#include <platform/win32.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings_schema.h"

namespace {

// Converts the UTF-8 text to UTF-16 before copying. The capacity counts WCHARs, terminator
// included, not bytes, so it has to match the length of the destination array; StringCchCopyW cuts
// longer text to fit and still terminates it.
void Text(WCHAR* dst, size_t cap, const std::string& s) {
  std::u16string w = platform::Utf8ToWide(s);
  StringCchCopyW(dst, cap, w.c_str());
}

// GMEM_FIXED makes GlobalAlloc return the address itself rather than a handle to lock, which is
// what lets the result be cast to a row pointer. The rows start zeroed, so a field the fixture
// does not set stays zero.
template <typename Row>
Row* Rows(uint32_t count) {
  return static_cast<Row*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * sizeof(Row)));
}

struct Fixture {
  OEMDEV dev{};
  std::filesystem::path path;
  std::u16string pathW;
  std::u16string text;
  // The size on disk, used as the unit of throughput by every benchmark here, even those working
  // on the UTF-16 text, so that their rates can be compared directly.
  size_t fileBytes = 0;

  Fixture() {
    SettingsRecord* r = AllocateSettingsRecord();
    InitEasySetHeader(&r->header, WSTR("DD-SETTING"), WSTR(""));
    r->oemDev = &dev;
    Text(dev.szChapterPage, 512, "1,5,9-12");
    Text(dev.WmkInfo.szWmkStr, 129, "CONFIDENTIAL");
    for (int d = 0; d < kPerPageListCount; ++d) {
      InterSheetList* list = AllocatePerPageList(4);
      Text(list->szName, 17, "List " + std::to_string(d));
      for (uint32_t e = 0; e < 4; ++e) {
        Text(PerPageEntries(list)[e].szPageNumber, 33, "1-3,5");
        // The quotation marks inside the value are deliberate content: entry 0 reads Chapter "0",
        // so rendering and parsing also meet quotes within a text.
        Text(PerPageEntries(list)[e].szText, 193, "Chapter \"" + std::to_string(e) + "\"");
      }
      r->perPageLists[d] = list;
    }
    r->formCount = 8;
    r->forms = Rows<OverlayFormEntry>(8);
    for (uint32_t u = 0; u < 8; ++u)
      Text(r->forms[u].szPath, kOverlayPathChars, "C:\\Forms\\form" + std::to_string(u) + ".ovl");
    r->privateWatermarkCount = 30;
    r->privateWatermarks = Rows<WmkInfo>(30);
    r->sharedWatermarkCount = 20;
    r->sharedWatermarks = Rows<WmkInfo>(20);
    // One counter fills both lists: 0 to 29 go to the private rows and 30 to 49 to the shared
    // ones, so i = 30 lands in sharedWatermarks[0] with the key WM_30. The two counts above and
    // the split below must change together.
    for (uint32_t i = 0; i < 50; ++i) {
      WmkInfo w{};  // built aligned, then stored into the packed list
      std::snprintf(w.szKey, sizeof w.szKey, "WM_%u", i);
      Text(w.szWmkTitle, 32, "Watermark " + std::to_string(i));
      // The three escaped bytes are one UTF-8 character, which becomes a single UTF-16 unit, so
      // the conversions handle more than ASCII. The space after them also ends the last hex
      // escape.
      Text(w.szWmkStr, 129, "Do not copy \xE7\xA7\x98 " + std::to_string(i));
      Text(w.szFontName, 32, "Arial");
      (i < 30 ? r->privateWatermarks[i] : r->sharedWatermarks[i - 30]) = w;
    }
    r->watermarkOrderCount = 50;
    r->watermarkOrder = Rows<WMOrder>(50);
    r->devOption.OptionCount = 64;
    r->customPaper.nCount = 10;
    SettingsDocument* doc = CreateSettingsDocument();
    ExchangeSettingsFileKeys(kSettingsWrite, doc, nullptr, r);
    // The process id keeps two benchmark runs at the same time from sharing a file.
    path = std::filesystem::temp_directory_path() / ("settings_bench_" + std::to_string(::getpid()) + ".txt");
    pathW = platform::Utf8ToWide(path.string());
    WriteSettingsFile(doc, pathW.c_str());
    DWORD bytes = 0;
    WCHAR* rendered = SerializeSettingsDocument(doc, &bytes);
    // The size comes back in bytes while assign takes units, hence the division.
    text.assign(rendered, bytes / sizeof(WCHAR));
    FreeSettingsText(rendered);
    FreeSettingsDocument(doc);
    FreeSettingsRecord(r);
    fileBytes = std::filesystem::file_size(path);
  }
  ~Fixture() { std::filesystem::remove(path); }
};

// Built at the first call and shared by all benchmarks; its destructor removes the file at process
// exit.
Fixture& F() {
  static Fixture f;
  return f;
}

// The floor: read the file whole into memory.
void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) {
    // Opening the stream and growing the string are inside the loop, so both count towards the
    // floor.
    std::ifstream in(F().path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().fileBytes));
}
BENCHMARK(BM_PlainRead);

// Read, convert from UTF-8 and parse.
void BM_ReadSettingsFile(benchmark::State& state) {
  for (auto _ : state) {
    SettingsDocument* doc = ReadSettingsFile(F().pathW.c_str());
    benchmark::DoNotOptimize(doc);
    FreeSettingsDocument(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().fileBytes));
}
BENCHMARK(BM_ReadSettingsFile);

void BM_ParseText(benchmark::State& state) {
  for (auto _ : state) {
    // Starts from text already in memory, so the gap to BM_ReadSettingsFile is the cost of reading
    // and converting the file.
    SettingsDocument* doc = ParseSettingsDocument(F().text.data(), F().text.size());
    benchmark::DoNotOptimize(doc);
    FreeSettingsDocument(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().fileBytes));
}
BENCHMARK(BM_ParseText);

void BM_Render(benchmark::State& state) {
  // Parsed once before the loop, so only rendering and freeing the rendered text are timed.
  SettingsDocument* doc = ParseSettingsDocument(F().text.data(), F().text.size());
  for (auto _ : state) {
    DWORD bytes = 0;
    WCHAR* text = SerializeSettingsDocument(doc, &bytes);
    benchmark::DoNotOptimize(text);
    FreeSettingsText(text);
  }
  FreeSettingsDocument(doc);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().fileBytes));
}
BENCHMARK(BM_Render);

void BM_WriteSettingsFile(benchmark::State& state) {
  SettingsDocument* doc = ParseSettingsDocument(F().text.data(), F().text.size());
  // A separate name keeps the fixture's own file unchanged for the reading benchmarks. Each
  // iteration writes to this same path, and it is removed after the loop.
  std::u16string out = F().pathW + u".out";
  for (auto _ : state) benchmark::DoNotOptimize(WriteSettingsFile(doc, out.c_str()));
  FreeSettingsDocument(doc);
  std::filesystem::remove(platform::WideToUtf8(out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().fileBytes));
}
BENCHMARK(BM_WriteSettingsFile);

// The whole read of a settings-transfer file into a record: every key looked up by name.
void BM_ReadIntoRecord(benchmark::State& state) {
  SettingsDocument* doc = ParseSettingsDocument(F().text.data(), F().text.size());
  for (auto _ : state) {
    // A new OEMDEV and record per iteration keep values of the previous read out of the next one;
    // allocating and freeing the record is therefore part of the time.
    OEMDEV dev{};
    SettingsRecord* r = AllocateSettingsRecord();
    r->oemDev = &dev;
    benchmark::DoNotOptimize(ExchangeSettingsFileKeys(kSettingsRead, doc, nullptr, r));
    FreeSettingsRecord(r);
  }
  FreeSettingsDocument(doc);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().fileBytes));
}
BENCHMARK(BM_ReadIntoRecord);

}  // namespace
BENCHMARK_MAIN();
