// The checksum of a compiled description or command file.
//
// The compiler ends every file it writes with a 16-byte trailer: the tag "VDF-CRC1", the number of bytes
// before the trailer (uint32, little-endian) and their CRC-32 (IEEE 802.3, uint32, little-endian). The trailer
// lies after the last section, where no offset of the file points, so a reader that does not know it reads the
// file as before; nothing of the format's own layout changes. A loader that finds the tag checks the sum and
// refuses a file whose bytes changed, rather than reading part of it as missing sections. A file without the
// tag (one written before the trailer existed, or a hand-made fixture) is read as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr char kVdfChecksumTag[8] = {'V', 'D', 'F', '-', 'C', 'R', 'C', '1'};
inline constexpr size_t kVdfChecksumTrailerSize = 16;

// CRC-32 (reflected, polynomial 0xEDB88320) of n bytes.
inline uint32_t VdfCrc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    struct Table {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = table.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

enum class VdfChecksumState { kAbsent, kMatches, kDiffers };

// What the trailer of a whole file (size bytes) says of it.
inline VdfChecksumState CheckVdfChecksum(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kVdfChecksumTrailerSize) return VdfChecksumState::kAbsent;
  const uint8_t* trailer = bytes + size - kVdfChecksumTrailerSize;
  if (std::memcmp(trailer, kVdfChecksumTag, sizeof(kVdfChecksumTag)) != 0) return VdfChecksumState::kAbsent;
  auto le32 = [](const uint8_t* q) {
    return static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 | static_cast<uint32_t>(q[2]) << 16 |
           static_cast<uint32_t>(q[3]) << 24;
  };
  const size_t covered = size - kVdfChecksumTrailerSize;
  if (le32(trailer + 8) != covered || le32(trailer + 12) != VdfCrc32(bytes, covered)) return VdfChecksumState::kDiffers;
  return VdfChecksumState::kMatches;
}

// Appends the trailer over the bytes as they are.
inline void AppendVdfChecksum(std::vector<uint8_t>& bytes) {
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  const uint32_t crc = VdfCrc32(bytes.data(), bytes.size());
  bytes.insert(bytes.end(), kVdfChecksumTag, kVdfChecksumTag + sizeof(kVdfChecksumTag));
  for (uint32_t v : {length, crc})
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
