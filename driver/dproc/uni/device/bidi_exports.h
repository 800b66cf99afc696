// The eight bidirectional entry points through which the UI plug-in talks to devices: printer initialisation,
// the two property sheets, device-context creation and the print-start checks. Each is one conversation.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "nvx_client.h"
#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

// Result of the printer initialisation when the web-API part failed.
inline constexpr int kBidiWebApiFailed = 15;

DRIVER_EXPORT int WINAPI Bidi_PrnterEvent_Initialize(HANDLE printer, LPCWSTR printerName, NVXCom* com, OEMDEV* oemdev,
                                                     DevOption* devOption);
DRIVER_EXPORT int WINAPI Bidi_DocumentPropertySheets_Init(HANDLE printer, LPCWSTR printerName, NVXCom* com,
                                                          DevOption* devOption, SheetUiState* sheet, OEMDEV* oemdev);
DRIVER_EXPORT int WINAPI Bidi_DevicePropertySheets_Init(HANDLE printer, LPCWSTR printerName, NVXCom* com,
                                                        DevOption* devOption, SheetUiState* sheet, OEMDEV* oemdev,
                                                        int* optionsChanged, int* traysChanged, int* keyStored);
DRIVER_EXPORT int WINAPI Bidi_DocumentEvent_CreateDC(HANDLE printer, LPCWSTR printerName, DevOption* devOption);
// address: out, size bytes (cleared whole; at most size - 1 characters copied).
DRIVER_EXPORT int WINAPI Bidi_PrintStart_GetAuthCapability(HANDLE printer, LPCWSTR printerName, NVXCom* com,
                                                           DevOption* devOption, char* address, int size);
DRIVER_EXPORT int WINAPI Bidi_PrintStart_IsCommunicate(HANDLE printer, DevOption* devOption, NVXCom* com,
                                                       const char* address, int* authType);
// detail: out, units UTF-16 units (cleared whole; the device's detail text, at most units - 1 characters).
DRIVER_EXPORT int WINAPI Bidi_PrintStart_VerifyAndEncryptKey(HANDLE printer, const char* address, NVXCom* com,
                                                             OEMDEV* oemdev, DevOption* devOption, WCHAR* detail,
                                                             int units, int interim);
DRIVER_EXPORT int WINAPI Bidi_PrintStart_GetEncryptionKey(HANDLE printer, const char* address, NVXCom* com,
                                                          OEMDEV* oemdev, DevOption* devOption);
