// The built-in option tables, generated from tools/control_table/static_option_tables.txt.
#include "static_option_tables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "desc_lists.h"
#include "shared_utils.h"
#include "vdf_file.h"

namespace {

#define OPTION_ROW(keyword, value) {kOptionItemSizeA, keyword, value, 0, kOptionIconId, {}, {}}
#define SHOWN_OPTION_ROW(keyword, value) \
  {static_cast<int32_t>(sizeof(ShownOptionItem)), keyword, value, 0, kOptionIconId, {}, {}, 1, value}

// Check boxes whose options have no names of their own share this table.
OptionItem kOffOnRows[] = {OPTION_ROW("Off", 0), OPTION_ROW("On", 1), {}};

#define STATIC_OPTION_TABLE_ROWS
#include "static_option_tables.inc"
#undef STATIC_OPTION_TABLE_ROWS

// The entries, filled at their first use: several point into lists built on their first use (the N-up and
// description lists), which a library that never asks for an option table does not build at loading.
StaticOptionTableEntry g_entries[kStaticOptionTableEntries + 1];

bool FillEntries() {
  const StaticOptionTableEntry entries[] = {
#include "static_option_tables.inc"
      {"", nullptr},
  };
  static_assert(std::size(entries) == std::size(g_entries));
  std::copy(std::begin(entries), std::end(entries), g_entries);
  return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// strcmp's order of the two names lowered (ASCII letters only).
int CompareLowered(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(AsciiLower(*a));
    const unsigned char y = static_cast<unsigned char>(AsciiLower(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// The entries' positions sorted by keyword without regard to case, the first entry of equal keywords first:
// the feature table and the loader look up hundreds of keywords at start-up.
struct KeywordOrder {
  uint16_t at[kStaticOptionTableEntries];
  KeywordOrder() {
    const StaticOptionTableEntry* e = StaticOptionTableList();
    for (int i = 0; i < kStaticOptionTableEntries; ++i) at[i] = static_cast<uint16_t>(i);
    std::stable_sort(std::begin(at), std::end(at), [e](uint16_t x, uint16_t y) {
      return CompareLowered(e[x].szFeature, e[y].szFeature) < 0;
    });
  }
};

}  // namespace
static_assert(STATIC_OPTION_TABLE_ENTRIES == kStaticOptionTableEntries);

StaticOptionTableEntry* StaticOptionTableList() {
  static const bool filled = FillEntries();
  (void)filled;
  return g_entries;
}

void* FindStaticOptionTable(const char* feature) {
  if (!feature) return nullptr;
  static const KeywordOrder order;
  const StaticOptionTableEntry* e = StaticOptionTableList();
  const uint16_t* found = std::lower_bound(std::begin(order.at), std::end(order.at), feature,
                                           [e](uint16_t x, const char* f) { return CompareLowered(e[x].szFeature, f) < 0; });
  if (found == std::end(order.at) || CompareLowered(e[*found].szFeature, feature) != 0) return nullptr;
  return e[*found].pOptions;
}
