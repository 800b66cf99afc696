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
// The reset of the description loader (after ResetDescLists): the tables whose rows take the labels and those
// the loader reads are built now; the others at the first look-up of any of them, with the texts
// FillDialogTextTable named for them read then from file, as it was when it was named. The caller keeps file
// open while DialogTextsNeedFile answers true, until the next reset.
void ResetDialogTextTablesFor(VdfFile* file);
// Fills a table's texts from a section of the file as LoadDlgDispStrings does: now, or for a table that waits
// to be built (file the one given to the reset), when it is built.
// -1 when there is no such table, 0 when the file lacks the section (nothing changes), 1 otherwise.
int FillDialogTextTable(VdfFile* file, const char* section, const char* table);
// After the loader has named its texts: true while tables wait to read texts from the file (the caller keeps it
// open); false when none does, and the tables then forget the file (texts filled from it later are read at once).
bool DialogTextsNeedFile(const VdfFile* file);
