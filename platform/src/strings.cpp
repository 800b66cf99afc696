// lstr*, Char*, safe-string and CRT-style helpers over UTF-16 and 8-bit text.
#include "platform/strings.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/memory.h"
#include "platform/sysinfo.h"
#include "strings_internal.h"

namespace platform {
namespace {

// Unicode character classes and simple case mapping come from the C library's UTF-8 locale tables (they do not
// depend on the process locale). Without that locale only ASCII and Latin-1 are known.
locale_t UnicodeLocale() {
  // Made on first use and kept for the life of the process. The second spelling is tried where the
  // first is not known. A failure is kept as well, so the Latin-1 fallbacks below then apply to
  // every later call.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// Half of a surrogate pair is no character by itself, so the case and class functions below leave
// it unmapped and unclassified.
bool IsSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

WCHAR ToUpperChar(WCHAR c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 32) : c;
  if (IsSurrogate(c)) return c;
  if (locale_t l = UnicodeLocale()) {
    wint_t u = towupper_l(c, l);
    // A mapping beyond 0xFFFF does not fit one WCHAR, so the character is kept as it is.
    return u <= 0xFFFF ? static_cast<WCHAR>(u) : c;
  }
  // In Latin-1 the cases lie 32 apart: 0xE9 becomes 0xC9. The division sign 0xF7 has no case, and
  // 0xFF is left out because its capital, U+0178, lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 32);
  return c;
}

WCHAR ToLowerChar(WCHAR c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c;
  if (IsSurrogate(c)) return c;
  if (locale_t l = UnicodeLocale()) {
    wint_t u = towlower_l(c, l);
    return u <= 0xFFFF ? static_cast<WCHAR>(u) : c;
  }
  // The mirror of the range in ToUpperChar: the multiplication sign 0xD7 has no case, and 0xDF is
  // already a small letter.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<WCHAR>(c + 32);
  return c;
}

bool IsAlphaChar(WCHAR c) {
  // Setting bit 0x20 folds capitals onto small letters and lets no neighbour in: '@' (0x40)
  // becomes 0x60, just below 'a', and '[' (0x5B) becomes 0x7B, just above 'z'.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (IsSurrogate(c)) return false;
  if (locale_t l = UnicodeLocale()) return iswalpha_l(c, l) != 0;
  return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

bool IsDigitChar(WCHAR c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  if (IsSurrogate(c)) return false;
  if (locale_t l = UnicodeLocale()) return iswdigit_l(c, l) != 0;
  return false;
}

// Folds A to Z and nothing else, whatever the locale. The _wcsicmp family relies on it, so
// accented letters that differ in case stay different there, unlike in lstrcmpiW.
WCHAR AsciiLower(WCHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c; }

}  // namespace platform

using platform::AsciiLower;
using platform::ToLowerChar;
using platform::ToUpperChar;

namespace {

template <class C>
int Length(const C* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  // The lstrlen functions return int, so a longer length is capped instead of turning negative.
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Word-sort key of one character: letters fold together, case decides only a tie.
int CompareWordSort(const WCHAR* a, const WCHAR* b) {
  static const WCHAR kEmpty[] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  // Remembers the first difference in case and is used only if the folded texts are equal. "aB"
  // against "Ab" gives -1 from the first letter, but "Ab" against "aC" is decided by b before c.
  int caseTie = 0;
  for (size_t i = 0;; ++i) {
    WCHAR ca = a[i], cb = b[i];
    WCHAR fa = ToLowerChar(ca), fb = ToLowerChar(cb);
    if (fa != fb) return fa < fb ? -1 : 1;
    // The folded units are equal here, so a zero in one string means that both have ended.
    if (!ca) break;
    if (!caseTie && ca != cb) caseTie = (ca == fa) ? -1 : 1;  // lower case first
  }
  return caseTie;
}

// Folds to upper case where CompareWordSort folds to lower, which moves the characters between 'Z'
// and 'a'. '_' (0x5F) sorts after the letter A here, but before it in CompareWordSort.
int CompareFolded(const WCHAR* a, const WCHAR* b) {
  static const WCHAR kEmpty[] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (size_t i = 0;; ++i) {
    WCHAR fa = ToUpperChar(a[i]), fb = ToUpperChar(b[i]);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!fa) return 0;
  }
}

std::u16string AnsiToWide(const char* s) {
  std::u16string out;
  if (!s) return out;
  // With length -1 the terminator is converted and counted too: "abc" gives n = 4, and the final
  // resize drops it to 3.
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// An ANSI string as UTF-16 (as AnsiToWide), in a buffer of its own while it is short: comparing names allocates
// nothing.
class AnsiAsWide {
 public:
  // A null string reads as empty, because buf_ starts with a terminator and p_ points at it.
  explicit AnsiAsWide(const char* s) {
    buf_[0] = 0;
    if (!s) return;
    const size_t len = std::strlen(s);
    // Up to 127 bytes plus the terminator fit the 128 units of buf_. Longer text, or text whose
    // conversion failed, goes through AnsiToWide.
    if (len < kShort) {
      // Every ANSI page gives at most one unit per byte.
      if (MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(len) + 1, buf_, static_cast<int>(kShort)) > 0) {
        p_ = buf_;
        return;
      }
    }
    heap_ = AnsiToWide(s);
    p_ = heap_.c_str();
  }
  // p_ may point into the object's own buffer, so a copied object would point into the original.
  AnsiAsWide(const AnsiAsWide&) = delete;
  AnsiAsWide& operator=(const AnsiAsWide&) = delete;
  const WCHAR* get() const { return p_; }

 private:
  static constexpr size_t kShort = 128;
  WCHAR buf_[kShort];
  std::u16string heap_;
  const WCHAR* p_ = buf_;
};

// The copy behind the safe-string and lstrcpyn functions. It writes at most cch units including
// the terminator, and a null source gives an empty string and S_OK.
template <class C>
HRESULT CopyN(C* dst, size_t cch, const C* src, size_t srcMax) {
  if (!dst || cch == 0 || cch > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  if (!src) {
    dst[0] = 0;
    return S_OK;
  }
  // The length first, then one move (the copies of a start-up are thousands of short names).
  const size_t limit = std::min(srcMax, cch - 1);
  size_t n = 0;
  if constexpr (sizeof(C) == 1) {
    n = ::strnlen(src, limit);
  } else {
    while (n < limit && src[n]) ++n;
  }
  // Tells a full buffer from a reached srcMax. "hello" into 4 units stores "hel" and reports a
  // cut, while the same copy with srcMax 3 is complete. In the second case src[n] is not read, so
  // the source needs no terminator there. This must be worked out before the move, which may
  // overwrite an overlapping source.
  const bool cut = n < srcMax && src[n] != 0;
  std::memmove(dst, src, n * sizeof(C));
  if constexpr (sizeof(C) == 2) {
    // Never end on the first half of a surrogate pair whose second half was cut off.
    if (cut && n > 0 && dst[n - 1] >= 0xD800 && dst[n - 1] <= 0xDBFF) --n;
  }
  dst[n] = 0;
  return cut ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

// Appends by running CopyN on the rest of the buffer. With cch 8 and "abc" in place, 5 units are
// left, so 4 more characters fit.
template <class C>
HRESULT Cat(C* dst, size_t cch, const C* src) {
  if (!dst || cch == 0 || cch > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t len = 0;
  while (len < cch && dst[len]) ++len;
  // No terminator within cch units means dst holds no valid string. It is left untouched.
  if (len == cch) return STRSAFE_E_INVALID_PARAMETER;
  return CopyN(dst + len, cch - len, src, STRSAFE_MAX_CCH);
}

template <class C>
HRESULT LengthBounded(const C* s, size_t cchMax, size_t* len) {
  if (len) *len = 0;
  if (!s || cchMax > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = 0;
  while (n < cchMax && s[n]) ++n;
  // The terminator must lie inside the limit: "abc" fails with cchMax 3 and gives 3 with cchMax 4.
  // On failure *len stays 0.
  if (n == cchMax) return STRSAFE_E_INVALID_PARAMETER;
  if (len) *len = n;
  return S_OK;
}

// The Char* calls take either a string or a single character passed in the low 16 bits of the
// pointer. Null counts as such a value too, so it comes back as null and is not dereferenced.
bool IsSmallIntPointer(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Reads blanks, a sign, an optional prefix and digits, and returns the magnitude, leaving the sign
// and any overflow to the caller. Without a single digit *end is set back to s, so blanks and the
// sign do not count as consumed.
template <class C>
unsigned long long ParseUnsigned(const C* s, const C** end, int base, bool* neg, bool* overflow,
                                 unsigned long long limit) {
  const C* p = s;
  *neg = false;
  *overflow = false;
  while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
  if (*p == '+' || *p == '-') {
    *neg = *p == '-';
    ++p;
  }
  // The prefix counts only if a hex digit follows. For "0xg" the result is 0, with *end at the
  // 'x'.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    auto h = p[2];
    bool hex = (h >= '0' && h <= '9') || ((h | 0x20) >= 'a' && (h | 0x20) <= 'f');
    if (hex) {
      p += 2;
      base = 16;
    }
  }
  // The leading 0 is not skipped, so a lone "0" still counts as a digit read. "08" is octal: it
  // gives 0 and stops at the 8.
  if (base == 0) base = (p[0] == '0') ? 8 : 10;
  if (base < 2 || base > 36) {
    *end = s;
    return 0;
  }
  unsigned long long v = 0;
  const C* digits = p;
  for (;; ++p) {
    int d;
    auto c = *p;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
      d = (c | 0x20) - 'a' + 10;
    else
      break;
    if (d >= base) break;
    // Tests before multiplying, so v cannot pass the limit. With limit 4294967295, base 10 and v =
    // 429496729, a next digit 5 fits and a 6 does not. After an overflow the loop goes on so that
    // *end passes all the digits. v means nothing then, and callers must look at *overflow first.
    if (v > (limit - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
      *overflow = true;
    else
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  *end = (p == digits) ? s : p;
  return v;
}

}  // namespace

// ----- lstr* -----

int WINAPI lstrlenW(LPCWSTR s) { return Length(s); }
int WINAPI lstrlenA(LPCSTR s) { return Length(s); }

LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int n) {
  if (!dst || n <= 0) return nullptr;
  // The result is dropped on purpose of the interface: a cut copy still returns dst, so the caller
  // is not told about the loss.
  CopyN(dst, static_cast<size_t>(n), src, STRSAFE_MAX_CCH);
  return dst;
}
LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int n) {
  if (!dst || n <= 0) return nullptr;
  CopyN(dst, static_cast<size_t>(n), src, STRSAFE_MAX_CCH);
  return dst;
}
LPWSTR WINAPI lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  size_t i = 0;
  // The test comes after the copy, so the terminator is copied too. There is no bound: dst must
  // have room for the whole source and its terminator.
  do dst[i] = src[i];
  while (src[i++]);
  return dst;
}
LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  size_t i = 0;
  do dst[i] = src[i];
  while (src[i++]);
  return dst;
}
LPWSTR WINAPI lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  // The copy starts on dst's terminator. The caller must provide room for both texts and one
  // terminator.
  lstrcpyW(dst + Length(dst), src);
  return dst;
}
LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  lstrcpyA(dst + Length(dst), src);
  return dst;
}
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return CompareWordSort(a, b); }
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return CompareFolded(a, b); }
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  // Both sides are compared as UTF-16, so the ANSI calls order text by the same rules as the wide
  // ones.
  AnsiAsWide wa(a), wb(b);
  return CompareWordSort(wa.get(), wb.get());
}
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  AnsiAsWide wa(a), wb(b);
  return CompareFolded(wa.get(), wb.get());
}

// ----- Char* -----

LPWSTR WINAPI CharUpperW(LPWSTR s) {
  // A single character is returned in the pointer value itself: 0x61 comes back as 0x41.
  if (IsSmallIntPointer(s))
    return reinterpret_cast<LPWSTR>(
        static_cast<uintptr_t>(ToUpperChar(static_cast<WCHAR>(reinterpret_cast<uintptr_t>(s)))));
  for (WCHAR* p = s; *p; ++p) *p = ToUpperChar(*p);
  return s;
}
LPWSTR WINAPI CharLowerW(LPWSTR s) {
  if (IsSmallIntPointer(s))
    return reinterpret_cast<LPWSTR>(
        static_cast<uintptr_t>(ToLowerChar(static_cast<WCHAR>(reinterpret_cast<uintptr_t>(s)))));
  for (WCHAR* p = s; *p; ++p) *p = ToLowerChar(*p);
  return s;
}
DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD cch) {
  if (!s) return 0;
  // Runs by count and not to a terminator, so zeros inside the buffer are passed over and the text
  // after them is mapped as well.
  for (DWORD i = 0; i < cch; ++i) s[i] = ToUpperChar(s[i]);
  return cch;
}
DWORD WINAPI CharLowerBuffW(LPWSTR s, DWORD cch) {
  if (!s) return 0;
  for (DWORD i = 0; i < cch; ++i) s[i] = ToLowerChar(s[i]);
  return cch;
}

namespace {
// Case-maps an ANSI string in place, one character at a time; a character whose mapped form does not take the
// same number of bytes stays as it is.
void MapAnsiCase(LPSTR s, bool upper) {
  UINT cp = GetACP();
  for (char* p = s; *p;) {
    // Steps by whole characters, so the trail byte of a double-byte character is not taken for a
    // letter of its own.
    char* next = CharNextExA(static_cast<WORD>(cp), p, 0);
    int len = static_cast<int>(next - p);
    WCHAR w[2];
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, len, w, 2);
    // Bytes that are invalid, or that do not give exactly one UTF-16 unit, are left alone.
    if (n == 1) {
      WCHAR m = upper ? ToUpperChar(w[0]) : ToLowerChar(w[0]);
      char out[4];
      BOOL used = FALSE;
      int k = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &m, 1, out, sizeof out, nullptr, &used);
      // An equal byte count keeps the text's length and the place of next. When used is set, the
      // code page lacks the mapped letter and a substitute was produced, so the original stays.
      if (k == len && !used) CopyMemory(p, out, static_cast<size_t>(k));
    }
    p = next;
  }
}
}  // namespace

LPSTR WINAPI CharUpperA(LPSTR s) {
  if (IsSmallIntPointer(s)) {
    char c = static_cast<char>(reinterpret_cast<uintptr_t>(s));
    char buf[2] = {c, 0};
    MapAnsiCase(buf, true);
    // Going through unsigned char keeps a byte such as 0xE9 from being sign-extended into a large
    // pointer value.
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(buf[0])));
  }
  MapAnsiCase(s, true);
  return s;
}
LPSTR WINAPI CharLowerA(LPSTR s) {
  if (IsSmallIntPointer(s)) {
    char c = static_cast<char>(reinterpret_cast<uintptr_t>(s));
    char buf[2] = {c, 0};
    MapAnsiCase(buf, false);
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(buf[0])));
  }
  MapAnsiCase(s, false);
  return s;
}

BOOL WINAPI IsCharAlphaW(WCHAR ch) { return platform::IsAlphaChar(ch); }
BOOL WINAPI IsCharAlphaNumericW(WCHAR ch) { return platform::IsAlphaChar(ch) || platform::IsDigitChar(ch); }
// Upper case means a letter that has a different lower form. Letters of scripts without case are
// therefore neither upper nor lower.
BOOL WINAPI IsCharUpperW(WCHAR ch) { return platform::IsAlphaChar(ch) && ToLowerChar(ch) != ch; }
BOOL WINAPI IsCharLowerW(WCHAR ch) { return platform::IsAlphaChar(ch) && ToUpperChar(ch) != ch; }

namespace {
WCHAR AnsiCharToWide(CHAR ch) {
  WCHAR w = 0;
  // A byte that is not a character by itself, such as a lone lead byte, gives 0, which is neither
  // letter nor digit, so the ANSI tests answer FALSE.
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &ch, 1, &w, 1) != 1) return 0;
  return w;
}
}  // namespace

BOOL WINAPI IsCharAlphaA(CHAR ch) { return IsCharAlphaW(AnsiCharToWide(ch)); }
BOOL WINAPI IsCharAlphaNumericA(CHAR ch) { return IsCharAlphaNumericW(AnsiCharToWide(ch)); }

LPSTR WINAPI CharNextExA(WORD codePage, LPCSTR p, DWORD) {
  // At the terminator the pointer stays where it is, so a loop over the string cannot step past
  // its end.
  if (!p || !*p) return const_cast<LPSTR>(p);
  // A lead byte right before the terminator counts as one byte. Stepping by two would skip the
  // terminator.
  if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*p)) && p[1]) return const_cast<LPSTR>(p + 2);
  return const_cast<LPSTR>(p + 1);
}
LPSTR WINAPI CharNextA(LPCSTR p) { return CharNextExA(CP_ACP, p, 0); }
LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR p) {
  if (!start || !p || p <= start) return const_cast<LPSTR>(start);
  // Walk from the start: a trail byte can look like a lead byte, so only a forward walk is sure.
  LPCSTR q = start;
  for (;;) {
    LPCSTR n = CharNextA(q);
    // q is the last character starting before p. With a double-byte character at offset 0 and p at
    // offset 2, the result is offset 0. The second test ends the walk if the string's terminator
    // comes before p, where CharNextA no longer moves.
    if (n >= p || n == q) return const_cast<LPSTR>(q);
    q = n;
  }
}
LPWSTR WINAPI CharNextW(LPCWSTR p) {
  if (!p || !*p) return const_cast<LPWSTR>(p);
  // Moves by one UTF-16 unit, so a surrogate pair takes two steps.
  return const_cast<LPWSTR>(p + 1);
}
LPWSTR WINAPI CharPrevW(LPCWSTR start, LPCWSTR p) {
  if (!start || !p || p <= start) return const_cast<LPWSTR>(start);
  return const_cast<LPWSTR>(p - 1);
}

// ----- safe-string helpers -----

HRESULT StringCchCopyW(LPWSTR dst, size_t cch, LPCWSTR src) { return CopyN(dst, cch, src, STRSAFE_MAX_CCH); }
HRESULT StringCchCopyA(LPSTR dst, size_t cch, LPCSTR src) { return CopyN(dst, cch, src, STRSAFE_MAX_CCH); }
HRESULT StringCchCopyNW(LPWSTR dst, size_t cch, LPCWSTR src, size_t srcMax) {
  // CopyN does not check srcMax itself, so the limit is enforced here. dst is not touched when it
  // fails.
  if (srcMax > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyN(dst, cch, src, srcMax);
}
HRESULT StringCchCopyNA(LPSTR dst, size_t cch, LPCSTR src, size_t srcMax) {
  if (srcMax > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyN(dst, cch, src, srcMax);
}
HRESULT StringCchCatW(LPWSTR dst, size_t cch, LPCWSTR src) { return Cat(dst, cch, src); }
HRESULT StringCchCatA(LPSTR dst, size_t cch, LPCSTR src) { return Cat(dst, cch, src); }
HRESULT StringCchLengthW(LPCWSTR s, size_t cchMax, size_t* len) { return LengthBounded(s, cchMax, len); }
HRESULT StringCchLengthA(LPCSTR s, size_t cchMax, size_t* len) { return LengthBounded(s, cchMax, len); }
HRESULT StringCbCopyW(LPWSTR dst, size_t cb, LPCWSTR src) {
  // Sizes in bytes are rounded down to whole units: 7 bytes hold 3 units. A size of 1 becomes 0,
  // which CopyN refuses.
  return CopyN(dst, cb / sizeof(WCHAR), src, STRSAFE_MAX_CCH);
}
HRESULT StringCbCatW(LPWSTR dst, size_t cb, LPCWSTR src) { return Cat(dst, cb / sizeof(WCHAR), src); }

// ----- CRT-style helpers -----

size_t wcslen(const WCHAR* s) {
  // Unlike lstrlenW, this needs a non-null string.
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
size_t wcsnlen(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
// SIZE_MAX stands for no limit, so the comparison ends at a difference or at the terminator.
int wcscmp(const WCHAR* a, const WCHAR* b) { return wcsncmp(a, b, SIZE_MAX); }
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // Both units are equal here, so one zero means both strings have ended. Nothing behind the
    // terminators is read.
    if (!a[i]) return 0;
  }
  return 0;
}
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR ca = AsciiLower(a[i]), cb = AsciiLower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}
const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // The match is tested before the end, so searching for 0 finds the terminator.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
// The cast to const picks the other overload. Without it this function would call itself without
// end.
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    // Also tested before the end: searching for 0 gives the terminator, and otherwise the last
    // match wins.
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub) {
  // An empty search text matches at once, even in an empty string, which the loop below would not
  // enter.
  if (!*sub) return s;
  for (; *s; ++s) {
    size_t i = 0;
    while (sub[i] && s[i] == sub[i]) ++i;
    if (!sub[i]) return s;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), sub)); }

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  bool neg, overflow;
  const WCHAR* e;
  unsigned long long v = ParseUnsigned(s, &e, base, &neg, &overflow, 0xFFFFFFFFull);
  if (end) *end = const_cast<WCHAR*>(e);
  if (neg) {
    // The magnitude may reach 0x80000000 on the negative side, so "-2147483648" is exact. The
    // negation is done in 64 bits, where that value fits.
    if (overflow || v > 0x80000000ull) return INT32_MIN;
    return static_cast<LONG>(-static_cast<long long>(v));
  }
  // Values between 0x80000000 and 0xFFFFFFFF pass the parser's limit without overflow, so they are
  // capped here: "4294967295" gives 0x7FFFFFFF.
  if (overflow || v > 0x7FFFFFFFull) return 0x7FFFFFFF;
  return static_cast<LONG>(v);
}
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
  bool neg, overflow;
  const WCHAR* e;
  unsigned long long v = ParseUnsigned(s, &e, base, &neg, &overflow, 0xFFFFFFFFull);
  if (end) *end = const_cast<WCHAR*>(e);
  if (overflow) return 0xFFFFFFFFu;
  // A minus sign wraps the value modulo 2^32, so "-1" gives 0xFFFFFFFF. An overflow was already
  // answered with the largest value, whatever the sign.
  return neg ? static_cast<ULONG>(0u - static_cast<ULONG>(v)) : static_cast<ULONG>(v);
}
// Null gives 0, the same as text without digits. Values out of range are capped by wcstol.
int _wtoi(const WCHAR* s) { return s ? wcstol(s, nullptr, 10) : 0; }
LONG _wtol(const WCHAR* s) { return s ? wcstol(s, nullptr, 10) : 0; }

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }
int _strnicmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so those from 0x80 up sort after ASCII even where char is
    // signed. Case is folded for A to Z alone.
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}
