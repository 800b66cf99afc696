// The Configure page.
#include "configure_page.h"

#include <cstring>

#include "common_messages.h"
#include "configure_acquisition.h"
#include "constraint_check.h"
#include "consumables_dialog.h"
#include "desc_lists.h"
#include "device_library_binding.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "help.h"
#include "host_updaters.h"
#include "machine_versions.h"
#include "message_area.h"
#include "middle_server_cache.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "printer_page_rules.h"
#include "shared_utils.h"
#include "sheet_hooks.h"
#include "static_option_tables.h"
#include "tray_media_list.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Ids of the page's controls and commands. The layouts do not share all of these controls, so the
// code tests for a control, or goes through Enable, before relying on it.
enum : int {
  kOptionLabel = 1079,
  kRefresh = 1062,
  kAcquisitionSetting = 1858,
  kWebLabel = 1840,
  kWebCombo = 1841,
  kStartUp = 1842,
  kMediaTypeSetting = 1847,
  kEncryptionKey = 2187,
  kKeyPhrase = 2188,
  kPreview = 1104,
  kStopIcon = 1015,
  kMessageText = 1016,
  kConsumablesCommand = 1101,
  kStartUpDirect = 1103
};
constexpr int32_t kPrinterPagesPreviewKey = 107;
// LayoutOf picks one of these by probing for controls, and the answer is what the device library's
// hook receives as the dialog's id.
constexpr int32_t kLayoutWithTrays = 156;
constexpr int32_t kLayoutWithTraysAndMessages = 207;
// One limit shared by typing, filtering, validation and the copy in szShownKeyPhrase. These have
// to agree, because OnKeyPhraseEdited compares the edit's text with that copy.
constexpr int kKeyPhraseChars = 20;
constexpr int kNt4Warning = 255, kNt4WarningCaption = 254;

// Marks a control that has no help topic.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control id and help topic, ended by the pair 0, 0. Neighbouring controls share a topic,
// as a label and its list do.
const DWORD kConfigureHelpMap[] = {1200, 11100, 1104, 11100, 1329, 7020,    1078, 7020,    1079, 7030,
                                   1081, 7030,  1120, 7040,  1062, 7040,    1845, 7070,    1844, 7070,
                                   1847, 7080,  1858, 7100,  2187, 7110,    2188, 7110,    1840, 7120,
                                   1841, 7120,  1842, 7130,  1015, kNoHelp, 1016, kNoHelp, 0,    0};
// Ids of the owner-drawn note marks. ConfigureDrawItem tries them after its own controls and hands
// a match to DrawNoteMarks.
const int kNoteMarks[] = {2502, 1120, 1122, 2222};

// One Configure page at a time: its tooltip, the value shown before the last change, the authentication
// choice at activation, and the list view's own procedure.
HWND g_tooltip = nullptr;
// A combo index, not an option position or value id. OnOptionValueChosen goes back to it when a
// choice does not stand, so it has to be read again after the value combo is refilled.
LRESULT g_lastValueIndex = -1;
// ApplyConfigurePage compares this with the choice at apply time to tell whether the middle server
// was switched on or off in between.
bool g_interimAtActivation = false;
// Set only while the tray list is subclassed. Null means there is no tray list or the page is
// gone, and ConfigureTabListProc then falls back to DefWindowProcW.
WNDPROC g_trayListProc = nullptr;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

// Value tables end with an empty keyword, and the count stops at 4096 even without one. Callers
// treat a count of 0 or 1 as nothing to choose and leave the option out of the list.
int ValueCount(const DeviceOptionItem& option) {
  int n = 0;
  for (const OptionItem* v = option.pValues; v && v->szKeyword[0] && n < 4096; ++v) ++n;
  return n;
}

// Looks an option up by nIndex, the number kept as item data in the option list. With -1, which
// stands for no selection, callers get null unless an option carries that index.
const DeviceOptionItem* OptionById(int id) {
  for (const DeviceOptionItem* o = DeviceOptionList(); o && o->szKeyword[0]; ++o)
    if (o->nIndex == id) return o;
  return nullptr;
}

// The stored selection is the position of a value in the option's table, not its nValue. An index
// outside the slots or a missing DevOption gives -1, which ValueAt turns into null.
int32_t Selection(const DevOption* devOption, const DeviceOptionItem& option) {
  if (!devOption || option.nIndex < 0 || option.nIndex >= kDevOptionSlots) return -1;
  return devOption->Option[option.nIndex];
}

// Counts rows from 0. In a table whose nValue fields are 5, 7 and 9, position 1 gives the row with
// 7, while ValueById needs 7 itself to find that row. A position past the end gives null.
const OptionItem* ValueAt(const DeviceOptionItem& option, int32_t position) {
  if (position < 0) return nullptr;
  int i = 0;
  for (const OptionItem* v = option.pValues; v && v->szKeyword[0]; ++v, ++i)
    if (i == position) return v;
  return nullptr;
}

// For ids taken from the value combo's item data, which holds nValue. If two rows had the same id,
// the first would be returned.
const OptionItem* ValueById(const DeviceOptionItem& option, int32_t id) {
  for (const OptionItem* v = option.pValues; v && v->szKeyword[0]; ++v)
    if (v->nValue == id) return v;
  return nullptr;
}

// A 48-unit display name, terminated.
void NameOf(const WCHAR* field, size_t units, WCHAR* out, size_t cch) {
  // The field may fill all its units without a terminator, so both limits are checked. With 48
  // units and a buffer of 49, up to 48 characters are copied and the terminator lands at index 48.
  // The buffer must hold at least one character.
  size_t i = 0;
  for (; i < units && i + 1 < cch && field[i]; ++i) out[i] = field[i];
  out[i] = 0;
}

HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
// A control absent from the current layout is passed over, so callers can list the controls of all
// layouts.
void Enable(HWND page, int id, bool on) {
  if (HWND c = Item(page, id)) EnableWindow(c, on ? TRUE : FALSE);
}
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// The layouts are told apart by their controls: no tray list means the plain dialog, and among
// those with one, the message text decides between 207 and 156.
int32_t LayoutOf(HWND page) {
  if (!Item(page, kConfigureTrayList)) return kConfigureDialogId;
  return Item(page, kMessageText) ? kLayoutWithTraysAndMessages : kLayoutWithTrays;
}

const OptionItem* WebConnectionRows() { return static_cast<const OptionItem*>(FindStaticOptionTable("Vantora")); }

bool IsInterimChosen(const DevOption* devOption) {
  return devOption &&
         IsDeviceOptionSet(devOption, DeviceOptionList(), "DevUserAuthentication", "DevUserAuthentic_InterSV");
}

// Numbers the authentication choice for WriteAuthType. The numbers do not follow the order of the
// tests: the Engin value gives 3 and the GeneralSV value 2. A choice matching none of the four
// gives 0.
uint8_t AuthKindOf(const DevOption* devOption) {
  const DeviceOptionItem* list = DeviceOptionList();
  auto is = [&](const char* value) { return IsDeviceOptionSet(devOption, list, "DevUserAuthentication", value); };
  if (is("DevUserAuthentic_Dis")) return 1;
  if (is("DevUserAuthentic_Engin")) return 3;
  if (is("DevUserAuthentic_GeneralSV")) return 2;
  if (is("DevUserAuthentic_InterSV")) return 4;
  return 0;
}

// ---- Web connection ----

void SelectWebConnectionRow(HWND page, const DevOption* devOption) {
  HWND combo = Item(page, kWebCombo);
  if (!combo || !devOption) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // The search goes by the row pointer in the item data and not by index, so it does not depend on
  // the order in which the combo holds its strings.
  for (LRESULT i = 0; i < count; ++i) {
    const auto* row = reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
    if (row && reinterpret_cast<LRESULT>(row) != CB_ERR && row->nValue == devOption->Vantora) {
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      return;
    }
  }
  // A stored value that matches no row clears the selection. StoreWebConnectionChoice then returns
  // false, and LeaveConfigurePage keeps the user on the page until a row is chosen.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// The chosen row's value into Vantora; false without a selection.
bool StoreWebConnectionChoice(HWND page, DevOption* devOption) {
  HWND combo = Item(page, kWebCombo);
  // A layout without the combo has nothing to store and counts as success. With the combo present,
  // a missing DevOption counts as failure.
  if (!combo || !devOption) return combo == nullptr;
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  const auto* row = reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, sel, 0));
  if (!row || reinterpret_cast<LRESULT>(row) == CB_ERR) return false;
  // Vantora takes one byte, so the rows' values have to lie between 0 and 255.
  devOption->Vantora = static_cast<uint8_t>(row->nValue);
  return true;
}

// The item data points straight into the static table, so the table must outlive the combo's
// contents. The data is set at the index CB_ADDSTRING returned, which stays right if the combo
// sorts.
void FillWebConnectionCombo(HWND page, const DevOption* devOption) {
  HWND combo = Item(page, kWebCombo);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const OptionItem* row = WebConnectionRows(); row && row->szKeyword[0]; ++row) {
    WCHAR name[49];
    NameOf(row->szDisplayName, 48, name, 49);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(row));
  }
  SelectWebConnectionRow(page, devOption);
}

// ---- Start Up ----

void OpenDeviceWebPage(HWND page, LPCPROPSHEETPAGEW sheet, bool direct) {
  const DevOption* devOption = GetSheetDevOption(sheet);
  const SheetUiState* state = GetSheetUiState(sheet);
  if (!devOption || !state) return;
  // The ordinary button works only while Vantora is 0; the direct command skips this test. Both
  // still need a known address.
  if (!direct && devOption->Vantora != 0) return;
  // One byte more than the field and zeroed, so the address is terminated even when it fills
  // szDeviceAddress completely.
  char address[sizeof(state->szDeviceAddress) + 1] = {};
  std::memcpy(address, state->szDeviceAddress, sizeof(state->szDeviceAddress));
  if (!address[0]) return;
  WCHAR url[96] = {};
  if (BuildDeviceWebUrl(address, url, 96)) ShellOpen(page, url);
}

// ---- Encryption key ----

bool HasEncryptionKeyFeature() { return Desc() && Desc()->EncryptionKey != 0; }

// The stored key phrase, decrypted, into phrase (73 bytes).
void StoredKeyPhrase(LPCPROPSHEETPAGEW sheet, const DevOption* devOption, char* phrase, size_t size) {
  // Clearing first means that a missing DevOption or a stored length of 0 gives an empty phrase. A
  // failed decryption is also turned into an empty one below.
  std::memset(phrase, 0, size);
  if (!devOption || devOption->nEncPassPhraseLen <= 0) return;
  if (DecryptPasswordFromArea(GetSheetPrinterHandle(sheet), devOption->szEncPassPhrase,
                              sizeof(devOption->szEncPassPhrase), devOption->nEncPassPhraseLen, phrase, size) < 0)
    phrase[0] = 0;
}

void SetEditAnsi(HWND page, int id, const char* text) {
  WCHAR wide[80] = {};
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 80);
  wide[79] = 0;
  SetDlgItemTextW(page, id, wide);
  // The buffer held the phrase in clear, so it is wiped before it goes out of scope.
  // SecureZeroMemory is used because a plain memset here could be optimized away.
  SecureZeroMemory(wide, sizeof(wide));
}

// The edit's text (at most 72 characters) into ANSI, terminated.
void EditTextAnsi(HWND page, int id, char* out, size_t size) {
  WCHAR wide[73] = {};
  GetDlgItemTextW(page, id, wide, 73);
  // A failed conversion, including one that needs more than size bytes, yields an empty string
  // instead of a partial one.
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, out, static_cast<int>(size), nullptr, nullptr) <= 0) out[0] = 0;
  out[size - 1] = 0;
  SecureZeroMemory(wide, sizeof(wide));
}

void KeepShownPhrase(SheetUiState* state, const char* phrase) {
  if (!state) return;
  // Clearing the field first keeps the tail of a longer earlier phrase from staying behind a
  // shorter one.
  std::memset(state->szShownKeyPhrase, 0, sizeof(state->szShownKeyPhrase));
  StringCchCopyNA(state->szShownKeyPhrase, sizeof(state->szShownKeyPhrase), phrase, kKeyPhraseChars);
}

// The edit's phrase, encrypted, as the DevOption's key phrase.
void StoreKeyPhrase(HWND page, LPCPROPSHEETPAGEW sheet) {
  DevOption* devOption = GetSheetDevOption(sheet);
  // Without the edit in the layout, the phrase already in the DevOption is left as it is.
  if (!devOption || !Item(page, kKeyPhrase)) return;
  char phrase[73] = {};
  EditTextAnsi(page, kKeyPhrase, phrase, sizeof(phrase));
  // From here on the stored phrase is the one that later edits are compared with, so typing it
  // again does not mark the sheet as changed.
  KeepShownPhrase(GetSheetUiState(sheet), phrase);
  // Area and length are cleared before encrypting. An empty edit or a failed encryption therefore
  // leaves length 0, which StoredKeyPhrase reads as no phrase.
  std::memset(devOption->szEncPassPhrase, 0, sizeof(devOption->szEncPassPhrase));
  devOption->nEncPassPhraseLen = 0;
  if (phrase[0]) {
    int16_t length = 0;
    if (EncryptPasswordToArea(GetSheetPrinterHandle(sheet), phrase, devOption->szEncPassPhrase,
                              sizeof(devOption->szEncPassPhrase), &length))
      devOption->nEncPassPhraseLen = length;
  }
  SecureZeroMemory(phrase, sizeof(phrase));
}

void OnEncryptionKeyClicked(HWND page, LPCPROPSHEETPAGEW sheet) {
  DevOption* devOption = GetSheetDevOption(sheet);
  if (devOption && HasEncryptionKeyFeature()) {
    // The new state goes into the DevOption before the constraint check runs, so the old one is
    // kept to undo a declined or refused change.
    const int16_t old = devOption->nEncryptionKey;
    devOption->nEncryptionKey = Checked(page, kEncryptionKey) ? 1 : 0;
    const int r = DoConstraints(0, page, nullptr, kEncryptionKey, -1);
    if (r == kConstraintDeclined || r == kConstraintRefused) {
      devOption->nEncryptionKey = old;
      ShowEncryptionKeyCheck(page, devOption);
    }
    UpdateConfigureMessageArea(page, sheet);
    // Compared after a possible undo, so a click that did not stand does not enable Apply. From 0
    // to 1 and back to 0 by a refusal, nothing is sent.
    if (devOption->nEncryptionKey != old) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  }
  // The check box is one of the inputs that decide which controls are enabled, so the states are
  // worked out again after it settles.
  RefreshConfigureControls(page, sheet);
}

void OnKeyPhraseEdited(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  const DevOption* devOption = GetSheetDevOption(sheet);
  // Once the user types a phrase without automatic acquisition, the device's answer gives way.
  // Otherwise ShowKeyPhrase would go on preferring it to the stored phrase.
  if (state && devOption && !devOption->AutoAcquisition) DropDeviceKeyAnswer(state);
  if (FilterEditFieldText(page, 0, kKeyPhrase, 0, 0, 0, kKeyPhraseChars) != 1 || !state) return;
  char phrase[73] = {};
  EditTextAnsi(page, kKeyPhrase, phrase, sizeof(phrase));
  char shown[sizeof(state->szShownKeyPhrase) + 1] = {};
  std::memcpy(shown, state->szShownKeyPhrase, sizeof(state->szShownKeyPhrase));
  // EN_UPDATE also comes when the page itself sets the text. Comparing with the kept phrase
  // prevents simply showing the stored phrase from marking the sheet as changed.
  if (std::strcmp(phrase, shown) != 0) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  SecureZeroMemory(phrase, sizeof(phrase));
}

// ---- Options ----

void StoreOptionValueChoice(HWND page, DevOption* devOption) {
  const DeviceOptionItem* option = OptionById(SelectedDeviceOptionId(page));
  HWND combo = Item(page, kConfigureOptionValue);
  // The slot is checked here because the choice is written straight into Option[], without the
  // bounds test that Selection makes for reading.
  if (!option || !combo || !devOption || option->nIndex < 0 || option->nIndex >= kDevOptionSlots) return;
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return;
  // The combo holds nValue but Option[] wants a position, so the table is walked to translate.
  // With nValue fields 5, 7 and 9, choosing 7 stores 1. An id not found changes nothing.
  const auto id = static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, sel, 0));
  int position = 0;
  for (const OptionItem* v = option->pValues; v && v->szKeyword[0]; ++v, ++position) {
    if (v->nValue != id) continue;
    devOption->Option[option->nIndex] = position;
    // Runs after the new position is stored. An option that InputTrayOptionNumber does not
    // recognise gives a negative number and skips the cascade.
    const int tray = InputTrayOptionNumber(option->szKeyword);
    if (tray >= 0) CascadeInputTrayOptions(DeviceOptionList(), devOption, tray, v->szKeyword);
    return;
  }
}

void OnDeviceOptionSelected(HWND page, LPCPROPSHEETPAGEW sheet) {
  const int id = SelectedDeviceOptionId(page);
  if (id < 0) return;
  // The check comes before the value combo is filled, because the constraint engine may change
  // options and the combo should show the outcome.
  DoConstraints(0, page, g_tooltip, kConfigureOptionList, id);
  UpdateConfigureMessageArea(page, sheet);
  FillOptionValueCombo(page, GetSheetDevOption(sheet));
  // The value shown now is what a declined choice will return to.
  g_lastValueIndex = SendMessageW(Item(page, kConfigureOptionValue), CB_GETCURSEL, 0, 0);
  RefreshConfigureControls(page, sheet);
}

void OnOptionValueChosen(HWND page, LPCPROPSHEETPAGEW sheet) {
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!devOption) return;
  StoreOptionValueChoice(page, devOption);
  const int r = DoConstraints(0, page, g_tooltip, kConfigureOptionValue, SelectedDeviceOptionId(page));
  if (r == kConstraintDeclined || r == kConstraintRefused) {
    // CB_SETCURSEL sends no notification, so restoring the combo alone would leave the rejected
    // value in the DevOption. StoreOptionValueChoice is called again to write the old value back,
    // with its tray cascade.
    SendMessageW(Item(page, kConfigureOptionValue), CB_SETCURSEL, static_cast<WPARAM>(g_lastValueIndex), 0);
    StoreOptionValueChoice(page, devOption);
  }
  UpdateConfigureMessageArea(page, sheet);
  // The list shows each option's current value after a tab, so its texts are rebuilt after a
  // choice and after changes made by the constraints.
  FillDeviceOptionList(page, devOption);
  g_lastValueIndex = SendMessageW(Item(page, kConfigureOptionValue), CB_GETCURSEL, 0, 0);
  // The sheet hears of the choice whether or not it stood: the constraint engine may have changed others.
  SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  InvalidateRect(page, nullptr, TRUE);
}

void OnWebConnectionChosen(HWND page, LPCPROPSHEETPAGEW sheet) {
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!devOption) return;
  const uint8_t old = devOption->Vantora;
  // The result can be ignored here: without a selection Vantora keeps its value, and the
  // comparison below finds no change.
  StoreWebConnectionChoice(page, devOption);
  const int r = DoConstraints(0, page, g_tooltip, kWebCombo, -1);
  if (r == kConstraintDeclined || r == kConstraintRefused) {
    devOption->Vantora = old;
    SelectWebConnectionRow(page, devOption);
  }
  UpdateConfigureMessageArea(page, sheet);
  if (devOption->Vantora != old) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  RefreshConfigureControls(page, sheet);
}

// ---- Messages ----

void SetOptionListTabStop(HWND page) {
  HWND list = Item(page, kConfigureOptionList);
  if (!list) return;
  HDC dc = GetDC(list);
  LONG widest = 0;
  for (const DeviceOptionItem* o = DeviceOptionList(); dc && o && o->szKeyword[0]; ++o) {
    // Measures the same options that FillDeviceOptionList shows, so the name of a hidden option
    // does not widen the column.
    if (ValueCount(*o) <= 1) continue;
    WCHAR name[53];
    NameOf(o->szDisplayName, 52, name, 53);
    SIZE size{};
    if (GetTextExtentPoint32W(dc, name, lstrlenW(name), &size) && size.cx > widest) widest = size.cx;
  }
  if (dc) ReleaseDC(list, dc);
  // Tab stops are given in dialog units, a quarter of the base width each. A widest name of 120
  // pixels with a base of 8 gives 120 * 4 / 8 + 10 = 70, where 10 is the gap before the value. The
  // lower bound prevents a division by zero.
  int base = LOWORD(GetDialogBaseUnits());
  if (base < 2) base = 1;
  int stop = static_cast<int>(widest) * 4 / base + 10;
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
}

INT_PTR InitConfigurePage(HWND page, LPARAM lParam) {
  // The sheet page arrives with WM_INITDIALOG, so it is kept with the window for the messages that
  // follow.
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  const auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  RegisterPreviewControl(kPrinterPagesPreviewKey, page, sheet);
  ResetPreviewScroll(kPrinterPagesPreviewKey, page, 0, sheet);
  // A newly created page must not inherit a skip left by an earlier apply.
  if (SheetUiState* state = GetSheetUiState(sheet)) state->bSkipNextAcquisition = 0;
  if (HWND trays = Item(page, kConfigureTrayList)) {
    SetupTrayMediaList(page, kConfigureTrayList, 0);
    // The former procedure is kept so that ConfigureTabListProc can pass messages on and
    // WM_DESTROY can put it back.
    g_trayListProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(trays, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ConfigureTabListProc)));
  }
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_10")) ApplyDlgDispStrings(page, own->rows);
  CreateNoteTooltips(page);
  g_tooltip = CreateTooltipWindow(page);
  StoreNoteMarkRects(page);
  UpdateConfigureMessageArea(page, sheet);
  SetOptionListTabStop(page);
  SetEditFieldLimit(page, 0, kKeyPhrase, kKeyPhraseChars);
  FillDeviceOptionList(page, GetSheetDevOption(sheet));
  // Selecting by message raises no LBN_SELCHANGE. The value combo is therefore still empty here
  // and gets filled when the page is activated.
  SendMessageW(Item(page, kConfigureOptionList), LB_SETCURSEL, 0, 0);
  // For this kind of system a hosted sheet shows a warning first, and the option list takes the
  // default GUI font in either case. That is a stock object, so there is no font to delete later.
  if (GetOsVersionKind() == 0) {
    const SheetContext* ctx = GetSheetContext(sheet);
    if (ctx && ctx->bHosted) {
      WCHAR text[kMessageStrSlotUnits] = {};
      StringCchCopyW(text, kMessageStrSlotUnits, GetPoolText(kMessageStr, kNt4Warning));
      ExpandPoolLineBreaks(text);
      MessageBoxW(page, text, GetPoolText(kMessageStr, kNt4WarningCaption), MB_ICONWARNING | MB_OK);
    }
    SendMessageW(Item(page, kConfigureOptionList), WM_SETFONT,
                 reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  }
  return TRUE;
}

INT_PTR ActivateConfigurePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  // Posted, not sent, so the focus moves to the tab control after the activation is over. The
  // final 1 says that wParam is a window handle.
  PostMessageW(GetParent(page), WM_NEXTDLGCTL,
               static_cast<WPARAM>(SendMessageW(GetParent(page), PSM_GETTABCONTROL, 0, 0)), 1);
  ResetPreviewScroll(kPrinterPagesPreviewKey, page, 0, sheet);
  // Leaving the page clears szDeviceAddress, so it is brought up to date before the acquisition
  // and before the Start Up button's state is worked out.
  UpdateSheetDeviceAddress(0, sheet);
  // May change options, trays and the key in the DevOption, so the lists and fields below are
  // filled only afterwards.
  RunActivationAcquisition(page, sheet);
  DevOption* devOption = GetSheetDevOption(sheet);
  HWND list = Item(page, kConfigureOptionList);
  const LRESULT selected = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
  FillDeviceOptionList(page, devOption);
  if (list) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  FillOptionValueCombo(page, devOption);
  // Control 0 says that no single control caused this check. Its result is not needed, as there is
  // no user choice to undo.
  DoConstraints(0, page, g_tooltip, 0, SelectedDeviceOptionId(page));
  UpdateConfigureMessageArea(page, sheet);
  char phrase[73] = {};
  StoredKeyPhrase(sheet, devOption, phrase, sizeof(phrase));
  // Must come before ShowKeyPhrase: setting the edit's text raises EN_UPDATE, and
  // OnKeyPhraseEdited compares the text with this copy. A device phrase that differs from the
  // stored one does mark the sheet as changed.
  KeepShownPhrase(GetSheetUiState(sheet), phrase);
  SecureZeroMemory(phrase, sizeof(phrase));
  ShowEncryptionKeyCheck(page, devOption);
  ShowKeyPhrase(page, sheet);
  FillWebConnectionCombo(page, devOption);
  // Comes after the check box and fields are set, since the enabled states are computed partly
  // from the box itself.
  RefreshConfigureControls(page, sheet);
  g_lastValueIndex = SendMessageW(Item(page, kConfigureOptionValue), CB_GETCURSEL, 0, 0);
  g_interimAtActivation = IsInterimChosen(devOption);
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return 0;
}

// A dialog procedure answers a notification through DWLP_MSGRESULT. TRUE there, for
// PSN_KILLACTIVE, keeps the page active, and the focus goes to the control that needs attention.
INT_PTR Refuse(HWND page, int focus) {
  if (HWND c = Item(page, focus)) SetFocus(c);
  SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

INT_PTR LeaveConfigurePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  DevOption* devOption = GetSheetDevOption(sheet);
  SyncPpdInstallableOptions(sheet, devOption);
  if (SheetUiState* state = GetSheetUiState(sheet)) {
    // The next activation starts without the old address and without a skip, so it runs its
    // acquisition step again.
    std::memset(state->szDeviceAddress, 0, sizeof(state->szDeviceAddress));
    state->bSkipNextAcquisition = 0;
  }
  if (!StoreWebConnectionChoice(page, devOption)) return Refuse(page, kWebCombo);
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  if (!HasEncryptionKeyFeature()) return 0;
  // The phrase is validated only while encryption is on and the edit exists. With encryption off,
  // whatever the edit holds is stored unchecked; with it on, a phrase that fails validation keeps
  // the user on the page.
  if (!devOption || devOption->nEncryptionKey == 0 || !Item(page, kKeyPhrase) ||
      ValidateEditField(page, 0, kKeyPhrase, 0, 0, 0, kKeyPhraseChars)) {
    StoreKeyPhrase(page, sheet);
    return 0;
  }
  return Refuse(page, kKeyPhrase);
}

// Switching the authentication to or from the middle server drops the user's stored middle-server answers.
void ResetMiddleServerState(HANDLE printer) {
  DeleteControlInfo(printer);
  DeleteRenewalFlag(printer);
  HKEY key = nullptr;
  // Without the key there are no values to delete, but the flags below are still written.
  if (OpenMiddleServerKey(printer, &key, FALSE)) {
    RegDeleteValueW(key, WSTR("InterimUI"));
    RegDeleteValueW(key, WSTR("InterimUITmp"));
    RegCloseKey(key);
  }
  WriteUpdateFlag(printer, 1);
  WriteResetFlag(printer, 0);
  WriteUserType(printer, 0);
}

// The sheet's device information password, encrypted, as printer data NuvexDrvUserPass. An emptied password
// is stored as an empty record, so that the old one does not stay.
void StoreDeviceInfoPassword(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  // Both null and -1 count as no printer, and then neither the sheet's record nor the printer data
  // changes.
  if (!state || !printer || printer == reinterpret_cast<HANDLE>(-1)) return;
  WCHAR wide[73] = {};
  // Copies 72 units into a zeroed buffer of 73, so the password is terminated even when it fills
  // that length.
  std::memcpy(wide, state->szNuvexPasswordW, 72 * sizeof(WCHAR));
  char clear[73] = {};
  // A fixed code page makes the encrypted bytes independent of the system's locale, unlike the key
  // phrase, which goes through CP_ACP.
  if (WideCharToMultiByte(1252, 0, wide, -1, clear, sizeof(clear), nullptr, nullptr) <= 0) clear[0] = 0;
  clear[72] = 0;
  SecureZeroMemory(wide, sizeof(wide));
  // The record is 76 bytes: 74 for the encrypted password and 2 for its length at offset 74. An
  // empty password leaves it all zero with length 0.
  uint8_t record[76] = {};
  int16_t length = 0;
  bool stored = true;
  if (clear[0]) stored = EncryptPasswordToArea(printer, clear, reinterpret_cast<char*>(record), 74, &length) != FALSE;
  SecureZeroMemory(clear, sizeof(clear));
  // When encryption fails, the earlier record stays both in the sheet and in the printer data.
  // Otherwise the two are updated together.
  if (stored) {
    std::memcpy(record + 74, &length, sizeof(length));
    std::memcpy(state->NuvexDrvUserPass, record, sizeof(record));
    SetPrinterDataW(printer, WSTR("NuvexDrvUserPass"), REG_BINARY, record, sizeof(record));
  }
  SecureZeroMemory(record, sizeof(record));
}

void ApplyConfigurePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  // Done before the host is told to apply, so the DevOption already holds the phrase typed last.
  StoreKeyPhrase(page, sheet);
  NotifyHostApplyNow(sheet);
  SaveFreeMemPrinterData(sheet);
  if (SheetUiState* state = GetSheetUiState(sheet)) {
    // PSN_KILLACTIVE comes before PSN_APPLY, so the skip set here is not undone by
    // LeaveConfigurePage in the same apply. It lasts for one activation or until the page is left.
    state->bDeviceAnswered = 0;
    state->bSkipNextAcquisition = 1;
  }
  const DevOption* devOption = GetSheetDevOption(sheet);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (Desc() && Desc()->InterimAuthenticSetting && devOption) {
    WriteAuthType(printer, AuthKindOf(devOption));
    // Only a switch to or from the middle server resets its state. A change between two other
    // kinds, say 1 to 3, rewrites the authentication type and nothing more.
    if (IsInterimChosen(devOption) != g_interimAtActivation) ResetMiddleServerState(printer);
  }
  StoreDeviceInfoPassword(sheet);
  SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
}

INT_PTR ConfigureNotify(HWND page, const NMHDR* header) {
  LPCPROPSHEETPAGEW sheet = ConfigureSheetOf(page);
  if (!header) return 0;
  switch (header->code) {
    case PSN_SETACTIVE:
      return ActivateConfigurePage(page, sheet);
    case PSN_KILLACTIVE:
      return LeaveConfigurePage(page, sheet);
    case PSN_APPLY:
      ApplyConfigurePage(page, sheet);
      return 0;
    case PSN_HELP:
      ShowDriverHelp(page, HELP_CONTEXT, 7000);
      return 0;
    default:
      return 0;
  }
}

INT_PTR ConfigureCommand(HWND page, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = ConfigureSheetOf(page);
  if (!sheet) return 0;
  // The whole wParam is compared. A button click has notification code 0, so its wParam is just
  // the id; list, combo and edit cases carry their code in the high word. Other notifications from
  // these controls reach the default case.
  switch (wParam) {
    case kRefresh:
      RefreshDeviceOptions(page, sheet);
      return 1;
    case kAcquisitionSetting:
      OpenAcquisitionSetting(page, sheet);
      return 1;
    case kStartUp:
      OpenDeviceWebPage(page, sheet, false);
      return 1;
    case kStartUpDirect:
      OpenDeviceWebPage(page, sheet, true);
      return 1;
    case kMediaTypeSetting:
      FillTrayMediaList(page, sheet, kConfigureTrayList);
      return 1;
    case kEncryptionKey:
      OnEncryptionKeyClicked(page, sheet);
      return 1;
    case kConsumablesCommand:
      MyDialogBox(GetDialogResourceModule(), page, kConsumablesTemplate, ConsumablesDlgProc,
                  reinterpret_cast<LPARAM>(sheet));
      return 1;
    case MAKEWPARAM(kConfigureOptionList, LBN_SELCHANGE):
      OnDeviceOptionSelected(page, sheet);
      return 1;
    // This code comes when the choice is final, so moving through the dropped list does not run
    // the constraint check for each row passed.
    case MAKEWPARAM(kConfigureOptionValue, CBN_SELENDOK):
      OnOptionValueChosen(page, sheet);
      return 1;
    case MAKEWPARAM(kWebCombo, CBN_SELENDOK):
      OnWebConnectionChosen(page, sheet);
      return 1;
    case MAKEWPARAM(kKeyPhrase, EN_UPDATE):
      OnKeyPhraseEdited(page, sheet);
      return 1;
    default:
      return 0;
  }
}

void DrawOptionValueItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const DeviceOptionItem* option = OptionById(SelectedDeviceOptionId(page));
    // An item id of -1 means an empty combo with no row to look up. The item data is the nValue
    // that FillOptionValueCombo stored, hence the search by id.
    const OptionItem* value = option && item->itemID != static_cast<UINT>(-1)
                                  ? ValueById(*option, static_cast<int32_t>(item->itemData))
                                  : nullptr;
    if (value) {
      WCHAR name[49];
      NameOf(value->szDisplayName, 48, name, 49);
      DrawIconTextItem(item, value->nDisabledMark ? value->nIconId : 0, name);
    }
  }
  // Filling the background erases the focus rectangle, so it is drawn again while the control has
  // the focus, as well as on a pure focus change.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem) ||
      item->itemID == static_cast<UINT>(-1))
    DrawItemFocusRect(item, 0);
}

INT_PTR ConfigureDrawItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  LPCPROPSHEETPAGEW sheet = ConfigureSheetOf(page);
  switch (item->CtlID) {
    case kStopIcon:
      DrawMessageAreaStopIcon(item);
      return 1;
    case kPreview:
      DrawPreviewPane(kConfigureDialogId, page, item->hDC, &item->rcItem, sheet, 0);
      return 1;
    case kConfigureOptionValue:
      DrawOptionValueItem(page, item);
      return 1;
    case kWebCombo:
      DrawIconComboItem(page, item);
      return 1;
    case kConfigureTrayList:
      DrawTrayMediaItem(page, item, 0, kConfigureTrayList);
      return 1;
    default:
      for (int mark : kNoteMarks)
        if (static_cast<int>(item->CtlID) == mark) {
          DrawNoteMarks(page, mark, item);
          return 1;
        }
      return 0;
  }
}

}  // namespace

// ---- Shared ----

LPCPROPSHEETPAGEW ConfigureSheetOf(HWND page) { return PageParamOfWindow(page); }
HWND ConfigureTooltip() { return g_tooltip; }

// Returns the option's nIndex, not its row, since options with fewer than two values have no row.
// A missing list, no selection and a list error all give -1.
int SelectedDeviceOptionId(HWND page) {
  HWND list = Item(page, kConfigureOptionList);
  if (!list) return -1;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel < 0) return -1;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, sel, 0);
  return data == LB_ERR ? -1 : static_cast<int>(data);
}

void FillDeviceOptionList(HWND page, const DevOption* devOption) {
  HWND list = Item(page, kConfigureOptionList);
  if (!list) return;
  // LB_RESETCONTENT loses the selection and the scroll position, so both are saved. Restoring them
  // by row works because the same options are listed on each fill.
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const DeviceOptionItem* o = DeviceOptionList(); o && o->szKeyword[0]; ++o) {
    if (ValueCount(*o) <= 1) continue;
    WCHAR text[120] = {};
    // The text cannot overflow: 52 characters of name, a tab, 48 of value and the terminator make
    // 102 of the 120 available. A selection out of range leaves the name without a value.
    NameOf(o->szDisplayName, 52, text, 53);
    if (const OptionItem* value = ValueAt(*o, Selection(devOption, *o))) {
      WCHAR name[49];
      NameOf(value->szDisplayName, 48, name, 49);
      StringCchCatW(text, 120, WSTR("\t"));
      StringCchCatW(text, 120, name);
    }
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, at, o->nIndex);
  }
  if (selected >= 0) SendMessageW(list, LB_SETCURSEL, selected, 0);
  // Comes after the selection is restored, because LB_SETCURSEL scrolls the selected row into view
  // and would disturb the position.
  if (top >= 0) SendMessageW(list, LB_SETTOPINDEX, top, 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void FillOptionValueCombo(HWND page, const DevOption* devOption) {
  HWND combo = Item(page, kConfigureOptionValue);
  if (!combo) return;
  // Emptying comes before the option is looked up, so with no option selected the combo does not
  // keep the values of the previous one.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const DeviceOptionItem* option = OptionById(SelectedDeviceOptionId(page));
  if (!option) return;
  const int32_t selection = Selection(devOption, *option);
  int position = 0;
  for (const OptionItem* v = option->pValues; v && v->szKeyword[0]; ++v, ++position) {
    WCHAR name[49];
    NameOf(v->szDisplayName, 48, name, 49);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, at, v->nValue);
    // Position counts table rows and is compared with the stored selection, while the combo is
    // addressed by the index it returned. A selection of -1 matches no row and leaves the combo
    // without a choice.
    if (position == selection) SendMessageW(combo, CB_SETCURSEL, at, 0);
  }
}

void RefreshConfigureControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  const DevOption* devOption = GetSheetDevOption(sheet);
  const SheetUiState* state = GetSheetUiState(sheet);
  if (!devOption || !state) return;
  // Gathers what the enabling rules depend on, so the rules stay in ComputeConfigureControlStates.
  // Callers run this again after changing one of these inputs.
  ConfigureControlInputs in{};
  in.autoAcquisition = devOption->AutoAcquisition != 0;
  in.deviceAnswered = state->bDeviceAnswered != 0;
  in.nvxModel = GetCurrentNvxVersion(devOption) != 0;
  in.usbDevice = state->bUsbDevice != 0;
  in.authOptionSelected = IsAuthOptionSelected(page, 0) != 0;
  in.deviceKeyAnswer = state->bDeviceKeyAnswer != 0;
  // Read from the check box and not from nEncryptionKey, so ShowEncryptionKeyCheck has to run
  // first when the DevOption has changed.
  in.encryptionChecked = Checked(page, kEncryptionKey);
  in.webConnectionChosen = devOption->Vantora != 0;
  in.deviceAddressKnown = state->szDeviceAddress[0] != 0;
  in.canChange = CanChangePrinterSettings(sheet) != 0;
  const ConfigureControlStates s = ComputeConfigureControlStates(in);
  Enable(page, kMediaTypeSetting, s.mediaTypeSetting);
  Enable(page, kConfigureOptionValue, s.optionValue);
  Enable(page, kEncryptionKey, s.encryptionKey);
  Enable(page, kKeyPhrase, s.keyPhrase);
  Enable(page, kStartUp, s.startUp);
  Enable(page, kRefresh, s.refresh);
  Enable(page, kAcquisitionSetting, s.acquisitionSetting);
  Enable(page, kWebCombo, s.webConnection);
}

void ShowEncryptionKeyCheck(HWND page, const DevOption* devOption) {
  if (!devOption || !Item(page, kEncryptionKey) || !HasEncryptionKeyFeature()) return;
  CheckDlgButton(page, kEncryptionKey, devOption->nEncryptionKey ? BST_CHECKED : BST_UNCHECKED);
}

void ShowKeyPhrase(HWND page, LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* state = GetSheetUiState(sheet);
  if (!state || !Item(page, kKeyPhrase) || !HasEncryptionKeyFeature()) return;
  // The device's answer takes precedence over the stored phrase. Key types other than 1 and 2
  // leave the edit as it is.
  if (state->bDeviceKeyAnswer) {
    if (state->nDeviceKeyType != 1 && state->nDeviceKeyType != 2) return;
    char phrase[sizeof(state->szDeviceKeyPhrase) + 1] = {};
    std::memcpy(phrase, state->szDeviceKeyPhrase, sizeof(state->szDeviceKeyPhrase));
    SetEditAnsi(page, kKeyPhrase, phrase);
    SecureZeroMemory(phrase, sizeof(phrase));
    return;
  }
  char phrase[73] = {};
  StoredKeyPhrase(sheet, GetSheetDevOption(sheet), phrase, sizeof(phrase));
  SetEditAnsi(page, kKeyPhrase, phrase);
  SecureZeroMemory(phrase, sizeof(phrase));
}

void UpdateConfigureMessageArea(HWND page, LPCPROPSHEETPAGEW sheet) {
  UpdateMessageArea(page, sheet, kConfigureDialogId, 0);
}

// Gives the position to store in Option[], or -1 when the keyword is null or absent. The
// comparison ignores case: in a table of A, B and C, the keyword "b" gives 1.
int FindDeviceOptionValue(const DeviceOptionItem& option, const char* keyword) {
  if (!keyword) return -1;
  int position = 0;
  for (const OptionItem* v = option.pValues; v && v->szKeyword[0]; ++v, ++position) {
    // The keyword may fill its 32 bytes without a terminator, so it is compared through a zeroed
    // copy of 33.
    char own[33] = {};
    std::memcpy(own, v->szKeyword, 32);
    if (lstrcmpiA(own, keyword) == 0) return position;
  }
  return -1;
}

LRESULT WINAPI ConfigureTabListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    RECT client{}, band{};
    GetClientRect(window, &client);
    // Widens the area to be painted to whole rows. An update from x 40 to 60 and y 32 to 48 in a
    // list 300 wide becomes x 0 to 300 at the same height. It must precede the former procedure,
    // whose painting validates the update region.
    if (GetUpdateRect(window, &band, FALSE)) {
      band.left = client.left;
      band.right = client.right;
      InvalidateRect(window, &band, FALSE);
    }
  }
  return g_trayListProc ? CallWindowProcW(g_trayListProc, window, message, wParam, lParam)
                        : DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR WINAPI Prc_PrnDeviceOptionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG)
    RefreshPageAfterImport(window, static_cast<int>(wParam), reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
  // The device library's hook sees the layout shown, so that layout 156's Media Type Setting button opens its
  // dialog; the page's own handling of that button then refreshes the tray list.
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(LayoutOf(window), window, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  HandleCommonDialogMessages(window, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return InitConfigurePage(window, lParam);
    case WM_NOTIFY:
      return ConfigureNotify(window, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return ConfigureCommand(window, wParam);
    case WM_DRAWITEM:
      return ConfigureDrawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Windows can send this before WM_INITDIALOG, when the page has no sheet or procedure state
      // yet, so the height is a constant.
      if (measure && (measure->CtlID == kConfigureOptionValue || measure->CtlID == kWebCombo)) {
        measure->itemHeight = 16;
        return TRUE;
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kConfigureHelpMap);
      return 0;
    case WM_DESTROY: {
      LPCPROPSHEETPAGEW sheet = ConfigureSheetOf(window);
      if (SheetUiState* state = GetSheetUiState(sheet)) FreeSheetUsbStatus(state);
      // A parent receives WM_DESTROY while its children still exist, so the list can get its own
      // procedure back before it is destroyed. The saved pointer is cleared only after that.
      if (HWND trays = Item(window, kConfigureTrayList); trays && g_trayListProc)
        SetWindowLongPtrW(trays, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_trayListProc));
      g_trayListProc = nullptr;
      g_tooltip = nullptr;
      return 0;
    }
    default:
      return 0;
  }
}
