// Glyph tests of stamp and watermark texts: whether the font selected into a device context gives glyph
// widths for every character of a text (fonts that are not TrueType do not), at one placement or at every
// position a repeated stamp is tiled over an area.
#pragma once

#include <platform/win32.h>

// 1 when GetCharABCWidthsW answers for every character of text in dc's font; 0 for a null text or at the
// first character it fails for.
int HasGlyphWidths(HDC dc, const WCHAR* text);
// The glyph test of one placement of a stamp text (x, y, angle in degrees); the answer is HasGlyphWidths of
// the text whatever the placement.
int TestTextGlyphsAt(HDC dc, int x, int y, int angle, const WCHAR* text, int stampKind);
// The glyph test of a stamp repeated over an area of areaWidth x areaHeight (tiles from the text's extent,
// spacing and angle, starting at the offsets in percent of the area). Every tile gives the answer of
// TestTextGlyphsAt, which does not depend on the placement, so the result is HasGlyphWidths of the text.
int TestTiledTextGlyphs(HDC dc, int textWidth, int textHeight, int textExtent, const WCHAR* text, int stampKind,
                        int angle, int spacingPercent, int offsetXPercent, int offsetYPercent, int areaWidth,
                        int areaHeight);
