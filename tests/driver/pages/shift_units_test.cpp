// The conversions, limits and texts of the binding margin, image shift and tab image shift dialogs.
#include "shift_units.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

namespace {

// Checks the unit arithmetic behind the shift dialogs without opening one. A Store function parses
// a text, compares it with the range in the unit it was typed in, and then writes its result or
// leaves the old value alone. Binding margins count whole millimetres, image and tab shifts
// tenths, and inches are hundredths throughout. S copies a WCHAR buffer into a string so that the
// comparisons look at the characters and not at addresses.
std::u16string S(const WCHAR* t) { return reinterpret_cast<const char16_t*>(t); }

TEST(BindingMargin, ConvertsBetweenMillimetresAndHundredthsOfAnInch) {
  // 10 mm is 39.37 hundredths, giving 39; back again, 39 is 9.906 mm, which rounds to 10.
  EXPECT_EQ(BindingMmToInch(10), 39);
  EXPECT_EQ(BindingInchToMm(39), 10);
  const ShiftRange in = BindingInchRange(kBindingMarginBuiltIn);
  EXPECT_EQ(in.minimum, 0);
  // 50 mm is 196.85 hundredths. The range cuts this down to 196, so that 1.97 inch, already more
  // than 50 mm, is refused.
  EXPECT_EQ(in.maximum, 196);
  WCHAR label[64] = {};
  FormatBindingRangeLabel(true, kBindingMarginBuiltIn, label, 64);
  EXPECT_EQ(S(label), u"inch [0.00...1.96]");
  FormatBindingRangeLabel(false, kBindingMarginBuiltIn, label, 64);
  EXPECT_EQ(S(label), u"mm [0...50]");
  // The limits equal the length of the longest entry: "50" has two characters, "1.96" has four.
  EXPECT_EQ(BindingEditLimit(false, kBindingMarginBuiltIn), 2);
  EXPECT_EQ(BindingEditLimit(true, kBindingMarginBuiltIn), 4);
}

TEST(BindingMargin, StoresATypedWidthInBothUnitsOrNothing) {
  struct Case {
    const char16_t* text;
    bool inch, clamp, stored;
    int16_t mm, inchValue;
  };
  // Clamping 60 mm stores 197 because the conversion rounds 196.85 up, while clamping 2.50 inch
  // stops at the range's own 196. An empty text is refused even with the clamp.
  const Case cases[] = {
      {u"10", false, false, true, 10, 39},  {u"0.39", true, false, true, 10, 39}, {u"60", false, false, false, 7, 7},
      {u"60", false, true, true, 50, 197},  {u"", false, true, false, 7, 7},      {u"1.97", true, false, false, 7, 7},
      {u"2.50", true, true, true, 50, 196},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // Both members start at 7, so a refused text that wrote just one of them would be noticed.
    ShiftValue v{7, 7};
    EXPECT_EQ(StoreBindingText(reinterpret_cast<const WCHAR*>(c.text), c.inch, kBindingMarginBuiltIn, c.clamp, &v),
              c.stored);
    EXPECT_EQ(v.mm, c.mm);
    EXPECT_EQ(v.inch, c.inchValue);
  }
}

TEST(ImageShift, StoresSignedShiftsSymmetricallyAndHoldsTheInchEquivalent) {
  struct Case {
    const char16_t* text;
    bool inch, stored;
    int16_t mm, inchValue;
  };
  // 0.25 inch is 63.5 tenths and gives 64, while -0.25 gives -64: halves round away from zero on
  // both sides. 3.93 inch is 998.2 tenths and gives 998.
  const Case cases[] = {
      {u"-100.0", false, true, -1000, -393},  // -394 held to the inch range
      {u"5.0", false, true, 50, 20},         {u"3.94", true, false, 1, 1},     {u"3.93", true, true, 998, 393},
      {u"0.25", true, true, 64, 25},         {u"-0.25", true, true, -64, -25}, {u"100.1", false, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    ShiftValue v{1, 1};
    EXPECT_EQ(StoreImageShiftText(reinterpret_cast<const WCHAR*>(c.text), c.inch, kImageShiftBuiltIn, false, &v),
              c.stored);
    EXPECT_EQ(v.mm, c.mm);
    EXPECT_EQ(v.inch, c.inchValue);
  }
}

TEST(ImageShift, RangesAreHeldToTheFieldsAndWrittenWithSigns) {
  EXPECT_EQ(ImageShiftInchRange(kImageShiftBuiltIn).maximum, 393);
  EXPECT_EQ(ImageShiftInchRange(kImageShiftBuiltIn).minimum, -393);
  const ShiftRange lopsided = ImageShiftInchRange({-500, 1000});
  EXPECT_EQ(lopsided.minimum, -195);
  EXPECT_EQ(lopsided.maximum, 393);
  // A description range of 5000 mm becomes 50000 tenths, more than the field holds.
  const ShiftRange huge = HoldToInt16({-50000, 50000});
  EXPECT_EQ(huge.minimum, -32768);
  EXPECT_EQ(huge.maximum, 32767);
  ShiftValue v{};
  // 3276.7 is 32767 tenths, the largest int16_t. One tenth more is refused although the range
  // passed in reaches 50000, so the value cannot wrap to a negative shift.
  EXPECT_TRUE(StoreImageShiftText(WSTR("3276.7"), false, {-50000, 50000}, false, &v));
  EXPECT_EQ(v.mm, 32767);
  EXPECT_FALSE(StoreImageShiftText(WSTR("3276.8"), false, {-50000, 50000}, false, &v));

  WCHAR range[64] = {}, text[128] = {};
  FormatImageShiftRange(false, kImageShiftBuiltIn, range, 64);
  // The range takes the place of the bracketed part. The closing bracket may be missing, and a
  // label without an opening bracket comes through unchanged.
  ReplaceBracketedRange(WSTR("Front Side [x]"), range, text, 128);
  EXPECT_EQ(S(text), u"Front Side [-100.0...+100.0mm]");
  FormatImageShiftRange(true, kImageShiftBuiltIn, range, 64);
  ReplaceBracketedRange(WSTR("Front Side ["), range, text, 128);
  EXPECT_EQ(S(text), u"Front Side [-3.93...+3.93inch]");
  ReplaceBracketedRange(WSTR("Front Side"), range, text, 128);
  EXPECT_EQ(S(text), u"Front Side");
}

TEST(TabImageShift, StoresTenthsWithinTheRangeAndLabelsIt) {
  int16_t width = 111;
  EXPECT_TRUE(StoreTabShiftText(WSTR("12.5"), kTabShiftBuiltIn, &width));
  EXPECT_EQ(width, 125);
  // 9.9 is 99 tenths, just under the minimum of 100; the width stored before must survive this and
  // the empty text.
  EXPECT_FALSE(StoreTabShiftText(WSTR("9.9"), kTabShiftBuiltIn, &width));
  EXPECT_FALSE(StoreTabShiftText(WSTR(""), kTabShiftBuiltIn, &width));
  EXPECT_EQ(width, 125);
  WCHAR label[64] = {};
  FormatTabShiftRangeLabel(kTabShiftBuiltIn, label, 64);
  EXPECT_EQ(S(label), u"mm[10.0...15.0]");
  // A range of zero to zero drops the brackets and leaves the bare unit.
  FormatTabShiftRangeLabel({0, 0}, label, 64);
  EXPECT_EQ(S(label), u"mm");
  EXPECT_EQ(TabShiftEditLimit(kTabShiftBuiltIn), 4);
}

}  // namespace
