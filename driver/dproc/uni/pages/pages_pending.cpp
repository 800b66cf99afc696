// Services of the document pages whose owners have not landed yet. Each does nothing and says so through
// the last error; the caller's path goes on as the pages expect it to without the service.
#include "page_hooks.h"
#include "sheet_lists.h"

INT_PTR HandleEasySetSelectorMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The sheet's stored lists run here, where the selector will run them.
  RunSheetListsForPage(page, message, wParam, lParam);
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0;
}

void MarkEasySetModified(HWND page, OEMDEV* oemdev) {
  (void)page, (void)oemdev;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
}

void MergeDeviceHeaderFooterChoices(HWND page, LPCPROPSHEETPAGEW pageParam) {
  (void)page, (void)pageParam;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
}
