// The Binding Margin Setting dialog: the front and back margins in mm or inch, "Same as Front Side" and
// the shift mode.
#include <iterator>

#include "clip_test.h"
#include "constraint_check.h"
#include "device_description.h"
#include "edit_values.h"
#include "help.h"
#include "layout_dialogs.h"
#include "layout_lists.h"
#include "message_area.h"
#include "page_skeleton.h"
#include "paper_view_draw.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_defaults.h"
#include "shift_units.h"

namespace {

// Runs the dialog that edits the front and back binding margins, their unit, the "same as front"
// choice and the shift mode directly in the sheet's OEMDEV. Each margin is held as a pair, whole
// millimetres and hundredths of an inch, and the code writes both halves together. Text changes
// are the common path: typing, the spin buttons and program writes all end in an edit change,
// which OnTyping parses and stores. The unit radio button, not the OEMDEV field, decides how edit
// texts are read and shown, so it has to be right before a width is read or written. Unit, mode
// and same-side changes pass through DoConstraints and are put back when it declines or refuses
// them.
constexpr int32_t kHook = 117;
constexpr int kFrontEdit = 1362, kFrontSpin = 1364, kFrontLabel = 1347, kBackEdit = 1365, kBackSpin = 1367,
              kBackLabel = 1348, kBackText = 1345, kSame = 1423, kParallel = 1242, kStretch = 1243, kMm = 1240,
              kInch = 1241, kPicture = 1591;
// Longest edit text the handlers read, in characters without the terminator; buffers are one
// larger.
constexpr int kEditUnits = 260;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// Pairs of control id and help id, closed by 0, 0.
const DWORD kHelpMap[] = {1410, 2340, 1591, 2340, 1242, 2340, 1243, 2340, 1343, 2300,    1362, 2300, 1364, 2300,
                          1347, 2300, 1345, 2310, 1399, 2310, 1365, 2310, 1367, 2310,    1348, 2310, 1423, 2320,
                          1409, 2330, 1240, 2330, 1241, 2330, 1032, 9510, 1069, kNoHelp, 0,    0};

// Created by Init ahead of its first DoConstraints call; the later constraint checks pass the same
// window.
HWND g_tooltip = nullptr;

// The values index kEdit, kSpin and kLabel, so their order has to match those arrays.
enum Side { kFront = 0, kBack = 1 };
constexpr int kEdit[2] = {kFrontEdit, kBackEdit};
constexpr int kSpin[2] = {kFrontSpin, kBackSpin};
constexpr int kLabel[2] = {kFrontLabel, kBackLabel};

// The range is in millimetres whatever unit is shown; callers convert it with BindingInchRange
// when they need inches.
ShiftRange RangeOf(int side) {
  return ReadShiftRange(side == kFront ? "BindShift_Front" : "BindShift_Back", kBindingMarginBuiltIn);
}
// Reads the radio button rather than byBindingUnit. OnUnit relies on this: it flips the button for
// a moment to have texts read in the other unit.
bool InchShown(HWND dialog) { return IsDlgButtonChecked(dialog, kInch) == BST_CHECKED; }
bool OneSided(const OEMDEV* dev) { return dev->nDuplex == 1; }

ShiftValue Get(const OEMDEV* dev, int side) {
  return side == kFront ? ShiftValue{dev->nBindingUp, dev->nBindingUp_Inch}
                        : ShiftValue{dev->nBindingDown, dev->nBindingDown_Inch};
}
void Set(OEMDEV* dev, int side, ShiftValue v) {
  if (side == kFront)
    dev->nBindingUp = v.mm, dev->nBindingUp_Inch = v.inch;
  else
    dev->nBindingDown = v.mm, dev->nBindingDown_Inch = v.inch;
}
// Copies both halves of the pair, so the back gets exactly the front's values with no conversion
// between units.
void BackFollowsFront(OEMDEV* dev) { Set(dev, kBack, Get(dev, kFront)); }

void FormatWidth(bool inch, ShiftValue v, WCHAR* out, int cch) {
  if (inch)
    FormatHundredths(v.inch, out, cch);
  else
    platform::FormatW(out, static_cast<size_t>(cch), WSTR("%d"), static_cast<int>(v.mm));
}

// Shows the stored margin in the unit of the radio button. SetRanges has to run first after a unit
// change, because the up-down control forces a position outside its range to the nearest limit.
void ShowWidth(HWND dialog, LPCPROPSHEETPAGEW sheet, int side) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const bool inch = InchShown(dialog);
  const ShiftValue v = Get(dev, side);
  WCHAR text[32] = {};
  FormatWidth(inch, v, text, 32);
  WriteSpinText(sheet, dialog, kEdit[side], text);
  // Clears the flag once the text is written, so that a leftover one cannot make OnTyping skip the
  // spin position on the next keystroke.
  SetSpinFlag(sheet, false);
  SendDlgItemMessageW(dialog, kSpin[side], UDM_SETPOS32, 0, inch ? v.inch : v.mm);
}

// Spin limits, text length and range label all depend on the unit shown, and each side has its own
// range. In inches the spin counts hundredths, so a position of 50 stands for 0.50.
void SetRanges(HWND dialog) {
  const bool inch = InchShown(dialog);
  for (int side : {kFront, kBack}) {
    const ShiftRange mm = RangeOf(side);
    const ShiftRange shown = inch ? BindingInchRange(mm) : mm;
    SendDlgItemMessageW(dialog, kSpin[side], UDM_SETRANGE32, static_cast<WPARAM>(shown.minimum), shown.maximum);
    SendDlgItemMessageW(dialog, kEdit[side], EM_LIMITTEXT, static_cast<WPARAM>(BindingEditLimit(inch, mm)), 0);
    WCHAR label[64] = {};
    FormatBindingRangeLabel(inch, mm, label, std::size(label));
    SetDlgItemTextW(dialog, kLabel[side], label);
  }
}

// One-sided output disables the check box and the back controls; two-sided output leaves the back
// editable only while it does not follow the front.
void EnableRules(HWND dialog, const OEMDEV* dev) {
  const bool twoSided = !OneSided(dev);
  EnableWindow(GetDlgItem(dialog, kSame), twoSided ? TRUE : FALSE);
  for (int id : {kBackText, kBackEdit, kBackSpin, kBackLabel})
    if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, twoSided && !dev->bBindingSame ? TRUE : FALSE);
}

void ShowAll(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // The unit button comes first because SetRanges and ShowWidth both read it through InchShown.
  CheckRadioButton(dialog, kMm, kInch, dev->byBindingUnit ? kInch : kMm);
  SetRanges(dialog);
  ShowWidth(dialog, sheet, kFront);
  ShowWidth(dialog, sheet, kBack);
  CheckDlgButton(dialog, kSame, dev->bBindingSame ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(dialog, kParallel, kStretch, dev->nBindingMode ? kStretch : kParallel);
  EnableRules(dialog, dev);
}

// Reads a side's edit and stores it (filtered first); false when empty or out of range without clamp.
bool StoreSide(HWND dialog, LPCPROPSHEETPAGEW sheet, int side, bool clamp) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  WCHAR text[kEditUnits + 1] = {};
  ReadEditText(dialog, kEdit[side], text, kEditUnits + 1);
  const bool inch = InchShown(dialog);
  FilterNumericInput(dialog, kEdit[side], text, FALSE, inch ? TRUE : FALSE);
  // The text is converted into a copy of the pair, so a refused text leaves the stored margin as
  // it was.
  ShiftValue v = Get(dev, side);
  if (!StoreBindingText(text, inch, RangeOf(side), clamp, &v)) return false;
  Set(dev, side, v);
  return true;
}

INT_PTR Init(HWND dialog, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = StartLayoutDialog(dialog, lParam, "Dlg_SetBindShift");
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  CreateNoteTooltips(dialog);
  g_tooltip = CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  if (!dev) return TRUE;
  // Taken before the one-sided adjustment below, so the backup keeps the values the dialog was
  // opened with.
  BackUpSheetOEMDEV(sheet);
  // One-sided output has no separate back margin: the back is tied to the front here, and
  // EnableRules keeps the user from untying it.
  if (OneSided(dev)) {
    dev->bBindingSame = 1;
    BackFollowsFront(dev);
  }
  SetSpinFlag(sheet, false);
  for (int side : {kFront, kBack}) {
    SendDlgItemMessageW(dialog, kSpin[side], UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kEdit[side])),
                        0);
    SendDlgItemMessageW(dialog, kSpin[side], UDM_SETBASE, 10, 0);
  }
  ShowAll(dialog, sheet);
  // Follows ShowAll, whose EnableRules call enables or disables some of the same controls.
  LockReadOnlyControls(
      dialog, sheet, {1410, 1242, 1243, 1343, 1362, 1364, 1347, 1345, 1365, 1367, 1348, 1423, 1409, 1240, 1241, 1032});
  return TRUE;
}

// Runs on each change of an edit, including those made by ShowWidth and OnSpin. A text that is out
// of range is not corrected while the user types; the last accepted margin stays stored until a
// valid text arrives.
void OnTyping(HWND dialog, int side) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  WCHAR text[kEditUnits + 1] = {};
  ReadEditText(dialog, kEdit[side], text, kEditUnits + 1);
  const bool inch = InchShown(dialog);
  FilterNumericInput(dialog, kEdit[side], text, FALSE, inch ? TRUE : FALSE);
  int32_t value = ParseDecimalHundredths(text);
  // The parser returns hundredths, which suit the inch spin as they are. Millimetres are rounded
  // to whole numbers: "12" gives 1200, and (1200 + 50) / 100 is 12.
  if (!inch) value = (value + 50) / 100;
  // A set flag marks text written by the program, for which the spin is not moved again.
  if (!TakeSpinFlag(sheet)) SendDlgItemMessageW(dialog, kSpin[side], UDM_SETPOS32, 0, value);
  ShiftValue v = Get(dev, side);
  if (StoreBindingText(text, inch, RangeOf(side), false, &v)) Set(dev, side, v);
  // Writing the back edit raises its own change, so OnTyping runs once more for the back and
  // stores it against the back's range. That nested call stops there because its side is not the
  // front.
  if (side == kFront && dev->bBindingSame) {
    SetSpinFlag(sheet, true);
    SetDlgItemTextW(dialog, kBackEdit, text);
  }
}

// Only writes the new text; the edit change this raises makes OnTyping store the margin. Returning
// FALSE lets the up-down control carry out its own move.
INT_PTR OnSpin(HWND dialog, const NMUPDOWN* ud) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  const int side = ud->hdr.idFrom == static_cast<UINT_PTR>(kFrontSpin) ? kFront : kBack;
  const int value = SpinTarget(ud->hdr.hwndFrom, ud->iPos, ud->iDelta);
  WCHAR text[32] = {};
  if (InchShown(dialog))
    FormatHundredths(value, text, 32);
  else
    platform::FormatW(text, WSTR("%d"), value);
  WriteSpinText(sheet, dialog, kEdit[side], text);
  return FALSE;
}

// Converts the margins when the unit changes: store the texts in the old unit, switch, then show
// and store them again in the new one.
void OnUnit(HWND dialog, int id) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // The edits still hold the old unit's texts.
  const bool nowInch = id == kInch;
  // The click has already moved the radio button to the new unit. It is set back for the two
  // StoreSide calls, which would otherwise read a millimetre text as inches or the reverse.
  CheckRadioButton(dialog, kMm, kInch, nowInch ? kMm : kInch);
  // Clamping brings an out-of-range text to a limit, so a half-typed value does not block the unit
  // change.
  StoreSide(dialog, sheet, kFront, true);
  StoreSide(dialog, sheet, kBack, true);
  CheckRadioButton(dialog, kMm, kInch, id);
  const uint8_t old = dev->byBindingUnit;
  dev->byBindingUnit = IsDlgButtonChecked(dialog, kMm) == BST_CHECKED ? 0 : 1;
  const int result = DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(id), -1);
  // The check sees the new unit already in the OEMDEV, so a refusal has to restore both the field
  // and the button before the widths are shown again.
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->byBindingUnit = old;
    CheckRadioButton(dialog, kMm, kInch, old ? kInch : kMm);
  }
  SetRanges(dialog);
  ShowWidth(dialog, sheet, kFront);
  ShowWidth(dialog, sheet, kBack);
  // Reading the new texts back holds each margin to the range of the unit now shown, and the
  // ShowWidth calls after it display what was really stored.
  StoreSide(dialog, sheet, kFront, true);
  StoreSide(dialog, sheet, kBack, true);
  ShowWidth(dialog, sheet, kFront);
  ShowWidth(dialog, sheet, kBack);
  EnableRules(dialog, dev);
}

void OnMode(HWND dialog, int id) {
  OEMDEV* dev = GetSheetOEMDEV(LayoutDialogSheet(dialog));
  if (!dev) return;
  const uint8_t old = dev->nBindingMode;
  // 0 is parallel and 1 is stretch; PictureIds uses the same meaning to choose its row.
  dev->nBindingMode = IsDlgButtonChecked(dialog, kParallel) == BST_CHECKED ? 0 : 1;
  const int result = DoConstraints(0, dialog, g_tooltip, static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->nBindingMode = old;
    CheckRadioButton(dialog, kParallel, kStretch, old ? kStretch : kParallel);
  }
  EnableRules(dialog, dev);
  // The picture depends on the mode, so it is redrawn by Draw through WM_DRAWITEM.
  if (HWND picture = GetDlgItem(dialog, kPicture)) InvalidateRect(picture, nullptr, TRUE);
}

void OnSame(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const uint8_t old = dev->bBindingSame;
  dev->bBindingSame = IsDlgButtonChecked(dialog, kSame) == BST_CHECKED ? 1 : 0;
  const int result = DoConstraints(0, dialog, g_tooltip, kSame, -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    dev->bBindingSame = old;
    CheckDlgButton(dialog, kSame, old ? BST_CHECKED : BST_UNCHECKED);
  }
  // The back's earlier margin is overwritten here. Clearing the box later only makes the back
  // editable again, starting from the front's value.
  if (dev->bBindingSame) BackFollowsFront(dev);
  ShowWidth(dialog, sheet, kBack);
  EnableRules(dialog, dev);
}

// Unlike a unit change, OK does not clamp: a refused text brings a warning with the permitted
// range, puts the focus on that edit and leaves the dialog open.
void OnOk(HWND dialog) {
  LPCPROPSHEETPAGEW sheet = LayoutDialogSheet(dialog);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // Stored before the sides are checked because the warning chooses its message and numbers by
  // this field.
  dev->byBindingUnit = IsDlgButtonChecked(dialog, kMm) == BST_CHECKED ? 0 : 1;
  dev->bBindingSame = IsDlgButtonChecked(dialog, kSame) == BST_CHECKED ? 1 : 0;
  auto warn = [&](int side) {
    const ShiftRange mm = RangeOf(side);
    if (dev->byBindingUnit) {
      const ShiftRange in = BindingInchRange(mm);
      // Hundredths are split into whole inches and the rest for the message: a maximum of 125 is
      // passed as 1 and 25.
      ShowLayoutRangeWarning(dialog, 41, {in.minimum / 100, in.minimum % 100, in.maximum / 100, in.maximum % 100});
    } else {
      ShowLayoutRangeWarning(dialog, 40, {mm.minimum, mm.maximum});
    }
    FocusDlgItem(dialog, kEdit[side]);
  };
  // The front is stored first, since a back that follows it copies the stored pair.
  if (!StoreSide(dialog, sheet, kFront, false)) return warn(kFront);
  if (dev->bBindingSame)
    BackFollowsFront(dev);
  else if (!StoreSide(dialog, sheet, kBack, false))
    return warn(kBack);
  dev->nBindingMode = IsDlgButtonChecked(dialog, kParallel) == BST_CHECKED ? 0 : 1;
  EndDialog(dialog, IDOK);
}

void OnDefault(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, const OEMDEV* def) {
  dev->nBindingMode = def->nBindingMode;
  dev->bBindingSame = def->bBindingSame;
  dev->nBindingUp = def->nBindingUp;
  dev->nBindingDown = def->nBindingDown;
  // The inch halves are derived from the default millimetres instead of being copied, so both
  // halves describe the same margin.
  dev->nBindingUp_Inch = static_cast<int16_t>(BindingMmToInch(dev->nBindingUp));
  dev->nBindingDown_Inch = static_cast<int16_t>(BindingMmToInch(dev->nBindingDown));
  // Has to follow the conversions above, because it copies the front's inch half too.
  if (dev->bBindingSame) BackFollowsFront(dev);
  dev->byBindingUnit = def->byBindingUnit;
  ShowAll(dialog, sheet);
  DoConstraints(0, dialog, g_tooltip, 0, -1);
  EnableRules(dialog, dev);
}

// The shift-mode picture by mode, orientation and binding edge (image and mask).
void PictureIds(const OEMDEV* dev, int* image, int* mask) {
  const DeviceDescription* d = LibraryDeviceDescription();
  const bool stretch = dev->nBindingMode != 0;
  // Without a device description this is false and the edge is 0, which selects the first
  // landscape column.
  const bool portrait = d && GetEffectiveOrientation(d, dev->nOrientation, dev) == 1;
  const int edge = d ? GetBindingEdge(d, dev->nOrientation, dev) : 0;
  int column;
  if (portrait)
    column = edge == 1 || edge == 16 ? 1 : edge == 6 || edge == 17 ? 2 : edge == 7 ? 3 : 0;
  else
    column = edge == 2 || edge == 17 ? 1 : edge == 3 ? 2 : edge == 5 || edge == 16 ? 3 : 0;
  // Indexed by mode, then column; each entry holds the image id followed by its mask id.
  static const int kPortrait[2][4][2] = {{{1024, 1036}, {1025, 1037}, {1026, 1038}, {1074, 1075}},
                                         {{1030, 1042}, {1031, 1043}, {1032, 1044}, {1078, 1079}}};
  static const int kLandscape[2][4][2] = {{{1027, 1039}, {1029, 1041}, {1076, 1077}, {1028, 1040}},
                                          {{1033, 1045}, {1035, 1047}, {1080, 1081}, {1034, 1046}}};
  const int(&pair)[2] = portrait ? kPortrait[stretch][column] : kLandscape[stretch][column];
  *image = pair[0];
  *mask = pair[1];
}

INT_PTR Draw(HWND dialog, const DRAWITEMSTRUCT* item) {
  const OEMDEV* dev = GetSheetOEMDEV(LayoutDialogSheet(dialog));
  if (!item || !dev) return FALSE;
  if (item->CtlID == 1399) {
    DrawNoteMarks(dialog, 1399, item);
    return TRUE;
  }
  if (item->CtlID != static_cast<UINT>(kPicture)) return FALSE;
  int image = 0, mask = 0;
  PictureIds(dev, &image, &mask);
  paperview::DrawImagePair(item->hDC, image, mask, item->rcItem.left, item->rcItem.top);
  return TRUE;
}

// Lists the controls that carry a caption, each with its kind; the edits and spins are left out.
void ClipTest(HWND dialog, DWORD mode) {
  ClipTestLayoutDialog(dialog, WSTR("Binding Margin Settings Dialog"),
                       {{1410, kClipGroupBox, nullptr},
                        {1409, kClipGroupBox, nullptr},
                        {1242, kClipRadioButton, nullptr},
                        {1243, kClipRadioButton, nullptr},
                        {1240, kClipRadioButton, nullptr},
                        {1241, kClipRadioButton, nullptr},
                        {1343, kClipStatic, nullptr},
                        {1347, kClipStatic, nullptr},
                        {1345, kClipStatic, nullptr},
                        {1348, kClipStatic, nullptr},
                        {1423, kClipCheckBox, nullptr},
                        {IDOK, kClipPushButton, nullptr},
                        {IDCANCEL, kClipPushButton, nullptr},
                        {1032, kClipPushButton, nullptr},
                        {9, kClipPushButton, nullptr}},
                       mode);
}

}  // namespace

INT_PTR CALLBACK BindingMarginDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR first = 0;
  // The shared handler sees every message first, and what it handles does not reach the switch
  // below.
  if (HandleLayoutDialogFirst(kHook, dialog, message, wParam, lParam, kHelpMap, &first)) return first;
  switch (message) {
    case WM_INITDIALOG:
      return Init(dialog, lParam);
    case WM_DRAWITEM:
      return Draw(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // OnSpin treats any id other than the front spin as the back, so other up-down controls must
      // be kept out here.
      if (header && header->code == static_cast<UINT>(UDN_DELTAPOS) &&
          (header->idFrom == static_cast<UINT_PTR>(kFrontSpin) || header->idFrom == static_cast<UINT_PTR>(kBackSpin)))
        return OnSpin(dialog, reinterpret_cast<const NMUPDOWN*>(lParam));
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (code == EN_CHANGE && (id == kFrontEdit || id == kBackEdit)) {
        OnTyping(dialog, id == kFrontEdit ? kFront : kBack);
        return TRUE;
      }
      if (code != BN_CLICKED) return FALSE;
      // The buttons shared by the layout dialogs are tried first; OnOk, OnDefault and ClipTest are
      // handed over as callbacks, and only unhandled ids reach the switch.
      if (HandleLayoutDialogButton(dialog, id, {OnOk, OnDefault, 2290, ClipTest})) return TRUE;
      switch (id) {
        case kMm:
        case kInch:
          OnUnit(dialog, id);
          return TRUE;
        case kParallel:
        case kStretch:
          OnMode(dialog, id);
          return TRUE;
        case kSame:
          OnSame(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
