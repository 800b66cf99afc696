// Code-page conversions: round trips, the platform's special mappings, cut double-byte characters, buffer and
// flag contracts.
#include <gtest/gtest.h>
#include <iconv.h>
#include <platform/win32.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& text, DWORD flags = 0, BOOL* usedDefault = nullptr,
                    const char* defaultChar = nullptr) {
  int n =
      WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar, usedDefault);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                                  usedDefault),
              n);
  }
  return out;
}

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetAnsiCodePage(1252); }
};

TEST_F(CodePageTest, Cp1252AllBytesRoundTripIncludingTheFiveUnassigned) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = ToWide(1252, all, MB_ERR_INVALID_CHARS);
  ASSERT_EQ(wide.size(), 255u);
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(wide[static_cast<size_t>(b - 1)], static_cast<char16_t>(b)) << b;
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');  // euro sign
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
  // The page is built in (no conversion modules loaded for it): every assigned byte decodes as iconv's CP1252.
  iconv_t cd = iconv_open("UTF-16LE", "CP1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(wide[static_cast<size_t>(b - 1)], static_cast<char16_t>(out[0] | (out[1] << 8))) << b;
  }
  iconv_close(cd);
  BOOL used = TRUE;
  EXPECT_EQ(ToBytes(1252, wide, WC_NO_BEST_FIT_CHARS, &used), all);
  EXPECT_FALSE(used);
  // CP_ACP is 1252 by default and answers the same.
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ToWide(CP_ACP, all), wide);
}

TEST_F(CodePageTest, WindowsSingleBytePagesRoundTripEveryMappedByte) {
  struct Case {
    UINT cp;
    unsigned char byte;
    char16_t wide;
  } known[] = {{1250, 0x8A, u'\u0160'}, {1251, 0xC0, u'\u0410'}, {1253, 0xC1, u'\u0391'}, {1254, 0xD0, u'\u011E'},
               {1255, 0xE0, u'\u05D0'}, {1256, 0xC7, u'\u0627'}, {437, 0xB0, u'\u2591'}};
  for (const auto& c : known) {
    std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(ToWide(c.cp, one), std::u16string(1, c.wide)) << c.cp;
  }
  // Every page the layer offers has its tables (the C library's converters are present).
  for (UINT cp : {437u, 737u, 775u, 850u, 852u, 857u, 862u, 864u, 866u, 874u, 932u, 936u, 949u, 950u, 1257u, 65001u})
    EXPECT_TRUE(IsValidCodePage(cp)) << cp;
  EXPECT_FALSE(IsValidCodePage(12345));
  for (UINT cp = 1250; cp <= 1256; ++cp) {
    ASSERT_TRUE(IsValidCodePage(cp)) << cp;
    for (int b = 1; b < 256; ++b) {
      std::string one(1, static_cast<char>(b));
      WCHAR w = 0;
      if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, one.data(), 1, &w, 1) != 1) continue;  // unassigned
      BOOL used = TRUE;
      EXPECT_EQ(ToBytes(cp, std::u16string(1, w), WC_NO_BEST_FIT_CHARS, &used), one) << cp << " byte " << b;
      EXPECT_FALSE(used);
    }
  }
}

// A byte the page does not assign, anywhere in the input: refused with MB_ERR_INVALID_CHARS before anything is
// written, the page's default character without it; sizes and short buffers answer as for any page.
TEST_F(CodePageTest, SingleBytePagesAndAsciiUtf8ConvertByteForUnit) {
  struct Case {
    UINT cp;
    std::string bytes;
    DWORD flags;
    std::u16string text;  // empty: refused with ERROR_NO_UNICODE_TRANSLATION
  } cases[] = {
      {1253, "a\xC1z", MB_ERR_INVALID_CHARS, u"a\u0391z"},
      {1253, "a\xAAz", MB_ERR_INVALID_CHARS, u""},
      {1253, "a\xAAz", 0, u"a?z"},
      {1253, "abcdefgh\xAA", MB_ERR_INVALID_CHARS, u""},
      {1252, "x\x80y", MB_ERR_INVALID_CHARS | MB_PRECOMPOSED, u"x\u20ACy"},
      {CP_UTF8, "plain ascii", MB_ERR_INVALID_CHARS, u"plain ascii"},
      {CP_UTF8, "ascii then \xC3\xA9", 0, u"ascii then \u00E9"},
      {CP_UTF8, "ascii then \xFF", MB_ERR_INVALID_CHARS, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    SCOPED_TRACE(c.bytes);
    const int len = static_cast<int>(c.bytes.size());
    WCHAR out[32];
    std::fill(std::begin(out), std::end(out), u'#');
    SetLastError(0xdeadbeef);
    const int n = MultiByteToWideChar(c.cp, c.flags, c.bytes.data(), len, out, 32);
    if (c.text.empty()) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      EXPECT_EQ(out[0], u'#');
      EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.bytes.data(), len, nullptr, 0), 0);
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(c.text.size()));
    EXPECT_EQ(std::u16string(out, static_cast<size_t>(n)), c.text);
    EXPECT_EQ(out[n], u'#');  // nothing written past the text
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.bytes.data(), len, nullptr, 0), n);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.bytes.data(), len, out, n - 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST_F(CodePageTest, Utf8RoundTripAndInvalidSequences) {
  std::u16string text = u"Abc \u00E9 \u65E5\u672C \U0001F600";
  std::string utf8 = ToBytes(CP_UTF8, text);
  EXPECT_EQ(utf8, "Abc \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(ToWide(CP_UTF8, utf8, MB_ERR_INVALID_CHARS), text);

  struct Case {
    std::string bytes;
    std::u16string lenient;  // without MB_ERR_INVALID_CHARS
  } bad[] = {
      {"a\xC0\x80", u"a\uFFFD\uFFFD"},          // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"x\xE6\x97", u"x\uFFFD"},                // a character cut at the end: one replacement, never half
      {"\x80y", u"\uFFFDy"},                    // lone continuation byte
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.lenient);
    SetLastError(0xdeadbeef);
    WCHAR out[8];
    EXPECT_EQ(
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 8),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }

  // An unpaired surrogate: U+FFFD, or an error when asked.
  std::u16string lone = u"a\xD800z";
  EXPECT_EQ(ToBytes(CP_UTF8, lone), "a\xEF\xBF\xBDz");
  SetLastError(0xdeadbeef);
  char buf[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 3, buf, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // UTF-8 has no default character.
  BOOL used;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buf, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, Cp932RoundTripAndCutCharacters) {
  // "日本語" + halfwidth katakana A + "x" + fullwidth A
  std::u16string text = u"\u65E5\u672C\u8A9E\uFF71x\uFF21";
  std::string sjis = ToBytes(932, text);
  EXPECT_EQ(sjis, "\x93\xFA\x96\x7B\x8C\xEA\xB1x\x82\x60");
  EXPECT_EQ(ToWide(932, sjis, MB_ERR_INVALID_CHARS), text);

  // Cut after the lead byte of the second character: never half a character.
  std::string cut = sjis.substr(0, 3);
  EXPECT_EQ(ToWide(932, cut), u"\u65E5\u30FB");
  WCHAR out[8];
  SetLastError(0xdeadbeef);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cut.data(), 3, out, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

  // A destination one byte short of the second character: failure, nothing written.
  char dst[4] = {'#', '#', '#', '#'};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WideCharToMultiByte(932, 0, text.data(), 2, dst, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(dst, 4), "####");

  // Bounded byte copies stop before a double-byte character that does not fit.
  char small[4];
  EXPECT_EQ(CopyMultiByteBounded(932, small, sizeof small, sjis.c_str()), 2);
  EXPECT_STREQ(small, "\x93\xFA");
  EXPECT_EQ(MultiByteCutLength(932, sjis.data(), sjis.size(), 7), 7u);  // 3 pairs + 1 katakana byte
  EXPECT_EQ(MultiByteCutLength(932, sjis.data(), sjis.size(), 5), 4u);
}

TEST_F(CodePageTest, OtherDoubleBytePagesRoundTrip) {
  struct Case {
    UINT cp;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {936, u"\u4E2D\u6587a",
       "\xD6\xD0\xCE\xC4"
       "a"},
      {949, u"\uD55C\uAD6Da",
       "\xC7\xD1\xB1\xB9"
       "a"},
      {950, u"\u4E2D\u6587a",
       "\xA4\xA4\xA4\xE5"
       "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToBytes(c.cp, c.text), c.bytes) << c.cp;
    EXPECT_EQ(ToWide(c.cp, c.bytes, MB_ERR_INVALID_CHARS), c.text) << c.cp;
    // Cut mid-character: the last character is not produced by halves.
    std::u16string cut = ToWide(c.cp, c.bytes.substr(0, 3));
    ASSERT_EQ(cut.size(), 2u) << c.cp;
    EXPECT_EQ(cut[0], c.text[0]);
    EXPECT_NE(cut[1], c.text[1]);
  }
}

TEST_F(CodePageTest, LeadBytes) {
  struct Case {
    UINT cp;
    BYTE b;
    bool lead;
  } cases[] = {{932, 0x81, true}, {932, 0x9F, true},  {932, 0xA0, false},  {932, 0xB1, false},    {932, 0xE0, true},
               {932, 0xFC, true}, {932, 0xFD, false}, {936, 0x81, true},   {936, 0xFE, true},     {936, 0x80, false},
               {949, 0xB0, true}, {950, 0xA4, true},  {1252, 0x81, false}, {CP_UTF8, 0xE6, false}};
  for (const auto& c : cases) EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.b) != FALSE, c.lead) << c.cp << " " << int(c.b);
  EXPECT_FALSE(IsDBCSLeadByte(0x82));
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(ToWide(CP_OEMCP, "\xB0"), u"\u2591");
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(platform::SetAnsiCodePage(CP_UTF8));  // not an ANSI page
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(platform::SetAnsiCodePage(437));
  EXPECT_EQ(GetACP(), 1252u);
  ASSERT_TRUE(platform::SetAnsiCodePage(932));
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.LeadByte[0], 0x81);
  EXPECT_EQ(info.LeadByte[1], 0x9F);
  EXPECT_EQ(info.LeadByte[2], 0xE0);
  EXPECT_EQ(info.LeadByte[3], 0xFC);
  EXPECT_EQ(info.LeadByte[4], 0);
}

TEST_F(CodePageTest, DefaultCharacterAndBestFit) {
  BOOL used = FALSE;
  // U+0100 (A with macron) has no 1252 byte: best fit gives 'A'; without best fit, the default character.
  EXPECT_EQ(ToBytes(1252, u"x\u0100", 0, &used), "xA");
  EXPECT_FALSE(used);
  EXPECT_EQ(ToBytes(1252, u"x\u0100", WC_NO_BEST_FIT_CHARS, &used), "x?");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(1252, u"\u65E5", WC_NO_BEST_FIT_CHARS, &used, "*"), "*");
  EXPECT_TRUE(used);
  // A surrogate pair is one character and gets one default character.
  EXPECT_EQ(ToBytes(1252, u"\U0001F600", 0, &used), "?");
  // Fullwidth forms fit to ASCII where the page lacks them.
  EXPECT_EQ(ToBytes(1251, u"\uFF21", 0, &used), "A");
}

TEST_F(CodePageTest, SizesBuffersAndArguments) {
  // -1 converts the terminator too; a size query writes nothing.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  WCHAR w[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(std::u16string(w), u"abc");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);

  WCHAR shortBuf[3] = {u'#', u'#', u'#'};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, shortBuf, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(shortBuf[0], u'#');

  struct Bad {
    UINT cp;
    DWORD flags;
    const char* src;
    int len;
    DWORD error;
  } bad[] = {{CP_ACP, 0, nullptr, 3, ERROR_INVALID_PARAMETER},         {CP_ACP, 0, "abc", 0, ERROR_INVALID_PARAMETER},
             {CP_ACP, 0, "abc", -2, ERROR_INVALID_PARAMETER},          {12345, 0, "abc", 3, ERROR_INVALID_PARAMETER},
             {CP_UTF8, MB_PRECOMPOSED, "abc", 3, ERROR_INVALID_FLAGS}, {CP_ACP, 0x1000, "abc", 3, ERROR_INVALID_FLAGS}};
  for (const auto& b : bad) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(MultiByteToWideChar(b.cp, b.flags, b.src, b.len, w, 4), 0);
    EXPECT_EQ(GetLastError(), b.error) << b.cp;
  }
  SetLastError(0xdeadbeef);
  char a[4];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"a", 1, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST_F(CodePageTest, Utf8Conveniences) {
  EXPECT_EQ(platform::Utf8ToWide("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
  EXPECT_EQ(platform::WideToUtf8(u"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(platform::Utf8ToWide("a\xFF"), u"a\uFFFD");

  // The checking form takes what the lenient one takes whole, and refuses everything it would replace.
  std::u16string out = u"stale";
  EXPECT_TRUE(platform::TryUtf8ToWide("\xC3\xA9 \xF0\x9F\x98\x80", out));
  EXPECT_EQ(out, u"\u00E9 \U0001F600");
  for (const char* bad : {"a\xC0\x80", "\xED\xA0\x80", "x\xE6\x97", "\x80y", "\xF5\x80\x80\x80", "\xF4\x90\x80\x80"}) {
    out = u"stale";
    EXPECT_FALSE(platform::TryUtf8ToWide(bad, out)) << bad;
    EXPECT_TRUE(out.empty()) << bad;
  }
}

}  // namespace
