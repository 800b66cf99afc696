// Small tables the rendering plug-in reads from TRAXQELD.VDF at attach: the separator-page texts, the
// country's code page, the colour-setting command table, and the device switches the emitters test.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "vdf_file.h"

#pragma pack(push, 1)
// One separator-page row: title, label printed on the page, font and point size.
struct SeparatorPageRow {
  WCHAR szTitle[32];
  char szLabel[32];
  char szFontName[32];
  int32_t nSize;
};
// One 20-byte entry of section SeparatorPage's record.
struct VdfSeparatorEntry {
  uint32_t dwReserved;
  uint32_t dwLabel;     // 8-bit label
  uint32_t dwTitle;     // UTF-16 title
  uint32_t dwFontName;  // 8-bit font name
  int32_t nSize;
};
struct VdfSeparatorRecord {
  uint32_t dwReserved[2];
  VdfSeparatorEntry Entries[6];
};
// A row of a colour-setting entry: a command-entry name and the item it selects.
struct ColorSettingRow64 {
  char szName[32];
  char szText[32];
};
// An entry of the colour-setting command table (and the 40-byte record it comes from in the file).
struct ColorSettingEntry {
  char szName[32];
  ColorSettingRow64* pRows;  // ends with an all-zero row; null when the rows could not be allocated
};
struct VdfColorSettingRecord {
  char szName[32];
  uint32_t dwRowCount;
  uint32_t dwRows;
};
#pragma pack(pop)
static_assert(sizeof(SeparatorPageRow) == 132);
static_assert(sizeof(VdfSeparatorEntry) == 20);
static_assert(sizeof(VdfSeparatorRecord) == 128);
static_assert(sizeof(ColorSettingRow64) == 64);
static_assert(sizeof(ColorSettingEntry) == 40);
static_assert(sizeof(VdfColorSettingRecord) == 40);

// Roles of the separator rows.
enum SeparatorRow { kSepStart = 0, kSepEnd, kSepUserName, kSepHostName, kSepAccessNumber, kSepSheetNumber };
inline constexpr int kSeparatorRows = 7;  // the seventh is always zero

// The seven rows (built-in defaults until ReadSeparatorPage reads the section).
const SeparatorPageRow* SeparatorPageTable();
// The code page for 8-bit user, host and charge texts; 0 means the system ANSI code page.
UINT CountryCodePage();
// The colour-setting table, ended by an all-zero entry; null when the section is absent.
const ColorSettingEntry* ColorSettingCommandTable();
// The entry of that name (compared byte for byte), or null.
const ColorSettingEntry* FindColorSettingEntry(const char* name);

// Readers run by the attach loader, in this order (the company name is read between the last two).
void ReadSeparatorPage(VdfFile* file);
void ReadCountry(VdfFile* file);
void ReadColorSettingCommand(VdfFile* file);
// The code page of a country number (1-25); 0 for any other number.
UINT CodePageOfCountry(int32_t country);

// Back to the built-in rows, code page 0 and no colour-setting table (frees the table).
void ResetLoadTables();
void FreeColorSettingCommand();

// Device switches the emitters test: 0 BookletPrint, 1 ImageShiftPrint, 2 FCoverPrint, 3 BCoverPrint,
// 4 OHPPrint, 5 SeparatePagePrint (each made by the driver), 6 AccountTrackSetting, 7 MultiDepartmentMng,
// 8 SeparatePagePrint available; any other code answers 1. Only the low 8 bits of the code count.
int GetDeviceSwitch(uint32_t code);
