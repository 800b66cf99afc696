// Platform layer: the spooler, kept in the system store.
//
// Printers, their data, drivers, forms, print processors, ports and jobs are rows of the system store;
// printer handles belong to the process (close them with ClosePrinter). Rights: a printer handle gets the
// access it asks for (PRINTER_ACCESS_USE when no defaults are given) only when the effective user (the
// thread's impersonation token, else the process user) holds that right on the printer; otherwise
// ERROR_ACCESS_DENIED. Calls that return BOOL/HANDLE set the last error; the printer-data calls return it.
// Buffers: the record comes first, the texts and DEVMODEs it points to are packed after it; a short buffer
// answers ERROR_INSUFFICIENT_BUFFER with the needed size in *pcbNeeded and nothing written.
#pragma once

#include "platform/errors.h"
#include "platform/printtypes.h"
#include "platform/types.h"

// Name of the default printer-data key (GetPrinterDataW/SetPrinterDataW use it).
#define SPLREG_DEFAULT_KEY WSTR("PrinterDriverData")

// Printers.
PLATFORM_API BOOL WINAPI OpenPrinterW(LPCWSTR pPrinterName, PHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
PLATFORM_API BOOL WINAPI OpenPrinterA(LPCSTR pPrinterName, PHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
PLATFORM_API BOOL WINAPI ClosePrinter(HANDLE hPrinter);
// Level 2 only; needs the machine administrator. The driver and the port must exist.
PLATFORM_API HANDLE WINAPI AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter);
// Needs PRINTER_ACCESS_ADMINISTER on the handle; removes the printer with its data, rights and jobs.
PLATFORM_API BOOL WINAPI DeletePrinter(HANDLE hPrinter);
// Levels 1, 2, 4, 5, 7, 8, 9.
PLATFORM_API BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 1, texts in the ANSI code page.
PLATFORM_API BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 0 (Command: PRINTER_CONTROL_*), 2, 4, 5, 7, 8 (administer) and 9 (use: the caller's own DEVMODE).
PLATFORM_API BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);

// Printer data (the key SPLREG_DEFAULT_KEY for the forms without a key). They return a Win32 error code.
PLATFORM_API DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                          LPDWORD pcbNeeded);
PLATFORM_API DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                            LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
PLATFORM_API DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
PLATFORM_API DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                            LPBYTE pData, DWORD cbData);
PLATFORM_API DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName);
PLATFORM_API DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// Values of the default key by index. cbValueName and cbData both 0: the largest sizes in the key.
PLATFORM_API DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                           LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                           LPDWORD pcbData);

// Drivers. Files are kept by name and reported inside the driver folder (GetPrinterDriverDirectoryW).
PLATFORM_API BOOL WINAPI AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo);
PLATFORM_API BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                           DWORD cbBuf, LPDWORD pcbNeeded);
PLATFORM_API BOOL WINAPI GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level,
                                                    LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);

// Forms (sizes in 0.001 mm). A fresh store has the built-in forms (FORM_BUILTIN), which can't be changed.
PLATFORM_API BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                                    LPDWORD pcReturned);
PLATFORM_API BOOL WINAPI GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                  LPDWORD pcbNeeded);
PLATFORM_API BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
PLATFORM_API BOOL WINAPI SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm);
PLATFORM_API BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName);

// Print processors.
PLATFORM_API BOOL WINAPI AddPrintProcessorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pPathName,
                                            LPCWSTR pPrintProcessorName);
// DeletePrintProcessorW refuses a processor that a printer still names (ERROR_CAN_NOT_COMPLETE).
PLATFORM_API BOOL WINAPI DeletePrintProcessorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pPrintProcessorName);
PLATFORM_API BOOL WINAPI GetPrintProcessorDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level,
                                                     LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded);
PLATFORM_API BOOL WINAPI EnumPrintProcessorsW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level,
                                              LPBYTE pPrintProcessorInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                                              LPDWORD pcReturned);

// Jobs.
PLATFORM_API BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                 LPDWORD pcbNeeded);
// Level 0 with JOB_CONTROL_PAUSE/RESUME/CANCEL/DELETE/RESTART; levels 1 and 2 change the document name and
// the priority. The job's owner or a handle with the administer right.
PLATFORM_API BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
PLATFORM_API BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                   LPDWORD pcbNeeded, LPDWORD pcReturned);

// RAW jobs: the bytes go to the job's spool file (PlatformSpoolFilePath in store_control.h).
PLATFORM_API DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
PLATFORM_API BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
PLATFORM_API BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
PLATFORM_API BOOL WINAPI AbortPrinter(HANDLE hPrinter);

// Port data through a handle opened as ",XcvPort <port>": "IPAddress" and "DeviceID" answer the port's host
// address and device id as UTF-16 text with its terminator. The return value says the call reached the port;
// *pdwStatus carries the port's answer (ERROR_INSUFFICIENT_BUFFER with *pcbOutputNeeded for a size query,
// ERROR_NOT_SUPPORTED with 0 when the port has no such data).
PLATFORM_API BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                  PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

// The DEVMODE of a printer for the calling user: the user's own default (level 9), else the printer's (level 8),
// else a plain default. fMode 0 or no output buffer: the size in bytes. DM_IN_BUFFER merges the fields the
// input marks in dmFields (and its private part when it has the same size); DM_OUT_BUFFER writes the result.
// Returns IDOK (1) or a negative value on failure. A UI host can take over (store_control.h).
PLATFORM_API LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPCWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                             PDEVMODEW pDevModeInput, DWORD fMode);
