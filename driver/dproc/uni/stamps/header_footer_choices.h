// The header/footer choices: the process-wide table of the 20 settings a job may name (combo 2116 of the
// Stamp/Composition page and 2244 of the Header/Footer Detail dialog), its master copy taken when the
// description is loaded, the device's details of each setting, and the merge that brings both in line with
// the device's answer. The tables are shared by every sheet of the process; the last merge wins.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "nvx_client.h"
#include "option_rows.h"
#include "vdf_file.h"

inline constexpr int kHeaderFooterChoiceCount = 20;

// The device's details of one registered setting, in the order of its answer.
struct DevHeaderFooterRow {
  uint8_t bSettingOn;
  WCHAR szSettingName[32];
  uint16_t wDevDateFormat;  // value of a DateFormat row, 0-4
  uint16_t wDevTimeFormat;  // 0 no time, else the value of a TimeFormat row
  WCHAR szHeaderText[128];
  uint8_t bHeaderUserName, bHeaderDateTime, bHeaderSerialNum, bHeaderJobNum;
  WCHAR szFooterText[128];
  uint8_t bFooterUserName, bFooterDateTime, bFooterSerialNum, bFooterJobNum;
};

// The 21 rows (20 choices and the end row).
MarkedOptionItem* HeaderFooterChoices();
const MarkedOptionItem* HeaderFooterChoicesMaster();
// The 20 device records.
DevHeaderFooterRow* DevHeaderFooterRows();
// The table the description loader names (its choices begin at the second row).
void* HeaderFooterChoicesLoadTable();
// Back to the built-in rows (names = keywords, nothing registered), master copy included: at the first reader
// of the tables, with what the loader names for them until then.
void ResetHeaderFooterChoices();
// The loader's naming of the choices (section read into the table's rows from the second on), left to the first
// reader after a reset: 1 when it waits, 0 when the file lacks the section (nothing changes), -1 when it cannot
// wait (the file is not held in memory, or nothing waits: the loader names the table at once). The caller keeps
// file open while HeaderFooterNamesWaitFor answers true; HeaderFooterNamesLetGoOf builds the tables now if they
// wait for that file.
int NameHeaderFooterChoicesLater(VdfFile* file, const char* section);
bool HeaderFooterNamesWaitFor(const VdfFile* file);
void HeaderFooterNamesLetGoOf(const VdfFile* file);
// The loader's step after naming: the master copy of the named table (after the names, when they wait).
void TakeHeaderFooterChoicesMaster();

// A row's display name in and out (at most 47 characters in; the whole 48-unit field out, terminated).
void SetChoiceName(MarkedOptionItem& row, const WCHAR* name);
void GetChoiceName(const MarkedOptionItem& row, WCHAR (&name)[49]);
// Combo box: the rows up to the end row, text = display name, item data = the row.
void FillHeaderFooterChoiceCombo(HWND dialog, int comboId);
// Index of the choice row whose value is `value`, -1 when none.
int FindHeaderFooterChoice(int32_t value);

// Fills one record from one device entry (bSettingOn is the caller's).
void ConvertDeviceHeaderFooter(const DevHeaderFooterEntry& entry, DevHeaderFooterRow* row);
// Brings the choices and the device records in line with the sheet's loaded device list: every row back to
// the master copy and every record cleared first, then each entry switched "On" names its row.
void MergeDeviceHeaderFooterChoices(HWND window, LPCPROPSHEETPAGEW pageParam);

// A device text read within its field and cut to maxChars characters (always terminated; out has at least
// maxChars + 1 units).
void CopyDeviceText(const char* field, size_t fieldBytes, WCHAR* out, size_t maxChars);
