// The Settings page and the My Tab Setting dialog.
#include "settings_page.h"

#include "constraint_check.h"
#include "custom_paper_dialog.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "help.h"
#include "host_updaters.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "printer_page_rules.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"

namespace {

// Runs the printer-wide settings page of a property sheet and the My Tab dialog it opens.
// Prc_PrnSettingsProc offers a message to a bound device hook before it handles the message
// itself. Activation copies the DevOption fields into the check boxes, a click stores one field
// and runs the constraints, and leaving the page stores the boxes again. The dialog works on the
// same sheet, so the flags it sets are saved when the page is applied. The page's handlers share
// g_tooltip, which is set at WM_INITDIALOG and cleared at WM_DESTROY.
enum : int {
  kPreview = 1104,
  kEmfMark = 2503,
  kEmf = 2266,
  kFirstSheetAll = 1864,
  kHardSecurity = 1863,
  kVerify = 2189,
  kPopup = 2190,
  kMyTab = 860,
  kCustomPaper = 1232,
  kStopIcon = 1015
};
constexpr int32_t kSettingsDialogId = 107;
constexpr int kMyTabTemplate = 861;
enum : int { kShowMyTab = 862, kShare = 863, kForbidEdit = 864, kGuide = 865 };

const DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control id and help topic, closed by 0, 0; a new control needs its pair before that end
// mark.
const DWORD kSettingsHelpMap[] = {1083, 8010, 2266, 8040,  1106, 8050,    1238, 8060,    860,  8201,
                                  1232, 8070, 1104, 11100, 1200, 11100,   1864, 8075,    1863, 8080,
                                  2189, 8082, 2190, 8084,  1015, kNoHelp, 1016, kNoHelp, 0,    0};
const DWORD kMyTabHelpMap[] = {862, 8202, 863, 8203, 864, 8204, 865, 8205, 0, 0};
// Ids of the owner-drawn marks that SettingsDrawItem passes to DrawNoteMarks; the first, 2503, is
// also kEmfMark.
const int kNoteMarks[] = {2503, 2534, 2535};

HWND g_tooltip = nullptr;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
LPCPROPSHEETPAGEW SheetOf(HWND window) { return PageParamOfWindow(window); }
HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
// An id may have no control in the template in use, so a missing one is passed over here and in
// Enable.
void Hide(HWND page, int id) {
  if (HWND c = Item(page, id)) ShowWindow(c, SW_HIDE);
}
void Enable(HWND page, int id, bool on) {
  if (HWND c = Item(page, id)) EnableWindow(c, on ? TRUE : FALSE);
}
// A sheet without a context gives false, so it is treated as hosted and loses the custom paper
// button in InitSettingsPage.
bool Standalone(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted == 0;
}
// PSM_CHANGED marks the page as changed, which makes the property sheet enable its Apply button.
void NotifyChanged(HWND page) { SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }
bool Rejected(int r) { return r == kConstraintDeclined || r == kConstraintRefused; }

// Finds out by trying: the printer is opened again by name with PRINTER_ACCESS_ADMINISTER, and
// success is the answer. The handle serves only as the test and is closed at once. A name that
// cannot be read counts as no right.
bool CanAdministerPrinter(HANDLE printer) {
  WCHAR name[MAX_PATH] = {};
  if (!GetPrinterName(printer, name, MAX_PATH)) return false;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE opened = nullptr;
  if (!OpenPrinterW(name, &opened, &admin)) return false;
  ClosePrinter(opened);
  return true;
}

// Gathers facts about the sheet, the device and the connection and leaves the decision to
// ComputeSettingsControlStates. It has to run again after each activation and click, because the
// setting it reads may have changed.
void RefreshSettingsControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  const DevOption* devOption = GetSheetDevOption(sheet);
  const bool standalone = Standalone(sheet);
  SettingsControlInputs in{};
  in.standalone = standalone;
  in.emfSpoolFeature = Desc() && Desc()->EMFSpool != 0;
  // All three conditions are needed for the lock: a printer connection, a Windows before Vista,
  // and IsFixSecurePrintOn answering true.
  in.emfLocked = IsPrinterConnection(GetSheetPrinterHandle(sheet)) && !IsWindowsVistaOrLater() &&
                 IsFixSecurePrintOn(Desc(), devOption, DeviceOptionList());
  in.canChange = CanChangePrinterSettings(sheet) != 0;
  const SettingsControlStates s = ComputeSettingsControlStates(in);
  // On a hosted sheet the mark is left as it is and only the box follows emfShown; stand-alone,
  // both do.
  for (int id : {kEmfMark, kEmf})
    if (HWND c = Item(page, id); c && (standalone || id == kEmf)) ShowWindow(c, s.emfShown ? SW_SHOW : SW_HIDE);
  Enable(page, kEmf, s.emfEnabled);
  // The casts give the list one element type, which a range-for over a braced list needs when
  // plain ids and enum values are mixed.
  for (int id : {1106, 1238, static_cast<int>(kVerify), static_cast<int>(kPopup), static_cast<int>(kMyTab),
                 static_cast<int>(kCustomPaper)})
    Enable(page, id, s.switchesEnabled);
  // A read-only sheet keeps every switch, the first-sheet and hardening ones included.
  for (int id : {kFirstSheetAll, kHardSecurity}) Enable(page, id, in.canChange);
}

INT_PTR InitSettingsPage(HWND page, LPARAM lParam) {
  SetWindowLongPtrW(page, DWLP_USER, lParam);
  const auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  RegisterPreviewControl(kSettingsDialogId, page, sheet);
  ResetPreviewScroll(kSettingsDialogId, page, 0, sheet);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_11")) ApplyDlgDispStrings(page, own->rows);
  CreateNoteTooltips(page);
  g_tooltip = CreateTooltipWindow(page);
  StoreNoteMarkRects(page);
  UpdateMessageArea(page, sheet, kSettingsDialogId, 0);
  const DeviceDescription* desc = Desc();
  // What the sheet or the device does not support is hidden once, here; RefreshSettingsControls
  // later only enables or disables these controls and does not show them again.
  if (!Standalone(sheet)) Hide(page, kCustomPaper);
  if (!desc || !desc->FirstSheetAll) Hide(page, kFirstSheetAll);
  if (!desc || !desc->HardSecurityModeAvailable) Hide(page, kHardSecurity);
  if (!desc || !desc->VerifyAuthentic) Hide(page, kVerify);
  for (int id : {2583, 2585, 2584, 2586}) Hide(page, id);
  HANDLE printer = GetSheetPrinterHandle(sheet);
  const bool connection = IsPrinterConnection(printer) != 0;
  // The administrator test is made only when the printer is not a connection: otherwise the &&
  // stops before CanAdministerPrinter and no second open is tried.
  const uint8_t open = ApplicableMyTabSwitch(desc, connection, !connection && CanAdministerPrinter(printer));
  // The button needs both the device feature and a switch of exactly 1; any other value hides it.
  if (!desc || !desc->MyTab_Management || open != 1) Hide(page, kMyTab);
  LoadMyTabManagement(sheet, 1);
  return TRUE;
}

INT_PTR ActivateSettingsPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  // With lParam 1, wParam is a window handle, so this moves the focus to the tab control. It is
  // posted, not sent, so that it is handled after the activation has finished.
  PostMessageW(GetParent(page), WM_NEXTDLGCTL,
               static_cast<WPARAM>(SendMessageW(GetParent(page), PSM_GETTABCONTROL, 0, 0)), 1);
  ResetPreviewScroll(kSettingsDialogId, page, 0, sheet);
  // The constraints run before the boxes are filled, so the boxes show the fields as the
  // constraints left them.
  DoConstraints(0, page, g_tooltip, 0, -1);
  UpdateMessageArea(page, sheet, kSettingsDialogId, 0);
  if (const DevOption* devOption = GetSheetDevOption(sheet))
    for (const SettingsSwitch& s : kSettingsSwitches)
      if (Item(page, s.controlId)) Check(page, s.controlId, devOption->*s.field != 0);
  RefreshSettingsControls(page, sheet);
  LoadMyTabManagement(sheet, 1);
  // For PSN_SETACTIVE a result of 0 accepts the activation; other values would send the sheet to
  // another page.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return 0;
}

// Only the switches this layout shows are written: a field without its box keeps its value.
void LeaveSettingsPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  DevOption* devOption = GetSheetDevOption(sheet);
  if (devOption)
    for (const SettingsSwitch& s : kSettingsSwitches)
      if (Item(page, s.controlId)) devOption->*s.field = Checked(page, s.controlId) ? 1 : 0;
  // FALSE lets the page lose the activation. The property sheet also sends PSN_KILLACTIVE before
  // PSN_APPLY, so on OK or Apply the boxes of the active page are already stored.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
}

// EMF spooling has its own handler because a declined change puts back the whole DevOption, for
// which a full copy is taken first.
void OnEmfSpool(HWND page, LPCPROPSHEETPAGEW sheet, DevOption* devOption) {
  const DevOption before = *devOption;
  devOption->EMFSpool = Checked(page, kEmf) ? 1 : 0;
  const int r = DoConstraints(0, page, g_tooltip, kEmf, -1);
  // Declined also takes back other fields changed since the copy; refused resets EMFSpool alone.
  // Example: EMFSpool is 0, the box is ticked and the change is declined: the field is 0 again,
  // the box is cleared and no change is reported.
  if (r == kConstraintDeclined)
    *devOption = before;
  else if (r == kConstraintRefused)
    devOption->EMFSpool = before.EMFSpool;
  if (Rejected(r)) Check(page, kEmf, devOption->EMFSpool != 0);
  UpdateMessageArea(page, sheet, kSettingsDialogId, 0);
  // Compared after the restore, so a rejected click does not mark the page as changed.
  if (devOption->EMFSpool != before.EMFSpool) NotifyChanged(page);
  RefreshSettingsControls(page, sheet);
}

// Both kinds of rejection put back just this one field. Example: the field is 1 and the box is
// cleared, so 0 is stored; if that is rejected, the field is 1 and the box ticked again.
void OnSwitch(HWND page, LPCPROPSHEETPAGEW sheet, DevOption* devOption, const SettingsSwitch& s) {
  const int16_t old = devOption->*s.field;
  devOption->*s.field = Checked(page, s.controlId) ? 1 : 0;
  // The call is given the control id but not the value, so the new value must be in the DevOption
  // beforehand.
  if (Rejected(DoConstraints(0, page, g_tooltip, static_cast<UINT>(s.controlId), -1))) {
    devOption->*s.field = old;
    Check(page, s.controlId, old != 0);
  }
  UpdateMessageArea(page, sheet, kSettingsDialogId, 0);
  if (devOption->*s.field != old) NotifyChanged(page);
  RefreshSettingsControls(page, sheet);
}

INT_PTR SettingsCommand(HWND page, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  DevOption* devOption = GetSheetDevOption(sheet);
  if (!sheet || HIWORD(wParam) != BN_CLICKED) return 0;
  const int id = LOWORD(wParam);
  if (id == kMyTab) {
    // The dialog writes its flags to the sheet's DevOption on OK, so only IDOK marks the page as
    // changed.
    if (MyDialogBox(GetDialogResourceModule(), page, kMyTabTemplate, MyTabSettingDlgProc,
                    reinterpret_cast<LPARAM>(sheet)) == IDOK)
      NotifyChanged(page);
    return 1;
  }
  if (id == kCustomPaper) {
    MyDialogBox(GetDialogResourceModule(), page, kCustomPaperTemplate, CustomPaperDlgProc,
                reinterpret_cast<LPARAM>(sheet));
    return 1;
  }
  if (!devOption) return 0;
  // Must come before the table search: kEmf is in kSettingsSwitches too, and OnSwitch would not
  // restore the whole record on a declined change.
  if (id == kEmf) {
    OnEmfSpool(page, sheet, devOption);
    return 1;
  }
  for (const SettingsSwitch& s : kSettingsSwitches)
    if (s.controlId == id) {
      OnSwitch(page, sheet, devOption, s);
      return 1;
    }
  return 0;
}

INT_PTR SettingsNotify(HWND page, const NMHDR* header) {
  LPCPROPSHEETPAGEW sheet = SheetOf(page);
  if (!header) return 0;
  switch (header->code) {
    case PSN_SETACTIVE:
      return ActivateSettingsPage(page, sheet);
    case PSN_KILLACTIVE:
      LeaveSettingsPage(page, sheet);
      return 0;
    case PSN_APPLY:
      // The My Tab flags are saved before the host is told to apply, so the host acts after they
      // are written.
      SaveMyTabManagement(sheet, 1);
      NotifyHostApplyNow(sheet);
      SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      return 0;
    case PSN_HELP:
      ShowDriverHelp(page, HELP_CONTEXT, 8000);
      return 0;
    default:
      return 0;
  }
}

// A return of 1 tells the dialog manager that the item was drawn; ids this page does not draw get
// 0.
INT_PTR SettingsDrawItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  if (item->CtlID == kStopIcon) {
    DrawMessageAreaStopIcon(item);
    return 1;
  }
  if (item->CtlID == kPreview) {
    DrawPreviewPane(kSettingsDialogId, page, item->hDC, &item->rcItem, SheetOf(page), 0);
    return 1;
  }
  for (int mark : kNoteMarks)
    if (static_cast<int>(item->CtlID) == mark) {
      DrawNoteMarks(page, mark, item);
      return 1;
    }
  return 0;
}

// ---- My Tab Setting ----

void MyTabEnablingRule(HWND dialog) {
  // The guide box is only a result here, not an input. The rule must run after the boxes are
  // filled and after each click on one of the other three.
  const MyTabEnabling e =
      ComputeMyTabEnabling(Checked(dialog, kShowMyTab), Checked(dialog, kShare), Checked(dialog, kForbidEdit));
  Enable(dialog, kShare, e.share);
  Enable(dialog, kForbidEdit, e.edit);
  Enable(dialog, kGuide, e.guide);
}

}  // namespace

// Until OK the choices live in the check boxes alone, so Cancel has nothing to undo.
INT_PTR CALLBACK MyTabSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
        ApplyDlgDispStringsCmnItem(dialog, common->rows);
      if (const DialogTextTable* own = FindDialogTextTable("Dlg_MyTab_Management"))
        ApplyDlgDispStrings(dialog, own->rows);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (const DevOption* d = GetSheetDevOption(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam))) {
        Check(dialog, kShowMyTab, d->MT_MngOpen != 0);
        Check(dialog, kShare, d->MT_MngShare != 0);
        // This box is the reverse of its field: MT_MngEdit 0 ticks it, and OK turns a ticked box
        // back into 0.
        Check(dialog, kForbidEdit, d->MT_MngEdit == 0);
        Check(dialog, kGuide, d->MT_MngGuide != 0);
      }
      MyTabEnablingRule(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kShowMyTab:
        case kShare:
        case kForbidEdit:
          if (HIWORD(wParam) == BN_CLICKED) MyTabEnablingRule(dialog);
          return 1;
        case IDOK:
          if (DevOption* d = GetSheetDevOption(SheetOf(dialog))) {
            // A disabled box still reports its tick, so the four flags are written whatever
            // MyTabEnablingRule has greyed out.
            d->MT_MngOpen = Checked(dialog, kShowMyTab) ? 1 : 0;
            d->MT_MngShare = Checked(dialog, kShare) ? 1 : 0;
            d->MT_MngEdit = Checked(dialog, kForbidEdit) ? 0 : 1;
            d->MT_MngGuide = Checked(dialog, kGuide) ? 1 : 0;
          }
          EndDialog(dialog, IDOK);
          return 1;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return 1;
        default:
          return 0;
      }
    case WM_CONTEXTMENU:
      // For WM_CONTEXTMENU, wParam is the window that was clicked; HELP_CONTEXTMENU looks up its
      // id in the map.
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kMyTabHelpMap));
      return 0;
    default:
      return 0;
  }
}

INT_PTR WINAPI Prc_PrnSettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs ahead of the hook, so a hook that takes over WM_INITDIALOG does not prevent the refresh.
  if (message == WM_INITDIALOG)
    RefreshPageAfterImport(window, static_cast<int>(wParam), reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    const INT_PTR result = hook(kSettingsDialogId, window, message, wParam, lParam, &handled);
    // A hook that sets handled replaces the page's own handling, return value included; while
    // handled stays 0 its result is ignored.
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      return InitSettingsPage(window, lParam);
    case WM_NOTIFY:
      return SettingsNotify(window, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return SettingsCommand(window, wParam);
    case WM_DRAWITEM:
      return SettingsDrawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kSettingsHelpMap);
      return 0;
    case WM_DESTROY:
      // Only the handle is forgotten here, so that no later constraint call gets the tooltip of a
      // closed page.
      g_tooltip = nullptr;
      return 0;
    default:
      return 0;
  }
}
