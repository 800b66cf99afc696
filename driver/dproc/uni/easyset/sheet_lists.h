// The sheet's stored lists: the overlay form list of the model's overlay kind, the shared and private
// watermarks with their display order, and the three printer-resident profile lists. They are loaded into
// the sheet's SheetUiState when its first document page starts (each list once), written back once per apply
// and freed with the sheet.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "easyset_records.h"
#include "settings_schema.h"
#include "sheet_context.h"
#include "store_damage.h"

// Loads every list that is not loaded yet. Values that could not be used are left out and named in one
// warning box per sheet (owner: window). Returns the report of this call (count 0: nothing left out).
StoreDamage LoadSheetLists(LPCPROPSHEETPAGEW page, HWND window);
// Writes the lists back: the form list, the shared watermarks (not from an application's document sheet of a
// printer connection; only an administrator's write changes them), the private watermarks with the order,
// the resident profile lists. 1 when every write succeeded.
int SaveSheetLists(LPCPROPSHEETPAGEW page);
// The lists' part of a document page's life, called with every message of every document page: WM_INITDIALOG
// loads what is not loaded yet (lParam: the page record), PSN_APPLY saves the lists once per apply (at the
// sheet's first document page in page order), and WM_DESTROY of the sheet's last document page frees them.
void RunSheetListsForPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Frees the lists of a sheet state and marks them not loaded.
void FreeSheetLists(SheetUiState* ui);

// ---- Presets applied to the sheet ----

// Nothing preset (nEasySetState): the factory item, a shared preset, a private preset, changed settings.
inline constexpr uint8_t kEasySetStateFactory = 0;
inline constexpr uint8_t kEasySetStateShared = 1;
inline constexpr uint8_t kEasySetStatePrivate = 2;
inline constexpr uint8_t kEasySetStateModified = 3;

// Applies a preset to the sheet: its settings (the restore flags deciding paper size, copies and paper types),
// the lists its restore flags name, the preset state and the public DEVMODE fields. The whole record is read
// into copies first: a preset that cannot be read (a number outside its field) changes nothing. Returns 0
// when applied, -1 when not.
int ApplyEasySetItem(const EasySetItem* item, LPCPROPSHEETPAGEW sheet);
// 1 when applying the item would leave the sheet's settings as they are (both normalised alike).
int IsEasySetCurrent(LPCPROPSHEETPAGEW sheet, const EasySetItem* item);
// Reads the item's [OEMDEV] into buffer with its restore flags (and the sheet's fixed settings) and
// normalises it; 1 when read.
int ReadEasySetOemDev(LPCPROPSHEETPAGEW sheet, const EasySetItem* item, OEMDEV* buffer);
// Makes the list's current item the one the sheet's preset state names; with check, applies it when the
// settings still match it and clears it otherwise.
void SelectCurrentEasySet(LPCPROPSHEETPAGEW sheet, EasySetList* list, int check);
// Keeps the form and watermark positions inside the lists; 1 when the watermark position was reset.
int ClampSheetListPositions(uint32_t formCount, uint32_t sharedCount, uint32_t privateCount, OEMDEV* dev);
int ClampListPositionsForSheet(LPCPROPSHEETPAGEW sheet, OEMDEV* dev);
// Replaces the sheet's overlay form list with the forms of a record.
void ReplaceSheetFormList(LPCPROPSHEETPAGEW sheet, const OverlayFormEntry* rows, uint32_t count);
// Rebuilds the sheet's watermark order from a record's order rows against the sheet's lists.
void RebuildWatermarkOrder(LPCPROPSHEETPAGEW sheet, const WatermarkOrderRow* rows, uint32_t count);
