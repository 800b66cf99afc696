/*
 * Scans the N-up option table and refuses posters at the first poster row with a non-zero
 * nReserved; a missing table counts as allowed.
 */
#include "poster_nup.h"

#include <cstring>

#include "shared_utils.h"

int IsPosterNupAllowed() {
  const NupOptionItem* table = NupOptionTable();
  for (int i = 0; table && i < kNupOptionRows && table[i].szKeyword[0]; ++i) {
    const char* k = table[i].szKeyword;
    const bool poster = std::strcmp(k, "2x2") == 0 || std::strcmp(k, "3x3") == 0 || std::strcmp(k, "4x4") == 0;
    if (poster && table[i].nReserved != 0) return 0;  // the engine's disabled mark
  }
  return 1;
}
