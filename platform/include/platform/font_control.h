// Platform layer: font behaviour tests can set.
#pragma once

#include "platform/types.h"

namespace platform {

// GetCharABCWidthsW fails (FALSE, ERROR_NOT_ENOUGH_MEMORY) for a font whose em height exceeds pixels, as a
// rasteriser does that cannot build glyphs that large; 0 (the default) sets no limit.
PLATFORM_API void SetGlyphWidthsHeightLimit(int pixels);

}  // namespace platform
