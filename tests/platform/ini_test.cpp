// INI files: lists and values cut as the platform cuts them, parsing rules, encodings and writing.
#include <platform/win32.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "latin1_text.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using platformtest::W;

// Tests write exact bytes with Write, call the profile functions on a Path or Host name, and check
// values with Get or the file's bytes with Read. Names are taken relative to tmp(), so these calls
// get a full path.
class IniTest : public tn47test::FreshStoreTest {
 protected:
  fs::path Host(const std::string& name) const { return tmp() / name; }
  std::u16string Path(const std::string& name) const { return W(Host(name).string()); }
  // Binary mode keeps \r\n and bytes above 0x7F as given. The temporary stream closes at the end
  // of the statement, so the bytes are in the file before the next profile call reads it.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Builds the string from the returned count, not up to the first NUL, so a wrong count shows as
  // a wrong value. Values beyond 255 characters would be cut by the buffer.
  std::u16string Get(const std::string& file, const char16_t* app, const char16_t* key, const char16_t* def = u"") {
    WCHAR buf[256];
    DWORD n = GetPrivateProfileStringW(app, key, def, buf, 256, Path(file).c_str());
    return std::u16string(buf, n);
  }
};

// Splits a double-NUL list into its items.
std::vector<std::u16string> Items(const WCHAR* buf) {
  // Steps over each item and its NUL and stops at an empty item, so the buffer must end in two
  // NULs. An empty list, with a NUL at once, gives no items.
  std::vector<std::u16string> out;
  for (const WCHAR* p = buf; *p; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

TEST_F(IniTest, KeyListCutBySmallBufferAnswersSizeMinusTwo) {
  Write("p.ini", "[PersonalInfo]\r\nUserName=u\r\nDeptName=d\r\nVQUserKey=k\r\n");
  const auto file = Path("p.ini");
  // Full list: "UserName\0DeptName\0VQUserKey\0\0" is 28 characters before the final NUL.
  WCHAR big[64];
  // 9 + 9 + 10 characters: each name counts with its own NUL, the list's final NUL does not.
  EXPECT_EQ(GetPrivateProfileStringW(u"PersonalInfo", nullptr, u"", big, 64, file.c_str()), 28u);
  EXPECT_EQ(Items(big), (std::vector<std::u16string>{u"UserName", u"DeptName", u"VQUserKey"}));

  // A cut list holds size - 2 characters and may end inside a name: 12 gives 10, which is
  // UserName, its NUL and D. At 29 the 28 characters and the final NUL just fit, so nothing is
  // cut.
  struct Case {
    DWORD size;
    DWORD ret;
    std::vector<std::u16string> items;
  } cases[] = {
      {29, 28, {u"UserName", u"DeptName", u"VQUserKey"}},  // exactly fits
      {28, 26, {u"UserName", u"DeptName", u"VQUserKe"}},
      {12, 10, {u"UserName", u"D"}},
      {9, 7, {u"UserNam"}},
      {3, 1, {u"U"}},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> buf(c.size + 2, u'#');
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetPrivateProfileStringW(u"personalinfo", nullptr, u"", buf.data(), c.size, file.c_str()), c.ret)
        << c.size;
    EXPECT_EQ(Items(buf.data()), c.items) << c.size;
    EXPECT_EQ(buf[c.ret], 0) << c.size;  // the list ends with one more NUL
    if (c.ret == c.size - 2) {
      EXPECT_EQ(buf[c.ret + 1], 0) << c.size;  // a cut one with two
    }
    EXPECT_EQ(buf[c.size], u'#') << c.size;  // and nothing past the buffer
  }

  // The caller's loop: grow until the answer is below size - 2.
  std::vector<WCHAR> buf;
  DWORD size = 4, ret = 0;
  do {
    // The sizes tried are 8, 12 and so on to 28, which still answers 26 = 28 - 2; 32 answers 28,
    // below 30, and ends the loop.
    size += 4;
    buf.assign(size, 0);
    ret = GetPrivateProfileStringW(u"PersonalInfo", nullptr, u"", buf.data(), size, file.c_str());
  } while (ret >= size - 2);
  EXPECT_EQ(Items(buf.data()).size(), 3u);

  // The ANSI form in bytes, doubling from a small buffer as the status reader does.
  Write("s.ini", "[PrinterStatus]\r\nTray1=A4\r\nTray2=Letter\r\nFinisher=1\r\n");
  std::vector<char> abuf;
  DWORD asize = 8;
  for (;;) {
    abuf.assign(asize, 0);
    DWORD n = GetPrivateProfileStringA("PrinterStatus", nullptr, "", abuf.data(), asize, Host("s.ini").c_str());
    // Size 8 answers 6 and 16 answers 14, both cut; 32 answers the whole 21 (6 + 6 + 9), so the
    // loop ends there.
    if (n != asize - 2) {
      EXPECT_EQ(n, 21u);
      break;
    }
    asize *= 2;
  }
  EXPECT_EQ(std::string(abuf.data(), 21), std::string("Tray1\0Tray2\0Finisher\0", 21));
}

TEST_F(IniTest, ValuesAreTrimmedUnquotedAndFoundWithoutRegardToCase) {
  Write("v.ini",
        "; a comment\r\n"
        "orphan=before any section\r\n"
        "[ Main ]\r\n"
        "  Name  =  spaced value  \r\n"
        "Quoted=\"  kept inside  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        ";Commented=1\r\n"
        "Bare\r\n"
        "Name=second one is ignored\r\n"
        "\r\n"
        "[Other]\r\n"
        "Name=other\r\n");
  // An empty value and a key without = both count as found and give an empty string, not the
  // default. A matched pair of quotes is removed, but the lone one in Half stays.
  struct Case {
    const char16_t* app;
    const char16_t* key;
    std::u16string value;
    DWORD error;
  } cases[] = {
      {u"main", u"NAME", u"spaced value", ERROR_SUCCESS},
      {u"Main", u"Quoted", u"  kept inside  ", ERROR_SUCCESS},
      {u"Main", u"Single", u"x", ERROR_SUCCESS},
      {u"Main", u"Half", u"\"open", ERROR_SUCCESS},
      {u"Main", u"Empty", u"", ERROR_SUCCESS},
      {u"Main", u"Bare", u"", ERROR_SUCCESS},
      {u"Main", u"Commented", u"def", ERROR_FILE_NOT_FOUND},
      {u"OTHER", u"name", u"other", ERROR_SUCCESS},
      {u"Main", u"orphan", u"def", ERROR_FILE_NOT_FOUND},
      {u"None", u"Name", u"def", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // A marker value goes in first, so ERROR_SUCCESS proves that a successful read clears the last
    // error.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Get("v.ini", c.app, c.key, u"def  "), c.value);  // the default loses its trailing blanks
    EXPECT_EQ(GetLastError(), c.error);
  }
  WCHAR buf[128];
  // Lookup takes the first Name, but the key list names both: 5 + 7 + 7 + 5 + 6 + 5 + 5 = 40. The
  // commented and orphan lines aren't in it.
  EXPECT_EQ(GetPrivateProfileStringW(u"Main", nullptr, u"", buf, 128, Path("v.ini").c_str()), 40u);
  EXPECT_EQ(Items(buf),
            (std::vector<std::u16string>{u"Name", u"Quoted", u"Single", u"Half", u"Empty", u"Bare", u"Name"}));
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 128, Path("v.ini").c_str()), 11u);
  EXPECT_EQ(Items(buf), (std::vector<std::u16string>{u"Main", u"Other"}));
  EXPECT_EQ(GetPrivateProfileSectionW(u"other", buf, 128, Path("v.ini").c_str()), 11u);
  EXPECT_EQ(std::u16string(buf), u"Name=other");

  // A value longer than the buffer: size - 1 characters, terminated.
  WCHAR small[6];
  EXPECT_EQ(GetPrivateProfileStringW(u"Main", u"Name", u"", small, 6, Path("v.ini").c_str()), 5u);
  EXPECT_EQ(std::u16string(small), u"space");
  // A missing file gives the default.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Get("none.ini", u"Main", u"Name", u"d"), u"d");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileStringW(u"Main", nullptr, u"", buf, 128, Path("none.ini").c_str()), 0u);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(IniTest, IntegersParseTheLeadingNumber) {
  Write("i.ini", "[N]\nA=42\nB= 7 \nC=-3\nD=0x1F\nE=abc\nF=\nG=12abc\n");
  // F is found but empty and gives the default 99, while E has text without a leading number and
  // gives 0. -3 comes back as the unsigned value with the same bits.
  struct Case {
    const char16_t* key;
    UINT value;
  } cases[] = {{u"A", 42}, {u"B", 7},       {u"C", static_cast<UINT>(-3)}, {u"D", 31}, {u"E", 0}, {u"F", 99},
               {u"G", 12}, {u"Missing", 99}};
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 99, Path("i.ini").c_str()), c.value) << static_cast<char>(c.key[0]);
  EXPECT_EQ(GetPrivateProfileIntA("n", "a", 0, Host("i.ini").c_str()), 42u);
}

TEST_F(IniTest, WritesCreateUpdateAndDeleteKeepingOtherLines) {
  const auto file = Path("w.ini");
  EXPECT_TRUE(WritePrivateProfileStringW(u"Gone", nullptr, nullptr, file.c_str()));
  EXPECT_FALSE(fs::exists(Host("w.ini")));  // deleting from no file creates none

  EXPECT_TRUE(WritePrivateProfileStringW(u"First", u"A", u"1", file.c_str()));
  EXPECT_EQ(Read("w.ini"), "[First]\r\nA=1\r\n");
  Write("w.ini", "; keep me\r\n[First]\r\nA = 1\r\n\r\n[Second]\r\nX=y\r\n");
  EXPECT_TRUE(WritePrivateProfileStringW(u"first", u"a", u"2", file.c_str()));  // the file's spelling stays
  EXPECT_TRUE(WritePrivateProfileStringW(u"First", u"B", u"3", file.c_str()));  // at the end of its section
  EXPECT_TRUE(WritePrivateProfileStringW(u"Third", u"Z", u"z", file.c_str()));  // new section at the end
  EXPECT_EQ(Read("w.ini"), "; keep me\r\n[First]\r\nA=2\r\nB=3\r\n\r\n[Second]\r\nX=y\r\n[Third]\r\nZ=z\r\n");

  // A null value deletes one key, a null key the whole section. The blank line before [Second]
  // belongs to First and so stays.
  EXPECT_TRUE(WritePrivateProfileStringW(u"First", u"A", nullptr, file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"SECOND", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(Read("w.ini"), "; keep me\r\n[First]\r\nB=3\r\n\r\n[Third]\r\nZ=z\r\n");
  EXPECT_EQ(Get("w.ini", u"Second", u"X", u"none"), u"none");

  // A bare file name is in the Windows folder; the ANSI form writes ANSI text.
  EXPECT_TRUE(WritePrivateProfileStringA("Forms", "Form1", "C:\\forms\\caf\xE9.qlv", "VQFORM.INI"));
  std::ifstream in(tmp() / "tn47-root" / "C" / "WINDOWS" / "VQFORM.INI", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Forms]\r\nForm1=C:\\forms\\caf\xE9.qlv\r\n");
  WCHAR buf[64];
  // Lower case finds the file written as VQFORM.INI. The accented letter is one byte in the file
  // and one character here, so the path counts 17.
  EXPECT_EQ(GetPrivateProfileStringW(u"forms", u"form1", u"", buf, 64, u"vqform.ini"), 17u);
  EXPECT_EQ(std::u16string(buf), u"C:\\forms\\caf\u00E9.qlv");

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(IniTest, Utf16FilesAreReadAndWrittenBackInUtf16) {
  std::u16string text = u"[FixSetting]\r\nName=\u65E5\u672C\r\n";
  // The byte order mark FF FE says low byte first, so U+65E5 is stored as E5 65.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  Write("u.ini", bytes);
  EXPECT_EQ(Get("u.ini", u"FixSetting", u"Name"), u"\u65E5\u672C");
  EXPECT_TRUE(WritePrivateProfileStringW(u"FixSetting", u"Other", u"\u00E9", Path("u.ini").c_str()));
  // Comparing the whole file shows that the new line is appended in the same encoding, with no
  // second mark and the old text untouched.
  std::u16string more = u"Other=\u00E9\r\n";
  for (char16_t c : more) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(Read("u.ini"), bytes);

  // ANSI files go through the ANSI code page (1252 here) both ways.
  Write("a.ini", "[S]\r\nK=\x80 caf\xE9\r\n");
  // Byte 0x80 is the euro sign in 1252 but a control character in Latin-1, so this tells the two
  // apart; 0xE9 is the same in both.
  EXPECT_EQ(Get("a.ini", u"S", u"K"), u"\u20AC caf\u00E9");
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"\u00E9\u20AC", Path("a.ini").c_str()));
  EXPECT_EQ(Read("a.ini"), "[S]\r\nK=\xE9\x80\r\n");
}

}  // namespace
