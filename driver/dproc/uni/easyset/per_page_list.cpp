// Allocation of per-page lists read from a settings document.
#include "per_page_list.h"

// Allocates the list and its entries as two zeroed blocks, with pEntries left null for a count of
// 0. If the second allocation fails, the first is freed again.
InterSheetList* AllocatePerPageList(uint32_t count) {
  auto* list = static_cast<InterSheetList*>(GlobalAlloc(GPTR, sizeof(InterSheetList)));
  if (!list) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (count > 0) {
    list->pEntries = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * kInterSheetEntrySize));
    if (!list->pEntries) {
      GlobalFree(list);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    list->nCount = count;
  }
  return list;
}
