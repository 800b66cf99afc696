// Helpers of the selector's dialogs.
#include "preset_selector_support.h"

#include "control_utils.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "help.h"
#include "preset_selector.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "ui_dialog_tables.h"

namespace {

// Serves the preset dialogs with the sheet's printer names and administer test, texts from the
// dialog tables, preset name look-ups and the restore check boxes. The boxes go from
// InitRestoreBoxes, which fills them from flags, through HandleRestoreBoxCommand, which reacts to
// commands, to ReadRestoreBoxes, which turns them back into flags. SetBoxes and
// HandleRestoreBoxCommand both end in UpdateShareWatermarksBox, so box 1926 follows box 1925 after
// a fill as well as after a click. No state is kept here: it lives in the controls, and callers
// pass the administrator answer each time.
constexpr int kFirstRestoreBox = 1920, kShareWatermarksBox = 1926, kWatermarkBox = 1925;
constexpr int kProfileListBox = 1928, kDefaultButton = 1032, kSelectAllButton = 1034;

void UpdateShareWatermarksBox(HWND dialog, bool administrator) {
  const bool on = administrator && IsDlgButtonChecked(dialog, kWatermarkBox) == BST_CHECKED;
  if (HWND box = GetDlgItem(dialog, kShareWatermarksBox)) EnableIfVisible(box, on ? TRUE : FALSE);
}

void SetBoxes(HWND dialog, const uint8_t* flags, bool administrator) {
  // Box ids are consecutive, so flag 5 lands in box 1925 and flag 6 in 1926. The boxes must be set
  // before UpdateShareWatermarksBox runs, because it reads the check of 1925.
  for (int i = 0; i <= 6; ++i) CheckDlgButton(dialog, kFirstRestoreBox + i, flags[i] ? BST_CHECKED : BST_UNCHECKED);
  if (!administrator) CheckDlgButton(dialog, kShareWatermarksBox, BST_UNCHECKED);
  UpdateShareWatermarksBox(dialog, administrator);
}

}  // namespace

// On false the struct may be partly filled: the handle is stored before either name is asked for.
bool GetPresetSheetNames(LPCPROPSHEETPAGEW sheet, PresetSheetNames* names) {
  names->printer = GetSheetPrinterHandle(sheet);
  if (!names->printer || names->printer == INVALID_HANDLE_VALUE) return false;
  return GetPrinterName(names->printer, names->printerName, MAX_PATH) &&
         GetPrinterDriverName(names->printer, names->driverName);
}

bool SheetCanAdminister(LPCPROPSHEETPAGEW sheet) {
  PresetSheetNames names;
  return GetPresetSheetNames(sheet, &names) && CanAdministerPrinter(names.printerName);
}

void SetPresetDialogTexts(HWND dialog, const char* table) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable(table)) ApplyDlgDispStrings(dialog, own->rows);
}

void GetDialogTableText(const char* table, const char* keyword, WCHAR* out, int count) {
  if (!out || count <= 0) return;
  out[0] = 0;
  const DialogTextTable* t = FindDialogTextTable(table);
  if (!t) return;
  for (size_t r = 0; r < t->count; ++r) {
    const DlgDispStringRow& row = t->rows[r];
    // A row with an empty keyword ends the table, even before its row count is reached.
    if (!row.szKeyword[0]) break;
    // One byte more than the 32 copied keeps the key terminated when a keyword fills all 32.
    char key[33] = {};
    for (int i = 0; i < 32; ++i) key[i] = row.szKeyword[i];
    if (lstrcmpiA(key, keyword) != 0) continue;
    // The limit counts the terminator: a buffer of 100 receives at most 47 characters, one of 20
    // at most 19.
    lstrcpynW(out, row.szText, count < 48 ? count : 48);
    return;
  }
}

bool HasPresetNamed(const EasySetList* list, const WCHAR* name, int32_t isPrivate) {
  for (const EasySetItem* i = list ? list->head : nullptr; i; i = i->next) {
    // Kinds are compared as zero or non-zero, so a shared and a private preset may carry the same
    // name.
    if ((i->isPrivate != 0) != (isPrivate != 0)) continue;
    WCHAR own[kEasySetNameChars];
    lstrcpynW(own, i->header.name, kEasySetNameChars);
    if (lstrcmpW(own, name) == 0) return true;
  }
  return false;
}

int PickerIcon(HWND dialog) {
  HWND picker = GetDlgItem(dialog, kIconPickerCombo);
  const LRESULT sel = picker ? SendMessageW(picker, CB_GETCURSEL, 0, 0) : -1;
  if (sel < 0) return -1;
  WCHAR text[16] = {};
  const LRESULT len = SendMessageW(picker, CB_GETLBTEXTLEN, sel, 0);
  // The 16 units include the terminator, so 15 characters is the longest text that is fetched.
  if (len < 0 || len >= 16) return -1;
  SendMessageW(picker, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
  int icon = 0;
  // Reads the leading digits, so "056" goes 0, 5, 56. The bound of 100000 ends the loop long
  // before the int could overflow.
  for (const WCHAR* p = text; *p >= WSTR('0') && *p <= WSTR('9') && icon < 100000; ++p)
    icon = icon * 10 + (*p - WSTR('0'));
  return icon;
}

void InitRestoreBoxes(HWND dialog, const uint8_t* flags, bool administrator) {
  if (HWND profiles = GetDlgItem(dialog, kProfileListBox)) ShowWindow(profiles, SW_HIDE);
  SetBoxes(dialog, flags, administrator);
  const DeviceDescription* d = LibraryDeviceDescription();
  auto hide = [&](int id, bool when) {
    if (HWND box = GetDlgItem(dialog, id); box && when) ShowWindow(box, SW_HIDE);
  };
  // Hiding leaves the check as SetBoxes made it, and ReadRestoreBoxes still reads it. Without a
  // device description all three boxes are hidden.
  hide(1922, !d || !d->PaperSourceTraySetting);
  hide(1923, !d || (d->Overlay_DlgType != 1 && d->Overlay_DlgType != 2));
  hide(1924, !d || !d->PerPageSetting);
}

void ReadRestoreBoxes(HWND dialog, uint8_t* flags, bool administrator) {
  for (int i = 0; i <= 5; ++i) flags[i] = IsDlgButtonChecked(dialog, kFirstRestoreBox + i) == BST_CHECKED ? 1 : 0;
  // For other users flag 6 keeps the value the caller passed in.
  if (administrator) flags[6] = IsDlgButtonChecked(dialog, kShareWatermarksBox) == BST_CHECKED ? 1 : 0;
}

bool HandleRestoreBoxCommand(HWND dialog, int id, bool administrator) {
  // Box 1920 tells whether the template has restore boxes at all. Without it, 1032 and 1034 are
  // left to the dialog's own handling.
  if (!GetDlgItem(dialog, kFirstRestoreBox)) return false;
  if (id == kWatermarkBox) {
    UpdateShareWatermarksBox(dialog, administrator);
    return true;
  }
  if (id == kDefaultButton) {
    FocusDlgItem(dialog, kDefaultButton);
    SetBoxes(dialog, kDefaultEasySetRestore, administrator);
    return true;
  }
  if (id == kSelectAllButton) {
    // SetBoxes reads entries 0 to 6 only, and unchecks 1926 again for a user who is no
    // administrator.
    const uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 0};
    SetBoxes(dialog, all, administrator);
    return true;
  }
  return false;
}

void ShowPresetDialogHelp(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpMap) {
  if (message == WM_HELP) {
    if (const auto* info = reinterpret_cast<const HELPINFO*>(lParam))
      ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(helpMap));
  } else if (message == WM_CONTEXTMENU) {
    ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(helpMap));
  }
}
