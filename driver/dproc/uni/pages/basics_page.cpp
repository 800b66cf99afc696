// The Basics page.
#include "basics_page.h"

#include <cstring>
#include <iterator>

#include "auth_dialog.h"
#include "basics_paper.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "device_conversation.h"
#include "device_description.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "feature_table.h"
#include "host_updaters.h"
#include "in_tray_table.h"
#include "message_area.h"
#include "middle_server_dialog.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "mytab_sources.h"
#include "normalizers.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "paper_lookups.h"
#include "paper_setting_dialogs.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"
#include "user_setting_dialog.h"

namespace {

// Runs one property page whose settings live in the sheet's OEMDEV record. HandleBasicsCommand
// routes a control message to a handler, which remembers the old value, stores the control's
// value, runs DoConstraints and, when that is refused, puts the old value back in the record, the
// mirrors and the control. On a hosted sheet some settings are also mirrored into the public
// DEVMODE and the host's option items. ValidateBasicsPage later runs the stores again in a fixed
// order and stops at the first failure. The handlers share the tooltip window and a flag that
// hides the page's own edits from OnCopies.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Control id and help id alternate, and the 0, 0 pair marks the end. BasicsPageHelpMap hands out
// this same array without a length, so a new pair has to go before the closing zeros.
const DWORD kBasicsHelpMap[] = {
    1199, kNoHelp, 1235, kNoHelp, 1123, kNoHelp, 1131, 9570,  1132, 9570, 1133, 9580,    1134, 9590,    1069, kNoHelp,
    1140, 1110,    1136, 1110,    1138, 1110,    1285, 1130,  1063, 1010, 1211, 1010,    1020, 1020,    1023, 1030,
    1001, 1040,    1000, 1040,    1141, 1050,    1036, 1050,  1040, 1050, 2500, 1055,    1178, 1060,    1115, 1060,
    1227, 1060,    1228, 1060,    1033, 1060,    1206, 1060,  1067, 1060, 1135, kNoHelp, 1064, 1090,    1011, 1090,
    1012, 1090,    1126, 1090,    1111, 1100,    1203, 1100,  1014, 1100, 1145, 1140,    1018, 1140,    2242, 1140,
    1005, 1080,    1003, 1080,    1108, 1080,    1110, 1070,  1008, 1070, 1006, 1070,    1898, 1160,    1287, 1150,
    1195, 1135,    1193, 1135,    1196, 1136,    1194, 1136,  2170, 1132, 2504, 1132,    1074, kNoHelp, 1015, kNoHelp,
    1016, kNoHelp, 1201, 9520,    1032, 9510,    1130, 11000, 0,    0};

constexpr int kPortrait = 1020, kLandscape = 1023, kOrientationPicture = 1211, kTray = 1006, kMediaType = 1003,
              kAutoPaperSetting = 1898, kPaperSetting = 1287, kOutputMethod = 1138, kUserSetting = 1285,
              kAuthentication = 2170, kCopies = 1011, kCopiesSpin = 1012, kCopiesRange = 1126, kCollate = 1014,
              kCollatePicture = 1203, kJobOffset = 1018, kJobOffsetPicture = 1145, kPaperOption1 = 1193,
              kPaperOption2 = 1194, kTrayNote = 1108, kOutputPicture = 1141, kDefault = 1032;

// Disabled when CanChangeDocumentSettings says no, both at start and at the end of
// UpdateBasicsControlStates, because the enabling done earlier in that method would otherwise
// bring some of them back.
const int kLockedControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1001, 1000, 1036, 1040,
                               1063, 1020, 1023, 1005, 1003, 1008, 1006, 1064, 1011, 1012, 1126,
                               1014, 1018, 1178, 1227, 1228, 1033, 1206, 1067, 1136, 1138, 1032};
// Hidden at start when IsMyTabItemAvailable denies them. The hiding has a later effect:
// EnabledUnlessLocked reads the visible style, so a hidden button or combo box is not enabled
// again by it.
const int kAvailabilityControls[] = {1193, 1195, 1194, 1196, 1898, 1005, 1003, 2242, 1145, 1018, 3051,
                                     1287, 1108, 2504, 2170, 1140, 1136, 1138, 1285, 1111, 1203, 1014};
const int kNoteMarks[] = {1110, 1111, 1115, 1140, 1195, 1196, 2242, 2260, 2504};

constexpr int kSecurePrintMode = 0x08;  // PageFlags: the User Setting dialog opened for secure print
// The mask RunUserSetting clears around the dialog. 0x18 covers the bits 0x08 and 0x10, so a mode
// left from an earlier call cannot combine with the new one.
constexpr int kUserSettingModes = 0x18;

// Created by InitBasicsPage when My Tab is not active, and passed to the constraint checks and the
// note-mark drawing.
HWND g_tooltip = nullptr;
bool g_quietEdit = false;  // a text the page writes itself into the copies edit is not a change

DeviceDescription* Desc() { return LibraryDeviceDescription(); }
// The automatic tray: the first row of the fixed tray table.
int32_t AutomaticTrayId() { return InTrayTable[0].nTrayId; }
bool On(int32_t v) { return v != 0; }
bool PerTrayTypes() { return Desc() && On(Desc()->PaperSourceTraySetting); }
bool DetailedMedia() { return Desc() && On(Desc()->MediaTypeDetail); }
bool IsHosted(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted;
}

// ---- Option rows behind the combo boxes ----

const void* ComboList(int id) {
  const DeviceDescription* d = Desc();
  if (!d) return nullptr;
  switch (id) {
    case kTray:
      return d->InTrayList;
    case kMediaType:
      return d->MediaTypeList;
    case kOutputMethod:
      return d->JobRetentionList;
    default:
      return nullptr;
  }
}

// ---- Small pieces ----

void Invalidate(HWND page, int id) {
  if (HWND c = GetDlgItem(page, id)) InvalidateRect(c, nullptr, FALSE);
}

// The page, or the whole sheet while the page's controls live inside My Tab.
void InvalidatePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (IsMyTabActive(sheet)) {
    if (HWND root = GetAncestor(page, GA_ROOT)) InvalidateRect(root, nullptr, FALSE);
    return;
  }
  InvalidateRect(page, nullptr, FALSE);
}

// Call this once the record holds the new value. Besides the notification it marks the Easy Set as
// modified; OnAuthentication calls NotifyPageChanged alone and so leaves that mark as it was.
void Changed(HWND page, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(page, sheet);
  MarkEasySetModified(page, GetSheetOEMDEV(sheet));
}

// Setting the text sends EN_CHANGE back to the page before SetDlgItemInt returns, so raising the
// flag around the call is enough for OnCopies to tell the page's own writing from typing.
void SetEditNumberQuietly(HWND page, int id, int value) {
  if (!GetDlgItem(page, id)) return;
  g_quietEdit = true;
  SetDlgItemInt(page, id, static_cast<UINT>(value), TRUE);
  g_quietEdit = false;
}

// Edit and spin must carry the same number, because StoreCopies takes the count from the spin and
// not from the text. The spin is moved under the flag too, since an up-down control can write its
// position into its buddy edit and so raise EN_CHANGE.
void SetCopiesControls(HWND page, int copies) {
  SetEditNumberQuietly(page, kCopies, copies);
  if (HWND spin = GetDlgItem(page, kCopiesSpin)) {
    g_quietEdit = true;
    SendMessageW(spin, UDM_SETPOS32, 0, copies);
    g_quietEdit = false;
  }
}

void CheckButton(HWND page, int id, bool on) {
  if (GetDlgItem(page, id)) CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// A value other than 1 is shown as landscape, the same split MirrorOrientation makes, so the
// buttons and the DEVMODE agree even for a value that is neither 1 nor 2.
void SelectOrientationButtons(HWND page, const OEMDEV* dev) {
  CheckButton(page, kPortrait, dev->nOrientation == 1);
  CheckButton(page, kLandscape, dev->nOrientation != 1);
}

// The media type of the tray's per-tray row (devices that keep types per tray); nothing for the automatic
// tray or a tray past the ten rows.
bool TrayRowMediaType(const OEMDEV* dev, int32_t tray, int16_t* out) {
  if (tray == AutomaticTrayId()) return false;
  const int index = GetTrayTableIndex(nullptr, tray, dev);
  // On a false return the output is left untouched, so callers keep the media type they already
  // have.
  if (index < 0 || index > 9) return false;
  *out = dev->PTInfoEach[index].nPaperType2;
  return true;
}

// With types kept per tray and a fixed tray chosen, the type shown comes from that tray's row;
// otherwise it comes from nMediaType. The tray must therefore be final in the record before this
// is called, which is why the undo in OnTray restores the tray first.
void SelectMediaTypeControl(HWND page, const OEMDEV* dev) {
  if (!GetDlgItem(page, kMediaType)) return;
  if (PerTrayTypes() && dev->nDefaultSource != AutomaticTrayId()) {
    const int index = GetTrayTableIndex(nullptr, dev->nDefaultSource, dev);
    if (index > 9) return;  // no row: the selection stays
    SelectOptionComboValue(page, kMediaType, dev->PTInfoEach[index].nPaperType2);
    return;
  }
  SelectOptionComboValue(page, kMediaType, dev->nMediaType);
}

// ---- Mirrors into the standard DEVMODE and the host's items ----

void MirrorOrientation(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev) {
  if (!IsHosted(sheet)) return;
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) dm->dmOrientation = dev->nOrientation == 1 ? 1 : 2;
  // No string is passed here. The number itself travels in the pointer argument, 64753 for
  // orientation 1 and 64754 otherwise, while the tray and media type mirrors below pass a real
  // option name.
  SetHostOptItemSelByName(sheet, DMPUB_ORIENTATION,
                          reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(dev->nOrientation == 1 ? 64753 : 64754)));
}

void MirrorCopies(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev) {
  if (!IsHosted(sheet)) return;
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) dm->dmCopies = static_cast<short>(dev->nCopies);
  SetHostOptItemSel(sheet, DMPUB_COPIES_COLLATE, dev->nCopies);
}

void MirrorTray(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev) {
  if (!IsHosted(sheet)) return;
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) dm->dmDefaultSource = dev->nDefaultSource;
  // The DEVMODE takes the tray's number but the host's item is picked by display name, so the
  // option row is looked up. If no row has this value, the DEVMODE is already updated and the
  // host's selection stays.
  if (const OptionItemHead* row = FindOptionRow(ComboList(kTray), dev->nDefaultSource)) {
    WCHAR name[kOptionNameUnits];
    OptionRowName(row, name);
    SetHostOptItemSelByName(sheet, DMPUB_DEFSOURCE, name);
  }
}

void MirrorMediaType(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev) {
  if (!IsHosted(sheet)) return;
  // The field is a signed 16-bit number and the DEVMODE member an unsigned 32-bit one, so a
  // negative type is sign-extended: -1 arrives as 0xFFFFFFFF.
  if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) dm->dmMediaType = static_cast<DWORD>(dev->nMediaType);
  if (const OptionItemHead* row = FindOptionRow(ComboList(kMediaType), dev->nMediaType)) {
    WCHAR name[kOptionNameUnits];
    OptionRowName(row, name);
    SetHostOptItemSelByName(sheet, DMPUB_MEDIATYPE, name);
  }
}

// ---- Transparency interleaving ----

bool IsOhpKeyword(const char* keyword) {
  // The extra zero byte ends the string even when the keyword fills its 32 bytes. The argument
  // must have 32 readable bytes, because the copy does not stop at a terminator. Letters a to z
  // are raised by hand, so the locale plays no part, and the whole word is compared: "ohp2"
  // matches, "OHP3" does not.
  char k[33] = {};
  std::memcpy(k, keyword, 32);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return std::strcmp(k, "OHP") == 0 || std::strcmp(k, "OHP2") == 0;
}

// Whether a change to more than one uncollated copy must first switch interleaving off; asks the user.
// True when the change may go on.
bool ConfirmOhpInterleaveOff(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (!dev || !d || !IsHosted(sheet)) return true;
  // The test reads the record, so a caller stores its new value before asking. With bOHP set,
  // bCollate 0 and nCopies 2 the check goes on to the media type; with 1 copy, or with collating
  // on, it returns true without a question.
  if (!On(d->OHP_Interleave) || !On(d->OHPPrint) || !dev->bOHP || dev->bCollate || dev->nCopies <= 1) return true;
  // The media type is taken through the selected tray rather than from nMediaType directly.
  // StoreMediaType therefore runs SyncTrayPaperType before it calls here, or the question would be
  // judged by the tray row's former type.
  const OptionItemHead* media =
      FindOptionRow(ComboList(kMediaType), GetTrayMediaType(nullptr, dev->nDefaultSource, dev));
  if (!media || !IsOhpKeyword(media->szKeyword)) return true;
  // Room for two full pool texts, the line feed between them and the closing null.
  WCHAR text[2 * kMessageStrSlotUnits + 2] = {};
  StringCchCopyW(text, std::size(text), GetPoolText(kChgMessageStr, 1));
  StringCchCatW(text, std::size(text), WSTR("\n"));
  StringCchCatW(text, std::size(text), GetPoolText(kChgMessageStr, 132));
  ExpandPoolLineBreaks(text);
  // Answering No changes nothing here, so the caller must put its own field and control back.
  // Answering Yes clears bOHP and reports that change at once, because the caller's comparison of
  // old and new looks at a different field and would not notice it.
  if (MessageBoxW(page, text, GetPoolText(kChgMessageStr, 0), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  dev->bOHP = 0;
  Changed(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  return true;
}

// ---- Stores ----

bool StoreOrientation(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kPortrait)) return true;
  // The portrait button alone is read, and unchecked means landscape, so the record holds 1 or 2
  // after a store.
  dev->nOrientation = IsDlgButtonChecked(page, kPortrait) == BST_CHECKED ? 1 : 2;
  MirrorOrientation(sheet, dev);
  RunOrientationNormalizers(page, sheet);
  return true;
}

bool StoreMediaType(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // On devices with detailed media settings this combo box is not the source of the type, so the
  // store succeeds without touching the record. A missing control is treated the same way.
  if (!dev || DetailedMedia() || !GetDlgItem(page, kMediaType)) return true;
  const OptionItemHead* row = SelectedOptionRow(page, kMediaType);
  if (!row) return false;
  const int16_t old = dev->nMediaType;
  dev->nMediaType = static_cast<int16_t>(row->nValue);
  // The tray's row gets the new type before the question, which reads it. If the user declines,
  // the field is restored first and the sync run again, so the row returns to the old type as
  // well. The mirrors are written last and need no undoing on that path.
  SyncTrayPaperType(sheet);
  if (dev->nMediaType != old && !ConfirmOhpInterleaveOff(page, sheet)) {
    dev->nMediaType = old;
    SyncTrayPaperType(sheet);
    SelectMediaTypeControl(page, dev);
    return false;
  }
  MirrorMediaType(sheet, dev);
  return true;
}

// A tray change is stored without asking about interleaving. The media type that belongs to the
// new tray is not fetched here; OnTray does that after this returns. With no row selected the
// result is false and the record is unchanged.
bool StoreTray(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kTray)) return true;
  const OptionItemHead* row = SelectedOptionRow(page, kTray);
  if (!row) return false;
  dev->nDefaultSource = static_cast<int16_t>(row->nValue);
  MirrorTray(sheet, dev);
  return true;
}

bool StoreCopies(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (!dev || !d || !GetDlgItem(page, kCopies)) return true;
  // The typed text is held to the device's range during page validation, not while typing, since a
  // number under construction may be out of range for a moment. With limits 10 and 99, the "1"
  // typed on the way to "15" brings no message, but leaving "1" there fails the validation.
  if (BasicsValidating(sheet)) {
    WCHAR text[32] = {};
    GetDlgItemTextW(page, kCopies, text, 32);
    const int32_t typed = ParseEditValue(text, 0, 0);  // saturating: a long text is out of range
    if (typed < d->CopiesMin || typed > d->CopiesMax) {
      ShowMessageBox(page, 1, 2, 11, MB_ICONWARNING, d->CopiesMin, d->CopiesMax);
      return false;
    }
  }
  // The count stored below is the spin's position; the text above serves the range check. Without
  // a spin the record keeps its count and the store succeeds.
  HWND spin = GetDlgItem(page, kCopiesSpin);
  if (!spin) return true;
  BOOL error = FALSE;
  const int position = static_cast<int>(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
  // While My Tab is active a position of 0 is taken as no value, so the stored count is kept.
  if (position == 0 && IsMyTabActive(sheet)) return true;
  // nCopies is an unsigned 16-bit field. A position of 65536 would wrap to 0 in the cast below, so
  // positions outside 0 to 65535 leave the record as it is.
  if (position < 0 || position > 0xFFFF) return true;
  const uint16_t old = dev->nCopies;
  dev->nCopies = static_cast<uint16_t>(position);
  if (dev->nCopies != old && !ConfirmOhpInterleaveOff(page, sheet)) {
    dev->nCopies = old;
    SetCopiesControls(page, old);
    return false;
  }
  MirrorCopies(sheet, dev);
  return true;
}

bool StoreCollate(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kCollate)) return true;
  const uint8_t old = dev->bCollate;
  dev->bCollate = IsDlgButtonChecked(page, kCollate) == BST_CHECKED ? 1 : 0;
  DEVMODEW* dm = IsHosted(sheet) ? GetSheetPublicDevmode(sheet) : nullptr;
  // The DEVMODE is written before the question, so a declined question has to restore it together
  // with the record. The host's check box is set after the question and needs no restoring here.
  if (dm) dm->dmCollate = dev->bCollate;
  if (dev->bCollate != old && !ConfirmOhpInterleaveOff(page, sheet)) {
    dev->bCollate = old;
    if (dm) dm->dmCollate = old;
    CheckButton(page, kCollate, old != 0);
    return false;
  }
  if (IsHosted(sheet)) SetHostCollateCheck(sheet, dev->bCollate ? TRUE : FALSE);
  return true;
}

// A missing control leaves the field as it was. The result is true in both cases, so the two
// validation steps built on this cannot stop the page.
bool StoreCheck(HWND page, int id, uint8_t* field) {
  if (GetDlgItem(page, id)) *field = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
  return true;
}

bool StoreOutputMethod(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kOutputMethod)) return true;
  const OptionItemHead* row = SelectedOptionRow(page, kOutputMethod);
  if (!row) return false;
  // The option value is narrowed to the field's eight bits. Nothing is mirrored to the DEVMODE or
  // the host, so undoing an output method takes just the field and the combo box.
  dev->nOutputMethod = static_cast<uint8_t>(row->nValue);
  return true;
}

// Whether the stored secure-print password is empty. It is decrypted into a local buffer that is wiped at
// once; the clear text is never kept or shown.
bool SecurePasswordEmpty(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev) {
  const int16_t length = dev->nSecurePassLen;
  if (length <= 0 || dev->szSecurePass[0] == 0) return true;
  char clear[sizeof(dev->szSecurePass) + 1] = {};
  // The recorded length is cut to the size of the field, so a larger one cannot make the copy read
  // past szSecurePass. The local buffer is one byte longer than the field and starts zeroed.
  const uint32_t bytes = length < static_cast<int16_t>(sizeof(dev->szSecurePass)) ? static_cast<uint32_t>(length)
                                                                                  : sizeof(dev->szSecurePass);
  std::memcpy(clear, dev->szSecurePass, bytes);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (printer == reinterpret_cast<HANDLE>(-1)) printer = nullptr;
  // A result of 0 from the decryption can mean an empty text or a failure, and the last error
  // tells them apart, so it is cleared first. A failure counts as not empty, which means
  // OnOutputMethod does not open the password dialog for it.
  SetLastError(0);
  const uint32_t n = DecryptUiString(printer, clear, bytes, static_cast<int32_t>(sizeof(clear)));
  const bool failed = n == 0 && GetLastError() != 0;
  const bool empty = !failed && (n == 0 || clear[0] == 0);
  SecureZeroMemory(clear, sizeof(clear));
  return empty;
}

// ---- Control states ----

bool AuthButtonBlocked(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  const DeviceDescription* d = Desc();
  const DevOption* opt = GetSheetDevOption(sheet);
  // The button is blocked when a whole chain of conditions holds: the sheet is not hosted, the
  // system is older than Vista, the printer is a connection, EMF spooling is on in both the
  // description and the device options, and one of the four authentication or account options is
  // set. A failed link, including a missing record, returns false and leaves the decision to the
  // feature lock.
  if (!ctx || ctx->bHosted || IsWindowsVistaOrLater() || !d || !opt) return false;
  HANDLE printer = GetSheetPrinterHandle(sheet);
  if (!printer || printer == reinterpret_cast<HANDLE>(-1) || !IsPrinterConnection(printer)) return false;
  if (!On(d->EMFSpool) || !opt->EMFSpool) return false;
  const DeviceOptionItem* list = DeviceOptionList();
  return IsDeviceOptionSet(opt, list, "DevUserAuthentication", "DevUserAuthentic_Engin") ||
         IsDeviceOptionSet(opt, list, "DevUserAuthentication", "DevUserAuthentic_GeneralSV") ||
         IsDeviceOptionSet(opt, list, "DevUserAuthentication", "DevUserAuthentic_InterSV") ||
         IsDeviceOptionSet(opt, list, "DevAccountTrack", "DevAccountTrack_Ena");
}

// Enabled unless the control's feature row is locked; a control the page hid stays disabled (its own style
// is asked: the page itself may not be shown yet).
BOOL EnabledUnlessLocked(HWND control, int id) {
  const bool shown = (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  return shown && !IsFeatureControlLocked(0, id, FeatureTable) ? TRUE : FALSE;
}

// ---- Handlers ----

// The end of every change: message area, notification when the value changed, states and repaint.
void FinishChange(HWND page, LPCPROPSHEETPAGEW sheet, bool changed, int picture = 0) {
  UpdateMessageArea(page, sheet, kBasicsHook, 1);
  if (changed) Changed(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  // The picture is a child window and is asked for by itself, because a page that clips its
  // children does not repaint them along with its own area.
  if (picture) Invalidate(page, picture);
}

// Both outcomes make a handler take its change back. OnCopies is the exception and tests for
// kConstraintDeclined alone.
bool Refused(int result) { return result == kConstraintDeclined || result == kConstraintRefused; }

INT_PTR OnOrientation(HWND page, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!dev || !ui) return 0;
  const uint8_t old = dev->nOrientation;
  // The old value is parked in the pending slot before the store overwrites the record, so it is
  // there while DoConstraints runs. The slot is emptied afterwards whether the change stood or
  // not.
  ui->PreviewPendingValues[kPendOrientation] = PreviewPendingSlot{1, {old}};
  StoreOrientation(page, sheet);
  if (Refused(DoConstraints(0, page, g_tooltip, static_cast<UINT>(id), -1))) {
    dev->nOrientation = old;
    // StoreOrientation has already copied the new value to the DEVMODE and the host, so restoring
    // the record alone would leave them different.
    MirrorOrientation(sheet, dev);
    SelectOrientationButtons(page, dev);
  }
  ui->PreviewPendingValues[kPendOrientation] = PreviewPendingSlot{};
  const bool changed = dev->nOrientation != old;
  // The store ran the normalizers before the check; this run works on the record as the check left
  // it.
  if (changed) RunOrientationNormalizers(page, sheet);
  FinishChange(page, sheet, changed, kOrientationPicture);
  return 1;
}

INT_PTR OnTray(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!dev || !ui) return 0;
  const int16_t old = dev->nDefaultSource;
  const int16_t oldMedia = dev->nMediaType;
  // True when picking a tray also picks the media type stored for it: the device keeps types per
  // tray and the type is chosen in this page's combo box.
  const bool followTray = PerTrayTypes() && !DetailedMedia();
  PrinterViewPendingSlot& slot = ui->PrinterViewPending[kPvPendInTray];
  slot = PrinterViewPendingSlot{};
  slot.bActive = 1;
  std::memcpy(slot.value, &old, sizeof(old));
  if (!StoreTray(page, sheet)) {
    // This early exit has to empty the slot too, or the old tray would stay marked as pending with
    // no change under way.
    slot = PrinterViewPendingSlot{};
    return 1;
  }
  if (followTray) {
    int16_t media = 0;
    // The tray's own type goes into the record before the check, so DoConstraints judges tray and
    // type as a pair. If the new tray's row holds type 5, nMediaType becomes 5; the automatic tray
    // has no row and keeps the present type.
    if (TrayRowMediaType(dev, dev->nDefaultSource, &media)) dev->nMediaType = media;
    SelectMediaTypeControl(page, dev);
  }
  if (Refused(DoConstraints(0, page, g_tooltip, kTray, -1))) {
    dev->nDefaultSource = old;
    // The type is put back just when this handler may have changed it. SelectMediaTypeControl runs
    // after both fields are restored, because it looks up the type through the tray in the record.
    if (followTray) dev->nMediaType = oldMedia;
    MirrorTray(sheet, dev);
    SelectOptionComboValue(page, kTray, old);
    SelectMediaTypeControl(page, dev);
  }
  slot = PrinterViewPendingSlot{};
  const bool changed = dev->nDefaultSource != old;
  // The tray that stands after the check decides the type, so its row is read again from the
  // record.
  if (changed && followTray) {
    int16_t media = 0;
    if (TrayRowMediaType(dev, dev->nDefaultSource, &media)) dev->nMediaType = media;
    SelectMediaTypeControl(page, dev);
  }
  FinishChange(page, sheet, changed);
  return 1;
}

INT_PTR OnMediaType(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || DetailedMedia()) return 1;
  const int16_t old = dev->nMediaType;
  // A false store has either found no selected row or already restored the old type, so there is
  // nothing left to finish.
  if (!StoreMediaType(page, sheet)) return 1;
  if (Refused(DoConstraints(0, page, g_tooltip, kMediaType, -1))) {
    dev->nMediaType = old;
    // The store wrote the new type to the tray's row and the mirrors as well. The sync copies
    // nMediaType, so it has to follow the restored field.
    SyncTrayPaperType(sheet);
    MirrorMediaType(sheet, dev);
    SelectMediaTypeControl(page, dev);
  }
  FinishChange(page, sheet, dev->nMediaType != old);
  return 1;
}

INT_PTR OnCopies(HWND page) {
  // The page's own writes end here. Without this test, putting an old count back into the edit
  // would start another round of store and check from inside the first.
  if (g_quietEdit) return 1;
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const uint16_t old = dev->nCopies;
  if (!StoreCopies(page, sheet)) return 1;
  if (DoConstraints(0, page, g_tooltip, kCopies, -1) == kConstraintDeclined) {
    dev->nCopies = old;
    MirrorCopies(sheet, dev);
    SetCopiesControls(page, old);
    // A declined count sends the focus back to the edit and marks the page invalid, besides
    // restoring the old number, so the user is returned to the place of the refused entry.
    SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, kCopies)), TRUE);
    MarkPageInvalid(page, sheet, 0, 1);
  }
  UpdateMessageArea(page, sheet, kBasicsHook, 1);
  if (dev->nCopies != old) Changed(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  ValidateControlArea(GetSheetUiState(sheet), page, kCopiesSpin);
  Invalidate(page, kCopiesSpin);
  return 1;
}

INT_PTR OnCollate(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const uint8_t old = dev->bCollate;
  if (!StoreCollate(page, sheet)) return 1;
  if (Refused(DoConstraints(0, page, g_tooltip, kCollate, -1))) {
    dev->bCollate = old;
    // StoreCollate wrote the DEVMODE and the host's check box too, so the undo covers the record,
    // both mirrors and the button.
    if (DEVMODEW* dm = IsHosted(sheet) ? GetSheetPublicDevmode(sheet) : nullptr) dm->dmCollate = old;
    if (IsHosted(sheet)) SetHostCollateCheck(sheet, old ? TRUE : FALSE);
    CheckButton(page, kCollate, old != 0);
  }
  FinishChange(page, sheet, dev->bCollate != old, kCollatePicture);
  return 1;
}

// The member pointer names the OEMDEV byte behind the check box, so one handler serves job offset
// and both paper options. These fields have no mirrors, and an undo needs the field and the button
// alone. A picture id of 0 means there is no picture to repaint.
INT_PTR OnCheck(HWND page, int id, uint8_t OEMDEV::*field, int picture) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const uint8_t old = dev->*field;
  StoreCheck(page, id, &(dev->*field));
  if (Refused(DoConstraints(0, page, g_tooltip, static_cast<UINT>(id), -1))) {
    dev->*field = old;
    CheckButton(page, id, old != 0);
  }
  FinishChange(page, sheet, dev->*field != old, picture);
  return 1;
}

// The User Setting dialog (131) with the sheet's User Setting mode bits; its result.
INT_PTR RunUserSetting(HWND page, LPCPROPSHEETPAGEW sheet, int modeBits) {
  SheetUiState* ui = GetSheetUiState(sheet);
  // The mode bits are exchanged and the other flags kept, then the mode is cleared after the
  // dialog so it cannot leak into the next opening. With PageFlags 0x11 and mode 0x08 the dialog
  // sees 0x09, and 0x01 remains afterwards.
  if (ui) ui->PageFlags = (ui->PageFlags & ~kUserSettingModes) | modeBits;
  const INT_PTR result = RunBasicsSubDialog(page, sheet, 131, UserSettingDlgProc);
  if (ui) ui->PageFlags &= ~kUserSettingModes;
  return result;
}

INT_PTR OnOutputMethod(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const uint8_t old = dev->nOutputMethod;
  if (!StoreOutputMethod(page, sheet)) return 1;
  if (Refused(DoConstraints(0, page, g_tooltip, kOutputMethod, -1))) {
    dev->nOutputMethod = old;
    SelectOptionComboValue(page, kOutputMethod, old);
  } else if ((dev->nOutputMethod == 3 || dev->nOutputMethod == 6) && SecurePasswordEmpty(sheet, dev) &&
             EnterKeyGuardOpens(EnterKeyFlag::OutputMethod)) {
    // Methods 3 and 6 need a password, so the dialog opens when none is stored, and leaving it
    // without OK takes the method back. The change is reported right here because the method may
    // be the same as before: choosing 3 again with an empty password and entering one leaves old
    // and new equal, and FinishChange would report nothing.
    if (RunUserSetting(page, sheet, kSecurePrintMode) == IDOK) {
      Changed(page, sheet);
    } else {
      dev->nOutputMethod = old;
      SelectOptionComboValue(page, kOutputMethod, old);
    }
  }
  FinishChange(page, sheet, dev->nOutputMethod != old);
  return 1;
}

INT_PTR OnUserSetting(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  if (RunUserSetting(page, sheet, 0) == IDOK) Changed(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  return 1;
}

INT_PTR OnAuthentication(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  // The refresh comes before the test below, so the choice between the two dialogs rests on the
  // option record as it stands afterwards.
  RefreshDeviceAuthSettings(page, sheet);
  if (!IsInterimServerAuth(GetSheetDevOption(sheet))) {
    const INT_PTR result =
        MyDialogBox(GetDialogResourceModule(), page, 2171, AuthenticationDlgProc, reinterpret_cast<LPARAM>(sheet));
    if (result != IDOK) {
      InvalidatePage(page, sheet);
      return 1;
    }
  } else if (RunMiddleServerAuthDialog(page, sheet) != 1) {
    return 1;
  }
  NotifyPageChanged(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  return 1;
}

INT_PTR OnAutoPaperSetting(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  if (RunBasicsSubDialog(page, sheet, 164, AutoTrayPaperSettingDlgProc) == IDOK) Changed(page, sheet);
  // Runs after Cancel as well as after OK, so the controls are filled again from the record in
  // both cases.
  RefreshBasicsPage(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  return 1;
}

INT_PTR OnPaperSetting(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  // The current type is written to the tray's row before the dialog opens, and after OK the row is
  // read back into nMediaType. If the row goes from type 1 to type 4 in the dialog, the page's
  // combo box then shows 4.
  SyncTrayPaperType(sheet);
  if (RunBasicsSubDialog(page, sheet, 130, PaperSettingDlgProc) == IDOK) {
    if (!DetailedMedia()) {
      int16_t media = 0;
      if (TrayRowMediaType(dev, dev->nDefaultSource, &media)) dev->nMediaType = media;
      SelectMediaTypeControl(page, dev);
    }
    Changed(page, sheet);
  }
  RefreshBasicsPage(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  return 1;
}

// ---- Default ----

INT_PTR ResetBasicsToDefaults(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !def) return 0;
  // The focus leaves the current control before values are replaced, so no edit field is still in
  // use while its number is rewritten.
  FocusDlgItem(page, kDefault);
  bool changed = false;
  // Copies one field from the defaults and returns true when it really changed, so the control and
  // mirror updates hang on the result. A setting whose control is missing from this page is
  // skipped and keeps its value.
  auto take = [&](int id, auto OEMDEV::*field) {
    if (!GetDlgItem(page, id) || dev->*field == def->*field) return false;
    dev->*field = def->*field;
    changed = true;
    return true;
  };
  if (take(1000, &OEMDEV::nPaperSize)) {
    SelectPaperSizeControl(page, sheet);
    if (GetOsVersionKind() != 0) StorePaperSize(page, sheet);
  }
  if (take(1040, &OEMDEV::nOutPaperSize)) SelectOutPaperSizeControl(page, sheet);
  // The two unit fields have no control of their own to test for, so they are compared and copied
  // directly instead of through take.
  if (dev->byUnitInUserDefPaper != def->byUnitInUserDefPaper ||
      dev->byUnitOutUserDefPaper != def->byUnitOutUserDefPaper) {
    dev->byUnitInUserDefPaper = def->byUnitInUserDefPaper;
    dev->byUnitOutUserDefPaper = def->byUnitOutUserDefPaper;
    changed = true;
  }
  if (take(kTray, &OEMDEV::nDefaultSource)) {
    SelectOptionComboValue(page, kTray, dev->nDefaultSource);
    MirrorTray(sheet, dev);
  }
  if (take(kMediaType, &OEMDEV::nMediaType)) {
    SelectMediaTypeControl(page, dev);
    MirrorMediaType(sheet, dev);
  }
  if (GetDlgItem(page, kCopiesSpin)) {
    const UINT shown = GetDlgItemInt(page, kCopies, nullptr, FALSE);
    // The number on screen is compared as well as the record, because the edit can hold text that
    // was not stored. With record and default both 1 and 5 in the edit, the controls are rewritten
    // to 1 while changed stays false, since no setting moved.
    if (dev->nCopies != def->nCopies || shown != def->nCopies) {
      changed = changed || dev->nCopies != def->nCopies;
      dev->nCopies = def->nCopies;
      SetCopiesControls(page, dev->nCopies);
      MirrorCopies(sheet, dev);
    }
  }
  if (take(kCollate, &OEMDEV::bCollate)) {
    CheckButton(page, kCollate, dev->bCollate != 0);
    if (IsHosted(sheet)) SetHostCollateCheck(sheet, dev->bCollate ? TRUE : FALSE);
  }
  if (take(kJobOffset, &OEMDEV::bJobOffset)) CheckButton(page, kJobOffset, dev->bJobOffset != 0);
  if (take(kPortrait, &OEMDEV::nOrientation)) {
    SelectOrientationButtons(page, dev);
    MirrorOrientation(sheet, dev);
    RunOrientationNormalizers(page, sheet);
  }
  if (take(1227, &OEMDEV::bScaleAuto)) {
    CheckButton(page, 1227, dev->bScaleAuto != 0);
    CheckButton(page, 1228, dev->bScaleAuto == 0);
  }
  // This has to follow the reset of bScaleAuto. The default scale is taken for manual zoom; with
  // automatic zoom the scale is worked out further down from the paper sizes.
  if (!dev->bScaleAuto && take(1033, &OEMDEV::nScale)) SetEditNumberQuietly(page, 1033, dev->nScale);
  const SheetUiState* ui = GetSheetUiState(sheet);
  // An output method named in the sheet's FixSettings list is kept. The list is tested first, so
  // take does not touch the field in that case.
  if (!(ui && IsKeywordInList(&ui->FixSettings, "OutputMethod")) && take(kOutputMethod, &OEMDEV::nOutputMethod))
    SelectOptionComboValue(page, kOutputMethod, dev->nOutputMethod);
  if (take(kPaperOption1, &OEMDEV::bPaperOption1)) CheckButton(page, kPaperOption1, dev->bPaperOption1 != 0);
  if (take(kPaperOption2, &OEMDEV::bPaperOption2)) CheckButton(page, kPaperOption2, dev->bPaperOption2 != 0);
  if (changed) {
    // Staple and punch positions are brought in line with the new settings before the check and
    // once more afterwards, on the record as DoConstraints leaves it.
    NormalizeSheetStaplePosition(sheet);
    NormalizePunchPosition(dev);
    DoConstraints(0, page, g_tooltip, 0, -1);
    NormalizeSheetStaplePosition(sheet);
    NormalizePunchPosition(dev);
    UpdateMessageArea(page, sheet, kBasicsHook, 1);
  }
  if (dev->bScaleAuto) {
    const int fitted = CalcZoomToFit(GetSheetPublicDevmode(sheet), dev, nullptr, 0);
    // A result of zero or less is not used as a scale. This step comes after the check, so the
    // scale is fitted to the paper settings that finally stand, and it can set changed by itself.
    if (fitted > 0 && fitted != dev->nScale) {
      dev->nScale = static_cast<int16_t>(fitted);
      SetEditNumberQuietly(page, 1033, fitted);
      changed = true;
    }
  }
  if (changed) {
    Changed(page, sheet);
    if (SheetUiState* state = GetSheetUiState(sheet); state && state->pMyTabState)
      state->pMyTabState->bDefaultsChanged = 1;
  }
  // Done even when nothing changed, so lists and selections match the record whatever was on
  // screen before.
  FillAndSelectBasicsControls(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  return 1;
}

// ---- Frame handlers ----

// The text of the page table's last text-only row whose keyword begins with prefix; empty when none.
const WCHAR* PageRowText(const char* prefix) {
  const DialogTextTable* table = FindDialogTextTable("Property_1");
  const WCHAR* found = WSTR("");
  if (!table) return found;
  const size_t n = std::strlen(prefix);
  for (size_t i = 0; i < table->count; ++i) {
    const DlgDispStringRow& row = table->rows[i];
    // An empty keyword together with control id 0 closes the table before its count is reached. An
    // id of -1 marks a text-only row, and the search goes on after a match, so a later one
    // replaces an earlier one.
    if (row.szKeyword[0] == 0 && row.nCtrlId[0] == 0) break;
    if (row.nCtrlId[0] == -1 && std::strncmp(row.szKeyword, prefix, n) == 0) found = row.szText;
  }
  return found;
}

INT_PTR InitBasicsPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_1")) ApplyDlgDispStrings(page, own->rows);
  RecordMyTabSourceRects(page, sheet, kBasicsHook);
  // While My Tab is active the page creates no tooltips of its own and g_tooltip keeps its present
  // value.
  if (!IsMyTabActive(sheet)) {
    CreateNoteTooltips(page);
    g_tooltip = CreateTooltipWindow(page);
    StoreNoteMarkRects(page);
  }
  UpdateMessageArea(page, sheet, kBasicsHook, 1);
  InitZoomControls(page, sheet);
  if (const DeviceDescription* d = Desc()) {
    const int minimum = d->CopiesMin, maximum = d->CopiesMax;
    if (HWND edit = GetDlgItem(page, kCopies))
      SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(GetMaxDigitCount(minimum, maximum)), 0);
    if (HWND spin = GetDlgItem(page, kCopiesSpin)) {
      // The edit becomes the spin's buddy before the range is set. The 32-bit range message takes
      // the lower limit first and the upper one second, and it carries limits beyond the 16-bit
      // range of the older message.
      SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, kCopies)), 0);
      if (SendMessageW(spin, UDM_GETBASE, 0, 0) != 10) SendMessageW(spin, UDM_SETBASE, 10, 0);
      SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    }
    // The label's format is a description text: filled only through the typed formatter.
    const WCHAR* format = PageRowText("CopiesRange");
    // Used when the page table has no such row or its text is empty. With limits 1 and 99 the
    // label reads [1...99].
    if (!format[0]) format = WSTR("[%d...%d]");
    WCHAR label[kMessageStrSlotUnits] = {};
    FormatPoolText(label, std::size(label), format, {minimum, maximum});
    SetDlgItemTextW(page, kCopiesRange, label);
  }
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kLockedControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
  for (int id : kAvailabilityControls)
    if (!IsMyTabItemAvailable(sheet, id)) ShowDlgItem(page, id, FALSE);
  // Hidden without asking for availability.
  ShowDlgItem(page, 2500, FALSE);
  ShowDlgItem(page, 2600, FALSE);
  return 0;
}

INT_PTR ActivateBasicsPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  RefreshBasicsPage(page, sheet);
  return 0;
}

INT_PTR ValidateBasicsPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!ui || !dev) return 0;
  // StoreCopies looks at this flag through BasicsValidating and applies its range check while it
  // is set. Both ways out below must clear it, or later typing would be met with range messages.
  ui->bBasicsValidating = 1;
  struct Step {
    int (*store)(HWND, LPCPROPSHEETPAGEW);
    int focus;  // 0: the focus stays
  };
  // The steps run from top to bottom, and the order carries meaning: the zoom mode is stored
  // before the zoom value, and the media type before the tray, so that its sync writes to the row
  // of the tray still in the record. The small functions turn a bool result into the int the table
  // expects.
  static const Step kSteps[] = {
      {StorePaperSize, 1000},
      {StoreOutPaperSize, 1040},
      {StoreZoomMode, 0},
      {StoreZoomValue, 1033},
      {[](HWND p, LPCPROPSHEETPAGEW s) { return StoreOrientation(p, s) ? 1 : 0; }, 0},
      {[](HWND p, LPCPROPSHEETPAGEW s) { return DetailedMedia() || StoreMediaType(p, s) ? 1 : 0; }, kMediaType},
      {[](HWND p, LPCPROPSHEETPAGEW s) { return StoreTray(p, s) ? 1 : 0; }, kTray},
      {[](HWND p, LPCPROPSHEETPAGEW s) { return StoreCopies(p, s) ? 1 : 0; }, kCopies},
      {[](HWND p, LPCPROPSHEETPAGEW s) { return StoreCollate(p, s) ? 1 : 0; }, 0},
      {[](HWND p, LPCPROPSHEETPAGEW s) { return StoreOutputMethod(p, s) ? 1 : 0; }, 0},
      {[](HWND p, LPCPROPSHEETPAGEW s) {
         // The record is used without a test because ValidateBasicsPage returns before the loop
         // when the sheet has none.
         return StoreCheck(p, kPaperOption1, &GetSheetOEMDEV(s)->bPaperOption1) ? 1 : 0;
       },
       0},
      {[](HWND p, LPCPROPSHEETPAGEW s) {
         return StoreCheck(p, kPaperOption2, &GetSheetOEMDEV(s)->bPaperOption2) ? 1 : 0;
       },
       0},
  };
  for (const Step& step : kSteps) {
    // Nonzero means stored. The first failure ends the pass, so later controls are not stored and
    // the values stored so far stay in the record.
    if (step.store(page, sheet)) continue;
    // The focus goes to the control that has to be corrected. Steps with focus 0 leave it where it
    // is.
    if (step.focus) SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, step.focus)), TRUE);
    MarkPageInvalid(page, sheet, 0, 1);
    ui->bBasicsValidating = 0;
    return 1;
  }
  ui->bBasicsValidating = 0;
  return 0;
}

// The handlers and the validation have filled the record by now, so what remains is to bring the
// paper dimensions up to date.
void ApplyBasicsPage(HWND, LPCPROPSHEETPAGEW sheet) { UpdatePaperDimensions(sheet); }

INT_PTR HandleBasicsCommand(HWND page, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // The paper group sees the command first, and -1 means it is not one of its own. That is why the
  // paper size and zoom controls do not appear in the switch below.
  const INT_PTR paper = HandlePaperGroupCommand(page, id, code);
  if (paper != -1) return paper;
  if (code == BN_CLICKED) {
    switch (id) {
      case kPortrait:
      case kLandscape:
        return OnOrientation(page, id);
      case kCollate:
        return OnCollate(page);
      case kJobOffset:
        return OnCheck(page, id, &OEMDEV::bJobOffset, kJobOffsetPicture);
      case kPaperOption1:
        return OnCheck(page, id, &OEMDEV::bPaperOption1, 0);
      case kPaperOption2:
        return OnCheck(page, id, &OEMDEV::bPaperOption2, 0);
      case kUserSetting:
        return OnUserSetting(page);
      case kAuthentication:
        return OnAuthentication(page);
      case kAutoPaperSetting:
        return OnAutoPaperSetting(page);
      case kPaperSetting:
        return OnPaperSetting(page);
      case kDefault:
        return ResetBasicsToDefaults(page);
      default:
        return 0;
    }
  }
  // Windows sends this when the user accepts a list entry, not when a program sets the selection,
  // so the undo paths can reselect an old row without entering the handlers again.
  if (code == CBN_SELENDOK) {
    if (id == kTray) return OnTray(page);
    if (id == kMediaType) return OnMediaType(page);
    if (id == kOutputMethod) return OnOutputMethod(page);
  }
  // Unlike the combo boxes, an edit reports text set by the program too, which is why OnCopies
  // needs the quiet flag.
  if (code == EN_CHANGE && id == kCopies) return OnCopies(page);
  return 0;
}

// A picture of the image library drawn as a mask with AND, then the image with XOR, centred at the top.
void DrawMaskedPicture(const DRAWITEMSTRUCT* item, int imageId, int maskId) {
  HMODULE images = GetImageResourceModule();
  if (!images) return;
  HBITMAP image = LoadBitmapW(images, MAKEINTRESOURCEW(imageId));
  HBITMAP mask = LoadBitmapW(images, MAKEINTRESOURCEW(maskId));
  if (image && mask) {
    BITMAP bm{};
    GetObjectW(image, sizeof(bm), &bm);
    HDC memory = CreateCompatibleDC(item->hDC);
    // Centred across, with the top edge kept. For an item from 10 to 110 and a picture 60 wide, x
    // is 10 + (100 - 60) / 2 = 30.
    const int x = item->rcItem.left + ((item->rcItem.right - item->rcItem.left) - bm.bmWidth) / 2;
    const int y = item->rcItem.top;
    HGDIOBJ old = SelectObject(memory, mask);
    // The order matters: the AND blackens the pixels where the mask is black and keeps the
    // background where it is white, then the XOR lays the image into the blackened area. Reversed,
    // the mask would wipe out the image.
    BitBlt(item->hDC, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCAND);
    SelectObject(memory, image);
    BitBlt(item->hDC, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCINVERT);
    // The former bitmap goes back before the device context is deleted, because a bitmap cannot be
    // deleted while it is selected into one.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  // Freed separately, so that when one of the two could not be loaded the other is still released.
  if (image) DeleteObject(image);
  if (mask) DeleteObject(mask);
}

// The number returned names the picture, and the drawing takes the next one as its mask: 771 goes
// with 772. A new picture therefore needs its mask under the following id. Values without a case
// share 767.
int OutputMethodImage(int32_t value) {
  switch (value) {
    case 1:
      return 771;
    case 2:
      return 773;
    case 3:
    case 6:
      return 769;
    case 4:
      return 777;
    case 11:
      return 781;
    default:
      return 767;
  }
}

void DrawOutputMethodItem(const DRAWITEMSTRUCT* item) {
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
    // An empty combo box is drawn with item id -1, and item data can come back as CB_ERR. In
    // either case, or with null data, the background alone is painted.
    if (item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR) {
      WCHAR name[kOptionNameUnits];
      OptionRowName(row, name);
      const int image = OutputMethodImage(row->nValue);
      // The last two arguments add a second picture over the first for rows carrying a disabled
      // mark; 0 and 0 ask for none.
      DrawOverlaidBitmapItem(item, image, image + 1, 0, name, row->nDisabledMark ? 779 : 0,
                             row->nDisabledMark ? 780 : 0);
    }
  }
  // A pure focus change does not refill the background, so just the rectangle is drawn. A full
  // redraw has painted over it, so an item that still holds the focus gets it again.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

INT_PTR DrawBasicsItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  switch (item->CtlID) {
    case 1000:
    case 1040:
    case kMediaType:
    case kTray:
      DrawOptionComboItem(item);
      return 1;
    case kOutputMethod:
      DrawOutputMethodItem(item);
      return 1;
    case kOrientationPicture:
      // The picture follows the record and not the buttons, so it shows the old orientation again
      // after an undone change. Without a record nothing is drawn, yet the item still counts as
      // handled.
      if (dev) DrawMaskedPicture(item, dev->nOrientation == 1 ? 192 : 408, dev->nOrientation == 1 ? 193 : 409);
      return 1;
    case kCollatePicture:
      if (dev) DrawMaskedPicture(item, dev->bCollate ? 194 : 196, dev->bCollate ? 195 : 197);
      return 1;
    case kJobOffsetPicture:
      if (dev) DrawMaskedPicture(item, dev->bJobOffset ? 6073 : 6075, dev->bJobOffset ? 6074 : 6076);
      return 1;
    case kOutputPicture:
      DrawMaskedPicture(item, 431, 432);
      return 1;
    case kTrayNote: {
      NoteMarkTableRow row{};
      row.wImageId = 198;
      row.wMaskId = 199;
      PaintMaskedBitmap(item, &row);
      return 1;
    }
    default:
      return DrawDocumentPageCommonItem(page, kBasicsHook, item, g_tooltip, kNoteMarks) ? 1 : 0;
  }
}

// Windows asks for the heights while the dialog's controls are being created, before the page is
// initialized, so the answer depends on the control id alone and not on the sheet. The output
// method rows are taller because they hold a picture beside the name.
INT_PTR MeasureBasicsItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case 1000:
    case 1040:
    case kMediaType:
    case kTray:
      item->itemHeight = 16;
      return 1;
    case kOutputMethod:
      item->itemHeight = 32;
      return 1;
    default:
      return 0;
  }
}

const DocumentPageConstants kBasicsPage{kBasicsHook, 1, 1000, kBasicsHelpMap, true};
const DocumentPageHandlers kBasicsHandlers{InitBasicsPage,     HandleBasicsCommand, ActivateBasicsPage,
                                           ValidateBasicsPage, ApplyBasicsPage,     nullptr,
                                           DrawBasicsItem,     MeasureBasicsItem,   0};

}  // namespace

HWND BasicsTooltip() { return g_tooltip; }

bool BasicsValidating(LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  return ui && ui->bBasicsValidating;
}

INT_PTR RunBasicsSubDialog(HWND page, LPCPROPSHEETPAGEW sheet, int templateId, DLGPROC procedure) {
  // The mark is set for as long as the modal dialog runs, and is taken back after it closes
  // whatever the result. The dialog gets the sheet as its start parameter.
  SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), page, templateId, procedure, reinterpret_cast<LPARAM>(sheet));
  SetSheetSubDialogOpen(sheet, 0);
  return result;
}

// The opposite direction of TrayRowMediaType: the page's type goes into the row of the selected
// tray. With the tray at index 2 and nMediaType 5, PTInfoEach[2].nPaperType2 becomes 5. An index
// outside 0 to 9, or the automatic tray, has no row and nothing is written.
void SyncTrayPaperType(LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !PerTrayTypes() || DetailedMedia() || dev->nDefaultSource == AutomaticTrayId()) return;
  const int index = GetTrayTableIndex(nullptr, dev->nDefaultSource, dev);
  if (index >= 0 && index <= 9) dev->PTInfoEach[index].nPaperType2 = dev->nMediaType;
}

void RunOrientationNormalizers(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // The array makes the four normalizers run one after another in this order, even when an early
  // one reports a change. Joined with a logical or, the first change would keep the remaining ones
  // from running.
  const bool changes[] = {NormalizeSheetBindingEdge(sheet) != 0, NormalizePageLayout(dev) != 0,
                          NormalizeBookletOrder(dev) != 0, NormalizeLayoutMode(dev) != 0};
  for (bool c : changes)
    if (c) {
      Changed(page, sheet);
      InvalidatePage(page, sheet);
    }
}

void FillAndSelectBasicsControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  FillAndSelectPaperControls(page, sheet);
  // The lists are filled before the selections below, because a selection needs its row to exist.
  // The paper controls come first through their own method.
  for (int id : {kTray, kMediaType, kOutputMethod}) FillOptionCombo(page, id, ComboList(id));
  SelectOptionComboValue(page, kTray, dev->nDefaultSource);
  SelectMediaTypeControl(page, dev);
  SelectOptionComboValue(page, kOutputMethod, dev->nOutputMethod);
  SelectOrientationButtons(page, dev);
  CheckButton(page, kCollate, dev->bCollate != 0);
  CheckButton(page, kJobOffset, dev->bJobOffset != 0);
  CheckButton(page, kPaperOption1, dev->bPaperOption1 != 0);
  CheckButton(page, kPaperOption2, dev->bPaperOption2 != 0);
  SetCopiesControls(page, dev->nCopies);
}

void RefreshBasicsPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(page);
  // The focus is moved to the sheet's tabs by a posted message, so the move takes place after the
  // message now being handled has finished. Without a parent, or when it names no tab control, the
  // focus stays.
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // With My Tab shown, the shared refresh takes the place of the check, the message area update
  // and the fixes that the other branch does itself. In both branches the tray's row is synced
  // before the combo boxes are filled.
  if (IsMyTabShown(page)) {
    RefreshPageSettings(page, sheet, kBasicsHook, 1, 0, 63);
    SyncTrayPaperType(sheet);
    FillAndSelectBasicsControls(page, sheet);
  } else {
    DoConstraints(0, page, g_tooltip, 0, -1);
    UpdateMessageArea(page, sheet, kBasicsHook, 1);
    SyncTrayPaperType(sheet);
    FillAndSelectBasicsControls(page, sheet);
    auto changed = [&] {
      SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      MarkEasySetModified(page, dev);
    };
    // The fixes run in sequence and each works on the record the one before it left. A change is
    // reported to the property sheet straight away, which does not depend on how many follow.
    if (FixSheetNupForEmfSpool(sheet)) changed();
    if (FixSheetBookletForEmfSpool(sheet)) changed();
    if (NormalizeSheetBindingEdge(sheet)) changed();
    if (dev && NormalizePageLayout(dev)) changed();
    if (dev && NormalizeBookletOrder(dev)) changed();
    if (dev && NormalizeLayoutMode(dev)) changed();
  }
  UpdateBasicsControlStates(page, sheet);
}

void UpdateBasicsControlStates(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (!dev || !d) return;
  // The scale edit and its companion control are usable just when automatic scaling is off, since
  // the scale is computed otherwise.
  const BOOL manualZoom = dev->bScaleAuto ? FALSE : TRUE;
  for (int id : {1033, 1206})
    if (HWND c = GetDlgItem(page, id)) EnableWindow(c, manualZoom);
  if (PerTrayTypes()) {
    const bool automatic = dev->nDefaultSource == AutomaticTrayId();
    ShowDlgItem(page, kTrayNote, automatic ? FALSE : TRUE);
    // A fixed tray has its own media type, so the page's choice is switched off and the note is
    // shown; for the automatic tray it is the other way round. With detailed media settings the
    // button for automatic paper takes the combo box's place in this rule.
    if (HWND c = GetDlgItem(page, DetailedMedia() ? kAutoPaperSetting : kMediaType))
      EnableWindow(c, automatic ? TRUE : FALSE);
  }
  EnablePrinterInfoButton(page, sheet);
  if (HWND auth = GetDlgItem(page, kAuthentication))
    EnableWindow(auth, !AuthButtonBlocked(sheet) && EnabledUnlessLocked(auth, kAuthentication));
  // On devices without job retention the combo box's state is not touched here.
  if (HWND method = GetDlgItem(page, kOutputMethod); method && On(d->JobRetention))
    EnableWindow(method, EnabledUnlessLocked(method, kOutputMethod));
  // This has to stay last, because the steps above enable some of the same controls and would undo
  // the lock.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kLockedControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
}

DRIVER_EXPORT int WINAPI DisableOhpInterleaveForUncollated(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !IsHosted(sheet)) return 1;
  // The same situation ConfirmOhpInterleaveOff asks about, but settled without a question and
  // without looking at the device description or the media type. One copy, collating on or
  // interleaving already off leaves the record alone. The result is 1 on all paths, so it does not
  // tell whether anything changed.
  if (dev->nCopies <= 1 || dev->bCollate || !dev->bOHP) return 1;
  dev->bOHP = 0;
  Changed(page, sheet);
  // The window may be null; then the record is changed and reported but no controls are updated or
  // repainted.
  if (page) {
    UpdateBasicsControlStates(page, sheet);
    InvalidateRect(page, nullptr, FALSE);
  }
  return 1;
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocPaper1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The shared skeleton receives the messages and calls back into the handler table above, so the
  // page's own behaviour is changed there and not here.
  return DocumentPageSkeleton(kBasicsPage, kBasicsHandlers, window, message, wParam, lParam);
}

// The page's help map, for the help of its controls hosted on My Tab.
const DWORD* BasicsPageHelpMap() { return kBasicsHelpMap; }
