// Glyph tests of stamp texts: a TrueType face gives glyph widths for every character, at any placement and
// tiling; a face that is not TrueType gives none.
#include "glyph_tests.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include "framework_fixture.h"

namespace {

using frameworktest::PaintDc;

// Selects one font after another into a paint DC and asks the glyph functions about the same text,
// first with Arial and then with System. The helper that selects a font returns the one it
// displaced, so the first call yields the DC's original font and every later swap hands back a
// created font to delete.
constexpr COLORREF kGrey = RGB(128, 128, 128);

TEST(GlyphTests, TrueTypeFacesHaveGlyphWidths) {
  PaintDc paint(100, 100, kGrey);
  auto select = [&](const char16_t* face) {
    LOGFONTW lf{};
    lf.lfHeight = -20;
    StringCchCopyW(lf.lfFaceName, LF_FACESIZE, face);
    return SelectObject(paint.dc(), CreateFontIndirectW(&lf));
  };
  HGDIOBJ old = select(u"Arial");
  EXPECT_EQ(HasGlyphWidths(paint.dc(), u"Confidential"), 1);
  EXPECT_EQ(HasGlyphWidths(paint.dc(), nullptr), 0);
  // The rows include a negative spacing, angles beyond a full turn, an empty area and one of the
  // largest int size; none may change the answer.
  struct Tiling {
    int angle, spacing, offsetX, offsetY, width, height;
  } tilings[] = {
      {0, 0, 0, 0, 2000, 3000},      {45, 50, 10, 20, 2000, 3000}, {-30, -100, 0, 0, 500, 500},
      {359, 1000, 99, 99, 100, 100}, {720, 0, 0, 0, 0, 0},         {90, 0, -50, -50, 2147483647, 2147483647},
  };
  for (const Tiling& t : tilings)
    EXPECT_EQ(TestTiledTextGlyphs(paint.dc(), 120, 20, 130, u"Confidential", 1, t.angle, t.spacing, t.offsetX,
                                  t.offsetY, t.width, t.height),
              1)
        << t.angle;
  // Selecting the old font back returns the created one, which may be deleted only when no DC
  // holds it.
  DeleteObject(SelectObject(paint.dc(), old));
  old = select(u"System");
  EXPECT_EQ(HasGlyphWidths(paint.dc(), u"Confidential"), 0);
  EXPECT_EQ(TestTextGlyphsAt(paint.dc(), 10, 10, 45, u"Confidential", 1), 0);
  EXPECT_EQ(TestTiledTextGlyphs(paint.dc(), 120, 20, 130, u"Confidential", 1, 45, 0, 0, 0, 2000, 3000), 0);
  DeleteObject(SelectObject(paint.dc(), old));
}

}  // namespace
