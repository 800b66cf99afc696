// Small services the library's dialogs share: whether settings may change, the defaults for the
// Default button, and focusing that button.
#pragma once

#include <platform/win32.h>

#include "disp_strings.h"
#include "oemdev.h"
#include "ui_library_services.h"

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

// A service of the user-interface library bound by name; null without the library or the export.
template <typename Fn>
Fn BindUiService(HMODULE library, const char* name) {
  return library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}
// TRAXQELU loaded from this library's folder for a dialog (the caller frees it), or null.
HMODULE LoadUiLibraryForDialog();

// What a dialog keeps of the user-interface library's services.
struct DialogServices {
  HWND tooltip;
  DoConstraintsFn doConstraints;
  DispHintControlFn dispHint;
};
// The opening steps every dialog of the library shares, each skipped when its export is missing: the
// common texts (Property_0) and the dialog's own table, the tooltip window, the note-mark rectangles; then
// binds the constraint engine and the hints, which the dialog runs itself.
DialogServices OpenDialogServices(HMODULE library, HWND dialog, const DlgDispStringRow* ownTable);
