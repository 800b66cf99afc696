// DeviceCapabilities answers of the UI plug-in.
#pragma once

#include <platform/win32.h>

// The body of IPrintOemUI2::DeviceCapabilities: S_OK with *result written, or E_NOTIMPL for a capability
// the host answers itself.
HRESULT UiDeviceCapabilities(POEMUIOBJ uiObject, HANDLE printer, PWSTR deviceName, WORD capability, PVOID output,
                             PDEVMODEW publicDm, PVOID oemDm, DWORD dwOld, DWORD* result);
