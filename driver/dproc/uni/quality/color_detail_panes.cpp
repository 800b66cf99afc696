// The colour detail panes' table, settings model and host routines, and what the panes share.
#include "color_detail_panes.h"

#include <cstring>

#include "color_detail_support.h"
#include "color_detail_tables.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "dialog_utils.h"
#include "disp_strings.h"
#include "download_manager.h"
#include "edit_values.h"
#include "help.h"
#include "message_area.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "quality_page.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"

// Ties the five colour panes to their host and gives them common routines. The settings model
// turns a setting mode and an object into pointers into the sheet's OEMDEV, so a pane edits the
// settings in place. The host routines derive tabs, pane, frame and buttons from those settings
// and the device description. A combo change passes through OnComboChange, which stores the value,
// checks it, puts it back when refused, notifies the host and refreshes the controls. Pane windows
// are looked up in the SheetUiState, so a pane must be recorded, normally by InitPane, before
// checks and refreshes can reach it.
const ColorDetailPaneRow ColorDetailPaneTable[kColorDetailPaneCount] = {
    {kColorMatchPane, ColorMatchPaneDlgProc, 0},      {kColorProfilePane, ColorProfilePaneDlgProc, 0},
    {kColorBalancePane, ColorBalancePaneDlgProc, 0},  {kColorOthersPane, ColorOthersPaneDlgProc, 0},
    {kEachObjectPane, ColorEachObjectPaneDlgProc, 0},
};

namespace {

constexpr int kObjectList = 1739, kAllObjects = 1740, kEachObject = 1741, kManageProfiles = 1528,
              kDownloadManager = 1393, kTabs = 1877, kPaneFrame = 1890;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
// A missing device description counts as no ICC support, so callers need no null check of their
// own.
bool IccProfiles() { return Desc() && Desc()->ColorAdjustIccProf; }

HWND Item(HWND window, int id) { return window ? GetDlgItem(window, id) : nullptr; }

// Each help table holds pairs of control id and help id and ends with a pair of zeros. A new
// control goes in before that pair.
const DWORD kMatchHelp[] = {1742, 6180, 1744, 6180, 2281, 6180, 1452, 6190, 1733, 6190, 1456, 6190, 1457,
                            6190, 1453, 6190, 1454, 6190, 1455, 6190, 1458, 6310, 1734, 6310, 1462, 6310,
                            1463, 6310, 1459, 6310, 1460, 6310, 1461, 6310, 1470, 6320, 1472, 6320, 1474,
                            6320, 1476, 6320, 1478, 6320, 1479, 6320, 1480, 6320, 1032, 9510, 0,    0};
const DWORD kBalanceHelp[] = {1778, 6220, 1754, 6220, 1755, 6220, 1774, 6220, 1775, 6220, 1756, 6220, 1757, 6220,
                              1758, 6220, 1593, 6230, 1759, 6230, 1760, 6230, 1764, 6230, 1765, 6230, 1761, 6230,
                              1762, 6230, 1763, 6230, 1596, 6240, 1766, 6240, 1767, 6240, 1768, 6240, 1770, 6240,
                              1771, 6240, 1772, 6240, 1773, 6240, 1598, 6250, 1481, 6250, 1483, 6250, 1484, 6250,
                              1485, 6250, 1487, 6250, 1488, 6250, 1489, 6250, 1032, 9510, 0,    0};
const DWORD kOthersHelp[] = {1776, 6260, 1777, 6260, 2282, 6260, 1746, 6270, 1748,
                             6270, 1750, 6280, 1752, 6280, 1032, 9510, 0,    0};
const DWORD kEachHelp[] = {1883, 6290, 1887, 6290, 1885, 6300, 1889, 6300, 1032, 9510, 0, 0};
const DWORD kProfileHelp[] = {2267, 6330, 2268, 6330, 2269, 6331, 2270, 6331, 2272, 6332, 2273,
                              6332, 2274, 6333, 2275, 6334, 2276, 6334, 1032, 9510, 0,    0};

// Gives null for a template without a table, which PaneHelp turns into false.
const DWORD* HelpTable(int templateId) {
  switch (templateId) {
    case kColorMatchPane:
      return kMatchHelp;
    case kColorBalancePane:
      return kBalanceHelp;
    case kColorOthersPane:
      return kOthersHelp;
    case kEachObjectPane:
      return kEachHelp;
    case kColorProfilePane:
      return kProfileHelp;
    default:
      return nullptr;
  }
}

// The lists are static because an initializer_list does not own its elements: copying it copies no
// array, so a list built on the stack would dangle after the return. They are narrower than the
// help tables; 2281 and 1455, for instance, have help but are not disabled here. An unknown
// template gets the profile list.
const std::initializer_list<int> ReadOnlyList(int templateId) {
  static const std::initializer_list<int> match = {1742, 1744, 1452, 1733, 1456, 1457, 1453, 1454, 1458, 1734, 1462,
                                                   1463, 1459, 1460, 1470, 1472, 1474, 1476, 1478, 1479, 1032};
  static const std::initializer_list<int> balance = {1778, 1754, 1755, 1774, 1775, 1756, 1757, 1593, 1759, 1760,
                                                     1764, 1765, 1761, 1762, 1596, 1766, 1767, 1768, 1770, 1771,
                                                     1772, 1598, 1481, 1483, 1484, 1485, 1487, 1488, 1032};
  static const std::initializer_list<int> others = {1776, 1777, 1746, 1748, 1750, 1752, 1032};
  static const std::initializer_list<int> each = {1883, 1885, 1887, 1889, 1032};
  static const std::initializer_list<int> profile = {2267, 2268, 2269, 2270, 2272, 2273, 2274, 2275, 2276, 1032};
  switch (templateId) {
    case kColorMatchPane:
      return match;
    case kColorBalancePane:
      return balance;
    case kColorOthersPane:
      return others;
    case kEachObjectPane:
      return each;
    default:
      return profile;
  }
}

// An unknown template falls through to the profile pane's table, so a new pane needs its own case
// here.
const char* TextTableName(int templateId) {
  switch (templateId) {
    case kColorAdjustHostTemplate:
      return "Dlg_ColorAdjust";
    case kColorMatchPane:
      return "Dlg_ColorAdjust#2";
    case kColorBalancePane:
      return "Dlg_ColorAdjust#3";
    case kColorOthersPane:
      return "Dlg_ColorAdjust#4";
    case kEachObjectPane:
      return "Dlg_ColorAdjust#5";
    default:
      return "Dlg_ColorAdjust#6";
  }
}

}  // namespace

// ---- Settings model ----

bool IsColorAdjustType2Model() {
  const DeviceDescription* d = Desc();
  return d && d->Dlg_ColorAdjust != 0 && d->Dlg_ColorAdjustType == 2;
}

// The result points into dev: writes through it change the settings at once, and it must not
// outlive dev. Mode 0 ignores the object. In mode 1, object 0 gives the text block, 1 the photo
// block, and 2 a block only on a TYPE2 model; any other combination leaves all three pointers
// null, which callers test before use.
ColorBlock ColorBlockFor(OEMDEV* dev, int settingMode, int object) {
  ColorBlock b;
  if (!dev) return b;
  ColorAdjustMfpInfo& m = dev->ColorAdjustMFP;
  if (settingMode == 0) {
    b.match = &m.MatchAll, b.balance = &m.BalanceAll, b.others = &m.OthersAll;
    return b;
  }
  if (settingMode != 1) return b;
  ColorAdjustGroup* g = object == 0                                ? &m.EachText
                        : object == 1                              ? &m.EachPhoto
                        : object == 2 && IsColorAdjustType2Model() ? &m.EachEtcType2
                                                                   : nullptr;
  if (g) b.match = &g->Match, b.balance = &g->Balance, b.others = &g->Others;
  return b;
}

ColorBlock CurrentColorBlock(OEMDEV* dev) {
  if (!dev) return {};
  return ColorBlockFor(dev, dev->ColorAdjustMFP.nMatchSettings, dev->ColorAdjustMFP.nMatchType);
}

// The cases must match those of RecordPane, otherwise a pane is recorded but never found. Null can
// mean that there is no UI state, an unknown template or a pane not created yet.
HWND RecordedColorPane(LPCPROPSHEETPAGEW sheet, int templateId) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return nullptr;
  switch (templateId) {
    case kColorMatchPane:
      return ui->hColorMatchPane;
    case kColorBalancePane:
      return ui->hColorBalancePane;
    case kColorOthersPane:
      return ui->hColorOthersPane;
    case kEachObjectPane:
      return ui->hEachObjectPane;
    case kColorProfilePane:
      return ui->hColorProfilePane;
    default:
      return nullptr;
  }
}

// ---- Host routines ----

void ShowMatchSettingsRadios(HWND host, LPCPROPSHEETPAGEW sheet) {
  const int mode = colordetail::SettingMode(sheet);
  // SettingMode gives -1 without an OEMDEV, so both radios then keep their state.
  if (mode != 0 && mode != 1) return;
  CheckDlgButton(host, kAllObjects, mode == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(host, kEachObject, mode == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void SelectMatchObjectRow(HWND host, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND list = Item(host, kObjectList);
  if (!dev || !list) return;
  int i = 0;
  // The option table only bounds the walk and i counts along with it; the value compared comes
  // from the list item itself. If nothing matches, the current selection stays.
  for (const OptionItem* row = ColorAdjustObjectRows(); row->szKeyword[0]; ++row, ++i) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    // LB_ERR is -1 and would pass for a pointer, so it has to be ruled out before the cast.
    if (data == LB_ERR || !data) continue;
    if (reinterpret_cast<const OptionItem*>(data)->nValue == dev->ColorAdjustMFP.nMatchType) {
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
}

bool IsColorAdjustTabbed(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const int mode = dev ? dev->ColorAdjustMFP.nMatchSettings : -1;
  const int object = dev ? dev->ColorAdjustMFP.nMatchType : -1;
  // Without an OEMDEV both values are -1, the inner condition fails and the host counts as tabbed.
  return !(!IccProfiles() && !IsColorAdjustType2Model() && mode == 1 && object == 2);
}

// A tab index means different panes depending on the host and the settings. With ICC profiles on a
// model that is not TYPE2, tab 1 is pane 189 for text (mode 1, object 0) but pane 162 for the
// figure (mode 1, object 2). An index outside the known tabs falls back to the first pane of the
// set, so the result is always a valid template id.
int ChooseColorAdjustPane(LPCPROPSHEETPAGEW sheet, int tab) {
  if (colordetail::IsStandalone(sheet)) {
    if (tab == 1) return kColorBalancePane;
    if (tab == 2) return kColorOthersPane;
    return kColorMatchPane;
  }
  // The figure case is not told apart here. Without ICC profiles pane 162 belongs to no tab, and
  // UpdateColorAdjustControls shows it separately.
  if (!IccProfiles()) return tab == 1 ? kColorOthersPane : kColorMatchPane;
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  const int mode = dev ? dev->ColorAdjustMFP.nMatchSettings : -1;
  const int object = dev ? dev->ColorAdjustMFP.nMatchType : -1;
  if (IsColorAdjustType2Model() || mode != 1 || object != 2) {
    if (tab == 1) return kColorProfilePane;
    if (tab == 2) return kColorOthersPane;
    return kColorMatchPane;
  }
  return tab == 1 ? kEachObjectPane : kColorProfilePane;
}

// Works on the host recorded in the UI state, not on window, which is merely handed to the pane
// mode routines for the note marks. It can therefore be called with the host or with a pane. It
// touches the current tab's pane and, without ICC profiles, pane 162; it does not hide the panes
// of other tabs.
void UpdateColorAdjustControls(HWND window, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  HWND host = ui->hColorAdjustHost;
  const DeviceDescription* d = Desc();
  const bool icc = IccProfiles();
  // 1.-3. The object list and the two profile buttons.
  EnableIfVisible(Item(host, kObjectList), colordetail::SettingMode(sheet) == 1);
  if (host) {
    ShowDlgItem(host, kManageProfiles, icc);
    ShowDlgItem(host, kDownloadManager, icc);
    // The button is enabled only while the download manager is installed; without ICC profiles it
    // is hidden already and its state does not matter.
    if (icc) EnableIfVisible(Item(host, kDownloadManager), IsInstalledDLManager() != 0);
    // These two tests must follow the ICC step, which would otherwise show a button again that the
    // device description leaves out.
    if (d && !d->ColAdj_MngProf) ShowDlgItem(host, kManageProfiles, FALSE);
    if (d && !d->ColAdj_DLMgr) ShowDlgItem(host, kDownloadManager, FALSE);
  }
  // 4.-6. The tabs and the pane of the current tab.
  const int mode = IsColorAdjustTabbed(sheet) ? kPaneModeVisible : kPaneModeHidden;
  if (HWND tabs = Item(host, kTabs)) ShowWindow(tabs, mode == kPaneModeVisible ? SW_SHOW : SW_HIDE);
  // The pane is chosen even when the tabs are hidden, because the pane of the current tab must
  // then be hidden and put into mode 0.
  const int pane = ChooseColorAdjustPane(sheet, ui->nColorAdjustTab);
  if (HWND p = RecordedColorPane(sheet, pane)) {
    ShowWindowEnabled(p, mode == kPaneModeVisible);
    switch (pane) {
      case kColorMatchPane:
        SetColorMatchPaneMode(window, sheet, mode);
        break;
      case kColorBalancePane:
        SetColorBalancePaneMode(window, sheet, mode);
        break;
      case kColorOthersPane:
        SetColorOthersPaneMode(window, sheet, mode);
        break;
      case kEachObjectPane:
        SetEachObjectPaneMode(window, sheet, mode);
        break;
      default:
        SetColorProfilePaneMode(window, sheet, mode);
        break;
    }
  }
  // 7.-9. Without tabs pane 162 shows framed by the button, which never takes input.
  if (HWND frame = Item(host, kPaneFrame)) ShowWindow(frame, mode == kPaneModeHidden ? SW_SHOW : SW_HIDE);
  // With ICC profiles pane 162 is an ordinary tab pane handled above, so it is left alone here.
  // Without them it is the counterpart of the tabs: it shows exactly when they do not.
  if (!icc && ui->hEachObjectPane) {
    ShowWindowEnabled(ui->hEachObjectPane, mode == kPaneModeHidden);
    // The subtraction swaps the two modes: hidden tabs give 5 - 0 = 5, visible tabs 5 - 5 = 0. It
    // holds only while the hidden mode is 0.
    SetEachObjectPaneMode(window, sheet, kPaneModeVisible - mode);
  }
  if (HWND frame = Item(host, kPaneFrame)) EnableWindow(frame, FALSE);
}

// ---- What the panes share ----

namespace colordetail {

// The value is 0 until InitPane stores the sheet, so messages that arrive before WM_INITDIALOG see
// a null sheet.
LPCPROPSHEETPAGEW PaneSheet(HWND pane) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(pane, DWLP_USER));
}

// Without a sheet context the answer is false, so the pane is treated as hosted.
bool IsStandalone(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted == 0;
}

// The -1 for a missing OEMDEV matches neither mode 0 nor mode 1. Code that tests for mode 1 can
// therefore rely on the OEMDEV being there.
int SettingMode(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  return dev ? dev->ColorAdjustMFP.nMatchSettings : -1;
}

HWND Tooltip() { return QualityPageTooltip(); }

// Checks the settings as they stand, since no new value is passed in: a caller has to store first
// and check afterwards. OnComboChange treats 100 and 101 as a refusal and undoes its change.
int Constraints(LPCPROPSHEETPAGEW sheet, int templateId, UINT controlId) {
  return DoConstraints(0, RecordedColorPane(sheet, templateId), Tooltip(), controlId, -1);
}

void RecordPane(LPCPROPSHEETPAGEW sheet, int templateId, HWND pane) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  switch (templateId) {
    case kColorMatchPane:
      ui->hColorMatchPane = pane;
      break;
    case kColorBalancePane:
      ui->hColorBalancePane = pane;
      break;
    case kColorOthersPane:
      ui->hColorOthersPane = pane;
      break;
    case kEachObjectPane:
      ui->hEachObjectPane = pane;
      break;
    case kColorProfilePane:
      ui->hColorProfilePane = pane;
      break;
    default:
      break;
  }
}

// Only ever disables, so it has to run after the code that enables controls by mode or rule; a
// later enable would open a read-only sheet to edits. Ids missing from the pane are skipped.
void DisableReadOnlyList(LPCPROPSHEETPAGEW sheet, int templateId) {
  if (CanChangeDocumentSettings(sheet)) return;
  HWND pane = RecordedColorPane(sheet, templateId);
  if (!pane) return;
  for (int id : ReadOnlyList(templateId))
    if (HWND c = GetDlgItem(pane, id)) EnableWindow(c, FALSE);
}

// DWLP_USER is set first, so that a message reaching the pane during the later steps already finds
// its sheet through PaneSheet. A pane created with record false stays unknown to
// RecordedColorPane. The closing check passes control id 0 because no single control has changed.
void InitPane(HWND pane, LPARAM lParam, int templateId, std::initializer_list<int> marks, bool record, bool check) {
  auto sheet = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  SetWindowLongPtrW(pane, DWLP_USER, lParam);
  if (record) RecordPane(sheet, templateId, pane);
  if (marks.size()) StoreNoteMarkRects(pane);
  for (int mark : marks) RecreateNoteTooltip(pane, mark);
  if (check) DoConstraints(0, pane, Tooltip(), 0, -1);
}

void SetPaneTexts(HWND pane, int templateId) {
  if (!pane) return;
  // The shared texts go in first and the pane's own table second, so the own text is applied last
  // where both name a control.
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(pane, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable(TextTableName(templateId))) ApplyDlgDispStrings(pane, own->rows);
}

bool PaneHelp(int templateId, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD* map = HelpTable(templateId);
  return map && ShowHelpTableMessage(message, wParam, lParam, map);
}

void ShowMarks(HWND window, std::initializer_list<int> marks, bool show) {
  if (!window) return;
  for (int id : marks) ShowDlgItem(window, id, show);
}

// Stores the address of the row as item data, not a copy, so the rows must live as long as the
// combo's contents. Null rows leave the combo empty. The reset also drops the selection, so the
// caller has to select a value again.
void FillOptionCombo(HWND pane, int controlId, const OptionItem* rows) {
  HWND combo = GetDlgItem(pane, controlId);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int i = 0;
  for (const OptionItem* row = rows; row && row->szKeyword[0]; ++row, ++i) {
    // CB_INSERTSTRING never sorts, which keeps item i and table row i together.
    SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row->szDisplayName));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
  }
}

// Returns the item's index, or -1 with the selection untouched when no row has the value; callers
// use this to choose a fallback. CB_SETCURSEL sends no selection notification to the pane, so this
// can run inside a change handler without calling it again.
int SelectOptionValue(HWND pane, int controlId, int value) {
  HWND combo = GetDlgItem(pane, controlId);
  if (!combo) return -1;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (data == CB_ERR || !data) continue;
    // Only the common head is read, so rows of differing types work as long as they begin with an
    // OptionItemHead.
    if (reinterpret_cast<const OptionItemHead*>(data)->nValue == value) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return i;
    }
  }
  return -1;
}

// Null covers a missing combo, no selection and an item without data, so callers keep the old
// setting in all three cases.
const OptionItemHead* SelectedRow(HWND pane, int controlId) {
  HWND combo = GetDlgItem(pane, controlId);
  if (!combo) return nullptr;
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  return data == CB_ERR || !data ? nullptr : reinterpret_cast<const OptionItemHead*>(data);
}

// Reads what the host list shows at this moment, not nMatchType. The default routines use it and
// give up on -1.
int HostSelectedObject(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  HWND list = ui ? Item(ui->hColorAdjustHost, kObjectList) : nullptr;
  if (!list) return -1;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return -1;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  return data == LB_ERR || !data ? -1 : reinterpret_cast<const OptionItem*>(data)->nValue;
}

// WM_MEASUREITEM can arrive before WM_INITDIALOG, so this depends on the message alone and needs
// neither sheet nor recorded pane.
bool MeasureCombo(LPARAM lParam, std::initializer_list<int> combos) {
  auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  if (!m) return false;
  for (int id : combos)
    if (static_cast<int>(m->CtlID) == id) {
      m->itemHeight = 16;
      return true;
    }
  return false;
}

void NotifyChanged(HWND pane, LPCPROPSHEETPAGEW sheet) {
  // The message goes to the pane's parent, and wParam names the pane as the changed page.
  SendMessageW(GetParent(pane), PSM_CHANGED, reinterpret_cast<WPARAM>(pane), 0);
  MarkEasySetModified(pane, GetSheetOEMDEV(sheet));
}

// A null field means the pane has no current block: nothing is stored and only the controls are
// refreshed. Otherwise, with an old value of 2 and a chosen row of 4, the field becomes 4 and is
// checked; on a result of 100 it returns to 2, the combo shows 2 again and no change is reported.
// Row values must fit an int8_t.
void OnComboChange(HWND pane, LPCPROPSHEETPAGEW sheet, int templateId, int controlId, int8_t* field, bool messageArea) {
  if (field) {
    const int8_t old = *field;
    if (const OptionItemHead* row = SelectedRow(pane, controlId)) *field = static_cast<int8_t>(row->nValue);
    const int result = Constraints(sheet, templateId, static_cast<UINT>(controlId));
    if (result == 100 || result == 101) {
      *field = old;
      SelectOptionValue(pane, controlId, old);
    }
    if (messageArea) UpdateMessageArea(pane, sheet, templateId, 1);
    // Compared after the check, so a refused choice, or the same item picked again, does not mark
    // the sheet as changed.
    if (*field != old) NotifyChanged(pane, sheet);
  }
  UpdateColorAdjustControls(GetParent(pane), sheet);
}

// Both results stay empty when an OEMDEV is missing or when mode 1 has no object selected in the
// host. Even otherwise a block can be null, as for object 2 on a model that is not TYPE2, so
// callers must test it.
void DefaultBlocks(LPCPROPSHEETPAGEW sheet, OEMDEV* dev, OEMDEV* def, ColorBlock* into, ColorBlock* from) {
  *into = {};
  *from = {};
  if (!dev || !def) return;
  const int mode = dev->ColorAdjustMFP.nMatchSettings;
  if (mode == 1) {
    const int object = HostSelectedObject(sheet);
    if (object < 0) return;
    *into = ColorBlockFor(dev, 1, object);
    *from = ColorBlockFor(def, 1, object);
    return;
  }
  *into = ColorBlockFor(dev, 0, 0);
  *from = ColorBlockFor(def, 0, 0);
}

// Completes a return to defaults after the caller has copied the values. The host's radios and
// list are brought in line first; checks and notification follow only for a real change, while the
// refresh at the end always runs.
void FinishDefault(HWND pane, LPCPROPSHEETPAGEW sheet, int templateId, bool changed, bool host, bool messageArea,
                   bool repaint) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (host && ui && ui->hColorAdjustHost) {
    ShowMatchSettingsRadios(ui->hColorAdjustHost, sheet);
    SelectMatchObjectRow(ui->hColorAdjustHost, sheet);
  }
  if (changed) {
    Constraints(sheet, templateId, 0);
    if (messageArea) UpdateMessageArea(pane, sheet, templateId, 1);
    NotifyChanged(pane, sheet);
  }
  UpdateColorAdjustControls(pane, sheet);
  if (repaint) InvalidateRect(pane, nullptr, TRUE);
}

// ---- Adjustment rows ----

void SetUpAdjustRow(HWND pane, const AdjustRow& row) {
  SendDlgItemMessageW(pane, row.edit, EM_LIMITTEXT, static_cast<WPARAM>(GetMaxDigitCount(kAdjustMin, kAdjustMax)), 0);
  if (HWND updown = GetDlgItem(pane, row.updown)) {
    // A buddy that is already attached, for example by the control's style, is kept.
    if (!SendMessageW(updown, UDM_GETBUDDY, 0, 0))
      SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(pane, row.edit)), 0);
    // The 32-bit range messages: the range's minimum is negative, and the 16-bit forms would carry it as the
    // half of a packed unsigned value.
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(kAdjustMin), static_cast<LPARAM>(kAdjustMax));
    // One entry starting at 0 seconds with step 1: holding the arrow down never speeds up the
    // count.
    UDACCEL accel{0, 1};
    SendMessageW(updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  }
  if (HWND track = GetDlgItem(pane, row.trackbar)) {
    // The minimum is set without a redraw and the maximum with one, so the trackbar repaints once
    // with the full range.
    SendMessageW(track, TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(kAdjustMin));
    SendMessageW(track, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(kAdjustMax));
    SendMessageW(track, TBM_SETTICFREQ, 1, 0);
    SendMessageW(track, TBM_SETPAGESIZE, 0, 1);
    SendMessageW(track, TBM_SETLINESIZE, 0, 1);
  }
  WCHAR text[16];
  platform::FormatW(text, WSTR("%d"), kAdjustMin);
  SetDlgItemTextW(pane, row.endLow, text);
  // The format adds the plus sign itself, so a range of -9 to 9 is labelled -9 and +9.
  platform::FormatW(text, WSTR("+%d"), kAdjustMax);
  SetDlgItemTextW(pane, row.endHigh, text);
}

void ShowAdjustRow(HWND pane, const AdjustRow& row, int value) {
  // The position travels as a 16-bit value: -3 becomes 0xFFFD, which the control reads as a signed
  // short.
  SendDlgItemMessageW(pane, row.updown, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(value), 0));
  SetDlgItemInt(pane, row.edit, static_cast<UINT>(value), TRUE);
  SendDlgItemMessageW(pane, row.trackbar, TBM_SETPOS, TRUE, value);
}

// Accepts an optional minus sign followed by digits and nothing else; a plus sign, a space, an
// empty text or a lone minus fails. On failure the field keeps its last value. With a range of -9
// to 9, "-12" is read as 12, negated and then refused. A null field makes this a pure validity
// test.
bool ReadAdjustRow(HWND pane, const AdjustRow& row, int8_t* field) {
  WCHAR text[64] = {};
  GetDlgItemTextW(pane, row.edit, text, 64);
  const WCHAR* p = text;
  const bool negative = *p == WSTR('-');
  if (negative) ++p;
  if (!*p) return false;
  int n = 0;
  for (; *p; ++p) {
    if (*p < WSTR('0') || *p > WSTR('9')) return false;
    n = n * 10 + (*p - WSTR('0'));
    // Stops long digit strings before n can overflow; the true range is tested after the sign is
    // applied.
    if (n > 1000) return false;
  }
  if (negative) n = -n;
  if (n < kAdjustMin || n > kAdjustMax) return false;
  if (field) *field = static_cast<int8_t>(n);
  return true;
}

// Filters the text before ReadAdjustRow fetches it from the edit again, so the value is parsed
// from the filtered text. While the text is incomplete, such as a lone minus, the setting and
// trackbar stay at the last valid value. The edit is not rewritten from the value, which would
// disturb typing.
void OnAdjustEditChange(HWND pane, const AdjustRow& row, int8_t* field) {
  WCHAR text[64] = {};
  GetDlgItemTextW(pane, row.edit, text, 64);
  FilterNumericInput(pane, row.edit, text, TRUE, FALSE);
  if (!ReadAdjustRow(pane, row, field) || !field) return;
  SendDlgItemMessageW(pane, row.trackbar, TBM_SETPOS, TRUE, *field);
  if (HWND picture = GetDlgItem(pane, row.picture)) InvalidateRect(picture, nullptr, FALSE);
}

void OnAdjustTrackbar(HWND pane, const AdjustRow& row, int8_t* field) {
  const int position = static_cast<int>(SendDlgItemMessageW(pane, row.trackbar, TBM_GETPOS, 0, 0));
  SendDlgItemMessageW(pane, row.updown, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0));
  SetDlgItemInt(pane, row.edit, static_cast<UINT>(position), TRUE);
  // The position is stored by reading the edit back, so trackbar and keyboard input pass the same
  // range test.
  ReadAdjustRow(pane, row, field);
}

void WarnAdjustRange(HWND pane, const AdjustRow& row) {
  ShowMessageBox(pane, 1, 2, row.messageSlot, MB_OK | MB_ICONWARNING, kAdjustMin, kAdjustMax);
}

}  // namespace colordetail
