/*
 * Walks packed, variable-length option rows and ties them to Win32 combo boxes. Filling stores a
 * pointer to the caller's row as item data, not a copy, so the list must stay in memory and
 * unmoved while the combo holds its items. Selection and lookup compare nValue through those
 * pointers, and the drawing functions cast itemData straight back to a row. A combo must therefore
 * be filled before a value can be selected in it.
 */
#include "option_combo.h"

#include <cstring>

#include "owner_draw.h"

const OptionItemHead* NextOptionRow(const OptionItemHead* row) {
  // nSize counts bytes from the start of the row, header included; zero would return the same row,
  // so the list walkers test it before they step.
  return reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const uint8_t*>(row) + row->nSize);
}

void OptionRowName(const OptionItemHead* row, WCHAR (&name)[kOptionNameUnits]) {
  std::memset(name, 0, sizeof(name));
  if (!row) return;
  const int units = OptionRowNameUnits(row->nSize);
  // The name follows the header directly. Copying at most 48 units into the zeroed 49-unit buffer
  // keeps the last unit as terminator.
  std::memcpy(name, reinterpret_cast<const uint8_t*>(row) + sizeof(OptionItemHead),
              static_cast<size_t>(units < kOptionNameUnits - 1 ? units : kOptionNameUnits - 1) * sizeof(WCHAR));
}

void AddOptionComboRow(HWND combo, const OptionItemHead* row, int itemHeight) {
  WCHAR name[kOptionNameUnits];
  OptionRowName(row, name);
  const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // Both failure results, CB_ERR and CB_ERRSPACE, are negative; without an item there is nothing
  // to attach the row to.
  if (index < 0) return;
  SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(row));
  if (itemHeight > 0) SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(index), itemHeight);
}

void FillOptionCombo(HWND dialog, int comboId, const void* rows, bool (*keep)(const OptionItemHead*), int itemHeight) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // Index -1 addresses the selection field, which keeps a height of its own apart from the list
  // items.
  if (itemHeight > 0) SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight);
  const auto* row = static_cast<const OptionItemHead*>(rows);
  // The walk ends at a null list, an empty keyword, a size that would not advance, or after 256
  // rows. Rows that keep rejects count towards the 256 too.
  for (int guard = 0; row && row->szKeyword[0] && row->nSize > 0 && guard < 256; row = NextOptionRow(row), ++guard)
    if (!keep || keep(row)) AddOptionComboRow(combo, row, itemHeight);
}

const OptionItemHead* OptionComboRow(HWND combo, LRESULT index) {
  if (!combo || index < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<const OptionItemHead*>(data);
}

bool SelectOptionComboValue(HWND dialog, int comboId, int32_t value) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return false;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const OptionItemHead* row = OptionComboRow(combo, i);
    if (row && row->nValue == value) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return true;
    }
  }
  // Index -1 clears the selection, so a value missing from the list does not leave the previous
  // choice showing.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  return false;
}

const OptionItemHead* SelectedOptionRow(HWND dialog, int comboId) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return nullptr;
  // With no selection CB_GETCURSEL gives CB_ERR, a negative index that OptionComboRow turns into
  // null.
  return OptionComboRow(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

const OptionItemHead* FindOptionRow(const void* rows, int32_t value) {
  const auto* row = static_cast<const OptionItemHead*>(rows);
  for (int guard = 0; row && row->szKeyword[0] && row->nSize > 0 && guard < 256; row = NextOptionRow(row), ++guard)
    if (row->nValue == value) return row;
  return nullptr;
}

namespace {

const OptionItemHead* DrawnRow(const DRAWITEMSTRUCT* item) {
  const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
  // An itemID of -1 means the combo has no item to draw, and then itemData must not be followed as
  // a row.
  const bool real = item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR;
  return real ? row : nullptr;
}

void DrawComboFocus(const DRAWITEMSTRUCT* item) {
  // The second test covers redraws of a focused item that carry no focus action of their own.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

}  // namespace

void DrawOptionComboItem(const DRAWITEMSTRUCT* item) {
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    if (const OptionItemHead* row = DrawnRow(item)) {
      WCHAR name[kOptionNameUnits];
      OptionRowName(row, name);
      DrawIconTextItem(item, row->nDisabledMark ? row->nIconId : 0, name);
    }
  }
  DrawComboFocus(item);
}

void DrawWarnedOptionComboItem(const DRAWITEMSTRUCT* item) {
  constexpr int kWarningIcon = 32515;
  const OptionItemHead* row = DrawnRow(item);
  if (row && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    WCHAR name[kOptionNameUnits];
    OptionRowName(row, name);
    DrawIconTextItem(item, row->nDisabledMark ? kWarningIcon : 0, name);
  }
  DrawComboFocus(item);
}
