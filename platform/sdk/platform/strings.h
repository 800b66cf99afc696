// The helpers of the platform layer that driver code calls besides the platform's own API, in their Windows
// form: the typed, bounded formatter (its source, platform/src/format.cpp, joins the Windows build with the
// driver libraries that call it) and the multibyte cut helpers (platform/sdk/src/win_support.cpp). The declarations are
// those of the Linux build's platform/include/platform/strings.h, where the formatter's rules are written down; WCHAR
// is wchar_t here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/wide_string.h"

// Copies at most cb-1 bytes of a multibyte string in the given code page and terminates, never ending on the
// first byte of a double-byte character. Returns the bytes copied, or -1 (nothing written) when cb is 0 or a
// pointer is NULL.
int CopyMultiByteBounded(UINT codePage, LPSTR dst, size_t cb, LPCSTR src);
// The largest length <= maxBytes of the first len bytes of s that does not split a double-byte character.
size_t MultiByteCutLength(UINT codePage, LPCSTR s, size_t len, size_t maxBytes);

namespace platform {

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
int FormatBoundedW(WCHAR* dst, size_t cch, const WCHAR* fmt, std::initializer_list<FormatArg> args,
                   FormatArgsUse use = FormatArgsUse::All);
// A formatter: WCHAR string arguments are written in the ANSI code page.
int FormatBoundedA(char* dst, size_t cch, const char* fmt, std::initializer_list<FormatArg> args,
                   FormatArgsUse use = FormatArgsUse::All);
// Unbounded forms for the layer and tools; a refused format gives false and leaves out empty.
bool FormatToStringW(WString& out, const WCHAR* fmt, std::initializer_list<FormatArg> args,
                     FormatArgsUse use = FormatArgsUse::All);
bool FormatToStringA(std::string& out, const char* fmt, std::initializer_list<FormatArg> args,
                     FormatArgsUse use = FormatArgsUse::All);

// True when fmt is an acceptable format whose conversions, in order, are of the same kinds as those of
// `expected` (itself a format, e.g. WSTR("%s%d")); widths, flags and literal text may differ. Lets a caller
// check a text from a file before it keeps it as a format.
bool FormatMatches(const WCHAR* fmt, const WCHAR* expected);
bool FormatMatchesA(const char* fmt, const char* expected);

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
