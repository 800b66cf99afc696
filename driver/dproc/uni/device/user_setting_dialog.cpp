// The User Setting dialog.
#include "user_setting_dialog.h"

#include <cstring>

#include "auth_dialog.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "help.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "rule_index.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"

namespace {

// Edits the job name mode, job name, password and Hide Password fields of the OEMDEV behind a
// property sheet page. UserSettingDlgProc sends WM_INITDIALOG to InitUserSetting, which keeps the
// page pointer in DWLP_USER, runs the constraints, copies the OEMDEV to its backup and fills the
// controls; WM_COMMAND goes to OnCommand, which finds the page again. Mode and Hide Password
// clicks reach the OEMDEV at once and are taken back when the constraints refuse them, while typed
// text waits for OnOk. Every change of state ends in UpdateControls, which applies what
// ComputeUserSettingStates decides.
enum : int {
  kUserNameLabel = 1085,
  kUserName = 1088,
  kJobFrame = 1413,
  kAuto = 1414,
  kCustom = 1416,
  kJobName = 1417,
  kMark = 1615,
  kPassFrame = 1420,
  kPassword = 2027,
  kDigits = 1422,
  kHide = 1418,
  kStopIcon = 1015,
  kDefault = 1032,
  kHelp = 9,
  kTemplate = 131
};
constexpr int kJobNameChars = 64, kPasswordChars = 16;
// UpdateControls turns these off after everything else when the document settings may not be
// changed.
const int kReadOnly[] = {1413, 1414, 1416, 1420, 2027, 1422, 1418, 1032};
// Pairs of control id and help context, ended by a pair of zeros. All of them lead to the topic
// that the Help button opens.
const DWORD kHelpMap[] = {1088, 1290, 1414, 1290, 1416, 1290, 1417, 1290, 2027, 1290, 1418, 1290, 1032, 1290, 0, 0};

// One dialog at a time.
HWND g_tooltip = nullptr;
// Read once, after the opening constraints and before the first UpdateControls. Later reads of the
// edit's state would pick up what UpdateControls itself had set.
bool g_passwordEnabledAtOpen = false;

// Null until InitUserSetting has stored the page pointer.
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// Either result obliges the caller to put the old value and the old button state back, as OnMode
// and OnHide do.
bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintRefused; }
// Folds the -1 handle into null, so the password helpers get a single value for "no printer".
HANDLE PrinterOf(LPCPROPSHEETPAGEW sheet) {
  HANDLE p = GetSheetPrinterHandle(sheet);
  return p == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) ? nullptr : p;
}

void EnableShown(HWND dialog, int id, bool on) {
  if (HWND c = GetDlgItem(dialog, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}

void UpdateControls(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (!dev) return;
  // The mode comes from the radio button and not from the OEMDEV, so the buttons must be set
  // before this runs. Missing UI state counts as no lock bits.
  const UserSettingStates s =
      ComputeUserSettingStates(ui ? ui->PageFlags : 0, g_passwordEnabledAtOpen, Checked(dialog, kAuto) ? 0 : 1);
  for (int id : {kJobFrame, kAuto, kCustom}) EnableShown(dialog, id, s.jobNamePart);
  EnableShown(dialog, kJobName, s.jobNameEdit);
  // With the password edit disabled at opening, its group stays as the constraints left it.
  if (g_passwordEnabledAtOpen)
    for (int id : {kPassFrame, kPassword, kDigits, kHide}) EnableShown(dialog, id, s.passwordPart);
  // Must come last: it overrides whatever the steps above have enabled.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnly)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// Both buttons are set each time, because CheckDlgButton does not clear the other one of a group.
// A mode other than 0 or 1 clears both, and the dialog then treats it as custom, since only a
// checked kAuto means 0.
void ShowMode(HWND dialog, uint8_t mode) {
  CheckDlgButton(dialog, kAuto, mode == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kCustom, mode == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void SetMasked(HWND dialog, bool masked) {
  // A character of 0 turns masking off; the repaint below makes text already on screen take the
  // new form.
  SendDlgItemMessageW(dialog, kPassword, EM_SETPASSWORDCHAR, masked ? WSTR('*') : 0, 0);
  InvalidateRect(GetDlgItem(dialog, kPassword), nullptr, TRUE);
}

// The values of the OEMDEV into the controls. A stored password is never shown in the clear: with one stored
// and Hide Password off, the box is checked (the byte follows it; Cancel restores the copy).
void ShowValues(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  ShowMode(dialog, dev->nJobNameMode);
  // One unit longer than the 64 copied, so a stored name that fills its field without a terminator
  // still ends properly.
  WCHAR name[65] = {};
  std::memcpy(name, dev->szJobName, 64 * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kJobName, name);
  ShowStoredPassword(dialog, kPassword, PrinterOf(sheet), dev->szSecurePass, sizeof(dev->szSecurePass),
                     dev->nSecurePassLen);
  if (dev->bHidePassword == 0 && dev->nSecurePassLen > 0) dev->bHidePassword = 1;
  CheckDlgButton(dialog, kHide, dev->bHidePassword ? BST_CHECKED : BST_UNCHECKED);
  SetMasked(dialog, dev->bHidePassword != 0);
}

void ShowAccountName(HWND dialog, SheetUiState* ui) {
  WCHAR wide[81] = {};
  DWORD size = 81;
  if (!GetUserNameW(wide, &size)) wide[0] = 0;
  wide[80] = 0;
  char ansi[81] = {};
  // The conversion fails when the ANSI form does not fit: 50 double-byte characters need 101 bytes
  // with the terminator, and the name is then shown empty.
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, 81, nullptr, nullptr) <= 0) ansi[0] = 0;
  ansi[80] = 0;
  SetDlgItemTextA(dialog, kUserName, ansi);
  // Copies as many bytes as szOwnerName has, so that field must not grow beyond the 81 bytes of
  // ansi.
  if (ui) std::memcpy(ui->szOwnerName, ansi, sizeof(ui->szOwnerName));
}

BOOL InitUserSetting(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_UserSetting")) ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  // Has to run before the password edit's state is read below, because that state is meant to
  // include the constraints' verdict.
  DoConstraints(0, dialog, g_tooltip, 0, static_cast<UINT>(-1));
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  g_passwordEnabledAtOpen = IsWindowEnabled(GetDlgItem(dialog, kPassword)) != 0;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Without an OEMDEV the controls stay unfilled, and OnCommand then accepts nothing but OK and
  // Cancel.
  if (!dev) return TRUE;
  // Taken before ShowValues, which may switch bHidePassword on, so the copy still has the byte as
  // it was.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet)) *backup = *dev;
  SetEditFieldLimit(dialog, 0, kJobName, kJobNameChars);
  SetEditFieldLimit(dialog, 0, kPassword, kPasswordChars);
  ShowValues(dialog, sheet);
  ShowAccountName(dialog, GetSheetUiState(sheet));
  UpdateControls(dialog, sheet);
  return TRUE;
}

// The new mode is written before DoConstraints so that the check sees it. On a refusal both the
// byte and the buttons go back, and only then are the message area and the enabled states
// refreshed.
void OnMode(HWND dialog, LPCPROPSHEETPAGEW sheet, int id) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const uint8_t old = dev->nJobNameMode;
  dev->nJobNameMode = Checked(dialog, kAuto) ? 0 : 1;
  if (Refused(DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(id), static_cast<UINT>(-1)))) {
    dev->nJobNameMode = old;
    ShowMode(dialog, old);
  }
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  UpdateControls(dialog, sheet);
}

void OnHide(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const uint8_t old = dev->bHidePassword;
  dev->bHidePassword = Checked(dialog, kHide) ? 1 : 0;
  // Showing the characters starts from an empty field, so a stored password never appears in the clear.
  if (old == 1 && dev->bHidePassword == 0) SetDlgItemTextW(dialog, kPassword, WSTR(""));
  if (Refused(DoConstraints(0, dialog, g_tooltip, kHide, static_cast<UINT>(-1)))) {
    dev->bHidePassword = old;
    CheckDlgButton(dialog, kHide, old ? BST_CHECKED : BST_UNCHECKED);
  }
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  // Uses the byte after a possible rollback, so box, byte and masking agree.
  SetMasked(dialog, dev->bHidePassword != 0);
  UpdateControls(dialog, sheet);
}

// Checks everything before it writes: each early return leaves the dialog open with the mode, name
// and Hide Password bytes not yet taken from the controls.
void OnOk(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const uint8_t mode = Checked(dialog, kAuto) ? 0 : 1;
  WCHAR name[65] = {};
  GetDlgItemTextW(dialog, kJobName, name, 65);
  // An automatic job name skips these checks, yet the text in the edit is stored below in either
  // mode.
  if (mode == 1) {
    if (!ValidateEditField(dialog, 0, kJobName, 0, 0, 0, kJobNameChars)) return;
    if (!name[0]) {
      ShowMessageBox(dialog, 1, 3, 156, MB_OK | MB_ICONWARNING, 0, 0);
      FocusDlgItem(dialog, kJobName);
      return;
    }
  }
  // Room for one character and the terminator, which is enough to tell an empty field from a
  // filled one.
  WCHAR typed[2] = {};
  GetDlgItemTextW(dialog, kPassword, typed, 2);
  // Output methods 3 and 6 have even an empty password validated; with another method an empty
  // field skips the check.
  if ((dev->nOutputMethod == 3 || dev->nOutputMethod == 6 || typed[0]) &&
      !ValidateEditField(dialog, 0, kPassword, 0, 0, 0, kPasswordChars))
    return;
  // Comes before the other fields are stored, so a failure here leaves them untouched.
  if (!StorePasswordFromControl(dialog, kPassword, PrinterOf(sheet), dev->szSecurePass, sizeof(dev->szSecurePass),
                                &dev->nSecurePassLen, 72))
    return;
  dev->nJobNameMode = mode;
  std::memset(dev->szJobName, 0, sizeof(dev->szJobName));
  std::memcpy(dev->szJobName, name, 64 * sizeof(WCHAR));
  dev->bHidePassword = Checked(dialog, kHide) ? 1 : 0;
  EndDialog(dialog, IDOK);
}

// Resets just these five fields and leaves the rest of the OEMDEV alone. When no defaults can be
// loaded, the constraints and the redraw still run on the current values.
void OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) {
    dev->nJobNameMode = def->nJobNameMode;
    std::memcpy(dev->szJobName, def->szJobName, sizeof(dev->szJobName));
    std::memcpy(dev->szSecurePass, def->szSecurePass, sizeof(dev->szSecurePass));
    dev->nSecurePassLen = def->nSecurePassLen;
    dev->bHidePassword = def->bHidePassword;
  }
  // Runs before ShowValues, so the controls show the values as the constraints leave them.
  DoConstraints(0, dialog, g_tooltip, 0, static_cast<UINT>(-1));
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  ShowValues(dialog, sheet);
  UpdateControls(dialog, sheet);
  FocusDlgItem(dialog, kDefault);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  // The handlers below use the OEMDEV without testing it, so this test must stay ahead of the
  // switch.
  if (!GetSheetOEMDEV(sheet)) {
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    return 0;
  }
  // Compares the whole wParam, notification code included. EN_UPDATE from the job name edit
  // arrives as 0x04000589, while IDOK matches only with a code of 0, which is also BN_CLICKED.
  switch (wParam) {
    case MAKEWPARAM(kAuto, BN_CLICKED):
    case MAKEWPARAM(kCustom, BN_CLICKED):
      OnMode(dialog, sheet, LOWORD(wParam));
      return 1;
    case MAKEWPARAM(kHide, BN_CLICKED):
      OnHide(dialog, sheet);
      return 1;
    case IDOK:
      OnOk(dialog, sheet);
      return 1;
    case IDCANCEL:
      CancelWithOEMDEVCopy(dialog, reinterpret_cast<LPARAM>(sheet));
      return 1;
    case MAKEWPARAM(kDefault, BN_CLICKED):
      OnDefault(dialog, sheet);
      return 1;
    case MAKEWPARAM(kHelp, BN_CLICKED):
      ShowDriverHelp(dialog, HELP_CONTEXT, 1290);
      return 1;
    // EN_UPDATE comes before the edit redraws, so text is filtered before it is seen.
    case MAKEWPARAM(kJobName, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kJobName, 0, 0, 0, kJobNameChars);
      return 1;
    case MAKEWPARAM(kPassword, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kPassword, 0, 0, 0, kPasswordChars);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Lock bit 0x08 shuts the job name part alone and 0x10 shuts both parts. With flags 0x08, a
// password edit enabled at opening and mode 1, only passwordPart is true; with flags 0 and mode 0,
// the name edit alone is off.
UserSettingStates ComputeUserSettingStates(int32_t pageFlags, bool passwordEnabledAtOpen, uint8_t jobNameMode) {
  const bool locked = (pageFlags & (kUserSettingLockJobName | kUserSettingLockAll)) != 0;
  UserSettingStates s{};
  s.jobNamePart = !locked;
  s.jobNameEdit = !locked && jobNameMode != 0;
  s.passwordPart = passwordEnabledAtOpen && (pageFlags & kUserSettingLockAll) == 0;
  return s;
}

INT_PTR CALLBACK UserSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A message the hook takes goes no further, WM_INITDIALOG included.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kTemplate, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return InitUserSetting(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      if (item->CtlID == kStopIcon)
        DrawMessageAreaStopIcon(item);
      else if (item->CtlID == kMark)
        DrawNoteMarks(dialog, kMark, item);
      else
        return 0;
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return 0;
    case WM_DESTROY:
      g_tooltip = nullptr;
      return 0;
    default:
      return 0;
  }
}
