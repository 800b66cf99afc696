// Device overlay rows, the overlay list read and the display order store.
#include "device_overlay_rows.h"

#include <algorithm>
#include <cstring>

#include "device_readers.h"
#include "header_footer_choices.h"
#include "printer_helpers.h"
#include "sheet_context.h"
#include "stamp_layout_tables.h"
#include "user_auth_store.h"

namespace {

// Turns the overlay list read from the device into 100 display rows held in the sheet's UI state,
// and keeps the user's display order in the registry. A refresh resets the rows, runs the reader
// and then builds the rows from the list it left, with device keywords translated to display texts
// through the tables below. The reset must come before the build, which only sets the used marks
// and never clears them.
const DevOverlayKeyword kPaper[] = {
    {"A3", "DevOvlNVX_A3"},
    {"B4", "DevOvlNVX_B4"},
    {"A4", "DevOvlNVX_A4"},
    {"B5", "DevOvlNVX_B5"},
    {"A5", "DevOvlNVX_A5"},
    {"B6", "DevOvlNVX_B6"},
    {"A6", "DevOvlNVX_A6"},
    {"Fls1", "DevOvlNVX_8x13"},
    {"Fls2", "DevOvlNVX_8qtr13"},
    {"Fls3", "DevOvlNVX_8half13"},
    {"Fls4", "DevOvlNVX_220330mm"},
    {"Fls5", "DevOvlNVX_8half13half"},
    {"Fls6", "DevOvlNVX_8hq13qtr"},
    {"In11x17", "DevOvlNVX_11x17inch"},
    {"In8_1_2x14", "DevOvlNVX_8half14"},
    {"In8_1_2x11", "DevOvlNVX_8half11"},
    {"In7_1_4x10_1_2", "DevOvlNVX_7qtr10half"},
    {"In5_1_2x8_1_2", "DevOvlNVX_5half8half"},
    {"JapanesePostCard", "DevOvlNVX_JpnPostcard"},
    {"PostCard4x6", "DevOvlNVX_4x6Postcard"},
    {"8K_3", "DevOvlNVX_8K"},
    {"16K_3", "DevOvlNVX_16K"},
    {"PhotoE", "DevOvlNVX_E_Size"},
    {"PhotoL", "DevOvlNVX_L_Sise"},
    {"9x13", "DevOvlNVX_9cm13cm"},
    {"10x15", "DevOvlNVX_10cm15cm"},
    {"13x18", "DevOvlNVX_13cm18cm"},
    {"In4x6", "DevOvlNVX_4x6inch"},
    {"In3x5", "DevOvlNVX_3x5inch"},
    {"In225x325", "DevOvlNVX__2qtr13qtr1"},
    {"Custom", "DevOvlNVX_UserPaper"},
    {"Unknown", "DevOvl_Unknown"},
    {"Unidentified", "DevOvl_Unknown"},
    {"", ""},
};
const DevOverlayKeyword kOrientation[] = {
    {"Sef", "DevOvlNVX_Landscape"}, {"Lef", "DevOvlNVX_Portrait"}, {"Unidentified", "DevOvl_Unknown"}, {"", ""}};
const DevOverlayKeyword kColor[] = {
    {"Black", "DevOvlNVX_Black"}, {"FullColor", "DevOvlNVX_FullColor"}, {"Unidentified", "DevOvl_Unknown"}, {"", ""}};
const DevOverlayKeyword kResolution[] = {
    {"Dpi600x600", "DevOvlNVX_600dpi"}, {"Unidentified", "DevOvl_Unknown"}, {"", ""}};

// One 32-bit number per overlay: 100 * 4 = 400 bytes.
constexpr DWORD kOrderBytes = kDevOverlayCount * sizeof(int32_t);

// ASCII comparison without case over at most 32 characters of a field.
bool KeywordMatches(const char* field, size_t bytes, const char* keyword) {
  // The field need not be terminated: the scan stops at its size.
  const size_t n = std::min<size_t>(strnlen(field, bytes), 32);
  // Equal lengths are required, so "A3" doesn't match a longer field that merely begins with it.
  if (std::strlen(keyword) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = field[i], b = keyword[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

void KeywordText(const DevOverlayKeyword* table, const char* field, size_t bytes, WCHAR* out) {
  const char* key = "DevOvl_Unknown";
  // The walk ends at the row with an empty device keyword, so every table must keep that last row.
  // A field of "a4" finds "A4" and yields DevOvlNVX_A4; an empty or unlisted field keeps the
  // unknown text.
  for (const DevOverlayKeyword* k = table; k->device[0]; ++k)
    if (KeywordMatches(field, bytes, k->device)) {
      key = k->display;
      break;
    }
  GetDevOverlayDisplayText(key, out, kDevOverlayTextUnits);
}

// The default name of a number: the display name of its option row.
void DefaultName(int number, WCHAR* out) {
  // Number n is at index n - 1, so this table must hold at least kDevOverlayCount rows. Other
  // numbers leave the name empty.
  const OptionItem* rows = GetStampLayoutTables().ovlFrontNumbers;
  out[0] = 0;
  if (number >= 1 && number <= kDevOverlayCount)
    StringCchCopyW(out, kDevOverlayTextUnits, rows[number - 1].szDisplayName);
}

void FillTexts(DevOverlayRow& row, const char* key) {
  WCHAR text[kDevOverlayTextUnits];
  GetDevOverlayDisplayText(key, text, kDevOverlayTextUnits);
  // Every text column except the name, which the callers set themselves.
  for (WCHAR* field : {row.szPaper, row.szOrientation, row.szColor, row.szDate, row.szResolution})
    StringCchCopyW(field, kDevOverlayTextUnits, text);
}

bool OrderKeyPath(LPCPROPSHEETPAGEW sheet, WCHAR* path, size_t cch) {
  HANDLE printer = GetSheetPrinterHandle(sheet);
  // Both null and INVALID_HANDLE_VALUE mean there is no printer to ask.
  if (!printer || printer == reinterpret_cast<HANDLE>(-1)) return false;
  WCHAR name[MAX_PATH] = {}, driver[260] = {};
  if (!GetPrinterName(printer, name, MAX_PATH) || !GetPrinterDriverName(printer, driver) || !driver[0]) return false;
  // The path is built from the driver and printer names, so the order is kept under the current
  // user for that pair.
  return BuildUserKeyPathForNames(driver, name, WSTR("DevOvlDevFile"), path, cch) != FALSE;
}

}  // namespace

// The four tables are static and carry no count; callers must stop at the empty last row.
const DevOverlayKeyword* DevOvlPaperKeywords() { return kPaper; }
const DevOverlayKeyword* DevOvlOrientationKeywords() { return kOrientation; }
const DevOverlayKeyword* DevOvlColorKeywords() { return kColor; }
const DevOverlayKeyword* DevOvlResolutionKeywords() { return kResolution; }

void GetDevOverlayDisplayText(const char* key, WCHAR* out, size_t capacity) {
  if (!out || capacity == 0) return;
  StringCchCopyW(out, capacity, StampLayoutText("Dlg_DevOverlayInfo", key));
}

// Gives every row a default name and unknown texts, so a failed read doesn't leave the previous
// list on display.
void ResetDevOverlayRows(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  if (!state) return;
  for (int n = 1; n <= kDevOverlayCount; ++n) {
    DevOverlayRow& row = state->DevOverlayRows[n - 1];
    row.bUsed = 0;
    DefaultName(n, row.szName);
    FillTexts(row, "DevOvl_Unknown");
  }
}

void BuildDevOverlayRows(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  if (!state) return;
  const auto* list = reinterpret_cast<const DevOverlayList*>(state->OverlayList);
  // The count comes from the list itself and is held to 0-100: -5 reads nothing and 250 reads 100
  // entries.
  const int count = std::clamp<int>(list->count, 0, kDevOverlayCount);
  for (int i = 0; i < count; ++i) {
    const DevOverlayEntry& e = list->entries[i];
    // The number becomes an index, so 0 or 101 would fall outside the rows. When two valid entries
    // share a number, the later one overwrites the earlier.
    if (e.number < 1 || e.number > static_cast<uint32_t>(kDevOverlayCount) || !e.valid) continue;
    DevOverlayRow& row = state->DevOverlayRows[e.number - 1];
    row.bUsed = 1;
    WCHAR name[kDevOverlayTextUnits] = {};
    // Two units are held back, for the star and the terminator.
    CopyDeviceText(e.name, sizeof(e.name) - 1, name, kDevOverlayTextUnits - 2);
    // The star sets names stored on the device apart from default names: "form" becomes "*form".
    row.szName[0] = WSTR('*');
    StringCchCopyW(row.szName + 1, kDevOverlayTextUnits - 1, name);
    KeywordText(kPaper, e.paper, sizeof(e.paper), row.szPaper);
    KeywordText(kOrientation, e.orientation, sizeof(e.orientation), row.szOrientation);
    KeywordText(kColor, e.color, sizeof(e.color), row.szColor);
    KeywordText(kResolution, e.resolution, sizeof(e.resolution), row.szResolution);
    // The date fields are read within their eight bytes whatever the device sent.
    char month[9] = {}, day[9] = {};
    // The ninth byte stays zero and terminates a field that fills all eight.
    std::memcpy(month, e.month, 8);
    std::memcpy(day, e.day, 8);
    // A date needs all three parts: 2020, "5" and "17" give "2020/5/17", while a missing part
    // gives the unknown text.
    if (e.year != 0 && month[0] && day[0]) {
      WCHAR m[9] = {}, d[9] = {};
      CopyDeviceText(month, 8, m, 8);
      CopyDeviceText(day, 8, d, 8);
      platform::FormatW(row.szDate, kDevOverlayTextUnits, WSTR("%d/%s/%s"), static_cast<int>(e.year), m, d);
    } else {
      GetDevOverlayDisplayText("DevOvl_Unknown", row.szDate, kDevOverlayTextUnits);
    }
  }
  // Numbers the list didn't fill now show the off text rather than unknown, since the list has
  // been read and holds no overlay for them.
  for (int n = 1; n <= kDevOverlayCount; ++n) {
    DevOverlayRow& row = state->DevOverlayRows[n - 1];
    if (row.bUsed) continue;
    DefaultName(n, row.szName);
    FillTexts(row, "DevOvl_OFF");
  }
}

int RefreshDeviceOverlays(HWND window, LPCPROPSHEETPAGEW sheet, int verbose) {
  ResetDevOverlayRows(sheet);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!state) return 0;
  // Both readers take the same arguments, so only the choice depends on verbose.
  const auto read = verbose ? ReadDeviceOverlaysVerbose : ReadDeviceOverlays;
  if (!read(window, GetSheetPrinterHandle(sheet), state->pNVXCom, GetSheetDevOption(sheet), GetSheetOEMDEV(sheet),
            state)) {
    state->bOverlayRead = 0;  // whatever the reader left: the rows are reset, the list is not loaded
    return 0;
  }
  BuildDevOverlayRows(sheet);
  return 1;
}

// Points into the sheet's UI state, so the next refresh changes the contents behind the pointer.
const DevOverlayRow* DevOverlayRowOf(LPCPROPSHEETPAGEW sheet, int number) {
  SheetUiState* state = GetSheetUiState(sheet);
  if (!state || number < 1 || number > kDevOverlayCount) return nullptr;
  return &state->DevOverlayRows[number - 1];
}

// Fills the whole of order in either case. Returns 1 for the stored order and 0 for the plain 1,
// 2, 3... sequence.
int LoadDevOvlDisplayOrder(LPCPROPSHEETPAGEW sheet, int32_t order[kDevOverlayCount]) {
  int32_t stored[kDevOverlayCount] = {};
  bool ok = false;
  WCHAR path[600];
  HKEY key = nullptr;
  if (OrderKeyPath(sheet, path, 600) && RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // Size goes in as the buffer's capacity and comes back as the stored length. A shorter value
    // fails the comparison and a longer one fails the query.
    DWORD type = 0, size = kOrderBytes;
    ok =
        RegQueryValueExW(key, WSTR("Order"), nullptr, &type, reinterpret_cast<BYTE*>(stored), &size) == ERROR_SUCCESS &&
        size == kOrderBytes;
    RegCloseKey(key);
  }
  // Only a whole permutation of 1..100 is an order: anything else could index past the rows.
  bool seen[kDevOverlayCount + 1] = {};
  for (int i = 0; ok && i < kDevOverlayCount; ++i) {
    const int32_t n = stored[i];
    // The range test must come first because n indexes seen. In 3, 1, 3 the third value fails as a
    // repeat and ends the loop; 100 values in range without repeats must cover every number.
    ok = n >= 1 && n <= kDevOverlayCount && !seen[n];
    if (ok) seen[n] = true;
  }
  for (int i = 0; i < kDevOverlayCount; ++i) order[i] = ok ? stored[i] : i + 1;
  return ok ? 1 : 0;
}

// Creates the key when absent and stores the order as given; LoadDevOvlDisplayOrder does the
// checking when it reads it back.
bool WriteDevOvlDisplayOrder(LPCPROPSHEETPAGEW sheet, const int32_t order[kDevOverlayCount]) {
  WCHAR path[600];
  HKEY key = nullptr;
  if (!OrderKeyPath(sheet, path, 600) ||
      RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The array is written as raw bytes with the same length that the loader demands.
  const bool ok = RegSetValueExW(key, WSTR("Order"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(order),
                                 kOrderBytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}
