// The Authentication Server Setting dialog and the server rows.
#include "auth_server_dialog.h"

#include <algorithm>
#include <cstring>

#include "auth_dialog.h"
#include "clip_test.h"
#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_conversation.h"
#include "device_description.h"
#include "edit_fields.h"
#include "help.h"
#include "message_area.h"
#include "middle_server_dialog.h"
#include "nvx_client.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "ui_dialog_tables.h"

namespace {

// The labels and fields run from 2179 to 2186, and kReadOnly lists the same eight so a read-only
// sheet can disable them together. kHelp has the value of the standard IDHELP.
enum : int {
  kServerLabel = 2179,
  kServerList = 2180,
  kTreeLabel = 2181,
  kTree = 2182,
  kCodeLabel = 2183,
  kCode = 2184,
  kCodePassLabel = 2185,
  kCodePass = 2186,
  kHelp = 9,
  kTemplate = 2178
};
// Limits in characters. The document fields hold one unit more (81 and 9), which leaves room for
// the terminator when the text is written back.
constexpr int kTreeChars = 80, kCodeChars = 8, kCodePassChars = 8;
constexpr int kItemHeight = 16;
const int kReadOnly[] = {2179, 2180, 2181, 2182, 2183, 2184, 2185, 2186};
// Pairs of control id and help context, closed by 0, 0 as the Windows help call expects. All four
// input controls lead to the same topic.
const DWORD kHelpMap[] = {2180, 13200, 2182, 13200, 2184, 13200, 2186, 13200, 0, 0};

// One dialog at a time: the rows its list shows.
MarkedOptionItem g_rows[kServerRows];
// Set in WM_INITDIALOG and cleared in WM_DESTROY, so no handle of a closed dialog stays behind.
HWND g_tooltip = nullptr;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
LPARAM ParamOf(HWND dialog) { return GetWindowLongPtrW(dialog, DWLP_USER); }

bool MiddleServerInUse(const DevOption* devOption) { return IsInterimServerAuth(devOption) != 0; }

// A label and its edit field, kept as a pair so both are enabled or hidden together; on tells
// whether the description offers them.
struct Switch {
  int label, edit;
  bool on;
};
// Built anew from the description at each call. Without a description all three switches are off,
// so InitServerDialog hides those fields.
std::vector<Switch> Switches() {
  const DeviceDescription* d = Desc();
  return {{kTreeLabel, kTree, d && d->TreeDomainName},
          {kCodeLabel, kCode, d && d->ExpenseCode},
          {kCodePassLabel, kCodePass, d && d->ExpenseCodePassword}};
}

// Each item carries a pointer into g_rows, so the rows must not be rebuilt while the list lives.
// The rows are numbered 1 to 20: a chosen value of 0, or one whose row is not offered, matches
// none, select stays -1 and the box shows no selection.
void FillServerList(HWND dialog, int16_t chosen) {
  HWND list = GetDlgItem(dialog, kServerList);
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int select = -1;
  for (MarkedOptionItem& row : g_rows) {
    WCHAR text[49] = {};
    if (!ServerRowText(row, text)) continue;
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // CB_ERR and CB_ERRSPACE are both negative; such a row is left out rather than given item data
    // at a wrong index.
    if (at < 0) continue;
    SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&row));
    if (row.nValue == chosen) select = static_cast<int>(at);
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

// The parameter is stored first because ParamOf reads it back for the later messages. Rows are
// built before the list is filled, and the OEMDEV is copied before the user can change anything.
BOOL InitServerDialog(HWND dialog, LPARAM param) {
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  const bool popup = AuthPopupBlock(param) != nullptr;
  if (popup) SetWindowLongPtrW(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(kPopupParamTag));
  const NVXCom* com = AuthNVXCom(param);
  // The capability counts only once it has been cached; otherwise the rows keep their description
  // names and none is marked.
  BuildServerRows(com && com->capabilityCached ? com->capability : nullptr, g_rows);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_AuthenticationSVSetting"))
    ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  LPCPROPSHEETPAGEW sheet = AuthSheet(param);
  if (sheet) DoConstraints(0, dialog, g_tooltip, 0, static_cast<UINT>(-1));
  SetEditFieldLimit(dialog, 0, kTree, kTreeChars);
  SetEditFieldLimit(dialog, 0, kCode, kCodeChars);
  SetEditFieldLimit(dialog, 0, kCodePass, kCodePassChars);
  OEMDEV* dev = AuthOemdev(param);
  // Without an OEMDEV there is nothing to show or edit. The dialog still opens, and OnCommand then
  // only lets OK and Cancel close it.
  if (!dev) return TRUE;
  // This copy is what Cancel restores through CancelWithOEMDEVCopy.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(reinterpret_cast<LPCPROPSHEETPAGEW>(param))) *backup = *dev;
  FillServerList(dialog, dev->nServerSetting);
  // Each buffer is zeroed and one unit longer than what is copied, so a stored text that fills all
  // 80 or 8 units still ends in a null.
  WCHAR tree[81] = {}, code[9] = {};
  std::memcpy(tree, dev->szTreeDomainName, 80 * sizeof(WCHAR));
  std::memcpy(code, dev->szExpenseCode, 8 * sizeof(WCHAR));
  SetDlgItemTextW(dialog, kTree, tree);
  SetDlgItemTextW(dialog, kCode, code);
  ShowStoredPassword(dialog, kCodePass, AuthPrinter(param), dev->szExpenseCodePass, sizeof(dev->szExpenseCodePass),
                     dev->nExpenseCodePassLen);
  // Tree name, expense code and its password belong to the middle server, so they accept input
  // only when that server is in use. This must come before the read-only pass below, or it would
  // enable fields again that the pass had disabled.
  const bool middle = MiddleServerInUse(AuthDevOption(param));
  for (const Switch& s : Switches()) {
    if (!s.on) continue;
    for (int id : {s.label, s.edit})
      if (HWND c = GetDlgItem(dialog, id)) EnableIfVisible(c, middle ? TRUE : FALSE);
  }
  if (sheet && !CanChangeDocumentSettings(sheet))
    for (int id : kReadOnly)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  // Fields the description does not offer are hidden, label included, whichever server is in use.
  for (const Switch& s : Switches()) {
    if (s.on) continue;
    for (int id : {s.label, s.edit})
      if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
  }
  SheetUiState* state = AuthState(param);
  // The list control is subclassed only when the list of subclasses could be set up; WM_DESTROY
  // undoes it.
  if (popup ? InitTooltipSubclassListOf(state, dialog) : InitTooltipSubclassList(sheet, dialog))
    SubclassTooltipControl(state, dialog, kServerList, 0);
  return TRUE;
}

// Nothing is written until the three fields pass validation. The password comes next because it is
// the one store that can be refused: the dialog then stays open with the OEMDEV unchanged.
// OnCommand has already made sure that an OEMDEV exists.
void OnOk(HWND dialog, LPARAM param) {
  if (!ValidateEditField(dialog, 0, kTree, 0, 0, 0, kTreeChars) ||
      !ValidateEditField(dialog, 0, kCode, 0, 0, 0, kCodeChars) ||
      !ValidateEditField(dialog, 0, kCodePass, 0, 0, 0, kCodePassChars))
    return;
  OEMDEV* dev = AuthOemdev(param);
  if (!StorePasswordFromControl(dialog, kCodePass, AuthPrinter(param), dev->szExpenseCodePass,
                                sizeof(dev->szExpenseCodePass), &dev->nExpenseCodePassLen, 72))
    return;
  // With no selection the stored server number is kept, not reset to 0.
  const LRESULT sel = SendDlgItemMessageW(dialog, kServerList, CB_GETCURSEL, 0, 0);
  if (sel >= 0) {
    const auto* row = reinterpret_cast<const MarkedOptionItem*>(
        SendDlgItemMessageW(dialog, kServerList, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    // A failed CB_GETITEMDATA returns CB_ERR, which as a pointer is not null and needs its own
    // test.
    if (row && row != reinterpret_cast<const MarkedOptionItem*>(CB_ERR))
      dev->nServerSetting = static_cast<int16_t>(row->nValue);
  }
  StoreTextFromControl(dialog, kTree, dev->szTreeDomainName, 81);
  StoreTextFromControl(dialog, kCode, dev->szExpenseCode, 9);
  EndDialog(dialog, IDOK);
}

// Outside clip test mode this opens the help topic. In that mode it logs the dialog's labels, list
// items and buttons between an opening and a closing banner instead.
void OnHelp(HWND dialog, LPARAM param) {
  const DWORD mode = IsClipTestEnabled(0, AuthPrinter(param));
  if (!mode) {
    ShowDriverHelp(dialog, HELP_CONTEXT, 13200);
    return;
  }
  const WCHAR* name = WSTR("User Authentication Server Settings Dialog");
  LogClipTestBanner(name, TRUE);
  ClipTestControlText(dialog, kServerLabel, kClipStatic, 0, mode);
  ClipTestComboItems(dialog, kServerList, WSTR("ServerSetting Combo"), 0, mode);
  for (int id : {kTreeLabel, kCodeLabel, kCodePassLabel}) ClipTestControlText(dialog, id, kClipStatic, 0, mode);
  const int buttons[] = {IDOK, IDCANCEL, kHelp};
  for (int id : buttons) ClipTestControlText(dialog, id, kClipPushButton, 0, mode);
  LogClipTestBanner(name, FALSE);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  const LPARAM param = ParamOf(dialog);
  if (!AuthOemdev(param)) {
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    return 0;
  }
  // The whole wParam is compared, so the notification code counts too. BN_CLICKED is 0, which is
  // why the plain IDOK and IDCANCEL cases match a click.
  switch (wParam) {
    case IDOK:
      OnOk(dialog, param);
      return 1;
    case IDCANCEL:
      CancelWithOEMDEVCopy(dialog, param);
      return 1;
    case MAKEWPARAM(kHelp, BN_CLICKED):
      OnHelp(dialog, param);
      return 1;
    case MAKEWPARAM(kServerList, CBN_CLOSEUP):
      if (SheetUiState* state = AuthState(param); state && state->hSubclassTooltip) {
        // The handle is cleared along with the window, so a second closing of the list does not
        // destroy it again.
        DestroyWindow(state->hSubclassTooltip);
        state->hSubclassTooltip = nullptr;
      }
      return 1;
    default:
      return 0;
  }
}

// The rows the loader names in every attach.
MarkedOptionItem g_serverSettingRows[kServerRows + 2];

}  // namespace

// Filled on the first call, with nSize of row 0 as the mark that this is done; later calls leave
// names set by the loader alone. Of the 22 rows, 0 is "ServerNone", 1 to 20 are the servers and 21
// stays zero as the end row.
MarkedOptionItem* ServerSettingTable() {
  MarkedOptionItem* const table = g_serverSettingRows;
  if (!table[0].nSize) {
    const auto row = [](MarkedOptionItem& r, const char* keyword, int32_t value) {
      r.nSize = sizeof(MarkedOptionItem);
      // No terminator is copied; the static table starts zeroed, which supplies it.
      std::memcpy(r.szKeyword, keyword, std::strlen(keyword));
      r.nValue = value;
      r.nIconId = kOptionIconId;
    };
    row(table[0], "ServerNone", 0);
    // "Server01", "Server02", ...: two digits, as %02d writes them for the row numbers up to 99.
    static_assert(kServerRows <= 99);
    for (int i = 1; i <= kServerRows; ++i) {
      char keyword[16] = "Server";
      // Row 7 gives '0' and '7', hence "Server07"; row 20 gives "Server20".
      keyword[6] = static_cast<char>('0' + i / 10);
      keyword[7] = static_cast<char>('0' + i % 10);
      row(table[i], keyword, i);
    }
  }
  return table;
}

void* FindAuthOptionList(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "ServerSetting") == 0) return ServerSettingTable();
  if (std::strcmp(name, "InterimSSC") == 0) return InterimSscTable();
  return nullptr;
}

// Works on a copy, so marks and device names never reach the shared table. Rows and device entries
// are walked together: with entries 3 and 7, rows 1 and 2 are passed over, row 3 takes the first
// entry and row 7 the second. An entry without a matching row ahead holds the walk there, which is
// why the ascending order matters.
void BuildServerRows(const NVXAuthCapability* capability, MarkedOptionItem out[kServerRows]) {
  std::memset(out, 0, sizeof(MarkedOptionItem) * kServerRows);
  const MarkedOptionItem* table = ServerSettingTable();
  for (int i = 0; i < kServerRows; ++i) {
    MarkedOptionItem& row = out[i];
    row = table[i + 1];
    row.bRegistered = 0;
  }
  if (!capability) return;
  const int count = std::clamp<int>(capability->serverCount, 0, 20);
  int next = 0;
  for (int i = 0; i < kServerRows && next < count; ++i) {
    const auto& entry = capability->servers[next];
    if (out[i].nValue != entry.number) continue;
    // One byte longer than the longest name read, so a name that fills its field without a
    // terminator still ends in a null.
    char name[35] = {};
    std::memcpy(name, entry.name, strnlen(entry.name, sizeof(entry.name)));
    std::memset(out[i].szDisplayName, 0, sizeof(out[i].szDisplayName));
    // A name that cannot be converted becomes empty, and ServerRowText then keeps the row out of
    // the list.
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, out[i].szDisplayName, 48) <= 0) out[i].szDisplayName[0] = 0;
    out[i].szDisplayName[47] = 0;
    out[i].bRegistered = 1;
    ++next;
  }
}

// The 49 units fit the longest marked text: the asterisk, 47 characters of name and the
// terminator.
bool ServerRowText(const MarkedOptionItem& row, WCHAR text[49]) {
  MarkedComboItemText(&row, text, 49);
  // A registered server the device names nothing is not offered.
  return !(row.bRegistered && (text[0] == 0 || (text[0] == WSTR('*') && text[1] == 0)));
}

// The device hook sees each message first and, if it takes one, its result is returned unchanged.
INT_PTR CALLBACK AuthServerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR hooked = 0; OfferToDeviceHook(kTemplate, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return InitServerDialog(dialog, lParam);
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    // Windows can send this before WM_INITDIALOG for an owner-drawn box, so the answer must not
    // depend on the stored parameter.
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kServerList) return 0;
      item->itemHeight = kItemHeight;
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kServerList) return 0;
      DrawMarkedComboItem(dialog, item);
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return 0;
    case WM_DESTROY:
      // WM_DESTROY reaches the dialog while its child controls still exist, so their window
      // procedures can still be put back.
      RestoreTooltipSubclasses(AuthState(ParamOf(dialog)), dialog);
      g_tooltip = nullptr;
      return 0;
    default:
      return 0;
  }
}
