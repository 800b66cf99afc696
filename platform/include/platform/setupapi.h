// Device installation information: the devices the machine knows (present or not), their enumerator and
// their hardware ("device") registry key. The devices are a table of the system store; a device's hardware
// key is HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<instance id>\Device Parameters.
#pragma once

#include "platform/registry.h"
#include "platform/types.h"

using HDEVINFO = void*;

struct SP_DEVINFO_DATA {
  DWORD cbSize;  // sizeof(SP_DEVINFO_DATA)
  GUID ClassGuid;
  DWORD DevInst;  // the device's place in the list
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_ENUMERATOR_NAME 0x00000016

#define DICS_FLAG_GLOBAL 0x00000001
#define DIREG_DEV 0x00000001

// DIGCF_ALLCLASSES is required (no class lists exist); the list holds every device of the store in the order
// they were added. INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER without it, or ERROR_NOT_ENOUGH_MEMORY.
PLATFORM_API HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR Enumerator, HWND hwndParent,
                                                  DWORD Flags);
// Device MemberIndex of the list; FALSE with ERROR_NO_MORE_ITEMS past the end, ERROR_INVALID_USER_BUFFER when
// cbSize is not sizeof(SP_DEVINFO_DATA).
PLATFORM_API BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                               PSP_DEVINFO_DATA DeviceInfoData);
// SPDRP_ENUMERATOR_NAME (REG_SZ): the enumerator, terminated. A buffer too small (or none) answers FALSE with
// ERROR_INSUFFICIENT_BUFFER and *RequiredSize set; other properties ERROR_INVALID_DATA.
PLATFORM_API BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                                           DWORD Property, PDWORD PropertyRegDataType,
                                                           PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                           PDWORD RequiredSize);
// Opens the device's hardware key (DICS_FLAG_GLOBAL, DIREG_DEV only); INVALID_HANDLE_VALUE with the
// registry's error when it does not exist.
PLATFORM_API HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope,
                                              DWORD HwProfile, DWORD KeyType, REGSAM samDesired);
PLATFORM_API BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
