// The UI plug-in's answers to printer and driver events: the first-time initialisation of a printer, the
// printer switches reset when a connection is added, a printer initialised or a cache refreshed, the print
// processor set on upgrade and removed when the driver is deleted, the colour profile, and the routines
// that find a printer's stored private DEVMODE part and its name.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"
#include "printer_records.h"

// Names the printer carries after its first initialisation.
#define UIPLUGIN_PRINT_PROCESSOR WSTR("TRAXQELP")
#define UIPLUGIN_PRINT_PROCESSOR_FILE WSTR("TRAXQELP.DLL")
#define UIPLUGIN_USER_MODE_DRIVER WSTR("TRAXU8AY.dll")
#define UIPLUGIN_COLOR_PROFILE WSTR("TRAXQEL_.ICM")

// Slots 11-14 of the plug-in object.
HRESULT UpgradePrinter(DWORD level, PBYTE upgradeInfo);
HRESULT PrinterEvent(PWSTR printerName, INT event, DWORD flags, LPARAM lParam);
HRESULT DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam);
HRESULT QueryColorProfile(HANDLE printer, POEMUIOBJ uiObject, PDEVMODEW publicDm, PVOID oemDm, ULONG queryMode,
                          void* profileData, ULONG* profileSize, FLONG* profileFlags);

// The first-time initialisation: the user's authentication settings and the device's answer over fresh
// copies of the description's defaults (the process-wide defaults are never changed), the default
// watermarks, presets and key data through TRAXQELU, LDCol, the computer's name as the printer's "Host"
// when it has none, the user-mode driver library, DevOption and the print processor. Nothing happens when the
// printer cannot be opened.
void InitializePrinterOnce(LPCWSTR printerName);
// Non-zero when the printer counts as initialised: only an InitializeData that reads 0 (created as 0 when
// missing) counts as not initialised. Closes the handle.
int GetInitializeDataFlag(HANDLE printer);
// Writes InitializeData = 1; 1 when written.
int SetInitializeDataFlag(LPCWSTR printerName);
// Asks the device through TRAXQELU when the DevOption's automatic acquisition is on; the DevOption takes
// the device's answer only when it answered (and is then stored as the printer's DevOption).
void QueryDeviceAtInitialize(HANDLE printer, LPCWSTR printerName, OEMDEV* oemdev, DevOption* devOption);
// 1 when the printer has a default DEVMODE or one was stored (asked from DocumentPropertiesW).
int InstallDefaultDevmode(HANDLE printer);
// 1 when the printer's stored DEVMODE carries a private part (found by TRAXQELU's FindOEMDevPtr), copied
// into out (7,520 bytes).
int CopyPrinterOEMDEV(HANDLE printer, OEMDEV* out);
// The printer's name (PRINTER_INFO_1) into 260 units; 1 when read.
int GetPrinterNameLevel1(HANDLE printer, WCHAR* buffer);
