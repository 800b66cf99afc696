// PostScript output helpers of the injection points.
#include "ps_emit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Text handed to these helpers ends here, in one DrvWriteSpoolBuf call per piece: literals are
// measured, multi-line texts are cut and formatted lines are built on the stack first. A null
// driver, null text or zero count writes nothing, so callers need no tests of their own.
void PsWrite(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, size_t count) {
  if (!driver || !text || count == 0) return;
  DWORD written = 0;
  driver->DrvWriteSpoolBuf(devobj, const_cast<char*>(text), static_cast<DWORD>(count), &written);
}

void PsWrite(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text) {
  if (text) PsWrite(devobj, driver, text, std::strlen(text));
}

void PsWriteLines(DEVOBJ* devobj, IPrintOemDriverPS* driver, std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t n = end == std::string_view::npos ? text.size() : end + 1;
    // The view has no terminator at a line end, so the counted overload is needed: "a\nb" goes out
    // as "a\n" and then "b".
    PsWrite(devobj, driver, text.data(), n);
    text.remove_prefix(n);
  }
}

namespace {

// Formats the line when its format holds no directive but %d, %u, %s (of a string) and %%, as vsnprintf would
// (cut at size - 1 characters); false, with args partly read, for any other format. The page lines are formatted
// at every page: this spares them the general formatter.
bool FormatSimpleLine(char* line, size_t size, const char* format, va_list args, size_t* length) {
  size_t n = 0;
  auto put = [&](const char* text, size_t count) {
    // One byte stays reserved for the terminator, so size must be at least 1. Text beyond the room
    // is dropped, but later arguments are still read.
    const size_t room = size - 1 - n;
    if (count > room) count = room;
    std::memcpy(line + n, text, count);
    n += count;
  };
  for (const char* p = format; *p;) {
    if (*p != '%') {
      const char* q = p;
      while (*q && *q != '%') ++q;
      put(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    char digits[16];
    switch (p[1]) {
      case 'd':
      case 'u': {
        char* end = digits + sizeof(digits);
        char* at = end;
        bool negative = false;
        unsigned int u = 0;
        if (p[1] == 'd') {
          const int value = va_arg(args, int);
          negative = value < 0;
          // Negating in unsigned arithmetic keeps the smallest int defined: -2147483648 gives
          // 2147483648, whose ten digits and sign fit in digits.
          u = negative ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
        } else {
          u = va_arg(args, unsigned int);
        }
        do {
          *--at = static_cast<char>('0' + u % 10);
          u /= 10;
        } while (u);
        if (negative) *--at = '-';
        put(at, static_cast<size_t>(end - at));
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) return false;
        put(text, std::strlen(text));
        break;
      }
      case '%':
        put("%", 1);
        break;
      default:
        // Widths, precisions and a lone % at the end also land here, before p += 2 could step past
        // the terminator.
        return false;
    }
    p += 2;
  }
  line[n] = '\0';
  *length = n;
  return true;
}

}  // namespace

void PsPrintf(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* format, ...) {
  char line[kPsLineBuffer] = {};
  va_list args;
  va_start(args, format);
  va_list again;
  // FormatSimpleLine may consume args before it gives up, so the general formatter needs an unread
  // copy.
  va_copy(again, args);
  size_t length = 0;
  const bool simple = FormatSimpleLine(line, sizeof(line), format, args, &length);
  va_end(args);
  if (simple) {
    va_end(again);
    if (length > 0) PsWrite(devobj, driver, line, length);
    return;
  }
  const int n = std::vsnprintf(line, sizeof(line), format, again);
  va_end(again);
  if (n <= 0) return;
  // For a cut line n is the uncut length, so the stored text is measured instead.
  PsWrite(devobj, driver, line, std::strlen(line));
}

void FormatMillionths(uint32_t s, char* out, size_t size) {
  // Zero padding keeps the place value: 1050000 gives 1.050000.
  std::snprintf(out, size, "%u.%06u", s / 1000000u, s % 1000000u);
}

size_t EscapePsString(const char* text, char* out, size_t size) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    char piece[5] = {};
    if (*p == '\\' || *p == '(' || *p == ')') {
      piece[0] = '\\';
      piece[1] = static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      // Three fixed octal digits keep a following digit apart: byte 1 before "2" becomes \0012.
      std::snprintf(piece, sizeof(piece), "\\%03o", *p);
    } else {
      piece[0] = static_cast<char>(*p);
    }
    const size_t len = std::strlen(piece);
    // Stopping before a piece that would not fit whole leaves room for the terminator and never
    // splits an escape.
    if (n + len >= size) break;
    std::memcpy(out + n, piece, len);
    n += len;
  }
  out[n] = '\0';
  return n;
}
