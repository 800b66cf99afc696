// The ICM Setting dialog: ColorICM.nMethod and ColorICM.nIntent, passed to the host's ICM items at OK.
#include "icm_setting_dialog.h"

#include "constraint_check.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "help.h"
#include "host_updaters.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "rule_index.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"

namespace {

// Edits the two ICM fields in the sheet's live OEMDEV while the dialog is open, so constraint
// checks see each choice at once. Initialisation stores the sheet pointer in the window, runs the
// checks, takes a backup and sets the buttons. A radio click then stores, checks and redisplays
// its group. OK reads both groups again and passes them to the host, while Cancel copies the whole
// backup over the live settings.
constexpr int32_t kIcmTemplate = 129;
enum : int {
  kHost = 1355,
  kPrinter = 1356,
  kCalibration = 1357,
  kPictures = 1358,
  kGraphics = 1359,
  kProof = 1360,
  kMatch = 1361,
  kMethodGroup = 1381,
  kIntentGroup = 1382,
  kMark = 1464,
  kDefault = 1032,
  kHelp = 9
};

const DWORD kNone = static_cast<DWORD>(-1);
// Pairs of control id and help context, ended by a pair of zeros; kNone in the second place gives
// a control no help topic.
const DWORD kIcmHelpMap[] = {1464, 6525, 1381, 6525, 1355, 6530, 1356, 6535, 1357,  6540, 1382, 6545, 1358,
                             6550, 1359, 6555, 1360, 6560, 1361, 6565, 1069, kNone, 1032, 9510, 0,    0};
// Disabled when the document settings may not be changed. OK, Cancel and Help are left out so that
// the dialog can still be closed and explained.
const int kReadOnly[] = {1381, 1355, 1356, 1357, 1382, 1358, 1359, 1360, 1361, 1032};

HWND g_icmTooltip = nullptr;

// Gives null until WM_INITDIALOG has stored the pointer; IcmCommand ignores commands that come
// before that.
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Methods 1 and 2 both show as the host button. A value outside 1 to 4 leaves the buttons as they
// are. Each button is set explicitly because CheckDlgButton does not clear its neighbours.
void ShowMethod(HWND dialog, uint8_t method) {
  if (method < 1 || method > 4) return;
  Check(dialog, kHost, method <= 2);
  Check(dialog, kPrinter, method == 3);
  Check(dialog, kCalibration, method == 4);
}

void ShowIntent(HWND dialog, uint8_t intent) {
  if (intent < 1 || intent > 4) return;
  Check(dialog, kGraphics, intent == 1);
  Check(dialog, kPictures, intent == 2);
  Check(dialog, kProof, intent == 3);
  Check(dialog, kMatch, intent == 4);
}

// The inverse of ShowMethod except that the host button gives 2, so a stored 1 comes back as 2.
// With no button checked the field keeps its value.
void ReadMethod(HWND dialog, OEMDEV* dev) {
  if (Checked(dialog, kHost))
    dev->ColorICM.nMethod = 2;
  else if (Checked(dialog, kPrinter))
    dev->ColorICM.nMethod = 3;
  else if (Checked(dialog, kCalibration))
    dev->ColorICM.nMethod = 4;
}

// The values do not follow the order of the control ids: pictures is 2 and graphics is 1, matching
// ShowIntent.
void ReadIntent(HWND dialog, OEMDEV* dev) {
  if (Checked(dialog, kPictures))
    dev->ColorICM.nIntent = 2;
  else if (Checked(dialog, kGraphics))
    dev->ColorICM.nIntent = 1;
  else if (Checked(dialog, kProof))
    dev->ColorICM.nIntent = 3;
  else if (Checked(dialog, kMatch))
    dev->ColorICM.nIntent = 4;
}

BOOL InitIcmDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_ICM")) ApplyDlgDispStrings(dialog, own->rows);
  CreateNoteTooltips(dialog);
  g_icmTooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, g_icmTooltip, 0, -1);
  UpdateMessageArea(dialog, sheet, kIcmTemplate, 1);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken after the first constraint check, so Cancel returns to the settings as that check left
  // them.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  if (dev) {
    ShowMethod(dialog, dev->ColorICM.nMethod);
    ShowIntent(dialog, dev->ColorICM.nIntent);
  }
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnly)
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  // From Windows Vista on only the host system handles ICM.
  if (IsWindowsVistaOrLater())
    for (int id : {kPrinter, kCalibration})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  // FALSE tells the dialog manager not to set the initial keyboard focus itself.
  return FALSE;
}

// A radio button of either group: store, check, put back on refusal, show.
INT_PTR OnRadio(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, int id, bool method) {
  // A reference to the byte being edited, so the restore and the redisplay below work on the same
  // field whichever group was clicked.
  uint8_t& field = method ? dev->ColorICM.nMethod : dev->ColorICM.nIntent;
  const uint8_t old = field;
  if (method)
    ReadMethod(dialog, dev);
  else
    ReadIntent(dialog, dev);
  const int result = DoConstraints(0, dialog, g_icmTooltip, static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) field = old;
  UpdateMessageArea(dialog, sheet, kIcmTemplate, 1);
  // Redisplays from the field rather than trusting the click, so the buttons are right after a
  // refusal as well.
  if (method)
    ShowMethod(dialog, field);
  else
    ShowIntent(dialog, field);
  return 1;
}

INT_PTR IcmCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  if (!sheet) return 0;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const int id = LOWORD(wParam);
  switch (id) {
    case kHost:
    case kPrinter:
    case kCalibration:
      if (HIWORD(wParam) != BN_CLICKED || !dev) return 0;
      return OnRadio(dialog, sheet, dev, id, true);
    case kPictures:
    case kGraphics:
    case kProof:
    case kMatch:
      if (HIWORD(wParam) != BN_CLICKED || !dev) return 0;
      return OnRadio(dialog, sheet, dev, id, false);
    case kDefault: {
      FocusDlgItem(dialog, kDefault);
      const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
      if (!def) return 1;
      // The backup is left alone here, so Cancel after Default still brings back the earlier
      // choice.
      dev->ColorICM.nMethod = def->ColorICM.nMethod;
      dev->ColorICM.nIntent = def->ColorICM.nIntent;
      DoConstraints(0, dialog, g_icmTooltip, 0, -1);
      UpdateMessageArea(dialog, sheet, kIcmTemplate, 1);
      ShowMethod(dialog, dev->ColorICM.nMethod);
      ShowIntent(dialog, dev->ColorICM.nIntent);
      return 1;
    }
    case IDOK:
      if (dev) {
        // Needed even when nothing was clicked: a stored method 1 shows as the host button and is
        // turned into 2 here.
        ReadMethod(dialog, dev);
        ReadIntent(dialog, dev);
        // The public ICM constants start at 1 and the host's selection at 0, so method 2 selects
        // item 1.
        SetHostOptItemSel(sheet, DMPUB_ICMMETHOD, static_cast<LONG>(dev->ColorICM.nMethod) - 1);
        SetHostOptItemSel(sheet, DMPUB_ICMINTENT, static_cast<LONG>(dev->ColorICM.nIntent) - 1);
      }
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      // Restores the whole structure, not just the ICM fields, which also undoes other settings
      // changed while the dialog was open. The host items need no undoing because they are set at
      // OK.
      if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *dev = *backup;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, 6520);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK IcmSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook goes first; when it takes a message, its result is returned and the handling below is
  // skipped.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kIcmTemplate, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kMark) return 0;
      DrawNoteMarks(dialog, kMark, item);
      return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kIcmHelpMap);
      return 0;
    case WM_INITDIALOG:
      return InitIcmDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return IcmCommand(dialog, wParam);
    default:
      return 0;
  }
}
