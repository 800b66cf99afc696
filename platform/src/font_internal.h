// Fonts: the face-name map over the DejaVu files, fonts realised for a DC (size, style,
// rotation) and glyph outlines in pixels.
#pragma once

#include <string>
#include <vector>

#include "gdi_internal.h"

namespace platform::gdi {

// One face name the platform knows, and the DejaVu file behind it.
struct FaceEntry {
  const char16_t* name;
  const char* regularFile;
  const char* boldFile;  // null: no bold style of its own (bold is simulated)
  BYTE pitchAndFamily;
  std::vector<BYTE> charsets;  // the first is the face's own
  bool enumerated;             // aliases resolve but are not listed
  bool raster = false;         // stands in for a raster font: no ABC widths (GetCharABCWidthsW fails)
};

// Folder of the DejaVu faces (Debian's fonts-dejavu-core).
extern const char* const kFontDir;

const std::vector<FaceEntry>& Faces();
// The entry for a face name (case-insensitive); unknown names get a fallback by pitch/family.
const FaceEntry& FindFace(const char16_t* name, BYTE pitchAndFamily, bool* exact);

// A point of an outline in pixels, y up, with its FreeType tag.
struct OutlinePoint {
  double x, y;
  bool on;  // on the curve (else a quadratic control point)
};
struct GlyphOutline {
  std::vector<std::vector<OutlinePoint>> contours;
  bool Empty() const { return contours.empty(); }
  void Bounds(double& xmin, double& ymin, double& xmax, double& ymax) const;
};

// A font as realised on a DC: everything in device pixels.
struct RealFont {
  const FaceEntry* face = nullptr;
  std::u16string faceName;  // as asked (or the fallback's name)
  FT_Face ft = nullptr;
  bool boldFile = false, simBold = false, simItalic = false;
  int ppem = 0;
  double scale = 0;   // pixels per font unit
  double xScale = 1;  // horizontal stretch asked by a non-zero width
  double angle = 0;   // escapement in radians, counter-clockwise
  double cosA = 1, sinA = 0;
  LOGFONTW lf{};
  BYTE charset = ANSI_CHARSET;
  TEXTMETRICW tm{};  // device units

  // Glyph index of a character (symbol faces take the private-use range).
  UINT Glyph(UINT ch) const;
  // Advance width in pixels (the simulated bold adds one).
  int Advance(UINT glyph) const;
  // The glyph's outline: styled (bold, italic), turned by the escapement when rotate is set.
  bool Outline(UINT glyph, bool rotate, GlyphOutline& out) const;
};

// Realises the DC's current font; false (and ERROR_INVALID_HANDLE / ERROR_FILE_NOT_FOUND) when
// the face files are missing.
bool Realize(const Dc& dc, RealFont& rf);
bool RealizeLogFont(const LOGFONTW& lf, int deviceHeight, RealFont& rf, int deviceWidth = 0);

}  // namespace platform::gdi
