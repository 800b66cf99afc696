// The control table: every feature that a page or dialog shows through a control, described once.
//
// A row says which control shows the feature, on which pages and dialogs (their template ids), of what
// kind, under which feature keyword (the keyword of the description files, the constraint rules and
// the settings documents), with which note mark and with which related controls. Several rows share a
// control id (the per-tray media types, the unit radio buttons of five dialogs, the paper width of the
// input and output user papers): every lookup by control id takes the first match, so the order is
// part of the table. The feature table is built from it once per process.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// The kind of control that shows a feature.
enum ControlKind : int32_t {
  kControlCombo = 1,
  kControlList = 2,
  kControlRadio = 3,  // one row per button; the row names the option the button selects
  kControlEdit = 4,   // numeric or text edit field
  kControlCheck = 5,
  kControlButton = 6,
};

inline constexpr int kControlIdSlots = 10;  // page ids and related ids per row; the first 0 ends them

struct ControlRow {
  int32_t nPageId[kControlIdSlots];  // pages and dialogs that show the control
  int32_t nControlId;
  int32_t nControlKind;
  char szFeature[32];                   // empty in the end row
  char szOption[32];                    // the option a radio button selects; empty for other kinds
  int32_t nNoteMarkId;                  // control id of the feature's note mark, 0 for none
  int32_t nRelatedId[kControlIdSlots];  // caption, spin button, range text enabled with the control
  int32_t bFromDeviceLib;               // option list and value field come from the device library
};

inline constexpr int kControlTableRows = 351;
// The rows in table order, then an end row with an empty feature keyword. The binding-edge row keeps its own
// keyword: the feature table built from it takes the one the current sheet selects (SetBindingEdgeRowKeyword).
extern ControlRow ControlTable[kControlTableRows + 1];

// Control id of the binding-edge row.
inline constexpr int32_t kBindingEdgeControlId = 1046;
