// The Stamp/Composition page's device-overlay part.
#include "device_overlay_page.h"

#include <string>

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "desc_lists.h"
#include "device_overlay_rows.h"
#include "dialog_utils.h"
#include "feature_table.h"
#include "form_lists.h"
#include "message_area.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "page_hooks.h"
#include "sheet_context.h"
#include "stamp_layout_tables.h"
#include "stamp_page.h"
#include "stamp_page_parts.h"
#include "wait_cursor.h"

namespace {

// The overlay-mode combo and the controls that depend on it, driven by nOverlay_Switch_op in the
// sheet's OEMDEV. A new choice is stored there first and then tested against the constraints; the
// summary, form list and enable states are rebuilt afterwards from whichever value survived. The
// summary takes its overlay names from the sheet's device overlay rows, which a mode change may
// first read from the device.
constexpr int32_t kPageId = 104;
constexpr int kModeCombo = 3104, kSummary = 3106, kInfoButton = 3107, kFormList = 1326;
constexpr int kHostPrint = 2, kDevicePrint = 3;

const WCHAR* Text(const char* key) { return StampLayoutText("Dlg_DevOverlayInfo", key); }

// The name of an overlay number's row (at most 47 characters), empty outside 1-100.
WString OverlayName(LPCPROPSHEETPAGEW sheet, int number) {
  // The row is also null when the sheet has no UI state, so the name is then empty too.
  const DevOverlayRow* row = DevOverlayRowOf(sheet, number);
  if (!row) return {};
  WCHAR name[48] = {};
  StringCchCopyNW(name, 48, row->szName, 47);
  return reinterpret_cast<const WCHAR*>(name);
}

// Goes by visibility only; the variant below passes through the page's layout lock as well.
void Enable(HWND page, int id, bool on) {
  if (HWND c = GetDlgItem(page, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}
void EnableUnlessFeatureLocked(HWND page, int id, bool on) {
  if (GetDlgItem(page, id)) EnableLayoutControl(page, kPageId, id, on);
}

bool HasForms(LPCPROPSHEETPAGEW sheet) {
  const SheetUiState* ui = GetSheetUiState(sheet);
  // OverlayFormList is untyped, so a non-zero kind is required before it is read as a
  // FormFileList. A list without a head counts as no forms.
  const auto* forms =
      ui && ui->nOverlayFormListKind != 0 ? static_cast<const FormFileList*>(ui->OverlayFormList) : nullptr;
  return forms && forms->pHead;
}

}  // namespace

void FillDeviceOverlayModes(HWND page, LPCPROPSHEETPAGEW) {
  FillOptionCombo(page, kModeCombo, GetDescLists().overlaySwitch);
}

void SelectDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) SelectOptionCombo(page, kModeCombo, dev->nOverlay_Switch_op);
}

INT_PTR OnDeviceOverlayMode(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OptionItemHead* row = SelectedOptionRow(page, kModeCombo);
  if (!dev || !row) return 0;
  // Kept for the rollback, because the constraints run after the new mode is already in the
  // OEMDEV.
  const uint8_t old = dev->nOverlay_Switch_op;
  dev->nOverlay_Switch_op = static_cast<uint8_t>(row->nValue);
  const int r = DoConstraints(0, page, StampPageTooltip(), kModeCombo, -1);
  // Both results refuse the choice. The OEMDEV and the combo go back together, so the combo can't
  // show a mode that isn't stored.
  if (r == 100 || r == 101) {
    dev->nOverlay_Switch_op = old;
    SelectOptionCombo(page, kModeCombo, old);
  }
  UpdateMessageArea(page, sheet, kPageId, 1);
  // Compared after the rollback: going from 2 to 3 and being refused leaves 2 equal to 2, so there
  // is no device read and the page isn't marked changed.
  if (dev->nOverlay_Switch_op != old) {
    const SheetUiState* ui = GetSheetUiState(sheet);
    const DevOption* option = GetSheetDevOption(sheet);
    // The device is read only on entering mode 3 with automatic acquisition and no list loaded
    // yet. A failed read leaves bOverlayRead at 0, so the next switch to mode 3 tries again.
    if (dev->nOverlay_Switch_op == kDevicePrint && option && option->AutoAcquisition && ui && !ui->bOverlayRead) {
      ScopedWaitCursor wait;
      RefreshDeviceOverlays(page, sheet, 0);
    }
    NotifyPageChanged(page, sheet);
    MarkEasySetModified(page, dev);
  }
  // Runs after the possible read, so the summary finds the fresh names, and also after a refusal.
  ShowOverlaySummary(page, sheet);
  FillFormList(page, sheet);
  SelectFormList(page, sheet);
  UpdateStampTabControls(page, sheet);
  InvalidateRect(page, nullptr, TRUE);
  return 1;
}

INT_PTR DeviceOverlayLeaveCheck(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || dev->nOverlay_Switch_op != kHostPrint || HasForms(sheet)) return 0;
  ShowMessageBox(page, 7, 295, 0, MB_OK | MB_ICONWARNING, 0, 0);
  MarkPageInvalid(page, sheet, 0, 1);
  return 1;
}

void UpdateDeviceOverlayControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  const int mode = dev->nOverlay_Switch_op;
  // Host print with bEnable2p shows the summary instead of the form list.
  const bool twoForms = mode == kHostPrint && dev->bEnable2p;
  EnableUnlessFeatureLocked(page, kModeCombo, true);
  HWND summary = GetDlgItem(page, kSummary), forms = GetDlgItem(page, kFormList);
  // With both controls available, modes 0 and 3 and two-form host print show the summary; mode 1
  // and plain host print show the form list.
  if ((mode == 0 || mode == kDevicePrint || twoForms) && summary && IsMyTabItemAvailable(sheet, kSummary)) {
    // The summary takes the form list's place.
    if (forms) {
      RECT r{};
      GetWindowRect(forms, &r);
      // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
      // client coordinates. The rectangle is converted as two points.
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
      SetWindowPos(summary, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      ShowWindow(forms, SW_HIDE);
    }
    ShowWindow(summary, SW_SHOW);
  } else if (forms && IsMyTabItemAvailable(sheet, kFormList)) {
    if (summary) ShowWindow(summary, SW_HIDE);
    ShowWindow(forms, SW_SHOW);
  }
  if (mode == 1 || mode == kDevicePrint) {
    if (forms) EnableWindow(forms, FALSE);
  } else
    EnableUnlessFeatureLocked(page, kFormList, true);
  // In mode 0 the summary stays visible but disabled.
  if (mode == kDevicePrint)
    EnableUnlessFeatureLocked(page, kSummary, true);
  else if (twoForms)
    Enable(page, kSummary, true);
  else if (summary)
    EnableWindow(summary, FALSE);
  if (mode == kHostPrint || mode == kDevicePrint)
    EnableUnlessFeatureLocked(page, kInfoButton, true);
  else if (HWND info = GetDlgItem(page, kInfoButton))
    EnableWindow(info, FALSE);
}

void ShowDeviceOverlaySummary(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kSummary)) return;
  const DeviceOverlayInfo& info = dev->DevOvlInfo;
  const WString off = reinterpret_cast<const WCHAR*>(Text("DevOvl_OFF"));
  const WString front = info.bDevOvlSurfacePrint ? OverlayName(sheet, info.DevOvlSurface.nDevOvlNo) : off;
  // With bDevOvlSameSurface set the back follows the front: front 5 and back 9 give 5. The back's
  // own print flag still decides whether a name or the off text appears.
  const int backNumber = info.bDevOvlSameSurface ? info.DevOvlSurface.nDevOvlNo : info.DevOvlBack.nDevOvlNo;
  const WString back = info.bDevOvlBackPrint ? OverlayName(sheet, backNumber) : off;
  WCHAR text[260] = {};
  // Each name is indented under its side's label; the two names take at most 94 of the 260 units.
  platform::FormatW(text, 260, WSTR("%s\r\n  %s\r\n%s\r\n  %s"), Text("DevOvlSurface"),
                    reinterpret_cast<const WCHAR*>(front.c_str()), Text("DevOvlBack"),
                    reinterpret_cast<const WCHAR*>(back.c_str()));
  SetDlgItemTextW(page, kSummary, text);
}
