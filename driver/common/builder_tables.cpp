// The built-in keyword tables of the default builder and the option-list builders.
#include "builder_tables.h"

#include <cstring>

namespace {

// Keyword comparison over at most n characters, ASCII case-insensitive.
bool EqualsUpTo(const char* a, const char* b, size_t n) {
  // Only the ASCII letters A to Z are folded, so other bytes must match exactly. With n = 127, two
  // words that agree in their first 127 characters count as equal whatever follows.
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    // Both characters are equal at this point, so this one test finds the common end and keeps the
    // loop from reading past either terminator.
    if (x == '\0') return true;
  }
  return true;
}

// Made by the compiler: the cover lists below are constant data, with nothing run or written at loading.
constexpr OptionItem MakeRow(const char* keyword, int32_t value) {
  OptionItem row{};
  row.nSize = kOptionItemSizeA;
  // The bound leaves the last byte of szKeyword at the zero that row{} put there, so a keyword
  // that is too long is cut and still terminated.
  for (size_t i = 0; i + 1 < sizeof row.szKeyword && keyword[i]; ++i) row.szKeyword[i] = keyword[i];
  row.nValue = value;
  row.nIconId = kOptionIconId;
  return row;
}

// Cover lists: rows, then the end row.
constexpr OptionItem g_frontCoverDriver[] = {MakeRow("Blank_FCover", 1), MakeRow("Print_S_FCover", 2),
                                             MakeRow("Print_D_FCover", 3), OptionItem{}};
constexpr OptionItem g_frontCoverDevice[] = {MakeRow("Blank_FCover_PJL", 4), MakeRow("Print_FCover_PJL", 5),
                                             OptionItem{}};
constexpr OptionItem g_backCoverDriver[] = {MakeRow("Blank_BCover", 1), MakeRow("Print_S_BCover", 2),
                                            MakeRow("Print_D_BCover", 3), OptionItem{}};
constexpr OptionItem g_backCoverDevice[] = {MakeRow("Blank_BCover_PJL", 4), MakeRow("Print_BCover_PJL", 5),
                                            OptionItem{}};

// Until SelectCoverOptionLists is called, both features are served by the device lists.
const OptionItem* g_frontCoverList = g_frontCoverDevice;
const OptionItem* g_backCoverList = g_backCoverDevice;

}  // namespace

#define BUILDER_TABLE const
#include "builder_table_rows.inc"
#undef BUILDER_TABLE

std::optional<int32_t> FindKeywordValue(const KeywordValue* list, const char* keyword) {
  if (!list || !keyword) return std::nullopt;
  // The simulation list is compared over at most 127 characters; the others are whole-word.
  const bool limited = (list == kSimulationProfileList);
  for (; list->keyword; ++list)
    if (limited ? EqualsUpTo(list->keyword, keyword, 127) : VdfNameEquals(list->keyword, keyword)) return list->value;
  return std::nullopt;
}

const char* ColorKeywordOf(const ColorKeywordRow& row, ColorObject object) {
  switch (object) {
    case ColorObject::kText:
      return row.text;
    case ColorObject::kImage:
      return row.image;
    case ColorObject::kGraphics:
      return row.graphics;
  }
  return row.text;
}

std::optional<int32_t> FindColorKeywordValue(const ColorKeywordRow* map, ColorObject object, const char* keyword) {
  // An empty keyword is refused here because a map row may have an empty column, which means that
  // the object's list lacks that value.
  if (!map || !keyword || keyword[0] == '\0') return std::nullopt;
  // The map ends by value and not by a null keyword, so -1 can't be used as the value of a real
  // row.
  for (; map->value != -1; ++map) {
    const char* k = ColorKeywordOf(*map, object);
    if (k[0] != '\0' && VdfNameEquals(k, keyword)) return map->value;
  }
  return std::nullopt;
}

std::optional<int32_t> FindColorSettingValue(const char* keyword) {
  if (!keyword) return std::nullopt;
  for (const ColorSettingRow& row : kColorSettingMap)
    if (VdfNameEquals(row.keyword, keyword)) return row.value;
  return std::nullopt;
}

const StampKeywordRow* FindStampRow(const StampKeywordRow* rows, const char* keyword) {
  if (!rows || !keyword) return nullptr;
  for (; rows->keyword; ++rows)
    if (VdfNameEquals(rows->keyword, keyword)) return rows;
  return nullptr;
}

const OptionItem* FrontCoverOptionList() { return g_frontCoverList; }
const OptionItem* BackCoverOptionList() { return g_backCoverList; }

void SelectCoverOptionLists(bool frontByDriver, bool backByDriver) {
  // Only the pointers change. A caller that kept an earlier result of FrontCoverOptionList still
  // reads the former list. Driver rows have values 1 to 3 and device rows 4 and 5, so a value
  // tells which list it came from.
  g_frontCoverList = frontByDriver ? g_frontCoverDriver : g_frontCoverDevice;
  g_backCoverList = backByDriver ? g_backCoverDriver : g_backCoverDevice;
}
