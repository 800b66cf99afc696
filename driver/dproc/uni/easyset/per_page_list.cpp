// Allocation of per-page lists (see per_page_list.h).
#include "per_page_list.h"

PerPageList* AllocatePerPageList(uint32_t count) {
  auto* list = static_cast<PerPageList*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PerPageList)));
  if (!list) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (count > 0) {
    list->entries = static_cast<PerPageEntry*>(
        GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(count) * sizeof(PerPageEntry)));
    if (!list->entries) {
      GlobalFree(list);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    list->count = count;
  }
  return list;
}

void FreePerPageList(PerPageList* list) {
  if (!list) return;
  if (list->entries) GlobalFree(list->entries);
  GlobalFree(list);
}
