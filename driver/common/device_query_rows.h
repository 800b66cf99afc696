// The rows a caller hands the device-dependent library to fill with what a device answers: one per installed
// option and one per input tray. The caller owns them; the library writes only the answer fields.
#pragma once

#include <cstdint>

struct OptionRequestRow {
  char szOption[32];  // in, e.g. "OpHDD"
  char szValue[32];   // out; empty = unknown
};
static_assert(sizeof(OptionRequestRow) == 64);

struct InputTrayStatusRow {
  char szTray[32];  // in, e.g. "InTray2"
  char szPaperSize[32];
  char szOrientation[32];
  char szMediaType[32];
  char szWeight[32];
  char szColor[32];
  char szPrePunched[32];
  int32_t bValid;
};
static_assert(sizeof(InputTrayStatusRow) == 228);
