// Stand-ins for the authentication dialogs and services of the Basics page. The dialogs store nothing and
// end with the button the user pressed; the device refresh does nothing; the middle-server login is not
// offered.
#include "basics_pending.h"

#include "device_description.h"
#include "shared_utils.h"

namespace {

INT_PTR EndWithButton(HWND dialog, UINT message, WPARAM wParam) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return EndWithButton(dialog, message, wParam);
}

INT_PTR CALLBACK AuthenticationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return EndWithButton(dialog, message, wParam);
}

void RefreshDeviceAuthSettings(HWND page, LPCPROPSHEETPAGEW sheet) { (void)page, (void)sheet; }

int IsInterimServerAuth(const DevOption* devOption) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return devOption && desc && desc->InterimAuthenticSetting &&
         IsDeviceOptionSet(devOption, DeviceOptionList(), "DevUserAuthentication", "DevUserAuthentic_InterSV");
}

int RunMiddleServerAuthDialog(HWND page, LPCPROPSHEETPAGEW sheet) {
  (void)page, (void)sheet;
  return 0;
}
