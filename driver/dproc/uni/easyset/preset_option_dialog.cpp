// The Easy Set Option Setting dialog: the restore flags of one preset copy of the Edit dialog.
#include "easyset_dialogs.h"
#include "help.h"
#include "page_skeleton.h"
#include "preset_selector_support.h"

namespace {

// Pairs of control ID and help context, ended by a pair of zeros.
const DWORD kHelpMap[] = {1919, 9850, 1920, 9860, 1921, 9870, 1922, 9880, 1923, 9890, 1924, 9900,
                          1925, 9910, 1926, 9920, 1928, 9921, 1034, 9923, 1032, 9510, 0,    0};

const EasySetOptionParam* ParamOf(HWND dialog) {
  return reinterpret_cast<const EasySetOptionParam*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Without a parameter the user counts as no administrator, so the restricted flag stays locked.
bool Administrator(HWND dialog) {
  const EasySetOptionParam* p = ParamOf(dialog);
  return p && SheetCanAdminister(p->sheet);
}

}  // namespace

INT_PTR CALLBACK EasySetOptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A bound hook sees each message first, WM_INITDIALOG included. When it sets handled, its result
  // is final and nothing below runs.
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(kEasySetOptionTemplate, dialog, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG: {
      // Must precede the calls below, because ParamOf and Administrator read the parameter back
      // from DWLP_USER.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetPresetDialogTexts(dialog, "Dlg_EasySetOpt");
      const EasySetOptionParam* p = ParamOf(dialog);
      if (p && p->restore) InitRestoreBoxes(dialog, p->restore, Administrator(dialog));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The restore boxes get the command before the buttons do; only what they leave is compared
      // with the button IDs.
      if (HandleRestoreBoxCommand(dialog, id, Administrator(dialog))) return TRUE;
      if (id == IDOK) {
        const EasySetOptionParam* p = ParamOf(dialog);
        // Flag 6 changes only for an administrator; flag 7 is never touched.
        if (p && p->restore) ReadRestoreBoxes(dialog, p->restore, Administrator(dialog));
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // The caller's flags are written only on OK, so Cancel leaves them as they were at
        // opening.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (id == 9) {
        ShowDriverHelp(dialog, HELP_CONTEXT, 9845);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowPresetDialogHelp(message, wParam, lParam, kHelpMap);
      return TRUE;
    default:
      return FALSE;
  }
}
