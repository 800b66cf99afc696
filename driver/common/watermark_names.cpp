// Matching a row of the watermark display order with a watermark.
#include "watermark_names.h"

#include <cstring>

namespace {

// Both fields are fixed arrays that a stored record may fill to the end: compare within them.
bool KeysEqual(const char (&a)[32], const char (&b)[32]) { return strncmp(a, b, 32) == 0; }

bool TitlesEqual(const WCHAR (&a)[32], const WCHAR (&b)[32]) {
  for (size_t i = 0; i < 32; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

}  // namespace

int IsSameWatermarkName(const WatermarkOrderRow* orderRow, const WmkInfo* watermark) {
  if (!orderRow || !watermark) return 0;
  if (orderRow->szKey[0]) return KeysEqual(orderRow->szKey, watermark->szKey) ? 1 : 0;
  if (watermark->szKey[0]) return 0;
  return TitlesEqual(orderRow->szName, watermark->szWmkTitle) ? 1 : 0;
}

void CopyWatermarkName(WatermarkOrderRow* orderRow, const WmkInfo* watermark, uint32_t bPublic) {
  if (!orderRow || !watermark) return;
  orderRow->bPublic = bPublic;
  std::memcpy(orderRow->szKey, watermark->szKey, sizeof(orderRow->szKey));
  std::memcpy(orderRow->szName, watermark->szWmkTitle, sizeof(orderRow->szName));
  orderRow->szKey[31] = 0;
  orderRow->szName[31] = 0;
}
