// Glyph tests of stamp and watermark texts.
#include "glyph_tests.h"

#include <algorithm>
#include <cstdint>

int HasGlyphWidths(HDC dc, const WCHAR* text) {
  if (!text) return 0;
  for (const WCHAR* p = text; *p; ++p) {
    ABC abc{};
    if (!GetCharABCWidthsW(dc, *p, *p, &abc)) return 0;
  }
  return 1;
}

int TestTextGlyphsAt(HDC dc, int /*x*/, int /*y*/, int /*angle*/, const WCHAR* text, int /*stampKind*/) {
  return HasGlyphWidths(dc, text);
}

int TestTiledTextGlyphs(HDC dc, int /*textWidth*/, int /*textHeight*/, int /*textExtent*/, const WCHAR* text,
                        int stampKind, int angle, int /*spacingPercent*/, int offsetXPercent, int offsetYPercent,
                        int areaWidth, int areaHeight) {
  // The glyph test does not depend on where a tile lies, so every tile answers as the first one does: the
  // first tile (at the offsets) decides, and no walk over a possibly huge area is made.
  int64_t x = int64_t{areaWidth} * offsetXPercent / 100;
  int64_t y = int64_t{areaHeight} * offsetYPercent / 100;
  return TestTextGlyphsAt(dc, static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                          static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)), ((angle % 360) + 360) % 360,
                          text, stampKind);
}
