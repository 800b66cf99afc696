// How a page follows the rules after the forced changes are applied: controls whose feature a rule locks
// are disabled, options a prohibition rule forbids carry the disabled mark, note marks are switched on or
// off, hint rules fill the message area's lists, and the sheet's fixed settings are written and locked.
//
// Lock flags, disabled marks and the queue of marked options are process-wide and shared by all sheets of
// the process; each check rewrites those of the rows and dialogs on its page.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "option_rows.h"

// ---- The queue of options a prohibition rule marked ----

// 1 when the option row is in the queue.
int IsOptionQueued(const OptionItemHead* option);
// Adds the row at the tail unless it is there; 0 when memory ran out.
int QueueDisabledOption(OptionItemHead* option);
// Frees every node (page initialisation and process detach).
void ClearDisabledOptionQueue();
// Rows in the queue.
int DisabledOptionQueueLength();

// ---- The passes of a check ----

// Step 9: resets the page's note marks, then sets each touched row's lock and its marks' shown flag from the
// change and passive rules with lock or note actions.
void ApplyLockAndMarkActions(HWND page, UINT controlId, int printerSheet);
// Step 13: the disabled marks of the options the prohibition rules forbid (empties the option notes first).
void ApplyProhibitionMarks(HWND page, UINT controlId, int printerSheet);
// Step 14: the hint rules that hold add their HintStr slots to the lists of their first condition's pages.
void ApplyHintRules(HWND page, HWND tooltip, UINT controlId);
// Step 16: every row of a fixed setting's feature is locked and its control disabled.
void LockFixedSettings(HWND page, UINT controlId);
// Page initialisation: each fixed setting written into the settings and shown.
void ApplyFixedSettings(HWND page);
// Page initialisation: clears the marks of "Booklet" (DoubleSides) and "2x2", "3x3", "4x4" (Nup_op).
void ResetBuiltInDisabledOptions();
// The four options the built-in rules mark, looked up once: 0 "Booklet" of DoubleSides, 1-3 "2x2", "3x3" and
// "4x4" of Nup_op; null when the table lacks one.
OptionItemHead* BuiltInMarkedOption(int which);
// Forgets the four rows ResetBuiltInDisabledOptions found (the feature table was built again).
void ForgetBuiltInDisabledOptions();

// Sets (mark non-zero) or clears (unless queued) an option's disabled mark. 1 when it set the mark.
int SetOptionDisabledMark(const WCHAR* featureKeyword, const char* optionKeyword, int mark);
// The same for the option of a slot (constraint_notes.h), for the pairs a check marks every time.
class OptionRecordSlot;
int SetOptionDisabledMark(OptionRecordSlot& option, int mark);
// Marks the options of the PaperSize or OutPaperSize row whose paper is of the user-paper word's class.
void MarkUserPaperOptions(HWND page, int32_t row, int32_t paperWordCode, int mark);
// 1 when the current input paper is a server form or the custom size 256 whose size is of the large class.
int IsLargeUserPaper(LPCPROPSHEETPAGEW pageParam, const OEMDEV* oemdev);
