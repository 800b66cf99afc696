// The per-user authentication store: each user's answers to the device's authentication features, per
// printer, kept below the user's own registry hive under "Software\<company>\<driver>\<printer>".
//
// The per-user root is HKEY_USERS\<SID> of the calling thread's token (an impersonating thread reaches the
// impersonated user's hive), of the process token when the thread has none, and HKEY_CURRENT_USER when no
// token or SID text can be had. The printer part of every key is the printer name without its leading
// backslashes, so a connection "\\server\queue" is kept under "server\queue".
//
// Passwords reach the store already encrypted (ui_encryption.h) and are kept as bytes with their length.
// Readers never create keys; writers create what is missing.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "oemdev.h"
#include "vdf_file.h"

inline constexpr size_t kPrinterUserKeyChars = 260;
inline constexpr size_t kMiddleServerKeyChars = 520;
inline constexpr DWORD kInterimUISize = 4472;

// Subkeys of the printer's user key.
#define USER_AUTH_SUBKEY_AUTHENTICATION WSTR("Authentication")
#define USER_AUTH_SUBKEY_ACCOUNT_TRACK WSTR("AccountTrack")
#define USER_AUTH_SUBKEY_SECURE_PRINT WSTR("SecurePrint")
#define USER_AUTH_SUBKEY_OUTPUT_METHOD WSTR("OutputMethod")
#define USER_AUTH_SUBKEY_PASS_COPY WSTR("PassCopy")
#define USER_AUTH_SUBKEY_MIDDLE_SERVER WSTR("Middle Server Setting")

// The authentication fields of an OEMDEV, in memory.
struct UserAuthRecord {
  uint8_t nUserType;
  WCHAR szUserName[81];
  char szUserPass[81];
  int16_t nUserPassLen;
  WCHAR szDepartmentName[13];
  char szDepartmentPass[73];
  int16_t nDepartmentPassLen;
  int16_t nServerSetting;
  char szSecurePass[73];
  int16_t nSecurePassLen;
  char szPassCopyPass[73];
  int16_t nPassCopyPassLen;
  uint8_t nOutputMethod;
};

// ---- Per-user root ----

// Opens (create FALSE: only an existing key) or creates (TRUE: RegCreateKeyExW, KEY_ALL_ACCESS) the path
// below the per-user root; an empty or null path is the root itself. Returns a Win32 error code:
// ERROR_INVALID_PARAMETER without an out key, ERROR_FILE_NOT_FOUND for a missing key when not creating.
LONG OpenUserRegistryKey(LPCWSTR path, BOOL create, PHKEY key);
// The SID text of the token's user into text (*size characters); *size becomes the text's length plus one.
// ERROR_INSUFFICIENT_BUFFER when it does not fit (a null text asks for the size).
DWORD FormatTokenSid(HANDLE token, WCHAR* text, DWORD* size);
// The SID text built by hand ("S-1-" and the authority, then each sub-authority); false when it does not fit.
bool FormatSidText(const SID* sid, WCHAR* text, size_t cch);

// ---- Key paths and keys ----

// The printer name without its leading backslashes; false when it cannot be read or does not fit.
bool GetPrinterKeyName(HANDLE printer, WCHAR* out, size_t cch);
// "Software\<company>\<driver>\<printer>" into out (kPrinterUserKeyChars); false without a driver name or
// when it does not fit.
BOOL BuildPrinterUserKeyPath(HANDLE printer, WCHAR* out);
// The same with "\Middle Server Setting" (kMiddleServerKeyChars).
BOOL BuildMiddleServerKeyPath(HANDLE printer, WCHAR* out);
// The path of a driver and printer name (leading backslashes dropped), with "\" suffix when one is given;
// FALSE when it does not fit cch units.
BOOL BuildUserKeyPathForNames(LPCWSTR driver, LPCWSTR printerName, LPCWSTR suffix, WCHAR* out, size_t cch);
// Opens a subkey of the printer's user key below the per-user root (create: writers). The caller closes it.
BOOL OpenAuthenticationKey(HANDLE printer, PHKEY key, BOOL create);
BOOL OpenAccountTrackKey(HANDLE printer, PHKEY key, BOOL create);
BOOL OpenSecurePrintKey(HANDLE printer, PHKEY key, BOOL create);
BOOL OpenOutputMethodKey(HANDLE printer, PHKEY key, BOOL create);
BOOL OpenPassCopyKey(HANDLE printer, PHKEY key, BOOL create);
BOOL OpenMiddleServerKey(HANDLE printer, PHKEY key, BOOL create);
inline BOOL OpenMiddleServerKeyHandle(HANDLE printer, PHKEY key, BOOL create) {
  return OpenMiddleServerKey(printer, key, create);
}

// True when key's value name holds this type and exactly these bytes (a writer then need not write it again:
// every write is a store transaction). The stored bytes are read into a copy cleared after the comparison, as
// these keys hold login answers and key data.
bool RegValueHolds(HKEY key, LPCWSTR name, DWORD type, const void* data, DWORD size);

// ---- Values (TRUE when read / written; a failed read leaves the caller's field as it was) ----

BOOL ReadUserType(HKEY authKey, UserAuthRecord* record);
BOOL WriteUserType(HANDLE printer, uint8_t userType);
BOOL ReadUserPass(HKEY authKey, char pass[81], int16_t* length);
BOOL ReadUserServerSetting(HKEY authKey, int16_t* setting);
BOOL WriteDepartmentName(HKEY accountKey, LPCWSTR name);
BOOL ReadDepartmentPass(HKEY accountKey, char pass[73], int16_t* length);
BOOL ReadSecurePrintPass(HKEY secureKey, char pass[73], int16_t* length);
BOOL ReadAuthenticationValues(HANDLE printer, UserAuthRecord* record);
BOOL WriteAuthenticationValues(HANDLE printer, const UserAuthRecord* record);
BOOL ReadAccountTrackValues(HANDLE printer, UserAuthRecord* record);
BOOL ReadPassCopyPass(HANDLE printer, UserAuthRecord* record);
BOOL ReadAuthType(HANDLE printer, uint8_t* authType);
BOOL WriteAuthType(HANDLE printer, uint8_t authType);
BOOL ReadInterimUI(HANDLE printer, BYTE* record);  // kInterimUISize bytes, read only when exactly that size
BOOL WriteInterimUI(HANDLE printer, const BYTE* record);
BOOL ReadInterimUITmp(HANDLE printer, BYTE* record);
BOOL WriteInterimUITmp(HANDLE printer, const BYTE* record);
BOOL WriteUpdateFlag(HANDLE printer, int32_t value);
BOOL WriteUpdateCount(HANDLE printer, int32_t value);
BOOL WriteLastUpdateCount(HANDLE printer, int32_t value);
BOOL ReadUpdateCount(HANDLE printer, int32_t* value);  // set only when exactly 4 bytes were read
BOOL ReadLastUpdateCount(HANDLE printer, int32_t* value);

// Copies the authentication fields (user type through the password-copy length) between record and OEMDEV.
void CopyOEMDEVToAuthRecord(UserAuthRecord* record, const OEMDEV* oemdev);
void CopyAuthRecordToOEMDEV(OEMDEV* oemdev, const UserAuthRecord* record);

// Reads every stored value into the OEMDEV. The whole record is copied whatever was read: a value that is
// not there ends empty, zero, server choice 1 or the default OEMDEV's output method. TRUE only when every
// value was read.
BOOL LoadUserAuthSettings(HANDLE printer, OEMDEV* oemdev);
// The same, and the Authentication key's AuthType into *authType when the key holds one (as ReadAuthType reads
// it), through the same opening of the key.
BOOL LoadUserAuthSettingsAndType(HANDLE printer, OEMDEV* oemdev, uint8_t* authType);
// Writes every value from the OEMDEV. A password length outside its area refuses the whole save (FALSE,
// ERROR_INVALID_DATA, nothing written); otherwise a failed write does not stop the later ones. TRUE only when
// every value was written.
BOOL SaveUserAuthSettings(HANDLE printer, const OEMDEV* oemdev);

// ---- Messages of the authentication outcomes ----

inline constexpr int kAuthMessageRows = 21;
inline constexpr int kAuthMessageUnits = 320;
// Fills the table's texts from section MessageStr; 1 when the section exists and every text was stored.
int LoadAuthMessageTable(VdfFile* file);
void FreeAuthMessageTable();
// The message of an outcome kind and error keyword of the device web API (null: none); falls back to
// message 424; null when that has no text either.
const WCHAR* GetAuthMessageText(int32_t kind, const char* keyword);
const WCHAR* GetAuthMessageById(int32_t id);
// A loader that leaves the table to be filled at its first reader names the function that fills what waits: both
// readers above call it first while it is named (it returns at once when nothing waits). Null names none.
void SetAuthMessagesWaiting(void (*fill)());

// Does nothing and answers 5.
int WINAPI UserSettingSecurityDialogAnswer();
