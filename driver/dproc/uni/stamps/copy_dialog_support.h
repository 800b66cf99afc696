// What the copy-protect dialogs and pages share: the device library's hook first, the common and own
// display texts, the help messages, the read-only and monochrome lists, and the change-and-check step.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <initializer_list>

#include "oemdev.h"
#include "page_skeleton.h"

// Private messages of the tabbed copy-protect dialogs to their pages. CPP_SHOW: refresh from the OEMDEV
// (LPARAM 1: without refilling the lists); the leave messages answer 1 in the message result to refuse.
inline constexpr UINT CPP_QUERYLEAVE = WM_APP + 1000;
inline constexpr UINT CPP_SHOW = WM_APP + 1001;
inline constexpr UINT CPP_CHECKLEAVE = WM_APP + 1002;

// The page answers a private message through the dialog's message result.
INT_PTR SetPageResult(HWND page, LRESULT value);
// Sends a leave message to a page; true when it refuses.
bool PageRefusesToLeave(HWND page, UINT message);
// Date/time text of CP_DateTime into the control (unchanged when a format has no row) and the start number.
void ShowCopyDateText(HWND page, const OEMDEV& dev, int controlId);
void ShowCopyStartNumber(HWND page, const OEMDEV& dev, int controlId);

// Offers the message to the device library's hook, then to the common dialog handling (commonToo); true
// when the hook handled it (*result set).
bool OfferFirst(int32_t hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result,
                bool commonToo);
// Cancel of a dialog that holds the sheet's backup: the OEMDEV back from it, end with IDCANCEL.
INT_PTR CancelFromSheetBackup(HWND dialog);
// The device's stamp names when the printer acquires its options automatically (quietly, under the wait
// cursor), else the description's names: no dialog shows another printer's names.
void PrepareStampNames(HWND dialog, LPCPROPSHEETPAGEW sheet);
// A small dialog's procedure: the hook, the help messages, then WM_INITDIALOG and WM_COMMAND.
using CopyInitFn = INT_PTR (*)(HWND dialog, LPCPROPSHEETPAGEW sheet);
using CopyCommandFn = INT_PTR (*)(HWND dialog, WPARAM wParam);
INT_PTR RunSmallCopyDialog(int32_t hookId, const DWORD* helpMap, bool common, CopyInitFn init, CopyCommandFn command,
                           HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The page record kept in the dialog's user data.
LPCPROPSHEETPAGEW CopyDialogSheet(HWND dialog);
// Keeps the sheet in the user data and applies the common rows of Property_0 and the table `table`.
void InitCopyDialogTexts(HWND dialog, LPCPROPSHEETPAGEW sheet, const char* table);
// Disables each listed control the dialog has.
void DisableCopyControls(HWND dialog, std::initializer_list<int> ids);
// Read-only sheets disable `readOnly`; monochrome drivers disable `mono`.
void ApplyCopyDialogLocks(HWND dialog, LPCPROPSHEETPAGEW sheet, std::initializer_list<int> readOnly,
                          std::initializer_list<int> mono);
// True when the sheet's printer has a monochrome driver.
bool SheetHasMonoDriver(LPCPROPSHEETPAGEW sheet);
// Runs the constraint check of a change; on a decline or refusal the field gets its old value back and the
// answer is false.
template <typename T>
bool CheckCopyChange(HWND dialog, HWND tooltip, int controlId, T* field, T old);
// The Stamp/Composition page's tooltip window, which the copy-protect pages give their checks (null until
// the page sets it).
HWND StampPageTooltip();
void SetStampPageTooltip(HWND tooltip);
// The description's copy-protect kind and dialog type.
int32_t CopyProtectKind();
int32_t CopyProtectDialogType();
// The colour swatch of a colour value (1068 black and others, 1072, 1070, 1067, 1073, 1071 magenta, 1069 cyan).
int ColorSwatchBitmap(int32_t value);
// Owner draw of a colour combo item: icon when marked, swatch, name; focus rectangle as the pages draw it.
void DrawColorComboItem(const DRAWITEMSTRUCT* item, bool iconTextWhenMarked);
// Owner draw of a strip cell item (angle, effect, placement).
void DrawStripComboItem(const DRAWITEMSTRUCT* item, int image, int mask, int cell);

// ---- implementation of the template ----
int RunCopyConstraintCheck(HWND dialog, HWND tooltip, int controlId);
template <typename T>
bool CheckCopyChange(HWND dialog, HWND tooltip, int controlId, T* field, T old) {
  const int r = RunCopyConstraintCheck(dialog, tooltip, controlId);
  if (r == 100 || r == 101) {
    *field = old;
    return false;
  }
  return true;
}
