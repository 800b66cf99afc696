// The Finish page.
#include "finish_page.h"

#include <cstring>
#include <iterator>

#include "constraint_check.h"
#include "control_utils.h"
#include "desc_lists.h"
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
#include "sheet_decisions.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "ui_dialog_tables.h"

namespace {

constexpr int32_t kFinishHook = 109;
constexpr int kStaple = 1026, kStapleMode = 1047, kPunch = 1029, kPunchNum = 1050, kCenterStaple = 1780,
              kCenterErase = 1781, kOutBin = 1179, kOutputMode = 1144, kDefault = 1032;

const DWORD kFinishHelpMap[] = {1199, static_cast<DWORD>(-1),
                                1235, static_cast<DWORD>(-1),
                                1123, static_cast<DWORD>(-1),
                                1131, 9570,
                                1132, 9570,
                                1133, 9580,
                                1134, 9590,
                                1069, static_cast<DWORD>(-1),
                                1026, 12190,
                                1047, 12190,
                                1029, 12200,
                                1050, 12200,
                                1780, 12210,
                                1781, 12210,
                                1135, static_cast<DWORD>(-1),
                                1177, 12280,
                                1179, 12280,
                                1142, 12290,
                                1144, 12290,
                                1074, static_cast<DWORD>(-1),
                                1015, static_cast<DWORD>(-1),
                                1016, static_cast<DWORD>(-1),
                                1201, 9520,
                                1130, 11000,
                                1032, 9510,
                                0,    0};

const int kFinishReadOnlyControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1026, 1047,
                                       1029, 1050, 1780, 1781, 1177, 1179, 1142, 1144};
const int kAvailabilityControls[] = {2197, 1026, 1047, 2198, 1029, 1050, 2200, 1780,
                                     2201, 1781, 2204, 1177, 1179, 2205, 1142, 1144};

HWND g_finishTooltip = nullptr;  // the page's tool-tip window, made at its initialisation

// Where an old value waits while the engine decides.
enum class Pending { None, Preview, PrinterView };

struct FinishControl {
  int id;
  bool combo;
  Pending pending;
  int slot;
};
constexpr FinishControl kControls[] = {
    {kStaple, false, Pending::Preview, kPendStaple},
    {kPunch, false, Pending::Preview, kPendPunch},
    {kCenterStaple, false, Pending::PrinterView, kPvPendCenterStapleFold},
    {kCenterErase, false, Pending::None, 0},
    {kStapleMode, true, Pending::Preview, kPendStapleMode},
    {kPunchNum, true, Pending::Preview, kPendPunchNum},
    {kOutBin, true, Pending::PrinterView, kPvPendOutBin},
    {kOutputMode, true, Pending::None, 0},
};

const FinishControl* FindControl(int id) {
  for (const FinishControl& c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

int32_t GetField(const OEMDEV* d, int id) {
  switch (id) {
    case kStaple:
      return d->bStaple;
    case kStapleMode:
      return d->nStapleMode;
    case kPunch:
      return d->bPunch;
    case kPunchNum:
      return d->nPunchNum;
    case kCenterStaple:
      return d->bCenterStapleFold;
    case kCenterErase:
      return d->bCenterErase;
    case kOutBin:
      return d->nOutBin;
    case kOutputMode:
      return d->nOutputMode;
    default:
      return 0;
  }
}

void SetField(OEMDEV* d, int id, int32_t v) {
  switch (id) {
    case kStaple:
      d->bStaple = static_cast<uint8_t>(v);
      break;
    case kStapleMode:
      d->nStapleMode = static_cast<uint8_t>(v);
      break;
    case kPunch:
      d->bPunch = static_cast<uint8_t>(v);
      break;
    case kPunchNum:
      d->nPunchNum = static_cast<uint8_t>(v);
      break;
    case kCenterStaple:
      d->bCenterStapleFold = static_cast<uint8_t>(v);
      break;
    case kCenterErase:
      d->bCenterErase = static_cast<uint8_t>(v);
      break;
    case kOutBin:
      d->nOutBin = static_cast<int16_t>(v);
      break;
    case kOutputMode:
      d->nOutputMode = static_cast<uint8_t>(v);
      break;
    default:
      break;
  }
}

// The option list a combo shows (rows of their own size, ended by an empty keyword).
const void* ComboList(int id) {
  const DeviceDescription* d = LibraryDeviceDescription();
  if (!d) return nullptr;
  switch (id) {
    case kStapleMode:
      return d->StapleList;
    case kPunchNum:
      return d->HolePunchList;
    case kOutBin:
      return d->OutputTrayList;
    case kOutputMode:
      return d->OutputOrderList;
    default:
      return nullptr;
  }
}

void ShowControl(HWND page, int id, const OEMDEV* dev) {
  if (!dev || !GetDlgItem(page, id)) return;
  const FinishControl* c = FindControl(id);
  if (!c) return;
  if (c->combo)
    SelectOptionComboValue(page, id, GetField(dev, id));
  else
    CheckDlgButton(page, id, GetField(dev, id) ? BST_CHECKED : BST_UNCHECKED);
}

// Reads a control into its field; false when a combo has nothing selected (nothing is stored).
bool StoreControl(HWND page, int id, OEMDEV* dev) {
  HWND control = GetDlgItem(page, id);
  if (!control) return true;
  const FinishControl* c = FindControl(id);
  if (!c) return true;
  if (!c->combo) {
    SetField(dev, id, IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0);
    return true;
  }
  const OptionItemHead* row = SelectedOptionRow(page, id);
  if (!row) return false;
  SetField(dev, id, row->nValue);
  return true;
}

void UpdateFinishPageControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (dev) {
    EnableIfVisible(GetDlgItem(page, kStapleMode), dev->bStaple ? TRUE : FALSE);
    EnableIfVisible(GetDlgItem(page, kPunchNum), dev->bPunch ? TRUE : FALSE);
  }
  EnablePrinterInfoButton(page, sheet);
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kFinishReadOnlyControls)
      if (HWND c = GetDlgItem(page, id)) EnableWindow(c, FALSE);
}

void SetPending(SheetUiState* ui, const FinishControl& c, int32_t old) {
  if (!ui) return;
  // Both kinds of slot are an active flag and the old value in the field's width (nOutBin 16 bits, else a byte).
  auto fill = [&](auto& s) {
    std::memset(&s, 0, sizeof(s));
    s.bActive = 1;
    if (c.id == kOutBin) {
      const int16_t v = static_cast<int16_t>(old);
      std::memcpy(s.value, &v, sizeof(v));
    } else {
      s.value[0] = static_cast<uint8_t>(old);
    }
  };
  if (c.pending == Pending::Preview)
    fill(ui->PreviewPendingValues[c.slot]);
  else if (c.pending == Pending::PrinterView)
    fill(ui->PrinterViewPending[c.slot]);
}

void ClearPending(SheetUiState* ui, const FinishControl& c) {
  if (!ui) return;
  if (c.pending == Pending::Preview) std::memset(&ui->PreviewPendingValues[c.slot], 0, sizeof(PreviewPendingSlot));
  if (c.pending == Pending::PrinterView)
    std::memset(&ui->PrinterViewPending[c.slot], 0, sizeof(PrinterViewPendingSlot));
}

// One change of a check box or combo: old value pending, store, check, put back on refusal.
INT_PTR HandleFinishChange(HWND page, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const FinishControl* c = FindControl(id);
  if (!dev || !c) return 0;
  SheetUiState* ui = GetSheetUiState(sheet);
  const int32_t old = GetField(dev, id);
  SetPending(ui, *c, old);
  if (!StoreControl(page, id, dev)) {
    ClearPending(ui, *c);
    return 1;
  }
  const int result = DoConstraints(0, page, g_finishTooltip, static_cast<UINT>(id), -1);
  UpdateStaplePunchMarks(page, sheet, 0);
  if (result == kConstraintDeclined || result == kConstraintRefused) {
    SetField(dev, id, old);
    ShowControl(page, id, dev);
  }
  ClearPending(ui, *c);
  UpdateMessageArea(page, sheet, kFinishHook, 1);
  if (GetField(dev, id) != old) {
    NotifyPageChanged(page, sheet);
    MarkEasySetModified(page, dev);
  }
  InvalidateRect(page, nullptr, FALSE);
  UpdateFinishPageControls(page, sheet);
  return 1;
}

INT_PTR RestoreFinishDefaults(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const OEMDEV* defaults = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !defaults) return 0;
  FocusDlgItem(page, kDefault);
  bool changed = false;
  for (int id : {kStaple, kStapleMode, kPunch, kPunchNum, kCenterStaple, kCenterErase, kOutBin, kOutputMode}) {
    if (!GetDlgItem(page, id)) continue;
    if (GetField(dev, id) == GetField(defaults, id)) continue;
    SetField(dev, id, GetField(defaults, id));
    if (id == kStapleMode) NormalizeSheetStaplePosition(sheet);
    if (id == kPunchNum) NormalizePunchPosition(dev);
    ShowControl(page, id, dev);
    changed = true;
  }
  if (changed) {
    DoConstraints(0, page, g_finishTooltip, 0, -1);
    UpdateStaplePunchMarks(page, sheet, 0);
    UpdateMessageArea(page, sheet, kFinishHook, 1);
    NotifyPageChanged(page, sheet);
    MarkEasySetModified(page, dev);
    if (MyTabState* state = GetSheetUiState(sheet) ? GetSheetUiState(sheet)->pMyTabState : nullptr)
      state->bDefaultsChanged = 1;
  }
  UpdateFinishPageControls(page, sheet);
  InvalidateRect(page, nullptr, FALSE);
  return 1;
}

INT_PTR InitFinishPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(page, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_12")) ApplyDlgDispStrings(page, own->rows);
  RecordMyTabSourceRects(page, sheet, kFinishHook);
  if (!IsMyTabActive(sheet)) {
    CreateNoteTooltips(page);
    g_finishTooltip = CreateTooltipWindow(page);
    StoreNoteMarkRects(page);
  }
  UpdateMessageArea(page, sheet, kFinishHook, 1);
  for (int id : kAvailabilityControls)
    if (!IsMyTabItemAvailable(sheet, id))
      if (HWND c = GetDlgItem(page, id)) ShowWindow(c, SW_HIDE);
  return 0;
}

INT_PTR ActivateFinishPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  HWND parent = GetParent(page);
  if (HWND tabs = reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)))
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (IsMyTabShown(page)) {
    RefreshPageSettings(page, sheet, kFinishHook, 0, 1,
                        kRefreshNupEmf | kRefreshBookletEmf | kRefreshStaplePosition | kRefreshPunchPosition);
  } else {
    ClearStaplePunchMarks();
    DoConstraints(0, page, g_finishTooltip, 0, -1);
    auto changed = [&](bool easySetAlways) {
      SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      if (easySetAlways || EasySetRestoresPaperSize(sheet)) MarkEasySetModified(page, dev);
    };
    if (FixSheetNupForEmfSpool(sheet)) changed(true);
    if (FixSheetBookletForEmfSpool(sheet)) changed(true);
    if (NormalizeSheetStaplePosition(sheet)) changed(false);
    if (dev && NormalizePunchPosition(dev)) changed(false);
    DoConstraints(0, page, g_finishTooltip, 0, -1);
    UpdateStaplePunchMarks(page, sheet, 0);
    UpdateMessageArea(page, sheet, kFinishHook, 1);
  }
  for (int id : {kStapleMode, kPunchNum, kOutBin, kOutputMode}) FillOptionCombo(page, id, ComboList(id));
  for (int id : {kStaple, kStapleMode, kPunch, kPunchNum, kCenterStaple, kCenterErase, kOutBin, kOutputMode})
    ShowControl(page, id, dev);
  UpdateFinishPageControls(page, sheet);
  return 0;
}

INT_PTR ValidateFinishPage(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  for (int id : {kStapleMode, kPunchNum, kOutBin, kOutputMode}) {
    if (StoreControl(page, id, dev)) continue;
    SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, id)), TRUE);
    MarkPageInvalid(page, sheet, 0, 1);
    return 1;
  }
  return 0;
}

INT_PTR HandleFinishCommand(HWND page, WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    if (id == kDefault) return RestoreFinishDefaults(page);
    if (id == kStaple || id == kPunch || id == kCenterStaple || id == kCenterErase) return HandleFinishChange(page, id);
  } else if (code == CBN_SELENDOK) {
    if (id == kStapleMode || id == kPunchNum || id == kOutputMode || id == kOutBin) return HandleFinishChange(page, id);
  }
  return 0;
}

// Up-down controls: the buddy gets position + delta within the range, marked as an up-down change.
INT_PTR FinishOtherNotify(HWND page, const NMHDR* header, LPARAM lParam) {
  if (header->code != static_cast<UINT>(UDN_DELTAPOS)) return 0;
  const auto* ud = reinterpret_cast<const NMUPDOWN*>(lParam);
  HWND buddy = reinterpret_cast<HWND>(SendMessageW(header->hwndFrom, UDM_GETBUDDY, 0, 0));
  const LRESULT range = SendMessageW(header->hwndFrom, UDM_GETRANGE, 0, 0);
  const int upper = static_cast<int16_t>(LOWORD(range)), lower = static_cast<int16_t>(HIWORD(range));
  if (SheetUiState* ui = GetSheetUiState(PageParamOfWindow(page))) ui->PageFlags |= 1;
  int value = ud->iPos + ud->iDelta;
  const int lo = lower < upper ? lower : upper, hi = lower < upper ? upper : lower;
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  if (buddy) SetDlgItemInt(page, GetDlgCtrlID(buddy), static_cast<UINT>(value), TRUE);
  return 1;
}

INT_PTR DrawFinishItem(HWND page, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kStapleMode:
    case kPunchNum:
    case kOutputMode:
    case kOutBin:
      DrawOptionComboItem(item);
      return 1;
    default:
      return DrawDocumentPageCommonItem(page, kFinishHook, item, g_finishTooltip, {}) ? 1 : 0;
  }
}

INT_PTR MeasureFinishItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item) return 0;
  item->itemHeight = 16;
  return 1;
}

const DocumentPageConstants kFinishPage{kFinishHook, 2, 12000, kFinishHelpMap, false};
const DocumentPageHandlers kFinishHandlers{InitFinishPage,
                                           HandleFinishCommand,
                                           ActivateFinishPage,
                                           ValidateFinishPage,
                                           nullptr,
                                           FinishOtherNotify,
                                           DrawFinishItem,
                                           MeasureFinishItem,
                                           1};

}  // namespace

DRIVER_EXPORT INT_PTR WINAPI Prc_DocFinishingProc_T1(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kFinishPage, kFinishHandlers, window, message, wParam, lParam);
}

int UpdateStaplePunchMarks(HWND window, LPCPROPSHEETPAGEW sheet, int) {
  DeviceDescription* d = LibraryDeviceDescription();
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!d || !dev) return 1;
  const int edge = GetBindingEdge(d, dev->nOrientation, dev);
  if (d->BindingEdge == 1) return 1;  // four binding edges: every position is allowed
  if (edge >= 15 && edge <= 17) {
    const int column = (edge - 15) * 4;
    auto mark = [&](OptionItemE* list, const StaplePunchPosition* table, size_t count) {
      for (OptionItemE* row = list; row && row->szKeyword[0]; ++row)
        for (size_t i = 0; i < count; ++i)
          if (std::strncmp(row->szKeyword, table[i].keyword, sizeof(row->szKeyword)) == 0) {
            row->nDisabledMark |= table[i].data[column];
            break;
          }
    };
    mark(d->StapleList, kStaplePositions, std::size(kStaplePositions));
    mark(d->HolePunchList, kPunchPositions, std::size(kPunchPositions));
  }
  if (window) InvalidateRect(window, nullptr, FALSE);
  return 1;
}

// The page's help map, for the help of its controls hosted on My Tab.
const DWORD* FinishPageHelpMap() { return kFinishHelpMap; }
