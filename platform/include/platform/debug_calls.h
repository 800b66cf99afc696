// Platform layer: the captured debug output call by call (tools and tests; see diagnostics.h).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

// The text CapturedDebugText holds, as one entry per OutputDebugString call (the oldest may have lost its
// beginning to the sink's limit): a line a caller gave stays one entry whatever line feeds its text holds.
PLATFORM_API std::vector<std::u16string> CapturedDebugCalls();

}  // namespace platform
