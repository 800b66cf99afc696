// PostScript output helpers of the injection points.
#include "ps_emit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void PsWrite(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, size_t count) {
  if (!driver || !text || count == 0) return;
  DWORD written = 0;
  driver->DrvWriteSpoolBuf(devobj, const_cast<char*>(text), static_cast<DWORD>(count), &written);
}

void PsWrite(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text) {
  if (text) PsWrite(devobj, driver, text, std::strlen(text));
}

void PsPrintf(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* format, ...) {
  char line[kPsLineBuffer] = {};
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n <= 0) return;
  PsWrite(devobj, driver, line, std::strlen(line));
}

void FormatMillionths(uint32_t s, char* out, size_t size) {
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
      std::snprintf(piece, sizeof(piece), "\\%03o", *p);
    } else {
      piece[0] = static_cast<char>(*p);
    }
    const size_t len = std::strlen(piece);
    if (n + len >= size) break;
    std::memcpy(out + n, piece, len);
    n += len;
  }
  out[n] = '\0';
  return n;
}
