// The Stamp/Composition page: start, activation, the change handlers, Default, the enable rules and the
// clip test. The lists it shows live in the sheet's state (loaded and saved by the sheet's list code); the
// watermark preview and the font list are shared with the Watermark Setting dialog.
#include "stamp_page.h"

#include <cstring>
#include <iterator>
#include <new>

#include "clip_test.h"
#include "constraint_check.h"
#include "constraint_notes.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_drv_dialogs.h"
#include "copy_protect_edit_dialog.h"
#include "copy_protect_tables.h"
#include "copy_security_dialog.h"
#include "date_time_page_dialog.h"
#include "device_description.h"
#include "device_overlay_info_dialog.h"
#include "device_overlay_page.h"
#include "device_overlay_rows.h"
#include "device_readers.h"
#include "dialog_utils.h"
#include "edit_fields.h"
#include "feature_table.h"
#include "font_list.h"
#include "form_lists.h"
#include "header_footer_dialog.h"
#include "help.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "my_tab_model.h"
#include "my_tab_services.h"
#include "normalizers.h"
#include "numbering_dialog.h"
#include "oemdev_builder.h"
#include "overlay_info_dialog.h"
#include "owner_draw.h"
#include "page_hooks.h"
#include "page_skeleton.h"
#include "paper_lookups.h"
#include "preview_pane.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sheet_hooks.h"
#include "stamp_page_parts.h"
#include "stamp_preview.h"
#include "ui_dialog_tables.h"
#include "wait_cursor.h"
#include "watermark_lists.h"
#include "watermark_names.h"
#include "watermark_setting_dialog.h"
#include "watermark_size_fit.h"

namespace {

// Supplies the callbacks for one property page and leaves the message loop to a shared
// document-page skeleton, to which the exported dialog procedure forwards. A change handler
// typically remembers the old OEMDEV values, reads the control into the OEMDEV, runs the
// constraints, puts the old values back when these refuse, and then refreshes messages,
// notifications and enable states. The OEMDEV is what the page edits; activation fills the
// controls from it, after the constraints have run. Initialisation sets the file-level values for
// tooltip, administrator and printer connection that later handlers read, so it has to run before
// them.
constexpr int32_t kHook = 104;
constexpr int32_t kPageId = 190;
// The help map below is read in pairs, a control id and then its help id, up to the closing pair
// of zeros. A new control needs a full pair before those zeros; this value in the second place
// suppresses help for the control.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
constexpr DWORD kPageHelp = 4000;

// Every control of the page's layouts gives the page's help; the preview, the Summary and the message area
// none.
const DWORD kHelpMap[] = {
    1235, kNoHelp,   1123, kNoHelp,   1015, kNoHelp,   1016, kNoHelp,   1199, kNoHelp,   1131, kPageHelp,
    1132, kPageHelp, 1133, kPageHelp, 1134, kPageHelp, 1208, kPageHelp, 1280, kPageHelp, 1255, kPageHelp,
    1205, kPageHelp, 1326, kPageHelp, 1276, kPageHelp, 1279, kPageHelp, 1164, kPageHelp, 1166, kPageHelp,
    3175, kPageHelp, 3103, kPageHelp, 3104, kPageHelp, 3106, kPageHelp, 3107, kPageHelp, 2113, kPageHelp,
    2114, kPageHelp, 2115, kPageHelp, 1202, kPageHelp, 2116, kPageHelp, 1162, kPageHelp, 2338, kPageHelp,
    2339, kPageHelp, 1271, kPageHelp, 1272, kPageHelp, 1274, kPageHelp, 1275, kPageHelp, 1143, kPageHelp,
    1210, kPageHelp, 1278, kPageHelp, 2216, kPageHelp, 2523, kPageHelp, 2215, kPageHelp, 2533, kPageHelp,
    1219, kPageHelp, 2191, kPageHelp, 2192, kPageHelp, 2193, kPageHelp, 2194, kPageHelp, 3105, kPageHelp,
    2340, kPageHelp, 3176, kPageHelp, 1032, kPageHelp, 1130, kPageHelp, 1201, kPageHelp, 0,    0};

// Disabled at the very end of UpdateStampTabControls when the document settings may not be
// changed, after the enable rules, so that none of these can be switched on again in the same
// pass. Ids that the current layout lacks are skipped by Disable.
const int kReadOnlyControls[] = {1235, 1123, 1130, 1131, 1132, 1133, 1134, 1326, 1272, 1275, 1276, 1205, 3103, 3104,
                                 3106, 1032, 1208, 1280, 1056, 1054, 1234, 2113, 2114, 1202, 2116, 1164, 2338, 3175};
// Handed to the common item drawing, which is asked first in DrawStampPageItem. The marks 2191,
// 2194 and 3176 are not in this list because the page draws them itself, two of them under a
// condition of their own.
const int kNoteMarks[] = {1219, 2192, 2193, 2215, 2216, 2523, 2533, 3105};

// These values exist once for the module, not once per sheet: each InitStampPage overwrites the
// ones it sets. The tooltip is created only when My Tab is not active, so it can still be null
// when it is passed to DoConstraints.
HWND g_tooltip = nullptr;
bool g_admin = false;
int g_builtInWatermarks = 0;
bool g_appDocSheet = false;
// True only for a real printer handle that is a connection. Together with StandAlone it drives the
// restrictions on overlay and form creation in UpdateStampTabControls, and the one in
// CheckCopyGuardChoice.
bool g_printerConnection = false;

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }
bool On(int32_t v) { return v != 0; }
// Without a device description this and the three tests below answer false, whereas
// StampOverlayKind answers 1 in the same situation. Code that combines the two must expect a kind
// even when the feature itself counts as off.
bool OverlayOn() { return Desc() && On(Desc()->Overlay); }
bool HeaderFooterMark() { return Desc() && On(Desc()->HeaderFooterNumberHF); }
bool NumberingOn() { return Desc() && On(Desc()->HeaderFooterNumberNum); }
bool EmfSpoolFeature() { return Desc() && On(Desc()->EMFSpool); }

HWND Item(HWND w, int id) { return GetDlgItem(w, id); }
bool Checked(HWND w, int id) { return IsDlgButtonChecked(w, id) == BST_CHECKED; }
// Does nothing when the layout has no such control, so that callers can set the state of controls
// from several layouts without asking first. Any non-zero value ticks the box.
void Check(HWND w, int id, int32_t on) {
  if (Item(w, id)) CheckDlgButton(w, id, on ? BST_CHECKED : BST_UNCHECKED);
}
// Both states go through EnableIfVisible. Disable below calls EnableWindow directly instead, so it
// takes effect whatever the control's visibility.
void Enable(HWND w, int id, bool on) {
  if (HWND c = Item(w, id)) EnableIfVisible(c, on ? TRUE : FALSE);
}
void Disable(HWND w, int id) {
  if (HWND c = Item(w, id)) EnableWindow(c, FALSE);
}
void Repaint(HWND w, int id) {
  if (HWND c = Item(w, id)) InvalidateRect(c, nullptr, TRUE);
}
// Declined and refused are treated alike. Handlers write the new value into the OEMDEV before they
// call DoConstraints, so on either answer they must put the old value back themselves.
bool Refused(int result) { return result == kConstraintDeclined || result == kConstraintRefused; }

// Call this after the OEMDEV has been written: the EasySet mark is given that record, and the
// sheet is told separately that the page has changed.
void Changed(HWND w, LPCPROPSHEETPAGEW sheet) {
  NotifyPageChanged(w, sheet);
  MarkEasySetModified(w, GetSheetOEMDEV(sheet));
}

// A sheet without a context counts as stand-alone, the same as one whose context says it is not
// hosted.
bool StandAlone(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  return !ctx || ctx->bHosted == 0;
}
bool DevOptionEmfSpool(LPCPROPSHEETPAGEW sheet) {
  const DevOption* option = GetSheetDevOption(sheet);
  return option && option->EMFSpool != 0;
}

// ---- The watermark list (1280) ----

const WatermarkOrderRow* OrderRowOfItem(HWND list, int index) {
  // The item data is the row pointer stored by FillWatermarkList. LB_ERR means a bad index and 0
  // an item without a row; both come back as null, so callers need a single test.
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == LB_ERR || data == 0) return nullptr;
  return reinterpret_cast<const WatermarkOrderRow*>(data);
}

// Each item keeps a pointer into pWmkOrder, not a copy of the row, so the list must be filled
// again whenever that array is rebuilt. Resetting the content also drops the selection; callers
// restore it with SelectWatermark or LB_SETCURSEL.
void FillWatermarkList(HWND w, LPCPROPSHEETPAGEW sheet) {
  HWND list = Item(w, kStampWatermarkList);
  const SheetUiState* ui = GetSheetUiState(sheet);
  if (!list) return;
  // Redrawing is off while the items are replaced, to avoid flicker. The missing-list return
  // stands before this, so no path leaves the list with redrawing switched off.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (uint32_t i = 0; ui && ui->pWmkOrder && i < ui->nWmkOrderCount; ++i) {
    const WatermarkOrderRow* row = &ui->pWmkOrder[i];
    // The zeroed buffer has one place more than a name of 32 characters, so a name that fills such
    // a field without a terminator still ends properly.
    WCHAR name[33] = {};
    std::memcpy(name, row->szName, sizeof(row->szName));
    // The index returned here is used for the item data rather than i, since a sorted list box may
    // insert elsewhere. A negative result means that nothing was added, and then no data is set.
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

// Selects the watermark at wWmkListPos, bringing the position and the OEMDEV's record in line with the list.
void SelectWatermark(HWND w, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND list = Item(w, kStampWatermarkList);
  if (!dev || !list) return;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  // A position beyond the list falls back to the first entry: with 5 items, position 7 becomes 0
  // and the page is marked changed. Position 0 in an empty list is left alone, so an empty list
  // does not by itself count as a change.
  if (dev->wWmkListPos >= count && dev->wWmkListPos != 0) {
    dev->wWmkListPos = 0;
    Changed(w, sheet);
  }
  // The record is replaced, and the page marked changed, only when title or text differs from the
  // listed watermark. Showing the page with a matching record therefore reports no change.
  WmkInfo found{};
  if (const WatermarkOrderRow* row = dev->wWmkListPos < count ? OrderRowOfItem(list, dev->wWmkListPos) : nullptr;
      row && FindSheetWatermark(sheet, row, &found) &&
      (std::memcmp(found.szWmkTitle, dev->WmkInfo.szWmkTitle, sizeof(found.szWmkTitle)) != 0 ||
       std::memcmp(found.szWmkStr, dev->WmkInfo.szWmkStr, sizeof(found.szWmkStr)) != 0)) {
    dev->WmkInfo = found;
    Changed(w, sheet);
  }
  UpdateStampTabControls(w, sheet);
  SendMessageW(list, LB_SETCURSEL, dev->wWmkListPos, 0);
}

// The selected item's watermark into the OEMDEV; false without a selection or a watermark it names.
bool TakeWatermarkSelection(HWND w, LPCPROPSHEETPAGEW sheet) {
  // The OEMDEV is written only after every check has passed, record and position together. On
  // false both still hold their earlier values, which is why OnWatermarkCheck can ignore the
  // result.
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  HWND list = Item(w, kStampWatermarkList);
  if (!dev || !list) return false;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR || sel < 0) return false;
  const WatermarkOrderRow* row = OrderRowOfItem(list, static_cast<int>(sel));
  WmkInfo found{};
  if (!row || !FindSheetWatermark(sheet, row, &found)) return false;
  dev->WmkInfo = found;
  dev->wWmkListPos = static_cast<uint16_t>(sel);
  return true;
}

// ---- The watermark preview and size fit ----

// The watermark size fit of the page: the notice is cleared and set as the Quality page's fit sets it, the
// per-resolution sizes stay with the fit.
void RunWatermarkSizeFit(LPCPROPSHEETPAGEW sheet) {
  const SheetContext* ctx = GetSheetContext(sheet);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!ctx || !ctx->bHosted || !dev) return;
  // Cleared before the remaining tests, so that a notice from an earlier run does not survive when
  // the watermark is now off, the sizes cannot be computed or no row needs a notice.
  SetWatermarkFitNotice(0, 0);
  if (!dev->bWmk) return;
  WatermarkFit fit{};
  if (!ComputeWatermarkSizes(dev, &fit)) return;
  // A negative row means there is nothing to report. Row 0 is a valid answer, hence the comparison
  // with 0 and not a plain truth test.
  if (const int row = WatermarkFitNoticeRow(dev, fit); row >= 0) SetWatermarkFitNotice(dev->nResoV, fit.row[row].size);
}

// The preview belongs to the sheet's state. It is null before InitStampPage has allocated it and
// stays null if that allocation fails, so the users below test it.
StampPreview* Preview(LPCPROPSHEETPAGEW sheet) {
  SheetUiState* ui = GetSheetUiState(sheet);
  return ui ? ui->pStampPreview : nullptr;
}

void UpdatePreviewFromSheet(LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (StampPreview* p = Preview(sheet); p && dev) UpdateStampPreview(p, &dev->WmkInfo);
}

void FillPreviewPaper(LPCPROPSHEETPAGEW sheet) {
  StampPreview* p = Preview(sheet);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!p || !dev) return;
  int32_t size[2] = {}, margins[4] = {};
  GetPaperSizeAndMargins(GetSheetPublicDevmode(sheet), dev, nullptr, dev->nPaperSize, 0, size, margins);
  int32_t width = size[0], height = size[1];
  // Any orientation other than 1 swaps the sides: a sheet of 2100 by 2970 goes to the preview as
  // 2970 by 2100.
  if (dev->nOrientation != 1) std::swap(width, height);
  StampPreviewPaper(p, width, height);
}

// ---- Change handlers ----

// The common tail of a handler: message area, notifications on a change, the enable rules.
void FinishChange(HWND w, LPCPROPSHEETPAGEW sheet, bool changed, bool messageArea = true) {
  // The enable rules run even when nothing changed, so that a refused click also ends with the
  // controls matching the OEMDEV. They come last because they read the values the handler has
  // settled on.
  if (messageArea) UpdateMessageArea(w, sheet, kHook, 1);
  if (changed) Changed(w, sheet);
  UpdateStampTabControls(w, sheet);
}

INT_PTR OnWatermarkCheck(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  // Three values are saved because ticking the box also takes over the list's selection. A refusal
  // has to undo the position and the record as well as the flag, or the OEMDEV would keep a
  // watermark nobody accepted.
  const uint8_t old = dev->bWmk;
  const uint16_t oldPos = dev->wWmkListPos;
  const WmkInfo oldInfo = dev->WmkInfo;
  dev->bWmk = Checked(w, kStampWatermarkCheck) ? 1 : 0;
  // Turning the watermark on adopts the entry currently selected in the list, so that the record
  // agrees with what the user sees. With no selection, the record already in the OEMDEV is used.
  if (dev->bWmk) TakeWatermarkSelection(w, sheet);
  // The fit reads bWmk and the watermark record, so it runs after both are updated.
  RunWatermarkSizeFit(sheet);
  if (Refused(DoConstraints(0, w, g_tooltip, kStampWatermarkCheck, -1))) {
    dev->bWmk = old;
    dev->wWmkListPos = oldPos;
    dev->WmkInfo = oldInfo;
    Check(w, kStampWatermarkCheck, old);
  }
  const bool changed = dev->bWmk != old;
  FinishChange(w, sheet, changed);
  if (changed) {
    UpdatePreviewFromSheet(sheet);
    Repaint(w, kStampSummary);
    InvalidateRect(w, nullptr, TRUE);
  }
  return 1;
}

INT_PTR OnWatermarkSelection(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const uint16_t oldPos = dev->wWmkListPos;
  if (!TakeWatermarkSelection(w, sheet)) {
    // If the selection names no watermark that can be found, the list is rebuilt from the sheet's
    // order and the first entry is taken. The new selection must be set before
    // TakeWatermarkSelection, which reads it from the list box.
    FillWatermarkList(w, sheet);
    dev->wWmkListPos = 0;
    SendMessageW(Item(w, kStampWatermarkList), LB_SETCURSEL, 0, 0);
    TakeWatermarkSelection(w, sheet);
  }
  RunWatermarkSizeFit(sheet);
  if (Refused(DoConstraints(0, w, g_tooltip, kStampWatermarkList, -1))) {
    dev->wWmkListPos = oldPos;
    SendMessageW(Item(w, kStampWatermarkList), LB_SETCURSEL, oldPos, 0);
  }
  FinishChange(w, sheet, dev->wWmkListPos != oldPos);
  UpdatePreviewFromSheet(sheet);
  Repaint(w, kStampSummary);
  // The list selection matters to the rest of the page only while the watermark is on; otherwise
  // repainting the preview and the Summary is enough.
  if (dev->bWmk) InvalidateRect(w, nullptr, TRUE);
  return 1;
}

// The password-copy password: long enough already, or supplied in the Copy Security dialog.
bool CheckCopyPassword(HWND w, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  SheetUiState* ui = GetSheetUiState(sheet);
  if (!dev) return false;
  WCHAR text[74] = {};
  DecryptCopyPasswordText(GetSheetPrinterHandle(sheet), dev->szPassCopyPass, dev->nPassCopyPassLen, text);
  const EditFieldDef* def = FindEditFieldDef(kCopyPasswordEdit);
  const int minimum = def ? def->nMinLength : 0;
  // With a minimum of 4, a password of 3 characters opens the dialog and one of 4 does not. When
  // the minimum is 0, or the field has no definition, the length test passes for an empty text
  // too, so the second half asks for at least one character.
  if (lstrlenW(text) >= minimum && (minimum > 0 || text[0])) return true;
  // The flag is raised only while the modal dialog runs and is cleared before the result is looked
  // at, so a cancelled prompt does not leave it set.
  if (ui) ui->CopyPasswordPromptFlag = 1;
  const INT_PTR result =
      MyDialogBox(GetDialogResourceModule(), w, 215, CopySecurityDlgProc, reinterpret_cast<LPARAM>(sheet));
  if (ui) ui->CopyPasswordPromptFlag = 0;
  // A cancelled dialog returns false, and the callers then drop the choice that needed the
  // password.
  if (result != IDOK) return false;
  if (Item(w, kStampCopyGuardCombo)) SelectCopyGuardKindCombo(w, sheet);
  return true;
}

INT_PTR OnCopyProtectCheck(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const uint8_t old = dev->bCopyProtect;
  dev->bCopyProtect = Checked(w, kStampCopyProtectCheck) ? 1 : 0;
  if (Refused(DoConstraints(0, w, g_tooltip, kStampCopyProtectCheck, -1))) {
    // The password is asked for only when the constraints have accepted the change, the box is
    // ticked and the kind is 2. A refused click therefore never opens the dialog.
    dev->bCopyProtect = old;
  } else if (dev->bCopyProtect && dev->nCSE_CopyProtectOp == 2 && !CheckCopyPassword(w, sheet)) {
    // Without a password the protection ends up off. If it was off before, the comparison below
    // finds no change and the page is not marked as modified.
    dev->bCopyProtect = 0;
  }
  // The box is always set again from the final value, which covers a refusal and a cancelled
  // password with one call.
  Check(w, kStampCopyProtectCheck, dev->bCopyProtect);
  const bool changed = dev->bCopyProtect != old;
  FinishChange(w, sheet, changed);
  if (changed) {
    UpdatePreviewFromSheet(sheet);
    Repaint(w, kStampSummary);
  }
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnCopyGuardKind(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  if (!Item(w, kStampCopyGuardCombo)) return 0;
  // Only a move to kind 2 asks for the password. Going from 1 to 2 and cancelling puts 1 back,
  // while choosing 2 again when it was already 2 asks nothing.
  const uint8_t old = dev->nCSE_CopyProtectOp;
  ReadCopyGuardKindCombo(w, sheet);
  if (Refused(DoConstraints(0, w, g_tooltip, kStampCopyGuardCombo, -1)))
    dev->nCSE_CopyProtectOp = old;
  else if (dev->nCSE_CopyProtectOp == 2 && old != 2 && !CheckCopyPassword(w, sheet))
    dev->nCSE_CopyProtectOp = old;
  // The combo box is selected again from the OEMDEV in every case, so a choice that was rejected
  // above also disappears from the screen.
  SelectCopyGuardKindCombo(w, sheet);
  FinishChange(w, sheet, dev->nCSE_CopyProtectOp != old);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnHeaderFooterCheck(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const uint8_t old = dev->bHeadFooter;
  dev->bHeadFooter = Checked(w, kStampHeaderFooterCheck) ? 1 : 0;
  if (Refused(DoConstraints(0, w, g_tooltip, kStampHeaderFooterCheck, -1))) {
    dev->bHeadFooter = old;
    Check(w, kStampHeaderFooterCheck, old);
  }
  const bool changed = dev->bHeadFooter != old;
  // Switching the feature on reads the device's headers and footers if automatic acquisition is
  // set and they have not been read yet. This waits until the constraints have agreed, so a
  // refused click causes no device access.
  if (changed && dev->bHeadFooter) {
    const DevOption* option = GetSheetDevOption(sheet);
    const SheetUiState* ui = GetSheetUiState(sheet);
    if (option && option->AutoAcquisition && ui && !ui->bHeaderFooterRead) {
      ScopedWaitCursor wait;
      RefreshDeviceHeaderFooters(w, sheet, 0);
    }
  }
  FinishChange(w, sheet, changed);
  if (changed) {
    UpdatePreviewFromSheet(sheet);
    Repaint(w, kStampSummary);
  }
  return 1;
}

INT_PTR OnHeaderFooterChoice(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  HWND combo = Item(w, kStampHeaderFooterCombo);
  if (!combo) return 0;
  const int16_t old = dev->nHFE_DevSetting;
  const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The item data points to the choice's row. No selection, a null pointer or CB_ERR leaves the
  // setting as it was, so the comparison further down reports no change.
  const LRESULT data = sel >= 0 ? SendMessageW(combo, CB_GETITEMDATA, sel, 0) : 0;
  if (data && data != CB_ERR)
    dev->nHFE_DevSetting = static_cast<int16_t>(reinterpret_cast<const MarkedOptionItem*>(data)->nValue);
  if (Refused(DoConstraints(0, w, g_tooltip, kStampHeaderFooterCombo, -1))) {
    dev->nHFE_DevSetting = old;
    SelectHeaderFooterChoice(w, dev->nHFE_DevSetting);
  }
  FinishChange(w, sheet, dev->nHFE_DevSetting != old);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

// Check boxes with a plain byte field: create new form, date / time, page number, numbering.
INT_PTR OnPlainCheck(HWND w, LPCPROPSHEETPAGEW sheet, uint8_t* field, int id, bool messageArea) {
  // The field is a member of the sheet's OEMDEV and is written before DoConstraints is called, so
  // the constraints judge the new state. On refusal the field and the box are both put back.
  if (!Item(w, id)) return 0;
  const uint8_t old = *field;
  *field = Checked(w, id) ? 1 : 0;
  if (Refused(DoConstraints(0, w, g_tooltip, static_cast<UINT>(id), -1))) {
    *field = old;
    Check(w, id, old);
  }
  // The message area is refreshed for the create-form box only; the date / time, page number and
  // numbering boxes pass false.
  FinishChange(w, sheet, *field != old, messageArea);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnOverlayCheck(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  // Turning the overlay on can also select a form, which changes position, name and source type.
  // All of them are saved here so that a refusal restores the whole choice, not just the flag.
  const uint8_t old = dev->bOverlay;
  const int16_t oldPos = dev->nFormListPos;
  WCHAR oldName[41];
  // The copy takes the full 41 characters, terminator included, so the buffer and the field in the
  // OEMDEV must keep matching sizes.
  std::memcpy(oldName, dev->szOvlFname_PS, sizeof(oldName));
  const int32_t oldSource = dev->dwOvlSrcType;
  dev->bOverlay = Checked(w, kStampOverlayCheck) ? 1 : 0;
  HWND list = Item(w, kOverlayFormListBox);
  const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  // Applies only when the box goes from off to on and there are forms to choose from. A position
  // of -1 means no form was chosen yet, and then the first one is used.
  if (dev->bOverlay && !old && count > 0) {
    if (dev->nFormListPos == -1) {
      dev->nFormListPos = 0;
      SendMessageW(list, LB_SETCURSEL, 0, 0);
    }
    // TakeFormSelection comes after the list box has its selection, because the chosen form is to
    // be taken from the list as it now stands.
    TakeFormSelection(w, sheet);
  }
  if (Refused(DoConstraints(0, w, g_tooltip, kStampOverlayCheck, -1))) {
    dev->bOverlay = old;
    dev->nFormListPos = oldPos;
    std::memcpy(dev->szOvlFname_PS, oldName, sizeof(oldName));
    dev->dwOvlSrcType = oldSource;
    Check(w, kStampOverlayCheck, old);
    // The list still shows the form chosen above, so it is selected again from the restored
    // values.
    SelectFormList(w, sheet);
  }
  FinishChange(w, sheet, dev->bOverlay != old);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnFormSelection(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const int16_t oldPos = dev->nFormListPos;
  WCHAR oldName[41];
  std::memcpy(oldName, dev->szOvlFname_PS, sizeof(oldName));
  const int32_t oldSource = dev->dwOvlSrcType;
  TakeFormSelection(w, sheet);
  if (Refused(DoConstraints(0, w, g_tooltip, kOverlayFormListBox, -1))) {
    dev->nFormListPos = oldPos;
    std::memcpy(dev->szOvlFname_PS, oldName, sizeof(oldName));
    dev->dwOvlSrcType = oldSource;
    SelectFormList(w, sheet);
  }
  bool changed = dev->nFormListPos != oldPos;
  // For kind 0 the form's name also identifies it: the same position with another name counts as a
  // change, and a difference in letter case alone does not.
  if (StampOverlayKind() == 0 && !changed) changed = lstrcmpiW(dev->szOvlFname_PS, oldName) != 0;
  FinishChange(w, sheet, changed);
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

// ---- Sub-dialogs ----

INT_PTR RunSubDialog(HWND w, LPCPROPSHEETPAGEW sheet, int templateId, DLGPROC proc, bool flag) {
  // With the flag set, the sheet is marked as having a sub-dialog open for exactly the time of the
  // modal call. The mark is taken back whatever the result, so callers may return early on
  // anything but IDOK.
  if (flag) SetSheetSubDialogOpen(sheet, 1);
  const INT_PTR result = MyDialogBox(GetDialogResourceModule(), w, templateId, proc, reinterpret_cast<LPARAM>(sheet));
  if (flag) SetSheetSubDialogOpen(sheet, 0);
  return result;
}

INT_PTR OnEditWatermarks(HWND w, LPCPROPSHEETPAGEW sheet) {
  if (RunSubDialog(w, sheet, 111, WatermarkSettingDlgProc, true) != IDOK) return 1;
  // The dialog may have changed the order rows the items point to, so the list is filled again
  // before a selection is made in it. Cancelling skips all of this.
  FillWatermarkList(w, sheet);
  SelectWatermark(w, sheet);
  DoConstraints(0, w, g_tooltip, kStampEditWatermarks, -1);
  UpdateStampTabControls(w, sheet);
  UpdatePreviewFromSheet(sheet);
  Repaint(w, kStampSummary);
  InvalidateRect(w, nullptr, TRUE);
  Changed(w, sheet);
  return 1;
}

INT_PTR OnOverlayInformation(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  const int32_t kind = StampOverlayKind();
  // Switch value 3 of kind 2 works with the device's own overlays and has its own dialog. No form
  // list is involved, so only the summary is shown again.
  if (kind == 2 && dev->nOverlay_Switch_op == 3) {
    if (RunSubDialog(w, sheet, 3108, DevOverlayInfoDlgProc, false) == IDOK) ShowOverlaySummary(w, sheet);
    return 1;
  }
  // The forms are handed over before the dialog opens, and the list is filled again only after it
  // closes with OK.
  HandOverlayFormsToDialog(w, sheet);
  if (RunSubDialog(w, sheet, OverlayInfoTemplateId(), OverlayInfoDlgProc, true) != IDOK) return 1;
  FillFormList(w, sheet);
  HWND list = Item(w, kOverlayFormListBox);
  // If the dialog leaves no forms, the overlay is switched off in both the box and the OEMDEV.
  // UpdateStampTabControls then finds the empty list and keeps the overlay box disabled.
  if (list && SendMessageW(list, LB_GETCOUNT, 0, 0) == 0) {
    Check(w, kStampOverlayCheck, 0);
    dev->bOverlay = 0;
  }
  SelectFormList(w, sheet);
  if (kind != 0) {
    ShowOverlaySummary(w, sheet);
    UpdateStampTabControls(w, sheet);
  } else {
    // Kind 0 takes the form back from the list into the OEMDEV. This needs the selection that
    // SelectFormList has just made.
    TakeFormSelection(w, sheet);
  }
  DoConstraints(0, w, g_tooltip, 0, -1);
  UpdateMessageArea(w, sheet, kHook, 1);
  Changed(w, sheet);
  UpdateStampTabControls(w, sheet);
  return 1;
}

INT_PTR OnCopyProtectSetting(HWND w, LPCPROPSHEETPAGEW sheet) {
  const int32_t kind = CopyProtectKind();
  int templateId = 2124;
  DLGPROC proc = CopyProtectEditDlgProc;
  bool flag = true, repaint = true;
  // The dialog type is tested before the kind and wins over it: type 3 with kind 2 opens template
  // 198, not 215. When neither test matches, the defaults set above apply.
  if (CopyProtectDialogType() == 3) {
    templateId = 198, proc = CopyProtectSimpleDlgProc, repaint = false;
  } else if (kind == 256) {
    templateId = 3270, proc = CopyProtectDrvEditDlgProc;
  } else if (kind == 2) {
    // Template 215 is the same dialog CheckCopyPassword opens for the password. It runs without
    // the sub-dialog mark here.
    templateId = 215, proc = CopySecurityDlgProc, flag = false;
  }
  const INT_PTR result = RunSubDialog(w, sheet, templateId, proc, flag);
  if (result == IDOK) {
    if (templateId == 215 && Item(w, kStampCopyGuardCombo)) SelectCopyGuardKindCombo(w, sheet);
    Changed(w, sheet);
    UpdateStampTabControls(w, sheet);
  }
  if (repaint) InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnDateTimeSetting(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  // Both layouts share one dialog procedure and differ only in the template. Without a device
  // description template 191 is used.
  const int templateId = Desc() && Desc()->DateTimePage_DlgType == 1 ? 2055 : 191;
  if (RunSubDialog(w, sheet, templateId, DateTimePageEditDlgProc, true) == IDOK) {
    // The boxes are set again from the OEMDEV after OK, so they show what the dialog left there.
    // The enable rules follow because the setting button depends on these two fields.
    Check(w, kStampDateTimeCheck, dev->DateTimePageNo.bDateTime);
    Check(w, kStampPageNumberCheck, dev->DateTimePageNo.bPageNo);
    UpdateStampTabControls(w, sheet);
    Changed(w, sheet);
  }
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnHeaderFooterSetting(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  if (RunSubDialog(w, sheet, 185, HeaderFooterDlgProc, true) == IDOK) {
    // The choice is set again in the combo box from the OEMDEV, so it shows what the dialog left
    // there.
    SelectHeaderFooterChoice(w, dev->nHFE_DevSetting);
    Changed(w, sheet);
    UpdateStampTabControls(w, sheet);
  }
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

INT_PTR OnNumberingSetting(HWND w, LPCPROPSHEETPAGEW sheet) {
  if (RunSubDialog(w, sheet, 193, NumberingDlgProc, true) == IDOK) {
    UpdateStampTabControls(w, sheet);
    Changed(w, sheet);
  }
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

// ---- Default ----

INT_PTR RestoreStampDefaults(HWND w, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // If the defaults cannot be loaded, the function ends here and nothing on the page has been
  // touched.
  const OEMDEV* defaults = dev ? LoadSheetDefaultOEMDEV(sheet) : nullptr;
  if (!dev || !defaults) return 0;
  FocusDlgItem(w, kStampDefault);
  bool changed = false;
  // Copies a default only where it differs and remembers that something did. Pressing Default on a
  // page already at its defaults thus does not mark it as modified.
  auto take = [&changed](auto& field, const auto& value) {
    if (field != value) {
      field = value;
      changed = true;
    }
  };
  take(dev->bWmk, defaults->bWmk);
  // The watermark record travels with its position. Taking the position alone would leave the
  // record describing another entry of the list.
  if (dev->wWmkListPos != defaults->wWmkListPos) {
    dev->wWmkListPos = defaults->wWmkListPos;
    dev->WmkInfo = defaults->WmkInfo;
    changed = true;
  }
  take(dev->bHeadFooter, defaults->bHeadFooter);
  take(dev->bNumbering, defaults->bNumbering);
  take(dev->nHFE_DevSetting, defaults->nHFE_DevSetting);
  take(dev->bCopyProtect, defaults->bCopyProtect);
  dev->nCSE_CopyProtectOp = defaults->nCSE_CopyProtectOp;
  // The built-in watermarks are restored before the list is filled, so that the list shows them.
  // SelectWatermark then brings the position back into range if the list has fewer entries than it
  // needs.
  RestoreBuiltInWatermarks(w, sheet);
  FillWatermarkList(w, sheet);
  SelectWatermark(w, sheet);
  Check(w, kStampWatermarkCheck, dev->bWmk);
  Check(w, kStampHeaderFooterCheck, dev->bHeadFooter);
  Check(w, kStampCopyProtectCheck, dev->bCopyProtect);
  if (CopyProtectKind() == 2 && Item(w, kStampCopyGuardCombo)) SelectCopyGuardKindCombo(w, sheet);
  Check(w, kStampNumberingCheck, dev->bNumbering);
  SelectHeaderFooterChoice(w, dev->nHFE_DevSetting);

  const int32_t kind = StampOverlayKind();
  if (dev->nOverlay_Switch_op != defaults->nOverlay_Switch_op) {
    dev->nOverlay_Switch_op = defaults->nOverlay_Switch_op;
    changed = true;
    ShowOverlaySummary(w, sheet);
  }
  // This has to precede the next test, which looks at the restored flag. For kind 1 with a default
  // of overlay off, the form position is left as it is.
  take(dev->bOverlay, defaults->bOverlay);
  if ((kind == 1 && dev->bOverlay) || (kind == 2 && dev->nOverlay_Switch_op == 2))
    take(dev->nFormListPos, defaults->nFormListPos);
  if (kind == 2) {
    SelectDeviceOverlayMode(w, sheet);
    SelectFormList(w, sheet);
  } else if (kind == 1) {
    take(dev->nOverlay, defaults->nOverlay);
    take(dev->nFormLaying, defaults->nFormLaying);
    take(dev->bCreateForm, defaults->bCreateForm);
    Check(w, kStampOverlayCheck, dev->bOverlay);
    SelectFormList(w, sheet);
    Check(w, kStampCreateFormCheck, dev->bCreateForm);
  } else {
    // The remaining kind compares form names without regard to case, so a name that differs only
    // in its letters' case is kept and not counted as a change.
    if (lstrcmpiW(dev->szOvlFname_PS, defaults->szOvlFname_PS) != 0) {
      std::memcpy(dev->szOvlFname_PS, defaults->szOvlFname_PS, sizeof(dev->szOvlFname_PS));
      changed = true;
    }
    take(dev->nOverlay, defaults->nOverlay);
    Check(w, kStampOverlayCheck, dev->bOverlay);
    SelectFormList(w, sheet);
  }
  take(dev->DateTimePageNo.bDateTime, defaults->DateTimePageNo.bDateTime);
  take(dev->DateTimePageNo.bPageNo, defaults->DateTimePageNo.bPageNo);
  Check(w, kStampDateTimeCheck, dev->DateTimePageNo.bDateTime);
  Check(w, kStampPageNumberCheck, dev->DateTimePageNo.bPageNo);
  // Constraints, messages and notifications run only for a real difference, and once for the whole
  // set of restored values instead of once per field.
  if (changed) {
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
    Changed(w, sheet);
    if (SheetUiState* ui = GetSheetUiState(sheet); ui && ui->pMyTabState) ui->pMyTabState->bDefaultsChanged = 1;
  }
  UpdateStampTabControls(w, sheet);
  InvalidateRect(w, nullptr, TRUE);
  // The ordinary page repaints its preview on every Default; with My Tab active this happens only
  // when a value has changed.
  if (!IsMyTabActive(sheet) || changed) {
    UpdatePreviewFromSheet(sheet);
    Repaint(w, kStampSummary);
  }
  return 1;
}

// ---- Start and activation ----

void HideUnavailable(HWND w, LPCPROPSHEETPAGEW sheet, std::initializer_list<int> ids) {
  // This only hides. A control that is available keeps the visibility it already had, so the
  // function cannot bring back one hidden earlier.
  for (int id : ids)
    if (!IsMyTabItemAvailable(sheet, id)) ShowDlgItem(w, id, FALSE);
}

INT_PTR InitStampPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  // The shared texts go in first and the page's own second, so the page's text stands where both
  // name the same control.
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(w, common->rows);
  if (const DialogTextTable* own = FindDialogTextTable("Property_4")) ApplyDlgDispStrings(w, own->rows);
  // Recorded before the steps below hide controls or move the copy-protect button, so the
  // rectangles are those of the original layout.
  RecordMyTabSourceRects(w, sheet, kPageId);
  const bool myTab = IsMyTabActive(sheet) != 0;
  if (!myTab) {
    CreateNoteTooltips(w);
    g_tooltip = CreateTooltipWindow(w);
    SetStampPageTooltip(g_tooltip);
    UpdateMessageArea(w, sheet, kHook, 1);
  }
  HideUnavailable(w, sheet, {2191, 2194});

  HANDLE printer = GetSheetPrinterHandle(sheet);
  WCHAR printerName[MAX_PATH] = {};
  // A null handle and -1 both count as no printer. The name then stays empty, and the connection
  // flag below is false without asking the spooler.
  if (printer && printer != reinterpret_cast<HANDLE>(-1)) GetPrinterName(printer, printerName, MAX_PATH);
  g_admin = CanAdministerPrinter(printerName) != 0;
  g_builtInWatermarks = 0;
  // The array of built-in watermarks ends with an entry whose title is empty, and that entry is
  // not counted.
  for (const WmkInfo* b = BuiltInWatermarks(); b && b->szWmkTitle[0]; ++b) ++g_builtInWatermarks;
  g_appDocSheet = IsApplicationDocSheet(sheet) != 0;
  g_printerConnection = printer && printer != reinterpret_cast<HANDLE>(-1) && IsPrinterConnection(printer) != 0;

  if (SheetUiState* ui = GetSheetUiState(sheet)) {
    // The fonts are collected only if the sheet's state has no list yet. When the allocation fails
    // the pointer stays null, so a later initialisation tries again.
    if (!ui->pStampFontList) {
      if (auto* fonts = new (std::nothrow) FontList()) {
        CollectTrueTypeFonts(fonts);
        ui->pStampFontList = fonts;
      }
    }
    for (COLORREF& c : ui->StampCustomColors) c = RGB(255, 255, 255);
    // LPTR returns zeroed memory, so the preview starts with all its members at zero. It is kept
    // in the sheet's state and reused by a page that finds it there.
    if (!ui->pStampPreview) ui->pStampPreview = static_cast<StampPreview*>(LocalAlloc(LPTR, sizeof(StampPreview)));
    // Counts the pages holding the preview, and only when there is one. Each count is taken back
    // at WM_DESTROY in StampPageOwnMessage; the two must stay paired for the memory to be freed at
    // the right time.
    if (ui->pStampPreview) ++ui->nStampPreviewPages;
  }
  CheckChosenFormExists(w, sheet);

  const int32_t kind = StampOverlayKind();
  if (OverlayOn() && kind == 2) {
    HideUnavailable(w, sheet, {3106, 2533, 1276, 1219, 1205, 3107, 1279});
  } else {
    HideUnavailable(w, sheet, {3105, 3103, 3104, 3106, 1276, 1219, 1205, 3107, 1279, 1326});
    // For the other kinds the device overlay controls are hidden outright, whether or not My Tab
    // lists them as available.
    if (kind != 2)
      for (int id : {3103, 3104, 3105, 3106, 3107}) ShowDlgItem(w, id, FALSE);
  }
  if (!myTab) StoreNoteMarkRects(w);
  // The rows are emptied first and built now only if the overlays have already been read for this
  // sheet.
  ResetDevOverlayRows(sheet);
  if (const SheetUiState* ui = GetSheetUiState(sheet); ui && ui->bOverlayRead) BuildDevOverlayRows(sheet);
  HideUnavailable(w, sheet, {kStampCopyProtectCheck, kStampCopyProtectSetting});
  const int32_t copyProtect = CopyProtectKind();
  // Kinds 256 and 2 keep the layout as it is. For the others the combo box is hidden and the
  // setting button moves up under the check box.
  if (copyProtect == 256 || copyProtect == 2) return 0;
  ShowDlgItem(w, kStampCopyGuardCombo, FALSE);
  // With the box's left edge at 20 and its bottom at 200, the button goes to 20, 205. SWP_NOSIZE
  // makes the two zero sizes irrelevant. If either control is missing, nothing is moved.
  RECT box{}, button{};
  if (GetControlRectInDialog(w, kStampCopyProtectCheck, &box) &&
      GetControlRectInDialog(w, kStampCopyProtectSetting, &button))
    SetWindowPos(Item(w, kStampCopyProtectSetting), nullptr, box.left, box.bottom + 5, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

// The copy-guard kind that needs a password is not offered where the spooled job could not carry it.
void CheckCopyGuardChoice(HWND w, LPCPROPSHEETPAGEW sheet, OEMDEV* dev) {
  // Every one of these conditions has to hold before the choice is touched. Protection being off
  // is among them, so a password copy already in use is not altered; only the dormant value 2 goes
  // back to the general default.
  if (!StandAlone(sheet) || IsWindowsVistaOrLater() || !g_printerConnection || !EmfSpoolFeature() ||
      CopyProtectKind() != 2 || !Item(w, kStampCopyGuardCombo) || !DevOptionEmfSpool(sheet) || dev->bCopyProtect ||
      dev->nCSE_CopyProtectOp != 2)
    return;
  if (CopyGuardComboHolds(w, 2)) dev->nCSE_CopyProtectOp = DefaultOEMDEV().nCSE_CopyProtectOp;
}

INT_PTR ActivateStampPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  RunWatermarkSizeFit(sheet);
  HWND parent = GetParent(w);
  // Posted rather than sent, so that the focus moves to the tab control after the activation has
  // finished. With TRUE as the last argument the first one is read as a window handle.
  if (HWND tabs = parent ? reinterpret_cast<HWND>(SendMessageW(parent, PSM_GETTABCONTROL, 0, 0)) : nullptr)
    PostMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabs), TRUE);
  if (IsMyTabShown(w)) {
    RefreshPageSettings(w, sheet, kHook, 1, 1, kRefreshNupEmf | kRefreshBookletEmf);
  } else {
    // The constraints run both before and after the two fixes below, because a fix may change
    // settings the first run has already judged.
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
    // Each fix answers non-zero when it changed something. Only then is the sheet told, so merely
    // opening the page does not enable Apply.
    for (int (*fix)(LPCPROPSHEETPAGEW) : {FixSheetNupForEmfSpool, FixSheetBookletForEmfSpool})
      if (fix(sheet)) {
        SendMessageW(parent, PSM_CHANGED, reinterpret_cast<WPARAM>(w), 0);
        MarkEasySetModified(w, dev);
      }
    DoConstraints(0, w, g_tooltip, 0, -1);
    UpdateMessageArea(w, sheet, kHook, 1);
  }
  // The preview takes the paper size only now, when constraints and fixes are done and can no
  // longer change it during this activation.
  FillPreviewPaper(sheet);
  UpdatePreviewFromSheet(sheet);

  FillWatermarkList(w, sheet);
  Check(w, kStampWatermarkCheck, dev->bWmk);
  SelectWatermark(w, sheet);
  Check(w, kStampHeaderFooterCheck, dev->bHeadFooter);
  Check(w, kStampCopyProtectCheck, dev->bCopyProtect);
  Check(w, kStampNumberingCheck, dev->bNumbering);
  if (CopyProtectKind() == 2 && Item(w, kStampCopyGuardCombo)) {
    FillCopyGuardKindCombo(w, sheet);
    // The check asks whether the filled combo box holds kind 2, so it stands after the filling. It
    // may change the setting, so it stands before the selection.
    CheckCopyGuardChoice(w, sheet, dev);
    SelectCopyGuardKindCombo(w, sheet);
  }
  FillFormList(w, sheet);
  const int32_t kind = StampOverlayKind();
  // The modes are filled in before SelectDeviceOverlayMode picks one of them, just as the form
  // list is filled before SelectFormList further down.
  if (kind == 2) FillDeviceOverlayModes(w, sheet);
  FillHeaderFooterChoices(w);
  if (kind == 2) {
    SelectDeviceOverlayMode(w, sheet);
  } else {
    Check(w, kStampOverlayCheck, dev->bOverlay);
    Check(w, kStampCreateFormCheck, dev->bCreateForm);
  }
  SelectFormList(w, sheet);
  ShowOverlaySummary(w, sheet);
  Check(w, kStampDateTimeCheck, dev->DateTimePageNo.bDateTime);
  Check(w, kStampPageNumberCheck, dev->DateTimePageNo.bPageNo);
  SelectHeaderFooterChoice(w, dev->nHFE_DevSetting);
  // Comes last because the enable rules count the items of the form list as well as reading the
  // OEMDEV.
  UpdateStampTabControls(w, sheet);
  return 0;
}

INT_PTR LeaveStampPage(HWND w, LPCPROPSHEETPAGEW sheet) {
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Only kind 2 with switch value 2 has something to check on leaving; otherwise the answer is 0.
  if (StampOverlayKind() != 2 || !dev || dev->nOverlay_Switch_op != 2) return 0;
  return DeviceOverlayLeaveCheck(w, sheet);
}

void ClipTestStampPage(HWND w, DWORD mode) {
  LogClipTestBanner(WSTR("Stamp/Composition Tab"), TRUE);
  // Half the average character width of the system font, used to reserve room beside list texts.
  // With a base unit of 8, m is 4, which gives 42 pixels for the EasySet combo box and 24 for the
  // watermark list.
  const int m = static_cast<int>(LOWORD(GetDialogBaseUnits())) / 2;
  ClipTestControlText(w, 1131, kClipStatic, 0, mode);
  ClipTestComboItems(w, 1132, WSTR("EasySet Combo"), 2 * m + 34, mode);
  ClipTestControlText(w, 1133, kClipPushButton, 0, mode);
  ClipTestControlText(w, 1134, kClipPushButton, 0, mode);
  ClipTestControlText(w, 1208, kClipCheckBox, 0, mode);
  ClipTestListItems(w, 1280, WSTR("Watermark List"), 2 * m + 16, mode);
  ClipTestControlText(w, 1255, kClipPushButton, 0, mode);
  ClipTestControlText(w, 1276, kClipCheckBox, 0, mode);
  ClipTestControlText(w, 1205, kClipCheckBox, 0, mode);
  ClipTestListItems(w, 1326, WSTR("Overlay List"), 0, mode);
  for (int id : {1279}) ClipTestControlText(w, id, kClipPushButton, 0, mode);
  ClipTestControlText(w, 1164, kClipCheckBox, 0, mode);
  ClipTestControlText(w, 1166, kClipPushButton, 0, mode);
  ClipTestControlText(w, 2113, kClipCheckBox, 0, mode);
  ClipTestControlText(w, 2114, kClipCheckBox, 0, mode);
  ClipTestControlText(w, 2115, kClipPushButton, 0, mode);
  ClipTestControlText(w, 1202, kClipCheckBox, 0, mode);
  ClipTestComboItems(w, 2116, WSTR("HeaderFooter Combo"), 20, mode);
  for (int id : {1162, 1032, 1130, 1201}) ClipTestControlText(w, id, kClipPushButton, 0, mode);
  LogClipTestBanner(WSTR("Stamp/Composition Tab"), FALSE);
}

INT_PTR HandleStampCommand(HWND w, WPARAM wParam, LPARAM) {
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return 0;
  const int id = LOWORD(wParam);
  // The same handler serves layouts with different controls, and this also lets the cases below
  // assume that the control they were called for exists.
  if (!Item(w, id)) return 0;  // a layout without the control: nothing to do
  switch (HIWORD(wParam)) {
    case BN_CLICKED:
      switch (id) {
        case kStampWatermarkCheck:
          return OnWatermarkCheck(w, sheet, dev);
        case kStampEditWatermarks:
          return OnEditWatermarks(w, sheet);
        case kStampOverlayCheck:
          return OnOverlayCheck(w, sheet, dev);
        case kStampCreateFormCheck:
          return OnPlainCheck(w, sheet, &dev->bCreateForm, id, true);
        case kStampOverlayInfo:
        case kStampDeviceOverlayInfo:
          return OnOverlayInformation(w, sheet, dev);
        case kStampCopyProtectCheck:
          return OnCopyProtectCheck(w, sheet, dev);
        case kStampCopyProtectSetting:
          return OnCopyProtectSetting(w, sheet);
        case kStampHeaderFooterCheck:
          return OnHeaderFooterCheck(w, sheet, dev);
        case kStampHeaderFooterSetting:
          return OnHeaderFooterSetting(w, sheet, dev);
        case kStampDateTimeCheck:
          return OnPlainCheck(w, sheet, &dev->DateTimePageNo.bDateTime, id, false);
        case kStampPageNumberCheck:
          return OnPlainCheck(w, sheet, &dev->DateTimePageNo.bPageNo, id, false);
        case kStampDateTimeSetting:
          return OnDateTimeSetting(w, sheet, dev);
        case kStampNumberingCheck:
          return OnPlainCheck(w, sheet, &dev->bNumbering, id, false);
        case kStampNumberingSetting:
          return OnNumberingSetting(w, sheet);
        case kStampDefault:
          return RestoreStampDefaults(w, sheet);
        default:
          return 0;
      }
    // CBN_SELCHANGE has the same value as LBN_SELCHANGE, so combo boxes arrive here as well.
    // Testing for the two list box ids keeps them out.
    case LBN_SELCHANGE:
      if (id == kStampWatermarkList) return OnWatermarkSelection(w, sheet, dev);
      if (id == kOverlayFormListBox) return OnFormSelection(w, sheet, dev);
      return 0;
    // Combo boxes are handled when the user has confirmed a choice, not while moving through the
    // open list, so constraints and password prompts do not run for passing entries.
    case CBN_SELENDOK:
      if (id == kStampHeaderFooterCombo) return OnHeaderFooterChoice(w, sheet, dev);
      if (id == kStampCopyGuardCombo) return OnCopyGuardKind(w, sheet, dev);
      if (id == kStampDeviceOverlayCombo && StampOverlayKind() == 2) return OnDeviceOverlayMode(w, sheet);
      return 0;
    default:
      return 0;
  }
}

void DrawWatermarkItem(HWND w, const DRAWITEMSTRUCT* item) {
  // Windows sends -1 as the item of an empty list box, and there is no text or row to fetch then.
  if (item->itemID == static_cast<UINT>(-1)) return;
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const auto* row = reinterpret_cast<const WatermarkOrderRow*>(item->itemData);
    // LB_GETTEXT is given no buffer size. The 33 places match the buffer FillWatermarkList adds
    // the names from, so the two must be changed together.
    WCHAR text[33] = {};
    SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    DrawShareMarkedItem(w, item, row && row->bPublic == 1, text);
  }
  if (item->itemAction & ODA_FOCUS) DrawItemFocusRect(item, 0);
}

INT_PTR DrawStampPageItem(HWND w, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  // The common drawing goes first and reports 1 for what it has handled; only the controls left
  // over reach the switch.
  if (DrawDocumentPageCommonItem(w, kHook, item, g_tooltip, kNoteMarks, kStampPreviewPane)) return 1;
  const int id = static_cast<int>(item->CtlID);
  switch (id) {
    case kStampWatermarkList:
      DrawWatermarkItem(w, item);
      return 1;
    case kStampHeaderFooterCombo:
      DrawMarkedComboItem(w, item);
      return 1;
    case kStampCopyGuardCombo:
      DrawCopyGuardKindItem(item);
      return 1;
    case kStampDeviceOverlayCombo:
    case 1272:
    case 1275:
      DrawIconComboItem(w, item);
      return 1;
    case 2191:
      // A mark whose feature the device lacks is left undrawn and reported as not handled. The
      // header/footer mark below works the same way.
      if (CopyProtectKind() == 0) return 0;
      DrawNoteMarks(w, id, item);
      return 1;
    case 2194:
      if (!HeaderFooterMark()) return 0;
      DrawNoteMarks(w, id, item);
      return 1;
    case 3176:
      DrawNoteMarks(w, id, item);
      return 0;
    default:
      return 0;
  }
}

INT_PTR MeasureStampPageItem(HWND, MEASUREITEMSTRUCT* item) {
  if (!item) return 0;
  // Windows asks for the height of fixed owner-drawn controls before WM_INITDIALOG, so nothing
  // here may depend on what InitStampPage sets up. An id not listed is reported as unhandled.
  switch (static_cast<int>(item->CtlID)) {
    case kStampHeaderFooterCombo:
    case kStampDeviceOverlayCombo:
    case 1272:
    case 1275:
      item->itemHeight = 16;
      return 1;
    case kStampCopyGuardCombo:
      item->itemHeight = 32;
      return 1;
    default:
      return 0;
  }
}

// The page hands My Tab its page id (190), not its hook id: the context menu and, at WM_DESTROY, the release of
// its My Tab rectangles; the font list goes with the page, the preview with the last page holding it.
INT_PTR StampPageOwnMessage(HWND w, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  if (message == WM_CONTEXTMENU) {
    *handled = true;
    // The My Tab menu has first claim on the click; the context help appears only when that menu
    // was not shown.
    if (!ShowMyTabContextMenu(w, kPageId, reinterpret_cast<HWND>(wParam), lParam))
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpMap));
    return 0;
  }
  if (message != WM_DESTROY) return 0;
  *handled = true;
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(w);
  if (SheetUiState* ui = GetSheetUiState(sheet)) {
    if (ui->pStampFontList) {
      DeleteFontList(ui->pStampFontList, 1);
      // Cleared after the deletion, so that another page on the same sheet state does not use or
      // free the list again and a later initialisation can build a new one.
      ui->pStampFontList = nullptr;
    }
    // With two pages holding the preview, the first to close takes the count from 2 to 1 and
    // leaves the memory; the second reaches 0 and frees it. The test for a positive count comes
    // first so that it cannot drop below zero.
    if (ui->nStampPreviewPages > 0 && --ui->nStampPreviewPages == 0 && ui->pStampPreview) {
      LocalFree(ui->pStampPreview);
      ui->pStampPreview = nullptr;
    }
  }
  ReleaseMyTabSourceRects(w, sheet, kPageId);
  return 1;
}

const DocumentPageConstants kStampPage{kHook, 4, kPageHelp, kHelpMap, true};
// The entries are positional, so a new handler must go into its own slot; the null entries hold
// the places of messages this page has no handler for.
const DocumentPageHandlers kStampHandlers{InitStampPage,
                                          HandleStampCommand,
                                          ActivateStampPage,
                                          LeaveStampPage,
                                          nullptr,
                                          nullptr,
                                          DrawStampPageItem,
                                          MeasureStampPageItem,
                                          1,
                                          StampPageOwnMessage,
                                          ClipTestStampPage};

}  // namespace

// Without a device description the kind is 1, so the page behaves as one with an ordinary form
// list. Elsewhere kind 2 selects the device overlay controls and 0 the forms identified by name.
int32_t StampOverlayKind() {
  const DeviceDescription* d = Desc();
  return d ? d->Overlay_DlgType : 1;
}

// Meaningful only once InitStampPage has run; until then this is false and the count below is 0.
bool StampPageAdministrator() { return g_admin; }
int StampPageBuiltInWatermarks() { return g_builtInWatermarks; }

void UpdateStampTabControls(HWND w, LPCPROPSHEETPAGEW sheet) {
  // The rules run from top to bottom and several controls are set more than once, so the last call
  // for a control decides its state. A new rule must be placed with that in mind.
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!dev) return;
  // The row's presence is confirmed before its index is used on the feature table; without the
  // row, the else branch follows the check box.
  if (HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nHeaderFooterRow) && FeatureTable &&
      FeatureTable[SpecialFeatureRows().nHeaderFooterRow].bLocked) {
    for (int id : {kStampHeaderFooterCheck, kStampHeaderFooterCombo, kStampHeaderFooterSetting}) Disable(w, id);
  } else {
    Enable(w, kStampHeaderFooterCombo, dev->bHeadFooter);
    Enable(w, kStampHeaderFooterSetting, dev->bHeadFooter);
  }
  Enable(w, kStampCopyProtectSetting, dev->bCopyProtect);
  EnablePrinterInfoButton(w, sheet);
  if (HWND list = Item(w, kStampWatermarkList)) EnableWindow(list, dev->bWmk ? TRUE : FALSE);
  if (dev->bWmk)
    Enable(w, kStampEditWatermarks, true);
  else
    Disable(w, kStampEditWatermarks);

  const int32_t kind = StampOverlayKind();
  HWND forms = Item(w, kOverlayFormListBox);
  // A missing list and an LB_ERR answer both count as empty, so the overlay cannot be ticked
  // without a form to choose.
  const bool formsEmpty = !forms || SendMessageW(forms, LB_GETCOUNT, 0, 0) <= 0;
  if (kind == 2) {
    UpdateDeviceOverlayControls(w, sheet);
  } else {
    Enable(w, kOverlayFormListBox, dev->bOverlay);
    // In this two-way switch the form list and the summary share one place: only one is shown,
    // depending on bEnable2p. Nothing is switched when the item concerned is not available in My
    // Tab.
    if (!dev->bEnable2p) {
      if (IsMyTabItemAvailable(sheet, kOverlayFormListBox)) {
        ShowDlgItem(w, kStampOverlaySummary, FALSE);
        if (forms) ShowWindow(forms, SW_SHOW);
      }
    } else if (IsMyTabItemAvailable(sheet, kStampOverlaySummary) && Item(w, kStampOverlaySummary)) {
      // The summary is laid exactly over the form list, whose rectangle is taken before the list
      // is hidden.
      RECT rc{};
      if (GetControlRectInDialog(w, kOverlayFormListBox, &rc))
        SetWindowPos(Item(w, kStampOverlaySummary), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      if (forms) ShowWindow(forms, SW_HIDE);
      ShowWindow(Item(w, kStampOverlaySummary), SW_SHOW);
      Enable(w, kStampOverlaySummary, dev->bOverlay);
    }
  }
  const bool connectionStandAlone = g_printerConnection && StandAlone(sheet);
  const bool emf = EmfSpoolFeature() && DevOptionEmfSpool(sheet);
  // Creating a form is barred only on systems before Vista, for a stand-alone sheet on a printer
  // connection with EMF spooling on. If one of these is missing, it is allowed.
  const bool createAllowed = !(!IsWindowsVistaOrLater() && connectionStandAlone && emf);
  // The overlay is barred on such a connection whenever EMF spooling is on. From Vista onwards a
  // watermark, a separator or copy protection of kind 256 is enough: with EMF spooling off and
  // bWmk at 1, the overlay box is disabled.
  const bool overlayAllowed = !(
      connectionStandAlone && (emf || (IsWindowsVistaOrLater() && (dev->bWmk || dev->CoverPrinter.bSeparator ||
                                                                   (dev->bCopyProtect && CopyProtectKind() == 256)))));
  Enable(w, kStampCreateFormCheck, createAllowed);
  Enable(w, kStampOverlayCheck, overlayAllowed);
  // Overlay and form creation exclude each other: each box is available only while the other field
  // is off, and the overlay also needs at least one form. A box barred above skips this step and
  // stays disabled.
  if (createAllowed) Enable(w, kStampCreateFormCheck, !dev->bOverlay);
  if (overlayAllowed) Enable(w, kStampOverlayCheck, !dev->bCreateForm && !formsEmpty);
  if (kind != 2) {
    // Replaces the state set earlier for this list. With the overlay off, a list with forms is
    // disabled and an empty one enabled.
    Enable(w, kOverlayFormListBox, dev->bOverlay || formsEmpty);
    Enable(w, kStampOverlayInfo, !dev->bCreateForm);
  }
  Enable(w, kStampHeaderFooterSetting, dev->bHeadFooter);
  Enable(w, kStampCopyProtectSetting, dev->bCopyProtect);
  if (CopyProtectKind() == 2) Enable(w, kStampCopyGuardCombo, dev->bCopyProtect);
  Enable(w, kStampDateTimeSetting, dev->DateTimePageNo.bDateTime || dev->DateTimePageNo.bPageNo);
  if (NumberingOn()) Enable(w, kStampNumberingSetting, dev->bNumbering);
  // Has to stay last: it overrides the rules above for a user who may view the settings but not
  // change them.
  if (!CanChangeDocumentSettings(sheet))
    for (int id : kReadOnlyControls) Disable(w, id);
}

const DWORD* StampPageHelpMap() { return kHelpMap; }

// Keeps no state of its own: the two tables above tell the skeleton which page this is and which
// functions to call.
DRIVER_EXPORT INT_PTR WINAPI Prc_DocWOProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DocumentPageSkeleton(kStampPage, kStampHandlers, window, message, wParam, lParam);
}
