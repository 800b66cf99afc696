// DeviceCapabilities: the device-dependent library first, then the plug-in's own answers.
#include "ui_capabilities.h"

HRESULT UiDeviceCapabilities(POEMUIOBJ, HANDLE, PWSTR, WORD, PVOID, PDEVMODEW, PVOID, DWORD, DWORD*) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return E_NOTIMPL;
}
