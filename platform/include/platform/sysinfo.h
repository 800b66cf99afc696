// Platform layer: system facts the driver asks about, each settable by tests and tools.
//
// Defaults: Windows 10.0 build 19045 (workstation), user locale en-US (0x0409: country 1, U.S. measure),
// ANSI page 1252 / OEM 437, the user and computer names from the environment, no key pressed.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

// ---------------------------------------------------------------------------------------------------------------
// Version

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using POSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
using POSVERSIONINFOEXW = OSVERSIONINFOEXW*;

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080
#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

// dwOSVersionInfoSize must be 276 or 284 (the EX form also gets the service pack and product type);
// otherwise FALSE and ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
// The classic packed form: major in the low byte, minor in the next, build in the high word.
PLATFORM_API DWORD WINAPI GetVersion();
// Compares the chosen version with info over the fields in typeMask (major, minor, service pack major/minor,
// build, platform id, product type), each by its condition from VerSetConditionMask. Major/minor/service-pack
// conditions are checked as one ordered version, as on the platform. FALSE with ERROR_OLD_WIN_VERSION when
// it does not hold; VER_SUITENAME: ERROR_CALL_NOT_IMPLEMENTED.
PLATFORM_API BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask);
PLATFORM_API ULONGLONG WINAPI VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);

// ---------------------------------------------------------------------------------------------------------------
// Code pages of the system (follow platform::SetAnsiCodePage, declared in platform/strings.h)

PLATFORM_API UINT WINAPI GetACP();
PLATFORM_API UINT WINAPI GetOEMCP();

// ---------------------------------------------------------------------------------------------------------------
// Locale

using LCTYPE = DWORD;

#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define LANG_CHINESE 0x04
#define LANG_KOREAN 0x12
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SORT_DEFAULT 0x0
#define MAKELANGID(p, s) static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
// clang-format off
#define PRIMARYLANGID(l) static_cast<WORD>((l) & 0x3ff)
// clang-format on
#define SUBLANGID(l) static_cast<WORD>((l) >> 10)
#define MAKELCID(lgid, srtid) \
  static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid)))
#define LANGIDFROMLCID(lcid) static_cast<WORD>(lcid)
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007f
#define LOCALE_NEUTRAL 0x0000

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SABBREVCTRYNAME 0x00000007
#define LOCALE_IDEFAULTLANGUAGE 0x00000009
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
#define LOCALE_IDIGITS 0x00000011
#define LOCALE_ILZERO 0x00000012
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_IDATE 0x00000021
#define LOCALE_ITIME 0x00000023
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_STIMEFORMAT 0x00001003
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#define LOCALE_SNAME 0x0000005c

// Answers the user's locale for LOCALE_USER_DEFAULT / LOCALE_SYSTEM_DEFAULT / LOCALE_NEUTRAL and for its own
// LCID; other LCIDs answer from a small built-in table, or fail with ERROR_INVALID_PARAMETER. Returns the
// characters written with the terminator; cch 0 returns the size needed; a short buffer: 0 and
// ERROR_INSUFFICIENT_BUFFER. LOCALE_RETURN_NUMBER with a numeric item writes a DWORD (cch counts WCHARs: 2).
// An item this layer does not know: 0 and ERROR_INVALID_FLAGS.
PLATFORM_API int WINAPI GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR data, int cch);
PLATFORM_API int WINAPI GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR data, int cch);
PLATFORM_API LCID WINAPI GetUserDefaultLCID();
PLATFORM_API LCID WINAPI GetSystemDefaultLCID();
PLATFORM_API LCID WINAPI GetThreadLocale();
PLATFORM_API LANGID WINAPI GetUserDefaultLangID();
PLATFORM_API LANGID WINAPI GetSystemDefaultLangID();
PLATFORM_API LANGID WINAPI GetUserDefaultUILanguage();
PLATFORM_API LANGID WINAPI GetSystemDefaultUILanguage();

// ---------------------------------------------------------------------------------------------------------------
// User and computer

#define UNLEN 256
#define MAX_COMPUTERNAME_LENGTH 15

// *size: buffer size in characters in, characters with the terminator out. Short: FALSE,
// ERROR_INSUFFICIENT_BUFFER, *size the size needed.
PLATFORM_API BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);
PLATFORM_API BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size);
// *size: buffer size in characters in, length without the terminator out. Short: FALSE, ERROR_BUFFER_OVERFLOW,
// *size the size needed with the terminator.
PLATFORM_API BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size);

// ---------------------------------------------------------------------------------------------------------------
// Keyboard state (virtual-key codes 0-255; the VK_ names are in platform/windows.h)

// High bit (0x8000, the SHORT is negative) set while the key is down; low bit set while a toggle key is on.
PLATFORM_API SHORT WINAPI GetKeyState(int virtKey);
// High bit while down; the low bit is not reported.
PLATFORM_API SHORT WINAPI GetAsyncKeyState(int virtKey);

// ---------------------------------------------------------------------------------------------------------------
// Environment (process environment, read and written as UTF-8)

// Returns the length without the terminator, or, when the buffer is short, the size needed with it.
// Not set: 0, ERROR_ENVVAR_NOT_FOUND.
PLATFORM_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// value NULL removes the variable.
PLATFORM_API BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Replaces %NAME% by the variable's value (unknown names stay as they are). Returns the size needed with the
// terminator; when it exceeds size, nothing usable is written (dst gets an empty string when size > 0).
PLATFORM_API DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size);

namespace platform {

// For tests and tools. Each returns FALSE with ERROR_INVALID_PARAMETER for a value it cannot take.
// The version GetVersionExW and VerifyVersionInfoW answer; csd NULL means "".
PLATFORM_API BOOL SetOsVersion(DWORD major, DWORD minor, DWORD build, WORD servicePackMajor = 0,
                               const WCHAR* csd = nullptr, BYTE productType = VER_NT_WORKSTATION);
// The user's (and system's) locale. Known LCIDs take their table row (country, measure, separators, pages);
// others are refused. Language ids follow.
PLATFORM_API BOOL SetUserLocale(LCID lcid);
// Override single facts of the current locale (until the next SetUserLocale).
PLATFORM_API BOOL SetLocaleCountry(int countryCode);   // LOCALE_ICOUNTRY, e.g. 81
PLATFORM_API BOOL SetLocaleMeasure(int measure);       // LOCALE_IMEASURE: 0 metric, 1 U.S.
PLATFORM_API BOOL SetUserName(const WCHAR* name);      // 1-256 characters
PLATFORM_API BOOL SetComputerName(const WCHAR* name);  // 1-15 characters
// While set on a thread, GetUserNameW on that thread answers this name (an impersonated user); NULL clears it.
PLATFORM_API void SetThreadUserName(const WCHAR* name);
// Key state table: down sets the high bit, toggled the low bit. ResetKeyStates clears all keys.
PLATFORM_API BOOL SetKeyState(int virtKey, bool down, bool toggled = false);
PLATFORM_API void ResetKeyStates();
// The file name of the process's own program, as GetModuleFileNameW(NULL, ...) answers it (for example
// "C:\\Windows\\explorer.exe"); NULL or "" gives the real program file back.
PLATFORM_API void SetProcessFileName(const WCHAR* path);
// All of the above back to their defaults (tests call it in their set-up).
PLATFORM_API void ResetSystemFacts();

}  // namespace platform
