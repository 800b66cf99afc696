// What the selector's dialogs share: their texts, the sheet's printer and its names, the administer test,
// name look-ups, the icon picker's number and the restore-item check boxes (1920-1926).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "easyset_records.h"

struct PresetSheetNames {
  HANDLE printer = nullptr;
  WCHAR printerName[MAX_PATH] = {};
  WCHAR driverName[260] = {};
};
// The sheet's printer handle, printer name and driver name; false without a printer.
bool GetPresetSheetNames(LPCPROPSHEETPAGEW sheet, PresetSheetNames* names);
// 1 when the user may administer the sheet's printer.
bool SheetCanAdminister(LPCPROPSHEETPAGEW sheet);
// The common rows of Property_0, then the dialog's own table.
void SetPresetDialogTexts(HWND dialog, const char* table);
// The text of the row with that keyword (without regard to case) of a dialog table; empty when none.
void GetDialogTableText(const char* table, const char* keyword, WCHAR* out, int count);
// True when the list holds a preset of that kind (private: isPrivate non-zero) with exactly that name.
bool HasPresetNamed(const EasySetList* list, const WCHAR* name, int32_t isPrivate);
// The icon number the picker (1903) shows selected; -1 without a selection.
int PickerIcon(HWND dialog);
// Restore boxes 1920-1926 from flags 0-6 (box 1926 never checked for others than an administrator), 1928
// hidden, 1922-1924 hidden where the model lacks their lists, 1926 enabled as the rule says.
void InitRestoreBoxes(HWND dialog, const uint8_t* flags, bool administrator);
// Flags 0-5 from boxes 1920-1925, flag 6 from 1926 only for an administrator.
void ReadRestoreBoxes(HWND dialog, uint8_t* flags, bool administrator);
// Boxes 1925 (1926 follows), Default 1032 and Select All 1034; true when the command was one of them.
bool HandleRestoreBoxCommand(HWND dialog, int id, bool administrator);
// WM_HELP and WM_CONTEXTMENU with a help map.
void ShowPresetDialogHelp(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpMap);
