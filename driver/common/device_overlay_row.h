// A display row of a device overlay number (1-100), kept per sheet: what the Stamp/Composition page's
// summary, the Device Overlay Information dialog and the Device Overlay Files dialog show for that number.
#pragma once

#include <platform/win32.h>

#include <cstdint>

inline constexpr int kDevOverlayCount = 100;
inline constexpr int kDevOverlayTextUnits = 48;

struct DevOverlayRow {
  int32_t bUsed;  // the device holds an overlay under this number
  WCHAR szName[kDevOverlayTextUnits];
  WCHAR szPaper[kDevOverlayTextUnits];
  WCHAR szOrientation[kDevOverlayTextUnits];
  WCHAR szColor[kDevOverlayTextUnits];
  WCHAR szDate[kDevOverlayTextUnits];
  WCHAR szResolution[kDevOverlayTextUnits];
};
static_assert(sizeof(DevOverlayRow) == 580);
