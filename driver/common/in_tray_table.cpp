// The fixed input-tray table and the binding table.
#include "in_tray_table.h"

#include <cstring>

#include "vdf_file.h"

namespace {

// Source form of a built-in row. columns is indexed by TrayColumn, and an empty text means the
// tray has no keyword in that list.
struct BuiltInTray {
  const char* tray;
  int16_t id;
  const char* columns[kTrayColumnCount];
};

// Columns: FCoverTray, BCoverTray, SeparatePageTray, OHPIntTray, PIFrontCover, PIBackCover,
// PerPageListPaperSrc. The first row is the automatic tray.
constexpr BuiltInTray kBuiltIn[kInTrayTableRows] = {
    {"InTrayAuto", 7, {"", "", "", "", "", "", ""}},
    {"SAMEASBODY", 32767, {"FCover_Auto", "BCover_Auto", "SPage_Auto", "", "", "", "PPSTraySameAsBody"}},
    {"InTray1", 257, {"FCover_Tray1", "BCover_Tray1", "SPage_Tray1", "OHPInt_Tray1", "", "", "PPSTray1"}},
    {"InTray2", 258, {"FCover_Tray2", "BCover_Tray2", "SPage_Tray2", "OHPInt_Tray2", "", "", "PPSTray2"}},
    {"InTray3", 259, {"FCover_Tray3", "BCover_Tray3", "SPage_Tray3", "OHPInt_Tray3", "", "", "PPSTray3"}},
    {"InTray4", 260, {"FCover_Tray4", "BCover_Tray4", "SPage_Tray4", "OHPInt_Tray4", "", "", "PPSTray4"}},
    {"InTray5", 261, {"FCover_Tray5", "BCover_Tray5", "SPage_Tray5", "OHPInt_Tray5", "", "", "PPSTray5"}},
    {"InTrayManual", 4, {"FCover_Manual", "BCover_Manual", "SPage_Manual", "OHPInt_Manual", "", "", "PPSMANUAL"}},
    {"PITray1", 1001, {"", "", "", "", "PIFTray1", "PIBTray1", "PPSPITray1"}},
    {"PITray2", 1002, {"", "", "", "", "PIFTray2", "PIBTray2", "PPSPITray2"}},
    {"InTrayLCT", 1000, {"FCover_LCT", "BCover_LCT", "", "OHPInt_LCT", "", "", "PPSLCT"}},
};

// Indexed by TrayColumn: the position of a name here is the column number the lookups use, so the
// order must match the enum and the columns of kBuiltIn.
constexpr const char* kColumnSections[kTrayColumnCount] = {
    "FCoverTray", "BCoverTray", "SeparatePageTray", "OHPIntTray", "PIFrontCover", "PIBackCover", "PerPageListPaperSrc"};

// Copies at most size - 1 characters and writes no terminator, so dst must be zeroed beforehand. A
// 32-byte field takes up to 31 characters.
constexpr void CopyField(char* dst, size_t size, const char* src) {
  for (size_t i = 0; i + 1 < size && src[i]; ++i) dst[i] = src[i];
}

// The built-in rows and the end row, made by the compiler.
struct BuiltInRows {
  // The extra row is never filled; its empty szTray marks the end of the table.
  InTrayRow rows[kInTrayTableRows + 1];
};
// Value initialisation zeroes the rows first, which CopyField relies on. It also leaves szTrayText
// empty and forms the end row.
constexpr BuiltInRows MakeBuiltInRows() {
  BuiltInRows t{};
  for (int i = 0; i < kInTrayTableRows; ++i) {
    InTrayRow& row = t.rows[i];
    CopyField(row.szTray, sizeof(row.szTray), kBuiltIn[i].tray);
    row.nTrayId = kBuiltIn[i].id;
    for (int c = 0; c < kTrayColumnCount; ++c)
      CopyField(row.szColumn[c], sizeof(row.szColumn[c]), kBuiltIn[i].columns[c]);
  }
  return t;
}
// The constant copy that ResetInTrayTable restores from; g_inTray is the writable one.
constexpr BuiltInRows kBuiltInRows = MakeBuiltInRows();

// The table itself, starting with the built-in rows.
BuiltInRows g_inTray = MakeBuiltInRows();

}  // namespace

// Hands out the shared table by reference, so a write through it is seen by every later lookup in
// the process. No lock is taken here.
InTrayRows& InTrayTableRows() { return g_inTray.rows; }

// InTrayTable is a reference to an array, not a pointer, so sizeof covers all 12 rows and the end
// row is restored too.
void ResetInTrayTable() { std::memcpy(InTrayTable, kBuiltInRows.rows, sizeof(InTrayTable)); }

// The result can be passed straight on: "OHPIntTray" gives column 3, which TrayListNumber turns
// into 8, while -1 becomes list number 0 and tray id 0.
int TrayColumnOfSection(const char* section) {
  if (!section) return -1;
  for (int c = 0; c < kTrayColumnCount; ++c)
    if (VdfNameEquals(section, kColumnSections[c])) return c;
  return -1;
}

int TrayListNumber(int column) { return (column >= 0 && column < kTrayColumnCount) ? (1 << column) : 0; }

// An unknown section becomes column -1, which FindTrayIdInColumn answers with 0.
int16_t FindTrayIdByColumn(const char* section, const char* keyword) {
  return FindTrayIdInColumn(TrayColumnOfSection(section), keyword);
}

// With the built-in rows, column 0 and "FCover_Tray2" give 258.
int16_t FindTrayIdInColumn(int column, const char* keyword) {
  // An empty keyword is refused because many rows have empty columns; it could otherwise match the
  // first of them and return an unrelated tray's id.
  if (column < 0 || column >= kTrayColumnCount || !keyword || !keyword[0]) return 0;
  const InTrayRows& rows = InTrayTable;
  // Stops at the first row without a tray name, so a table filled with fewer than 11 trays works
  // as well.
  for (int i = 0; i < kInTrayTableRows && rows[i].szTray[0]; ++i)
    if (VdfNameEquals(rows[i].szColumn[column], keyword)) return rows[i].nTrayId;
  return 0;
}

const BindingTableRow BindingTable[4] = {
    {"AutoBinding", 14}, {"LeftBinding", 15}, {"RightBinding", 16}, {"TopBinding", 17}};

// 0 can stand for "not found" because the table's values run from 14 to 17.
int32_t FindBindingValue(const char* keyword) {
  if (!keyword) return 0;
  for (const auto& row : BindingTable)
    if (VdfNameEquals(row.szKeyword, keyword)) return row.nValue;
  return 0;
}
