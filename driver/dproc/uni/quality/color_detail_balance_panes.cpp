// Panes 148 (cyan, magenta, yellow and black balance), 149 (gray compensation, screen, smoothing) and 162
// (the figure object's matching/balance and screen/smoothing choices on models that are not TYPE2).
#include "color_detail_panes.h"
#include "color_detail_support.h"
#include "color_detail_tables.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "feature_table.h"
#include "message_area.h"
#include "owner_draw.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "static_option_tables.h"

using namespace colordetail;

namespace {

// Lets the user edit int8_t fields of the sheet's OEMDEV through three panes, each with its own
// dialog procedure. A pane fills its controls on CDP_ACTIVATE and reads them back on CDP_APPLY.
// Panes 148 and 149 look up the current colour block at each field access, while pane 162 goes
// straight to EachEtc. The default buttons copy the fields that differ, show the stored values
// again and pass the outcome to FinishDefault. The mode routines are entered from outside the
// dialog procedures and settle which marks and controls are shown or enabled.
constexpr int kDefault = 1032;
// The return value of a dialog procedure only tells Windows whether the message was handled. The
// sender gets the value stored here, and only when the procedure then returns nonzero.
void SetResult(HWND pane, LONG_PTR result) { SetWindowLongPtrW(pane, DWLP_MSGRESULT, result); }

// ---- Pane 148 ----

struct BalanceRow {
  // The control ids of one colour, handed as a whole to the shared row helpers.
  AdjustRow row;
  int chipBitmap;
  // A pointer to member rather than an address, because the block it applies to is known only when
  // BalanceField looks it up.
  int8_t ColorAdjustBalance::*field;
};
// The table order is also the order of validation: if cyan and black are both out of range, the
// warning is for cyan.
const BalanceRow kBalanceRows[] = {
    {{1754, 1755, 1774, 1775, 1756, 1757, 1758, 1778, 85}, 457, &ColorAdjustBalance::nCyan},
    {{1759, 1760, 1764, 1765, 1761, 1762, 1763, 1593, 84}, 459, &ColorAdjustBalance::nMagenta},
    {{1766, 1767, 1768, 1770, 1771, 1772, 1773, 1596, 83}, 461, &ColorAdjustBalance::nYellow},
    {{1481, 1483, 1484, 1485, 1487, 1488, 1489, 1598, 86}, 455, &ColorAdjustBalance::nBlack},
};

// Points into the live OEMDEV, or is null when there is no current block. Callers ask again for
// each use instead of keeping the pointer, and those that read through it must test it first.
int8_t* BalanceField(LPCPROPSHEETPAGEW sheet, const BalanceRow& r) {
  ColorBlock b = CurrentColorBlock(GetSheetOEMDEV(sheet));
  return b ? &(b.balance->*r.field) : nullptr;
}

// Without a block each row shows 0, so no value of an earlier block stays on display.
void ShowBalanceValues(HWND pane, LPCPROPSHEETPAGEW sheet) {
  for (const BalanceRow& r : kBalanceRows) {
    const int8_t* field = BalanceField(sheet, r);
    ShowAdjustRow(pane, r.row, field ? *field : 0);
  }
}

// Checks the recorded pane in table order and stops at the first row that fails, with a warning,
// the focus on its edit and result 0. Rows before the failing one have been read by then: if
// yellow fails, cyan and magenta have already gone through ReadAdjustRow.
INT_PTR ValidateColorBalancePane(HWND pane, LPCPROPSHEETPAGEW sheet) {
  HWND recorded = RecordedColorPane(sheet, kColorBalancePane);
  if (recorded) {
    for (const BalanceRow& r : kBalanceRows) {
      if (ReadAdjustRow(recorded, r.row, BalanceField(sheet, r))) continue;
      WarnAdjustRange(recorded, r.row);
      FocusDlgItem(recorded, r.row.edit);
      SetResult(pane, 0);
      return 0;
    }
  }
  // Takes the rows from the pane that received the message, which need not be the recorded one.
  // With no recorded pane this is the only read.
  for (const BalanceRow& r : kBalanceRows) ReadAdjustRow(pane, r.row, BalanceField(sheet, r));
  SetResult(pane, 1);
  return 1;
}

void DrawChip(const DRAWITEMSTRUCT* item, int bitmapId) {
  // Each draw loads its own copy of the bitmap, so each path past the null test must reach
  // DeleteObject below.
  HBITMAP bitmap = LoadBitmapW(GetImageResourceModule(), MAKEINTRESOURCEW(bitmapId));
  if (!bitmap) return;
  // The size comes packed in 64 bits, width in the low half and height in the high half: 16 * 2^32
  // + 24 is 24 wide and 16 high.
  const uint64_t size = GetBitmapSize(bitmap);
  const int width = static_cast<int>(size & 0xFFFFFFFF), height = static_cast<int>(size >> 32);
  if (HDC mem = CreateCompatibleDC(item->hDC)) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    const RECT& r = item->rcItem;
    // Centred across the item but aligned to its top. For an item from 10 to 50 and a chip 24
    // wide, the left edge is 10 + 20 - 12 = 18.
    BitBlt(item->hDC, r.left + (r.right - r.left) / 2 - width / 2, r.top, width, height, mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC first, since DeleteObject fails on a bitmap that is
    // still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DeleteObject(bitmap);
}

void OnBalanceDefault(HWND pane, LPCPROPSHEETPAGEW sheet) {
  FocusDlgItem(pane, kDefault);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // DefaultBlocks takes both sides as non-const pointers, hence the cast; this function itself
  // only reads from the default side.
  OEMDEV* def = dev ? const_cast<OEMDEV*>(LoadSheetDefaultOEMDEV(sheet)) : nullptr;
  ColorBlock into, from;
  DefaultBlocks(sheet, dev, def, &into, &from);
  bool changed = false;
  // The |= matters: unlike ||, it evaluates the copy for each row even after one has already
  // differed, so one press resets all four colours.
  if (into && from)
    for (const BalanceRow& r : kBalanceRows) changed |= CopyIfDifferent(into.balance->*r.field, from.balance->*r.field);
  ShowBalanceValues(pane, sheet);
  FinishDefault(pane, sheet, kColorBalancePane, changed, true, true, true);
}

// ---- Pane 149 ----

constexpr int kPureBlackCombo = 1777, kScreenCombo = 1748, kSmoothingCombo = 1752, kSmoothingLabel = 1750,
              kSmoothingMark = 2221;

// An id other than the first two falls through to smoothing, so callers must pass one of the three
// combo ids.
int8_t* OthersField(LPCPROPSHEETPAGEW sheet, int controlId) {
  ColorBlock b = CurrentColorBlock(GetSheetOEMDEV(sheet));
  if (!b) return nullptr;
  if (controlId == kPureBlackCombo) return &b.others->nPureBlack;
  if (controlId == kScreenCombo) return &b.others->nScreen;
  return &b.others->nSmoothing;
}

// Follows the same fall-through as OthersField, so that a combo's rows and its field belong
// together.
const OptionItem* OthersRows(int controlId) {
  if (controlId == kPureBlackCombo) return static_cast<const OptionItem*>(FindStaticOptionTable("ColAdj_PureBlack"));
  return controlId == kScreenCombo ? ColorScreenRows() : ColorSmoothingRows();
}

// Without a block the combos keep the selection they have.
void SelectOthersValues(HWND pane, LPCPROPSHEETPAGEW sheet) {
  for (int id : {kPureBlackCombo, kScreenCombo, kSmoothingCombo})
    if (const int8_t* field = OthersField(sheet, id)) SelectOptionValue(pane, id, *field);
}

// A combo with no selected row leaves its field unchanged. The row value is narrowed to int8_t, so
// option values must lie within -128..127.
void StoreOthers(HWND pane, LPCPROPSHEETPAGEW sheet) {
  for (int id : {kPureBlackCombo, kScreenCombo, kSmoothingCombo}) {
    int8_t* field = OthersField(sheet, id);
    const OptionItemHead* row = SelectedRow(pane, id);
    if (field && row) *field = static_cast<int8_t>(row->nValue);
  }
}

// A missing feature table or a keyword with no row (a negative index) counts as not locked.
bool SmoothingLocked() {
  if (!FeatureTable) return false;
  const int row = FindFeatureRowByKeyword(FeatureTable, WSTR("ColAdj_Smoothing"), nullptr);
  return row >= 0 && FeatureTable[row].bLocked;
}

void OnOthersDefault(HWND pane, LPCPROPSHEETPAGEW sheet) {
  FocusDlgItem(pane, kDefault);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  OEMDEV* def = dev ? const_cast<OEMDEV*>(LoadSheetDefaultOEMDEV(sheet)) : nullptr;
  ColorBlock into, from;
  DefaultBlocks(sheet, dev, def, &into, &from);
  bool changed = false;
  // When either block is missing nothing is copied, but the combos are still selected again and
  // FinishDefault still runs, with changed false.
  if (into && from) {
    changed |= CopyIfDifferent(into.others->nPureBlack, from.others->nPureBlack);
    changed |= CopyIfDifferent(into.others->nScreen, from.others->nScreen);
    changed |= CopyIfDifferent(into.others->nSmoothing, from.others->nSmoothing);
  }
  SelectOthersValues(RecordedColorPane(sheet, kColorOthersPane), sheet);
  FinishDefault(pane, sheet, kColorOthersPane, changed, true, true, true);
}

// ---- Pane 162 ----

constexpr int kMatchBalanceCombo = 1887, kScreenSmoothCombo = 1889;

// Needs only the OEMDEV, not a current block: the two choices are a single pair in EachEtc. An id
// other than kMatchBalanceCombo yields the screen and smoothing field.
int8_t* EachField(LPCPROPSHEETPAGEW sheet, int controlId) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return nullptr;
  return controlId == kMatchBalanceCombo ? &dev->ColorAdjustMFP.EachEtc.nMatchBalance
                                         : &dev->ColorAdjustMFP.EachEtc.nScreenSmooth;
}

void SelectEachValues(HWND pane, LPCPROPSHEETPAGEW sheet) {
  for (int id : {kMatchBalanceCombo, kScreenSmoothCombo})
    if (const int8_t* field = EachField(sheet, id)) SelectOptionValue(pane, id, *field);
}

void OnEachDefault(HWND pane, LPCPROPSHEETPAGEW sheet) {
  FocusDlgItem(pane, kDefault);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* def = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  bool changed = false;
  const int object = HostSelectedObject(sheet);
  // Defaults are copied only under match setting 1 with an object other than 0 and 1 selected.
  // Object 2 is reset, while 0, 1 and a negative result leave both fields as they are.
  if (dev && def && dev->ColorAdjustMFP.nMatchSettings == 1 && object >= 0 && object != 0 && object != 1) {
    changed |= CopyIfDifferent(dev->ColorAdjustMFP.EachEtc.nMatchBalance, def->ColorAdjustMFP.EachEtc.nMatchBalance);
    changed |= CopyIfDifferent(dev->ColorAdjustMFP.EachEtc.nScreenSmooth, def->ColorAdjustMFP.EachEtc.nScreenSmooth);
  }
  SelectEachValues(pane, sheet);
  FinishDefault(pane, sheet, kEachObjectPane, changed, true, true, true);
}

}  // namespace

// ---- Mode routines ----

void SetColorBalancePaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode) {
  if (mode == kPaneModeVisible) {
    ShowMarks(window, {2226}, true);
    if (HWND pane = RecordedColorPane(sheet, kColorBalancePane)) {
      // These are the eighth numbers of the kBalanceRows entries; they are hidden, while the other
      // controls of each row are only disabled below.
      for (int id : {1596, 1593, 1778, 1598}) ShowDlgItem(pane, id, FALSE);
      // Repeats the first seven numbers of each kBalanceRows entry. The list is not derived from
      // the table, so a changed id must be changed in both places.
      for (int id : {1766, 1767, 1768, 1770, 1771, 1772, 1773, 1759, 1760, 1764, 1765, 1761, 1762, 1763,
                     1754, 1755, 1774, 1775, 1756, 1757, 1758, 1481, 1483, 1484, 1485, 1487, 1488, 1489})
        if (HWND c = GetDlgItem(pane, id)) EnableWindow(c, FALSE);
    }
  } else if (mode == kPaneModeHidden) {
    if (HWND mark = window ? GetDlgItem(window, 2226) : nullptr) ShowWindow(mark, SW_HIDE);
  }
  DisableReadOnlyList(sheet, kColorBalancePane);
}

void SetColorOthersPaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode) {
  if (mode == kPaneModeVisible) {
    ShowMarks(window, {kSmoothingMark}, true);
    const OEMDEV* dev = GetSheetOEMDEV(sheet);
    const DeviceDescription* d = LibraryDeviceDescription();
    // Without an OEMDEV both values are -1, which is not setting 1, so the smoothing row is shown
    // and the object test below is skipped.
    const int settingMode = dev ? dev->ColorAdjustMFP.nMatchSettings : -1;
    const int object = dev ? dev->ColorAdjustMFP.nMatchType : -1;
    // Example without ColAdj_Smoothing and with setting 1: object 2 shows the row on a model that
    // is not TYPE2 and hides it on a TYPE2 one, while objects 0 and 1 hide it on both.
    const bool visible =
        (d && d->ColAdj_Smoothing) || settingMode != 1 || (!IsColorAdjustType2Model() && object != 0 && object != 1);
    HWND pane = RecordedColorPane(sheet, kColorOthersPane);
    if (pane) {
      for (int id : {kSmoothingLabel, kSmoothingCombo, kSmoothingMark}) ShowDlgItem(pane, id, visible);
      // Three outcomes under setting 1: a negative selected object leaves the enabled state alone,
      // object 0 disables label and combo, and others enable them if visible. A locked feature
      // disables them for each object that is not negative.
      bool stop = false, disable = SmoothingLocked();
      if (settingMode == 1) {
        const int selected = HostSelectedObject(sheet);
        if (selected < 0)
          stop = true;
        else if (selected == 0)
          disable = true;
      }
      if (!stop)
        for (int id : {kSmoothingLabel, kSmoothingCombo}) {
          HWND c = GetDlgItem(pane, id);
          if (disable) {
            if (c) EnableWindow(c, FALSE);
          } else
            EnableIfVisible(c, TRUE);
        }
    }
  } else if (mode == kPaneModeHidden) {
    if (HWND mark = window ? GetDlgItem(window, kSmoothingMark) : nullptr) ShowWindow(mark, SW_HIDE);
  }
  // Runs in every mode and after the enabling above, so a control that it disables stays disabled.
  DisableReadOnlyList(sheet, kColorOthersPane);
}

// This pane has no note marks to show or hide, so window and mode play no part; the signature
// matches the other mode routines.
void SetEachObjectPaneMode(HWND, LPCPROPSHEETPAGEW sheet, int) { DisableReadOnlyList(sheet, kEachObjectPane); }

// ---- Dialog procedures ----

INT_PTR CALLBACK ColorBalancePaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = PaneSheet(pane);
  switch (message) {
    case WM_INITDIALOG:
      InitPane(pane, lParam, kColorBalancePane, {2226}, false, false);
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      for (const BalanceRow& r : kBalanceRows)
        if (static_cast<int>(item->CtlID) == r.row.picture) {
          DrawChip(item, r.chipBitmap);
          return 1;
        }
      if (item->CtlID == 2226) {
        DrawNoteMarks(pane, 2226, item);
        return 1;
      }
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kDefault && code == BN_CLICKED) {
        OnBalanceDefault(pane, sheet);
        return 1;
      }
      // Windows sends EN_CHANGE also when code sets the text of an edit box, not just when the
      // user types.
      if (code == EN_CHANGE)
        for (const BalanceRow& r : kBalanceRows)
          if (id == r.row.edit) {
            OnAdjustEditChange(pane, r.row, BalanceField(sheet, r));
            return 1;
          }
      return 0;
    }
    case WM_HSCROLL:
      // lParam is the trackbar's handle, or zero for a scroll bar of the window itself. Without
      // the zero test, a missing trackbar (GetDlgItem gives null) would match such a message.
      for (const BalanceRow& r : kBalanceRows)
        if (lParam && reinterpret_cast<HWND>(lParam) == GetDlgItem(pane, r.row.trackbar))
          OnAdjustTrackbar(pane, r.row, BalanceField(sheet, r));
      return 0;
    case WM_HELP:
    case WM_CONTEXTMENU:
      PaneHelp(kColorBalancePane, message, wParam, lParam);
      return 0;
    case CDP_APPLY:
      return ValidateColorBalancePane(pane, sheet);
    case CDP_ACTIVATE: {
      // On a hosted sheet the pane reports success without preparing its rows.
      if (!IsStandalone(sheet)) return 1;
      HWND recorded = RecordedColorPane(sheet, kColorBalancePane);
      if (!recorded) return 1;
      SetPaneTexts(recorded, kColorBalancePane);
      UpdateMessageArea(recorded, sheet, kColorBalancePane, 1);
      for (const BalanceRow& r : kBalanceRows) SetUpAdjustRow(recorded, r.row);
      ShowBalanceValues(recorded, sheet);
      return 1;
    }
    default:
      return 0;
  }
}

INT_PTR CALLBACK ColorOthersPaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = PaneSheet(pane);
  switch (message) {
    case WM_INITDIALOG:
      InitPane(pane, lParam, kColorOthersPane, {2221, 2282}, true, true);
      return 1;
    // Can arrive before WM_INITDIALOG, while the combo boxes are being created, so the answer
    // relies on lParam and the ids alone and not on the sheet.
    case WM_MEASUREITEM:
      return MeasureCombo(lParam, {kScreenCombo, kSmoothingCombo, kPureBlackCombo}) ? 1 : 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) return 0;
      switch (item->CtlID) {
        case kScreenCombo:
        case kSmoothingCombo:
        case kPureBlackCombo:
          DrawIconComboItem(pane, item);
          return 1;
        case 2221:
        case 2282:
          DrawNoteMarks(pane, static_cast<int32_t>(item->CtlID), item);
          return 1;
        default:
          return 0;
      }
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kDefault && code == BN_CLICKED) {
        OnOthersDefault(pane, sheet);
        return 1;
      }
      // CB_SETCURSEL does not send CBN_SELENDOK, so a selection made by code does not come back
      // through here as a user's change.
      if (code == CBN_SELENDOK && (id == kPureBlackCombo || id == kScreenCombo || id == kSmoothingCombo)) {
        OnComboChange(pane, sheet, kColorOthersPane, id, OthersField(sheet, id), true);
        return 1;
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      PaneHelp(kColorOthersPane, message, wParam, lParam);
      return 0;
    case CDP_APPLY:
      // Unlike the balance pane this never refuses: the values come from list rows, so there is no
      // range to check.
      StoreOthers(pane, sheet);
      SetResult(pane, 1);
      return 1;
    case CDP_ACTIVATE: {
      HWND recorded = RecordedColorPane(sheet, kColorOthersPane);
      SetPaneTexts(recorded, kColorOthersPane);
      if (recorded) UpdateMessageArea(recorded, sheet, kColorOthersPane, 1);
      // Rows go in before SelectOthersValues, which needs them there to find the stored value.
      for (int id : {kPureBlackCombo, kScreenCombo, kSmoothingCombo}) FillOptionCombo(pane, id, OthersRows(id));
      SelectOthersValues(pane, sheet);
      // The mode routine shows the smoothing row again where it applies.
      for (int id : {kSmoothingMark, kSmoothingCombo, kSmoothingLabel}) ShowDlgItem(pane, id, FALSE);
      return 1;
    }
    default:
      return 0;
  }
}

INT_PTR CALLBACK ColorEachObjectPaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = PaneSheet(pane);
  switch (message) {
    case WM_INITDIALOG:
      InitPane(pane, lParam, kEachObjectPane, {}, true, true);
      return 1;
    case WM_MEASUREITEM:
      return MeasureCombo(lParam, {kMatchBalanceCombo, kScreenSmoothCombo}) ? 1 : 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || (item->CtlID != kMatchBalanceCombo && item->CtlID != kScreenSmoothCombo)) return 0;
      DrawIconComboItem(pane, item);
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kDefault && code == BN_CLICKED) {
        OnEachDefault(pane, sheet);
        return 1;
      }
      if (code == CBN_SELENDOK && (id == kMatchBalanceCombo || id == kScreenSmoothCombo)) {
        OnComboChange(pane, sheet, kEachObjectPane, id, EachField(sheet, id), true);
        return 1;
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      PaneHelp(kEachObjectPane, message, wParam, lParam);
      return 0;
    case CDP_APPLY:
      // As in StoreOthers, a combo without a selected row leaves its field alone.
      for (int id : {kMatchBalanceCombo, kScreenSmoothCombo}) {
        int8_t* field = EachField(sheet, id);
        const OptionItemHead* row = SelectedRow(pane, id);
        if (field && row) *field = static_cast<int8_t>(row->nValue);
      }
      SetResult(pane, 1);
      return 1;
    case CDP_ACTIVATE:
      SetPaneTexts(pane, kEachObjectPane);
      UpdateMessageArea(pane, sheet, kEachObjectPane, 1);
      FillOptionCombo(pane, kMatchBalanceCombo, EachMatchBalanceRows());
      FillOptionCombo(pane, kScreenSmoothCombo, EachScreenSmoothRows());
      SelectEachValues(pane, sheet);
      // Activation applies the read-only list here itself; the other two panes leave that to their
      // mode routines.
      DisableReadOnlyList(sheet, kEachObjectPane);
      return 1;
    default:
      return 0;
  }
}
