// The Other page.
#include "other_page.h"

#include <cstring>
#include <iterator>
#include <optional>

#include "constraint_check.h"
#include "control_utils.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "mytab_sources.h"
#include "normalizers.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"
#include "version_info.h"

namespace {

constexpr int32_t kHook = 187;
constexpr int kExcel = 2263, kPpt = 2261, kEmail = 1218, kAddress = 1880, kRectOut = 2527, kTwoColour = 2592,
              kBlank = 2597, kBlankRatio = 2598, kBlankMark = 2596, kVersion = 1865, kDefault = 1032;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
constexpr int kAddressUnits = 129;  // the OEMDEV's field, terminator included
constexpr int kAddressBytes = 128;

// Pairs of control id and help id, closed by a 0, 0 pair; a new control must be added as a pair in
// front of that end.
const DWORD kHelpMap[] = {
    1199, kNoHelp, 1235, kNoHelp, 1123, kNoHelp, 1131, 9570, 1132, 9570, 1133, 9580,  1134, 9590,  1069, kNoHelp,
    1135, kNoHelp, 1865, 9230,    2263, 9210,    2261, 9220, 2264, 9210, 2262, 9220,  2501, 13060, 1218, 13060,
    1880, 1330,    2527, 9240,    2528, 9240,    2592, 9250, 2591, 9250, 2597, 1331,  2596, 1331,  2598, kNoHelp,
    1074, kNoHelp, 1015, kNoHelp, 1016, kNoHelp, 1201, 9520, 1032, 9510, 1130, 11000, 0,    0};

// UpdateOtherPageControls goes over this list after its own enable rules, so a control missing
// here could stay usable on a read-only sheet.
const int kReadOnlyControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 2263,
                                 2261, 1218, 1880, 2527, 2592, 2597, 2598, 1032};
const int kNoteMarks[] = {2262, 2264, 2501, 2528, 2591, 2596};

// Shared by the whole file: InitOtherPage sets it only when the page is not hosted on My Tab, and
// the constraint and drawing calls pass it on.
HWND g_tooltip = nullptr;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
bool EmailSwitch() { return Desc() && Desc()->EmailNotify; }
bool BlankSwitch() { return Desc() && Desc()->ChkBlankRatio; }
bool EmfSpool(LPCPROPSHEETPAGEW sheet) {
  const DevOption* o = GetSheetDevOption(sheet);
  return o && o->EMFSpool;
}

bool Exists(HWND w, int id) { return GetDlgItem(w, id) != nullptr; }
bool Checked(HWND w, int id) { return IsDlgButtonChecked(w, id) == BST_CHECKED; }
void Check(HWND w, int id, bool on) {
  if (Exists(w, id)) CheckDlgButton(w, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void Enable(HWND w, int id, bool on) {
  if (HWND c = GetDlgItem(w, id)) EnableWindow(c, on ? TRUE : FALSE);
}

// ---- Fields ----

int32_t GetField(LPCPROPSHEETPAGEW sheet, int id) {
  const OEMDEV* d = GetSheetOEMDEV(sheet);
  const SheetUiState* ui = GetSheetUiState(sheet);
  switch (id) {
    case kExcel:
      // This value lives in the sheet's UI state, unlike the others, which are OEMDEV fields. It
      // therefore needs its own way to the printer in ApplyOtherPage.
      return ui ? ui->nExcelJobCtrl : 0;
    case kPpt:
      return d ? d->bPPTRmvWhiteBkg : 0;
    case kEmail:
      return d ? d->bEmailNotify : 0;
    case kRectOut:
      return d ? d->bRectOutMode : 0;
    case kTwoColour:
      return d ? d->b2ColorGradation : 0;
    case kBlank:
      return d ? d->bChkBlankRatio : 0;
    case kBlankRatio:
      return d ? d->nChkBlankRatio : 0;
    default:
      return 0;
  }
}

void SetField(LPCPROPSHEETPAGEW sheet, int id, int32_t v) {
  OEMDEV* d = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  // The byte-sized fields take the value cut to 8 bits; nExcelJobCtrl and bPPTRmvWhiteBkg receive
  // it whole.
  const auto byte = static_cast<uint8_t>(v);
  switch (id) {
    case kExcel:
      if (ui) ui->nExcelJobCtrl = v;
      break;
    case kPpt:
      if (d) d->bPPTRmvWhiteBkg = v;
      break;
    case kEmail:
      if (d) d->bEmailNotify = byte;
      break;
    case kRectOut:
      if (d) d->bRectOutMode = byte;
      break;
    case kTwoColour:
      if (d) d->b2ColorGradation = byte;
      break;
    case kBlank:
      if (d) d->bChkBlankRatio = byte;
      break;
    case kBlankRatio:
      if (d) d->nChkBlankRatio = byte;
      break;
    default:
      break;
  }
}

void ShowControl(HWND w, LPCPROPSHEETPAGEW sheet, int id) {
  if (!Exists(w, id)) return;
  // The ratio is selected by row value, so FillBlankRatioList must have run first; on an empty
  // combo the selection is merely cleared.
  if (id == kBlankRatio)
    SelectOptionComboValue(w, id, GetField(sheet, id));
  else if (id == kEmail)
    SetEmailNotifyCheck(w, sheet);
  else
    Check(w, id, GetField(sheet, id) != 0);
}

void ShowAddress(HWND w, const OEMDEV* dev) {
  if (!dev || !Exists(w, kAddress)) return;
  WCHAR text[kAddressUnits] = {};
  // Copies 128 units and leaves the zeroed last one as terminator, so a stored field that is full
  // still gives a terminated string.
  std::memcpy(text, dev->szEmailAddress, sizeof(text) - sizeof(WCHAR));
  SetDlgItemTextW(w, kAddress, text);
}

// The address as the edit holds it, at most 128 characters and always terminated.
void ReadAddress(HWND w, WCHAR (&text)[kAddressUnits]) {
  std::memset(text, 0, sizeof(text));
  GetDlgItemTextW(w, kAddress, text, kAddressUnits);
  text[kAddressUnits - 1] = 0;
}

void StoreAddress(OEMDEV* dev, const WCHAR (&text)[kAddressUnits]) {
  if (!dev) return;
  // Clearing the whole field first removes what is left of a longer earlier address and keeps a
  // terminator behind the 128 copied units.
  std::memset(dev->szEmailAddress, 0, sizeof(dev->szEmailAddress));
  std::memcpy(dev->szEmailAddress, text, sizeof(text) - sizeof(WCHAR));
}

void FillBlankRatioList(HWND w) {
  // The item height of 16 matches what MeasureOtherItem reports for this combo.
  FillOptionCombo(w, kBlankRatio, FindStaticOptionTable("ChkBlankRatio_op"), nullptr, 16);
}

// ---- Caption shortening on My Tab ----

// Shortens a check box caption until it fits the control's width less its box: characters are dropped from
// the end (a trailing accelerator group "(&X)" is kept after the "..."). At most 48 characters are read.
void ShortenCaption(HWND control) {
  if (!control) return;
  WCHAR caption[49] = {};
  GetWindowTextW(control, caption, 49);
  caption[48] = 0;
  RECT rc{};
  GetClientRect(control, &rc);
  // The client height stands in for the width of the square check box: a control of 120 by 16
  // leaves 104 for text.
  const int available = (rc.right - rc.left) - (rc.bottom - rc.top);
  HDC dc = GetDC(control);
  if (!dc) return;
  // A fresh DC carries the system font, so the control's own font must be selected or the widths
  // would not match what is drawn.
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  auto width = [&](const WCHAR* text) {
    SIZE size{};
    const int n = lstrlenW(text);
    GetTextExtentPoint32W(dc, text, n, &size);
    int w = size.cx;
    bool accelerator = false;
    for (int i = 0; i < n; ++i) accelerator |= text[i] == '&';
    if (accelerator) {
      SIZE amp{};
      GetTextExtentPoint32W(dc, WSTR("&"), 1, &amp);
      // The accelerator mark is measured as a character but drawn only as an underline, so the
      // width of one "&" is taken off.
      w -= amp.cx;
    }
    return w;
  };
  WCHAR original[49];
  std::memcpy(original, caption, sizeof(original));
  WCHAR body[49];
  std::memcpy(body, caption, sizeof(body));
  WCHAR group[8] = {};
  // A trailing "(&X)" is set aside once and always put back after the "...".
  size_t len = static_cast<size_t>(lstrlenW(body));
  // "Mail(&E)" splits into the body "Mail" and the group "(&E)"; if too wide, it is tried next as
  // "Mai...(&E)".
  if (len >= 4 && body[len - 4] == '(' && body[len - 3] == '&' && body[len - 1] == ')') {
    std::memcpy(group, body + len - 4, 4 * sizeof(WCHAR));
    body[len - 4] = 0;
    len -= 4;
  }
  WCHAR shown[64];
  std::memcpy(shown, caption, sizeof(caption));
  // Each round removes at least one character, so the loop ends at an empty body even when the
  // dots and the group alone are still too wide.
  while (width(shown) > available && len > 0) {
    body[--len] = 0;
    // An "&" left at the end of the body would turn the first dot into the accelerator, so it goes
    // together with the character it marked: "A&B" becomes "A".
    if (len > 0 && body[len - 1] == '&') body[--len] = 0;
    StringCchCopyW(shown, 64, body);
    StringCchCatW(shown, 64, WSTR("..."));
    StringCchCatW(shown, 64, group);
  }
  // The control's font must be out of the DC before the DC is released.
  SelectObject(dc, oldFont);
  ReleaseDC(control, dc);
  if (lstrcmpW(shown, original) != 0) SetWindowTextW(control, shown);
}

// ---- Behaviour ----

void Repaint(HWND w) { InvalidateRect(w, nullptr, TRUE); }

// Takes over a change of one control: stores the new value, lets the constraints judge it, rolls
// back if they object, then refreshes everything that depends on it. Returns 0 when the sheet has
// no OEMDEV or the control does not exist.
INT_PTR HandleChange(HWND w, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !Exists(w, id)) return 0;
  // Kept for the rollback and for telling at the end whether anything really changed.
  const int32_t old = GetField(sheet, id);
  if (id == kEmail) {
    GetEmailNotifyCheck(w, sheet);
  } else if (id == kBlankRatio) {
    const OptionItemHead* row = SelectedOptionRow(w, id);
    // Without a selected row there is no value to store, so the old ratio stands and the message
    // counts as handled.
    if (!row) return 1;
    SetField(sheet, id, row->nValue);
  } else {
    SetField(sheet, id, Checked(w, id) ? 1 : 0);
  }
  if (id != kExcel) {
    const int result = DoConstraints(0, w, g_tooltip, static_cast<UINT>(id), -1);
    // The new value is already in the settings when the constraints run, so a declined or refused
    // change has to be undone both there and on screen.
    if (result == kConstraintDeclined || result == kConstraintRefused) {
      SetField(sheet, id, old);
      ShowControl(w, sheet, id);
    }
  }
  UpdateMessageArea(w, sheet, kHook, 1);
  // Compared again because the rollback may have restored the old value; in that case neither the
  // page nor the preset is marked.
  if (GetField(sheet, id) != old) {
    NotifyPageChanged(w, sheet);
    // The e-mail flag and kExcel do not count as part of a preset, so changing them leaves it
    // unmodified.
    if (id != kEmail && id != kExcel) MarkEasySetModified(w, dev);
  }
  // Comes after any rollback, since the enable rules read the check boxes as they now stand.
  UpdateOtherPageControls(w, sheet);
  Repaint(w);
  return 1;
}

INT_PTR HandleAddressUpdate(HWND w) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND edit = GetDlgItem(w, kAddress);
  if (!edit) return 0;
  WCHAR text[kAddressUnits];
  ReadAddress(w, text);
  // The edit is rewritten only when the text was too long in bytes. Should setting the text raise
  // EN_UPDATE again, the nested call finds an address that already fits and goes no further.
  if (CutEmailAddressToAnsiBytes(text) && text[0]) {
    DWORD start = 0, end = 0;
    // Setting the text moves the caret to the start, so the selection is read before and put back
    // after, and typing can go on in place.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SetWindowTextW(edit, text);
    SendMessageW(edit, EM_SETSEL, start, end);
    NotifyPageChanged(w, sheet);
  }
  StoreAddress(dev, text);
  return 1;
}

// Checks the address before the page may be left or applied. It first copies the controls into the
// OEMDEV so that the test sees what is on screen. Returns 1 when the page is rejected and 0 when
// it passes.
INT_PTR ValidateOtherPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  if (Exists(w, kEmail)) GetEmailNotifyCheck(w, sheet);
  WCHAR text[kAddressUnits] = {};
  if (Exists(w, kAddress)) {
    ReadAddress(w, text);
    StoreAddress(dev, text);
  } else {
    // Without an address control the stored address is tested instead.
    std::memcpy(text, dev->szEmailAddress, sizeof(text) - sizeof(WCHAR));
  }
  int textSlot = 0, extraSlot = 0;
  // An empty address is an error only while notification is on, which is why it is tested apart
  // from IsValidEmailAddress, which accepts it. A malformed address is rejected even with
  // notification off.
  if (dev->bEmailNotify && !text[0])
    textSlot = 3, extraSlot = 110;
  else if (!IsValidEmailAddress(text))
    textSlot = 221;
  if (textSlot == 0) return 0;
  ShowMessageBox(w, 1, textSlot, extraSlot, MB_ICONWARNING, 0, 0);
  // WM_NEXTDLGCTL moves the focus through the dialog manager, which also keeps the default button
  // and the edit's selection right; plain SetFocus would not.
  if (HWND edit = GetDlgItem(w, kAddress)) SendMessageW(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  MarkPageInvalid(w, sheet, 0, 1);
  return 1;
}

bool ReadDefaultExcelJobCtrl(LPCPROPSHEETPAGEW sheet) {
  HANDLE printer = GetSheetPrinterHandle(sheet);
  DWORD value = 0, type = 0, needed = 0;
  // The printer's own setting counts only if it was read successfully and fills exactly one DWORD;
  // otherwise the device description decides, and without one the result is false.
  if (printer && printer != reinterpret_cast<HANDLE>(-1) &&
      GetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("DefaultExcelJobCtrl")), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof(value), &needed) == ERROR_SUCCESS &&
      needed == sizeof(value))
    return value != 0;
  return Desc() && Desc()->ExcelJobCtrlDefault != 0;
}

// Puts back the sheet's defaults for this page. Two flags gather the outcome: changed drives the
// notifications, easySet additionally marks the preset, so restoring only the e-mail settings or
// kExcel leaves the preset alone.
INT_PTR RestoreOtherPageDefaults(HWND w) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* defaults = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !defaults) return 0;
  bool changed = false, easySet = false;
  auto restore = [&](int id, int32_t def) {
    // kTwoColour is restored even when its control does not exist; the other fields are left
    // untouched in that case.
    if (id != kTwoColour && !Exists(w, id)) return;
    if (GetField(sheet, id) == def) return;
    SetField(sheet, id, def);
    ShowControl(w, sheet, id);
    changed = easySet = true;
  };
  restore(kPpt, defaults->bPPTRmvWhiteBkg);
  restore(kRectOut, defaults->bRectOutMode);
  restore(kTwoColour, defaults->b2ColorGradation);
  restore(kBlank, defaults->bChkBlankRatio);
  restore(kBlankRatio, defaults->nChkBlankRatio);
  // kExcel is reset only while the program running this library is the shell.
  if (IsExplorerProcess() && Exists(w, kExcel)) {
    const int32_t def = ReadDefaultExcelJobCtrl(sheet) ? 1 : 0;
    if (GetField(sheet, kExcel) != def) {
      SetField(sheet, kExcel, def);
      ShowControl(w, sheet, kExcel);
      changed = true;
    }
  }
  if (Exists(w, kEmail) && dev->bEmailNotify != defaults->bEmailNotify) {
    dev->bEmailNotify = defaults->bEmailNotify;
    SetEmailNotifyCheck(w, sheet);
    changed = true;
  }
  // The comparison ignores case, so an address that differs from the default only in capitals is
  // kept.
  if (Exists(w, kAddress) && lstrcmpiW(dev->szEmailAddress, defaults->szEmailAddress) != 0) {
    std::memcpy(dev->szEmailAddress, defaults->szEmailAddress, sizeof(dev->szEmailAddress));
    dev->szEmailAddress[kAddressUnits - 1] = 0;
    ShowAddress(w, dev);
    changed = true;
  }
  if (changed) {
    // Runs once after all fields are back, so the constraints see the complete set of defaults and
    // not a half-restored mixture.
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
    NotifyPageChanged(w, sheet);
    if (SheetUiState* ui = GetSheetUiState(sheet); ui && ui->pMyTabState) ui->pMyTabState->bDefaultsChanged = 1;
  }
  if (easySet) MarkEasySetModified(w, dev);
  UpdateOtherPageControls(w, sheet);
  Repaint(w);
  return 1;
}

// The controls below the e-mail group take its place on a model without e-mail notification.
void MoveUpOverEmailGroup(HWND w) {
  auto top = [&](int id) {
    RECT rc{};
    return GetControlRectInDialog(w, id, &rc) ? std::optional<RECT>(rc) : std::nullopt;
  };
  auto move = [&](std::initializer_list<int> ids, int from, int to) {
    // Both anchors are measured before anything moves, because the first control in each list is
    // itself the anchor. With tops at 120 and 80, every control of the list goes up by 40; if
    // either anchor is missing, none moves.
    const auto a = top(from), b = top(to);
    if (!a || !b) return;
    const int dy = a->top - b->top;
    for (int id : ids)
      if (const auto rc = top(id))
        SetWindowPos(GetDlgItem(w, id), nullptr, rc->left, rc->top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  };
  // The note marks and the controls are moved as separate groups, each measured against its own
  // counterpart in the e-mail row.
  move({2528, 2591, 2596}, 2528, 2501);
  move({2527, 2592, 2597, 2598}, 2527, kEmail);
}

// Prepares the page either as a sheet page of its own or as a hidden source for My Tab. Texts come
// first, then availability and layout; positions are recorded last.
INT_PTR InitOtherPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(w, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_Other")) ApplyDlgDispStrings(w, own->rows);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // The blank-page check is switched off in the settings themselves under EMF spooling, matching
  // UpdateOtherPageControls, which disables its controls then.
  if (dev && EmfSpool(sheet)) dev->bChkBlankRatio = 0;
  const bool hosted = IsMyTabActive(sheet) != 0;
  if (!hosted) {
    CreateNoteTooltips(w);
    g_tooltip = CreateTooltipWindow(w);
    UpdateMessageArea(w, sheet, kHook, 1);
  }
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls) Enable(w, id, false);
  // What the model lacks is hidden, control by control.
  for (int id : {2263, 2264, 2261, 2262, 2527, 2528, 2592, 2591, 2597, 2598, 2596})
    if (!IsMyTabItemAvailable(sheet, id)) ShowDlgItem(w, id, FALSE);
  if (!hosted && !EmailSwitch()) MoveUpOverEmailGroup(w);
  for (int id : {kEmail, kAddress, 2501}) ShowDlgItem(w, id, IsMyTabItemAvailable(sheet, id) ? TRUE : FALSE);
  if (EmailSwitch()) {
    SetEmailNotifyCheck(w, sheet);
    SendDlgItemMessageW(w, kAddress, EM_LIMITTEXT, kAddressBytes, 0);
    ShowAddress(w, dev);
  }
  if (hosted) {
    // Captions are shortened only when hosted; the page on its own keeps the full text.
    for (int id : {kExcel, kPpt, kEmail, kRectOut, kTwoColour, kBlank}) ShortenCaption(GetDlgItem(w, id));
  } else {
    StoreNoteMarkRects(w);
  }
  // Must stay behind MoveUpOverEmailGroup, or the recorded rectangles would not be the controls'
  // final positions.
  RecordMyTabSourceRects(w, sheet, kHook);
  return 0;
}

INT_PTR ActivateOtherPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(w);
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (IsMyTabShown(w)) {
    RefreshPageSettings(w, sheet, kHook, 1, 0, kRefreshNupEmf | kRefreshBookletEmf);
  } else {
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
    // Both corrections are run one after the other; each that reports a change informs the parent
    // window and marks the preset modified.
    for (int (*fix)(LPCPROPSHEETPAGEW) : {FixSheetNupForEmfSpool, FixSheetBookletForEmfSpool})
      if (fix(sheet)) {
        SendMessageW(parent, 1128, 0, 0);
        MarkEasySetModified(w, dev);
      }
  }
  // The list has to be filled before ShowControl can select the stored ratio in it.
  FillBlankRatioList(w);
  for (int id : {kExcel, kPpt, kEmail, kRectOut, kTwoColour, kBlank, kBlankRatio}) ShowControl(w, sheet, id);
  ShowAddress(w, dev);
  // Runs after the check boxes are set, because the address and the ratio are enabled according to
  // them.
  UpdateOtherPageControls(w, sheet);
  return 0;
}

void ApplyOtherPage(HWND, LPCPROPSHEETPAGEW sheet) {
  // The value kept in the UI state is handed to the printer here; changing the check alone does
  // not reach it.
  if (const SheetUiState* ui = GetSheetUiState(sheet))
    SetExcelJobCtrl(GetSheetPrinterHandle(sheet), static_cast<DWORD>(ui->nExcelJobCtrl));
}

INT_PTR RunVersionDialog(HWND w) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  // The flag must span exactly the life of the modal dialog, so it is cleared as soon as
  // MyDialogBox returns, whatever its result.
  SetSheetSubDialogOpen(sheet, 1);
  MyDialogBox(GetDialogResourceModule(), w, 186, VersionInfoDlgProc, reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  UpdateOtherPageControls(w, sheet);
  Repaint(w);
  return 1;
}

INT_PTR HandleOtherCommand(HWND w, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    switch (id) {
      case kDefault:
        return RestoreOtherPageDefaults(w);
      case kVersion:
        return RunVersionDialog(w);
      case kExcel:
      case kPpt:
      case kEmail:
      case kRectOut:
      case kTwoColour:
      case kBlank:
        return HandleChange(w, id);
      default:
        return 0;
    }
  }
  // CBN_SELENDOK arrives when the user accepts a choice, so entries merely browsed in the open
  // list do not run the constraints.
  if (code == CBN_SELENDOK && id == kBlankRatio) return HandleChange(w, id);
  // EN_UPDATE comes before the edit shows its new text, so an address that is too long is cut
  // before it becomes visible.
  if (code == EN_UPDATE && id == kAddress) return HandleAddressUpdate(w);
  return 0;
}

INT_PTR DrawOtherItem(HWND w, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  // The items shared by the document pages, note marks among them, are tried first; only the ratio
  // combo is left for this page to draw.
  if (DrawDocumentPageCommonItem(w, kHook, item, g_tooltip, kNoteMarks)) return 1;
  if (item->CtlID != static_cast<UINT>(kBlankRatio)) return 0;
  DrawWarnedOptionComboItem(item);
  return 1;
}

INT_PTR MeasureOtherItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlID != static_cast<UINT>(kBlankRatio)) return 0;
  item->itemHeight = 16;
  return 1;
}

const DocumentPageConstants kOtherPage{kHook, 1, 9200, kHelpMap, true};
// The handlers are matched to the structure by position, so a slot this page does not use must
// stay as nullptr.
const DocumentPageHandlers kOtherHandlers{InitOtherPage,     HandleOtherCommand, ActivateOtherPage,
                                          ValidateOtherPage, ApplyOtherPage,     nullptr,
                                          DrawOtherItem,     MeasureOtherItem,   0};

}  // namespace

// Derives the enabled state from the settings and the current check boxes. The order matters: the
// read-only pass comes after the rules that enable controls and overrides them.
void UpdateOtherPageControls(HWND w, LPCPROPSHEETPAGEW sheet) {
  EnablePrinterInfoButton(w, sheet);
  if (EmailSwitch()) Enable(w, kAddress, Checked(w, kEmail));
  if (BlankSwitch()) {
    if (EmfSpool(sheet)) {
      ShowDlgItem(w, kBlankMark, TRUE);
      Enable(w, kBlank, false);
      Enable(w, kBlankRatio, false);
    } else {
      ShowDlgItem(w, kBlankMark, FALSE);
      Enable(w, kBlank, true);
      // The ratio means something only while the blank-page check is ticked, so it follows that
      // box.
      Enable(w, kBlankRatio, Checked(w, kBlank));
    }
  }
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls) Enable(w, id, false);
  // The job-control check boxes show what is stored but are never changed here.
  Enable(w, kExcel, false);
  Enable(w, kPpt, false);
}

void SetEmailNotifyCheck(HWND w, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev && Exists(w, kEmail)) CheckDlgButton(w, kEmail, dev->bEmailNotify ? BST_CHECKED : BST_UNCHECKED);
}

void GetEmailNotifyCheck(HWND w, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev && Exists(w, kEmail)) dev->bEmailNotify = Checked(w, kEmail) ? 1 : 0;
}

int IsValidEmailAddress(const WCHAR* address) {
  if (!address || !address[0]) return 1;
  int at = 0, n = 0;
  // Reads at most 129 units, so a buffer filled without a terminator is not overrun.
  for (; n < kAddressUnits && address[n]; ++n) {
    if (address[n] == '@') ++at;
    char bytes[8] = {};
    // Characters are converted one at a time, so a result longer than one byte shows that this
    // character is not single-byte in the ANSI code page.
    if (WideCharToMultiByte(CP_ACP, 0, &address[n], 1, bytes, sizeof(bytes), nullptr, nullptr) > 1) return 0;
  }
  // n is at least 1 here because the empty address has already returned. "a@b" passes; "@b", "a@"
  // and "a@b@c" do not.
  return at == 1 && address[0] != '@' && address[n - 1] != '@' ? 1 : 0;
}

bool CutEmailAddressToAnsiBytes(WCHAR (&text)[kAddressUnits]) {
  text[kAddressUnits - 1] = 0;
  char bytes[4 * kAddressUnits] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof(bytes) - 1, nullptr, nullptr);
  // n includes the terminator, so 129 means exactly 128 bytes of text, which still fits. A failed
  // conversion leaves the text as it was.
  if (n <= 0 || n - 1 <= kAddressBytes) return false;
  // Whole characters only: a double-byte character that would start at byte 128 goes with the rest.
  int keep = 0;
  while (keep < kAddressBytes) {
    const int size = IsDBCSLeadByte(static_cast<BYTE>(bytes[keep])) ? 2 : 1;
    // With 127 single-byte characters before a double-byte one, 127 + 2 exceeds 128, so the loop
    // stops at 127 rather than keep half a character.
    if (keep + size > kAddressBytes) break;
    keep += size;
  }
  bytes[keep] = 0;
  WCHAR back[kAddressUnits] = {};
  // The terminator is not converted; the zeroed buffer and the limit of 128 units supply it.
  MultiByteToWideChar(CP_ACP, 0, bytes, keep, back, kAddressUnits - 1);
  std::memcpy(text, back, sizeof(back));
  return true;
}

int IsExplorerProcess() {
  WCHAR path[MAX_PATH + 1] = {};
  // A null module names the program that started the process, not the library this code is in.
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so its last part could not be relied on.
  if (n == 0 || n >= MAX_PATH) return 0;
  const WCHAR* base = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return _wcsicmp(base, WSTR("explorer.exe")) == 0 ? 1 : 0;
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocOtherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kOtherPage, kOtherHandlers, window, message, wParam, lParam);
}

// The page's help map, for the help of its controls hosted on My Tab.
const DWORD* OtherPageHelpMap() { return kHelpMap; }
