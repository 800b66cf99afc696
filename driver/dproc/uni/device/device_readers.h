// What the pages and dialogs ask a device for: the authentication refresh of the Basics page, the login
// check of the Verify buttons, the stamps, header/footer settings, overlays and colour profiles registered on
// the device, the refresh of the lists after a preset, and the Configure page's acquisitions. Each is one
// conversation with its own messages.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "acquisition_request.h"
#include "nvx_client.h"
#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

inline constexpr int kVerifyDetailBytes = 260;

void RefreshDeviceAuthSettings(HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, SheetUiState* sheet,
                               OEMDEV* oemdev);
// The same for a page of a sheet: its printer, NVXCom, DevOption, state and OEMDEV.
void RefreshDeviceAuthSettings(HWND page, LPCPROPSHEETPAGEW sheet);
// detail: kVerifyDetailBytes bytes. interim: 1 middle server, 0 user authentication. 0 accepted, else the
// web-API result (0 without asking when the address is unknown; 1 when no access could be had).
int VerifyDeviceLogin(HWND dialog, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev, char* detail,
                      int unused, int interim);

int ReadDeviceStampNames(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                         SheetUiState* sheet, DevStampList* list);
int ReadDeviceStampNamesVerbose(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                                SheetUiState* sheet, DevStampList* list);
int ReadDeviceHeaderFooters(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                            SheetUiState* sheet);
int ReadDeviceHeaderFootersVerbose(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                                   SheetUiState* sheet);
int ReadDeviceOverlays(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                       SheetUiState* sheet);
int ReadDeviceOverlaysVerbose(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                              SheetUiState* sheet);
int ReadDeviceColorProfiles(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                            SheetUiState* sheet, DevProfileList* list);
int RefreshDeviceListsForSettings(HWND window, HANDLE printer, LPCWSTR printerName, NVXCom* com, DevOption* devOption,
                                  OEMDEV* oemdev, SheetUiState* sheet);

// The sheet's USB status record freed (through the device library) and forgotten.
void FreeSheetUsbStatus(SheetUiState* sheet);

// 1 the device answered, 0 not.
int AcquireDeviceAuthSettings(HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                              SheetUiState* sheet, AcquisitionRequest* request);
// 1 the device answered or the user declined, 0 failed; the three outputs are always written.
int AcquireDeviceConfiguration(HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                               SheetUiState* sheet, AcquisitionRequest* request, int* declined, int* resetToDefaults,
                               int* authChanged);
// The web-API version of the machine the rows name ("OpMachine", "OpMachinePhase"); 0 without a machine row.
double GetAcquiredNvxVersion(uint32_t count, const OptionRequestRow* rows);
// 1 unless a request row "OpMachine" names another machine than the DevOption's choice.
int IsAcquiredMachineCurrent(const DevOption* devOption, const AcquisitionRequest* request);
