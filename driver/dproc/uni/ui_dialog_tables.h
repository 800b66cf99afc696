// The dialog text tables of this library that the description loader fills by name (T steps). Each is a
// table of DlgDispStringRow with its built-in texts; pages and label readers use them afterwards.
#pragma once

#include <cstddef>

#include "disp_strings.h"

struct DialogTextTable {
  const char* name;
  DlgDispStringRow* rows;
  size_t count;  // rows including the end row
};

// The table of that name (exact name), null when this library has none yet.
const DialogTextTable* FindDialogTextTable(const char* name);
// Every table this library has.
const DialogTextTable* DialogTextTables(size_t* count);
// Builds every table anew from the labels as they stand (call after ResetDescLists for the built-in texts).
void ResetDialogTextTables();
