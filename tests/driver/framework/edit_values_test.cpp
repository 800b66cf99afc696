// Numeric edit values: parsing, formatting, unit conversion with bound rounding, range tests, input filter.
#include "edit_values.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <climits>
#include <string>

#include "framework_fixture.h"

namespace {

// Checks the numeric-edit helpers with tables of input and expected result, from plain decimal
// text up to a live edit control. Values are scaled integers: text is parsed into a count of the
// display unit's smallest step, and bounds kept in a stored unit are converted to that same step
// before they are compared. The rounding direction, the truncation of typed digits and the
// reserved "no bound" value therefore have to agree across parsing, conversion and range tests. W
// copies a zero-terminated buffer into a string, so expectations compare characters and not
// pointers.
std::u16string W(const WCHAR* s) { return std::u16string(s); }

// Each text is parsed at both scales, and digits beyond the scale are dropped, not rounded:
// -12.345 gives -1234 hundredths. The 21474836.47 and 21474836.48 rows straddle the limit: the
// first is exactly INT32_MAX hundredths, the second is one more and must saturate instead of
// wrapping.
TEST(DecimalText, ParsesSignedDecimalsAndSaturates) {
  struct Case {
    const char16_t* text;
    int32_t hundredths;
    int32_t thousandths;
  } cases[] = {
      {u" -12.345", -1234, -12345},
      {u"+7", 700, 7000},
      {u".5", 50, 500},
      {u"1x.5", 100, 1000},  // parsing stops at the letter
      {u"12.5", 1250, 12500},
      {u"12.", 1200, 12000},  // the end of the text is never stepped over
      {u"0.1", 10, 100},
      {u"3.14159", 314, 3141},
      {u"1.x5", 105, 1050},  // a non-digit position counts 0, the next one still counts
      {u"", 0, 0},
      {u"99999999999", INT32_MAX, INT32_MAX},
      {u"-99999999999", INT32_MIN, INT32_MIN},
      {u"21474836.47", INT32_MAX, INT32_MAX},
      {u"21474836.48", INT32_MAX, INT32_MAX},
      {u"99999999999999999999999999999", INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    // Narrows char by char for the failure message, which is lossless here because the table texts
    // are plain ASCII.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(ParseDecimalHundredths(c.text), c.hundredths);
    EXPECT_EQ(ParseDecimalThousandths(c.text), c.thousandths);
  }
  // A null pointer reads as 0, the same result as the empty text.
  EXPECT_EQ(ParseDecimalHundredths(nullptr), 0);
}

// The sign has to be written separately from the whole part: -5 tenths has whole part 0, which
// cannot carry a minus, yet the text must be -0.5. Fractions keep their leading zeros, so -7
// thousandths is -0.007.
TEST(DecimalText, FormatsTheMagnitudeWithItsSign) {
  WCHAR buf[32];
  FormatTenths(-5, buf, 32);
  EXPECT_EQ(W(buf), u"-0.5");
  FormatHundredths(1169, buf, 32);
  EXPECT_EQ(W(buf), u"11.69");
  FormatThousandths(-7, buf, 32);
  EXPECT_EQ(W(buf), u"-0.007");
  // The smallest int32 has no positive counterpart in 32 bits.
  FormatTenths(INT32_MIN, buf, 32);
  EXPECT_EQ(W(buf), u"-214748364.8");
  FormatThousandths(INT32_MIN, buf, 32);
  EXPECT_EQ(W(buf), u"-2147483.648");
  // Cut at size - 1 characters, never past the buffer.
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  // The full text would be 1234.56. A size of 4 leaves room for three characters and the
  // terminator, and the fifth element, outside the stated size, shows whether anything was written
  // too far.
  FormatHundredths(123456, small, 4);
  EXPECT_EQ(W(small), u"123");
  EXPECT_EQ(small[4], u'x');
}

// The result is the longer of the two bounds' texts, whichever side it is on: -100 needs 4
// characters against 1 for 5. INT32_MIN needs 11, ten digits and the sign.
TEST(DecimalText, MaxDigitCountCountsTheSign) {
  EXPECT_EQ(GetMaxDigitCount(20, 100), 3);
  EXPECT_EQ(GetMaxDigitCount(-100, 5), 4);
  EXPECT_EQ(GetMaxDigitCount(0, 0), 1);
  EXPECT_EQ(GetMaxDigitCount(INT32_MIN, 0), 11);
  EXPECT_EQ(GetMaxDigitCount(INT32_MAX, -1), 10);
}

// A lower bound rounds up and an upper bound rounds down, so a converted range never admits a
// value outside the stored one. One mm is 39.37 thousandths of an inch, hence 39 as an upper
// bound. Nearest takes halves upward for the positive rows: 8505 thousandths become 851
// hundredths.
TEST(EditUnits, ConvertsBoundsWithTheirRounding) {
  struct Case {
    int32_t from, to, rounding, value, expected;
  } cases[] = {
      // 297.0 mm in 0.01 inch is 1169.29
      {kEditUnitTenthMm, kEditUnitHundredthInch, kRoundLowerBound, 2970, 1170},
      {kEditUnitTenthMm, kEditUnitHundredthInch, kRoundUpperBound, 2970, 1169},
      {kEditUnitTenthMm, kEditUnitHundredthInch, kRoundNearest, 2970, 1169},
      // negative values: a lower bound rounds toward +infinity, an upper bound toward -infinity
      {kEditUnitTenthMm, kEditUnitHundredthInch, kRoundLowerBound, -2970, -1169},
      {kEditUnitTenthMm, kEditUnitHundredthInch, kRoundUpperBound, -2970, -1170},
      {kEditUnitTenthMm, kEditUnitHundredthInch, kRoundNearest, -2970, -1169},
      // 0.1 mm to mm is always to the nearest
      {kEditUnitTenthMm, kEditUnitMm, kRoundLowerBound, 905, 91},
      {kEditUnitTenthMm, kEditUnitMm, kRoundUpperBound, 905, 91},
      {kEditUnitTenthMm, kEditUnitMm, kRoundNearest, 905, 91},
      {kEditUnitTenthMm, kEditUnitMm, kRoundLowerBound, 904, 90},
      {kEditUnitTenthMm, kEditUnitMm, kRoundUpperBound, 904, 90},
      {kEditUnitTenthMm, kEditUnitMm, kRoundNearest, 904, 90},
      {kEditUnitMm, kEditUnitTenthMm, kRoundNearest, 21, 210},
      {kEditUnitHundredthInch, kEditUnitThousandthInch, kRoundNearest, 850, 8500},
      {kEditUnitThousandthInch, kEditUnitHundredthInch, kRoundLowerBound, 8501, 851},
      {kEditUnitThousandthInch, kEditUnitHundredthInch, kRoundNearest, 8505, 851},
      {kEditUnitHundredthInch, kEditUnitTenthMm, kRoundNearest, 850, 2159},
      {kEditUnitMm, kEditUnitThousandthInch, kRoundUpperBound, 1, 39},
      {kEditUnitThousandthInch, kEditUnitMm, kRoundLowerBound, 1, 1},
      // other units and "no bound" leave the value alone
      {0, kEditUnitMm, kRoundNearest, 1234, 1234},
      {kEditUnitMm, 5, kRoundNearest, 1234, 1234},
      {kEditUnitTenthMm, kEditUnitMm, kRoundNearest, INT32_MIN, INT32_MIN},
      {kEditUnitMm, kEditUnitThousandthInch, kRoundLowerBound, INT32_MIN, INT32_MIN},
      // beyond the int32 range: saturated, never onto the "no bound" value
      {kEditUnitMm, kEditUnitThousandthInch, kRoundNearest, INT32_MAX, INT32_MAX},
      {kEditUnitMm, kEditUnitThousandthInch, kRoundNearest, -INT32_MAX, -INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " r" << c.rounding << " " << c.value);
    // The conversion rewrites its argument in place, so it works on a copy of the table value.
    int32_t v = c.value;
    ConvertEditUnit(c.from, c.to, c.rounding, &v);
    EXPECT_EQ(v, c.expected);
  }
}

TEST(EditUnits, ParsesTypedValuesInTheDisplayUnit) {
  EXPECT_EQ(ParseEditValue(u"90.4", kEditUnitTenthMm, kEditUnitMm), 90);
  EXPECT_EQ(ParseEditValue(u"90.4", kEditUnitTenthMm, kEditUnitTenthMm), 904);
  EXPECT_EQ(ParseEditValue(u"-90.47", kEditUnitTenthMm, kEditUnitTenthMm), -904);  // truncated toward zero
  EXPECT_EQ(ParseEditValue(u"11.69", kEditUnitTenthMm, kEditUnitHundredthInch), 1169);
  EXPECT_EQ(ParseEditValue(u"11.695", kEditUnitTenthMm, kEditUnitThousandthInch), 11695);
  EXPECT_EQ(ParseEditValue(u"  -42.9", 0, 0), -42);
  EXPECT_EQ(ParseEditValue(u"99999999999", 0, 0), INT32_MAX);
}

// Formatting truncates where ConvertEditUnit to the nearest would round: 8500 thousandths of an
// inch are 215.9 mm and show as 215. INT32_MIN is converted here like an ordinary number, whereas
// ConvertEditUnit leaves it alone.
TEST(EditUnits, FormatsBoundsInTheDisplayUnit) {
  struct Case {
    int32_t value, stored, display;
    const char16_t* text;
    int result;
  } cases[] = {
      {904, kEditUnitTenthMm, kEditUnitMm, u"90", 1},
      {904, kEditUnitTenthMm, kEditUnitTenthMm, u"90.4", 1},
      {2970, kEditUnitTenthMm, kEditUnitHundredthInch, u"11.69", 1},
      {2970, kEditUnitTenthMm, kEditUnitThousandthInch, u"11.692", 1},
      {21, kEditUnitMm, kEditUnitTenthMm, u"21.0", 1},
      {850, kEditUnitHundredthInch, kEditUnitTenthMm, u"215.9", 1},
      {8500, kEditUnitThousandthInch, kEditUnitMm, u"215", 1},
      {-55, kEditUnitTenthMm, kEditUnitTenthMm, u"-5.5", 1},
      {1234, 0, kEditUnitMm, u"1234", 1},  // a plain stored value ignores the display unit
      {1234, 9, 0, u"1234", 1},
      {904, kEditUnitTenthMm, 0, u"", 0},
      {INT32_MIN, kEditUnitTenthMm, kEditUnitHundredthInch, u"-8454660.02", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.stored << "->" << c.display);
    // Starts non-empty so that the row with result 0 proves the buffer is cleared, not merely left
    // untouched.
    WCHAR buf[32] = {u'?'};
    EXPECT_EQ(FormatEditBound(c.value, c.stored, c.display, buf, 32), c.result);
    EXPECT_EQ(W(buf), c.text);
  }
}

TEST(EditUnits, RangeTestsUseTheRoundedBounds) {
  // A user paper width of 90.4 mm .. 297.0 mm, typed in 0.01 inch: 3.56 .. 11.69.
  EXPECT_FALSE(IsNotBelowMinimum(u"3.55", kEditUnitTenthMm, kEditUnitHundredthInch, 904));
  // 904 tenths of a mm are 355.9 hundredths of an inch, rounded up to 356. The bound itself
  // passes, and 3.55 already fails.
  EXPECT_TRUE(IsNotBelowMinimum(u"3.56", kEditUnitTenthMm, kEditUnitHundredthInch, 904));
  EXPECT_TRUE(IsNotAboveMaximum(u"11.69", kEditUnitTenthMm, kEditUnitHundredthInch, 2970));
  EXPECT_FALSE(IsNotAboveMaximum(u"11.70", kEditUnitTenthMm, kEditUnitHundredthInch, 2970));
  EXPECT_TRUE(IsWithinEditRange(u"8.5", kEditUnitTenthMm, kEditUnitHundredthInch, 904, 2970));
  EXPECT_FALSE(IsWithinEditRange(u"12", kEditUnitTenthMm, kEditUnitHundredthInch, 904, 2970));
  EXPECT_FALSE(IsWithinEditRange(u"1", kEditUnitTenthMm, kEditUnitHundredthInch, 904, 2970));
  // No bound: everything passes on that side.
  EXPECT_TRUE(IsWithinEditRange(u"-99999999999", kEditUnitTenthMm, kEditUnitMm, kNoEditBound, 10));
  // The typed number saturates at INT32_MAX and must still pass, since there is no maximum to
  // compare with.
  EXPECT_TRUE(IsWithinEditRange(u"99999999999", kEditUnitTenthMm, kEditUnitMm, 0, kNoEditBound));
  // A missing minimum does not switch off the other side: 100 tenths of a mm are 10 mm, and 11
  // exceeds that.
  EXPECT_FALSE(IsWithinEditRange(u"11", kEditUnitTenthMm, kEditUnitMm, kNoEditBound, 100));
}

TEST(NumericInput, CutsAtTheFirstCharacterNotAllowed) {
  frameworktest::TestDialog dlg({{u"EDIT", 1100, WS_VISIBLE, 10, 10, 60, 12, u""}});
  ASSERT_NE(dlg.item(1100), nullptr);
  struct Case {
    const char16_t* text;
    BOOL minus, dot;
    const char16_t* kept;
    int length;
    // Whether the control is expected to be rewritten, which happens in the rows where something
    // was cut.
    bool written;
  } cases[] = {
      {u"12a4", FALSE, FALSE, u"12", 2, true}, {u"-1.5", TRUE, TRUE, u"-1.5", 4, false},
      {u"-1.5", FALSE, TRUE, u"", 0, true},    {u"-1.5", TRUE, FALSE, u"-1", 2, true},
      {u"", FALSE, FALSE, u"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minus << c.dot);
    // The dialog is shared by all rows, so text and selection are reset for each. The selection is
    // set second because replacing an edit control's text resets it.
    SetDlgItemTextW(dlg.hwnd(), 1100, u"untouched");
    SendDlgItemMessageW(dlg.hwnd(), 1100, EM_SETSEL, 1, 3);
    // The filter shortens the text in place, so it needs a writable copy of the literal.
    WCHAR text[16];
    StringCchCopyW(text, 16, c.text);
    EXPECT_EQ(FilterNumericInput(dlg.hwnd(), 1100, text, c.minus, c.dot), c.length);
    EXPECT_EQ(W(text), c.kept);
    DWORD start = 0, end = 0;
    SendDlgItemMessageW(dlg.hwnd(), 1100, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (c.written) {
      EXPECT_EQ(dlg.text(1100), c.kept);
      EXPECT_EQ(start, static_cast<DWORD>(c.length));  // the caret after the kept text
      EXPECT_EQ(end, static_cast<DWORD>(c.length));
    } else {
      // Nothing was cut, so the control keeps its old text and the 1..3 selection; rewriting it
      // would disturb the user's caret.
      EXPECT_EQ(dlg.text(1100), u"untouched");
      EXPECT_EQ(start, 1u);
      EXPECT_EQ(end, 3u);
    }
  }
}

}  // namespace
