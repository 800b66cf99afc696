// The built-in option tables of the features.
//
// A feature whose options are not read from the device description takes its option list from the
// entry of StaticOptionTables that bears its keyword. Some entries point at tables of their own (fixed
// keywords and values, display names filled by the description loader), some at lists the loader builds
// (colour settings, profiles, the N-up tables), some at nothing: their lists come from the device
// description, or the feature has no built-in rows.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "option_rows.h"

#pragma pack(push, 1)
// An option row that also says how the option shows in its combo box: a row whose display flag is set
// shows as the entry of its display value (several options may share one entry).
struct ShownOptionItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;
  int32_t nReserved;  // the disabled mark
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  int32_t bShown;
  int32_t nShownValue;
};
#pragma pack(pop)
static_assert(sizeof(ShownOptionItem) == 152);
static_assert(offsetof(ShownOptionItem, bShown) == 144);
static_assert(offsetof(ShownOptionItem, nShownValue) == 148);

// One entry: a feature keyword and its option rows (rows of any kind, each starting with its size; an
// empty keyword ends them), or null when the feature has no built-in table.
struct StaticOptionTableEntry {
  const char* szFeature;
  void* pOptions;
};

inline constexpr int kStaticOptionTableEntries = 223;
// The entries in their fixed order, then an end entry whose keyword is empty (filled at the first call).
StaticOptionTableEntry* StaticOptionTableList();

// The option rows of the first entry whose keyword equals feature (ASCII, without regard to case); null
// when no entry has it or the entry holds no table.
void* FindStaticOptionTable(const char* feature);
// The first entry whose keyword equals feature as FindStaticOptionTable compares them, whether or not it holds a
// table; null when no entry has that keyword.
StaticOptionTableEntry* FindStaticOptionTableEntry(const char* feature);
