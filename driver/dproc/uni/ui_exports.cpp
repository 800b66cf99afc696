// The user-interface library's exports over the common code.
#include "ui_exports.h"

#include <cstring>

#include "company_name.h"
#include "printer_records.h"
#include "sheet_defaults.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

// Gives functions of the common code exported names. Every export but FindOEMDevPtr passes its
// arguments on unchanged and hands back any result, so the rules for buffers and failures are
// those of the common function. FindOEMDevPtr does its own search, through the driver-extra area
// of a DEVMODE.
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

// The result points into the caller's DEVMODE, so it is valid only as long as that buffer. A hit
// leaves the last error untouched.
DRIVER_EXPORT OEMDEV* WINAPI FindOEMDevPtr(DEVMODEW* devmode) {
  if (!devmode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint8_t* area = reinterpret_cast<uint8_t*>(devmode) + devmode->dmSize;
  // Only positions where a whole part still lies inside the driver-extra area can hold one.
  if (devmode->dmDriverExtra >= kOemdevSize) {
    // The check above keeps this difference from wrapping to a huge size_t. With a part of 7520
    // bytes and 7648 extra bytes, last is 128 and positions 0 to 128 are tried.
    const size_t last = devmode->dmDriverExtra - kOemdevSize;
    for (size_t pos = 0; pos <= last; ++pos) {
      uint32_t size = 0, version = 0;
      // Copied out bytewise because pos moves by one, so the fields may be unaligned.
      std::memcpy(&size, area + pos, 4);
      std::memcpy(&version, area + pos + 8, 4);
      if (size == kOemdevSize && std::memcmp(area + pos + 4, kOemdevSignature, 4) == 0 && version == kOemdevVersion)
        return reinterpret_cast<OEMDEV*>(area + pos);
    }
  }
  SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}
