// The chapter page list of the Layout page: the pages at which a new chapter starts, typed as page numbers
// and ranges ("2,4,6-10"). The list is checked and rewritten into its normal form (ascending, merged ranges,
// single pages without a hyphen, no spaces) before it is stored, so the rendering side reads one form only.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <vector>

inline constexpr int kChapterTextUnits = 512;  // szChapterPage, the terminator included

// One item of the list: a page (first == last) or a range, first <= last.
struct ChapterPageRange {
  uint32_t first;
  uint32_t last;
};

// The limits of one run: the highest page number and the most pages the whole list may name.
struct ChapterPageLimits {
  uint32_t highestPage;
  uint32_t mostPages;
};

enum ChapterListResult : int {
  kChapterValid = 0,
  kChapterNothing = 2,       // an empty text or a missing argument
  kChapterFormatFailed = 3,  // an item could not be written
  kChapterNoMemory = 4,
  kChapterRepeated = 5,  // pages named more than once (returned as a list)
  kChapterPageTooHigh = 6,
  kChapterZeroPage = 7,     // 0 or a leading zero
  kChapterEmptyNumber = 8,  // "-5", "5-"
  kChapterBadCharacter = 9,
  kChapterEmptyItem = 10,  // a leading comma or two in a row
  kChapterSecondHyphen = 11,
  kChapterTooManyPages = 12,
};

// Checks the list in text (a buffer of kChapterTextUnits units, read no further) and on success rewrites it
// in its normal form. *repeated is set to null at the start; for kChapterRepeated it receives the repeated
// pages in normal form, allocated with GlobalAlloc, which the caller frees with GlobalFree. Every failure
// leaves text as it was.
int NormalizeChapterPageList(WCHAR* text, WCHAR** repeated, const ChapterPageLimits& limits);

// The steps, each usable alone.
// Parses the text (at most `units` units) into ranges in the order written; an empty text gives an empty
// list and kChapterValid. Page numbers are converted saturating: any number above the highest page is
// kChapterPageTooHigh, however long.
int ParseChapterPageList(const WCHAR* text, size_t units, const ChapterPageLimits& limits,
                         std::vector<ChapterPageRange>* out);
// Ascending by first page, ties by last page.
bool CompareChapterRanges(const ChapterPageRange& a, const ChapterPageRange& b);
// The pages two or more ranges share, sorted and merged (empty when none). The ranges must be sorted.
std::vector<ChapterPageRange> FindRepeatedPages(const std::vector<ChapterPageRange>& sorted);
// kChapterRepeated when pages repeat (*repeatedPages filled), kChapterTooManyPages above the limit, else valid.
int CheckChapterRanges(const std::vector<ChapterPageRange>& sorted, const ChapterPageLimits& limits,
                       std::vector<ChapterPageRange>* repeatedPages);
// Merges overlapping and touching ranges of a sorted list in place.
void MergeChapterRanges(std::vector<ChapterPageRange>* ranges);
// "2,4,6-10": a GlobalAlloc'd text the caller frees, or null when out of memory.
WCHAR* FormatChapterPageList(const std::vector<ChapterPageRange>& ranges);
