// The larger layouts' sub-dialogs and the device-overlay part of the Stamp/Composition page, not there yet.
#include "stamps_pending.h"

namespace {

INT_PTR NotThereYet(HWND dialog, UINT message) {
  if (message != WM_INITDIALOG) return 0;
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  EndDialog(dialog, IDCANCEL);
  return 1;
}

void Pending() { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); }

}  // namespace

INT_PTR CALLBACK DateTimePageEditDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  return NotThereYet(dialog, message);
}
INT_PTR CALLBACK HeaderFooterDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) { return NotThereYet(dialog, message); }
INT_PTR CALLBACK NumberingDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) { return NotThereYet(dialog, message); }
INT_PTR CALLBACK DevOverlayInfoDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  return NotThereYet(dialog, message);
}

const MarkedOptionItem* HeaderFooterChoiceRows() {
  Pending();
  return nullptr;
}

void ResetDeviceOverlayRows(HWND, LPCPROPSHEETPAGEW) { Pending(); }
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
