// Names of at most 32 ASCII characters held in fixed fields (description keywords, section names), compared and
// hashed with the ASCII letters folded, eight bytes at a time: the same bytes are the common case, and only a
// byte that differs is compared lowered.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace folded_names {

constexpr size_t kMaxChars = 32;

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The ASCII capitals of eight bytes lowered at once (no carry crosses a byte).
constexpr uint64_t LowerWord(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  const uint64_t low = x & kLow7;
  const uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3Full;  // high bit set where the byte is 'A' or above
  const uint64_t aboveZ = low + 0x2525252525252525ull;    // high bit set where it is above 'Z'
  return x | ((atLeastA & ~aboveZ & ~x & kHigh) >> 2);
}

// A hash of the first n (at most kMaxChars) characters lowered: names that Same finds equal hash alike.
inline uint32_t Hash(const char* name, size_t n) {
  uint64_t words[kMaxChars / 8] = {};
  std::memcpy(words, name, n);
  uint64_t h = n;
  for (size_t w = 0; w * 8 < n; ++w) h = (h ^ LowerWord(words[w])) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32);
}

// Hash as the library is built: the same value for a name of n (at most kMaxChars) characters, its words put
// together byte by byte (little-endian, as Hash reads them).
constexpr uint32_t HashOfConstant(const char* name, size_t n) {
  uint64_t h = n;
  for (size_t w = 0; w * 8 < n; ++w) {
    uint64_t word = 0;
    for (size_t b = 0; b < 8 && w * 8 + b < n; ++b)
      word |= uint64_t{static_cast<unsigned char>(name[w * 8 + b])} << (8 * b);
    h = (h ^ LowerWord(word)) * 0x9E3779B97F4A7C15ull;
  }
  return static_cast<uint32_t>(h >> 32);
}

// A field of fieldChars bytes (not always terminated) against a name of n characters (n <= fieldChars): the same
// name without regard to the case of ASCII letters, and the field's name no longer.
inline bool Same(const char* field, size_t fieldChars, const char* name, size_t n) {
  if (n < fieldChars && field[n] != '\0') return false;  // the field's name is longer
  for (size_t i = 0; i < n;) {
    if (n - i >= 8) {
      uint64_t a, b;
      std::memcpy(&a, field + i, 8);
      std::memcpy(&b, name + i, 8);
      if (a == b) {
        i += 8;
        continue;
      }
      static_assert(std::endian::native == std::endian::little);  // the lowest set bit is the first byte
      i += static_cast<size_t>(std::countr_zero(a ^ b)) / 8;
    } else if (field[i] == name[i]) {
      ++i;
      continue;
    }
    if (Lower(field[i]) != Lower(name[i])) return false;
    ++i;
  }
  return true;
}

}  // namespace folded_names
