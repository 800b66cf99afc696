// Font faces: the names callers ask for, mapped onto the DejaVu files of fonts-dejavu-core at
// their fixed Debian paths (never whatever else the machine has), so that metrics and outlines
// are the same everywhere. Realising a font for a DC, and the font enumeration.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "font_internal.h"

namespace platform::gdi {

// Turns a requested font into one that can be measured and drawn. FindFace picks a table row by
// name, or by pitch and family; RealizeLogFont opens that row's file and fills a RealFont with
// size, scale, rotation and text metrics; RealFont's methods then read glyphs through it, so they
// need a realised font. Realize does this for a DC by first scaling the logical height and width
// to device pixels, and the enumeration realises table rows at a fixed height. The FreeType
// library, the open faces and the unscaled advances live in function statics without a lock of
// their own, so the exported functions hold Lock() while they realise.
const char* const kFontDir = "/usr/share/fonts/truetype/dejavu/";

namespace {

constexpr const char* kSans = "DejaVuSans.ttf";
constexpr const char* kSansBold = "DejaVuSans-Bold.ttf";
constexpr const char* kMono = "DejaVuSansMono.ttf";
constexpr const char* kMonoBold = "DejaVuSansMono-Bold.ttf";
constexpr const char* kSerif = "DejaVuSerif.ttf";
constexpr const char* kSerifBold = "DejaVuSerif-Bold.ttf";

// Shear of the simulated italic (x += y * slant).
constexpr double kItalicSlant = 0.2126;

}  // namespace

// Row order matters: FindFace falls back to rows 0, 1 and 2 by index, and the enumeration lists
// faces in this order. New rows belong after the first three.
const std::vector<FaceEntry>& Faces() {
  // Built once on first use and not changed afterwards, because FindFace returns references into
  // it and RealFont keeps a pointer to a row.
  static const std::vector<FaceEntry> faces = {
      {u"Arial", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, true},
      {u"Courier New", kMono, kMonoBold, FIXED_PITCH | FF_MODERN, {ANSI_CHARSET}, true},
      {u"Times New Roman", kSerif, kSerifBold, VARIABLE_PITCH | FF_ROMAN, {ANSI_CHARSET}, true},
      {u"Tahoma", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, true},
      {u"Microsoft Sans Serif", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, true},
      {u"Symbol", kSans, nullptr, VARIABLE_PITCH | FF_DECORATIVE, {SYMBOL_CHARSET}, true},
      {u"Wingdings", kSans, nullptr, VARIABLE_PITCH | FF_DECORATIVE, {SYMBOL_CHARSET}, true},
      {u"MS Gothic", kMono, nullptr, FIXED_PITCH | FF_MODERN, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"ＭＳ ゴシック", kMono, nullptr, FIXED_PITCH | FF_MODERN, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"MS PGothic", kSans, nullptr, VARIABLE_PITCH | FF_SWISS, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"ＭＳ Ｐゴシック", kSans, nullptr, VARIABLE_PITCH | FF_SWISS, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"MS UI Gothic", kSans, nullptr, VARIABLE_PITCH | FF_SWISS, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"MS Mincho", kSerif, nullptr, FIXED_PITCH | FF_ROMAN, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"ＭＳ 明朝", kSerif, nullptr, FIXED_PITCH | FF_ROMAN, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"MS PMincho", kSerif, nullptr, VARIABLE_PITCH | FF_ROMAN, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"ＭＳ Ｐ明朝", kSerif, nullptr, VARIABLE_PITCH | FF_ROMAN, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"Meiryo", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"メイリオ", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      {u"Meiryo UI", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {SHIFTJIS_CHARSET, ANSI_CHARSET}, true},
      // Names that resolve but are not listed: the dialog font aliases and the stock fonts; the stock fonts
      // stand in for raster fonts.
      {u"MS Shell Dlg", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, false},
      {u"MS Shell Dlg 2", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, false},
      {u"MS Sans Serif", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, false, true},
      {u"System", kSans, kSansBold, VARIABLE_PITCH | FF_SWISS, {ANSI_CHARSET}, false, true},
      {u"Courier", kMono, kMonoBold, FIXED_PITCH | FF_MODERN, {ANSI_CHARSET}, false, true},
      {u"Terminal", kMono, kMonoBold, FIXED_PITCH | FF_MODERN, {ANSI_CHARSET}, false, true},
      {u"Fixedsys", kMono, kMonoBold, FIXED_PITCH | FF_MODERN, {ANSI_CHARSET}, false, true},
  };
  return faces;
}

namespace {

// Folds only a to z, so accented and full-width letters must match exactly. Both strings must be
// non-null and end in a zero.
bool SameName(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = *a >= u'a' && *a <= u'z' ? static_cast<char16_t>(*a - 32) : *a;
    char16_t y = *b >= u'a' && *b <= u'z' ? static_cast<char16_t>(*b - 32) : *b;
    if (x != y) return false;
    // The characters are equal here, so a zero means both names ended together; a mere prefix has
    // already failed, its terminator having met a letter.
    if (!x) return true;
  }
}

}  // namespace

// Cannot fail: the first matching row wins, and a null, empty or unknown name gets a fallback row.
// An alias that is not enumerated still counts as exact, and exact itself may be null.
const FaceEntry& FindFace(const char16_t* name, BYTE pitchAndFamily, bool* exact) {
  const auto& faces = Faces();
  if (name && name[0])
    for (auto& f : faces)
      if (SameName(f.name, name)) {
        if (exact) *exact = true;
        return f;
      }
  if (exact) *exact = false;
  // Unknown names: the platform's mapper picks by pitch and family.
  if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return faces[1];
  // The fixed-pitch test comes first, so a request for FIXED_PITCH | FF_ROMAN gets Courier New and
  // not Times New Roman.
  if ((pitchAndFamily & 0xF0) == FF_ROMAN) return faces[2];
  return faces[0];
}

// Takes in the control points as well as the points on the curve, so the box can be larger than
// the drawn shape.
void GlyphOutline::Bounds(double& xmin, double& ymin, double& xmax, double& ymax) const {
  // Without points the range stays inverted (minimum above maximum), so callers test Empty()
  // before they use the box.
  xmin = ymin = 1e300;
  xmax = ymax = -1e300;
  for (auto& c : contours)
    for (auto& p : c) {
      xmin = std::min(xmin, p.x);
      xmax = std::max(xmax, p.x);
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
}

namespace {

// The initialiser runs once; a failed start is kept as null and not tried again.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l)) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Faces stay open for the life of the process, one per file.
FT_Face OpenFace(const char* file) {
  // Table rows that name the same file share one FT_Face, and with it the current size and glyph
  // slot. That is why Outline sets the size before it loads a glyph.
  static std::map<std::string, FT_Face> open;
  auto it = open.find(file);
  if (it != open.end()) return it->second;
  FT_Library lib = Library();
  if (!lib) return nullptr;
  FT_Face face = nullptr;
  std::string path = std::string(kFontDir) + file;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) face = nullptr;
  if (face && FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
    // DejaVu always has a Unicode map; keep whatever FreeType chose otherwise.
  }
  // A failed open is stored as null too, so a missing file is tried once and later requests fail
  // at once.
  open[file] = face;
  return face;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long Round(double v) { return std::lround(v); }

}  // namespace

// The size comes from deviceHeight and deviceWidth in pixels; the height and width inside lf are
// only stored. Pass a fresh rf: xScale is written only when a width is asked for, and after a
// failure rf is partly filled.
bool RealizeLogFont(const LOGFONTW& lf, int deviceHeight, RealFont& rf, int deviceWidth) {
  bool exact = false;
  const FaceEntry& face = FindFace(lf.lfFaceName, lf.lfPitchAndFamily, &exact);
  rf.face = &face;
  rf.faceName = face.name;
  rf.lf = lf;
  // FW_DONTCARE counts as normal. Weights collapse to two styles: 500 stays regular, 600 and above
  // is bold.
  int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  bool bold = weight >= FW_SEMIBOLD;
  // At most one of boldFile and simBold is set: the bold file wins where the row has one,
  // otherwise the regular outline is thickened.
  rf.boldFile = bold && face.boldFile;
  rf.simBold = bold && !face.boldFile;
  // The table has no italic files, so italic is done by shearing the upright outline.
  rf.simItalic = lf.lfItalic != 0;
  rf.ft = OpenFace(rf.boldFile ? face.boldFile : face.regularFile);
  if (!rf.ft) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Both tables belong to the face and must not be freed. OS/2 supplies the cell and average
  // width, hhea the line gap and widest advance.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(rf.ft, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(rf.ft, FT_SFNT_HHEA));
  if (!os2 || !hhea) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  double upem = rf.ft->units_per_EM;
  // usWinDescent counts downwards as a positive number, so the sum is the whole cell. With a
  // 2048-unit em and a 2400-unit cell, height 24 gives 24 * 2048 / 2400 = 20 pixels per em, while
  // height -24 gives 24.
  double cell = static_cast<double>(os2->usWinAscent) + os2->usWinDescent;
  // Negative heights are the em height, positive ones the cell height; zero a 12-point default.
  if (deviceHeight < 0)
    rf.ppem = -deviceHeight;
  else if (deviceHeight > 0)
    rf.ppem = static_cast<int>(Round(deviceHeight * upem / cell));
  else
    rf.ppem = 16;
  if (rf.ppem < 1) rf.ppem = 1;
  if (rf.ppem > 16384) rf.ppem = 16384;
  // At 16 pixels per em and 2048 units, a 1024-unit advance becomes 8 pixels.
  rf.scale = rf.ppem / upem;
  // The compatible graphics mode turns the characters with the escapement.
  int tenths = lf.lfEscapement % 3600;
  // The remainder keeps the sign of the escapement, so -900 becomes 2700 and meets the same case.
  if (tenths < 0) tenths += 3600;
  rf.angle = tenths * M_PI / 1800.0;
  // Quarter turns get exact values because cos(M_PI / 2) is not quite zero in floating point; the
  // tiny remainder could push the floor and ceil of a glyph box out by a pixel.
  switch (tenths) {
    case 0:
      rf.cosA = 1;
      rf.sinA = 0;
      break;
    case 900:
      rf.cosA = 0;
      rf.sinA = 1;
      break;
    case 1800:
      rf.cosA = -1;
      rf.sinA = 0;
      break;
    case 2700:
      rf.cosA = 0;
      rf.sinA = -1;
      break;
    default:
      rf.cosA = std::cos(rf.angle);
      rf.sinA = std::sin(rf.angle);
      break;
  }
  // The face's own set stands unless the row lists the one asked for: MS Gothic can answer
  // ANSI_CHARSET, but Arial asked for SHIFTJIS_CHARSET stays ANSI.
  rf.charset = face.charsets[0];
  if (lf.lfCharSet != DEFAULT_CHARSET)
    for (BYTE c : face.charsets)
      if (c == lf.lfCharSet) rf.charset = c;

  auto& tm = rf.tm;
  tm = TEXTMETRICW{};
  tm.tmAscent = Round(os2->usWinAscent * rf.scale);
  tm.tmDescent = Round(os2->usWinDescent * rf.scale);
  // Adds the rounded parts so that ascent plus descent equals the height exactly: 14.6 and 3.6
  // give 15 + 4 = 19, where rounding the sum would give 18.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - rf.ppem;
  // The hhea descender is negative below the baseline, hence the subtraction.
  double hheaHeight = static_cast<double>(hhea->Ascender) - hhea->Descender + hhea->Line_Gap;
  tm.tmExternalLeading = std::max(0L, Round((hheaHeight - cell) * rf.scale));
  // A width asks for the average character width: the glyphs are stretched to it.
  double naturalAvg = os2->xAvgCharWidth * rf.scale;
  // Stretches horizontally only: a natural average of 8 pixels and a requested 12 give 1.5. Zero
  // keeps the natural proportions.
  if (deviceWidth > 0 && naturalAvg > 0) rf.xScale = deviceWidth / naturalAvg;
  tm.tmAveCharWidth = Round(os2->xAvgCharWidth * rf.scale * rf.xScale);
  tm.tmMaxCharWidth = Round(hhea->advance_Width_Max * rf.scale * rf.xScale);
  tm.tmWeight = rf.boldFile || rf.simBold ? FW_BOLD : FW_NORMAL;
  // Matches the pixel that Advance adds to each glyph of a simulated bold.
  if (rf.simBold) {
    tm.tmAveCharWidth += 1;
    tm.tmMaxCharWidth += 1;
  }
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  bool symbol = rf.charset == SYMBOL_CHARSET;
  tm.tmFirstChar = symbol ? 0x1E : 0x1E;
  tm.tmLastChar = symbol ? 0xFF : static_cast<WCHAR>(std::min<int>(os2->usLastCharIndex, 0xFFFC));
  tm.tmDefaultChar = symbol ? 0x1F : 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  // TMPF_FIXED_PITCH set means a variable-pitch font, as on the platform.
  bool fixed = (face.pitchAndFamily & 3) == FIXED_PITCH;
  // The pitch bits of the table are replaced by the TMPF flags: Arial gives 0x20 | 2 | 4 | 1 =
  // 0x27, Courier New 0x30 | 2 | 4 = 0x36.
  tm.tmPitchAndFamily =
      static_cast<BYTE>((face.pitchAndFamily & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = rf.charset;
  return true;
}

// Uses the absolute scale, so a flipped axis cannot turn a cell height into an em height.
bool Realize(const Dc& dc, RealFont& rf) {
  auto font = CurrentFont(dc);
  if (!font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  double h = font->lf.lfHeight * std::fabs(ScaleY(dc));
  int dh = static_cast<int>(std::lround(h));
  // A small height must not round to zero, which would select the 16-pixel default. Height -3 at
  // scale 0.1 rounds to 0 and becomes -1, keeping its meaning as an em height.
  if (font->lf.lfHeight != 0 && dh == 0) dh = font->lf.lfHeight < 0 ? -1 : 1;
  int dw = static_cast<int>(std::lround(std::abs(font->lf.lfWidth) * std::fabs(ScaleX(dc))));
  return RealizeLogFont(font->lf, dh, rf, dw);
}

UINT RealFont::Glyph(UINT ch) const {
  UINT c = ch;
  // Symbol text may come in either range: 0xF041 and 0x41 find the same glyph.
  if (charset == SYMBOL_CHARSET && c >= 0xF000 && c <= 0xF0FF) c &= 0xFF;
  UINT g = FT_Get_Char_Index(ft, c);
  return g;  // 0 is the face's missing-glyph box
}

int RealFont::Advance(UINT glyph) const {
  // Advances in font units do not depend on the size: kept per face and glyph.
  static std::map<std::pair<FT_Face, UINT>, FT_Pos> units;
  auto key = std::make_pair(ft, glyph);
  auto it = units.find(key);
  if (it == units.end()) {
    // A failed load gives width 0 and is not stored, so the next call tries again.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_NO_SCALE)) return 0;
    it = units.emplace(key, ft->glyph->metrics.horiAdvance).first;
  }
  // Each glyph is rounded by itself, so a string's width is a sum of whole pixels: 1139 units at
  // 16 / 2048 is 8.9, hence 9.
  int adv = static_cast<int>(Round(it->second * scale * xScale));
  return adv + (simBold ? 1 : 0);
}

// True with no contours is a normal result, as for a space. On false no last error is set here;
// that is left to the caller.
bool RealFont::Outline(UINT glyph, bool rotate, GlyphOutline& out) const {
  out.contours.clear();
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(ppem))) return false;
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline& o = slot->outline;
  if (simBold && o.n_points > 0) {
    // The product is the em in 1/64 pixel, so the strength is a 24th of the em: at 24 pixels per
    // em, 1536 / 24 = 64, one pixel. This changes the glyph slot, which the next load overwrites.
    FT_Pos strength = FT_MulFix(ft->units_per_EM, ft->size->metrics.y_scale) / 24;
    FT_Outline_EmboldenXY(&o, strength, strength);
  }
  int start = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    // The index of the contour's last point, inclusive, so the next contour starts one past it.
    int end = o.contours[c];
    std::vector<OutlinePoint> pts;
    for (int i = start; i <= end; ++i) {
      // FreeType's scaled coordinates are in 1/64 pixel: 96 is 1.5.
      double x = o.points[i].x / 64.0 * xScale, y = o.points[i].y / 64.0;
      // The order is stretch, shear, rotate. Shearing before the turn keeps the slant relative to
      // the baseline; a point 10 pixels up moves 2.126 to the right.
      if (simItalic) x += y * kItalicSlant;
      if (rotate) {
        // Counter-clockwise with y up: at 90 degrees (10, 0) becomes (0, 10).
        double rx = x * cosA - y * sinA, ry = x * sinA + y * cosA;
        x = rx;
        y = ry;
      }
      pts.push_back(OutlinePoint{x, y, FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON});
    }
    start = end + 1;
    // Drops single-point contours, which enclose nothing; OutlineRecords counts on at least two
    // points when it looks for a start.
    if (pts.size() >= 2) out.contours.push_back(std::move(pts));
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

const char16_t* ScriptName(BYTE charset) {
  switch (charset) {
    case SHIFTJIS_CHARSET:
      return u"Japanese";
    case SYMBOL_CHARSET:
      return u"Symbol";
    default:
      return u"Western";
  }
}

// cap counts characters with the terminator and must be at least 1. Longer names are cut:
// LF_FACESIZE, 32, keeps 31.
void Copy16(WCHAR* dst, size_t cap, const std::u16string& s) {
  size_t n = std::min(cap - 1, s.size());
  std::memcpy(dst, s.data(), n * sizeof(WCHAR));
  dst[n] = 0;
}

// The records an enumeration hands to its callback for one face, style and character set.
bool EnumRecords(const FaceEntry& f, bool bold, BYTE charset, ENUMLOGFONTEXW& elf, NEWTEXTMETRICEXW& ntm) {
  LOGFONTW lf{};
  lf.lfHeight = 16;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = charset;
  lf.lfPitchAndFamily = f.pitchAndFamily;
  Copy16(lf.lfFaceName, LF_FACESIZE, f.name);
  RealFont rf;
  // A positive 16 is a cell height, so records describe a 16-pixel cell whatever the DC's mapping
  // is.
  if (!RealizeLogFont(lf, 16, rf)) return false;
  elf = ENUMLOGFONTEXW{};
  elf.elfLogFont = lf;
  elf.elfLogFont.lfHeight = rf.tm.tmHeight;
  elf.elfLogFont.lfWidth = rf.tm.tmAveCharWidth;
  elf.elfLogFont.lfOutPrecision = OUT_STROKE_PRECIS;
  elf.elfLogFont.lfClipPrecision = CLIP_STROKE_PRECIS;
  elf.elfLogFont.lfQuality = DRAFT_QUALITY;
  std::u16string style = bold ? u"Bold" : u"Regular";
  std::u16string full = f.name;
  if (bold) full += u" Bold";
  Copy16(elf.elfFullName, LF_FULLFACESIZE, full);
  Copy16(elf.elfStyle, LF_FACESIZE, style);
  Copy16(elf.elfScript, LF_FACESIZE, ScriptName(charset));
  ntm = NEWTEXTMETRICEXW{};
  // NEWTEXTMETRICW begins with the fields of TEXTMETRICW, so they are copied as one block and its
  // extra fields are set after it.
  std::memcpy(&ntm.ntmTm, &rf.tm, sizeof(TEXTMETRICW));
  ntm.ntmTm.ntmFlags = bold ? NTM_BOLD : NTM_REGULAR;
  ntm.ntmTm.ntmSizeEM = rf.ft->units_per_EM;
  // Goes back from pixels to font units, dropping the fraction: height 16 at 14 pixels per em and
  // 2048 units gives 2340.
  ntm.ntmTm.ntmCellHeight = static_cast<UINT>(rf.tm.tmHeight * rf.ft->units_per_EM / std::max(rf.ppem, 1));
  ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(rf.tm.tmAveCharWidth * rf.ft->units_per_EM / std::max(rf.ppem, 1));
  // One bit per code page: bit 17 for Japanese, bit 31 for symbol, bit 0 for Latin 1.
  ntm.ntmFontSig.fsCsb[0] = charset == SHIFTJIS_CHARSET ? 0x00020000u : charset == SYMBOL_CHARSET ? 0x80000000u : 1u;
  return true;
}

}  // namespace

namespace {
// Hands proc a record for each enumerated face (only those called name, when one is given; then with
// every style). allSets walks every character set of a face that matches wantSet (DEFAULT_CHARSET:
// any); otherwise only the face's first set.
int EnumFaces(HDC hdc, const WCHAR* name, bool allSets, BYTE wantSet, FONTENUMPROCW proc, LPARAM param) {
  {
    std::lock_guard g(Lock());
    // The DC is only checked; its font and mapping do not affect the records.
    if (!LookupDc(hdc)) return 0;
  }
  const bool named = name && name[0];
  // The result when no face matches, which sets it apart from the 0 of a bad handle.
  int ret = 1;
  for (auto& f : Faces()) {
    if (!f.enumerated) continue;
    if (named && !SameName(f.name, name)) continue;
    std::vector<bool> styles = {false};
    // Simulated bold is not listed: the name Arial gives a regular and a bold record, MS Gothic
    // only a regular one for each set.
    if (named && f.boldFile) styles.push_back(true);
    for (size_t i = 0; i < f.charsets.size() && (allSets || i == 0); ++i) {
      const BYTE cs = f.charsets[i];
      if (allSets && wantSet != DEFAULT_CHARSET && wantSet != cs) continue;
      for (bool bold : styles) {
        ENUMLOGFONTEXW elf;
        NEWTEXTMETRICEXW ntm;
        {
          // The lock covers only the filling of the records and is released before proc runs the
          // caller's code.
          std::lock_guard g(Lock());
          if (!EnumRecords(f, bold, cs, elf, ntm)) continue;
        }
        ret = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm), TRUETYPE_FONTTYPE, param);
        // A zero from the callback ends the whole enumeration, not just this face.
        if (!ret) return 0;
      }
    }
  }
  return ret;
}
}  // namespace

PLATFORM_API int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lf, FONTENUMPROCW proc, LPARAM param, DWORD) {
  if (!lf || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With a name: every style in every character set; without: one entry per family and set.
  return EnumFaces(hdc, lf->lfFaceName, true, lf->lfCharSet, proc, param);
}

// A null or empty family lists each enumerated face once, with its first character set.
PLATFORM_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return EnumFaces(hdc, family, false, DEFAULT_CHARSET, proc, param);
}

PLATFORM_API int WINAPI EnumFontsW(HDC hdc, LPCWSTR face, FONTENUMPROCW proc, LPARAM param) {
  return EnumFontFamiliesW(hdc, face, proc, param);
}

// Returns the resolved name, so an unknown face reports its fallback. The size query counts the
// terminator but the copy does not: for Arial, a null buffer gives 6, and count 4 stores "Ari" and
// returns 3.
PLATFORM_API int WINAPI GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  std::lock_guard g(Lock());
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  RealFont rf;
  if (!Realize(*dc, rf)) return 0;
  int len = static_cast<int>(rf.faceName.size());
  if (!face) return len + 1;
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = std::min(count - 1, len);
  std::memcpy(face, rf.faceName.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  face[n] = 0;
  return n;
}
