// Default name and tab settings of a fresh per-page setting list.
#include "per_page_defaults.h"

#include <cstring>

#include "feature_table.h"
#include "option_rows.h"
#include "rule_index.h"
#include "static_option_tables.h"

namespace {

// Option rows of every kind carry their display name right behind the 46-byte head.
constexpr size_t kDisplayNameOffset = sizeof(OptionItemHead);
constexpr size_t kNameUnits = 16;

bool PerPageOptionName(int32_t number, WCHAR (&name)[kNameUnits]) {
  // The built-in rows PerPageList1 ... PerPageList10 (the feature table's list when it has one).
  const void* options = FindStaticOptionTable("PerPageSetting");
  if (FeatureTable) {
    const int row = FindFeatureRowByKeyword(FeatureTable, WSTR("PerPageSetting"), nullptr);
    if (row >= 0 && FeatureTable[row].pOptionList) options = FeatureTable[row].pOptionList;
  }
  for (int32_t i = 0; options; ++i) {
    const OptionItemHead* option = GetOptionRowAt(options, i);
    if (!option || !option->szKeyword[0]) return false;
    if (option->nValue != number) continue;
    std::memcpy(name, reinterpret_cast<const uint8_t*>(option) + kDisplayNameOffset, sizeof name);
    return true;
  }
  return false;
}

}  // namespace

DRIVER_EXPORT int WINAPI SetPerPageListDefaults(InterSheetList* list, int32_t number) {
  if (!list || list->szName[0]) return 0;
  WCHAR name[kNameUnits] = {};
  PerPageOptionName(number, name);
  std::memset(list->szName, 0, sizeof list->szName);
  std::memcpy(list->szName, name, sizeof name);  // 16 units; the 17th stays the terminator
  static_assert(sizeof kPerPageListTabDefaults == kInterSheetTabSize);
  std::memcpy(list->TabSettings, kPerPageListTabDefaults, sizeof kPerPageListTabDefaults);
  return 1;
}
