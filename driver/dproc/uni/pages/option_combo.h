// Combo boxes whose items are option rows: each item's text is the row's display name and its item data the
// row itself, so a selection reads back the option's value. Rows carry their own size (nSize); a list ends at
// a row with an empty keyword.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "disp_strings.h"
#include "option_rows.h"

inline constexpr int kOptionNameUnits = 49;  // 48 units of a row's name and a terminator

const OptionItemHead* NextOptionRow(const OptionItemHead* row);
// The row's display name, terminated.
void OptionRowName(const OptionItemHead* row, WCHAR (&name)[kOptionNameUnits]);
// Empties the combo and appends every row of the list that `keep` accepts (all without it); itemHeight > 0
// is set on the items and the selection field. Nothing happens when the combo does not exist.
void FillOptionCombo(HWND dialog, int comboId, const void* rows, bool (*keep)(const OptionItemHead*) = nullptr,
                     int itemHeight = 0);
// Appends one row.
void AddOptionComboRow(HWND combo, const OptionItemHead* row, int itemHeight);
// Selects the first item whose row has the value; clears the selection when none has. True when found.
bool SelectOptionComboValue(HWND dialog, int comboId, int32_t value);
// The row of the selected item, or null (no combo, no selection).
const OptionItemHead* SelectedOptionRow(HWND dialog, int comboId);
// The row of an item, or null.
const OptionItemHead* OptionComboRow(HWND combo, LRESULT index);
