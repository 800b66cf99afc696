// Platform layer, for tests: a count of the waits Sleep made, so that a test tells how often code waited
// without timing it.
#pragma once

#include "platform/types.h"

namespace platform {

// How many times Sleep was called in the process, by any thread.
PLATFORM_API ULONGLONG SleepCalls();

}  // namespace platform
