// Status of a USB-connected printer: a RAW job asks for the option status with PJL and names a file;
// the port monitor answers with that file as an INI file with the section [PrinterStatus]. The
// section becomes a key/value block, from which the option and tray rows of the SNMP path are filled.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <string>

#include "mib_queries.h"

struct UsbStatusRow {
  char szKey[256];
  char szValue[256];
};

// One global-memory block: header, then the rows.
struct UsbPrinterStatus {
  UsbStatusRow* pRows;
  uint64_t nCount;
};

constexpr DWORD kUsbAnswerAttempts = 5;
constexpr DWORD kUsbAnswerWaitMs = 1000;
constexpr DWORD kUsbStatusMaxFileBytes = 64 * 1024;  // a larger answer is refused, not read
constexpr DWORD kUsbStatusMaxKeys = 1024;

// The 8-bit job text that asks for the status and names the answer file.
std::string BuildUsbStatusJob(const char* answerPath);

// Reads section [PrinterStatus] of the file into a new block (null when the file is missing, a symbolic link,
// not a regular file, larger than kUsbStatusMaxFileBytes, no longer the file that was checked once it has
// been read, or the block cannot be allocated).
UsbPrinterStatus* ReadPrinterStatusFile(const char* path);

// The option value of the USB option map for one option keyword ("" when none holds or unknown).
std::string MapUsbOptionValue(const UsbPrinterStatus* status, const char* option);
void FillOptionRowsFromUsb(const UsbPrinterStatus* status, int32_t count, OptionRequestRow* rows);
void FillTrayRowsFromUsb(const UsbPrinterStatus* status, int32_t count, InputTrayStatusRow* rows);

DRIVER_EXPORT UsbPrinterStatus* WINAPI DDProc_GetPrinterStatus_USB(HANDLE printer);
DRIVER_EXPORT void WINAPI DDProc_DeletePrinterStatus_USB(UsbPrinterStatus* status);
DRIVER_EXPORT BOOL WINAPI DDProc_IsSupportModel_USB(HANDLE printer, UsbPrinterStatus* status);
DRIVER_EXPORT BOOL WINAPI DDProc_OptionRequest_USB(HANDLE printer, UsbPrinterStatus* status, int32_t count,
                                                   OptionRequestRow* rows);
DRIVER_EXPORT BOOL WINAPI DDProc_InputTrayStatus_USB(HANDLE printer, UsbPrinterStatus* status, int32_t count,
                                                     InputTrayStatusRow* rows);
