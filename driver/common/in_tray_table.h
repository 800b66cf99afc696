// The fixed input-tray table and the built-in binding table.
//
// The input-tray table maps each tray of the device to its id and to the option keyword that stands
// for it in each of the seven tray lists (cover, separator, transparency-interleave, post-inserter
// and per-page paper-source lists). Ids and texts are overwritten from section ALL_InTray each time a
// description is built; the table is process-wide, one per library.
#pragma once

#include <platform/win32.h>

#include <cstdint>

enum TrayColumn : int {
  kTrayColumnFCover = 0,
  kTrayColumnBCover,
  kTrayColumnSeparatePage,
  kTrayColumnOHPInt,
  kTrayColumnPIFrontCover,
  kTrayColumnPIBackCover,
  kTrayColumnPerPagePaperSrc,
  kTrayColumnCount
};

struct InTrayRow {
  char szTray[32];  // empty in the end row
  int16_t nTrayId;
  char szTrayText[128];
  char szColumn[kTrayColumnCount][32];
};

constexpr int kInTrayTableRows = 11;
using InTrayRows = InTrayRow[kInTrayTableRows + 1];

// The table, with its end row (kInTrayTableRows + 1 rows): the built-in rows until a description is built.
// Every library writes it as it attaches (the rows of its description). InTrayTable names it as an array wherever
// the table is read or written.
InTrayRows& InTrayTableRows();
#define InTrayTable (InTrayTableRows())

// Puts the built-in ids and empty texts back.
void ResetInTrayTable();

// Column of a tray-list section name (FCoverTray ... PerPageListPaperSrc), -1 for any other name.
int TrayColumnOfSection(const char* section);
// Tray-list number of a column: 1, 2, 4, 8, 16, 32, 64.
int TrayListNumber(int column);

// nTrayId of the first row whose column for the section holds the keyword; 0 when none.
int16_t FindTrayIdByColumn(const char* section, const char* keyword);
// The same for a column found once (TrayColumnOfSection) by a caller that looks up a list's keywords.
int16_t FindTrayIdInColumn(int column, const char* keyword);

// The built-in binding table: AutoBinding 14, LeftBinding 15, RightBinding 16, TopBinding 17.
struct BindingTableRow {
  const char* szKeyword;
  int32_t nValue;
};
extern const BindingTableRow BindingTable[4];
// Value of a binding keyword (ASCII case-insensitive), 0 when not in the table.
int32_t FindBindingValue(const char* keyword);
