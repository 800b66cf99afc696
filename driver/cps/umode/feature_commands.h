// Per-feature PostScript commands: for every BeginPage entry of the command description file that names a
// printer feature, the item of the option chosen in the job's OEMDEV is written at the job's setup. An item
// text starting "Macro" writes the lines of that Macro entry instead. Both may hold %s{...(Name)...,len}
// placeholders for custom paper sizes and device storage locations.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "command_tables.h"
#include "oemdev.h"

inline constexpr size_t kBeginPageTextBuffer = 512;
inline constexpr size_t kBeginPageOutputBuffer = 1024;
inline constexpr size_t kLocationBuffer = 260;

// The commands of the whole BeginPage table for the job.
void EmitFeatureCommands(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// One item text (Macro name or command text) of the BeginPage table.
void EmitCommandItem(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text);
// One command text with its placeholders resolved, in one write: 1 written, 0 nothing written.
int EmitBeginPageItem(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text);
// The lines of the Macro entry of that name (at most as many as the entry holds).
void EmitMacroItems(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* name);
// Index of the first item of that name (byte for byte) in an item array ended by an empty item, or -1.
int FindBeginPageItem(const CommandItem* items, const char* name);
// The line count of a Macro entry: each character from the right adds its low four bits times its power of
// ten when those are 0-9. Saturates instead of overflowing; 0 for a null text.
uint32_t ParseDecimalCount(const char* text);
// The value of the placeholder at text into value (capacity bytes, terminated). 1 resolved (the value may
// be empty), 0 failed (the whole command is then dropped).
int EmitCustomPaperText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, char* value, size_t capacity);
// The custom paper's width or length in points as decimal text. Always 1.
int GetCustomPaperWidthPoints(DEVOBJ* devobj, IPrintOemDriverPS* driver, char* buffer, size_t capacity);
int GetCustomPaperHeightPoints(DEVOBJ* devobj, IPrintOemDriverPS* driver, char* buffer, size_t capacity);
// Device folders of overlay forms and colour profiles by location type (buffer of kLocationBuffer); 1 or 0
// with an empty buffer.
int GetOverlayLocation(DEVOBJ* devobj, IPrintOemDriverPS* driver, int32_t type, char* buffer);
int GetColorProfileLocation(DEVOBJ* devobj, IPrintOemDriverPS* driver, int32_t type, char* buffer);
// The BP_InTray command of a tray.
void EmitInTrayMacro(int32_t tray, DEVOBJ* devobj, const OEMDEV* dev, IPrintOemDriverPS* driver);
