// The multibyte cut helpers (platform/string_helpers.h), one source for both builds: the Linux layer builds it
// into libplatform.so, the Windows build into its support library. Lead bytes come from IsDBCSLeadByteEx, the
// stand-in's on Linux, the system's on Windows.
#include <cstring>

#include "platform/strings.h"

size_t MultiByteCutLength(UINT codePage, LPCSTR s, size_t len, size_t maxBytes) {
  if (!s) return 0;
  if (len <= maxBytes) maxBytes = len;
  size_t i = 0;
  while (i < maxBytes) {
    size_t step = 1;
    if (codePage == CP_UTF8) {
      auto b = static_cast<unsigned char>(s[i]);
      step = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // A continuation run shorter than its lead announces counts as the bytes present.
      size_t k = 1;
      while (k < step && i + k < len && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
      step = k;
    } else if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(s[i])) && i + 1 < len) {
      step = 2;
    }
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

int CopyMultiByteBounded(UINT codePage, LPSTR dst, size_t cb, LPCSTR src) {
  if (!dst || !src || cb == 0) return -1;
  const size_t n = MultiByteCutLength(codePage, src, std::strlen(src), cb - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return static_cast<int>(n);
}
