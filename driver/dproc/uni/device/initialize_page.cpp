// The Initialize page and its three sub-dialogs.
#include "initialize_page.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "auth_dialog.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_services.h"
#include "other_page.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "rule_index.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"

namespace {

// Edits job authentication, account tracking and e-mail notification in the OEMDEV record that
// belongs to the property sheet. The page procedure hands its messages to a shared skeleton driven
// by a table of handlers, and three modal dialogs opened from the page edit the details. A switch
// clicked on the page is written to the record at once, tested against the constraints and put
// back when they refuse it. The dialogs share one handler for help, drawing and Cancel, and take a
// backup of the record when they open, so that Cancel has a copy to work from. Name and password
// fields in two of the dialogs go through one description, CredentialFields.
constexpr int32_t kHook = 161;
enum : int {
  kAttestation = 1866,
  kAttestationSetting = 1867,
  kTrack = 1229,
  kTrackSetting = 1220,
  kNumberLabel = 1868,
  kNumber = 1875,
  kNumberRange = 1869,
  kEmail = 1218,
  kEmailSetting = 1233,
  kDriverVersion = 1865,
  kDefault = 1032,
  kHelp = 9,
  // Sub-dialogs.
  kPublicUser = 1871,
  kRecordUser = 1872,
  kUserNameLabel = 1873,
  kUserName = 1874,
  kPassLabel = 1340,
  kUserPass = 2028,
  kDeptLabel = 1876,
  kDeptName = 1870,
  kDeptPass = 2029,
  kAddressLabel = 1879,
  kAddress = 1880
};
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Limits in characters without the terminator; the buffers they go with are one unit longer, such
// as 81 for 80, 13 for 12 and 129 for 128.
constexpr int kUserNameChars = 80, kUserPassChars = 64, kDeptNameChars = 12, kDeptPassChars = 8;
constexpr int kAddressChars = 128;

// Pairs of control id and help topic, ended by a pair of zeros.
const DWORD kHelpMap[] = {1235,  kNoHelp, 1123,  kNoHelp, 1866,  13000, 1867,  13000, 1229, 13000, 1220, 13000, 1875,
                          13000, 1218,    13000, 1233,    13000, 1865,  13000, 1201,  9520, 1032,  9510, 0,     0};
// Ids that are not on the page are skipped by DisableAll. The Help button (9) is left out, so it
// stays usable when settings cannot be changed.
const int kPageReadOnly[] = {1235, 1123, 1130, 1201, 1132, 1133, 1134, 1866,
                             1867, 1229, 1220, 1875, 1218, 1233, 1865, 1032};

// Set in InitInitializePage only when My Tab is not active, so the constraint check and the item
// drawing may be handed null.
HWND g_tooltip = nullptr;        // the page's
// Set by OpenSubDialog and cleared again on WM_DESTROY.
HWND g_dialogTooltip = nullptr;  // the open sub-dialog's

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
bool Exists(HWND w, int id) { return GetDlgItem(w, id) != nullptr; }
bool Checked(HWND w, int id) { return IsDlgButtonChecked(w, id) == BST_CHECKED; }
// Either result means that the caller has to put the old value back into the OEMDEV and the
// control.
bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintRefused; }
void Check(HWND w, int id, bool on) {
  if (Exists(w, id)) CheckDlgButton(w, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void EnableShown(HWND w, int id, bool on) {
  if (HWND c = GetDlgItem(w, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}
template <size_t N>
void DisableAll(HWND w, const int (&ids)[N]) {
  for (int id : ids)
    if (HWND c = GetDlgItem(w, id)) EnableWindow(c, FALSE);
}
// Turns the -1 form of "no handle" into null, so the password helpers get a single form of it.
HANDLE PrinterOf(LPCPROPSHEETPAGEW sheet) {
  HANDLE p = GetSheetPrinterHandle(sheet);
  return p == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) ? nullptr : p;
}
// Null until OpenSubDialog has stored the sheet, so WM_INITDIALOG has to take it from lParam
// instead.
LPCPROPSHEETPAGEW SheetOfDialog(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// ---- The page ----

uint8_t* ByteOf(OEMDEV* dev, int id) {
  // Only the three check boxes own a byte. Null for other ids makes OnSwitch leave the command
  // unhandled.
  switch (id) {
    case kAttestation:
      return &dev->bUserAuthentication;
    case kTrack:
      return &dev->bAccountTracking;
    case kEmail:
      return &dev->bEmailNotify;
    default:
      return nullptr;
  }
}

void ShowAccountNumber(HWND page, const OEMDEV* dev) {
  // Four bytes are copied and the fifth stays zero, so the text ends here even if the stored field
  // is full.
  char number[5] = {};
  std::memcpy(number, dev->szAccountNumber, 4);
  SetDlgItemTextA(page, kNumber, number);
}

void ShowChecks(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  Check(page, kAttestation, dev->bUserAuthentication != 0);
  Check(page, kTrack, dev->bAccountTracking != 0);
  SetEmailNotifyCheck(page, sheet);
}

void UpdateInitializeControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // Each detail button, and the number edit, follows its own switch: with tracking at 0, both the
  // number and its setting button are disabled.
  EnableShown(page, kAttestationSetting, dev->bUserAuthentication != 0);
  EnableShown(page, kTrackSetting, dev->bAccountTracking != 0);
  EnableShown(page, kNumber, dev->bAccountTracking != 0);
  EnableShown(page, kEmailSetting, dev->bEmailNotify != 0);
  EnablePrinterInfoButton(page, sheet);
  // Has to come last: the lines above may enable controls again, and a user without the right to
  // change settings must find them disabled.
  if (!CanChangeDocumentSettings(sheet)) DisableAll(page, kPageReadOnly);
}

INT_PTR InitInitializePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_13")) ApplyDlgDispStrings(page, own->rows);
  RecordMyTabSourceRects(page, sheet, kHook);
  if (!IsMyTabActive(sheet)) {
    CreateNoteTooltips(page);
    g_tooltip = CreateTooltipWindow(page);
    StoreNoteMarkRects(page);
  }
  // EM_LIMITTEXT restrains typing only; text set by the program is not cut by it, which is why
  // ShowAccountNumber limits its own copy.
  SendDlgItemMessageW(page, kNumber, EM_LIMITTEXT, 4, 0);
  UpdateMessageArea(page, sheet, kHook, 1);
  // Without a device description both features count as absent, and their controls are hidden.
  const bool userAuth = Desc() && Desc()->UserAuthentication;
  const bool email = Desc() && Desc()->EmailNotify;
  // Visibility is settled before UpdateInitializeControls runs, because that enables controls
  // through EnableIfVisible.
  for (int id : {kAttestation, kAttestationSetting}) ShowDlgItem(page, id, userAuth ? TRUE : FALSE);
  for (int id : {kEmail, kEmailSetting}) ShowDlgItem(page, id, email ? TRUE : FALSE);
  if (!CanChangeDocumentSettings(sheet)) DisableAll(page, kPageReadOnly);
  UpdateInitializeControls(page, sheet);
  return 0;
}

INT_PTR ActivateInitializePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(page);
  // Moves the keyboard focus to the tab control. The message is posted rather than sent, so it
  // takes effect after the current activation has been processed; TRUE says that wParam is a
  // window handle.
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  // Runs before the controls are filled, so they show the OEMDEV as it stands after the
  // constraints. Control id 0 is passed because no particular control was changed.
  DoConstraints(0, page, g_tooltip, 0, static_cast<UINT>(-1));
  UpdateMessageArea(page, sheet, kHook, 1);
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) {
    ShowAccountNumber(page, dev);
    ShowChecks(page, sheet);
  }
  UpdateInitializeControls(page, sheet);
  return 0;
}

INT_PTR LeaveInitializePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  // The full check reports a bad number to the user. The page then keeps the focus on the edit, is
  // marked invalid and returns 1 before any switch is read back.
  if (!CheckAccountNumber(page, true)) {
    FocusDlgItem(page, kNumber);
    MarkPageInvalid(page, sheet, 0, 1);
    return 1;
  }
  // A missing control would read as unchecked and clear the stored byte, so the byte is written
  // only when the control exists.
  if (Exists(page, kAttestation)) dev->bUserAuthentication = Checked(page, kAttestation) ? 1 : 0;
  if (Exists(page, kTrack)) dev->bAccountTracking = Checked(page, kTrack) ? 1 : 0;
  GetEmailNotifyCheck(page, sheet);
  return 0;
}

// Tells the sheet that the page has changed and marks the easy set as modified; callers use it
// only after a real change of value.
void Changed(HWND page, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(page, sheet);
  MarkEasySetModified(page, GetSheetOEMDEV(sheet));
}

// Applies a clicked switch. The new value goes into the OEMDEV before DoConstraints, which gets
// the control's id but not its value. For example, with an old byte of 0 and the box now checked,
// the byte becomes 1; if refused, it returns to 0 and the box is cleared again.
INT_PTR OnSwitch(HWND page, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  uint8_t* byte = dev ? ByteOf(dev, id) : nullptr;
  if (!byte) return 0;
  const uint8_t old = *byte;
  *byte = Checked(page, id) ? 1 : 0;
  if (Refused(DoConstraints(0, page, g_tooltip, static_cast<UINT>(id), static_cast<UINT>(-1)))) {
    *byte = old;
    Check(page, id, old != 0);
  }
  UpdateMessageArea(page, sheet, kHook, 1);
  // After a refusal the byte equals the old value, so the page is not reported as changed.
  if (*byte != old) Changed(page, sheet);
  UpdateInitializeControls(page, sheet);
  InvalidateRect(page, nullptr, TRUE);
  return 1;
}

// Opens one of the setting dialogs with the sheet as its WM_INITDIALOG parameter. The open flag is
// held exactly around the modal call, and any result other than IDOK, a failure to create the
// dialog included, leaves the page unmarked.
INT_PTR OnSubDialog(HWND page, int templateId, DLGPROC procedure) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), page, templateId, procedure, reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  if (result == IDOK) Changed(page, sheet);
  return 1;
}

// EN_CHANGE also arrives when the program sets the text, so the stored number is compared before
// and after. Showing "0042" again over a stored "0042" gives equal bytes and does not mark the
// page changed.
INT_PTR OnNumberChange(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  char before[5] = {};
  std::memcpy(before, dev->szAccountNumber, sizeof(before));
  // Quiet mode: a half-typed number is stored without a message.
  CheckAccountNumber(page, false);
  if (std::memcmp(before, dev->szAccountNumber, sizeof(before)) != 0) Changed(page, sheet);
  return 1;
}

// Restores the four values edited on the page itself. Names, passwords and the address are left
// alone, as each dialog has its own Default button. Without a default OEMDEV nothing changes.
INT_PTR OnPageDefault(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  FocusDlgItem(page, kDefault);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!def) return 1;
  std::memcpy(dev->szAccountNumber, def->szAccountNumber, sizeof(dev->szAccountNumber));
  dev->bUserAuthentication = def->bUserAuthentication;
  dev->bAccountTracking = def->bAccountTracking;
  dev->bEmailNotify = def->bEmailNotify;
  if (Exists(page, kNumber)) ShowAccountNumber(page, dev);
  ShowChecks(page, sheet);
  UpdateInitializeControls(page, sheet);
  InvalidateRect(page, nullptr, TRUE);
  return 1;
}

INT_PTR HandleInitializeCommand(HWND page, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // Tested before the BN_CLICKED filter, which would otherwise drop the edit's notification.
  if (code == EN_CHANGE && id == kNumber) return OnNumberChange(page);
  if (code != BN_CLICKED) return 0;
  switch (id) {
    case kAttestation:
    case kTrack:
    case kEmail:
      return OnSwitch(page, id);
    case kAttestationSetting:
      return OnSubDialog(page, 158, AttestationDlgProc);
    case kTrackSetting:
      return OnSubDialog(page, 160, DepartmentDlgProc);
    case kEmailSetting:
      return OnSubDialog(page, 159, EmailSettingDlgProc);
    case kDefault:
      return OnPageDefault(page);
    case kDriverVersion:
      return 1;
    default:
      return 0;
  }
}

INT_PTR DrawInitializeItem(HWND page, const DRAWITEMSTRUCT* item) {
  return item && DrawDocumentPageCommonItem(page, kHook, item, g_tooltip, {}) ? 1 : 0;
}

const DocumentPageConstants kInitializePage{kHook, 6, 13000, kHelpMap, true};
// The entries are matched by position, so their order must follow the declaration of
// DocumentPageHandlers; null marks a handler this page does not supply.
const DocumentPageHandlers kInitializeHandlers{InitInitializePage,
                                               HandleInitializeCommand,
                                               ActivateInitializePage,
                                               LeaveInitializePage,
                                               nullptr,
                                               nullptr,
                                               DrawInitializeItem,
                                               nullptr,
                                               0};

// ---- Sub-dialogs: what the three share ----

struct SubDialog {
  // Also identifies the dialog to the bound hook and to the message area.
  int templateId;
  // Key of the dialog's own text table, applied after the common one.
  const char* section;
  const int* readOnly;
  // Needed because readOnly is a bare pointer that no longer knows its array's length.
  size_t readOnlyCount;
  DWORD helpTopic;
  const DWORD* helpMap;
};

// These lists hold the input controls, some labels and Default (1032). Help and Cancel are not in
// them, so the dialog can still be read and closed when settings are locked.
const int kAttestationReadOnly[] = {1871, 1872, 1874, 2028, 1032};
const int kDepartmentReadOnly[] = {1876, 1870, 1340, 2029, 1032};
const int kEmailReadOnly[] = {1879, 1880, 1032};
const DWORD kAttestationHelp[] = {1871, 13090, 1872, 13090, 1874, 13090, 2028, 13090, 1032, 9510, 0, 0};
const DWORD kDepartmentHelp[] = {1870, 13140, 2029, 13140, 1032, 9510, 0, 0};
const DWORD kEmailHelp[] = {1880, 13170, 1032, 9510, 0, 0};
// The counts 5, 5 and 3 are written by hand and must be changed together with the read-only
// arrays.
const SubDialog kAttestationDialog{
    158, "Dlg_UserAuthenticationSetting", kAttestationReadOnly, 5, 13090, kAttestationHelp};
const SubDialog kDepartmentDialog{160, "Dlg_AccountTrackSetting", kDepartmentReadOnly, 5, 13140, kDepartmentHelp};
const SubDialog kEmailDialog{159, "Dlg_EmailAddressSetting", kEmailReadOnly, 3, 13170, kEmailHelp};

void OpenSubDialog(HWND dialog, LPCPROPSHEETPAGEW sheet, const SubDialog& d) {
  // Stored first: the command handlers find the sheet, and through it the OEMDEV, only by way of
  // this value.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable(d.section)) ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_dialogTooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, g_dialogTooltip, 0, static_cast<UINT>(-1));
  UpdateMessageArea(dialog, sheet, d.templateId, 1);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // The backup is taken after the constraints have run, so it holds the record as the dialog first
  // shows it, before any edit by the user.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); backup && dev) *backup = *dev;
  if (!CanChangeDocumentSettings(sheet))
    for (size_t i = 0; i < d.readOnlyCount; ++i)
      if (HWND c = GetDlgItem(dialog, d.readOnly[i])) EnableWindow(c, FALSE);
}

// The messages every sub-dialog handles alike; true when handled (result in *result).
bool CommonSubDialogMessage(const SubDialog& d, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                            INT_PTR* result) {
  // The bound hook sees every message first, WM_INITDIALOG included. When it reports the message
  // as handled, its result stands and none of the dialog's own code runs; otherwise the result is
  // reset to 0.
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    *result = hook(d.templateId, dialog, message, wParam, lParam, &handled);
    if (handled) return true;
  }
  *result = 0;
  switch (message) {
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Only the stop icon is drawn here; other owner-drawn items are reported as not handled.
      if (!item || item->CtlID != static_cast<UINT>(kStopIconControl)) return false;
      DrawMessageAreaStopIcon(item);
      *result = 1;
      return true;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, d.helpMap);
      return true;
    case WM_DESTROY:
      g_dialogTooltip = nullptr;
      return true;
    case WM_COMMAND:
      // The whole wParam is compared, so the notification code must be 0. This covers a click on
      // Cancel as well as the Esc key, which the dialog manager turns into IDCANCEL.
      if (wParam == IDCANCEL) {
        CancelWithOEMDEVCopy(dialog, GetWindowLongPtrW(dialog, DWLP_USER));
        *result = 1;
        return true;
      }
      if (wParam == MAKEWPARAM(kHelp, BN_CLICKED)) {
        ShowDriverHelp(dialog, HELP_CONTEXT, d.helpTopic);
        *result = 1;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The clear text of a stored password (code page 1252, at most compare bytes), for comparing with the field.
bool SameStoredPassword(HWND dialog, int controlId, HANDLE printer, const char* area, size_t areaSize, int16_t len,
                        size_t compare) {
  char stored[128] = {}, shown[520] = {};
  WCHAR typed[261] = {};
  // A password that cannot be decrypted counts as empty, and so equals an empty field.
  if (DecryptPasswordFromArea(printer, area, areaSize, len, stored, sizeof(stored)) < 0) stored[0] = 0;
  GetDlgItemTextW(dialog, controlId, typed, 261);
  // Code page 1252 gives one byte for each unit, so at most 260 characters and the terminator fit
  // easily into 520 bytes. An empty field skips the conversion, and a failed one also counts as
  // empty.
  if (typed[0] && WideCharToMultiByte(1252, 0, typed, -1, shown, sizeof(shown), nullptr, nullptr) <= 0) shown[0] = 0;
  const bool same = std::strncmp(stored, shown, compare) == 0;
  // SecureZeroMemory is used because the compiler may drop a plain memset on buffers that are not
  // read again.
  SecureZeroMemory(stored, sizeof(stored));
  SecureZeroMemory(shown, sizeof(shown));
  SecureZeroMemory(typed, sizeof(typed));
  return same;
}

// The name and password pair the Attestation and Department dialogs edit, with the default OEMDEV's pair (null
// without one). The password is compared and stored on its first `compare` bytes.
struct CredentialFields {
  int nameId;
  // The name, area and length point into the sheet's OEMDEV rather than to copies, so storing
  // through them changes the record in place.
  WCHAR* name;
  const WCHAR* defaultName;
  size_t nameUnits;  // the field's units, terminator included
  int nameChars;     // the edit field's limit
  int passwordId;
  char* area;
  int16_t* length;
  const char* defaultArea;
  int16_t defaultLength;
  size_t areaSize;
  size_t compare;
  int passwordChars;
};

// With a null def the default pointers are null too. That is enough for showing, filtering and
// storing, but CopyDefaultCredentials reads them unchecked and needs a real default.
CredentialFields UserCredentials(OEMDEV* dev, const OEMDEV* def) {
  return {.nameId = kUserName,
          .name = dev->szUserName,
          .defaultName = def ? def->szUserName : nullptr,
          .nameUnits = 81,
          .nameChars = kUserNameChars,
          .passwordId = kUserPass,
          .area = dev->szUserPass,
          .length = &dev->nUserPassLen,
          .defaultArea = def ? def->szUserPass : nullptr,
          .defaultLength = def ? def->nUserPassLen : int16_t{0},
          .areaSize = sizeof(dev->szUserPass),
          .compare = 80,
          .passwordChars = kUserPassChars};
}

// The same contract as UserCredentials, with a shorter name: 12 characters in 13 units.
CredentialFields DepartmentCredentials(OEMDEV* dev, const OEMDEV* def) {
  return {.nameId = kDeptName,
          .name = dev->szDepartmentName,
          .defaultName = def ? def->szDepartmentName : nullptr,
          .nameUnits = 13,
          .nameChars = kDeptNameChars,
          .passwordId = kDeptPass,
          .area = dev->szDepartmentPass,
          .length = &dev->nDepartmentPassLen,
          .defaultArea = def ? def->szDepartmentPass : nullptr,
          .defaultLength = def ? def->nDepartmentPassLen : int16_t{0},
          .areaSize = sizeof(dev->szDepartmentPass),
          .compare = 72,
          .passwordChars = kDeptPassChars};
}

// The stored name and the stored password's clear text into their fields.
void ShowCredentials(HWND dialog, HANDLE printer, const CredentialFields& f) {
  // Sized for the longer of the two names. One unit less than the field is copied, so the last one
  // stays zero: for a department, 12 units are copied and name[12] ends the text.
  WCHAR name[81] = {};
  std::memcpy(name, f.name, (f.nameUnits - 1) * sizeof(WCHAR));
  SetDlgItemTextW(dialog, f.nameId, name);
  ShowStoredPassword(dialog, f.passwordId, printer, f.area, f.areaSize, *f.length);
}

// OK: both fields valid, the password stored, then the name; false (the dialog stays) when either is refused.
bool StoreCredentials(HWND dialog, HANDLE printer, const CredentialFields& f) {
  // Both fields are checked before either is stored, so a refused password does not leave a new
  // name behind. The checks stop at the first refused field.
  if (!ValidateEditField(dialog, 0, f.nameId, 0, 0, 0, f.nameChars) ||
      !ValidateEditField(dialog, 0, f.passwordId, 0, 0, 0, f.passwordChars))
    return false;
  // Comes before the name because this step can fail, and the stored name is then still the old
  // one.
  if (!StorePasswordFromControl(dialog, f.passwordId, printer, f.area, f.areaSize, f.length, f.compare)) return false;
  StoreTextFromControl(dialog, f.nameId, f.name, f.nameUnits);
  return true;
}

// A typed change of either field: its text filtered; false for any other command.
bool FilterCredentialEdit(HWND dialog, WPARAM wParam, const CredentialFields& f) {
  // EN_UPDATE is sent before the edit redraws itself, so the text is filtered before the user sees
  // it.
  for (const auto& [id, chars] : {std::pair{f.nameId, f.nameChars}, std::pair{f.passwordId, f.passwordChars}})
    if (wParam == MAKEWPARAM(id, EN_UPDATE)) {
      FilterEditFieldText(dialog, 0, id, 0, 0, 0, chars);
      return true;
    }
  return false;
}

// Default: the name and the password each copied from the default OEMDEV only when it differs from what the
// dialog shows, then shown.
void CopyDefaultCredentials(HWND dialog, HANDLE printer, const CredentialFields& f) {
  WCHAR shown[81] = {}, defaultName[81] = {};
  // What the user types stays in the control until OK, so the default is compared with the control
  // and not with the OEMDEV. If they match nothing is copied, and OK later stores that same text.
  GetDlgItemTextW(dialog, f.nameId, shown, static_cast<int>(f.nameUnits));
  std::memcpy(defaultName, f.defaultName, (f.nameUnits - 1) * sizeof(WCHAR));
  if (lstrcmpW(shown, defaultName) != 0) {
    std::memcpy(f.name, f.defaultName, f.nameUnits * sizeof(WCHAR));
    SetDlgItemTextW(dialog, f.nameId, defaultName);
  }
  if (!SameStoredPassword(dialog, f.passwordId, printer, f.defaultArea, f.areaSize, f.defaultLength, f.compare)) {
    // The area is decrypted with its length, so the two have to be replaced together.
    std::memcpy(f.area, f.defaultArea, f.areaSize);
    *f.length = f.defaultLength;
    ShowStoredPassword(dialog, f.passwordId, printer, f.area, f.areaSize, *f.length);
  }
}

// ---- Attestation Setting ----

void UpdateAttestationControls(HWND dialog, const OEMDEV* dev) {
  // Type 0, the public user, needs no name or password, so the labels and fields are enabled for
  // other types only.
  for (int id : {kUserNameLabel, kUserName, kPassLabel, kUserPass}) EnableShown(dialog, id, dev->nUserType != 0);
}

// A type other than 0 or 1 leaves both buttons unchecked.
void ShowUserType(HWND dialog, uint8_t type) {
  Check(dialog, kPublicUser, type == 0);
  Check(dialog, kRecordUser, type == 1);
}

void AttestationDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  FocusDlgItem(dialog, kDefault);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  if (!def) return;
  dev->nUserType = def->nUserType;
  CopyDefaultCredentials(dialog, PrinterOf(sheet), UserCredentials(dev, def));
  ShowUserType(dialog, dev->nUserType);
  UpdateAttestationControls(dialog, dev);
}

INT_PTR AttestationCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOfDialog(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  // No default is needed here, as filtering uses only the control ids and the limits.
  if (FilterCredentialEdit(dialog, wParam, UserCredentials(dev, nullptr))) return 1;
  switch (wParam) {
    case MAKEWPARAM(kPublicUser, BN_CLICKED):
    case MAKEWPARAM(kRecordUser, BN_CLICKED): {
      const uint8_t old = dev->nUserType;
      // The type follows from the public button alone: checked gives 0, anything else gives 1. It
      // is stored before the constraint check and restored, along with the buttons, if refused.
      dev->nUserType = Checked(dialog, kPublicUser) ? 0 : 1;
      if (Refused(DoConstraints(0, dialog, g_dialogTooltip, LOWORD(wParam), static_cast<UINT>(-1)))) {
        dev->nUserType = old;
        ShowUserType(dialog, old);
      }
      if (dev->nUserType != old) SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      UpdateAttestationControls(dialog, dev);
      return 1;
    }
    case IDOK:
      // The dialog closes only when both fields were accepted and stored; otherwise it stays open
      // for correction.
      if (StoreCredentials(dialog, PrinterOf(sheet), UserCredentials(dev, nullptr))) EndDialog(dialog, IDOK);
      return 1;
    case MAKEWPARAM(kDefault, BN_CLICKED):
      AttestationDefault(dialog, sheet, dev);
      return 1;
    default:
      return 0;
  }
}

// ---- Department Setting ----

INT_PTR DepartmentCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOfDialog(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  HANDLE printer = PrinterOf(sheet);
  if (FilterCredentialEdit(dialog, wParam, DepartmentCredentials(dev, nullptr))) return 1;
  switch (wParam) {
    case IDOK:
      if (StoreCredentials(dialog, printer, DepartmentCredentials(dev, nullptr))) EndDialog(dialog, IDOK);
      return 1;
    case MAKEWPARAM(kDefault, BN_CLICKED): {
      FocusDlgItem(dialog, kDefault);
      // Without a default OEMDEV the fields are left as they are.
      if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet))
        CopyDefaultCredentials(dialog, printer, DepartmentCredentials(dev, def));
      return 1;
    }
    default:
      return 0;
  }
}

// ---- Email Setting ----

void ShowAddress(HWND dialog, const OEMDEV* dev) {
  // The extra unit stays zero and ends an address that fills all 128 units.
  WCHAR text[129] = {};
  std::memcpy(text, dev->szEmailAddress, 128 * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kAddress, text);
}

INT_PTR EmailCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOfDialog(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  switch (wParam) {
    case MAKEWPARAM(kAddress, EN_CHANGE): {
      WCHAR text[129] = {};
      GetDlgItemTextW(dialog, kAddress, text, 129);
      if (CutEmailAddressToAnsiBytes(text)) {
        HWND edit = GetDlgItem(dialog, kAddress);
        DWORD start = 0, end = 0;
        // SetWindowTextW resets the caret, so the selection is read first and put back afterwards;
        // otherwise the caret would jump while the user types.
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        SetWindowTextW(edit, text);
        SendMessageW(edit, EM_SETSEL, start, end);
      }
      return 1;
    }
    case IDOK: {
      // Stored before the checks, because both of them read the address from the OEMDEV.
      StoreTextFromControl(dialog, kAddress, dev->szEmailAddress, 129);
      int text = 0, extra = 0;
      // An empty address passes IsEmailAddressValid, so it has to be caught here, and only while
      // notification is on. An empty address with notification off closes the dialog, whereas "ab"
      // selects message 221.
      if (dev->bEmailNotify && !dev->szEmailAddress[0])
        text = 3, extra = 110;
      else if (!IsEmailAddressValid(dev->szEmailAddress))
        text = 221;
      // Zero means that neither check objected; otherwise the dialog stays open with the focus on
      // the address.
      if (text) {
        ShowMessageBox(dialog, 1, text, extra, MB_OK | MB_ICONWARNING, 0, 0);
        FocusDlgItem(dialog, kAddress);
        return 1;
      }
      EndDialog(dialog, IDOK);
      return 1;
    }
    case MAKEWPARAM(kDefault, BN_CLICKED): {
      FocusDlgItem(dialog, kDefault);
      if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) {
        std::memcpy(dev->szEmailAddress, def->szEmailAddress, sizeof(dev->szEmailAddress));
        ShowAddress(dialog, dev);
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

bool IsAccountNumberValid(const WCHAR* text) {
  if (!text || !text[0]) return true;
  // The loop stops at a fifth character or a non-digit, which also keeps the value small. "0002"
  // gives n = 4 and value 2 and passes; "0001" fails on its value, and "042" fails because n is 3.
  int value = 0, n = 0;
  for (; text[n]; ++n) {
    if (n >= 4 || text[n] < WSTR('0') || text[n] > WSTR('9')) return false;
    value = value * 10 + (text[n] - WSTR('0'));
  }
  return n == 4 && value >= 2 && value <= 9999;
}

bool CheckAccountNumber(HWND page, bool full) {
  OEMDEV* dev = GetSheetOEMDEV(PageParamOfWindow(page));
  // Room for four characters and the terminator; GetDlgItemTextW cuts longer text.
  WCHAR text[5] = {};
  GetDlgItemTextW(page, kNumber, text, 5);
  if (dev) {
    // The whole field is cleared first, so that a shorter number leaves no old digits behind:
    // "1234" replaced by "56" is stored as "56" followed by zeros.
    std::memset(dev->szAccountNumber, 0, sizeof(dev->szAccountNumber));
    // A character outside ASCII is stored as a question mark, since a cast to char would turn it
    // into some other byte.
    for (int i = 0; i < 4 && text[i]; ++i) dev->szAccountNumber[i] = static_cast<char>(text[i] < 0x80 ? text[i] : '?');
  }
  if (!full || IsAccountNumberValid(text)) return true;
  // MessageStr 2 (its "\n" pairs made line breaks), two line feeds, MessageStr 246.
  WCHAR caption[320] = {}, message[2 * 320 + 4] = {}, tail[320] = {};
  GetMessageText(1, caption, 320);
  GetMessageText(2, message, 320);
  GetMessageText(246, tail, 320);
  // Two texts of at most 319 characters, two line feeds and the terminator come to 641 units,
  // within the 644 of the buffer.
  StringCchCatW(message, sizeof message / sizeof message[0], WSTR("\n\n"));
  StringCchCatW(message, sizeof message / sizeof message[0], tail);
  MessageBoxW(page, message, caption, MB_OK | MB_ICONWARNING);
  return false;
}

bool IsEmailAddressValid(const WCHAR* address) {
  if (!address || !address[0]) return true;
  char bytes[4 * 129 + 1] = {};
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, address, -1, bytes, sizeof(bytes) - 1, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return true;  // not an ANSI text: nothing to judge
  // The source length of -1 makes the returned count include the terminator, which is taken off
  // here.
  const int length = n - 1;
  int at = 0, atIndex = -1;
  for (int i = 0; i < length; ++i) {
    // In double-byte code pages the second byte of a pair can be 0x40 as well, so the pair is
    // skipped whole and not taken for an at sign.
    if (IsDBCSLeadByte(static_cast<BYTE>(bytes[i])) && i + 1 < length) {
      ++i;
      continue;
    }
    if (bytes[i] == 0x40) ++at, atIndex = i;
  }
  // "a@b" has length 3 with its sign at index 1 and passes. "@b" fails on index 0, "a@" on the
  // last index, and "a@b@c" on a count of 2.
  return at == 1 && atIndex != 0 && atIndex != length - 1;
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocInitializeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kInitializePage, kInitializeHandlers, page, message, wParam, lParam);
}

INT_PTR CALLBACK AttestationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  // The shared messages are settled first; only what they leave over, mainly WM_INITDIALOG and the
  // dialog's own commands, goes on below.
  if (CommonSubDialogMessage(kAttestationDialog, dialog, message, wParam, lParam, &result)) return result;
  if (message == WM_INITDIALOG) {
    auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
    OpenSubDialog(dialog, sheet, kAttestationDialog);
    SetEditFieldLimit(dialog, 0, kUserName, kUserNameChars);
    SetEditFieldLimit(dialog, 0, kUserPass, kUserPassChars);
    if (OEMDEV* dev = GetSheetOEMDEV(sheet)) {
      ShowUserType(dialog, dev->nUserType);
      ShowCredentials(dialog, PrinterOf(sheet), UserCredentials(dev, nullptr));
      UpdateAttestationControls(dialog, dev);
      // OpenSubDialog has already disabled these controls, but UpdateAttestationControls may have
      // enabled the fields again for a recorded user, so the lock is applied once more at the end.
      if (!CanChangeDocumentSettings(sheet)) DisableAll(dialog, kAttestationReadOnly);
    }
    return TRUE;
  }
  return message == WM_COMMAND ? AttestationCommand(dialog, wParam) : 0;
}

INT_PTR CALLBACK DepartmentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  if (CommonSubDialogMessage(kDepartmentDialog, dialog, message, wParam, lParam, &result)) return result;
  if (message == WM_INITDIALOG) {
    auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
    OpenSubDialog(dialog, sheet, kDepartmentDialog);
    SetEditFieldLimit(dialog, 0, kDeptName, kDeptNameChars);
    SetEditFieldLimit(dialog, 0, kDeptPass, kDeptPassChars);
    if (OEMDEV* dev = GetSheetOEMDEV(sheet))
      ShowCredentials(dialog, PrinterOf(sheet), DepartmentCredentials(dev, nullptr));
    // No second lock is needed as in the Attestation dialog, because this procedure does not
    // enable any field after OpenSubDialog.
    return TRUE;
  }
  return message == WM_COMMAND ? DepartmentCommand(dialog, wParam) : 0;
}

INT_PTR CALLBACK EmailSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  if (CommonSubDialogMessage(kEmailDialog, dialog, message, wParam, lParam, &result)) return result;
  if (message == WM_INITDIALOG) {
    auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
    OpenSubDialog(dialog, sheet, kEmailDialog);
    // Counts characters as they are typed; the EN_CHANGE handler additionally cuts the text by its
    // ANSI bytes.
    SendDlgItemMessageW(dialog, kAddress, EM_LIMITTEXT, kAddressChars, 0);
    if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) ShowAddress(dialog, dev);
    return TRUE;
  }
  return message == WM_COMMAND ? EmailCommand(dialog, wParam) : 0;
}
