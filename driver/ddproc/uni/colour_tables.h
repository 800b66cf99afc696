// The option tables of the Color Setting dialogs and the display-string tables of the library's own
// dialogs, built in and refilled from TRAXQELD.VDF at their first reader (ReadWaitingDialogTables);
// read-only afterwards.
//
// Every colour table has fixed room and one empty end row after it; a description section with more
// rows than the room is cut to the room.
#pragma once

#include <platform/win32.h>

#include "disp_strings.h"
#include "option_rows.h"
#include "vdf_file.h"

enum class ColourTable {
  RgbSource,        // RGBProf, room 2
  TextSourceShort,  // Text_RGBProf, first two rows
  TextSource,       // Text_RGBProf, room 16
  ImageSourceShort,
  ImageSource,
  GraphicsSourceShort,
  GraphicsSource,
  TextIntent,  // Text_RGBColorMatch, room 4
  ImageIntent,
  GraphicsIntent,
  TextGrey,  // Text_RGBGray, room 3
  ImageGrey,
  GraphicsGrey,
  TextHalftone,  // Text_Halftone, room 3
  ImageHalftone,
  GraphicsHalftone,  // Graph_Halftone, room 5
  Simulation,        // SimulationProf, room 7
  Destination,       // DestinationProf, room 1
  CmykGrey,          // Simu_CMYKGray, room 3
  Count,
};

// The rows of a table (ended by an empty row) and its room.
const OptionItem* GetColourTable(ColourTable table);
int ColourTableRoom(ColourTable table);
// Number of rows before the end row.
int ColourTableRows(ColourTable table);

// Puts every table back to its built-in rows.
void ResetColourTables();
// Refills the tables from the file's sections, in the loader's order.
void LoadColourTables(VdfFile* file);

// Source-list accessors: the full form unless the page parameter carries the stand-alone context.
const OptionItem* GetImageSourceList(LPCPROPSHEETPAGEW page);
const OptionItem* GetTextSourceList(LPCPROPSHEETPAGEW page);
const OptionItem* GetGraphicsSourceList(LPCPROPSHEETPAGEW page);

// ---- Display-string tables of the library's dialogs ----
DlgDispStringRow* DeviceProperty0Table();
DlgDispStringRow* ColorSettingStringTable();
DlgDispStringRow* PaperSourceTrayStringTable();

struct MediaListColumn {
  WCHAR szCaption[48];
  char szKeyword[32];
};
// The seven column captions of the media list, ended by an empty row.
const MediaListColumn* MediaListColumns();

// Resets the three string tables and the column captions to their built-in state.
void ResetDialogStringTables();
// Fills Property_0 and Dlg_ColorSetting (texts only).
void LoadDialogStringTables(VdfFile* file);
// Fills Dlg_PaperSourceTraySetting and gives its text-only rows' texts to the media list columns.
void LoadMediaListStrings(VdfFile* file);
