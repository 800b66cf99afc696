// The Numbering dialog.
#include "numbering_dialog.h"

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "device_description.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "owner_draw.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "stamp_layout_tables.h"

namespace {

// Runs a modal editor for the numbering fields of the sheet's OEMDEV. Opening it saves a backup,
// fills the combos and range from the device description and shows the stored values; a combo
// choice then goes into the OEMDEV and through the constraint check at once, while the start
// number waits for OK. Controls are looked up by ID and the sheet is fetched from the dialog each
// time, so the functions share no variables. The read-only rule is applied again after changes, so
// it has the last word on which controls are enabled.
constexpr int32_t kTemplate = 193;
constexpr int kType = 1706, kPages = 1708, kColor = 1039, kDensity = 2342, kStart = 1714, kSpin = 1715, kRange = 1716,
              kDefault = 1032;
constexpr DWORD kNone = kNoHelpTopic;
const DWORD kHelpMap[] = {1705, 5440, 1706, 5440, 1710, 5420, 1708, 5420, 1717,  5450, 1039,  5450, 1712,  5430, 1714,
                          5430, 1715, 5430, 1716, 5430, 1032, 9510, 1015, kNone, 1016, kNone, 1069, kNone, 0,    0};

LPCPROPSHEETPAGEW Sheet(HWND dialog) { return CopyDialogSheet(dialog); }

// Without a device description the limits are 1 and 9999. Opening and OK both take their limits
// here, so the range shown is the range enforced.
void Range(int32_t* minimum, int32_t* maximum) {
  const DeviceDescription* d = LibraryDeviceDescription();
  *minimum = d ? d->NmeStartNumberMin : 1;
  *maximum = d ? d->NmeStartNumberMax : 9999;
}

void ReadOnlyRule(HWND dialog) {
  if (!CanChangeDocumentSettings(Sheet(dialog)))
    DisableCopyControls(dialog, {1705, 1706, 1710, 1708, 1717, 1039, 2341, 2342, 1712, 1714, 1715, 1716, 1032});
}

// The combos must already be filled, because this selects among their rows by stored value.
void ShowFields(HWND dialog, const OEMDEV& dev) {
  SelectOptionCombo(dialog, kType, dev.nNumberingType);
  SelectOptionCombo(dialog, kPages, dev.nNumberingMode);
  SelectOptionCombo(dialog, kColor, dev.nNumberingColor);
  // The spin writes its buddy edit.
  SendDlgItemMessageW(dialog, kSpin, UDM_SETPOS32, 0, dev.nNumberingStartNum);
  // An up-down control clamps its position to its range, so the edit is then written directly and
  // shows the stored number itself.
  SetDlgItemInt(dialog, kStart, static_cast<UINT>(dev.nNumberingStartNum), TRUE);
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  InitCopyDialogTexts(dialog, sheet, "Dlg_NumberingEdit");
  CreateNoteTooltips(dialog);
  CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken before the constraint call below can touch the OEMDEV, so that Cancel returns to the
  // state at opening.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  int32_t minimum, maximum;
  Range(&minimum, &maximum);
  SendDlgItemMessageW(dialog, kStart, EM_LIMITTEXT, GetMaxDigitCount(minimum, maximum), 0);
  SendDlgItemMessageW(dialog, kSpin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(dialog, kSpin, UDM_SETRANGE32, minimum, maximum);
  // The range label is the description's format with its two numbers.
  WCHAR range[48] = {};
  FormatPoolText(range, 48, StampLayoutText("Dlg_NumberingEdit", "NME_StartNumberRange"),
                 {platform::FormatArg(minimum), platform::FormatArg(maximum)});
  SetDlgItemTextW(dialog, kRange, range);
  const StampLayoutTables& t = GetStampLayoutTables();
  FillOptionCombo(dialog, kType, t.nmeType);
  FillOptionCombo(dialog, kPages, t.nmePagetoPrint);
  FillOptionCombo(dialog, kColor, t.nmeColor);
  // Runs before the fields are shown, so that the combos and the edit pick up values as the
  // constraints left them.
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  if (dev) ShowFields(dialog, *dev);
  ReadOnlyRule(dialog);
  const DeviceDescription* d = LibraryDeviceDescription();
  // These rows appear only when the description sets their flag to 1; a missing description hides
  // both. OK relies on this visibility to decide which combos it reads.
  if (!d || d->NumberDlg_Type != 1)
    for (int id : {1705, 1706, 2539}) ShowDlgItem(dialog, id, FALSE);
  if (!d || d->NumberDlg_Color != 1)
    for (int id : {1717, 1039, 2542}) ShowDlgItem(dialog, id, FALSE);
  for (int id : {2341, 2342, 2543}) ShowDlgItem(dialog, id, FALSE);
  return 0;
}

// Meant for the type, pages and colour combos only: an ID other than the first two yields the
// colour field.
uint8_t* ComboField(OEMDEV& dev, int id) {
  return id == kType ? &dev.nNumberingType : id == kPages ? &dev.nNumberingMode : &dev.nNumberingColor;
}

// Checks the combos first and then the start number, and stays open with the focus on the first
// control that fails. Combo values are stored as the loop goes, so a later failure leaves the
// earlier ones in the OEMDEV.
INT_PTR Ok(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  // A hidden type or colour row keeps the stored value: the user could never make a choice there.
  for (int id : {kType, kColor, kPages}) {
    HWND combo = GetDlgItem(dialog, id);
    if (id != kPages && combo && !IsWindowVisible(combo)) continue;
    const OptionItemHead* row = SelectedOptionRow(dialog, id);
    if (!row) return FocusDlgItem(dialog, id), 1;
    if (dev) *ComboField(*dev, id) = static_cast<uint8_t>(row->nValue);
  }
  int32_t minimum, maximum;
  Range(&minimum, &maximum);
  BOOL ok = FALSE;
  // Read as unsigned, so an empty field, a minus sign or a number too large for the type clears
  // ok.
  const UINT v = GetDlgItemInt(dialog, kStart, &ok, FALSE);
  // Compared in 64 bits, so that a large unsigned value cannot turn negative and slip under the
  // maximum. With limits 1 and 9999, both 0 and 10000 are refused.
  if (!ok || static_cast<int64_t>(v) < minimum || static_cast<int64_t>(v) > maximum) {
    ShowMessageBox(dialog, 1, 2, 96, MB_OK | MB_ICONWARNING, minimum, maximum);
    return FocusDlgItem(dialog, kStart), 1;
  }
  if (dev) dev->nNumberingStartNum = static_cast<int16_t>(v);
  EndDialog(dialog, IDOK);
  return 1;
}

INT_PTR Default(HWND dialog) {
  FocusDlgItem(dialog, kDefault);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
  if (!dev || !def) return 1;
  // Worked out before the fields are overwritten; constraints and the message area are refreshed
  // only when a value really differed. The density counts too, although its row is hidden.
  const bool differed = dev->nNumberingType != def->nNumberingType || dev->nNumberingColor != def->nNumberingColor ||
                        dev->nNumberingMode != def->nNumberingMode ||
                        dev->nNumberingStartNum != def->nNumberingStartNum ||
                        dev->nNumberingDensity != def->nNumberingDensity;
  dev->nNumberingType = def->nNumberingType;
  dev->nNumberingColor = def->nNumberingColor;
  dev->nNumberingMode = def->nNumberingMode;
  dev->nNumberingStartNum = def->nNumberingStartNum;
  dev->nNumberingDensity = def->nNumberingDensity;
  ShowFields(dialog, *dev);
  if (differed) {
    DoConstraints(0, dialog, nullptr, 0, -1);
    UpdateMessageArea(dialog, sheet, kTemplate, 0);
  }
  ReadOnlyRule(dialog);
  return 1;
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  switch (id) {
    case IDOK:
      return Ok(dialog);
    case IDCANCEL:
      return CancelFromSheetBackup(dialog);
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 5441);
      return 1;
    case kDefault:
      return Default(dialog);
    case kType:
    case kPages:
    case kColor: {
      if (code != CBN_SELENDOK) return 0;
      const OptionItemHead* row = SelectedOptionRow(dialog, id);
      if (dev && row) {
        uint8_t* field = ComboField(*dev, id);
        // The old value is kept because the check is made with the new one already in the OEMDEV;
        // after a refusal the combo is set back to it.
        const uint8_t old = *field;
        *field = static_cast<uint8_t>(row->nValue);
        if (!CheckCopyChange(dialog, nullptr, id, field, old)) SelectOptionCombo(dialog, id, old);
      }
      ReadOnlyRule(dialog);
      return 1;
    }
    case kStart:
      // Typing is only filtered here. Nothing is stored until OK, so a half-typed number never
      // reaches the OEMDEV.
      if (code == EN_CHANGE) {
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, kStart, text, 64);
        FilterNumericInput(dialog, kStart, text, FALSE, FALSE);
        ReadOnlyRule(dialog);
        return 1;
      }
      if (code == EN_KILLFOCUS) {
        // A result of 100 sends the focus back to the edit and skips the message area update.
        if (DoConstraints(0, dialog, nullptr, kStart, -1) == 100) {
          FocusDlgItem(dialog, kStart);
          return SetPageResult(dialog, 1);
        }
        UpdateMessageArea(dialog, sheet, kTemplate, 0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

bool IsCombo(UINT id) { return id == kType || id == kPages || id == kColor || id == kDensity; }
// Other controls get 0; the combo rows are 16 units high.
UINT ItemHeight(UINT id) { return IsCombo(id) ? 16 : 0; }

INT_PTR DrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (item->CtlID >= 2539 && item->CtlID <= 2543)
    return DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item), 1;
  if (IsCombo(item->CtlID)) return DrawIconComboItem(dialog, item), 1;
  return 0;
}

}  // namespace

INT_PTR CALLBACK NumberingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static const LayoutDialogProcs procs{Init, Command, DrawItem, ItemHeight, nullptr};
  return RunLayoutDialog(kTemplate, kHelpMap, true, procs, dialog, message, wParam, lParam);
}
