// Watermark records shared by the private DEVMODE part, the built-in watermark list and the
// watermark pages: one watermark (WmkInfo) and one row of the watermark display order.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Position of a watermark or of its text, in the watermark editor's units.
struct WmkPoint {
  int32_t x;
  int32_t y;
};

// One watermark, stored as it stands inside OEMDEV and in the watermark lists.
struct WmkInfo {
  char szKey[32];        // keyword of the watermark (built-in ones carry their description-file keyword)
  WCHAR szWmkTitle[32];  // name shown in the list
  WCHAR szWmkStr[129];   // text printed
  WCHAR szFontName[32];  // face name
  int16_t nStyle;
  uint16_t wSize;    // point size
  uint32_t crColor;  // 0x00BBGGRR
  int16_t nAngle;
  WmkPoint ptWmkPos;
  WmkPoint ptStrPOS;
  uint16_t wFrame;
  uint8_t bBkGrnd;
  uint8_t bFstPg;
  uint8_t bMultiStamp;
};

// One row of the watermark display order: which watermark (by key, or by title when the key is empty, in
// the shared or the private list) is shown at this place of the watermark list.
struct WatermarkOrderRow {
  char szKey[32];
  uint32_t bPublic;  // 1 the shared list, 0 the private list
  WCHAR szName[32];  // the watermark's title
};
// The name the watermark pages and the settings documents use for the same row.
using WMOrder = WatermarkOrderRow;

#pragma pack(pop)

static_assert(sizeof(WmkInfo) == 449);
static_assert(offsetof(WmkInfo, szWmkTitle) == 32);
static_assert(offsetof(WmkInfo, szWmkStr) == 96);
static_assert(offsetof(WmkInfo, szFontName) == 354);
static_assert(offsetof(WmkInfo, nStyle) == 418);
static_assert(offsetof(WmkInfo, crColor) == 422);
static_assert(offsetof(WmkInfo, ptWmkPos) == 428);
static_assert(offsetof(WmkInfo, wFrame) == 444);
static_assert(offsetof(WmkInfo, bMultiStamp) == 448);
static_assert(sizeof(WatermarkOrderRow) == 100);
static_assert(offsetof(WatermarkOrderRow, bPublic) == 32);
static_assert(offsetof(WatermarkOrderRow, szName) == 36);
