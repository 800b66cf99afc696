// The tray lists of the paper dialogs: which media columns a model shows, and the device-status list (what
// the device reported loaded in each tray) that the Paper Setting dialogs and the printer's Configure page
// show.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "sheet_context.h"

// One column of the tray lists: its header text and its keyword.
struct TrayMediaColumn {
  WCHAR szHeader[48];
  char szKeyword[32];
};
inline constexpr int kTrayMediaColumns = 7;
// Tray, Size, Orientation, Type, Weight, Color, Hole; the headers come from the dialogs' text tables.
const TrayMediaColumn* TrayMediaColumnTable();

// The rule of the Paper Setting tray list and its combo boxes: Size and Orientation never; Weight, Color and
// Hole only with their media switch; then by the model's Dlg_MediaType kind (1 every column, 2 all but
// Weight, 3 all but Weight, Color and Hole, any other kind none). 1 shown, 0 not.
DRIVER_EXPORT int WINAPI IsMediaListColumnShown(const char* keyword);
// The rule of the device-status list: Tray, Size, Orientation and Type always; Weight unless the kind is 2
// or 3 or MediaWeight is off; Color and Hole unless the kind is 3 or their switch is off.
bool IsDeviceStatusColumnShown(const char* keyword);

// The device-status list's columns (header not clickable) and its images (orientation icons 473 and 474,
// the warning icon).
DRIVER_EXPORT void WINAPI SetupTrayMediaList(HWND dialog, int listId, int ignored);
// Fills the list with one row per non-automatic tray of the model, at most ten (the DevOption holds ten tray
// rows): each tray's keyword and id go into the next DevOption tray row of the sheet (its media values stay)
// and its name into the process-wide tray-name table. Returns the number of columns shown.
DRIVER_EXPORT int WINAPI FillTrayMediaList(HWND dialog, LPCPROPSHEETPAGEW sheet, int listId);
// Paints one row of the list (WM_DRAWITEM); columnCount is what FillTrayMediaList answered.
DRIVER_EXPORT void WINAPI DrawTrayMediaItem(HWND dialog, const DRAWITEMSTRUCT* item, int columnCount, int listId);
// 16 x 16: images 0 and 1 the orientation icons 473 and 474 of the image library, 2 the warning icon.
HIMAGELIST CreateTrayMediaImageList();
// The name FillTrayMediaList noted for row index (0-9); empty beyond the rows it filled.
const WCHAR* TrayMediaName(int index);
// Non-automatic trays of the model, in list order, at most ten: their InTray rows.
int NonAutomaticTrays(const OptionItemC* rows[10]);
