// How the user-interface library reaches a printer through the device-dependent library TRAXQELD: the
// device's network address (or the decision that a USB printer may be asked with the status job instead),
// and the installed options and tray media the device reports, written into a DevOption. The exports are
// looked up by name in the module handle given at every call.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "device_query_rows.h"
#include "option_rows.h"
#include "printer_records.h"

inline constexpr int kDeviceAddressBytes = 64;  // 63 characters and the terminator

// ResolvePrinterAddress results.
enum ResolveAddressResult : int {
  kResolveDone = 0,
  kResolveBadArgument = 1,
  kResolveNoAddressExport = 2,
  kResolveOpenFailed = 3,
  kResolveNoAddress = 4,
  kResolveUsbBidiOff = 5,
  kResolveUsbOffline = 6,
  kResolveUsbPaused = 7,
  kResolveUsbJobsQueued = 8,
};

// AcquireDeviceOptions results.
enum AcquireOptionsResult : int {
  kAcquireDone = 0,
  kAcquireBadArgument = 1,
  kAcquireMissingExport = 2,
  kAcquireOpenFailed = 3,
  kAcquireModelNotSupported = 9,
  kAcquireLibraryDisabled = 10,
  kAcquireUnreachable = 11,
  kAcquireOutOfMemory = 12,
  kAcquireUsbOptionsFailed = 13,
  kAcquireUsbTraysFailed = 14,
};

// True when the port belongs to a USB printer device (enumerator USBPRINT, hardware-key value PortName).
bool IsUsbPrinterPort(LPCWSTR portName);
// True when the printer's port is a USB printer port; false when its information cannot be read.
bool IsPrinterOnUsbPort(HANDLE printer);
// The spooler's status and attributes of the printer and whether a job is queued; each output may be null.
// False when the printer's information cannot be read.
bool GetPrinterQueueState(HANDLE printer, DWORD* status, DWORD* attributes, int* jobsQueued);

// The device's address for the printer (see ResolveAddressResult). The outputs are written only for result 0:
// the USB flag, and the address zero-filled into 64 bytes (empty for a USB printer).
int ResolvePrinterAddress(int allowUsb, HMODULE deviceLibrary, LPCWSTR printerName, const DevOption* devOption,
                          int* usbFlag, char* address);

// Asks the device (USB status job or SNMP at address) for its installed options and tray media and writes the
// answers into devOption (see AcquireOptionsResult; on any failure devOption is unchanged). passThrough1 and
// passThrough2 go unchanged to DDProc_GetPrinterInfo_MIB2.
int AcquireDeviceOptions(int32_t passThrough1, int32_t passThrough2, int useUsb, const char* address,
                         HMODULE deviceLibrary, LPCWSTR printerName, DevOption* devOption, int* optionsChanged,
                         int* traysChanged);

// The value of the first row of list whose keyword equals keyword without regard to case; false for an empty
// keyword or no match.
bool FindMediaValueByKeyword(const OptionItem* list, const char* keyword, int32_t* value);

// For each input tray of the description other than the automatic one, in order (at most ten): DevOption tray
// row k gets the tray's keyword and id, request row k (when rows is given) the keyword. Returns the count.
int32_t FillTrayRequestRows(const DeviceDescription* desc, DevOption* devOption, InputTrayStatusRow* rows);
