// The settings-transfer exports: a printer's whole configuration to and from a settings file, a settings
// file as the printer's factory defaults, fixed features for every user, and the texts of the results.
// Installers and administrators' tools call them directly or through the rendering plug-in's escapes
// 10000-10004. They take ANSI names, report only through their result and never show a message.
#pragma once

#include <platform/win32.h>

#include "easyset_records.h"
#include "oemdev.h"
#include "printer_records.h"
#include "settings_document.h"

// Results of the exports.
enum SprinstResult : int {
  kSprinstDone = 0,
  kSprinstNoPrinter = 1,
  kSprinstNoDevmode = 2,
  kSprinstDevmodeNotStored = 3,
  kSprinstDevOptionNotRead = 4,
  kSprinstDevOptionNotWritten = 5,
  kSprinstOutOfMemory = 6,
  kSprinstFileNotRead = 7,
  kSprinstFileNotWritten = 8,
  kSprinstDefaultsNotWritten = 9,
  kSprinstOtherModel = 10,
  kSprinstOtherLanguage = 11,
  kSprinstOtherVersion = 13,
  kSprinstValueRefused = 14,
  kSprinstFixNotWritten = 15,
};

#define PRINTER_DATA_DD_FIX_SETTING WSTR("DD-FixSetting")

// The longest key list of a [FixSetting] section that is read (characters).
inline constexpr DWORD kFixSettingKeyListMax = 65536;

DRIVER_EXPORT int WINAPI SPRINST_SettingExport(const char* printerName, const char* fileName);
DRIVER_EXPORT int WINAPI SPRINST_SettingImport(const char* printerName, const char* fileName);
DRIVER_EXPORT int WINAPI SPRINST_DefaultSetting(const char* printerName, const char* fileName);
DRIVER_EXPORT int WINAPI SPRINST_FixSetting(const char* printerName, const char* fileName);
DRIVER_EXPORT const char* WINAPI SPRINST_GetErrorMsg(int code);

// ---- Shared with the personal-information import ----

// An ANSI name as UTF-16, at most 259 characters (longer or unconvertible: empty).
void AnsiNameToWide(const char* name, WCHAR (&out)[260]);
// The user's default DEVMODE of the printer (new[]; free with delete[]) and its private part: 0, or the
// result 2 (no DEVMODE or private part) or 6 (out of memory).
int GetTransferDevmode(HANDLE printer, LPCWSTR printerName, BYTE** devmode, OEMDEV** oemdev);
// Printer data DevOption; the built-in default when the printer has none. 0, or the result 4.
int ReadTransferDevOption(HANDLE printer, DevOption* out);
// 13 for another versionnum, else 10 for another driver name (case-sensitive), else 11 for another UI
// language (case-insensitive), else 0.
int CheckSettingsFileHeader(HANDLE printer, const EasySetHeader* header);
// Stores a DEVMODE as the user's default (level 9) and, with allPrinters, the printer's (level 8).
bool StoreTransferDevmode(HANDLE printer, DEVMODEW* devmode, bool allPrinters);
// The device password a settings document brings, as printer data NuvexDrvUserPass stores it (76 bytes, its
// length at 74); false when the document holds none. *valid: the value was hexadecimal digits of at most
// 73 bytes (or empty).
bool SettingsDocumentPassword(const SettingsDocument* doc, uint8_t (&pass)[76], bool* valid);
