// The built-in option tables, generated from tools/control_table/static_option_tables.txt.
#include "static_option_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "desc_lists.h"
#include "folded_names.h"
#include "packed_texts.h"
#include "shared_utils.h"
#include "vdf_file.h"

namespace {

#define OPTION_ROW(keyword, value)                             \
  {                                                            \
    kOptionItemSizeA, keyword, value, 0, kOptionIconId, {}, {} \
  }
#define SHOWN_OPTION_ROW(keyword, value) \
  { static_cast<int32_t>(sizeof(ShownOptionItem)), keyword, value, 0, kOptionIconId, {}, {}, 1, value }

// Check boxes whose options have no names of their own share this table.
OptionItem kOffOnRows[] = {OPTION_ROW("Off", 0), OPTION_ROW("On", 1), {}};

#define STATIC_OPTION_TABLE_ROWS
#include "static_option_tables.inc"
#undef STATIC_OPTION_TABLE_ROWS

// The tables with rows of their own are read-only data as built; the features use a copy of each, made with the
// entries, whose display names the description loader writes. The copies lie side by side in one block.
constexpr size_t OwnRoom(size_t bytes) { return (bytes + 7) / 8 * 8; }
#define OWN_TABLE_ROOM(table) +OwnRoom(sizeof(table))
constexpr size_t kOwnRowBytes = 0 STATIC_OPTION_OWN_TABLES(OWN_TABLE_ROOM);
#undef OWN_TABLE_ROOM
uint64_t g_ownRows[kOwnRowBytes / 8];
size_t g_ownRowsUsed = 0;

// The copy of a table's rows (each table is copied once, by FillEntries).
template <typename Row, size_t N>
void* Own(const Row (&rows)[N]) {
  auto* block = reinterpret_cast<unsigned char*>(g_ownRows);
  void* copy = block + g_ownRowsUsed;
  std::memcpy(copy, rows, sizeof(rows));
  g_ownRowsUsed += OwnRoom(sizeof(rows));
  return copy;
}

// The entries, filled at their first use: several point into lists built on their first use (the N-up and
// description lists), which a library that never asks for an option table does not build at loading.
constexpr size_t kEntryRows = kStaticOptionTableEntries + 1;
StaticOptionTableEntry g_entries[kEntryRows];

StaticOptionTableEntry* FillEntries() {
  const StaticOptionTableEntry entries[] = {
#include "static_option_tables.inc"
      {"", nullptr},
  };
  static_assert(std::size(entries) == kEntryRows);
  std::copy(std::begin(entries), std::end(entries), g_entries);
  return g_entries;
}

// The entries' keywords, in the entries' order, packed into one block of characters (packed_texts.h): the table
// names each by its offset, so it needs no relocation at load and stays read-only data.
constexpr std::array<const char*, kStaticOptionTableEntries> kKeywordList = {
#define STATIC_OPTION_TABLE_KEYWORDS
#include "static_option_tables.inc"
#undef STATIC_OPTION_TABLE_KEYWORDS
};
constexpr auto kKeywords = packed_texts::Pack<packed_texts::BlockSize(kKeywordList)>(kKeywordList);

constexpr size_t ConstantLength(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The first n characters of a and b alike without regard to ASCII case.
constexpr bool SameConstant(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (folded_names::Lower(a[i]) != folded_names::Lower(b[i])) return false;
  return true;
}

// The entries by keyword without regard to ASCII case: an open-addressed table of entry positions by the lowered
// keyword's hash, made as the library is built (read-only data; the feature table and the loader look up
// hundreds of keywords at start-up). Keywords are unique without regard to case (the generator refuses a keyword
// listed twice).
struct KeywordSlots {
  static constexpr size_t kSize = [] {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(kStaticOptionTableEntries)) size *= 2;
    return size;
  }();
  struct Slot {
    uint32_t hash;
    uint16_t entry;  // entry + 1; 0 for an empty slot
    uint8_t length;  // of the entry's keyword
  };
  Slot slots[kSize] = {};
  size_t longest = 0;  // the longest keyword's length
  constexpr KeywordSlots() {
    for (int i = 0; i < kStaticOptionTableEntries; ++i) {
      const size_t length = ConstantLength(kKeywords[i]);
      if (length > folded_names::kMaxChars) throw "a keyword longer than a keyword field";
      longest = std::max(longest, length);
      const uint32_t hash = folded_names::HashOfConstant(kKeywords[i], length);
      size_t at = hash & (kSize - 1);
      for (; slots[at].entry != 0; at = (at + 1) & (kSize - 1))
        if (slots[at].length == length && SameConstant(kKeywords[slots[at].entry - 1], kKeywords[i], length))
          throw "a keyword listed twice";
      slots[at] = {hash, static_cast<uint16_t>(i + 1), static_cast<uint8_t>(length)};
    }
  }
  // The entry of that keyword, or -1.
  int Find(const char* keyword) const {
    const size_t n = ::strnlen(keyword, longest + 1);
    if (n > longest) return -1;
    const uint32_t hash = folded_names::Hash(keyword, n);
    for (size_t at = hash & (kSize - 1);; at = (at + 1) & (kSize - 1)) {
      const Slot& slot = slots[at];
      if (slot.entry == 0) return -1;
      if (slot.hash == hash && slot.length == n && folded_names::Same(kKeywords[slot.entry - 1], n, keyword, n))
        return slot.entry - 1;
    }
  }
};
constexpr KeywordSlots kSlots;
static_assert(kStaticOptionTableEntries < 0xFFFF);

}  // namespace
static_assert(STATIC_OPTION_TABLE_ENTRIES == kStaticOptionTableEntries);

StaticOptionTableEntry* StaticOptionTableList() {
  static StaticOptionTableEntry* const entries = FillEntries();
  return entries;
}

void* FindStaticOptionTable(const char* feature) {
  const StaticOptionTableEntry* entry = FindStaticOptionTableEntry(feature);
  return entry ? entry->pOptions : nullptr;
}

StaticOptionTableEntry* FindStaticOptionTableEntry(const char* feature) {
  if (!feature) return nullptr;
  const int found = kSlots.Find(feature);
  return found >= 0 ? &StaticOptionTableList()[found] : nullptr;
}
