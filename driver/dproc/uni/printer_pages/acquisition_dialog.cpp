// The Acquisition Setting dialog.
#include "acquisition_dialog.h"

#include <cstring>

#include "configure_page.h"
#include "constraint_check.h"
#include "device_library_binding.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "help.h"
#include "machine_versions.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

// Lets the user choose how the device is found and asked, by writing into the sheet's DevOption
// while the dialog is open. InitAcquisitionDialog stores the sheet record in DWLP_USER, saves the
// old values and fills the controls. The check box and the radio buttons then write their value at
// once and run the constraint check, which may turn it back. The destination and password are read
// from their edits at OK. Cancel puts the saved values back, so whatever a handler changes before
// OK must be among them.
enum : int {
  kAuto = 1851,
  kPortDevice = 1852,
  kNamedDevice = 1855,
  kDestination = 1857,
  kPasswordMark = 3283,
  kPasswordLabel = 3281,
  kPassword = 3282,
  kDefault = 1032,
  kHelp = 9
};
// One less than the 64 characters of the local buffers, which leaves room for the terminator.
constexpr int kDestinationChars = 63;
constexpr int kPasswordChars = 31;
// The values of CustomAcquisition that the dialog knows; ShowKind leaves both radio buttons as
// they are for another value.
constexpr uint8_t kKindPort = 0, kKindNamed = 2;

const DWORD kAcquisitionHelpMap[] = {1851,  14010, 1853,  14020, 1852,  14030, 1855, 14060, 1857,
                                     14070, 3281,  14080, 3282,  14080, 1032,  9510, 0,     0};

// One dialog at a time: the values as they were when it opened.
struct Saved {
  int16_t autoAcquisition = 0;
  uint8_t kind = 0;
  WCHAR destination[64] = {};
};
// Filled by InitAcquisitionDialog and read by OnCancel. The old password is not here but in the
// sheet state's backup field.
Saved g_saved;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
bool PasswordFeature() { return Desc() && Desc()->NVXDriverUserPassword != 0; }
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Both results mean that the new value must not stay, and the callers then restore the old one in
// the DevOption and in the control.
bool Rejected(int r) { return r == kConstraintDeclined || r == kConstraintRefused; }

void ShowKind(HWND dialog, uint8_t kind) {
  if (kind == kKindPort) {
    Check(dialog, kPortDevice, true);
    Check(dialog, kNamedDevice, false);
  } else if (kind == kKindNamed) {
    Check(dialog, kPortDevice, false);
    Check(dialog, kNamedDevice, true);
  }
}

// Goes by the stored kind, not by the radio buttons, so the DevOption must be up to date before
// the call.
void DestinationEditState(HWND dialog, const DevOption* devOption) {
  if (HWND edit = GetDlgItem(dialog, kDestination)) EnableWindow(edit, devOption->CustomAcquisition == kKindNamed);
}

// The destination field's 63 characters, terminated, into the edit.
void ShowDestination(HWND dialog, const DevOption* devOption) {
  WCHAR text[64] = {};
  std::memcpy(text, devOption->IPAddress, kDestinationChars * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kDestination, text);
}

void ShowValues(HWND dialog, const DevOption* devOption, const SheetUiState* state) {
  Check(dialog, kAuto, devOption->AutoAcquisition != 0);
  ShowKind(dialog, devOption->CustomAcquisition);
  ShowDestination(dialog, devOption);
  // One character more than the 72 copied, so the text is terminated even when the field is full.
  // The local copy is wiped once the edit has it.
  WCHAR password[73] = {};
  std::memcpy(password, state->szNuvexPasswordW, 72 * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kPassword, password);
  SecureZeroMemory(password, sizeof(password));
}

// True when the description has the password feature, a machine is selected and that machine's
// version supports the password. A missing machine keyword counts as no support.
bool PasswordApplies(const DevOption* devOption) {
  if (!PasswordFeature()) return false;
  const char* machine = GetSelectedMachineKeyword(devOption, DeviceOptionList());
  if (!machine) return false;
  return SupportsDeviceInfoPassword(GetMachineNvxVersion(
             Desc(), DeviceOptionList(), machine, GetSelectedMachinePhaseKeyword(devOption, DeviceOptionList()))) != 0;
}

BOOL InitAcquisitionDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  // Comes before the early return below, since SheetOf reads this value for each later command.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  DevOption* devOption = GetSheetDevOption(sheet);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!devOption || !state) return TRUE;
  // The snapshot for Cancel must be taken before the constraint check and the handlers can change
  // the DevOption.
  g_saved.autoAcquisition = devOption->AutoAcquisition;
  g_saved.kind = devOption->CustomAcquisition;
  std::memcpy(g_saved.destination, devOption->IPAddress, sizeof(g_saved.destination));
  std::memcpy(state->szNuvexPasswordBackup, state->szNuvexPasswordW, sizeof(state->szNuvexPasswordBackup));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_AcquisitionSetting"))
    ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  const bool applies = PasswordApplies(devOption);
  state->bDevInfoPasswordSupported = applies ? 1 : 0;
  for (int id : {kPasswordMark, kPasswordLabel, kPassword}) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) continue;
    // Two separate states: without the feature the three password controls are hidden, and with it
    // but an unsupporting machine they stay visible while the label and edit are disabled. The
    // mark is never enabled or disabled here.
    ShowWindow(c, PasswordFeature() ? SW_SHOW : SW_HIDE);
    if (PasswordFeature() && id != kPasswordMark) EnableWindow(c, applies);
  }
  ShowValues(dialog, devOption, state);
  SetEditFieldLimit(dialog, 0, kDestination, kDestinationChars);
  if (PasswordFeature()) SetEditFieldLimit(dialog, 0, kPassword, kPasswordChars);
  DoConstraints(0, dialog, nullptr, 0, -1);
  // Comes after the constraint check so that the edit follows the kind as the check leaves it.
  DestinationEditState(dialog, devOption);
  return TRUE;
}

void OnAutoAcquisition(HWND dialog, DevOption* devOption) {
  const int16_t old = devOption->AutoAcquisition;
  // The new value is stored before the check so that the constraints are judged with it; a
  // rejection writes back the old value and resets the box.
  devOption->AutoAcquisition = Checked(dialog, kAuto) ? 1 : 0;
  if (Rejected(DoConstraints(0, dialog, nullptr, kAuto, -1))) {
    devOption->AutoAcquisition = old;
    Check(dialog, kAuto, old != 0);
  }
  DestinationEditState(dialog, devOption);
}

void OnDestinationKind(HWND dialog, DevOption* devOption, int id) {
  const uint8_t old = devOption->CustomAcquisition;
  // Whatever is not the port button counts as the named device, so one of the two known kinds is
  // always stored.
  devOption->CustomAcquisition = Checked(dialog, kPortDevice) ? kKindPort : kKindNamed;
  if (Rejected(DoConstraints(0, dialog, ConfigureTooltip(), static_cast<UINT>(id), -1))) {
    devOption->CustomAcquisition = old;
    ShowKind(dialog, old);
  }
  DestinationEditState(dialog, devOption);
}

// The printer's DefaultDevOption when it reads back whole, else the built-in default.
void OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, DevOption* devOption, SheetUiState* state) {
  FocusDlgItem(dialog, kDefault);
  DevOption& def = state->DefaultDevOptionCopy;
  DWORD type = 0, needed = 0;
  HANDLE printer = GetSheetPrinterHandle(sheet);
  // The read goes straight into the sheet's copy, and a failed or short read may leave it partly
  // filled. The size must therefore match exactly, or the whole structure is replaced by the
  // built-in default.
  if (!printer || printer == reinterpret_cast<HANDLE>(-1) ||
      GetPrinterDataW(printer, WSTR("DefaultDevOption"), &type, reinterpret_cast<BYTE*>(&def), sizeof(def), &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof(def))
    def = DefaultDevOption();
  // Just the dialog's own three fields are taken from the default, and the password is cleared;
  // the other options of the sheet stay. Cancel can still undo this, because the snapshot is not
  // touched.
  devOption->AutoAcquisition = def.AutoAcquisition;
  devOption->CustomAcquisition = def.CustomAcquisition;
  std::memcpy(devOption->IPAddress, def.IPAddress, sizeof(devOption->IPAddress));
  SecureZeroMemory(state->szNuvexPasswordW, sizeof(state->szNuvexPasswordW));
  ShowValues(dialog, devOption, state);
  DoConstraints(0, dialog, ConfigureTooltip(), 0, -1);
  UpdateMessageArea(dialog, sheet, kAcquisitionTemplate, 0);
  DestinationEditState(dialog, devOption);
}

void OnOk(HWND dialog, DevOption* devOption, SheetUiState* state) {
  // All checks come before the first write. When one fails the function returns with the dialog
  // open and the DevOption unchanged by it.
  if (!ValidateEditField(dialog, 0, kDestination, 0, 0, 0, kDestinationChars)) return;
  if (PasswordFeature() && !ValidateEditField(dialog, 0, kPassword, 0, 0, 0, kPasswordChars)) return;
  WCHAR destination[64] = {};
  GetDlgItemTextW(dialog, kDestination, destination, kDestinationChars + 1);
  const uint8_t kind = Checked(dialog, kPortDevice) ? kKindPort : kKindNamed;
  // A named device needs a name or address. With the port device an empty destination is accepted.
  if (kind == kKindNamed && !destination[0]) {
    ShowMessageBox(dialog, 1, 3, 150, MB_ICONWARNING | MB_OK, 0, 0);
    FocusDlgItem(dialog, kDestination);
    return;
  }
  devOption->AutoAcquisition = Checked(dialog, kAuto) ? 1 : 0;
  devOption->CustomAcquisition = kind;
  // The whole field is zeroed and then 63 characters are copied, so no rest of a longer old
  // destination remains and the last character stays zero.
  std::memset(devOption->IPAddress, 0, sizeof(devOption->IPAddress));
  std::memcpy(devOption->IPAddress, destination, kDestinationChars * sizeof(WCHAR));
  WCHAR password[73] = {};
  GetDlgItemTextW(dialog, kPassword, password, 73);
  // The old password is wiped first, and the local copy after use, so the text does not linger on
  // the stack.
  SecureZeroMemory(state->szNuvexPasswordW, sizeof(state->szNuvexPasswordW));
  std::memcpy(state->szNuvexPasswordW, password, 72 * sizeof(WCHAR));
  SecureZeroMemory(password, sizeof(password));
  EndDialog(dialog, IDOK);
}

// Undoes the check box, the radio buttons and the Default button alike, since all of them write
// into these same fields.
void OnCancel(HWND dialog, DevOption* devOption, SheetUiState* state) {
  devOption->AutoAcquisition = g_saved.autoAcquisition;
  devOption->CustomAcquisition = g_saved.kind;
  std::memcpy(devOption->IPAddress, g_saved.destination, sizeof(devOption->IPAddress));
  std::memcpy(state->szNuvexPasswordW, state->szNuvexPasswordBackup, sizeof(state->szNuvexPasswordW));
  EndDialog(dialog, IDCANCEL);
}

INT_PTR AcquisitionCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  DevOption* devOption = GetSheetDevOption(sheet);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!devOption || !state) {
    // Without the sheet's data nothing can be edited, but OK and Cancel must still close the
    // dialog.
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    return 0;
  }
  // The whole wParam is compared, id and notification code together. BN_CLICKED is 0, so a click
  // equals the bare id, while EN_UPDATE (0x0400) from control 1857 (0x0741) arrives as 0x04000741
  // and needs its own case.
  switch (wParam) {
    case IDOK:
      OnOk(dialog, devOption, state);
      return 1;
    case IDCANCEL:
      OnCancel(dialog, devOption, state);
      return 1;
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, 14000);
      return 1;
    case kDefault:
      OnDefault(dialog, sheet, devOption, state);
      return 1;
    case MAKEWPARAM(kAuto, BN_CLICKED):
      OnAutoAcquisition(dialog, devOption);
      return 1;
    case MAKEWPARAM(kPortDevice, BN_CLICKED):
    case MAKEWPARAM(kNamedDevice, BN_CLICKED):
      OnDestinationKind(dialog, devOption, LOWORD(wParam));
      return 1;
    // EN_UPDATE comes before the edit redraws its changed text, so the filter works before the
    // user sees the new characters.
    case MAKEWPARAM(kDestination, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kDestination, 0, 0, 0, kDestinationChars);
      return 1;
    case MAKEWPARAM(kPassword, EN_UPDATE):
      if (PasswordFeature()) FilterEditFieldText(dialog, 0, kPassword, 0, 0, 0, kPasswordChars);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK AcquisitionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The device hook comes first for each message; once it sets handled, its result is final and
  // the dialog's own code is skipped.
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(kAcquisitionTemplate, dialog, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      return InitAcquisitionDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return AcquisitionCommand(dialog, wParam);
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kPasswordMark) return 0;
      DrawNoteMarks(dialog, kPasswordMark, item);
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kAcquisitionHelpMap);
      return 0;
    default:
      return 0;
  }
}
