// Start-up of the device-dependent library: what process attach builds and detach frees, and the
// model-wide settings its device queries read.
#pragma once

#include <platform/win32.h>

#include "device_description.h"
#include "paper_lookups.h"
#include "printer_records.h"
#include "vdf_file.h"

// The community every SNMP session of the library uses unless the model names another.
constexpr char kDefaultSnmpCommunity[] = "tarvek";
// The description-file section and key of that setting.
constexpr char kDeviceQuerySection[] = "DeviceQuery";
constexpr char kSnmpCommunityKey[] = "SNMPCommunity";
// The key of the time one device query may take, in whole seconds (1-3600).
constexpr char kSnmpQueryTimeLimitKey[] = "SNMPQueryTimeLimit";

// Process attach: keeps the module, has the SNMP operations bound at the first device query, loads TRAXQELS
// beside the library and reads TRAXQELD.VDF beside it. Always TRUE.
BOOL AttachDeviceLibrary(HINSTANCE instance);
// Process detach: unbinds the SNMP operations, frees TRAXQELS, the description and the media lists.
void DetachDeviceLibrary();

// Reads TRAXQELD.VDF from the folder of the module: description, default OEMDEV, media defaults,
// the community and the destination profile names; the dialog tables (colour tables, dialog texts, media
// list and media-type lists) are read from the same open file at their first reader
// (ReadWaitingDialogTables). A missing file leaves the built-in state.
void LoadDeviceDialogVdf(HINSTANCE instance);
// Reads the dialog tables still waiting for the last load's file, once; every reader of those tables asks
// first. Safe from several threads.
void ReadWaitingDialogTables();

// The SNMP community of the model (kDefaultSnmpCommunity when the file names none), from the file:
// the value of SNMPCommunity in section DeviceQuery, cut to 31 characters.
void ReadSnmpCommunity(VdfFile* file, char out[32]);
// The time limit of one device query in milliseconds: SNMPQueryTimeLimit of section DeviceQuery, else (no
// file, no key, or a value that is not a whole number of seconds from 1 to 3600) kMibDefaultQueryTimeLimitMs.
DWORD ReadSnmpQueryTimeLimitMs(VdfFile* file);

// Process-wide state (null or built-in until attach ran).
HINSTANCE DeviceLibraryModule();
HMODULE DeviceDialogModule();
const DeviceDescription* DeviceLibraryDescription();
const MediaTypeLists* DeviceLibraryMediaLists();
const DevOption& DeviceLibraryMediaDefaults();
const char* DeviceLibraryCommunity();

// GetUiLibraryPath: the library's own path with TRAXQELD.DLL replaced by TRAXQELU.DLL (260 units).
BOOL GetUiLibraryPath(WCHAR out[MAX_PATH]);
