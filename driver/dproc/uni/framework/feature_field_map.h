// The feature field map: where each feature of the feature table keeps its value on the current sheet.
//
// The constraint engine never addresses settings by name. Every check first points each feature row at
// the field of the sheet's OEMDEV or DevOption that holds the feature's value, with a width code that
// says how the field is read and written; conditions, forced changes, locks and notes then work only
// through these pointers. Where a feature lives depends on the current settings (per-tray media, colour
// adjustment per object, millimetre or inch fields, the binding-edge keyword) and on the device
// description, so the pointers are set again on every check whose inputs differ from the last one's (a
// check after a change of one value usually finds them the same); which entries can apply to a row is
// matched by keyword once, when the table is built.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "feature_table.h"
#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

// How a row's pValue is read and written.
enum FeatureWidthCode : int32_t {
  kWidthInt32 = 8,  // also 1, 2, 3 and 7: int32 both ways
  kWidthInt32ReadOnly = 10,
  kWidthUByte = 4,   // unsigned byte; writes the low byte
  kWidthSByte = 9,   // signed byte, sign-extended; writes the low byte
  kWidthInt16 = 5,   // sign-extended; writes 16 bits
  kWidthUInt16 = 6,  // zero-extended; writes 16 bits
};

// Matches the rows of a newly built table with the map's entries by keyword (called by
// BuildFeatureTable); the installed device options give the device-option rows their selection slots.
void PlanFeatureFields(FeatureRow* table, const DeviceOptionItem* deviceOptions);

// Points every row of the table at its field on the sheet: the OEMDEV (null for a printer sheet without
// a document context), the DevOption (printer-level features and device options; may be null), the
// custom paper that the Custom Paper Setting dialog remembers (only while a control change of that
// dialog is checked: uiState given, the page has list 1547 and changedControlId is not 0), and the
// device library's answer for rows it serves. Rows without a field on the sheet get a null pValue.
void MapFeaturesToOEMDEV(HWND page, int32_t changedControlId, FeatureRow* table, OEMDEV* oemdev, DevOption* devOption,
                         SheetUiState* uiState);

// Forgets every row's field that lies in the record [record, record + size): a sheet that goes away
// calls this for its OEMDEV and DevOption, so that no row points into freed memory.
void UnmapFeatureFields(FeatureRow* table, const void* record, size_t size);
