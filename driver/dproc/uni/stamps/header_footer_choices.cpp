// The header/footer choice table, its master copy and the device merge.
#include "header_footer_choices.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "disp_strings.h"
#include "sheet_context.h"

namespace {

constexpr int kLoadRows = kHeaderFooterChoiceCount + 2;  // the lead row, 20 choices, the end row

// The loader names the choices from the table's second row on; the lead row is the feature's own.
// All three are built when the library attaches.
struct ChoiceTables {
  MarkedOptionItem loadTable[kLoadRows];
  MarkedOptionItem master[kHeaderFooterChoiceCount + 1];
  DevHeaderFooterRow devRows[kHeaderFooterChoiceCount];
};
ChoiceTables& Storage() {
  static ChoiceTables tables;
  return tables;
}

void FillBuiltIns();
bool EnsureBuilt();

// The description loader's reset, its naming of the choices and its master copy wait for the first reader: a
// print reads none of the tables. The names are read from the loader's file, held in memory (any thread may
// read it without moving a file position) and kept open by the loader while they wait; the reader builds the
// tables under a lock as the loader would have: built-in rows, the names, then the master copy.
std::mutex g_waitLock;
std::atomic<bool> g_waiting{false};
VdfFile* g_namesFile = nullptr;  // the file the names wait to be read from, null when none do
char g_namesSection[33] = {};
bool g_masterWaits = false;

// The loader's naming: the choices from the table's second row on (the lead row is the feature's own).
void NameChoices(VdfFile* file, const char* section) {
  MarkedOptionItem* rows = Storage().loadTable + 1;
  size_t count = 1;  // the end row
  while (count < kLoadRows - 1 && rows[count - 1].szKeyword[0]) ++count;
  LoadOptionDispStrings(file, section, rows, static_cast<int>(sizeof(MarkedOptionItem)), count);
}

void BuildWaiting() {
  std::lock_guard<std::mutex> lock(g_waitLock);
  if (!g_waiting.load(std::memory_order_relaxed)) return;
  if (!EnsureBuilt()) FillBuiltIns();
  if (g_namesFile) NameChoices(g_namesFile, g_namesSection);
  if (g_masterWaits) std::memcpy(Storage().master, Storage().loadTable + 1, sizeof(Storage().master));
  g_namesFile = nullptr;
  g_masterWaits = false;
  g_waiting.store(false, std::memory_order_release);
}

ChoiceTables& Tables() {
  if (g_waiting.load(std::memory_order_acquire)) BuildWaiting();
  return Storage();
}

// The tables hold their built-in rows from their first use on, not from loading (a program that never reaches
// them does not build them). True for the one call that built them.
bool EnsureBuilt() {
  bool now = false;
  static const bool built = (FillBuiltIns(), now = true);
  (void)built;
  return now;
}

MarkedOptionItem* Choices() {
  EnsureBuilt();
  return Tables().loadTable + 1;
}

}  // namespace

// The rows lie at odd addresses every other row: names go in and out by copies, never through a WCHAR pointer.
void SetChoiceName(MarkedOptionItem& row, const WCHAR* name) {
  WCHAR copy[48] = {};
  if (name) StringCchCopyNW(copy, 48, name, 47);
  std::memcpy(reinterpret_cast<uint8_t*>(&row) + offsetof(MarkedOptionItem, szDisplayName), copy, sizeof(copy));
}

void GetChoiceName(const MarkedOptionItem& row, WCHAR (&name)[49]) {
  std::memcpy(name, reinterpret_cast<const uint8_t*>(&row) + offsetof(MarkedOptionItem, szDisplayName),
              48 * sizeof(WCHAR));
  name[48] = 0;
}

namespace {

// A row with its keyword as the name (the keywords are ASCII: the name is the keyword widened).
constexpr void SetRow(MarkedOptionItem& row, const char* keyword, int32_t value) {
  row = MarkedOptionItem{};
  row.nSize = static_cast<int32_t>(sizeof(MarkedOptionItem));
  for (size_t i = 0; keyword[i]; ++i) {
    if (i >= 31 || static_cast<unsigned char>(keyword[i]) >= 0x80) throw "keyword not an ASCII field text";
    row.szKeyword[i] = keyword[i];
    row.szDisplayName[i] = static_cast<WCHAR>(keyword[i]);
  }
  row.nValue = value;
}

struct BuiltInRows {
  MarkedOptionItem loadTable[kLoadRows];
  MarkedOptionItem master[kHeaderFooterChoiceCount + 1];
};

// The lead row, "HFE_DevSetting01".."HFE_DevSetting20" with the values 1-20, and the end row; the master copy
// holds the same choices.
constexpr BuiltInRows MakeBuiltInRows() {
  BuiltInRows t{};
  SetRow(t.loadTable[0], "HFE_SelectDevSetting", 0);
  constexpr char kPrefix[] = "HFE_DevSetting";
  for (int i = 0; i < kHeaderFooterChoiceCount; ++i) {
    char keyword[32] = {};
    for (size_t c = 0; c + 1 < sizeof(kPrefix); ++c) keyword[c] = kPrefix[c];
    keyword[sizeof(kPrefix) - 1] = static_cast<char>('0' + (i + 1) / 10);
    keyword[sizeof(kPrefix)] = static_cast<char>('0' + (i + 1) % 10);
    SetRow(t.loadTable[1 + i], keyword, i + 1);
    t.master[i] = t.loadTable[1 + i];
  }
  return t;
}

// Made by the compiler (read-only data without pointers): a reset copies the rows instead of writing each
// field of 42 rows.
constexpr BuiltInRows kBuiltInRows = MakeBuiltInRows();

void FillBuiltIns() {
  ChoiceTables& t = Storage();
  std::memcpy(t.loadTable, kBuiltInRows.loadTable, sizeof(t.loadTable));
  std::memcpy(t.master, kBuiltInRows.master, sizeof(t.master));
  std::memset(t.devRows, 0, sizeof(t.devRows));
}

bool IsOn(const char* field, size_t bytes) { return strnlen(field, bytes) == 2 && std::memcmp(field, "On", 2) == 0; }

// The number of a key "<prefix>1".."<prefix><last>" read exactly within its field, else 0.
uint16_t KeyNumber(const char* field, size_t bytes, const char* prefix, int last) {
  const size_t n = strnlen(field, bytes), p = std::strlen(prefix);
  if (n != p + 1 || std::memcmp(field, prefix, p) != 0) return 0;
  const int digit = field[p] - '0';
  return digit >= 1 && digit <= last ? static_cast<uint16_t>(digit) : 0;
}

}  // namespace

void CopyDeviceText(const char* field, size_t fieldBytes, WCHAR* out, size_t maxChars) {
  if (!out) return;
  out[0] = 0;
  if (!field || fieldBytes == 0) return;
  const int bytes = static_cast<int>(strnlen(field, fieldBytes));
  if (bytes == 0) return;
  // UTF-8 never takes fewer bytes than UTF-16 units, so the whole field fits here.
  std::vector<WCHAR> wide(static_cast<size_t>(bytes) + 1, 0);
  const int units = MultiByteToWideChar(CP_UTF8, 0, field, bytes, wide.data(), bytes);
  if (units <= 0) return;
  const size_t n = std::min(static_cast<size_t>(units), maxChars);
  std::memcpy(out, wide.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

MarkedOptionItem* HeaderFooterChoices() { return Choices(); }
const MarkedOptionItem* HeaderFooterChoicesMaster() {
  EnsureBuilt();
  return Tables().master;
}
DevHeaderFooterRow* DevHeaderFooterRows() {
  EnsureBuilt();
  return Tables().devRows;
}
void* HeaderFooterChoicesLoadTable() {
  EnsureBuilt();
  return Tables().loadTable;
}

void ResetHeaderFooterChoices() {
  std::lock_guard<std::mutex> lock(g_waitLock);
  g_namesFile = nullptr;
  g_masterWaits = false;
  g_waiting.store(true, std::memory_order_release);
}

int NameHeaderFooterChoicesLater(VdfFile* file, const char* section) {
  std::lock_guard<std::mutex> lock(g_waitLock);
  if (!g_waiting.load(std::memory_order_relaxed) || g_namesFile || !file || !file->pBuffer || !section ||
      std::strlen(section) >= sizeof(g_namesSection))
    return -1;
  VdfSection found;
  if (!OpenVdfSection(file, section, &found)) return 0;  // a missing section names nothing
  std::memset(g_namesSection, 0, sizeof(g_namesSection));
  std::memcpy(g_namesSection, section, std::strlen(section));
  g_namesFile = file;
  return 1;
}

bool HeaderFooterNamesWaitFor(const VdfFile* file) {
  std::lock_guard<std::mutex> lock(g_waitLock);
  return file && g_namesFile == file && g_waiting.load(std::memory_order_relaxed);
}

void HeaderFooterNamesLetGoOf(const VdfFile* file) {
  if (HeaderFooterNamesWaitFor(file)) BuildWaiting();
}

void TakeHeaderFooterChoicesMaster() {
  {
    std::lock_guard<std::mutex> lock(g_waitLock);
    if (g_waiting.load(std::memory_order_relaxed)) {
      g_masterWaits = true;
      return;
    }
  }
  std::memcpy(Tables().master, Choices(), sizeof(Tables().master));
}

void FillHeaderFooterChoiceCombo(HWND dialog, int comboId) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < kHeaderFooterChoiceCount && Choices()[i].szKeyword[0]; ++i) {
    WCHAR name[49];
    GetChoiceName(Choices()[i], name);
    name[47] = 0;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(&Choices()[i]));
  }
}

int FindHeaderFooterChoice(int32_t value) {
  for (int i = 0; i < kHeaderFooterChoiceCount && Choices()[i].szKeyword[0]; ++i)
    if (Choices()[i].nValue == value) return i;
  return -1;
}

void ConvertDeviceHeaderFooter(const DevHeaderFooterEntry& e, DevHeaderFooterRow* row) {
  if (!row) return;
  CopyDeviceText(e.name, sizeof(e.name), row->szSettingName, 31);
  // "Date1".."Date5" give the formats 0..4.
  const uint16_t date = KeyNumber(e.dateFormat, sizeof(e.dateFormat), "Date", 5);
  row->wDevDateFormat = date ? static_cast<uint16_t>(date - 1) : 0;
  row->wDevTimeFormat = KeyNumber(e.timeFormat, sizeof(e.timeFormat), "Time", 2);
  CopyDeviceText(e.headerText, sizeof(e.headerText), row->szHeaderText, 127);
  CopyDeviceText(e.footerText, sizeof(e.footerText), row->szFooterText, 127);
  row->bHeaderUserName = IsOn(e.headerUserName, sizeof(e.headerUserName));
  row->bHeaderDateTime = IsOn(e.headerDateTime, sizeof(e.headerDateTime));
  row->bHeaderSerialNum = IsOn(e.headerSerialNum, sizeof(e.headerSerialNum));
  row->bHeaderJobNum = IsOn(e.headerJobNum, sizeof(e.headerJobNum));
  row->bFooterUserName = IsOn(e.footerUserName, sizeof(e.footerUserName));
  row->bFooterDateTime = IsOn(e.footerDateTime, sizeof(e.footerDateTime));
  row->bFooterSerialNum = IsOn(e.footerSerialNum, sizeof(e.footerSerialNum));
  row->bFooterJobNum = IsOn(e.footerJobNum, sizeof(e.footerJobNum));
}

void MergeDeviceHeaderFooterChoices(HWND window, LPCPROPSHEETPAGEW pageParam) {
  (void)window;
  EnsureBuilt();
  SheetUiState* state = GetSheetUiState(pageParam);
  if (!state || !state->bHeaderFooterRead) return;
  // Every row and record from scratch: a shorter answer, or another printer's sheet, leaves nothing stale.
  for (int i = 0; i <= kHeaderFooterChoiceCount; ++i) {
    std::memcpy(reinterpret_cast<uint8_t*>(&Choices()[i]) + offsetof(MarkedOptionItem, szDisplayName),
                reinterpret_cast<const uint8_t*>(&Tables().master[i]) + offsetof(MarkedOptionItem, szDisplayName),
                48 * sizeof(WCHAR));
    Choices()[i].bRegistered = Tables().master[i].bRegistered;
  }
  std::memset(Tables().devRows, 0, sizeof(Tables().devRows));
  const auto* list = reinterpret_cast<const DevHeaderFooterList*>(state->HeaderFooterList);
  state->bHeaderFooterEmpty = list->count <= 0 ? 1 : 0;
  if (state->bHeaderFooterEmpty) return;
  const int count = std::min<int>(list->count, kHeaderFooterChoiceCount);
  for (int i = 0; i < count; ++i) {
    const DevHeaderFooterEntry& entry = list->entries[i];
    if (!IsOn(entry.state, sizeof(entry.state))) continue;
    ConvertDeviceHeaderFooter(entry, &Tables().devRows[i]);
    Tables().devRows[i].bSettingOn = 1;
    SetChoiceName(Choices()[i], Tables().devRows[i].szSettingName);
    Choices()[i].bRegistered = 1;
  }
}
