// The Consumables dialog (template 152): the state of the device's twelve supply items (toner levels, print
// units, waste toner box) as read over SNMP, with Refresh and Order on-line.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_query_rows.h"
#include "disp_strings.h"

inline constexpr int kConsumablesTemplate = 152;
inline constexpr int kConsumableRows = 12;

// The dialog's procedure; its parameter is the Configure page's record.
INT_PTR CALLBACK ConsumablesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// What one supply group shows: its four controls' visibility and the texts.
struct ConsumableRowView {
  bool change;  // false: the answer's kind leaves the group as it is
  bool labelShown;
  bool statusShown;
  bool barShown;
  bool percentShown;
  int32_t barPosition;
  COLORREF barColour;
  WCHAR percent[8];
  const WCHAR* statusText;  // a row of the table, or an empty text
};
// The view of one answered row; table is the dialog's text table (rows of status words by key).
ConsumableRowView ComputeConsumableRowView(const MrkSupRow& row, const DlgDispStringRow* table, size_t rows);
