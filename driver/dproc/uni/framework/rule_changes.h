// Forced changes, refusals and their messages: the test of a changed control against the prohibition rules
// and the warning that refuses the choice; the values that change rules force, the change message and the
// Yes/No question; and writing forced values into the settings and their controls.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "rule_evaluation.h"

// The two messages of a check are this long (UTF-16 units with the terminator); a line of one at most 640
// units and its terminator.
inline constexpr int kConstraintMessageUnits = 1024;
inline constexpr int kConstraintMessageLineUnits = 641;

// Control ids the passes know.
inline constexpr UINT kPerPageListControl = 1539;    // page list of the Per Page Setting dialog: never tested
inline constexpr int kPaperSettingMediaList = 1848;  // the Paper Setting dialog's media list view
inline constexpr UINT kPaperSettingMediaType = 1003;
inline constexpr UINT kPaperSettingInputTray = 1006;

// The page's input tray and media type as they were when the Paper Setting dialog opened (that dialog writes
// them while it is open; the change rules read them).
struct PaperSettingDialogSaved {
  int16_t nDefaultSource;
  int16_t nMediaType;
};
extern PaperSettingDialogSaved PaperSettingSaved;

// 1 when a prohibition rule aimed at the changed control's row holds; the CstMessageStr lines of such rules
// whose forbidden value is the current one go to message (capacity units).
int CheckProhibitionRules(HWND page, UINT controlId, int printerSheet, WCHAR* message, int capacity);
// Refuses the choice of a marked option of the changed row: shows message as a warning and answers 101; 0 when
// nothing was refused, 0xFFFF when the changed control has no row.
int WarnProhibitedChoice(HWND page, UINT controlId, int32_t row, int32_t optionIndex, WCHAR* message);
// The forced values of the change rules that hold (nForcedValue of their target rows, forcedFlags per rule)
// and, with displayConstMsg, their ChgMessageStr lines. 1 when a line was collected.
int CollectForcedChanges(HWND page, UINT controlId, int printerSheet, int32_t* forcedFlags, WCHAR* changeMessage,
                         int capacity, int displayConstMsg, int changed);
// The Yes/No question over the change message; 0 for No, else 1.
int AskForcedChanges(HWND page, WCHAR* changeMessage);
// Writes a row's forced value into its field and shows it in its control; clears the forced value and
// *forcedFlag. 0 for a control kind it does not handle, else 1.
int ApplyForcedValue(HWND page, int32_t row, int32_t* forcedFlag);

// An entry of a built-in change list (the list ends with control id 0).
struct BuiltInChange {
  int32_t nControlId;
  void* pField;
  int32_t nWidthCode;
  int32_t nValue;
  int32_t nRow;  // the feature row; 0 ends the application
};
void ApplyBuiltInChanges(HWND page, UINT controlId, const BuiltInChange* list);

// Appends text with CR LF after earlier entries; never writes past capacity - 1 units, always terminated.
void AppendMessageLine(WCHAR* buffer, int capacity, const WCHAR* text);
// Turns each two-character "\n" into a space and a line feed, in place.
void ExpandNewlineEscapes(WCHAR* text);
// 1 when the row is the PaperSize or OutPaperSize row and both values are user-paper ids.
int IsUserPaperPair(int32_t row, int32_t value1, int32_t value2);
