// Test library with 26 of the device-dependent library's 29 export names; DrawLogoImage, DDProc_DlgProc and
// DDProc_Chk_AvailablePunch are left out. Each export but DDProc_DeviceCapabilities only answers 0: the tests look the
// names up.
#include <platform/win32.h>

DRIVER_EXPORT INT_PTR WINAPI DrawPrinterView() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_IsAccessOK() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_IsModelOK() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_OptionRequest() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_MrkSupRequest() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_OverlayRequest() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_FreeOverlayInfo() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_ProfileRequest() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI MIB_FreeProfileInfo() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI GET_MrkSupItemList() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DrawLogoVersionTab() { return 0; }
// Answers DC_BINS (6) with 3 and declines everything else, so a caller can tell that it asked first.
DRIVER_EXPORT BOOL WINAPI DDProc_DeviceCapabilities(const void*, const void*, const void*, const void*, WORD capability,
                                                    void*, int* result) {
  if (capability != 6 || !result) return FALSE;
  *result = 3;
  return TRUE;
}
DRIVER_EXPORT INT_PTR WINAPI DDProc_FeatureNameItemTable() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_FeatureNameValuePtr() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_GetPrinterIPAddress() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_IsEnableBdcLib() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_GetPrinterInfo_MIB() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_GetPrinterInfo_MIB2() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_GetPrinterStatus_USB() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_DeletePrinterStatus_USB() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_IsSupportModel_USB() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_OptionRequest_USB() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_InputTrayStatus_USB() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_Chk_ChangeMessage_Staple() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_Chk_ChangeMessage_Punch() { return 0; }
DRIVER_EXPORT INT_PTR WINAPI DDProc_Chk_AvailableStaple() { return 0; }
