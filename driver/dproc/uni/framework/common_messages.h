// The message handler every page and dialog shares (the extended interface of combo boxes, the selection a
// drop-down list left without a choice puts back, the 100 ms hint beside the highlighted entry of an open
// list), the tooltips that show the whole text of a drop-down entry too wide for its list, and the tooltips
// of the property sheet's tabs, whose texts come from the description file.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "sheet_context.h"
#include "vdf_file.h"

// ---- Common messages and the drop-down hint ----

// Process-wide drop-down state: one list is open at a time.
extern uint16_t nDroppedComboId;  // the combo box whose list is open (0 none)
extern int32_t nSelAtDropDown;    // its selection when the list opened; -1 none
extern HWND hHintCombo;           // the combo box whose list the hint timer watches (null none)
extern UINT_PTR nHintTimerId;     // the hint timer (0 none)
extern HWND hHintTooltip;         // the hint tooltip (null none)
extern int32_t nLastHintSel;      // the highlighted entry the previous tick saw

// Called by every page and dialog procedure with each message (the procedure handles it as well).
// Returns 0.
INT_PTR HandleCommonDialogMessages(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Puts back the selection of a list left without a choice (Esc, or a command from another control while
// the list is open). Only for combo boxes with the extended interface.
void RestoreDropDownSelection(HWND dialog, WPARAM wParam, LPARAM lParam);
// Outside Windows NT 5.0 and later: keeps the mouse pointer on the highlighted entry of an open list.
void FollowComboSelection(HWND dialog, int controlId);
// The hint timer's procedure (every 100 ms while a list is open): shows the note of the highlighted option
// beside the list.
void CALLBACK ShowDropDownHint(HWND dialog, UINT message, UINT_PTR timerId, DWORD time);

// The control id of the Layout page's DoubleSides combo box, whose entries carry the option's display value.
inline constexpr int kDoubleSidesComboId = 1286;

// ---- Tooltips of over-wide drop-down entries ----

// One entry of a sheet's tooltip subclass list; an entry with control id -1 ends it.
struct TooltipSubclassEntry {
  int32_t nControlId;
  WNDPROC pfnPrevProc;
};
// Kinds of SubclassTooltipControl: 1 for dialogs whose user data is the SheetUiState itself; any other kind
// for dialogs whose user data is a page record.
inline constexpr int kTooltipSubclassOwnState = 1;

// Restores an earlier list, then starts an empty one (one control and the end entry). 1 done; 0 without a
// SheetUiState or memory.
int InitTooltipSubclassList(LPCPROPSHEETPAGEW pageRecord, HWND dialog);
// The same on a state block itself (a prompt's pop-up state).
int InitTooltipSubclassListOf(SheetUiState* uiState, HWND dialog);
// Gives the control the over-wide-entry procedure of its kind and records the previous one. 0 when the
// list is missing or full or the control does not exist; else 1.
int SubclassTooltipControl(SheetUiState* uiState, HWND dialog, int controlId, int kind);
// Puts every recorded procedure back, destroys the subclass tooltip and frees the list.
void RestoreTooltipSubclasses(SheetUiState* uiState, HWND dialog);
// The two over-wide-entry window procedures (kind 1, other kinds).
LRESULT CALLBACK WideEntryProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK WideEntryPageProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam);
// While the list is dropped, shows the highlighted entry's whole text beside the combo box when it does
// not fit the list; else hides the tool.
void ShowWideEntryTooltip(HWND combo, HWND list, HWND tooltip);
// 1 when the text fits the open list of the combo box (controls other than 1053, 1144, 1179, 1350 and
// 2180 always fit).
int EntryTextFits(HWND combo, HWND list, const WCHAR* text);

// ---- Tab tooltips ----

#pragma pack(push, 1)
// One tab of the property sheet: the description section and key of its caption, the caption, the section
// of its tip lines and the tip.
struct TabTooltipRow {
  char szSection[32];
  char szCaptionKey[32];
  WCHAR szCaption[48];
  char szTipSection[32];
  WCHAR szTipText[512];
};
#pragma pack(pop)
static_assert(sizeof(TabTooltipRow) == 32 + 32 + 96 + 32 + 1024);

inline constexpr int kTabTooltipRows = 9;
// The nine rows and an end row (empty section): the built-in rows until the loader fills them. Taken at the first
// call, not when the image starts.
using TabTooltipRows = TabTooltipRow[kTabTooltipRows + 1];
TabTooltipRows& TabTooltipTable();

// Fills the captions and tips from the description file (description loading); a missing section leaves
// the row's text empty.
void LoadTabTooltipTexts(VdfFile* vdf);
// The same, read at the first call of TabTooltipTable() (a print never shows a tab): from a file held in memory,
// kept open by the loader until the texts are read or TabTooltipTextsLetGoOf reads them now; texts waiting for an
// earlier file are read first. A file not held in memory is read at once.
void LoadTabTooltipTextsLater(VdfFile* vdf);
bool TabTooltipTextsWaitFor(const VdfFile* vdf);
void TabTooltipTextsLetGoOf(const VdfFile* vdf);
// At WM_INITDIALOG of every document page: gives the sheet's tab control a tooltip with one tool per tab
// whose caption is in TabTooltipTable(); nothing when the tab control has a tooltip already.
void CreateTabTooltips(HWND page);
