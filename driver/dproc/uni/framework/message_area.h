// How a page shows the state of the rules: the message area (stop icon 1015 and the read-only edit 1016)
// with the hints of the hint rules and of fixed per-dialog conditions, the note marks beside the controls
// with their tooltips, and the tooltips of the Summary button's cells.
//
// Both tables are process-wide and shared by every sheet of the process; each check rewrites the rows of
// the dialogs and marks on its page. The library's start-up allocates the hint blocks and its detach frees
// them and destroys the marks' tooltip windows.
#pragma once

#include <platform/win32.h>

#include <cstdint>

// Controls of the message area.
inline constexpr int kStopIconControl = 1015;
inline constexpr int kMessageEditControl = 1016;
// Controls the conditional hints read.
inline constexpr int kOverlayFormListView = 1563;  // list view of the overlay form management dialog
inline constexpr int kOverlayFormNameEdit = 1572;
inline constexpr int kProfileNameEdit = 1543;
inline constexpr int kCustomPaperNameEdit = 1553;
inline constexpr int kEasySetListBox = 1907;  // the Edit Easy Set dialog's preset list
inline constexpr int kEasySetNameEdit = 1901;
inline constexpr int kSummaryButton = 1123;

inline constexpr int kHintSlotsPerDialog = 100;
inline constexpr int kMessageAreaUnits = 2048;  // the text of the message area
inline constexpr int kHintLineUnits = 320;      // one pool text
inline constexpr int kNoteTextUnits = 4096;     // the note text of a mark

// The message area's geometry of one dialog, in its client coordinates.
struct MessageAreaBlock {
  int32_t bComputed;
  RECT rcStopIcon;
  RECT rcMessage;
};

// One dialog's hints of the current check.
struct HintListRow {
  int32_t nDialogId;  // 0 in the end row
  int32_t bInUse;     // a hint rule added a slot in this check
  HGLOBAL hSlots;     // kHintSlotsPerDialog int32 HintStr slots
  int32_t nCount;
  HGLOBAL hArea;  // MessageAreaBlock
};
inline constexpr int kHintListRows = 30;
extern HintListRow HintListTable[kHintListRows + 1];

// One note mark: an icon button beside a control, shown while a rule or a built-in note applies to it.
struct NoteMarkTableRow {
  RECT rcPlace;     // the mark's rectangle in its dialog's client coordinates
  int32_t nMarkId;  // the mark control's id; 0 in the end row
  uint16_t wImageId;
  uint16_t wMaskId;
  int32_t bShown;
  int32_t nTextFlags;  // bit 0: the text has heading slot 1; bit 1: heading slot 2
  HWND hTooltip;       // the mark's own tooltip window
  WCHAR szText[kNoteTextUnits];
};
inline constexpr int kNoteMarkRows = 186;
extern NoteMarkTableRow NoteMarkTable[kNoteMarkRows + 1];
// The rows of NoteMarkTable with a mark id, in table order (*count of them; null for none). The ids are those
// the table was compiled with and nothing changes them, so the lookup is made once: a check that sets one mark
// no longer walks the whole table (one 8 KB row after the other).
const int32_t* NoteMarkRowsOfId(int32_t markId, int32_t* count);

// Tooltip settings of every tooltip of the library.
inline constexpr int kTooltipMaxWidth = 1024;
inline constexpr int kTooltipInitialDelay = 0;
inline constexpr int kTooltipAutoPopDelay = 30000;

// ---- Start-up and shutdown of the library ----

// Opens the hint rows' blocks (attach): from now on each row allocates each of its blocks at its first use. A row
// whose block cannot be had is passed over by that use. TRUE.
BOOL AllocHintListBlocks();
// Frees both blocks of every hint row and clears them in the row (detach).
void FreeHintListBlocks();
// Destroys the tooltip window of every note mark that has one (detach).
void DestroyNoteMarkTooltips();

// ---- The hint lists ----

// Empties every hint list (in-use flag and count to 0).
void ClearHintLists();
// Adds a HintStr slot to a dialog's list unless it is there or the list is full; sets the in-use flag.
// 0 when the dialog has no row with a list.
int AddHintSlot(int32_t dialogId, int32_t slot);
// The dialog's row, or null.
HintListRow* FindHintListRow(int32_t dialogId);

// ---- The message area ----

// Shows the hints of the dialog in its message area, or hides the area. With checkMyTab nothing is done
// while the page is shown inside My Tab.
void UpdateMessageArea(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId, int checkMyTab);
// The hint of fixed per-dialog conditions (by the dialog id as given) appended to text (kMessageAreaUnits).
// 1 when it counts.
int GetConditionalHint(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId, WCHAR* text);
// The id whose row holds a dialog's hints: 2286 and 2287 use 126, 2225 uses 115, 2516 and 2517 use 127
// (194 when the printer overlay manager is of the second type); any other id itself.
int32_t MapHintDialogId(int32_t dialogId);
// Owner-draw of the stop icon 1015: mask 411 with SRCAND, then image 410 with SRCINVERT, centred.
void DrawMessageAreaStopIcon(const DRAWITEMSTRUCT* drawItem);
// Copies text into a new buffer (4096 bytes), turns each "\n" into CR LF and sets the control's text. The
// buffer argument is not read (the copy is made and freed here).
void SetMessageAreaText(HWND page, int controlId, const WCHAR* text, void* buffer);
// The dialog's area block (locked; unlocked by the caller's UnlockMessageAreaBlock), or null.
MessageAreaBlock* FindMessageAreaBlock(int32_t dialogId);
void UnlockMessageAreaBlock(int32_t dialogId);
void ComputeMessageAreaRects(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId);
void ShowMessageArea(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId);
void HideMessageArea(HWND page, LPCPROPSHEETPAGEW pageParam, int32_t dialogId);

// ---- Note marks ----

// Stores where each mark of the page sits (its window rectangle in the page's client coordinates).
void StoreNoteMarkRects(HWND page);
// Places, enables and paints a shown mark; moves a mark that is not shown to zero size and disables it.
void DrawNoteMarks(HWND page, int32_t markControlId, const DRAWITEMSTRUCT* drawItem);
// Paints the row's mask (SRCAND) and image (SRCINVERT) over the item's rectangle.
void PaintMaskedBitmap(const DRAWITEMSTRUCT* drawItem, const NoteMarkTableRow* row);
// 1 when the id has no row or its mark is not shown.
int IsNoteMarkHidden(int32_t markControlId);
// The row of a mark id (the first), or null.
NoteMarkTableRow* FindNoteMarkRow(int32_t markControlId);
// Draws the information mark (198/199) at rect and shows the control there, or hides it (show 0).
int DrawInfoMarkAt(HWND page, int controlId, const DRAWITEMSTRUCT* drawItem, const RECT* rect, int show);
// Step 18 of a check: every mark of the page drawn, and the tool of each mark that has a tooltip window
// set to its note text (one tool per mark, its text replaced).
void UpdateNoteMarks(HWND page);

// ---- Geometry ----

BOOL GetControlRectInDialog(HWND dialog, int controlId, RECT* rect);
void ScreenRectToClient(HWND window, RECT* rect);
void ClientRectInParent(HWND window, RECT* rect);

// ---- Tooltips ----

// For every mark of the page: its tooltip window destroyed and a new one created, owned by the mark.
void CreateNoteTooltips(HWND page);
// A tooltip window (TTS_ALWAYSTIP) owned by owner, with the library's tooltip settings.
HWND CreateTooltipWindow(HWND owner);
// The same for one mark; the new window, or null when the mark is not on the page.
HWND RecreateNoteTooltip(HWND page, int32_t markControlId);
// The tool of window over rect with text ("\n" turned into a space and a line feed in place); a tool the
// tooltip already has for the window gets the new text and rectangle.
void AddTooltipForRect(HWND window, HWND tooltip, WCHAR* text, const RECT* rect);
// The same over the window's client rectangle with ToolChipStr slot n (-1: nothing).
void AddToolChipTooltip(HWND window, HWND tooltip, int slot);
// The tooltip of a Summary-button cell (cellRect relative to the button): the ViewTipsStr slots as lines;
// slots 151 and 152 take the sheet's watermark title.
void ShowViewTipsTooltip(HWND page, HWND tooltip, const RECT* cellRect, const int32_t* slots, int count);

// ---- Exports for the device-dependent library's dialogs (a null page: FALSE or null, ERROR_INVALID_PARAMETER) ----

DRIVER_EXPORT int WINAPI DispHintControl(HWND page, LPCPROPSHEETPAGEW pageParam, int dialogId);
DRIVER_EXPORT void WINAPI StoreStopIconRectExp(HWND page);
DRIVER_EXPORT int WINAPI ReqDrawStopInfoIconExp(HWND page, int markControlId, const DRAWITEMSTRUCT* drawItem);
DRIVER_EXPORT HWND WINAPI CreateToolWnd(HWND page);
