// The Overlay Information dialog: the form list (form files or the device's forms), the pages and placement
// choices, the information of the chosen form file, and the buttons that import, delete and manage forms
// and start the download manager.
#include "overlay_info_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "color_setting_dialog.h"
#include "common_messages.h"
#include "company_name.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "desc_lists.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "download_manager.h"
#include "form_file_dialog.h"
#include "form_file_manage_dialog.h"
#include "form_lists.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "printer_helpers.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"

namespace {

// Runs the modal dialog that picks overlay forms, either from a list of form files or from the
// device's own form list, depending on the device description. The list boxes and combos carry
// pointers to list nodes and option rows as item data, and the sheet's UI state holds the current
// nodes, so list boxes must be refilled whenever nodes are freed. Choices are written to the
// OEMDEV, passed through the constraint engine, put back when refused, and then shown again. List
// edits are saved at once and cannot be undone by Cancel, which therefore has two ways of closing.
// One set of functions serves several templates by testing which controls exist.
enum : int {
  kSelectGroup = 2122,
  kImport = 1277,
  kDelete = 1278,
  kTwoPage = 3168,
  kInfoLabel = 1435,
  kManage = 1143,
  kDownload = 1210,
  kMark1 = 1192,
  kMark2 = 1197,
  kPrintGroup = 2123,
  kPagesLabel = 1271,
  kPagesCombo = 1272,
  kPlacementLabel = 1274,
  kPlacementCombo = 1275,
  kDefault = 1032,
  kStopIcon = 1015
};
constexpr DWORD kHelpContext = 4010;
const DWORD kNone = kNoHelpTopic;
// Pairs of control ID and help topic, ended by a pair of zeros.
const DWORD kHelpMap[] = {2122, 4052, 1326, 4053, 3169, 4054, 2123, 4022, 1435, 4100,  1436, 4100, 3170,
                          4101, 1277, 4060, 1278, 4070, 1271, 4030, 1272, 4030, 1274,  4040, 1275, 4040,
                          1032, 4130, 1143, 4142, 1210, 4144, 3168, 4150, 1069, kNone, 0,    0};
// Controls switched off at opening when the user may not change document settings.
const int kReadOnly[] = {2122, 1326, 1435, 1436, 1278, 1277, 2123, 1271, 1272, 1274, 1275, 1032};
// The order is a contract with InfoOf, which fills its seven values by the same index.
const char* const kInfoKeys[7] = {"OvlInfo_FormName",    "OvlInfo_FileName", "OvlInfo_Folder",    "OvlInfo_Paper",
                                  "OvlInfo_Orientation", "OvlInfo_Color",    "OvlInfo_Resolution"};
constexpr int32_t kCustomPaperId = 256;

// Set when the dialog opens and passed to the constraint calls afterwards. It is shared by the
// whole module, not kept per dialog.
HWND g_overlayTooltip = nullptr;

LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Without a description the kind is 1, so the dialog works on form files; only kind 0 means the
// device's forms.
int32_t OverlayKind() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  return desc ? desc->Overlay_DlgType : 1;
}
bool FormFiles() { return OverlayKind() != 0; }

// The sheet keeps either list behind one untyped pointer, and nOverlayFormListKind tells which.
// This and DeviceForms test that tag before the cast, so asking for the wrong kind gives null, not
// a misread list.
FormFileList* Files(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui && ui->nOverlayFormListKind != 0 ? static_cast<FormFileList*>(ui->OverlayFormList) : nullptr;
}
DeviceFormList* DeviceForms(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui && ui->nOverlayFormListKind == 0 ? static_cast<DeviceFormList*>(ui->OverlayFormList) : nullptr;
}

// The built-in or description text of an information label.
WString Label(const char* key) {
  for (const CaptionRow& row : GetDescLabels().overlayInfo) {
    if (!row.szKey[0]) break;
    if (std::strcmp(row.szKey, key) == 0) {
      // The caption is cut to 48 characters plus the terminator. An unknown key gives an empty
      // label.
      WCHAR text[49] = {};
      StringCchCopyNW(text, 49, row.szText, 48);
      return reinterpret_cast<const WCHAR*>(text);
    }
  }
  return WString();
}

const OptionItem* PagesRows() { return static_cast<const OptionItem*>(FindStaticOptionTable("Ovl_Pages")); }
const OptionItem* PlacementRows() { return static_cast<const OptionItem*>(FindStaticOptionTable("Ovl_Placement")); }
// Walks the whole table up to the empty keyword, so it also finds rows that the pages combo leaves
// out.
const OptionItem* RowOf(const OptionItem* rows, const char* keyword) {
  for (const OptionItem* r = rows; r && r->szKeyword[0]; ++r)
    if (std::strcmp(r->szKeyword, keyword) == 0) return r;
  return nullptr;
}
WString NameOf(const OptionItem* row) {
  if (!row) return WString();
  WCHAR text[49] = {};
  StringCchCopyNW(text, 49, row->szDisplayName, 48);
  return reinterpret_cast<const WCHAR*>(text);
}

void Announce(HWND dialog) {
  SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  MarkEasySetModified(dialog, GetSheetOEMDEV(SheetOf(dialog)));
}

int Count(HWND list) { return list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0; }
// No list and no selection both give -1, the value that is also stored as a form position.
int Selection(HWND list) {
  const LRESULT sel = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  return sel == LB_ERR ? -1 : static_cast<int>(sel);
}
// An index of -1 gives null without asking the list, so EntryNode(list, Selection(list)) needs no
// check in between.
void* EntryNode(HWND list, int index) {
  const LRESULT data = list && index >= 0 ? SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0) : 0;
  return data == LB_ERR ? nullptr : reinterpret_cast<void*>(data);
}
// Compares node addresses, not texts. A null node, or one that is not in the list, clears the
// selection.
void SelectNode(HWND list, const void* node) {
  if (!list) return;
  for (int i = 0; i < Count(list); ++i)
    if (EntryNode(list, i) == node && node) {
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// File name with extension, and folder without its trailing backslash, of a path.
void SplitPath(const WCHAR* path, WString* folder, WString* file) {
  // "C:\Forms\a.frm" splits into "C:\Forms" and "a.frm"; a path with no separator is all file name
  // with an empty folder.
  WString p = reinterpret_cast<const WCHAR*>(path);
  const size_t slash = p.find_last_of(WSTR("\\/"));
  *file = slash == WString::npos ? p : p.substr(slash + 1);
  *folder = slash == WString::npos ? WString() : p.substr(0, slash);
}

// ---- Lists ----

}  // namespace

// Gives both list boxes the same rows in the same order, which OnDelete needs when it removes one
// index from both. Resetting loses the selections, so callers select again afterwards. A row's
// index is also what gets stored as the form position.
void FillHostFormListBoxes(HWND dialog) {
  FormFileList* files = Files(SheetOf(dialog));
  for (int id : {kOverlayFormListBox, kOtherPagesFormListBox}) {
    HWND list = Item(dialog, id);
    if (!list) continue;
    // Painting is held back while the rows are replaced, so the list does not flicker.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (FormFileNode* node = files ? files->pHead : nullptr; node; node = node->pNext) {
      WString folder, file;
      SplitPath(node->pszPath, &folder, &file);
      WCHAR name[65] = {};
      FormFileDisplayName(node->header, name, std::size(name));
      WCHAR text[400] = {};
      if (name[0])
        platform::FormatW(text, WSTR("%s (%s)"), reinterpret_cast<const WCHAR*>(file.c_str()),
                          static_cast<const WCHAR*>(name));
      else
        StringCchCopyW(text, std::size(text), reinterpret_cast<const WCHAR*>(file.c_str()));
      // The node is attached at the index the list box returns; a failed insert leaves no row to
      // attach it to.
      const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(node));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  }
}

// Rows are numbered by what is shown: nodes without bInDriverList are skipped, so a row index need
// not match the node's place in the linked list. Code that needs the node must read the item data.
void FillDeviceFormListBox(HWND dialog) {
  HWND list = Item(dialog, kOverlayFormListBox);
  if (!list) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (DeviceFormList* forms = DeviceForms(SheetOf(dialog)))
    for (DeviceFormNode* node = forms->pHead; node; node = node->pNext) {
      if (!node->bInDriverList) continue;
      WCHAR file[42] = {}, name[65] = {}, location[49] = {}, text[200] = {};
      // The arrays are zeroed and one unit longer than the conversion may fill, so they end in a
      // null even when the name does not fit.
      MultiByteToWideChar(CP_ACP, 0, node->szFname, -1, file, 41);
      MultiByteToWideChar(CP_ACP, 0, node->szFormName, -1, name, 64);
      GetOverlayLocationName(node->nLocation, location, std::size(location));
      if (name[0])
        platform::FormatW(text, WSTR("%s (%s) %s"), static_cast<const WCHAR*>(file), static_cast<const WCHAR*>(name),
                          static_cast<const WCHAR*>(location));
      else
        platform::FormatW(text, WSTR("%s %s"), static_cast<const WCHAR*>(file), static_cast<const WCHAR*>(location));
      const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(node));
    }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

namespace {

// Stops at the first row whose value is 0 or whose keyword is empty, so rows after it are not
// offered. The item data points into the option table itself, which SelectedRow hands back later.
void FillOverlayPagesCombo(HWND dialog) {
  HWND combo = Item(dialog, kPagesCombo);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const OptionItem* r = PagesRows(); r && r->szKeyword[0] && r->nValue != 0; ++r) {
    const WString name = NameOf(r);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(r));
  }
}

// Setting the selection by message sends no CBN_SELENDOK, so this does not lead back into
// OnChoice. A value without a row clears the combo, and OK then refuses to close.
void SelectComboValue(HWND dialog, int id, int32_t value) {
  HWND combo = Item(dialog, id);
  if (!combo) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto* row = reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
    if (row && reinterpret_cast<LRESULT>(row) != CB_ERR && row->nValue == value) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

const OptionItem* SelectedRow(HWND dialog, int id) {
  HWND combo = Item(dialog, id);
  const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (sel == CB_ERR) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<const OptionItem*>(data);
}

// Emptying the combo drops its selection, so the value is selected again from the OEMDEV. Callers
// run it after the constraint engine, so the combo shows what the engine left there.
void RefillPages(HWND dialog) {
  FillOverlayPagesCombo(dialog);
  if (const OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog))) SelectComboValue(dialog, kPagesCombo, dev->nOverlay);
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// ---- Information ----

struct FormInfo {
  WString values[7];
};

// Reads the header from the file again and not from the copy in the node, so the details follow
// the file as it is now. A null node gives seven empty values.
FormInfo InfoOf(const FormFileNode* node) {
  FormInfo info;
  if (!node) return info;
  FormFileHeader header{};
  ReadFormFileHeader(node->pszPath, &header);  // an unreadable file counts as an all-zero header
  WCHAR name[65] = {};
  FormFileDisplayName(header, name, std::size(name));
  info.values[0] = reinterpret_cast<const WCHAR*>(name);
  // The folder goes to slot 2 and the file name to slot 1, in the order of kInfoKeys.
  SplitPath(node->pszPath, &info.values[2], &info.values[1]);
  WCHAR paper[49] = {};
  FormPaperName(header.lPaperWidth, header.lPaperLength, paper, std::size(paper));
  info.values[3] = reinterpret_cast<const WCHAR*>(paper);
  info.values[4] = header.nOrientation == 1   ? WSTR("Portrait")
                   : header.nOrientation == 2 ? WSTR("Landscape")
                                              : WSTR("");
  info.values[5] = header.nColor == 1 ? WSTR("Grayscale") : header.nColor == 2 ? WSTR("Color") : WSTR("");
  WCHAR dpi[32] = {};
  // A resolution of 600 shows as "600 dpi"; an all-zero header shows as "0 dpi".
  platform::FormatW(dpi, WSTR("%u dpi"), static_cast<unsigned>(header.wResolution));
  info.values[6] = reinterpret_cast<const WCHAR*>(dpi);
  return info;
}

int TextWidth(HWND window, const WString& text) {
  HDC dc = GetDC(window);
  if (!dc) return 0;
  // A fresh DC holds the system font, so the control's own font is selected first; otherwise the
  // width would not match what the control draws.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

int WidestLabel(HWND window) {
  int widest = 0;
  for (const char* key : kInfoKeys) widest = std::max(widest, TextWidth(window, Label(key)));
  return widest;
}

void SetColumnTitle(HWND table, int column, const WString& title) {
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT;
  c.pszText = const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(title.c_str()));
  SendMessageW(table, LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
}

// Rebuilds the details table from scratch. Its columns exist only while a form is chosen: they are
// inserted for the first form and removed again when there is none. The 2-page box decides how the
// space right of the labels is shared, and the pages choice decides the title of column 1, so both
// controls must be up to date before the call.
void ShowInfoTable(HWND dialog, HWND table, const FormFileNode* current, const FormFileNode* other) {
  ListView_DeleteAllItems(table);
  HWND header = ListView_GetHeader(table);
  RECT client{};
  GetClientRect(table, &client);
  const int width = client.right - client.left;
  int columns = static_cast<int>(header ? SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0);
  if (current) {
    if (columns == 0) {
      const int w0 = WidestLabel(table);
      for (int c = 0; c < 3; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.pszText = const_cast<LPWSTR>(WSTR(""));
        // In a table 400 wide with labels 100 wide, the columns get 100, 150 and 150.
        column.cx = c == 0 ? w0 : (width - w0) / 2;
        ListView_InsertColumn(table, c, &column);
      }
      columns = 3;
    }
    if (header) ShowWindow(header, SW_SHOW);
  } else {
    while (columns > 0) SendMessageW(table, LVM_DELETECOLUMN, static_cast<WPARAM>(--columns), 0);
    if (header) ShowWindow(header, SW_HIDE);
  }
  const bool twoPage = Checked(dialog, kTwoPage);
  int used = 0;
  if (columns > 0) {
    const int w0 = static_cast<int>(SendMessageW(table, LVM_GETCOLUMNWIDTH, 0, 0));
    if (twoPage) {
      ListView_SetColumnWidth(table, 1, (width - w0) / 2);
      ListView_SetColumnWidth(table, 2, (width - w0) / 2);
      used = 3;
    } else {
      // Without 2-page overlay, column 2 is kept but shrunk to nothing and column 1 takes its
      // space: 400 - 100 = 300.
      ListView_SetColumnWidth(table, 1, width - w0);
      ListView_SetColumnWidth(table, 2, 0);
      used = 2;
    }
  }
  if (current) {
    // Column 1 is headed by the pages choice (an unchosen one leaves it empty).
    WString title;
    if (const OptionItem* row = SelectedRow(dialog, kPagesCombo)) {
      // The first-page choice is shown under the name of another row of the table, which is looked
      // up by keyword.
      if (std::strcmp(row->szKeyword, "Ovl_FirstPage") == 0)
        title = NameOf(RowOf(PagesRows(), "Ovl_FirstPageOnly"));
      else if (std::strcmp(row->szKeyword, "Ovl_AllPage") == 0 && twoPage)
        title = Label("OvlInfo_FirstPage");
      else
        title = NameOf(row);
    }
    SetColumnTitle(table, 1, title);
    SetColumnTitle(table, 2, twoPage ? Label("OvlInfo_OtherPages") : WString());
    const FormInfo first = InfoOf(current);
    const FormInfo second = InfoOf(other);
    for (int r = 0; r < 7; ++r) {
      WString label = Label(kInfoKeys[r]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = r;
      item.pszText = const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(label.c_str()));
      const int at = ListView_InsertItem(table, &item);
      ListView_SetItemText(table, at, 1, const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(first.values[r].c_str())));
      // The third column stays blank when 2-page is on but no second form has been chosen.
      if (used == 3 && other)
        ListView_SetItemText(table, at, 2,
                             const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(second.values[r].c_str())));
    }
  }
  // An empty table gets its horizontal scroll bar hidden; a filled one is scrolled back to the
  // first row.
  if (ListView_GetItemCount(table) == 0)
    ShowScrollBar(table, SB_HORZ, FALSE);
  else
    ListView_EnsureVisible(table, 0, FALSE);
}

// Uses the table if the template has one, else the plain text control. It reads the nodes from the
// sheet's UI state and not from the list selection, so handlers must set CurrentOverlayForm before
// they call it.
void ShowOverlayFormInfo(HWND dialog) {
  const SheetUiState* ui = GetSheetUiState(SheetOf(dialog));
  if (!ui) return;
  const auto* current = static_cast<const FormFileNode*>(ui->CurrentOverlayForm);
  const auto* other = static_cast<const FormFileNode*>(ui->OtherPagesOverlayForm);
  if (HWND table = Item(dialog, kOverlayInfoTable)) {
    ShowInfoTable(dialog, table, current, other);
    return;
  }
  HWND text = Item(dialog, kOverlayInfoText);
  if (!text) return;
  WString all;
  if (current) {
    const FormInfo info = InfoOf(current);
    for (int r = 0; r < 7; ++r) {
      all += Label(kInfoKeys[r]) + WSTR("\t") + info.values[r] + WSTR("\r\n");
      // A blank line after the folder separates the names from the paper, orientation, colour and
      // resolution.
      if (r == 2) all += WSTR("\r\n");
    }
  }
  SetWindowTextW(text, reinterpret_cast<const WCHAR*>(all.c_str()));
}

void Enable(HWND dialog, int id, bool on) {
  if (HWND c = Item(dialog, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}

// An empty form list switches off everything that needs a form. The second list box also needs the
// 2-page box ticked, so this must run after that box has been updated.
void UpdateOverlayFormControls(HWND dialog) {
  const bool any = Count(Item(dialog, kOverlayFormListBox)) > 0;
  for (int id :
       {static_cast<int>(kSelectGroup), kOverlayFormListBox, static_cast<int>(kDelete), static_cast<int>(kPagesLabel),
        static_cast<int>(kPagesCombo), static_cast<int>(kPlacementLabel), static_cast<int>(kPlacementCombo)})
    Enable(dialog, id, any);
  if (Item(dialog, kOtherPagesFormListBox)) {
    Enable(dialog, kTwoPage, any);
    Enable(dialog, kOtherPagesFormListBox, any && Checked(dialog, kTwoPage));
  }
}

void StoreOverlayFormSelection(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  if (!dev) return;
  // Stores the row index, or -1 when nothing is selected.
  dev->nFormListPos = static_cast<int16_t>(Selection(Item(dialog, kOverlayFormListBox)));
  HWND other = Item(dialog, kOtherPagesFormListBox);
  if (!other) return;
  const int sel = Selection(other);
  dev->nFormListPos2p = static_cast<int16_t>(sel);
  // Without a form for the other pages, 2-page overlay cannot stay on. The box is set from the
  // OEMDEV after the constraint call, because the engine may have changed the field.
  if (sel < 0) {
    dev->bEnable2p = 0;
    DoConstraints(0, dialog, g_overlayTooltip, 0, -1);
    CheckDlgButton(dialog, kTwoPage, dev->bEnable2p ? BST_CHECKED : BST_UNCHECKED);
    RefillPages(dialog);
  }
}

// ---- Start ----

// The stored position's form file must still be there; else the position moves to the first form, or none.
void CheckStoredPosition(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  FormFileList* files = Files(sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!files || !dev) return;
  bool good = false;
  if (files->hKey && dev->nFormListPos >= 0) {
    WCHAR name[24], path[MAX_PATH + 1] = {};
    // Positions count from 0 and the registry names from 1, so position 0 looks up "Form1".
    platform::FormatW(name, WSTR("Form%d"), dev->nFormListPos + 1);
    // The size given is one character less than the zeroed buffer, so a stored string without its
    // terminator still ends properly.
    DWORD type = 0, bytes = MAX_PATH * sizeof(WCHAR);
    FormFileHeader header{};
    good =
        RegQueryValueExW(files->hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(path), &bytes) == ERROR_SUCCESS &&
        type == REG_SZ && ReadFormFileHeader(path, &header);
  }
  if (good) return;
  bool changed = false;
  // With forms left, the position falls back to the first one; with none, the overlay is switched
  // off and the position becomes -1. The change is announced only if a field really moved, but the
  // list is saved in either case.
  if (files->pHead) {
    if (dev->nFormListPos != 0) dev->nFormListPos = 0, changed = true;
  } else {
    if (dev->bOverlay) dev->bOverlay = 0, changed = true;
    if (dev->nFormListPos != -1) dev->nFormListPos = -1, changed = true;
  }
  if (changed) Announce(dialog);
  SaveFormFileList(files);
}

// Order matters here: the sheet pointer comes first because the helpers find the sheet through it,
// and the backup comes before CheckStoredPosition can edit the OEMDEV. Lists and combos are then
// filled before anything is selected in them, and the details are shown once the 2-page box and
// pages combo are set.
BOOL InitDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_OverlayInfo")) ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_overlayTooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  // Cleared at opening, so that Cancel can tell whether this session changed the form list.
  if (ui) ui->OverlayFormListChanged = 0;
  const bool files = FormFiles();
  if (HWND text = Item(dialog, kOverlayInfoText); text && files) {
    const int base = LOWORD(GetDialogBaseUnits());
    // Turns the label width in pixels into dialog units, four to a base width, and adds 4 as a
    // gap: 84 pixels with a base of 8 give 42 + 4 = 46. A base of 0 would divide by zero and is
    // skipped.
    int stop = (base ? WidestLabel(text) * 4 / base : 0) + 4;
    SendMessageW(text, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  if (HWND table = Item(dialog, kOverlayInfoTable))
    if (HWND header = ListView_GetHeader(table)) ShowWindow(header, SW_HIDE);
  if (files) {
    CheckStoredPosition(dialog);
    FillHostFormListBoxes(dialog);
    FillOverlayPagesCombo(dialog);
    if (HWND placement = Item(dialog, kPlacementCombo)) {
      SendMessageW(placement, CB_RESETCONTENT, 0, 0);
      for (const OptionItem* r = PlacementRows(); r && r->szKeyword[0]; ++r) {
        const WString name = NameOf(r);
        const LRESULT at = SendMessageW(placement, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (at >= 0) SendMessageW(placement, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(r));
      }
    }
    SelectNode(Item(dialog, kOverlayFormListBox), ui ? ui->CurrentOverlayForm : nullptr);
    SelectNode(Item(dialog, kOtherPagesFormListBox), ui ? ui->OtherPagesOverlayForm : nullptr);
    if (dev) {
      CheckDlgButton(dialog, kTwoPage, dev->bEnable2p ? BST_CHECKED : BST_UNCHECKED);
      SelectComboValue(dialog, kPagesCombo, dev->nOverlay);
      SelectComboValue(dialog, kPlacementCombo, dev->nFormLaying);
    }
  } else {
    FillDeviceFormListBox(dialog);
    FillOverlayPagesCombo(dialog);
    SelectNode(Item(dialog, kOverlayFormListBox), ui ? ui->CurrentOverlayForm : nullptr);
    if (dev) SelectComboValue(dialog, kPagesCombo, dev->nOverlay);
    if (!IsInstalledDLManager()) EnableWindow(Item(dialog, kDownload), FALSE);
    DoConstraints(0, dialog, g_overlayTooltip, 0, -1);
  }
  if (files) ShowOverlayFormInfo(dialog);
  UpdateOverlayFormControls(dialog);
  // Must follow UpdateOverlayFormControls, which enables controls by the number of forms and would
  // undo this.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnly)
      if (HWND c = Item(dialog, id)) EnableWindow(c, FALSE);
  const DeviceDescription* desc = LibraryDeviceDescription();
  // A hidden button can still answer its access key, so it is disabled as well.
  if (desc && !desc->PrinterOverlay_DLMgr)
    if (HWND download = Item(dialog, kDownload)) {
      ShowWindow(download, SW_HIDE);
      EnableWindow(download, FALSE);
    }
  return TRUE;
}

// ---- Commands ----

void OnDefault(HWND dialog) {
  FocusDlgItem(dialog, kDefault);
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  // The defaults are loaded only when there is an OEMDEV, so this test covers both pointers.
  if (!def) return;
  // Compared before the copy below makes the fields equal. The chosen form is not reset, only the
  // pages, placement and 2-page fields.
  const bool changed =
      dev->nOverlay != def->nOverlay || dev->nFormLaying != def->nFormLaying || dev->bEnable2p != def->bEnable2p;
  dev->nOverlay = def->nOverlay;
  dev->nFormLaying = def->nFormLaying;
  dev->bEnable2p = def->bEnable2p;
  CheckDlgButton(dialog, kTwoPage, dev->bEnable2p ? BST_CHECKED : BST_UNCHECKED);
  SelectComboValue(dialog, kPlacementCombo, dev->nFormLaying);
  UpdateOverlayFormControls(dialog);
  if (!changed) return;
  DoConstraints(0, dialog, g_overlayTooltip, 0, -1);
  RefillPages(dialog);
  if (FormFiles()) ShowOverlayFormInfo(dialog);
  Announce(dialog);
}

// Lets the user pick a form file, then either selects the row that already has that path or adds a
// new one. List box messages sent by code raise no LBN_SELCHANGE, so the handler itself keeps
// CurrentOverlayForm and the stored positions in step with the selection.
void OnImport(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  FormFileList* files = Files(sheet);
  HWND list = Item(dialog, kOverlayFormListBox);
  HWND other = Item(dialog, kOtherPagesFormListBox);
  FormFileRequest request{};
  request.nMode = kFormFileRequestImport;
  WCHAR printer[MAX_PATH + 1] = {}, driver[261] = {};
  const HANDLE handle = GetSheetPrinterHandle(sheet);
  // Both null and INVALID_HANDLE_VALUE count as no printer; the two names then stay empty strings.
  if (handle && handle != INVALID_HANDLE_VALUE) {
    GetPrinterName(handle, printer, MAX_PATH);
    GetPrinterDriverName(handle, driver);
  }
  request.pszCompanyName = CompanyName();
  request.pszPrinterName = printer;
  request.pszDriverName = driver;
  request.hwndOwner = dialog;
  // Starts the file choice from the path of the selected form, if there is one.
  if (const auto* node = static_cast<const FormFileNode*>(EntryNode(list, Selection(list))))
    StringCchCopyW(request.szFilePath, std::size(request.szFilePath), node->pszPath);
  if (files && ui && GetFormFileName(&request)) {
    ui->OverlayFormListChanged = 1;
    int existing = -1;
    for (int i = 0; i < Count(list) && existing < 0; ++i)
      if (const auto* node = static_cast<const FormFileNode*>(EntryNode(list, i)))
        if (lstrcmpiW(node->pszPath, request.szFilePath) == 0) existing = i;
    if (existing >= 0) {
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(existing), 0);
      StoreOverlayFormSelection(dialog);
      ui->CurrentOverlayForm = EntryNode(list, existing);
      ShowOverlayFormInfo(dialog);
    } else if (FormFileNode* added = AddFormFileToList(request.szFilePath, files)) {
      // Remembered by node, because refilling the list boxes clears both selections.
      void* otherNode = EntryNode(other, Selection(other));
      FillHostFormListBoxes(dialog);
      // The last row is taken to be the new form.
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(Count(list) - 1), 0);
      SelectNode(other, otherNode);
      StoreOverlayFormSelection(dialog);
      ui->CurrentOverlayForm = added;
      // The new form also serves the other pages when none was chosen for them; the second list
      // box is brought in line below.
      if (!ui->OtherPagesOverlayForm) ui->OtherPagesOverlayForm = added;
      ShowOverlayFormInfo(dialog);
    }
    if (other) SelectNode(other, ui->OtherPagesOverlayForm);
    SaveFormFileList(files);
  }
  Announce(dialog);
  UpdateOverlayFormControls(dialog);
}

// Asks first, removes the node from its list and the row from the list boxes, saves the list, and
// then moves on to the first remaining form or to the empty state. Positions are stored last, when
// both list boxes have settled.
void OnDelete(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND list = Item(dialog, kOverlayFormListBox);
  HWND other = Item(dialog, kOtherPagesFormListBox);
  const int sel = Selection(list);
  if (sel < 0 || !ui || !dev) return;
  void* node = EntryNode(list, sel);
  const bool files = FormFiles();
  // The names for the question: the file name first, then the form's display name.
  WString first, second;
  if (files) {
    const auto* f = static_cast<const FormFileNode*>(node);
    WString folder;
    if (f) SplitPath(f->pszPath, &folder, &first);
    WCHAR name[65] = {};
    if (f) FormFileDisplayName(f->header, name, std::size(name));
    second = reinterpret_cast<const WCHAR*>(name);
  } else if (const auto* d = static_cast<const DeviceFormNode*>(node)) {
    WCHAR file[42] = {}, name[65] = {};
    MultiByteToWideChar(CP_ACP, 0, d->szFname, -1, file, 41);
    MultiByteToWideChar(CP_ACP, 0, d->szFormName, -1, name, 64);
    first = reinterpret_cast<const WCHAR*>(file);
    second = reinterpret_cast<const WCHAR*>(name);
  }
  // Only a Yes deletes the form: a question that cannot be shown keeps it.
  if (ShowMessageBoxText(dialog, 5, 6, 310, MB_ICONQUESTION | MB_YESNO, reinterpret_cast<const WCHAR*>(first.c_str()),
                         reinterpret_cast<const WCHAR*>(second.c_str())) != IDYES)
    return;
  // Set after the Yes, so a declined question still leaves Cancel able to restore everything.
  ui->OverlayFormListChanged = 1;
  if (files) {
    FormFileList* list2 = Files(sheet);
    if (list2 && RemoveFormFileFromList(list2, static_cast<FormFileNode*>(node))) {
      // Drops the second reference to the removed node. The node's address is only compared here,
      // not read.
      if (ui->OtherPagesOverlayForm == node) ui->OtherPagesOverlayForm = nullptr;
      SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
      // The same index is right for both list boxes, because they are filled in one order.
      if (other) SendMessageW(other, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
      SaveFormFileList(list2);
    }
  } else {
    DeviceFormList* forms = DeviceForms(sheet);
    if (forms && RemoveDeviceForm(forms, static_cast<DeviceFormNode*>(node))) {
      SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
      SaveDeviceFormList(forms);
    }
  }
  if (Count(list) > 0) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    if (other) {
      // If the other-pages list has lost its selection, it also falls back to the first form.
      if (Selection(other) < 0) {
        SendMessageW(other, LB_SETCURSEL, 0, 0);
        ui->OtherPagesOverlayForm = EntryNode(other, 0);
      }
      // A deletion switches 2-page overlay off whenever the template has a second list, even if
      // the other form is still there.
      dev->bEnable2p = 0;
      DoConstraints(0, dialog, g_overlayTooltip, 0, -1);
      CheckDlgButton(dialog, kTwoPage, dev->bEnable2p ? BST_CHECKED : BST_UNCHECKED);
      RefillPages(dialog);
    }
    SetFocus(list);
    ui->CurrentOverlayForm = EntryNode(list, 0);
    if (files) ShowOverlayFormInfo(dialog);
  } else {
    if (files) {
      if (other) {
        ui->CurrentOverlayForm = nullptr;
        ui->OtherPagesOverlayForm = nullptr;
        ShowOverlayFormInfo(dialog);
      } else {
        // CurrentOverlayForm still points at the removed node here, so the text is cleared
        // directly and not through ShowOverlayFormInfo.
        SetDlgItemTextW(dialog, kOverlayInfoText, WSTR(""));
      }
    } else {
      // With no device form left, the stored file name is wiped and the source type returns to its
      // default.
      std::memset(dev->szOvlFname_PS, 0, sizeof(dev->szOvlFname_PS));
      if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) dev->dwOvlSrcType = def->dwOvlSrcType;
    }
    // UpdateOverlayFormControls is about to disable the empty list and the Delete button, so the
    // focus moves to a button that can bring forms back.
    SetFocus(Item(dialog, files ? kImport : kManage));
    ui->CurrentOverlayForm = nullptr;
  }
  StoreOverlayFormSelection(dialog);
  Announce(dialog);
  UpdateOverlayFormControls(dialog);
}

void OnManageFormFile(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  SheetUiState* ui = GetSheetUiState(sheet);
  // The former entry is looked for again by file name and location after the list is rebuilt.
  char formerFile[41] = {};
  int32_t formerLocation = 0;
  bool hadFormer = false;
  if (const auto* node = ui ? static_cast<const DeviceFormNode*>(ui->CurrentOverlayForm) : nullptr) {
    // Copies 40 bytes into a zeroed array of 41, so the name is terminated. A copy is needed
    // because the node may not survive the dialog that follows.
    std::memcpy(formerFile, node->szFname, sizeof(formerFile) - 1);
    formerLocation = node->nLocation;
    hadFormer = true;
  }
  if (MyDialogBox(GetDialogResourceModule(), dialog, FormFileManageTemplateId(), FormFileManageDlgProc,
                  reinterpret_cast<LPARAM>(sheet)) != IDOK)
    return;
  // OK rebuilt the device form list and freed its nodes: the page's list points at them until it is refilled,
  // so even a Cancel of this dialog must end with IDOK.
  if (ui) ui->OverlayFormListChanged = 1;
  FillDeviceFormListBox(dialog);
  DeviceFormNode* again = nullptr;
  if (DeviceFormList* forms = DeviceForms(sheet); forms && hadFormer)
    for (DeviceFormNode* n = forms->pHead; n && !again; n = n->pNext)
      if (n->bInDriverList && n->nLocation == formerLocation && lstrcmpiA(n->szFname, formerFile) == 0) again = n;
  // Replaces the old pointer even when the form was not found again; null then clears the
  // selection too.
  if (ui) ui->CurrentOverlayForm = again;
  SelectNode(Item(dialog, kOverlayFormListBox), again);
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) SelectComboValue(dialog, kPagesCombo, dev->nOverlay);
  if (DeviceFormList* forms = DeviceForms(sheet)) SaveDeviceFormList(forms);
  Announce(dialog);
  UpdateOverlayFormControls(dialog);
}

void OnDownloadManager(HWND dialog) {
  if (LaunchDownloadManager()) return;
  ShowMessageBox(dialog, 8, 410, 0, MB_ICONWARNING | MB_OK, 0, 0);
}

// The constraint engine judges the OEMDEV, so the new state is stored before the call and taken
// back on refusal. The comparison with the old value comes after that, so a change that was put
// back is not announced.
void OnTwoPage(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  if (!dev) return;
  const uint8_t old = dev->bEnable2p;
  dev->bEnable2p = Checked(dialog, kTwoPage) ? 1 : 0;
  const int result = DoConstraints(0, dialog, g_overlayTooltip, kTwoPage, -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->bEnable2p = old;
    CheckDlgButton(dialog, kTwoPage, old ? BST_CHECKED : BST_UNCHECKED);
  }
  if (dev->bEnable2p != old) {
    RefillPages(dialog);
    Announce(dialog);
  }
  if (FormFiles()) ShowOverlayFormInfo(dialog);
  UpdateOverlayFormControls(dialog);
}

// A pages or placement choice, put back when the constraint engine refuses it.
void OnChoice(HWND dialog, int id) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  const OptionItem* row = SelectedRow(dialog, id);
  if (!dev || !row) return;
  // A reference to the field itself, so that storing, undoing and comparing all act on the same
  // byte. It picks the placement for an ID other than the pages combo.
  uint8_t& field = id == kPagesCombo ? dev->nOverlay : dev->nFormLaying;
  const uint8_t old = field;
  field = static_cast<uint8_t>(row->nValue);
  const int result = DoConstraints(0, dialog, g_overlayTooltip, static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    field = old;
    SelectComboValue(dialog, id, old);
  }
  // Equal values mean that the choice was refused or was the same as before, so there is nothing
  // to announce.
  if (field != old) Announce(dialog);
  if (id == kPagesCombo && FormFiles()) ShowOverlayFormInfo(dialog);
  UpdateOverlayFormControls(dialog);
}

// Stores positions and choices before checking for missing ones, so a dialog that stays open may
// already have updated the OEMDEV. Placement is required only for form files.
void OnOk(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  StoreOverlayFormSelection(dialog);
  const OptionItem* pages = SelectedRow(dialog, kPagesCombo);
  const OptionItem* placement = SelectedRow(dialog, kPlacementCombo);
  if (dev && pages) dev->nOverlay = static_cast<uint8_t>(pages->nValue);
  if (dev && placement && FormFiles()) dev->nFormLaying = static_cast<uint8_t>(placement->nValue);
  if (!pages || (FormFiles() && !placement)) return;  // a choice is missing: the dialog stays open
  EndDialog(dialog, IDOK);
}

void OnCancel(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  const SheetUiState* ui = GetSheetUiState(sheet);
  // Once the list has changed, a full restore would bring back positions that belong to the old
  // list. Closing with IDOK lets the caller see that there is something to take over.
  if (ui && ui->OverlayFormListChanged) {
    // The list and the positions changed for good: only the pages, placement and 2-page choices go back.
    if (dev && backup) {
      dev->nOverlay = backup->nOverlay;
      dev->nFormLaying = backup->nFormLaying;
      dev->bEnable2p = backup->bEnable2p;
    }
    EndDialog(dialog, IDOK);
    return;
  }
  if (dev && backup) *dev = *backup;
  EndDialog(dialog, IDCANCEL);
}

// Handlers that end in break repaint the whole dialog below; those that return directly skip it.
// Buttons react to BN_CLICKED only, so their other notifications count as unhandled.
INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  if (!sheet) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  SheetUiState* ui = GetSheetUiState(sheet);
  switch (id) {
    case IDOK:
      OnOk(dialog);
      return TRUE;
    case IDCANCEL:
      OnCancel(dialog);
      return TRUE;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, kHelpContext);
      return TRUE;
    case kDefault:
      if (code != BN_CLICKED) return FALSE;
      OnDefault(dialog);
      break;
    case kImport:
      if (code != BN_CLICKED) return FALSE;
      OnImport(dialog);
      break;
    case kDelete:
      if (code != BN_CLICKED) return FALSE;
      OnDelete(dialog);
      break;
    case kManage:
      if (code != BN_CLICKED) return FALSE;
      OnManageFormFile(dialog);
      break;
    case kDownload:
      if (code != BN_CLICKED) return FALSE;
      OnDownloadManager(dialog);
      break;
    case kTwoPage:
      if (code != BN_CLICKED) return FALSE;
      OnTwoPage(dialog);
      break;
    case kOverlayFormListBox:
    case kOtherPagesFormListBox: {
      if (code != LBN_SELCHANGE || !ui) return FALSE;
      HWND list = Item(dialog, id);
      void* node = EntryNode(list, Selection(list));
      if (id == kOverlayFormListBox) {
        // The main list keeps its former form when nothing is selected, while the other-pages list
        // may become null. The positions in the OEMDEV are not touched here;
        // StoreOverlayFormSelection writes them later.
        if (node) ui->CurrentOverlayForm = node;
      } else {
        ui->OtherPagesOverlayForm = node;
      }
      if (FormFiles()) ShowOverlayFormInfo(dialog);
      return TRUE;
    }
    case kPagesCombo:
    case kPlacementCombo:
      if (code != CBN_SELENDOK) return FALSE;
      OnChoice(dialog, id);
      break;
    default:
      return FALSE;
  }
  InvalidateRect(dialog, nullptr, TRUE);
  return TRUE;
}

INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return FALSE;
  switch (item->CtlID) {
    case kStopIcon:
      DrawMessageAreaStopIcon(item);
      return TRUE;
    case kMark1:
    case kMark2:
      DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
      return TRUE;
    case kPagesCombo:
    case kPlacementCombo: {
      // An item ID of -1 means an empty combo, which has no row to draw and gets only the focus
      // rectangle.
      if (item->itemID != static_cast<UINT>(-1) && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
        FillItemBackground(item, 0);
        if (row && reinterpret_cast<ULONG_PTR>(row) != static_cast<ULONG_PTR>(CB_ERR)) {
          WString name = NameOf(row);
          // Template 212 shows the first-page row under another row's name, as ShowInfoTable does
          // for its column title.
          if (item->CtlID == kPagesCombo && OverlayInfoTemplateId() == 212 &&
              std::strcmp(row->szKeyword, "Ovl_FirstPage") == 0)
            name = NameOf(RowOf(PagesRows(), "Ovl_FirstPageOnly"));
          DrawIconTextItem(item, row->nDisabledMark ? row->nIconId : 0, reinterpret_cast<const WCHAR*>(name.c_str()));
        }
      }
      // Draws the rectangle when the focus changes, for an empty combo, and after a repaint of an
      // item whose combo still has the focus.
      if ((item->itemAction & ODA_FOCUS) || item->itemID == static_cast<UINT>(-1) ||
          ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
        DrawItemFocusRect(item, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR OnNotify(const NMHDR* header, HWND dialog) {
  if (!header || header->idFrom != kOverlayInfoTable) return FALSE;
  if (header->code == LVN_ITEMCHANGING) {
    // A dialog procedure passes a notification's answer through DWLP_MSGRESULT; its return value
    // only says that the message was handled. TRUE here refuses the change, so no row can be
    // selected.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);  // the table is for reading only
    return TRUE;
  }
  if (header->code == NM_CUSTOMDRAW) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header));
    LRESULT answer = CDRF_DODEFAULT;
    // Custom draw goes down in stages, and each answer asks for the next: the whole table, then
    // each row, then each cell. Without these answers the cell branch would not be reached.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
      RECT band = draw->nmcd.rc;
      const SheetUiState* ui = GetSheetUiState(SheetOf(dialog));
      // With a form shown, only the label column gets the button-face colour; without one, the
      // whole table does and so looks empty.
      if (ui && ui->CurrentOverlayForm)
        band.right = band.left + static_cast<int>(SendMessageW(header->hwndFrom, LVM_GETCOLUMNWIDTH, 0, 0));
      FillRect(draw->nmcd.hdc, &band, GetSysColorBrush(COLOR_BTNFACE));
      answer = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      answer = CDRF_NOTIFYSUBITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
      if (draw->iSubItem == 0) {
        // Makes the label cells match the band painted before; CDRF_NEWFONT tells the control to
        // use the changed colours.
        draw->clrTextBk = GetSysColor(COLOR_BTNFACE);
        answer = CDRF_NEWFONT;
      } else if (draw->iSubItem <= 2) {
        draw->clrTextBk = CLR_DEFAULT;
        answer = CDRF_DODEFAULT;
      } else {
        answer = CDRF_SKIPDEFAULT;
      }
    }
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int OverlayInfoTemplateId() {
  const DeviceDescription* desc = LibraryDeviceDescription();
  // No description gives 119 and kind 0 gives 195. Other kinds give 212 when SoftOverlay_DlgType
  // is 2, else 119.
  if (!desc || desc->Overlay_DlgType == 0) return desc ? 195 : 119;
  return desc->SoftOverlay_DlgType == 2 ? 212 : 119;
}

// Coarser than the template ID: template 212 also goes to the device hook as 119.
int32_t OverlayInfoHookId() { return FormFiles() ? 119 : 195; }

// Looks for a paper of exactly this width and length; a sheet given with its sides swapped does
// not match. Failing that it gives the name of the first custom row, or an empty text if there is
// none.
void FormPaperName(int32_t width, int32_t length, WCHAR* out, size_t units) {
  if (!out || !units) return;
  out[0] = 0;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!desc || !desc->PaperSizeList) return;
  const PaperSizeItem* custom = nullptr;
  for (const PaperSizeItem* p = desc->PaperSizeList; p->szKeyword[0]; ++p) {
    // The custom row is only remembered, not compared, so its own dimensions cannot win over a
    // real paper further down.
    if (p->nValue == kCustomPaperId) {
      if (!custom) custom = p;
      continue;
    }
    if (p->nWidth == width && p->nLength == length) {
      StringCchCopyNW(out, units, p->szName1, std::size(p->szName1));
      return;
    }
  }
  if (custom) StringCchCopyNW(out, units, custom->szName1, std::size(custom->szName1));
}

INT_PTR CALLBACK OverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The device hook comes first and can answer a message in place of the code below.
  if (INT_PTR hooked = 0; OfferToDeviceHook(OverlayInfoHookId(), dialog, message, wParam, lParam, &hooked))
    return hooked;
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return InitDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_NOTIFY:
      return OnNotify(reinterpret_cast<const NMHDR*>(lParam), dialog);
    case WM_DRAWITEM:
      return OnDrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    // Windows sends this for owner-drawn combos before WM_INITDIALOG, when DWLP_USER is not yet
    // set, so the height must not depend on the sheet.
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!item || (item->CtlID != kPagesCombo && item->CtlID != kPlacementCombo)) return FALSE;
      item->itemHeight = 16;
      return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHelpMap);
      return TRUE;
    default:
      return FALSE;
  }
}
