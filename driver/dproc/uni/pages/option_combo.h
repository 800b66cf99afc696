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
// The first row of the list with the value, or null.
const OptionItemHead* FindOptionRow(const void* rows, int32_t value);

// Owner-drawn items of an option-row combo (WM_DRAWITEM). Both draw the focus rectangle for a focus change
// or for a focused item while its combo box holds the keyboard focus.
// Drawn whole or selected: the background, then for a real item the row's icon (its icon id while its
// disabled mark is set, else none) and its name.
void DrawOptionComboItem(const DRAWITEMSTRUCT* item);
// A real item drawn whole or selected: the background, the warning icon while the row's disabled mark is set,
// and the row's name; the empty item keeps its background.
void DrawWarnedOptionComboItem(const DRAWITEMSTRUCT* item);
