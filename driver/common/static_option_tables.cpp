// The built-in option tables, generated from tools/control_table/static_option_tables.txt.
#include "static_option_tables.h"

#include <string>
#include <unordered_map>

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

}  // namespace

StaticOptionTableEntry StaticOptionTables[kStaticOptionTableEntries + 1] = {
#include "static_option_tables.inc"
    {"", nullptr},
};
static_assert(STATIC_OPTION_TABLE_ENTRIES == kStaticOptionTableEntries);

namespace {

std::string Lowered(const char* s) {
  std::string out;
  for (; *s; ++s) out.push_back(*s >= 'A' && *s <= 'Z' ? static_cast<char>(*s + 32) : *s);
  return out;
}

// The first entry of each keyword, built once: the feature table looks up hundreds of keywords at start-up.
const std::unordered_map<std::string, int>& EntryOfKeyword() {
  static const std::unordered_map<std::string, int> index = [] {
    std::unordered_map<std::string, int> m;
    for (int i = 0; StaticOptionTables[i].szFeature[0]; ++i) m.emplace(Lowered(StaticOptionTables[i].szFeature), i);
    return m;
  }();
  return index;
}

}  // namespace

void* FindStaticOptionTable(const char* feature) {
  if (!feature) return nullptr;
  const auto& index = EntryOfKeyword();
  const auto found = index.find(Lowered(feature));
  return found != index.end() ? StaticOptionTables[found->second].pOptions : nullptr;
}
