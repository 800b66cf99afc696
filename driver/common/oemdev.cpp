// Checksum and monochrome defaults of the private DEVMODE part.
#include "oemdev.h"

#include <bit>
#include <cstdint>
#include <cstring>

uint32_t CalcOEMDEVChecksum(const OEMDEV* dev) {
  if (!dev) return 0;
  // The sum of the record's little-endian 32-bit words (the checksum field's own word excluded), each word read
  // whole and summed in several lanes at once: the record is summed at every check and every save.
  static_assert(kOemdevChecksumBytes % 4 == 0 && std::endian::native == std::endian::little);
  const auto* bytes = reinterpret_cast<const uint8_t*>(dev);
  constexpr uint32_t kWhole = kOemdevChecksumBytes / 16 * 16;
  uint32_t lanes[4] = {0, 0, 0, 0};  // four words at a time, added lane by lane
  for (uint32_t i = 0; i < kWhole; i += 16) {
    uint32_t words[4];
    std::memcpy(words, bytes + i, sizeof(words));
    for (int k = 0; k < 4; ++k) lanes[k] += words[k];
  }
  uint32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (uint32_t i = kWhole; i < kOemdevChecksumBytes; i += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + i, sizeof(word));
    sum += word;
  }
  return sum;
}

int ApplyMonoDefaults(OEMDEV* dev) {
  if (!dev) return 0;
  dev->DevOvlInfo.DevOvlSurface.nDevOvlColor = 2;
  dev->DevOvlInfo.DevOvlBack.nDevOvlColor = 2;
  dev->nColorMode = 1;
  dev->nCPE_CP_Color = 1;
  dev->nCPE_SS_Color = 1;
  dev->DateTimePageNo.nDT_Color = 1;
  dev->DateTimePageNo.nPN_PrintNumColor = 1;
  dev->nHFE_TextColor = 1;
  return 1;
}
