// Small services the library's dialogs share: whether settings may change, the defaults for the
// Default button, and focusing that button.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"

// 1 when the dialog may change settings: no page parameter 1; a document sheet 1 unless its host
// flags hold DM_NOPERMISSION; a printer sheet asks its linked document context (1 without one); the
// stand-alone context answers as the common library decides for it.
int CanChangeDialogSettings(LPCPROPSHEETPAGEW page);
// The sheet's scratch OEMDEV filled with the printer's defaults (printer data DefaultOEMDEV of exactly
// 7520 bytes, else this library's default with the user's country paper; grey values for a driver
// whose name ends with "Mono"), or null when the sheet has no scratch copy.
OEMDEV* LoadDefaultOEMDEV(LPCPROPSHEETPAGEW page);
// Moves the keyboard focus to the Default button (1032) unless it has it.
void FocusDefaultButton(HWND dialog);
