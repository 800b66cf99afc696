// Stand-ins for the pages the notes read, in the shapes those pages give.
#include "notes_pending.h"

namespace {

HWND WatermarkList(HWND dialog) { return dialog ? GetDlgItem(dialog, kWatermarkListBox) : nullptr; }

uint32_t CountWatermarks(HWND dialog, bool shared) {
  HWND list = WatermarkList(dialog);
  if (!list) return 0;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  uint32_t n = 0;
  // If the count fails it is LB_ERR, which is negative, so the loop does not run and the result is
  // 0.
  for (LRESULT i = 0; i < count; ++i) {
    const WatermarkListItem* item = GetWatermarkListItem(dialog, static_cast<int>(i));
    // Any non-zero flag counts as shared. Entries without a record are skipped, so the public and
    // private counts can add up to less than the list's length.
    if (item && (item->bShared != 0) == shared) ++n;
  }
  return n;
}

}  // namespace

uint32_t CountPublicWatermarks(HWND dialog) { return CountWatermarks(dialog, true); }
uint32_t CountPrivateWatermarks(HWND dialog) { return CountWatermarks(dialog, false); }

const WatermarkListItem* GetWatermarkListItem(HWND dialog, int index) {
  HWND list = WatermarkList(dialog);
  if (!list || index < 0) return nullptr;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (count == LB_ERR || index >= count) return nullptr;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == 0 || data == LB_ERR) return nullptr;
  // Here the item data is the record's own address, with no pointer in between as in
  // GetEasySetListEntry. The record still belongs to the list's owner, so callers must not free
  // it.
  return reinterpret_cast<const WatermarkListItem*>(data);
}

int GetWatermarkListSelection(HWND dialog) {
  HWND list = WatermarkList(dialog);
  if (!list) return -1;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return sel == LB_ERR ? -1 : static_cast<int>(sel);
}
