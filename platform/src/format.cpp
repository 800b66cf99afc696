// The typed, bounded formatter: printf-style formats whose conversions must match typed arguments.
//
// A format is parsed completely and checked against the arguments before anything is printed, so a format that
// asks for a string where a number was given, or for more values than there are, is refused without reading an
// argument.
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "platform/wide_string.h"

namespace platform {
namespace {

// The bound holds for each number by itself, and Parse refuses the whole format when either one
// passes it: "%4096d" is accepted, "%4097d" is not.
constexpr int kMaxWidth = 4096;  // widths and precisions above this are refused, not honoured

// ClassOf folds the seven conversions into four argument classes. Check and FormatMatches work on
// the classes, so all four integer conversions are interchangeable there.
enum class Conv { Signed, Unsigned, Hex, HexUpper, Char, WideStr, NarrowStr };
enum class ArgClass { Integer, Character, WideString, NarrowString };

// One step of the output: a run of literal text, then a conversion, a percent sign or the end.
// "a%5db" gives two: literal "a" with a signed conversion of width 5, then literal "b" (start 4,
// length 1) marked last.
struct Spec {
  size_t litStart = 0, litLen = 0;  // literal text before the conversion (in the format)
  bool percent = false;             // "%%" (no argument)
  bool last = false;                // trailing literal only
  bool minus = false, plus = false, space = false, zero = false, hash = false;
  // -1 means not given. That differs from a precision of 0, which prints no digits at all for the
  // value zero and no characters of a string.
  int width = -1, precision = -1;
  int bits = 32;  // integer size: 16, 32 or 64
  Conv conv = Conv::Signed;
};

ArgClass ClassOf(Conv c) {
  switch (c) {
    case Conv::Char:
      return ArgClass::Character;
    case Conv::WideStr:
      return ArgClass::WideString;
    case Conv::NarrowStr:
      return ArgClass::NarrowString;
    default:
      return ArgClass::Integer;
  }
}

// Parses the whole format. wideFormatter decides what a plain %s means. nullopt: not an acceptable format.
template <class C>
bool Parse(const C* fmt, bool wideFormatter, std::vector<Spec>& specs) {
  specs.clear();
  size_t i = 0, litStart = 0;
  for (;;) {
    C c = fmt[i];
    if (c == 0) {
      // The closing entry is pushed even when no literal text remains, so a successful parse never
      // yields an empty list.
      Spec s;
      s.last = true;
      s.litStart = litStart;
      s.litLen = i - litStart;
      specs.push_back(s);
      return true;
    }
    if (c != '%') {
      ++i;
      continue;
    }
    Spec s;
    s.litStart = litStart;
    s.litLen = i - litStart;
    ++i;
    if (fmt[i] == '%') {
      s.percent = true;
      ++i;
      // The next literal starts after both percent signs. Render writes the single '%' itself.
      litStart = i;
      specs.push_back(s);
      continue;
    }
    // Flags may come in any order and may repeat. A leading zero is taken here and not as part of
    // the width, so "%08d" gives zero = true and width = 8.
    for (;; ++i) {
      C f = fmt[i];
      if (f == '-')
        s.minus = true;
      else if (f == '+')
        s.plus = true;
      else if (f == ' ')
        s.space = true;
      else if (f == '0')
        s.zero = true;
      else if (f == '#')
        s.hash = true;
      else
        break;
    }
    // Reads a decimal number at i and leaves i on the first character after it. No digits gives -1
    // and still succeeds; only a number above the limit fails.
    auto digits = [&](int& out) -> bool {
      long v = 0;
      size_t start = i;
      while (fmt[i] >= '0' && fmt[i] <= '9') {
        v = v * 10 + (fmt[i] - '0');
        // Testing after each digit keeps v small, so a very long run of digits cannot overflow it.
        if (v > kMaxWidth) return false;
        ++i;
      }
      out = (i == start) ? -1 : static_cast<int>(v);
      return true;
    };
    if (!digits(s.width)) return false;
    if (fmt[i] == '.') {
      ++i;
      if (!digits(s.precision)) return false;
      // A point without digits means precision 0, as in C, so it must not stay at the "not given"
      // value.
      if (s.precision < 0) s.precision = 0;
    }
    // Length modifier.
    int lengthKind = 0;  // 0 none, 'h', 'l', 'L' (64-bit)
    if (fmt[i] == 'h') {
      lengthKind = 'h';
      ++i;
    } else if (fmt[i] == 'l') {
      ++i;
      lengthKind = 'l';
      if (fmt[i] == 'l') {
        ++i;
        lengthKind = 'L';
      }
    } else if (fmt[i] == 'I' && fmt[i + 1] == '6' && fmt[i + 2] == '4') {
      // The comparison stops at the first mismatch, so it never reads beyond the terminating zero.
      // An 'I' not followed by "64" is left in place and refused below as an unknown conversion.
      i += 3;
      lengthKind = 'L';
    }
    C conv = fmt[i];
    switch (conv) {
      case 'd':
      case 'i':
        s.conv = Conv::Signed;
        break;
      case 'u':
        s.conv = Conv::Unsigned;
        break;
      case 'x':
        s.conv = Conv::Hex;
        break;
      case 'X':
        s.conv = Conv::HexUpper;
        break;
      case 'c':
        // "%hc" and "%lc" pass and print like "%c", because PutChar does not look at the size.
        if (lengthKind == 'L') return false;
        s.conv = Conv::Char;
        break;
      case 's':
        if (lengthKind == 'L') return false;
        // An explicit h or l fixes the string's width whichever formatter runs; only a bare %s
        // depends on wideFormatter.
        if (lengthKind == 'h')
          s.conv = Conv::NarrowStr;
        else if (lengthKind == 'l')
          s.conv = Conv::WideStr;
        else
          s.conv = wideFormatter ? Conv::WideStr : Conv::NarrowStr;
        break;
      case 'S':
        // %S means the width opposite to the formatter's own, so a length modifier on it is
        // refused.
        if (lengthKind != 0) return false;
        s.conv = wideFormatter ? Conv::NarrowStr : Conv::WideStr;
        break;
      default:
        return false;  // unknown conversion, '*', 'n', 'p', floating point, end of text...
    }
    ++i;
    // A single 'l' stays at 32 bits because long is 32 bits wide on Windows.
    s.bits = lengthKind == 'h' ? 16 : lengthKind == 'L' ? 64 : 32;
    litStart = i;
    specs.push_back(s);
  }
}

// Signedness may differ between conversion and argument, since PutInteger reinterprets the value.
// Strings must have exactly the width asked for, because StringArg follows the pointer that the
// argument's kind names.
bool ArgFits(const Spec& s, const FormatArg& a) {
  switch (ClassOf(s.conv)) {
    case ArgClass::Integer:
      return a.kind == FormatArgKind::Signed || a.kind == FormatArgKind::Unsigned;
    case ArgClass::Character:
      return a.kind == FormatArgKind::Char || a.kind == FormatArgKind::Signed || a.kind == FormatArgKind::Unsigned;
    case ArgClass::WideString:
      return a.kind == FormatArgKind::WideString;
    case ArgClass::NarrowString:
      return a.kind == FormatArgKind::NarrowString;
  }
  return false;
}

// Pairs conversions with arguments in order; literals and "%%" use none. Too few arguments always
// fail, while surplus ones are accepted only with FormatArgsUse::Leading.
bool Check(const std::vector<Spec>& specs, std::initializer_list<FormatArg> args, FormatArgsUse use) {
  size_t k = 0;
  for (const Spec& s : specs) {
    if (s.last || s.percent) continue;
    if (k >= args.size() || !ArgFits(s, args.begin()[k])) return false;
    ++k;
  }
  return k == args.size() || use == FormatArgsUse::Leading;
}

template <class C>
void Pad(std::basic_string<C>& out, int n, C c) {
  if (n > 0) out.append(static_cast<size_t>(n), c);
}

template <class C>
void PutInteger(std::basic_string<C>& out, const Spec& s, const FormatArg& a) {
  unsigned long long raw = a.kind == FormatArgKind::Signed ? static_cast<unsigned long long>(a.i) : a.u;
  bool negative = false;
  unsigned long long mag;
  if (s.conv == Conv::Signed) {
    // The value is cut to the conversion's size before its sign is taken: 65535 under "%hd" prints
    // -1, and 4294967295 under "%d" prints -1 too.
    long long v = s.bits == 16   ? static_cast<int16_t>(raw)
                  : s.bits == 32 ? static_cast<int32_t>(raw)
                                 : static_cast<long long>(raw);
    negative = v < 0;
    // The subtraction is done unsigned because the lowest 64-bit value has no positive
    // counterpart; negating it as signed would overflow.
    mag = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  } else {
    mag = s.bits == 16 ? static_cast<uint16_t>(raw) : s.bits == 32 ? static_cast<uint32_t>(raw) : raw;
  }
  unsigned base = (s.conv == Conv::Hex || s.conv == Conv::HexUpper) ? 16 : 10;
  const char* digitsOf = s.conv == Conv::HexUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[32];
  int nd = 0;
  // Digits come out lowest first and are reversed when copied. Zero produces none, so nd == 0 is
  // the sign of a zero value. The longest result, 20 decimal digits, fits buf.
  for (unsigned long long v = mag; v; v /= base) buf[nd++] = digitsOf[v % base];
  std::basic_string<C> digits;
  // The precision is the least number of digits: "%.5d" of 42 gives 00042, and "%.0d" of 0 gives
  // nothing. Without a precision, zero still needs its one digit.
  if (s.precision >= 0)
    Pad(digits, s.precision - nd, C('0'));
  else if (nd == 0)
    digits.push_back(C('0'));
  for (int k = nd - 1; k >= 0; --k) digits.push_back(C(buf[k]));
  std::basic_string<C> prefix;
  if (s.conv == Conv::Signed) {
    if (negative)
      prefix.push_back(C('-'));
    else if (s.plus)
      prefix.push_back(C('+'));
    else if (s.space)
      prefix.push_back(C(' '));
  } else if (s.hash && mag != 0 && base == 16) {
    prefix.push_back(C('0'));
    prefix.push_back(C(s.conv == Conv::HexUpper ? 'X' : 'x'));
  }
  int len = static_cast<int>(prefix.size() + digits.size());
  if (s.minus) {
    out += prefix;
    out += digits;
    Pad(out, s.width - len, C(' '));
  } else if (s.zero && s.precision < 0) {
    // Zeros go between sign and digits: "%06d" of -42 has length 3, so three zeros are added and
    // the result is -00042. A minus flag or a precision switches zero filling off.
    out += prefix;
    Pad(out, s.width - len, C('0'));
    out += digits;
  } else {
    Pad(out, s.width - len, C(' '));
    out += prefix;
    out += digits;
  }
}

// A string argument in the formatter's own character width.
template <class C>
std::basic_string<C> StringArg(const FormatArg& a) {
  // Null string pointers print this text; both tests come before anything dereferences the
  // pointer.
  static const char kNull[] = "(null)";
  std::basic_string<C> r;
  if (a.kind == FormatArgKind::WideString && !a.ws) {
    for (const char* p = kNull; *p; ++p) r.push_back(C(*p));
    return r;
  }
  if (a.kind == FormatArgKind::NarrowString && !a.ns) {
    for (const char* p = kNull; *p; ++p) r.push_back(C(*p));
    return r;
  }
  if constexpr (sizeof(C) == sizeof(WCHAR)) {
    if (a.kind == FormatArgKind::WideString) return std::basic_string<C>(a.ws);
    if (!*a.ns) return r;
    // A source length of -1 makes the count include the terminator. The buffer is therefore sized
    // to n for the second call and then cut to n - 1. A failed measurement yields an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, a.ns, -1, nullptr, 0);
    if (n <= 0) return r;
    r.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, a.ns, -1, reinterpret_cast<WCHAR*>(r.data()), n);
    r.resize(static_cast<size_t>(n - 1));
    return r;
  } else {
    if (a.kind == FormatArgKind::NarrowString) return std::basic_string<C>(a.ns);
    if (!*a.ws) return r;
    int n = WideCharToMultiByte(CP_ACP, 0, a.ws, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return r;
    r.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, a.ws, -1, reinterpret_cast<char*>(r.data()), n, nullptr, nullptr);
    r.resize(static_cast<size_t>(n - 1));
    return r;
  }
}

// The length of at most max units of text that does not split a character (surrogate pair or DBCS pair).
template <class C>
size_t WholeChars(const std::basic_string<C>& s, size_t max) {
  if (max >= s.size()) return s.size();
  if constexpr (sizeof(C) == sizeof(WCHAR)) {
    // If the last unit kept were the first half of a surrogate pair, it is dropped as well: with
    // max 3, "ab" followed by a pair is cut to 2 units.
    if (max > 0 && s[max - 1] >= 0xD800 && s[max - 1] <= 0xDBFF) return max - 1;
    return max;
  } else {
    return MultiByteCutLength(CP_ACP, reinterpret_cast<const char*>(s.data()), s.size(), max);
  }
}

template <class C>
void PutText(std::basic_string<C>& out, const Spec& s, std::basic_string<C> text) {
  // The cut comes before the padding is worked out, so "%-5.2s" of "hello" gives "he" and three
  // spaces. Width and precision count code units, not characters.
  if (s.precision >= 0) text.resize(WholeChars(text, static_cast<size_t>(s.precision)));
  int len = static_cast<int>(text.size());
  if (!s.minus) Pad(out, s.width - len, C(' '));
  out += text;
  if (s.minus) Pad(out, s.width - len, C(' '));
}

template <class C>
void PutChar(std::basic_string<C>& out, const Spec& s, const FormatArg& a) {
  unsigned long long v = a.kind == FormatArgKind::Signed ? static_cast<unsigned long long>(a.i) : a.u;
  // Only the low 16 bits are used: a character is one UTF-16 unit, converted to the ANSI code page
  // in the narrow formatter.
  WCHAR w = static_cast<WCHAR>(v & 0xFFFF);
  std::basic_string<C> text;
  if constexpr (sizeof(C) == sizeof(WCHAR)) {
    text.push_back(C(w));
  } else {
    char buf[4];
    int n = WideCharToMultiByte(CP_ACP, 0, &w, 1, buf, sizeof buf, nullptr, nullptr);
    for (int k = 0; k < n; ++k) text.push_back(C(buf[k]));
  }
  Spec plain = s;
  // A precision would let PutText cut the character away; without it "%.0c" still prints one.
  plain.precision = -1;
  PutText(out, plain, text);
}

template <class C>
bool Render(std::basic_string<C>& out, const C* fmt, std::initializer_list<FormatArg> args, bool wide,
            FormatArgsUse use) {
  out.clear();
  if (!fmt) return false;
  // The parse goes into the thread's buffer, which keeps its room from call to call.
  thread_local std::vector<Spec> t_specs;
  // Marks t_specs as taken. A call entered on the same thread while another is running works in
  // own, so it cannot overwrite the list being walked. The choice has to be made before use_ sets
  // the flag.
  thread_local bool t_inUse = false;
  std::vector<Spec> own;
  std::vector<Spec>& specs = t_inUse ? own : t_specs;
  // Puts back the earlier value instead of false, so a nested call that ends leaves the outer
  // call's mark standing. It runs on every return path.
  struct Use {
    bool& flag;
    bool was;
    explicit Use(bool& f) : flag(f), was(f) { flag = true; }
    ~Use() { flag = was; }
  } use_(t_inUse);
  // Nothing has been appended at this point, so a refused format leaves out empty.
  if (!Parse(fmt, wide, specs) || !Check(specs, args, use)) return false;
  size_t k = 0;
  for (const Spec& s : specs) {
    out.append(fmt + s.litStart, s.litLen);
    if (s.last) break;
    if (s.percent) {
      out.push_back(C('%'));
      continue;
    }
    // The index needs no test here because Check has already matched each conversion with an
    // argument.
    const FormatArg& a = args.begin()[k++];
    switch (ClassOf(s.conv)) {
      case ArgClass::Integer:
        PutInteger(out, s, a);
        break;
      case ArgClass::Character:
        PutChar(out, s, a);
        break;
      default:
        PutText(out, s, StringArg<C>(a));
        break;
    }
  }
  return true;
}

template <class C>
int Bounded(C* dst, size_t cch, const C* fmt, std::initializer_list<FormatArg> args, bool wide, FormatArgsUse use) {
  if (!dst || cch == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Keeps the returned length within an int.
  if (cch > static_cast<size_t>(INT_MAX)) cch = static_cast<size_t>(INT_MAX);
  // The text is made in the thread's buffer (its room kept between calls) unless a call is already using it.
  thread_local std::basic_string<C> t_out;
  thread_local bool t_outInUse = false;
  std::basic_string<C> own;
  std::basic_string<C>& out = t_outInUse ? own : t_out;
  const bool nested = t_outInUse;
  t_outInUse = true;
  // Frees the buffer for the next call on every return, after the text has been copied to dst. A
  // nested call used its own string and must leave the flag and buffer to the outer one.
  struct Release {
    bool& flag;
    bool nested;
    std::basic_string<C>& buffer;
    ~Release() {
      if (nested) return;
      flag = false;
      if (buffer.capacity() > 4096) std::basic_string<C>().swap(buffer);  // a long text does not stay held
    }
  } release{t_outInUse, nested, t_out};
  if (!Render(out, fmt, args, wide, use)) {
    dst[0] = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // One unit is held back for the terminator. A cut text still returns the length written, not -1;
  // only ERROR_INSUFFICIENT_BUFFER tells, and the last error is not reset when the text fits.
  size_t n = WholeChars(out, cch - 1);
  std::char_traits<C>::copy(dst, out.data(), n);
  dst[n] = 0;
  if (n < out.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(n);
}

template <class C>
std::optional<std::vector<ArgClass>> Classes(const C* fmt, bool wide) {
  if (!fmt) return std::nullopt;
  std::vector<Spec> specs;
  if (!Parse(fmt, wide, specs)) return std::nullopt;
  std::vector<ArgClass> r;
  for (const Spec& s : specs)
    if (!s.last && !s.percent) r.push_back(ClassOf(s.conv));
  return r;
}

}  // namespace

int FormatBoundedW(WCHAR* dst, size_t cch, const WCHAR* fmt, std::initializer_list<FormatArg> args, FormatArgsUse use) {
  return Bounded(dst, cch, fmt, args, true, use);
}

int FormatBoundedA(char* dst, size_t cch, const char* fmt, std::initializer_list<FormatArg> args, FormatArgsUse use) {
  return Bounded(dst, cch, fmt, args, false, use);
}

// The result is never cut. The format and string arguments must not point into out, because Render
// clears it first.
bool FormatToStringW(WString& out, const WCHAR* fmt, std::initializer_list<FormatArg> args, FormatArgsUse use) {
  if (Render(out, fmt, args, true, use)) return true;
  out.clear();
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool FormatToStringA(std::string& out, const char* fmt, std::initializer_list<FormatArg> args, FormatArgsUse use) {
  if (Render(out, fmt, args, false, use)) return true;
  out.clear();
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Compares the order and number of argument classes, not flags, widths or integer sizes: "%d of
// %s" matches "%08llx %s". If either format is refused the answer is false, even when both are the
// same text.
bool FormatMatches(const WCHAR* fmt, const WCHAR* expected) {
  auto a = Classes(fmt, true), b = Classes(expected, true);
  return a && b && *a == *b;
}

bool FormatMatchesA(const char* fmt, const char* expected) {
  auto a = Classes(fmt, false), b = Classes(expected, false);
  return a && b && *a == *b;
}

}  // namespace platform
