// The chapter page list: its grammar, its checks and its normal form, as one table.
#include "chapter_list.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

namespace {

struct Case {
  const char16_t* text;
  uint32_t mostPages;
  int result;
  const char16_t* after;     // the text after the run; null: as it was
  const char16_t* repeated;  // the repeated pages of result 5
};

TEST(ChapterPageList, NormalisesOrRefusesLeavingTheTextAsItWas) {
  const Case cases[] = {
      {u"6-10,2,4", 30, 0, u"2,4,6-10", nullptr},
      {u"1,2,3", 30, 0, u"1-3", nullptr},
      {u"3-1,5", 30, 0, u"1-3,5", nullptr},
      {u"2,4,", 30, 0, u"2,4", nullptr},
      {u"1-5,3", 30, 5, nullptr, u"3"},
      {u"1-5,4-8", 30, 5, nullptr, u"4-5"},
      {u"5,5", 30, 5, nullptr, u"5"},
      {u"1-40,2", 30, 5, nullptr, u"2"},  // the repeat is reported before the total
      {u"1-30", 30, 0, u"1-30", nullptr},
      {u"1-31", 30, 12, nullptr, nullptr},
      {u"1-20,25-35", 30, 12, nullptr, nullptr},
      {u",1", 30, 10, nullptr, nullptr},
      {u"1,,2", 30, 10, nullptr, nullptr},
      {u"-5", 30, 8, nullptr, nullptr},
      {u"5-", 30, 8, nullptr, nullptr},
      {u"1-2-3", 30, 11, nullptr, nullptr},
      {u"1 2", 30, 9, nullptr, nullptr},
      {u"0", 30, 7, nullptr, nullptr},
      {u"007", 30, 7, nullptr, nullptr},
      {u"10000", 30, 6, nullptr, nullptr},
      {u"4294967297", 30, 6, nullptr, nullptr},  // would wrap to 1 in 32 bits
      {u"99999999999999999999999", 30, 6, nullptr, nullptr},
      {u"", 30, 2, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    WCHAR text[kChapterTextUnits] = {};
    std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(text), c.text,
                                     std::char_traits<char16_t>::length(c.text));
    WCHAR* repeated = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(NormalizeChapterPageList(text, &repeated, ChapterPageLimits{9999, c.mostPages}), c.result);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), c.after ? c.after : c.text);
    if (c.repeated) {
      ASSERT_NE(repeated, nullptr);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(repeated)), c.repeated);
      GlobalFree(repeated);
    } else {
      EXPECT_EQ(repeated, nullptr);
    }
  }
}

TEST(ChapterPageList, ReadsNoFurtherThanItsBufferAndMergesTouchingRanges) {
  // A full buffer without a terminator: the list is read to its 512th unit only.
  WCHAR text[kChapterTextUnits];
  for (WCHAR& c : text) c = u'1';
  text[0] = u'2', text[1] = u',';
  for (int i = 2; i < kChapterTextUnits; ++i) text[i] = (i % 2) ? u',' : u'9';
  WCHAR* repeated = nullptr;
  EXPECT_EQ(NormalizeChapterPageList(text, &repeated, ChapterPageLimits{9999, 99}), kChapterRepeated);
  EXPECT_NE(repeated, nullptr);
  GlobalFree(repeated);

  std::vector<ChapterPageRange> r{{1, 2}, {3, 4}, {6, 6}, {7, 9}, {20, 20}};
  MergeChapterRanges(&r);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].first, 1u);
  EXPECT_EQ(r[0].last, 4u);
  EXPECT_EQ(r[1].first, 6u);
  EXPECT_EQ(r[1].last, 9u);
}

}  // namespace
