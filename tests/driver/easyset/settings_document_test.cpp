// The settings document: syntax, rendering, round trips, typed values, files, and robustness against
// arbitrary text.
#include "settings_document.h"

#include <gtest/gtest.h>
#include <platform/win32.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "easyset_fixture.h"
#include "test_support.h"

using namespace easyset_test;

namespace {

std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

TEST(SettingsDocument, LinesAreClassifiedAsTheSyntaxSays) {
  struct Case {
    const char* line;
    SettingsLineKind kind;
    const char* key;
    const char* value;
  } cases[] = {
      {"a = b = c", kSettingsLineKey, "a", "b = c"},
      {" \t key \t=\t value \t", kSettingsLineKey, "key", "value"},
      {"  ; note = 1", kSettingsLineComment, "", ""},
      {"=value", kSettingsLineEmptyKey, "", "value"},
      {"   ", kSettingsLineEmptyKey, "", ""},
      {"  plain words ", kSettingsLineKey, "  plain words ", ""},
      {"k=v ; not a comment", kSettingsLineKey, "k", "v ; not a comment"},
      {"[]", kSettingsLineKey, "[]", ""},
      {"[open", kSettingsLineKey, "[open", ""},
      {"x\ry=1", kSettingsLineKey, "x\ry", "1"},
  };
  for (const auto& c : cases) {
    Doc doc = Parse(W(c.line));
    ASSERT_TRUE(doc) << c.line;
    const SettingsSection* s = doc->firstSection;
    ASSERT_TRUE(s && s->firstLine) << c.line;
    EXPECT_EQ(s->name[0], 0);
    EXPECT_EQ(s->firstLine->kind, c.kind) << c.line;
    EXPECT_EQ(U8(s->firstLine->key), c.key) << c.line;
    EXPECT_EQ(U8(s->firstLine->value), c.value) << c.line;
    EXPECT_EQ(U8(std::u16string(s->firstLine->text, s->firstLine->textLength)), c.line);
  }
}

TEST(SettingsDocument, HeadersNameSectionsAndLookupsUseTheFirstOfAName) {
  Doc doc = Parse(W("lead=1\r\n[A] tail\r\nk=1\r\n[ B ]\r\nk=2\r\n[A]\r\nk=3\r\nK=4\r\n"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(Raw(doc.get(), u"A", u"k"), u"1");
  EXPECT_EQ(Raw(doc.get(), u"B", u"k"), u"");  // the name keeps its blanks
  EXPECT_EQ(Raw(doc.get(), u" B ", u"k"), u"2");
  EXPECT_EQ(Raw(doc.get(), u"A", u"K"), u"");  // case counts; K is in the second [A]
  // Lines ahead of the first header are kept but cannot be read.
  WCHAR buffer[8];
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetSettingsRawValue(doc.get(), u"", u"lead", nullptr, buffer, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Updates go to the first [A]; both are written back, the header without its tail.
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"A", u"k", u"9"));
  EXPECT_EQ(U8(Render(doc.get())), "lead=1\r\n\r\n[A]\r\nk=9\r\n\r\n[ B ]\r\nk=2\r\n\r\n[A]\r\nk=3\r\nK=4\r\n");
}

TEST(SettingsDocument, RendersWithAnEmptyLineAfterASectionEndingInAKey) {
  Doc doc = Parse(W("[A]\r\nk=1\r\n[B]\r\nx=1"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(U8(Render(doc.get())), "[A]\r\nk=1\r\n\r\n[B]\r\nx=1\r\n");
  // A section without lines passes the last kind on; LF-only text is one line.
  Doc lf = Parse(W("[A]\nk=1\n[B]\nx=1"));
  ASSERT_TRUE(lf);
  EXPECT_EQ(lf->firstSection, lf->lastSection);
  Doc empty = Parse(W("[A]\r\nk=1\r\n[B]\r\n[C]\r\n"));
  EXPECT_EQ(U8(Render(empty.get())), "[A]\r\nk=1\r\n\r\n[B]\r\n\r\n[C]\r\n");
}

// Random documents from the pieces the syntax knows about, glued with CR LF, lone CR or LF.
std::u16string RandomDocument(std::mt19937& rng) {
  static const char* pieces[] = {
      "[Sec]",
      "[x] tail",
      "  [ y ]  ",
      "[]",
      "[open",
      "; comment = x",
      "  k  =  v  ",
      "a = b = c",
      "=v",
      "",
      "plain line",
      "\t",
      "key=\"quoted \\\" value\"",
      "n=-12abc",
      "\xE6\x97\xA5\xE6\x9C\xAC=\xE8\xAA\x9E",
      ";",
      "k=",
      " = ",
      "[Sec]",
      "[A]",
      "x=1",
  };
  static const char* glue[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n", "\n\r\n"};
  std::string text;
  int n = static_cast<int>(rng() % 30);
  for (int i = 0; i < n; ++i) {
    text += pieces[rng() % std::size(pieces)];
    text += glue[rng() % std::size(glue)];
  }
  if (rng() % 2 && !text.empty()) text.pop_back();
  if (text.empty()) text = "x";
  return W(text);
}

TEST(SettingsDocument, RenderParseRenderIsStable) {
  std::mt19937 rng(4711);
  for (int i = 0; i < 3000; ++i) {
    std::u16string text = RandomDocument(rng);
    Doc first = Parse(text);
    ASSERT_TRUE(first) << U8(text);
    std::u16string once = Render(first.get());
    Doc second = Parse(once);
    ASSERT_TRUE(second) << U8(text);
    ASSERT_EQ(Render(second.get()), once) << U8(text);
  }
}

TEST(SettingsDocument, SetValueReplacesInPlaceOrAppends) {
  Doc doc = Parse(W("[S]\r\n; k=0\r\nk = 1\r\nk=2\r\nz=3"));
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"S", u"k", u"5"));
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"S", u"new", u"6"));
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"T", u"t", u"7"));
  EXPECT_EQ(U8(Render(doc.get())), "[S]\r\n; k=0\r\nk=5\r\nk=2\r\nz=3\r\nnew=6\r\n\r\n[T]\r\nt=7\r\n");
  struct Bad {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } bad[] = {{nullptr, u"k", u"1"}, {u"", u"k", u"1"}, {u"S", u"", u"1"},
             {u"S", nullptr, u"1"}, {u"S", u"k", u""}, {u"S", u"k", nullptr}};
  for (const auto& b : bad) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetSettingsValue(doc.get(), b.section, b.key, b.value));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(SettingsDocument, LongKeysAndValuesAreCutWhileTheLineStaysWhole) {
  std::string value(1500, 'v');
  Doc doc = Parse(W("[S]\r\nk=" + value + "\r\n" + std::string(1100, 'K') + "=1"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(Raw(doc.get(), u"S", u"k").size(), 1023u);
  EXPECT_EQ(Raw(doc.get(), u"S", std::u16string(1023, u'K')), u"1");
  EXPECT_EQ(U8(Render(doc.get())), "[S]\r\nk=" + value + "\r\n" + std::string(1100, 'K') + "=1\r\n");
  // A section name is cut to 255 characters.
  Doc named = Parse(W("[" + std::string(300, 'n') + "]\r\nk=1"));
  EXPECT_EQ(Raw(named.get(), std::u16string(255, u'n'), u"k"), u"1");
}

TEST(SettingsDocument, RawValuesTakeTheDefaultAndTheCapacity) {
  Doc doc = Parse(W("[S]\r\nk=hello\r\ne=\r\n"));
  WCHAR buffer[4] = {'x', 'x', 'x', 'x'};
  ASSERT_TRUE(GetSettingsRawValue(doc.get(), u"S", u"k", u"def", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"hel");
  ASSERT_TRUE(GetSettingsRawValue(doc.get(), u"S", u"e", u"def", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"def");
  ASSERT_TRUE(GetSettingsRawValue(doc.get(), u"S", u"none", nullptr, buffer, 4));
  EXPECT_EQ(buffer[0], 0);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetSettingsRawValue(doc.get(), u"S", u"k", nullptr, buffer, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SettingsDocument, StringsEscapeAndReadBack) {
  Doc doc(CreateSettingsDocument());
  std::u16string tricky = u"line\nfeed\ttab \"quote\" 'apos' back\\slash\rcr = ; [x]";
  ASSERT_TRUE(SetSettingsString(doc.get(), u"S", u"s", tricky.c_str()));
  ASSERT_TRUE(SetSettingsString(doc.get(), u"S", u"empty", u""));
  EXPECT_EQ(U8(Render(doc.get())),
            "[S]\r\ns=\"line\\nfeed\ttab \\\"quote\\\" \\'apos\\' back\\\\slash\\rcr = ; [x]\"\r\nempty=\"\"\r\n");
  WCHAR out[128];
  ASSERT_TRUE(GetSettingsString(doc.get(), u"S", u"s", out, 128));
  EXPECT_EQ(std::u16string(out), tricky);
  // Absent and empty values leave the buffer untouched.
  out[0] = 'z';
  out[1] = 0;
  ASSERT_TRUE(GetSettingsString(doc.get(), u"S", u"missing", out, 128));
  ASSERT_TRUE(GetSettingsString(doc.get(), u"S", u"empty", out, 128));
  EXPECT_EQ(std::u16string(out), u"");  // "" is a value: two quotes, read as an empty string
}

TEST(SettingsDocument, RawQuotesAndEscapesAreUndoneAsWritten) {
  struct Case {
    const char* raw;
    const char* read;
  } cases[] = {
      {"\"open only", "open only"},
      {"close only\"", "close only\""},
      {"\"both\"", "both"},
      {"\"", ""},
      {"a\\qb", "ab"},
      {"end\\", "end"},
      {"\\n\\r", "\n\r"},
  };
  for (const auto& c : cases) {
    Doc doc = Parse(W(std::string("[S]\r\nk=") + c.raw));
    WCHAR out[64] = {};
    ASSERT_TRUE(GetSettingsString(doc.get(), u"S", u"k", out, 64));
    EXPECT_EQ(U8(out), c.read) << c.raw;
  }
  // The copy stops at capacity - 1 characters.
  Doc doc = Parse(W("[S]\r\nk=\"abcdef\""));
  WCHAR small[4];
  ASSERT_TRUE(GetSettingsString(doc.get(), u"S", u"k", small, 4));
  EXPECT_EQ(std::u16string(small), u"abc");
}

TEST(SettingsDocument, NumbersAreSignedDecimal) {
  Doc doc(CreateSettingsDocument());
  ASSERT_TRUE(SetSettingsNumber(doc.get(), u"N", u"neg", -1));
  ASSERT_TRUE(SetSettingsNumber(doc.get(), u"N", u"min", INT32_MIN));
  EXPECT_EQ(Raw(doc.get(), u"N", u"neg"), u"-1");
  struct Case {
    const char* raw;
    int32_t value;
  } cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+5", 5}, {"", 0}, {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    Doc d = Parse(W(std::string("[N]\r\nk=") + c.raw));
    int32_t v = 99;
    ASSERT_TRUE(GetSettingsNumber(d.get(), u"N", u"k", &v));
    EXPECT_EQ(v, c.value) << c.raw;
  }
  int32_t v = 99;
  ASSERT_TRUE(GetSettingsNumber(doc.get(), u"N", u"absent", &v));
  EXPECT_EQ(v, 0);
}

TEST(SettingsDocument, AnsiStringsConvertAndRefuseWhatDoesNotFit) {
  Doc doc(CreateSettingsDocument());
  ASSERT_TRUE(SetSettingsAnsiString(doc.get(), u"S", u"a", "caf\xE9"));  // code page 1252
  char out[8] = "junk";
  ASSERT_TRUE(GetSettingsAnsiString(doc.get(), u"S", u"a", out, sizeof out));
  EXPECT_STREQ(out, "caf\xE9");
  ASSERT_TRUE(GetSettingsAnsiString(doc.get(), u"S", u"absent", out, sizeof out));
  EXPECT_STREQ(out, "");
  char small[4] = "xyz";
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetSettingsAnsiString(doc.get(), u"S", u"a", small, sizeof small));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(small, "");
}

TEST(SettingsDocument, ParameterChecks) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ParseSettingsDocument(nullptr, 5), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ParseSettingsDocument(u"x", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ReadSettingsFile(u""), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  FreeSettingsDocument(nullptr);
  // The text need not be terminated: only the given characters are read.
  std::u16string text = u"[S]\r\nk=12345";
  Doc doc(ParseSettingsDocument(text.data(), text.size() - 3));
  EXPECT_EQ(Raw(doc.get(), u"S", u"k"), u"12");
}

class SettingsFileTest : public tn47test::FreshStoreTest {};

TEST_F(SettingsFileTest, FilesAreUtf8WithTheMarkAndCrLf) {
  auto path = tmp() / "out.zep";
  Doc doc = Parse(W("[A]\r\nk=1\r\n[B]\r\nx=2"));
  ASSERT_TRUE(WriteSettingsFile(doc.get(), W(path.string()).c_str()));
  EXPECT_EQ(FileBytes(path), "\xEF\xBB\xBF[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".~tmp"));
  Doc back(ReadSettingsFile(W(path.string()).c_str()));
  ASSERT_TRUE(back);
  EXPECT_EQ(Raw(back.get(), u"B", u"x"), u"2");
}

TEST_F(SettingsFileTest, MostlyCjkTextWritesAndReadsBack) {
  std::u16string cjk;
  for (int i = 0; i < 1000; ++i) cjk += static_cast<char16_t>(0x4E00 + i);
  Doc doc(CreateSettingsDocument());
  ASSERT_TRUE(SetSettingsString(doc.get(), u"S", u"text", cjk.substr(0, 1000).c_str()));
  // Values are kept to 1023 characters: spread the 1000 characters over keys as well.
  ASSERT_TRUE(SetSettingsString(doc.get(), u"S", cjk.substr(0, 500).c_str(), u"x"));
  auto path = tmp() / "cjk.zep";
  ASSERT_TRUE(WriteSettingsFile(doc.get(), W(path.string()).c_str()));
  Doc back(ReadSettingsFile(W(path.string()).c_str()));
  ASSERT_TRUE(back);
  WCHAR out[1024] = {};
  ASSERT_TRUE(GetSettingsString(back.get(), u"S", u"text", out, 1024));
  EXPECT_EQ(std::u16string(out), cjk);
  EXPECT_EQ(Render(back.get()), Render(doc.get()));
}

TEST_F(SettingsFileTest, ReadingAcceptsAFileWithoutTheMarkAndRefusesAnEmptyOne) {
  auto plain = tmp() / "plain.txt";
  PutFile(plain, "[S]\r\nk=\xC3\xA9\r\n");
  Doc doc(ReadSettingsFile(W(plain.string()).c_str()));
  ASSERT_TRUE(doc);
  EXPECT_EQ(Raw(doc.get(), u"S", u"k"), u"\u00E9");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"mark.txt", "\xEF\xBB\xBF"}, {"empty.txt", ""}, {"nul.txt", std::string("\xEF\xBB\xBF\0[S]", 7)}};
  for (const auto& c : cases) {
    PutFile(tmp() / c.name, c.bytes);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(ReadSettingsFile(W((tmp() / c.name).string()).c_str()), nullptr) << c.name;
    EXPECT_NE(GetLastError(), 0xdeadbeefu) << c.name;
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.name;
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ReadSettingsFile(W((tmp() / "missing.txt").string()).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Lines end with CR LF, LF alone, or a mix of both (a stream editor that lost the CR of one line): every LF
// ends a line, since the writer escapes line breaks inside values; a CR alone stays inside its line. A file
// past 16 MB is refused before it is read.
TEST_F(SettingsFileTest, LineEndsAndSize) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string k, m;
  } cases[] = {
      {"lf.txt", "\xEF\xBB\xBF[S]\nk=1\nm=2\n", u"1", u"2"},
      {"crlf.txt", "[S]\r\nk=1\r\nm=2\r\n", u"1", u"2"},
      {"mixed.txt", "[S]\r\nk=1\nm=2\r\n", u"1", u"2"},
      {"mixed-first.txt", "\xEF\xBB\xBF[S]\nk=1\r\nm=2\n", u"1", u"2"},
      {"lone-cr.txt", "[S]\r\nk=1\rm=2\r\n", u"1\rm=2", u""},
  };
  for (const auto& c : cases) {
    PutFile(tmp() / c.name, c.bytes);
    Doc doc(ReadSettingsFile(W((tmp() / c.name).string()).c_str()));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(Raw(doc.get(), u"S", u"k"), c.k) << c.name;
    EXPECT_EQ(Raw(doc.get(), u"S", u"m"), c.m) << c.name;
  }
  auto huge = tmp() / "huge.txt";
  PutFile(huge, "[S]\r\nk=1\r\n");
  std::filesystem::resize_file(huge, kSettingsFileMaxBytes + 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ReadSettingsFile(W(huge.string()).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

// What the file holds may include encrypted passwords: whatever the umask, only its owner reads it, also
// when it replaces a file others could read.
TEST_F(SettingsFileTest, WrittenFilesAreTheOwnersAlone) {
  const mode_t old = ::umask(022);
  auto path = tmp() / "private.zep";
  PutFile(path, "old");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  Doc doc = Parse(W("[S]\r\nk=1"));
  ASSERT_TRUE(WriteSettingsFile(doc.get(), W(path.string()).c_str()));
  ::umask(old);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SettingsDocument, KeysAreFoundAndDeletedByName) {
  Doc doc = Parse(W("[S]\r\na=1\r\nb=\r\nc=\"x\"\r\n[T]\r\nb=2"));
  ASSERT_NE(FindSettingsValue(doc.get(), u"S", u"b"), nullptr);
  EXPECT_EQ(std::u16string(FindSettingsValue(doc.get(), u"S", u"b")), u"");  // present, empty
  EXPECT_EQ(std::u16string(FindSettingsValue(doc.get(), u"S", u"c")), u"\"x\"");
  EXPECT_EQ(FindSettingsValue(doc.get(), u"S", u"d"), nullptr);
  EXPECT_EQ(FindSettingsValue(doc.get(), u"U", u"a"), nullptr);
  for (const char16_t* key : {u"a", u"c", u"b"}) {
    ASSERT_TRUE(DeleteSettingsKey(doc.get(), u"S", key));
    EXPECT_EQ(FindSettingsValue(doc.get(), u"S", key), nullptr);
  }
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteSettingsKey(doc.get(), u"S", u"a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Render(doc.get()), u"[S]\r\n[T]\r\nb=2\r\n");
}

// Lookups go through the document's indexes: after every kind of edit the first section of a name and the
// first line of a key answer, as a walk over the lines would.
TEST(SettingsDocument, LookupsFollowEditsWithTheFirstOfANameWinning) {
  Doc doc = Parse(W("[A]\r\nk=1\r\n;c\r\nk=2\r\n[B]\r\nk=5\r\n[A]\r\nk=3\r\nj=4\r\n"));
  ASSERT_TRUE(doc);
  auto value = [&](const char16_t* section, const char16_t* key) {
    const WCHAR* v = FindSettingsValue(doc.get(), section, key);
    return v ? std::u16string(v) : std::u16string(u"<none>");
  };
  EXPECT_EQ(value(u"A", u"k"), u"1");
  EXPECT_EQ(value(u"A", u"j"), u"<none>");  // only in the second [A]
  ASSERT_TRUE(DeleteSettingsKey(doc.get(), u"A", u"k"));
  EXPECT_EQ(value(u"A", u"k"), u"2");  // the next line of the key steps up
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"A", u"k", u"7"));
  EXPECT_EQ(value(u"A", u"k"), u"7");
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"A", u"n", u"8"));  // appended to the first [A]
  EXPECT_EQ(value(u"A", u"n"), u"8");
  ASSERT_TRUE(DeleteSettingsSection(doc.get(), u"A"));
  EXPECT_EQ(value(u"A", u"k"), u"3");  // the second [A] steps up
  EXPECT_EQ(value(u"A", u"j"), u"4");
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"C", u"x", u"9"));
  EXPECT_EQ(value(u"C", u"x"), u"9");
  EXPECT_EQ(U8(Render(doc.get())), "[B]\r\nk=5\r\n\r\n[A]\r\nk=3\r\nj=4\r\n\r\n[C]\r\nx=9\r\n");
}

// Reads in the order of the text take a short way from the line last found to the next one; a later line
// or section repeating a name must never be taken for the first.
TEST(SettingsDocument, InOrderReadsStillGiveTheFirstOfAName) {
  Doc doc = Parse(W("[A]\r\na=1\r\nb=2\r\n;c\r\na=3\r\nc=4\r\n[A]\r\nd=5\r\n[B]\r\na=6\r\n"));
  ASSERT_TRUE(doc);
  auto value = [&](const char16_t* section, const char16_t* key) {
    const WCHAR* v = FindSettingsValue(doc.get(), section, key);
    return v ? std::u16string(v) : std::u16string(u"<none>");
  };
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expect;
  } reads[] = {
      {u"A", u"a", u"1"}, {u"A", u"b", u"2"},      {u"A", u"a", u"1"},  // after b, the next key line is a later "a"
      {u"A", u"c", u"4"}, {u"A", u"d", u"<none>"},                      // d is only in the second [A]
      {u"B", u"a", u"6"}, {u"A", u"a", u"1"},                           // after [B]'s a, back to the first [A]
  };
  for (const auto& r : reads) EXPECT_EQ(value(r.section, r.key), r.expect) << U8(r.section) << "/" << U8(r.key);
  // Edits next to the line last found: a replaced line is the one found, a deleted one hands over to the next.
  EXPECT_EQ(value(u"A", u"b"), u"2");
  ASSERT_TRUE(SetSettingsValue(doc.get(), u"A", u"b", u"7"));
  EXPECT_EQ(value(u"A", u"b"), u"7");
  ASSERT_TRUE(DeleteSettingsKey(doc.get(), u"A", u"a"));
  EXPECT_EQ(value(u"A", u"b"), u"7");
  EXPECT_EQ(value(u"A", u"a"), u"3");
  // Many keys: the index grows and every key is still found, in and out of order.
  Doc big = Parse(W("[S]\r\n"));
  ASSERT_TRUE(big);
  for (int i = 0; i < 500; ++i) {
    const std::u16string k = W("Key" + std::to_string(i));
    ASSERT_TRUE(SetSettingsNumber(big.get(), u"S", k.c_str(), i));
  }
  for (int i : {0, 1, 2, 499, 250, 251, 3}) {
    const std::u16string k = W("Key" + std::to_string(i));
    int32_t v = -1;
    ASSERT_TRUE(GetSettingsNumber(big.get(), u"S", k.c_str(), &v));
    EXPECT_EQ(v, i);
  }
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile) {
  auto path = tmp() / "keep.zep";
  Doc doc = Parse(W("[S]\r\nk=1"));
  ASSERT_TRUE(WriteSettingsFile(doc.get(), W(path.string()).c_str()));
  std::string before = FileBytes(path);
  Doc empty(CreateSettingsDocument());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteSettingsFile(empty.get(), W(path.string()).c_str()));
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
  EXPECT_EQ(FileBytes(path), before);
  // A folder that does not exist fails without leaving anything behind.
  auto missing = tmp() / "no" / "such.zep";
  EXPECT_FALSE(WriteSettingsFile(doc.get(), W(missing.string()).c_str()));
  EXPECT_FALSE(std::filesystem::exists(tmp() / "no"));
}

// Arbitrary code units and mutations of a real document never upset the parser or the accessors.
TEST(SettingsDocument, RandomAndMutatedTextNeverCrashes) {
  std::mt19937 rng(99);
  static const char16_t alphabet[] = {u'[', u']', u'=', u';', u'"',   u'\\',  u'\r',  u'\n', u' ',  u'\t',
                                      u'k', u'S', u'0', u'-', 0xD800, 0xDC00, 0xFFFF, 0,     u'\'', u'n'};
  std::u16string base = W("[S]\r\nk=\"v\\\"x\"\r\nn=-5\r\n;c\r\n[T]\r\na = b = c\r\n");
  for (int i = 0; i < 4000; ++i) {
    std::u16string text;
    if (i % 2) {
      int n = 1 + static_cast<int>(rng() % 80);
      for (int j = 0; j < n; ++j) text += alphabet[rng() % std::size(alphabet)];
    } else {
      text = base;
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int j = 0; j < edits; ++j) {
        size_t at = rng() % text.size();
        switch (rng() % 3) {
          case 0:
            text[at] = alphabet[rng() % std::size(alphabet)];
            break;
          case 1:
            text.insert(at, 1, alphabet[rng() % std::size(alphabet)]);
            break;
          default:
            if (text.size() > 1) text.erase(at, 1);
            break;
        }
      }
    }
    Doc doc = Parse(text);
    ASSERT_TRUE(doc);
    WCHAR w[16];
    char a[8];
    int32_t n;
    GetSettingsString(doc.get(), u"S", u"k", w, 16);
    GetSettingsAnsiString(doc.get(), u"S", u"k", a, sizeof a);
    GetSettingsNumber(doc.get(), u"S", u"n", &n);
    SetSettingsValue(doc.get(), u"T", u"a", u"x");
    std::u16string once = Render(doc.get());
    Doc again = Parse(once.empty() ? u"x" : once);
    ASSERT_TRUE(again);
  }
}

}  // namespace
