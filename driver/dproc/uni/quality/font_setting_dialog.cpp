// The Font Setting dialog: nFontDownLoad, nTTFont and the substitution table of the OEMDEV.
#include "font_setting_dialog.h"

#include <cstring>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "font_list.h"
#include "help.h"
#include "host_updaters.h"
#include "message_area.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"

namespace {

// Runs a dialog that edits the font fields of the sheet's OEMDEV and, on a stand-alone sheet,
// pairs TrueType fonts with printer fonts. Opening it backs up the OEMDEV, loads the printer fonts
// into g_printerFonts and fills the controls. The download combo and the check box write to the
// OEMDEV at once, whereas the pairs live as item data of the list until OK writes them out. Cancel
// copies the backup over the OEMDEV. List rows point into g_printerFonts, so that table must be
// read before the list is filled and left alone while the dialog is open.
constexpr int32_t kFontTemplate = 121;
enum : int {
  kDownloadLabel = 1490,
  kDownload = 1491,
  kSubstitute = 1492,
  kTableGroup = 1493,
  kTrueTypeHeader = 1494,
  kPrinterHeader = 1495,
  kTable = 1496,
  kEditGroup = 1497,
  kTrueTypeLabel = 1498,
  kTrueTypeEdit = 1499,
  kPrinterLabel = 1500,
  kPrinterCombo = 1283,
  kMessageArea = 1069,
  kDefault = 1032,
  kHelp = 9
};

// In the map below this marks the message area as a control without a help topic of its own.
const DWORD kNone = static_cast<DWORD>(-1);
// Pairs of control id and help context, ended by a pair of zeros.
const DWORD kFontHelpMap[] = {1490, 6400, 1491, 6400, 1492, 6410, 1493, 6420, 1494, 6430, 1495, 6440, 1496,  6450, 1497,
                              6460, 1498, 6460, 1499, 6460, 1500, 6460, 1283, 6460, 1032, 9510, 1069, kNone, 0,    0};
// Controls disabled when the document settings may not be changed. The list 1496 is left out, so
// its rows can still be selected and looked at.
const int kReadOnly[] = {1490, 1491, 1492, 1493, 1494, 1495, 1497, 1498, 1499, 1500, 1283, 1032};

using InitXLFontDataFn = int(WINAPI*)(int);
using GetXLFontCountFn = uint16_t(WINAPI*)();
using GetXLFontDataFn = int(WINAPI*)(uint16_t index, uint8_t* flag, WCHAR* name, uint16_t size, int reserved);
using TermXLFontDataFn = int(WINAPI*)();

// One row more than can be read: the last row stays zero, so a walk that stops at an empty name
// ends even when all 50 fonts are present.
PrinterFontEntry g_printerFonts[kPrinterFontRows + 1];

// Null until WM_INITDIALOG has stored the sheet in DWLP_USER, so callers must test it.
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// A sheet without a context counts as stand-alone.
bool Hosted(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted;
}

// The text of the no-substitution entry.
void NoSubstitutionText(WCHAR (&text)[48]) {
  std::memset(text, 0, sizeof(text));
  // The built-in text goes in first and stays when the dialog's text table is absent, lacks the
  // keyword or has an empty text for it.
  StringCchCopyW(text, 48, WSTR("<Not use>"));
  const DialogTextTable* t = FindDialogTextTable("Dlg_FontSetting");
  if (!t) return;
  for (size_t i = 0; i < t->count && t->rows[i].szKeyword[0]; ++i)
    if (std::strncmp(t->rows[i].szKeyword, "PrinterFontNotUse", 32) == 0 && t->rows[i].szText[0]) {
      StringCchCopyW(text, 48, t->rows[i].szText);
      return;
    }
}

// A wide name in the ANSI code page, at most 31 bytes and a NUL, the rest of the 32 bytes zero.
void ToAnsi32(const WCHAR* name, char (&out)[32]) {
  std::memset(out, 0, sizeof(out));
  // The conversion goes through a larger buffer because a name longer than 31 bytes would make a
  // direct conversion into 32 bytes fail instead of being cut. A failed conversion leaves out all
  // zero.
  char wide[260] = {};
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, wide, sizeof(wide) - 1, nullptr, nullptr) <= 0) return;
  std::memcpy(out, wide, 31);
}

// A stored 32-byte name compared with an ANSI name (both read within 32 bytes).
bool SameAnsi(const char* stored, const char (&name)[32]) {
  // Comparing 31 bytes matches names that ToAnsi32 has cut. The test for an empty name keeps an
  // unconvertible font from matching an empty stored entry.
  return std::strncmp(stored, name, 31) == 0 && name[0] != 0;
}

// Table names are converted with ToAnsi32 before comparing, so a stored name matches the font it
// was cut from. When two fonts share their first 31 bytes, the earlier row wins. Null when none
// matches.
const PrinterFontEntry* FindPrinterFont(const char* ansiName) {
  for (const PrinterFontEntry& e : g_printerFonts) {
    if (!e.szName[0]) break;
    char name[32];
    ToAnsi32(e.szName, name);
    if (std::strncmp(name, ansiName, 31) == 0) return &e;
  }
  return nullptr;
}

const OptionItemHead* DownloadRows() {
  return static_cast<const OptionItemHead*>(FindStaticOptionTable("FontDownload"));
}

// Stops at the first empty keyword or after 64 rows, and calls f for nothing when the table is
// missing.
template <typename F>
void ForEachDownloadRow(F f) {
  const OptionItem* row = reinterpret_cast<const OptionItem*>(DownloadRows());
  for (int i = 0; row && row->szKeyword[0] && i < 64; ++row, ++i) f(row);
}

// The rows are counted before filling, since dropping the first row depends on the total: on a
// stand-alone sheet a table of three rows loses its first, while a table of two keeps it. Combo
// positions can therefore differ from table positions, which is why each item carries a pointer to
// its row.
void FillDownloadCombo(HWND dialog, bool hosted) {
  HWND combo = GetDlgItem(dialog, kDownload);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int rows = 0;
  ForEachDownloadRow([&](const OptionItem*) { ++rows; });
  int index = 0;
  ForEachDownloadRow([&](const OptionItem* row) {
    const int i = index++;
    if (!hosted) {
      // The stand-alone context offers no automatic mode (with three or more rows) and no native download.
      if (i == 0 && rows >= 3) return;
      if (std::strncmp(row->szKeyword, "NativeTTDownload", 32) == 0) return;
    }
    WCHAR name[49] = {};
    std::memcpy(name, row->szDisplayName, sizeof(row->szDisplayName));
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
  });
}

// Null for no selection (a negative index), for a failed query and for an item whose data was not
// set.
const OptionItem* ComboRow(HWND combo, LRESULT index) {
  if (index < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == CB_ERR || data == 0 ? nullptr : reinterpret_cast<const OptionItem*>(data);
}

// Selects by the row's value, not by position. A value that no offered row has, such as one of a
// row dropped on a stand-alone sheet, clears the selection.
void ShowDownload(HWND dialog, const OEMDEV* dev) {
  HWND combo = GetDlgItem(dialog, kDownload);
  if (!combo || !dev) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const OptionItem* row = ComboRow(combo, i);
    if (row && row->nValue == dev->nFontDownLoad) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// Stores the selected row's value in the OEMDEV. Without a selection, or with a value that does
// not fit the one-byte field (0 to 255), the OEMDEV stays as it is and the focus moves to the
// combo. On a hosted sheet the combo position is passed on to the host as well.
void ReadFontDownload(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  HWND combo = GetDlgItem(dialog, kDownload);
  const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
  const OptionItem* row = combo ? ComboRow(combo, sel) : nullptr;
  if (!row || row->nValue < 0 || row->nValue > 255) {
    FocusDlgItem(dialog, kDownload);
    return;
  }
  dev->nFontDownLoad = static_cast<uint8_t>(row->nValue);
  if (Hosted(sheet)) SetHostFontDownloadItem(sheet, static_cast<LONG>(sel));
}

// The field is inverted against the box: 0 means that substitution is on and the box checked.
// ReadSubstitute applies the same inversion the other way.
void ShowSubstitute(HWND dialog, const OEMDEV* dev) {
  if (dev) CheckDlgButton(dialog, kSubstitute, dev->nTTFont == 0 ? BST_CHECKED : BST_UNCHECKED);
}

void ReadSubstitute(HWND dialog, OEMDEV* dev) {
  dev->nTTFont = IsDlgButtonChecked(dialog, kSubstitute) == BST_CHECKED ? 0 : 1;
}

// The printer font paired with a list row, or null when the row has none or the index is not
// valid. The pointer leads into g_printerFonts.
const PrinterFontEntry* RowFont(HWND list, LRESULT index) {
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == LB_ERR || data == 0 ? nullptr : reinterpret_cast<const PrinterFontEntry*>(data);
}

// The substitution list: one row per installed TrueType font, each paired with its printer font from the
// OEMDEV's table (null without one).
void FillSubstitutionList(HWND dialog, const OEMDEV* dev) {
  HWND list = GetDlgItem(dialog, kTable);
  if (!list) return;
  // Drawing is off while rows are added, so the list does not repaint for each installed font; it
  // must be turned on again at the end.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  FontList fonts;
  CollectTrueTypeFonts(&fonts);
  // The stored count is limited to the 27 entries the arrays are read for: a count of 40 gives 27,
  // and no OEMDEV gives 0.
  const int entries = dev ? (dev->SubFontEntryNum < kSubstitutionRows ? dev->SubFontEntryNum : kSubstitutionRows) : 0;
  for (FontListNode* n = fonts.pHead; n; n = n->pNext) {
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n->szFaceName));
    if (at < 0) continue;
    const PrinterFontEntry* font = nullptr;
    char name[32];
    ToAnsi32(n->szFaceName, name);
    // The first stored entry with this TrueType name decides, even when its printer font is empty
    // or no longer in the table; the row then has no printer font.
    for (int i = 0; i < entries; ++i)
      if (SameAnsi(dev->SubTTFontName[i], name)) {
        char printer[32] = {};
        std::memcpy(printer, dev->SubPrnFontName[i], 31);
        font = printer[0] ? FindPrinterFont(printer) : nullptr;
        break;
      }
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(font));
  }
  // The font list can go now, because the rows' item data points into g_printerFonts and not into
  // its nodes.
  DestroyFontList(&fonts);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void FillPrinterFontCombo(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kPrinterCombo);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < kPrinterFontRows && g_printerFonts[i].szName[0]; ++i) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_printerFonts[i].szName));
    // The item data is the font's index in g_printerFonts, unlike the list, whose item data is a
    // pointer. FontCommand turns this index back into a pointer.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  WCHAR none[48];
  NoSubstitutionText(none);
  // Inserted last and by position, so it stays first whatever the adding order did. The fonts move
  // down with their item data: a font added at position 0 with index 0 ends at position 1, still
  // with index 0. Position 0 thus means no substitution for ShowSelectedRow and FontCommand.
  SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(none));
}

// The list row editor: the selected row's printer font in the combo and its TrueType name in the edit.
void ShowSelectedRow(HWND dialog) {
  HWND list = GetDlgItem(dialog, kTable);
  HWND combo = GetDlgItem(dialog, kPrinterCombo);
  if (!list || !combo) return;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel < 0) return;
  const PrinterFontEntry* font = RowFont(list, sel);
  LRESULT at = 0;
  if (font && font->szName[0]) {
    // Position 0, the no-substitution entry, is kept when the row has no font or its font is not
    // found in the combo.
    at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font->szName));
    if (at < 0) at = 0;
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  WCHAR name[65] = {};
  // The edit's text is read only when it fits: 64 characters and the terminator fill the buffer. A
  // longer name shows as empty.
  if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) < 65)
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
  SetDlgItemTextW(dialog, kTrueTypeEdit, name);
}

// The read-only pass must come last, because UpdatePrinterFontChoice may enable the printer-font
// combo, which a read-only sheet has to keep disabled.
void UpdateFontSettingControls(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  if (!Hosted(sheet)) UpdatePrinterFontChoice(dialog);
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnly)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
}

// Gives the rectangle in the dialog's client coordinates, which MoveWindow expects for child
// windows. Passing two points maps both corners of the RECT.
bool ControlRect(HWND dialog, int id, RECT* rect) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return false;
  GetWindowRect(c, rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(rect), 2);
  return true;
}

// On a hosted sheet the table is not offered: its controls go and the dialog shortens by their height.
void HideSubstitutionTable(HWND dialog) {
  RECT area{}, group{};
  if (!ControlRect(dialog, kMessageArea, &area) || !ControlRect(dialog, kTableGroup, &group)) return;
  // The distance from the top of the table group to the top of the message area is what everything
  // below moves up by. With the group at 80 and the message area at 200, dy is 120: a button at
  // 260 goes to 140 and the dialog becomes 120 shorter. Both rectangles are needed, so when either
  // control is missing the function returns without hiding or moving.
  const int dy = area.top - group.top;
  if (dy > 0) {
    for (int id : {static_cast<int>(kMessageArea), static_cast<int>(IDOK), static_cast<int>(IDCANCEL),
                   static_cast<int>(kDefault), static_cast<int>(kHelp)}) {
      RECT r{};
      if (ControlRect(dialog, id, &r))
        MoveWindow(GetDlgItem(dialog, id), r.left, r.top - dy, r.right - r.left, r.bottom - r.top, TRUE);
    }
    RECT window{};
    GetWindowRect(dialog, &window);
    MoveWindow(dialog, window.left, window.top, window.right - window.left, window.bottom - window.top - dy, TRUE);
  }
  for (int id : {kTableGroup, kTrueTypeHeader, kPrinterHeader, kTable, kEditGroup, kTrueTypeLabel, kPrinterLabel,
                 kTrueTypeEdit, kPrinterCombo})
    if (HWND c = GetDlgItem(dialog, id)) ShowWindow(c, SW_HIDE);
}

// Order matters here: the sheet is stored first for later messages, the printer fonts are read
// before the list and combo that refer to them, and the first list row is selected before
// ShowSelectedRow shows it in the editor. Returning FALSE tells the system not to set the keyboard
// focus itself.
BOOL InitFontDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_FontSetting")) ApplyDlgDispStrings(dialog, own->rows);
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kFontTemplate, 1);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // This copy is what Cancel restores. It is needed because the download combo, the check box and
  // the Default button change the OEMDEV directly.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  const bool hosted = Hosted(sheet);
  if (hosted) HideSubstitutionTable(dialog);
  ReadPrinterFontsBesideLibrary();
  FillDownloadCombo(dialog, hosted);
  if (!hosted) {
    FillSubstitutionList(dialog, dev);
    FillPrinterFontCombo(dialog);
  }
  SendDlgItemMessageW(dialog, kTable, LB_SETCURSEL, 0, 0);
  ShowDownload(dialog, dev);
  ShowSubstitute(dialog, dev);
  if (!hosted) ShowSelectedRow(dialog);
  UpdateFontSettingControls(dialog, sheet);
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnly)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  return FALSE;
}

// Copies the font fields of the default OEMDEV into the current one and shows them again. The
// backup is not touched, so Cancel still undoes this. Without an OEMDEV or a default nothing
// changes.
INT_PTR OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  FocusDlgItem(dialog, kDefault);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!def) return 1;
  dev->nTTFont = def->nTTFont;
  dev->nFontDownLoad = def->nFontDownLoad;
  const int entries = def->SubFontEntryNum < kSubstitutionRows ? def->SubFontEntryNum : kSubstitutionRows;
  for (int i = 0; i < entries; ++i) {
    std::memcpy(dev->SubTTFontName[i], def->SubTTFontName[i], sizeof(dev->SubTTFontName[i]));
    std::memcpy(dev->SubPrnFontName[i], def->SubPrnFontName[i], sizeof(dev->SubPrnFontName[i]));
  }
  // Entries beyond this count keep their old names in the arrays; the count alone says which are
  // in use.
  dev->SubFontEntryNum = static_cast<uint16_t>(entries);
  if (!Hosted(sheet)) {
    HWND list = GetDlgItem(dialog, kTable);
    // Refilling the list clears its selection, so the position is remembered and set again, or row
    // 0 when it no longer exists.
    LRESULT sel = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
    FillSubstitutionList(dialog, dev);
    if (list && (sel < 0 || sel >= SendMessageW(list, LB_GETCOUNT, 0, 0))) sel = 0;
    if (list) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
  }
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kFontTemplate, 1);
  ShowDownload(dialog, dev);
  ShowSubstitute(dialog, dev);
  if (!Hosted(sheet)) ShowSelectedRow(dialog);
  UpdateFontSettingControls(dialog, sheet);
  return 1;
}

INT_PTR FontCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  if (!sheet) return 0;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == kDownload && code == CBN_SELENDOK) {
    if (!dev) return 1;
    // The old value is kept because the constraint check runs with the new one already stored.
    // When the check is declined or refused, the field and the combo both go back to it.
    const uint8_t old = dev->nFontDownLoad;
    ReadFontDownload(dialog, sheet, dev);
    const int result = DoConstraints(0, dialog, nullptr, kDownload, -1);
    if (result == kConstraintDeclined || result == kConstraintRefused) {
      dev->nFontDownLoad = old;
      ShowDownload(dialog, dev);
    }
    UpdateMessageArea(dialog, sheet, kFontTemplate, 1);
    UpdateFontSettingControls(dialog, sheet);
    return 1;
  }
  if (id == kSubstitute && code == BN_CLICKED) {
    if (!dev) return 1;
    // As with the download mode, the new value is stored before the check and taken back when the
    // check does not accept it.
    const uint8_t old = dev->nTTFont;
    ReadSubstitute(dialog, dev);
    const int result = DoConstraints(0, dialog, nullptr, kSubstitute, -1);
    if (result == kConstraintDeclined || result == kConstraintRefused) {
      dev->nTTFont = old;
      ShowSubstitute(dialog, dev);
    }
    UpdateMessageArea(dialog, sheet, kFontTemplate, 1);
    UpdateFontSettingControls(dialog, sheet);
    return 1;
  }
  if (id == kTable && code == LBN_SELCHANGE) {
    ShowSelectedRow(dialog);
    UpdateFontSettingControls(dialog, sheet);
    return 1;
  }
  if (id == kPrinterCombo && code == CBN_SELENDOK) {
    HWND combo = GetDlgItem(dialog, kPrinterCombo);
    HWND list = GetDlgItem(dialog, kTable);
    const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const LRESULT row = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
    if (chosen >= 0 && row >= 0) {
      // Choosing position 0 leaves font null, which removes the row's pair.
      const PrinterFontEntry* font = nullptr;
      if (chosen > 0) {
        const LRESULT index = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0);
        if (index >= 0 && index < kPrinterFontRows) font = &g_printerFonts[index];
      }
      // The choice is kept in the list row alone; the OEMDEV gets it when OK calls
      // WriteFontSubstitutions. Changing item data does not repaint the list, so it is invalidated
      // afterwards.
      SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(font));
      InvalidateRect(list, nullptr, TRUE);
    }
    return 1;
  }
  switch (id) {
    case IDOK:
      if (dev) {
        // Both controls are read again before closing. Then a hosted sheet passes the substitution
        // choice to the host as 0 or 1, and a stand-alone sheet stores the pairs of the list.
        ReadFontDownload(dialog, sheet, dev);
        ReadSubstitute(dialog, dev);
        if (Hosted(sheet))
          SetHostOptItemSel(sheet, DMPUB_TTOPTION, dev->nTTFont != 0 ? 1 : 0);
        else
          WriteFontSubstitutions(dialog, dev);
      }
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      // Takes back all OEMDEV changes made since the backup. The pairs in the list need no
      // undoing, as they were never written.
      if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *dev = *backup;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case kDefault:
      return OnDefault(dialog, sheet, dev);
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, 6350);
      return 0;
    default:
      return 0;
  }
}

void DrawDownloadItem(const DRAWITEMSTRUCT* item) {
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    // An item number of -1 means that there is no item to draw, so only the background and the
    // focus rectangle are painted.
    if (item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR) {
      WCHAR name[49] = {};
      std::memcpy(name, row->szDisplayName, sizeof(row->szDisplayName));
      DrawIconTextItem(item, row->nDisabledMark ? row->nIconId : 0, name);
    }
  }
  if ((item->itemAction & ODA_FOCUS) || item->itemID == static_cast<UINT>(-1) ||
      ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

// A row of the substitution list: the TrueType name, then its printer font under the second header.
void DrawTableItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) && item->itemID != static_cast<UINT>(-1)) {
    FillItemBackground(item, 0);
    HDC dc = item->hDC;
    COLORREF color = GetSysColor(COLOR_WINDOWTEXT);
    if (item->itemState & ODS_SELECTED)
      color = GetSysColor(COLOR_HIGHLIGHTTEXT);
    else if (item->itemState & ODS_DISABLED)
      color = GetSysColor(COLOR_GRAYTEXT);
    const COLORREF oldColor = SetTextColor(dc, color);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // The low word of the base units is the average character width, so a quarter of it is one
    // horizontal dialog unit: a width of 8 gives a margin of 2 pixels.
    const int quarter = LOWORD(GetDialogBaseUnits()) / 4;
    WCHAR name[65] = {};
    if (SendMessageW(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0) < 65)
      SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(name));
    RECT text = item->rcItem;
    text.left += quarter;
    DrawTextW(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    RECT header{};
    if (HWND h = GetDlgItem(dialog, kPrinterHeader)) {
      GetWindowRect(h, &header);
      // The header is a control of the dialog, but the row is drawn in the list's coordinates.
      // Mapping its rectangle from the screen to the list aligns the second column with the header
      // wherever the layout puts it.
      MapWindowPoints(nullptr, item->hwndItem, reinterpret_cast<LPPOINT>(&header), 2);
    }
    const auto* font = reinterpret_cast<const PrinterFontEntry*>(item->itemData);
    WCHAR none[48];
    NoSubstitutionText(none);
    RECT second = item->rcItem;
    second.left = header.left + quarter;
    DrawTextW(dc, font && font->szName[0] ? font->szName : none, -1, &second,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    // The device context is handed back with the text colour and background mode it came with.
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
  }
  if (item->itemAction & ODA_FOCUS) DrawItemFocusRect(item, 0);
}

}  // namespace

// Loads the library just for the reading and copies names and flags into g_printerFonts, so
// nothing in the table depends on the library after it is freed. Since the table is cleared first,
// pointers obtained earlier lead to changed rows.
int ReadPrinterFonts(const WCHAR* libraryPath) {
  std::memset(g_printerFonts, 0, sizeof(g_printerFonts));
  if (!libraryPath || !libraryPath[0]) return 0;
  HMODULE library = LoadLibraryW(libraryPath);
  if (!library) return 0;
  auto init = reinterpret_cast<InitXLFontDataFn>(reinterpret_cast<void*>(GetProcAddress(library, "InitXLFontData")));
  auto count = reinterpret_cast<GetXLFontCountFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetXLFontCount")));
  auto data = reinterpret_cast<GetXLFontDataFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetXLFontData")));
  auto term = reinterpret_cast<TermXLFontDataFn>(reinterpret_cast<void*>(GetProcAddress(library, "TermXLFontData")));
  int read = 0;
  // All four functions must be present before one is called, as the reading needs the whole
  // sequence: initialise, count, fetch by index, terminate.
  if (init && count && data && term) {
    init(0);
    const unsigned reported = count();
    // Compared as unsigned and limited to the table: a reported 80 reads 50, which leaves the
    // closing empty row untouched.
    const int n = reported > static_cast<unsigned>(kPrinterFontRows) ? kPrinterFontRows : static_cast<int>(reported);
    for (int i = 0; i < n; ++i) {
      // The library fills a 64-byte name; the table keeps 31 characters of it.
      WCHAR name[32] = {};
      uint8_t flag = 0;
      // The size is given in bytes: 64 bytes are the 32 characters of name. The terminator set
      // afterwards limits the text to 31 characters whatever was filled in.
      data(static_cast<uint16_t>(i), &flag, name, 64, 0);
      name[31] = 0;
      std::memcpy(g_printerFonts[i].szName, name, sizeof(name));
      g_printerFonts[i].nFlag = flag;
      ++read;
    }
    term();
  }
  FreeLibrary(library);
  return read;
}

int ReadPrinterFontsBesideLibrary() {
  WCHAR path[MAX_PATH] = {};
  if (!BuildPathBesideModule(GetCommonLibraryModule(), kFontListLibrary, path, MAX_PATH)) {
    // ReadPrinterFonts is not reached on this path, so the table is emptied here to keep fonts of
    // an earlier reading from being offered.
    std::memset(g_printerFonts, 0, sizeof(g_printerFonts));
    return 0;
  }
  return ReadPrinterFonts(path);
}

const PrinterFontEntry* PrinterFontTable() { return g_printerFonts; }

// Counts the paired rows first. With 26 pairs the combo is enabled for every row; with 27 it
// depends on the selected row, which may exchange its font or give it up and so make room for
// another pair.
void UpdatePrinterFontChoice(HWND dialog) {
  HWND list = GetDlgItem(dialog, kTable);
  const LRESULT rows = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  int assigned = 0;
  for (LRESULT i = 0; i < rows; ++i)
    if (const PrinterFontEntry* f = RowFont(list, i); f && f->szName[0]) ++assigned;
  bool enable = true;
  if (assigned >= kSubstitutionRows) {
    // No 28th pair: only a row that already has a printer font may change it.
    const LRESULT sel = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
    const PrinterFontEntry* f = sel >= 0 ? RowFont(list, sel) : nullptr;
    enable = f && f->szName[0];
  }
  EnableIfVisible(GetDlgItem(dialog, kPrinterCombo), enable ? TRUE : FALSE);
}

void WriteFontSubstitutions(HWND dialog, OEMDEV* dev) {
  HWND list = GetDlgItem(dialog, kTable);
  HWND combo = GetDlgItem(dialog, kPrinterCombo);
  if (!dev || !list || !combo) return;
  const LRESULT rows = SendMessageW(list, LB_GETCOUNT, 0, 0);
  int written = 0;
  // The entry index advances separately from the row index, so entries are packed: fonts on rows
  // 0, 2 and 5 fill entries 0, 1 and 2, and the count becomes 3. Rows after the 27th pair are not
  // read.
  for (LRESULT r = 0; r < rows && written < kSubstitutionRows; ++r) {
    const PrinterFontEntry* font = RowFont(list, r);
    if (!font || !font->szName[0]) continue;
    // A font that the combo does not offer is not stored.
    if (SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font->szName)) < 0)
      continue;
    WCHAR trueType[65] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(r), 0) < 65)
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(trueType));
    const int i = written++;
    ToAnsi32(trueType, dev->SubTTFontName[i]);
    ToAnsi32(font->szName, dev->SubPrnFontName[i]);
    int32_t sum = 0;
    // Bytes are added as unsigned, so characters above 127 raise the sum instead of lowering it;
    // the zero padding adds nothing. "Arial" gives 65 + 114 + 105 + 97 + 108 = 489.
    for (char c : dev->SubTTFontName[i]) sum += static_cast<uint8_t>(c);
    dev->SubTTFontNameNumber[i] = sum;
    // The flag is looked up by the stored, cut name. When two fonts become equal after cutting,
    // the entry gets the flag of the first, the same font that FillSubstitutionList will find for
    // it on the next opening.
    const PrinterFontEntry* entry = FindPrinterFont(dev->SubPrnFontName[i]);
    dev->bySubPrnFontIndex[i] = entry ? entry->nFlag : 0;
  }
  dev->SubFontEntryNum = static_cast<uint16_t>(written);
}

INT_PTR CALLBACK FontSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The device hook comes first: when it takes the message, its result is returned and none of the
  // handling below runs.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kFontTemplate, dialog, message, wParam, lParam, &hooked)) return hooked;
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      if (item->CtlID == kDownload) {
        DrawDownloadItem(item);
        return 1;
      }
      if (item->CtlID == kTable) {
        DrawTableItem(dialog, item);
        return 1;
      }
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Fixed-height owner-drawn controls ask for this while the dialog is being created, before
      // WM_INITDIALOG, so the answer must not depend on the sheet.
      if (item && (item->CtlID == kDownload || item->CtlID == kTable)) item->itemHeight = 16;
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kFontHelpMap);
      return 0;
    case WM_INITDIALOG:
      return InitFontDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return FontCommand(dialog, wParam);
    default:
      return 0;
  }
}
