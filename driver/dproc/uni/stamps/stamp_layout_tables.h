// The option and text tables of the larger Stamp/Composition layouts' dialogs: Header/Footer Detail,
// Date / Time / Page Edit (both layouts), Page Number Print Start Number, Numbering, Device Overlay
// Information and Device Overlay Files. The option rows are fixed; the description loader names them by
// section, and the text tables take the description's texts by keyword.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "disp_strings.h"
#include "option_rows.h"

struct StampLayoutTables {
  // Header/Footer Detail.
  OptionItem hfePagetoPrint[3], hfeTextColor[8], hfeHeaderPosition[4], hfeFooterPosition[4];
  // Date / Time / Page Edit and the start number.
  OptionItem dtPagetoPrint[3], dtColor[8], dtPosition[10], pnPrintCover[3], pnSkipPages[4], pnColor[8], pnPosition[10],
      pnFormat[6];
  // Numbering.
  OptionItem nmeType[3], nmePagetoPrint[3], nmeColor[4];
  // Device overlays: the numbers of each side (the default names of the 100 numbers), colours, placements
  // and pages.
  OptionItem ovlFrontNumbers[101], ovlBackNumbers[101], ovlFrontColor[10], ovlFrontPlacement[4], ovlBackColor[10],
      ovlBackPlacement[4], ovlPages[3];
};
// The tables (built, and named as the last description load named them, at the first call after a reset).
StampLayoutTables& GetStampLayoutTables();
// Back to the built-in rows (names from the keywords), built at the next reader; names waiting are forgotten.
void ResetStampLayoutTables();
// The table the loader names for a section (the second table of a section carries "#2"), null for others.
void* FindStampLayoutOptionList(const char* section);
// Whether the name is that of one of these lists (as FindStampLayoutOptionList finds them), without building them.
bool IsStampLayoutOptionList(const char* name);
// The loader's naming of a list (LoadOptionDispStrings over its rows with the texts of the section) made at the
// tables' next build instead of now: 1 when named for later, 0 when the file has no such section (nothing to
// name), -1 when the caller is to name it now (not one of these lists, a file not held in memory, the tables
// already built since the last reset, names waiting for another file). While StampLayoutNamesWaitFor answers
// true, the caller keeps the file open and unchanged, or hands it to StampLayoutNamesLetGoOf before closing it.
int NameStampLayoutListLater(VdfFile* file, const char* section, const char* list);
bool StampLayoutNamesWaitFor(const VdfFile* file);
// Reads now the names waiting for the file (the tables are built now), so that it may be closed.
void StampLayoutNamesLetGoOf(const VdfFile* file);

// The text tables, registered with the library's dialog text tables.
inline constexpr size_t kStampLayoutTextRows = 40;
inline constexpr size_t kDevOverlayInfoTextRows = 96;
struct StampLayoutTexts {
  DlgDispStringRow headerFooterEdit[kStampLayoutTextRows];
  DlgDispStringRow dateTimePageEdit[kStampLayoutTextRows];   // full layout
  DlgDispStringRow dateTimePageEdit2[kStampLayoutTextRows];  // simple layout
  DlgDispStringRow pageNumStartNum[kStampLayoutTextRows];
  DlgDispStringRow numberingEdit[kStampLayoutTextRows];
  DlgDispStringRow devOverlayInfo[kDevOverlayInfoTextRows];
  DlgDispStringRow devOvlDevFile[kStampLayoutTextRows];
};
// The text tables (all zero until BuildStampLayoutTextTables first runs).
StampLayoutTexts& GetStampLayoutTexts();
// Builds the text tables with their built-in texts.
void BuildStampLayoutTextTables();

// Enables a dialog's control unless its feature row on that page is locked; a control hidden by its style
// stays hidden and disabled. (The dialog itself may not be shown yet: at its initialisation it is not.)
void EnableLayoutControl(HWND dialog, int32_t pageId, int controlId, bool enable);
// The same for a control that exists, then its followers (labels, spin buttons) take the state it was left in.
void EnableLayoutControlGroup(HWND dialog, int32_t pageId, int controlId, std::initializer_list<int> followers,
                              bool enable);

// A read-only report list view: its header's buttons off, then `count` columns of `width` pixels and that
// format, titled by the texts of the keywords in the named table (a null keyword gives an empty title).
void AddTextListColumns(HWND list, const char* table, const char* const* titles, int count, int width, int format);
// One row per keyword, its first column the keyword's text.
void AddTextListRows(HWND list, const char* table, const char* const* keywords, int count);

// The message handling every one of these dialogs shares: the device library's hook first (and the common
// dialog messages after it when `common`), the help messages with the help map, then the dialog's own
// handlers. A null handler, or an item height of 0, leaves the message unhandled.
struct LayoutDialogProcs {
  INT_PTR (*init)(HWND dialog, LPCPROPSHEETPAGEW sheet);
  INT_PTR (*command)(HWND dialog, WPARAM wParam);
  INT_PTR (*drawItem)(HWND dialog, const DRAWITEMSTRUCT* item);
  UINT (*itemHeight)(UINT controlId);
  INT_PTR (*other)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};
INT_PTR RunLayoutDialog(int32_t hookId, const DWORD* helpMap, bool common, const LayoutDialogProcs& procs, HWND dialog,
                        UINT message, WPARAM wParam, LPARAM lParam);

// The text of the row with that keyword (ASCII, without regard to case over the longer length) in the
// named table; an empty text when the table or the row is missing.
const WCHAR* StampLayoutText(const char* table, const char* keyword);
