// The user-interface library's binding of the device-dependent library TRAXQELD.
//
// TRAXQELU reaches TRAXQELD only through 29 optional entry points, looked up by name once per binding, at
// the first reader of any of them (DeviceLibrary, GetDeviceLibraryExport). Each address is null when the library or
// that export is missing; every caller tests the address it needs before the call and leaves its feature off without
// it.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"
#include "printer_records.h"

// The exports that callers of this library use, with their signatures.
using PFN_DDProc_DeviceCapabilities = BOOL(WINAPI*)(const DeviceDescription* desc, const DeviceOptionItem* options,
                                                    const OEMDEV* oemdev, const DevOption* devOption, WORD capability,
                                                    void* output, int32_t* result);
using PFN_DDProc_FeatureNameItemTable = void*(WINAPI*)(LPCWSTR feature);
using PFN_DDProc_FeatureNameValuePtr = void*(WINAPI*)(LPCWSTR feature, OEMDEV* oemdev, DevOption* devOption,
                                                      int32_t* widthCode);
using PFN_DDProc_Chk_ChangeMessage_Staple = int(WINAPI*)(LPCPROPSHEETPAGEW pageParam, uint16_t controlId,
                                                         int32_t paperId, int32_t outPaperId);
using PFN_DDProc_Chk_ChangeMessage_Punch = int(WINAPI*)(LPCPROPSHEETPAGEW pageParam, uint16_t controlId,
                                                        int32_t paperId, int32_t outPaperId);
using PFN_DDProc_Chk_AvailablePunch = int(WINAPI*)(LPCPROPSHEETPAGEW pageParam, int32_t bindingEdge, int32_t paperId,
                                                   int32_t outPaperId, int32_t controlId,
                                                   const DeviceOptionItem* options);
using PFN_DDProc_Chk_AvailableStaple = int(WINAPI*)(LPCPROPSHEETPAGEW pageParam, uint16_t controlId, int32_t paperId,
                                                    int32_t outPaperId);

inline constexpr int kDeviceLibraryExports = 29;

// The kept addresses, in the order they are looked up. The typed members are the ones called through
// this binding; the others are kept as found, for the callers that bind them to their own types.
struct DeviceLibraryBinding {
  HMODULE hModule;  // the bound TRAXQELD, null while unbound
  FARPROC DrawPrinterView;
  FARPROC MIB_IsAccessOK;
  FARPROC MIB_IsModelOK;
  FARPROC MIB_OptionRequest;
  FARPROC MIB_MrkSupRequest;
  FARPROC MIB_OverlayRequest;
  FARPROC MIB_FreeOverlayInfo;
  FARPROC MIB_ProfileRequest;
  FARPROC MIB_FreeProfileInfo;
  FARPROC GET_MrkSupItemList;
  FARPROC DrawLogoImage;
  FARPROC DrawLogoVersionTab;
  PFN_DDProc_DeviceCapabilities DDProc_DeviceCapabilities;
  FARPROC DDProc_DlgProc;
  PFN_DDProc_FeatureNameItemTable DDProc_FeatureNameItemTable;
  PFN_DDProc_FeatureNameValuePtr DDProc_FeatureNameValuePtr;
  FARPROC DDProc_GetPrinterIPAddress;
  FARPROC DDProc_IsEnableBdcLib;
  FARPROC DDProc_GetPrinterInfo_MIB;
  FARPROC DDProc_GetPrinterInfo_MIB2;
  FARPROC DDProc_GetPrinterStatus_USB;
  FARPROC DDProc_DeletePrinterStatus_USB;
  FARPROC DDProc_IsSupportModel_USB;
  FARPROC DDProc_OptionRequest_USB;
  FARPROC DDProc_InputTrayStatus_USB;
  PFN_DDProc_Chk_ChangeMessage_Staple DDProc_Chk_ChangeMessage_Staple;
  PFN_DDProc_Chk_ChangeMessage_Punch DDProc_Chk_ChangeMessage_Punch;
  PFN_DDProc_Chk_AvailablePunch DDProc_Chk_AvailablePunch;
  PFN_DDProc_Chk_AvailableStaple DDProc_Chk_AvailableStaple;
};

// The process's binding (all null until bound).
const DeviceLibraryBinding& DeviceLibrary();
// The bound module alone, for callers that look up what they need themselves (its addresses are not looked up).
HMODULE BoundDeviceLibraryModule();

// The export names, in look-up order.
extern const char* const kDeviceLibraryExportNames[kDeviceLibraryExports];
// The kept address of export i (look-up order), null when missing or i is out of range.
FARPROC GetDeviceLibraryExport(int i);

// Binds TRAXQELD once per process: the file named by uiModule's own path with its last 12 characters
// replaced by "TRAXQELD.DLL". A load that fails leaves every address null, and no later call tries
// again. Returns at once when a binding was already tried.
void BindDeviceDependentLibrary(HMODULE uiModule);
// The same from the user-interface library's file name.
void BindDeviceDependentLibraryFile(LPCWSTR uiLibraryFile);
// Frees TRAXQELD when bound and forgets the handle and every address; the next bind tries again.
void UnbindDeviceDependentLibrary();
