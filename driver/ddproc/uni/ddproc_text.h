// Small text helpers shared by the device library's queries and tables (narrow, NUL-terminated texts).
#pragma once

#include <cstddef>
#include <cstring>

namespace ddproc {

// True when a and b are the same text, ASCII letters compared without case.
inline bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

// Copies at most cb - 1 characters of src (null: none) into dst and always terminates.
inline void CopyText(char* dst, size_t cb, const char* src) {
  size_t n = 0;
  while (src && src[n] && n + 1 < cb) ++n;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace ddproc
