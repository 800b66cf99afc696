// The Stamp/Composition page's pieces that work on the sheet's lists: the control ids, the watermark a
// display-order row names, the overlay form list box and its summary, the chosen form's check at the page's
// start, the built-in watermarks Default restores, and the owner draw of a list item with its share mark.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"
#include "stamp_preview.h"
#include "wmk_info.h"

inline constexpr int kStampWatermarkCheck = 1208, kStampWatermarkList = 1280, kStampEditWatermarks = 1255,
                     kStampOverlayCheck = 1205, kStampCreateFormCheck = 1276, kStampOverlayInfo = 1279,
                     kStampCopyProtectCheck = 1164, kStampCopyProtectSetting = 1166, kStampCopyGuardCombo = 3175,
                     kStampDeviceOverlayCombo = 3104, kStampOverlaySummary = 3106, kStampDeviceOverlayInfo = 3107,
                     kStampDateTimeCheck = 2113, kStampPageNumberCheck = 2114, kStampDateTimeSetting = 2115,
                     kStampHeaderFooterCheck = 1202, kStampHeaderFooterCombo = 2116, kStampHeaderFooterSetting = 1162,
                     kStampNumberingCheck = 2338, kStampNumberingSetting = 2339, kStampDefault = 1032,
                     kStampSummary = 1123, kStampPreviewPane = 1235;
// The password edit of the Copy Security dialog, whose edit-field definition gives the password's minimum.
inline constexpr int kCopyPasswordEdit = 3174;

// The first watermark of the list the row's bPublic selects that the row names (copied out); false when none.
bool FindSheetWatermark(LPCPROPSHEETPAGEW sheet, const WatermarkOrderRow* row, WmkInfo* out);
// The paper of the preview from its size in 0.1 mm (already turned): 0.01 inch and points beside it.
void StampPreviewPaper(StampPreview* preview, int32_t width, int32_t height);

// ---- The overlay form list box (1326) ----
// Fills the list with the sheet's forms: the plain list, or with bEnable2p the four items "FirstPage", the
// first form, "OtherPages", the other form.
void FillFormList(HWND page, LPCPROPSHEETPAGEW sheet);
// Keeps nFormListPos inside the list (with the notifications) and selects it.
void SelectFormList(HWND page, LPCPROPSHEETPAGEW sheet);
// The selected item into nFormListPos (forms on the device: also their name and location).
void TakeFormSelection(HWND page, LPCPROPSHEETPAGEW sheet);
// The two-form summary of edit 3106 (layout 104).
void ShowOverlaySummary(HWND page, LPCPROPSHEETPAGEW sheet);
// The forms the Overlay Information dialog shows as chosen, into the sheet's state.
void HandOverlayFormsToDialog(HWND page, LPCPROPSHEETPAGEW sheet);
// The page's start: a chosen form file whose stored path is gone or no form file any more is dropped (overlay
// off for an empty list, else position 0), and the list is saved back.
void CheckChosenFormExists(HWND page, LPCPROPSHEETPAGEW sheet);

// ---- Watermarks ----
// Default: every shared watermark of the list that carries a built-in key gets the built-in record back.
void RestoreBuiltInWatermarks(HWND page, LPCPROPSHEETPAGEW sheet);
// A list item with its 16 x 16 share mark (row 0 shared, row 16 private) and its text, as the watermark lists
// of the page and of the Watermark Setting dialog draw it.
void DrawShareMarkedItem(HWND dialog, const DRAWITEMSTRUCT* item, bool shared, const WCHAR* text);

// ---- Header / footer and copy guard ----
// Fills combo 2116 with the header / footer choice rows (text = display name, data = the row).
void FillHeaderFooterChoices(HWND page);
// Selects the row of combo 2116 whose value is value (none when no row has it).
void SelectHeaderFooterChoice(HWND page, int32_t value);
// True when combo 3175 holds the row of that copy-guard kind.
bool CopyGuardComboHolds(HWND page, int32_t kind);
