// Separator-page rows, country code page, colour-setting command table and device switches.
#include "load_tables.h"

#include <cstring>
#include <new>
#include <vector>

#include "render_state.h"

namespace {

// Keeps the printer tables as file-wide state: seven separator rows, a code page and a
// heap-allocated colour-setting table. The readers fill them from sections of the VDF file, and
// the accessors hand out pointers to the stored data instead of copies. Separator rows and code
// page keep their previous values when a read fails, while the colour-setting table is dropped
// before its section is opened. GetDeviceSwitch stands apart and answers from the current device
// description.
SeparatorPageRow g_separatorRows[kSeparatorRows];
bool g_separatorRowsSet = false;
UINT g_countryCodePage = 0;
ColorSettingEntry* g_colorSettingTable = nullptr;

// Clearing the row first is what terminates the texts: each copy stops at 31 characters, so the
// last element stays zero even when a text is cut.
void SetRow(SeparatorPageRow* row, const WCHAR* title, const char* label, int32_t size) {
  std::memset(row, 0, sizeof(*row));
  for (int i = 0; i < 31 && title[i]; ++i) row->szTitle[i] = title[i];
  std::strncpy(row->szLabel, label, 31);
  std::strncpy(row->szFontName, "Times New Roman", 31);
  row->nSize = size;
}

void SetBuiltInRows() {
  SetRow(&g_separatorRows[0], WSTR("SeparatorPage(Start)"), "SeparatorPage(Start)", 48);
  SetRow(&g_separatorRows[1], WSTR("SeparatorPage(End)"), "SeparatorPage(End)", 48);
  SetRow(&g_separatorRows[2], WSTR("User Name"), "User Name", 10);
  SetRow(&g_separatorRows[3], WSTR("Host Name"), "Host Name", 10);
  SetRow(&g_separatorRows[4], WSTR("Access Number"), "Access Number", 10);
  SetRow(&g_separatorRows[5], WSTR("Sheet Number"), "Sheet Number", 10);
  std::memset(&g_separatorRows[6], 0, sizeof(SeparatorPageRow));
  g_separatorRowsSet = true;
}

// Copies a fixed 32-byte name from the file into dst, cut to 31 characters and terminated.
void CopyName32(char* dst, const char (&src)[32]) {
  std::memcpy(dst, src, 31);
  dst[31] = '\0';
}

}  // namespace

const SeparatorPageRow* SeparatorPageTable() {
  // The built-in rows are filled on first use, so a caller gets usable rows even if no reader has
  // run.
  if (!g_separatorRowsSet) SetBuiltInRows();
  return g_separatorRows;
}

UINT CountryCodePage() { return g_countryCodePage; }

const ColorSettingEntry* ColorSettingCommandTable() { return g_colorSettingTable; }

const ColorSettingEntry* FindColorSettingEntry(const char* name) {
  if (!g_colorSettingTable || !name) return nullptr;
  // The walk ends at the first empty name, which is why ReadColorSettingCommand never stores a
  // record without one.
  for (const ColorSettingEntry* e = g_colorSettingTable; e->szName[0]; ++e)
    if (std::strcmp(e->szName, name) == 0) return e;
  return nullptr;
}

void ReadSeparatorPage(VdfFile* file) {
  // Done before anything can fail, so each early return below leaves the built-in rows or those of
  // an earlier read.
  if (!g_separatorRowsSet) SetBuiltInRows();
  VdfSection section;
  if (!file || !OpenVdfSection(file, "SeparatorPage", &section)) return;
  VdfSeparatorRecord record{};
  if (section.body.dwDefault == 0 || !VdfRangeInFile(file, section.body.dwDefault, sizeof(record)) ||
      ReadVdfAt(file, &record, sizeof(record), section.body.dwDefault) != static_cast<int32_t>(sizeof(record)))
    return;
  // Reached only with a complete record. Clearing all seven rows drops the built-in texts, so an
  // entry without a font offset ends with an empty font name, not Times New Roman. The loop fills
  // six rows and the seventh stays zero.
  std::memset(g_separatorRows, 0, sizeof(g_separatorRows));
  for (int i = 0; i < 6; ++i) {
    SeparatorPageRow& row = g_separatorRows[i];
    const VdfSeparatorEntry& e = record.Entries[i];
    // An empty or unreadable text leaves its field empty.
    if (e.dwTitle) ReadVdfWideStringTruncated(file, e.dwTitle, row.szTitle, 32);
    if (e.dwLabel) ReadVdfStringTruncated(file, e.dwLabel, row.szLabel, sizeof(row.szLabel));
    if (e.dwFontName) ReadVdfStringTruncated(file, e.dwFontName, row.szFontName, sizeof(row.szFontName));
    row.nSize = e.nSize;
  }
}

UINT CodePageOfCountry(int32_t country) {
  if (country >= 1 && country <= 6) return 1252;
  switch (country) {
    case 7:
      return 932;
    case 8:
      return 936;
    case 9:
      return 950;
    case 10:
      return 949;
    case 11:
    case 13:
    case 14:
    case 17:
    case 24:
      return 1250;
    case 12:
      return 1255;
    case 15:
      return 1252;
    case 16:
      return 1251;
    case 18:
      return 1256;
    // Country 25 is a known number that still answers 0, the system ANSI code page.
    case 25:
      return 0;
    default:
      break;
  }
  if (country >= 19 && country <= 23) return 1252;
  return 0;
}

void ReadCountry(VdfFile* file) {
  VdfSection section;
  if (!file || !OpenVdfSection(file, "Country", &section)) return;
  std::vector<DWORD> index;
  if (!ReadVdfSectionIndex(file, section, &index) || index.empty()) return;
  int32_t first[2] = {};
  if (!VdfRangeInFile(file, index[0], sizeof(first)) ||
      ReadVdfAt(file, first, sizeof(first), index[0]) != static_cast<int32_t>(sizeof(first)))
    return;
  // Only the record of the first index entry is used. Number 7 sets 932 and 25 sets 0, while a
  // number outside 1 to 25 leaves the stored code page alone.
  if (first[0] >= 1 && first[0] <= 25) g_countryCodePage = CodePageOfCountry(first[0]);
}

void FreeColorSettingCommand() {
  if (!g_colorSettingTable) return;
  // Stops only where both name and rows are empty, as in the closing entry. A named entry whose
  // rows could not be allocated is passed over, since delete[] accepts null.
  for (ColorSettingEntry* e = g_colorSettingTable; e->szName[0] || e->pRows; ++e) delete[] e->pRows;
  delete[] g_colorSettingTable;
  g_colorSettingTable = nullptr;
}

// Entry records come from the index; each names its rows by count and offset. Counts are bounded by the
// file (an index or a row run that would pass its end gives nothing) so no allocation is sized by a bad count.
void ReadColorSettingCommand(VdfFile* file) {
  // Pointers handed out earlier by ColorSettingCommandTable or FindColorSettingEntry are invalid
  // from here on.
  FreeColorSettingCommand();
  VdfSection section;
  if (!file || !OpenVdfSection(file, "ColorSettingCommand", &section)) return;
  std::vector<DWORD> index;
  if (!ReadVdfSectionIndex(file, section, &index)) return;
  // The extra entry and the zero fill supply the end mark. An index of 3 gives 4 entries, and if
  // one record is skipped the last two stay zero.
  auto* table = new (std::nothrow) ColorSettingEntry[index.size() + 1]();
  if (!table) return;
  size_t used = 0;
  for (DWORD offset : index) {
    VdfColorSettingRecord record{};
    if (!VdfRangeInFile(file, offset, sizeof(record)) ||
        ReadVdfAt(file, &record, sizeof(record), offset) != static_cast<int32_t>(sizeof(record)))
      continue;
    ColorSettingEntry& entry = table[used];
    CopyName32(entry.szName, record.szName);
    if (entry.szName[0] == '\0') continue;  // an empty name would end the table early
    // Counted only once the name is accepted, so the next record reuses the slot of a skipped one
    // and the table has no gaps.
    ++used;
    uint32_t rows = record.dwRowCount;
    if (rows && !VdfCountInFile(file, record.dwRows, rows, sizeof(ColorSettingRow64))) rows = 0;
    entry.pRows = new (std::nothrow) ColorSettingRow64[rows + 1]();
    if (!entry.pRows) continue;
    for (uint32_t r = 0; r < rows; ++r) {
      ColorSettingRow64 raw{};
      // A short read keeps the rows already copied; the rest are still zero, so the list ends
      // properly.
      if (ReadVdfAt(file, &raw, sizeof(raw), record.dwRows + r * sizeof(raw)) != static_cast<int32_t>(sizeof(raw)))
        break;
      CopyName32(entry.pRows[r].szName, raw.szName);
      CopyName32(entry.pRows[r].szText, raw.szText);
    }
  }
  g_colorSettingTable = table;
}

void ResetLoadTables() {
  SetBuiltInRows();
  g_countryCodePage = 0;
  FreeColorSettingCommand();
}

int GetDeviceSwitch(uint32_t code) {
  const DeviceDescription* d = RenderDeviceDescription();
  auto on = [](int32_t v) { return v != 0 ? 1 : 0; };
  switch (code & 0xFF) {
    case 0:
      return d ? on(d->BookletPrint) : 0;
    case 1:
      return d ? on(d->ImageShiftPrint) : 0;
    case 2:
      return d ? on(d->FCoverPrint) : 0;
    case 3:
      return d ? on(d->BCoverPrint) : 0;
    case 4:
      return d ? on(d->OHPPrint) : 0;
    case 5:
      return d ? on(d->SeparatePagePrintDriver) : 0;
    case 6:
      return d ? on(d->AccountTrackSetting) : 0;
    case 7:
      return d ? on(d->MultiDepartmentMng) : 0;
    case 8:
      return d ? on(d->SeparatePagePrint) : 0;
    default:
      // Unknown codes answer 1 even without a device description, whereas codes 0 to 8 answer 0
      // then. Code 0x103 is masked to 3 and reads BCoverPrint.
      return 1;
  }
}
