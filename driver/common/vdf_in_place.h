// Strings of a description file read in place, without a copy, for readers that copy them once, straight to
// where they are kept. Inline, so that the readers' start-up code stays where it was.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vdf_file.h"

// VdfStringInPlace: the 8-bit string at offset and its length, when the file is held whole and its NUL comes
// within 320 bytes (what ReadVdfString then reads); null otherwise (the caller reads it with ReadVdfString).
inline const char* VdfStringInPlace(const VdfFile* file, DWORD offset, size_t* length) {
  if (!file || !file->pBuffer || offset >= file->nBufferSize) return nullptr;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(file->nBufferSize - offset, kVdfMaxString));
  const void* nul = std::memchr(file->pBuffer + offset, 0, n);
  if (!nul) return nullptr;
  *length = static_cast<size_t>(static_cast<const BYTE*>(nul) - (file->pBuffer + offset));
  return reinterpret_cast<const char*>(file->pBuffer + offset);
}
// VdfWideStringInPlace: the UTF-16 string's length in units, *units its first byte (the units may be unaligned),
// when the file is held whole and its terminator comes within 320 units; -1 when no terminator comes within 320
// units (ReadVdfWideString fails); kVdfNotInPlace when the file is not held whole or ends before the terminator
// (the caller reads the string with ReadVdfWideString).
inline constexpr int kVdfNotInPlace = -2;
inline int VdfWideStringInPlace(const VdfFile* file, DWORD offset, const BYTE** units) {
  if (!file || !file->pBuffer || offset >= file->nBufferSize) return kVdfNotInPlace;
  const BYTE* p = file->pBuffer + offset;
  const size_t count = static_cast<size_t>(std::min<uint64_t>((file->nBufferSize - offset) / 2, kVdfMaxString));
  size_t i = 0;
  // Four units at a time: the lowest unit the test marks is the first zero unit (a borrow only runs upwards,
  // from a zero unit into the ones after it).
  static_assert(std::endian::native == std::endian::little);
  for (; i + 4 <= count; i += 4) {
    uint64_t w;
    std::memcpy(&w, p + 2 * i, sizeof(w));
    if (const uint64_t zero = (w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull) {
      *units = p;
      return static_cast<int>(i + static_cast<size_t>(std::countr_zero(zero)) / 16);
    }
  }
  for (; i < count; ++i)
    if (p[2 * i] == 0 && p[2 * i + 1] == 0) {
      *units = p;
      return static_cast<int>(i);
    }
  return count == kVdfMaxString ? -1 : kVdfNotInPlace;
}
