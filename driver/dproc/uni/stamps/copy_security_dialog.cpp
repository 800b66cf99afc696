// The Copy Security dialog and its pages. Every value is stored when it changes, except the password, which is
// stored (encrypted) at OK only; Cancel puts the sheet's backup back.
#include "copy_security_dialog.h"

#include <cstring>
#include <iterator>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "copy_color_dialogs.h"
#include "copy_dialog_support.h"
#include "copy_protect_items_page.h"
#include "copy_protect_tables.h"
#include "date_time_format_dialog.h"
#include "dialog_utils.h"
#include "edit_fields.h"
#include "feature_table.h"
#include "help.h"
#include "machine_versions.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "printer_helpers.h"
#include "share_number_dialog.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"
#include "wait_cursor.h"

namespace {

// Runs a dialog over the sheet's OEMDEV: the copy-guard kind and the password sit on the dialog
// itself, and two child pages sit under a tab control. InitDialog takes the backup, fills the
// controls and creates both pages up front in g_pages, whose index is the tab index. A combo
// change is written, put to CheckCopyChange and, when refused, the combo is selected again from
// the OEMDEV. The dialog drives its pages with CPP_SHOW, which refreshes a page, and
// CPP_CHECKLEAVE, which asks whether it may be left. OK asks the visible page first, then checks
// and encrypts the password.
constexpr int kKindCombo = 3175, kPassword = 3174, kTab = 3177, kPageArea = 3178, kDefault = 1032;
// Size of the wide text, the 1252 text and the encrypted area alike. StorePassword copies
// sizeof(szPassCopyPass) bytes out of a buffer of this size, so that field must not be larger.
constexpr size_t kPasswordArea = 73;
// Values of nCSE_CopyProtectOp that the enabling rules depend on: 2 turns the password controls
// on, 4 turns the pattern and effect combos of the detail page off.
constexpr int kPasswordCopy = 2, kRepeatableStamp = 4;
const DWORD kNone = kNoHelpTopic;
// Pairs of control id and help topic, ended by a pair of zeros; kNone marks a control without a
// topic.
const DWORD kDialogHelp[] = {3172, 4702, 3175, 4702,  3173, 4705,  3174, 4705,  3171, 4705,
                             3179, 4705, 3177, kNone, 3178, kNone, 1069, kNone, 0,    0};
// Ended by 0. A context menu brings up help on these controls and not on the others.
const int32_t kContextControls[] = {1, 2, 9, 3176, 3172, 3175, 3179, 3173, 3174, 3171, 0};
const DWORD kDetailHelp[] = {3196, 4831, 3197, 4831, 3261, 4841, 3194, 4841, 3195, 4841, 3198, 4931, 3199,
                             4931, 3200, 4931, 3201, 4943, 3203, 4911, 3204, 4911, 3205, 4921, 3206, 4921,
                             3207, 4921, 3208, 4901, 3209, 4901, 3210, 4901, 1032, 9510, 0,    0};

HWND g_dialogTooltip = nullptr, g_detailTooltip = nullptr;
// Index 0 is the print items page and index 1 the detail page, as in the rows of CreatePages. An
// entry is null when its page could not be created, and again after WM_DESTROY.
HWND g_pages[2] = {};

// Gives 0 without an OEMDEV, which matches neither kind constant, so the password controls then
// stay disabled.
int32_t KindOf(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  return dev ? dev->nCSE_CopyProtectOp : 0;
}

// TCM_GETCURSEL gives -1 when no tab is selected, so the index is checked before it is used.
// Callers must expect null.
HWND CurrentPage(HWND dialog) {
  const LRESULT sel = SendDlgItemMessageW(dialog, kTab, TCM_GETCURSEL, 0, 0);
  return sel >= 0 && sel < 2 ? g_pages[sel] : nullptr;
}

bool PageRefuses(HWND page) { return PageRefusesToLeave(page, CPP_CHECKLEAVE); }

// The password controls follow the kind. The locks come last, since enabling a control after them
// would undo a lock.
void DialogEnableRules(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const bool password = KindOf(sheet) == kPasswordCopy;
  for (int id : {3173, 3174, 3171}) EnableIfVisible(GetDlgItem(dialog, id), password);
  EnableIfVisible(GetDlgItem(dialog, 3179), TRUE);
  ApplyCopyDialogLocks(dialog, sheet, {3172, 3175, 3173, 3174, 3171}, {});
}

// Looks for the password kind among the rows the combo really holds. The answer decides whether
// InitDialog hides the password controls and whether OK stores the password. A missing combo
// counts as zero rows and gives false.
bool ListsPasswordCopy(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kKindCombo);
  const LRESULT n = combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < n; ++i) {
    const auto* row = reinterpret_cast<const OptionItemHead*>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
    if (row && row->nValue == kPasswordCopy) return true;
  }
  return false;
}

// Creates both pages as children of the dialog, places them over the page area and adds a tab for
// each page that was created. Page and tab must keep the same index, because CurrentPage goes from
// the tab index to g_pages.
void CreatePages(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  struct PageRow {
    int templateId;
    const char* key;
    DLGPROC proc;
  };
  // The key is looked up in the dialog's text table to find the tab caption.
  const PageRow rows[] = {{213, "CSE_Type", CopySecurityTypePageProc}, {214, "CSE_Detail", CopySecurityDetailPageProc}};
  using ThemeFn = HRESULT(WINAPI*)(HWND, DWORD);
  ThemeFn theme = nullptr;
  HMODULE uxtheme = nullptr;
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof(os);
  // The theme function exists from Windows XP (5.1) on, so it is looked up at run time. When it is
  // not found, theme stays null and the pages keep their plain background.
  if (GetVersionExW(&os) && (os.dwMajorVersion > 5 || (os.dwMajorVersion == 5 && os.dwMinorVersion >= 1))) {
    uxtheme = LoadLibraryW(WSTR("uxtheme.dll"));
    if (uxtheme)
      theme = reinterpret_cast<ThemeFn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "EnableThemeDialogTexture")));
  }
  RECT area{};
  // GetWindowRect gives screen coordinates, while a child window is placed in its parent's client
  // coordinates. Mapping two points converts both corners of the rectangle.
  if (HWND a = GetDlgItem(dialog, kPageArea)) {
    GetWindowRect(a, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&area), 2);
  }
  const DialogTextTable* texts = FindDialogTextTable("Dlg_CopyProtect2Edit");
  HWND tab = GetDlgItem(dialog, kTab);
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The sheet travels as the lParam of the page's WM_INITDIALOG, which runs inside this call,
    // before g_pages has the new handle.
    HWND page = CreateDialogParamW(GetDialogResourceModule(), MAKEINTRESOURCEW(rows[i].templateId), dialog,
                                   rows[i].proc, reinterpret_cast<LPARAM>(sheet));
    g_pages[i] = page;
    if (!page) continue;
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, 0);
    if (theme) theme(page, 6);
    WCHAR caption[48] = {};
    // The search ends at the table's count or at an empty keyword, whichever comes first. Without
    // a match the caption stays empty.
    for (size_t r = 0; texts && r < texts->count && texts->rows[r].szKeyword[0]; ++r)
      if (std::strcmp(texts->rows[r].szKeyword, rows[i].key) == 0) StringCchCopyW(caption, 48, texts->rows[r].szText);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = caption;
    item.lParam = reinterpret_cast<LPARAM>(page);
    SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  // Freed after the loop, because theme points into this library.
  if (uxtheme) FreeLibrary(uxtheme);
  // Selecting a tab by message sends no TCN_SELCHANGE, so the first page has to be shown and
  // refreshed by hand below.
  SendMessageW(tab, TCM_SETCURSEL, 0, 0);
  if (g_pages[0]) {
    ShowWindow(g_pages[0], SW_SHOW);
    EnableWindow(g_pages[0], TRUE);
    SetWindowPos(g_pages[0], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SendMessageW(g_pages[0], CPP_SHOW, 0, 0);
  }
  // Disabled as well as hidden, so that the page in the background takes no input.
  if (g_pages[1]) {
    ShowWindow(g_pages[1], SW_HIDE);
    EnableWindow(g_pages[1], FALSE);
  }
}

INT_PTR InitDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  // Later messages do not carry the sheet, so it is kept with the window.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  PrepareStampNames(dialog, sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken before the constraint pass and the controls can write to the OEMDEV, so their effects
  // are undone by Cancel.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  StoreNoteMarkRects(dialog);
  CreateNoteTooltips(dialog);
  g_dialogTooltip = CreateTooltipWindow(dialog);
  InitCopyDialogTexts(dialog, sheet, "Dlg_CopyProtect2Edit");
  FillCopyGuardKindCombo(dialog, sheet);
  SelectCopyGuardKindCombo(dialog, sheet);
  // Without password copy in the list the password controls are hidden, and OK then leaves the
  // stored password as it is.
  if (ListsPasswordCopy(dialog)) {
    SendDlgItemMessageW(dialog, kPassword, EM_LIMITTEXT, static_cast<WPARAM>(CopyPasswordLimit()), 0);
  } else {
    for (int id : {3179, 3173, 3174, 3171}) ShowDlgItem(dialog, id, FALSE);
  }
  DoConstraints(0, dialog, nullptr, 0, -1);
  if (dev) {
    WCHAR text[kPasswordArea] = {};
    DecryptCopyPasswordText(GetSheetPrinterHandle(sheet), dev->szPassCopyPass, dev->nPassCopyPassLen, text);
    SetDlgItemTextW(dialog, kPassword, text);
    // The clear text is wiped before the buffer goes out of scope; the compiler may drop a plain
    // memset at this point, but not this call.
    SecureZeroMemory(text, sizeof(text));
  }
  CreatePages(dialog, sheet);
  DialogEnableRules(dialog, sheet);
  const SheetUiState* state = GetSheetUiState(sheet);
  // When the sheet's state carries the password prompt flag, the user lands directly in the
  // password edit.
  FocusDlgItem(dialog, state && state->CopyPasswordPromptFlag ? kPassword : kKindCombo);
  // Returning 0 from WM_INITDIALOG keeps the focus set above; with 1 the system would move it to
  // the default control.
  return 0;
}

// Encrypts the typed password into the area; false (the dialog stays) when it is refused.
bool StorePassword(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  WCHAR typed[kPasswordArea] = {};
  GetDlgItemTextW(dialog, kPassword, typed, 73);
  char clear[kPasswordArea] = {};
  // Code page 1252 has one byte per character, so the 72 characters that fit in typed, with their
  // null, fill clear exactly. An empty edit skips the conversion, and 1 then stands for success.
  const int n = typed[0] ? WideCharToMultiByte(1252, 0, typed, -1, clear, sizeof(clear), nullptr, nullptr) : 1;
  SecureZeroMemory(typed, sizeof(typed));
  if (n <= 0) clear[0] = 0;
  if (!clear[0]) {
    // No password: the area holds nothing behind its length 0.
    std::memset(dev->szPassCopyPass, 0, sizeof(dev->szPassCopyPass));
    dev->nPassCopyPassLen = 0;
    return true;
  }
  char area[kPasswordArea] = {};
  int16_t length = 0;
  // The result goes to a local area first, so a refused password leaves the stored one untouched.
  const BOOL stored = EncryptPasswordToArea(GetSheetPrinterHandle(sheet), clear, area, sizeof(area), &length);
  // Read at once, before a later call can replace the error code that the message is built from.
  const DWORD error = stored ? 0 : GetLastError();
  SecureZeroMemory(clear, sizeof(clear));
  if (!stored) {
    WCHAR message[400] = {};
    FormatPasswordRefusal(message, 400, error, kPasswordArea);
    WCHAR caption[320] = {};
    GetMessageText(1, caption, 320);
    MessageBoxW(dialog, message, caption, MB_OK | MB_ICONWARNING);
    FocusDlgItem(dialog, kPassword);
    return false;
  }
  // Area and length belong together: InitDialog passes both when it decrypts the password.
  std::memcpy(dev->szPassCopyPass, area, sizeof(dev->szPassCopyPass));
  dev->nPassCopyPassLen = length;
  SecureZeroMemory(area, sizeof(area));
  return true;
}

INT_PTR DialogCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const int id = LOWORD(wParam);
  switch (id) {
    case IDOK:
      // Asking the visible page is enough, since the other page was asked when its tab was left.
      if (PageRefuses(CurrentPage(dialog))) return 1;
      if (!dev) return 1;
      // The length is checked for password copy alone. With another kind the text is still stored
      // below, so it is there when the user returns to password copy.
      if (dev->nCSE_CopyProtectOp == kPasswordCopy &&
          !ValidateEditField(dialog, 0, kPassword, 1, 0, 0, CopyPasswordDefinitionLength()))
        return 1;
      if (GetDlgItem(dialog, kPassword) && ListsPasswordCopy(dialog) && !StorePassword(dialog, sheet, dev)) return 1;
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 4701);
      return 1;
    case kPassword:
      // EN_UPDATE comes before the edit redraws itself, so characters that are filtered out do not
      // flash up.
      if (HIWORD(wParam) == EN_UPDATE)
        FilterEditFieldText(dialog, 0, kPassword, 0, 0, 0, CopyPasswordDefinitionLength());
      return 0;
    case kKindCombo: {
      if (HIWORD(wParam) != CBN_SELENDOK || !dev) return 0;
      // The old value is kept because the combo is read straight into the field. After a refusal
      // the combo is selected again from the OEMDEV.
      const uint8_t old = dev->nCSE_CopyProtectOp;
      ReadCopyGuardKindCombo(dialog, sheet);
      if (!CheckCopyChange(dialog, g_dialogTooltip, kKindCombo, &dev->nCSE_CopyProtectOp, old))
        SelectCopyGuardKindCombo(dialog, sheet);
      UpdateMessageArea(dialog, sheet, 215, 1);
      DialogEnableRules(dialog, sheet);
      InvalidateRect(dialog, nullptr, TRUE);
      // The 1 tells the detail page to keep its lists and refresh selections and enabling. A
      // hidden page learns of the new kind through the CPP_SHOW it gets when its tab is chosen.
      if (HWND page = CurrentPage(dialog)) SendMessageW(page, CPP_SHOW, 0, 1);
      return 0;
    }
    default:
      return 0;
  }
}

INT_PTR DialogNotify(HWND dialog, const NMHDR* nm) {
  if (!nm || nm->idFrom != static_cast<UINT_PTR>(kTab)) return 0;
  // The tab still reports the old selection during TCN_SELCHANGING and already the new one at
  // TCN_SELCHANGE. The same call therefore gives first the page being left and then the page being
  // entered.
  HWND page = CurrentPage(dialog);
  if (nm->code == TCN_SELCHANGING) {
    if (PageRefuses(page)) {
      // A dialog procedure hands back a notification's result through DWLP_MSGRESULT; 1 makes the
      // tab control stay on the current tab.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
      return 1;
    }
    if (page) {
      ShowWindow(page, SW_HIDE);
      EnableWindow(page, FALSE);
    }
    return 1;
  }
  if (nm->code == TCN_SELCHANGE && page) {
    // Refreshed while still hidden, so the page appears with current values.
    SendMessageW(page, CPP_SHOW, 0, 0);
    ShowWindow(page, SW_SHOW);
    EnableWindow(page, TRUE);
    // Keeps the focus on the tab control, so the arrow keys go on moving between tabs.
    SetFocus(GetDlgItem(dialog, kTab));
  }
  return 0;
}

// ---- Detail page ----

struct DetailCombo {
  int id;
  int itemHeight;
};

// Pattern and effect are off for the repeatable stamp kind. The effect also follows its feature
// row: the first row naming control 3210 decides, and without such a row it counts as unlocked.
void DetailEnableRules(HWND page, LPCPROPSHEETPAGEW sheet) {
  const bool notRepeatable = KindOf(sheet) != kRepeatableStamp;
  for (int id : {3206, 3207}) EnableIfVisible(GetDlgItem(page, id), notRepeatable);
  bool effectLocked = false;
  if (FeatureTable)
    for (const FeatureRow* r = FeatureTable; r->szFeature[0]; ++r)
      if (r->nControlId == 3210) {
        effectLocked = r->bLocked != 0;
        break;
      }
  for (int id : {3209, 3210}) EnableIfVisible(GetDlgItem(page, id), notRepeatable && !effectLocked);
  ApplyCopyDialogLocks(page, sheet, {3194, 3195, 3196, 3197, 3199, 3200, 3203, 3204, 3206, 3207, 3209, 3210, 1032},
                       {3199, 3200});
}

// Sets the six combos from the OEMDEV. It serves the first display, the defaults and the return
// from a refused change.
void DetailSelect(HWND page, const OEMDEV& dev) {
  SelectOptionCombo(page, 3197, dev.nPatternSize);
  SelectOptionCombo(page, 3195, dev.nAngle);
  SelectOptionCombo(page, 3210, dev.nPattern);
  SelectOptionCombo(page, 3204, dev.nCPE_CP_Placement);
  SelectOptionCombo(page, 3200, dev.nCPE_CP_Color);
  SelectPatternComboAt(page, 3207, dev.nBackPattern);
}

void DetailShow(HWND page, LPCPROPSHEETPAGEW sheet, bool refill) {
  // Runs before the selections are read, so that they show what the constraints leave in the
  // OEMDEV.
  DoConstraints(0, page, g_detailTooltip, 0, -1);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  if (refill) {
    CopyProtectTables& t = GetCopyProtectTables();
    FillOptionCombo(page, 3195, t.cseTextAngle, 32);
    FillOptionCombo(page, 3197, t.cseTextSize);
    FillOptionCombo(page, 3200, t.cseColor);
    FillOptionCombo(page, 3204, t.csePlacement);
    FillStampComboFrom(page, 3207, t.csePattern);
    FillOptionCombo(page, 3210, t.cseEffect);
  }
  DetailSelect(page, *dev);
  DetailEnableRules(page, sheet);
}

// Writes one combo's value to its field and puts it to the constraint check. The type parameter
// lets fields of different widths keep their own type for the old value.
template <typename T>
void DetailChange(HWND page, LPCPROPSHEETPAGEW sheet, int id, T* field) {
  const OptionItemHead* row = SelectedOptionRow(page, id);
  // A row of combo 3207 without bDeviceSlot is not stored, and the field keeps its value. The cast
  // is valid for that combo alone, which is why the id is tested first.
  if (row && !(id == 3207 && !reinterpret_cast<const StampOptionRow*>(row)->bDeviceSlot)) {
    const T old = *field;
    *field = static_cast<T>(row->nValue);
    // A refusal selects the six combos again, not just the changed one.
    if (!CheckCopyChange(page, g_detailTooltip, id, field, old)) DetailSelect(page, *GetSheetOEMDEV(sheet));
  }
  DetailEnableRules(page, sheet);
}

INT_PTR DetailCommand(HWND page, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == CBN_SELENDOK) {
    switch (id) {
      case 3195:
        DetailChange(page, sheet, id, &dev->nAngle);
        break;
      case 3197:
        DetailChange(page, sheet, id, &dev->nPatternSize);
        break;
      case 3200:
        DetailChange(page, sheet, id, &dev->nCPE_CP_Color);
        break;
      case 3204:
        DetailChange(page, sheet, id, &dev->nCPE_CP_Placement);
        break;
      case 3207:
        DetailChange(page, sheet, id, &dev->nBackPattern);
        break;
      case 3210:
        DetailChange(page, sheet, id, &dev->nPattern);
        break;
      default:
        break;
    }
    return 0;
  }
  if (id == 3201) {
    // After OK the combo is selected again, because the colour dialog works on the same sheet and
    // may have changed the colour.
    if (MyDialogBox(GetDialogResourceModule(), page, 216, UCopyColorDlgProc, reinterpret_cast<LPARAM>(sheet)) == IDOK)
      SelectOptionCombo(page, 3200, dev->nCPE_CP_Color);
    return 0;
  }
  if (id == kDefault) {
    FocusDlgItem(page, kDefault);
    const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
    if (!def) return 0;
    // Just the six values of this page are reset; the copy-guard kind and the password keep their
    // current values.
    dev->nPatternSize = def->nPatternSize;
    dev->nAngle = def->nAngle;
    dev->nPattern = def->nPattern;
    dev->nBackPattern = def->nBackPattern;
    dev->nCPE_CP_Placement = def->nCPE_CP_Placement;
    dev->nCPE_CP_Color = def->nCPE_CP_Color;
    DetailSelect(page, *dev);
    DoConstraints(0, page, g_detailTooltip, 0, -1);
    DetailEnableRules(page, sheet);
  }
  return 0;
}

INT_PTR DrawDetailItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
  // An itemID of -1 asks for drawing without an item; value is then -1, which the cases below draw
  // as picture 0.
  const int value = row && static_cast<int>(item->itemID) != -1 ? row->nValue : -1;
  switch (item->CtlID) {
    case 3195:
      // The strip runs against the values: angle 0 takes picture 2, angle 1 takes picture 1, and
      // other values take picture 0.
      DrawStripComboItem(item, 11100, 11101, value == 0 ? 2 : value == 1 ? 1 : 0);
      return 1;
    case 3200:
      DrawColorComboItem(item, false);
      return 1;
    case 3204:
      DrawStripComboItem(item, 11104, 11105, value == 1 ? 1 : 0);
      return 1;
    case 3210:
      DrawStripComboItem(item, 11106, 11107, value == 1 ? 1 : 0);
      return 1;
    default:
      DrawNoteMarks(page, static_cast<int32_t>(item->CtlID), item);
      return 1;
  }
}

}  // namespace

int CopyPasswordDefinitionLength() {
  const EditFieldDef* def = FindEditFieldDef(kPassword);
  if (!def) return 8;
  // A definition without a length kind sets no limit of its own, so the capacity of the area
  // applies.
  return def->nLengthKind == kEditLengthNone ? MaxUiPasswordLength(kPasswordArea) : def->nMaxLength;
}

// Takes the smaller of the two limits: without a definition that is 8, or less if the area holds
// fewer characters.
int CopyPasswordLimit() {
  const int capacity = MaxUiPasswordLength(kPasswordArea);
  const int limit = CopyPasswordDefinitionLength();
  return limit < capacity ? limit : capacity;
}

INT_PTR CALLBACK CopySecurityDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  // The hook sees a message before the dialog does; when it takes the message, nothing below runs.
  if (OfferFirst(215, dialog, message, wParam, lParam, &hooked, true)) return hooked;
  switch (message) {
    case WM_INITDIALOG:
      return InitDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return DialogCommand(dialog, wParam);
    case WM_NOTIFY:
      return DialogNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_HELP:
      return ShowHelpTableMessage(message, wParam, lParam, kDialogHelp);
    case WM_CONTEXTMENU:
      if (IsHelpOnListedControl(dialog, reinterpret_cast<HWND>(wParam), lParam, kContextControls))
        ShowHelpTableMessage(message, wParam, lParam, kDialogHelp);
      return 1;
    case WM_MEASUREITEM:
      // A fixed-height owner-drawn combo asks for its height while the dialog is being created,
      // before WM_INITDIALOG, so the answer must not depend on the sheet.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && m->CtlID == kKindCombo) m->itemHeight = 32;
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlID == kKindCombo)
        DrawCopyGuardKindItem(item);
      else if (item)
        DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
      return 1;
    }
    case WM_DESTROY:
      // Taken by reference so that the entries are cleared too; otherwise the next dialog would
      // start with handles of destroyed windows.
      for (HWND& p : g_pages) {
        if (p) DestroyWindow(p);
        p = nullptr;
      }
      return 0;
    default:
      return 0;
  }
}

INT_PTR CALLBACK CopySecurityDetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferFirst(214, page, message, wParam, lParam, &hooked, true)) return hooked;
  switch (message) {
    case WM_INITDIALOG: {
      LPCPROPSHEETPAGEW sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
      InitCopyDialogTexts(page, sheet, "Dlg_CopyProtect2Edit");
      CreateNoteTooltips(page);
      g_detailTooltip = CreateTooltipWindow(page);
      StoreNoteMarkRects(page);
      DetailShow(page, sheet, true);
      UpdateMessageArea(page, sheet, 214, 1);
      return 0;
    }
    case WM_COMMAND:
      return DetailCommand(page, wParam);
    case CPP_SHOW:
      // With lParam 1, sent after a change of kind, the lists stay as they are; otherwise they are
      // filled again.
      DetailShow(page, CopyDialogSheet(page), lParam != 1);
      return SetPageResult(page, 1);
    case CPP_CHECKLEAVE:
      // The page has nothing to hold back, since its combo changes are checked when they are made.
      return SetPageResult(page, 0);
    case WM_MEASUREITEM:
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && m->CtlID != 3200) m->itemHeight = 32;
      return 1;
    case WM_DRAWITEM:
      return DrawDetailItem(page, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    default:
      return ShowHelpTableMessage(message, wParam, lParam, kDetailHelp) ? 1 : 0;
  }
}
