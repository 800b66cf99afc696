// The option tables of copy protect, copy guard, password copy and copy security, the device's stamp slots
// merged into the two string tables, and the combo-box functions every copy-protect dialog shares (fill,
// select and read the string, pattern and copy-guard kind combos), with the stored password's text.
//
// The tables are process-wide: the description loader names them once at start-up; only the names and
// registered bytes of the two string tables change afterwards, through MergeDeviceStampNames.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "desc_lists.h"
#include "nvx_client.h"
#include "option_rows.h"
#include "vdf_file.h"

// Copy-protect kinds of the description's "CopyProtect" switch.
inline constexpr int32_t kCopyProtectDriver = 256;
inline constexpr int32_t kCopyProtectSecurity = 2;

// The rows of a 146-byte option table (desc_lists.h).
using StampOptionRow = OptionItem146;

// The tables, each ending with a row whose keyword is empty.
struct CopyProtectTables {
  OptionItem textSize[4], textAngle[4], effect[3], placement[3], color[4];
  StampOptionRow pattern[9];
  OptionItem driverTextSize[4], driverTextAngle[4], driverEffect[3], driverPlacement[3], driverColor[4];
  StampOptionRow driverPattern[9];
  OptionItem ssPlacement[3], ssColor[4], copyGuardKind[5];
  OptionItem cseTextSize[4], cseTextAngle[4], cseColor[4], csePlacement[3], cseEffect[3];
  StampOptionRow csePattern[9];
  OptionItem dateFormat[6], timeFormat[3];
};
CopyProtectTables& GetCopyProtectTables();

// The two 17-row string tables and their pristine copies (the description's names, nothing registered).
StampOptionRow* CopyProtectStringTable();
StampOptionRow* CopySecurityStringTable();
const StampOptionRow* PristineCopyProtectStrings();
const StampOptionRow* PristineCopySecurityStrings();

// Back to the built-in rows (names from the keywords); the string tables are reset with the description lists.
void ResetCopyProtectTables();
// The tables as the common library's copy-protect loader takes them, with the colour-setting text tables.
CopyProtectEditTables CopyProtectEditTablesForLoader();
// The start-up steps: the copy-protect lists and dialog tables of the description, and the date and time
// format names. The option tables also become the built-in lists of their features for the constraint engine.
void LoadCopyProtectTables(VdfFile* file, const DeviceDescription* desc);
void LoadCopyProtectDialogTexts(VdfFile* file, const DeviceDescription* desc);
void LoadDateTimeFormatNames(VdfFile* file);

// ---- Device stamp names ----

// Reads the device's stamp names (verbose: the reader tells the user why it failed) and merges them into both
// string tables; the reader's result (0 also when no list memory could be had: the tables stay as they are).
int RefreshDeviceStampNames(HWND owner, LPCPROPSHEETPAGEW sheet, int verbose);
// The tables' 17 rows back to the pristine names, then each registered entry of the list (at most 8) names
// the device-slot row of its slot (1-8, counted over the device-slot rows); other slots are ignored. Names
// are read within the entry's field and cut to 31 characters. A null list only restores.
void MergeDeviceStampNames(const DevStampList* list, StampOptionRow* table, const StampOptionRow* pristine);
// The restore alone (what every dialog showing the tables does first, so that a sheet never shows another
// printer's names): names and registered bytes, never the constraint marks.
void RestorePristineStampNames();

// ---- Combo functions (the dialog's combo of the fixed id; a dialog without it is skipped) ----

// Fill: every row until the end row, a registered device slot as "*name" (left out when its name is empty).
void FillStampComboFrom(HWND dialog, int comboId, const StampOptionRow* table);
void FillStampCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
void SelectStampCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
int ReadStampCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
void FillPatternCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
void SelectPatternCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
int ReadPatternCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
// The same rules on any combo and table (the copy-security pages use them on 3207).
void SelectPatternComboAt(HWND dialog, int comboId, uint8_t value);
int ReadPatternComboAt(HWND dialog, int comboId, uint8_t* value);
void FillCopyGuardKindCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
void SelectCopyGuardKindCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
int ReadCopyGuardKindCombo(HWND dialog, LPCPROPSHEETPAGEW sheet);
void DrawCopyGuardKindItem(const DRAWITEMSTRUCT* item);

// Plain option combos: text = display name, item data = the row; select = first item of that value.
void FillOptionCombo(HWND dialog, int comboId, const void* rows, int itemHeight = 0);
void SelectOptionCombo(HWND dialog, int comboId, int32_t value);
// The selected item's row, null without a selection.
const OptionItemHead* SelectedOptionRow(HWND dialog, int comboId);

// The stored password as text (output of 73 units); an empty text for length 0 or a length the area
// cannot hold, never the stored bytes.
void DecryptCopyPasswordText(HANDLE printer, const char* stored, int16_t storedLength, WCHAR* output);

// The rows of the date and time format tables with that value, null when none.
const OptionItem* FindDateFormatRow(uint16_t value);
const OptionItem* FindTimeFormatRow(uint16_t value);
// Date and time text: the date row's name without its first and last characters, then (time row given) a
// blank and the time row's name trimmed the same way.
void FormatDateTimeSample(const OptionItem* date, const OptionItem* time, WCHAR* out, size_t cch);
