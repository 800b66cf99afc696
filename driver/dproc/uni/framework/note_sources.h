// What the hints and the notes read of other parts of the sheet, each behind one accessor: the overlay
// selection, the watermark list mode, the device address, the sheet's presets, the device-information
// password flag, the colour profile lists, and the Edit Easy Set dialog's selection.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

struct EasySetItem;

// The sheet's overlay selection record, or null.
const OverlaySelection* SheetOverlaySelection(LPCPROPSHEETPAGEW pageParam);
// Bits 0x60 of the sheet's watermark list mode (0 without a sheet).
uint8_t SheetWatermarkListMode(LPCPROPSHEETPAGEW pageParam);
// 1 when the sheet knows a device address (read within its 64 bytes).
int SheetHasDeviceAddress(LPCPROPSHEETPAGEW pageParam);
// The sheet's presets, or null.
const EasySetList* SheetEasySetList(LPCPROPSHEETPAGEW pageParam);
// 1 when the selected machine supports the device-information password.
int SheetSupportsDevInfoPassword(LPCPROPSHEETPAGEW pageParam);
// 1 when any of the three profile lists of the colour profile management dialog has entries.
int SheetHasProfileEntries(LPCPROPSHEETPAGEW pageParam);

// The index the Edit Easy Set dialog keeps selected in its preset list, -1 when none.
extern int32_t nEditEasySetSel;
// The preset of an entry of list box 1907 (its item data points at a pointer to the preset); null when the
// entry or either pointer is missing.
const EasySetItem* GetEasySetListEntry(HWND dialog, int index);
