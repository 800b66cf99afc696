// Registry key times for tests that check whether a value was written.
#pragma once

#include <platform/win32.h>

#include <cstdint>

namespace tn47test {

// A registry key's last-write time as one 64-bit count (0, with a failure, when it cannot be read). Returns a
// moment after reading it, so that a write made after the call carries a later time even on a coarse clock.
uint64_t KeyLastWriteTime(HKEY key);

}  // namespace tn47test
