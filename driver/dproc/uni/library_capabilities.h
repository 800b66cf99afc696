// The user-interface library's DeviceCapabilities answers: the device-dependent library first, then the
// answers from the DEVMODEW, the OEMDEV, the DevDMode, the device description and the printer's paper list.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "printer_records.h"

// The capability's value; 0xFFFFFFFF for an unanswered capability and when dm or dev is null. A null output
// asks list capabilities for their count only. The printer (may be null: device papers only) supplies custom
// papers and forms; dd (may be null) whether spooler forms are listed.
DRIVER_EXPORT DWORD WINAPI Prc_DeviceCapabilities(const DEVMODEW* dm, const OEMDEV* dev, const DevDMode* dd,
                                                  const void* reserved, WORD capability, void* output, HANDLE printer);
// The print rate and its unit (1 PPM, 2 CPS, 3 LPM, 4 IPM) of the installed machine; returns 1.
DRIVER_EXPORT int WINAPI GetPrintRate(const DevDMode* dd, int32_t* rate, int32_t* unit);
// The pages per minute of the installed machine; returns 1.
DRIVER_EXPORT int WINAPI GetPrintRatePpm(const DevDMode* dd, int32_t* ppm);
