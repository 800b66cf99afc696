// The Device Overlay Information dialog.
#include "device_overlay_info_dialog.h"

#include <cstring>

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "device_overlay_files_dialog.h"
#include "device_overlay_rows.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "feature_table.h"
#include "help.h"
#include "machine_versions.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "stamp_layout_tables.h"
#include "wait_cursor.h"

namespace {

constexpr int32_t kTemplate = 3108;
// The help map, the label lists in UpdateDevOverlayInfoControls and its read-only list repeat many
// of these ids as plain numbers, so a changed id has to be followed there.
constexpr int kList = 3110, kGet = 3111, kFrontPrint = 3114, kFrontName = 3116, kFrontPick = 3117, kFrontColor = 3119,
              kFrontDensity = 3121, kFrontSpin = 3122, kFrontPlacement = 3125, kBackPrint = 3126, kBackName = 3128,
              kBackPick = 3129, kBackColor = 3131, kBackDensity = 3133, kBackSpin = 3134, kBackPlacement = 3137,
              kSameSide = 3138, kPages = 3140, kDefault = 1032;
// The limits for the spin controls, for typed values, for the correction at OK and for the figures
// in message 96.
constexpr int kDensityMin = 20, kDensityMax = 100;
// Pairs of control id and help topic, closed by a pair of zeros; a label shares the topic of its
// control.
const DWORD kHelpMap[] = {3109, 13310, 3110, 13310, 3111, 13320, 3114, 13330, 3112, 13330, 3115, 13340, 3116, 13340,
                          3117, 13350, 3118, 13360, 3119, 13360, 3120, 13370, 3121, 13370, 3122, 13370, 3123, 13370,
                          3124, 13380, 3125, 13380, 3126, 13400, 3113, 13400, 3127, 13410, 3128, 13410, 3129, 13420,
                          3130, 13430, 3131, 13430, 3132, 13440, 3133, 13440, 3134, 13440, 3135, 13440, 3136, 13450,
                          3137, 13450, 3138, 13460, 3139, 13470, 3140, 13470, 1032, 9510,  0,    0};

HWND g_tooltip = nullptr;
WNDPROC g_listProc = nullptr;

LPCPROPSHEETPAGEW Sheet(HWND dialog) { return CopyDialogSheet(dialog); }
// Points into the sheet's live OEMDEV, so what the handlers write through it takes effect at once
// and Cancel has to restore it from the backup. Null when the sheet has no OEMDEV.
DeviceOverlayInfo* Info(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  return dev ? &dev->DevOvlInfo : nullptr;
}

// Takes over number, colour, density and placement together. The two print switches lie outside
// the copied part, so the back keeps its own.
void CopyFrontToBack(DeviceOverlayInfo& info) { info.DevOvlBack = info.DevOvlSurface; }

void ShowDensity(HWND dialog, int edit, int spin, int value) {
  SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, value);
  // Setting the text can raise EN_CHANGE, which Command answers by reading the number back. For
  // the front density with the same-side switch on, that also refreshes the back; the back's own
  // EN_CHANGE goes no further, so the chain ends.
  SetDlgItemInt(dialog, edit, static_cast<UINT>(value), FALSE);
}

// The two overlay combos in the stored display order; an item's data is its number's option row.
void FillNumberCombos(HWND dialog) {
  int32_t order[kDevOverlayCount];
  LoadDevOvlDisplayOrder(Sheet(dialog), order);
  const StampLayoutTables& t = GetStampLayoutTables();
  const struct {
    int id;
    const OptionItem* rows;
  } combos[] = {{kFrontName, t.ovlFrontNumbers}, {kBackName, t.ovlBackNumbers}};
  for (const auto& c : combos) {
    HWND combo = GetDlgItem(dialog, c.id);
    if (!combo) continue;
    SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
    // This drops the selection as well, so a caller has to select the numbers again afterwards, as
    // Init does through ShowAll and Pick does itself.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int k = 0; k < kDevOverlayCount; ++k) {
      // The order holds numbers from 1 while the rows count from 0: number 1 is rows[0], number
      // 100 is rows[99].
      const OptionItem* row = &c.rows[order[k] - 1];
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->szDisplayName));
      // The item points into the layout tables and holds no copy, so the tables must outlive the
      // combo. DrawNumberItem reads the row from here.
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(row));
    }
    SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
  }
}

// Each side's column: the texts of its overlay's row; a number outside 1-100 leaves the column as it is.
void ShowListTexts(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  const DeviceOverlayInfo* info = Info(dialog);
  if (!list || !info) return;
  const int numbers[2] = {info->DevOvlSurface.nDevOvlNo, info->DevOvlBack.nDevOvlNo};
  // The list is turned on its side: its rows are the properties and its columns the sides, with
  // the front in column 1 and the back in column 2. Column 0 holds the row titles.
  for (int side = 0; side < 2; ++side) {
    const DevOverlayRow* row = DevOverlayRowOf(Sheet(dialog), numbers[side]);
    if (!row) continue;
    const WCHAR* texts[6] = {row->szName,  row->szPaper,      row->szOrientation,
                             row->szColor, row->szResolution, row->szDate};
    for (int r = 0; r < 6; ++r) ListView_SetItemText(list, r, side + 1, const_cast<WCHAR*>(texts[r]));
  }
}

void SetUpList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  if (!list) return;
  RECT client{};
  GetClientRect(list, &client);
  static const char* const kTitles[3] = {nullptr, "DevOvlSurface", "DevOvlBack"};
  // Three equal columns after taking 3 pixels off: a client width of 303 gives (303 - 3) / 3 = 100
  // each.
  AddTextListColumns(list, "Dlg_DevOverlayInfo", kTitles, 3, (client.right - client.left - 3) / 3, LVCFMT_CENTER);
  // Must keep the order of the texts in ShowListTexts, which writes them by row index.
  static const char* const kRows[6] = {"DevOvlName",  "DevOvlPaper",      "DevOvlOrientation",
                                       "DevOvlColor", "DevOvlResolution", "DevOvlDate"};
  AddTextListRows(list, "Dlg_DevOverlayInfo", kRows, 6);
}

// Brings the back's controls in line after the front was copied over it. The list texts are not
// part of this; a caller that changed the number calls ShowListTexts too.
void SelectBack(HWND dialog, const DeviceOverlayInfo& info) {
  SelectOptionCombo(dialog, kBackName, info.DevOvlBack.nDevOvlNo);
  SelectOptionCombo(dialog, kBackColor, info.DevOvlBack.nDevOvlColor);
  SelectOptionCombo(dialog, kBackPlacement, info.DevOvlBack.nDevOvlPlacement);
  ShowDensity(dialog, kBackDensity, kBackSpin, info.DevOvlBack.nDevOvlDensity);
}

// Sets the controls from the stored values. The combos must be filled before, or there is nothing
// to select.
void ShowAll(HWND dialog, const DeviceOverlayInfo& info) {
  ShowListTexts(dialog);
  ShowDensity(dialog, kFrontDensity, kFrontSpin, info.DevOvlSurface.nDevOvlDensity);
  ShowDensity(dialog, kBackDensity, kBackSpin, info.DevOvlBack.nDevOvlDensity);
  CheckDlgButton(dialog, kFrontPrint, info.bDevOvlSurfacePrint ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kBackPrint, info.bDevOvlBackPrint ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSameSide, info.bDevOvlSameSurface ? BST_CHECKED : BST_UNCHECKED);
  SelectOptionCombo(dialog, kFrontName, info.DevOvlSurface.nDevOvlNo);
  SelectOptionCombo(dialog, kFrontColor, info.DevOvlSurface.nDevOvlColor);
  SelectOptionCombo(dialog, kFrontPlacement, info.DevOvlSurface.nDevOvlPlacement);
  SelectBack(dialog, info);
  SelectOptionCombo(dialog, kPages, info.nDevOvlPages);
}

// A list view row subclass: the background of the three columns, white while their side is printed.
LRESULT CALLBACK DevOvlInfoListWndProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND && wParam) {
    HWND dialog = GetParent(list);
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT client{}, header{};
    GetClientRect(list, &client);
    // Only the difference of bottom and top is used, so it does not matter that this rectangle is
    // in screen coordinates. Without a header both stay 0 and the fill starts at the top.
    if (HWND h = ListView_GetHeader(list)) GetWindowRect(h, &header);
    const int top = client.top + (header.bottom - header.top);
    // Reads the check boxes instead of the stored switches, so the colours follow what the dialog
    // shows.
    const bool lit[3] = {false, IsDlgButtonChecked(dialog, kFrontPrint) == BST_CHECKED,
                         IsDlgButtonChecked(dialog, kBackPrint) == BST_CHECKED};
    int x = client.left;
    HBRUSH last = nullptr;
    for (int c = 0; c < 3; ++c) {
      const int w = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
      RECT r{x, top, x + w, client.bottom};
      // These are shared system brushes, which must not be deleted.
      last = GetSysColorBrush(lit[c] ? COLOR_WINDOW : COLOR_BTNFACE);
      FillRect(dc, &r, last);
      x += w;
    }
    // The strip right of the last column continues that column's colour.
    RECT rest{x, top, client.right, client.bottom};
    if (rest.right > rest.left && last) FillRect(dc, &rest, last);
    // Tells Windows that the background is done, so the list's own procedure does not paint over
    // it.
    return 1;
  }
  return g_listProc ? CallWindowProcW(g_listProc, list, message, wParam, lParam)
                    : DefWindowProcW(list, message, wParam, lParam);
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (HWND list = GetDlgItem(dialog, kList))
    g_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DevOvlInfoListWndProc)));
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Copied before the controls are filled, because showing a density can already write to the
  // OEMDEV through EN_CHANGE.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  InitCopyDialogTexts(dialog, sheet, "Dlg_DevOverlayInfo");
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  // Three digits are enough for the upper limit of 100.
  for (int id : {kFrontDensity, kBackDensity}) SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 3, 0);
  for (int id : {kFrontSpin, kBackSpin}) {
    SendDlgItemMessageW(dialog, id, UDM_SETBASE, 10, 0);
    SendDlgItemMessageW(dialog, id, UDM_SETRANGE32, kDensityMin, kDensityMax);
  }
  SetUpList(dialog);
  FillNumberCombos(dialog);
  const StampLayoutTables& t = GetStampLayoutTables();
  FillOptionCombo(dialog, kFrontColor, t.ovlFrontColor);
  FillOptionCombo(dialog, kFrontPlacement, t.ovlFrontPlacement);
  FillOptionCombo(dialog, kBackColor, t.ovlBackColor);
  FillOptionCombo(dialog, kBackPlacement, t.ovlBackPlacement);
  FillOptionCombo(dialog, kPages, t.ovlPages);
  if (dev) ShowAll(dialog, dev->DevOvlInfo);
  // The constraints run once the controls hold their values, and the enabled states follow after
  // that.
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  UpdateDevOverlayInfoControls(dialog, sheet);
  // With version 0 the button that fetches the overlays from the device is hidden.
  if (GetCurrentNvxVersion(GetSheetDevOption(sheet)) == 0) ShowDlgItem(dialog, kGet, FALSE);
  return 0;
}

// A density typed into an edit: its digits as a number within 20..100, else false.
bool ReadDensity(HWND dialog, int edit, uint8_t* value) {
  BOOL ok = FALSE;
  // A failed or out-of-range read leaves *value as it was. While 50 is being typed, the first
  // digit 5 is below 20 and gives false, so the stored density stays until the 0 follows.
  const UINT v = GetDlgItemInt(dialog, edit, &ok, FALSE);
  if (!ok || v < static_cast<UINT>(kDensityMin) || v > static_cast<UINT>(kDensityMax)) return false;
  *value = static_cast<uint8_t>(v);
  return true;
}

void Switch(HWND dialog, int id) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DeviceOverlayInfo* info = Info(dialog);
  if (!info) return;
  // An id other than the two print boxes means the same-side switch, so a new caller must not pass
  // anything else.
  uint8_t* field = id == kFrontPrint  ? &info->bDevOvlSurfacePrint
                   : id == kBackPrint ? &info->bDevOvlBackPrint
                                      : &info->bDevOvlSameSurface;
  const uint8_t old = *field;
  *field = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
  // The new value is already in the field at this point; the check receives the field together
  // with its old value. When it refuses, the box goes back to the old state.
  if (!CheckCopyChange(dialog, nullptr, id, field, old)) CheckDlgButton(dialog, id, old ? BST_CHECKED : BST_UNCHECKED);
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  // Nothing changed, or the change was taken back: no copying and no change notice.
  if (*field == old) return;
  // Only switching on copies. Switching off leaves the back with the values it took from the
  // front, as a starting point for its own.
  if (id == kSameSide && *field) {
    CopyFrontToBack(*info);
    ShowListTexts(dialog);
    SelectBack(dialog, *info);
    // The back's values were replaced without a check of their own, so the constraints run again.
    DoConstraints(0, dialog, g_tooltip, kSameSide, -1);
  }
  SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
}

void ComboChange(HWND dialog, int id) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DeviceOverlayInfo* info = Info(dialog);
  if (!info) return;
  uint8_t* field = nullptr;
  switch (id) {
    case kFrontName:
      field = &info->DevOvlSurface.nDevOvlNo;
      break;
    case kFrontColor:
      field = &info->DevOvlSurface.nDevOvlColor;
      break;
    case kFrontPlacement:
      field = &info->DevOvlSurface.nDevOvlPlacement;
      break;
    case kBackName:
      field = &info->DevOvlBack.nDevOvlNo;
      break;
    case kBackColor:
      field = &info->DevOvlBack.nDevOvlColor;
      break;
    case kBackPlacement:
      field = &info->DevOvlBack.nDevOvlPlacement;
      break;
    default:
      field = &info->nDevOvlPages;
      break;
  }
  const uint8_t old = *field;
  // Without a selected row the field keeps its value, and the comparison with old further down
  // ends the method.
  if (const OptionItemHead* row = SelectedOptionRow(dialog, id)) *field = static_cast<uint8_t>(row->nValue);
  if (!CheckCopyChange(dialog, g_tooltip, id, field, old)) SelectOptionCombo(dialog, id, old);
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  if (*field == old) return;
  const bool same = info->bDevOvlSameSurface != 0;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  switch (id) {
    case kFrontName:
      // The whole front is copied, but one combo needs a new selection, since the other values
      // were equal already while the same-side switch was on.
      if (same) CopyFrontToBack(*info), SelectOptionCombo(dialog, kBackName, info->DevOvlBack.nDevOvlNo);
      ShowListTexts(dialog);
      break;
    case kFrontColor:
      // The list needs no refresh here: its colour row describes the overlay held by the device,
      // not the colour chosen for printing.
      if (same) CopyFrontToBack(*info), SelectOptionCombo(dialog, kBackColor, info->DevOvlBack.nDevOvlColor);
      break;
    case kFrontPlacement:
      if (same) {
        CopyFrontToBack(*info);
        SelectOptionCombo(dialog, kBackPlacement, info->DevOvlBack.nDevOvlPlacement);
        // The placement also changed on the back, which had no check of its own.
        DoConstraints(0, dialog, g_tooltip, kFrontPlacement, -1);
      }
      break;
    case kBackName:
      ShowListTexts(dialog);
      break;
    // The back's colour and placement and the pages have nothing that follows them.
    default:
      break;
  }
  MarkEasySetModified(dialog, dev);
}

// Chooses a number in the Device Overlay Files dialog. nDevOvlFileNumber carries it both ways: the
// side's current number goes in, the picked one comes back with IDOK. Any other result leaves the
// side as it was.
void Pick(HWND dialog, bool front) {
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DeviceOverlayInfo* info = Info(dialog);
  SheetUiState* state = GetSheetUiState(sheet);
  if (!info || !state) return;
  state->nDevOvlFileNumber = front ? info->DevOvlSurface.nDevOvlNo : info->DevOvlBack.nDevOvlNo;
  // The device is asked once beforehand if its overlays have not been read yet; otherwise the list
  // opens with what is known.
  if (!state->bOverlayRead) {
    ScopedWaitCursor wait;
    RefreshDeviceOverlays(dialog, sheet, 0);
  }
  if (MyDialogBox(GetDialogResourceModule(), dialog, 3141, DevOverlayFileDlgProc, reinterpret_cast<LPARAM>(sheet)) !=
      IDOK)
    return;
  const uint8_t number = static_cast<uint8_t>(state->nDevOvlFileNumber);
  if (front) {
    info->DevOvlSurface.nDevOvlNo = number;
    if (info->bDevOvlSameSurface) CopyFrontToBack(*info);
  } else {
    info->DevOvlBack.nDevOvlNo = number;
  }
  // The files dialog stored a new display order on OK, so both combos are rebuilt in it. That
  // clears their selections, which is why both numbers are selected again even when one side
  // changed.
  FillNumberCombos(dialog);
  SelectOptionCombo(dialog, kFrontName, info->DevOvlSurface.nDevOvlNo);
  SelectOptionCombo(dialog, kBackName, info->DevOvlBack.nDevOvlNo);
  ShowListTexts(dialog);
  MarkEasySetModified(dialog, GetSheetOEMDEV(sheet));
}

INT_PTR Default(HWND dialog) {
  FocusDlgItem(dialog, kDefault);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DeviceOverlayInfo* info = Info(dialog);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  if (!info || !def) return 1;
  *info = def->DevOvlInfo;
  // Keeps the rule that both sides are equal while the same-side switch is on, whatever the
  // defaults hold for the back.
  if (info->bDevOvlSameSurface) CopyFrontToBack(*info);
  ShowAll(dialog, *info);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  return 1;
}

// Used when OK cannot go on: the focus moves to the control concerned and, as EndDialog is not
// called, the dialog stays open. WM_NEXTDLGCTL moves the focus the dialog manager's way, keeping
// the default button in step.
INT_PTR Stop(HWND dialog, int id) {
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
  return SetPageResult(dialog, 1);
}

// Reads a side's density for OK: a printed side must hold 20..100; an unprinted side keeps its stored
// density, brought into 20..100.
bool OkDensity(HWND dialog, int edit, bool printed, uint8_t* field) {
  // A readable density is stored for an unprinted side as well.
  if (ReadDensity(dialog, edit, field)) return true;
  if (!printed) {
    // Only an unprinted side gets here: a stored 0 becomes 20, a stored 150 becomes 100. Its edit
    // may hold anything without holding up OK.
    if (*field < kDensityMin) *field = kDensityMin;
    if (*field > kDensityMax) *field = kDensityMax;
    return true;
  }
  // The result is false with or without the message, so the caller stops either way.
  if (IsMessage96Defined()) ShowMessageBox(dialog, 1, 2, 96, MB_OK | MB_ICONWARNING, kDensityMin, kDensityMax);
  return false;
}

// Stores the controls one after another and stops at the first that cannot be read. What was
// stored before that point stays in the OEMDEV while the dialog remains open; Cancel still goes
// back to the backup.
INT_PTR Ok(HWND dialog) {
  DeviceOverlayInfo* info = Info(dialog);
  if (!info) {
    EndDialog(dialog, IDOK);
    return 1;
  }
  // The back is read from its own controls further down, so the copy alone does not decide it; the
  // handlers must have kept those controls equal to the front's.
  if (info->bDevOvlSameSurface) CopyFrontToBack(*info);
  const bool front = IsDlgButtonChecked(dialog, kFrontPrint) == BST_CHECKED;
  const bool back = IsDlgButtonChecked(dialog, kBackPrint) == BST_CHECKED;
  // At least one side must be printed. This is tested before any control is stored.
  if (!front && !back) {
    ShowMessageBox(dialog, 7, 296, 0, MB_OK | MB_ICONWARNING, 0, 0);
    return SetPageResult(dialog, 1);
  }
  info->bDevOvlSurfacePrint = front;
  const OptionItemHead* row = SelectedOptionRow(dialog, kFrontName);
  if (!row) return Stop(dialog, kFrontName);
  info->DevOvlSurface.nDevOvlNo = static_cast<uint8_t>(row->nValue);
  if (!(row = SelectedOptionRow(dialog, kFrontColor))) return Stop(dialog, kFrontColor);
  info->DevOvlSurface.nDevOvlColor = static_cast<uint8_t>(row->nValue);
  if (!OkDensity(dialog, kFrontDensity, front, &info->DevOvlSurface.nDevOvlDensity)) return Stop(dialog, kFrontDensity);
  if (!(row = SelectedOptionRow(dialog, kFrontPlacement))) return Stop(dialog, kFrontPlacement);
  info->DevOvlSurface.nDevOvlPlacement = static_cast<uint8_t>(row->nValue);
  info->bDevOvlBackPrint = back;
  if (!(row = SelectedOptionRow(dialog, kBackName))) return Stop(dialog, kBackName);
  info->DevOvlBack.nDevOvlNo = static_cast<uint8_t>(row->nValue);
  if (!(row = SelectedOptionRow(dialog, kBackColor))) return Stop(dialog, kBackColor);
  info->DevOvlBack.nDevOvlColor = static_cast<uint8_t>(row->nValue);
  if (!OkDensity(dialog, kBackDensity, back, &info->DevOvlBack.nDevOvlDensity)) return Stop(dialog, kBackDensity);
  if (!(row = SelectedOptionRow(dialog, kBackPlacement))) return Stop(dialog, kBackPlacement);
  info->DevOvlBack.nDevOvlPlacement = static_cast<uint8_t>(row->nValue);
  info->bDevOvlSameSurface = IsDlgButtonChecked(dialog, kSameSide) == BST_CHECKED;
  if (!(row = SelectedOptionRow(dialog, kPages))) return Stop(dialog, kPages);
  info->nDevOvlPages = static_cast<uint8_t>(row->nValue);
  EndDialog(dialog, IDOK);
  return 1;
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  // Cases that break go on to UpdateDevOverlayInfoControls at the end and count as handled; those
  // that return skip it.
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  switch (id) {
    case IDOK:
      return Ok(dialog);
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 13300);
      return 1;
    case kDefault:
      Default(dialog);
      break;
    case kGet:
      if (code != BN_CLICKED) return 0;
      // The address is brought up to date first, so that the refresh asks the device that is set
      // now.
      UpdateSheetDeviceAddress(0, sheet);
      if (RefreshDeviceOverlays(dialog, sheet, 1)) {
        ShowListTexts(dialog);
        // Redrawing is enough for the combos: DrawNumberItem looks up the overlay's name each time
        // it paints, so the items need no refill.
        InvalidateRect(GetDlgItem(dialog, kFrontName), nullptr, TRUE);
        InvalidateRect(GetDlgItem(dialog, kBackName), nullptr, TRUE);
      }
      break;
    case kFrontPick:
    case kBackPick:
      if (code != BN_CLICKED) return 0;
      Pick(dialog, id == kFrontPick);
      break;
    case kFrontPrint:
    case kBackPrint:
    case kSameSide:
      if (code != BN_CLICKED) return 0;
      Switch(dialog, id);
      break;
    case kFrontName:
    case kFrontColor:
    case kFrontPlacement:
    case kBackName:
    case kBackColor:
    case kBackPlacement:
    case kPages:
      // Acts when a choice is accepted, not while the user moves through an open list or leaves it
      // with Escape.
      if (code != CBN_SELENDOK) return 0;
      ComboChange(dialog, id);
      break;
    case kFrontDensity:
    case kBackDensity:
      if (code == EN_CHANGE) {
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, id, text, 64);
        FilterNumericInput(dialog, id, text, FALSE, FALSE);
        DeviceOverlayInfo* info = Info(dialog);
        // The front density is stored as it is typed; the back's is left for OK to read. Typing 75
        // with the same-side switch on: 7 is out of range and stores nothing, 75 is stored, copied
        // to the back and shown there.
        if (id == kFrontDensity && info && ReadDensity(dialog, id, &info->DevOvlSurface.nDevOvlDensity) &&
            info->bDevOvlSameSurface) {
          CopyFrontToBack(*info);
          ShowDensity(dialog, kBackDensity, kBackSpin, info->DevOvlBack.nDevOvlDensity);
        }
        break;
      }
      if (code == EN_KILLFOCUS) {
        // On the result 100 the focus returns to the edit, so the user cannot leave it with that
        // value.
        if (DoConstraints(0, dialog, nullptr, static_cast<UINT>(id), -1) == 100) {
          FocusDlgItem(dialog, id);
          return SetPageResult(dialog, 1);
        }
        UpdateMessageArea(dialog, sheet, kTemplate, 0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
  UpdateDevOverlayInfoControls(dialog, sheet);
  return 1;
}

void DrawNumberItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  // When only the focus changed, the background and text are left alone and just the focus
  // rectangle below is drawn.
  if (static_cast<int>(item->itemID) != -1 && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    // The name the device holds for the number comes first; without a row for it the option's own
    // text is shown, and without an option nothing.
    const DevOverlayRow* overlay = row ? DevOverlayRowOf(Sheet(dialog), row->nValue) : nullptr;
    DrawIconTextItem(item, row && row->nDisabledMark ? row->nIconId : 0,
                     overlay ? overlay->szName
                     : row   ? row->szDisplayName
                             : WSTR(""));
  }
  if (static_cast<int>(item->itemID) == -1 || (item->itemAction & ODA_FOCUS) ||
      ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

INT_PTR DrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kList:
      // Draws texts only. The background comes from the erase in DevOvlInfoListWndProc, with its
      // white and grey columns.
      DrawDevOverlayListRow(item, GetSysColor(COLOR_WINDOWTEXT));
      return 1;
    case kFrontName:
    case kBackName:
      DrawNumberItem(dialog, item);
      return 1;
    case kFrontColor:
    case kFrontPlacement:
    case kBackColor:
    case kBackPlacement:
    case kPages:
      DrawIconComboItem(dialog, item);
      return 1;
    case 3259:
    case 3260:
      DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
      return 1;
    default:
      return 0;
  }
}

// Ties a control to its labels and spin so that they are enabled and disabled together.
void Enable(HWND dialog, int control, std::initializer_list<int> labels, bool on) {
  EnableLayoutControlGroup(dialog, kTemplate, control, labels, on);
}

// WM_DESTROY: the list gets its own procedure back.
INT_PTR Destroy(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_DESTROY) return 0;
  // The list still exists during the dialog's WM_DESTROY, so it can take its procedure back before
  // it is destroyed itself.
  if (HWND list = GetDlgItem(dialog, kList); list && g_listProc)
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listProc));
  g_listProc = nullptr;
  return 0;
}

}  // namespace

// Shared by both overlay dialogs. It paints no background, so the caller has to have done that,
// and it leaves the text colour and background mode of the DC as it found them.
void DrawDevOverlayListRow(const DRAWITEMSTRUCT* item, COLORREF colour) {
  if (!item || !item->hwndItem) return;
  if (static_cast<int>(item->itemID) == -1) {
    DrawItemFocusRect(item, 0);
    return;
  }
  HDC dc = item->hDC;
  const COLORREF oldColour = SetTextColor(dc, colour);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HWND header = ListView_GetHeader(item->hwndItem);
  // The number of columns comes from the header, so the same loop serves three columns here and
  // seven in the files dialog. Without a header no text is drawn.
  const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  int x = item->rcItem.left;
  for (int c = 0; c < columns; ++c) {
    const int w = static_cast<int>(SendMessageW(item->hwndItem, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    RECT cell{x, item->rcItem.top, x + w, item->rcItem.bottom};
    WCHAR text[128] = {};
    ListView_GetItemText(item->hwndItem, static_cast<int>(item->itemID), c, text, 128);
    // Clipping to the cell keeps a long text out of the next column. With widths 35 and 100, the
    // second cell starts at 35 from the row's left and its text at 38.
    ExtTextOutW(dc, x + (c == 0 ? 1 : 3), item->rcItem.top + 2, ETO_CLIPPED, &cell, text,
                static_cast<UINT>(lstrlenW(text)), nullptr);
    x += w;
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
}

// Works from the check boxes for the switches but from the stored values for the placement, so a
// handler must have stored a new placement before calling this.
void UpdateDevOverlayInfoControls(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const bool front = IsDlgButtonChecked(dialog, kFrontPrint) == BST_CHECKED;
  const bool back = IsDlgButtonChecked(dialog, kBackPrint) == BST_CHECKED;
  const bool same = IsDlgButtonChecked(dialog, kSameSide) == BST_CHECKED;
  const DeviceOverlayInfo* info = Info(dialog);
  Enable(dialog, kFrontName, {3115}, front);
  Enable(dialog, kFrontPick, {}, front);
  Enable(dialog, kFrontColor, {3118}, front);
  Enable(dialog, kFrontPlacement, {3124}, front);
  // Placement 2 lays the overlay in front of the page: density means nothing there.
  Enable(dialog, kFrontDensity, {3120, 3122, 3123}, front && !(info && info->DevOvlSurface.nDevOvlPlacement == 2));
  // The same-side switch matters only when the back is printed.
  Enable(dialog, kSameSide, {}, back);
  // With the same-side switch on, the back's controls show the front's values and cannot be edited
  // separately.
  const bool b = back && !same;
  Enable(dialog, kBackName, {3127}, b);
  Enable(dialog, kBackPick, {}, b);
  Enable(dialog, kBackColor, {3130}, b);
  Enable(dialog, kBackPlacement, {3136}, b);
  // The rule for placement 2 holds for the back too: its density is off there even when the side
  // is printed on its own.
  Enable(dialog, kBackDensity, {3132, 3134, 3135}, b && !(info && info->DevOvlBack.nDevOvlPlacement == 2));
  Enable(dialog, kPages, {3139}, front || back);
  std::initializer_list<int> readOnly = {3109, 3110, 3111, 3114, 3115, 3116, 3117, 3118, 3119, 3120, 3121,
                                         3122, 3123, 3124, 3125, 3126, 3127, 3128, 3129, 3130, 3131, 3132,
                                         3133, 3134, 3135, 3136, 3137, 3138, 3139, 3140, 1032};
  // Comes after the Enable calls, so that none of them can switch a locked control on again.
  ApplyCopyDialogLocks(dialog, sheet, readOnly, {3118, 3119, 3130, 3131});
}

INT_PTR CALLBACK DevOverlayInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Every item is given the height 16, unlike in the files dialog, where only the list is.
  static const LayoutDialogProcs procs{Init, Command, DrawItem, [](UINT) -> UINT { return 16; }, Destroy};
  return RunLayoutDialog(kTemplate, kHelpMap, false, procs, dialog, message, wParam, lParam);
}
