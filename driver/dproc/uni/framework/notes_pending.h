// What the notes ask of pages that come later: the Watermark Setting list. It is answered here in the shape
// that page gives it until it replaces this file.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "wmk_info.h"

// Item data of an entry of the Watermark Setting list box 1681.
#pragma pack(push, 1)
struct WatermarkListItem {
  int32_t bShared;  // a shared watermark (also the entry's kind 1)
  WmkInfo info;
};
#pragma pack(pop)
inline constexpr int kWatermarkListBox = 1681;

// Entries of list 1681 whose record is shared (private); an entry without a record counts in neither, a
// dialog without the list gives 0.
uint32_t CountPublicWatermarks(HWND dialog);
uint32_t CountPrivateWatermarks(HWND dialog);
// The record of an entry of list 1681, or null (no list, no such entry, no record).
const WatermarkListItem* GetWatermarkListItem(HWND dialog, int index);
// The selected entry of list 1681, -1 when none.
int GetWatermarkListSelection(HWND dialog);
