// The built-in option tables, generated from tools/control_table/static_option_tables.txt.
#include "static_option_tables.h"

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

void* FindStaticOptionTable(const char* feature) {
  if (!feature) return nullptr;
  for (const StaticOptionTableEntry* e = StaticOptionTables; e->szFeature[0]; ++e)
    if (VdfNameEquals(e->szFeature, feature)) return e->pOptions;
  return nullptr;
}
