// The middle-server login dialog.
#include "middle_server_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "auth_dialog.h"
#include "control_utils.h"
#include "device_conversation.h"
#include "device_description.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "middle_server_cache.h"
#include "nvx_client.h"
#include "shared_utils.h"
#include "ui_dialog_tables.h"
#include "ui_exports.h"
#include "user_auth_store.h"

namespace {

// Runs the login dialog for the middle server's questions and turns the user's input into
// encrypted answers. RunMiddleServerAuthDialog loads the cached setting, ShowDialog prepares the
// item list, the backups and the template, and MiddleServerDlgProc fills the controls and passes
// commands on to OnOk, OnCancel and OnVerify. They share one InterimDialogContext that lives on
// the stack of RunMiddleServerAuthDialog and is reached through the window's user data, so it is
// valid just while the modal dialog runs. CollectInterimAnswers works in two modes: with store
// false it checks the input, with store true it overwrites the answers without checking, so the
// checks have to come first.
constexpr int kTextChars = 64, kNumberChars = 11;
constexpr int kUtf8Work = 780;  // a dialog text in UTF-8 on its way into the record

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
// Gives null until WM_INITDIALOG has set the user data, which is why OnCommand tests the result.
InterimDialogContext* ContextOf(HWND dialog) {
  return reinterpret_cast<InterimDialogContext*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  // The function's own address finds the module that contains this code, which in a driver library
  // is not the host program. The unchanged reference count means that nothing has to be released.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

// ---- Texts between the record (UTF-8) and the controls (UTF-16) ----

WString Utf8ToWide(const char* text, size_t max) {
  char bytes[kUtf8Work + 1] = {};
  std::memcpy(bytes, text, strnlen(text, std::min<size_t>(max, kUtf8Work)));
  WCHAR wide[261] = {};
  // A text that needs more than 260 UTF-16 units fails as a whole and becomes empty; it is not
  // cut.
  if (MultiByteToWideChar(CP_UTF8, 0, bytes, -1, wide, 261) <= 0) wide[0] = 0;
  wide[260] = 0;
  SecureZeroMemory(bytes, sizeof(bytes));
  WString out = reinterpret_cast<const WCHAR*>(wide);
  SecureZeroMemory(wide, sizeof(wide));
  return out;
}

// The control's text into a field of fieldSize bytes as UTF-8 (through the 780-byte work buffer, of which the
// field's size is kept, terminated).
void ControlTextToField(HWND dialog, int id, char* field, size_t fieldSize) {
  WCHAR wide[261] = {};
  GetDlgItemTextW(dialog, id, wide, 261);
  char work[kUtf8Work] = {};
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, work, kUtf8Work, nullptr, nullptr) <= 0) work[0] = 0;
  // The rest of the field must be zero, because EncryptInterimField expects a zero-filled area and
  // takes a zero first byte as empty.
  std::memset(field, 0, fieldSize);
  std::memcpy(field, work, std::min(fieldSize - 1, strnlen(work, kUtf8Work)));
  SecureZeroMemory(work, sizeof(work));
  SecureZeroMemory(wide, sizeof(wide));
}

WString ControlText(HWND dialog, int id) {
  WCHAR text[261] = {};
  GetDlgItemTextW(dialog, id, text, 261);
  WString out = reinterpret_cast<const WCHAR*>(text);
  SecureZeroMemory(text, sizeof(text));
  return out;
}

// A stored field shown in a control; the clear copy is wiped.
void ShowField(HWND dialog, int id, HANDLE printer, const InterimAnswer* answer, size_t offset, uint32_t area,
               size_t lengthAt) {
  char clear[512] = {};
  // Without an answer clear stays empty, and the control is emptied rather than left as it was.
  if (answer) DecryptInterimField(printer, answer->value, offset, area, lengthAt, clear, sizeof(clear));
  WString wide = Utf8ToWide(clear, sizeof(clear));
  SetDlgItemTextW(dialog, id, reinterpret_cast<LPCWSTR>(wide.c_str()));
  SecureZeroMemory(clear, sizeof(clear));
  SecureZeroMemory(wide.data(), wide.size() * sizeof(WCHAR));
}

std::string StoredText(HANDLE printer, const InterimAnswer* answer, size_t offset, uint32_t area, size_t lengthAt) {
  // Holds 63 characters, which is enough for its uses here: yes/no and zone texts from 17-byte
  // areas and choice names from 33-byte areas.
  char clear[64] = {};
  if (answer) DecryptInterimField(printer, answer->value, offset, area, lengthAt, clear, sizeof(clear));
  std::string out = clear;
  SecureZeroMemory(clear, sizeof(clear));
  return out;
}

const DlgDispStringRow* RowOf(const char* table, const char* key) {
  const DialogTextTable* t = FindDialogTextTable(table);
  if (!t) return nullptr;
  // Stops at the row count or at a row with neither a control id nor a keyword, whichever comes
  // first.
  for (size_t i = 0; i < t->count && (t->rows[i].nCtrlId[0] != 0 || t->rows[i].szKeyword[0]); ++i)
    if (std::strcmp(t->rows[i].szKeyword, key) == 0) return &t->rows[i];
  return nullptr;
}

// The blank entry's text of a list question (empty when the description names none).
WString BlankChoiceText() {
  const OptionItem* row = InterimSscTable();
  WCHAR text[48] = {};
  std::memcpy(text, row->szDisplayName, sizeof(row->szDisplayName));
  text[47] = 0;
  return reinterpret_cast<const WCHAR*>(text);
}

// ---- Filling ----

void FillList(HWND dialog, const InterimItemNode* node, const InterimAnswer* answer, HANDLE printer) {
  HWND list = GetDlgItem(dialog, node->inputId);
  if (!list) return;
  const MiddleServerItem* item = node->item;
  uint32_t defaultFlag = 0;
  if (answer) std::memcpy(&defaultFlag, answer->value + 36, 4);
  // The blank entry is left out once the flag says that the server's default is one of the
  // choices, so the user then cannot go back to no answer.
  const bool blank = !answer || defaultFlag == 0;
  int entries = 0;
  if (blank) {
    const WString none = BlankChoiceText();
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
    // Item data 0 marks the blank entry. SelectionCheck recognises it by that, and
    // CollectInterimAnswers gets a null choice from it.
    SendMessageW(list, CB_SETITEMDATA, at, 0);
    ++entries;
  }
  const std::string stored = StoredText(printer, answer, 0, 33, 34);
  const WString storedWide = Utf8ToWide(stored.c_str(), 33);
  int select = -1;
  const int count = std::min<int>(item->listChoices.count, 20);
  for (int i = 0; i < count; ++i) {
    const MiddleServerChoice& c = item->listChoices.entries[i];
    const WString text = Utf8ToWide(c.text, sizeof(c.text));
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The entry points into the setting, so the setting must stay allocated until the dialog has
    // closed.
    SendMessageW(list, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(&c));
    ++entries;
    const WString name = Utf8ToWide(c.name, sizeof(c.name));
    if (select < 0 && !storedWide.empty() &&
        lstrcmpiW(reinterpret_cast<LPCWSTR>(name.c_str()), reinterpret_cast<LPCWSTR>(storedWide.c_str())) == 0)
      select = static_cast<int>(at);
  }
  // Without a match the blank entry is chosen if there is one; otherwise nothing is selected and
  // SelectionCheck treats a required question as unanswered.
  if (select < 0 && blank) select = 0;
  if (select >= 0) SendMessageW(list, CB_SETCURSEL, select, 0);
  RECT r{};
  GetWindowRect(list, &r);
  // For a combo box this height includes the opened list. It grows with the entries up to five, so
  // 3 entries give 300 and 8 give 500; the width is kept.
  SetWindowPos(list, nullptr, 0, 0, r.right - r.left, std::min(entries, 5) * 100, SWP_NOMOVE | SWP_NOZORDER);
}

void FillDate(HWND dialog, const InterimItemNode* node, const InterimAnswer* answer, HANDLE printer) {
  // The controls have consecutive ids: year, month, day, hour and minute at d to d + 4 and the
  // zone list at d + 5. The same order is used by kInterimDateSlots.
  const int d = node->inputId;
  for (int k = 0; k < 5; ++k) {
    SendDlgItemMessageW(dialog, d + k, EM_LIMITTEXT, k == 0 ? 4 : 2, 0);
    if (answer) ShowField(dialog, d + k, printer, answer, kInterimDateSlots[k], 17, kInterimDateLengths[k]);
  }
  HWND zone = GetDlgItem(dialog, d + 5);
  if (!zone) return;
  const ZoneRow* rows = ZoneRows();
  for (int i = 0; i < kZoneRows; ++i) {
    const LRESULT at = SendMessageW(zone, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows[i].text));
    SendMessageW(zone, CB_SETITEMDATA, at, static_cast<LPARAM>(rows[i].packed));
  }
  // Row 0 stands for no zone chosen: the search starts at row 1, and the checks and
  // CollectInterimAnswers treat index 0 as unanswered.
  int select = 0;
  const std::string hours = StoredText(printer, answer, kInterimDateSlots[5], 17, kInterimDateLengths[5]);
  if (answer && !hours.empty()) {
    const std::string minutes = StoredText(printer, answer, kInterimDateSlots[6], 17, kInterimDateLengths[6]);
    // Both texts are packed into the form the zone rows use, so hours and minutes are compared
    // together; a zone that no row offers falls back to row 0.
    const int32_t packed = PackStoredZone(hours.c_str(), minutes.c_str());
    for (int i = 1; i < kZoneRows; ++i)
      if (rows[i].packed == packed) select = i;
  }
  SendMessageW(zone, CB_SETCURSEL, select, 0);
  RECT r{};
  GetWindowRect(zone, &r);
  SetWindowPos(zone, nullptr, 0, 0, r.right - r.left, 240, SWP_NOMOVE | SWP_NOZORDER);
}

void FillControls(HWND dialog, InterimDialogContext* ctx) {
  if (const DialogTextTable* t = FindDialogTextTable("Dlg_InterimAuthenticSetting")) {
    ReplaceDlgDispString(dialog, t->rows);
    if (const DlgDispStringRow* caption = RowOf("Dlg_InterimAuthenticSetting", "Dlg_InterimAuthenticSetting"))
      SetWindowTextW(dialog, caption->szText);
  }
  CheckDlgButton(dialog, kMsPublicUser, ctx->oemdev->nUserType == 0 ? BST_CHECKED : BST_UNCHECKED);
  for (const InterimItemNode* node = ctx->list; node; node = node->next) {
    const MiddleServerItem* item = node->item;
    // Answers are found by kind and key, not by position, so a record made for an earlier order of
    // questions still fills the right controls.
    const InterimAnswer* answer = FindInterimAnswer(item, ctx->answers);
    // Masked fields start empty only when the dialog runs with no state block at all.
    const bool keepEmpty = !ctx->state && (item->visibility == 1 || item->visibility == 3) &&
                           (item->inputState == 1 || item->inputState == 3);
    switch (node->kind) {
      case 1:
      case 9:
      case 10:
      case 2: {
        const bool number = node->kind == 2;
        SendDlgItemMessageW(dialog, node->inputId, EM_LIMITTEXT, number ? kNumberChars : kTextChars, 0);
        // Kind 1 and numbers carry their own input mode. Kinds 9 and 10 count as mode 1 here, so
        // their stored text is shown even when keepEmpty is set.
        const int mode = node->kind == 1 ? item->textFlags[0] : number ? item->numberInputMode : 1;
        if (!(keepEmpty && mode == 2))
          ShowField(dialog, node->inputId, ctx->printer, answer, 0, number ? 17 : 401, number ? 18 : 402);
        break;
      }
      case 3: {
        const std::string v = StoredText(ctx->printer, answer, 0, 17, 18);
        // No answer selects the first button. A stored "0" or an empty text converts to 0 and
        // selects the second.
        const bool first = !answer || std::atoi(v.c_str()) != 0;
        CheckDlgButton(dialog, node->inputId, first ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, node->inputId + 1, first ? BST_UNCHECKED : BST_CHECKED);
        break;
      }
      case 4:
        FillDate(dialog, node, answer, ctx->printer);
        break;
      case 5:
        ShowField(dialog, node->inputId, ctx->printer, answer, 0, 401, 402);
        break;
      case 6:
        FillList(dialog, node, answer, ctx->printer);
        break;
      default:
        break;
    }
  }
  // Comes after the filling, so that hidden and disabled controls already hold the values
  // CollectInterimAnswers will read.
  ApplyInterimItemStates(dialog, ctx, ctx->oemdev->nUserType == 0);
}

// ---- Controls of a question ----

std::vector<int> ControlsOf(const InterimItemNode* node) {
  switch (node->kind) {
    case 1:
    case 2:
    case 6:
    case 9:
    case 10:
      return {node->inputId, node->captionId};
    case 5:
      return {node->inputId};
    case 3:
      // The two buttons have neighbouring ids, which OnCommand relies on when it switches between
      // them.
      return {node->inputId, node->inputId + 1, node->groupId};
    case 4: {
      const DateParts parts = DatePartsOfFormat(node->item->dateFormat);
      const int c = node->captionId, d = node->inputId;
      std::vector<int> ids;
      // The caption ids do not run in the order of the parts: the date uses c to c + 2, c + 6 and
      // c + 7, the time c + 3, c + 4 and c + 8, the zone c + 5. Just the parts in the question's
      // format are listed.
      if (parts.date) ids.insert(ids.end(), {d, d + 1, d + 2, c, c + 1, c + 2, c + 6, c + 7});
      if (parts.time) ids.insert(ids.end(), {d + 3, d + 4, c + 3, c + 4, c + 8});
      if (parts.zone) ids.insert(ids.end(), {d + 5, c + 5});
      ids.push_back(node->groupId);
      return ids;
    }
    default:
      return {};
  }
}

// Visibility 2 overrides the input state and hides the question. Otherwise the input state counts,
// where 4 means shown but disabled.
int StateOf(const MiddleServerItem* item) { return item->visibility == 2 ? 2 : item->inputState; }
bool Skipped(const MiddleServerItem* item) {
  const int s = StateOf(item);
  return s == 2 || s == 4;
}

WString QuestionCaption(const InterimItemNode* node) { return Utf8ToWide(node->caption, 64); }

void Fail(HWND dialog, const InterimItemNode* node, int controlId) {
  // The focus is set before the warning, because the message box does not return until the user
  // has closed it.
  if (HWND c = GetDlgItem(dialog, controlId)) SetFocus(c);
  const WString caption = node ? QuestionCaption(node) : WSTR("");
  ShowInterimInputWarning(dialog, node ? reinterpret_cast<LPCWSTR>(caption.c_str()) : nullptr);
}

// ---- Checks ----

bool TextCheck(HWND dialog, const InterimDialogContext* ctx) {
  for (const InterimItemNode* node = ctx->list; node; node = node->next) {
    const MiddleServerItem* item = node->item;
    if (Skipped(item)) continue;
    switch (node->kind) {
      case 1:
      case 2:
      case 9:
      case 10: {
        const WString text = ControlText(dialog, node->inputId);
        if (!CheckInterimField(item, node->inputId, reinterpret_cast<LPCWSTR>(text.c_str()))) {
          Fail(dialog, node, node->inputId);
          return false;
        }
        break;
      }
      case 4: {
        const DateParts parts = DatePartsOfFormat(item->dateFormat);
        std::vector<int> shown;
        if (parts.date) shown.insert(shown.end(), {0, 1, 2});
        if (parts.time) shown.insert(shown.end(), {3, 4});
        int empty = -1;
        for (int k : shown)
          if (empty < 0 && ControlText(dialog, node->inputId + k).empty()) empty = k;
        if (empty >= 0) {
          // An incomplete date fails just for input state 3. For other states it passes here with
          // its filled parts unchecked; for state 1 CollectInterimAnswers then checks their
          // digits.
          if (item->inputState == 3) {
            Fail(dialog, node, node->inputId + empty);
            return false;
          }
          break;
        }
        for (int k : shown) {
          const WString text = ControlText(dialog, node->inputId + k);
          if (!CheckInterimField(item, node->inputId + k, reinterpret_cast<LPCWSTR>(text.c_str()))) {
            Fail(dialog, node, node->inputId + k);
            return false;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

bool SelectionCheck(HWND dialog, const InterimDialogContext* ctx) {
  for (const InterimItemNode* node = ctx->list; node; node = node->next) {
    const MiddleServerItem* item = node->item;
    if (Skipped(item) || item->inputState != 3) continue;
    if (node->kind == 4 && DatePartsOfFormat(item->dateFormat).zone) {
      const LRESULT sel = SendDlgItemMessageW(dialog, node->inputId + 5, CB_GETCURSEL, 0, 0);
      // Covers both no selection (-1) and row 0, the entry for no zone.
      if (sel <= 0) {
        Fail(dialog, node, node->inputId + 5);
        return false;
      }
    } else if (node->kind == 6) {
      const LRESULT sel = SendDlgItemMessageW(dialog, node->inputId, CB_GETCURSEL, 0, 0);
      const bool blankSelected = sel >= 0 && SendDlgItemMessageW(dialog, node->inputId, CB_GETITEMDATA, sel, 0) == 0;
      if (sel < 0 || blankSelected) {
        Fail(dialog, node, node->inputId);
        return false;
      }
    }
  }
  return true;
}

bool AllChecks(HWND dialog, InterimDialogContext* ctx) {
  // The order matters through the short circuit: the first failing step shows its warning and the
  // later ones do not run, so the user sees one message at a time.
  return TextCheck(dialog, ctx) && SelectionCheck(dialog, ctx) && CollectInterimAnswers(dialog, ctx, false);
}

// ---- Commands ----

void OnOk(HWND dialog, InterimDialogContext* ctx) {
  // A public user is not asked for answers, so the checks are skipped. The answers are still
  // collected and written below, with nUserType 0.
  if (!Checked(dialog, kMsPublicUser) && !AllChecks(dialog, ctx)) return;
  CollectInterimAnswers(dialog, ctx, true);
  WriteInterimUITmp(ctx->printer, reinterpret_cast<const BYTE*>(ctx->answers));
  EndDialog(dialog, 1);
}

void OnCancel(HWND dialog, InterimDialogContext* ctx) {
  // Needed because a verification may already have changed the login data and the answers by
  // storing the input in them. The backups were taken before the dialog opened.
  std::memcpy(ctx->oemdev, ctx->oemdevBackup, sizeof(OEMDEV));
  if (ctx->state) std::memcpy(ctx->answers, ctx->backup, sizeof(InterimUI));
  EndDialog(dialog, 2);
}

void OnVerify(HWND dialog, InterimDialogContext* ctx) {
  if (!Checked(dialog, kMsPublicUser) && !AllChecks(dialog, ctx)) return;
  auto* spare = static_cast<InterimUI*>(LocalAlloc(LPTR, sizeof(InterimUI)));
  // The check below goes through the same stored value that the next login uses, so its present
  // content is kept aside first.
  const bool hadSpare = spare && ReadInterimUITmp(ctx->printer, reinterpret_cast<BYTE*>(spare));
  // Writes into ctx->answers as well. Only the stored value is put back here; the record in memory
  // keeps the new input until OK accepts it or Cancel restores it.
  CollectInterimAnswers(dialog, ctx, true);
  WriteInterimUITmp(ctx->printer, reinterpret_cast<const BYTE*>(ctx->answers));
  char detail[kVerifyDetailBytes] = {};
  const int result = VerifyDeviceLogin(dialog, ctx->printer, ctx->com, ctx->devOption, ctx->oemdev, detail, 0, 1);
  // The answers of the check go back to what the next login had.
  if (hadSpare) WriteInterimUITmp(ctx->printer, reinterpret_cast<const BYTE*>(spare));
  if (spare) {
    // The spare copy holds another login's answers, so it is wiped before its memory is released.
    SecureZeroMemory(spare, sizeof(InterimUI));
    LocalFree(spare);
  }
  if (const WCHAR* text = GetAuthMessageText(result, detail)) {
    const WCHAR* caption = GetAuthMessageById(8);
    MessageBoxW(dialog, text, caption ? caption : WSTR(""), MB_OK | MB_ICONINFORMATION);
  }
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  InterimDialogContext* ctx = ContextOf(dialog);
  if (!ctx) return 0;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDOK && code == BN_CLICKED) return OnOk(dialog, ctx), 1;
  if (id == IDCANCEL && code == BN_CLICKED) return OnCancel(dialog, ctx), 1;
  if (id == kMsPublicUser && code == BN_CLICKED) {
    ApplyInterimItemStates(dialog, ctx, Checked(dialog, kMsPublicUser));
    UpdateInterimButtons(dialog, ctx);
    return 1;
  }
  if (id == kMsVerify && code == BN_CLICKED) return OnVerify(dialog, ctx), 1;
  if (id >= kMsFirstYesNo && id < kMsFirstDate && code == BN_CLICKED) {
    CheckDlgButton(dialog, id, BST_CHECKED);
    // Flips the lowest bit to reach the partner button, as 1200 and 1201 would do. This needs the
    // first button of each pair to have an even id.
    CheckDlgButton(dialog, id ^ 1, BST_UNCHECKED);
    return 1;
  }
  // Matches on the notification code alone, so every edit field and list that gets this far
  // refreshes the buttons.
  if (code == EN_CHANGE || code == CBN_SELENDOK) {
    UpdateInterimButtons(dialog, ctx);
    return 1;
  }
  return 0;
}

bool UserAuthInUse(const DevOption* devOption) {
  const DeviceOptionItem* list = DeviceOptionList();
  if (IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_Engin") ||
      IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_GeneralSV"))
    return true;
  // This choice counts just when the device description also offers the setting.
  return IsDeviceOptionSet(devOption, list, "DevUserAuthentication", "DevUserAuthentic_InterSV") && Desc() &&
         Desc()->InterimAuthenticSetting;
}

// The dialog's answers record for a run without a sheet: InterimUITmp, or an empty one without questions.
int ShowDialog(HWND parent, InterimDialogContext* ctx, LPCPROPSHEETPAGEW sheet) {
  InterimUI* own = nullptr;
  if (sheet) {
    // With a sheet the dialog edits the sheet's own copy in place, which is why Cancel has to
    // restore it from the backup.
    ctx->answers = reinterpret_cast<InterimUI*>(ctx->state->InterimUICopy);
  } else {
    own = static_cast<InterimUI*>(LocalAlloc(LPTR, sizeof(InterimUI)));
    if (!own) return 2;
    // Without a sheet the stored temporary answers are the starting point; when they cannot be
    // read the dialog does not open and the result is 2.
    if (!ctx->noQuestions && !ReadInterimUITmp(ctx->printer, reinterpret_cast<BYTE*>(own))) {
      LocalFree(own);
      return 2;
    }
    if (ctx->noQuestions) std::memset(own, 0, sizeof(InterimUI));
    ctx->answers = own;
  }
  int result = 2;
  ctx->backup = static_cast<InterimUI*>(LocalAlloc(LPTR, sizeof(InterimUI)));
  ctx->oemdevBackup = static_cast<OEMDEV*>(LocalAlloc(LPTR, sizeof(OEMDEV)));
  bool listed = true;
  // On failure the list may be partly built. The dialog is then skipped, and the nodes are freed
  // below like those of a full list.
  if (!ctx->noQuestions && ctx->setting->count > 0) listed = BuildInterimItemList(ctx->setting, &ctx->list) != 0;
  ctx->questionCount = 0;
  for (InterimItemNode* n = ctx->list; n; n = n->next) ++ctx->questionCount;
  if (ctx->backup && ctx->oemdevBackup && listed) {
    // Copied before the template is shown, since the dialog changes both originals. FillControls
    // and the list flag in CollectInterimAnswers also depend on these records being loaded by now.
    std::memcpy(ctx->backup, ctx->answers, sizeof(InterimUI));
    std::memcpy(ctx->oemdevBackup, ctx->oemdev, sizeof(OEMDEV));
    if (void* block = BuildMiddleServerTemplate(ctx)) {
      const INT_PTR r = DialogBoxIndirectParamW(OwnModule(), static_cast<LPCDLGTEMPLATEW>(block), parent,
                                                MiddleServerDlgProc, reinterpret_cast<LPARAM>(ctx));
      // OK gives 1. Cancel gives 2, and a dialog that could not be created (-1) is treated the
      // same way.
      result = r == 1 ? 1 : 2;
      LocalFree(block);
    }
  }
  FreeInterimItemList(ctx->list);
  ctx->list = nullptr;
  for (void* copy : {static_cast<void*>(ctx->backup), static_cast<void*>(ctx->oemdevBackup)}) {
    if (!copy) continue;
    // The two backups differ in size, so the pointer decides how much is wiped.
    SecureZeroMemory(copy, copy == ctx->backup ? sizeof(InterimUI) : sizeof(OEMDEV));
    LocalFree(copy);
  }
  ctx->backup = nullptr;
  ctx->oemdevBackup = nullptr;
  if (own) {
    SecureZeroMemory(own, sizeof(InterimUI));
    LocalFree(own);
  }
  return result;
}

}  // namespace

OptionItem* InterimSscTable() {
  // The rows are shared and can be changed: a display name set in row 0 is what BlankChoiceText
  // shows from then on.
  static OptionItem rows[2] = {
      {static_cast<int32_t>(sizeof(OptionItem)), "InterimSSCNone", 0, 0, kOptionIconId, {}, {}}, {}};
  return rows;
}

// ---- States and buttons ----

void ApplyInterimItemStates(HWND dialog, const InterimDialogContext* context, bool publicUser) {
  if (!context) return;
  for (const InterimItemNode* node = context->list; node; node = node->next) {
    // One state covers all controls of the question, so the two buttons of a yes/no or the parts
    // of a date change together.
    const int state = StateOf(node->item);
    for (int id : ControlsOf(node)) {
      HWND c = GetDlgItem(dialog, id);
      if (!c) continue;
      if (state == 2) {
        ShowWindow(c, SW_HIDE);
        EnableWindow(c, FALSE);
        continue;
      }
      ShowWindow(c, SW_SHOW);
      // The test reads as (state is 4 or public user): either one disables the control. Clearing
      // the public user box enables the others again, while state 4 stays disabled.
      EnableWindow(c, state == 4 || publicUser ? FALSE : TRUE);
    }
  }
}

void UpdateInterimButtons(HWND dialog, const InterimDialogContext* context) {
  if (!context) return;
  if (context->noQuestions && context->questionCount == 0)
    if (HWND pub = GetDlgItem(dialog, kMsPublicUser)) EnableWindow(pub, FALSE);
  HWND verify = GetDlgItem(dialog, kMsVerify);
  if (verify) {
    if (Desc() && Desc()->AuthenticationVerify) {
      // Verification needs a connection object whose configuration and capability are both cached;
      // without a state block or connection the button stays disabled.
      const NVXCom* com = context->state ? context->state->pNVXCom : nullptr;
      const bool cached = com && com->configCached && com->capabilityCached;
      const bool trackOn =
          !IsDeviceOptionSet(context->devOption, DeviceOptionList(), "DevAccountTrack", "DevAccountTrack_Dis");
      // Besides the cached data, user authentication or account tracking must be switched on,
      // since otherwise there is no login to check.
      EnableIfVisible(verify, cached && (UserAuthInUse(context->devOption) || trackOn) ? TRUE : FALSE);
    } else {
      ShowWindow(verify, SW_HIDE);
    }
  }
  if (HWND ok = GetDlgItem(dialog, IDOK)) EnableIfVisible(ok, TRUE);
}

int CollectInterimAnswers(HWND dialog, InterimDialogContext* ctx, bool store) {
  if (!ctx) return 0;
  InterimUI* answers = ctx->answers;
  if (store) {
    std::memcpy(answers->closingText, ctx->setting->closingText, sizeof(answers->closingText));
    // Stores the revision the questions came from together with the answers.
    answers->renewal = ctx->renewal;
    std::memset(answers->identifier, 0, sizeof(answers->identifier));
    std::memcpy(answers->identifier, ctx->setting->identifier, strnlen(ctx->setting->identifier, 31));
    ctx->oemdev->nUserType = Checked(dialog, kMsPublicUser) ? 0 : 1;
  }
  int i = 0;
  // Node i writes answer i, and nodes beyond the record's capacity are neither checked nor stored.
  for (const InterimItemNode* node = ctx->list; node && i < kInterimAnswers; node = node->next, ++i) {
    const MiddleServerItem* item = node->item;
    InterimAnswer scratch{};
    // The checking mode works on a scratch answer, so a failed check leaves the user's record as
    // it was.
    InterimAnswer* a = store ? &answers->answers[i] : &scratch;
    // Clears the previous encrypted answer. The encryption needs the zeroed fields, and everything
    // read from the old answer after this point has to come from ctx->backup.
    std::memset(a, 0, sizeof(*a));
    if (store) {
      std::memcpy(a->key, item->key, sizeof(a->key));
      a->kind = item->type;
    }
    uint8_t* v = a->value;
    switch (node->kind) {
      case 1:
      case 9:
      case 10:
        if (store) {
          ControlTextToField(dialog, node->inputId, reinterpret_cast<char*>(v), 401);
          EncryptInterimField(ctx->printer, v, 0, 401, 402);
        }
        break;
      case 5:
        if (store) {
          // The message is taken from the question and not from the control, so the stored text is
          // the server's own.
          std::memcpy(v, item->message, strnlen(item->message, sizeof(item->message) - 1));
          EncryptInterimField(ctx->printer, v, 0, 401, 402);
        }
        break;
      case 2: {
        const bool empty = ControlText(dialog, node->inputId).empty();
        // Applied just while checking. In storing mode an empty number is accepted, which a public
        // user needs because the checks were skipped.
        if (!store && empty && item->inputState == 1) {
          Fail(dialog, node, node->inputId);
          return 0;
        }
        if (store) {
          ControlTextToField(dialog, node->inputId, reinterpret_cast<char*>(v), 17);
          EncryptInterimField(ctx->printer, v, 0, 17, 18);
        }
        break;
      }
      case 3:
        if (store) {
          // One digit is enough, since the zeroed bytes behind it end the text. FillControls reads
          // it back with atoi.
          v[0] = Checked(dialog, node->inputId) ? '1' : '0';
          EncryptInterimField(ctx->printer, v, 0, 17, 18);
        }
        break;
      case 4: {
        v[0] = item->dateFormat;
        const DateParts parts = DatePartsOfFormat(item->dateFormat);
        for (int k = 0; k < 5; ++k) {
          // Parts outside the format keep length 0 and read back as empty, so text left in their
          // controls is not stored.
          if ((k < 3 && !parts.date) || (k >= 3 && !parts.time)) continue;
          const WString text = ControlText(dialog, node->inputId + k);
          if (!store && !text.empty() && item->inputState == 1) {
            char ascii[8] = {};
            // The range check takes plain bytes, so digits outside ASCII, such as full-width ones,
            // and texts of 8 or more characters are refused before it is called.
            bool plain = text.size() < sizeof(ascii);
            for (size_t j = 0; plain && j < text.size(); ++j) {
              if (text[j] > 0x7F)
                plain = false;
              else
                ascii[j] = static_cast<char>(text[j]);
            }
            // The limits depend on the part k, in the order year, month, day, hour, minute.
            const DigitLimits l = DatePartLimits(k);
            if (!plain || !IsDigitsInRange(ascii, l.minDigits, l.maxDigits, l.minimum, l.maximum)) {
              Fail(dialog, node, node->inputId + k);
              return 0;
            }
          }
          if (store) {
            ControlTextToField(dialog, node->inputId + k, reinterpret_cast<char*>(v + kInterimDateSlots[k]), 17);
            EncryptInterimField(ctx->printer, v, kInterimDateSlots[k], 17, kInterimDateLengths[k]);
          }
        }
        if (store) {
          const LRESULT sel = SendDlgItemMessageW(dialog, node->inputId + 5, CB_GETCURSEL, 0, 0);
          // Index 0 means no zone, and a format without a zone list also gives 0, because a
          // message to a missing control returns 0. Both texts then stay empty, and FillDate
          // selects row 0 again.
          if (sel > 0) {
            const auto packed =
                static_cast<int32_t>(SendDlgItemMessageW(dialog, node->inputId + 5, CB_GETITEMDATA, sel, 0));
            char hours[17], minutes[17];
            ZoneTextsOfPacked(packed, hours, minutes);
            std::memcpy(v + kInterimDateSlots[5], hours, 17);
            std::memcpy(v + kInterimDateSlots[6], minutes, 17);
            EncryptInterimField(ctx->printer, v, kInterimDateSlots[5], 17, kInterimDateLengths[5]);
            EncryptInterimField(ctx->printer, v, kInterimDateSlots[6], 17, kInterimDateLengths[6]);
          }
        }
        break;
      }
      case 6: {
        if (!store) break;
        const LRESULT sel = SendDlgItemMessageW(dialog, node->inputId, CB_GETCURSEL, 0, 0);
        const auto* choice = sel >= 0 ? reinterpret_cast<const MiddleServerChoice*>(
                                            SendDlgItemMessageW(dialog, node->inputId, CB_GETITEMDATA, sel, 0))
                                      : nullptr;
        uint32_t flag = 0;
        // The flag comes from the backup because the answer itself was zeroed above. Without this
        // the blank entry would come back the next time the dialog is filled.
        if (const InterimAnswer* before = FindInterimAnswer(item, ctx->backup))
          std::memcpy(&flag, before->value + 36, 4);
        std::memcpy(v + 36, &flag, 4);
        // The blank entry and no selection both give a null choice, which leaves the name empty
        // with length 0.
        if (choice) {
          std::memcpy(v, choice->name, sizeof(choice->name));
          // Ends the name within its 33-byte area, so at most 32 bytes of it are kept.
          v[32] = 0;
          EncryptInterimField(ctx->printer, v, 0, 33, 34);
        }
        break;
      }
      default:
        break;
    }
    if (!store) SecureZeroMemory(&scratch, sizeof(scratch));
  }
  // Set last, because i is known to cover the filled answers only after the loop.
  if (store) answers->count = static_cast<int16_t>(i);
  return 1;
}

void ShowInterimInputWarning(HWND dialog, const WCHAR* caption) {
  WCHAR title[320] = {}, text[320 + 140] = {};
  GetMessageText(1, title, 320);
  GetMessageText(432, text, 320);
  if (caption && caption[0]) {
    WCHAR name[128] = {};
    // Cuts a long caption to 127 characters so that it fits the name buffer.
    lstrcpynW(name, caption, 128);
    const int n = lstrlenW(text);
    // The caption goes on its own line after the message, such as [Floor], and the size passed is
    // the room left behind the n characters already there.
    platform::FormatW(text + n, sizeof(text) / sizeof(text[0]) - n, WSTR("\n[%s]"), name);
  }
  MessageBoxW(dialog, text, title, MB_OK | MB_ICONWARNING);
}

INT_PTR CALLBACK MiddleServerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* ctx = reinterpret_cast<InterimDialogContext*>(lParam);
      // Must come before FillControls: setting the text of an edit field sends EN_CHANGE straight
      // back to this procedure, and OnCommand then looks up the context.
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
      LayoutMiddleServerDialog(dialog);
      if (ctx) {
        FillControls(dialog, ctx);
        // Follows the filling, because the state of the public user box and the controls has to be
        // final first.
        UpdateInterimButtons(dialog, ctx);
      }
      ShowWindow(dialog, SW_SHOW);
      EnableWindow(dialog, TRUE);
      return TRUE;
    }
    case WM_ACTIVATE:
      ShowWindow(dialog, SW_SHOW);
      EnableWindow(dialog, TRUE);
      return 0;
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    default:
      return 0;
  }
}

int RunMiddleServerAuthDialog(LPCPROPSHEETPAGEW sheet, HWND parent, OEMDEV* oemdev, DevOption* devOption,
                              HANDLE printer, NVXCom* com, SheetUiState* popupState) {
  if (!oemdev) return 2;
  const uint8_t oldType = oemdev->nUserType;
  // Without a sheet the caller has to supply the state block; with neither the result is 2.
  SheetUiState* state = sheet ? GetSheetUiState(sheet) : popupState;
  if (!state) return 2;
  // UpdateInterimButtons takes the connection from the state block, not from the context.
  state->pNVXCom = com;
  auto* setting = static_cast<MiddleServerSetting*>(LocalAlloc(LPTR, sizeof(MiddleServerSetting)));
  if (!setting) return 2;
  InterimDialogContext ctx{};
  ctx.printer = printer;
  ctx.oemdev = oemdev;
  ctx.setting = setting;
  ctx.devOption = devOption;
  ctx.state = state;
  ctx.com = com;
  int32_t renewal = 0;
  // The questions and their revision are needed together. If either is missing, the dialog runs
  // without questions.
  if (ReadControlInfo(printer, setting) && ReadRenewalFlag(printer, &renewal)) {
    ctx.renewal = static_cast<uint32_t>(renewal);
    int32_t updateCount = 0;
    ReadUpdateCount(printer, &updateCount);
    // The sheet's copy is reloaded just when the sync has raised the count since it was last read.
    // Otherwise answers already entered on this sheet would be lost each time the dialog is
    // opened.
    if (sheet && state->nInterimUpdateCount != updateCount) {
      state->nInterimUpdateCount = updateCount;
      ReadInterimUI(printer, state->InterimUICopy);
    }
  } else {
    ShowMessageBox(parent, 7, 439, 0, MB_OK | MB_ICONWARNING, 0, 0);
    // Without questions public use is the one login left. The change is made before ShowDialog
    // takes its backup, so Cancel restores this 0 and not the caller's value.
    oemdev->nUserType = 0;
    ctx.noQuestions = 1;
    // ReadControlInfo may have filled the setting before the revision proved missing, so it is
    // emptied to match noQuestions.
    std::memset(setting, 0, sizeof(MiddleServerSetting));
  }
  int result = 2;
  // The count is the one the device reported, which can exceed what the dialog has room for; the
  // dialog is then not shown and the result stays 2.
  if (setting->count <= kMsMaxQuestions) result = ShowDialog(parent, &ctx, sheet);
  if (result != 1) {
    // Puts back the caller's type, which the backup inside ShowDialog could not do because it was
    // taken after the change to 0.
    if (ctx.noQuestions) oemdev->nUserType = oldType;
    result = 2;
  }
  LocalFree(setting);
  return result;
}

int RunMiddleServerAuthDialog(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  // A null state is let through here, because the called function looks it up again and returns 2.
  return RunMiddleServerAuthDialog(sheet, page, GetSheetOEMDEV(sheet), GetSheetDevOption(sheet),
                                   GetSheetPrinterHandle(sheet), state ? state->pNVXCom : nullptr, nullptr);
}

// Returns 1 for OK and 2 for Cancel, a dialog that could not run or missing arguments; 5 means
// that no state block could be had.
DRIVER_EXPORT int WINAPI Popup_MiddleServerAuthenticDlg(const AuthPopupArgs* args) {
  if (!args || !args->pOemdev || !args->pPrinter) return 2;
  SheetUiState* state = AllocPopupState(args);
  if (!state) return 5;
  // The null sheet makes ShowDialog work on the stored temporary answers in a record of its own.
  // The state block is freed after the dialog has ended, since the context points to it.
  const int result = RunMiddleServerAuthDialog(nullptr, GetActiveWindow(), args->pOemdev, args->pDevOption,
                                               *args->pPrinter, args->pNVXCom, state);
  FreePopupState(state);
  return result;
}
