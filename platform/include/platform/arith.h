// Platform layer: integer arithmetic helpers.
#pragma once

#include "platform/types.h"

// (number * numerator) / denominator with a 64-bit intermediate, rounded half away from zero as the
// platform does. Answers -1 when the denominator is 0 or the result does not fit in 32 bits.
PLATFORM_API int WINAPI MulDiv(int number, int numerator, int denominator);
