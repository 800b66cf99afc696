// The chapter page list: parse, check, merge and write back.
#include "chapter_list.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Turns typed chapter pages into a sorted, merged list or a result code that names the first
// problem found. NormalizeChapterPageList drives the steps: parse in written order, sort, look for
// repeated pages, count pages, merge, format and copy back. Sorting has to come before the check
// and the merge, because both work on ascending ranges. The text is overwritten only at the very
// end, and running out of memory becomes a result code instead of an exception.
bool IsDigit(WCHAR c) { return c >= WSTR('0') && c <= WSTR('9'); }

size_t BoundedLength(const WCHAR* text, size_t units) {
  size_t n = 0;
  while (n < units && text[n]) ++n;
  return n;
}

// One number of an item: [begin, end) of the text. Checked in the order: empty, characters, leading zero;
// then converted without overflow (anything above the highest page stops the conversion).
int ParseNumber(const WCHAR* begin, const WCHAR* end, const ChapterPageLimits& limits, uint32_t* out) {
  if (begin == end) return kChapterEmptyNumber;
  // The first number of an item ends at its first hyphen, so a hyphen found here belongs to the
  // second number: "3-4-5" passes "4-5" and gives kChapterSecondHyphen.
  for (const WCHAR* p = begin; p < end; ++p)
    if (!IsDigit(*p)) return *p == WSTR('-') ? kChapterSecondHyphen : kChapterBadCharacter;
  if (*begin == WSTR('0')) return kChapterZeroPage;
  uint64_t value = 0;
  for (const WCHAR* p = begin; p < end; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - WSTR('0'));
    // Stopping at once keeps the 64-bit value from overflowing however many digits follow, since
    // the value before each step is at most a 32-bit limit.
    if (value > limits.highestPage) return kChapterPageTooHigh;
  }
  if (value == 0) return kChapterZeroPage;
  *out = static_cast<uint32_t>(value);
  return kChapterValid;
}

void AppendNumber(WString& s, uint32_t v) {
  // The largest 32-bit number has ten digits, so twelve units are enough. Digits are collected
  // from the lowest up and then appended in reverse.
  WCHAR digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(WSTR('0') + v % 10);
    v /= 10;
  } while (v);
  while (n) s.push_back(digits[--n]);
}

}  // namespace

int ParseChapterPageList(const WCHAR* text, size_t units, const ChapterPageLimits& limits,
                         std::vector<ChapterPageRange>* out) {
  if (!text || !out) return kChapterNothing;
  out->clear();
  const size_t length = BoundedLength(text, units);
  // The whole text is scanned before any item is parsed, so a bad character wins over an earlier
  // fault: ",x" gives kChapterBadCharacter, not kChapterEmptyItem.
  for (size_t i = 0; i < length; ++i)
    if (!IsDigit(text[i]) && text[i] != WSTR('-') && text[i] != WSTR(',')) return kChapterBadCharacter;
  const WCHAR* p = text;
  const WCHAR* const end = text + length;
  while (p < end) {
    const WCHAR* comma = std::find(p, end, WSTR(','));
    if (comma == p) return kChapterEmptyItem;  // a comma follows an empty item
    const WCHAR* hyphen = std::find(p, comma, WSTR('-'));
    uint32_t first = 0, last = 0;
    if (int r = ParseNumber(p, hyphen, limits, &first); r != kChapterValid) return r;
    last = first;
    if (hyphen != comma)
      if (int r = ParseNumber(hyphen + 1, comma, limits, &last); r != kChapterValid) return r;
    // A range typed backwards is accepted and turned round, so "10-6" is stored as 6 to 10.
    out->push_back({std::min(first, last), std::max(first, last)});
    p = comma == end ? end : comma + 1;  // an empty rest after the last comma ends the list
  }
  return kChapterValid;
}

bool CompareChapterRanges(const ChapterPageRange& a, const ChapterPageRange& b) {
  return a.first != b.first ? a.first < b.first : a.last < b.last;
}

std::vector<ChapterPageRange> FindRepeatedPages(const std::vector<ChapterPageRange>& sorted) {
  std::vector<ChapterPageRange> shared;
  for (size_t i = 0; i < sorted.size(); ++i)
    for (size_t j = i + 1; j < sorted.size(); ++j) {
      // The overlap of two ranges runs from the larger first page to the smaller last page. For
      // 1-5, 3 and 4-8 the pairs give 3 and 4-5, which merge into 3-5; the pair 3 and 4-8 gives 4
      // to 3, which is no overlap.
      const uint32_t first = std::max(sorted[i].first, sorted[j].first);
      const uint32_t last = std::min(sorted[i].last, sorted[j].last);
      if (first <= last) shared.push_back({first, last});
    }
  std::sort(shared.begin(), shared.end(), CompareChapterRanges);
  MergeChapterRanges(&shared);
  return shared;
}

int CheckChapterRanges(const std::vector<ChapterPageRange>& sorted, const ChapterPageLimits& limits,
                       std::vector<ChapterPageRange>* repeatedPages) {
  // Repeats are ruled out before counting, so the total below counts each page once: "2,4,6-10"
  // gives 1 + 1 + 5 = 7.
  std::vector<ChapterPageRange> repeated = FindRepeatedPages(sorted);
  if (!repeated.empty()) {
    if (repeatedPages) *repeatedPages = std::move(repeated);
    return kChapterRepeated;
  }
  uint64_t total = 0;
  for (const ChapterPageRange& r : sorted) total += static_cast<uint64_t>(r.last) - r.first + 1;
  return total > limits.mostPages ? kChapterTooManyPages : kChapterValid;
}

void MergeChapterRanges(std::vector<ChapterPageRange>* ranges) {
  if (!ranges || ranges->size() < 2) return;
  // Walks from the last pair to the first, so erasing entry i + 1 does not shift the entries still
  // to be visited.
  for (size_t i = ranges->size() - 1; i-- > 0;) {
    ChapterPageRange& a = (*ranges)[i];
    const ChapterPageRange& b = (*ranges)[i + 1];
    // Adding 1 also joins ranges that only touch: 4-5 and 6-8 become 4-8, as 5 + 1 reaches 6. The
    // sum is 64-bit so that the highest 32-bit page does not wrap to 0.
    if (static_cast<uint64_t>(a.last) + 1 >= b.first) {
      a.first = std::min(a.first, b.first);
      a.last = std::max(a.last, b.last);
      ranges->erase(ranges->begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
}

WCHAR* FormatChapterPageList(const std::vector<ChapterPageRange>& ranges) {
  WString s;
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (i) s.push_back(WSTR(','));
    AppendNumber(s, ranges[i].first);
    if (ranges[i].first < ranges[i].last) {
      s.push_back(WSTR('-'));
      AppendNumber(s, ranges[i].last);
    }
  }
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (s.size() + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return out;
}

int NormalizeChapterPageList(WCHAR* text, WCHAR** repeated, const ChapterPageLimits& limits) {
  if (repeated) *repeated = nullptr;
  if (!text || !repeated) return kChapterNothing;
  try {
    std::vector<ChapterPageRange> ranges;
    if (int r = ParseChapterPageList(text, kChapterTextUnits, limits, &ranges); r != kChapterValid) return r;
    if (ranges.empty()) return kChapterNothing;
    std::sort(ranges.begin(), ranges.end(), CompareChapterRanges);
    std::vector<ChapterPageRange> shared;
    const int check = CheckChapterRanges(ranges, limits, &shared);
    if (check == kChapterRepeated) {
      *repeated = FormatChapterPageList(shared);
      return *repeated ? kChapterRepeated : kChapterNoMemory;
    }
    if (check != kChapterValid) return check;
    MergeChapterRanges(&ranges);
    WCHAR* normal = FormatChapterPageList(ranges);
    if (!normal) return kChapterNoMemory;
    // Leaves one unit of the caller's buffer for the terminator written after the copy.
    const size_t n = std::min<size_t>(BoundedLength(normal, kChapterTextUnits), kChapterTextUnits - 1);
    std::copy(normal, normal + n, text);
    text[n] = 0;
    GlobalFree(normal);
    return kChapterValid;
  } catch (const std::bad_alloc&) {
    return kChapterNoMemory;
  }
}
