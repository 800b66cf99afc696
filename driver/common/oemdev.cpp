// Checksum and monochrome defaults of the private DEVMODE part.
#include "oemdev.h"

#include <cstring>

uint32_t CalcOEMDEVChecksum(const OEMDEV* dev) {
  if (!dev) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(dev);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kOemdevChecksumBytes; i += 4) {
    const uint32_t word = static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8) |
                          (static_cast<uint32_t>(bytes[i + 2]) << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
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
