/*
 * Computes number * numerator / denominator through a 64-bit product, so the intermediate cannot
 * overflow, and rounds to the nearest integer.
 */
#include "platform/arith.h"

#include <cstdlib>

int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = static_cast<long long>(number) * numerator;
  long long d = denominator;
  bool negative = (product < 0) != (d < 0);
  unsigned long long p = static_cast<unsigned long long>(product < 0 ? -product : product);
  unsigned long long q = static_cast<unsigned long long>(d < 0 ? -d : d);
  // For -7 * 1 / 2: (7 + 1) / 2 = 4, so -4.
  unsigned long long r = (p + q / 2) / q;  // half away from zero on the magnitudes
  if (r > 0x7fffffffULL + (negative ? 1 : 0)) return -1;
  long long result = negative ? -static_cast<long long>(r) : static_cast<long long>(r);
  return static_cast<int>(result);
}
