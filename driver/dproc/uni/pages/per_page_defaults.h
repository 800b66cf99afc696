// Names a per-page setting list that has no name yet and gives it the default tab-paper settings. The
// settings transfer, the presets and the sheet's lists run it on each of the ten lists they read; the Cover
// Page page runs it on the lists it shows.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "inter_sheet_lists.h"

// The tab-paper settings every fresh list starts with: paper 9 (A4), 2100 x 2970, tab offset 1860, five tabs,
// 3.4 mm above and below, a 1 mm gap, the text at position 0.
inline constexpr int32_t kPerPageListTabDefaults[9] = {9, 2100, 2970, 1860, 5, 34, 34, 10, 0};

// 0 when the list already has a name (nothing changes). Otherwise the name becomes the first 16 characters of
// the display name of the PerPageSetting option whose value is number (empty when there is none), the tab
// settings become kPerPageListTabDefaults, and the answer is 1. A null list gives 0.
DRIVER_EXPORT int WINAPI SetPerPageListDefaults(InterSheetList* list, int32_t number);
