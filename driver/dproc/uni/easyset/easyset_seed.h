// Presets a model ships: preset files beside the libraries, listed in section "EasySet" of TRAXQELD.VDF (one
// string item per file: an ASCII tag and the file's name relative to the libraries' folder; the section's
// default record marks the default preset) with localised names and comments in "EasySetName_<tag>". The
// first initialisation of a printer turns every listed file that suits the printer and the UI language into a
// shared preset, stores the default preset's settings as printer data EasySetFirstOEMDev (where new users
// start) and records in printer data SetEasySetPreset that this was done.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "easyset_records.h"
#include "oemdev.h"
#include "vdf_file.h"

#define PRINTER_DATA_SET_EASYSET_PRESET WSTR("SetEasySetPreset")

struct PresetLocaleRow {
  char tag[260];
  WCHAR name[kEasySetNameChars];
  WCHAR comment[256];
};

struct PresetLocaleTable {
  PresetLocaleRow* rows;
  uint32_t count;
};

// Opens the printer to administer it and seeds its presets; 1 done (or done before), 0 not.
DRIVER_EXPORT int WINAPI SetEasySetPreset(LPCWSTR printerName);
DRIVER_EXPORT int WINAPI SetEasySetPresetByHandle(HANDLE printer);
// The seeding with the description file and preset files of a folder (the libraries' folder above).
int SeedEasySetPresets(HANDLE printer, LPCWSTR folder);

PresetLocaleTable* LoadPresetLocaleTable(VdfFile* file);
void LoadPresetLocale(VdfFile* file, PresetLocaleRow* row);
void FreePresetLocaleTable(PresetLocaleTable* table);
// The preset of a file: its header (the row's name and comment where the file has none, which marks it
// localised), its [OEMDEV] over the built-in defaults. Null on any failure.
EasySetItem* CreateSeedEasySetItem(LPCWSTR path, const PresetLocaleTable* table, const char* tag);
// Printer data EasySetFirstOEMDev from the item (over the built-in defaults, with its restore flags, marked as
// that shared preset, with its checksum); 1 when written.
int StoreFirstPresetDevMode(HANDLE printer, const EasySetItem* item);
// The current watermark's title, text and font from the built-in watermark of the same key.
void LocaliseCurrentWatermark(OEMDEV* dev);
// Keeps the font substitutions whose TrueType font the built-in defaults know, with their printer fonts.
void LocaliseFontSubstitution(OEMDEV* dev);
// A preset file's name from the description file is used only when it stays inside the folder: not empty, not
// absolute, no drive or stream (":"), no ".." part.
bool IsSafePresetFileName(LPCWSTR name);
