// Building and freeing an acquisition request.
#include "acquisition_request.h"

#include <cstring>

#include "device_library_binding.h"
#include "device_shims.h"
#include "printer_helpers.h"
#include "shared_utils.h"

// Prepares the memory that one device acquisition fills and releases it again, and separately
// resolves a printer's address for a sheet. BuildAcquisitionRequest sizes the option rows from the
// device option list, has BuildTrayRequestRows make the tray rows, and adds a zeroed answer buffer
// only if there is none yet. Rows from an earlier build are freed first, so one request can be
// built again and again, but it must start zeroed because its pointers are tested.
int BuildTrayRequestRows(AcquisitionRequest* request, DevOption* devOption) {
  if (!request || !devOption) return 0;
  if (request->trays) LocalFree(request->trays);
  request->trays = static_cast<InputTrayStatusRow*>(LocalAlloc(LPTR, sizeof(InputTrayStatusRow) * kDevOptionTrayRows));
  request->trayCount = 0;
  if (!request->trays) return 0;
  request->trayCount =
      static_cast<uint32_t>(FillTrayRequestRows(LibraryDeviceDescription(), devOption, request->trays));
  return 1;
}

int BuildAcquisitionRequest(AcquisitionRequest* request, DevOption* devOption) {
  if (!request || !devOption) return 0;
  const DeviceOptionItem* options = DeviceOptionList();
  uint32_t count = 0;
  if (options)
    while (options[count].szKeyword[0] != '\0') ++count;
  if (request->options) LocalFree(request->options);
  request->optionCount = 0;
  // One row is allocated even for an empty list, so a null pointer here means only that memory ran
  // out.
  request->options = static_cast<OptionRequestRow*>(LocalAlloc(LPTR, sizeof(OptionRequestRow) * (count ? count : 1)));
  if (!request->options) return 0;
  // The copy stops one byte short of the field and the rows start zeroed, so a keyword that is too
  // long is cut but still terminated.
  for (uint32_t i = 0; i < count; ++i)
    std::strncpy(request->options[i].szOption, options[i].szKeyword, sizeof(request->options[i].szOption) - 1);
  request->optionCount = count;
  if (!BuildTrayRequestRows(request, devOption)) return 0;
  if (!request->answer)
    request->answer = static_cast<NVXEncryptionAnswer*>(LocalAlloc(LPTR, sizeof(NVXEncryptionAnswer)));
  return request->answer ? 1 : 0;
}

void FreeAcquisitionRequest(AcquisitionRequest* request) {
  if (!request) return;
  if (request->options) LocalFree(request->options);
  if (request->trays) LocalFree(request->trays);
  if (request->answer) {
    SecureZeroMemory(request->answer, sizeof(NVXEncryptionAnswer));
    LocalFree(request->answer);
  }
  request->options = nullptr;
  request->trays = nullptr;
  request->answer = nullptr;
  request->optionCount = 0;
  request->trayCount = 0;
}

int ResolveDeviceAddressOnly(HANDLE printer, const DevOption* devOption, SheetUiState* sheet) {
  if (!sheet) return kResolveBadArgument;
  sheet->bDeviceAnswered = 0;
  WCHAR name[MAX_PATH] = {};
  if (!GetPrinterName(printer, name, MAX_PATH)) return kResolveBadArgument;
  int usb = 0;
  const int result = ResolvePrinterAddress(1, DeviceLibrary().hModule, name, devOption, &usb, sheet->szDeviceAddress);
  if (result == kResolveDone) sheet->bUsbDevice = usb;
  return result;
}
