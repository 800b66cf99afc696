// Test library with the device web-API library's entry-point names (all 19, or all but NVXGetAbbr). Each
// only answers 1: the tests look the names up.
#include <platform/win32.h>

// Gives the lookup tests a library that exports the expected names with no behaviour behind them.
// The functions take no parameters and share no state, so an address found by name proves only
// that the export exists; a call through it returns 1 whatever was asked.
DRIVER_EXPORT INT_PTR WINAPI NVXConfigurationCheck() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXAccessInit() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXAccessEnd() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXAccessWarmUp() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetErrorDetail() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetAuthCapability() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXLogin() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXLogout() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetPrinterEncryptionSetting() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetDevicePermanentSetting() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetFileInfo() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetMiddleServerSetting() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetPrinterEncryptionSettingForDriver() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetDevicePermanentSettingForDriver() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetFileInfoForDriver() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetDeviceInfo() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetDeviceInfoDetail() { return 1; }
DRIVER_EXPORT INT_PTR WINAPI NVXGetAbbrConfiguration() { return 1; }
#ifndef NVX_WITHOUT_ABBR
// Defining NVX_WITHOUT_ABBR drops this one export and leaves 18, NVXGetAbbrConfiguration among
// them, so only an exact name match tells the two builds apart.
DRIVER_EXPORT INT_PTR WINAPI NVXGetAbbr() { return 1; }
#endif
