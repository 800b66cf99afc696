// The paper group of the Basics page.
#include "basics_paper.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "basics_page.h"
#include "constraint_check.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "host_updaters.h"
#include "message_area.h"
#include "my_tab_services.h"
#include "normalizers.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "user_paper_dialog.h"

namespace {

// Drives the two paper-size lists and the zoom controls, moving values between the dialog
// controls, the OEMDEV, the public DEVMODE and the host's items. A command enters at
// HandlePaperGroupCommand; its handler remembers the old setting, stores the new one, runs
// DoConstraints and puts the old one back on refusal. Derived paper dimensions are then recomputed
// and the page is refreshed. The fitted zoom travels through the edit box: writing the text raises
// a change notification, and that handler stores the scale. The lists must be filled before a
// selection is made, because entries are found through the row pointers attached to them.
constexpr int kPaperSize = 1000, kOutPaperSize = 1040, kZoomGroup = 1178, kZoomAuto = 1227, kZoomManual = 1228,
              kZoom = 1033, kZoomSpin = 1206;
constexpr int kOutputSizeModeBits = 0x6;  // PageFlags bits 1-2: the User Defined Paper dialog edits the output
constexpr UINT kDuplexNoneString = 9015;  // TRAXQELR: the host's "none" duplex choice

// Indexed by EnterKeyFlag, so its values must stay below 3. The flags belong to the module, not to
// a sheet, and keep their state between commands until ResetEnterKeyFlags runs.
bool g_enterFlags[3] = {};

DeviceDescription* Desc() { return LibraryDeviceDescription(); }
bool IsHosted(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return ctx && ctx->bHosted;
}
// Without a device description the zoom bounds fall back to 25 and 400.
int ZoomMin() { return Desc() ? Desc()->ZoomMin : 25; }
int ZoomMax() { return Desc() ? Desc()->ZoomMax : 400; }
bool Refused(int result) { return result == kConstraintDeclined || result == kConstraintRefused; }
// Picks the unit of the user-paper inch sizes: 1/1000 inch when FigureType is nonzero, otherwise
// 1/100 inch.
bool Thousandths() { return Desc() && Desc()->FigureType != 0; }

void Changed(HWND page, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(page, sheet);
  MarkEasySetModified(page, GetSheetOEMDEV(sheet));
}

// Inside My Tab the whole top-level window is repainted instead of the page alone. The background
// is not erased in either case.
void InvalidatePage(HWND page, LPCPROPSHEETPAGEW sheet) {
  if (IsMyTabActive(sheet)) {
    if (HWND root = GetAncestor(page, GA_ROOT)) InvalidateRect(root, nullptr, FALSE);
    return;
  }
  InvalidateRect(page, nullptr, FALSE);
}

// Copies the raw bytes of the value into a slot that was zeroed first, so a 2-byte id leaves the
// rest of the slot zero. T must be trivially copyable and fit 8 bytes; a pair of 32-bit lengths
// fills them exactly.
template <typename T>
void SetSlot(SheetUiState* ui, int slot, const T& value) {
  static_assert(sizeof(T) <= 8);
  PreviewPendingSlot& s = ui->PreviewPendingValues[slot];
  s = PreviewPendingSlot{};
  s.bActive = 1;
  std::memcpy(s.value, &value, sizeof(T));
}

void ClearSlots(SheetUiState* ui, std::initializer_list<int> slots) {
  for (int s : slots) ui->PreviewPendingValues[s] = PreviewPendingSlot{};
}

// ---- The sheet's paper lists ----

const PaperOptionRow* SheetList(LPCPROPSHEETPAGEW sheet, bool output, int* count) {
  // Without custom lists the result is null and *count is left untouched, so callers initialise
  // their count to 0.
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (!ui || !ui->bCustomPaperLists) return nullptr;
  *count = output ? ui->nCustomOutPaperCount : ui->nCustomPaperCount;
  return output ? ui->pCustomOutPaperList : ui->pCustomPaperList;
}

// The list ends at its count or at the first row with an empty keyword, whichever comes first.
const PaperOptionRow* FindListRow(LPCPROPSHEETPAGEW sheet, bool output, int32_t id) {
  int count = 0;
  const PaperOptionRow* list = SheetList(sheet, output, &count);
  for (int i = 0; list && i < count && list[i].szKeyword[0]; ++i)
    if (list[i].nValue == id) return &list[i];
  return nullptr;
}

// Fills a paper combo box: every row but the custom size in list order, the custom size last.
void FillPaperCombo(HWND page, LPCPROPSHEETPAGEW sheet, int id, bool output) {
  // Entries carry pointers into the sheet's list, not copies. The list must therefore outlive
  // them, and the box must be refilled whenever the rows move.
  HWND combo = GetDlgItem(page, id);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int count = 0;
  const PaperOptionRow* list = SheetList(sheet, output, &count);
  const PaperOptionRow* custom = nullptr;
  auto add = [&](const PaperOptionRow& row) {
    // The zeroed buffer terminates a name that fills its whole field, provided the field is
    // shorter than these 49 units.
    WCHAR name[49] = {};
    std::memcpy(name, row.szDisplayName, sizeof(row.szDisplayName));
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The index returned by the box is used because a sorting box may insert the name somewhere
    // other than at the end.
    if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
  };
  for (int i = 0; list && i < count && list[i].szKeyword[0]; ++i) {
    if (list[i].nValue == kCustomSizePaperId)
      custom = &list[i];
    else
      add(list[i]);
  }
  // If several rows had the custom id, the last of them would be the one added.
  if (custom) add(*custom);
}

// Null means no such control, no selection or no item data; callers treat these cases alike and
// leave the setting as it is.
const PaperOptionRow* SelectedPaperRow(HWND page, int id) {
  HWND combo = GetDlgItem(page, id);
  if (!combo) return nullptr;
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return nullptr;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<const PaperOptionRow*>(data);
}

// Selects the entry of that id; false when there is none.
bool SelectPaperEntry(HWND page, int id, int32_t value) {
  HWND combo = GetDlgItem(page, id);
  if (!combo) return false;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    const auto* row = reinterpret_cast<const PaperOptionRow*>(data);
    // CB_ERR is excluded before the row is read, since it would otherwise be dereferenced as a
    // pointer of -1.
    if (data != CB_ERR && row && row->nValue == value) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return true;
    }
  }
  // Clears the selection, so a failed search does not leave an unrelated entry showing.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  return false;
}

// A length in 0.1 mm for a 16-bit field: a spooler form may be larger than the field holds (3276.7 mm), and
// a wrapped value would be negative; the field keeps its largest value instead.
int16_t SizeField(int64_t tenthMm) { return static_cast<int16_t>(std::clamp<int64_t>(tenthMm, 0, INT16_MAX)); }

// A spooler form's size comes from its row; a named custom paper's from its stored record (0.001 mm).
void TakeServerPaper(OEMDEV* dev, const PaperOptionRow* row) {
  // For any other id sizServerPaper keeps its previous value.
  if (!row) return;
  if (IsServerFormPaperId(row->nValue)) {
    dev->sizServerPaper = {SizeField(row->nWidth), SizeField(row->nLength)};
  } else if (row->nValue >= kFirstCustomPaperId && row->nValue <= kLastCustomPaperId) {
    // Dividing by 100 turns 0.001 mm into 0.1 mm and drops the remainder: 215950 becomes 2159.
    dev->sizServerPaper = {SizeField(row->nWidthUm / 100), SizeField(row->nLengthUm / 100)};
  }
}

// ---- Zoom ----

void SetZoomRange(HWND page, bool automatic) {
  // Automatic mode lowers the bound to 1, so a fitted zoom below the device minimum still lies
  // within the spin control's range.
  if (HWND spin = GetDlgItem(page, kZoomSpin))
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(automatic ? 1 : ZoomMin()), ZoomMax());
}

// Setting the text raises EN_CHANGE before the call returns, so OnZoomChange stores the value in
// nScale from there. Code that calls this need not write nScale itself.
void SetZoomText(HWND page, int value) {
  if (GetDlgItem(page, kZoom)) SetDlgItemInt(page, kZoom, static_cast<UINT>(value), FALSE);
  if (HWND spin = GetDlgItem(page, kZoomSpin)) SendMessageW(spin, UDM_SETPOS32, 0, value);
}

// The zoom text as a number: the framework's saturating parser, so a long text is out of range.
int32_t ZoomTextValue(HWND page) {
  WCHAR text[32] = {};
  GetDlgItemTextW(page, kZoom, text, 32);
  return ParseEditValue(text, 0, 0);
}

// Switches between automatic and manual zoom. The new mode is stored before the constraint check,
// and a refusal restores both the field and the two buttons.
INT_PTR OnZoomMode(HWND page, int id) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const DeviceDescription* d = Desc();
  if (!dev || !d) return 0;
  // On a hosted sheet with BookletPrint, manual zoom cannot be combined with nDuplex 3 or 4, so
  // choosing it drops duplex to 1. The user is asked first when DisplayConstMsg is set; without it
  // the change happens silently.
  if (id == kZoomManual && IsHosted(sheet) && (dev->nDuplex == 3 || dev->nDuplex == 4) && d->BookletPrint) {
    const DevOption* opt = GetSheetDevOption(sheet);
    if (opt && opt->DisplayConstMsg) {
      // Room for two pool texts, the line break between them and the terminator.
      WCHAR text[2 * kMessageStrSlotUnits + 2] = {};
      StringCchCopyW(text, std::size(text), GetPoolText(kChgMessageStr, 1));
      StringCchCatW(text, std::size(text), WSTR("\n"));
      StringCchCatW(text, std::size(text), GetPoolText(kChgMessageStr, 72));
      ExpandPoolLineBreaks(text);
      if (MessageBoxW(GetActiveWindow(), text, GetPoolText(kChgMessageStr, 0), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        // The mode has not been stored yet at this point, so declining needs just the buttons and
        // the focus put back.
        CheckDlgButton(page, kZoomAuto, BST_CHECKED);
        CheckDlgButton(page, kZoomManual, BST_UNCHECKED);
        FocusDlgItem(page, kZoomAuto);
        return 1;
      }
    }
    // The setting lives in three places, the OEMDEV, the public DEVMODE and the host's duplex
    // item, and all three are moved to one-sided together.
    dev->nDuplex = 1;
    if (DEVMODEW* dm = GetSheetPublicDevmode(sheet)) dm->dmDuplex = DMDUP_SIMPLEX;
    WCHAR none[64] = {};
    if (HMODULE strings = GetImageResourceModule(); strings && LoadStringW(strings, kDuplexNoneString, none, 64) > 0)
      SetHostOptItemSelByName(sheet, DMPUB_DUPLEX, none);
  }
  const uint8_t old = dev->bScaleAuto;
  StoreZoomMode(page, sheet);
  if (Refused(DoConstraints(0, page, BasicsTooltip(), static_cast<UINT>(id), -1))) {
    dev->bScaleAuto = old;
    CheckDlgButton(page, kZoomAuto, old ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kZoomManual, old ? BST_UNCHECKED : BST_CHECKED);
  }
  UpdateMessageArea(page, sheet, kBasicsHook, 1);
  // Clicking the mode already in force, or being refused, changes nothing here and so does not
  // mark the sheet as modified.
  if (dev->bScaleAuto != old) {
    SetZoomRange(page, dev->bScaleAuto != 0);
    Changed(page, sheet);
  }
  // Automatic mode computes a new fit. Manual mode keeps the current scale unless the device
  // cannot take it: a fitted 20 with a minimum of 25 becomes 100.
  if (dev->bScaleAuto)
    ApplyFittedZoom(page, sheet);
  else if (dev->nScale < ZoomMin() || dev->nScale > ZoomMax())
    SetZoomText(page, 100);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  return 1;
}

// Runs on every edit of the text, including those made by SetZoomText. Constraints wait until the
// focus leaves the field, so half-typed numbers are not checked against them.
INT_PTR OnZoomChange(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int16_t old = dev->nScale;
  StoreZoomValue(page, sheet);
  // Rewriting the text with the stored value therefore does not mark the sheet as modified.
  if (dev->nScale != old) Changed(page, sheet);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  ValidateControlArea(GetSheetUiState(sheet), page, kZoomSpin);
  if (HWND spin = GetDlgItem(page, kZoomSpin)) InvalidateRect(spin, nullptr, FALSE);
  return 1;
}

INT_PTR OnZoomFocusLost(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  // Just kConstraintDeclined holds the user in the field; kConstraintRefused goes on to the normal
  // refresh, unlike in the handlers that use Refused.
  if (DoConstraints(0, page, BasicsTooltip(), kZoom, -1) == kConstraintDeclined) {
    // TRUE tells the dialog that wParam is a window handle, not a direction; going through the
    // dialog also keeps its default button in step with the focus.
    SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, kZoom)), TRUE);
    MarkPageInvalid(page, sheet, 0, 1);
    return 1;
  }
  UpdateMessageArea(page, sheet, kBasicsHook, 1);
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
  return 1;
}

// ---- Paper sizes ----

// The inch size of the edited user paper recomputed from its 0.1 mm size after an accepted dialog.
void RecomputeUserInch(Size32* inch, const Size16& mm) {
  // The limits are in 0.1 mm, like the size itself; RecomputeUserPaperInch converts them to the
  // inch unit.
  Size32 minimum{0, 0}, maximum{0, 0};
  GetUserPaperLimits(Desc(), &minimum, &maximum);
  inch->cx = RecomputeUserPaperInch(mm.cx, inch->cx, Thousandths(), minimum.cx, maximum.cx);
  inch->cy = RecomputeUserPaperInch(mm.cy, inch->cy, Thousandths(), minimum.cy, maximum.cy);
}

// The custom size's dialog for the input (output false) or output size; 1 accepted, 0 cancelled, -1 skipped.
int RunUserPaperDialog(HWND page, LPCPROPSHEETPAGEW sheet, bool output) {
  // Asking the guard has a side effect: while Enter is held, each call flips its flag. On -1 the
  // caller goes on with the custom id and the size stored earlier.
  if (!EnterKeyGuardOpens(output ? EnterKeyFlag::OutPaperSize : EnterKeyFlag::PaperSize)) return -1;
  // Both sizes share dialog 151, so the mode bits must be set before it opens: 2 for the output
  // size, 0 for the input size.
  if (SheetUiState* ui = GetSheetUiState(sheet))
    ui->PageFlags = (ui->PageFlags & ~kOutputSizeModeBits) | (output ? 0x2 : 0);
  return RunBasicsSubDialog(page, sheet, 151, UserDefinedPaperDlgProc) == IDOK ? 1 : 0;
}

// Shared tail of both paper handlers. The caller must have checked the OEMDEV, because it is used
// here without a null test.
void AfterPaperChange(HWND page, LPCPROPSHEETPAGEW sheet, bool idChanged, bool input) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (IsEnterKeyFree(0, sheet)) UpdateMessageArea(page, sheet, kBasicsHook, 1);
  if (idChanged) {
    // Orientation is normalised for a change of the input paper, not of the output paper, and not
    // when the OS kind is 0.
    if (input && GetOsVersionKind() != 0) RunOrientationNormalizers(page, sheet);
    NormalizeSheetStaplePosition(sheet);
    NormalizePunchPosition(dev);
    Changed(page, sheet);
    // The fit comes after the normalisers, so it is computed from the settled orientation.
    if (dev->bScaleAuto) ApplyFittedZoom(page, sheet);
  }
  UpdateBasicsControlStates(page, sheet);
  InvalidatePage(page, sheet);
}

// Applies a choice in the document-size list. The new id goes into the OEMDEV first, since the
// check and the dialog work on it, and the captured old values allow a rollback.
INT_PTR OnPaperSize(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!dev || !ui) return 0;
  const int16_t oldId = dev->nPaperSize;
  const Size16 oldMM = dev->sizInUserDefPaperMM, oldServer = dev->sizServerPaper;
  const Size32 oldIN = dev->sizInUserDefPaperIN;
  // The slots hold the previous values while the change is pending. Every return below must clear
  // them first, or the old values would stay active.
  SetSlot(ui, kPendPaperSize, oldId);
  SetSlot(ui, kPendInUserMM, oldMM);
  SetSlot(ui, kPendInUserIN, oldIN);
  ui->nPaperSize = oldId;
  // Restores the stored fields but not the dimensions derived from them; after a completed store,
  // UpdatePaperDimensions has to follow.
  auto putBack = [&] {
    dev->nPaperSize = oldId;
    dev->sizInUserDefPaperMM = oldMM;
    dev->sizInUserDefPaperIN = oldIN;
    dev->sizServerPaper = oldServer;
  };
  const PaperOptionRow* row = SelectedPaperRow(page, kPaperSize);
  if (!row) {
    ClearSlots(ui, {kPendPaperSize, kPendInUserMM, kPendInUserIN});
    return 1;
  }
  dev->nPaperSize = static_cast<int16_t>(row->nValue);
  bool accepted = false;
  if (row->nValue == kCustomSizePaperId) {
    // Rows with nReserved set are checked before the dialog opens, so the user is not asked for a
    // size that is then refused. A declined result still goes on to the dialog.
    if (row->nReserved && DoConstraints(0, page, BasicsTooltip(), kPaperSize, -1) == kConstraintRefused) {
      putBack();
      SelectPaperSizeControl(page, sheet);
      ClearSlots(ui, {kPendPaperSize, kPendInUserMM, kPendInUserIN});
      return 1;
    }
    const int dialog = RunUserPaperDialog(page, sheet, false);
    if (dialog == 1) {
      accepted = true;
      Changed(page, sheet);
    } else if (dialog == 0) {
      // Cancelling restores the id and the selection. If the custom size was already in force, the
      // id stays custom and is stored again below.
      dev->nPaperSize = oldId;
      SelectPaperSizeControl(page, sheet);
    }
    if (dev->nPaperSize == kCustomSizePaperId) StorePaperSize(page, sheet);
  } else {
    // Picking the same standard paper again ends here, whereas picking the custom size again
    // reopens its dialog so that the size can be edited.
    if (row->nValue == oldId) {
      ClearSlots(ui, {kPendPaperSize, kPendInUserMM, kPendInUserIN});
      return 1;
    }
    StorePaperSize(page, sheet);
  }
  const int result = DoConstraints(0, page, BasicsTooltip(), kPaperSize, -1);
  if (Refused(result)) {
    putBack();
    UpdatePaperDimensions(sheet);
    if (accepted) {
      // After an accepted dialog the whole page is re-read; otherwise reselecting the list entry
      // is enough.
      RefreshBasicsPage(page, sheet);
    } else {
      DoConstraints(0, page, BasicsTooltip(), 0, -1);
      SelectPaperSizeControl(page, sheet);
    }
  } else if (accepted && result == kConstraintApplied) {
    // An applied constraint may have altered the 0.1 mm size, so the inch size is brought back in
    // line with it.
    RecomputeUserInch(&dev->sizInUserDefPaperIN, dev->sizInUserDefPaperMM);
  }
  ClearSlots(ui, {kPendPaperSize, kPendInUserMM, kPendInUserIN});
  AfterPaperChange(page, sheet, dev->nPaperSize != oldId, true);
  // A new custom size under the same id counts as unchanged in AfterPaperChange, which then skips
  // the fit, so it is done here.
  if (accepted && dev->nPaperSize == oldId && dev->bScaleAuto) ApplyFittedZoom(page, sheet);
  return 1;
}

// Works like OnPaperSize with the output fields, but without the early exit for an unchanged id
// and without touching the host's form item.
INT_PTR OnOutPaperSize(HWND page) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!dev || !ui) return 0;
  const int16_t oldId = dev->nOutPaperSize;
  const Size16 oldMM = dev->sizOutUserDefPaperMM;
  const Size32 oldIN = dev->sizOutUserDefPaperIN;
  SetSlot(ui, kPendOutPaperSize, oldId);
  SetSlot(ui, kPendOutUserMM, oldMM);
  SetSlot(ui, kPendOutUserIN, oldIN);
  ui->nOutPaperSize = oldId;
  auto putBack = [&] {
    dev->nOutPaperSize = oldId;
    dev->sizOutUserDefPaperMM = oldMM;
    dev->sizOutUserDefPaperIN = oldIN;
  };
  const PaperOptionRow* row = SelectedPaperRow(page, kOutPaperSize);
  if (!row) {
    ClearSlots(ui, {kPendOutPaperSize, kPendOutUserMM, kPendOutUserIN});
    return 1;
  }
  dev->nOutPaperSize = static_cast<int16_t>(row->nValue);
  bool accepted = false;
  if (row->nValue == kCustomSizePaperId) {
    if (row->nReserved && DoConstraints(0, page, BasicsTooltip(), kOutPaperSize, -1) == kConstraintRefused) {
      putBack();
      SelectOutPaperSizeControl(page, sheet);
      ClearSlots(ui, {kPendOutPaperSize, kPendOutUserMM, kPendOutUserIN});
      return 1;
    }
    const int dialog = RunUserPaperDialog(page, sheet, true);
    if (dialog == 1) {
      accepted = true;
      Changed(page, sheet);
    } else if (dialog == 0) {
      dev->nOutPaperSize = oldId;
      SelectOutPaperSizeControl(page, sheet);
    }
  }
  // Reads the selection back from the list. After a cancelled dialog the old entry is already
  // selected again, so the old id is what gets stored.
  StoreOutPaperSize(page, sheet);
  if (dev->bScaleAuto) ApplyFittedZoom(page, sheet);
  const int result = DoConstraints(0, page, BasicsTooltip(), kOutPaperSize, -1);
  if (Refused(result)) {
    putBack();
    UpdatePaperDimensions(sheet);
    if (accepted)
      RefreshBasicsPage(page, sheet);
    else
      SelectOutPaperSizeControl(page, sheet);
  } else if (accepted && result == kConstraintApplied) {
    RecomputeUserInch(&dev->sizOutUserDefPaperIN, dev->sizOutUserDefPaperMM);
  }
  ClearSlots(ui, {kPendOutPaperSize, kPendOutUserMM, kPendOutUserIN});
  AfterPaperChange(page, sheet, dev->nOutPaperSize != oldId, false);
  return 1;
}

}  // namespace

// ---- Stores ----

int StorePaperSize(HWND page, LPCPROPSHEETPAGEW sheet) {
  // A page without the list has nothing to store and reports success; a missing OEMDEV, list or
  // selection reports 0.
  if (!GetDlgItem(page, kPaperSize)) return 1;
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  int count = 0;
  if (!dev || !SheetList(sheet, false, &count)) return 0;
  const PaperOptionRow* row = SelectedPaperRow(page, kPaperSize);
  if (!row) return 0;
  const bool hosted = IsHosted(sheet);
  if (hosted) {
    // The custom size is matched to the host's last form item by position; other papers are
    // matched by display name.
    if (row->nValue == kCustomSizePaperId) {
      SelectLastHostFormItem(sheet);
    } else {
      WCHAR name[49] = {};
      std::memcpy(name, row->szDisplayName, sizeof(row->szDisplayName));
      SetHostOptItemSelByName(sheet, DMPUB_FORMNAME, name);
    }
  }
  dev->nPaperSize = static_cast<int16_t>(row->nValue);
  // The public DEVMODE is updated for hosted sheets alone. With the sheet's mode flag set, its
  // values change but dmFields does not.
  if (DEVMODEW* dm = hosted ? GetSheetPublicDevmode(sheet) : nullptr) {
    dm->dmPaperSize = dev->nPaperSize;
    const bool modeFlag = GetSheetModeFlag(sheet) != 0;
    if (row->nValue == kCustomSizePaperId) {
      dm->dmPaperLength = dev->sizInUserDefPaperMM.cy;
      dm->dmPaperWidth = dev->sizInUserDefPaperMM.cx;
      if (!modeFlag) dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    } else {
      // On a hosted sheet UpdatePaperDimensions below fills these two again. The length and width
      // bits stay cleared, though, so the paper id remains what identifies the size.
      dm->dmPaperLength = 0;
      dm->dmPaperWidth = 0;
      if (!modeFlag) dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
  }
  // Must precede UpdatePaperDimensions, so that the dimensions are worked out with this form's
  // size already in the OEMDEV.
  TakeServerPaper(dev, row);
  UpdatePaperDimensions(sheet);
  return 1;
}

int StoreOutPaperSize(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kOutPaperSize)) return 1;
  if (const PaperOptionRow* row = SelectedPaperRow(page, kOutPaperSize)) {
    dev->nOutPaperSize = static_cast<int16_t>(row->nValue);
    UpdatePaperDimensions(sheet);
  }
  return 1;
}

int StoreZoomMode(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // A page without the button leaves the mode unchanged.
  if (dev && GetDlgItem(page, kZoomAuto)) dev->bScaleAuto = IsDlgButtonChecked(page, kZoomAuto) == BST_CHECKED ? 1 : 0;
  return 1;
}

// Returns 0 solely when the page is validating, zoom is manual and the value is out of range.
// While the user types, values are stored as they stand: on the way to 150, both 1 and 15 reach
// nScale.
int StoreZoomValue(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kZoom)) return 1;
  const int32_t value = ZoomTextValue(page);
  if (BasicsValidating(sheet) && !dev->bScaleAuto && (value < ZoomMin() || value > ZoomMax())) {
    ShowMessageBox(page, 1, 2, 10, MB_ICONWARNING, ZoomMin(), ZoomMax());
    return 0;
  }
  // In My Tab a zero is not stored and the previous scale survives.
  if (value == 0 && IsMyTabActive(sheet)) return 1;
  // Fits the value into the 16-bit field: 99999 is stored as 32767 and a negative value as 0.
  dev->nScale = static_cast<int16_t>(std::clamp<int32_t>(value, 0, INT16_MAX));
  return 1;
}

// Derives sizPaper, the margins and sizOutPaper from the two paper ids. The input size is settled
// first because the output size may be a copy of it.
void UpdatePaperDimensions(LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  int count = 0;
  if (!dev || !SheetList(sheet, true, &count)) return;
  int32_t size[2] = {}, margins[4] = {};
  // If the lookup fails, the previous size and margins stay in place.
  if (GetPaperSizeAndMargins(GetSheetPublicDevmode(sheet), dev, nullptr, dev->nPaperSize, 0, size, margins)) {
    dev->sizPaper = {SizeField(size[0]), SizeField(size[1])};
    dev->rcMargin = {static_cast<int16_t>(margins[0]), static_cast<int16_t>(margins[1]),
                     static_cast<int16_t>(margins[2]), static_cast<int16_t>(margins[3])};
  }
  if (dev->nOutPaperSize == kOutPaperSameA || dev->nOutPaperSize == kOutPaperSameB) {
    dev->sizOutPaper = dev->sizPaper;
  } else {
    const int32_t resolved = ResolveOutputPaperId(Desc(), dev->nPaperSize, dev->nOutPaperSize);
    int32_t out[2] = {};
    // Spooler forms and named custom papers take their size from the row in the output list. When
    // no row matches, the previous output size is kept.
    if (IsServerFormPaperId(resolved) || (resolved >= kFirstCustomPaperId && resolved <= kLastCustomPaperId)) {
      if (const PaperOptionRow* row = FindListRow(sheet, true, resolved)) {
        // The doubled sheet is as wide as the original is long and twice the original width in
        // length: 2100 x 2970 gives 2970 x 4200. The 64-bit product cannot overflow before
        // SizeField limits it.
        if (dev->nOutPaperSize == kOutPaperDouble)
          dev->sizOutPaper = {SizeField(row->nLength), SizeField(2 * int64_t{row->nWidth})};
        else
          dev->sizOutPaper = {SizeField(row->nWidth), SizeField(row->nLength)};
      }
    } else if (GetOutputPaperDimensions(Desc(), dev, out)) {
      dev->sizOutPaper = {SizeField(out[0]), SizeField(out[1])};
    } else {
      // With no output dimensions available, the output is taken to be as large as the input.
      dev->sizOutPaper = dev->sizPaper;
    }
  }
  if (DEVMODEW* dm = IsHosted(sheet) ? GetSheetPublicDevmode(sheet) : nullptr) {
    dm->dmPaperLength = dev->sizPaper.cy;
    dm->dmPaperWidth = dev->sizPaper.cx;
  }
}

// ---- Controls ----

void InitZoomControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  // Meant to run once per page window: the group caption is read as a format and overwritten with
  // the result, so a second run would no longer find the format.
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (HWND edit = GetDlgItem(page, kZoom))
    SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(GetMaxDigitCount(ZoomMin(), ZoomMax())), 0);
  if (HWND spin = GetDlgItem(page, kZoomSpin))
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, kZoom)), 0);
  SetZoomRange(page, dev && dev->bScaleAuto);
  // The caption the description gave the group is a format of the two bounds; a text that does not fit
  // them shows as it stands.
  if (HWND group = GetDlgItem(page, kZoomGroup)) {
    WCHAR format[kMessageStrSlotUnits] = {};
    GetWindowTextW(group, format, static_cast<int>(std::size(format)));
    WCHAR caption[kMessageStrSlotUnits] = {};
    FormatPoolText(caption, std::size(caption), format, {ZoomMin(), ZoomMax()});
    SetWindowTextW(group, caption);
  }
}

void SelectPaperSizeControl(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kPaperSize)) return;
  if (!SelectPaperEntry(page, kPaperSize, dev->nPaperSize)) {
    // An id missing from the list is replaced in the OEMDEV by the sheet default. If that is
    // missing too, the box ends with no selection.
    if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) dev->nPaperSize = def->nPaperSize;
    SelectPaperEntry(page, kPaperSize, dev->nPaperSize);
  }
  // Reselecting also refreshes the stored form size, so it follows the id after a fallback or a
  // rollback.
  TakeServerPaper(dev, FindListRow(sheet, false, dev->nPaperSize));
}

void SelectOutPaperSizeControl(HWND page, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !GetDlgItem(page, kOutPaperSize)) return;
  if (!SelectPaperEntry(page, kOutPaperSize, dev->nOutPaperSize)) {
    if (const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet)) dev->nOutPaperSize = def->nOutPaperSize;
    SelectPaperEntry(page, kOutPaperSize, dev->nOutPaperSize);
  }
}

void FillAndSelectPaperControls(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  FillPaperCombo(page, sheet, kPaperSize, false);
  FillPaperCombo(page, sheet, kOutPaperSize, true);
  SelectPaperSizeControl(page, sheet);
  SelectOutPaperSizeControl(page, sheet);
  if (GetDlgItem(page, kZoomAuto)) {
    CheckDlgButton(page, kZoomAuto, dev->bScaleAuto ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kZoomManual, dev->bScaleAuto ? BST_UNCHECKED : BST_CHECKED);
  }
  // The text equals nScale already, so the change notification it raises finds no difference and
  // the sheet is not marked as modified.
  SetZoomText(page, dev->nScale);
}

// Does nothing in manual mode. It writes the edit box alone, and nScale follows through
// OnZoomChange.
void ApplyFittedZoom(HWND page, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev || !dev->bScaleAuto) return;
  const int fitted = CalcZoomToFit(GetSheetPublicDevmode(sheet), dev, nullptr, 0);
  // A result of 0 or less means no usable fit and leaves the current zoom in place.
  if (fitted > 0 && fitted != dev->nScale) SetZoomText(page, fitted);
}

// Returns -1 for a control outside this group, so the caller can tell it from 0, a notification of
// this group that is ignored.
INT_PTR HandlePaperGroupCommand(HWND page, int controlId, int code) {
  switch (controlId) {
    case kPaperSize:
      // CBN_SELENDOK also arrives when the same entry is picked again, which CBN_SELCHANGE does
      // not; reopening the custom-size dialog depends on that.
      return code == CBN_SELENDOK ? OnPaperSize(page) : 0;
    case kOutPaperSize:
      return code == CBN_SELENDOK ? OnOutPaperSize(page) : 0;
    case kZoomAuto:
    case kZoomManual:
      return code == BN_CLICKED ? OnZoomMode(page, controlId) : 0;
    case kZoom:
      if (code == EN_CHANGE) return OnZoomChange(page);
      if (code == EN_KILLFOCUS) return OnZoomFocusLost(page);
      return 0;
    default:
      return -1;
  }
}

int32_t RecomputeUserPaperInch(int32_t tenthMm, int32_t storedInch, bool thousandths, int32_t minimum,
                               int32_t maximum) {
  const int64_t m = thousandths ? 1000 : 100;
  int64_t inch;
  // Keeps a stored value that still rounds to the same 0.1 mm, so converting back and forth does
  // not shift it: 8501 gives 2159 and is kept, while computing from 2159 would give 8500.
  if (thousandths && (int64_t{storedInch} * 254 + 500) / 1000 == tenthMm)
    inch = storedInch;
  else
    inch = (int64_t{tenthMm} * m + 127) / 254;
  // The bounds round inwards so that the result stays within the metric limits. A minimum of 900
  // in thousandths gives 3544, since 3543 would be just under 90 mm.
  const int64_t upper = int64_t{maximum} * m / 254;
  const int64_t lower = (int64_t{minimum} * m + 253) / 254;
  inch = std::min(inch, upper);
  // Applied last, so the lower bound wins if the two cross.
  inch = std::max(inch, lower);
  return static_cast<int32_t>(std::clamp<int64_t>(inch, INT32_MIN, INT32_MAX));
}

// With Enter up the guard opens and leaves the flag alone. With Enter held, calls for the same
// dialog alternate: the first opens it, the second is refused, the third opens it again.
bool EnterKeyGuardOpens(EnterKeyFlag which) {
  if ((GetKeyState(VK_RETURN) & 0x8000) == 0) return true;
  bool& flag = g_enterFlags[static_cast<int>(which)];
  flag = !flag;
  return flag;
}

// Afterwards the next call with Enter held opens the dialog, whatever happened before.
void ResetEnterKeyFlags() {
  for (bool& f : g_enterFlags) f = false;
}
