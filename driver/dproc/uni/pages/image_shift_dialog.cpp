// The Image Shift Setting dialog: horizontal and vertical shifts of the front and back sides in 0.1 mm or
// 0.01 inch.
#include <iterator>

#include "constraint_check.h"
#include "edit_values.h"
#include "help.h"
#include "layout_dialogs.h"
#include "layout_lists.h"
#include "message_area.h"
#include "sheet_defaults.h"
#include "shift_units.h"

namespace {

constexpr int32_t kHook = 135;
constexpr int kMm = 1240, kInch = 1241, kFrontGroup = 1262, kBackGroup = 1263;
constexpr int kEditUnits = 64;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
const DWORD kHelpMap[] = {1262, 2400, 1257, 2410, 1258, 2410, 1259, 2410, 1260,    2410, 1261, 2420, 1269,
                          2420, 1256, 2420, 1270, 2420, 1425, 2430, 1263, 2430,    1264, 2440, 1265, 2440,
                          1266, 2440, 1267, 2440, 1268, 2450, 1363, 2450, 1649,    2450, 1386, 2450, 1409,
                          2460, 1240, 2460, 1241, 2460, 1032, 9510, 1069, kNoHelp, 0,    0};

HWND g_tooltip = nullptr;
bool g_unitClick[2] = {};  // a click of "mm" / "inch" is being handled: no edit stores meanwhile

// The four shifts: front horizontal, front vertical, back horizontal, back vertical.
struct Shift {
  int edit, spin, label;
  const char* section;
  bool back;
  int16_t OEMDEV::*mm;
  int16_t OEMDEV::*inch;
};
const Shift kShifts[] = {
    {1258, 1259, 1260, "ImgShiftPrn_FrontH", false, &OEMDEV::nFrontImgShiftX, &OEMDEV::nFrontImgShiftX_Inch},
    {1269, 1256, 1270, "ImgShiftPrn_FrontV", false, &OEMDEV::nFrontImgShiftY, &OEMDEV::nFrontImgShiftY_Inch},
    {1265, 1266, 1267, "ImgShiftPrn_BackH", true, &OEMDEV::nBackImgShiftX, &OEMDEV::nBackImgShiftX_Inch},
    {1363, 1649, 1386, "ImgShiftPrn_BackV", true, &OEMDEV::nBackImgShiftY, &OEMDEV::nBackImgShiftY_Inch},
};

ShiftRange RangeOf(const Shift& s) { return ReadShiftRange(s.section, kImageShiftBuiltIn); }
bool InchShown(HWND dialog) { return IsDlgButtonChecked(dialog, kInch) == BST_CHECKED; }
bool OneSided(const OEMDEV* dev) { return dev->nDuplex == 1; }

void FormatValue(bool inch, int32_t v, WCHAR* out, int cch) {
  if (inch)
    FormatHundredths(v, out, cch);
  else
    FormatTenths(v, out, cch);
}

void ShowValue(HWND dialog, LPCPROPSHEETPAGEW sheet, const Shift& s) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (s.back && OneSided(dev)) return;
  const bool inch = InchShown(dialog);
  const int32_t v = inch ? dev->*s.inch : dev->*s.mm;
  WCHAR text[32] = {};
  FormatValue(inch, v, text, 32);
  WriteSpinText(sheet, dialog, s.edit, text);
  SetSpinFlag(sheet, false);
  SendDlgItemMessageW(dialog, s.spin, UDM_SETPOS32, 0, v);
}

void SetRanges(HWND dialog) {
  const bool inch = InchShown(dialog);
  for (const Shift& s : kShifts) {
    const ShiftRange r = RangeOf(s);
    const ShiftRange shown = inch ? ImageShiftInchRange(r) : r;
    SendDlgItemMessageW(dialog, s.spin, UDM_SETRANGE32, static_cast<WPARAM>(shown.minimum), shown.maximum);
    SendDlgItemMessageW(dialog, s.edit, EM_LIMITTEXT, static_cast<WPARAM>(ImageShiftEditLimit(inch, r)), 0);
    SetDlgItemTextW(dialog, s.label, inch ? WSTR("inch") : WSTR("mm"));
  }
  for (int group : {kFrontGroup, kBackGroup}) {
    const ShiftRange r = RangeOf(kShifts[group == kFrontGroup ? 0 : 2]);
    WCHAR range[64] = {}, current[128] = {}, text[192] = {};
    FormatImageShiftRange(inch, r, range, std::size(range));
    GetDlgItemTextW(dialog, group, current, std::size(current));
    ReplaceBracketedRange(current, range, text, std::size(text));
    SetDlgItemTextW(dialog, group, text);
  }
}

void ShowAll(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  CheckRadioButton(dialog, kMm, kInch, dev->byImageShiftUnit ? kInch : kMm);
  SetRanges(dialog);
  for (const Shift& s : kShifts) ShowValue(dialog, sheet, s);
}

// Stores one shift from its edit without holding it to the range; a back shift of one-sided printing
// counts as valid and stores nothing.
bool StoreShift(HWND dialog, LPCPROPSHEETPAGEW sheet, const Shift& s) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (s.back && OneSided(dev)) return true;
  if (g_unitClick[0] || g_unitClick[1]) return false;
  WCHAR text[kEditUnits + 1] = {};
  ReadEditText(dialog, s.edit, text, kEditUnits + 1);
  ShiftValue v{dev->*s.mm, dev->*s.inch};
  if (!StoreImageShiftText(text, InchShown(dialog), RangeOf(s), false, &v)) return false;
  dev->*s.mm = v.mm;
  dev->*s.inch = v.inch;
  return true;
}

INT_PTR Init(HWND dialog, LPARAM lParam) {
  g_unitClick[0] = g_unitClick[1] = false;
  LPCPROPSHEETPAGEW sheet = StartLayoutDialog(dialog, lParam, "Dlg_SetImgShiftPrn");
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return TRUE;
  BackUpSheetOEMDEV(sheet);
  SetSpinFlag(sheet, false);
  for (const Shift& s : kShifts) {
    SendDlgItemMessageW(dialog, s.spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, s.edit)), 0);
    SendDlgItemMessageW(dialog, s.spin, UDM_SETBASE, 10, 0);
  }
  if (OneSided(dev))
    for (int id : {1263, 1264, 1265, 1266, 1267, 1268, 1363, 1649, 1386})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  ShowAll(dialog, sheet);
  LockReadOnlyControls(dialog, sheet, {1262, 1257, 1258, 1259, 1260, 1261, 1269, 1256, 1270, 1263, 1264,
                                       1265, 1266, 1267, 1268, 1363, 1649, 1386, 1409, 1240, 1241, 1032});
  return TRUE;
}

void OnTyping(HWND dialog, const Shift& s) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  if (!GetSheetOEMDEV(sheet)) return;
  WCHAR text[kEditUnits + 1] = {};
  ReadEditText(dialog, s.edit, text, kEditUnits + 1);
  FilterNumericInput(dialog, s.edit, text, TRUE, TRUE);
  int32_t position = ParseDecimalHundredths(text);
  if (!InchShown(dialog)) position /= 10;
  if (!TakeSpinFlag(sheet)) SendDlgItemMessageW(dialog, s.spin, UDM_SETPOS32, 0, position);
  StoreShift(dialog, sheet, s);
}

INT_PTR OnSpin(HWND dialog, const NMUPDOWN* ud) {
  for (const Shift& s : kShifts) {
    if (ud->hdr.idFrom != static_cast<UINT_PTR>(s.spin)) continue;
    const int value = SpinTarget(ud->hdr.hwndFrom, ud->iPos, ud->iDelta);
    WCHAR text[32] = {};
    FormatValue(InchShown(dialog), value, text, 32);
    WriteSpinText(LayoutDialogSheet(dialog), dialog, s.edit, text);
    return FALSE;
  }
  return FALSE;
}

void OnUnit(HWND dialog, int id) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  bool& flag = g_unitClick[id == kInch ? 1 : 0];
  flag = true;
  const uint8_t old = dev->byImageShiftUnit;
  dev->byImageShiftUnit = IsDlgButtonChecked(dialog, kMm) == BST_CHECKED ? 0 : 1;
  const int result = DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->byImageShiftUnit = old;
    CheckRadioButton(dialog, kMm, kInch, old ? kInch : kMm);
  }
  SetRanges(dialog);
  for (const Shift& s : kShifts) ShowValue(dialog, sheet, s);
  flag = false;
}

void OnOk(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  dev->byImageShiftUnit = IsDlgButtonChecked(dialog, kMm) == BST_CHECKED ? 0 : 1;
  for (const Shift& s : kShifts) {
    if (StoreShift(dialog, sheet, s)) continue;
    const ShiftRange r = RangeOf(s);
    if (dev->byImageShiftUnit) {
      const ShiftRange in = ImageShiftInchRange(r);
      ShowLayoutRangeWarning(dialog, 43,
                             {in.minimum / 100, in.minimum % 100 < 0 ? -(in.minimum % 100) : in.minimum % 100,
                              in.maximum / 100, in.maximum % 100});
    } else {
      // Whole millimetres, though the dialog shows tenths: the warning's text says no more.
      ShowLayoutRangeWarning(dialog, 42, {r.minimum / 10, r.maximum / 10});
    }
    FocusDlgItem(dialog, s.edit);
    return;
  }
  EndDialog(dialog, IDOK);
}

void OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, const OEMDEV* def) {
  for (const Shift& s : kShifts) {
    dev->*s.mm = def->*s.mm;
    dev->*s.inch = static_cast<int16_t>(ImageShiftMmToInchSigned(dev->*s.mm));
  }
  dev->byImageShiftUnit = def->byImageShiftUnit;
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  ShowAll(dialog, sheet);
}

}  // namespace

INT_PTR CALLBACK ImageShiftDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR first = 0;
  if (HandleLayoutDialogFirst(kHook, dialog, message, wParam, lParam, kHelpMap, &first)) return first;
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, lParam);
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != 1425) return FALSE;
      DrawNoteMarks(dialog, 1425, item);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == static_cast<UINT>(UDN_DELTAPOS))
        return OnSpin(dialog, reinterpret_cast<const NMUPDOWN*>(lParam));
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (code == EN_CHANGE) {
        for (const Shift& s : kShifts)
          if (s.edit == id) {
            OnTyping(dialog, s);
            return TRUE;
          }
        return FALSE;
      }
      if (code != BN_CLICKED) return FALSE;
      if (HandleLayoutDialogButton(dialog, id, {OnOk, OnDefault, 2390})) return TRUE;
      if (id != kMm && id != kInch) return FALSE;
      OnUnit(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
