// The user-interface library's exports over the common code.
#include "ui_exports.h"

#include "company_name.h"
#include "printer_records.h"
#include "sheet_defaults.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

DRIVER_EXPORT void WINAPI Prc_ResetDevOption(void* out) { CopyDefaultDevOption(out); }

DRIVER_EXPORT int WINAPI Prc_ResetDevDMode(void* out) { return ResetDevDModeRecord(out); }

DRIVER_EXPORT unsigned int WINAPI Prc_GetDefaultInPaperKey(char* out, unsigned int length, VdfFile* file) {
  return CopyDefaultInPaperKey(out, length, file);
}

DRIVER_EXPORT void WINAPI GetCompanyName(WCHAR* out, unsigned int count) { CopyCompanyName(out, count); }

DRIVER_EXPORT int WINAPI SetDispStringSingle(HMODULE module, const char* section, const char* key, WCHAR* out,
                                             int cchOut) {
  return LookUpDispStringSingle(module, section, key, out, cchOut);
}

DRIVER_EXPORT int WINAPI ReplaceDlgDispString(HWND dialog, const DlgDispStringRow* table) {
  return ApplyDlgDispStrings(dialog, table);
}

DRIVER_EXPORT int WINAPI ReplaceDlgDispStringCmnItem(HWND dialog, const DlgDispStringRow* table) {
  return ApplyDlgDispStringsCmnItem(dialog, table);
}

DRIVER_EXPORT void WINAPI SetUIAesKeyInfo(HANDLE printer) { SetUiAesKeyInfoForPrinter(printer); }

DRIVER_EXPORT int WINAPI Popup_UserSettingSecurityDlg() { return UserSettingSecurityDialogAnswer(); }
