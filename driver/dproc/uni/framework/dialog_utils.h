// Services every page and dialog of the user-interface library shares: message boxes and texts from the
// MessageStr pool, the My Tab context-menu texts, the administrator test, the printer's driver name, the
// language code of the settings documents, wide-string helpers, the 8.3 file-name check, the duplicate tests
// of the two file-management dialogs, the small state image list and the two fax stubs.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "disp_strings.h"

// ---- Message texts and message boxes ----

// MessageStr slot `slot` into buffer (count units, cleared first; at most count - 1 characters), with every
// "\n" pair turned into a space and a line feed. Nothing happens without a buffer or with count 0.
void GetMessageText(int slot, WCHAR* buffer, int count);
// Turns every two-character "\n" pair of text into a space and a line feed, in place.
void ExpandPoolLineBreaks(WCHAR* text);
// 1 when MessageStr slot 96 is not empty.
int IsMessage96Defined();
// 1 when MessageStr slot 234 holds "%d".
int Message234HasNumberField();
// A message box: caption slot captionSlot, text slot textSlot followed directly by slot extraSlot when that is
// above 0, formatted with the two numbers (a text whose placeholders do not fit them shows as it stands), cut
// to 341 characters. Returns the button pressed; IDCANCEL and no box when memory is short.
int ShowMessageBox(HWND owner, int captionSlot, int textSlot, int extraSlot, UINT style, int number1, int number2);
// The same with two strings as the format's arguments (null counts as empty).
int ShowMessageBoxText(HWND owner, int captionSlot, int textSlot, int extraSlot, UINT style, const WCHAR* string1,
                       const WCHAR* string2);
// The question of a forced change: ChgMessageStr 1, a line break and ChgMessageStr slot, under the caption
// ChgMessageStr 0, with Yes and No. Returns the button pressed.
int AskChangeQuestion(HWND owner, int slot);

// The section of the My Tab context menu's texts (menu 900: MRM_Help, MRM_MyTab, MRM_AddLeft, MRM_AddRight,
// MRM_Delete, MRM_Up, MRM_Down, MRM_Move), read into the dialog text table of that name.
inline constexpr char kMyTabMenuSection[] = "MyTab_Right_Menu";
// The text of the context-menu row whose keyword equals keyword (case-sensitive) into buffer (320 units, at
// most 319 characters), from the table the menu reads; 1 found, 0 not. The table and count arguments are not
// used.
int FindDispStringByKeyword(const DlgDispStringRow* table, const char* keyword, WCHAR* buffer, int count);

// ---- Printer and system ----

// 1 when the current user may open the printer for administration.
int CanAdministerPrinter(LPCWSTR printerName);
// The printer's driver name in a process-wide buffer of 260 units, rewritten by every call; empty when any
// step fails.
const WCHAR* GetPrinterDriverNameBuffer(HANDLE printer);

// One row of the language table of the settings documents.
struct UiLanguageRow {
  int32_t languageId;
  char code[6];  // held in the row (no pointer to relocate when the library loads)
};
inline constexpr int kUiLanguageRows = 49;
extern const UiLanguageRow UiLanguageTable[kUiLanguageRows];
// The language code of the library's description (its Country id): the table's code, or the id as four
// hexadecimal digits, in upper case, in a process-wide buffer of 64 units rewritten by every call.
const WCHAR* GetUiLanguageCode();

// ---- Strings and names ----

// A LocalAlloc copy of text with room for one spare character; null for null or when memory fails.
WCHAR* DuplicateString(const WCHAR* text);
// A new LocalAlloc string first + second; first is freed (also when the allocation fails). Null when either
// is null (nothing is freed then) or memory fails.
WCHAR* AppendString(WCHAR* first, const WCHAR* second);
// Clears first (260 units) and second (96 units); at the first comma of source the text before it goes to
// first (at most 259 characters), at most 95 characters after it to second. Null destinations are skipped.
void SplitAtComma(const WCHAR* source, WCHAR* first, int ignored, WCHAR* second);
// 1 when the name, in the ANSI code page, is an 8.3 name: 1-8 bytes, one dot, 1-3 bytes, none of
// " * + , / : ; < = > ? [ \ ] |. A double-byte character counts 2 bytes and is not inspected.
int IsValidShortFileName(const WCHAR* name);

// The duplicate tests of the overlay form and colour profile management dialogs: 0 when the typed name with
// the selected item's column 2 equals (without regard to case) column 0 and column 2 of another item of the
// list or of any item of the second list; 1 otherwise and when nothing is selected.
int IsOverlayFormEntryUnique(HWND dialog);
int IsProfileEntryUnique(HWND dialog);

// ---- Images ----

// A 15 x 15 masked image list holding the three images of bitmaps 10034/10035 of the image library (none
// when the bitmaps are missing). The caller destroys it.
HIMAGELIST CreateSmallIconImageList();

// ---- Exported stubs ----

// No fax cover sheet is offered: -1.
DRIVER_EXPORT int WINAPI FaxCoverSheet_PopupDialog();
// No fax transmission is offered: 2.
DRIVER_EXPORT int WINAPI Popup_FaxSendToDlg();
