// One entry of the watermark display order: which watermark (by key, in the shared or the private list)
// is shown at this place of the watermark list.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct WMOrder {
  char szKey[32];
  uint32_t bPublic;  // 1 the shared list, 0 the private list
  WCHAR szName[32];
};

#pragma pack(pop)

static_assert(sizeof(WMOrder) == 100);
static_assert(offsetof(WMOrder, bPublic) == 32);
static_assert(offsetof(WMOrder, szName) == 36);
