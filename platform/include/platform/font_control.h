// Platform layer: font behaviour tests can set.
#pragma once

#include "platform/types.h"

namespace platform {

// GetCharABCWidthsW fails (FALSE, ERROR_NOT_ENOUGH_MEMORY) for a font whose em height exceeds pixels, as a
// rasteriser does that cannot build glyphs that large; 0 (the default) sets no limit.
PLATFORM_API void SetGlyphWidthsHeightLimit(int pixels);
// GetCharABCWidthsW fails (FALSE, ERROR_NOT_SUPPORTED) at every size for fonts of this face, as it does for a
// face whose glyph widths the function cannot give; nullptr or an empty name (the default) names none.
PLATFORM_API void SetFaceWithoutGlyphWidths(const char16_t* face);

}  // namespace platform
