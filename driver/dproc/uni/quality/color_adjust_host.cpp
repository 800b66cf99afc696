// The Color Adjust host: the setting mode (1740 all objects / 1741 each object), the object list 1739,
// the profile buttons and the tab control over the five colour detail panes.
//
// At start the host keeps a backup of the OEMDEV, records itself and the tab index in the SheetUiState,
// creates every pane of ColorDetailPaneTable in the tab area and titles the tabs with the panes each tab
// index shows in this context. Whenever the setting mode or the object changes, every pane is activated
// again (so that none keeps the values of another block) before the current one is shown. OK asks every
// pane in use to store its controls and closes only when all agree; Cancel puts the backup back.
#include "color_adjust_host.h"

#include <iterator>

#include "color_detail_panes.h"
#include "color_detail_support.h"
#include "color_detail_tables.h"
#include "color_profile_manage_dialog.h"
#include "color_setting_dialog.h"
#include "constraint_check.h"
#include "control_utils.h"
#include "disp_strings.h"
#include "help.h"
#include "modal_dialogs.h"
#include "shared_utils.h"
#include "ui_dialog_tables.h"

using namespace colordetail;

namespace {

constexpr int kObjectList = 1739, kAllObjects = 1740, kEachObject = 1741, kManageProfiles = 1528,
              kDownloadManager = 1393, kTabs = 1877, kPaneFrame = 1890, kHelp = 9;

const DWORD kHostHelp[] = {1740, 6160, 1741, 6170,         1739, 6170,         1528, 6171,
                           1393, 6172, 1877, kNoHelpTopic, 1878, kNoHelpTopic, 0,    0};

LPCPROPSHEETPAGEW HostSheet(HWND host) { return PaneSheet(host); }

HWND PaneWindow(LPCPROPSHEETPAGEW sheet, int templateId) { return RecordedColorPane(sheet, templateId); }

// Tabs this context offers: stand-alone matching, balance, others; hosted matching and others, with ICC
// profiles matching, profiles and others.
int TabCount(LPCPROPSHEETPAGEW sheet) {
  const DeviceDescription* d = LibraryDeviceDescription();
  if (IsStandalone(sheet) || (d && d->ColorAdjustIccProf)) return 3;
  return 2;
}

// The title of a pane: the host table's row of its template id.
const WCHAR* PaneTitle(int templateId) {
  const DialogTextTable* t = FindDialogTextTable("Dlg_ColorAdjust");
  if (!t) return WSTR("");
  for (size_t i = 0; i < t->count; ++i) {
    const DlgDispStringRow& row = t->rows[i];
    if (row.nCtrlId[0] == 0 && !row.szKeyword[0]) break;
    if (row.nCtrlId[0] == templateId) return row.szText;
  }
  return WSTR("");
}

void TitleTabs(HWND host, LPCPROPSHEETPAGEW sheet) {
  HWND tabs = GetDlgItem(host, kTabs);
  if (!tabs) return;
  for (int t = 0, n = TabCount(sheet); t < n; ++t) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<WCHAR*>(PaneTitle(ChooseColorAdjustPane(sheet, t)));
    SendMessageW(tabs, TCM_SETITEMW, static_cast<WPARAM>(t), reinterpret_cast<LPARAM>(&item));
  }
}

// Every pane activated (refilled from the current block), then only the current one shown.
void ShowCurrentPane(HWND host, LPCPROPSHEETPAGEW sheet, bool activateAll) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  const int current = ChooseColorAdjustPane(sheet, ui->nColorAdjustTab);
  for (const ColorDetailPaneRow& row : ColorDetailPaneTable) {
    HWND pane = PaneWindow(sheet, row.nTemplateId);
    if (!pane) continue;
    ShowWindowEnabled(pane, FALSE);
    if (activateAll || row.nTemplateId == current) SendMessageW(pane, CDP_ACTIVATE, 0, 0);
  }
  TitleTabs(host, sheet);
  UpdateColorAdjustControls(host, sheet);
}

void CreatePanes(HWND host, LPCPROPSHEETPAGEW sheet) {
  RECT area{};
  HWND tabs = GetDlgItem(host, kTabs);
  if (tabs) {
    GetWindowRect(tabs, &area);
    MapWindowPoints(nullptr, host, reinterpret_cast<LPPOINT>(&area), 2);
    // The frame of the untabbed pane covers the tab area.
    if (HWND frame = GetDlgItem(host, kPaneFrame))
      MoveWindow(frame, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
    TabCtrl_AdjustRect(tabs, FALSE, &area);
  }
  HMODULE resources = GetDialogResourceModule();
  for (const ColorDetailPaneRow& row : ColorDetailPaneTable) {
    HWND pane = CreateDialogParamW(resources, MAKEINTRESOURCEW(row.nTemplateId), host, row.pfnDlgProc,
                                   reinterpret_cast<LPARAM>(sheet));
    if (!pane) continue;
    // Pane 148 does not record itself.
    if (row.nTemplateId == kColorBalancePane) RecordPane(sheet, kColorBalancePane, pane);
    SetWindowPos(pane, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOACTIVATE);
    ShowWindowEnabled(pane, FALSE);
  }
}

BOOL InitHost(HWND host, LPCPROPSHEETPAGEW sheet) {
  SetWindowLongPtrW(host, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *backup = *dev;
  SheetUiState* ui = GetSheetUiState(sheet);
  if (ui) {
    ui->hColorAdjustHost = host;
    ui->nColorAdjustTab = 0;
  }
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(host, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Dlg_ColorAdjust")) ApplyDlgDispStrings(host, own->rows);
  if (HWND list = GetDlgItem(host, kObjectList)) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (OptionItem* row = ColorAdjustObjectRows(); row->szKeyword[0]; ++row) {
      const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->szDisplayName));
      if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
    }
  }
  ShowMatchSettingsRadios(host, sheet);
  SelectMatchObjectRow(host, sheet);
  if (HWND tabs = GetDlgItem(host, kTabs)) {
    for (int t = 0, n = TabCount(sheet); t < n; ++t) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<WCHAR*>(PaneTitle(ChooseColorAdjustPane(sheet, t)));
      SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(t), reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
  }
  CreatePanes(host, sheet);
  ShowCurrentPane(host, sheet, true);
  return TRUE;
}

// A change of the setting mode or the object: stored, checked, put back on refusal, then every pane anew.
void OnSettingChange(HWND host, LPCPROPSHEETPAGEW sheet, int controlId) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev) {
    ColorAdjustMfpInfo& m = dev->ColorAdjustMFP;
    const uint8_t oldMode = m.nMatchSettings, oldObject = m.nMatchType;
    if (controlId == kObjectList) {
      HWND list = GetDlgItem(host, kObjectList);
      const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
      const LRESULT data = sel == LB_ERR ? 0 : SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
      if (data && data != LB_ERR)
        m.nMatchType = static_cast<uint8_t>(reinterpret_cast<const OptionItem*>(data)->nValue);
    } else {
      m.nMatchSettings = controlId == kAllObjects ? 0 : 1;
    }
    const int result = DoConstraints(0, host, Tooltip(), static_cast<UINT>(controlId), -1);
    if (result == 100 || result == 101) {
      m.nMatchSettings = oldMode;
      m.nMatchType = oldObject;
      ShowMatchSettingsRadios(host, sheet);
      SelectMatchObjectRow(host, sheet);
    }
  }
  ShowCurrentPane(host, sheet, true);
}

void OnTabChange(HWND host, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui) return;
  const int t = static_cast<int>(SendDlgItemMessageW(host, kTabs, TCM_GETCURSEL, 0, 0));
  ui->nColorAdjustTab = t < 0 ? 0 : t;
  ShowCurrentPane(host, sheet, false);
}

// Pane 148 is set up only in a stand-alone context; a hosted sheet never uses it.
bool PaneInUse(LPCPROPSHEETPAGEW sheet, int templateId) {
  return templateId != kColorBalancePane || IsStandalone(sheet);
}

void OnOk(HWND host, LPCPROPSHEETPAGEW sheet) {
  for (const ColorDetailPaneRow& row : ColorDetailPaneTable) {
    HWND pane = PaneWindow(sheet, row.nTemplateId);
    if (!pane || !PaneInUse(sheet, row.nTemplateId)) continue;
    if (SendMessageW(pane, CDP_APPLY, 0, 0) != 1) return;
  }
  EndDialog(host, IDOK);
}

void OnCancel(HWND host, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (OEMDEV* backup = GetSheetOEMDEVBackup(sheet); dev && backup) *dev = *backup;
  EndDialog(host, IDCANCEL);
}

void Forget(LPCPROPSHEETPAGEW sheet, HWND host) {
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui || ui->hColorAdjustHost != host) return;
  ui->hColorAdjustHost = nullptr;
  ui->hColorMatchPane = ui->hColorBalancePane = ui->hColorOthersPane = ui->hEachObjectPane = ui->hColorProfilePane =
      nullptr;
}

INT_PTR OnCommand(HWND host, LPCPROPSHEETPAGEW sheet, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kAllObjects:
    case kEachObject:
      if (code != BN_CLICKED) return 0;
      OnSettingChange(host, sheet, id);
      return 1;
    case kObjectList:
      if (code != LBN_SELCHANGE) return 0;
      OnSettingChange(host, sheet, id);
      return 1;
    // The profile buttons do what the Color Setting dialog's do; saved profile lists refill every pane.
    case kManageProfiles:
      if (code != BN_CLICKED) return 0;
      if (ShowColorProfileManageDialog(host, sheet) == IDOK) ShowCurrentPane(host, sheet, true);
      return 1;
    case kDownloadManager:
      if (code != BN_CLICKED) return 0;
      OnDownloadManagerButton(host);
      return 1;
    case IDOK:
      OnOk(host, sheet);
      return 1;
    case IDCANCEL:
      OnCancel(host, sheet);
      return 1;
    case kHelp:
      ShowDriverHelp(host, HELP_CONTEXT, 6160);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

INT_PTR CALLBACK ColorAdjustHostDlgProc(HWND host, UINT message, WPARAM wParam, LPARAM lParam) {
  LPCPROPSHEETPAGEW sheet = HostSheet(host);
  switch (message) {
    case WM_INITDIALOG:
      return InitHost(host, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
    case WM_COMMAND:
      return OnCommand(host, sheet, wParam);
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr && hdr->idFrom == kTabs && hdr->code == TCN_SELCHANGE) OnTabChange(host, sheet);
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      ShowHelpTableMessage(message, wParam, lParam, kHostHelp);
      return 0;
    case WM_DESTROY:
      Forget(sheet, host);
      return 0;
    default:
      return 0;
  }
}
