// The Layout page's setting dialogs, each opened with the page's sheet record as its parameter and ended
// with IDOK or IDCANCEL. Each edits the sheet's OEMDEV directly and puts the backup taken when it opened
// back on Cancel.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"

INT_PTR CALLBACK StyleSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);    // 116
INT_PTR CALLBACK BookletSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // 134
INT_PTR CALLBACK BindingMarginDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);   // 117
INT_PTR CALLBACK ImageShiftDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);      // 135
INT_PTR CALLBACK PrintPositionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);   // 163
INT_PTR CALLBACK TabImageShiftDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);   // 2322

// The Style dialog's border-kind picture (a cell of the strip 1008/1007): landscape pictures when the printed
// sheet lies across (the document's orientation turned once for a booklet made by the driver or for 2-up and
// 6-up), frame pictures for value 1, line pictures otherwise.
int StyleBorderKindCell(const OEMDEV* dev, int32_t value);
