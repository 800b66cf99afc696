// Accessors of the state the hints and notes read.
#include "note_sources.h"

#include <cstring>

#include "easyset_records.h"
#include "message_area.h"

int32_t nEditEasySetSel = -1;

const OverlaySelection* SheetOverlaySelection(LPCPROPSHEETPAGEW pageParam) {
  const SheetUiState* ui = GetSheetUiState(pageParam);
  return ui ? ui->pOverlaySelection : nullptr;
}

uint8_t SheetWatermarkListMode(LPCPROPSHEETPAGEW pageParam) {
  const SheetUiState* ui = GetSheetUiState(pageParam);
  // Other bits are masked out, so a mode of 0x75 is reported as 0x60.
  return ui ? static_cast<uint8_t>(ui->WmkListMode & 0x60) : 0;
}

int SheetHasDeviceAddress(LPCPROPSHEETPAGEW pageParam) {
  const SheetUiState* ui = GetSheetUiState(pageParam);
  // The bounded length keeps the read inside the array even when the address fills it without a
  // terminator.
  return ui && strnlen(ui->szDeviceAddress, sizeof(ui->szDeviceAddress)) > 0 ? 1 : 0;
}

const EasySetList* SheetEasySetList(LPCPROPSHEETPAGEW pageParam) {
  const SheetUiState* ui = GetSheetUiState(pageParam);
  return ui ? ui->pEasySetList : nullptr;
}

int SheetSupportsDevInfoPassword(LPCPROPSHEETPAGEW pageParam) {
  const SheetUiState* ui = GetSheetUiState(pageParam);
  return ui && ui->bDevInfoPasswordSupported ? 1 : 0;
}

int SheetHasProfileEntries(LPCPROPSHEETPAGEW pageParam) {
  const SheetUiState* ui = GetSheetUiState(pageParam);
  if (!ui) return 0;
  for (const ResidentProfileList& list : ui->DeviceProfiles)
    if (list.pEntries && list.nCount != 0) return 1;
  return 0;
}

const EasySetItem* GetEasySetListEntry(HWND dialog, int index) {
  HWND list = dialog ? GetDlgItem(dialog, kEasySetListBox) : nullptr;
  if (!list || index < 0) return nullptr;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  // The index is checked against the current count first, so a stale index yields null before any
  // item data is asked for.
  if (count == LB_ERR || index >= count) return nullptr;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == 0 || data == LB_ERR) return nullptr;
  // The item data is the address of a slot holding the preset pointer, so it is dereferenced once
  // here; an empty slot gives null. The list box must therefore hold such addresses and no direct
  // preset pointers.
  return *reinterpret_cast<EasySetItem* const*>(data);
}
