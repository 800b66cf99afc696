// The Watermark Setting dialog (template 111): edits the sheet's shared and private watermark lists as one
// ordered list, one watermark at a time, with a live preview. It works on the sheet's in-memory lists and the
// OEMDEV's watermark; the sheet writes the stores when the page is applied. The constraint notes beside New
// Add, Delete and Sharing read its counts and list items.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "wmk_info.h"

// Item data of an entry of the watermark list box 1681 (allocated zero-filled, freed with the item).
#pragma pack(push, 1)
struct WatermarkListItem {
  int32_t bShared;  // 1 the shared list, 0 the private list (the notes read it as the entry's kind 1 too)
  WmkInfo info;
};
#pragma pack(pop)
inline constexpr int kWatermarkListBox = 1681;
// Posted by the dialog to itself: the list's selection moved to another entry.
inline constexpr UINT kWatermarkSelectionMoved = WM_USER + 512;

INT_PTR CALLBACK WatermarkSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Entries of list 1681 whose record is shared (private); an entry without a record counts in neither, a
// dialog without the list gives 0.
uint32_t CountPublicWatermarks(HWND dialog);
uint32_t CountPrivateWatermarks(HWND dialog);
// The record of an entry of list 1681, or null (no list, no such entry, no record).
const WatermarkListItem* GetWatermarkListItem(HWND dialog, int index);
// The selected entry of list 1681, -1 when none.
int GetWatermarkListSelection(HWND dialog);
// The watermark a new entry starts from, Default resets to and an empty list leaves in the OEMDEV.
const WmkInfo& NewWatermarkTemplate();
