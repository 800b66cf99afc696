// The Watermark Setting dialog. The OEMDEV's WmkInfo is the working copy of the current entry (wWmkListPos);
// each list item's record keeps the entry's last committed copy. The sheet's lists change only at OK.
#include "watermark_setting_dialog.h"

#include <cstring>
#include <iterator>
#include <new>

#include "clip_test.h"
#include "common_messages.h"
#include "constraint_check.h"
#include "constraint_notes.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "desc_lists.h"
#include "dialog_utils.h"
#include "edit_fields.h"
#include "edit_values.h"
#include "font_list.h"
#include "help.h"
#include "message_area.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "stamp_page_parts.h"
#include "stamp_preview.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"
#include "watermark_lists.h"
#include "watermark_names.h"
#include "watermark_size_fit.h"

namespace {

// Runs the dialog that edits the sheet's watermarks. InitWatermarkDialog gives the list box one
// heap record per entry, and the change handlers edit the entry at wWmkListPos and repaint the
// preview. A new selection is noticed while the list is drawn, comes back as a posted message and
// passes through LeaveCurrentEntry, which saves the old entry before loading the new one. Handlers
// of combos and switches set the value, ask the constraint check and undo it when refused. OK
// commits the entry and rebuilds the sheet's lists from the records, which are freed when the
// window is destroyed.
constexpr int32_t kHook = 111;
// kPreviewButton has the same number as kStampPreviewControl. RepaintPreview invalidates the one
// and DrawStampPreview paints the other, so the two must stay equal.
constexpr int kList = kWatermarkListBox, kUp = 1679, kDown = 1680, kName = 1677, kText = 1678, kAdd = 1602,
              kDelete = 1684, kPreviewButton = 1693, kSliderY = 1696, kSliderX = 1697, kMarkY = 1439, kMarkX = 1440,
              kPosX = 1443, kSpinX = 1444, kPosY = 1447, kSpinY = 1448, kCenter = 1342, kAngle = 1344,
              kSpinAngle = 1346, kFont = 1350, kStyle = 1352, kColor = 1351, kSize = 1689, kSpinSize = 1349,
              kFrame = 1692, kDensity = 1675, kDensityMark = 1451, kSharing = 1581, kTransparent = 1056,
              kFirstPage = 1054, kRepeat = 1234, kDefault = 1032, kHelp = 9;
// Bits of WmkListMode that tell which list the current entry belongs to; SetEntryFlags keeps
// exactly one of them set.
constexpr uint8_t kSharedEntry = 0x20, kPrivateEntry = 0x40;
constexpr int kNameUnits = 61;  // what the edits are read with
// In a help id table this topic value leaves the control without help.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);

// What UpdateControlStates switches as a group, depending on whether the current entry may be
// edited. Add, Up and Down are not among them, so they follow their own rules even on an entry
// that is read-only for this user.
const int kEditControls[] = {1682, 1677, 1683, 1678, 1684, 1685, 1350, 1686, 1352, 1687, 1351, 1385,
                             1451, 1694, 1675, 1695, 1688, 1689, 1349, 1690, 1691, 1692, 1581, 1056,
                             1054, 1234, 1696, 1698, 1699, 1697, 1700, 1701, 1441, 1442, 1443, 1444,
                             1445, 1446, 1447, 1448, 1449, 1342, 1383, 1344, 1346, 1384, 1032};
// Disabled when the document settings may not be changed. OK, Cancel and Help are left out, so the
// dialog can still be closed.
const int kReadOnlyControls[] = {1450, 1681, 1679, 1680, 1682, 1677, 1683, 1678, 1602, 1684, 1685, 1350, 1686,
                                 1352, 1687, 1351, 1675, 1688, 1689, 1349, 1690, 1383, 1344, 1346, 1384, 1691,
                                 1692, 1696, 1698, 1699, 1697, 1700, 1701, 1441, 1442, 1443, 1444, 1445, 1446,
                                 1447, 1448, 1449, 1342, 1385, 1694, 1675, 1695, 1581, 1056, 1054, 1234, 1032};
const int kNoteMarks[] = {2217, 2218, 2219, 2547};

// Pairs of control id and help topic, ended by a pair of zeros.
const DWORD kHelpMap[] = {
    1693, kNoHelp, 1069, kNoHelp, 1450, 5250, 1681, 5250, 1679, 5250, 1680, 5250, 1682, 5110, 1677, 5110, 1683,
    5120, 1678,    5120, 1602,    5260, 1684, 5270, 1439, 5190, 1696, 5190, 1698, 5190, 1699, 5190, 1440, 5190,
    1697, 5190,    1701, 5190,    1700, 5190, 1441, 5200, 1442, 5210, 1443, 5210, 1444, 5210, 1445, 5210, 1446,
    5220, 1447,    5220, 1448,    5220, 1449, 5220, 1342, 5230, 1383, 5160, 1344, 5160, 1346, 5160, 1384, 5160,
    1685, 5130,    1350, 5130,    1686, 5150, 1352, 5150, 1687, 5170, 1351, 5170, 1688, 5140, 1689, 5140, 1349,
    5140, 1690,    5140, 1691,    5180, 1692, 5180, 1385, 5280, 1451, 5280, 1694, 5280, 1675, 5280, 1695, 5280,
    1581, 5240,    1056, 5030,    1054, 5040, 1234, 5050, 1032, 9510, 0,    0};

// The dialog's tooltips (the main one goes to every check and the message area) and New Add's flag; one
// dialog works at a time in a process.
HWND g_tooltip = nullptr;
HWND g_markTooltipY = nullptr;
HWND g_markTooltipX = nullptr;
// True only while AddWatermark runs. It lets SelectCurrentWatermark load a record whose title is
// still empty, which it otherwise does not do.
bool g_adding = false;

// Null until InitWatermarkDialog has stored the page, so messages that arrive before WM_INITDIALOG
// must not depend on it.
LPCPROPSHEETPAGEW SheetOf(HWND d) { return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(d, DWLP_USER)); }
HWND Item(HWND d, int id) { return GetDlgItem(d, id); }
OEMDEV* Dev(HWND d) { return GetSheetOEMDEV(SheetOf(d)); }
SheetUiState* Ui(HWND d) { return GetSheetUiState(SheetOf(d)); }
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Either outcome means that the caller has to put the old value back.
bool Refused(int result) { return result == kConstraintDeclined || result == kConstraintRefused; }
// Id 0 is passed when no single control stands for the change: at the start, after a delete and
// after a reset to the defaults.
int CheckControl(HWND d, int id) { return DoConstraints(0, d, g_tooltip, static_cast<UINT>(id), -1); }
void MessageArea(HWND d) { UpdateMessageArea(d, SheetOf(d), kHook, 1); }

// A missing list and LB_ERR both count as an empty list, so loops over the items need no extra
// test.
int ItemCount(HWND d) {
  HWND list = Item(d, kList);
  const LRESULT n = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  return n == LB_ERR ? 0 : static_cast<int>(n);
}
// The list owns the records and the dialog may change them, hence the cast. The result is null for
// an index out of range or an item without a record.
WatermarkListItem* Record(HWND d, int index) { return const_cast<WatermarkListItem*>(GetWatermarkListItem(d, index)); }

bool SharedEntry(HWND d) {
  const SheetUiState* ui = Ui(d);
  return ui && (ui->WmkListMode & kSharedEntry);
}
// Replaces the two entry bits and keeps the rest of WmkListMode: 0x41 made shared becomes 0x21.
void SetEntryFlags(HWND d, bool shared) {
  if (SheetUiState* ui = Ui(d))
    ui->WmkListMode = static_cast<uint8_t>((ui->WmkListMode & ~(kSharedEntry | kPrivateEntry)) |
                                           (shared ? kSharedEntry : kPrivateEntry));
}

// Returns the buffer so that the call can stand inside another one. Without a usable handle the
// name is empty.
WCHAR* PrinterName(HWND d, WCHAR (&name)[MAX_PATH]) {
  name[0] = 0;
  HANDLE printer = GetSheetPrinterHandle(SheetOf(d));
  if (printer && printer != reinterpret_cast<HANDLE>(-1)) GetPrinterName(printer, name, MAX_PATH);
  return name;
}
// The user administers the printer and the sheet is not an application's sheet of a printer connection.
bool Administrator(HWND d) {
  WCHAR name[MAX_PATH];
  if (!CanAdministerPrinter(PrinterName(d, name))) return false;
  LPCPROPSHEETPAGEW sheet = SheetOf(d);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  const bool connection = printer && printer != reinterpret_cast<HANDLE>(-1) && IsPrinterConnection(printer);
  return !(IsApplicationDocSheet(sheet) && connection);
}

// To notify: the sheet hears of a change and the preset selector shows it modified.
void Notify(HWND d) {
  SendMessageW(GetParent(d), PSM_CHANGED, reinterpret_cast<WPARAM>(d), 0);
  MarkEasySetModified(d, Dev(d));
}

// May be null; callers either test it or pass it to a function that accepts null.
StampPreview* Preview(HWND d) {
  SheetUiState* ui = Ui(d);
  return ui ? ui->pStampPreview : nullptr;
}
void RepaintPreview(HWND d) {
  // No erase is asked for, because DrawStampPreview covers the whole control from an off-screen
  // picture.
  if (HWND c = Item(d, kPreviewButton)) InvalidateRect(c, nullptr, FALSE);
}

// The edit's text, at most kNameUnits characters.
void EditText(HWND d, int id, WCHAR (&text)[kNameUnits + 1]) {
  text[0] = 0;
  GetDlgItemTextW(d, id, text, kNameUnits + 1);
}
// Fails on an empty or unfinished number such as "-" and on a value outside lo to hi, and then
// leaves value untouched, so the caller keeps its last good number.
bool ReadInt(HWND d, int id, int lo, int hi, int* value) {
  BOOL ok = FALSE;
  const int v = static_cast<int>(GetDlgItemInt(d, id, &ok, TRUE));
  if (!ok || v < lo || v > hi) return false;
  *value = v;
  return true;
}
void CopyText(WCHAR* field, size_t units, const WCHAR* text) {
  // The whole field is cleared first. SelectCurrentWatermark compares WmkInfo byte by byte, and
  // leftovers behind a shorter text would count as a difference.
  std::memset(field, 0, units * sizeof(WCHAR));
  StringCchCopyNW(field, units, text, units - 1);
}

// A colour built by RGB has a zero top byte, so a nonzero one can mark a colour chosen by the
// user.
bool IsCustomColor(uint32_t color) { return (color & 0xFF000000u) != 0; }

// ---- Controls ----

// The colour combo's item of a colour: the row of that value, or the custom row for a custom colour (whose
// data then becomes the colour).
void SelectColor(HWND d, uint32_t color) {
  HWND combo = Item(d, kColor);
  if (!combo) return;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const auto data = static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    if (data == color || (IsCustomColor(data) && IsCustomColor(color))) {
      // The item data must hold the real colour, because StoreWatermarkFields reads the colour
      // back from there.
      if (data != color) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(color));
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  // No row fits, so nothing is selected, and StoreWatermarkFields refuses the entry until a colour
  // is picked.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// A value without a row clears the selection instead of leaving the previous entry's row showing.
void SelectRowValue(HWND d, int id, int32_t value) {
  if (Item(d, id) && !SelectOptionComboValue(d, id, value))
    SendMessageW(Item(d, id), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void SelectFace(HWND d, const WCHAR* face) {
  HWND combo = Item(d, kFont);
  if (!combo) return;
  // Starting at -1 searches the whole list, ignoring case. A face that is not listed clears the
  // selection, and StoreWatermarkFields then keeps the stored font name.
  const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face));
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? -1 : at), 0);
}

void SetSignedInt(HWND d, int id, int value) { SetDlgItemInt(d, id, static_cast<UINT>(value), TRUE); }

// Everything but the name and text edits and the preview from the OEMDEV.
void LoadControls(HWND d) {
  const OEMDEV* dev = Dev(d);
  if (!dev) return;
  const WmkInfo& w = dev->WmkInfo;
  // One unit longer than the field, so a name that fills the field without a terminator still
  // ends.
  WCHAR face[33] = {};
  std::memcpy(face, w.szFontName, sizeof(w.szFontName));
  SelectFace(d, face);
  // Setting a number in an edit raises EN_CHANGE, so OnNumberTyped runs inside this call and reads
  // the same number back into the watermark that w refers to.
  SetSignedInt(d, kSize, w.wSize);
  SelectRowValue(d, kStyle, w.nStyle);
  SetSignedInt(d, kAngle, w.nAngle);
  SelectColor(d, w.crColor);
  SelectRowValue(d, kFrame, w.wFrame);
  SetSignedInt(d, kPosX, w.ptWmkPos.x);
  SetSignedInt(d, kPosY, w.ptWmkPos.y);
  SendMessageW(Item(d, kSliderX), TBM_SETPOS, TRUE, w.ptWmkPos.x);
  // A vertical slider has its minimum at the top while a positive position means up, so the sign
  // is turned: y 40 puts the slider at -40. HandleScroll turns it back.
  SendMessageW(Item(d, kSliderY), TBM_SETPOS, TRUE, -w.ptWmkPos.y);
  // Sharing is not part of WmkInfo; it comes from the entry flags, which therefore have to be set
  // before the controls are loaded.
  Check(d, kSharing, SharedEntry(d));
  Check(d, kTransparent, w.bBkGrnd != 0);
  Check(d, kFirstPage, w.bFstPg != 0);
  Check(d, kRepeat, w.bMultiStamp != 0);
}

void SetNameAndText(HWND d) {
  const OEMDEV* dev = Dev(d);
  if (!dev) return;
  WCHAR title[33] = {}, text[130] = {};
  std::memcpy(title, dev->WmkInfo.szWmkTitle, sizeof(dev->WmkInfo.szWmkTitle));
  std::memcpy(text, dev->WmkInfo.szWmkStr, sizeof(dev->WmkInfo.szWmkStr));
  // Raises EN_CHANGE, and OnNameTyped then renames the selected list item. The selection must
  // already be on the entry being shown, or another item would get this name.
  SetDlgItemTextW(d, kName, title);
  SetDlgItemTextW(d, kText, text);
}

void RefreshControls(HWND d) {
  const OEMDEV* dev = Dev(d);
  if (StampPreview* p = Preview(d); p && dev) UpdateStampPreview(p, &dev->WmkInfo);
  RepaintPreview(d);
  SetNameAndText(d);
  LoadControls(d);
}

// Enables or disables one control; a control losing the focus hands it on first.
void SetControlEnabled(HWND d, int id, bool enable) {
  HWND c = Item(d, id);
  if (!c) return;
  // A disabled control that keeps the focus would swallow the keyboard. The focus goes to the next
  // control, but from Down to the previous one; the message is posted, so it is handled after the
  // states are set.
  if (!enable && GetFocus() == c) PostMessageW(d, WM_NEXTDLGCTL, id == kDown ? 1 : 0, FALSE);
  EnableIfVisible(c, enable ? TRUE : FALSE);
}

// The order matters, because the groups and the single rules overlap: the edit group is enabled
// first, single rules then narrow it, and the group is disabled again if the entry may not be
// edited. The read-only case comes last and overrides everything before it.
void UpdateControlStates(HWND d) {
  const OEMDEV* dev = Dev(d);
  if (!dev) return;
  const bool admin = Administrator(d);
  const uint32_t s = CountPublicWatermarks(d), p = CountPrivateWatermarks(d);
  const bool any = s + p > 0;
  const bool shared = SharedEntry(d);
  // An entry with a key can be neither deleted while shared nor moved out of the shared list.
  const bool keyed = dev->WmkInfo.szKey[0] != 0;
  const bool editable = any && (!shared || admin);
  if (editable)
    for (int id : kEditControls) SetControlEnabled(d, id, true);
  // Sharing can be switched only if the target list has room: a shared entry needs a free private
  // place, a private one a free shared place.
  SetControlEnabled(d, kSharing,
                    admin && any && (shared ? p < kMaxUserWatermarks && !keyed : s < kMaxPrinterWatermarks));
  // An administrator can add while either list has room, other users only while the private one
  // has.
  SetControlEnabled(d, kAdd, admin ? (s < kMaxPrinterWatermarks || p < kMaxUserWatermarks) : p < kMaxUserWatermarks);
  SetControlEnabled(d, kDelete, any && (!shared || (admin && !keyed)));
  SetControlEnabled(d, kUp, dev->wWmkListPos > 0);
  // Written as position + 1 below the count, so that an empty list gives false; the count minus 1
  // would wrap around at 0.
  SetControlEnabled(d, kDown, dev->wWmkListPos + 1u < s + p);
  for (int id : {kTransparent, kFirstPage, kRepeat, kDefault}) SetControlEnabled(d, id, any);
  if (!editable)
    for (int id : kEditControls) SetControlEnabled(d, id, false);
  if (!CanChangeDocumentSettings(SheetOf(d)))
    for (int id : kReadOnlyControls) SetControlEnabled(d, id, false);
}

// ---- The current entry ----

void SelectCurrentWatermark(HWND d) {
  OEMDEV* dev = Dev(d);
  const int n = ItemCount(d);
  if (dev && n > 0) {
    // The position comes from the settings and can lie beyond the present list. It falls back to
    // the first entry, and the sheet is told of the change.
    if (dev->wWmkListPos >= n) {
      dev->wWmkListPos = 0;
      Notify(d);
    }
    const WatermarkListItem* r = Record(d, dev->wWmkListPos);
    // The working copy is replaced only where it differs, and a record with an empty title is
    // loaded only during an add.
    if (r && std::memcmp(&r->info, &dev->WmkInfo, sizeof(WmkInfo)) != 0 && (g_adding || r->info.szWmkTitle[0]))
      dev->WmkInfo = r->info;
    SetEntryFlags(d, r && r->bShared == 1);
    // wWmkListPos already names this row, so the drawing this causes is not taken for a new
    // selection.
    SendMessageW(Item(d, kList), LB_SETCURSEL, dev->wWmkListPos, 0);
  }
  UpdateControlStates(d);
}

void Warn(HWND d, int textSlot, int extraSlot, int a = 0, int b = 0) {
  ShowMessageBox(d, 1, textSlot, extraSlot, MB_ICONWARNING, a, b);
}

// The name typed, unique among the other entries (exactly, so "x" beside "X" is another name), into the title.
bool ValidateWatermarkName(HWND d) {
  OEMDEV* dev = Dev(d);
  if (!dev) return false;
  WCHAR name[kNameUnits + 1];
  // Reads the edit and not the working copy, which does not follow the name while it is typed.
  EditText(d, kName, name);
  // An empty name is refused before any comparison with the other entries.
  if (!name[0]) {
    Warn(d, 3, 140);
    return false;
  }
  const int n = ItemCount(d);
  for (int i = 0; i < n; ++i) {
    // The current entry's own record is skipped, otherwise keeping a name unchanged would count as
    // a duplicate.
    if (i == dev->wWmkListPos) continue;
    const WatermarkListItem* r = Record(d, i);
    if (!r) continue;
    WCHAR other[33] = {};
    std::memcpy(other, r->info.szWmkTitle, sizeof(r->info.szWmkTitle));
    if (lstrcmpW(other, name) == 0) {
      ShowMessageBoxText(d, 1, 4, 180, MB_ICONWARNING, name, nullptr);
      return false;
    }
  }
  // Written only after the checks have passed, so a refused name leaves the old title in place.
  CopyText(dev->WmkInfo.szWmkTitle, 32, name);
  return true;
}

bool Fail(HWND d, int focus) {
  FocusDlgItem(d, focus);
  return false;
}

// Every control into the OEMDEV's watermark, in order; the first that does not read fails with its focus.
bool StoreWatermarkFields(HWND d) {
  // Fields are stored as they are read, so a failure halfway leaves the earlier ones changed. On a
  // change of selection LeaveCurrentEntry undoes this by reloading the record through
  // SelectCurrentWatermark.
  OEMDEV* dev = Dev(d);
  if (!dev) return false;
  WmkInfo& w = dev->WmkInfo;
  StampPreview* p = Preview(d);
  if (!ValidateWatermarkName(d)) return Fail(d, kName);
  WCHAR text[kNameUnits + 1];
  EditText(d, kText, text);
  CopyText(w.szWmkStr, 129, text);
  if (p) CopyText(p->szText, 64, text);
  if (!text[0]) {
    Warn(d, 3, 141);
    return Fail(d, kText);
  }
  if (HWND font = Item(d, kFont)) {
    // No selected font is no error: the stored name stays. A name must be shorter than 64 units to
    // fit the buffer, and the field then keeps at most 31 of them.
    const LRESULT sel = SendMessageW(font, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && SendMessageW(font, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 64) {
      WCHAR face[64] = {};
      SendMessageW(font, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(face));
      CopyText(w.szFontName, 32, face);
    }
    if (p) UpdateStampPreview(p, &w);
  }
  int v = 0;
  if (!ReadInt(d, kSize, kWmkMinPointSize, kWmkMaxPointSize, &v)) {
    Warn(d, 2, 70, kWmkMinPointSize, kWmkMaxPointSize);
    return Fail(d, kSize);
  }
  w.wSize = static_cast<uint16_t>(v);
  const OptionItemHead* style = SelectedOptionRow(d, kStyle);
  if (!style) return Fail(d, kStyle);
  w.nStyle = static_cast<int16_t>(style->nValue);
  SetStampPreviewStyle(p, w.nStyle);
  if (!ReadInt(d, kAngle, -180, 180, &v)) {
    Warn(d, 2, 71, -180, 180);
    return Fail(d, kAngle);
  }
  w.nAngle = static_cast<int16_t>(v);
  HWND color = Item(d, kColor);
  const LRESULT colorSel = color ? SendMessageW(color, CB_GETCURSEL, 0, 0) : -1;
  // Covers a missing combo as well as one without a selection, as SelectColor leaves it for an
  // unknown colour.
  if (colorSel < 0) return Fail(d, kColor);
  w.crColor = static_cast<uint32_t>(SendMessageW(color, CB_GETITEMDATA, static_cast<WPARAM>(colorSel), 0));
  if (p) p->crColor = w.crColor;
  const OptionItemHead* frame = SelectedOptionRow(d, kFrame);
  if (!frame) return Fail(d, kFrame);
  w.wFrame = static_cast<uint16_t>(frame->nValue);
  if (p) p->nFrame = w.wFrame;
  if (!ReadInt(d, kPosX, -100, 100, &v)) {
    Warn(d, 2, 72, -100, 100);
    return Fail(d, kPosX);
  }
  w.ptWmkPos.x = v;
  if (p) p->nPosX = v;
  if (!ReadInt(d, kPosY, -100, 100, &v)) {
    Warn(d, 2, 72, -100, 100);
    return Fail(d, kPosY);
  }
  w.ptWmkPos.y = v;
  if (p) p->nPosY = v;
  const bool shared = Checked(d, kSharing);
  SetEntryFlags(d, shared);
  // The record needs the flag too, since the counts and RebuildSheetLists look only at the
  // records.
  if (WatermarkListItem* r = Record(d, dev->wWmkListPos)) r->bShared = shared ? 1 : 0;
  w.bBkGrnd = Checked(d, kTransparent) ? 1 : 0;
  w.bFstPg = Checked(d, kFirstPage) ? 1 : 0;
  w.bMultiStamp = Checked(d, kRepeat) ? 1 : 0;
  return true;
}

// The current entry into its list item before the current entry changes; false keeps it current.
bool CommitCurrentWatermark(HWND d) {
  OEMDEV* dev = Dev(d);
  if (!dev) return false;
  // With no entries there is nothing to save, and the caller may go on.
  if (ItemCount(d) == 0) return true;
  // When the user clicks another entry, the list already selects it while wWmkListPos still names
  // the old one. sel is where to go, and the record at wWmkListPos is where to save.
  const int sel = GetWatermarkListSelection(d);
  if (sel < 0) return false;
  if (!ValidateWatermarkName(d)) return Fail(d, kName);
  WatermarkListItem* current = Record(d, dev->wWmkListPos);
  if (current) {
    // Saved before the fields are read, so that if StoreWatermarkFields fails, the record holds
    // the state to which the working copy returns.
    current->info = dev->WmkInfo;
    current->bShared = SharedEntry(d) ? 1 : 0;
  }
  if (!StoreWatermarkFields(d)) return false;
  if (current) current->info = dev->WmkInfo;  // what the fields read, validated
  if (const WatermarkListItem* selected = Record(d, sel)) {
    // When the selection has not moved, this reads back the record just saved and changes nothing.
    dev->WmkInfo = selected->info;
    SetEntryFlags(d, selected->bShared == 1);
  }
  // The position moves only after every step that can fail, so a false result still names the old
  // entry.
  dev->wWmkListPos = static_cast<uint16_t>(sel);
  return true;
}

// The current entry committed before another becomes current, then the list checked (a refusal keeps the
// entry that was current); false when the entry cannot be left (the list goes back to it).
bool LeaveCurrentEntry(HWND d) {
  OEMDEV* dev = Dev(d);
  if (!dev) return false;
  const uint16_t old = dev->wWmkListPos;
  if (!CommitCurrentWatermark(d)) {
    // Puts the list's highlight back on the old entry, since the user's click had already moved
    // it.
    SelectCurrentWatermark(d);
    return false;
  }
  if (Refused(CheckControl(d, kList))) {
    // The old entry was committed above, so going back to it loses no edits. The function still
    // returns true, and callers go on with whichever entry is current.
    dev->wWmkListPos = old;
    SelectCurrentWatermark(d);
  }
  MessageArea(d);
  return true;
}

// Reached through the posted kWatermarkSelectionMoved, and once from InitWatermarkDialog, where it
// commits the first entry to itself.
void OnSelectionMoved(HWND d) {
  if (!LeaveCurrentEntry(d)) return;
  RefreshControls(d);
  UpdateControlStates(d);
}

// ---- The list ----

void FreeRecords(HWND d) {
  HWND list = Item(d, kList);
  const int n = ItemCount(d);
  for (int i = 0; i < n; ++i) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (data && data != LB_ERR) {
      LocalFree(reinterpret_cast<HLOCAL>(data));
      // Clearing the pointer makes Record return null from now on instead of freed memory.
      SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    }
  }
}

void FillWatermarkDialogList(HWND d) {
  HWND list = Item(d, kList);
  const SheetUiState* ui = Ui(d);
  if (!list) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Must come before the list is emptied, because the item data holds the only pointers to the
  // records.
  FreeRecords(d);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (uint32_t i = 0; ui && ui->pWmkOrder && i < ui->nWmkOrderCount; ++i) {
    const WatermarkOrderRow& row = ui->pWmkOrder[i];
    WCHAR name[33] = {};
    std::memcpy(name, row.szName, sizeof(row.szName));
    auto* r = static_cast<WatermarkListItem*>(LocalAlloc(LPTR, sizeof(WatermarkListItem)));
    if (r) {
      r->bShared = static_cast<int32_t>(row.bPublic);
      FindSheetWatermark(SheetOf(d), &row, &r->info);
    }
    // If the allocation failed, the item is still shown, but without a record; RebuildSheetLists
    // will leave it out. If the item cannot be added, its record is freed here.
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0)
      SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(r));
    else if (r)
      LocalFree(r);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

// Moves the selected item (text and record) one place; redrawing is off meanwhile.
void MoveSelected(HWND d, int step) {
  HWND list = Item(d, kList);
  OEMDEV* dev = Dev(d);
  const int sel = GetWatermarkListSelection(d);
  const int to = sel + step;
  // Ends quietly at either end of the list, where there is no place to move to.
  if (!list || !dev || sel < 0 || to < 0 || to >= ItemCount(d)) return;
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
  // A longer text would not fit the buffer, so such an item stays where it is.
  if (length < 0 || length > 64) return;
  WCHAR text[65] = {};
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(sel), 0);  // the record moves, it is not freed
  // A list box cannot reorder items, so the item is deleted and inserted again. From A, B, C,
  // moving B down leaves A, C and inserts at 2, giving A, C, B; moving it up inserts at 0, giving
  // B, A, C.
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(text));
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(to), data == LB_ERR ? 0 : data);
  // Set before the selection, so that drawing the moved row does not look like a change of entry.
  // The working copy stays as it is, since the same entry remains current.
  dev->wWmkListPos = static_cast<uint16_t>(to);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateControlStates(d);
}

void AddWatermark(HWND d) {
  OEMDEV* dev = Dev(d);
  HWND list = Item(d, kList);
  // The entry being edited is committed first; if it cannot be left, nothing is added.
  if (!dev || !list || !LeaveCurrentEntry(d)) return;
  auto* r = static_cast<WatermarkListItem*>(LocalAlloc(LPTR, sizeof(WatermarkListItem)));
  if (!r) return;
  g_adding = true;
  LPCPROPSHEETPAGEW sheet = SheetOf(d);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  const bool connection = printer && printer != reinterpret_cast<HANDLE>(-1) && IsPrinterConnection(printer);
  WCHAR name[MAX_PATH];
  // The new entry is shared if the user administers the printer and the shared list has room,
  // otherwise private. Its record is not in the list yet, so the count covers the other entries
  // only.
  r->bShared = CanAdministerPrinter(PrinterName(d, name)) && !(IsApplicationDocSheet(sheet) && connection) &&
                       CountPublicWatermarks(d) < kMaxPrinterWatermarks
                   ? 1
                   : 0;
  r->info = NewWatermarkTemplate();
  // The item starts without text. RefreshControls later fills the name edit, and OnNameTyped
  // carries that name into the item.
  const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WSTR("")));
  if (at < 0) {
    LocalFree(r);
    // The flag has to be cleared on this way out as well, or records with an empty title would be
    // loaded later on.
    g_adding = false;
    return;
  }
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(r));
  // Position first, then the selection, then SelectCurrentWatermark, which copies the new record
  // into the working copy.
  dev->wWmkListPos = static_cast<uint16_t>(at);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SelectCurrentWatermark(d);
  RefreshControls(d);
  UpdateControlStates(d);
  // Posted, so the focus moves to the name edit only after the click on Add has been dealt with.
  PostMessageW(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(d, kName)), TRUE);
  CheckControl(d, kList);
  g_adding = false;
}

void DeleteWatermark(HWND d) {
  OEMDEV* dev = Dev(d);
  HWND list = Item(d, kList);
  const int sel = GetWatermarkListSelection(d);
  if (!dev || !list || sel < 0) return;
  WCHAR text[65] = {};
  // A text over 64 units does not fit the buffer, and the question is then asked with an empty
  // name.
  if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) <= 64)
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  // A question that could not be shown is no consent: only Yes deletes.
  if (ShowMessageBoxText(d, 5, 6, 320, MB_YESNO | MB_ICONQUESTION, text, nullptr) != IDYES) return;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  if (data && data != LB_ERR) LocalFree(reinterpret_cast<HLOCAL>(data));
  // Cleared before the item goes, so nothing drawn or asked in between can reach the freed record.
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(sel), 0);
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  const int n = ItemCount(d);
  if (n == 0) {
    // With the last entry gone, the working copy falls back to the template, so the controls have
    // something to show.
    dev->wWmkListPos = 0;
    dev->WmkInfo = NewWatermarkTemplate();
  } else {
    // Deleting the last of five entries moves the position from 4 to 3. Any other position keeps
    // its number and now names the entry that followed.
    if (dev->wWmkListPos >= n) dev->wWmkListPos = static_cast<uint16_t>(n - 1);
    // The record now at the position becomes current, whatever the working copy held.
    if (const WatermarkListItem* r = Record(d, dev->wWmkListPos)) dev->WmkInfo = r->info;
    SelectCurrentWatermark(d);
  }
  RefreshControls(d);
  CheckControl(d, 0);
  MessageArea(d);
  UpdateControlStates(d);
  CheckControl(d, kList);
  // UpdateControlStates may have disabled the button that was just pressed; the list then takes
  // the focus so that the keyboard keeps working.
  HWND focus = GetFocus();
  if (!focus || !IsWindowEnabled(focus)) SetFocus(list);
}

void OnSharing(HWND d) {
  SheetUiState* ui = Ui(d);
  OEMDEV* dev = Dev(d);
  if (!ui || !dev) return;
  // Sharing is held in two places, the entry flags and the record, so both old values are kept for
  // the undo.
  const uint8_t oldFlags = ui->WmkListMode;
  WatermarkListItem* r = Record(d, dev->wWmkListPos);
  const int32_t oldShared = r ? r->bShared : 0;
  const bool shared = Checked(d, kSharing);
  SetEntryFlags(d, shared);
  if (r) r->bShared = shared ? 1 : 0;
  if (Refused(CheckControl(d, kSharing))) {
    ui->WmkListMode = oldFlags;
    if (r) r->bShared = oldShared;
    Check(d, kSharing, (oldFlags & kSharedEntry) != 0);
  }
  MessageArea(d);
  // The list draws a mark for shared entries from the record, so it has to be drawn again.
  InvalidateRect(Item(d, kList), nullptr, TRUE);
  UpdateControlStates(d);
}

void ResetWatermarkDefaults(HWND d) {
  OEMDEV* dev = Dev(d);
  if (!dev) return;
  FocusDlgItem(d, kDefault);
  // Starts from a copy of the template and keeps the typed name and text, so the reset affects the
  // look and not the entry's identity.
  WmkInfo w = NewWatermarkTemplate();
  WCHAR name[kNameUnits + 1], text[kNameUnits + 1];
  EditText(d, kName, name);
  EditText(d, kText, text);
  CopyText(w.szWmkTitle, 32, name);
  CopyText(w.szWmkStr, 129, text);
  // A shared entry whose key matches a built-in watermark, ignoring case, goes back to that
  // watermark completely, its name and text included.
  if (SharedEntry(d) && dev->WmkInfo.szKey[0])
    for (const WmkInfo* b = BuiltInWatermarks(); b && b->szWmkTitle[0]; ++b)
      if (lstrcmpiA(b->szKey, dev->WmkInfo.szKey) == 0) {
        w = *b;
        break;
      }
  // Only the working copy is replaced here; the record follows at the next commit.
  dev->WmkInfo = w;
  CheckControl(d, 0);
  MessageArea(d);
  RefreshControls(d);
  UpdateControlStates(d);
}

// ---- OK and Cancel ----

// The per-resolution sizes of the watermark, as the size fit computes them: false when a row's size differs
// at the current resolution (warned, the focus on the size).
bool WatermarkFits(HWND d) {
  const SheetContext* ctx = GetSheetContext(SheetOf(d));
  const OEMDEV* dev = Dev(d);
  // Wherever the fit cannot be judged, or the message text below is missing, the answer is that it
  // fits. OK is thus never blocked without telling the user why.
  if (!ctx || !ctx->bHosted || !dev) return true;
  WCHAR format[320] = {};
  GetMessageText(251, format, static_cast<int>(std::size(format)));
  if (!format[0]) return true;
  WatermarkFit fit{};
  if (!ComputeWatermarkSizes(dev, &fit)) return true;
  // A negative row means that there is nothing to report.
  const int row = WatermarkFitNoticeRow(dev, fit);
  if (row < 0) return true;
  ShowMessageBox(d, 7, 251, 0, MB_ICONWARNING, fit.row[row].yDpi, fit.row[row].size);
  FocusDlgItem(d, kSize);
  return false;
}

// The sheet's three lists from the items in list order (an item without a record is left out).
void RebuildSheetLists(HWND d) {
  SheetUiState* ui = Ui(d);
  const int n = ItemCount(d);
  if (!ui) return;
  // One entry more than the limit is allocated and zeroed, so a cleared entry always follows the
  // last used one.
  auto* shared = static_cast<WmkInfo*>(LocalAlloc(LPTR, (kMaxPrinterWatermarks + 1) * sizeof(WmkInfo)));
  auto* own = static_cast<WmkInfo*>(LocalAlloc(LPTR, (kMaxUserWatermarks + 1) * sizeof(WmkInfo)));
  auto* order = static_cast<WatermarkOrderRow*>(LocalAlloc(LPTR, (kMaxWatermarkOrder + 1) * sizeof(WatermarkOrderRow)));
  if (!shared || !own || !order) {
    // If one allocation fails, the sheet keeps its old lists; LocalFree accepts the null ones.
    LocalFree(shared), LocalFree(own), LocalFree(order);
    return;
  }
  uint32_t s = 0, p = 0, o = 0;
  for (int i = 0; i < n; ++i) {
    const WatermarkListItem* r = Record(d, i);
    if (!r) continue;
    WmkInfo w = r->info;
    // An entry beyond its list's limit is dropped from the order as well, so the order does not
    // name a watermark that is in neither list.
    if (r->bShared && s < kMaxPrinterWatermarks)
      std::memcpy(reinterpret_cast<uint8_t*>(shared) + s++ * sizeof(WmkInfo), &w, sizeof(WmkInfo));
    else if (!r->bShared && p < kMaxUserWatermarks)
      std::memcpy(reinterpret_cast<uint8_t*>(own) + p++ * sizeof(WmkInfo), &w, sizeof(WmkInfo));
    else
      continue;
    if (o < kMaxWatermarkOrder) CopyWatermarkName(&order[o++], &w, r->bShared ? 1 : 0);
  }
  // The old lists are released only now, when the new ones are complete, and each pointer is then
  // set together with its count.
  LocalFree(ui->pSharedWmkList), LocalFree(ui->pPrivateWmkList), LocalFree(ui->pWmkOrder);
  ui->pSharedWmkList = shared, ui->nSharedWmkCount = s;
  ui->pPrivateWmkList = own, ui->nPrivateWmkCount = p;
  ui->pWmkOrder = order, ui->nWmkOrderCount = o;
}

void ApplyWatermarkDialog(HWND d) {
  OEMDEV* dev = Dev(d);
  if (!dev) return;
  const uint16_t old = dev->wWmkListPos;
  // Each check that fails returns with the dialog still open. The sheet's lists are not touched
  // until the entry has been committed.
  if (!ValidateEditField(d, 0, kText, 0, 0, 0, 30)) return;
  // Works on the working copy before the commit, which is possible because OnNumberTyped has kept
  // the size current while typing.
  if (!WatermarkFits(d)) return;
  if (!CommitCurrentWatermark(d)) return;
  if (Refused(CheckControl(d, kList))) {
    dev->wWmkListPos = old;
    SelectCurrentWatermark(d);
  }
  MessageArea(d);
  // An empty list empties the sheet's lists too, so that deleting every entry takes effect at apply.
  RebuildSheetLists(d);
  // The window is not destroyed inside this call; the records live until WM_DESTROY frees them.
  EndDialog(d, IDOK);
  SetWatermarkFitNotice(0, 0);
}

// ---- Change handlers of the current entry ----

template <typename T>
void ComboChange(HWND d, int id, T* field, T value, void (*reselect)(HWND, T)) {
  const T old = *field;
  *field = value;
  if (Refused(CheckControl(d, id))) {
    *field = old;
    reselect(d, old);
  }
  MessageArea(d);
  UpdateControlStates(d);
}

void OnFont(HWND d) {
  OEMDEV* dev = Dev(d);
  HWND combo = Item(d, kFont);
  // CB_SETCURSEL sends no notification, so the reselecting below does not bring control back into
  // this handler.
  const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
  if (!dev || sel < 0 || SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 64) return;
  WCHAR face[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(face));
  WCHAR old[32];
  std::memcpy(old, dev->WmkInfo.szFontName, sizeof(old));
  CopyText(dev->WmkInfo.szFontName, 32, face);
  // The whole preview is rebuilt, because a new face also brings its own character set and base
  // weight.
  if (StampPreview* p = Preview(d)) UpdateStampPreview(p, &dev->WmkInfo);
  RepaintPreview(d);
  if (Refused(CheckControl(d, kFont))) {
    // A refusal has to undo three things: the stored name, the combo's selection and the preview
    // font.
    std::memcpy(dev->WmkInfo.szFontName, old, sizeof(old));
    WCHAR face2[33] = {};
    std::memcpy(face2, old, sizeof(old));
    SelectFace(d, face2);
    if (StampPreview* p = Preview(d)) UpdateStampPreview(p, &dev->WmkInfo);
  }
  MessageArea(d);
  UpdateControlStates(d);
}

void OnStyle(HWND d) {
  OEMDEV* dev = Dev(d);
  const OptionItemHead* row = SelectedOptionRow(d, kStyle);
  if (!dev || !row) return;
  const int16_t old = dev->WmkInfo.nStyle;
  dev->WmkInfo.nStyle = static_cast<int16_t>(row->nValue);
  // Only weight and slant change here, so the preview font is adjusted in place and not looked up
  // again.
  SetStampPreviewStyle(Preview(d), dev->WmkInfo.nStyle);
  RepaintPreview(d);
  if (Refused(CheckControl(d, kStyle))) {
    dev->WmkInfo.nStyle = old;
    SelectRowValue(d, kStyle, old);
    SetStampPreviewStyle(Preview(d), old);
  }
  MessageArea(d);
  UpdateControlStates(d);
}

void OnFrame(HWND d) {
  OEMDEV* dev = Dev(d);
  const OptionItemHead* row = SelectedOptionRow(d, kFrame);
  if (!dev || !row) return;
  const uint16_t old = dev->WmkInfo.wFrame;
  dev->WmkInfo.wFrame = static_cast<uint16_t>(row->nValue);
  // The preview's own copy of the frame is kept in step, also when the change is refused below.
  if (StampPreview* p = Preview(d)) p->nFrame = dev->WmkInfo.wFrame;
  RepaintPreview(d);
  if (Refused(CheckControl(d, kFrame))) {
    dev->WmkInfo.wFrame = old;
    SelectRowValue(d, kFrame, old);
    if (StampPreview* p = Preview(d)) p->nFrame = old;
  }
  MessageArea(d);
  UpdateControlStates(d);
}

void OnColor(HWND d) {
  OEMDEV* dev = Dev(d);
  SheetUiState* ui = Ui(d);
  HWND combo = Item(d, kColor);
  const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
  if (!dev || !ui || sel < 0) return;
  const uint32_t old = dev->WmkInfo.crColor;
  auto data = static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
  // The custom row stands for a colour yet to be chosen, so picking it opens the colour dialog
  // every time.
  if (IsCustomColor(data)) {
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = d;
    cc.rgbResult = old & 0x00FFFFFFu;
    // The colour dialog writes its custom slots back into this array, so they are there again at
    // the next call.
    cc.lpCustColors = ui->StampCustomColors;
    cc.Flags = CC_RGBINIT;
    if (ChooseColorW(&cc)) {
      // The top byte marks the colour as custom: a choice of 0x332211 is stored as 0xFF332211.
      data = 0xFF000000u | (cc.rgbResult & 0x00FFFFFFu);
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(sel), static_cast<LPARAM>(data));
    } else {
      // Cancelled: the combo already shows the custom row, so the row of the old colour is
      // selected again.
      SelectColor(d, old);
      return;
    }
  }
  dev->WmkInfo.crColor = data;
  if (StampPreview* p = Preview(d)) p->crColor = data;
  RepaintPreview(d);
  if (Refused(CheckControl(d, kColor))) {
    dev->WmkInfo.crColor = old;
    if (StampPreview* p = Preview(d)) p->crColor = old;
    SelectColor(d, old);
  }
  MessageArea(d);
  UpdateControlStates(d);
}

void OnSwitch(HWND d, int id) {
  OEMDEV* dev = Dev(d);
  if (!dev) return;
  // One handler serves three check boxes; an id other than the first two ends up at the repeat
  // switch.
  uint8_t* field = id == kTransparent ? &dev->WmkInfo.bBkGrnd
                   : id == kFirstPage ? &dev->WmkInfo.bFstPg
                                      : &dev->WmkInfo.bMultiStamp;
  const uint8_t old = *field;
  *field = Checked(d, id) ? 1 : 0;
  if (Refused(CheckControl(d, id))) {
    *field = old;
    // CheckDlgButton sends no click, so setting the box back does not call this handler again.
    Check(d, id, old != 0);
  }
  MessageArea(d);
  // Compared after a possible undo, so a refused change is not reported to the sheet.
  if (*field != old) {
    Notify(d);
    // The first-page switch has no effect on the drawn picture, so it needs no repaint.
    if (id != kFirstPage) {
      if (StampPreview* p = Preview(d)) UpdateStampPreview(p, &dev->WmkInfo);
      RepaintPreview(d);
    }
  }
  UpdateControlStates(d);
}

// The item's text follows the name typed (the record takes the name at the next commit).
void OnNameTyped(HWND d) {
  HWND list = Item(d, kList);
  const int sel = GetWatermarkListSelection(d);
  if (!list || sel < 0) return;
  WCHAR name[kNameUnits + 1], shown[65] = {};
  EditText(d, kName, name);
  if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) <= 64)
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(shown));
  // Setting the name edit from the program also ends up here; when the item already shows that
  // name, the rebuilding below is skipped.
  if (lstrcmpW(shown, name) == 0) return;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  // A list box has no message to change an item's text, so the item is deleted and inserted at the
  // same place with its record. Drawing is off meanwhile, so the item is not drawn without its
  // record.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(sel), 0);  // the record stays with the entry
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(sel), data == LB_ERR ? 0 : data);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void OnTextTyped(HWND d) {
  OEMDEV* dev = Dev(d);
  if (!dev) return;
  FilterEditFieldText(d, 0, kText, 0, 0, 0, 30);
  // Read after the filter has run, so that the stored text is the filtered one.
  WCHAR text[kNameUnits + 1];
  EditText(d, kText, text);
  CopyText(dev->WmkInfo.szWmkStr, 129, text);
  if (StampPreview* p = Preview(d)) CopyText(p->szText, 64, text);
  RepaintPreview(d);
}

// Values that do not read leave the watermark at the last good number. While "-45" is typed, "-"
// changes nothing, "-4" gives -4 and the last digit gives -45.
void OnNumberTyped(HWND d, int id) {
  OEMDEV* dev = Dev(d);
  if (!dev) return;
  WmkInfo& w = dev->WmkInfo;
  StampPreview* p = Preview(d);
  int v = 0;
  if (id == kSize) {
    if (ReadInt(d, kSize, kWmkMinPointSize, kWmkMaxPointSize, &v)) w.wSize = static_cast<uint16_t>(v);
  } else {
    WCHAR text[16] = {};
    GetDlgItemTextW(d, id, text, static_cast<int>(std::size(text)));
    FilterNumericInput(d, id, text, TRUE, FALSE);
    if (id == kAngle && ReadInt(d, id, -180, 180, &v)) {
      w.nAngle = static_cast<int16_t>(v);
      // The preview font turns the letters, so it has to follow the angle here, in tenths of a
      // degree.
      if (p) p->lfFont.lfEscapement = v * 10;
    } else if (id == kPosX && ReadInt(d, id, -100, 100, &v)) {
      w.ptWmkPos.x = v;
      if (p) p->nPosX = v;
      // Moving the slider from the program sends no scroll message, so slider and edit do not
      // trigger each other in a circle.
      SendMessageW(Item(d, kSliderX), TBM_SETPOS, TRUE, v);
    } else if (id == kPosY && ReadInt(d, id, -100, 100, &v)) {
      w.ptWmkPos.y = v;
      if (p) p->nPosY = v;
      SendMessageW(Item(d, kSliderY), TBM_SETPOS, TRUE, -v);
    } else {
      return;
    }
  }
  if (id == kSize && p) p->lfFont.lfHeight = w.wSize;
  RepaintPreview(d);
}

// ---- Start ----

void SetSpin(HWND d, int edit, int limit, int spin, int lo, int hi) {
  // The limit counts characters, sign included: 4 for "-180", 3 for "600". It restricts typing
  // only; the ranges are enforced again by ReadInt.
  SendMessageW(Item(d, edit), EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  HWND s = Item(d, spin);
  if (!s) return;
  if (SendMessageW(s, UDM_GETBASE, 0, 0) != 10) SendMessageW(s, UDM_SETBASE, 10, 0);
  SendMessageW(s, UDM_SETRANGE32, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
}

void FillRows(HWND d, int id, const char* table) {
  HWND combo = Item(d, id);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // The table ends at a row with an empty keyword. An unknown table gives no rows and leaves the
  // combo empty.
  for (const auto* row = static_cast<const OptionItemHead*>(FindStaticOptionTable(table)); row && row->szKeyword[0];
       row = NextOptionRow(row)) {
    WCHAR name[kOptionNameUnits];
    OptionRowName(row, name);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    LPARAM data = reinterpret_cast<LPARAM>(row);
    // Colour items hold the colour itself, so that a custom colour can replace it; the other
    // combos hold a pointer to the table row. DrawWatermarkDialogItem has to tell the two apart.
    if (id == kColor) data = static_cast<LPARAM>(static_cast<uint32_t>(row->nValue));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  }
}

INT_PTR InitWatermarkDialog(HWND d, LPARAM param) {
  // Comes first, because Dev, Ui and most helpers find the page through this value.
  SetWindowLongPtrW(d, DWLP_USER, param);
  LPCPROPSHEETPAGEW sheet = SheetOf(d);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(d, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_Watermark")) ApplyDlgDispStrings(d, own->rows);
  CreateNoteTooltips(d);
  // Created before the first CheckControl, which passes this window on.
  g_tooltip = CreateTooltipWindow(d);
  g_markTooltipY = CreateTooltipWindow(d);
  g_markTooltipX = CreateTooltipWindow(d);
  StoreNoteMarkRects(d);
  if (HWND m = Item(d, kMarkY)) AddToolChipTooltip(m, g_markTooltipY, 180);
  if (HWND m = Item(d, kMarkX)) AddToolChipTooltip(m, g_markTooltipX, 181);
  CheckControl(d, 0);
  MessageArea(d);
  if (!dev || !ui) return 0;
  // The backup is taken before the template and the controls below can change the watermark.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet)) *backup = *dev;
  // Puts the current colour, without its marker byte, into the first custom slot unless one of the
  // slots already holds it.
  const COLORREF low = dev->WmkInfo.crColor & 0x00FFFFFFu;
  bool known = false;
  for (COLORREF c : ui->StampCustomColors) known |= c == low;
  if (!known) ui->StampCustomColors[0] = low;
  if (ui->nWmkOrderCount == 0) dev->WmkInfo = NewWatermarkTemplate();
  if (ui->pStampPreview) UpdateStampPreview(ui->pStampPreview, &dev->WmkInfo);
  ui->nWmkLastItemAction = 0;
  for (int id : {1385, 1451, 1694, 1695, 1675}) ShowDlgItem(d, id, FALSE);
  const bool wide = GetSheetModeFlag(sheet) != 0;
  // EM_LIMITTEXT bounds what the user types; the longer limit of 60 stays within the 61 characters
  // that EditText reads.
  SendMessageW(Item(d, kName), EM_LIMITTEXT, wide ? 60 : 30, 0);
  SetEditFieldLimit(d, 0, kText, wide ? 60 : 30);
  FillWatermarkDialogList(d);
  if (HWND font = Item(d, kFont)) {
    SendMessageW(font, CB_RESETCONTENT, 0, 0);
    for (const FontListNode* n = ui->pStampFontList ? ui->pStampFontList->pHead : nullptr; n; n = n->pNext)
      SendMessageW(font, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n->lf.lfFaceName));
  }
  SetSpin(d, kSize, 3, kSpinSize, 7, 600);
  FillRows(d, kStyle, "WM_Style");
  SetSpin(d, kAngle, 4, kSpinAngle, -180, 180);
  FillRows(d, kColor, "WM_Color");
  FillRows(d, kFrame, "WM_Box");
  SetSpin(d, kPosX, 4, kSpinX, -100, 100);
  SetSpin(d, kPosY, 4, kSpinY, -100, 100);
  for (int id : {kSliderX, kSliderY}) {
    // The range travels as two signed 16-bit halves, so -100 is cut to a WORD first.
    SendMessageW(Item(d, id), TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(-100), 100));
    SendMessageW(Item(d, id), TBM_SETPAGESIZE, 0, 10);
    SendMessageW(Item(d, id), TBM_SETLINESIZE, 0, 1);
  }
  // The selection has to stand before the name edit is filled, because OnNameTyped renames
  // whichever item is selected.
  SelectCurrentWatermark(d);
  SetNameAndText(d);
  LoadControls(d);
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = Item(d, id)) EnableWindow(c, FALSE);
  // The list selects the current entry, so this commits it to itself: the fields are read back and
  // checked, then the control states are set.
  OnSelectionMoved(d);
  CheckControl(d, kList);
  InitTooltipSubclassList(sheet, d);
  SubclassTooltipControl(ui, d, kFont, 0);
  // Returning 0 tells the dialog manager not to set the default focus.
  return 0;
}

// Measures the dialog's texts control by control between a start and an end banner. It runs from
// the Help button in place of the help when a clip test mode is on.
void ClipTestWatermarkDialog(HWND d, DWORD mode) {
  LogClipTestBanner(WSTR("Edit Watermark Tab"), TRUE);
  // Half the average character width of the system font; at 8 pixels m is 4, and the list gets an
  // extra width of 24.
  const int m = static_cast<int>(LOWORD(GetDialogBaseUnits())) / 2;
  struct Row {
    int id, kind;
  };
  ClipTestControlText(d, 1450, kClipGroupBox, 0, mode);
  ClipTestListItems(d, kList, WSTR("Watermark List"), 2 * m + 16, mode);
  for (Row r : {Row{1679, kClipPushButton},
                {1680, kClipPushButton},
                {1682, kClipStatic},
                {1683, kClipStatic},
                {1602, kClipPushButton},
                {1684, kClipPushButton},
                {1698, kClipStatic},
                {1699, kClipStatic},
                {1700, kClipStatic},
                {1701, kClipStatic},
                {1441, kClipGroupBox},
                {1442, kClipStatic},
                {1445, kClipStatic},
                {1446, kClipStatic},
                {1449, kClipStatic},
                {1342, kClipPushButton},
                {1383, kClipStatic},
                {1384, kClipStatic},
                {1685, kClipStatic}})
    ClipTestControlText(d, r.id, r.kind, 0, mode);
  ClipTestComboItems(d, kFont, WSTR("WM_Font Combo"), 0, mode);
  ClipTestControlText(d, 1686, kClipStatic, 0, mode);
  ClipTestComboItems(d, kStyle, WSTR("WM_Style Combo"), 20, mode);
  ClipTestControlText(d, 1687, kClipStatic, 0, mode);
  ClipTestComboItems(d, kColor, WSTR("WM_Color Combo"), 20, mode);
  ClipTestControlText(d, 1688, kClipStatic, 0, mode);
  ClipTestControlText(d, 1690, kClipStatic, 0, mode);
  ClipTestControlText(d, 1691, kClipStatic, 0, mode);
  ClipTestComboItems(d, kFrame, WSTR("WM_Box Combo"), 20, mode);
  for (Row r : {Row{1385, kClipStatic},
                {1694, kClipStatic},
                {1695, kClipStatic},
                {1581, kClipCheckBox},
                {1056, kClipCheckBox},
                {1054, kClipCheckBox},
                {1234, kClipCheckBox},
                {1, kClipPushButton},
                {2, kClipPushButton},
                {1032, kClipPushButton},
                {9, kClipPushButton}})
    ClipTestControlText(d, r.id, r.kind, 0, mode);
  LogClipTestBanner(WSTR("Edit Watermark Tab"), FALSE);
}

// ---- Owner draw ----

void DrawRowItem(HWND d, const DRAWITEMSTRUCT* item, const OptionItemHead* row) {
  // An item id of -1 means that the combo has no item to draw, and then only the focus rectangle
  // is considered.
  if (item->itemID != static_cast<UINT>(-1) && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) && row) {
    FillItemBackground(item, 0);
    WCHAR name[kOptionNameUnits];
    OptionRowName(row, name);
    DrawIconTextItem(item, row->nDisabledMark ? row->nIconId : 0, name);
  }
  // Needed after a full redraw too, because filling the background has wiped out the rectangle of
  // a combo that has the focus.
  if (item->itemID == static_cast<UINT>(-1) || (item->itemAction & ODA_FOCUS) ||
      ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
  (void)d;
}

// Finds the row for drawing, since the colour combo's items hold colours. An exact match wins;
// otherwise a custom colour gets the custom row, and a plain colour missing from the table gets
// null.
const OptionItemHead* ColorRow(uint32_t color) {
  const OptionItemHead* custom = nullptr;
  for (const auto* row = static_cast<const OptionItemHead*>(FindStaticOptionTable("WM_Color"));
       row && row->szKeyword[0]; row = NextOptionRow(row)) {
    const auto value = static_cast<uint32_t>(row->nValue);
    if (value == color) return row;
    if (IsCustomColor(value)) custom = row;
  }
  return IsCustomColor(color) ? custom : nullptr;
}

INT_PTR DrawWatermarkDialogItem(HWND d, const DRAWITEMSTRUCT* item) {
  const int id = static_cast<int>(item->CtlID);
  // These controls are handled before the switch because one call draws them all.
  for (int mark : kNoteMarks)
    if (id == mark) {
      DrawNoteMarks(d, mark, item);
      return 1;
    }
  switch (id) {
    case kList: {
      if (item->itemID != static_cast<UINT>(-1)) {
        if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
          const auto* r = reinterpret_cast<const WatermarkListItem*>(item->itemData);
          WCHAR text[65] = {};
          if (SendMessageW(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0) <= 64)
            SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
          // An item without a record is drawn as not shared.
          DrawShareMarkedItem(d, item, r && r->bShared == 1, text);
        }
        if (item->itemAction & ODA_FOCUS) DrawItemFocusRect(item, 0);
      }
      // The list tells of a new selection only by drawing it.
      SheetUiState* ui = Ui(d);
      const OEMDEV* dev = Dev(d);
      if (ui && dev) {
        // A row drawn as newly selected that is not the current entry means that the user moved
        // the selection. Code that moves it sets wWmkListPos beforehand and so does not match
        // here.
        if (item->itemAction == ODA_SELECT && (item->itemState & ODS_SELECTED) &&
            item->itemID != static_cast<UINT>(dev->wWmkListPos)) {
          // Posted and not sent, because committing the entry can change the list, which must not
          // happen while it is being drawn.
          PostMessageW(d, kWatermarkSelectionMoved, 0, 0);
          ui->nWmkLastItemAction = 0;
        } else {
          ui->nWmkLastItemAction = static_cast<int32_t>(item->itemAction);
        }
      }
      return 1;
    }
    case kStyle:
    case kFrame:
      DrawRowItem(d, item, reinterpret_cast<const OptionItemHead*>(item->itemData));
      return 1;
    case kColor:
      DrawRowItem(d, item,
                  item->itemID == static_cast<UINT>(-1) ? nullptr : ColorRow(static_cast<uint32_t>(item->itemData)));
      return 1;
    case kMarkY:
    case kMarkX: {
      NoteMarkTableRow row{};
      row.wImageId = id == kMarkY ? 405 : 200;
      row.wMaskId = id == kMarkY ? 406 : 201;
      PaintMaskedBitmap(item, &row);
      return 1;
    }
    case kPreviewButton:
      if (StampPreview* p = Preview(d)) DrawStampPreview(p, d, Dev(d));
      return 1;
    // Reported as handled with nothing drawn; the density controls are hidden at the start.
    case kDensityMark:
      return 1;
    default:
      return 0;
  }
}

INT_PTR HandleCommand(HWND d, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    switch (id) {
      case IDOK:
        ApplyWatermarkDialog(d);
        return 1;
      case IDCANCEL:
        return CancelFromSheetBackup(d);
      case kHelp:
        if (const DWORD mode = IsClipTestEnabled(0, GetSheetPrinterHandle(SheetOf(d))))
          ClipTestWatermarkDialog(d, mode);
        else
          ShowDriverHelp(d, HELP_CONTEXT, 5000);
        return 1;
      case kDefault:
        ResetWatermarkDefaults(d);
        return 1;
      case kCenter:
        // Filling the edits is enough: their EN_CHANGE runs OnNumberTyped, which updates the
        // watermark, the sliders and the preview.
        SetSignedInt(d, kPosX, 0);
        SetSignedInt(d, kPosY, 0);
        return 1;
      case kTransparent:
      case kFirstPage:
      case kRepeat:
        OnSwitch(d, id);
        return 1;
      case kSharing:
        OnSharing(d);
        return 1;
      case kAdd:
        AddWatermark(d);
        return 1;
      case kUp:
        MoveSelected(d, -1);
        return 1;
      case kDown:
        MoveSelected(d, 1);
        return 1;
      case kDelete:
        DeleteWatermark(d);
        return 1;
      default:
        break;
    }
  }
  if (code == CBN_CLOSEUP && id == kFont) {
    // The font combo's tooltip belongs to its open list, so it goes when the list closes.
    if (SheetUiState* ui = Ui(d); ui && ui->hSubclassTooltip) {
      DestroyWindow(ui->hSubclassTooltip);
      ui->hSubclassTooltip = nullptr;
    }
    return 1;
  }
  // Sent for a confirmed choice. Leaving the list without choosing sends a different code, so the
  // constraint check does not run for rows merely passed over.
  if (code == CBN_SELENDOK) {
    switch (id) {
      case kFont:
        OnFont(d);
        return 1;
      case kStyle:
        OnStyle(d);
        return 1;
      case kColor:
        OnColor(d);
        return 1;
      case kFrame:
        OnFrame(d);
        return 1;
      default:
        break;
    }
  }
  if (code == EN_CHANGE) {
    switch (id) {
      case kName:
        OnNameTyped(d);
        return 1;
      case kText:
        OnTextTyped(d);
        return 1;
      case kSize:
      case kAngle:
      case kPosX:
      case kPosY:
        OnNumberTyped(d, id);
        return 1;
      default:
        break;
    }
  }
  return 0;
}

// Up-down controls send scroll messages as well; their handles match none of the sliders, so they
// get 0.
INT_PTR HandleScroll(HWND d, HWND bar) {
  if (bar == Item(d, kSliderX)) {
    const auto pos = static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0));
    // The up-down control keeps its own position and is set too, so that its next step starts from
    // where the slider is.
    SendMessageW(Item(d, kSpinX), UDM_SETPOS32, 0, pos);
    SetSignedInt(d, kPosX, pos);
    OnNumberTyped(d, kPosX);
    return 1;
  }
  if (bar == Item(d, kSliderY)) {
    const auto pos = static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0));
    // The sign is turned for the vertical axis: a slider at -30, above the middle, means position
    // 30.
    SendMessageW(Item(d, kSpinY), UDM_SETPOS32, 0, -pos);
    SetSignedInt(d, kPosY, -pos);
    OnNumberTyped(d, kPosY);
    return 1;
  }
  if (bar == Item(d, kDensity)) {
    // Density: grey by the slider; the density controls stay hidden, so this serves no user.
    if (OEMDEV* dev = Dev(d)) {
      const auto grey = static_cast<BYTE>(255 - SendMessageW(bar, TBM_GETPOS, 0, 0));
      dev->WmkInfo.crColor = RGB(grey, grey, grey);
    }
    return 1;
  }
  return 0;
}

}  // namespace

// A reference to the shared description lists, so callers copy it before they change anything.
const WmkInfo& NewWatermarkTemplate() { return GetDescLists().templateWatermark; }

// Counts the records in the dialog, not the sheet's lists, so entries added, deleted or switched
// before OK are included. Items without a record count in neither list.
uint32_t CountPublicWatermarks(HWND dialog) {
  uint32_t n = 0;
  const int count = dialog && GetDlgItem(dialog, kWatermarkListBox) ? ItemCount(dialog) : 0;
  for (int i = 0; i < count; ++i)
    if (const WatermarkListItem* r = GetWatermarkListItem(dialog, i); r && r->bShared != 0) ++n;
  return n;
}

uint32_t CountPrivateWatermarks(HWND dialog) {
  uint32_t n = 0;
  const int count = dialog && GetDlgItem(dialog, kWatermarkListBox) ? ItemCount(dialog) : 0;
  for (int i = 0; i < count; ++i)
    if (const WatermarkListItem* r = GetWatermarkListItem(dialog, i); r && r->bShared == 0) ++n;
  return n;
}

// The pointer stays owned by the list and is valid until its item is deleted or the list is
// refilled. An item without a record gives null, as does an index out of range.
const WatermarkListItem* GetWatermarkListItem(HWND dialog, int index) {
  HWND list = dialog ? GetDlgItem(dialog, kWatermarkListBox) : nullptr;
  if (!list || index < 0) return nullptr;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (count == LB_ERR || index >= count) return nullptr;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == 0 || data == LB_ERR) return nullptr;
  return reinterpret_cast<const WatermarkListItem*>(data);
}

int GetWatermarkListSelection(HWND dialog) {
  HWND list = dialog ? GetDlgItem(dialog, kWatermarkListBox) : nullptr;
  if (!list) return -1;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return sel == LB_ERR ? -1 : static_cast<int>(sel);
}

INT_PTR CALLBACK WatermarkSettingDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  // A hook may take the message; then its result is returned and nothing below runs.
  if (OfferFirst(kHook, d, message, wParam, lParam, &result, true)) return result;
  switch (message) {
    case WM_INITDIALOG:
      return InitWatermarkDialog(d, lParam);
    case WM_COMMAND:
      return HandleCommand(d, wParam);
    case WM_DRAWITEM:
      return lParam ? DrawWatermarkDialogItem(d, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) : 0;
    // Arrives while the combos are being created, before WM_INITDIALOG, so it must not ask for the
    // page or its settings.
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!m || (m->CtlID != kColor && m->CtlID != kStyle && m->CtlID != kFrame)) return 0;
      m->itemHeight = 16;
      return 1;
    }
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      if (!h || h->code != static_cast<UINT>(UDN_DELTAPOS)) return 0;
      const auto* ud = reinterpret_cast<const NMUPDOWN*>(lParam);
      // The notification comes before the change, so the new position is the old one plus the
      // step: 10 and 1 put the slider at 11.
      if (h->idFrom == kSpinX) SendMessageW(Item(d, kSliderX), TBM_SETPOS, TRUE, ud->iPos + ud->iDelta);
      if (h->idFrom == kSpinY) SendMessageW(Item(d, kSliderY), TBM_SETPOS, TRUE, -(ud->iPos + ud->iDelta));
      return 1;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      return HandleScroll(d, reinterpret_cast<HWND>(lParam));
    case WM_HELP:
    case WM_CONTEXTMENU:
      return ShowHelpTableMessage(message, wParam, lParam, kHelpMap) ? 1 : 0;
    case WM_DESTROY:
      // The child windows still exist at WM_DESTROY, so the list can still hand out its records.
      FreeRecords(d);
      RestoreTooltipSubclasses(Ui(d), d);
      return 0;
    // Posted by DrawWatermarkDialogItem when it sees another row selected.
    case kWatermarkSelectionMoved:
      OnSelectionMoved(d);
      return 1;
    default:
      return 0;
  }
}
