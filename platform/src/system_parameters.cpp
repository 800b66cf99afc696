// SystemParametersInfoW: the work area of the fixed 1920 x 1080 desktop, whose task bar (40 pixels) lies
// along the bottom edge, as GetSystemMetrics(SM_CYFULLSCREEN) assumes.
#include "platform/errors.h"
#include "platform/windows.h"

BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT, PVOID pvParam, UINT) {
  if (uiAction != SPI_GETWORKAREA || !pvParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT* area = static_cast<RECT*>(pvParam);
  area->left = 0;
  area->top = 0;
  area->right = GetSystemMetrics(SM_CXSCREEN);
  area->bottom = GetSystemMetrics(SM_CYSCREEN) - 40;
  return TRUE;
}
