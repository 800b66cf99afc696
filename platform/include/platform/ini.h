// Platform layer: INI files ("private profiles").
//
// - Files in the ANSI code page, or UTF-16LE (or UTF-8) with a byte-order mark; a file is written back in
//   the encoding it was read in, a new file is ANSI.
// - A file name without a full path (no drive, no leading separator) is in the Windows folder.
// - Section and key names compare without regard to case; names and values are trimmed; a value enclosed
//   in a matching pair of double or single quotes loses them. Lines starting with ';' are comments.
// - Lists (section names with a NULL section, key names with a NULL key, GetPrivateProfileSectionW) are
//   strings each ended by NUL, the list ended by one more NUL. A list cut by the buffer ends with two NULs
//   and the answer is size - 2; a cut value answers size - 1. Sizes are in characters (bytes for A).
// - Missing file, section or key: the default (trailing blanks removed) and last error ERROR_FILE_NOT_FOUND.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

PLATFORM_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                   LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
PLATFORM_API DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                   LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// Decimal (or 0x hexadecimal) number at the start of the value, with an optional sign; a value that does
// not start with a number answers 0; a missing or empty value answers nDefault.
PLATFORM_API UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
PLATFORM_API UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// "key=value" strings of a section.
PLATFORM_API DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                    LPCWSTR lpFileName);
PLATFORM_API DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);
// Sets a value (creating the file, section and key as needed); a NULL value deletes the key, a NULL key the
// whole section. All three NULL: nothing to flush, TRUE.
PLATFORM_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                    LPCWSTR lpFileName);
PLATFORM_API BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                    LPCSTR lpFileName);
