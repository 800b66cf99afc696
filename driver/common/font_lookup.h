// Finding a TrueType font of a device context by its face name, shared by the stamp and watermark pages and
// the rendering plug-in's watermark code (the source file is compiled into both).
#pragma once

#include <platform/win32.h>

// Enumerates dc's fonts of that face (any character set); only TrueType fonts whose face name equals
// faceName exactly count. A font whose lfItalic equals italic is preferred, else any is taken. Its LOGFONTW
// goes to logFont with lfWidth 0, lfWeight 0 and lfItalic = italic. 1 found; 0 not found (logFont unchanged).
int FindFontByFaceName(HDC dc, int ignored, const WCHAR* faceName, BYTE italic, LOGFONTW* logFont);
