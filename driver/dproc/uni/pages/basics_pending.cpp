// Stand-ins for the authentication dialogs of the Basics page. The dialogs store nothing and end with the
// button the user pressed; the middle-server login is not offered.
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

int RunMiddleServerAuthDialog(HWND page, LPCPROPSHEETPAGEW sheet) {
  (void)page, (void)sheet;
  return 0;
}
