// The job-start routines of the UI plug-in over the sample model and a printer of the test's store: the
// per-user job values, the form file's header and registration, the device address and the job's cancel.
#include "document_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "key_times.h"
#include "printer_records.h"
#include "uiplugin_fixture.h"
#include "user_auth_store.h"

namespace {

using uiptest::InstalledPlugin;

class JobStartRoutinesTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPort(WSTR("IP_10.9.8.7"), WSTR("10.9.8.7"), nullptr));
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Jobs"), WSTR("TN47-2 PS"), WSTR("IP_10.9.8.7")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Jobs"), &printer_, &all));
    ASSERT_TRUE(plugin_.loaded);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    FreshStoreTest::TearDown();
  }
  HKEY UserKey() {
    WCHAR path[kPrinterUserKeyChars] = {};
    EXPECT_TRUE(BuildPrinterUserKeyPath(printer_, path));
    HKEY key = nullptr;
    EXPECT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
    return key;
  }
  std::vector<BYTE> Value(LPCWSTR name, DWORD* type = nullptr) {
    HKEY key = UserKey();
    std::vector<BYTE> data(8192);
    DWORD t = 0, size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(key, name, nullptr, &t, data.data(), &size) != ERROR_SUCCESS) size = 0;
    RegCloseKey(key);
    data.resize(size);
    if (type) *type = t;
    return data;
  }
  DWORD Dword(LPCWSTR name) {
    const std::vector<BYTE> v = Value(name);
    DWORD d = 0xFFFFFFFF;
    if (v.size() == 4) std::memcpy(&d, v.data(), 4);
    return d;
  }
  void SetValue(LPCWSTR name, DWORD type, const void* data, DWORD size) {
    HKEY key = UserKey();
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The per-user key's last-write time: every value write stamps it.
  uint64_t LastWrite() {
    HKEY key = UserKey();
    const uint64_t t = tn47test::KeyLastWriteTime(key);
    RegCloseKey(key);
    return t;
  }
  void SetPath(LPCWSTR name, const std::u16string& path) {
    SetValue(name, REG_SZ, path.data(), static_cast<DWORD>(path.size() * 2));
  }

  InstalledPlugin plugin_;
  HANDLE printer_ = nullptr;
};

// OptionIdList holds the count and that many selections; a count outside 0..64 from a damaged DevOption is held
// inside the record instead of copying past it.
TEST_F(JobStartRoutinesTest, OptionIdListHoldsTheCountClampedToTheRecord) {
  struct Case {
    int32_t count;
    int32_t stored;
  } cases[] = {{3, 3}, {64, 64}, {1000, 64}, {-5, 0}};
  for (const Case& c : cases) {
    DevOption devOption{};
    for (int i = 0; i < kDevOptionSlots; ++i) devOption.Option[i] = 100 + i;
    devOption.OptionCount = c.count;
    ASSERT_EQ(StoreOptionIdList(printer_, &devOption), 1);
    DWORD type = 0;
    const std::vector<BYTE> list = Value(WSTR("OptionIdList"), &type);
    ASSERT_EQ(list.size(), 260u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    int32_t count = -1;
    std::memcpy(&count, list.data(), 4);
    EXPECT_EQ(count, c.stored) << c.count;
    for (int i = 0; i < 64; ++i) {
      int32_t v = 0;
      std::memcpy(&v, list.data() + 4 + 4 * i, 4);
      EXPECT_EQ(v, i < c.stored ? 100 + i : 0) << c.count << " slot " << i;
    }
  }
}

// A job start writes a per-user value only when the stored one differs: the same value again leaves the key
// untouched (no store write), while a value that differs in bytes, length or type is replaced.
TEST_F(JobStartRoutinesTest, JobValuesAreWrittenOnlyWhenTheStoredOnesDiffer) {
  DevOption devOption{};
  for (int i = 0; i < kDevOptionSlots; ++i) devOption.Option[i] = 7 + i;
  devOption.OptionCount = 5;
  ASSERT_EQ(StoreOptionIdList(printer_, &devOption), 1);
  const std::vector<BYTE> expected = Value(WSTR("OptionIdList"));
  ASSERT_EQ(expected.size(), 260u);
  uint64_t stamp = LastWrite();
  ASSERT_EQ(StoreOptionIdList(printer_, &devOption), 1);
  EXPECT_EQ(LastWrite(), stamp) << "the same list was written again";

  std::vector<BYTE> otherCount = expected;
  otherCount[0] = 4;
  std::vector<BYTE> longer = expected;
  longer.push_back(0);
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> stored;
  } cases[] = {
      {"another count", REG_BINARY, otherCount},
      {"a shorter value", REG_BINARY, std::vector<BYTE>(expected.begin(), expected.end() - 1)},
      {"a longer value", REG_BINARY, longer},
      {"another type", REG_NONE, expected},
      {"no value", REG_BINARY, {}},
  };
  for (const Case& c : cases) {
    if (c.stored.empty()) {
      HKEY key = UserKey();
      ASSERT_EQ(RegDeleteValueW(key, WSTR("OptionIdList")), ERROR_SUCCESS);
      RegCloseKey(key);
    } else {
      SetValue(WSTR("OptionIdList"), c.type, c.stored.data(), static_cast<DWORD>(c.stored.size()));
    }
    stamp = LastWrite();
    ASSERT_EQ(StoreOptionIdList(printer_, &devOption), 1) << c.what;
    DWORD type = 0;
    EXPECT_EQ(Value(WSTR("OptionIdList"), &type), expected) << c.what;
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY)) << c.what;
    const uint64_t written = LastWrite();
    EXPECT_GT(written, stamp) << c.what;
    ASSERT_EQ(StoreOptionIdList(printer_, &devOption), 1) << c.what;
    EXPECT_EQ(LastWrite(), written) << c.what << ": the same list was written again";
  }

  // The encryption key values (a secret among them) the same way: unchanged values are not rewritten, a changed
  // phrase reaches the store.
  DevOption key{};
  key.nEncryptionKey = 1;
  std::memset(key.szEncPassPhrase, 'a', sizeof(key.szEncPassPhrase));
  key.nEncPassPhraseLen = 73;
  ASSERT_EQ(StoreEncryptionKey(printer_, &key), 1);
  stamp = LastWrite();
  ASSERT_EQ(StoreEncryptionKey(printer_, &key), 1);
  EXPECT_EQ(LastWrite(), stamp) << "the same key values were written again";
  key.szEncPassPhrase[72] = 'b';
  ASSERT_EQ(StoreEncryptionKey(printer_, &key), 1);
  EXPECT_GT(LastWrite(), stamp);
  std::vector<BYTE> phrase(73, 'a');
  phrase[72] = 'b';
  EXPECT_EQ(Value(WSTR("EncryptionKeyData")), phrase);
}

TEST_F(JobStartRoutinesTest, EncryptionKeyValuesAreTheFirst73BytesOfTheStoredPhrase) {
  DevOption devOption{};
  devOption.nEncryptionKey = 2;
  std::memset(devOption.szEncPassPhrase, 'k', sizeof(devOption.szEncPassPhrase));
  devOption.nEncPassPhraseLen = 73;
  ASSERT_EQ(StoreEncryptionKey(printer_, &devOption), 1);
  EXPECT_EQ(Dword(WSTR("EncryptionKeyChk")), 2u);
  EXPECT_EQ(Dword(WSTR("EncryptionKeyLen")), 73u);
  EXPECT_EQ(Value(WSTR("EncryptionKeyData")), std::vector<BYTE>(73, 'k'));
}

TEST_F(JobStartRoutinesTest, UserAuthValueKeepsEachFieldAtItsOffset) {
  OEMDEV dev{};
  dev.nUserType = 1;
  std::memcpy(dev.szUserName, u"alice", 10);
  std::memset(dev.szUserPass, 'p', sizeof(dev.szUserPass));
  dev.nUserPassLen = 0x1234;
  std::memcpy(dev.szDepartmentName, u"Sales", 10);
  std::memset(dev.szDepartmentPass, 'd', sizeof(dev.szDepartmentPass));
  dev.nDepartmentPassLen = 0x0506;
  dev.nServerSetting = 0x0708;
  std::memcpy(dev.szTreeDomainName, u"corp", 8);
  std::memcpy(dev.szExpenseCode, u"E42", 6);
  std::memset(dev.szExpenseCodePass, 'e', sizeof(dev.szExpenseCodePass));
  dev.nExpenseCodePassLen = 0x0A0B;
  UserAuthValue value;
  BuildUserAuthValue(&dev, &value);
  const auto* b = reinterpret_cast<const BYTE*>(&value);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(std::memcmp(b + 1, u"alice", 10), 0);
  EXPECT_EQ(b[163], 'p');
  EXPECT_EQ(b[243], 'p');
  EXPECT_EQ(b[244], 0x34);
  EXPECT_EQ(std::memcmp(b + 246, u"Sales", 10), 0);
  EXPECT_EQ(b[272], 'd');
  EXPECT_EQ(b[344], 'd');
  EXPECT_EQ(b[345], 0x06);
  EXPECT_EQ(b[347], 0x08);
  EXPECT_EQ(std::memcmp(b + 349, u"corp", 8), 0);
  EXPECT_EQ(std::memcmp(b + 511, u"E42", 6), 0);
  EXPECT_EQ(b[529], 'e');
  EXPECT_EQ(b[601], 'e');
  EXPECT_EQ(b[602], 0x0B);
  EXPECT_EQ(b[603], 0x0A);
}

// The header of a capture job's form file: the output paper, grey or colour, orientation and resolution of the
// job; the name in ANSI when it converts without loss, else in UTF-16 at 96.
TEST_F(JobStartRoutinesTest, FormFileHeaderDescribesTheJobAndNamesTheForm) {
  struct Case {
    const char16_t* name;
    const char* ansi;      // expected at 16 ("" for none)
    const char16_t* wide;  // expected at 96 (u"" for none)
  } cases[] = {
      {u"Form A", "Form A", u""},
      {u"Caf\u00e9", "Caf\xe9", u""},
      {u"\u8868\u7d19", "", u"\u8868\u7d19"},
      // 70 characters: 63 kept.
      {u"0123456789012345678901234567890123456789012345678901234567890123456789",
       "012345678901234567890123456789012345678901234567890123456789012", u""},
  };
  OEMDEV dev{};
  dev.sizOutPaper = {2100, 2970};
  dev.nColorMode = 1;
  dev.nOrientation = 2;
  dev.nResoH = 600;
  for (const Case& c : cases) {
    FormFileHeader header;
    BuildFormFileHeader(&dev, reinterpret_cast<const WCHAR*>(c.name), &header);
    const auto* b = reinterpret_cast<const BYTE*>(&header);
    std::vector<BYTE> expected(224, 0);
    std::memcpy(expected.data(), "QLV2", 4);
    expected[4] = 2;
    expected[6] = 224;
    std::memcpy(expected.data() + 16, c.ansi, std::strlen(c.ansi));
    const int32_t width = 2100, length = 2970;
    std::memcpy(expected.data() + 80, &width, 4);
    std::memcpy(expected.data() + 84, &length, 4);
    expected[88] = 1;
    expected[90] = 2;
    expected[92] = 600 & 0xFF;
    expected[93] = 600 >> 8;
    std::memcpy(expected.data() + 96, c.wide, std::char_traits<char16_t>::length(c.wide) * 2);
    EXPECT_EQ(std::vector<BYTE>(b, b + 224), expected) << std::strlen(c.ansi);
  }
  // Colour, portrait and a negative width as the job gives them.
  dev.nColorMode = 0;
  dev.nOrientation = 1;
  dev.sizOutPaper = {-5, 1000};
  FormFileHeader header;
  BuildFormFileHeader(&dev, reinterpret_cast<const WCHAR*>(u"x"), &header);
  EXPECT_EQ(header.nColor, 2);
  EXPECT_EQ(header.nOrientation, 1);
  EXPECT_EQ(header.lPaperWidth, -5);
}

// A form file registers as a new entry, or again under the entry that already names its path (without regard
// to case). Entries of another type or longer than a path are never taken for a match.
TEST_F(JobStartRoutinesTest, FormFileRegistrationReusesTheEntryOfItsPath) {
  DWORD entry = 0;
  ASSERT_EQ(RegisterFormFile(printer_, WSTR("C:\\Forms\\a.ovl"), &entry), 1);
  EXPECT_EQ(entry, 1u);
  EXPECT_EQ(Dword(WSTR("FormCount")), 1u);
  EXPECT_EQ(Dword(WSTR("FormLastAccessed")), 1u);

  SetPath(WSTR("Form2"), u"C:\\Forms\\B.ovl");
  const DWORD wrongType = 7;
  SetValue(WSTR("Form3"), REG_DWORD, &wrongType, 4);
  SetPath(WSTR("Form4"), std::u16string(300, u'x'));
  const DWORD four = 4;
  SetValue(WSTR("FormCount"), REG_DWORD, &four, 4);

  ASSERT_EQ(RegisterFormFile(printer_, WSTR("c:\\forms\\b.OVL"), &entry), 1);
  EXPECT_EQ(entry, 2u);
  EXPECT_EQ(Dword(WSTR("FormCount")), 4u);
  EXPECT_EQ(Dword(WSTR("FormLastAccessed")), 2u);
  DWORD type = 0;
  const std::vector<BYTE> stored = Value(WSTR("Form2"), &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stored.data()), stored.size() / 2), u"c:\\forms\\b.OVL");

  ASSERT_EQ(RegisterFormFile(printer_, WSTR("C:\\Forms\\new.ovl"), &entry), 1);
  EXPECT_EQ(entry, 5u);
  EXPECT_EQ(Dword(WSTR("FormCount")), 5u);
}

// A damaged FormCount is read as a list of at most kMaxFormEntries forms: the search ends, a path already in
// the list keeps its entry, and a new path finds the list full (nothing written) instead of wrapping to Form0.
TEST_F(JobStartRoutinesTest, FormFileRegistrationBoundsADamagedCount) {
  struct Case {
    DWORD count;
    bool known;  // the path is already Form5
    int result;
    DWORD entry, countAfter;
  };
  const Case cases[] = {
      {0xFFFFFFFF, true, 1, 5, kMaxFormEntries},
      {0xFFFFFFFF, false, 0, 0, 0xFFFFFFFF},
      {1000000000, true, 1, 5, kMaxFormEntries},
      {1000000000, false, 0, 0, 1000000000},
      {kMaxFormEntries, false, 0, 0, kMaxFormEntries},
      {kMaxFormEntries - 1, false, 1, kMaxFormEntries, kMaxFormEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << (c.known ? ", known path" : ", new path"));
    SetPath(WSTR("Form5"), u"C:\\Forms\\five.ovl");
    SetValue(WSTR("FormCount"), REG_DWORD, &c.count, 4);
    DWORD entry = 0;
    EXPECT_EQ(RegisterFormFile(printer_, c.known ? WSTR("C:\\Forms\\five.ovl") : WSTR("C:\\Forms\\new.ovl"), &entry),
              c.result);
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(Dword(WSTR("FormCount")), c.countAfter);
    EXPECT_TRUE(Value(WSTR("Form0")).empty());
  }
}

TEST_F(JobStartRoutinesTest, DeviceHostComesFromThePortOrTheTypedAddress) {
  struct Case {
    uint8_t acquisition;
    const char16_t* typed;
    const char* host;
  } cases[] = {{0, u"", "10.9.8.7"}, {2, u"printer.example", "printer.example"}, {1, u"10.1.1.1", ""}};
  for (const Case& c : cases) {
    DevOption devOption{};
    devOption.CustomAcquisition = c.acquisition;
    std::memcpy(devOption.IPAddress, c.typed, std::char_traits<char16_t>::length(c.typed) * 2);
    char host[kDeviceHostBytes];
    std::memset(host, 'x', sizeof(host));
    GetAuthDeviceHost(printer_, &devOption, host);
    EXPECT_STREQ(host, c.host) << int(c.acquisition);
  }
}

TEST_F(JobStartRoutinesTest, CancelPrintJobRemovesTheJob) {
  DOC_INFO_1W info{const_cast<LPWSTR>(WSTR("doc")), nullptr, const_cast<LPWSTR>(WSTR("RAW"))};
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(job, 0u);
  EXPECT_EQ(CancelPrintJob(printer_, job), 1);
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(printer_, job, 1, nullptr, 0, &needed));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(CancelPrintJob(printer_, job), 0);
}

}  // namespace
