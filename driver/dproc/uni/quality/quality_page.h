// The Quality page (template 105): colour mode, two colours, colour matching with its Setting... button,
// Color Adjustment..., resolution and the quality switches; and the empty procedure the library exports under
// the names of pages this model does not have.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocQualityProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The empty procedure (answers 0 to everything), exported under eight names.
INT_PTR CALLBACK EmptyDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocFaxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocCoverPageProc_T2(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocCoverPageProc_T3(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocFinishingProc_T2(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocQualityMonoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI Prc_DocQualityPrnMonoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI SetChildInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR WINAPI FPB_Request_Abbr(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Applies the page's enable and show rules to the controls found on window (the page, or the My Tab page
// hosting its controls); controls window lacks are skipped.
void UpdateQualityPageControls(HWND window, LPCPROPSHEETPAGEW sheet);
// Moves the Color Adjustment... button under the colour-mode controls and, without the Setting... button, the
// colour-matching list down into its place. Skipped while the active My Tab hosts the page.
void LayoutQualityPage(HWND page, LPCPROPSHEETPAGEW sheet, bool hasSettingButton);

// Setters show the OEMDEV value in the control; getters store the control's state. Both skip a control the
// window lacks; a combo or list with nothing selected, or whose row is unknown, leaves the field.
void ShowQualityControl(HWND window, LPCPROPSHEETPAGEW sheet, int controlId);
void StoreQualityControl(HWND window, LPCPROPSHEETPAGEW sheet, int controlId);
// The selected colour matching into nColorMatch; on a hosted sheet the ICM method follows (Color_ICM turns
// "none" into "by the host", every other matching sets "none") and the host's ICM-method item with it.
void ReadColorMatching(HWND window, LPCPROPSHEETPAGEW sheet);
// The selected resolution row into byResolution, nResoH, nResoV and nBitsPixel; on a hosted sheet also the
// standard DEVMODE's print quality and y resolution and the host's print-quality item.
void ReadResolution(HWND window, LPCPROPSHEETPAGEW sheet);
// The page's tooltip window, through which the constraint checks of its sub-dialogs and panes report (null
// before the page was initialised).
HWND QualityPageTooltip();
// The quality controls a window holds are refilled from their lists (combos and the matching list).
void FillQualityLists(HWND window, LPCPROPSHEETPAGEW sheet);
