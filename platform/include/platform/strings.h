// Platform layer: strings, code pages and the typed bounded formatter.
//
// - lstr* and Char* functions with the platform's names and answers.
// - Bounded helpers in the safe-string style (StringCch*): they never write past the destination and always
//   terminate it; a cut copy answers STRSAFE_E_INSUFFICIENT_BUFFER.
// - CRT-style helpers over UTF-16 (_wcsicmp, wcstol, ...) declared for WCHAR (char16_t); the case-insensitive
//   ones fold ASCII letters only, as the CRT does in the "C" locale. Keywords of the description files are ASCII.
// - MultiByteToWideChar / WideCharToMultiByte for CP_ACP (1252 unless set otherwise), CP_OEMCP, CP_UTF8, the
//   single-byte pages 874 and 1250-1257, the OEM pages 437, 737, 775, 850, 852, 857, 862, 864, 866, and the
//   double-byte pages 932, 936, 949, 950.
// - FormatBoundedW / FormatBoundedA: the only formatter. The arguments carry their types and the format must
//   use exactly those conversions, in order; anything else is refused without reading an argument. It and the
//   multibyte cut helpers are declared in platform/string_helpers.h, which the Windows build shares.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/string_helpers.h"
#include "platform/types.h"

// ---------------------------------------------------------------------------------------------------------------
// lstr* (lengths and counts in characters; NULL pointers are treated as empty strings for lengths and compares)

PLATFORM_API int WINAPI lstrlenW(LPCWSTR s);
PLATFORM_API int WINAPI lstrlenA(LPCSTR s);
// Copies at most n-1 characters and always terminates (n >= 1). Returns dst, or NULL when n <= 0 or a pointer
// is NULL.
PLATFORM_API LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int n);
PLATFORM_API LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int n);
// Unbounded as on the platform: prefer StringCchCopyW in new code.
PLATFORM_API LPWSTR WINAPI lstrcpyW(LPWSTR dst, LPCWSTR src);
PLATFORM_API LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src);
PLATFORM_API LPWSTR WINAPI lstrcatW(LPWSTR dst, LPCWSTR src);
PLATFORM_API LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src);
// Word-sort order as the platform's user locale gives it for Latin text: letters compare without regard to case
// first, then a lower-case letter sorts before its upper-case form. Returns <0, 0, >0 (-1, 0, 1).
PLATFORM_API int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
PLATFORM_API int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
// Compare without regard to case (simple Unicode case folding). Returns -1, 0, 1.
PLATFORM_API int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b);
PLATFORM_API int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);

// ---------------------------------------------------------------------------------------------------------------
// Character classes and case (Unicode simple case mapping; the A forms read the ANSI code page)

// With a pointer whose high bits are zero, converts the single character in its low word and returns it.
PLATFORM_API LPWSTR WINAPI CharUpperW(LPWSTR s);
PLATFORM_API LPWSTR WINAPI CharLowerW(LPWSTR s);
PLATFORM_API DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD cch);
PLATFORM_API DWORD WINAPI CharLowerBuffW(LPWSTR s, DWORD cch);
PLATFORM_API LPSTR WINAPI CharUpperA(LPSTR s);
PLATFORM_API LPSTR WINAPI CharLowerA(LPSTR s);
PLATFORM_API BOOL WINAPI IsCharAlphaW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharUpperW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharLowerW(WCHAR ch);
PLATFORM_API BOOL WINAPI IsCharAlphaA(CHAR ch);
PLATFORM_API BOOL WINAPI IsCharAlphaNumericA(CHAR ch);
// Next / previous character of an ANSI (or given code page) string, stepping over double-byte characters.
PLATFORM_API LPSTR WINAPI CharNextA(LPCSTR p);
PLATFORM_API LPSTR WINAPI CharNextExA(WORD codePage, LPCSTR p, DWORD flags);
PLATFORM_API LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR p);
PLATFORM_API LPWSTR WINAPI CharNextW(LPCWSTR p);
PLATFORM_API LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR p);

// ---------------------------------------------------------------------------------------------------------------
// Safe-string helpers (cch = destination size in characters, terminator included)

#define STRSAFE_MAX_CCH 2147483647
#define S_STRSAFE_OK S_OK
#define STRSAFE_E_INSUFFICIENT_BUFFER static_cast<HRESULT>(0x8007007A)
#define STRSAFE_E_INVALID_PARAMETER static_cast<HRESULT>(0x80070057)
#define STRSAFE_E_END_OF_FILE static_cast<HRESULT>(0x80070026)

// Copies src into dst, cut to cch-1 characters and always terminated (cch >= 1). A cut copy answers
// STRSAFE_E_INSUFFICIENT_BUFFER; a cut never leaves the first half of a surrogate pair (W) at the end.
// cch 0 or above STRSAFE_MAX_CCH, or a NULL dst: STRSAFE_E_INVALID_PARAMETER and nothing written.
PLATFORM_API HRESULT StringCchCopyW(LPWSTR dst, size_t cch, LPCWSTR src);
PLATFORM_API HRESULT StringCchCopyA(LPSTR dst, size_t cch, LPCSTR src);
// As StringCchCopy, reading at most srcMax characters of src.
PLATFORM_API HRESULT StringCchCopyNW(LPWSTR dst, size_t cch, LPCWSTR src, size_t srcMax);
PLATFORM_API HRESULT StringCchCopyNA(LPSTR dst, size_t cch, LPCSTR src, size_t srcMax);
// Appends src to the terminated text in dst. A dst that is not terminated within cch: invalid parameter.
PLATFORM_API HRESULT StringCchCatW(LPWSTR dst, size_t cch, LPCWSTR src);
PLATFORM_API HRESULT StringCchCatA(LPSTR dst, size_t cch, LPCSTR src);
// Length of s, reading at most cchMax characters; not terminated within cchMax: invalid parameter, *len 0.
PLATFORM_API HRESULT StringCchLengthW(LPCWSTR s, size_t cchMax, size_t* len);
PLATFORM_API HRESULT StringCchLengthA(LPCSTR s, size_t cchMax, size_t* len);
// Byte-sized forms (cb = destination size in bytes).
PLATFORM_API HRESULT StringCbCopyW(LPWSTR dst, size_t cb, LPCWSTR src);
PLATFORM_API HRESULT StringCbCatW(LPWSTR dst, size_t cb, LPCWSTR src);

// ---------------------------------------------------------------------------------------------------------------
// CRT-style helpers over UTF-16 (overloads for WCHAR; case folding is ASCII only)

PLATFORM_API size_t wcslen(const WCHAR* s);
PLATFORM_API size_t wcsnlen(const WCHAR* s, size_t max);
PLATFORM_API int wcscmp(const WCHAR* a, const WCHAR* b);
PLATFORM_API int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
PLATFORM_API int _wcsicmp(const WCHAR* a, const WCHAR* b);
PLATFORM_API int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
PLATFORM_API const WCHAR* wcschr(const WCHAR* s, WCHAR c);
PLATFORM_API WCHAR* wcschr(WCHAR* s, WCHAR c);
PLATFORM_API const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
PLATFORM_API WCHAR* wcsrchr(WCHAR* s, WCHAR c);
PLATFORM_API const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub);
PLATFORM_API WCHAR* wcsstr(WCHAR* s, const WCHAR* sub);
// Parses optional white space, sign, and digits in base 2-36 (0: C prefixes). Saturates at LONG_MIN/LONG_MAX
// (32-bit LONG). end (if given) points past the last character used.
PLATFORM_API LONG wcstol(const WCHAR* s, WCHAR** end, int base);
PLATFORM_API ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
PLATFORM_API int _wtoi(const WCHAR* s);
PLATFORM_API LONG _wtol(const WCHAR* s);
// ASCII-only case-insensitive compares of 8-bit text (keywords).
PLATFORM_API int _stricmp(const char* a, const char* b);
PLATFORM_API int _strnicmp(const char* a, const char* b, size_t n);

// ---------------------------------------------------------------------------------------------------------------
// Code pages

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
};
using LPCPINFO = CPINFO*;

// cbMultiByte -1: src is terminated and the terminator is converted too. cchWideChar 0: returns the size
// needed. A short buffer: 0 and ERROR_INSUFFICIENT_BUFFER. Bytes that map to nothing (and a double-byte
// character cut by the end of the input) become the page's default character (U+30FB for 932, U+FFFD for
// UTF-8, '?' otherwise) or, with MB_ERR_INVALID_CHARS, fail with ERROR_NO_UNICODE_TRANSLATION.
// Code page 1252 maps its five unassigned bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D to U+0081 ... U+009D both ways.
// Unknown code page: ERROR_INVALID_PARAMETER. Unsupported flags: ERROR_INVALID_FLAGS.
PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst,
                                            int cchWideChar);
// Characters without a mapping become lpDefaultChar (or the page's '?'), and *lpUsedDefaultChar is set.
// Without WC_NO_BEST_FIT_CHARS a few characters map to a close form (fullwidth ASCII to ASCII, Latin letters
// with marks to the bare letter) where the page lacks them. CP_UTF8 takes flags 0 or WC_ERR_INVALID_CHARS and
// needs lpDefaultChar and lpUsedDefaultChar NULL; an unpaired surrogate becomes U+FFFD (or fails with
// ERROR_NO_UNICODE_TRANSLATION under WC_ERR_INVALID_CHARS). A double-byte character never goes half into dst.
PLATFORM_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst,
                                            int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
PLATFORM_API BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
PLATFORM_API BOOL WINAPI IsDBCSLeadByte(BYTE testChar);  // in the ANSI code page
PLATFORM_API BOOL WINAPI IsValidCodePage(UINT codePage);
PLATFORM_API BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO info);
// GetACP / GetOEMCP are declared in platform/sysinfo.h.

namespace platform {

// For tests and tools: the ANSI code page answered by GetACP and used for CP_ACP (default 1252). The OEM page
// follows it (1252 -> 437, 1250 -> 852, 1251 -> 866, 1253 -> 737, 1254 -> 857, 1255 -> 862, 1256 -> 864 since
// 720 is not available here, 1257 -> 775, 874 and the double-byte pages -> themselves). Returns FALSE
// (ERROR_INVALID_PARAMETER) for a page this layer does not support as ANSI page.
PLATFORM_API BOOL SetAnsiCodePage(UINT codePage);

// Conveniences for the layer, tools and tests (exact, never throw). Invalid input becomes U+FFFD / EF BF BD.
PLATFORM_API std::u16string Utf8ToWide(std::string_view utf8);
PLATFORM_API std::string WideToUtf8(std::u16string_view wide);
// The checking form, for readers of text files that must refuse what is not UTF-8: false (out emptied) at the
// first invalid sequence (stray or cut bytes, overlong forms, encoded surrogates, anything above U+10FFFF).
PLATFORM_API bool TryUtf8ToWide(std::string_view utf8, std::u16string& out);

}  // namespace platform
