// The hidden text-fit diagnostic of the pages: with the printer data "ClipTest" set and the left Shift, Ctrl
// and Alt keys held down, the texts of a page's controls and of its combo and list box entries are measured
// against the control widths and one line per text goes to the debugger output.
#pragma once

#include <platform/win32.h>

// The kind of control measured; it decides the glyph margin.
enum ClipTestKind : int32_t {
  kClipPushButton = 1,   // margin 10
  kClipStatic = 2,       // 0
  kClipCheckBox = 3,     // 18
  kClipRadioButton = 4,  // 18
  kClipGroupBox = 5,     // 18
  kClipComboItem = 6,    // 23 plus the caller's extra margin
  kClipListItem = 7,     // 23 plus the caller's extra margin
};

// The log mode: 0 unless the three keys are down; else the printer's "ClipTest" value (0 when unreadable).
// 2 only texts that do not fit, short lines; 3 every text, long lines; 4 texts that do not fit, long lines;
// any other non-zero every text, short lines.
DWORD IsClipTestEnabled(int ignored, HANDLE printer);
// "********** name Start  ****..." or "... Finish ****..." around a page's lines.
void LogClipTestBanner(const WCHAR* name, BOOL start);
// Measures a visible control's text (mnemonic marks removed) with its font.
void ClipTestControlText(HWND dialog, int controlId, int kind, int ignored, DWORD mode);
// Measures every entry of a visible combo box / list box with its font.
void ClipTestComboItems(HWND dialog, int controlId, const WCHAR* label, int extraMargin, DWORD mode);
void ClipTestListItems(HWND dialog, int controlId, const WCHAR* label, int extraMargin, DWORD mode);
// Judges one text and writes its line as the mode asks.
void LogClipFitResult(int kind, const WCHAR* label, int controlWidth, int textWidth, int margin, int extraMargin,
                      const WCHAR* text, DWORD mode);
