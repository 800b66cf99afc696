// The paper group of the Basics page: document size (1000), output paper size (1040) and zoom (Auto 1227,
// Manual 1228, percent 1033 with its up-down 1206). Keeps the OEMDEV's paper fields, the standard DEVMODE
// and the host's paper item in step, recomputes the physical sizes and keeps the zoom fitted under Auto.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

// ---- Store functions: non-zero for success (handlers, validation and the Default button) ----

int StorePaperSize(HWND page, LPCPROPSHEETPAGEW sheet);
int StoreOutPaperSize(HWND page, LPCPROPSHEETPAGEW sheet);
int StoreZoomMode(HWND page, LPCPROPSHEETPAGEW sheet);
// Reads 1033; while the page validates, a manual zoom outside the range is refused with a message.
int StoreZoomValue(HWND page, LPCPROPSHEETPAGEW sheet);

// Physical input and output sizes from the paper ids; the standard DEVMODE's length and width.
void UpdatePaperDimensions(LPCPROPSHEETPAGEW sheet);

// Zoom controls at the page's initialisation: edit limit, buddy, range and the group's caption.
void InitZoomControls(HWND page, LPCPROPSHEETPAGEW sheet);
// Fills 1000 and 1040 and selects them, the zoom radio buttons and 1033 from the OEMDEV.
void FillAndSelectPaperControls(HWND page, LPCPROPSHEETPAGEW sheet);
void SelectPaperSizeControl(HWND page, LPCPROPSHEETPAGEW sheet);
void SelectOutPaperSizeControl(HWND page, LPCPROPSHEETPAGEW sheet);
// Sets 1033 to the fitting zoom under Auto when that is positive and differs (its change stores it).
void ApplyFittedZoom(HWND page, LPCPROPSHEETPAGEW sheet);

// WM_COMMAND of the group's controls; -1 when the notification is not the group's.
INT_PTR HandlePaperGroupCommand(HWND page, int controlId, int code);

// The inch size of a user paper after the User Defined Paper dialog, from its 0.1 mm size: with
// thousandths the stored inch value stays when it converts back to the same 0.1 mm value; the result
// lies within the user-paper limits (0.1 mm) converted to inches.
int32_t RecomputeUserPaperInch(int32_t tenthMm, int32_t storedInch, bool thousandths, int32_t minimum, int32_t maximum);

// The process-wide Enter-key flags of the custom size choices (paper size, output size, output method):
// while Enter is held every second choice skips its dialog. True when this choice opens the dialog.
enum class EnterKeyFlag { PaperSize, OutPaperSize, OutputMethod };
bool EnterKeyGuardOpens(EnterKeyFlag which);
void ResetEnterKeyFlags();
