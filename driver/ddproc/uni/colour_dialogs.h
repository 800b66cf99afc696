// What every Color Setting procedure does alike: binding the user-interface library's services when the
// dialog opens, the initialisation order, the change protocol (store, constraint pass, put back a refusal),
// OK, Cancel, Default, Help, activation, the refresh after profile management, and freeing the library
// when the dialog goes. The procedures edit the colour fields of the sheet's OEMDEV in place.
//
// The binding is process-wide: one Color Setting dialog is open at a time, which the modal user interface
// ensures.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "colour_templates.h"
#include "oemdev.h"
#include "ui_library_services.h"

// Sent by the shell after the profile management dialog ended with OK.
inline constexpr UINT kColourProfilesChanged = WM_USER + 100;

// The state of the open colour dialog.
struct ColorDialogBinding {
  HMODULE uiLibrary;  // TRAXQELU loaded for the dialog, null when not loaded
  DoConstraintsFn doConstraints;
  DispHintControlFn dispHint;
  HWND tooltip;
  uint16_t hintKey;
};
ColorDialogBinding& GetColorDialogBinding();

// The default OEMDEV kept in the sheet context, read for the Default button (the description file is
// opened and closed for it), or null without a context or a default.
OEMDEV* ResetColorSettingDefaults(LPCPROPSHEETPAGEW page);

// The procedure of a template's row: the hook's answer for one message.
INT_PTR RunColourTemplate(const ColourTemplate& row, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                          int32_t* handled);

// One routed change of a control: store it, let the constraint engine judge it, put a refusal back (the
// control re-selected from the remembered fields), show the hints.
void ApplyColorChange(const ColourTemplate& row, HWND dialog, int control, int32_t* handled);
