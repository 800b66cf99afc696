// The quality view: the sample picture of the Quality page's preview, an 8-bit DIB pair of TRAXQELR with
// palettes of its own chosen by the colour mode and colour matching, with the two-colour mark.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"
#include "sheet_context.h"

void DrawQualityView(HDC dc, const RECT* rect, LPCPROPSHEETPAGEW pageParam, int fromSnapshot);

// The picture centred on (cx, cy); returns the image's palette for the caller to realise and delete (null
// when the pair is missing or does not hold together).
HPALETTE DrawQualityPicture(HDC dc, const OEMDEV* dev, int cx, int cy);

// The two-colour mark of nSelectTwoColors in the quality view (nColorMode 2 only).
void DrawTwoColorMark(HDC dc, const RECT* rect, const OEMDEV* dev);

// {image, mask} of the quality picture the record shows.
void QualityPicturePair(const OEMDEV* dev, int* image, int* mask);

// A DIB resource read within its size: header, colour table and bits; false when it does not hold together.
struct DibResource {
  const BITMAPINFO* info = nullptr;
  const void* bits = nullptr;
  int width = 0, height = 0;  // height as a positive number
};
bool FindDibResource(HMODULE module, int id, DibResource* out);
