// The Layout page (template 101): pages per sheet and posters, combination, rotation, blank pages, chapter
// division, double-sided printing and booklets, adhesive binding, the binding edge and margin, image shift
// and tab image shift; six buttons open its setting dialogs (layout_dialogs.h).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "chapter_list.h"
#include "oemdev.h"

DRIVER_EXPORT INT_PTR WINAPI Prc_DocPaper2Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The Layout page's tool-tip window (the last Layout page initialised owns it); the booklet and print
// position dialogs check their changes with it.
HWND LayoutPageTooltip();

// The limits the page checks a chapter list with: pages up to 9999, as many pages as the device's
// ChapterMaxCnt (30 unless the file gives 31-99).
ChapterPageLimits LayoutChapterLimits();

// The rendering fields derived from the page's choices when the page is left (N-up pages, booklet order,
// N-up and poster borders); osVersionKind 0 or below derives only the N-up border.
void DeriveLayoutRenderingFields(OEMDEV* dev, bool bookletByDriver, int osVersionKind);

// The chapter text cut to fit 511 bytes in the ANSI code page (a double-byte character is never split);
// returns the number of units kept.
int CutChapterTextToAnsiBytes(WCHAR* text, int units);
