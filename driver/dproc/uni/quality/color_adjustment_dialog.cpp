// The Color Adjustment dialog: nMonoDensity, nMonoBrightness and nMonoContrast of the OEMDEV.
#include "color_adjustment_dialog.h"

#include <cstring>
#include <iterator>
#include <span>

#include "constraint_check.h"
#include "device_library_binding.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"

namespace {

// Lets the user set mono brightness and contrast through a trackbar, an edit and an up-down that
// show one value. Trackbar moves and typing pass through the edit text and ReadValue into the
// sheet's OEMDEV at once, so OK only checks and closes, while Cancel copies back the backup made
// at the start. The density group is filled but hidden, and the groups after it move up; a hosted
// sheet shows brightness only. Brightness and contrast go in steps of 5, density in steps of 1.
constexpr int32_t kAdjustTemplate = 197;
constexpr int kMessageArea = 1069, kDefault = 1032, kHelp = 9;

// One value's controls, in the order the groups are moved.
struct AdjustGroup {
  // Ids returns these by position, so the order here must match its array; position 4, centre, is
  // treated specially by MoveGroupOnto.
  int label, trackbar, minLabel, maxLabel, centre, edit, updown, unit;
};
// Hidden in the end, but its controls must exist in the template: their places are where
// brightness is moved.
constexpr AdjustGroup kDensity{2357, 2363, 2358, 2359, 2362, 2360, 2361, 2366};
constexpr AdjustGroup kBrightness{1452, 1733, 1456, 1457, 2364, 1453, 1454, 1455};
constexpr AdjustGroup kContrast{1458, 1734, 1462, 1463, 2365, 1459, 1460, 1461};

enum class Value { Density, Brightness, Contrast };

const DWORD kNone = static_cast<DWORD>(-1);
// Pairs of control id and help topic, closed by 0, 0.
const DWORD kAdjustHelpMap[] = {2357, 6201,  2363, 6201, 2358, 6201, 2359, 6201, 2362, 6201,  2360, 6201, 2361, 6201,
                                2366, kNone, 1452, 6200, 1733, 6200, 1456, 6200, 1457, 6200,  2364, 6200, 1453, 6200,
                                1454, 6200,  1455, 6200, 1458, 6210, 1734, 6210, 1462, 6210,  1463, 6210, 2365, 6210,
                                1459, 6210,  1460, 6210, 1461, 6210, 1032, 9510, 1069, kNone, 0,    0};

// The index must be 0 to 7; it is not checked, and the loops over a group rely on there being
// eight ids.
int Ids(const AdjustGroup& g, int i) {
  const int ids[] = {g.label, g.trackbar, g.minLabel, g.maxLabel, g.centre, g.edit, g.updown, g.unit};
  return ids[i];
}

// Null until InitAdjustDialog stores the sheet, which is why AdjustCommand returns early without
// one.
LPCPROPSHEETPAGEW SheetOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// A sheet without a context counts as stand-alone, so it gets the contrast group as well.
bool Hosted(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted;
}

const AdjustGroup& GroupOf(Value v) {
  return v == Value::Density ? kDensity : v == Value::Brightness ? kBrightness : kContrast;
}

// The value's range as the controls use it, and its step.
struct ValueRange {
  int32_t min, max, step;
};
// The step must not be 0, because callers divide by it. Without a device description the range is
// 0 to 0, so ReadValue then accepts only 0.
ValueRange RangeOf(Value v) {
  const DeviceDescription* d = LibraryDeviceDescription();
  if (!d) return {0, 0, 1};
  if (v == Value::Density) return {d->DensityMin, d->DensityMax, 1};
  // The ends are made multiples of 5, so a value truncated to a multiple of 5 stays inside them.
  const StepRange r = v == Value::Brightness ? NarrowToFives(d->BrightnessMin, d->BrightnessMax)
                                             : NarrowToFives(d->ContrastMin, d->ContrastMax);
  return {r.min5, r.max5, 5};
}

int8_t* FieldOf(OEMDEV* dev, Value v) {
  return v == Value::Density      ? &dev->nMonoDensity
         : v == Value::Brightness ? &dev->nMonoBrightness
                                  : &dev->nMonoContrast;
}

bool ControlRect(HWND dialog, int id, RECT* rect) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return false;
  GetWindowRect(c, rect);
  // Two points are mapped, so both corners turn from screen into dialog coordinates, as MoveWindow
  // needs for a child.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(rect), 2);
  return true;
}

void MoveTo(HWND dialog, int id, int x, int y) {
  RECT r{};
  if (!ControlRect(dialog, id, &r)) return;
  MoveWindow(GetDlgItem(dialog, id), x, y, r.right - r.left, r.bottom - r.top, TRUE);
}

// Each control of one group goes where the control at the same place of the other group is; centre labels
// keep their own x.
void MoveGroupOnto(HWND dialog, const AdjustGroup& from, const AdjustGroup& onto) {
  for (int i = 0; i < 8; ++i) {
    RECT own{}, target{};
    if (!ControlRect(dialog, Ids(from, i), &own) || !ControlRect(dialog, Ids(onto, i), &target)) continue;
    // Only the position is taken over and MoveTo keeps the control's size. A control missing in
    // either group is skipped, and the others still move.
    MoveTo(dialog, Ids(from, i), i == 4 ? own.left : target.left, target.top);
  }
}

void ShowGroup(HWND dialog, const AdjustGroup& g, bool show) {
  for (int i = 0; i < 8; ++i)
    if (HWND c = GetDlgItem(dialog, Ids(g, i))) ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}

// Does not set the trackbar. A single-line edit answers the new text with EN_CHANGE, and
// OnEditChange then moves the trackbar.
void ShowValue(HWND dialog, const OEMDEV* dev, Value v) {
  const AdjustGroup& g = GroupOf(v);
  const int value = *FieldOf(const_cast<OEMDEV*>(dev), v);
  SendDlgItemMessageW(dialog, g.updown, UDM_SETPOS32, 0, value);
  SetDlgItemInt(dialog, g.edit, static_cast<UINT>(value), TRUE);
}

// Reads the edit as a signed integer within the value's range; stores it (brightness and contrast truncated
// toward 0 to a multiple of 5) and answers true, else leaves the field and answers false.
bool ReadValue(HWND dialog, OEMDEV* dev, Value v) {
  WCHAR text[65] = {};
  GetDlgItemTextW(dialog, GroupOf(v).edit, text, 65);
  const WCHAR* p = text;
  bool negative = false;
  if (*p == WSTR('-')) {
    negative = true;
    ++p;
  }
  // An empty edit or a lone minus sign, as seen while typing, is no number yet and leaves the
  // field alone.
  if (!*p) return false;
  int64_t n = 0;
  for (; *p; ++p) {
    if (*p < WSTR('0') || *p > WSTR('9')) return false;
    n = n * 10 + (*p - WSTR('0'));
    // Stops long before n could overflow, however many digits the text holds.
    if (n > 100000) return false;
  }
  if (negative) n = -n;
  const ValueRange r = RangeOf(v);
  // Checked before the truncation: with a range of -50 to 50, 52 is refused and not turned into
  // 50.
  if (n < r.min || n > r.max) return false;
  // Integer division drops the rest: 13 gives 10 and -13 gives -10. The edit keeps the text as
  // typed.
  if (r.step == 5) n = n / 5 * 5;
  *FieldOf(dev, v) = static_cast<int8_t>(n);
  return true;
}

void ApplyReadOnly(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  if (HWND unit = GetDlgItem(dialog, kDensity.unit)) ShowWindow(unit, SW_HIDE);
  // Controls are only ever disabled here, not enabled, so calling it again does no harm.
  if (CanChangeDocumentSettings(sheet)) return;
  for (const AdjustGroup* g : {&kDensity, &kBrightness, &kContrast})
    for (int i = 0; i < 8; ++i)
      if (HWND c = GetDlgItem(dialog, Ids(*g, i))) EnableWindow(c, FALSE);
}

void SetUpGroup(HWND dialog, Value v) {
  const AdjustGroup& g = GroupOf(v);
  const ValueRange r = RangeOf(v);
  SendDlgItemMessageW(dialog, g.edit, EM_LIMITTEXT, static_cast<WPARAM>(GetMaxDigitCount(r.min, r.max)), 0);
  HWND updown = GetDlgItem(dialog, g.updown);
  if (updown) {
    // A buddy the up-down already has is kept; only one without a buddy is tied to the edit.
    if (!SendMessageW(updown, UDM_GETBUDDY, 0, 0))
      SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, g.edit)), 0);
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(r.min), r.max);
    // The arrows move by the value's own step, so brightness and contrast stay on multiples of 5.
    UDACCEL accel{0, static_cast<UINT>(r.step)};
    SendMessageW(updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  }
  // The trackbar counts steps, not values: -50 to 50 with step 5 becomes -10 to 10, and each notch
  // is worth 5.
  SendDlgItemMessageW(dialog, g.trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(r.min / r.step, r.max / r.step));
  WCHAR text[16];
  platform::FormatW(text, WSTR("%d"), r.min);
  SetDlgItemTextW(dialog, g.minLabel, text);
  platform::FormatW(text, WSTR("+%d"), r.max);
  SetDlgItemTextW(dialog, g.maxLabel, text);
}

BOOL InitAdjustDialog(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // The copy is taken before any control can write to the OEMDEV, so Cancel returns to the state
  // at opening.
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  if (const DialogTextTable* common = FindDialogTextTable("Property_0"))
    ApplyDlgDispStringsCmnItem(dialog, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_ColorAdjust_T1")) ApplyDlgDispStrings(dialog, own->rows);
  UpdateMessageArea(dialog, sheet, kAdjustTemplate, 1);

  // These places are measured before anything moves; the old bottom of the contrast group is the
  // base for dy.
  RECT window{}, ok{}, contrastCentre{};
  GetWindowRect(dialog, &window);
  const bool haveOk = ControlRect(dialog, IDOK, &ok);
  ControlRect(dialog, kContrast.centre, &contrastCentre);
  const bool standalone = !Hosted(sheet);
  // Contrast must move first, while brightness is still in its old place; in the other order both
  // groups would end up on density's place.
  if (standalone) MoveGroupOnto(dialog, kContrast, kBrightness);
  MoveGroupOnto(dialog, kBrightness, kDensity);
  RECT lowest{};
  int dy = 0;
  // dy is the height set free below the last group shown. Say the centre labels end at 80, 140 and
  // 200: stand-alone, contrast now ends at 140 and dy is 60; hosted, brightness ends at 80 and dy
  // is 120.
  if (ControlRect(dialog, standalone ? kContrast.centre : kBrightness.centre, &lowest))
    dy = contrastCentre.bottom - lowest.bottom;
  // The dialog is only ever made smaller; a layout that would need more room stays as it is.
  if (dy < 0) dy = 0;
  if (dy > 0) {
    for (int id : {kMessageArea, static_cast<int>(IDOK), static_cast<int>(IDCANCEL), kHelp, kDefault}) {
      RECT r{};
      if (ControlRect(dialog, id, &r)) MoveTo(dialog, id, r.left, r.top - dy);
    }
    // The dialog shrinks so that OK keeps its distance from the dialog's bottom.
    if (haveOk)
      MoveWindow(dialog, window.left, window.top, window.right - window.left, window.bottom - window.top - dy, TRUE);
  }
  ShowGroup(dialog, kDensity, false);
  if (!standalone) ShowGroup(dialog, kContrast, false);
  // Ranges come before values, since the up-down and the trackbar hold positions within their
  // current range.
  for (Value v : {Value::Density, Value::Brightness, Value::Contrast}) SetUpGroup(dialog, v);
  if (dev)
    for (Value v : {Value::Density, Value::Brightness, Value::Contrast}) {
      ShowValue(dialog, dev, v);
      const ValueRange r = RangeOf(v);
      SendDlgItemMessageW(dialog, GroupOf(v).trackbar, TBM_SETPOS, TRUE, *FieldOf(dev, v) / r.step);
    }
  DoConstraints(0, dialog, nullptr, 0, -1);
  // Comes after the constraints, so that on a read-only sheet the disabled state is the last word.
  ApplyReadOnly(dialog, sheet);
  // FALSE keeps the dialog manager from setting the default focus.
  return FALSE;
}

// WM_HSCROLL names the trackbar by window, not by id, so the value is found by comparing handles.
INT_PTR OnTrackbar(HWND dialog, HWND trackbar) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  if (!dev) return 0;
  for (Value v : {Value::Density, Value::Brightness, Value::Contrast}) {
    const AdjustGroup& g = GroupOf(v);
    if (GetDlgItem(dialog, g.trackbar) != trackbar) continue;
    // Back from steps to the value: position -3 with step 5 is -15.
    const int value = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)) * RangeOf(v).step;
    SendDlgItemMessageW(dialog, g.updown, UDM_SETPOS32, 0, value);
    SetDlgItemInt(dialog, g.edit, static_cast<UINT>(value), TRUE);
    // The value is stored by way of the edit text, so a trackbar move passes the same checks as
    // typing.
    ReadValue(dialog, dev, v);
  }
  return 0;
}

INT_PTR OnEditChange(HWND dialog, Value v) {
  OEMDEV* dev = GetSheetOEMDEV(SheetOf(dialog));
  const AdjustGroup& g = GroupOf(v);
  WCHAR text[65] = {};
  GetDlgItemTextW(dialog, g.edit, text, 65);
  FilterNumericInput(dialog, g.edit, text, TRUE, FALSE);
  // ReadValue reads the edit again, so it sees the text as the filter left it. With a range of -50
  // to 50, typing 70 stores 5 at the first digit; 70 is then refused and field and trackbar stay
  // at 5. TBM_SETPOS sends no WM_HSCROLL, so this does not loop back into OnTrackbar.
  if (dev && ReadValue(dialog, dev, v))
    SendDlgItemMessageW(dialog, g.trackbar, TBM_SETPOS, TRUE, *FieldOf(dev, v) / RangeOf(v).step);
  return 1;
}

INT_PTR OnOk(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev) {
    // Hosted in another sheet, only brightness is this dialog's to check; alone it checks contrast too.
    static constexpr Value kChecked[] = {Value::Brightness, Value::Contrast};
    const std::span<const Value> checked(kChecked, Hosted(sheet) ? 1 : 2);
    for (Value v : checked) {
      // A refused text left the field at its last good value without notice, so the text is read
      // once more and the user is told here.
      if (ReadValue(dialog, dev, v)) continue;
      const ValueRange r = RangeOf(v);
      ShowMessageBox(dialog, 1, 2, v == Value::Brightness ? 80 : 81, MB_OK | MB_ICONWARNING, r.min, r.max);
      FocusDlgItem(dialog, GroupOf(v).edit);
      // Returns without EndDialog, so the dialog stays open with the focus on the wrong edit.
      return 1;
    }
  }
  EndDialog(dialog, IDOK);
  return 1;
}

INT_PTR OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  FocusDlgItem(dialog, kDefault);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  // Without an OEMDEV or its defaults nothing is changed.
  if (!def) return 1;
  bool changed = false;
  for (Value v : {Value::Density, Value::Brightness, Value::Contrast}) {
    // Only these three fields are taken from the defaults, the hidden density included; the rest
    // of the OEMDEV stays.
    int8_t* field = FieldOf(dev, v);
    const int8_t value = *FieldOf(const_cast<OEMDEV*>(def), v);
    if (*field != value) changed = true;
    *field = value;
  }
  for (Value v : {Value::Density, Value::Brightness, Value::Contrast}) ShowValue(dialog, dev, v);
  // The constraints and the message area need another run only if a field really got a new value.
  if (changed) {
    DoConstraints(0, dialog, nullptr, 0, -1);
    UpdateMessageArea(dialog, sheet, kAdjustTemplate, 1);
  }
  ApplyReadOnly(dialog, sheet);
  return 1;
}

INT_PTR AdjustCommand(HWND dialog, WPARAM wParam) {
  LPCPROPSHEETPAGEW sheet = SheetOf(dialog);
  if (!sheet) return 0;
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE) {
    if (id == kDensity.edit) return OnEditChange(dialog, Value::Density);
    if (id == kBrightness.edit) return OnEditChange(dialog, Value::Brightness);
    if (id == kContrast.edit) return OnEditChange(dialog, Value::Contrast);
    return 0;
  }
  switch (id) {
    case IDOK:
      return OnOk(dialog, sheet);
    case IDCANCEL: {
      OEMDEV* dev = GetSheetOEMDEV(sheet);
      // Puts back the whole OEMDEV, so changes that the constraints made while the dialog was open
      // go too.
      if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *dev = *backup;
      EndDialog(dialog, IDCANCEL);
      return 1;
    }
    case kDefault:
      return OnDefault(dialog, sheet);
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, 6150);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Division truncates toward 0, so the ends of a range that spans 0 move inward: -52 and 53 become
// -50 and 50.
StepRange NarrowToFives(int32_t minimum, int32_t maximum) { return {minimum / 5 * 5, maximum / 5 * 5}; }

INT_PTR CALLBACK ColorAdjustmentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The device hook comes first; when it takes the message, its result is returned and nothing
  // below runs, the setup at WM_INITDIALOG included.
  if (INT_PTR hooked = 0; OfferToDeviceHook(kAdjustTemplate, dialog, message, wParam, lParam, &hooked)) return hooked;
  switch (message) {
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kAdjustHelpMap);
      return 0;
    case WM_INITDIALOG:
      return InitAdjustDialog(dialog, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return AdjustCommand(dialog, wParam);
    case WM_HSCROLL:
      // lParam is 0 when the message comes from a window's own scroll bar and not from a control.
      return lParam ? OnTrackbar(dialog, reinterpret_cast<HWND>(lParam)) : 0;
    default:
      return 0;
  }
}
