// lstr*, Char*, safe-string and CRT-style helpers.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>

namespace {

TEST(Strings, LstrFunctionsCopyBoundedAndCompare) {
  WCHAR buf[6];
  // The filler makes untouched units visible: a limit of 4 copies three characters plus the
  // terminator into buf[0] to buf[3], so buf[4] must still hold '#'.
  for (auto& c : buf) c = u'#';
  EXPECT_EQ(lstrcpynW(buf, u"abcdefgh", 4), buf);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(buf[4], u'#');
  // A limit of zero leaves no room even for a terminator, so the call reports failure by returning
  // null.
  EXPECT_EQ(lstrcpynW(buf, u"abc", 0), nullptr);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  char a[8];
  lstrcpyA(a, "ab");
  lstrcatA(a, "cd");
  EXPECT_STREQ(a, "abcd");

  // Letters decide first and case only breaks a tie, lower case before upper: "a" sorts before "B"
  // although its code is higher, while "abc" against "ABC" gives -1 only in the case-sensitive
  // form. Results are compared exactly, so they must be -1, 0 or 1.
  struct Case {
    const char16_t* x;
    const char16_t* y;
    int cmp;   // lstrcmpW
    int icmp;  // lstrcmpiW
  } cases[] = {
      {u"abc", u"abc", 0, 0}, {u"abc", u"ABC", -1, 0}, {u"a", u"B", -1, -1},
      {u"B", u"a", 1, 1},     {u"ab", u"abc", -1, -1}, {u"\u00E9t\u00E9", u"\u00C9T\u00C9", -1, 0},
      {u"", u"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lstrcmpW(c.x, c.y), c.cmp) << platform::WideToUtf8(c.x) << " " << platform::WideToUtf8(c.y);
    EXPECT_EQ(lstrcmpiW(c.x, c.y), c.icmp) << platform::WideToUtf8(c.x) << " " << platform::WideToUtf8(c.y);
    EXPECT_EQ(lstrcmpW(c.y, c.x), -c.cmp);
  }
  EXPECT_EQ(lstrcmpiA("Caf\xE9", "CAF\xC9"), 0);  // 1252 text
  // The ANSI forms answer as the wide ones over the converted text, short or long (past any inline buffer),
  // also for a difference in the last character.
  const std::string longLower(300, 'k'), longUpper(300, 'K');
  // In "Caf\xE9" against "caf\xC9" the two case differences point opposite ways. The first one
  // wins, so the upper-case C puts the left text after the right and gives 1.
  struct AnsiCase {
    std::string x, y;
    int cmp, icmp;
  } ansi[] = {
      {"abc", "ABC", -1, 0},
      {"Caf\xE9", "caf\xC9", 1, 0},
      {longLower, longUpper, -1, 0},
      {longLower + "a", longUpper + "B", -1, -1},
      {longLower, longLower + "x", -1, -1},
      {"", "a", -1, -1},
  };
  for (const auto& c : ansi) {
    SCOPED_TRACE(c.x.substr(0, 8) + " / " + c.y.substr(0, 8));
    EXPECT_EQ(lstrcmpA(c.x.c_str(), c.y.c_str()), c.cmp);
    EXPECT_EQ(lstrcmpiA(c.x.c_str(), c.y.c_str()), c.icmp);
    EXPECT_EQ(lstrcmpiA(c.y.c_str(), c.x.c_str()), -c.icmp);
  }
  // A null string counts as empty: equal to "" and below "a".
  EXPECT_EQ(lstrcmpiA(nullptr, ""), 0);
  EXPECT_LT(lstrcmpiA(nullptr, "a"), 0);
}

TEST(Strings, CaseAndCharacterClasses) {
  // The letters come from Latin, Greek and Cyrillic, so a mapping limited to ASCII or to code page
  // 1252 would fail here. Both calls change the array in place.
  WCHAR s[] = u"abc \u00E9\u0101\u03B1\u0436 1";
  CharUpperW(s);
  EXPECT_EQ(std::u16string(s), u"ABC \u00C9\u0100\u0391\u0416 1");
  CharLowerW(s);
  EXPECT_EQ(std::u16string(s), u"abc \u00E9\u0101\u03B1\u0436 1");
  // A pointer whose high bits are zero carries one character.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'q')))),
            static_cast<uintptr_t>(u'Q'));
  struct Case {
    char16_t c;
    bool alnum, alpha, upper;
  } cases[] = {{u'a', true, true, false},   {u'Z', true, true, true},      {u'5', true, false, false},
               {u'_', false, false, false}, {u'\u00C9', true, true, true}, {u'\u65E5', true, true, false},
               {u' ', false, false, false}};
  for (const auto& c : cases) {
    // BOOL may be any non-zero value for true, so it is reduced to a bool before the comparison.
    EXPECT_EQ(IsCharAlphaNumericW(c.c) != FALSE, c.alnum) << int(c.c);
    EXPECT_EQ(IsCharAlphaW(c.c) != FALSE, c.alpha) << int(c.c);
    EXPECT_EQ(IsCharUpperW(c.c) != FALSE, c.upper) << int(c.c);
  }
  char ansi[] = "caf\xE9";
  CharUpperA(ansi);
  EXPECT_STREQ(ansi, "CAF\xC9");
}

TEST(Strings, SafeCopiesAlwaysTerminate) {
  WCHAR buf[5];
  EXPECT_EQ(StringCchCopyW(buf, 5, u"abcd"), S_OK);
  // The error reports the cut, yet the buffer still receives the four characters that fit and a
  // terminator.
  EXPECT_EQ(StringCchCopyW(buf, 5, u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  // A cut copy never ends on the first half of a surrogate pair.
  EXPECT_EQ(StringCchCopyW(buf, 5, u"abc\U0001F600"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(StringCchCopyW(buf, 0, u"a"), STRSAFE_E_INVALID_PARAMETER);
  // Stopping at the caller's own limit of 2 is not a cut, so this succeeds.
  EXPECT_EQ(StringCchCopyNW(buf, 5, u"abcdef", 2), S_OK);
  EXPECT_EQ(std::u16string(buf), u"ab");
  // "ab" leaves room for two more characters before the terminator; "cd" is appended and the rest
  // is reported as not fitting.
  EXPECT_EQ(StringCchCatW(buf, 5, u"cdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  // With no terminator within the three units, the end of the text can't be found, so appending
  // and measuring both reject the argument.
  WCHAR unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(StringCchCatW(unterminated, 3, u"x"), STRSAFE_E_INVALID_PARAMETER);
  // Starting from 99 shows that the failing call itself sets the length to 0.
  size_t len = 99;
  EXPECT_EQ(StringCchLengthW(unterminated, 3, &len), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringCchLengthW(u"abc", 4, &len), S_OK);
  EXPECT_EQ(len, 3u);
  char n[4];
  EXPECT_EQ(StringCchCopyA(n, sizeof n, "hello"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(n, "hel");
}

TEST(Strings, CrtStyleHelpers) {
  EXPECT_EQ(_wcsicmp(u"PaperSize", u"PAPERSIZE"), 0);
  EXPECT_LT(_wcsicmp(u"A4", u"a5"), 0);
  EXPECT_NE(_wcsicmp(u"\u00E9", u"\u00C9"), 0);  // ASCII folding only
  EXPECT_EQ(_wcsnicmp(u"LetterX", u"letterY", 6), 0);
  EXPECT_EQ(_stricmp("Keyword", "KEYWORD"), 0);
  EXPECT_GT(_strnicmp("b", "A", 1), 0);
  const WCHAR* text = u"a\\b\\c.txt";
  EXPECT_EQ(wcsrchr(text, u'\\'), text + 3);
  EXPECT_EQ(wcschr(text, u'.'), text + 5);
  EXPECT_EQ(wcschr(text, u'\0'), text + 9);
  EXPECT_EQ(wcsstr(text, u"c.t"), text + 4);
  EXPECT_EQ(wcsstr(text, u"zz"), nullptr);
  EXPECT_EQ(wcslen(text), 9u);
  EXPECT_EQ(wcsnlen(text, 4), 4u);

  // The used count covers everything consumed from the start, including blanks, sign and prefix: "
  // 42x" uses 4. Overflow clamps the value to the 32-bit limit but still consumes all digits, and
  // text without digits leaves the end pointer at the start.
  struct Case {
    const char16_t* s;
    int base;
    LONG value;
    size_t used;
  } cases[] = {{u"  42x", 10, 42, 4},
               {u"-17", 10, -17, 3},
               {u"0x1F", 16, 31, 4},
               {u"0x1F", 0, 31, 4},
               {u"017", 0, 15, 3},
               {u"99999999999", 10, 0x7FFFFFFF, 11},
               {u"-99999999999", 10, INT32_MIN, 12},
               {u"abc", 10, 0, 0},
               {u"+7", 10, 7, 2}};
  for (const auto& c : cases) {
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol(c.s, &end, c.base), c.value) << platform::WideToUtf8(c.s);
    EXPECT_EQ(static_cast<size_t>(end - c.s), c.used) << platform::WideToUtf8(c.s);
  }
  EXPECT_EQ(_wtoi(u"123abc"), 123);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(Strings, CharNextStepsOverDoubleByteCharacters) {
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  // Split in two because a hex escape takes every hex digit after it, so "b" would join \xFA. The
  // bytes are a, a two-byte character at offsets 1 and 2, then b at offset 3.
  const char* s =
      "a\x93\xFA"
      "b";
  EXPECT_EQ(CharNextA(s), s + 1);
  EXPECT_EQ(CharNextA(s + 1), s + 3);
  EXPECT_EQ(CharPrevA(s, s + 3), s + 1);
  // A lead byte at the end of the string does not step past the terminator.
  const char* cut = "a\x93";
  EXPECT_EQ(CharNextA(cut + 1), cut + 2);
  // Other tests here expect code page 1252. The checks above are EXPECTs, so this line runs even
  // when one of them fails.
  platform::SetAnsiCodePage(1252);
}

}  // namespace
