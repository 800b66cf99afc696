// The job identifier made at the start of every job stream (the adapter address and the UTC time, 26
// characters) and the print-start notification to the outside library TRAXQELN.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oem_pdev.h"

// Run-time bindings of one use: netapi32.dll's Netbios and Kernel32.dll's clock functions.
struct NetbiosApi {
  HMODULE hNetapi;
  UCHAR(WINAPI* pNetbios)(PNCB);
  HMODULE hKernel;
  void(WINAPI* pGetLocalTime)(LPSYSTEMTIME);
  void(WINAPI* pGetSystemTime)(LPSYSTEMTIME);
  uint8_t reserved[216];
};
static_assert(sizeof(NetbiosApi) == 256);

// Zeroes the record and binds what loads; always 1.
int LoadNetbiosApi(NetbiosApi* api);
// Frees every module the record holds.
void UnloadNetbiosApi(NetbiosApi* api);

// The first adapter address (LANAs in ascending order) as 12 uppercase hexadecimal digits; 0 when none.
int GetAdapterMacAddress(WCHAR buffer[13]);
// Month, day, hour, minute, second (two digits each) and milliseconds (four), hexadecimal, of the UTC time;
// 0 when the clock functions cannot be bound.
int FormatJobTimeStamp(WCHAR buffer[15]);
// The job identifier into the OemPdev's szDriverJobId; the old identifier stays when no new one can be made.
int MakeDriverJobId(OemPdev* pdev);
// Tells TRAXQELN.DLL (beside this library) that a print starts; its answer, or 0 when it or its export is
// missing.
int NotifyPrintStart(DEVOBJ* devobj, IPrintOemDriverPS* driver);
