// The default device block: the device's halftone information followed by the default DevOption.
#include <cstring>

#include "printer_records.h"

namespace {

constexpr DEVHTINFO kHalftoneInfo = {
    2,  // HTFlags
    7,  // HTPatternSize
    0,  // DevPelsDPI
    {
        {6810, 3050, 0},      // Red
        {2260, 6550, 0},      // Green
        {1810, 500, 0},       // Blue
        {2000, 2450, 65534},  // Cyan
        {5210, 2100, 0},      // Magenta
        {4750, 5100, 0},      // Yellow
        {3324, 3474, 10000},  // AlignmentWhite
        10000,
        10000,
        10000,  // Red, green and blue gamma
        1422,
        952,  // Magenta and yellow in cyan dye
        787,
        495,  // Cyan and yellow in magenta dye
        324,
        248,  // Cyan and magenta in yellow dye
    },
};

}  // namespace

void ResetDevDMode(void* out) {
  if (!out) return;
  DevDMode block;
  std::memset(&block, 0, sizeof block);
  block.HalftoneInfo = kHalftoneInfo;
  block.Options = DefaultDevOption();
  std::memcpy(out, &block, sizeof block);
}
