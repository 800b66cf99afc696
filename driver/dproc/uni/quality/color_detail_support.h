// What the colour detail panes share among themselves: the pane's page parameter, texts, owner-drawn option
// combos, the adjustment rows of panes 147 and 148, change and Default handling, help and read-only lists.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <initializer_list>

#include "color_detail_panes.h"
#include "option_rows.h"

namespace colordetail {

LPCPROPSHEETPAGEW PaneSheet(HWND pane);
// A page parameter present whose context has hosted byte 0.
bool IsStandalone(LPCPROPSHEETPAGEW sheet);
// The setting mode, -1 without an OEMDEV.
int SettingMode(LPCPROPSHEETPAGEW sheet);
// The Quality page's tooltip window the constraint checks report through.
HWND Tooltip();
// DoConstraints on the pane window recorded for the template.
int Constraints(LPCPROPSHEETPAGEW sheet, int templateId, UINT controlId);
void RecordPane(LPCPROPSHEETPAGEW sheet, int templateId, HWND pane);

// Disables the pane's read-only list on the recorded pane when the sheet may not change settings.
void DisableReadOnlyList(LPCPROPSHEETPAGEW sheet, int templateId);
// WM_INITDIALOG: page parameter kept, window recorded (record), note-mark rectangles and tooltips,
// a constraint check (check).
void InitPane(HWND pane, LPARAM lParam, int templateId, std::initializer_list<int> marks, bool record, bool check);
// "Property_0" rows, then the pane's own table.
void SetPaneTexts(HWND pane, int templateId);
// Help with the pane's table; true when the message was WM_HELP or WM_CONTEXTMENU.
bool PaneHelp(int templateId, UINT message, WPARAM wParam, LPARAM lParam);
// Marks shown and enabled, or hidden and disabled.
void ShowMarks(HWND window, std::initializer_list<int> marks, bool show);

// Owner-drawn option combos: row i at index i, its display name, item data the row.
void FillOptionCombo(HWND pane, int controlId, const OptionItem* rows);
// Selects the first item whose row has that option id; its index, -1 when none.
int SelectOptionValue(HWND pane, int controlId, int value);
const OptionItemHead* SelectedRow(HWND pane, int controlId);
// The option id of the row selected in the host's object list, -1 when none.
int HostSelectedObject(LPCPROPSHEETPAGEW sheet);
// WM_MEASUREITEM of the pane's combos: height 16.
bool MeasureCombo(LPARAM lParam, std::initializer_list<int> combos);

// PSM_CHANGED to the parent and the preset marked modified.
void NotifyChanged(HWND pane, LPCPROPSHEETPAGEW sheet);
// The change of an option combo whose field is `field` (null: no current block): store, check, put back
// on refusal, message area (messageArea), notify when changed, then the host's controls.
void OnComboChange(HWND pane, LPCPROPSHEETPAGEW sheet, int templateId, int controlId, int8_t* field, bool messageArea);
// The block Default copies from and into: setting mode 1 the object selected in the host's list, any
// other mode the All block.
void DefaultBlocks(LPCPROPSHEETPAGEW sheet, OEMDEV* dev, OEMDEV* def, ColorBlock* into, ColorBlock* from);
// Default's common end: host radios and list (host), constraints, message area and notice when changed,
// then the host's controls from the pane and a repaint (repaint).
void FinishDefault(HWND pane, LPCPROPSHEETPAGEW sheet, int templateId, bool changed, bool host, bool messageArea,
                   bool repaint);
template <typename T>
bool CopyIfDifferent(T& to, const T& from) {
  if (to == from) return false;
  to = from;
  return true;
}

// An adjustment row: label, trackbar, end labels, edit, up-down, unit label, the picture button (preview or
// chip) and the MessageStr slot of its range warning.
struct AdjustRow {
  int label, trackbar, endLow, endHigh, edit, updown, unit, picture;
  int messageSlot;
};
// Range limits of every row.
inline constexpr int kAdjustMin = -9, kAdjustMax = 9;
void SetUpAdjustRow(HWND pane, const AdjustRow& row);
void ShowAdjustRow(HWND pane, const AdjustRow& row, int value);
// Reads the row's edit: true when it holds a number within -9..+9, which is then stored into field (when
// there is one).
bool ReadAdjustRow(HWND pane, const AdjustRow& row, int8_t* field);
// EN_CHANGE: filtered, read and stored; the trackbar follows the field and the picture repaints.
void OnAdjustEditChange(HWND pane, const AdjustRow& row, int8_t* field);
// WM_HSCROLL from the row's trackbar: the position into the up-down and edit, then read and stored again.
void OnAdjustTrackbar(HWND pane, const AdjustRow& row, int8_t* field);
// The range warning of a row: caption MessageStr 1, text MessageStr 2 and the row's slot.
void WarnAdjustRange(HWND pane, const AdjustRow& row);

}  // namespace colordetail
