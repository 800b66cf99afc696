// The per-page setting lists as the settings files carry them.
//
// ADAPTER: the common library's per-user list store (InterSheetList with its load, save and free
// operations) is not in the tree yet. Until it is, this header gives the list record with the layout the
// store keeps (name, entry count, entries, tab-paper settings; entries of 574 bytes) in a namespace of its
// own, and the few operations the settings files need. When the store lands, these become thin calls to it.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

namespace easyset_adapter {

#pragma pack(push, 1)

// One page entry of a per-page list.
struct InterSheetEntry {
  WCHAR szPageNumber[33];
  int32_t nPrintType;
  int32_t nPaperSource;
  int16_t nStaple;
  int16_t nHolePunch;
  int32_t fgStapleEnd;
  int32_t fgUseTabPaper;
  WCHAR szText[193];  // the tab text
  int32_t nTabPos;
  int32_t nOrient;
  int32_t nPositionV;
  int32_t nPositionH;
  WCHAR szFontName[32];
  int32_t nStyle;
  int32_t dwSize;
  int32_t nRealTabPos;
  int32_t nIndex;
  uint8_t reserved[6];
};

// The tab-paper settings of a list.
struct InterSheetTabPaper {
  int32_t nPaperSize;
  int32_t sizPaperCx;
  int32_t sizPaperCy;
  int32_t ofsHorzTab;
  int32_t nNumberOfTab;
  int32_t nSpaceAbove;
  int32_t nSpaceBelow;
  int32_t nGap;
  int32_t nTextPosition;
};

#pragma pack(pop)

static_assert(sizeof(InterSheetEntry) == 574);
static_assert(offsetof(InterSheetEntry, szText) == 86);
static_assert(offsetof(InterSheetEntry, nTabPos) == 472);
static_assert(offsetof(InterSheetEntry, szFontName) == 488);
static_assert(offsetof(InterSheetEntry, nIndex) == 564);
static_assert(sizeof(InterSheetTabPaper) == 36);

struct InterSheetList {
  WCHAR name[17];
  uint32_t count;
  InterSheetEntry* entries;  // count entries, or null
  InterSheetTabPaper tabPaper;
};

}  // namespace easyset_adapter

using PerPageList = easyset_adapter::InterSheetList;
using PerPageEntry = easyset_adapter::InterSheetEntry;

// A zeroed list with count zeroed entries (GlobalAlloc, zero-initialised); null when out of memory.
PerPageList* AllocatePerPageList(uint32_t count);
// Frees the entries and the list; accepts null.
void FreePerPageList(PerPageList* list);
