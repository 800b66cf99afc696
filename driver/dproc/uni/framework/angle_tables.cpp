// The angle tables, computed once when the library loads.
#include "angle_tables.h"

#include <array>
#include <cmath>

namespace {

// Fills two 360-entry tables during static initialization; the exported pointers and the two
// lookup functions read the same arrays, the functions after folding the angle into an index.
constexpr double kPi = 3.14159265358979323846;

std::array<int32_t, kAngleTableSize> Build(bool sine) {
  std::array<int32_t, kAngleTableSize> t{};
  for (int i = 0; i < kAngleTableSize; ++i) {
    const double radians = (i - 180) * kPi / 180.0;
    t[i] = static_cast<int32_t>(std::lround((sine ? std::sin(radians) : std::cos(radians)) * 1000000.0));
  }
  return t;
}

const std::array<int32_t, kAngleTableSize> g_cos = Build(false);
const std::array<int32_t, kAngleTableSize> g_sin = Build(true);

// The first remainder can be negative, hence the added 360: -190 gives -10, then 350, the entry of
// 170 degrees.
int IndexOf(int angle) { return ((angle + 180) % 360 + 360) % 360; }

}  // namespace

const int32_t* const CosTable = g_cos.data();
const int32_t* const SinTable = g_sin.data();

int32_t CosOfDegrees(int angle) { return g_cos[IndexOf(angle)]; }
int32_t SinOfDegrees(int angle) { return g_sin[IndexOf(angle)]; }
