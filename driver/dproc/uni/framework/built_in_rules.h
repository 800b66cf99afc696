// Built-in constraint rules: the dependencies that the rule file cannot express because they hang on
// switches of the device description, on how the printer spools, on the binding edge worked out at run time
// or on the size class of a custom paper. They run inside the check beside the rule passes with the same
// means: refusal texts (CstMessageStr), change texts (ChgMessageStr), disabled marks on option rows, and
// built-in change lists that ApplyBuiltInChanges writes into the settings and the controls.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"
#include "rule_changes.h"

// Refuses the choice just made (report 1, with a message buffer of capacity units) and sets the disabled
// marks of the options the built-in rules forbid (every call; the marking pass passes null, 0, 0). 1 when a
// refusal text was added.
int CheckBuiltInProhibitions(HWND page, UINT controlId, WCHAR* message, int capacity, int report);
// The staple (1047) or punch (1050) position against the binding edge: 1 when it added a refusal text.
int CheckStaplePunchPosition(const OEMDEV* oemdev, UINT controlId, WCHAR* message, int capacity);
// The ChgMessageStr slot of a needed staple (punch) realignment for the edge, or 0; *newValue gets the
// replacement position (0 for none).
int CheckStapleChangeMessage(const DeviceDescription* desc, int32_t stapleMode, int32_t edge, int32_t* newValue,
                             LPCPROPSHEETPAGEW pageParam, UINT controlId);
int CheckPunchChangeMessage(const DeviceDescription* desc, int32_t punchNum, int32_t edge, int32_t* newValue,
                            LPCPROPSHEETPAGEW pageParam, UINT controlId);
// The forced changes asked together with the change rules': their texts join changeMessage, the list
// (process heap, ended by control id 0; null when nothing is to change) goes to *list. 1 when a text was
// added and displayConstMsg is set; *changesFlag 1 when the list holds an entry.
int CollectBuiltInChanges(HWND page, UINT controlId, BuiltInChange** list, WCHAR* changeMessage, int displayConstMsg,
                          int32_t* changesFlag);
// The changes applied after the rule changes without a question. Always 0.
int CollectBuiltInChanges2(HWND page, UINT controlId, BuiltInChange** list, int32_t* changesFlag);
// Frees a list of the two functions above (null is fine).
void FreeBuiltInChangeList(BuiltInChange* list);
