// The typed bounded formatter: conversions, refusal of formats that do not match their arguments, and bounds.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

namespace {

using platform::FormatArg;
using platform::FormatBoundedA;
using platform::FormatBoundedW;

template <class... A>
void ExpectFormat(const char16_t* expected, const char16_t* fmt, const A&... args) {
  WCHAR buf[64];
  int n = platform::FormatW(buf, fmt, args...);
  EXPECT_EQ(std::u16string(buf), std::u16string(expected)) << platform::WideToUtf8(fmt);
  EXPECT_EQ(n, static_cast<int>(std::u16string(expected).size())) << platform::WideToUtf8(fmt);
}

template <class... A>
void ExpectRefused(const char16_t* fmt, const A&... args) {
  WCHAR buf[16] = {u'#', u'#', u'#'};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(platform::FormatW(buf, fmt, args...), -1) << platform::WideToUtf8(fmt);
  EXPECT_EQ(buf[0], 0) << platform::WideToUtf8(fmt);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << platform::WideToUtf8(fmt);
}

TEST(Format, ConversionsPrintLikePrintf) {
  const WCHAR* nullText = nullptr;
  ExpectFormat(u"Form7", u"Form%d", 7);
  ExpectFormat(u"-5", u"%d", -5);
  ExpectFormat(u"-1|4294967295", u"%i|%u", -1, 4294967295u);
  ExpectFormat(u"-1", u"%d", static_cast<DWORD>(0xFFFFFFFF));  // as a varargs caller would see it
  ExpectFormat(u"0000BEEF", u"%08X", 0xBEEFu);
  ExpectFormat(u"0A:ab", u"%02X:%02x", 0xAu, 0xABu);
  ExpectFormat(u"ACDE48007FFF", u"ACDE48%06X", 0x7FFF);
  ExpectFormat(u"0xff", u"%#x", 255);
  ExpectFormat(u"+3 -3", u"%+d %+d", 3, -3);
  ExpectFormat(u"[  12][12  ][-012]", u"[%4d][%-4d][%04d]", 12, 12, -12);
  ExpectFormat(u"007", u"%.3d", 7);
  ExpectFormat(u"1.05", u"%d.%02d", 1, 5);
  ExpectFormat(u"-2 3", u"%ld %lu", -2L, 3UL);
  ExpectFormat(u"-9000000000 9000000000", u"%I64d %lld", -9000000000LL, 9000000000ULL);
  ExpectFormat(u"4464", u"%hd", 70000);
  ExpectFormat(u"A (B) C", u"%s (%s) %s", u"A", u"B", u"C");
  ExpectFormat(u"[   ab][ab   ][ab]", u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcd");
  ExpectFormat(u"narrow|too", u"%S|%hs", "narrow", "too");
  ExpectFormat(u"(null)", u"%s", nullText);
  ExpectFormat(u"\u00E9x", u"%c%c", u'\u00E9', 'x');
  ExpectFormat(u"50%", u"%d%%", 50);
  ExpectFormat(u"100%", u"100%%");
  ExpectFormat(u"SubTTFontName[3]", u"SubTTFontName[%d]", std::u16string(u"x").size() + 2);
}

TEST(Format, RefusesFormatsThatDoNotMatchTheArguments) {
  ExpectRefused(u"%s", 5);         // a number where a string is expected: never read as a pointer
  ExpectRefused(u"%d", u"text");   // a string where a number is expected
  ExpectRefused(u"%d %d", 1);      // a conversion without an argument: never read
  ExpectRefused(u"%d", 1, 2);      // an argument without a conversion
  ExpectRefused(u"plain", 1);      // likewise
  ExpectRefused(u"%S", u"wide");   // %S wants an 8-bit string
  ExpectRefused(u"%s", "narrow");  // %s wants a WCHAR string here
  ExpectRefused(u"%n", 1);         // never supported
  ExpectRefused(u"%*d", 4, 1);     // widths come from the format only
  ExpectRefused(u"%f", 1);         // no floating point
  ExpectRefused(u"%p", 1);
  ExpectRefused(u"%x%", 1);  // trailing lone percent
  ExpectRefused(u"%lls", u"x");
  ExpectRefused(u"%99999d", 1);  // absurd width
  WCHAR one[1];
  EXPECT_EQ(FormatBoundedW(one, 0, u"x", {}), -1);
  EXPECT_EQ(FormatBoundedW(nullptr, 4, u"x", {}), -1);
  std::u16string s = u"stale";
  EXPECT_FALSE(platform::FormatToStringW(s, u"%s", {1}));
  EXPECT_TRUE(s.empty());
}

TEST(Format, LeadingUseAcceptsTextsThatLeaveOutValues) {
  // A text from a file meant for "+%d" may be plain, or use the number; it may never ask for more or other kinds.
  WCHAR buf[16];
  using platform::FormatArgsUse;
  EXPECT_EQ(FormatBoundedW(buf, 16, u"Light", {3}, FormatArgsUse::Leading), 5);
  EXPECT_EQ(std::u16string(buf), u"Light");
  EXPECT_EQ(FormatBoundedW(buf, 16, u"+%d", {3}, FormatArgsUse::Leading), 2);
  EXPECT_EQ(std::u16string(buf), u"+3");
  EXPECT_EQ(FormatBoundedW(buf, 16, u"%d of %d", {1, 2}, FormatArgsUse::Leading), 6);
  EXPECT_EQ(FormatBoundedW(buf, 16, u"%d %d", {3}, FormatArgsUse::Leading), -1);
  EXPECT_EQ(FormatBoundedW(buf, 16, u"%s", {3}, FormatArgsUse::Leading), -1);
  EXPECT_EQ(FormatBoundedW(buf, 16, u"Light", {3}), -1);  // the default wants every argument used
}

TEST(Format, OutputIsBoundedAndAlwaysTerminated) {
  WCHAR buf[8];
  for (auto& c : buf) c = u'#';
  SetLastError(0xdeadbeef);
  EXPECT_EQ(FormatBoundedW(buf, 5, u"%s-%d", {u"abcdef", 12}), 4);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(buf[5], u'#');  // nothing past the given size
  EXPECT_EQ(FormatBoundedW(buf, 1, u"%d", {1}), 0);
  EXPECT_EQ(buf[0], 0);

  // A surrogate pair is never cut in half.
  EXPECT_EQ(FormatBoundedW(buf, 3, u"a%s", {u"\U0001F600"}), 1);
  EXPECT_EQ(std::u16string(buf), u"a");

  // Fitting output leaves the last error alone.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(FormatBoundedW(buf, 8, u"%d", {1234567}), 7);
  EXPECT_EQ(GetLastError(), 0xdeadbeef);

  // The array wrapper takes its bound from the array.
  WCHAR arr[4];
  EXPECT_EQ(platform::FormatW(arr, u"WaterMark%d", 12), 3);
  EXPECT_EQ(std::u16string(arr), u"Wat");
}

TEST(Format, NarrowFormatterAndAnsiConversions) {
  char buf[32];
  EXPECT_EQ(platform::FormatA(buf, "%d %d translate\n", 10, -20), 17);
  EXPECT_STREQ(buf, "10 -20 translate\n");
  EXPECT_EQ(FormatBoundedA(buf, sizeof buf, "(%S)", {u"caf\u00E9"}), 6);
  EXPECT_STREQ(buf, "(caf\xE9)");
  EXPECT_EQ(FormatBoundedA(buf, sizeof buf, "%s", {u"wide"}), -1);

  // In a double-byte ANSI page a cut never leaves a lead byte at the end.
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  EXPECT_EQ(FormatBoundedA(buf, 4, "a%S", {u"\u65E5\u672C"}), 3);
  EXPECT_STREQ(buf, "a\x93\xFA");
  EXPECT_EQ(FormatBoundedA(buf, 3, "a%S", {u"\u65E5\u672C"}), 1);
  EXPECT_STREQ(buf, "a");
  platform::SetAnsiCodePage(1252);
}

TEST(Format, MatchesComparesConversionKindsOnly) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
    bool match;
  } cases[] = {
      {u"Page %d of %u", u"%d%d", true}, {u"%04X", u"%d", true},      {u"Light", u"%d", false},
      {u"%s: %d", u"%s%d", true},        {u"%d: %s", u"%s%d", false}, {u"%s%s", u"%s", false},
      {u"100%% %d", u"%d", true},        {u"%n", u"%d", false},       {u"%c", u"%d", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::FormatMatches(c.text, c.expected), c.match) << platform::WideToUtf8(c.text);
  EXPECT_TRUE(platform::FormatMatchesA("+%d", "%d"));
}

}  // namespace
