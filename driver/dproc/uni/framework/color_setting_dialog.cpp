// The Color Setting dialog's procedure: a placeholder until the colour-setting shell exists. It shows the
// template, handles the common messages and ends with the button the user pressed (OK or Cancel).
#include "color_setting_dialog.h"

#include "common_messages.h"

INT_PTR CALLBACK ColorSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}
