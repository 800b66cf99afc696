// The Authentication / Department Setting dialog, the pop-up state and the shared password fields.
#include "auth_dialog.h"

#include <algorithm>
#include <cstring>

#include "auth_server_dialog.h"
#include "clip_test.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_description.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "nvx_client.h"
#include "page_skeleton.h"
#include "rule_index.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Runs the modal login dialog, either from a property sheet page or as a prompt of its own, and
// supplies the accessors and password helpers it works with. The dialog's LPARAM is a sheet page
// or a tagged pop-up block, and the accessors tell the two apart so that the handlers need not.
// Initialisation copies the OEMDEV to the backup slot and then fills the controls. OK, Verify and
// the server button write the fields straight into the live OEMDEV, and Cancel copies the backup
// over it. UpdateAuthControls derives the usable controls from ComputeAuthControlStates after each
// change.
enum : int {
  kUserGroup = 2172,
  kPublicUser = 1871,
  kRecordUser = 1872,
  kUserNameLabel = 1873,
  kUserName = 1874,
  kUserPassLabel = 2173,
  kUserPass = 2028,
  kServerButton = 2174,
  kDeptGroup = 2175,
  kDeptNameLabel = 1876,
  kDeptName = 1870,
  kDeptPassLabel = 2176,
  kDeptPass = 2029,
  kVerify = 2177,
  kStopIcon = 1015,
  kHelp = 9,
  kTemplate = 2171
};
constexpr int kUserNameChars = 80, kUserPassChars = 64, kDeptNameChars = 12, kDeptPassChars = 8;
constexpr int kHelpTopic = 13002;
// The controls greyed when the sheet may not be changed. The server button (2174) is not among
// them, so only UpdateAuthControls decides whether it is enabled.
const int kReadOnly[] = {2172, 1871, 1872, 1873, 1874, 2173, 2028, 2175, 1876, 1870, 2176, 2029, 2177};
// Pairs of control id and help topic, closed by a pair of zeros; a new control's pair has to go
// before that end.
const DWORD kHelpMap[] = {1871,  13002, 1872,  13002, 1874,  13002, 2028,  13002, 2174,
                          13002, 1870,  13002, 2029,  13002, 2177,  13002, 0,     0};

HWND g_tooltip = nullptr;  // one dialog at a time

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
LPARAM ParamOf(HWND dialog) { return GetWindowLongPtrW(dialog, DWLP_USER); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool Refused(int r) { return r == kConstraintDeclined || r == kConstraintRefused; }
// A prompt has no sheet, so it never counts as read-only.
bool ReadOnlySheet(LPARAM param) {
  LPCPROPSHEETPAGEW sheet = AuthSheet(param);
  return sheet && !CanChangeDocumentSettings(sheet);
}

void Show(HWND dialog, int id, bool show) {
  if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}
void EnableShown(HWND dialog, int id, bool on) {
  if (HWND c = GetDlgItem(dialog, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}
void DisableReadOnly(HWND dialog) {
  for (int id : kReadOnly)
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// A type other than 0 and 1 leaves both buttons clear, and OnOk then keeps the stored value as it
// is.
void CheckUserType(HWND dialog, uint8_t type) {
  CheckDlgButton(dialog, kPublicUser, type == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kRecordUser, type == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void UpdateAuthControls(HWND dialog, LPARAM param) {
  const OEMDEV* dev = AuthOemdev(param);
  const DevOption* devOption = AuthDevOption(param);
  if (!dev) return;
  const AuthControlStates s =
      ComputeAuthControlStates(GetUserAuthKind(devOption), IsAuthAccountTrackOn(devOption), dev->nUserType,
                               Desc() && Desc()->AuthenticationServerSetting, Desc() && Desc()->AuthenticationVerify,
                               HasCachedDeviceAnswers(AuthNVXCom(param)));
  for (int id : {kPublicUser, kRecordUser}) EnableShown(dialog, id, s.radios);
  for (int id : {kUserNameLabel, kUserName, kUserPassLabel, kUserPass}) EnableShown(dialog, id, s.user);
  if (s.serverShown)
    EnableShown(dialog, kServerButton, true);
  else
    Show(dialog, kServerButton, false);
  for (int id : {kDeptNameLabel, kDeptName, kDeptPassLabel, kDeptPass}) EnableShown(dialog, id, s.department);
  if (s.verifyShown)
    EnableShown(dialog, kVerify, s.verify);
  else
    Show(dialog, kVerify, false);
  // This has to come last, because the calls above may just have enabled fields that a read-only
  // sheet must keep greyed.
  if (ReadOnlySheet(param)) DisableReadOnly(dialog);
}

void ApplyTexts(HWND dialog, LPARAM param) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  const DialogTextTable* own = FindDialogTextTable("Dlg_AuthenticationSetting");
  if (own) ApplyDlgDispStrings(dialog, own->rows);
  if (AuthPopupBlock(param) && own) {
    // Outside a sheet the caption names the printer's driver.
    WCHAR caption[260 + 1 + 48] = {};
    // The count of 261 includes the terminator, so at most 260 characters of the name are taken.
    // The buffer's 309 units then leave room for the space, 47 characters of title and the
    // terminator; a longer title is cut.
    lstrcpynW(caption, GetPrinterDriverNameBuffer(AuthPrinter(param)), 261);
    StringCchCatW(caption, sizeof caption / sizeof caption[0], WSTR(" "));
    StringCchCatW(caption, sizeof caption / sizeof caption[0], own->rows[0].szText);
    SetWindowTextW(dialog, caption);
  }
}

// The user fields take the radio buttons' place when public users are not offered.
void MoveUserFieldsUp(HWND dialog) {
  RECT radio{}, label{};
  if (!GetControlRectInDialog(dialog, kPublicUser, &radio) || !GetControlRectInDialog(dialog, kUserNameLabel, &label))
    return;
  // The distance is measured once and applied to all four controls, which keeps their spacing.
  // With the radio button at 40 and the label at 70, each of them moves up by 30.
  const int dy = label.top - radio.top;
  for (int id : {kUserNameLabel, kUserName, kUserPassLabel, kUserPass}) {
    RECT r{};
    if (!GetControlRectInDialog(dialog, id, &r)) continue;
    MoveWindow(GetDlgItem(dialog, id), r.left, r.top - dy, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

BOOL InitAuthDialog(HWND dialog, LPARAM param) {
  // Stored before anything else, because setting the text of an edit field below can already send
  // WM_COMMAND, whose handler reads this value back.
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  PopupParamBlock* popup = AuthPopupBlock(param);
  if (popup) SetWindowLongPtrW(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(kPopupParamTag));
  OEMDEV* dev = AuthOemdev(param);
  HANDLE printer = AuthPrinter(param);
  LPCPROPSHEETPAGEW sheet = AuthSheet(param);
  // Written as soon as the dialog opens. Cancel restores only the OEMDEV, so it does not take this
  // back.
  WriteAuthType(printer, AuthTypeOfKind(GetUserAuthKind(AuthDevOption(param))));
  UpdateMessageArea(dialog, nullptr, kTemplate, 0);
  ApplyTexts(dialog, param);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  // Constraints and the sheet's messages need a property sheet, so a prompt goes without both.
  if (sheet) {
    DoConstraints(0, dialog, g_tooltip, 0, static_cast<UINT>(-1));
    UpdateMessageArea(dialog, sheet, kTemplate, 0);
  }
  SetEditFieldLimit(dialog, 0, kUserName, kUserNameChars);
  SetEditFieldLimit(dialog, 0, kUserPass, kUserPassChars);
  SetEditFieldLimit(dialog, 0, kDeptName, kDeptNameChars);
  SetEditFieldLimit(dialog, 0, kDeptPass, kDeptPassChars);
  // Without an OEMDEV there is nothing to fill in; OnCommand then answers OK and Cancel only.
  if (!dev) return TRUE;
  // The copy is taken before the user type can be forced to 1 below, so Cancel undoes that change
  // as well.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(reinterpret_cast<LPCPROPSHEETPAGEW>(param))) *backup = *dev;
  if (Desc() && !Desc()->PublicUserAuthentication) {
    dev->nUserType = 1;
    Show(dialog, kPublicUser, false);
    Show(dialog, kRecordUser, false);
    MoveUserFieldsUp(dialog);
  }
  CheckUserType(dialog, dev->nUserType);
  // Copying 80 units into a zeroed buffer of 81 guarantees a terminator whatever the field holds.
  // The department name is handled alike with 12 and 13.
  WCHAR name[81] = {};
  std::memcpy(name, dev->szUserName, 80 * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kUserName, name);
  WCHAR department[13] = {};
  std::memcpy(department, dev->szDepartmentName, 12 * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kDeptName, department);
  // A prompt at print start asks for the passwords afresh.
  if (!popup) {
    ShowStoredPassword(dialog, kUserPass, printer, dev->szUserPass, sizeof(dev->szUserPass), dev->nUserPassLen);
    ShowStoredPassword(dialog, kDeptPass, printer, dev->szDepartmentPass, sizeof(dev->szDepartmentPass),
                       dev->nDepartmentPassLen);
  }
  if (ReadOnlySheet(param)) DisableReadOnly(dialog);
  UpdateAuthControls(dialog, param);
  // A prompt is centred on the desktop: with a desktop 1920 wide and a dialog 400 wide, the left
  // edge is (1920 - 400) / 2 = 760.
  if (popup) {
    RECT desk{}, own{};
    GetClientRect(GetDesktopWindow(), &desk);
    GetWindowRect(dialog, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    SetWindowPos(dialog, nullptr, (desk.right - desk.left - w) / 2, (desk.bottom - desk.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  }
  // Only the user half disappears, and the department fields stay. No call of Show in this dialog
  // passes true, so what is hidden here remains hidden until the dialog closes.
  if (Desc() && !Desc()->UserAuthentication_M)
    for (int id :
         {kUserGroup, kPublicUser, kRecordUser, kUserNameLabel, kUserName, kUserPassLabel, kUserPass, kServerButton})
      Show(dialog, id, false);
  return TRUE;
}

// OK steps 1-3: the fields in use pass their definitions.
bool FieldsValid(HWND dialog, LPARAM param) {
  // The pointer is used untested, here and in the other handlers, because OnCommand turns every
  // command away when there is no OEMDEV.
  const OEMDEV* dev = AuthOemdev(param);
  const int kind = GetUserAuthKind(AuthDevOption(param));
  if (dev->nUserType == 1 && kind >= 1 && kind <= 3) {
    if (!ValidateEditField(dialog, 0, kUserName, 0, 0, 0, kUserNameChars)) return false;
    if (!ValidateEditField(dialog, 0, kUserPass, 0, 0, 0, kUserPassChars)) return false;
  }
  if (IsAuthAccountTrackOn(AuthDevOption(param))) {
    if (!ValidateEditField(dialog, 0, kDeptName, 0, 0, 0, kDeptNameChars)) return false;
    if (!ValidateEditField(dialog, 0, kDeptPass, 0, 0, 0, kDeptPassChars)) return false;
  }
  return true;
}

// OK step 4: the four fields into the OEMDEV. False when a password does not fit its area (shown).
bool StoreFields(HWND dialog, LPARAM param) {
  OEMDEV* dev = AuthOemdev(param);
  HANDLE printer = AuthPrinter(param);
  // The passwords go first because only they can be refused, and a refusal leaves both names
  // unwritten. A user password stored before the department password is refused stays in the
  // OEMDEV until it is stored again or Cancel restores the copy.
  if (!StorePasswordFromControl(dialog, kUserPass, printer, dev->szUserPass, sizeof(dev->szUserPass),
                                &dev->nUserPassLen, 80))
    return false;
  if (!StorePasswordFromControl(dialog, kDeptPass, printer, dev->szDepartmentPass, sizeof(dev->szDepartmentPass),
                                &dev->nDepartmentPassLen, 72))
    return false;
  // The sizes count the terminator: 80 characters plus one here, 12 plus one for the department.
  StoreTextFromControl(dialog, kUserName, dev->szUserName, 81);
  StoreTextFromControl(dialog, kDeptName, dev->szDepartmentName, 13);
  return true;
}

void OnUserType(HWND dialog, LPARAM param, int id) {
  OEMDEV* dev = AuthOemdev(param);
  // The old type is kept so that a refused change can be taken back in both places, the OEMDEV and
  // the radio buttons.
  const uint8_t old = dev->nUserType;
  dev->nUserType = Checked(dialog, kPublicUser) ? 0 : 1;
  if (LPCPROPSHEETPAGEW sheet = AuthSheet(param)) {
    if (Refused(DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(id), static_cast<UINT>(-1)))) {
      dev->nUserType = old;
      CheckUserType(dialog, old);
    }
    UpdateMessageArea(dialog, sheet, kTemplate, 0);
    // A prompt outside a sheet has an application window as parent, which takes no page message.
    if (dev->nUserType != old) SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  }
  // Done outside the sheet branch, since a prompt's fields must follow the radio buttons too.
  UpdateAuthControls(dialog, param);
}

void OnOk(HWND dialog, LPARAM param) {
  // A field that fails its check, or a password that cannot be stored, leaves the dialog open for
  // correction.
  if (!FieldsValid(dialog, param)) return;
  OEMDEV* dev = AuthOemdev(param);
  // The radio buttons, when either is checked (neither is for a user type other than 0 and 1).
  if (Checked(dialog, kPublicUser))
    dev->nUserType = 0;
  else if (Checked(dialog, kRecordUser))
    dev->nUserType = 1;
  if (!StoreFields(dialog, param)) return;
  EndDialog(dialog, IDOK);
}

void OnVerify(HWND dialog, LPARAM param) {
  // The login is verified from the OEMDEV, not from the controls, so the typed fields have to be
  // stored first. They stay there whatever the device answers, and Cancel takes them back.
  if (!FieldsValid(dialog, param) || !StoreFields(dialog, param)) return;
  char detail[kVerifyDetailBytes] = {};
  const int result = VerifyDeviceLogin(dialog, AuthPrinter(param), AuthNVXCom(param), AuthDevOption(param),
                                       AuthOemdev(param), detail, 0, 0);
  // A result without a message text is passed over silently.
  if (const WCHAR* text = GetAuthMessageText(result, detail)) {
    const WCHAR* caption = GetAuthMessageById(8);
    MessageBoxW(dialog, text, caption ? caption : WSTR(""), MB_OK | MB_ICONINFORMATION);
  }
}

void OnServerSetting(HWND dialog, LPARAM param) {
  // The fields are stored without the checks of FieldsValid; only a password that cannot be stored
  // keeps the server dialog from opening.
  if (!StoreFields(dialog, param)) return;
  // The server dialog takes its own copy in the shared slot; this dialog's Cancel still needs the one it took.
  OEMDEV* slot = GetSheetOEMDEVBackup(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
  OEMDEV* mine = slot ? static_cast<OEMDEV*>(LocalAlloc(LPTR, sizeof(OEMDEV))) : nullptr;
  if (mine) *mine = *slot;
  const INT_PTR result = MyDialogBox(GetDialogResourceModule(), dialog, 2178, AuthServerDlgProc, param);
  if (mine) {
    *slot = *mine;
    // The copy includes the password areas, so it is wiped before the memory is given back.
    SecureZeroMemory(mine, sizeof(OEMDEV));
    LocalFree(mine);
  }
  if (result == IDOK && AuthSheet(param))
    SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  UpdateAuthControls(dialog, param);
}

void OnHelp(HWND dialog, LPARAM param) {
  // A mode other than 0 turns the Help button into a test run that passes the listed controls to
  // ClipTestControlText one by one; help opens only with mode 0.
  const DWORD mode = IsClipTestEnabled(0, AuthPrinter(param));
  if (!mode) {
    ShowDriverHelp(dialog, HELP_CONTEXT, kHelpTopic);
    return;
  }
  const WCHAR* name = WSTR("User Authentication/Account Track Dialog");
  LogClipTestBanner(name, TRUE);
  const struct {
    int id, kind;
  } items[] = {{kUserGroup, kClipGroupBox},   {kPublicUser, kClipRadioButton}, {kRecordUser, kClipRadioButton},
               {kUserNameLabel, kClipStatic}, {kUserPassLabel, kClipStatic},   {kServerButton, kClipPushButton},
               {kDeptGroup, kClipGroupBox},   {kDeptNameLabel, kClipStatic},   {kDeptPassLabel, kClipStatic},
               {kVerify, kClipPushButton},    {IDOK, kClipPushButton},         {IDCANCEL, kClipPushButton},
               {kHelp, kClipPushButton}};
  for (const auto& i : items) ClipTestControlText(dialog, i.id, i.kind, 0, mode);
  LogClipTestBanner(name, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  const LPARAM param = ParamOf(dialog);
  if (!AuthOemdev(param)) {
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    return 0;
  }
  // The whole wParam is compared, so the notification code in its high word must match as well.
  // EN_UPDATE is 0x0400, which makes the user name case 0x04000752. IDOK and IDCANCEL can stand
  // bare because BN_CLICKED is 0.
  switch (wParam) {
    case MAKEWPARAM(kPublicUser, BN_CLICKED):
    case MAKEWPARAM(kRecordUser, BN_CLICKED):
      OnUserType(dialog, param, LOWORD(wParam));
      return 1;
    case IDOK:
      OnOk(dialog, param);
      return 1;
    case IDCANCEL:
      CancelWithOEMDEVCopy(dialog, param);
      return 1;
    case MAKEWPARAM(kVerify, BN_CLICKED):
      OnVerify(dialog, param);
      return 1;
    case MAKEWPARAM(kServerButton, BN_CLICKED):
      OnServerSetting(dialog, param);
      return 1;
    case MAKEWPARAM(kHelp, BN_CLICKED):
      OnHelp(dialog, param);
      return 1;
    // EN_UPDATE arrives before the edit field redraws, so the text is filtered before the user
    // sees it. The limits are those FieldsValid applies later, and the two must stay equal.
    case MAKEWPARAM(kUserName, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kUserName, 0, 0, 0, kUserNameChars);
      return 1;
    case MAKEWPARAM(kUserPass, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kUserPass, 0, 0, 0, kUserPassChars);
      return 1;
    case MAKEWPARAM(kDeptName, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kDeptName, 0, 0, 0, kDeptNameChars);
      return 1;
    case MAKEWPARAM(kDeptPass, EN_UPDATE):
      FilterEditFieldText(dialog, 0, kDeptPass, 0, 0, 0, kDeptPassChars);
      return 1;
    default:
      return 0;
  }
}

// Code page 1252 and UTF-16 both ways, into bounded buffers.
int To1252(const WCHAR* text, char* out, size_t size) {
  std::memset(out, 0, size);
  if (!text[0]) return 0;
  const int n = WideCharToMultiByte(1252, 0, text, -1, out, static_cast<int>(size), nullptr, nullptr);
  // The API counts the terminator, so "abc" yields 4 there and 3 here. A failed conversion gives
  // -1, which keeps it apart from an empty text's 0.
  return n > 0 ? n - 1 : -1;
}

}  // namespace

// ---- Pop-up state ----

SheetUiState* AllocPopupState(const AuthPopupArgs* args) {
  // LPTR zeroes the whole state, so without arguments every pointer in the block stays null.
  auto* popup = static_cast<PopupSheetState*>(LocalAlloc(LPTR, sizeof(PopupSheetState)));
  if (!popup) return nullptr;
  SheetUiState* state = &popup->ui;
  // The block lies inside the pop-up state it points back to, so a single free releases both, and
  // the block must not be used after that.
  PopupParamBlock* block = PopupBlockOf(state);
  block->tag = kPopupParamTag;
  block->version = 1;
  block->hasState = 1;
  block->pState = popup;
  // Tells the accessors how many of the block's pointers are present: AuthPrinter needs at least
  // 3, AuthNVXCom at least 4, and AuthDevOption refuses a count of 1.
  block->count = 4;
  if (args) {
    block->pOemdev = args->pOemdev;
    block->pDevOption = args->pDevOption;
    block->pPrinter = args->pPrinter;
    block->pNVXCom = args->pNVXCom;
    state->pNVXCom = args->pNVXCom;
  }
  return state;
}

// The state block is the pop-up state's first member.
void FreePopupState(SheetUiState* state) {
  if (!state) return;
  auto* popup = reinterpret_cast<PopupSheetState*>(state);
  // The size is that of the whole pop-up state, so the parameter block is wiped along with the
  // sheet part.
  SecureZeroMemory(popup, sizeof(PopupSheetState));
  LocalFree(popup);
}

PopupParamBlock* PopupBlockOf(SheetUiState* state) {
  // The block is laid over the raw bytes of ParamArea. If it grows beyond them, the build stops
  // here instead of the block overwriting its neighbours.
  static_assert(sizeof(PopupParamBlock) <= sizeof(PopupSheetState::ParamArea));
  return state ? reinterpret_cast<PopupParamBlock*>(reinterpret_cast<PopupSheetState*>(state)->ParamArea) : nullptr;
}

// ---- Accessors ----

PopupParamBlock* AuthPopupBlock(LPARAM param) {
  return static_cast<PopupParamBlock*>(GetPpopBlock(reinterpret_cast<void*>(param)));
}

OEMDEV* AuthOemdev(LPARAM param) {
  if (PopupParamBlock* b = AuthPopupBlock(param)) return b->pOemdev;
  return GetSheetOEMDEV(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
}

DevOption* AuthDevOption(LPARAM param) {
  if (PopupParamBlock* b = AuthPopupBlock(param)) return b->count != 1 ? b->pDevOption : nullptr;
  return GetSheetDevOption(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
}

HANDLE AuthPrinter(LPARAM param) {
  // A prompt holds a pointer to the handle, not the handle itself, so that pointer is tested
  // before it is followed.
  if (PopupParamBlock* b = AuthPopupBlock(param)) return b->count >= 3 && b->pPrinter ? *b->pPrinter : nullptr;
  HANDLE printer = GetSheetPrinterHandle(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
  // A sheet's invalid handle of -1 is turned into null, so callers have a single value for "no
  // printer".
  return printer == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)) ? nullptr : printer;
}

NVXCom* AuthNVXCom(LPARAM param) {
  if (PopupParamBlock* b = AuthPopupBlock(param)) return b->count >= 4 ? b->pNVXCom : nullptr;
  SheetUiState* state = GetSheetUiState(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
  return state ? state->pNVXCom : nullptr;
}

SheetUiState* AuthState(LPARAM param) {
  if (PopupParamBlock* b = AuthPopupBlock(param))
    return b->hasState ? &static_cast<PopupSheetState*>(b->pState)->ui : nullptr;
  return GetSheetUiState(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
}

LPCPROPSHEETPAGEW AuthSheet(LPARAM param) {
  // Null for a prompt is how the handlers learn that they must skip constraints and page messages.
  if (!param || AuthPopupBlock(param)) return nullptr;
  return reinterpret_cast<LPCPROPSHEETPAGEW>(param);
}

int GetUserAuthKind(const DevOption* devOption) {
  if (!devOption) return 0;
  const DeviceOptionItem* list = DeviceOptionList();
  // The first option found set decides. The third counts only when the description has
  // InterimAuthenticSetting; otherwise the result is 0, the same as no authentication.
  if (IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_Engin")) return 1;
  if (IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_GeneralSV")) return 2;
  if (IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_InterSV"))
    return Desc() && Desc()->InterimAuthenticSetting ? 3 : 0;
  return 0;
}

bool IsAuthAccountTrackOn(const DevOption* devOption) {
  // Any state other than DevAccountTrack_Dis counts as on, while a missing DevOption counts as
  // off.
  return devOption && !IsDeviceOptionSet(devOption, DeviceOptionList(), "DevAccountTrack", "DevAccountTrack_Dis");
}

bool HasCachedDeviceAnswers(const NVXCom* com) { return com && com->configCached && com->capabilityCached; }

// Works from its arguments alone and touches no window. With kind 2, account track on and user
// type 0, the radio buttons are on but the user and department fields are off; type 1 turns both
// groups on. With kind 0 and account track on, the department fields are on for every user type.
// Verify can be shown yet greyed, as it also needs cached answers and one of the two login
// methods.
AuthControlStates ComputeAuthControlStates(int kind, bool accountTrack, uint8_t userType, bool serverSwitch,
                                           bool verifySwitch, bool cachedAnswers) {
  const bool authOn = kind != 0;
  AuthControlStates s{};
  s.radios = authOn;
  s.user = authOn && userType == 1;
  s.serverShown = (kind == 2 || kind == 3) && serverSwitch;
  s.department = accountTrack && (!authOn || userType == 1);
  s.verifyShown = verifySwitch;
  s.verify = verifySwitch && cachedAnswers && (authOn || accountTrack);
  return s;
}

// The result is on a different scale from the kind: kind 0 becomes 1 and kind 3 becomes 0, so the
// two numbers must not be interchanged.
uint8_t AuthTypeOfKind(int kind) {
  switch (kind) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 0;
    default:
      return 1;
  }
}

void CancelWithOEMDEVCopy(HWND dialog, LPARAM param) {
  OEMDEV* dev = AuthOemdev(param);
  // This also undoes what Verify or the server button stored while the dialog was open. With no
  // backup or no OEMDEV the dialog simply closes.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(reinterpret_cast<LPCPROPSHEETPAGEW>(param)); backup && dev) *dev = *backup;
  EndDialog(dialog, IDCANCEL);
}

// ---- Password fields ----

bool StorePasswordFromControl(HWND dialog, int controlId, HANDLE printer, char* area, size_t areaSize,
                              int16_t* storedLen, size_t maxBytes) {
  WCHAR wide[261] = {};
  GetDlgItemTextW(dialog, controlId, wide, 261);
  char clear[520] = {};
  int n = To1252(wide, clear, sizeof(clear));
  SecureZeroMemory(wide, sizeof(wide));
  if (n < 0) n = 0;
  // Zeroing everything from maxBytes on both cuts and terminates the text: with a limit of 80,
  // bytes 0 to 79 stay and byte 80 becomes the end.
  if (static_cast<size_t>(n) > maxBytes) std::memset(clear + maxBytes, 0, sizeof(clear) - maxBytes);
  bool ok = true;
  // An empty field is not encrypted; it clears the area and sets the length to 0, which erases a
  // password stored earlier.
  if (!clear[0]) {
    std::memset(area, 0, areaSize);
    *storedLen = 0;
  } else if (!EncryptPasswordToArea(printer, clear, area, areaSize, storedLen)) {
    WCHAR text[320] = {}, caption[320] = {};
    // The last error is read before any other call gets the chance to replace it.
    FormatPasswordRefusal(text, 320, GetLastError(), areaSize);
    GetMessageText(1, caption, 320);
    MessageBoxW(dialog, text, caption, MB_OK | MB_ICONWARNING);
    if (HWND c = GetDlgItem(dialog, controlId)) SetFocus(c);
    ok = false;
  }
  // Both outcomes pass through here, so the clear text is wiped after a refusal too.
  SecureZeroMemory(clear, sizeof(clear));
  return ok;
}

void ShowStoredPassword(HWND dialog, int controlId, HANDLE printer, const char* area, size_t areaSize,
                        int16_t storedLen) {
  char clear[128] = {};
  WCHAR wide[128] = {};
  // If nothing can be decrypted, the wide buffer stays empty and the field is shown blank.
  if (DecryptPasswordFromArea(printer, area, areaSize, storedLen, clear, sizeof(clear)) > 0)
    MultiByteToWideChar(1252, 0, clear, -1, wide, 128);
  wide[127] = 0;
  SetDlgItemTextW(dialog, controlId, wide);
  SecureZeroMemory(clear, sizeof(clear));
  SecureZeroMemory(wide, sizeof(wide));
}

void StoreTextFromControl(HWND dialog, int controlId, WCHAR* field, size_t fieldUnits) {
  // Clearing the whole field first leaves no tail of a longer earlier name behind the new
  // terminator.
  std::memset(field, 0, fieldUnits * sizeof(WCHAR));
  GetDlgItemTextW(dialog, controlId, field, static_cast<int>(fieldUnits));
  field[fieldUnits - 1] = 0;
}

// ---- The dialog ----

INT_PTR CALLBACK AuthenticationDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook sees every message first, WM_INITDIALOG included. When it takes one, its result is
  // returned and none of the handling below runs.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kTemplate, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return InitAuthDialog(dialog, lParam);
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kStopIcon) return 0;
      DrawMessageAreaStopIcon(item);
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return 0;
    case WM_DESTROY:
      // The next dialog creates its own tooltip window, so the old handle must not outlive this
      // one.
      g_tooltip = nullptr;
      return 0;
    default:
      return 0;
  }
}

DRIVER_EXPORT int WINAPI Popup_UserAuthenticDlg(const AuthPopupArgs* args) {
  // The result is 1 for OK and 5 when the state cannot be allocated; missing arguments and every
  // other way the dialog ends give 2.
  if (!args || !args->pOemdev) return 2;
  SheetUiState* state = AllocPopupState(args);
  if (!state) return 5;
  // The dialog receives the parameter block, not the state, because its accessors look for a
  // tagged block.
  const INT_PTR result = MyDialogBox(GetDialogResourceModule(), GetActiveWindow(), kTemplate, AuthenticationDlgProc,
                                     reinterpret_cast<LPARAM>(PopupBlockOf(state)));
  // Only the state is freed; the OEMDEV that received the fields belongs to the caller and keeps
  // them.
  FreePopupState(state);
  return result == IDOK ? 1 : 2;
}
