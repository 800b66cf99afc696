// The device overlay rows of a sheet (overlay kind 2): the texts the Stamp/Composition page's summary and
// the two device overlay dialogs show for each overlay number 1-100, built from the device's overlay list
// with the device keywords turned into the description's display texts; the reading of that list; and the
// per-user display order of the Device Overlay Files dialog.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_overlay_row.h"

// {device keyword, display key}; each table ends with an empty keyword. The texts are held in the rows, so the
// tables need no relocation when the library loads and stay read-only data.
struct DevOverlayKeyword {
  char device[17];
  char display[23];
};
const DevOverlayKeyword* DevOvlPaperKeywords();
const DevOverlayKeyword* DevOvlOrientationKeywords();
const DevOverlayKeyword* DevOvlColorKeywords();
const DevOverlayKeyword* DevOvlResolutionKeywords();

// The text of the "Dlg_DevOverlayInfo" row of that key (without case) into out (capacity - 1 characters);
// an empty text when no row has it.
void GetDevOverlayDisplayText(const char* key, WCHAR* out, size_t capacity);
// Every row unused, with its number's default name and the "DevOvl_Unknown" text.
void ResetDevOverlayRows(LPCPROPSHEETPAGEW sheet);
// The rows from the sheet's device overlay list; numbers without an overlay show their default name and
// the "DevOvl_OFF" text.
void BuildDevOverlayRows(LPCPROPSHEETPAGEW sheet);
// Resets the rows, reads the device's list (verbose: every failure reported) and builds the rows; 1 read.
int RefreshDeviceOverlays(HWND window, LPCPROPSHEETPAGEW sheet, int verbose);
// The row of an overlay number, null outside 1-100.
const DevOverlayRow* DevOverlayRowOf(LPCPROPSHEETPAGEW sheet, int number);

// The display order (overlay number at each position) of the printer's "DevOvlDevFile" key, value "Order":
// 1 when it holds 400 bytes naming each of 1-100 once; otherwise 0 and the natural order 1..100.
int LoadDevOvlDisplayOrder(LPCPROPSHEETPAGEW sheet, int32_t order[kDevOverlayCount]);
// Writes the order (400 bytes); false when the key cannot be had or the value not written.
bool WriteDevOvlDisplayOrder(LPCPROPSHEETPAGEW sheet, const int32_t order[kDevOverlayCount]);
