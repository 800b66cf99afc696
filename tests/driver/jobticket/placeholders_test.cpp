// Command texts of the job ticket: unquoting, placeholder grammar, expansion with /OMIT, and values that
// must not change what a PJL line says.
#include "placeholders.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "job_values.h"
#include "jobticket_fixture.h"
#include "render_state.h"

namespace {

using jobtest::JobTicketTest;

std::string Unquote(const std::string& text, size_t capacity = 64) {
  std::vector<char> out(capacity + 1, 0);
  const size_t n = UnquoteCommandText(text.c_str(), out.data(), capacity);
  return std::string(out.data(), n);
}

TEST(UnquoteCommandText, EscapesAndEnds) {
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {R"("@PJL SET A=1\r\n")", "@PJL SET A=1\r\n"},
      {R"("say \"hi\" \\ \q")", "say \"hi\" \\ q"},
      {R"("\x41\x6a\x7E")", "Aj~"},
      {R"("\xG1")", std::string(1, '\x01')},  // a first non-digit adds nothing
      {R"("\x4G")", std::string(1, '\x04')},  // a second non-digit is swallowed
      {R"("open ended)", "open ended"},
      {R"(bare text)", "bare text"},
      {R"("one" /OMIT)", "one"},
      {R"("a\"b" "c")", "a\"b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Unquote(c.text), c.expected) << c.text;
  EXPECT_EQ(Unquote(R"("abcdef")", 3), "abc");
}

TEST(ParseCommandPlaceholder, Grammar) {
  CommandPlaceholder p{};
  ASSERT_TRUE(ParseCommandPlaceholder("%s{API(UserName),64,UTF8,}", &p));
  EXPECT_TRUE(p.systemForm);
  EXPECT_STREQ(p.szName, "UserName");
  EXPECT_EQ(p.length, 64);
  EXPECT_TRUE(p.utf8);
  EXPECT_EQ(p.cipher, kCipherNone);
  EXPECT_EQ(p.consumed, std::strlen("%s{API(UserName),64,UTF8,}"));

  ASSERT_TRUE(ParseCommandPlaceholder("%s{apiX(Copies),,UTF-8,AES}", &p));
  EXPECT_TRUE(p.systemForm);  // three letters decide, in any case
  EXPECT_EQ(p.length, 0);
  EXPECT_FALSE(p.utf8);  // only "UTF8" selects UTF-8
  EXPECT_EQ(p.cipher, kCipherAes);
  ASSERT_TRUE(ParseCommandPlaceholder("%s{DRV(Password),255,,DES}", &p));
  EXPECT_FALSE(p.systemForm);
  EXPECT_EQ(p.cipher, kCipherDes);
  ASSERT_TRUE(ParseCommandPlaceholder("%s{(X),7x,,des}", &p));
  EXPECT_EQ(p.length, 7);
  EXPECT_EQ(p.cipher, kCipherNone);  // cipher names are case-sensitive

  const std::string name31(31, 'N'), name32(32, 'N');
  EXPECT_TRUE(ParseCommandPlaceholder(("%s{(" + name31 + "),1,,}").c_str(), &p));
  const char* malformed[] = {
      "%s{API UserName,64,UTF8,}",     // no parenthesis
      "%s{API(UserName,64,UTF8,}",     // no closing parenthesis
      "%s{API(UserName)64}",           // no comma
      "%s{API(UserName),1000,UTF8,}",  // four-digit length
      "%s{API(UserName),64,UTF8}",     // no third comma
      "%s{API(UserName),64,UTF8,",     // no closing brace
  };
  for (const char* m : malformed) EXPECT_FALSE(ParseCommandPlaceholder(m, &p)) << m;
  EXPECT_FALSE(ParseCommandPlaceholder(("%s{(" + name32 + "),1,,}").c_str(), &p));
}

TEST(FindCommandItem, ByteForByteOrEndItem) {
  const CommandItem items[] = {{"Start", ""}, {"start", ""}, {"", ""}};
  EXPECT_EQ(FindCommandItem(items, "start"), 1u);
  EXPECT_EQ(FindCommandItem(items, "STart"), 2u);  // the empty end item
}

TEST(FormatJobValue, ModelTextLineBreaksOnly) {
  char value[32];
  FormatJobValue(R"(a\\b)", false, value, 31, true);
  EXPECT_STREQ(value, "a\r\nb");
  FormatJobValue(R"(a\\b)", false, value, 31, false);
  EXPECT_STREQ(value, R"(a\\b)");
  FormatJobValue("abcdef", false, value, 3, false);
  EXPECT_STREQ(value, "abc");
  FormatJobValue("caf\xE9", true, value, 31, false);  // ANSI 1252 into UTF-8
  EXPECT_STREQ(value, "caf\xC3\xA9");
  FormatJobValue("caf\xE9", true, value, 4, false);  // a character that does not fit whole is left out
  EXPECT_STREQ(value, "caf");
}

class ExpandTest : public JobTicketTest {};

TEST_F(ExpandTest, JobOwnerWhenTheProcessRunsAsTheSystem) {
  ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
  PlatformStoreAddUser(u"SYSTEM", u"S-1-5-18", TRUE);
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  DOC_INFO_1W doc{const_cast<LPWSTR>(WSTR("report")), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(PlatformStoreSetThreadUser(nullptr));
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"SYSTEM"));
  pdev_.dwJobId = job;
  EXPECT_EQ(Expand(R"("@PJL SET USERNAME=\"%s{API(UserName),64,UTF8,}\"\r\n")"), "@PJL SET USERNAME=\"alice\"\r\n");
  // UserName exists only in the system form: the driver form fails the whole command.
  int result = -1;
  EXPECT_EQ(Expand(R"("@PJL SET USERNAME=\"%s{DRV(UserName),64,UTF8,}\"\r\n")", &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Expand(R"("@PJL SET USERNAME=\"%s{API(UserName),3,,}\"\r\n")"), "@PJL SET USERNAME=\"ali\"\r\n");
  EndDocPrinter(printer_);
}

TEST_F(ExpandTest, OmitEmptyLiteralPercentAndFailures) {
  SetWide(dev_.szJobName, 65, u"");
  int result = 0;
  // An empty value drops a command marked /OMIT, and is simply left out of one that is not.
  EXPECT_EQ(Expand(R"("@PJL SET JOBNAME=\"%s{(JobNameCustom),64,,}\"\r\n" /OMIT)", &result), "");
  EXPECT_NE(result, 0);
  EXPECT_EQ(Expand(R"("@PJL SET JOBNAME=\"%s{(JobNameCustom),64,,}\"\r\n")"), "@PJL SET JOBNAME=\"\"\r\n");
  SetWide(dev_.szJobName, 65, u"Quarterly");
  EXPECT_EQ(Expand(R"("@PJL SET JOBNAME=\"%s{(JobNameCustom),64,,}\"\r\n" /OMIT)"),
            "@PJL SET JOBNAME=\"Quarterly\"\r\n");
  // A length of 0 gives an empty value; an unknown name is empty too.
  EXPECT_EQ(Expand(R"("[%s{(JobNameCustom),0,,}][%s{(NoSuchValue),9,,}]")"), "[][]");
  // A percent sign that starts no placeholder ends the expansion: the rest stays as written.
  EXPECT_EQ(Expand(R"("100% %s{(Copies),4,,}")"), "100% %s{(Copies),4,,}");
  // Empty text: nothing written, done.
  EXPECT_EQ(Expand("", &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ExpandCommandText(&devobj_, nullptr, nullptr, nullptr), 0);
}

TEST_F(ExpandTest, OutputNeverPassesItsBuffer) {
  // Three values of 999 bytes do not fit 2047 bytes: the command fails as a whole.
  std::u16string name(64, u'x');
  SetWide(dev_.szJobName, 65, name);
  std::string many = "\"";
  for (int i = 0; i < 40; ++i) many += "%s{(JobNameCustom),64,,}";
  many += "\"";
  int result = -1;
  EXPECT_EQ(Expand(many, &result), "");
  EXPECT_EQ(result, 0);
  std::string fits = "\"";
  for (int i = 0; i < 31; ++i) fits += "%s{(JobNameCustom),64,,}";
  fits += "\"";
  EXPECT_EQ(Expand(fits).size(), 31u * 64u);
}

TEST_F(ExpandTest, EmitNamedCommandMissingItemWritesNothing) {
  const CommandItem items[] = {{"Copies", R"("@PJL SET COPIES=%s{(Copies),5,,}\r\n")"}, {"", ""}};
  dev_.nCopies = 3;
  jobtest::RecordingDriver host;
  EXPECT_NE(EmitNamedCommand(&devobj_, &host, items, "Missing", nullptr), 0);
  EXPECT_TRUE(host.writes.empty());
  EXPECT_NE(EmitNamedCommand(&devobj_, &host, items, "Copies", nullptr), 0);
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.writes[0], "@PJL SET COPIES=3\r\n");
}

// Values typed by users never bring their own line breaks, escapes or quotes into a PJL line: a name keeps its
// line with its printable characters, any other value cannot be written exactly and leaves its command out.
TEST_F(ExpandTest, UserTextsCannotInjectCommands) {
  platform::SetDebugCapture(true);
  const std::u16string hostile = u"x\"\r\n\x1b%-12345X@PJL SET HOLD=OFF\x7f\x01";
  struct Case {
    const char* text;
    const char* expected;  // "" when the command is left out
  } cases[] = {
      {R"("@PJL SET JOBNAME=\"%s{(JobNameCustom),64,,}\"\r\n")",
       "@PJL SET JOBNAME=\"x'%-12345X@PJL SET HOLD=OFF\"\r\n"},
      {R"("@PJL SET JOBNAME=\"%s{API(JobName),80,UTF8,}\"\r\n")",
       "@PJL SET JOBNAME=\"x'%-12345X@PJL SET HOLD=OFF\"\r\n"},
      {R"("@PJL SET MAIL=\"%s{(EmailAddress),64,,}\"\r\n")", ""},
  };
  for (const Case& c : cases) {
    SetWide(dev_.szJobName, 65, hostile);
    SetWide(dev_.szEmailAddress, 129, hostile);
    SetWide(pdev_.szDocName, 201, hostile);
    platform::ClearCapturedDebugText();
    int result = 0;
    EXPECT_EQ(Expand(c.text, &result), c.expected) << c.text;
    EXPECT_NE(result, 0) << c.text;  // the job goes on either way
    EXPECT_EQ(platform::CapturedDebugText().find(u"EmailAddress") != std::u16string::npos, c.expected[0] == 0)
        << c.text;
  }
  // A name of nothing but control characters is empty: /OMIT leaves its command out.
  SetWide(dev_.szJobName, 65, u"\x1b\r\n");
  EXPECT_EQ(Expand(R"("@PJL SET JOBNAME=\"%s{(JobNameCustom),64,,}\"\r\n" /OMIT)"), "");
  // A double backslash typed by the user stays what it is.
  SetWide(dev_.szJobName, 65, uR"(a\\b)");
  EXPECT_EQ(Expand(R"("@PJL SET JOBNAME=\"%s{(JobNameCustom),64,,}\"\r\n")"), "@PJL SET JOBNAME=\"a\\\\b\"\r\n");
  platform::SetDebugCapture(false);
}

}  // namespace

namespace {

// Long values stay within every working buffer: the UTF-8 conversion and the hexadecimal form of a long
// cipher text.
TEST(FormatJobValue, LongTextIntoUtf8IsCut) {
  const std::string text(900, '\xE9');  // 900 ANSI characters of two UTF-8 bytes each
  std::vector<char> value(1025, 'x');
  FormatJobValue(text.c_str(), true, value.data(), 1024, false);
  const std::string out(value.data());
  EXPECT_EQ(out.size(), 511u * 2u);  // the 511 units the conversion holds
  EXPECT_EQ(out.substr(0, 2), "\xC3\xA9");
}

TEST_F(ExpandTest, CipherTextTooLongForItsDigitsGivesNoValue) {
  platform::SetDebugCapture(true);
  // "1,2,...,160" is 531 bytes: 544 bytes of cipher text, whose 1088 digits would not fit their scratch.
  SetWide(dev_.szChapterPage, 512, u"1-160");
  EXPECT_EQ(Value("%s{(Chapter),999,,AES}"), "");
  EXPECT_NE(platform::CapturedDebugText().find(u"hexadecimal"), std::u16string::npos);
  // "1,2,...,150" is 491 bytes: 496 bytes of cipher text, 992 digits.
  SetWide(dev_.szChapterPage, 512, u"1-150");
  EXPECT_EQ(Value("%s{(Chapter),999,,AES}").size(), 992u);
  // An allowed length below the padded size gives nothing to encrypt.
  EXPECT_EQ(Value("%s{(Chapter),495,,AES}"), "");
  platform::SetDebugCapture(false);
}

}  // namespace
