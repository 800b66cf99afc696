// The colour detail panes: the fine colour controls of the document settings, five child dialogs that sit
// in the Color Adjust host (template 146) one at a time. They edit the ColorAdjustMFP block and the profile
// fields of the sheet's OEMDEV and reach the host only through their parent window and the host window
// recorded in the SheetUiState.
//
//   147 matching type, brightness, contrast and chroma      148 cyan, magenta, yellow and black balance
//   149 gray compensation, screen and smoothing              162 the figure object's two choices
//   189 RGB source, destination and simulation profiles
//
// The current block of a pane follows the setting mode (nMatchSettings) and the object (nMatchType): mode 0
// the All block; mode 1 the text or photo block, or for the figure the TYPE2 block on a TYPE2 model; no block
// otherwise (the pane then reads and stores nothing).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "sheet_context.h"

// Host to pane: store every control (DWLP_MSGRESULT 1 when stored) / set texts, refill and show values.
inline constexpr UINT CDP_APPLY = WM_APP + 1002;
inline constexpr UINT CDP_ACTIVATE = WM_APP + 1003;

inline constexpr int kColorAdjustHostTemplate = 146;
inline constexpr int kColorMatchPane = 147, kColorBalancePane = 148, kColorOthersPane = 149, kEachObjectPane = 162,
                     kColorProfilePane = 189;
// Pane modes: the pane is the visible tab (5) or not (0).
inline constexpr int kPaneModeVisible = 5, kPaneModeHidden = 0;

struct ColorDetailPaneRow {
  int32_t nTemplateId;
  DLGPROC pfnDlgProc;
  LONG_PTR reserved;  // zero
};
inline constexpr int kColorDetailPaneCount = 5;
extern const ColorDetailPaneRow ColorDetailPaneTable[kColorDetailPaneCount];

INT_PTR CALLBACK ColorMatchPaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorBalancePaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorOthersPaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorEachObjectPaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorProfilePaneDlgProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Routines for the host ----

// Radios 1740 / 1741 from the setting mode (other modes: nothing).
void ShowMatchSettingsRadios(HWND host, LPCPROPSHEETPAGEW sheet);
// The first row of list 1739 whose option id is nMatchType becomes its selection.
void SelectMatchObjectRow(HWND host, LPCPROPSHEETPAGEW sheet);
// Keeps the host's controls and the visible pane in step with the settings; w's note marks follow the
// pane mode.
void UpdateColorAdjustControls(HWND window, LPCPROPSHEETPAGEW sheet);
// False only when ICC profiles are off, the model is not TYPE2, the setting mode is 1 and the object is 2.
bool IsColorAdjustTabbed(LPCPROPSHEETPAGEW sheet);
// The pane shown for a tab index (the template id).
int ChooseColorAdjustPane(LPCPROPSHEETPAGEW sheet, int tab);
// The pane window recorded in the SheetUiState for a template id, null when none.
HWND RecordedColorPane(LPCPROPSHEETPAGEW sheet, int templateId);

// Pane mode routines (window for the note marks, page parameter, mode 5 or 0).
void SetColorMatchPaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode);
void SetColorBalancePaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode);
void SetColorOthersPaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode);
void SetEachObjectPaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode);
void SetColorProfilePaneMode(HWND window, LPCPROPSHEETPAGEW sheet, int mode);

// ---- Settings model ----

// A model whose Dlg_ColorAdjust is enabled and names type 2.
bool IsColorAdjustType2Model();
// The three parts of a block; all null when there is none.
struct ColorBlock {
  ColorAdjustMatch* match = nullptr;
  ColorAdjustBalance* balance = nullptr;
  ColorAdjustOthers* others = nullptr;
  explicit operator bool() const { return match != nullptr; }
};
ColorBlock ColorBlockFor(OEMDEV* dev, int settingMode, int object);
// The current block of the OEMDEV (its setting mode and object).
ColorBlock CurrentColorBlock(OEMDEV* dev);

// The colour preview of a row: the image and mask bitmaps of the image library drawn centred in the item
// with the three values (-9..+9) applied to a copy of the image.
void DrawAdjustmentPreview(const DRAWITEMSTRUCT* item, int imageId, int maskId, int brightness, int contrast,
                           int chroma);

// The profile pane's stores: a choice and its entry (object 0 text, 1 photo, 2 figure; others as text).
void StoreRgbSourceChoice(LPCPROPSHEETPAGEW sheet, int object, int value);
void StoreDestinationChoice(LPCPROPSHEETPAGEW sheet, int object, int value);
void StoreSimulationChoice(LPCPROPSHEETPAGEW sheet, int value);
