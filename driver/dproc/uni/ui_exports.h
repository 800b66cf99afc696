// Exports of the user-interface library that hand out what the common code keeps: printer-level defaults,
// the default input paper, the company name, display texts and the stored-string encryption key.
#pragma once

#include <platform/win32.h>

#include "disp_strings.h"
#include "oemdev.h"
#include "vdf_file.h"

DRIVER_EXPORT void WINAPI Prc_ResetDevOption(void* out);
DRIVER_EXPORT int WINAPI Prc_ResetDevDMode(void* out);
DRIVER_EXPORT unsigned int WINAPI Prc_GetDefaultInPaperKey(char* out, unsigned int length, VdfFile* file);
DRIVER_EXPORT void WINAPI GetCompanyName(WCHAR* out, unsigned int count);
DRIVER_EXPORT int WINAPI SetDispStringSingle(HMODULE module, const char* section, const char* key, WCHAR* out,
                                             int cchOut);
DRIVER_EXPORT int WINAPI ReplaceDlgDispString(HWND dialog, const DlgDispStringRow* table);
DRIVER_EXPORT int WINAPI ReplaceDlgDispStringCmnItem(HWND dialog, const DlgDispStringRow* table);
DRIVER_EXPORT void WINAPI SetUIAesKeyInfo(HANDLE printer);
DRIVER_EXPORT int WINAPI Popup_UserSettingSecurityDlg();
// The private part inside a DEVMODE's driver-extra area: the first position holding its header {7520,
// "SPLX", 1} where the whole part lies inside the area; null with ERROR_INVALID_PARAMETER for a null
// DEVMODE, ERROR_INVALID_DATA when there is none.
DRIVER_EXPORT OEMDEV* WINAPI FindOEMDevPtr(DEVMODEW* devmode);
