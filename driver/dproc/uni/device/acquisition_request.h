// The request of one acquisition of the Configure page: the rows the device fills (one per installed option,
// one per input tray) and what the web API answered about authentication and the encryption key.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_query_rows.h"
#include "nvx_client.h"
#include "printer_records.h"
#include "sheet_context.h"

struct AcquisitionRequest {
  uint32_t optionCount;
  OptionRequestRow* options;
  uint32_t trayCount;
  InputTrayStatusRow* trays;
  int32_t authChanged;     // the device's authentication settings were known and mapped into the DevOption
  int32_t encryptionRead;  // answer holds the device's encryption setting
  NVXEncryptionAnswer* answer;
};

// Allocates the option rows (keywords filled), the tray rows and the answer buffer (unless there is one).
// 1, or 0 when memory runs out (what was allocated stays for FreeAcquisitionRequest).
int BuildAcquisitionRequest(AcquisitionRequest* request, DevOption* devOption);
// The tray rows: one per non-automatic input tray, at most ten, the DevOption's rows keyed alike. 1 / 0.
int BuildTrayRequestRows(AcquisitionRequest* request, DevOption* devOption);
// Frees the rows and the answer buffer (wiped) and clears the counts and pointers.
void FreeAcquisitionRequest(AcquisitionRequest* request);
// Clears the sheet's device-answered flag and resolves the device's address (USB allowed) into the sheet;
// on success the sheet's USB flag. Asks the device nothing. Returns the ResolvePrinterAddress result.
int ResolveDeviceAddressOnly(HANDLE printer, const DevOption* devOption, SheetUiState* sheet);
