// The per-user authentication store: the per-user root, the printer's keys and values, and the message
// table of authentication outcomes.
#include "user_auth_store.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <vector>

#include "company_name.h"
#include "oemdev_builder.h"
#include "printer_helpers.h"
#include "vdf_in_place.h"

namespace {

// ---- Registry value helpers ----

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A text value into out (cch units, terminated); a value that needs more room, or has no string type, fails
// and leaves out as it was.
bool ReadText(HKEY key, LPCWSTR name, WCHAR* out, DWORD cch) {
  std::vector<WCHAR> buf(cch, 0);
  DWORD type = 0, cb = cch * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb) != ERROR_SUCCESS ||
      !IsStringType(type))
    return false;
  const DWORD units = cb / sizeof(WCHAR);
  if (wcsnlen(buf.data(), units) == units) {
    if (units >= cch) return false;
    buf[units] = 0;
  }
  std::memcpy(out, buf.data(), cch * sizeof(WCHAR));
  return true;
}

// A value of at most cb bytes into out; *got its size. out is written only on success.
bool ReadBytes(HKEY key, LPCWSTR name, void* out, DWORD cb, DWORD* got) {
  std::vector<BYTE> buf(cb ? cb : 1, 0);
  DWORD type = 0, size = cb;
  if (RegQueryValueExW(key, name, nullptr, &type, buf.data(), &size) != ERROR_SUCCESS || size > cb) {
    SecureZeroMemory(buf.data(), buf.size());
    return false;
  }
  std::memcpy(out, buf.data(), size);
  SecureZeroMemory(buf.data(), buf.size());
  *got = size;
  return true;
}

bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) {
  DWORD v = 0, got = 0;
  if (!ReadBytes(key, name, &v, sizeof v, &got) || got != sizeof v) return false;
  *value = v;
  return true;
}

bool WriteDword(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

bool WriteBinary(HKEY key, LPCWSTR name, const void* data, DWORD cb) {
  return RegSetValueExW(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), cb) == ERROR_SUCCESS;
}

// A text of at most cchField units (terminated or not) as REG_SZ with its terminator.
bool WriteText(HKEY key, LPCWSTR name, const WCHAR* text, size_t cchField) {
  const size_t n = wcsnlen(text, cchField - 1);
  std::vector<WCHAR> buf(text, text + n);
  buf.push_back(0);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(buf.data()),
                        static_cast<DWORD>(buf.size() * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// An encrypted password of at most cb bytes and its length.
bool ReadPassword(HKEY key, LPCWSTR name, char* out, DWORD cb, int16_t* length) {
  DWORD got = 0;
  std::vector<char> buf(cb, 0);
  if (!ReadBytes(key, name, buf.data(), cb, &got)) return false;
  std::memcpy(out, buf.data(), cb);
  SecureZeroMemory(buf.data(), buf.size());
  *length = static_cast<int16_t>(got);
  return true;
}

// Closes a key when it goes out of scope.
struct KeyCloser {
  HKEY key = nullptr;
  ~KeyCloser() {
    if (key) RegCloseKey(key);
  }
};

// Opens the printer's user key with a subkey appended.
BOOL OpenPrinterSubkey(HANDLE printer, LPCWSTR subkey, PHKEY key, BOOL create) {
  if (!key) return FALSE;
  *key = nullptr;
  WCHAR path[kPrinterUserKeyChars];
  if (!BuildPrinterUserKeyPath(printer, path)) return FALSE;
  if (FAILED(StringCchCatW(path, kPrinterUserKeyChars, WSTR("\\"))) ||
      FAILED(StringCchCatW(path, kPrinterUserKeyChars, subkey)))
    return FALSE;
  HKEY opened = nullptr;
  if (OpenUserRegistryKey(path, create, &opened) != ERROR_SUCCESS) return FALSE;
  *key = opened;
  return TRUE;
}

// The printer's user key, opened once for reading several of its subkeys: one path (driver and printer
// names asked once) and one per-user root instead of one of each per subkey. A subkey opens as
// OpenPrinterSubkey opens it, its whole path held to the same buffer.
class PrinterUserKeyReader {
 public:
  explicit PrinterUserKeyReader(HANDLE printer) {
    WCHAR path[kPrinterUserKeyChars];
    if (!BuildPrinterUserKeyPath(printer, path)) return;
    pathChars_ = wcslen(path);
    if (OpenUserRegistryKey(path, FALSE, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~PrinterUserKeyReader() {
    if (key_) RegCloseKey(key_);
  }
  PrinterUserKeyReader(const PrinterUserKeyReader&) = delete;
  PrinterUserKeyReader& operator=(const PrinterUserKeyReader&) = delete;

  BOOL Open(LPCWSTR subkey, PHKEY key) const {
    *key = nullptr;
    if (!key_ || pathChars_ + 1 + wcslen(subkey) + 1 > kPrinterUserKeyChars) return FALSE;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(key_, subkey, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return FALSE;
    *key = opened;
    return TRUE;
  }

 private:
  HKEY key_ = nullptr;
  size_t pathChars_ = 0;
};

// Opens the middle-server key, a second time when the first attempt fails.
bool OpenMiddleServerTwice(HANDLE printer, PHKEY key) {
  return OpenMiddleServerKey(printer, key, TRUE) || OpenMiddleServerKey(printer, key, TRUE);
}

BOOL ReadRecordValue(HANDLE printer, LPCWSTR name, BYTE* record) {
  if (!record) return FALSE;
  KeyCloser k;
  if (!OpenMiddleServerKey(printer, &k.key, FALSE)) return FALSE;
  // The record holds the user's login answers: the copy read is cleared before it is freed.
  std::vector<BYTE> buf(kInterimUISize);
  DWORD type = 0, cb = kInterimUISize;
  const bool read =
      RegQueryValueExW(k.key, name, nullptr, &type, buf.data(), &cb) == ERROR_SUCCESS && cb == kInterimUISize;
  if (read) std::memcpy(record, buf.data(), kInterimUISize);
  SecureZeroMemory(buf.data(), buf.size());
  return read ? TRUE : FALSE;
}

BOOL WriteRecordValue(HANDLE printer, LPCWSTR name, const BYTE* record) {
  if (!record) return FALSE;
  KeyCloser k;
  if (!OpenMiddleServerKey(printer, &k.key, TRUE)) return FALSE;
  // Every job start of a model with interim authentication copies the login record: written only when the
  // stored one differs.
  return RegValueHolds(k.key, name, REG_BINARY, record, kInterimUISize) ||
                 WriteBinary(k.key, name, record, kInterimUISize)
             ? TRUE
             : FALSE;
}

BOOL WriteMiddleServerDword(HANDLE printer, LPCWSTR name, int32_t value) {
  KeyCloser k;
  if (!OpenMiddleServerTwice(printer, &k.key)) return FALSE;
  return WriteDword(k.key, name, static_cast<DWORD>(value));
}

BOOL ReadMiddleServerDword(HANDLE printer, LPCWSTR name, int32_t* value) {
  KeyCloser k;
  if (!OpenMiddleServerKey(printer, &k.key, FALSE)) return FALSE;
  DWORD v = 0;
  if (!ReadDword(k.key, name, &v)) return FALSE;
  if (value) *value = static_cast<int32_t>(v);
  return TRUE;
}

// ---- Message table ----

// The messages' keys: read-only data of the library (no pointers to relocate).
struct AuthMessageKey {
  int32_t messageId;
  uint32_t flags;  // bit 0: match the kind; bit 1: match the error keyword
  int32_t kind;
  char keyword[32];  // empty when bit 1 is clear
};

constexpr AuthMessageKey kAuthMessages[kAuthMessageRows] = {
    {420, 1, 1, ""},
    {424, 1, 6, ""},
    {424, 2, 0, "AuthIllegalAccount"},
    {425, 2, 0, "AuthAccessDenied"},
    {426, 2, 0, "AuthIllegalPassword"},
    {427, 2, 0, "AuthServerSettingError"},
    {428, 2, 0, "AuthDnsServerError"},
    {429, 2, 0, "AuthServerNotFound"},
    {430, 2, 0, "AuthServerAuthFailure"},
    {431, 2, 0, "AuthServerBusy"},
    {433, 2, 0, "AuthServerError"},
    {431, 2, 0, "AuthNotAllowedAuthSetting"},
    {434, 2, 0, "AuthNotFoundTrack"},
    {435, 2, 0, "AuthAccessDeniedTrack"},
    {436, 2, 0, "AuthIllegalPasswordTrack"},
    {437, 2, 0, "AuthNotAllowedFunctionTrack"},
    {424, 2, 0, "AuthServerErrorTrack"},
    {424, 0, 0, ""},
    {422, 0, 0, ""},
    {8, 0, 0, ""},
    {442, 0, 0, ""},
};

// Each message's text read from the description (null until read); written only when a text is read or freed.
struct AuthMessageText {
  HGLOBAL block;
  WCHAR* text;
};
AuthMessageText g_authTexts[kAuthMessageRows];  // read as the UI plug-in attaches

// The function that fills what a loader left to the table's first reader, null while no loader named one.
std::atomic<void (*)()> g_fillWaitingTexts{nullptr};

void FillWaitingTexts() {
  if (void (*fill)() = g_fillWaitingTexts.load(std::memory_order_acquire)) fill();
}

void FreeRowText(AuthMessageText& row) {
  if (!row.block && !row.text) return;
  if (row.block) {
    GlobalUnlock(row.block);
    GlobalFree(row.block);
  }
  row.block = nullptr;
  row.text = nullptr;
}

}  // namespace

bool RegValueHolds(HKEY key, LPCWSTR name, DWORD type, const void* data, DWORD size) {
  std::vector<BYTE> stored(size);
  DWORD storedType = 0, storedSize = size;
  // A longer stored value answers ERROR_MORE_DATA; a shorter one answers its own size.
  const bool same = RegQueryValueExW(key, name, nullptr, &storedType, stored.data(), &storedSize) == ERROR_SUCCESS &&
                    storedType == type && storedSize == size &&
                    (size == 0 || std::memcmp(stored.data(), data, size) == 0);
  SecureZeroMemory(stored.data(), stored.size());
  return same;
}

// ---- Per-user root ----

bool FormatSidText(const SID* sid, WCHAR* text, size_t cch) {
  if (!sid || !text || cch == 0) return false;
  WString s = WSTR("S-1-");
  const BYTE* a = sid->IdentifierAuthority.Value;
  WCHAR part[32];
  if (a[0] || a[1]) {
    platform::FormatW(part, WSTR("0x%02x%02x%02x%02x%02x%02x"), unsigned(a[0]), unsigned(a[1]), unsigned(a[2]),
                      unsigned(a[3]), unsigned(a[4]), unsigned(a[5]));
  } else {
    const DWORD v = DWORD(a[2]) << 24 | DWORD(a[3]) << 16 | DWORD(a[4]) << 8 | DWORD(a[5]);
    platform::FormatW(part, WSTR("%u"), unsigned(v));
  }
  s += part;
  for (BYTE i = 0; i < sid->SubAuthorityCount && i < SID_MAX_SUB_AUTHORITIES; ++i) {
    platform::FormatW(part, WSTR("-%u"), unsigned(sid->SubAuthority[i]));
    s += part;
  }
  if (s.size() + 1 > cch) return false;
  std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return true;
}

DWORD FormatTokenSid(HANDLE token, WCHAR* text, DWORD* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  // The user's record (its SID within it) fits this buffer: one question instead of asking for the size first.
  alignas(TOKEN_USER) BYTE local[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  std::vector<BYTE> info;
  BYTE* data = local;
  DWORD needed = 0;
  if (!GetTokenInformation(token, TokenUser, local, sizeof(local), &needed)) {
    if (needed <= sizeof(local)) return GetLastError();
    info.resize(needed);
    if (!GetTokenInformation(token, TokenUser, info.data(), needed, &needed)) return GetLastError();
    data = info.data();
  }
  PSID sid = reinterpret_cast<TOKEN_USER*>(data)->User.Sid;
  if (!IsValidSid(sid)) return GetLastError();
  WString s;
  LPWSTR converted = nullptr;
  if (ConvertSidToStringSidW(sid, &converted) && converted) {
    s = converted;
    LocalFree(converted);
  } else {
    WCHAR byHand[256];
    if (!FormatSidText(static_cast<const SID*>(sid), byHand, 256)) return ERROR_INVALID_SID;
    s = byHand;
  }
  const DWORD length = static_cast<DWORD>(s.size());
  const DWORD room = *size;
  *size = length + 1;
  if (!text || room < length + 1) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(text, s.c_str(), (length + 1) * sizeof(WCHAR));
  return ERROR_SUCCESS;
}

namespace {

// The SID text of the token's user, as FormatTokenSid gives it. A job asks for the same user's root a dozen
// times: the text of the SID last formatted on this thread is kept with the SID's bytes and given again for
// the same bytes (the text depends on nothing else).
DWORD TokenSidText(HANDLE token, WCHAR* text, DWORD* size) {
  struct Kept {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidBytes;
    WCHAR text[256];
    DWORD units;  // with the terminator; 0: nothing kept
  };
  thread_local Kept kept{};
  alignas(TOKEN_USER) BYTE local[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD needed = 0;
  PSID sid = nullptr;
  DWORD sidBytes = 0;
  if (GetTokenInformation(token, TokenUser, local, sizeof(local), &needed)) {
    sid = reinterpret_cast<TOKEN_USER*>(local)->User.Sid;
    if (IsValidSid(sid)) sidBytes = GetLengthSid(sid);
  }
  if (sidBytes && sidBytes <= sizeof(kept.sid) && kept.units && kept.sidBytes == sidBytes &&
      std::memcmp(kept.sid, sid, sidBytes) == 0) {
    const DWORD room = *size;
    *size = kept.units;
    if (!text || room < kept.units) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(text, kept.text, kept.units * sizeof(WCHAR));
    return ERROR_SUCCESS;
  }
  const DWORD rc = FormatTokenSid(token, text, size);
  kept.units = 0;
  if (rc == ERROR_SUCCESS && sidBytes && sidBytes <= sizeof(kept.sid) && *size <= std::size(kept.text)) {
    std::memcpy(kept.sid, sid, sidBytes);
    kept.sidBytes = sidBytes;
    std::memcpy(kept.text, text, *size * sizeof(WCHAR));
    kept.units = *size;
  }
  return rc;
}

}  // namespace

LONG OpenUserRegistryKey(LPCWSTR path, BOOL create, PHKEY key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  const bool noPath = !path || !*path;
  auto open = [&](HKEY root, LPCWSTR sub) -> LONG {
    if (create)
      return RegCreateKeyExW(root, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key, nullptr);
    return RegOpenKeyExW(root, sub, 0, KEY_ALL_ACCESS, key);
  };
  HANDLE token = nullptr;
  bool haveToken = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) != FALSE;
  if (!haveToken && GetLastError() == ERROR_NO_TOKEN)
    haveToken = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != FALSE;
  if (haveToken) {
    // A SID's text fits this buffer (at most 15 sub-authorities); a longer one is formatted again at its size.
    WCHAR local[256];
    std::vector<WCHAR> sid;
    const WCHAR* text = local;
    DWORD size = 256;
    DWORD rc = TokenSidText(token, local, &size);
    if (rc == ERROR_INSUFFICIENT_BUFFER && size > 256) {
      sid.assign(size, 0);
      rc = TokenSidText(token, sid.data(), &size);
      text = sid.data();
    } else if (rc == ERROR_INSUFFICIENT_BUFFER) {
      rc = ERROR_INVALID_SID;
    }
    CloseHandle(token);
    if (rc == ERROR_SUCCESS) {
      WString full = text;
      if (!noPath) {
        full += WSTR('\\');
        full += path;
      }
      return open(HKEY_USERS, full.c_str());
    }
  }
  return open(HKEY_CURRENT_USER, noPath ? WSTR("") : path);
}

// ---- Key paths ----

bool GetPrinterKeyName(HANDLE printer, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return false;
  WCHAR name[MAX_PATH + 1] = {};
  if (!GetPrinterName(printer, name, MAX_PATH + 1)) return false;
  if (wcslen(name) >= MAX_PATH) return false;  // a cut name would name another key
  const WCHAR* p = name;
  while (*p == WSTR('\\')) ++p;
  return SUCCEEDED(StringCchCopyW(out, cch, p));
}

BOOL BuildUserKeyPathForNames(LPCWSTR driver, LPCWSTR printerName, LPCWSTR suffix, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return FALSE;
  out[0] = 0;
  if (!driver || !*driver || !printerName) return FALSE;
  while (*printerName == WSTR('\\')) ++printerName;
  // "Software\<company>\<driver>\<printer>[\<suffix>]", measured first and then written in place: a path cut
  // to its buffer would name another key, and a refused one leaves the buffer as it was but for its start.
  const WCHAR* const parts[] = {WSTR("Software"), CompanyName(), driver, printerName, suffix};
  const size_t count = suffix ? 5 : 4;
  size_t lengths[5] = {};
  size_t total = count - 1;  // the separators
  for (size_t i = 0; i < count; ++i) total += lengths[i] = wcslen(parts[i]);
  if (total + 1 > cch) return FALSE;
  for (size_t i = 0; i < count; ++i)
    if (parts[i] + lengths[i] >= out && parts[i] < out + cch) {  // a name read from the buffer written
      WString copy;
      for (size_t j = 0; j < count; ++j) copy.append(j ? WSTR("\\") : WSTR("")).append(parts[j], lengths[j]);
      std::memcpy(out, copy.c_str(), (copy.size() + 1) * sizeof(WCHAR));
      return TRUE;
    }
  WCHAR* at = out;
  for (size_t i = 0; i < count; ++i) {
    if (i) *at++ = WSTR('\\');
    std::memcpy(at, parts[i], lengths[i] * sizeof(WCHAR));
    at += lengths[i];
  }
  *at = 0;
  return TRUE;
}

namespace {

BOOL BuildUserKeyPath(HANDLE printer, WCHAR* out, size_t cch, LPCWSTR suffix) {
  if (!out || cch == 0) return FALSE;
  out[0] = 0;
  WCHAR driver[MAX_PATH];
  if (!GetPrinterDriverName(printer, driver) || !driver[0]) return FALSE;
  WCHAR printerName[MAX_PATH];
  if (!GetPrinterKeyName(printer, printerName, MAX_PATH)) return FALSE;
  return BuildUserKeyPathForNames(driver, printerName, suffix, out, cch);
}

}  // namespace

BOOL BuildPrinterUserKeyPath(HANDLE printer, WCHAR* out) {
  return BuildUserKeyPath(printer, out, kPrinterUserKeyChars, nullptr);
}

BOOL BuildMiddleServerKeyPath(HANDLE printer, WCHAR* out) {
  return BuildUserKeyPath(printer, out, kMiddleServerKeyChars, USER_AUTH_SUBKEY_MIDDLE_SERVER);
}

BOOL OpenAuthenticationKey(HANDLE printer, PHKEY key, BOOL create) {
  return OpenPrinterSubkey(printer, USER_AUTH_SUBKEY_AUTHENTICATION, key, create);
}
BOOL OpenAccountTrackKey(HANDLE printer, PHKEY key, BOOL create) {
  return OpenPrinterSubkey(printer, USER_AUTH_SUBKEY_ACCOUNT_TRACK, key, create);
}
BOOL OpenSecurePrintKey(HANDLE printer, PHKEY key, BOOL create) {
  return OpenPrinterSubkey(printer, USER_AUTH_SUBKEY_SECURE_PRINT, key, create);
}
BOOL OpenOutputMethodKey(HANDLE printer, PHKEY key, BOOL create) {
  return OpenPrinterSubkey(printer, USER_AUTH_SUBKEY_OUTPUT_METHOD, key, create);
}
BOOL OpenPassCopyKey(HANDLE printer, PHKEY key, BOOL create) {
  return OpenPrinterSubkey(printer, USER_AUTH_SUBKEY_PASS_COPY, key, create);
}

BOOL OpenMiddleServerKey(HANDLE printer, PHKEY key, BOOL create) {
  if (!key) return FALSE;
  *key = nullptr;
  WCHAR path[kMiddleServerKeyChars];
  if (!BuildMiddleServerKeyPath(printer, path)) return FALSE;
  HKEY opened = nullptr;
  if (OpenUserRegistryKey(path, create, &opened) != ERROR_SUCCESS) return FALSE;
  *key = opened;
  return TRUE;
}

// ---- Values ----

BOOL ReadUserType(HKEY authKey, UserAuthRecord* record) {
  DWORD v = 0;
  if (!record || !ReadDword(authKey, WSTR("UserType"), &v)) return FALSE;
  record->nUserType = static_cast<uint8_t>(v);
  return TRUE;
}

BOOL WriteUserType(HANDLE printer, uint8_t userType) {
  KeyCloser k;
  if (!OpenAuthenticationKey(printer, &k.key, TRUE)) return FALSE;
  return WriteDword(k.key, WSTR("UserType"), userType);
}

BOOL ReadUserPass(HKEY authKey, char pass[81], int16_t* length) {
  return pass && length && ReadPassword(authKey, WSTR("UserPass"), pass, 81, length);
}

BOOL ReadUserServerSetting(HKEY authKey, int16_t* setting) {
  DWORD v = 0;
  if (!setting || !ReadDword(authKey, WSTR("UserServerSetting"), &v)) return FALSE;
  *setting = static_cast<int16_t>(v);
  return TRUE;
}

BOOL WriteDepartmentName(HKEY accountKey, LPCWSTR name) {
  return name && WriteText(accountKey, WSTR("DepartmentName"), name, 13);
}

BOOL ReadDepartmentPass(HKEY accountKey, char pass[73], int16_t* length) {
  return pass && length && ReadPassword(accountKey, WSTR("DepartmentPass"), pass, 73, length);
}

BOOL ReadSecurePrintPass(HKEY secureKey, char pass[73], int16_t* length) {
  return pass && length && ReadPassword(secureKey, WSTR("Pass"), pass, 73, length);
}

namespace {

bool ReadAuthenticationFrom(HKEY key, UserAuthRecord* record) {
  bool all = ReadUserType(key, record) != FALSE;
  all = ReadText(key, WSTR("UserName"), record->szUserName, 81) && all;
  all = ReadUserPass(key, record->szUserPass, &record->nUserPassLen) && all;
  all = ReadUserServerSetting(key, &record->nServerSetting) && all;
  return all;
}

bool ReadAccountTrackFrom(HKEY key, UserAuthRecord* record) {
  bool all = ReadText(key, WSTR("DepartmentName"), record->szDepartmentName, 13);
  all = ReadDepartmentPass(key, record->szDepartmentPass, &record->nDepartmentPassLen) && all;
  return all;
}

bool ReadPassCopyFrom(HKEY key, UserAuthRecord* record) {
  return ReadPassword(key, WSTR("Pass"), record->szPassCopyPass, 73, &record->nPassCopyPassLen);
}

}  // namespace

BOOL ReadAuthenticationValues(HANDLE printer, UserAuthRecord* record) {
  if (!record) return FALSE;
  KeyCloser k;
  if (!OpenAuthenticationKey(printer, &k.key, FALSE)) return FALSE;
  return ReadAuthenticationFrom(k.key, record);
}

BOOL WriteAuthenticationValues(HANDLE printer, const UserAuthRecord* record) {
  if (!record) return FALSE;
  KeyCloser k;
  if (!OpenAuthenticationKey(printer, &k.key, TRUE)) return FALSE;
  bool all = WriteDword(k.key, WSTR("UserType"), record->nUserType);
  all = WriteText(k.key, WSTR("UserName"), record->szUserName, 81) && all;
  all = WriteBinary(k.key, WSTR("UserPass"), record->szUserPass, static_cast<DWORD>(record->nUserPassLen)) && all;
  all =
      WriteDword(k.key, WSTR("UserServerSetting"), static_cast<DWORD>(static_cast<int32_t>(record->nServerSetting))) &&
      all;
  return all;
}

BOOL ReadAccountTrackValues(HANDLE printer, UserAuthRecord* record) {
  if (!record) return FALSE;
  KeyCloser k;
  if (!OpenAccountTrackKey(printer, &k.key, FALSE)) return FALSE;
  return ReadAccountTrackFrom(k.key, record);
}

BOOL ReadPassCopyPass(HANDLE printer, UserAuthRecord* record) {
  if (!record) return FALSE;
  KeyCloser k;
  if (!OpenPassCopyKey(printer, &k.key, FALSE)) return FALSE;
  return ReadPassCopyFrom(k.key, record);
}

namespace {

// The Authentication key's AuthType into *authType; false (and *authType as it was) when the key holds none.
bool ReadAuthTypeFrom(HKEY authKey, uint8_t* authType) {
  DWORD v = 0;
  if (!ReadDword(authKey, WSTR("AuthType"), &v)) return false;
  *authType = static_cast<uint8_t>(v);
  return true;
}

}  // namespace

BOOL ReadAuthType(HANDLE printer, uint8_t* authType) {
  KeyCloser k;
  return authType && OpenAuthenticationKey(printer, &k.key, FALSE) && ReadAuthTypeFrom(k.key, authType) ? TRUE : FALSE;
}

BOOL WriteAuthType(HANDLE printer, uint8_t authType) {
  KeyCloser k;
  if (!OpenAuthenticationKey(printer, &k.key, TRUE)) return FALSE;
  return WriteDword(k.key, WSTR("AuthType"), authType);
}

BOOL ReadInterimUI(HANDLE printer, BYTE* record) { return ReadRecordValue(printer, WSTR("InterimUI"), record); }
BOOL WriteInterimUI(HANDLE printer, const BYTE* record) { return WriteRecordValue(printer, WSTR("InterimUI"), record); }
BOOL ReadInterimUITmp(HANDLE printer, BYTE* record) { return ReadRecordValue(printer, WSTR("InterimUITmp"), record); }
BOOL WriteInterimUITmp(HANDLE printer, const BYTE* record) {
  return WriteRecordValue(printer, WSTR("InterimUITmp"), record);
}
BOOL WriteUpdateFlag(HANDLE printer, int32_t value) {
  return WriteMiddleServerDword(printer, WSTR("UpdateFlag"), value);
}
BOOL WriteUpdateCount(HANDLE printer, int32_t value) {
  return WriteMiddleServerDword(printer, WSTR("UpdateCount"), value);
}
BOOL WriteLastUpdateCount(HANDLE printer, int32_t value) {
  return WriteMiddleServerDword(printer, WSTR("LastUpdateCount"), value);
}
BOOL ReadUpdateCount(HANDLE printer, int32_t* value) {
  return ReadMiddleServerDword(printer, WSTR("UpdateCount"), value);
}
BOOL ReadLastUpdateCount(HANDLE printer, int32_t* value) {
  return ReadMiddleServerDword(printer, WSTR("LastUpdateCount"), value);
}

// ---- Record and OEMDEV ----

namespace {

template <typename T, size_t N>
void CopyArray(T (&to)[N], const T (&from)[N]) {
  std::memcpy(to, from, sizeof to);
}

// The record and the OEMDEV carry the authentication fields under the same names and sizes.
template <typename To, typename From>
void CopyAuthFields(To& to, const From& from) {
  to.nUserType = from.nUserType;
  CopyArray(to.szUserName, from.szUserName);
  CopyArray(to.szUserPass, from.szUserPass);
  to.nUserPassLen = from.nUserPassLen;
  CopyArray(to.szDepartmentName, from.szDepartmentName);
  CopyArray(to.szDepartmentPass, from.szDepartmentPass);
  to.nDepartmentPassLen = from.nDepartmentPassLen;
  to.nServerSetting = from.nServerSetting;
  CopyArray(to.szSecurePass, from.szSecurePass);
  to.nSecurePassLen = from.nSecurePassLen;
  CopyArray(to.szPassCopyPass, from.szPassCopyPass);
  to.nPassCopyPassLen = from.nPassCopyPassLen;
}

}  // namespace

void CopyOEMDEVToAuthRecord(UserAuthRecord* r, const OEMDEV* o) {
  if (r && o) CopyAuthFields(*r, *o);
}

void CopyAuthRecordToOEMDEV(OEMDEV* o, const UserAuthRecord* r) {
  if (r && o) CopyAuthFields(*o, *r);
}

BOOL LoadUserAuthSettings(HANDLE printer, OEMDEV* oemdev) {
  return LoadUserAuthSettingsAndType(printer, oemdev, nullptr);
}

BOOL LoadUserAuthSettingsAndType(HANDLE printer, OEMDEV* oemdev, uint8_t* authType) {
  if (!oemdev) return FALSE;
  UserAuthRecord r{};
  r.nServerSetting = 1;
  r.nOutputMethod = DefaultOEMDEV().nOutputMethod;
  const PrinterUserKeyReader user(printer);
  bool all;
  {
    KeyCloser k;
    const bool opened = user.Open(USER_AUTH_SUBKEY_AUTHENTICATION, &k.key);
    all = opened && ReadAuthenticationFrom(k.key, &r);
    if (opened && authType) ReadAuthTypeFrom(k.key, authType);
  }
  {
    KeyCloser k;
    all = user.Open(USER_AUTH_SUBKEY_ACCOUNT_TRACK, &k.key) && ReadAccountTrackFrom(k.key, &r) && all;
  }
  {
    KeyCloser k;
    all = user.Open(USER_AUTH_SUBKEY_SECURE_PRINT, &k.key) &&
          ReadSecurePrintPass(k.key, r.szSecurePass, &r.nSecurePassLen) && all;
  }
  {
    KeyCloser k;
    uint8_t method = 0;
    DWORD got = 0;
    const bool read = user.Open(USER_AUTH_SUBKEY_OUTPUT_METHOD, &k.key) &&
                      ReadBytes(k.key, WSTR("OutputMethodValue"), &method, 1, &got) && got == 1;
    if (read) r.nOutputMethod = method;
    all = read && all;
  }
  {
    KeyCloser k;
    all = user.Open(USER_AUTH_SUBKEY_PASS_COPY, &k.key) && ReadPassCopyFrom(k.key, &r) && all;
  }
  CopyAuthRecordToOEMDEV(oemdev, &r);
  oemdev->nOutputMethod = r.nOutputMethod;
  SecureZeroMemory(&r, sizeof r);
  return all;
}

BOOL SaveUserAuthSettings(HANDLE printer, const OEMDEV* oemdev) {
  if (!oemdev) return FALSE;
  UserAuthRecord r{};
  CopyOEMDEVToAuthRecord(&r, oemdev);
  r.nOutputMethod = oemdev->nOutputMethod;
  // The lengths come with the DEVMODE of any application: each must lie within its area.
  const bool lengthsValid = r.nUserPassLen >= 0 && r.nUserPassLen <= 81 && r.nDepartmentPassLen >= 0 &&
                            r.nDepartmentPassLen <= 73 && r.nSecurePassLen >= 0 && r.nSecurePassLen <= 73 &&
                            r.nPassCopyPassLen >= 0 && r.nPassCopyPassLen <= 73;
  if (!lengthsValid) {
    SecureZeroMemory(&r, sizeof r);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  bool all = WriteAuthenticationValues(printer, &r) != FALSE;
  {
    KeyCloser k;
    bool ok = OpenAccountTrackKey(printer, &k.key, TRUE);
    all = ok && WriteDepartmentName(k.key, r.szDepartmentName) && all;
    all = ok && WriteBinary(k.key, WSTR("DepartmentPass"), r.szDepartmentPass, DWORD(r.nDepartmentPassLen)) && all;
  }
  {
    KeyCloser k;
    all = OpenSecurePrintKey(printer, &k.key, TRUE) &&
          WriteBinary(k.key, WSTR("Pass"), r.szSecurePass, DWORD(r.nSecurePassLen)) && all;
  }
  {
    KeyCloser k;
    all = OpenOutputMethodKey(printer, &k.key, TRUE) &&
          WriteBinary(k.key, WSTR("OutputMethodValue"), &r.nOutputMethod, 1) && all;
  }
  {
    KeyCloser k;
    all = OpenPassCopyKey(printer, &k.key, TRUE) &&
          WriteBinary(k.key, WSTR("Pass"), r.szPassCopyPass, DWORD(r.nPassCopyPassLen)) && all;
  }
  SecureZeroMemory(&r, sizeof r);
  return all;
}

// ---- Message table ----

// The table's message ids below 512, as bits: a key whose number is not among them names no row.
struct AuthMessageIds {
  uint64_t bits[8] = {};
  constexpr AuthMessageIds() {
    for (const AuthMessageKey& row : kAuthMessages) {
      if (row.messageId < 0 || row.messageId >= 512) throw "a message id the bits do not hold";
      bits[row.messageId / 64] |= uint64_t{1} << (row.messageId % 64);
    }
  }
  constexpr bool Has(int32_t id) const { return id >= 0 && id < 512 && (bits[id / 64] >> (id % 64) & 1) != 0; }
};
constexpr AuthMessageIds kAuthMessageIds;

int LoadAuthMessageTable(VdfFile* file) {
  if (!file || FindVdfSection(file, "MessageStr") == 0) {
    FreeAuthMessageTable();
    return 0;
  }
  bool failed = false;
  ForEachVdfStringItemWith(file, "MessageStr", [&](DWORD, const VdfStringItem& item) {
    // The key where it lies in a file held whole, else read (terminated by the read): the section holds some
    // hundred messages, of which the table keeps a few.
    char key[kVdfMaxString];
    size_t length = 0;
    const char* keyText = VdfStringInPlace(file, item.dwKey, &length);
    if (!keyText) {
      if (!ReadVdfStringTruncated(file, item.dwKey, key, sizeof key)) return true;
      keyText = key;
    }
    // The slot number is the first run of digits in the key.
    int32_t number = 0;
    const char* p = keyText;
    while (*p && (*p < '0' || *p > '9')) ++p;
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits) number = number * 10 + (*p - '0');
    if (!kAuthMessageIds.Has(number)) return true;  // no row of the table
    for (size_t r = 0; r < std::size(kAuthMessages); ++r) {
      if (kAuthMessages[r].messageId != number) continue;
      AuthMessageText& row = g_authTexts[r];
      FreeRowText(row);
      HGLOBAL block = GlobalAlloc(GPTR, kAuthMessageUnits * sizeof(WCHAR));
      WCHAR* text = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr;
      if (!text) {
        if (block) GlobalFree(block);
        failed = true;
        return false;
      }
      ReadVdfWideStringTruncated(file, item.dwValue, text, kAuthMessageUnits);
      // "\n" written as two characters in the file becomes a space and a line feed (same length).
      for (int i = 0; i + 1 < kAuthMessageUnits && text[i]; ++i)
        if (text[i] == WSTR('\\') && text[i + 1] == WSTR('n')) {
          text[i] = WSTR(' ');
          text[i + 1] = WSTR('\n');
        }
      row.block = block;
      row.text = text;
    }
    return true;
  });
  if (failed) {
    FreeAuthMessageTable();
    return 0;
  }
  return 1;
}

void FreeAuthMessageTable() {
  for (AuthMessageText& row : g_authTexts) FreeRowText(row);
}

void SetAuthMessagesWaiting(void (*fill)()) { g_fillWaitingTexts.store(fill, std::memory_order_release); }

const WCHAR* GetAuthMessageById(int32_t id) {
  FillWaitingTexts();
  for (size_t r = 0; r < std::size(kAuthMessages); ++r)
    if (kAuthMessages[r].messageId == id) return g_authTexts[r].text;
  return nullptr;
}

const WCHAR* GetAuthMessageText(int32_t kind, const char* keyword) {
  FillWaitingTexts();
  for (size_t r = 0; r < std::size(kAuthMessages); ++r) {
    const AuthMessageKey& row = kAuthMessages[r];
    const bool kindMatches = !(row.flags & 1) || row.kind == kind;
    const bool keywordMatches = !(row.flags & 2) || (keyword && VdfNameEquals(row.keyword, keyword));
    if (kindMatches && keywordMatches) {
      if (g_authTexts[r].text) return g_authTexts[r].text;
      break;
    }
  }
  return GetAuthMessageById(424);
}

int WINAPI UserSettingSecurityDialogAnswer() { return 5; }
