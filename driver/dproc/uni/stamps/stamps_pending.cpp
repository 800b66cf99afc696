// The device-overlay part of the Stamp/Composition page, not there yet.
#include "stamps_pending.h"

namespace {

// Answers the page's device-overlay calls without doing any work: each ignores its arguments and
// goes through Pending, which sets the last error, and those with a result return 0.
void Pending() { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); }

}  // namespace

void FillDeviceOverlayModes(HWND, LPCPROPSHEETPAGEW) { Pending(); }
void SelectDeviceOverlayMode(HWND, LPCPROPSHEETPAGEW) { Pending(); }
INT_PTR OnDeviceOverlayMode(HWND, LPCPROPSHEETPAGEW) {
  Pending();
  return 0;
}
INT_PTR DeviceOverlayLeaveCheck(HWND, LPCPROPSHEETPAGEW) {
  Pending();
  return 0;
}
void UpdateDeviceOverlayControls(HWND, LPCPROPSHEETPAGEW) { Pending(); }
void ShowDeviceOverlaySummary(HWND, LPCPROPSHEETPAGEW) { Pending(); }
