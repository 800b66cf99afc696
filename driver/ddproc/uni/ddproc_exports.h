// The device-dependent library's entry points that other libraries bind by name: the capability answers,
// the dialog hook every page and dialog of the user-interface library offers its messages to first, the
// printer's address, and the exports that only answer a constant.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"
#include "printer_records.h"

// Units of one DC_BINNAMES slot (23 characters and a terminator).
inline constexpr int kBinNameUnits = 24;

// The answer to one DeviceCapabilities question about the installed trays, duplex unit and stapler: true
// when this library answers (then *count holds the answer), false to leave the question to the caller
// (*count untouched). DC_BINS writes one uint16 tray id per counted tray and DC_BINNAMES one whole
// 24-unit name slot per counted tray when output is given; a null output only counts.
bool AnswerDeviceCapability(const DeviceDescription* desc, const DeviceOptionItem* options, const DevOption* devOption,
                            WORD capability, void* output, int32_t* count);

// A procedure the hook hands a template's messages to; it sets *handled when it handled the message.
using DeviceHookProc = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int32_t* handled);

// The Color Setting procedures by hosted template (122, 124, 125, 128, 2505-2508, 2529, 2530, 2589, 2590),
// and the two of template 123 (the first for colour-setting dialog type 3, the second otherwise). A null
// procedure leaves the template's messages unhandled.
struct ColourSettingHook {
  int32_t templateId;
  DeviceHookProc proc;
};
inline constexpr int kColourSettingHooks = 12;
extern ColourSettingHook g_colourSettingHooks[kColourSettingHooks];
extern DeviceHookProc g_colourSetting123Type3;
extern DeviceHookProc g_colourSetting123Other;

// The hook: by template id, the Color Setting procedures, template 156's "Media Type Setting..." button,
// and nothing for any other template (result 0, *handled untouched).
INT_PTR DispatchDeviceDialog(int32_t templateId, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             int32_t* handled);

// ---- Exports ----

DRIVER_EXPORT BOOL WINAPI DDProc_DeviceCapabilities(const DeviceDescription* desc, const DeviceOptionItem* options,
                                                    const OEMDEV* notUsed, const DevOption* devOption, WORD capability,
                                                    void* output, int32_t* count);
DRIVER_EXPORT INT_PTR WINAPI DDProc_DlgProc(int32_t templateId, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            int32_t* handled);
// The printer's address (ANSI, terminated) into output of size bytes: the port's address while the
// DevOption's destination choice (DestCustomize) is 0, else the user-set destination (read within its 64
// units). FALSE without a DevOption, without an address, or when it does not fit (*needed then holds the
// size it needs with its terminator).
DRIVER_EXPORT BOOL WINAPI DDProc_GetPrinterIPAddress(LPCWSTR printerName, const DevOption* devOption, char* output,
                                                     uint32_t size, uint32_t* needed);

// Exports that answer a constant whatever they are given.
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_AvailablePunch();
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_AvailableStaple();
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_ChangeMessage_Punch();
DRIVER_EXPORT int32_t WINAPI DDProc_Chk_ChangeMessage_Staple();
DRIVER_EXPORT int32_t WINAPI DDProc_IsEnableBdcLib();
DRIVER_EXPORT int32_t WINAPI DDProc_CheckPPSSettingChangeCBTray();
DRIVER_EXPORT int32_t WINAPI DDProc_CheckStopEntryPaper();
DRIVER_EXPORT int32_t WINAPI DDProc_CheckStopPBCoverTray();
DRIVER_EXPORT int32_t WINAPI DDProc_EntryPaperNameStatus();
DRIVER_EXPORT INT_PTR WINAPI DDProc_FeatureNameItemTable();
DRIVER_EXPORT INT_PTR WINAPI DDProc_FeatureNameValuePtr();
DRIVER_EXPORT int32_t WINAPI DDProc_InfinitePaperStatus();
DRIVER_EXPORT int32_t WINAPI DDProc_lGetMaxCheckValue();
DRIVER_EXPORT int32_t WINAPI SetChildInfo();
