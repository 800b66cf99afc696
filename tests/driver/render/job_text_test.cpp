// Job owner, host and charge texts, and the 8-bit conversions.
#include "job_text.h"

#include <platform/store_control.h>

#include "load_tables.h"
#include "render_fixture.h"
#include "vdf_writer.h"

using namespace rendertest;

namespace {

// Turns 16-bit text into bytes and reads back the owner, host and charge texts of a print job. The
// conversion test needs only buffers, with '#' bytes behind them to show an overrun. The other
// tests share a fixture that makes a store with one user, one printer and one open job; a test
// then changes the user name, the printer data or the country code page and reads the texts again.
// The changed user name and the code page outlive a test, so tear-down resets both before the
// store is taken down.
TEST(WideConversions, WholeCharactersAndAlwaysTerminated) {
  struct Case {
    std::u16string text;
    UINT codePage;
    size_t size;
    std::string expected;
  } cases[] = {
      {u"abcdef", 1252, 4, "abc"},
      {u"abc", 1252, 4, "abc"},
      {u"\u00e4\u00f6\u00fc", CP_UTF8, 4, "\xc3\xa4"},  // a third byte would cut the second letter
      {u"\u00e4\u00f6\u00fc", CP_UTF8, 5, "\xc3\xa4\xc3\xb6"},
      {u"\u65e5\u672c\u8a9e", 932, 4, "\x93\xfa"},  // Shift JIS, two bytes a character
      {u"a\u65e5\u672c", 932, 4, "a\x93\xfa"},
      {u"\U0001F600x", CP_UTF8, 4, ""},  // a surrogate pair is one character
      {u"\U0001F600x", CP_UTF8, 6, "\xf0\x9f\x98\x80x"},
      {u"", 1252, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.size + 4, '#');
    // The result is 1 even when the text is cut, or when nothing fits and the output is empty, so
    // it cannot be used to detect truncation.
    ASSERT_EQ(WideToCodePage(reinterpret_cast<const WCHAR*>(c.text.c_str()), -1, out.data(), c.size, c.codePage), 1);
    EXPECT_EQ(std::string(out.data()), c.expected) << c.codePage << " size " << c.size;
    EXPECT_EQ(out[c.size], '#') << "wrote past the destination";
  }
  char ansi[41 + 4];
  std::memset(ansi, '#', sizeof(ansi));
  std::u16string longText(60, u'x');
  // Unlike WideToCodePage, the result here is a length: 60 characters are cut to 40, and the
  // terminator at index 40 is not counted.
  EXPECT_EQ(WideToAnsi40(reinterpret_cast<const WCHAR*>(longText.c_str()), -1, ansi), 40);
  EXPECT_EQ(ansi[40], '\0');
  EXPECT_EQ(ansi[41], '#');
  char utf8[3];
  EXPECT_EQ(WideToUtf8(WSTR("\u20ac"), 1, utf8, sizeof(utf8)), 1);  // three bytes do not fit in two
  EXPECT_STREQ(utf8, "");
}

class JobTextTest : public tn47test::FreshStoreTest {
 protected:
  // The user has to exist before the process can run as it, and the job is started last so that it
  // belongs to alice. Full access is asked for because SetData writes printer data through this
  // handle.
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddUser(WSTR("alice"), nullptr, TRUE));
    ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("alice")));
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("P1"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("P1"), &printer_, &defaults));
    DOC_INFO_1W doc{const_cast<LPWSTR>(WSTR("Doc")), nullptr, const_cast<LPWSTR>(WSTR("RAW"))};
    jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(jobId_, 0u);
  }
  // SetUp may stop before the printer is opened, hence the null check. The document is ended
  // before its handle is closed.
  void TearDown() override {
    platform::ResetSystemFacts();
    ResetLoadTables();
    if (printer_) {
      EndDocPrinter(printer_);
      ClosePrinter(printer_);
    }
    FreshStoreTest::TearDown();
  }
  // The size is in bytes and includes the terminator: "1234" is passed as (4 + 1) * 2 = 10.
  void SetData(LPCWSTR name, const std::u16string& value) {
    ASSERT_EQ(SetPrinterDataW(printer_, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                              static_cast<DWORD>((value.size() + 1) * 2)),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  HANDLE printer_ = nullptr;
  DWORD jobId_ = 0;
};

TEST_F(JobTextTest, OwnerIsTheJobsUserWhenTheProcessRunsAsSystem) {
  char owner[300];
  WCHAR user[260];
  ASSERT_EQ(GetJobUserName(printer_, jobId_, user), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(user)), u"alice");
  // Only the process's name changes here; the job still belongs to alice. An ordinary process name
  // wins over the job's user, while SYSTEM, in either case, gives way to it.
  ASSERT_TRUE(platform::SetUserName(WSTR("bob")));
  EXPECT_EQ(GetJobOwnerName(printer_, jobId_, owner, sizeof(owner)), 1);
  EXPECT_STREQ(owner, "bob");
  for (LPCWSTR system : {WSTR("SYSTEM"), WSTR("system")}) {
    ASSERT_TRUE(platform::SetUserName(system));
    EXPECT_EQ(GetJobOwnerName(printer_, jobId_, owner, sizeof(owner)), 1);
    EXPECT_STREQ(owner, "alice");
    EXPECT_EQ(GetJobOwnerNameAnsi(printer_, jobId_, owner, sizeof(owner)), 1);
    EXPECT_STREQ(owner, "alice");
  }
  // An unknown job gives 0 and also empties the buffer, which still held alice from the first
  // call.
  EXPECT_EQ(GetJobUserName(printer_, 9999, user), 0);
  EXPECT_EQ(user[0], 0);
}

TEST_F(JobTextTest, HostAndChargeNumberAreCutToTheirFields) {
  char host[64];
  EXPECT_EQ(GetHostName(printer_, host, sizeof(host), 1), 1);  // no value: an empty text
  EXPECT_STREQ(host, "");
  EXPECT_EQ(GetHostName(printer_, host, sizeof(host), 3), 0);
  SetData(WSTR("Host"), u"host-name-of-twenty");
  // Sixteen characters and a terminator, so the 19 characters of the name lose their last three.
  WCHAR raw[17];
  ASSERT_EQ(ReadHostPrinterData(raw, printer_), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(raw)), u"host-name-of-twe");
  EXPECT_EQ(GetHostName(printer_, host, sizeof(host), 2), 1);
  EXPECT_STREQ(host, "host-name-of-twe");

  JobOwnerInfo info;
  std::memset(&info, 0, sizeof(info));
  // The result tells only whether a charge number was found; the host is filled in either way.
  EXPECT_EQ(ReadChargeNumber(&info, printer_, jobId_), 0);  // no charge number yet
  EXPECT_STREQ(info.host, "host-name-of-twe");
  SetData(WSTR("ChargeNumber"), u"1234");
  EXPECT_EQ(ReadChargeNumber(&info, printer_, jobId_), 1);
  EXPECT_STREQ(info.charge, "1234");
  EXPECT_STREQ(info.owner, "alice");
}

TEST_F(JobTextTest, OwnerInTheCountryCodePageIsCutOnACharacter) {
  tn47test::TempDir dir;
  vdf::Document d;
  d.Single("Country", {7, 0});  // 932
  WriteBytes(dir.path() / "C.VDF", d.Build());
  auto path = U16(dir.path() / "C.VDF");
  VdfFile* file = OpenVdfFile(W(path));
  // The code page is kept outside the file object, so it can still be asked for after the file is
  // closed.
  ReadCountry(file);
  CloseVdfFile(file);
  ASSERT_EQ(CountryCodePage(), 932u);
  std::u16string name = u"a" + std::u16string(60, u'\u65e5');  // 1 + 120 bytes in Shift JIS
  ASSERT_TRUE(platform::SetUserName(reinterpret_cast<const WCHAR*>(name.c_str())));
  JobOwnerInfo info;
  std::memset(&info, 0, sizeof(info));
  ReadChargeNumber(&info, printer_, jobId_);
  EXPECT_EQ(std::strlen(info.owner), 79u);  // 'a' and 39 whole characters; the 40th would need byte 80 and 81
  // The 39th two-byte character starts at 1 + 38 * 2 = 77, so these are its two bytes, complete,
  // with the terminator at 79.
  EXPECT_EQ(static_cast<unsigned char>(info.owner[77]), 0x93u);
  EXPECT_EQ(static_cast<unsigned char>(info.owner[78]), 0xfau);
}

}  // namespace
