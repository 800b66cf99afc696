// Small functions the document pages call at fixed points of their life (creation, destruction), and the
// per-sheet state pages and sub-dialogs reach through them: the sheet's paper lists with its custom papers,
// the finish of a settings import, the one-time warning about an incomplete user authentication, the
// sub-dialog flag with its OEMDEV snapshot, the device query's answer, the device's address and a few
// lookups on the installed device options.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

// ---- Page hooks ----

// WM_INITDIALOG: builds the sheet's PaperSize and OutPaperSize lists (custom papers and forms included) once
// per sheet and points the two feature rows at them.
void AttachCustomPaperLists(HWND page, UINT message, WPARAM wParam, LPCPROPSHEETPAGEW pageRecord);
// WM_DESTROY: frees the sheet's lists, points the two rows back at the model's lists and forgets every row's
// field in the sheet's records.
void DetachCustomPaperLists(HWND page, LPCPROPSHEETPAGEW pageRecord);
// WM_INITDIALOG: a document sheet opened for a settings import applies the imported settings and closes
// itself, its window 1 x 1 pixel in the meantime.
void RefreshPageAfterImport(HWND page, int ignored, LPCPROPSHEETPAGEW pageRecord);
// WM_INITDIALOG, after the common message handling: once per sheet, warns when the device authenticates
// users and the settings name no user.
void WarnIncompleteUserAuth(HWND page, int ignored, LPCPROPSHEETPAGEW pageRecord);

// ---- Sub-dialog flag and snapshot ----

// Sets the sheet's sub-dialog flag; opening one copies the OEMDEV into the snapshot.
void SetSheetSubDialogOpen(LPCPROPSHEETPAGEW pageRecord, int32_t value);
int32_t IsSheetSubDialogOpen(LPCPROPSHEETPAGEW pageRecord);
OEMDEV* GetSheetOEMDEVSnapshot(LPCPROPSHEETPAGEW pageRecord);

// ---- Device state ----

// The device's answer to the sheet's option query (a printer sheet reads its document context's).
DeviceAnswerBlock* GetSheetDeviceQueryResult(LPCPROPSHEETPAGEW pageRecord);
// The sheet's device address by the DevOption's acquisition kind: 0 the printer port's address, 2 the
// typed address (at most 63 characters); other kinds leave it.
void UpdateSheetDeviceAddress(int ignored, LPCPROPSHEETPAGEW pageRecord);
// The model's printable width for the selected machine (the common library's ReadPrintableWidth).
int UpdatePrintableWidth(const DevOption* devOption, int ignored);
// 1 when the selected entry of the Configure page's option list (1078) is the user authentication or the
// account tracking option.
int IsAuthOptionSelected(HWND dialog, int ignored);

// ---- My Tab ----

// Takes the control's rectangle out of the update region of the window that paints it (the root window
// while My Tab shows the page's controls).
void ValidateControlArea(const SheetUiState* uiState, HWND dialog, int controlId);
// 0 while Enter is down and a sub-dialog of My Tab runs; 1 otherwise.
int IsEnterKeyFree(int ignored, LPCPROPSHEETPAGEW pageRecord);
