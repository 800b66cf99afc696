// The platform layer's own string helpers that driver code calls besides the platform's API: the multibyte cut
// helpers and the typed, bounded formatter. Declared once for both builds: the Linux layer exports them from
// libplatform.so (platform/shared/src/multibyte_cut.cpp, platform/src/format.cpp); the Windows build compiles the
// same two sources into each library that calls them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/types.h"
#include "platform/wide_string.h"

// Copies at most cb-1 bytes of a multibyte string in the given code page (CP_ACP, 932, ...) and terminates,
// never ending on the first byte of a double-byte character. Returns the bytes copied (terminator excluded),
// or -1 (and nothing written) when cb is 0 or a pointer is NULL.
PLATFORM_API int CopyMultiByteBounded(UINT codePage, LPSTR dst, size_t cb, LPCSTR src);
// The largest length <= maxBytes of the first len bytes of s that does not split a double-byte character.
PLATFORM_API size_t MultiByteCutLength(UINT codePage, LPCSTR s, size_t len, size_t maxBytes);

namespace platform {

// ---------------------------------------------------------------------------------------------------------------
// The typed, bounded formatter
//
// Accepted conversions: %d %i %u %x %X %c %s and %%, with flags [-+ 0#], a width and a precision given as digits
// (never '*'), and the length modifiers h, l, ll, I64 on integers. In the W formatter %s takes a WCHAR string and
// %S / %hs take an 8-bit string; in the A formatter %s takes an 8-bit string and %S / %ls a WCHAR string.
// A NULL string prints "(null)".
//
// Each argument carries its kind. The format must contain exactly as many conversions as there are arguments
// (with FormatArgsUse::Leading: at most as many, using the first ones in order; for texts from files that may
// leave out a value, as a printf-style call would ignore it), each of the argument's kind (integers: %d %i %u %x %X, or
// %c; strings of the matching width: %s/%S/%hs/%ls; characters: %c). Any other format (unknown conversion, '*', a
// conversion without an argument, an argument without a conversion, a kind mismatch) is refused: the result is -1, dst
// gets an empty string, last error ERROR_INVALID_PARAMETER, and no argument is read.
//
// Integers print like the C library's printf over the conversion's size: no modifier or l is 32 bits, h 16,
// ll/I64 64 (values are cut to that size first, as a varargs caller would see them).
//
// Output: at most cch-1 characters and a terminator (cch >= 1). Returns the number of characters written
// without the terminator; when the output was cut (never inside a surrogate pair), the cut length is returned
// and the last error is ERROR_INSUFFICIENT_BUFFER (it is left alone otherwise).
//
// Texts from description files are data: pass them as %s arguments, or, where such a text is itself the format,
// the arguments' kinds decide what it may contain (a "%s" in a text meant for a number is refused).

enum class FormatArgKind { Signed, Unsigned, Char, WideString, NarrowString };

struct FormatArg {
  FormatArgKind kind;
  union {
    long long i;
    unsigned long long u;
    const WCHAR* ws;
    const char* ns;
  };
  constexpr FormatArg(int v) : kind(FormatArgKind::Signed), i(v) {}
  constexpr FormatArg(long v) : kind(FormatArgKind::Signed), i(v) {}
  constexpr FormatArg(long long v) : kind(FormatArgKind::Signed), i(v) {}
  constexpr FormatArg(short v) : kind(FormatArgKind::Signed), i(v) {}
  constexpr FormatArg(signed char v) : kind(FormatArgKind::Signed), i(v) {}
  constexpr FormatArg(unsigned v) : kind(FormatArgKind::Unsigned), u(v) {}
  constexpr FormatArg(unsigned long v) : kind(FormatArgKind::Unsigned), u(v) {}
  constexpr FormatArg(unsigned long long v) : kind(FormatArgKind::Unsigned), u(v) {}
  constexpr FormatArg(unsigned short v) : kind(FormatArgKind::Unsigned), u(v) {}
  constexpr FormatArg(unsigned char v) : kind(FormatArgKind::Unsigned), u(v) {}
  constexpr FormatArg(WCHAR v) : kind(FormatArgKind::Char), u(v) {}
  constexpr FormatArg(char v) : kind(FormatArgKind::Char), u(static_cast<unsigned char>(v)) {}
  constexpr FormatArg(const WCHAR* v) : kind(FormatArgKind::WideString), ws(v) {}
  constexpr FormatArg(const char* v) : kind(FormatArgKind::NarrowString), ns(v) {}
  FormatArg(const WString& v) : kind(FormatArgKind::WideString), ws(v.c_str()) {}
  FormatArg(const std::string& v) : kind(FormatArgKind::NarrowString), ns(v.c_str()) {}
  FormatArg(bool) = delete;            // say what you mean: pass an int
  FormatArg(const void*) = delete;     // pointers are not formatted
  FormatArg(std::nullptr_t) = delete;  // a NULL string needs its type: static_cast<const WCHAR*>(nullptr)
};

enum class FormatArgsUse {
  All,      // every argument has its conversion (the default)
  Leading,  // the format may use only the first arguments, or none (e.g. "Light" for a text meant as "+%d")
};

// W formatter: 8-bit string arguments are read in the ANSI code page.
PLATFORM_API int FormatBoundedW(WCHAR* dst, size_t cch, const WCHAR* fmt, std::initializer_list<FormatArg> args,
                                FormatArgsUse use = FormatArgsUse::All);
// A formatter: WCHAR string arguments are written in the ANSI code page.
PLATFORM_API int FormatBoundedA(char* dst, size_t cch, const char* fmt, std::initializer_list<FormatArg> args,
                                FormatArgsUse use = FormatArgsUse::All);
// Unbounded forms for the layer and tools; a refused format gives false and leaves out empty.
PLATFORM_API bool FormatToStringW(WString& out, const WCHAR* fmt, std::initializer_list<FormatArg> args,
                                  FormatArgsUse use = FormatArgsUse::All);
PLATFORM_API bool FormatToStringA(std::string& out, const char* fmt, std::initializer_list<FormatArg> args,
                                  FormatArgsUse use = FormatArgsUse::All);

// True when fmt is an acceptable format whose conversions, in order, are of the same kinds as those of
// `expected` (itself a format, e.g. WSTR("%s%d")); widths, flags and literal text may differ. Lets a caller
// check a text from a file before it keeps it as a format.
PLATFORM_API bool FormatMatches(const WCHAR* fmt, const WCHAR* expected);
PLATFORM_API bool FormatMatchesA(const char* fmt, const char* expected);

// Thin wrappers in the shape of the platform's printf family, with typed arguments:
//   FormatW(buf, WSTR("Form%d"), n);           // buf is an array: its size bounds the output
//   FormatW(p, cch, WSTR("%s (%s)"), a, b);    // pointer and size
template <size_t N, class... Args>
int FormatW(WCHAR (&dst)[N], const WCHAR* fmt, const Args&... args) {
  return FormatBoundedW(dst, N, fmt, {FormatArg(args)...});
}
template <class... Args>
int FormatW(WCHAR* dst, size_t cch, const WCHAR* fmt, const Args&... args) {
  return FormatBoundedW(dst, cch, fmt, {FormatArg(args)...});
}
template <size_t N, class... Args>
int FormatA(char (&dst)[N], const char* fmt, const Args&... args) {
  return FormatBoundedA(dst, N, fmt, {FormatArg(args)...});
}
template <class... Args>
int FormatA(char* dst, size_t cch, const char* fmt, const Args&... args) {
  return FormatBoundedA(dst, cch, fmt, {FormatArg(args)...});
}

}  // namespace platform
