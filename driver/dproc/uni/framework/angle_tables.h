// The cosine and sine of every whole degree, times 1,000,000 and rounded, in tables that start at -180
// degrees: the stamp preview and the glyph tests of stamps turn their boxes with them.
#pragma once

#include <cstdint>

inline constexpr int kAngleTableSize = 360;
// kAngleTableSize entries each; entry i is the value at i - 180 degrees.
extern const int32_t* const CosTable;
extern const int32_t* const SinTable;

// The table entry of an angle in whole degrees (any value; taken modulo 360).
int32_t CosOfDegrees(int angle);
int32_t SinOfDegrees(int angle);
