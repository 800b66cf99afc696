// Display texts: the readers of the text tables, option names and message pools, and the text exports.
#include "disp_strings.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "folded_names.h"
#include "shared_utils.h"
#include "vdf_in_place.h"

namespace {

MessageStrPool g_pools[kMessagePoolCount] = {
    {"MessageStr", nullptr, {}},  {"ChgMessageStr", nullptr, {}}, {"CstMessageStr", nullptr, {}},
    {"ToolChipStr", nullptr, {}}, {"ViewTipsStr", nullptr, {}},   {"HintStr", nullptr, {}},
};
bool g_poolsAllocated = false;

// Texts the library's loader read for a pool and has not yet written into its slots. A pool is 640 KB of
// zeroed memory and its texts are spread over it; the slots are written when the pool is first asked for
// (GetMessageStrPool, the one way to a pool), so a process that shows no message never touches its pages.
struct PendingPoolTexts {
  std::atomic<bool> any{false};
  std::vector<std::pair<int, size_t>> slots;  // in reading order: slot, start of its text in units
  std::vector<WCHAR> units;                   // the texts, each followed by its terminator
  VdfFile* later = nullptr;                   // the pool's section of this file, read after the texts above
};
// Empty as the program is built (loading the library writes none of it), and made a static of the function that
// hands it out, so that its destruction is registered at the first use: a library that never asks for a pool
// (the plug-ins) has nothing of it to destroy at exit.
PendingPoolTexts (&Pending())[kMessagePoolCount] {
  static constinit PendingPoolTexts pending[kMessagePoolCount];
  return pending;
}

void ForgetPendingTexts(PendingPoolTexts& pending) {
  std::vector<std::pair<int, size_t>>().swap(pending.slots);
  std::vector<WCHAR>().swap(pending.units);
  pending.later = nullptr;
  pending.any.store(false, std::memory_order_release);
}

WCHAR g_previewPageNumText[48];

const WCHAR kEmpty[1] = {0};

// The key of a string item, at most maxChars characters; false for a longer or unreadable key.
bool ReadItemKey(VdfFile* file, const VdfStringItem& item, char* key, size_t cbKey) {
  return ReadVdfString(file, item.dwKey, key, cbKey) != FALSE;
}

// The text of a string item into a 320-unit buffer; false for an empty or unreadable text.
bool ReadItemText(VdfFile* file, const VdfStringItem& item, WCHAR (&text)[kVdfMaxString]) {
  return ReadVdfWideString(file, item.dwValue, text, kVdfMaxString) != FALSE;
}

// An item's key: in place when the file is held whole (no copy), else read into own. Null when ReadItemKey
// would fail (longer than kMaxDispKeyChars, unreadable).
inline const char* ItemKeyOf(VdfFile* file, const VdfStringItem& item, char (&own)[kMaxDispKeyChars + 1]) {
  size_t length = 0;
  if (const char* key = VdfStringInPlace(file, item.dwKey, &length))
    return length <= static_cast<size_t>(kMaxDispKeyChars) ? key : nullptr;
  return ReadItemKey(file, item, own, sizeof(own)) ? own : nullptr;
}

// An item's text into a field of fieldUnits units at dst (perhaps unaligned), read once: straight from the file
// when it is held whole. Cut to fieldUnits - 1 units, never after the first half of a surrogate pair, and zeros
// to the field's end. False, and the field untouched, when ReadItemText would fail (an empty or unreadable text).
inline bool CopyItemTextToField(VdfFile* file, const VdfStringItem& item, uint8_t* dst, size_t fieldUnits) {
  const BYTE* units = nullptr;
  int length = VdfWideStringInPlace(file, item.dwValue, &units);
  WCHAR text[kVdfMaxString];
  if (length == kVdfNotInPlace) {
    if (!ReadItemText(file, item, text)) return false;
    units = reinterpret_cast<const BYTE*>(text);
    length = 0;
    while (text[length]) ++length;
  }
  if (length <= 0 || fieldUnits == 0) return false;  // empty, or no terminator within 320 units
  size_t n = std::min(static_cast<size_t>(length), fieldUnits - 1);
  if (n > 0 && n < static_cast<size_t>(length)) {
    WCHAR last = 0;
    std::memcpy(&last, units + 2 * (n - 1), sizeof(last));
    if (last >= 0xD800 && last < 0xDC00) --n;
  }
  std::memcpy(dst, units, n * sizeof(WCHAR));
  std::memset(dst + n * sizeof(WCHAR), 0, (fieldUnits - n) * sizeof(WCHAR));
  return true;
}

// Row helpers over byte-addressed option rows (rows of 145 or 146 bytes leave fields unaligned).
constexpr size_t kRowKeywordOffset = 4;
constexpr size_t kRowNameOffset = 46;

// Rows before the first row with an empty keyword, within rowCount - 1 so an end row fits.
size_t CountOptionRows(const uint8_t* table, int rowSize, size_t rowCount) {
  size_t n = 0;
  while (n + 1 < rowCount && table[n * rowSize + kRowKeywordOffset] != '\0') ++n;
  return n;
}

// The rows of a table by keyword, compared as VdfNameEquals compares them (ASCII letters without regard to
// case). Of rows with equal keywords the first is found. Row r's keyword is the 32-byte field (not necessarily
// terminated) at base + r * stride.
//
// A section names its rows in the table's order as a rule, and a table's keywords often share a long
// beginning (one feature's options), so that a walk comparing characters compares most of each keyword. A
// find therefore tries first the row after the one found last: that row is the answer when its keyword is the
// key and no row before it has the same keyword, which an open-addressed table of the rows' hashes (rows put
// in it in order, as far as the tried rows reach) tells. Other keys are found by walking the rows (small
// tables, a section's first few keys) or, once every row is in the hash table, with a probe or two.
class RowKeywordIndex {
 public:
  RowKeywordIndex() = default;
  RowKeywordIndex(const RowKeywordIndex&) = delete;
  RowKeywordIndex& operator=(const RowKeywordIndex&) = delete;
  void Prepare(size_t rows, const char* base, size_t stride) {
    rows_ = rows;
    base_ = base;
    stride_ = stride;
    prepared_ = true;
  }
  bool prepared() const { return prepared_; }
  // The first row whose keyword equals key, or -1.
  long Find(const char* key) {
    const size_t n = ::strnlen(key, kKeywordChars + 1);
    if (n > kKeywordChars) return -1;  // longer than any keyword
    const size_t next = found_ + 1;
    if (next < rows_ && DistinctThrough(next) && SameKeyword(KeywordOf(next), key, n)) {
      found_ = next;
      return static_cast<long>(next);
    }
    const long r = FindAnyRow(key, n);
    if (r >= 0) found_ = static_cast<size_t>(r);
    return r;
  }

 private:
  static constexpr size_t kKeywordChars = 32;
  static constexpr size_t kWalkedFinds = 8;
  static constexpr size_t kWalkedRows = 32;  // tables this small are always walked
  static constexpr size_t kSmallSlots = 128;
  static constexpr size_t kNone = ~size_t{0};
  struct Slot {
    uint32_t hash;
    uint32_t row;  // row + 1; 0 for an empty slot
  };
  static char Lower(char c) { return folded_names::Lower(c); }
  static uint32_t Hash(const char* s, size_t n) { return folded_names::Hash(s, n); }
  // A keyword field against a key of n characters (at most 32).
  static bool SameKeyword(const char* field, const char* key, size_t n) {
    return folded_names::Same(field, kKeywordChars, key, n);
  }
  // The length of a keyword field and the hash Hash gives for its characters, without a call: the field's
  // four words (the whole field is always there to be read) with the bytes from the keyword's end on cleared.
  static uint32_t FieldHash(const char* field, size_t* length) {
    uint64_t words[kKeywordChars / 8];
    std::memcpy(words, field, sizeof(words));
    size_t n = kKeywordChars;
    for (size_t w = 0; w < std::size(words); ++w) {
      // The lowest flagged byte is the word's first zero byte (a borrow flags only bytes above a zero).
      const uint64_t zero = (words[w] - 0x0101010101010101ull) & ~words[w] & 0x8080808080808080ull;
      if (zero) {
        const size_t at = static_cast<size_t>(std::countr_zero(zero)) / 8;
        words[w] &= at ? ~uint64_t{0} >> (64 - 8 * at) : 0;
        n = w * 8 + at;
        break;
      }
    }
    *length = n;
    uint64_t h = n;
    for (size_t w = 0; w * 8 < n; ++w) h = (h ^ folded_names::LowerWord(words[w])) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32);
  }
  const char* KeywordOf(size_t row) const { return base_ + row * stride_; }

  long FindAnyRow(const char* key, size_t n) {
    if (inserted_ < rows_) {
      if (rows_ <= kWalkedRows || finds_ < kWalkedFinds) {
        ++finds_;
        return Walk(key, n);
      }
      InsertThrough(rows_ - 1);
    }
    if (!slots_) return -1;  // no rows
    const uint32_t hash = Hash(key, n);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.row == 0) return -1;
      if (slot.hash == hash && SameKeyword(KeywordOf(slot.row - 1), key, n)) return static_cast<long>(slot.row - 1);
    }
  }
  long Walk(const char* key, size_t n) const {
    const char first = Lower(key[0]);
    for (size_t r = 0; r < rows_; ++r) {
      const char* field = KeywordOf(r);
      if (Lower(field[0]) == first && SameKeyword(field, key, n)) return static_cast<long>(r);
    }
    return -1;
  }
  // True when no two of the rows up to and including row have the same keyword.
  bool DistinctThrough(size_t row) {
    if (row >= firstRepeat_) return false;
    InsertThrough(row);
    return row < firstRepeat_;
  }
  // Puts the rows up to and including last in the hash table; the first row of a keyword keeps its slot.
  void InsertThrough(size_t last) {
    if (!slots_) {
      size_t size = 16;
      while (size < rows_ * 2) size *= 2;
      if (size <= kSmallSlots) {
        std::memset(small_, 0, size * sizeof(Slot));
        slots_ = small_;
      } else {
        big_.assign(size, Slot{});
        slots_ = big_.data();
      }
      mask_ = size - 1;
    }
    for (; inserted_ <= last && inserted_ < rows_; ++inserted_) {
      const size_t r = inserted_;
      const char* keyword = KeywordOf(r);
      size_t length = 0;
      const uint32_t hash = FieldHash(keyword, &length);
      for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.row == 0) {
          slot = {hash, static_cast<uint32_t>(r + 1)};
          break;
        }
        if (slot.hash == hash && SameKeyword(KeywordOf(slot.row - 1), keyword, length)) {
          if (firstRepeat_ == kNone) firstRepeat_ = r;
          break;
        }
      }
    }
  }

  size_t rows_ = 0;
  const char* base_ = nullptr;
  size_t stride_ = 0;
  bool prepared_ = false;
  size_t found_ = kNone;        // the row found last (kNone + 1 is row 0)
  size_t finds_ = 0;            // walks made
  size_t inserted_ = 0;         // rows in the hash table (the first ones)
  size_t firstRepeat_ = kNone;  // the first row whose keyword an earlier row has
  size_t mask_ = 0;
  Slot* slots_ = nullptr;
  Slot small_[kSmallSlots];
  std::vector<Slot> big_;
};

void BuildOptionRowIndex(RowKeywordIndex& index, const uint8_t* table, int rowSize, size_t rows) {
  index.Prepare(rows, reinterpret_cast<const char*>(table + kRowKeywordOffset), static_cast<size_t>(rowSize));
}

bool IsTableEnd(const DlgDispStringRow& row) { return row.nCtrlId[0] == 0 && row.szKeyword[0] == '\0'; }

// The text, cut to 47 units (never after the first half of a surrogate pair), and zeros to the field's end.
void CopyRowText(WCHAR (&dst)[48], const WCHAR* src) {
  size_t n = 0;
  while (n < 47 && src[n]) ++n;
  if (n == 47 && src[n] && src[n - 1] >= 0xD800 && src[n - 1] <= 0xDBFF) --n;
  std::memcpy(dst, src, n * sizeof(WCHAR));
  std::memset(dst + n, 0, (48 - n) * sizeof(WCHAR));
}

// Applies the rows of a text table; common-item tables leave rows 1 to 5 and the caption alone.
void ApplyTable(HWND dialog, const DlgDispStringRow* table, bool commonItems) {
  if (!table) return;
  for (int r = 0; table[r].nCtrlId[0] != 0; ++r) {
    if (commonItems && r >= 1 && r <= 5) continue;
    WCHAR text[48];
    std::memcpy(text, table[r].szText, sizeof(text));
    text[47] = 0;
    if (text[0] == 0) continue;
    for (int i = 0; i < 15 && table[r].nCtrlId[i] != 0; ++i) {
      int id = table[r].nCtrlId[i];
      if (id == -1) continue;
      if (r == 0 && !commonItems)
        SetWindowTextW(dialog, text);
      else if (HWND control = GetDlgItem(dialog, id))
        SetWindowTextW(control, text);
    }
  }
}

// Writes a text into its slot: the text, its terminator and zeros to the slot's end.
void WriteSlot(MessageStrPool* pool, int slot, const WCHAR* text) {
  WCHAR* dst = pool->text + static_cast<size_t>(slot) * kMessageStrSlotUnits;
  size_t n = 0;
  while (n + 1 < kMessageStrSlotUnits && text[n]) ++n;
  std::memcpy(dst, text, n * sizeof(WCHAR));
  std::memset(dst + n, 0, (kMessageStrSlotUnits - n) * sizeof(WCHAR));
}

// Calls fn(slot, text) for each item of a pool section whose key names a slot and whose text is not empty,
// in the section's order. 1 when the section exists.
template <typename Fn>
int ForEachPoolText(VdfFile* file, const char* section, Fn&& fn) {
  return ForEachVdfStringItemWith(file, section,
                                  [&](DWORD, const VdfStringItem& item) {
                                    char key[kMaxPoolKeyChars + 1];
                                    if (!ReadItemKey(file, item, key, sizeof(key)))
                                      return true;  // longer keys do not fit the pool
                                    const int slot = MessageSlotFromKey(key);
                                    if (slot < 0) return true;
                                    WCHAR text[kVdfMaxString];
                                    if (ReadItemText(file, item, text)) fn(slot, text);
                                    return true;
                                  })
             ? 1
             : 0;
}

// Keeps the texts of a pool section in reading order, to be written when the pool is first asked for.
void KeepTexts(PendingPoolTexts& pending, VdfFile* file, MessageStrPool* pool, int* found) {
  const int section = ForEachPoolText(file, pool->name, [&](int slot, const WCHAR* text) {
    if (!pool->text) return;
    pending.slots.emplace_back(slot, pending.units.size());
    size_t length = 0;
    while (text[length]) ++length;
    pending.units.insert(pending.units.end(), text, text + length);
    pending.units.push_back(0);
  });
  if (found) *found += section;
  if (!pending.slots.empty()) pending.any.store(true, std::memory_order_release);
}

// The texts of the section still to be read from a file, read now (kept in order after those read before);
// under the pool's lock.
void TakeLaterTexts(PendingPoolTexts& pending, MessageStrPool* pool) {
  if (!pending.later) return;
  VdfFile* file = pending.later;
  pending.later = nullptr;
  KeepTexts(pending, file, pool, nullptr);
}

// Writes what is pending for the pool into its slots, under the pool's lock.
void WritePendingTexts(MessageStrPool* pool) {
  if (pool < g_pools || pool >= g_pools + kMessagePoolCount) return;
  PendingPoolTexts& pending = Pending()[pool - g_pools];
  if (!pending.any.load(std::memory_order_acquire) || !pool->text) return;
  EnterCriticalSection(&pool->lock);
  if (pending.any.load(std::memory_order_relaxed)) {
    for (const auto& [slot, start] : pending.slots) WriteSlot(pool, slot, pending.units.data() + start);
    if (pending.later)
      ForEachPoolText(pending.later, pool->name, [&](int slot, const WCHAR* text) { WriteSlot(pool, slot, text); });
    ForgetPendingTexts(pending);
  }
  LeaveCriticalSection(&pool->lock);
}

}  // namespace

// ---- Pools ----

// The six pools lie one after another in one zeroed block (one request to the system instead of six; a
// process that shows no message touches none of its pages). Pool n begins n pool sizes in; the block's start is
// the first pool's text, which frees it.
BOOL AllocMessageStrPools() {
  if (g_poolsAllocated) return TRUE;
  constexpr SIZE_T kPoolUnits = static_cast<SIZE_T>(kMessageStrSlots) * kMessageStrSlotUnits;
  auto* block = static_cast<WCHAR*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPoolUnits * kMessagePoolCount * sizeof(WCHAR)));
  if (!block) return FALSE;
  for (int i = 0; i < kMessagePoolCount; ++i) g_pools[i].text = block + static_cast<SIZE_T>(i) * kPoolUnits;
  for (auto& pool : g_pools) InitializeCriticalSection(&pool.lock);
  g_poolsAllocated = true;
  return TRUE;
}

void FreeMessageStrPools() {
  if (!g_poolsAllocated) return;
  for (PendingPoolTexts& pending : Pending()) ForgetPendingTexts(pending);
  WCHAR* const block = g_pools[0].text;
  for (auto& pool : g_pools) {
    DeleteCriticalSection(&pool.lock);
    pool.text = nullptr;
  }
  HeapFree(GetProcessHeap(), 0, block);
  g_poolsAllocated = false;
}

MessageStrPool* GetMessageStrPool(MessagePoolId id) {
  if (id < 0 || id >= kMessagePoolCount) return nullptr;
  WritePendingTexts(&g_pools[id]);
  return &g_pools[id];
}

void LockMessageStrPool(MessageStrPool* pool) {
  if (pool && pool->text) EnterCriticalSection(&pool->lock);
}

void UnlockMessageStrPool(MessageStrPool* pool) {
  if (pool && pool->text) LeaveCriticalSection(&pool->lock);
}

const WCHAR* GetPoolText(MessagePoolId id, int slot) {
  MessageStrPool* pool = GetMessageStrPool(id);
  if (!pool || !pool->text || slot < 0 || slot >= kMessageStrSlots) return kEmpty;
  return pool->text + static_cast<size_t>(slot) * kMessageStrSlotUnits;
}

const WCHAR* GetPoolTextAtOffset(MessagePoolId id, int unitOffset) {
  if (unitOffset < 0 || unitOffset % kMessageStrSlotUnits != 0) return kEmpty;
  return GetPoolText(id, unitOffset / kMessageStrSlotUnits);
}

int FormatPoolText(WCHAR* dst, size_t cch, const WCHAR* text, std::initializer_list<platform::FormatArg> args) {
  if (!dst || cch == 0) return 0;
  if (!text) text = kEmpty;
  DWORD saved = GetLastError();
  int n = platform::FormatBoundedW(dst, cch, text, args, platform::FormatArgsUse::Leading);
  if (n >= 0) return n;
  // The text does not take these arguments: show it as it stands.
  SetLastError(saved);
  StringCchCopyW(dst, cch, text);
  return static_cast<int>(wcslen(dst));
}

int FormatPoolSlot(WCHAR* dst, size_t cch, MessagePoolId id, int slot,
                   std::initializer_list<platform::FormatArg> args) {
  return FormatPoolText(dst, cch, GetPoolText(id, slot), args);
}

// ---- Readers ----

int LoadDlgDispStrings(VdfFile* file, const char* section, DlgDispStringRow* table, size_t rowCount) {
  if (!file || !section || !table) return 0;
  RowKeywordIndex index;  // named at the section's first item
  return ForEachVdfStringItemWith(file, section,
                                  [&](DWORD, const VdfStringItem& item) {
                                    char own[kMaxDispKeyChars + 1];
                                    const char* key = ItemKeyOf(file, item, own);
                                    if (!key) return true;
                                    if (!index.prepared()) {
                                      size_t rows = 0;
                                      while (rows < rowCount && !IsTableEnd(table[rows])) ++rows;
                                      index.Prepare(rows, table[0].szKeyword, sizeof(DlgDispStringRow));
                                    }
                                    const long r = index.Find(key);
                                    if (r >= 0)
                                      CopyItemTextToField(file, item, reinterpret_cast<uint8_t*>(table[r].szText),
                                                          std::size(table[r].szText));
                                    return true;
                                  })
             ? 1
             : 0;
}

int OptionRowNameUnits(int rowSize) {
  switch (rowSize) {
    case 180:  // collate rows carry no name
      return 0;
    case 112:
    case 120:
    case 240:
    case 256:
    case 288:
    case 1648:
      return 32;
    default:
      return rowSize >= static_cast<int>(kRowNameOffset + 96) ? 48 : 0;
  }
}

int LoadOptionDispStrings(VdfFile* file, const char* section, void* table, int rowSize, size_t rowCount) {
  if (!file || !section || !table) return 0;
  const int nameUnits = OptionRowNameUnits(rowSize);
  uint8_t* rows = static_cast<uint8_t*>(table);
  const size_t n = nameUnits ? CountOptionRows(rows, rowSize, rowCount) : 0;
  RowKeywordIndex index;  // named at the section's first item
  return ForEachVdfStringItemWith(file, section,
                                  [&](DWORD, const VdfStringItem& item) {
                                    char own[kMaxDispKeyChars + 1];
                                    const char* key = ItemKeyOf(file, item, own);
                                    if (!key) return true;
                                    if (!index.prepared()) BuildOptionRowIndex(index, rows, rowSize, n);
                                    const long r = index.Find(key);
                                    if (r >= 0)
                                      CopyItemTextToField(file, item, rows + r * rowSize + kRowNameOffset,
                                                          static_cast<size_t>(nameUnits));
                                    return true;
                                  })
             ? 1
             : 0;
}

int ReorderOptionDispStrings(VdfFile* file, const char* section, void* table, int rowSize, size_t rowCount) {
  VdfSection sec;
  if (!file || !section || !table || !OpenVdfSection(file, section, &sec)) return 0;
  const int nameUnits = OptionRowNameUnits(rowSize);
  if (nameUnits == 0) return 1;
  uint8_t* rows = static_cast<uint8_t*>(table);
  const size_t n = CountOptionRows(rows, rowSize, rowCount);
  std::vector<DWORD> index;
  if (!ReadVdfSectionIndex(file, sec, &index)) return 1;
  const size_t c = std::min(n, index.size());
  if (c == 0) return 1;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign((c + 1) * static_cast<size_t>(rowSize), 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  RowKeywordIndex rowIndex;
  BuildOptionRowIndex(rowIndex, rows, rowSize, n);
  size_t appended = 0;
  for (size_t i = 0; i < c; ++i) {
    VdfStringItem item{};
    if (!VdfRangeInFile(file, index[i], sizeof(item)) || !ReadVdfRecord(file, index[i], sizeof(item), &item)) continue;
    char own[kMaxDispKeyChars + 1];
    const char* key = ItemKeyOf(file, item, own);
    if (!key) continue;
    const long r = rowIndex.Find(key);
    if (r < 0) continue;
    CopyItemTextToField(file, item, rows + r * rowSize + kRowNameOffset, static_cast<size_t>(nameUnits));
    std::memcpy(buffer.data() + appended * rowSize, rows + r * rowSize, static_cast<size_t>(rowSize));
    ++appended;
  }
  std::memcpy(rows, buffer.data(), buffer.size());
  return 1;
}

int ReadVdfRangePair(VdfFile* file, const char* section, int32_t* minimum, int32_t* maximum) {
  DWORD offset = file && section ? FindVdfSection(file, section) : 0;
  if (offset == 0) return 0;
  int32_t range[3] = {0, 0, 0};
  if (!ReadVdfRange(file, offset + kVdfRangeRecordDelta, range)) range[0] = range[1] = 0;
  if (minimum) *minimum = range[1];
  if (maximum) *maximum = range[0];
  return 1;
}

int MessageSlotFromKey(const char* key) {
  if (!key) return -1;
  const char* p = key;
  while (*p && (*p < '0' || *p > '9')) ++p;
  int slot = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    slot = slot * 10 + (*p - '0');
    if (slot >= kMessageStrSlots) return -1;  // saturate: no run of digits can wrap back into the pool
  }
  return slot;
}

int LoadMessageStrPool(VdfFile* file, const char* section, MessageStrPool* pool) {
  if (!file || !section || !pool) return 0;
  WritePendingTexts(pool);  // what an earlier load left comes before these texts
  return ForEachPoolText(file, section, [&](int slot, const WCHAR* text) {
    if (pool->text) WriteSlot(pool, slot, text);
  });
}

int LoadAllMessageStrPools(VdfFile* file) {
  int found = 0;
  for (int id = 0; id < kMessagePoolCount; ++id) {
    MessageStrPool* pool = GetMessageStrPool(static_cast<MessagePoolId>(id));
    PendingPoolTexts& pending = Pending()[id];
    LockMessageStrPool(pool);
    // The texts are kept in reading order and written when the pool is first asked for; a pool not
    // allocated takes none, as when they are written at once.
    TakeLaterTexts(pending, pool);
    KeepTexts(pending, file, pool, &found);
    UnlockMessageStrPool(pool);
  }
  return found;
}

int LoadAllMessageStrPoolsLater(VdfFile* file) {
  // A file read through its handle is read now (a later read from another thread would move its position).
  if (!file || !file->pBuffer) return LoadAllMessageStrPools(file);
  int found = 0;
  for (int id = 0; id < kMessagePoolCount; ++id) {
    MessageStrPool* pool = GetMessageStrPool(static_cast<MessagePoolId>(id));
    PendingPoolTexts& pending = Pending()[id];
    LockMessageStrPool(pool);
    if (pending.later != file) TakeLaterTexts(pending, pool);
    VdfSection section;
    if (OpenVdfSection(file, pool->name, &section)) {
      ++found;
      // A pool not allocated takes none of its texts.
      if (pool->text) {
        pending.later = file;
        pending.any.store(true, std::memory_order_release);
      }
    }
    UnlockMessageStrPool(pool);
  }
  return found;
}

void MessagePoolsLetGoOf(const VdfFile* file) {
  if (!file) return;
  for (int id = 0; id < kMessagePoolCount; ++id) {
    PendingPoolTexts& pending = Pending()[id];
    MessageStrPool* pool = &g_pools[id];
    LockMessageStrPool(pool);
    if (pending.later == file) TakeLaterTexts(pending, pool);
    UnlockMessageStrPool(pool);
  }
}

bool MessagePoolsWaitFor(const VdfFile* file) {
  if (!file) return false;
  bool waits = false;
  for (int id = 0; id < kMessagePoolCount; ++id) {
    MessageStrPool* pool = &g_pools[id];
    LockMessageStrPool(pool);
    waits = waits || Pending()[id].later == file;
    UnlockMessageStrPool(pool);
  }
  return waits;
}

int LoadPreviewPageNumText(VdfFile* file) {
  int found = 0;
  if (!file) return 0;
  ForEachVdfStringItem(file, "DPE_PN_Preview", [&](DWORD, const VdfStringItem& item) {
    char key[kMaxDispKeyChars + 1];
    if (!ReadItemKey(file, item, key, sizeof(key)) || !VdfNameEquals(key, "DPE_PN_Preview_PageNum")) return true;
    WCHAR text[kVdfMaxString];
    if (ReadItemText(file, item, text)) CopyRowText(g_previewPageNumText, text);
    found = 1;
    return true;
  });
  return found;
}

const WCHAR* GetPreviewPageNumText() { return g_previewPageNumText; }

// ---- Exports ----

int WINAPI LookUpDispStringSingle(HMODULE module, const char* section, const char* key, WCHAR* out, int cchOut) {
  if (!section || !key || !out || cchOut <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WCHAR path[MAX_PATH];
  if (!BuildPathBesideModule(module, WSTR("TRAXQELD.VDF"), path, MAX_PATH)) return 0;
  VdfFile* file = OpenVdfFile(path);
  if (!file) return 0;
  int found = 0;
  ForEachVdfStringItem(file, section, [&](DWORD, const VdfStringItem& item) {
    char itemKey[kMaxDispKeyChars + 1];
    if (!ReadItemKey(file, item, itemKey, sizeof(itemKey)) || !VdfNameEquals(itemKey, key)) return true;
    WCHAR text[kVdfMaxString] = {};
    ReadItemText(file, item, text);  // an empty text is found and copied as empty
    StringCchCopyW(out, static_cast<size_t>(cchOut), text);
    found = 1;
    return false;
  });
  CloseVdfFile(file);
  return found;
}

int WINAPI ApplyDlgDispStrings(HWND dialog, const DlgDispStringRow* table) {
  ApplyTable(dialog, table, false);
  return 1;
}

int WINAPI ApplyDlgDispStringsCmnItem(HWND dialog, const DlgDispStringRow* table) {
  ApplyTable(dialog, table, true);
  return 1;
}
