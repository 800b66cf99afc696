// The strings of a constant table packed into one block of characters when the program is built, each named by
// its offset in the block. A table whose rows would point to their strings holds offsets instead: it needs no
// relocation when its library loads, so it stays read-only data and none of its pages is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace packed_texts {

constexpr bool Same(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

constexpr size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The characters a block of these strings takes: each string with its terminator, a string equal to the one
// before it sharing that one's place (tables often name the same text twice in a row). Linear in the strings,
// so that it stays within the compilers' limits on work done while building.
template <size_t N>
constexpr size_t BlockSize(const std::array<const char*, N>& strings) {
  size_t size = 0;
  for (size_t i = 0; i < N; ++i)
    if (i == 0 || !Same(strings[i], strings[i - 1])) size += Length(strings[i]) + 1;
  return size;
}

template <size_t Chars, size_t N>
struct Block {
  static_assert(Chars <= UINT16_MAX, "offsets are 16 bits");
  char text[Chars];
  uint16_t at[N];  // the offset of each string, as given to Pack
  constexpr const char* operator[](size_t i) const { return text + at[i]; }
};

// The block of the strings (Chars = BlockSize(strings)).
template <size_t Chars, size_t N>
constexpr Block<Chars, N> Pack(const std::array<const char*, N>& strings) {
  Block<Chars, N> block{};
  size_t used = 0;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0 && Same(strings[i], strings[i - 1])) {
      block.at[i] = block.at[i - 1];
      continue;
    }
    block.at[i] = static_cast<uint16_t>(used);
    for (size_t c = 0;; ++c) {
      block.text[used++] = strings[i][c];
      if (!strings[i][c]) break;
    }
  }
  return block;
}

}  // namespace packed_texts
