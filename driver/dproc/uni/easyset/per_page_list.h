// The per-page setting lists as the settings files carry them: typed views of the page entries and the
// tab-paper settings, which the common list store (InterSheetList) keeps as opaque bytes.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "inter_sheet_lists.h"

#pragma pack(push, 1)

// One page entry of a per-page list.
struct PerPageEntry {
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
struct PerPageTabPaper {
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

static_assert(sizeof(PerPageEntry) == kInterSheetEntrySize);
static_assert(offsetof(PerPageEntry, szText) == 86);
static_assert(offsetof(PerPageEntry, nTabPos) == 472);
static_assert(offsetof(PerPageEntry, szFontName) == 488);
static_assert(offsetof(PerPageEntry, nIndex) == 564);
static_assert(sizeof(PerPageTabPaper) == kInterSheetTabSize);

// The entries and the tab-paper settings of a list, typed (the records are packed: any address will do).
inline PerPageEntry* PerPageEntries(InterSheetList* list) { return reinterpret_cast<PerPageEntry*>(list->pEntries); }
inline PerPageTabPaper* PerPageTabs(InterSheetList* list) {
  return reinterpret_cast<PerPageTabPaper*>(list->TabSettings);
}

// A zeroed list with count zeroed entries, allocated as the list store allocates (free it with
// FreeInterSheetList); null when out of memory.
InterSheetList* AllocatePerPageList(uint32_t count);
