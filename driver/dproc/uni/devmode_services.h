// The user-interface library's DEVMODE services: the document reset to the printer's defaults, the merge of
// what an application set in its DEVMODEW into the private record, and the write-back of the private record
// into the standard fields. They work on the process-wide default OEMDEV and DevOption and on the paper list.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"
#include "printer_records.h"

// 0x0100.
DRIVER_EXPORT DWORD WINAPI Prc_GetDriverVersion();
// Nothing to do: the records are normalised where they change.
DRIVER_EXPORT void WINAPI Prc_NormalizeDMode();
// The user's default record into out (country paper, mono defaults, the installation preset when stored),
// then the standard fields of dm from it. Either may be null. Returns 1.
DRIVER_EXPORT int WINAPI Prc_ResetDocDMode(DEVMODEW* dm, OEMDEV* out, const void* reserved, LPCWSTR printerName);
// The standard fields of dm from src. The printer (by name) supplies custom papers and forms; devDMode (may be
// null) whether spooler forms are listed. Returns 1; 0 when dm or src is null.
DRIVER_EXPORT int WINAPI Prc_UpdateCmnDModeArea(DEVMODEW* dm, const OEMDEV* src, const DevDMode* devDMode,
                                                const void* reserved, LPCWSTR printerName);
// The fields in announces (within its dmSize) merged into dev, dev normalised, then out's standard fields
// from dev. Returns what Prc_UpdateCmnDModeArea returns; 0 when a required pointer is null.
DRIVER_EXPORT int WINAPI Prc_MergeDMode(DEVMODEW* out, OEMDEV* dev, const void* reserved, const DEVMODEW* in,
                                        LPCWSTR printerName, const DevOption* options);
