// Exports of the user-interface library that hand out what the common code keeps: printer-level defaults,
// the default input paper, the company name, display texts and the stored-string encryption key.
#pragma once

#include <platform/win32.h>

#include "disp_strings.h"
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
