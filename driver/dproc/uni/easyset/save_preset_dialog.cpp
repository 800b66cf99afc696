// The Save Easy Set dialog: the sheet's settings stored as a new shared or private preset, with a name, an
// icon, a comment and (template 220) the groups of settings that applying it replaces.
#include <cstring>

#include "common_messages.h"
#include "company_name.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "easyset_dialogs.h"
#include "easyset_store.h"
#include "edit_fields.h"
#include "help.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "preset_selector.h"
#include "preset_selector_support.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

// Creates a preset from the sheet's settings and stores it before the dialog closes.
// SaveEasySetDlgProc picks the template at WM_INITDIALOG, offers each message to a bound hook
// first, and otherwise hands it to Init, Command or a drawing helper. Init keeps the sheet pointer
// in DWLP_USER, where Command and OnOk fetch it through SheetOf, so it has to run before them.
// OnOk checks the input, appends the item to the list and writes it out; when the write fails,
// DropNewItem takes the item off again. The template and tooltip globals are shared, so only one
// such dialog may be open.
constexpr int kName = 1901, kIconBox = 1902, kSharing = 1904, kComment = 1906, kNoteMark = 1995;
constexpr int kNameChars = 30, kCommentChars = 255;

// Pairs of control id and help topic, closed by a pair of zeros; an entry for a new control goes
// before that pair.
const DWORD kHelp167[] = {1900, 9600, 1901, 9600, 1902, 9630, 1903, 9630, 1904, 9620, 1905, 9610, 1906, 9610, 0, 0};
const DWORD kHelp220[] = {1900, 9601, 1901, 9601, 1902, 9631, 1903, 9631, 1904, 9621, 1905, 9611, 1906,
                          9611, 1919, 9632, 1920, 9633, 1921, 9634, 1922, 9635, 1923, 9636, 1924, 9637,
                          1925, 9638, 1926, 9639, 1928, 9640, 1034, 9642, 1032, 9643, 0,    0};

// The note marks' tooltip window while the dialog is open.
HWND g_tooltip = nullptr;
// The template the dialog runs (one Save dialog at a time).
int g_template = kSaveEasySetTemplate;

LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Checked means the preset will be shared. An administrator can choose only while both kinds have
// room: 29 shared and 19 private leave the box checked and enabled, 30 shared force it off, 29
// shared and 20 private force it on. Other users get it unchecked and disabled, so their presets
// are private.
void InitSharingBox(HWND dialog, LPCPROPSHEETPAGEW sheet, bool administrator) {
  const EasySetList* list = GetSheetUiState(sheet) ? GetSheetUiState(sheet)->pEasySetList : nullptr;
  bool checked = false, enabled = false;
  if (administrator && list) {
    const EasySetCounts c = CountEasySets(list);
    // The shared limit is tested first, so it decides when both kinds are full (30 + 20, the 50
    // allowed in all).
    if (c.shared >= kMaxSharedEasySets) {
      checked = false;
    } else if (c.privates >= kMaxPrivateEasySets) {
      checked = true;
    } else {
      checked = enabled = true;
    }
  } else if (administrator) {
    checked = enabled = true;
  }
  CheckDlgButton(dialog, kSharing, checked ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, kSharing), enabled ? TRUE : FALSE);
}

void InitIconPicker(HWND dialog) {
  const int count = GetPresetIconCount();
  if (count <= 0) {
    EnableWindow(GetDlgItem(dialog, kIconBox), FALSE);
    EnableWindow(GetDlgItem(dialog, kIconPickerCombo), FALSE);
    return;
  }
  FillPresetIconCombo(dialog);
  // Icon 56 needs a strip of at least 57 icons; with fewer the first entry is selected. The number
  // is turned into a position because icons the model does not offer are left out of the combo.
  const int index = count >= kPreferredPresetIcon + 1 ? PresetIconComboIndex(kPreferredPresetIcon) : 0;
  SendDlgItemMessageW(dialog, kIconPickerCombo, CB_SETCURSEL, index, 0);
  CheckDlgButton(dialog, kIconBox, BST_CHECKED);
  EnableIfVisible(GetDlgItem(dialog, kIconPickerCombo), TRUE);
}

INT_PTR Init(HWND dialog, LPARAM lParam) {
  auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  // Stored first, since SheetOf reads the sheet from here for every later command.
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  SetPresetDialogTexts(dialog, g_template == kSaveEasySetTemplate2 ? "Dlg_SaveEasySet2" : "Dlg_SaveEasySet");
  CreateNoteTooltips(dialog);
  // A tooltip left from an earlier run is destroyed before its handle is overwritten, otherwise
  // nothing could reach it any more.
  if (g_tooltip && IsWindow(g_tooltip)) DestroyWindow(g_tooltip);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  UpdateMessageArea(dialog, sheet, g_template, 0);
  SetEditFieldLimit(dialog, 0, kName, kNameChars);
  SetEditFieldLimit(dialog, 0, kComment, kCommentChars);
  const bool administrator = SheetCanAdminister(sheet);
  InitSharingBox(dialog, sheet, administrator);
  InitIconPicker(dialog);
  // Only the second template works with the restore boxes; the other one keeps the default flags
  // given to the new item.
  if (g_template == kSaveEasySetTemplate2) InitRestoreBoxes(dialog, kDefaultEasySetRestore, administrator);
  return TRUE;
}

// Takes the new tail item off the list again and makes `previous` current.
void DropNewItem(EasySetList* list, EasySetItem* item, EasySetItem* previous) {
  // Only the tail can be taken off. For any other item nothing is unlinked or freed, so the list
  // stays whole.
  if (list->tail != item) return;
  list->tail = item->prev;
  if (list->tail)
    list->tail->next = nullptr;
  else
    list->head = nullptr;
  // Current still points to the new item here, so it is moved back before the item is freed. If
  // the item was the only one, head and tail are both null by now.
  list->current = previous;
  FreeEasySetItem(item);
}

void OnOk(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  EasySetList* list = ui ? ui->pEasySetList : nullptr;
  PresetSheetNames names;
  if (!list || !GetPresetSheetNames(sheet, &names)) return;
  // The comment is checked only when the name has passed, so one field at a time can stop the
  // save.
  if (!ValidateEditField(dialog, 0, kName, 1, 0, 0, kNameChars) ||
      !ValidateEditField(dialog, 0, kComment, 1, 0, 0, kCommentChars))
    return;
  WCHAR name[kEasySetNameChars] = {};
  GetDlgItemTextW(dialog, kName, name, kEasySetNameChars);
  if (!name[0]) {
    ShowMessageBoxText(dialog, 1, 3, 100, MB_OK | MB_ICONWARNING, nullptr, nullptr);
    FocusDlgItem(dialog, kName);
    return;
  }
  const int32_t isPrivate = IsDlgButtonChecked(dialog, kSharing) == BST_CHECKED ? 0 : 1;
  // Only presets of the chosen kind count as duplicates, so toggling the sharing box can make a
  // refused name acceptable.
  if (HasPresetNamed(list, name, isPrivate)) {
    ShowMessageBoxText(dialog, 1, 4, 160, MB_OK | MB_ICONWARNING, name, nullptr);
    FocusDlgItem(dialog, kName);
    return;
  }
  // Holds the 255 characters the field allows plus the terminator.
  WCHAR comment[256] = {};
  GetDlgItemTextW(dialog, kComment, comment, 256);
  const bool hasIcon = IsDlgButtonChecked(dialog, kIconBox) == BST_CHECKED;
  // A picker choice is needed only for a preset that shows an icon: without an icon strip (or with the
  // Icon box off) the preset is saved without one.
  int icon = PickerIcon(dialog);
  // A ticked Icon box without a selection keeps the dialog open and moves the focus to the picker.
  if (icon < 0 && hasIcon) {
    FocusDlgItem(dialog, kIconPickerCombo);
    return;
  }
  // Reached only with the Icon box off, so the 0 goes into an item whose icon flag is 0 too.
  if (icon < 0) icon = 0;
  EasySetItem* item = CreateEasySetItemFromSheet(name, comment, kDefaultEasySetRestore, 0, hasIcon ? 1 : 0, icon,
                                                 names.printer, names.printerName, GetSheetOEMDEV(sheet), sheet);
  if (!item) return;
  // Remembered before current changes, so that a failed store can restore it.
  EasySetItem* previous = list->current;
  // Until the append succeeds the item belongs to this function and is freed here; afterwards it
  // is in the list and has to leave through DropNewItem.
  if (!AppendEasySet(list, item, isPrivate)) {
    FreeEasySetItem(item);
    return;
  }
  list->current = item;
  // The item was created with the default flags. The user's choice has to replace them before the
  // list is written, or the defaults would be stored.
  if (g_template == kSaveEasySetTemplate2) ReadRestoreBoxes(dialog, item->header.restore, SheetCanAdminister(sheet));
  // The new preset is stored at once; a store that cannot take it is reported and the preset is not kept.
  const int stored = isPrivate ? WritePrivateEasySetsAndOrder(list, CompanyName(), names.printerName, names.driverName)
                               : WriteSharedEasySetsAsAdmin(list, names.printerName);
  if (!stored) {
    DropNewItem(list, item, previous);
    ShowMessageBox(dialog, 1, kEasySetStoreFailedMessage, 0, MB_OK | MB_ICONWARNING, 0, 0);
    FocusDlgItem(dialog, kName);
    return;
  }
  // The shared write above is a separate call from the order write, which follows only once the
  // preset has been stored.
  if (!isPrivate) WriteEasySetOrder(list, CompanyName(), names.printerName, names.driverName);
  EndDialog(dialog, IDOK);
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  // Asked before the switch, so the restore boxes and their two buttons never reach it. In a
  // template without those boxes this returns false and the switch decides.
  if (HandleRestoreBoxCommand(dialog, id, SheetCanAdminister(sheet))) return TRUE;
  switch (id) {
    case IDOK:
      OnOk(dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    // 9 is the standard IDHELP command.
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, g_template == kSaveEasySetTemplate2 ? 9596 : 9595);
      return TRUE;
    case kIconBox:
      // Disabling the picker keeps its selection: with icon 56 chosen and the box then unticked,
      // OnOk passes 56 together with an icon flag of 0.
      EnableIfVisible(GetDlgItem(dialog, kIconPickerCombo),
                      IsDlgButtonChecked(dialog, kIconBox) == BST_CHECKED ? TRUE : FALSE);
      return TRUE;
    case kName:
      // EN_UPDATE arrives before the changed text is drawn, so the text is filtered before the
      // user sees it.
      if (code == EN_UPDATE) FilterEditFieldText(dialog, 0, kName, 0, 0, 0, kNameChars);
      return TRUE;
    case kComment:
      if (code == EN_UPDATE) FilterEditFieldText(dialog, 0, kComment, 0, 0, 0, kCommentChars);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK SaveEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Which of the two templates runs: the description's choice, as the selector made it.
    const DeviceDescription* desc = LibraryDeviceDescription();
    // Chosen ahead of the hook call, which receives the template number as its first argument.
    g_template = desc && desc->Dlg_EasySet == 2 ? kSaveEasySetTemplate2 : kSaveEasySetTemplate;
  }
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(g_template, dialog, message, wParam, lParam, &handled);
    // A message the hook handles ends here; for WM_INITDIALOG this means that Init does not run.
    if (handled) return result;
  }
  // Runs for each message the hook did not take, and its result does not stop the handling below.
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  const DWORD* helpMap = g_template == kSaveEasySetTemplate2 ? kHelp220 : kHelp167;
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, lParam);
    case WM_COMMAND:
      return Command(dialog, wParam);
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!d) return FALSE;
      if (d->CtlID == static_cast<UINT>(kIconPickerCombo)) {
        DrawIconPickerItem(dialog, d);
        return TRUE;
      }
      if (d->CtlID == static_cast<UINT>(kNoteMark)) {
        DrawNoteMarks(dialog, kNoteMark, d);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowPresetDialogHelp(message, wParam, lParam, helpMap);
      return TRUE;
    case WM_DESTROY:
      if (g_tooltip && IsWindow(g_tooltip)) DestroyWindow(g_tooltip);
      // Cleared so that the next Init does not test a handle that is no longer this dialog's.
      g_tooltip = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
