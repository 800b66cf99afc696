// The Font Setting dialog (template 121): the font download mode, the substitution of TrueType fonts by
// printer fonts and, on the stand-alone context, the table that pairs TrueType fonts with printer fonts.
// The printer fonts' names come from the font-list library beside this library.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"

INT_PTR CALLBACK FontSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The font-list library's file name, in this library's folder.
inline constexpr WCHAR kFontListLibrary[] = WSTR("@*Sub*(INDFNTRNM).DLL");
inline constexpr int kPrinterFontRows = 50;
inline constexpr int kSubstitutionRows = 27;

// One printer font as the font-list library reported it.
struct PrinterFontEntry {
  WCHAR szName[32];  // at most 31 characters
  uint8_t nFlag;     // the library's flag byte for the font
};

// Reads the printer fonts from the library at libraryPath (at most 50, each name cut to 31 characters) into
// the process-wide table, emptied first. A missing library or function leaves the table empty. The count read.
int ReadPrinterFonts(const WCHAR* libraryPath);
// Reads them from the library beside this library; a path that does not fit 260 characters loads nothing.
int ReadPrinterFontsBesideLibrary();
// The table as last read (entries up to the first empty name).
const PrinterFontEntry* PrinterFontTable();

// Enables the printer-font combo (1283) unless 27 rows of the list (1496) have a printer font and the selected
// row has none: no 28th pair can be made. The read-only rule of the dialog comes after it.
void UpdatePrinterFontChoice(HWND dialog);
// Writes the substitution table of the dialog's list (1496, with the printer fonts of combo 1283) into dev:
// each row with a printer font fills the next entry (names in the ANSI code page, at most 31 bytes and a NUL,
// the byte sum of the TrueType name's 32 bytes, the printer font's flag byte), at most 27; SubFontEntryNum is
// the number written.
void WriteFontSubstitutions(HWND dialog, OEMDEV* dev);
