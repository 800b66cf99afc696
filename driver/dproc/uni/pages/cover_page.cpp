// The Cover Page page.
#include "cover_page.h"

#include <cstring>
#include <iterator>

#include "clip_test.h"
#include "constraint_check.h"
#include "constraint_notes.h"
#include "control_utils.h"
#include "device_description.h"
#include "help.h"
#include "message_area.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "mytab_sources.h"
#include "normalizers.h"
#include "option_combo.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "preview_pane.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"

namespace {

// Connects the cover, separator and OHP controls of a property page with their OEMDEV fields. The
// page skeleton calls the handlers in the table at the end; activation fills the combos, and
// clicks and selections go through GetField and SetField by control ID. A user's change is stored,
// checked against the constraints, put back if declined or refused, and only then reported as a
// page change. UpdateCoverPageControls follows to set which controls are enabled. The same code
// serves the page when its controls are hosted on My Tab, where some rows and the tooltips are
// left out.
constexpr int32_t kHook = 112;
constexpr int kFront = 1148, kFrontMode = 1305, kFrontTray = 1311, kBack = 1150, kBackMode = 1314, kBackTray = 1316,
              kSeparator = 1149, kSeparatorMode = 1317, kSeparatorTray = 1327, kOhp = 1214, kOhpMode = 1320,
              kOhpTray = 1322, kDefault = 1032;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);

// Pairs of control ID and help ID, ended by two zeros; kNoHelp marks controls without a topic.
// CoverPageHelpMap hands out this same table, so an entry changed here also changes the help on My
// Tab.
const DWORD kHelpMap[] = {
    1199, kNoHelp, 1235, kNoHelp, 1123, kNoHelp, 1131, 9570,    1132, 9570, 1133, 9580, 1134, 9590,  1069, kNoHelp,
    1148, 3010,    1217, 3010,    1305, 3010,    1308, 3020,    1151, 3020, 1311, 3020, 1150, 3030,  1152, 3030,
    1314, 3030,    1315, 3040,    1153, 3040,    1316, 3040,    1214, 3070, 1154, 3070, 1320, 3070,  1321, 3080,
    1155, 3080,    1322, 3080,    1135, kNoHelp, 1149, 3050,    1158, 3050, 1317, 3050, 1156, 3060,  1160, 3060,
    1327, 3060,    1074, kNoHelp, 1015, kNoHelp, 1016, kNoHelp, 1201, 9520, 1032, 9510, 1130, 11000, 0,    0};

const int kReadOnlyControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1305, 1308, 1311,
                                 1314, 1315, 1316, 1317, 1156, 1327, 1320, 1321, 1322, 1032};
const int kNoteMarks[] = {1151, 1152, 1153, 1154, 1155, 1158, 1160, 1217};

HWND g_tooltip = nullptr;

// The description can be null, so the helpers below test it and then report the feature as absent.
const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
bool OhpInterleave() { return Desc() && Desc()->OHP_Interleave; }
bool OhpInterleaveOp() { return Desc() && Desc()->OHP_Interleave_op; }
bool BookletCovers() {
  const DeviceDescription* d = Desc();
  return d && d->BookletPrint && d->FCoverPrint && d->BCoverPrint;
}
// Both nDuplex 3 and nDuplex 4 count as booklet printing here, and a null OEMDEV counts as no
// booklet.
bool BookletDuplex(const OEMDEV* dev) { return dev && (dev->nDuplex == 3 || dev->nDuplex == 4); }

bool Exists(HWND w, int id) { return GetDlgItem(w, id) != nullptr; }
// A control that does not exist reads as unchecked, so callers that would write the result into a
// field test Exists first.
bool Checked(HWND w, int id) { return IsDlgButtonChecked(w, id) == BST_CHECKED; }
void Enable(HWND w, int id, bool on) {
  if (HWND c = GetDlgItem(w, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}

// ---- Fields ----

bool IsCombo(int id) {
  switch (id) {
    case kFrontMode:
    case kFrontTray:
    case kBackMode:
    case kBackTray:
    case kSeparatorMode:
    case kSeparatorTray:
    case kOhpMode:
    case kOhpTray:
      return true;
    default:
      return false;
  }
}
// Mode combos and tray combos differ in three ways that all hang on this test: how a value is
// compared, how high a row is and how it is drawn. A new mode combo has to be added both here and
// in IsCombo.
bool IsModeCombo(int id) { return id == kFrontMode || id == kBackMode || id == kSeparatorMode || id == kOhpMode; }

int32_t GetField(const OEMDEV* d, int id) {
  switch (id) {
    case kFront:
      return d->bFrontCover;
    case kFrontMode:
      return d->nFrontCoverMode;
    case kFrontTray:
      return d->nFrontCoverTray;
    case kBack:
      return d->bBackCover;
    case kBackMode:
      return d->nBackCoverMode;
    case kBackTray:
      return d->nBackCoverTray;
    case kSeparator:
      return d->CoverPrinter.bSeparator;
    case kSeparatorMode:
      return d->CoverPrinter.nSeparatorMode;
    case kSeparatorTray:
      return d->CoverPrinter.nSeparatorTray;
    case kOhp:
      return d->bOHP;
    case kOhpMode:
      return d->nOHPMode;
    case kOhpTray:
      return d->nOHPTray;
    default:
      return 0;
  }
}

// Check boxes and modes are cut to a byte and trays to a signed 16-bit number. GetField widens
// them again, so a value read back can differ from the one passed in, and RowMatches has to allow
// for that. An unknown ID changes nothing.
void SetField(OEMDEV* d, int id, int32_t v) {
  const auto byte = static_cast<uint8_t>(v);
  const auto tray = static_cast<int16_t>(v);
  switch (id) {
    case kFront:
      d->bFrontCover = byte;
      break;
    case kFrontMode:
      d->nFrontCoverMode = byte;
      break;
    case kFrontTray:
      d->nFrontCoverTray = tray;
      break;
    case kBack:
      d->bBackCover = byte;
      break;
    case kBackMode:
      d->nBackCoverMode = byte;
      break;
    case kBackTray:
      d->nBackCoverTray = tray;
      break;
    case kSeparator:
      d->CoverPrinter.bSeparator = byte;
      break;
    case kSeparatorMode:
      d->CoverPrinter.nSeparatorMode = byte;
      break;
    case kSeparatorTray:
      d->CoverPrinter.nSeparatorTray = tray;
      break;
    case kOhp:
      d->bOHP = byte;
      break;
    case kOhpMode:
      d->nOHPMode = byte;
      break;
    case kOhpTray:
      d->nOHPTray = tray;
      break;
    default:
      break;
  }
}

// ---- Lists ----

// Which cover rows the box offers: the driver's own covers (values 1-3) or the device's (4, 5); a hosted
// sheet leaves out the printed covers (2, 3).
bool g_coverByDriver = true;
// The row filters receive nothing but the row, so what they need to know is passed in these
// variables. FillLists must set them before the fill that uses them.
bool g_hosted = false;
bool KeepCoverRow(const OptionItemHead* row) {
  const int32_t v = row->nValue;
  // With driver covers on a hosted sheet only value 1 is left, as 2 and 3 are dropped below. With
  // device covers 4 and 5 stay in both cases.
  if (g_coverByDriver ? (v < 1 || v > 3) : (v < 4 || v > 5)) return false;
  return !(g_hosted && (v == 2 || v == 3));
}
bool KeepSeparatorRow(const OptionItemHead* row) { return !(g_hosted && row->nValue == 1); }

// The option value a combo's row stands for, compared the way its field is kept.
bool RowMatches(int id, const OptionItemHead* row, int32_t field) {
  // Both sides are cut to the width SetField stores. A mode row with value -1, for example, is
  // stored as 255 and would not be found again by comparing full 32-bit values.
  if (IsModeCombo(id)) return static_cast<uint8_t>(row->nValue) == static_cast<uint8_t>(field);
  return static_cast<int16_t>(row->nValue) == static_cast<int16_t>(field);
}

void SelectField(HWND w, int id, int32_t field) {
  HWND combo = GetDlgItem(w, id);
  if (!combo) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const OptionItemHead* row = OptionComboRow(combo, i);
    if (row && RowMatches(id, row, field)) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  // No row carries the stored value, perhaps because a filter removed it. The combo is shown
  // without a selection and the field keeps its value.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void ShowControl(HWND w, int id, const OEMDEV* dev) {
  if (!dev || !Exists(w, id)) return;
  if (IsCombo(id))
    SelectField(w, id, GetField(dev, id));
  else
    CheckDlgButton(w, id, GetField(dev, id) ? BST_CHECKED : BST_UNCHECKED);
}

void FillLists(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const DeviceDescription* d = Desc();
  const SheetContext* ctx = GetSheetContext(sheet);
  g_hosted = ctx && ctx->bHosted;
  if (d) {
    // Set separately for each side, since the device description has its own flags for the front
    // and the back cover. The filter reads the variable during the fill, so the order of
    // assignment and fill matters.
    g_coverByDriver = d->FCoverPrint != 0;
    FillOptionCombo(w, kFrontMode, FindStaticOptionTable("FrontCover_op"), KeepCoverRow, 32);
    FillOptionCombo(w, kFrontTray, d->FCoverTrayList);
    g_coverByDriver = d->BCoverPrint != 0;
    FillOptionCombo(w, kBackMode, FindStaticOptionTable("BackCover_op"), KeepCoverRow, 32);
    FillOptionCombo(w, kBackTray, d->BCoverTrayList);
    FillOptionCombo(w, kSeparatorMode, FindStaticOptionTable("SeparatePage_op"), KeepSeparatorRow, 32);
    FillOptionCombo(w, kSeparatorTray, d->SeparatePageTrayList);
    if (d->OHP_Interleave) {
      FillOptionCombo(w, kOhpMode, d->OHPInterleaveList, nullptr, 32);
      if (g_hosted && dev) {
        Enable(w, kOhpMode, true);
        // Interleaved sheets need collated copies.
        if (dev->nCopies >= 2 && dev->bCollate == 0) {
          // Cleared before the ShowControl calls at the end of this function, so the check box
          // already shows the setting as off.
          dev->bOHP = 0;
          if (HWND c = GetDlgItem(w, kOhpMode)) EnableWindow(c, FALSE);
        }
      }
      FillOptionCombo(w, kOhpTray, d->OHPIntTrayList);
    }
  }
  // Selections are made only after the fills, because SelectField searches the rows that are in
  // the combo at that moment.
  for (int id :
       {kFront, kFrontMode, kFrontTray, kBack, kBackMode, kBackTray, kSeparator, kSeparatorMode, kSeparatorTray})
    ShowControl(w, id, dev);
  if (OhpInterleave())
    for (int id : {kOhp, kOhpMode, kOhpTray}) ShowControl(w, id, dev);
}

// ---- Behaviour ----

void Changed(HWND w, LPCPROPSHEETPAGEW sheet) {
  // Callers compare the field with its old value after the constraint check, so a change that was
  // put back does not mark the page as modified.
  NotifyPageChanged(w, sheet);
  MarkEasySetModified(w, GetSheetOEMDEV(sheet));
}

// The back cover takes the front cover's tray (booklets have one cover sheet around them).
void CopyFrontTrayToBack(HWND w, OEMDEV* dev) {
  // The field is written directly, without a constraint check of its own. Both callers do this
  // after the check of the control the user touched.
  dev->nBackCoverTray = dev->nFrontCoverTray;
  SelectField(w, kBackTray, dev->nBackCoverTray);
}

INT_PTR HandleCheck(HWND w, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int32_t old = GetField(dev, id);
  // The new state is stored before DoConstraints, and the old one is kept so that a declined or
  // refused change can be undone in both the field and the control.
  if (Exists(w, id)) SetField(dev, id, Checked(w, id) ? 1 : 0);
  const int result = DoConstraints(0, w, g_tooltip, static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    SetField(dev, id, old);
    ShowControl(w, id, dev);
  }
  UpdateMessageArea(w, sheet, kHook, 1);
  // Tests the field and not the check box, so nothing is copied when the constraint check has put
  // the front cover back to off.
  if (id == kFront && BookletCovers() && BookletDuplex(dev) && dev->bFrontCover) CopyFrontTrayToBack(w, dev);
  if (GetField(dev, id) != old) Changed(w, sheet);
  const int mode = id == kFront ? kFrontMode : id == kBack ? kBackMode : id == kSeparator ? kSeparatorMode : kOhpMode;
  // The handle is tested because InvalidateRect with a null window would repaint every window on
  // the desktop.
  if (mode != kOhpMode || OhpInterleaveOp())
    if (HWND c = GetDlgItem(w, mode)) InvalidateRect(c, nullptr, FALSE);
  UpdateCoverPageControls(w, sheet);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR HandleCombo(HWND w, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int32_t old = GetField(dev, id);
  // Without a selected row the field keeps its value; the constraint check and the refresh of the
  // controls still run.
  if (const OptionItemHead* row = SelectedOptionRow(w, id)) SetField(dev, id, row->nValue);
  const int result = DoConstraints(0, w, g_tooltip, static_cast<UINT>(id), -1);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    SetField(dev, id, old);
    ShowControl(w, id, dev);
  }
  UpdateMessageArea(w, sheet, kHook, 1);
  // Compares the field as stored, after any rollback. Choosing the same row again therefore
  // neither copies the tray nor reports a change.
  if (GetField(dev, id) != old) {
    if (id == kFrontTray && BookletDuplex(dev)) CopyFrontTrayToBack(w, dev);
    Changed(w, sheet);
  }
  UpdateCoverPageControls(w, sheet);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR RestoreCoverPageDefaults(HWND w) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* defaults = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !defaults) return 0;
  FocusDlgItem(w, kDefault);
  bool changed = false;
  for (int id : {kFront, kFrontMode, kFrontTray, kBack, kBackMode, kBackTray, kSeparator, kSeparatorMode,
                 kSeparatorTray, kOhp, kOhpMode, kOhpTray}) {
    // Fields whose control is not on this window are skipped, so a window holding only some of the
    // controls resets only those.
    if (!Exists(w, id) || GetField(dev, id) == GetField(defaults, id)) continue;
    SetField(dev, id, GetField(defaults, id));
    ShowControl(w, id, dev);
    changed = true;
  }
  if (changed) {
    // One check for the whole set, with control ID 0 because no single control caused the change.
    // It runs after all fields are stored, so it does not judge a half-restored mixture.
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
    Changed(w, sheet);
    if (SheetUiState* ui = GetSheetUiState(sheet); ui && ui->pMyTabState) ui->pMyTabState->bDefaultsChanged = 1;
  }
  UpdateCoverPageControls(w, sheet);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR InitCoverPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(w, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_3")) ApplyDlgDispStrings(w, own->rows);
  RecordMyTabSourceRects(w, sheet, kHook);
  // On My Tab the note tooltips, the tooltip window and the note mark positions are not set up
  // here.
  const bool hosted = IsMyTabActive(sheet) != 0;
  if (!hosted) {
    CreateNoteTooltips(w);
    g_tooltip = CreateTooltipWindow(w);
    StoreNoteMarkRects(w);
  }
  UpdateMessageArea(w, sheet, kHook, 1);
  if (!OhpInterleave() || OhpInterleaveOp()) {
    for (int id : {1154, 1214, 1319, 1320, 1155, 1321, 1322})
      if (!IsMyTabItemAvailable(sheet, id)) ShowDlgItem(w, id, FALSE);
  } else {
    // No mode choice: the tray row takes the mode box's place.
    if (!hosted) {
      RECT mode{};
      if (GetControlRectInDialog(w, kOhpMode, &mode)) {
        int shift = -1;
        // Finds the smallest distance from the mode box down to a control of the tray row, and
        // moves all three up by it. With the mode box at 200 and the tray controls at 222, 224 and
        // 226 the shift is 22, giving 200, 202 and 204, so they keep their places relative to each
        // other. A shift still at -1 means none of them lies below, and nothing moves.
        for (int id : {1155, 1321, 1322}) {
          RECT rc{};
          if (GetControlRectInDialog(w, id, &rc) && rc.top > mode.top && (shift < 0 || rc.top - mode.top < shift))
            shift = rc.top - mode.top;
        }
        if (shift > 0)
          for (int id : {1155, 1321, 1322}) {
            RECT rc{};
            if (!GetControlRectInDialog(w, id, &rc)) continue;
            SetWindowPos(GetDlgItem(w, id), nullptr, rc.left, rc.top - shift, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          }
      }
    }
    for (int id : {1319, 1320})
      if (!IsMyTabItemAvailable(sheet, id)) ShowDlgItem(w, id, FALSE);
  }
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(w, id)) EnableWindow(c, FALSE);
  return 0;
}

INT_PTR ActivateCoverPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(w);
  // Moves the focus to the tab control. The message is posted and not sent, so it is handled after
  // the activation in progress has finished. TRUE says that the first parameter is a window
  // handle.
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (IsMyTabShown(w)) {
    RefreshPageSettings(w, sheet, kHook, 1, 1, kRefreshNupEmf | kRefreshBookletEmf);
    FillLists(w, sheet, dev);
  } else {
    // Constraints come before FillLists, so the lists and selections show settings that have
    // already been checked.
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
    FillLists(w, sheet, dev);
    // A nonzero result means the sheet's settings were adjusted for EMF spooling. The property
    // sheet is then told that the page has changes, just as for a change by the user.
    for (int (*fix)(LPCPROPSHEETPAGEW) : {FixSheetNupForEmfSpool, FixSheetBookletForEmfSpool})
      if (fix(sheet)) {
        SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(w), 0);
        MarkEasySetModified(w, dev);
      }
    // Checked again because the spooling fixes above may have altered settings since the first
    // check.
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
  }
  UpdateCoverPageControls(w, sheet);
  return 0;
}

void ClipTestCoverPage(HWND w, DWORD mode) {
  LogClipTestBanner(WSTR("Cover Page Tab"), TRUE);
  // The width of the dialog base unit is rounded down to an even number: 9 becomes 8, which makes
  // 42 for the Easy Set combo and 40 for the mode combos.
  const int base = static_cast<int>(LOWORD(GetDialogBaseUnits())) & ~1;
  ClipTestControlText(w, 1131, kClipStatic, 0, mode);
  ClipTestComboItems(w, 1132, WSTR("EasySet Combo"), base + 34, mode);
  ClipTestControlText(w, 1133, kClipPushButton, 0, mode);
  ClipTestControlText(w, 1134, kClipPushButton, 0, mode);
  struct Row {
    int id;
    const WCHAR* combo;
    int kind;
  };
  const Row rows[] = {{1148, nullptr, kClipCheckBox},   {1305, WSTR("FrontCover Combo"), 0},
                      {1308, nullptr, kClipStatic},     {1311, WSTR("FCoverTray Combo"), 0},
                      {1150, nullptr, kClipCheckBox},   {1314, WSTR("BackCover Combo"), 0},
                      {1315, nullptr, kClipStatic},     {1316, WSTR("BCoverTray Combo"), 0},
                      {1149, nullptr, kClipCheckBox},   {1317, WSTR("SeparatePage Combo"), 0},
                      {1156, nullptr, kClipStatic},     {1327, WSTR("SeparatePageTray Combo"), 0},
                      {1214, nullptr, kClipCheckBox},   {1320, WSTR("OHP_Interleave Combo"), 0},
                      {1321, nullptr, kClipStatic},     {1322, WSTR("OHPIntTray Combo"), 0},
                      {1032, nullptr, kClipPushButton}, {1130, nullptr, kClipPushButton},
                      {1201, nullptr, kClipPushButton}};
  for (const Row& r : rows) {
    // A row with a combo name is tested item by item, and its kind is not used. A row without one
    // is tested as a single text of the given kind.
    if (r.combo)
      ClipTestComboItems(w, r.id, r.combo, IsModeCombo(r.id) ? base + 32 : 20, mode);
    else
      ClipTestControlText(w, r.id, r.kind, 0, mode);
  }
  LogClipTestBanner(WSTR("Cover Page Tab"), FALSE);
}

INT_PTR CoverOtherNotify(HWND, const NMHDR*, LPARAM) { return 0; }

INT_PTR HandleCoverPageCommand(HWND w, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  switch (HIWORD(wParam)) {
    case BN_CLICKED:
      if (id == kDefault) return RestoreCoverPageDefaults(w);
      if (id == kFront || id == kBack || id == kSeparator || id == kOhp) return HandleCheck(w, id);
      return 0;
    // CBN_SELENDOK arrives when the user accepts a choice. CBN_SELCHANGE would also come while
    // moving through the open list and would run the constraint check for rows merely passed over.
    case CBN_SELENDOK:
      return IsCombo(id) ? HandleCombo(w, id) : 0;
    default:
      return 0;
  }
}

// Gives the picture cell for a cover mode. Values 1 and 4 share cell 1, while 2, 3 and 5 map to 3,
// 4 and 2, so cells do not follow the order of the values. Other values use cell 0.
int CoverModeCell(int32_t value) {
  switch (value) {
    case 1:
    case 4:
      return 1;
    case 2:
      return 3;
    case 3:
      return 4;
    case 5:
      return 2;
    default:
      return 0;
  }
}

INT_PTR DrawCoverPageItem(HWND w, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  // The shared page code gets the first chance at the item, and a nonzero result means it has
  // drawn it.
  if (DrawDocumentPageCommonItem(w, kHook, item, g_tooltip, kNoteMarks)) return 1;
  const int id = static_cast<int>(item->CtlID);
  if (!IsCombo(id)) return 0;
  if (!IsModeCombo(id)) {
    DrawWarnedOptionComboItem(item);
    return 1;
  }
  const auto* row = reinterpret_cast<const OptionItemHead*>(item->itemData);
  // An empty combo is drawn with item ID -1, and its item data can be CB_ERR instead of a pointer,
  // so the row is read only when all three tests pass.
  const bool valid = item->itemID != static_cast<UINT>(-1) && row && reinterpret_cast<LRESULT>(row) != CB_ERR;
  if (valid && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    WCHAR name[kOptionNameUnits];
    OptionRowName(row, name);
    const int32_t v = row->nValue;
    switch (id) {
      case kFrontMode:
      case kBackMode:
        // Front and back covers use their own bitmaps but share the cell numbers. The last two
        // bitmaps are passed only when the row carries a disabled mark; otherwise both are 0.
        DrawOverlaidBitmapItem(item, id == kFrontMode ? 178 : 181, id == kFrontMode ? 180 : 182, CoverModeCell(v), name,
                               row->nDisabledMark ? 779 : 0, row->nDisabledMark ? 780 : 0);
        break;
      case kSeparatorMode:
        // Value 3 uses cell 4, not 3, so the value cannot be passed on as the cell. Values outside
        // 1 to 3 use cell 0.
        DrawBitmapStripItem(item, 185, 186, v == 1 ? 1 : v == 2 ? 2 : v == 3 ? 4 : 0, name);
        break;
      default:
        DrawBitmapStripItem(item, 183, 184, v == 1 ? 1 : v == 2 ? 2 : 0, name);
        break;
    }
  }
  // Filling the background paints over an existing focus rectangle, so it is drawn again after a
  // redraw as long as the combo itself holds the focus.
  if ((item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
  return 1;
}

INT_PTR MeasureCoverPageItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item) return 0;
  const int id = static_cast<int>(item->CtlID);
  if (!IsCombo(id)) return 0;
  // Windows asks for this height while the combos are being created, before the page is
  // initialized, so it is derived from the control ID alone. 32 matches the figure FillLists
  // passes for the mode combos.
  item->itemHeight = IsModeCombo(id) ? 32 : 16;
  return 1;
}

const DocumentPageConstants kCoverPage{kHook, 3, 3000, kHelpMap, true};
// The handlers are assigned by position, so their order here must follow the structure's members.
// A null entry means this page supplies no handler for that slot.
const DocumentPageHandlers kCoverHandlers{
    InitCoverPage,    HandleCoverPageCommand, ActivateCoverPage,    nullptr, nullptr,
    CoverOtherNotify, DrawCoverPageItem,      MeasureCoverPageItem, 1,       nullptr,
    ClipTestCoverPage};

}  // namespace

void UpdateCoverPageControls(HWND w, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const bool front = Checked(w, kFront);
  for (int id : {kFrontMode, kFrontTray, 1308}) Enable(w, id, front);
  HWND back = GetDlgItem(w, kBack);
  // A disabled back cover box counts as off even if it is checked, so its mode and tray are
  // disabled with it.
  const bool backOn = back && IsWindowEnabled(back) && Checked(w, kBack);
  for (int id : {kBackMode, kBackTray, 1315}) Enable(w, id, backOn);
  // In a booklet the back cover tray is copied from the front cover, so with both covers on it
  // cannot be chosen separately. This has to come after the loop above, which would enable the
  // combo again.
  if (BookletCovers() && BookletDuplex(dev) && front && Checked(w, kBack))
    if (HWND c = GetDlgItem(w, kBackTray)) EnableWindow(c, FALSE);
  const bool separator = Checked(w, kSeparator);
  for (int id : {kSeparatorMode, kSeparatorTray, 1156}) Enable(w, id, separator);
  if (Desc() && Desc()->OHPPrint)
    if (HWND c = GetDlgItem(w, kOhp)) EnableIfVisible(c, OhpInterleaveEnable ? TRUE : FALSE);
  const bool ohp = Checked(w, kOhp);
  if (OhpInterleaveOp()) Enable(w, kOhpMode, ohp);
  Enable(w, kOhpTray, ohp);
  EnablePrinterInfoButton(w, sheet);
  // Comes last because the steps above enable controls from the check boxes alone. Run earlier,
  // the lock on the listed controls would be undone.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls)
      if (HWND c = GetDlgItem(w, id)) EnableWindow(c, FALSE);
}

DRIVER_EXPORT INT_PTR WINAPI Prc_DocCoverPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kCoverPage, kCoverHandlers, window, message, wParam, lParam);
}

// The page's help map, for the help of its controls hosted on My Tab.
const DWORD* CoverPageHelpMap() { return kHelpMap; }
