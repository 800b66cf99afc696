// The Configure page of the printer properties (templates 102, 156 and 207): the installed device options
// with their values, their acquisition from the device, the web connection and the device's web page; the
// layouts 156 and 207 add the input trays' media and the key phrase of job-password encryption.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "printer_records.h"
#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_PrnDeviceOptionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The subclass procedure of the input-tray list view 1844: whole rows repaint.
DRIVER_EXPORT LRESULT WINAPI ConfigureTabListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Shared by the Configure page's files ----

inline constexpr int kConfigureOptionList = 1078;
inline constexpr int kConfigureOptionValue = 1081;
inline constexpr int kConfigureTrayList = 1844;
inline constexpr int32_t kConfigureDialogId = 102;

// The page record of the page window (DWLP_USER).
LPCPROPSHEETPAGEW ConfigureSheetOf(HWND page);
// The tooltip window the page hands the constraint engine.
HWND ConfigureTooltip();
// The option id (its selection slot) selected in the option list, -1 none.
int SelectedDeviceOptionId(HWND page);
// Refills the option list keeping its selection and top row.
void FillDeviceOptionList(HWND page, const DevOption* devOption);
// The selected option's values, with the DevOption's selection selected.
void FillOptionValueCombo(HWND page, const DevOption* devOption);
// The enabled state of every control after a change.
void RefreshConfigureControls(HWND page, LPCPROPSHEETPAGEW sheet);
// "Encryption Key" from the user-defined key switch.
void ShowEncryptionKeyCheck(HWND page, const DevOption* devOption);
// The key phrase edit: the device's phrase while the sheet holds its answer, else the stored phrase.
void ShowKeyPhrase(HWND page, LPCPROPSHEETPAGEW sheet);
// The message area of the page's layout.
void UpdateConfigureMessageArea(HWND page, LPCPROPSHEETPAGEW sheet);
// The value of an installed option's row whose keyword is keyword (any case), as a position; -1 none.
int FindDeviceOptionValue(const DeviceOptionItem& option, const char* keyword);
