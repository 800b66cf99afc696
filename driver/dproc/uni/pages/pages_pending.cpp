// Services of the document pages whose owners have not landed yet. Each does nothing and says so through
// the last error; the caller's path goes on as the pages expect it to without the service.
#include "page_hooks.h"

void MergeDeviceHeaderFooterChoices(HWND page, LPCPROPSHEETPAGEW pageParam) {
  (void)page, (void)pageParam;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
}
