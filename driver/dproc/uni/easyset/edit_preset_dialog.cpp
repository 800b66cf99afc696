// The Edit Easy Set dialog: every preset of the sheet as an editable copy (rename, comment, icon, kind, order,
// delete, import, export, restore options), with a paper preview and the setting list. OK replaces the
// sheet's list and writes the stores; Cancel leaves both as they were.
#include <cstring>
#include <new>

#include "common_messages.h"
#include "company_name.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "dialog_utils.h"
#include "easyset_dialogs.h"
#include "easyset_store.h"
#include "edit_fields.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "note_sources.h"
#include "page_hooks.h"
#include "preset_selector.h"
#include "preset_selector_support.h"
#include "setting_list.h"
#include "settings_document.h"
#include "sheet_context.h"

namespace {

// These ids must match the dialog template. kHelpMap below repeats most of them as plain numbers,
// so changing an id here means changing it there too; otherwise its help lookup no longer finds
// the control.
constexpr int kList = 1907, kUp = 1908, kDown = 1909, kDelete = 1910, kImport = 1911, kExport = 1912;
constexpr int kOption = 1913, kToggle = 1914, kName = 1901, kIconBox = 1902, kSharing = 1904, kComment = 1906;
constexpr int kNameLabel = 1900, kCommentLabel = 1905, kRemaining = 1918, kPreview = 1235, kStopIcon = 1015;
constexpr int kFocusTarget = 1199;
// Posted by DrawListEntry when the list paints a selected row other than nEditEasySetSel. Handling
// it later, in OnSelectionChange, lets the painting finish before any field is saved or a message
// box opens.
constexpr UINT kSelectionMessage = WM_USER + 0x300;
constexpr int kNameChars = 30, kCommentChars = 255;

// Pairs of control id and help topic, closed by the pair 0, 0. For example 1913, the restore
// options button, leads to topic 9760; controls without a topic carry kNoHelpTopic.
const DWORD kHelpMap[] = {1917, 9650, 1907, 9650, 1918,         9660, 1908,         9670, 1909, 9680, 1910,
                          9690, 1911, 9700, 1912, 9710,         1900, 9720,         1901, 9720, 1905, 9730,
                          1906, 9730, 1902, 9740, 1903,         9740, 1904,         9750, 1913, 9760, 1914,
                          9770, 1915, 9780, 1199, kNoHelpTopic, 1235, kNoHelpTopic, 0,    0};

// The item data of one list entry; the list box owns it. The preset copy comes first: the constraint
// notes and the preset drawing read an entry's preset through that first field.
struct EditEntry {
  // Owned by the entry. CommitEditEntry may put a new item here and the old one is then freed, so
  // a pointer to the copy must not be kept across a commit.
  EasySetItem* copy;
  // Marks the item that was the sheet's current one at opening. It does not follow the selection
  // in this dialog; OnOk uses it to make the same preset current in the edited list, wherever it
  // has been moved.
  int32_t isCurrent;
  // Null when the preset's text could not be loaded. Such an entry from the sheet's list stays
  // editable and is previewed with the sheet's own settings, while OnImport refuses a file that
  // ends up this way.
  SettingsRecord* record;
  OEMDEV dev;  // the sheet's settings at opening with the preset read over them; the record refers to it
};

HWND g_tooltip = nullptr;
// LB_DELETESTRING makes the list box send WM_DELETEITEM before it returns, so setting this flag
// just around that one call is enough to keep the moved entry from being freed.
bool g_moving = false;  // an entry is taken out and put back: its data stays

// Null until Init has stored the pointer, so messages that reach the dialog before WM_INITDIALOG
// see no sheet.
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

HWND ListBox(HWND dialog) { return GetDlgItem(dialog, kList); }
int EntryCount(HWND dialog) { return static_cast<int>(SendMessageW(ListBox(dialog), LB_GETCOUNT, 0, 0)); }

// Gives null for index -1 (nothing selected) and for an index past the end, where the list box
// answers LB_ERR. Callers test the result instead of checking the index first.
EditEntry* EntryAt(HWND dialog, int index) {
  if (index < 0) return nullptr;
  const LRESULT data = SendMessageW(ListBox(dialog), LB_GETITEMDATA, index, 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<EditEntry*>(data);
}

// Follows nEditEasySetSel and not the highlighted row. After a click the two differ until
// OnSelectionChange runs, and in that gap this still gives the entry whose values are in the
// fields, which is the one CommitEditEntry must save.
EditEntry* CurrentEntry(HWND dialog) { return EntryAt(dialog, nEditEasySetSel); }

// The record goes first because it refers to the dev inside the entry. The preset copy is freed
// here too, so whoever passed it to NewEntry must not free it again.
void FreeEntry(EditEntry* e) {
  if (!e) return;
  if (e->record) FreeSettingsRecord(e->record);
  FreeEasySetItem(e->copy);
  delete e;
}

// Reads the preset's text with every restore group into the entry's record, over the sheet's settings.
void LoadEntryRecord(EditEntry* e, LPCPROPSHEETPAGEW sheet) {
  if (const OEMDEV* dev = GetSheetOEMDEVBackup(sheet)) e->dev = *dev;
  if (!e->copy) return;
  // The restore flags are all set on a local copy of the item, so every group is read into the
  // record while the preset keeps the user's own choice of groups. The local copy borrows the
  // item's contents and must not be freed.
  EasySetItem all = *e->copy;
  std::memset(all.header.restore, 1, sizeof all.header.restore);
  e->record = LoadSettingsRecord(GetSheetPrinterHandle(sheet), &all, &e->dev);
}

// On success the entry owns copy; on null the caller still owns it and must free it. A preset that
// cannot be read does not make this fail: the entry comes back with a null record, which callers
// have to test themselves.
EditEntry* NewEntry(EasySetItem* copy, int32_t isCurrent, LPCPROPSHEETPAGEW sheet) {
  auto* e = new (std::nothrow) EditEntry{};
  if (!e) return nullptr;
  e->copy = copy;
  e->isCurrent = isCurrent;
  LoadEntryRecord(e, sheet);
  return e;
}

struct Counts {
  int shared = 0;
  int privates = 0;
};

// Counts by isPrivate alone, so the factory item is included under whichever kind it carries. The
// numbers describe the edited entries and not the stores, so deletions, imports and changes of
// kind show at once.
Counts CountEntries(HWND dialog) {
  Counts c;
  for (int i = 0, n = EntryCount(dialog); i < n; ++i)
    if (const EditEntry* e = EntryAt(dialog, i); e && e->copy) (e->copy->isPrivate ? c.privates : c.shared)++;
  return c;
}

// The factory item is locked for everybody, a private preset is open to its user, and a shared one
// only to an administrator. So a user without that right can select a shared preset and look at
// it, but its fields stay disabled.
bool Editable(const EditEntry* e, bool administrator) {
  return e && e->copy && e->copy->header.factory == 0 && (e->copy->isPrivate || administrator);
}

bool NameEmpty(HWND dialog) { return GetWindowTextLengthW(GetDlgItem(dialog, kName)) == 0; }

void Enable(HWND dialog, int id, bool on) {
  if (HWND c = GetDlgItem(dialog, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}

void RedrawList(HWND dialog) { InvalidateRect(ListBox(dialog), nullptr, TRUE); }

// A button switched off while it has the focus gives the focus to the list.
void EnableButton(HWND dialog, int id, bool on) {
  HWND b = GetDlgItem(dialog, id);
  if (!b) return;
  // A disabled window that keeps the focus would leave the keyboard without a target. SetFocus
  // does not update the default-button frame as the dialog manager would, so the style is reset by
  // hand first.
  if (!on && GetFocus() == b) {
    SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SetFocus(ListBox(dialog));
  }
  EnableWindow(b, on ? TRUE : FALSE);
}

// With three entries, row 0 allows only Down, row 2 only Up, and no selection (-1) neither.
// Editable plays no part: order belongs to the user, so shared and factory entries can be moved as
// well.
void UpdateUpDown(HWND dialog) {
  const int sel = static_cast<int>(SendMessageW(ListBox(dialog), LB_GETCURSEL, 0, 0));
  const int n = EntryCount(dialog);
  EnableButton(dialog, kUp, sel > 0);
  EnableButton(dialog, kDown, sel >= 0 && sel < n - 1);
}

void UpdateEditEasySetControls(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  const bool admin = SheetCanAdminister(sheet);
  const EditEntry* e = CurrentEntry(dialog);
  const bool editable = Editable(e, admin);
  for (int id : {kNameLabel, kName, kCommentLabel, kComment, kIconBox, kOption}) Enable(dialog, id, editable);
  EnableButton(dialog, kDelete, editable);
  Enable(dialog, kIconPickerCombo, editable && e->copy->header.hasIcon);
  const Counts c = CountEntries(dialog);
  bool sharing = admin && editable;
  // Changing the kind adds one preset to the other kind, so the limit tested is that of the
  // target: a private preset can become shared only while there is room among the shared ones, and
  // the reverse.
  if (sharing) sharing = e->copy->isPrivate ? c.shared < kMaxSharedEasySets : c.privates < kMaxPrivateEasySets;
  Enable(dialog, kSharing, sharing);
  // An import always becomes a private preset, hence the private limit. The name must not be empty
  // because OnImport first commits the current fields, and an empty name would stop it there.
  EnableButton(dialog, kImport, !NameEmpty(dialog) && c.privates < kMaxPrivateEasySets);
  EnableButton(dialog, kExport, !NameEmpty(dialog) && e && editable);
}

void UpdateRemainingCountText(HWND dialog) {
  WCHAR format[48] = {};
  GetDialogTableText("Dlg_EditEasySet", "EditEasy_Num", format, 48);
  if (!format[0]) return;
  const Counts c = CountEntries(dialog);
  // An administrator may fill both kinds, so both counts come off the overall limit; others can
  // add only private presets. With 3 shared and 4 private entries an administrator sees
  // kMaxEasySetsInAll - 7, another user kMaxPrivateEasySets - 4.
  const int left = SheetCanAdminister(SheetOf(dialog)) ? (kMaxEasySetsInAll - c.shared) - c.privates
                                                       : kMaxPrivateEasySets - c.privates;
  WCHAR text[96] = {};
  FormatPoolText(text, 96, format, {platform::FormatArg(left)});
  SetDlgItemTextW(dialog, kRemaining, text);
}

void RebuildMessageArea(HWND dialog) { UpdateMessageArea(dialog, SheetOf(dialog), kEditEasySetTemplate, 0); }

// The paper view draws from the sheet's live settings, so the entry's settings are copied over
// them before repainting. Without a loaded record the backup made in Init is shown instead;
// OnDestroy copies that backup back at the end.
void ShowEditEntryPreview(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const EditEntry* e = CurrentEntry(dialog);
  if (dev) {
    if (e && e->record)
      *dev = e->dev;
    else if (const OEMDEV* backup = GetSheetOEMDEVBackup(sheet))
      *dev = *backup;
  }
  InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, TRUE);
}

void RefillSettingList(HWND dialog) {
  const EditEntry* e = CurrentEntry(dialog);
  FillSettingListForTab(dialog, SheetOf(dialog), e ? e->record : nullptr, e ? &e->dev : nullptr);
}

// nEditEasySetSel must already point to the entry being loaded. Setting the name field sends
// EN_CHANGE, whose handler writes the text into the current entry; with the old index still in
// place, the new preset's name would overwrite the previous preset's name.
void LoadFields(HWND dialog) {
  const EditEntry* e = CurrentEntry(dialog);
  if (!e || !e->copy) return;
  WCHAR name[kEasySetNameChars] = {}, comment[257] = {};
  lstrcpynW(name, e->copy->header.name, kEasySetNameChars);
  lstrcpynW(comment, e->copy->header.comment, 257);
  SetDlgItemTextW(dialog, kName, name);
  SetDlgItemTextW(dialog, kComment, comment);
  CheckDlgButton(dialog, kIconBox, e->copy->header.hasIcon ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessageW(dialog, kIconPickerCombo, CB_SETCURSEL, PresetIconComboIndex(e->copy->header.iconIndex), 0);
  CheckDlgButton(dialog, kSharing, e->copy->isPrivate ? BST_UNCHECKED : BST_CHECKED);
}

// Names need to be unique only within one kind: a shared "Draft" and a private "Draft" may stand
// side by side, since the stored order tells them apart by kind. The comparison is case-sensitive,
// so "draft" and "Draft" also differ. self must have a copy.
bool NameTakenByOther(HWND dialog, const WCHAR* name, const EditEntry* self) {
  for (int i = 0, n = EntryCount(dialog); i < n; ++i) {
    const EditEntry* e = EntryAt(dialog, i);
    if (!e || e == self || !e->copy || (e->copy->isPrivate != 0) != (self->copy->isPrivate != 0)) continue;
    WCHAR other[kEasySetNameChars];
    lstrcpynW(other, e->copy->header.name, kEasySetNameChars);
    if (lstrcmpW(other, name) == 0) return true;
  }
  return false;
}

// The whole field is cleared first so that no tail of a longer old text stays behind the
// terminator in the fixed-size header. units counts the terminator, so at most units - 1
// characters are kept. text must not lie inside field, or it would be wiped before it is copied.
void CopyName(WCHAR* field, const WCHAR* text, size_t units) {
  std::memset(field, 0, units * sizeof(WCHAR));
  lstrcpynW(field, text, static_cast<int>(units));
}

// Takes the fields into the current entry's copy; false (the entry stays selected) for a duplicate or empty name.
bool CommitEditEntry(HWND dialog) {
  EditEntry* e = CurrentEntry(dialog);
  // With no current entry there is nothing to save, and the callers may go on.
  if (!e || !e->copy) return true;
  WCHAR name[kEasySetNameChars] = {};
  GetDlgItemTextW(dialog, kName, name, kEasySetNameChars);
  RebuildMessageArea(dialog);
  bool ok = true;
  if (NameTakenByOther(dialog, name, e)) {
    ShowMessageBoxText(dialog, 1, 4, 161, MB_OK | MB_ICONWARNING, name, nullptr);
    ok = false;
  } else if (!name[0]) {
    ok = false;
  }
  if (!ok) {
    // The list box has usually moved its highlight to the clicked row by now; this puts it back on
    // the entry that still needs a valid name, so that highlight and fields agree again.
    SendMessageW(ListBox(dialog), LB_SETCURSEL, nEditEasySetSel, 0);
    FocusDlgItem(dialog, kName);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return false;
  }
  WCHAR comment[256] = {};
  GetDlgItemTextW(dialog, kComment, comment, 256);
  CopyName(e->copy->header.name, name, kEasySetNameChars);
  CopyName(e->copy->header.comment, comment, 256);
  e->copy->header.hasIcon = IsDlgButtonChecked(dialog, kIconBox) == BST_CHECKED ? 1 : 0;
  int icon = PickerIcon(dialog);
  // Without a picker selection the leading digits of the first combo string give the icon: "12" is
  // read as 1, then 1 * 10 + 2 = 12. The length test keeps the string within the 16-character
  // buffer, and an empty combo leaves icon negative, so the stored index stays.
  if (icon < 0) {
    // No picker selection: its first entry.
    WCHAR first[16] = {};
    if (SendDlgItemMessageW(dialog, kIconPickerCombo, CB_GETLBTEXTLEN, 0, 0) < 16 &&
        SendDlgItemMessageW(dialog, kIconPickerCombo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first)) > 0) {
      icon = 0;
      for (const WCHAR* p = first; *p >= WSTR('0') && *p <= WSTR('9'); ++p) icon = icon * 10 + (*p - WSTR('0'));
    }
  }
  if (icon >= 0) e->copy->header.iconIndex = icon;
  // The preset's text has its own copy of the header, and OnExport writes from the text, so it is
  // rebuilt after each change of fields. When no new item can be made, the old copy stays valid
  // and in place.
  if (EasySetItem* rewritten = RewriteEasySetItemHeader(e->copy)) e->copy = rewritten;
  return true;
}

// Brings everything that depends on the selection in line with nEditEasySetSel, which the caller
// has to set beforehand.
void AfterSelection(HWND dialog) {
  DoConstraints(0, dialog, g_tooltip, kList, -1);
  LoadFields(dialog);
  UpdateUpDown(dialog);
  UpdateEditEasySetControls(dialog);
  ShowEditEntryPreview(dialog);
  RebuildMessageArea(dialog);
  RefillSettingList(dialog);
}

void OnSelectionChange(HWND dialog) {
  const int sel = static_cast<int>(SendMessageW(ListBox(dialog), LB_GETCURSEL, 0, 0));
  if (sel < 0) return;
  // The old entry is saved before the index moves on, because the fields still hold its values. If
  // that is refused, CommitEditEntry has already put the highlight back and nothing else may
  // change.
  if (nEditEasySetSel >= 0 && !CommitEditEntry(dialog)) return;
  nEditEasySetSel = sel;
  AfterSelection(dialog);
}

// Shows or hides the setting-list pane (the dialog grows or shrinks below the toggle button).
void ToggleSettingPane(HWND dialog) {
  RECT dlg{}, tab{}, toggle{}, ok{}, cancel{}, help{};
  GetWindowRect(dialog, &dlg);
  HWND tabWindow = GetDlgItem(dialog, kSettingTabControl);
  HWND listView = GetDlgItem(dialog, kSettingListView);
  HWND buttons[3] = {GetDlgItem(dialog, IDOK), GetDlgItem(dialog, IDCANCEL), GetDlgItem(dialog, 9)};
  if (!tabWindow || !buttons[0]) return;
  GetWindowRect(tabWindow, &tab);
  // The pane ends with the lower of the tab control and the list view (the list may sit below the tabs).
  if (listView) {
    RECT lv{};
    GetWindowRect(listView, &lv);
    if (lv.bottom > tab.bottom) tab.bottom = lv.bottom;
  }
  GetWindowRect(GetDlgItem(dialog, kToggle), &toggle);
  GetWindowRect(buttons[0], &ok);
  GetWindowRect(buttons[1], &cancel);
  GetWindowRect(buttons[2], &help);
  // The lowest control that stays whatever the pane does (the list, its buttons, the preview, the message
  // area): the buttons go below it, so that nothing is left outside the window when the pane is hidden.
  LONG rest = toggle.bottom;
  // Only children that carry WS_VISIBLE count, so hidden controls of the template do not push the
  // buttons down.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c == tabWindow || c == listView || c == buttons[0] || c == buttons[1] || c == buttons[2]) continue;
    if (!(GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    if (r.bottom > rest) rest = r.bottom;
  }
  // The style bit is read instead of calling IsWindowVisible, because Init calls this while the
  // dialog itself is hidden, when IsWindowVisible would be false for every child. shown is the
  // state before the switch.
  const bool shown = (GetWindowLongPtrW(tabWindow, GWL_STYLE) & WS_VISIBLE) != 0;
  const LONG bottom = shown || tab.bottom < rest ? rest : tab.bottom;
  const int buttonTop = bottom + 5;
  // In screen coordinates, with the dialog's top at 100, rest 400, the pane ending at 600 and
  // buttons 23 high: hiding puts the buttons at 405 and the height is 405 + 23 + 12 - 100 = 340;
  // showing gives 605 and 540. The width does not change.
  const int height = buttonTop + (ok.bottom - ok.top) + 12 - dlg.top;
  const int show = shown ? SW_HIDE : SW_SHOW;
  ShowWindow(tabWindow, show);
  if (listView) ShowWindow(listView, show);
  const RECT* rects[3] = {&ok, &cancel, &help};
  for (int i = 0; i < 3; ++i) {
    if (!buttons[i]) continue;
    POINT p{rects[i]->left, buttonTop};
    ScreenToClient(dialog, &p);
    SetWindowPos(buttons[i], nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(dialog, nullptr, 0, 0, dlg.right - dlg.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  WCHAR text[48] = {};
  // The label names what the next click will do, so it is the opposite of the state just set up. A
  // missing text leaves the old label.
  GetDialogTableText("Dlg_EditEasySet", shown ? "EditEasy_ShowSetting" : "EditEasy_HideSetting", text, 48);
  if (text[0]) SetDlgItemTextW(dialog, kToggle, text);
}

INT_PTR Init(HWND dialog, LPARAM lParam) {
  auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  nEditEasySetSel = -1;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  // This must come before the entries are made: each one starts from the backup, and the preview
  // later overwrites the live settings, which OnDestroy restores from here.
  if (dev && backup) *backup = *dev;
  SetPresetDialogTexts(dialog, "Dlg_EditEasySet");
  ShowWindow(dialog, SW_HIDE);
  EnableWindow(dialog, FALSE);
  ToggleSettingPane(dialog);
  ShowWindow(dialog, SW_SHOW);
  EnableWindow(dialog, TRUE);
  InitSettingListTabs(GetDlgItem(dialog, kSettingTabControl));
  InitSettingListColumns(GetDlgItem(dialog, kSettingListView));
  CreateNoteTooltips(dialog);
  if (g_tooltip && IsWindow(g_tooltip)) DestroyWindow(g_tooltip);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  SetEditFieldLimit(dialog, 0, kName, kNameChars);
  SetEditFieldLimit(dialog, 0, kComment, kCommentChars);

  const SheetUiState* ui = GetSheetUiState(sheet);
  const EasySetList* list = ui ? ui->pEasySetList : nullptr;
  HWND box = ListBox(dialog);
  SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  for (const EasySetItem* item = list ? list->head : nullptr; item; item = item->next) {
    EasySetItem* copy = CloneEasySetItem(item);
    if (!copy) continue;
    EditEntry* e = NewEntry(copy, item == list->current ? 1 : 0, sheet);
    // NewEntry did not take the copy, so it is freed here. Entries already in the list need no
    // care on this path: closing the dialog removes them through OnDestroy.
    if (!e) {
      FreeEasySetItem(copy);
      SendMessageW(box, WM_SETREDRAW, TRUE, 0);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    WCHAR name[kEasySetNameChars];
    lstrcpynW(name, copy->header.name, kEasySetNameChars);
    const LRESULT at = SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) {
      FreeEntry(e);
      continue;
    }
    // From here on the list box owns the entry, and WM_DELETEITEM is what frees it.
    SendMessageW(box, LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(e));
  }
  SendMessageW(box, WM_SETREDRAW, TRUE, 0);

  if (GetPresetIconCount() > 0) {
    FillPresetIconCombo(dialog);
    SendDlgItemMessageW(dialog, kIconPickerCombo, CB_SETCURSEL, 0, 0);
  } else {
    EnableWindow(GetDlgItem(dialog, kIconBox), FALSE);
    EnableWindow(GetDlgItem(dialog, kIconPickerCombo), FALSE);
  }
  // The first entry is selected when none was the sheet's current item.
  int current = 0;
  for (int i = 0, n = EntryCount(dialog); i < n; ++i)
    if (const EditEntry* e = EntryAt(dialog, i); e && e->isCurrent) {
      current = i;
      break;
    }
  if (EntryCount(dialog) > 0) {
    nEditEasySetSel = current;
    SendMessageW(box, LB_SETCURSEL, current, 0);
    LoadFields(dialog);
  }
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  UpdateUpDown(dialog);
  UpdateEditEasySetControls(dialog);
  UpdateRemainingCountText(dialog);
  ShowEditEntryPreview(dialog);
  RebuildMessageArea(dialog);
  LoadShowSettingNames();
  RefillSettingList(dialog);
  // Posted so that it runs after the dialog manager has set its own initial focus, which follows
  // from returning TRUE. WM_NEXTDLGCTL also keeps the default-button state right, unlike a plain
  // SetFocus.
  PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kFocusTarget)), TRUE);
  return TRUE;
}

// Taking the row out before inserting it makes the target index right in both directions: in A B
// C, moving A down deletes row 0, leaving B C, and inserts at 1, giving B A C. nEditEasySetSel
// moves along, so the same entry stays current and its fields need no commit or reload.
void MoveEntry(HWND dialog, int delta) {
  HWND box = ListBox(dialog);
  const int sel = static_cast<int>(SendMessageW(box, LB_GETCURSEL, 0, 0));
  const int to = sel + delta;
  if (sel < 0 || to < 0 || to >= EntryCount(dialog)) return;
  EditEntry* e = EntryAt(dialog, sel);
  WCHAR name[kEasySetNameChars] = {};
  if (e && e->copy) lstrcpynW(name, e->copy->header.name, kEasySetNameChars);
  g_moving = true;
  SendMessageW(box, LB_DELETESTRING, sel, 0);
  g_moving = false;
  SendMessageW(box, LB_INSERTSTRING, to, reinterpret_cast<LPARAM>(name));
  SendMessageW(box, LB_SETITEMDATA, to, reinterpret_cast<LPARAM>(e));
  SendMessageW(box, LB_SETCURSEL, to, 0);
  nEditEasySetSel = to;
  UpdateUpDown(dialog);
}

void OnDelete(HWND dialog) {
  WCHAR name[kEasySetNameChars] = {};
  GetDlgItemTextW(dialog, kName, name, kEasySetNameChars);
  if (ShowMessageBoxText(dialog, 5, 6, 300, MB_YESNO | MB_ICONQUESTION, name, nullptr) != IDYES) return;
  HWND box = ListBox(dialog);
  const int at = nEditEasySetSel;
  if (at < 0) return;
  // This frees the entry through WM_DELETEITEM, so any EditEntry pointer fetched earlier, such as
  // the one in Command, must not be used afterwards.
  SendMessageW(box, LB_DELETESTRING, at, 0);
  // Reset before the fields are cleared: the EN_CHANGE from the emptied name then finds no current
  // entry. Otherwise it would blank the name of the entry that moved into this row and disable the
  // list and the OK button.
  nEditEasySetSel = -1;
  SetDlgItemTextW(dialog, kName, WSTR(""));
  SetDlgItemTextW(dialog, kComment, WSTR(""));
  DoConstraints(0, dialog, g_tooltip, kList, -1);
  const int n = EntryCount(dialog);
  if (n == 0) {
    FocusDlgItem(dialog, IDOK);
  } else {
    SetFocus(box);
    // The row that slid into the gap is selected, or the new last one when the end was deleted: of
    // three rows, deleting row 0 selects row 0, deleting row 2 leaves n = 2 and selects row 1.
    const int next = at < n ? at : n - 1;
    SendMessageW(box, LB_SETCURSEL, next, 0);
    nEditEasySetSel = next;
    LoadFields(dialog);
    DoConstraints(0, dialog, g_tooltip, kList, -1);
    RefillSettingList(dialog);
  }
  UpdateRemainingCountText(dialog);
  UpdateUpDown(dialog);
  UpdateEditEasySetControls(dialog);
  ShowEditEntryPreview(dialog);
  RebuildMessageArea(dialog);
}

void OnImport(HWND dialog) {
  // The selection will move to the imported preset, so the fields of the present one are saved
  // first; a refused name stops the import before a file is asked for.
  if (!CommitEditEntry(dialog)) return;
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  PresetSheetNames names;
  GetPresetSheetNames(sheet, &names);
  EasySetFileRequest request{};
  request.kind = kEasySetFileImport;
  request.company = CompanyName();
  request.printerName = names.printerName;
  request.owner = dialog;
  request.printer = names.printer;
  request.editDialog = dialog;
  if (!SelectEasySetFile(&request)) return;
  EasySetItem* item = CreateEasySetItemFromFile(request.path, request.name, request.comment);
  EditEntry* e = nullptr;
  if (item) {
    item->isPrivate = 1;
    e = NewEntry(item, 0, sheet);
    // A file whose settings do not read (a number outside its field) would be a preset that never applies:
    // it is refused like a file that does not read at all.
    if (e && !e->record) {
      FreeEntry(e);
      e = nullptr;
      // FreeEntry has already freed the item as the entry's copy. Clearing the pointer keeps the
      // failure path below from freeing it a second time.
      item = nullptr;
    }
  }
  LRESULT at = -1;
  if (e) {
    WCHAR name[kEasySetNameChars];
    lstrcpynW(name, item->header.name, kEasySetNameChars);
    at = SendMessageW(ListBox(dialog), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  // All failures meet here with at still -1: an unreadable file, no memory, unusable settings or a
  // full list box. Once an entry exists it owns the item, so only one of the two is freed.
  if (at < 0) {
    if (e)
      FreeEntry(e);
    else
      FreeEasySetItem(item);
    WCHAR caption[260] = {};
    GetWindowTextW(dialog, caption, 260);
    WCHAR text[400] = {};
    GetMessageText(242, text, 400);
    MessageBoxW(dialog, text, caption, MB_OK | MB_ICONWARNING);
    return;
  }
  SendMessageW(ListBox(dialog), LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(e));
  SendMessageW(ListBox(dialog), LB_SETCURSEL, at, 0);
  // nEditEasySetSel still names the previous entry, so this commits that one again and then moves
  // on. The new entry is already in the list and takes part in the name check: if it has the same
  // name as the previous private preset, the duplicate message appears and the selection stays
  // there.
  OnSelectionChange(dialog);
  UpdateRemainingCountText(dialog);
}

void OnExport(HWND dialog) {
  if (!CommitEditEntry(dialog)) return;
  EditEntry* e = CurrentEntry(dialog);
  if (!e || !e->copy) return;
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  PresetSheetNames names;
  GetPresetSheetNames(sheet, &names);
  EasySetFileRequest request{};
  request.kind = kEasySetFileExport;
  request.company = CompanyName();
  request.printerName = names.printerName;
  request.owner = dialog;
  request.printer = names.printer;
  lstrcpynW(request.name, e->copy->header.name, 32);
  lstrcpynW(request.comment, e->copy->header.comment, 256);
  // A failed write shows the message and asks for a file again, with the request still holding the
  // last entries; the loop ends with a successful write or when the user cancels the file dialog.
  while (SelectEasySetFile(&request)) {
    // textBytes counts bytes while the parser takes UTF-16 units, so 2000 bytes are passed as
    // 1000.
    SettingsDocument* doc = ParseSettingsDocument(e->copy->text, e->copy->header.textBytes / 2);
    const bool written = doc && WriteSettingsFile(doc, request.path);
    if (doc) FreeSettingsDocument(doc);
    if (written) return;
    WCHAR text[400] = {};
    GetMessageText(243, text, 400);
    if (text[0]) {
      WCHAR caption[260] = {};
      GetWindowTextW(dialog, caption, 260);
      MessageBoxW(dialog, text, caption, MB_OK | MB_ICONWARNING);
    }
  }
}

void OnOption(HWND dialog) {
  EditEntry* e = CurrentEntry(dialog);
  if (!e || !e->copy) return;
  // The option dialog gets the restore flags of the entry's copy directly, not a duplicate. They
  // reach the preset's text with the next CommitEditEntry, and Cancel in this dialog still drops
  // them with the copy.
  EasySetOptionParam param{SheetOf(dialog), e->copy->header.restore};
  if (MyDialogBox(GetDialogResourceModule(), dialog, kEasySetOptionTemplate, EasySetOptionDlgProc,
                  reinterpret_cast<LPARAM>(&param)) == IDOK)
    ShowEditEntryPreview(dialog);
}

void OnOk(HWND dialog) {
  if (!CommitEditEntry(dialog)) return;
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  EasySetList* list = ui ? ui->pEasySetList : nullptr;
  if (!list) {
    EndDialog(dialog, IDCANCEL);
    return;
  }
  // The edited list in entry order; the sheet's list is replaced only when every copy could be taken.
  EasySetList* edited = AllocateEasySetList();
  if (!edited) return;
  for (int i = 0, n = EntryCount(dialog); i < n; ++i) {
    const EditEntry* e = EntryAt(dialog, i);
    if (!e || !e->copy) continue;
    EasySetItem* clone = CloneEasySetItem(e->copy);
    if (!clone) continue;
    if (!AppendEasySet(edited, clone, clone->isPrivate)) {
      FreeEasySetItem(clone);
      continue;
    }
    // current has to point to the clone, since the entry's own copy is freed with the dialog.
    if (e->isCurrent) edited->current = clone;
  }
  PresetSheetNames names;
  GetPresetSheetNames(sheet, &names);
  // The shared store only from an administrator (a user never changes shared presets, and the store would
  // refuse the write anyway); a failed save leaves both stores as they were.
  const int stored =
      WriteEditedEasySets(edited, CompanyName(), names.printerName, names.driverName, SheetCanAdminister(sheet));
  // The stores are written before the sheet's list is touched. After a failure the dialog stays
  // open with all its entries, so the user can try again or cancel.
  if (!stored) {
    FreeEasySetList(edited);
    ShowMessageBox(dialog, 1, kEasySetStoreFailedMessage, 0, MB_OK | MB_ICONWARNING, 0, 0);
    return;
  }
  FreeEasySetItems(list);
  // The items change hands, but the list object stays, because the sheet's state keeps pointing to
  // it. edited is emptied before it is freed; otherwise its items, now owned by the sheet's list,
  // would be freed with it.
  list->head = edited->head;
  list->tail = edited->tail;
  list->current = edited->current;
  edited->head = edited->tail = edited->current = nullptr;
  FreeEasySetList(edited);
  EndDialog(dialog, IDOK);
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  EditEntry* e = CurrentEntry(dialog);
  switch (id) {
    case IDOK:
      OnOk(dialog);
      return TRUE;
    case IDCANCEL:
      // Nothing has been stored at this point, so Cancel only closes the dialog; the entries and
      // the preview settings are dealt with in OnDestroy.
      nEditEasySetSel = -1;
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 9645);
      return TRUE;
    case kUp:
      MoveEntry(dialog, -1);
      return TRUE;
    case kDown:
      MoveEntry(dialog, 1);
      return TRUE;
    case kDelete:
      OnDelete(dialog);
      return TRUE;
    case kImport:
      OnImport(dialog);
      return TRUE;
    case kExport:
      OnExport(dialog);
      return TRUE;
    case kOption:
      OnOption(dialog);
      return TRUE;
    case kToggle:
      ToggleSettingPane(dialog);
      return TRUE;
    case kName:
      if (code == EN_UPDATE) FilterEditFieldText(dialog, 0, kName, 0, 0, 0, kNameChars);
      if (code == EN_CHANGE && e && e->copy) {
        WCHAR name[kEasySetNameChars] = {};
        GetDlgItemTextW(dialog, kName, name, kEasySetNameChars);
        // The name goes into the copy with every keystroke so that the redrawn row follows the
        // typing. Duplicates are not checked here but only at the next commit, as a half-typed
        // name may briefly match another one.
        CopyName(e->copy->header.name, name, kEasySetNameChars);
        RedrawList(dialog);
        const bool any = name[0] != 0;
        // While the name is empty the user cannot leave the entry or press OK. This is why
        // CommitEditEntry can refuse an empty name without showing a message.
        EnableWindow(ListBox(dialog), any ? TRUE : FALSE);
        EnableWindow(GetDlgItem(dialog, IDOK), any ? TRUE : FALSE);
        if (any)
          UpdateUpDown(dialog);
        else
          EnableButton(dialog, kUp, false), EnableButton(dialog, kDown, false);
        UpdateEditEasySetControls(dialog);
      }
      return TRUE;
    case kComment:
      if (code == EN_UPDATE) FilterEditFieldText(dialog, 0, kComment, 0, 0, 0, kCommentChars);
      return TRUE;
    case kIconBox:
      if (e && e->copy) {
        e->copy->header.hasIcon = IsDlgButtonChecked(dialog, kIconBox) == BST_CHECKED ? 1 : 0;
        Enable(dialog, kIconPickerCombo, e->copy->header.hasIcon != 0);
        RedrawList(dialog);
      }
      return TRUE;
    case kIconPickerCombo:
      if (code == CBN_SELENDOK && e && e->copy) {
        const int icon = PickerIcon(dialog);
        if (icon >= 0) e->copy->header.iconIndex = icon;
        RedrawList(dialog);
      }
      return TRUE;
    case kSharing:
      if (e && e->copy) {
        // A checked box means shared, so isPrivate becomes 0. The change moves the entry from one
        // count to the other, which can open or close the limits for sharing and import, so the
        // controls and the remaining number are refreshed. Whether the name is free in the new
        // kind is tested at the next commit.
        e->copy->isPrivate = IsDlgButtonChecked(dialog, kSharing) == BST_CHECKED ? 0 : 1;
        DoConstraints(0, dialog, g_tooltip, kList, -1);
        UpdateUpDown(dialog);
        UpdateEditEasySetControls(dialog);
        UpdateRemainingCountText(dialog);
        RedrawList(dialog);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void DrawListEntry(HWND dialog, const DRAWITEMSTRUCT* d) {
  DrawPresetItem(dialog, d, 0);
  // A change of selection is noticed from the drawing of the newly selected row. Repainting the
  // row that is already current posts nothing, so redraws do not start another round.
  if ((d->itemAction & ODA_SELECT) && (d->itemState & ODS_SELECTED) && static_cast<int>(d->itemID) != nEditEasySetSel)
    PostMessageW(dialog, kSelectionMessage, 0, 0);
}

// The background is painted in any case, so the preview goes blank when no entry is left.
// Otherwise the sheet's settings must already hold the entry's values, which ShowEditEntryPreview
// sees to.
void DrawPreview(HWND dialog, const DRAWITEMSTRUCT* d) {
  FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (CurrentEntry(dialog)) DrawPaperView(d->hDC, &d->rcItem, SheetOf(dialog), 0);
}

void OnDestroy(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  // The preview's use of the sheet's settings ends on every path out of the dialog.
  if (dev && backup) *dev = *backup;
  // Cleared before the entries are deleted, so that drawing or notifications arriving during the
  // teardown find no current entry instead of a freed one.
  nEditEasySetSel = -1;
  FreeShowSettingNames();
  if (g_tooltip && IsWindow(g_tooltip)) DestroyWindow(g_tooltip);
  g_tooltip = nullptr;
  // The entries go now, while the dialog can still be asked for them.
  HWND box = ListBox(dialog);
  while (box && SendMessageW(box, LB_GETCOUNT, 0, 0) > 0) SendMessageW(box, LB_DELETESTRING, 0, 0);
}

}  // namespace

INT_PTR CALLBACK EditEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, lParam);
    case WM_COMMAND:
      return Command(dialog, wParam);
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      // Another tab shows other settings of the same preset, so only the list is refilled; the
      // selection and the fields stay.
      if (h && h->idFrom == static_cast<UINT_PTR>(kSettingTabControl) && h->code == static_cast<UINT>(TCN_SELCHANGE))
        RefillSettingList(dialog);
      return FALSE;
    }
    case kSelectionMessage:
      OnSelectionChange(dialog);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!d) return FALSE;
      switch (d->CtlID) {
        case kStopIcon:
          DrawMessageAreaStopIcon(d);
          return TRUE;
        case kPreview:
          DrawPreview(dialog, d);
          return TRUE;
        case kIconPickerCombo:
          DrawIconPickerItem(dialog, d);
          return TRUE;
        case kList:
          DrawListEntry(dialog, d);
          return TRUE;
        case 1927:
        case 1929:
          DrawNoteMarks(dialog, static_cast<int32_t>(d->CtlID), d);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_DELETEITEM: {
      const auto* d = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
      // Reached for single deletions and for the emptying of the list in OnDestroy. The id is
      // tested because other owner-drawn controls, such as a combo box, can send this message too,
      // and their item data is no EditEntry.
      if (d && d->CtlID == static_cast<UINT>(kList) && !g_moving) FreeEntry(reinterpret_cast<EditEntry*>(d->itemData));
      return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowPresetDialogHelp(message, wParam, lParam, kHelpMap);
      return TRUE;
    case WM_DESTROY:
      OnDestroy(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}
