// How the Configure page brings the device's answers into the printer's DevOption: automatic acquisition when
// the page becomes active, the Refresh button, the Acquisition Setting button, and the application of an
// acquisition's answers (options, tray media, encryption key).
#pragma once

#include <platform/win32.h>

#include "acquisition_request.h"
#include "sheet_context.h"

// The acquisition step of the page's activation: skipped once after an apply; with AutoAcquisition the
// device's authentication settings, trays, options and key; without it only the address.
void RunActivationAcquisition(HWND page, LPCPROPSHEETPAGEW sheet);
// Button 1062: asks, then acquires the device's configuration and applies it.
void RefreshDeviceOptions(HWND page, LPCPROPSHEETPAGEW sheet);
// Button 1858: the Acquisition Setting dialog, and a new acquisition when what it set changed.
void OpenAcquisitionSetting(HWND page, LPCPROPSHEETPAGEW sheet);

void ApplyOptionAnswers(HWND page, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request);
void ApplyTrayAnswers(HWND page, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request);
void ApplyEncryptionAnswer(HWND page, LPCPROPSHEETPAGEW sheet, const AcquisitionRequest* request);

// The device's key answer dropped from the sheet.
void DropDeviceKeyAnswer(SheetUiState* state);
