// The one door into the constraint engine. Every page and sub-dialog calls DoConstraints after it has written
// a control's new value into the settings (and once at its initialisation with control 0); one call brings the
// whole page into line with the rules: refusals, forced changes (asking first), fixed settings, locks, marks,
// the message area's hint lists and the note marks.
//
// Callers' contract: write the new value first and keep the old one; on 100 or 101 write the old value back
// and select it again in the control; then refresh the message area (DispHintControl).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "rule_index.h"

// checkOnly non-zero only points the feature rows at the page's settings (0). Otherwise 100 (the user
// declined a forced change), 101 (refused) or 199; 0 when the page has no page record.
DRIVER_EXPORT int WINAPI DoConstraints(int checkOnly, HWND page, HWND tooltip, UINT controlId,
                                       int selectedDeviceOption);

// The check after the rows are mapped: the environment, the passes, the host items of a document sheet.
int RunConstraints(HWND page, HWND tooltip, UINT controlId, int printerSheet, int displayConstMsg);
// The passes of one check in their order (changed: a control changed, else page initialisation).
int EvaluateConstraints(HWND page, HWND tooltip, UINT controlId, int printerSheet, int displayConstMsg, int changed);

// The control ids whose change runs the built-in change collection.
bool IsBuiltInChangeControl(UINT controlId);
