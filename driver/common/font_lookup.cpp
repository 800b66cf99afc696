// Finding a TrueType font by its face name.
#include "font_lookup.h"

namespace {

// Looks a font up in at most two enumerations that share one FontSearch, handed to the callback
// through its LPARAM. AcceptFont filters the candidates and stores the first match there. The
// second pass runs only if the first found nothing.
struct FontSearch {
  const WCHAR* faceName;
  BYTE italic;
  bool anyStyle;  // second pass: any lfItalic
  bool found;
  LOGFONTW font;
};

// Exact, within the face-name field.
bool SameFace(const WCHAR* a, const WCHAR* b) {
  for (int i = 0; i < LF_FACESIZE; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  // No terminator within the 32 units: both names fill the field and are equal.
  return true;
}

int CALLBACK AcceptFont(const LOGFONTW* lf, const TEXTMETRICW*, DWORD fontType, LPARAM param) {
  auto* search = reinterpret_cast<FontSearch*>(param);
  if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
  if (!SameFace(lf->lfFaceName, search->faceName)) return 1;
  // Compares byte values, not truth: lfItalic 255 against italic 1 waits for the second pass.
  if (!search->anyStyle && lf->lfItalic != search->italic) return 1;
  search->font = *lf;
  search->found = true;
  return 0;  // the first accepted font ends the enumeration
}

}  // namespace

int FindFontByFaceName(HDC dc, int /*ignored*/, const WCHAR* faceName, BYTE italic, LOGFONTW* logFont) {
  // At most 31 characters leave room for the terminator in the query.
  if (!faceName || !logFont || lstrlenW(faceName) >= LF_FACESIZE) return 0;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  StringCchCopyW(query.lfFaceName, LF_FACESIZE, faceName);
  FontSearch search{faceName, italic, false, false, {}};
  EnumFontFamiliesExW(dc, &query, AcceptFont, reinterpret_cast<LPARAM>(&search), 0);
  if (!search.found) {
    search.anyStyle = true;
    EnumFontFamiliesExW(dc, &query, AcceptFont, reinterpret_cast<LPARAM>(&search), 0);
  }
  if (!search.found) return 0;
  *logFont = search.font;
  // Zero leaves width and weight (FW_DONTCARE) to the font mapper.
  logFont->lfWidth = 0;
  logFont->lfWeight = 0;
  logFont->lfItalic = italic;
  return 1;
}
