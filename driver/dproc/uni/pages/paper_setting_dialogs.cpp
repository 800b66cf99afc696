// The Paper Setting dialogs.
#include "paper_setting_dialogs.h"

#include <cstring>
#include <iterator>

#include "common_messages.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_description.h"
#include "help.h"
#include "in_tray_table.h"
#include "message_area.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "rule_changes.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "sheet_state.h"
#include "tray_media_list.h"
#include "ui_dialog_tables.h"

// Runs the two modal dialogs that edit paper media: one works on the row of PTInfoEach picked in a
// tray list, the other on PTInfoAuto. Both share PaperDialogProc and the single g_state, and
// autoTray tells them apart. Edits go straight into the sheet's OEMDEV; the init functions copy
// the record first so that Cancel can put it back, while OK just closes. A tray or media choice is
// written first, then judged by DoConstraints, and undone from saved values when it is declined.
// WM_DESTROY removes the list subclassing and clears the mode that init has set.
int32_t& MediaDialogMode() { return PaperSettingDialogMode; }

namespace {

// The template ids also serve as hook ids for OfferToDeviceHook and as the dialog id for
// UpdateMessageArea, so they cannot be renumbered in the resources alone.
constexpr int kPaperSettingTemplate = 130, kAutoTemplate = 164;
constexpr int kTrayList = 1848, kStatusList = 1844, kStatusCaption = 1845, kTrayCaption = 1846, kCopy = 1899,
              kDefault = 1032, kHelp = 9;
// Bounds the use of PTInfoEach and the arrays that NonAutomaticTrays fills. One index from 0 to 9
// names the same tray in the list, in that array and in PTInfoEach; UpdatePaperSettingTrayRow
// depends on this.
constexpr int kMaxTrayRows = 10;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
const DWORD kHelpMap130[] = {1845, 1510, 1844, 1510, 1846, 1520,    1848, 1520, 1005, 1530, 1003,
                             1530, 1084, 1570, 1086, 1570, 1089,    1535, 1091, 1535, 1097, 1540,
                             1094, 1540, 1899, 1550, 1069, kNoHelp, 1032, 9510, 0,    0};
const DWORD kHelpMap164[] = {1845, 1600, 1844, 1600, 1005, 1610, 1003, 1610, 1084,    1620, 1086, 1620, 1089,
                             1630, 1091, 1630, 1097, 1640, 1094, 1640, 1069, kNoHelp, 1032, 9510, 0,    0};
// The controls DisableLocked greys out when document settings may not be changed. The tray list
// 1848 is not among them, so trays can still be selected and looked at.
const int kLocked130[] = {1846, 1005, 1003, 1084, 1086, 1089, 1091, 1097, 1094, 1899, 1845};
const int kLocked164[] = {1845, 1005, 1003, 1084, 1086, 1089, 1091, 1097, 1094, 1032};

// One media value: its label and combo box, the list it offers, its column and its PaperTrayInfo field.
enum class Media { Type, Weight, Color, Hole };
struct MediaControl {
  Media media;
  int label, combo;
  const char* column;
};
// The order matters: UpdatePaperSettingTrayRow numbers the shown entries from 1, so it has to
// match the order of the media columns in FillPaperSettingTrayList.
constexpr MediaControl kMedia[] = {{Media::Type, 1005, 1003, "MediaTypeList_Type"},
                                   {Media::Weight, 1084, 1086, "MediaTypeList_Weight"},
                                   {Media::Color, 1089, 1091, "MediaTypeList_Color"},
                                   {Media::Hole, 1097, 1094, "MediaTypeList_Hole"}};

// What the open paper dialog keeps (only one is open at a time).
struct DialogState {
  int remembered = -1;     // the selected tray row
  bool refused = false;    // the selected tray was refused by the rules: its media controls are locked
  int selectionCount = 0;  // selection notifications being handled
  bool upKey = false;      // the last key pressed in the tray list was Up
  int statusColumns = 0;   // columns of the device-status list
  WNDPROC trayListProc = nullptr;
  WNDPROC statusListProc = nullptr;
};
// Reset at the start of both init functions, before Subclass stores the lists' previous window
// procedures in it; a reset while a list is subclassed would lose them.
DialogState g_state;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Null when there is no device description; otherwise the option list that both fills the combo
// box and supplies the names shown in the tray list.
const void* MediaList(Media m) {
  const DeviceDescription* d = Desc();
  if (!d) return nullptr;
  switch (m) {
    case Media::Type:
      return d->MediaTypeList;
    case Media::Weight:
      return d->MediaWeightList;
    case Media::Color:
      return d->MediaColorList;
    case Media::Hole:
      return d->MediaPrePunchedList;
  }
  return nullptr;
}

// Widens the four fields to one type, so that callers can compare, save and restore any media
// value in the same way.
int32_t Field(const PaperTrayInfo& row, Media m) {
  switch (m) {
    case Media::Type:
      return row.nPaperType2;
    case Media::Weight:
      return row.nPaperWeight;
    case Media::Color:
      return row.nPaperColor;
    case Media::Hole:
      return row.nPaperPrePunched;
  }
  return 0;
}

// Narrows the value to 16 bits, or to 8 bits for the hole value, without a range check: 300 as a
// hole value would be stored as 300 - 256 = 44.
void SetField(PaperTrayInfo& row, Media m, int32_t v) {
  switch (m) {
    case Media::Type:
      row.nPaperType2 = static_cast<int16_t>(v);
      break;
    case Media::Weight:
      row.nPaperWeight = static_cast<int16_t>(v);
      break;
    case Media::Color:
      row.nPaperColor = static_cast<int16_t>(v);
      break;
    case Media::Hole:
      row.nPaperPrePunched = static_cast<uint8_t>(v);
      break;
  }
}

// The name of the list's entry with that value (no match: empty).
void ValueName(Media m, int32_t value, WCHAR (&name)[kOptionNameUnits]) {
  OptionRowName(FindOptionRow(MediaList(m), value), name);
}

void FillMediaCombos(HWND dialog) {
  for (const MediaControl& c : kMedia) FillOptionCombo(dialog, c.combo, MediaList(c.media));
}

// Relies on the item data of a combo entry being the pointer to its option row, so the option
// lists must outlive the combo's contents. Null when the combo is missing or has no selection.
const OptionItemHead* SelectedComboRow(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (sel < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<const OptionItemHead*>(data);
}

// The tray row a dialog edits: the selected PTInfoEach row (130) or PTInfoAuto (164); null without one.
PaperTrayInfo* EditedRow(HWND dialog, bool autoTray) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  if (!dev) return nullptr;
  if (autoTray) return &dev->PTInfoAuto;
  // remembered is -1 when no tray could be chosen. The check also covers OnDefault, which uses the
  // same index in the default record once EditedRow has returned a row.
  if (g_state.remembered < 0 || g_state.remembered >= kMaxTrayRows) return nullptr;
  return &dev->PTInfoEach[g_state.remembered];
}

// Without a row the combos are cleared to no selection, so they do not go on showing the values of
// a tray that is no longer edited.
void SelectCombosFrom(HWND dialog, const PaperTrayInfo* row) {
  for (const MediaControl& c : kMedia)
    if (row)
      SelectOptionComboValue(dialog, c.combo, Field(*row, c.media));
    else if (HWND combo = GetDlgItem(dialog, c.combo))
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void DisableLocked(HWND dialog, bool autoTray) {
  // This function disables controls but does not enable any, so it has to run after code that
  // enables them, as at the end of UpdateMediaControls.
  if (CanChangeDocumentSettings(SheetOf(dialog))) return;
  if (autoTray) {
    for (int id : kLocked164)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  } else {
    for (int id : kLocked130)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  }
}

// Shows the label/combo pairs whose column the model shows; a refused tray's are disabled.
void UpdateMediaControls(HWND dialog, bool autoTray) {
  for (const MediaControl& c : kMedia) {
    const bool shown = IsMediaListColumnShown(c.column) != 0;
    for (int id : {c.label, c.combo}) {
      HWND control = GetDlgItem(dialog, id);
      if (!control) continue;
      ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
      // The refused flag belongs to the tray list's selection, so the automatic tray's controls
      // ignore it and depend on the column alone.
      EnableWindow(control, shown && !(g_state.refused && !autoTray) ? TRUE : FALSE);
    }
  }
  DisableLocked(dialog, autoTray);
}

// Partly exposed rows of the tray lists are painted whole.
LRESULT CALLBACK FullRowPaintProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  // Widens the invalid area to the full client width before the list's own procedure begins
  // painting, keeping its top and bottom. In a client 300 wide, an update area of 120 to 180
  // across becomes 0 to 300 on the same lines.
  if (message == WM_PAINT) {
    RECT update{};
    if (GetUpdateRect(list, &update, FALSE)) {
      RECT client{};
      GetClientRect(list, &client);
      update.left = 0;
      update.right = client.right;
      InvalidateRect(list, &update, FALSE);
    }
  }
  // Both lists share this procedure, so the control id decides which saved procedure continues the
  // message.
  WNDPROC previous = GetDlgCtrlID(list) == kTrayList ? g_state.trayListProc : g_state.statusListProc;
  return previous ? CallWindowProcW(previous, list, message, wParam, lParam)
                  : DefWindowProcW(list, message, wParam, lParam);
}

// Leaves *previous as it was when the dialog has no such control; after the reset of g_state that
// is null, and Unsubclass then has nothing to put back.
void Subclass(HWND dialog, int id, WNDPROC* previous) {
  if (HWND list = GetDlgItem(dialog, id))
    *previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FullRowPaintProc)));
}

// Called at WM_DESTROY, while the child lists still exist. Clearing *previous makes a repeated
// call do nothing.
void Unsubclass(HWND dialog, int id, WNDPROC* previous) {
  HWND list = GetDlgItem(dialog, id);
  if (list && *previous) SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*previous));
  *previous = nullptr;
}

// The device's answer, when the sheet has one, holds the trays' media as the device reported them.
void TakeDeviceTrayRows(LPCPROPSHEETPAGEW sheet) {
  const DeviceAnswerBlock* answer = GetSheetDeviceQueryResult(sheet);
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!answer || !answer->bValid || !devOption) return;
  // The copy below takes its length from the destination; this assertion keeps it from reading
  // past the answer's block if either structure changes.
  static_assert(sizeof(devOption->TrayRows) <= sizeof(answer->DevOptionHead));
  std::memcpy(devOption->TrayRows, answer->DevOptionHead, sizeof(devOption->TrayRows));
}

// ---- The Paper Setting tray list (1848) ----

// Sets one cell's text, at most 48 characters; `text` is terminated within its own buffer, which may be
// shorter than that.
void SetRowText(HWND list, int row, int column, const WCHAR* text) {
  WCHAR copy[49] = {};
  for (int i = 0; i < 48 && text[i]; ++i) copy[i] = text[i];
  LVITEMW sub{};
  sub.iSubItem = column;
  sub.pszText = copy;
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
}

// The texts of one tray's row: its name, then the names of its media values in the columns shown.
void UpdatePaperSettingTrayRow(HWND dialog, int index, bool insert) {
  // Writes one row from the record, either as a new item or over the existing texts. The index has
  // to be a valid position in the tray array; anything else, -1 included, is ignored.
  HWND list = GetDlgItem(dialog, kTrayList);
  const OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  const OptionItemC* trays[kMaxTrayRows] = {};
  const int count = NonAutomaticTrays(trays);
  if (!list || !dev || index < 0 || index >= count) return;
  // One unit longer than the 32 that are copied and zeroed beforehand, so a name filling all 32
  // still ends in a terminator.
  WCHAR name[33] = {};
  std::memcpy(name, trays[index]->szDisplayName, 32 * sizeof(WCHAR));
  // A name from MediaTypeTrayList replaces the tray's general display name when the values match
  // and it is not empty. The table ends at the row with an empty keyword.
  for (const MediaTypeTrayItem* row = Desc()->MediaTypeTrayList; row && row->szKeyword[0]; ++row)
    if (row->nValue == trays[index]->nValue && row->szDisplayName[0]) {
      std::memcpy(name, row->szDisplayName, 32 * sizeof(WCHAR));
      break;
    }
  if (insert) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = name;
    item.lParam = index;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  } else {
    SetRowText(list, index, 0, name);
  }
  // Column numbers count shown columns, not entries of kMedia. With Weight hidden, Type is column
  // 1, Color 2 and Hole 3, just as FillPaperSettingTrayList inserted them.
  int column = 1;
  for (const MediaControl& c : kMedia) {
    if (!IsMediaListColumnShown(c.column)) continue;
    WCHAR text[kOptionNameUnits];
    ValueName(c.media, Field(dev->PTInfoEach[index], c.media), text);
    SetRowText(list, index, column++, text);
  }
}

void FillPaperSettingTrayList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kTrayList);
  if (!list) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  // Without HDS_BUTTONS the header items no longer behave like push buttons, so the columns cannot
  // be clicked.
  if (header) SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) & ~HDS_BUTTONS);
  RECT client{};
  GetClientRect(list, &client);
  const int width = client.right - client.left;
  struct Column {
    const char* keyword;
    int percent;
    int extra;
  };
  // Widths are a percentage of the client width plus a fixed extra. At 400 pixels the tray column
  // gets 400 * 20 / 100 + 20 = 100, the others 100, 80, 60 and 40, together 380. A hidden column's
  // share is not given to the rest.
  constexpr Column kColumns[] = {{"MediaTypeList_Tray", 20, 20},
                                 {"MediaTypeList_Type", 25, 0},
                                 {"MediaTypeList_Weight", 20, 0},
                                 {"MediaTypeList_Color", 15, 0},
                                 {"MediaTypeList_Hole", 10, 0}};
  const TrayMediaColumn* table = TrayMediaColumnTable();
  int inserted = 0;
  for (const Column& c : kColumns) {
    if (!IsMediaListColumnShown(c.keyword)) continue;
    WCHAR text[48] = {};
    // Copies 94 of the 96 bytes, which leaves the last of the 48 units zero as the terminator. A
    // keyword not found in the table gives an empty heading.
    for (int i = 0; i < kTrayMediaColumns; ++i)
      if (std::strcmp(table[i].szKeyword, c.keyword) == 0) std::memcpy(text, table[i].szHeader, sizeof(text) - 2);
    LVCOLUMNW lc{};
    lc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    lc.fmt = LVCFMT_LEFT;
    lc.cx = width * c.percent / 100 + c.extra;
    lc.pszText = text;
    lc.iSubItem = inserted;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(inserted++), reinterpret_cast<LPARAM>(&lc));
  }
  // The warning icon becomes image 0, which OnDrawItem draws before marked trays; if creation
  // fails, the rows are drawn without it. The list view destroys the image list with itself unless
  // it has the LVS_SHAREIMAGELISTS style.
  if (HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0)) {
    ImageList_ReplaceIcon(images, -1, LoadIconW(nullptr, IDI_WARNING));
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  }
  const OptionItemC* trays[kMaxTrayRows] = {};
  const int count = NonAutomaticTrays(trays);
  for (int i = 0; i < count; ++i) UpdatePaperSettingTrayRow(dialog, i, true);
}

int SelectedTrayRow(HWND dialog) {
  HWND list = GetDlgItem(dialog, kTrayList);
  return list ? static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) : -1;
}

// Changing the state sends LVN_ITEMCHANGED back to the dialog before this call returns. Callers
// therefore set g_state.remembered to the row first, so that OnNotify does not take it for a new
// choice.
void SelectTrayRow(HWND dialog, int index) {
  HWND list = GetDlgItem(dialog, kTrayList);
  // A negative index must stop here, because LVM_SETITEMSTATE applies the state to every item when
  // it is given -1.
  if (!list || index < 0) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
}

// The answer -1 stands for a row outside the tray array; OnPaperSettingTrayChanged then leaves
// nDefaultSource alone.
int32_t TrayIdOfRow(int index) {
  const OptionItemC* trays[kMaxTrayRows] = {};
  const int count = NonAutomaticTrays(trays);
  return index >= 0 && index < count ? trays[index]->nValue : -1;
}

// A row other than the remembered one was selected.
void OnPaperSettingTrayChanged(HWND dialog, int index) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // A second selection arriving while one is handled (the handler's own message boxes pump messages) is
  // undone; a selection after the Up key is always taken.
  if (!g_state.upKey && ++g_state.selectionCount >= 2) {
    SelectTrayRow(dialog, g_state.remembered);
    return;
  }
  g_state.refused = false;
  const int previous = g_state.remembered;
  const int16_t previousSource = dev->nDefaultSource;
  // Set before the rules run, so that notifications arriving in the meantime are compared with the
  // new row and EditedRow returns it.
  g_state.remembered = index;
  UpdatePaperSettingTrayRow(dialog, index, false);
  // The rules are run on the record, so the tray has to be stored there before DoConstraints;
  // previousSource keeps the way back.
  if (const int32_t tray = TrayIdOfRow(index); tray >= 0) dev->nDefaultSource = static_cast<int16_t>(tray);
  const int result = DoConstraints(0, dialog, nullptr, kPaperSettingInputTray, -1);
  if (result == kConstraintDeclined) {
    // The tray goes back with the row selected again.
    g_state.remembered = previous;
    // remembered has already gone back, so the notification caused by SelectTrayRow finds no
    // change and the rules are not run again for the old tray.
    dev->nDefaultSource = previousSource;
    SelectTrayRow(dialog, previous);
  } else if (result == kConstraintRefused) {
    // Unlike a declined tray, a refused one stays selected and stays in the record;
    // UpdateMediaControls below then disables its media controls.
    g_state.refused = true;
  }
  // A nested call that was undone returns above without touching the count, so this line is where
  // the outer call makes the list ready for the next selection.
  g_state.selectionCount = 0;
  UpdateMediaControls(dialog, false);
}

// Takes one combo choice into the edited row, lets the rules judge it and takes it back if they
// object. Nothing happens without a record, an edited row or a selected entry.
void OnMediaChosen(HWND dialog, const MediaControl& c, bool autoTray) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  PaperTrayInfo* row = EditedRow(dialog, autoTray);
  const OptionItemHead* chosen = SelectedComboRow(dialog, c.combo);
  if (!dev || !row || !chosen) return;
  const int32_t old = Field(*row, c.media);
  const int16_t oldMedia = dev->nMediaType;
  SetField(*row, c.media, chosen->nValue);
  // The record's own media type follows the edited tray's type while the rules run. The other
  // three media values have no such counterpart here.
  if (c.media == Media::Type) dev->nMediaType = static_cast<int16_t>(chosen->nValue);
  const int result = DoConstraints(0, dialog, nullptr, static_cast<UINT>(c.combo), -1);
  // Declined and refused are treated alike here, in contrast to a tray selection: the field, the
  // media type and the combo all return to the old value.
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    SetField(*row, c.media, old);
    dev->nMediaType = oldMedia;
    SelectOptionComboValue(dialog, c.combo, old);
  }
  UpdateMessageArea(dialog, sheet, autoTray ? kAutoTemplate : kPaperSettingTemplate, 1);
  if (!autoTray) UpdatePaperSettingTrayRow(dialog, g_state.remembered, false);
}

// The media the device reported for each tray, where it reported a value, into the tray's row.
void CopyDeviceTrayMedia(HWND dialog) {
  // Works by keyword: for each tray it finds the first reported row with that key, then the first
  // PTInfoEach row with the same key, ignoring case. Values of hidden columns are left alone.
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DevOption* devOption = GetSheetDevOption(sheet);
  if (!dev || !devOption) return;
  const OptionItemC* trays[kMaxTrayRows] = {};
  const int count = NonAutomaticTrays(trays);
  for (int t = 0; t < count; ++t) {
    for (const DevOptionTrayRow& reported : devOption->TrayRows) {
      // An empty key ends the reported rows. The 32-character key may fill its field without a
      // terminator, hence the zeroed 33-character copies used for the comparisons.
      if (!reported.szTrayKey[0]) break;
      char key[33] = {};
      std::memcpy(key, reported.szTrayKey, 32);
      if (lstrcmpiA(key, trays[t]->szKeyword) != 0) continue;
      for (int r = 0; r < kMaxTrayRows; ++r) {
        PaperTrayInfo& row = dev->PTInfoEach[r];
        char rowKey[33] = {};
        std::memcpy(rowKey, row.szKey, 32);
        if (lstrcmpiA(rowKey, trays[t]->szKeyword) != 0) continue;
        if (IsMediaListColumnShown("MediaTypeList_Type") && reported.nPaperType != -1)
          row.nPaperType2 = reported.nPaperType;
        if (IsMediaListColumnShown("MediaTypeList_Weight") && reported.nPaperWeight != -1)
          row.nPaperWeight = reported.nPaperWeight;
        if (IsMediaListColumnShown("MediaTypeList_Color") && reported.nPaperColor != -1)
          row.nPaperColor = reported.nPaperColor;
        // The hole value marks "not reported" with 255, where the other three use -1.
        if (IsMediaListColumnShown("MediaTypeList_Hole") && reported.nPaperPrePunched != 255)
          row.nPaperPrePunched = reported.nPaperPrePunched;
        UpdatePaperSettingTrayRow(dialog, r, false);
        break;
      }
      break;
    }
  }
  // The copy may have changed the row being edited, so the combos are set again from the record.
  SelectCombosFrom(dialog, EditedRow(dialog, false));
  UpdateMediaControls(dialog, false);
}

// The shared texts go in first and the dialog's own after them, so where both name a control the
// dialog's text is the one that stays. A table that is not found is skipped.
void ApplyTexts(HWND dialog, const char* table) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable(table)) ApplyDlgDispStrings(dialog, own->rows);
}

// Copies the whole record byte by byte, so it has to run before init changes any field; a later
// copy would make Cancel return to values already altered.
void BackUp(LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  if (dev && backup) std::memcpy(backup, dev, sizeof(OEMDEV));
}

// The counterpart of BackUp for Cancel. It overwrites the whole record, undoing changes the rules
// made as well as the user's own.
void Restore(LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* backup = GetSheetOEMDEVBackup(sheet);
  if (dev && backup) std::memcpy(dev, backup, sizeof(OEMDEV));
}

// Without the device-status list the dialog loses its room: the controls below move up.
void DropDeviceStatus(HWND dialog) {
  // The Type label 1005 is hidden here too, but UpdateMediaControls runs afterwards in
  // InitPaperSetting and shows it again if its column is shown.
  for (int id : {kStatusCaption, kStatusList, 1005, kCopy}) ShowDlgItem(dialog, id, FALSE);
  RECT caption{}, tray{};
  HWND captionWindow = GetDlgItem(dialog, kStatusCaption), trayWindow = GetDlgItem(dialog, kTrayCaption);
  if (!captionWindow || !trayWindow) return;
  GetWindowRect(captionWindow, &caption);
  GetWindowRect(trayWindow, &tray);
  // The room freed is the distance between the two captions. With tops at 90 and 210 it is 120: a
  // control at 230 moves up to 110, and a dialog 400 high shrinks to 280.
  const int distance = tray.top - caption.top;
  for (int id : {1846, 1848, 1005, 1003, 1089, 1091, 1084, 1086, 1097, 1094, IDOK, IDCANCEL, 9}) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) continue;
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect answers in screen coordinates while SetWindowPos places a child in its
    // parent's client coordinates, so the corner is converted first.
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    SetWindowPos(control, nullptr, p.x, p.y - distance, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT window{};
  GetWindowRect(dialog, &window);
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - distance,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The order of the steps carries meaning: the record pointer and fresh state come first, then the
// backup, then the lists, and the tray choice only after the list has rows to select.
INT_PTR InitPaperSetting(HWND dialog, LPARAM param) {
  // SheetOf reads this slot, and nearly everything below reaches the record through it, so it is
  // filled before anything else.
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  const auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(param);
  g_state = DialogState{};
  Subclass(dialog, kTrayList, &g_state.trayListProc);
  Subclass(dialog, kStatusList, &g_state.statusListProc);
  BackUp(sheet);
  ApplyTexts(dialog, "Dlg_MediaType");
  // The mode is 2 for this dialog, 1 for the automatic tray's, and 0 again after WM_DESTROY.
  MediaDialogMode() = 2;
  FillMediaCombos(dialog);
  FillPaperSettingTrayList(dialog);

  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev) {
    // The current tray, unless the rules mark it; else the first later tray without the mark.
    const OptionItemC* trays[kMaxTrayRows] = {};
    const int count = NonAutomaticTrays(trays);
    int chosen = -1;
    // If the current source is the first entry of InTrayTable, the search counts as already past
    // it, so the first unmarked tray in the list is taken.
    bool passedCurrent = dev->nDefaultSource == InTrayTable[0].nTrayId;
    // Trays before the current one are not considered. With ids 4, 5 and 6 and a marked current
    // tray 5, 4 is passed over, 5 sets passedCurrent and 6 is chosen. If 6 is marked too, chosen
    // stays -1 and no row is selected.
    for (int i = 0; i < count && chosen < 0; ++i) {
      if (trays[i]->nValue == dev->nDefaultSource) {
        passedCurrent = true;
        if (!trays[i]->nDisabledMark) chosen = i;
        continue;
      }
      if (passedCurrent && !trays[i]->nDisabledMark) chosen = i;
    }
    // Saved before the next line changes the source, since WM_DESTROY writes these two values back
    // into the record.
    PaperSettingSaved = {dev->nDefaultSource, dev->nMediaType};
    if (chosen >= 0) dev->nDefaultSource = static_cast<int16_t>(trays[chosen]->nValue);
    // Set ahead of SelectTrayRow, so that the first selection does not count as a tray change by
    // the user.
    g_state.remembered = chosen;
    DoConstraints(0, dialog, nullptr, 0, -1);
    UpdateMessageArea(dialog, sheet, kPaperSettingTemplate, 1);
    SelectTrayRow(dialog, chosen);
  }
  TakeDeviceTrayRows(sheet);
  SetupTrayMediaList(dialog, kStatusList, 1);
  g_state.statusColumns = FillTrayMediaList(dialog, sheet, kStatusList);
  if (Desc() && !Desc()->Dlg_MediaType_DevStatus) DropDeviceStatus(dialog);
  // Comes after the rules have run, so the combos show the values the record ended up with.
  SelectCombosFrom(dialog, EditedRow(dialog, false));
  UpdateMediaControls(dialog, false);
  return 0;
}

// There is no tray list here: remembered stays -1 and EditedRow returns PTInfoAuto. The source and
// media type are not saved, and WM_DESTROY does not put them back for this dialog.
INT_PTR InitAutoTray(HWND dialog, LPARAM param) {
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  const auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(param);
  g_state = DialogState{};
  Subclass(dialog, kStatusList, &g_state.statusListProc);
  BackUp(sheet);
  ApplyTexts(dialog, "Dlg_MediaTypeAuto");
  MediaDialogMode() = 1;
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kAutoTemplate, 1);
  FillMediaCombos(dialog);
  SelectCombosFrom(dialog, EditedRow(dialog, true));
  TakeDeviceTrayRows(sheet);
  SetupTrayMediaList(dialog, kStatusList, 1);
  g_state.statusColumns = FillTrayMediaList(dialog, sheet, kStatusList);
  UpdateMediaControls(dialog, true);
  return 0;
}

// Default: the four media values of the edited row from the sheet's default where they differ.
void OnDefault(HWND dialog, bool autoTray) {
  FocusDlgItem(dialog, kDefault);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(SheetOf(dialog));
  PaperTrayInfo* row = EditedRow(dialog, autoTray);
  if (!def || !row) return;
  // A non-null row means that EditedRow has found remembered to be within 0 to 9, so the index is
  // valid here. This line must stay below the check.
  const PaperTrayInfo& from = autoTray ? def->PTInfoAuto : def->PTInfoEach[g_state.remembered];
  for (const MediaControl& c : kMedia) {
    if (Field(*row, c.media) == Field(from, c.media)) continue;
    SetField(*row, c.media, Field(from, c.media));
    SelectOptionComboValue(dialog, c.combo, Field(*row, c.media));
  }
  if (!autoTray) UpdatePaperSettingTrayRow(dialog, g_state.remembered, false);
}

INT_PTR OnNotify(HWND dialog, const NMHDR* header) {
  if (header->idFrom == static_cast<UINT_PTR>(kTrayList)) {
    if (header->code == static_cast<UINT>(LVN_KEYDOWN)) {
      // A key press starts a new selection, so a count left over from an earlier one must not
      // cause it to be undone.
      g_state.selectionCount = 0;
      g_state.upKey = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_UP;
      return 0;
    }
    if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
      // Accepts just the step from unselected to selected. Moving from row 0 to row 2 reports a
      // change for both rows; the one for row 0 loses the selection and is ignored, as are pure
      // focus changes.
      const bool selects = (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                           !(change->uOldState & LVIS_SELECTED);
      if (!selects) return 0;
      // Selections made through SelectTrayRow arrive here with remembered already equal to the
      // row, which keeps them from running the rules again.
      if (change->iItem != g_state.remembered) OnPaperSettingTrayChanged(dialog, change->iItem);
      // Reads the row through remembered rather than iItem, so after a declined tray the combos
      // show the tray that was returned to.
      SelectCombosFrom(dialog, EditedRow(dialog, false));
      return 0;
    }
  }
  // The dialog with template 164 has no tray list, so the missing control tells which of the two
  // is open.
  if (header->idFrom == static_cast<UINT_PTR>(kStatusList) && header->code == static_cast<UINT>(LVN_ITEMCHANGED))
    UpdateMediaControls(dialog, GetDlgItem(dialog, kTrayList) == nullptr);
  return 0;
}

INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return FALSE;
  switch (item->CtlID) {
    case kStatusList:
      DrawTrayMediaItem(dialog, item, g_state.statusColumns, kStatusList);
      return TRUE;
    case kTrayList: {
      // Background by state, the warning icon before a tray the rules mark, each column in its cell.
      HWND list = item->hwndItem;
      HDC dc = item->hDC;
      const bool disabled = (item->itemState & ODS_DISABLED) != 0, selected = (item->itemState & ODS_SELECTED) != 0;
      const COLORREF back = static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
      HBRUSH own = nullptr;
      // Disabled wins over selected, and selected over the list's own text background. Only the
      // brush created in the last case belongs to this code; the system brushes must not be
      // deleted.
      HBRUSH brush = disabled           ? GetSysColorBrush(COLOR_BTNFACE)
                     : selected         ? GetSysColorBrush(COLOR_HIGHLIGHT)
                     : back == CLR_NONE ? GetSysColorBrush(COLOR_WINDOW)
                                        : (own = CreateSolidBrush(back));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      const OptionItemC* trays[kMaxTrayRows] = {};
      const int count = NonAutomaticTrays(trays);
      const int index = static_cast<int>(item->itemID);
      HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
      RECT client{};
      GetClientRect(list, &client);
      const int columns = static_cast<int>(
          SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
      int x = item->rcItem.left;
      for (int column = 0; column < columns; ++column) {
        const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        // Column 2 is filled up to the client's right edge. Columns are painted from left to
        // right, so any that follow cover that part with their own cells.
        RECT cell{x, item->rcItem.top, column == 2 ? client.right : x + width, item->rcItem.bottom};
        FillRect(dc, &cell, brush);
        if (column == 0) {
          if (images && index < count && trays[index]->nDisabledMark)
            ImageList_Draw(images, 0, dc, x, item->rcItem.top, ILD_TRANSPARENT);
          // The icon's 16 pixels are kept free whether or not an icon is drawn, so tray names line
          // up. In a row starting at 0 the name begins at 0 + 16 + 2 = 18.
          cell.left += 16;
        }
        WCHAR text[64] = {};
        LVITEMW lv{};
        lv.iSubItem = column;
        lv.pszText = text;
        lv.cchTextMax = 63;
        SendMessageW(list, LVM_GETITEMTEXTW, item->itemID, reinterpret_cast<LPARAM>(&lv));
        cell.left += 2;
        DrawTextW(dc, text, -1, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        x += width;
      }
      if (own) DeleteObject(own);
      // Drawn after the cells, whose fills would otherwise cover the focus rectangle.
      if ((item->itemState & ODS_FOCUS) && GetFocus() == list) DrawFocusRect(dc, &item->rcItem);
      return TRUE;
    }
    default:
      for (const MediaControl& c : kMedia)
        if (static_cast<int>(item->CtlID) == c.combo) {
          DrawIconComboItem(dialog, item);
          return TRUE;
        }
      if (item->CtlID == static_cast<UINT>(kStopIconControl)) {
        DrawMessageAreaStopIcon(item);
        return TRUE;
      }
      return FALSE;
  }
}

// Serves both dialogs. The device library's hook sees a message first and, if it handles it, ends
// it there; the common messages come next and the dialog's own switch last.
INT_PTR PaperDialogProc(bool autoTray, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const int templateId = autoTray ? kAutoTemplate : kPaperSettingTemplate;
  if (INT_PTR hooked = 0; OfferToDeviceHook(templateId, dialog, message, wParam, lParam, &hooked)) return hooked;
  HandleCommonDialogMessages(dialog, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      return autoTray ? InitAutoTray(dialog, lParam) : InitPaperSetting(dialog, lParam);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Media choices are taken when the user confirms an entry, not while the drop-down list is
      // being browsed.
      if (code == CBN_SELENDOK) {
        for (const MediaControl& c : kMedia)
          if (c.combo == id) OnMediaChosen(dialog, c, autoTray);
        return TRUE;
      }
      if (code != BN_CLICKED) return FALSE;
      switch (id) {
        case IDOK:
          // Needs both a remembered row and a row still selected in the list, because a click
          // beside the rows can clear the selection while remembered stays. The dialog remains
          // open after the message.
          if (!autoTray && (g_state.remembered < 0 || g_state.remembered > 9 || SelectedTrayRow(dialog) < 0)) {
            MessageBoxW(nullptr, WSTR("Please select one tray."), WSTR("GXR2"), MB_OK);
            return TRUE;
          }
          g_state.refused = false;
          // There is nothing to write back, since the edits are already in the record.
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          // The record is put back before the dialog closes; WM_DESTROY follows and still needs
          // the sheet's record.
          Restore(SheetOf(dialog));
          g_state.refused = false;
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case kDefault:
          OnDefault(dialog, autoTray);
          return TRUE;
        case kCopy:
          if (!autoTray) CopyDeviceTrayMedia(dialog);
          return TRUE;
        case kHelp:
          ShowDriverHelp(dialog, HELP_CONTEXT, autoTray ? 1560 : 1500);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_NOTIFY:
      return lParam ? OnNotify(dialog, reinterpret_cast<const NMHDR*>(lParam)) : 0;
    // Windows can send this before WM_INITDIALOG for owner-drawn combo boxes, so it must not
    // depend on the sheet or on g_state.
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!item || item->CtlType != ODT_COMBOBOX) return FALSE;
      item->itemHeight = 16;
      return TRUE;
    }
    case WM_DRAWITEM:
      return OnDrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info)
        ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP,
                       reinterpret_cast<ULONG_PTR>(autoTray ? kHelpMap164 : kHelpMap130));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU,
                     reinterpret_cast<ULONG_PTR>(autoTray ? kHelpMap164 : kHelpMap130));
      return TRUE;
    case WM_DESTROY: {
      // The original procedures go back while the lists still exist, so their last messages no
      // longer pass through FullRowPaintProc.
      Unsubclass(dialog, kTrayList, &g_state.trayListProc);
      Unsubclass(dialog, kStatusList, &g_state.statusListProc);
      MediaDialogMode() = 0;
      // Browsing trays and choosing types changed the record's source and media type for the
      // rules. Both return to their saved values after OK as well as Cancel, while edits in
      // PTInfoEach survive OK.
      if (!autoTray) {
        if (OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog))) {
          dev->nMediaType = PaperSettingSaved.nMediaType;
          dev->nDefaultSource = PaperSettingSaved.nDefaultSource;
        }
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK PaperSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return PaperDialogProc(false, dialog, message, wParam, lParam);
}

// Passes true for autoTray, which selects template 164, PTInfoAuto and the matching help topics
// throughout the shared procedure.
INT_PTR CALLBACK AutoTrayPaperSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return PaperDialogProc(true, dialog, message, wParam, lParam);
}
