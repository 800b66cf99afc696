// The Paper Setting dialogs.
#include "paper_setting_dialogs.h"

#include "sheet_state.h"

int32_t& MediaDialogMode() { return PaperSettingDialogMode; }

namespace {

INT_PTR NotBuilt(HWND dialog, UINT message) {
  if (message == WM_INITDIALOG) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK PaperSettingDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) { return NotBuilt(dialog, message); }

INT_PTR CALLBACK AutoTrayPaperSettingDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  return NotBuilt(dialog, message);
}
