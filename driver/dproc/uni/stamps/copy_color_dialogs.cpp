// The three copy colour dialogs: one procedure body over a description of each member.
#include "copy_color_dialogs.h"

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "dialog_utils.h"
#include "edit_fields.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"

namespace {

// Runs three modal dialogs that edit a colour, a density and, in two of them, a contrast, through
// one procedure body driven by constant ColorDialog descriptions. Proc offers a message to the
// device hook, then to the help lookup, and only then handles it itself. Init has to come first:
// it ties the sheet to the window, copies the OEMDEV for Cancel and sets the limits that Command
// and Trackbar test against. Valid edits go into the sheet's OEMDEV while the dialog is still
// open, so OK checks the values once more and closes, while Cancel puts the copy back.
constexpr int kDefault = 1032;
constexpr int kContrastMin = -2, kContrastMax = 2;

// One value's trackbar, edit and up-down.
struct ValueControls {
  int trackbar, edit, updown;
};

// Everything in which the three dialogs differ. The OEMDEV fields are member pointers, so the same
// code reads and writes the sheet's settings, the defaults or a copy. The two lists only refer to
// their numbers, whose arrays live as long as the static objects that are brace-initialised below.
struct ColorDialog {
  int32_t templateId;
  const char* table;
  int colorLabel, colorCombo;
  ValueControls density, contrast;  // contrast.edit 0: none
  int densityLight, densityZero, densityDark;
  const char* lightKey;
  const char* darkKey;
  int checkedAs;  // the control the colour change is checked as
  // stampTooltip gives the colour check the stamp page's tooltip instead of the dialog's own,
  // iconText draws a marked row as icon and text without its swatch, repeatableLocksContrast lets
  // EnableRules disable contrastControls, and initialCheck runs the constraints once in Init.
  bool stampTooltip, iconText, repeatableLocksContrast, initialCheck;
  DWORD helpContext;
  int16_t OEMDEV::*color;
  int16_t OEMDEV::*densityField;
  // The code tests this pointer, not the zero ids in contrast, to decide whether there is a
  // contrast, so the two must be left out together.
  int16_t OEMDEV::*contrastField;  // null: none
  // A function rather than a pointer, so the option table is fetched when Init fills the combo and
  // not while the static objects are set up.
  OptionItem* (*rows)();
  std::initializer_list<int> readOnly;
  std::initializer_list<int> contrastControls;
  const DWORD* helpMap;
};

const DWORD kNone = kNoHelpTopic;
// Pairs of control id and help topic, ended by a zero pair: 2092, for example, leads to topic
// 4932. A control added to the dialog needs its pair before the terminator.
const DWORD kHelp2090[] = {2091, 4932, 2092, 4932, 2093, 5810,  2094, 5810, 2095, 5810, 2096, 5810,
                           2097, 5810, 2098, 5810, 2099, 5820,  2120, 5820, 2121, 5820, 2100, 5820,
                           2101, 5820, 2102, 5820, 1069, kNone, 1032, 9510, 0,    0};
const DWORD kHelp2103[] = {2104, 4972, 2105, 4972, 2106, 5860, 2108,  5860, 2109, 5860, 2110,
                           5860, 2111, 5860, 2112, 5860, 1069, kNone, 1032, 9510, 0,    0};
const DWORD kHelp216[] = {3211, 4933, 3212, 4933, 3214, 5811,  3215, 5811, 3216, 5811, 3217, 5811,
                          3219, 5811, 3220, 5811, 3222, 5821,  3226, 5821, 3228, 5821, 3223, 5821,
                          3224, 5821, 3225, 5821, 1069, kNone, 1032, 9510, 0,    0};

OptionItem* CpColors() { return GetCopyProtectTables().color; }
OptionItem* SsColors() { return GetCopyProtectTables().ssColor; }
OptionItem* CseColors() { return GetCopyProtectTables().cseColor; }

// The colour change is checked as control 2157, not as this dialog's own combo 2092.
const ColorDialog kPattern{2090,
                           "Dlg_CPE_CP_ColorSetting",
                           2091,
                           2092,
                           {2094, 2095, 2096},
                           {2100, 2101, 2102},
                           2097,
                           2568,
                           2098,
                           "CPE_CP_Density_Light",
                           "CPE_CP_Density_Dark",
                           2157,
                           true,
                           false,
                           false,
                           false,
                           5800,
                           &OEMDEV::nCPE_CP_Color,
                           &OEMDEV::nCPE_CP_Density,
                           &OEMDEV::nCPE_CP_Contrast,
                           CpColors,
                           {2091, 2092, 2093, 2094, 2095, 2096, 2097, 2098, 2099, 2100, 2101, 2102, 2120, 2121, 1032},
                           {},
                           kHelp2090};
// The one description without a contrast: its ids are 0 and its field pointer is null. Its colour
// change is checked under its own combo id, 2105.
const ColorDialog kStamp{2103,
                         "Dlg_CPE_SS_ColorSetting",
                         2104,
                         2105,
                         {2108, 2109, 2110},
                         {0, 0, 0},
                         2111,
                         2570,
                         2112,
                         "CPE_SS_Density_Light",
                         "CPE_SS_Density_Dark",
                         2105,
                         true,
                         true,
                         false,
                         false,
                         5850,
                         &OEMDEV::nCPE_SS_Color,
                         &OEMDEV::nCPE_SS_Density,
                         nullptr,
                         SsColors,
                         {2104, 2105, 2106, 2108, 2109, 2110, 2111, 2112, 1032},
                         {},
                         kHelp2103};
// Edits the same three OEMDEV fields as kPattern but offers its own colour rows, checks the
// constraints on opening and can lock the contrast.
const ColorDialog kSecurity{
    216,
    "Dlg_CSE_CP_ColorSetting",
    3211,
    3212,
    {3215, 3216, 3217},
    {3223, 3224, 3225},
    3219,
    3218,
    3220,
    "CSE_CP_Density_Light",
    "CSE_CP_Density_Dark",
    3200,
    false,
    false,
    true,
    true,
    5801,
    &OEMDEV::nCPE_CP_Color,
    &OEMDEV::nCPE_CP_Density,
    &OEMDEV::nCPE_CP_Contrast,
    CseColors,
    {3211, 3212, 3214, 3215, 3216, 3217, 3219, 3218, 3220, 3222, 3223, 3224, 3225, 3226, 3227, 3228, 1032},
    {3222, 3223, 3224, 3225, 3226, 3227, 3228},
    kHelp216};

// The state of the one dialog of each kind that runs (they are modal and do not nest with themselves).
struct Running {
  // The whole structure is kept, not just the edited fields, so Cancel also takes back other
  // settings that changed while the dialog was open.
  OEMDEV saved;
  // The density limits found in Init; the contrast uses the fixed kContrastMin and kContrastMax
  // instead.
  int32_t densityMin, densityMax;
  HWND tooltip;
};
Running g_running[3];

// Finds the state by the address of the description, so callers must pass kPattern, kStamp or
// kSecurity themselves; a copy of one of the first two would land in the third slot.
Running& StateOf(const ColorDialog& d) { return g_running[&d == &kPattern ? 0 : &d == &kStamp ? 1 : 2]; }

// Parses a signed integer (digits and one leading '-'); false for anything else.
bool ParseSigned(HWND dialog, int edit, int32_t* value) {
  WCHAR text[16] = {};
  GetDlgItemTextW(dialog, edit, text, 16);
  const WCHAR* p = text;
  const bool negative = *p == WSTR('-');
  if (negative) ++p;
  // An empty edit or a lone '-' is no number, which is the normal state while the user is still
  // typing.
  if (!*p) return false;
  int32_t n = 0;
  for (; *p; ++p) {
    // Testing n before the next digit is added keeps the sum small: 1000 may still grow to 10009,
    // and a digit after that is refused. The result therefore fits an int16_t as well.
    if (*p < WSTR('0') || *p > WSTR('9') || n > 1000) return false;
    n = n * 10 + (*p - WSTR('0'));
  }
  *value = negative ? -n : n;
  return true;
}

// Sets the ranges only; ShowValue sets the positions and has to come later, since the controls
// hold a position within their current range.
void SetUpValue(HWND dialog, const ValueControls& c, int32_t min, int32_t max) {
  // Two characters are enough for a sign and one digit, as in "-2".
  SendDlgItemMessageW(dialog, c.edit, EM_LIMITTEXT, 2, 0);
  if (HWND updown = GetDlgItem(dialog, c.updown)) {
    SendMessageW(updown, UDM_SETBASE, 10, 0);
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(min), max);
  }
  // Both limits are packed into 16 bits each, so -2 travels as 0xFFFE in the low word; limits
  // outside the 16-bit range would be cut.
  SendDlgItemMessageW(dialog, c.trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(min, max));
}

// Brings all three controls to one value. Setting the edit raises EN_CHANGE, so Command parses the
// text and stores the same value in the OEMDEV again.
void ShowValue(HWND dialog, const ValueControls& c, int32_t value) {
  SendDlgItemMessageW(dialog, c.updown, UDM_SETPOS32, 0, value);
  SetDlgItemInt(dialog, c.edit, static_cast<UINT>(value), TRUE);
  SendDlgItemMessageW(dialog, c.trackbar, TBM_SETPOS, TRUE, value);
}

// Only disables controls and never enables one again. The contrast is locked when
// nCSE_CopyProtectOp is 4 and the description asks for it.
void EnableRules(HWND dialog, const ColorDialog& d, LPCPROPSHEETPAGEW sheet) {
  ApplyCopyDialogLocks(dialog, sheet, d.readOnly, {d.colorLabel, d.colorCombo});
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (d.repeatableLocksContrast && dev && dev->nCSE_CopyProtectOp == 4) DisableCopyControls(dialog, d.contrastControls);
}

void ShowAll(HWND dialog, const ColorDialog& d, const OEMDEV& dev) {
  SelectOptionCombo(dialog, d.colorCombo, dev.*d.color);
  ShowValue(dialog, d.density, dev.*d.densityField);
  if (d.contrastField) ShowValue(dialog, d.contrast, dev.*d.contrastField);
}

INT_PTR Init(HWND dialog, const ColorDialog& d, LPCPROPSHEETPAGEW sheet) {
  Running& r = StateOf(d);
  // Comes before anything that can send a command, because it stores the sheet that Command and
  // Trackbar look up.
  InitCopyDialogTexts(dialog, sheet, d.table);
  CreateNoteTooltips(dialog);
  r.tooltip = CreateTooltipWindow(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Taken before the constraint check and the first display, so Cancel returns to the settings as
  // they were on opening.
  if (dev) r.saved = *dev;
  FillOptionCombo(dialog, d.colorCombo, d.rows());
  // The limits used when the edit has no definition of its own; otherwise the definition replaces
  // both.
  r.densityMin = -1, r.densityMax = 1;
  if (const EditFieldDef* def = FindEditFieldDef(d.density.edit))
    r.densityMin = def->nMinValue, r.densityMax = def->nMaxValue;
  SetUpValue(dialog, d.density, r.densityMin, r.densityMax);
  // The light label is given the minimum and the dark label the maximum, so the limits must be
  // settled by now.
  const DialogTextTable* texts = FindDialogTextTable(d.table);
  if (texts) {
    SetDlgItemTextFromRow(dialog, 0, d.lightKey, 32, texts->rows, r.densityMin, d.densityLight, TRUE);
    SetDlgItemTextFromRow(dialog, 0, d.darkKey, 32, texts->rows, r.densityMax, d.densityDark, FALSE);
  }
  // Placed between setting the range and ShowAll: the thumb has not yet moved to the stored
  // density. After ShowAll the label would line up with that value instead.
  CenterControlOnTrackbarThumb(dialog, 0, d.density.trackbar, d.densityZero);
  if (d.contrastField) SetUpValue(dialog, d.contrast, kContrastMin, kContrastMax);
  // Runs before ShowAll, so the controls show the OEMDEV as the check leaves it.
  if (d.initialCheck) {
    StoreNoteMarkRects(dialog);
    DoConstraints(0, dialog, r.tooltip, 0, -1);
  }
  if (dev) ShowAll(dialog, d, *dev);
  EnableRules(dialog, d, sheet);
  return 0;
}

// Stores an edit's value when it parses and lies in range; true then.
bool StoreEdit(HWND dialog, const ValueControls& c, int16_t* field, int32_t min, int32_t max) {
  int32_t v = 0;
  // The range is tested before the value is narrowed to 16 bits, and a failure leaves the field
  // alone: after typing just "-" the last good value stays.
  if (!ParseSigned(dialog, c.edit, &v) || v < min || v > max) return false;
  *field = static_cast<int16_t>(v);
  return true;
}

INT_PTR Command(HWND dialog, const ColorDialog& d, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  Running& r = StateOf(d);
  const int id = LOWORD(wParam);
  if (!dev) return 0;
  // The contrastField test keeps a control id of 0 from being taken for the contrast edit in the
  // dialog that has none.
  if (HIWORD(wParam) == EN_CHANGE && (id == d.density.edit || (d.contrastField && id == d.contrast.edit))) {
    const bool density = id == d.density.edit;
    WCHAR text[16] = {};
    GetDlgItemTextW(dialog, id, text, 16);
    FilterNumericInput(dialog, id, text, TRUE, FALSE);
    int16_t* field = density ? &(dev->*d.densityField) : &(dev->*d.contrastField);
    // StoreEdit reads the control again instead of using text, so it sees what the filter left
    // there. The trackbar follows only when the value was accepted.
    if (StoreEdit(dialog, density ? d.density : d.contrast, field, density ? r.densityMin : kContrastMin,
                  density ? r.densityMax : kContrastMax))
      SendDlgItemMessageW(dialog, density ? d.density.trackbar : d.contrast.trackbar, TBM_SETPOS, TRUE, *field);
    return 0;
  }
  if (id == d.colorCombo && HIWORD(wParam) == CBN_SELENDOK) {
    if (const OptionItemHead* row = SelectedOptionRow(dialog, id)) {
      const int16_t old = dev->*d.color;
      // The new colour goes in before the check, which is given no value of its own. On a refusal
      // CheckCopyChange restores the field, and the combo is then set back to match.
      dev->*d.color = static_cast<int16_t>(row->nValue);
      if (!CheckCopyChange(dialog, d.stampTooltip ? StampPageTooltip() : r.tooltip, d.checkedAs, &(dev->*d.color), old))
        SelectOptionCombo(dialog, id, old);
    }
    EnableRules(dialog, d, sheet);
    return 0;
  }
  switch (id) {
    case IDOK: {
      if (!SelectedOptionRow(dialog, d.colorCombo)) {
        FocusDlgItem(dialog, d.colorCombo);
        return 1;
      }
      // Both numbers are parsed into locals first, so a bad contrast stops OK before the density
      // is written here.
      int16_t density = 0, contrast = 0;
      if (!StoreEdit(dialog, d.density, &density, r.densityMin, r.densityMax)) {
        // The small buffer only probes whether message 94 has a text; without one the box is
        // skipped, but the focus still moves and the dialog stays open.
        WCHAR slot94[4] = {};
        GetMessageText(94, slot94, 4);
        if (slot94[0]) ShowMessageBox(dialog, 1, 2, 94, MB_OK | MB_ICONWARNING, r.densityMin, r.densityMax);
        FocusDlgItem(dialog, d.density.edit);
        return 1;
      }
      if (d.contrastField && !StoreEdit(dialog, d.contrast, &contrast, kContrastMin, kContrastMax)) {
        WCHAR slot95[4] = {};
        GetMessageText(95, slot95, 4);
        if (slot95[0]) ShowMessageBox(dialog, 1, 2, 95, MB_OK | MB_ICONWARNING, kContrastMin, kContrastMax);
        FocusDlgItem(dialog, d.contrast.edit);
        return 1;
      }
      dev->*d.color = static_cast<int16_t>(SelectedOptionRow(dialog, d.colorCombo)->nValue);
      dev->*d.densityField = density;
      if (d.contrastField) dev->*d.contrastField = contrast;
      EndDialog(dialog, IDOK);
      return 1;
    }
    // The Escape key arrives here too, as the dialog manager turns it into IDCANCEL.
    case IDCANCEL:
      *dev = r.saved;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, d.helpContext);
      return 1;
    case kDefault: {
      FocusDlgItem(dialog, kDefault);
      // Only the fields this dialog edits are taken from the defaults. When no defaults can be
      // loaded, the current values stay.
      if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) {
        dev->*d.color = def->*d.color;
        dev->*d.densityField = def->*d.densityField;
        if (d.contrastField) dev->*d.contrastField = def->*d.contrastField;
        ShowAll(dialog, d, *dev);
      }
      EnableRules(dialog, d, sheet);
      return 1;
    }
    default:
      return 0;
  }
}

INT_PTR Trackbar(HWND dialog, const ColorDialog& d, HWND trackbar) {
  LPCPROPSHEETPAGEW sheet = CopyDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !trackbar) return 0;
  Running& r = StateOf(d);
  const bool density = trackbar == GetDlgItem(dialog, d.density.trackbar);
  // Scroll messages from other controls are ignored, and contrast is considered only when the
  // description has it.
  if (!density && !(d.contrastField && trackbar == GetDlgItem(dialog, d.contrast.trackbar))) return 0;
  const ValueControls& c = density ? d.density : d.contrast;
  const int pos = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
  SendDlgItemMessageW(dialog, c.updown, UDM_SETPOS32, 0, pos);
  SetDlgItemInt(dialog, c.edit, static_cast<UINT>(pos), TRUE);
  // Reads the position back from the edit, so a dragged value passes the same parsing and range
  // test as a typed one.
  StoreEdit(dialog, c, density ? &(dev->*d.densityField) : &(dev->*d.contrastField),
            density ? r.densityMin : kContrastMin, density ? r.densityMax : kContrastMax);
  return 0;
}

INT_PTR Proc(const ColorDialog& d, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR hooked = 0;
  if (OfferToDeviceHook(d.templateId, dialog, message, wParam, lParam, &hooked)) return hooked;
  if (ShowHelpTableMessage(message, wParam, lParam, d.helpMap)) return 1;
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, d, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return Command(dialog, d, wParam);
    case WM_HSCROLL:
      return Trackbar(dialog, d, reinterpret_cast<HWND>(lParam));
    case WM_MEASUREITEM:
      // Leaves room for the 16-pixel swatch of a colour row. This message can arrive before
      // WM_INITDIALOG, so it must not rely on the sheet.
      if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) m->itemHeight = 20;
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // The colour combo is drawn here; other owner-drawn controls are handed on as note marks.
      if (item && static_cast<int>(item->CtlID) == d.colorCombo)
        DrawColorComboItem(item, d.iconText);
      else if (item)
        DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

// The three entry points differ only in the static description they pass, which also selects their
// slot in g_running.
INT_PTR CALLBACK UCopyColorAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(kPattern, dialog, message, wParam, lParam);
}
INT_PTR CALLBACK PspColorAdjustDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(kStamp, dialog, message, wParam, lParam);
}
INT_PTR CALLBACK UCopyColorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Proc(kSecurity, dialog, message, wParam, lParam);
}
