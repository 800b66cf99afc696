// What the Layout page and its setting dialogs share: their fixed option lists (two-edge binding, border
// kinds, booklet directions), the N-up list and its icons, the host's pages-per-sheet item, and the test for
// a booklet made by the driver.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <initializer_list>

#include "oemdev.h"
#include "option_rows.h"
#include "sheet_context.h"

// The Layout page's and its dialogs' dialog template ids (also their hook ids).
inline constexpr int32_t kLayoutPageId = 101;

// A booklet the driver makes: nDuplex 3 or 4 on a device whose BookletPrint is "Driver".
bool IsBookletByDriver(const OEMDEV* dev);

// Lists named from the description file's sections at start-up (null for any other section).
OptionItem* FindLayoutOptionList(const char* section);
const OptionItem* BorderLineList();                   // BorderLine_Frame 1, BorderLine_Line 2
const OptionItem* BookletBindingList(bool portrait);  // BookletLeft 1 / BookletRight 2; BookletTop 3 / BookletBottom 4
// The two-edge binding list (AutoBinding 14 ... TopBinding 17) reduced to the rows the device's
// BindingEdge_MFP section names, with that section's names.
const OptionItem* TwoEdgeBindingList();

// The N-up combo: every row of the sheet's N-up table, the posters only when the device has Poster.
void FillNupCombo(HWND dialog, int comboId, LPCPROPSHEETPAGEW sheet, int itemHeight);
// The strip cell of an N-up code: 2 x code (+1 not portrait); posters 16, 18, 20 (+1 not portrait, +6 greyed).
int NupIconCell(int32_t code, bool portrait, bool posterGreyed);
// Stores an N-up row into nNup and byPosterPages and sets the host's pages-per-sheet item.
void StoreNupRow(LPCPROPSHEETPAGEW sheet, const OptionItemHead* row);
// The host's pages-per-sheet item for the sheet's current N-up choice (row: the chosen N-up row or null).
void SetHostNupItems(LPCPROPSHEETPAGEW sheet, const OptionItemHead* row);

// The range warning of the margin and shift dialogs: caption MessageStr 1, MessageStr 2, two line breaks,
// then the slot's text formatted with the numbers. A warning icon; returns the button.
int ShowLayoutRangeWarning(HWND owner, int slot, std::initializer_list<platform::FormatArg> numbers);

// The per-sheet flag an up-down sets when it writes its buddy edit (the edit's change is then no typing).
inline constexpr int32_t kSpinWroteEdit = 0x1;
bool TakeSpinFlag(LPCPROPSHEETPAGEW sheet);
void SetSpinFlag(LPCPROPSHEETPAGEW sheet, bool on);

// An up-down's step held to its range: position + delta.
int SpinTarget(HWND upDown, int position, int delta);

// The first steps of each setting dialog's procedure: the device library's hook, then WM_HELP and
// WM_CONTEXTMENU with the dialog's help map. True when one of them handled the message (*result the answer).
bool HandleLayoutDialogFirst(int32_t hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             const DWORD* helpMap, INT_PTR* result);
// The dialog's sheet record (kept in DWLP_USER at WM_INITDIALOG).
LPCPROPSHEETPAGEW LayoutDialogSheet(HWND dialog);
// WM_INITDIALOG's common start: keeps the record, sets the texts (Property_0 rows, then the dialog's table).
LPCPROPSHEETPAGEW StartLayoutDialog(HWND dialog, LPARAM lParam, const char* textTable);
// Copies the OEMDEV into the sheet's backup, or the backup back over the OEMDEV.
void BackUpSheetOEMDEV(LPCPROPSHEETPAGEW sheet);
void RestoreSheetOEMDEV(LPCPROPSHEETPAGEW sheet);
// Disables the dialog's read-only controls when the sheet may not change settings.
void LockReadOnlyControls(HWND dialog, LPCPROPSHEETPAGEW sheet, std::initializer_list<int> controls);
// Reads an edit's text, at most `units` characters.
void ReadEditText(HWND dialog, int editId, WCHAR* text, int units);
// A setting dialog's preview: the paper view of the live OEMDEV, the sheet's view toggle held at the paper
// view for the call.
void DrawDialogPaperView(int32_t hookId, HWND dialog, const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW sheet);
// A range section's limits as read at start-up, or the built-in pair when the file has no such section.
struct ShiftRange;
ShiftRange ReadShiftRange(const char* section, ShiftRange builtIn);
// Writes a number into an up-down's buddy edit as the up-down's own change (the spin flag set first).
void WriteSpinText(LPCPROPSHEETPAGEW sheet, HWND dialog, int editId, const WCHAR* text);

// The buttons every setting dialog has: OK, Cancel (the backup back over the OEMDEV, IDCANCEL), Default (with
// the sheet's default OEMDEV loaded) and Help (the help context).
struct LayoutDialogButtons {
  void (*ok)(HWND dialog);
  // Called with the focus moved to Default, the sheet's OEMDEV and its default OEMDEV.
  void (*defaults)(HWND dialog, LPCPROPSHEETPAGEW sheet, OEMDEV* dev, const OEMDEV* def);
  DWORD helpContext;
  // The text-fit diagnostic Help runs instead of the help while it is switched on (null: the dialog has none).
  void (*clipTest)(HWND dialog, DWORD mode) = nullptr;
};

// One control of a setting dialog's text-fit diagnostic: a combo box measured entry by entry (with the dialog
// base unit x + 32 as extra margin) when comboLabel is given, else a control of the ClipTestKind.
struct LayoutClipItem {
  int id;
  int kind;
  const WCHAR* comboLabel;
};
// The banner, each control in order, the closing banner.
void ClipTestLayoutDialog(HWND dialog, const WCHAR* banner, std::initializer_list<LayoutClipItem> items, DWORD mode);
// True when the click was one of them.
bool HandleLayoutDialogButton(HWND dialog, int id, const LayoutDialogButtons& buttons);
