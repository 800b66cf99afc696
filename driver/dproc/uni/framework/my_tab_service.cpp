// The My Tab state as the framework sees it.
#include "my_tab_service.h"

MyTabState* GetMyTabState(HWND page, LPCPROPSHEETPAGEW pageParam) {
  // Without a page record the window's own (DWLP_USER) is taken.
  if (!pageParam && page) pageParam = reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER));
  SheetUiState* ui = GetSheetUiState(pageParam);
  return ui ? ui->pMyTabState : nullptr;
}

int IsPageInsideMyTab(HWND page, LPCPROPSHEETPAGEW pageParam) {
  const MyTabState* state = GetMyTabState(page, pageParam);
  if (!state) return 0;
  if (state->dwSignature == kMyTabSignature) return 1;
  return page && state->hChildWindow == page ? 1 : 0;
}

int GetMyTabCloneRect(HWND page, int controlId, RECT* rect) {
  (void)page;
  (void)controlId;
  if (rect) *rect = RECT{0, 0, 0, 0};
  return 0;  // no clone
}
