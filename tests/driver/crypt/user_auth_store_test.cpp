// The per-user authentication store: where its keys land (impersonated user, process user, fallback hive,
// printer connections), what a load leaves in the private DEVMODE part, the bounds of its reads, the refusal
// of lengths outside their areas, the middle-server values and the message table.
#include "user_auth_store.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "company_name.h"
#include "crypt_fixture.h"
#include "key_times.h"
#include "oemdev_builder.h"

using crypttest::Printer;

namespace {

const std::u16string kBase = u"Software\\VERADO PELSTRA\\TN47-2 PS\\";

std::u16string SidOf(const char16_t* user) {
  WCHAR sid[200] = {};
  EXPECT_TRUE(PlatformStoreGetUserSid(user, sid, 200));
  return sid;
}

bool KeyExists(HKEY root, const std::u16string& path) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

class UserAuthStoreTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ResetCompanyName();
    ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
  }
  void TearDown() override {
    PlatformStoreSetThreadUser(nullptr);
    PlatformStoreSetTokenOpenFailure(0);
    FreeAuthMessageTable();
    FreshStoreTest::TearDown();
  }
  // An OEMDEV whose authentication fields all hold something.
  static OEMDEV Filled() {
    OEMDEV o{};
    o.nUserType = 1;
    std::memcpy(o.szUserName, u"Alice Example", sizeof(u"Alice Example"));
    std::memset(o.szUserPass, 0xa1, 32);
    o.nUserPassLen = 32;
    std::memcpy(o.szDepartmentName, u"Sales", sizeof(u"Sales"));
    std::memset(o.szDepartmentPass, 0xb2, 16);
    o.nDepartmentPassLen = 16;
    o.nServerSetting = 3;
    std::memset(o.szSecurePass, 0xc3, 72);
    o.nSecurePassLen = 72;
    std::memset(o.szPassCopyPass, 0xd4, 48);
    o.nPassCopyPassLen = 48;
    o.nOutputMethod = 3;
    return o;
  }
  static void ExpectSameAuth(const OEMDEV& a, const OEMDEV& b) {
    EXPECT_EQ(a.nUserType, b.nUserType);
    EXPECT_EQ(std::memcmp(a.szUserName, b.szUserName, sizeof a.szUserName), 0);
    EXPECT_EQ(a.nUserPassLen, b.nUserPassLen);
    EXPECT_EQ(std::memcmp(a.szUserPass, b.szUserPass, sizeof a.szUserPass), 0);
    EXPECT_EQ(std::memcmp(a.szDepartmentName, b.szDepartmentName, sizeof a.szDepartmentName), 0);
    EXPECT_EQ(a.nDepartmentPassLen, b.nDepartmentPassLen);
    EXPECT_EQ(std::memcmp(a.szDepartmentPass, b.szDepartmentPass, sizeof a.szDepartmentPass), 0);
    EXPECT_EQ(a.nServerSetting, b.nServerSetting);
    EXPECT_EQ(a.nSecurePassLen, b.nSecurePassLen);
    EXPECT_EQ(std::memcmp(a.szSecurePass, b.szSecurePass, sizeof a.szSecurePass), 0);
    EXPECT_EQ(a.nPassCopyPassLen, b.nPassCopyPassLen);
    EXPECT_EQ(std::memcmp(a.szPassCopyPass, b.szPassCopyPass, sizeof a.szPassCopyPass), 0);
    EXPECT_EQ(a.nOutputMethod, b.nOutputMethod);
  }
};

TEST_F(UserAuthStoreTest, ImpersonatingThreadSavesAndLoadsInThatUsersHive) {
  Printer p(u"Office");
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  const OEMDEV saved = Filled();
  ASSERT_TRUE(SaveUserAuthSettings(p.get(), &saved));
  OEMDEV loaded{};
  ASSERT_TRUE(LoadUserAuthSettings(p.get(), &loaded));
  ExpectSameAuth(loaded, saved);
  ASSERT_TRUE(PlatformStoreSetThreadUser(nullptr));

  const std::u16string aliceKey = SidOf(u"alice") + u"\\" + kBase + u"Office\\Authentication";
  EXPECT_TRUE(KeyExists(HKEY_USERS, aliceKey));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase + u"Office")) << "not in the process user's hive";
  // The process user has nothing stored.
  OEMDEV mine{};
  EXPECT_FALSE(LoadUserAuthSettings(p.get(), &mine));
}

TEST_F(UserAuthStoreTest, ThreadWithoutTokenUsesTheProcessToken) {
  Printer p(u"Office");
  ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"bob"));
  ASSERT_TRUE(WriteUserType(p.get(), 1));
  EXPECT_TRUE(KeyExists(HKEY_USERS, SidOf(u"bob") + u"\\" + kBase + u"Office\\Authentication"));
  HKEY root = nullptr;
  ASSERT_EQ(OpenUserRegistryKey(nullptr, FALSE, &root), ERROR_SUCCESS);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(root, (kBase + u"Office").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  if (k) RegCloseKey(k);
  RegCloseKey(root);
}

TEST_F(UserAuthStoreTest, TokenThatCannotBeOpenedFallsBackToCurrentUserHive) {
  Printer p(u"Office");
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  PlatformStoreSetTokenOpenFailure(ERROR_ACCESS_DENIED);
  ASSERT_TRUE(WriteAuthType(p.get(), 4));
  PlatformStoreSetTokenOpenFailure(0);
  ASSERT_TRUE(PlatformStoreSetThreadUser(nullptr));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase + u"Office\\Authentication"));
  EXPECT_FALSE(KeyExists(HKEY_USERS, SidOf(u"alice") + u"\\" + kBase + u"Office"));
  uint8_t type = 0;
  EXPECT_TRUE(ReadAuthType(p.get(), &type));
  EXPECT_EQ(type, 4);
}

// The job start reads AuthType with the settings, through their opening of the Authentication key: it answers as
// ReadAuthType does, and leaves the caller's value alone where ReadAuthType reads nothing.
TEST_F(UserAuthStoreTest, AuthTypeReadWithTheSettingsAnswersAsReadAuthType) {
  struct Case {
    const char* what;
    bool key;                  // the Authentication key is there
    std::vector<BYTE> stored;  // the AuthType value's bytes (none: no value)
    DWORD type;
  } cases[] = {
      {"no key", false, {}, REG_DWORD},
      {"no value", true, {}, REG_DWORD},
      {"a DWORD", true, {4, 0, 0, 0}, REG_DWORD},
      {"a DWORD above a byte", true, {0x02, 0x01, 0, 0}, REG_DWORD},
      {"eight bytes", true, {3, 0, 0, 0, 0, 0, 0, 0}, REG_BINARY},
      {"two bytes", true, {3, 0}, REG_BINARY},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::u16string name = u"Type" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    Printer p(name.c_str());
    if (c.key) {
      HKEY k = nullptr;
      ASSERT_TRUE(OpenAuthenticationKey(p.get(), &k, TRUE)) << c.what;
      if (!c.stored.empty()) {
        ASSERT_EQ(RegSetValueExW(k, u"AuthType", 0, c.type, c.stored.data(), static_cast<DWORD>(c.stored.size())),
                  ERROR_SUCCESS)
            << c.what;
      }
      RegCloseKey(k);
    }
    uint8_t alone = 0xEE, together = 0xEE;
    const bool read = ReadAuthType(p.get(), &alone) != FALSE;
    OEMDEV o{};
    LoadUserAuthSettingsAndType(p.get(), &o, &together);
    EXPECT_EQ(together, alone) << c.what;
    EXPECT_EQ(read, alone != 0xEE) << c.what;
  }
}

TEST_F(UserAuthStoreTest, ConnectionNamesLoseTheirLeadingBackslashes) {
  // The store's spooler names every printer locally, so the connection name is given to the path builder.
  WCHAR path[kPrinterUserKeyChars];
  ASSERT_TRUE(BuildUserKeyPathForNames(u"TN47-2 PS", u"\\\\server\\queue", nullptr, path, kPrinterUserKeyChars));
  EXPECT_EQ(std::u16string(path), kBase + u"server\\queue");
  WCHAR middle[kMiddleServerKeyChars];
  ASSERT_TRUE(BuildUserKeyPathForNames(u"TN47-2 PS", u"\\\\server\\queue", USER_AUTH_SUBKEY_MIDDLE_SERVER, middle,
                                       kMiddleServerKeyChars));
  EXPECT_EQ(std::u16string(middle), kBase + u"server\\queue\\Middle Server Setting");
  // A path that does not fit is refused, not cut.
  const std::u16string longName(250, u'q');
  EXPECT_FALSE(BuildUserKeyPathForNames(u"TN47-2 PS", longName.c_str(), nullptr, path, kPrinterUserKeyChars));
  EXPECT_EQ(path[0], 0);
  EXPECT_TRUE(BuildUserKeyPathForNames(u"TN47-2 PS", longName.c_str(), USER_AUTH_SUBKEY_MIDDLE_SERVER, middle,
                                       kMiddleServerKeyChars));
  // At the buffer's edge: the path and its terminator fill it exactly, or it is refused with nothing written
  // but the first unit; a printer name taken from the buffer itself is read before it is overwritten.
  struct Edge {
    const char16_t* suffix;
    size_t extra;  // buffer units beyond the path and its terminator
    bool fits;
  } edges[] = {{nullptr, 0, true},
               {nullptr, 1, true},
               {u"Sub", 0, true},
               {nullptr, size_t(-1), false},
               {u"Sub", size_t(-1), false}};
  for (const Edge& e : edges) {
    const std::u16string want = kBase + u"queue" + (e.suffix ? std::u16string(u"\\") + e.suffix : u"");
    const size_t cch = want.size() + 1 + e.extra;
    std::u16string buffer(want.size() + 4, u'#');
    SCOPED_TRACE(testing::Message() << cch << (e.suffix ? " with suffix" : ""));
    EXPECT_EQ(BuildUserKeyPathForNames(u"TN47-2 PS", u"\\queue", e.suffix, buffer.data(), cch) != FALSE, e.fits);
    if (e.fits) {
      EXPECT_EQ(std::u16string(buffer.c_str()), want);
    } else {
      EXPECT_EQ(buffer[0], 0);
      EXPECT_EQ(buffer.substr(1), std::u16string(want.size() + 3, u'#'));
    }
  }
  WCHAR inPlace[kPrinterUserKeyChars] = {};
  std::memcpy(inPlace + 20, u"\\\\server\\queue", sizeof(u"\\\\server\\queue"));
  ASSERT_TRUE(BuildUserKeyPathForNames(u"TN47-2 PS", inPlace + 20, nullptr, inPlace, kPrinterUserKeyChars));
  EXPECT_EQ(std::u16string(inPlace), kBase + u"server\\queue");

  Printer p(u"Office");
  ASSERT_TRUE(BuildPrinterUserKeyPath(p.get(), path));
  EXPECT_EQ(std::u16string(path), kBase + u"Office");
  const OEMDEV saved = Filled();
  ASSERT_TRUE(SaveUserAuthSettings(p.get(), &saved));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase + u"Office\\SecurePrint"));
}

TEST_F(UserAuthStoreTest, LoadWithNothingStoredClearsStaleCredentialsAndCreatesNoKeys) {
  Printer p(u"Office");
  OEMDEV o = Filled();
  o.nOutputMethod = 77;
  EXPECT_FALSE(LoadUserAuthSettings(p.get(), &o));
  EXPECT_EQ(o.szUserName[0], 0);
  EXPECT_EQ(o.nUserPassLen, 0);
  EXPECT_EQ(o.szUserPass[0], 0);
  EXPECT_EQ(o.nDepartmentPassLen, 0);
  EXPECT_EQ(o.nSecurePassLen, 0);
  EXPECT_EQ(o.nPassCopyPassLen, 0);
  EXPECT_EQ(o.nSecurePassLen, 0);
  EXPECT_EQ(o.nServerSetting, 1);
  EXPECT_EQ(o.nOutputMethod, DefaultOEMDEV().nOutputMethod);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\VERADO PELSTRA")) << "reading creates nothing";
  int32_t count = 42;
  EXPECT_FALSE(ReadUpdateCount(p.get(), &count));
  EXPECT_EQ(count, 42);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\VERADO PELSTRA"));
}

// A load answers, subkey by subkey, what the single readers answer: the stored values of each subkey whose
// whole path fits the 260-unit buffer of a printer key path, and nothing of those that do not (a writer can
// never have written them), whatever else is stored.
TEST_F(UserAuthStoreTest, LoadReadsEachSubkeyAsItsOwnReaderDoes) {
  // kBase is 34 units: a subkey fits while 34 + name + 1 + subkey + 1 <= 260.
  struct Case {
    size_t nameChars;
    bool auth, account, secure, method, passCopy;  // the subkeys stored
  } cases[] = {
      {6, true, true, true, true, true},   {6, false, true, false, true, false},
      {6, true, false, true, false, true}, {210, true, true, true, true, true},  // every subkey just fits
      {211, true, true, true, true, true},                                       // Authentication (14) no longer fits
      {213, true, true, true, true, true},  // SecurePrint (11) and PassCopy (8) only
      {216, true, true, true, true, true},  // PassCopy only
      {217, true, true, true, true, true},  // none, though the printer's own key fits
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::u16string name = u"P" + std::u16string(c.nameChars - 2, u'x') + static_cast<char16_t>(u'a' + n++);
    SCOPED_TRACE(testing::Message() << c.nameChars << " " << c.auth << c.account << c.secure << c.method << c.passCopy);
    Printer p(name.c_str());
    const std::u16string base = kBase + name + u"\\";
    auto create = [&](const char16_t* sub) {
      HKEY k = nullptr;
      EXPECT_EQ(
          RegCreateKeyExW(HKEY_CURRENT_USER, (base + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
          ERROR_SUCCESS);
      return k;
    };
    auto dword = [](HKEY k, const char16_t* v, DWORD x) {
      EXPECT_EQ(RegSetValueExW(k, v, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), 4), ERROR_SUCCESS);
    };
    auto bytes = [](HKEY k, const char16_t* v, BYTE fill, DWORD cb) {
      std::vector<BYTE> b(cb, fill);
      EXPECT_EQ(RegSetValueExW(k, v, 0, REG_BINARY, b.data(), cb), ERROR_SUCCESS);
    };
    if (c.auth) {
      HKEY k = create(u"Authentication");
      dword(k, u"UserType", 2);
      EXPECT_EQ(RegSetValueExW(k, u"UserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Ann"), 8), ERROR_SUCCESS);
      bytes(k, u"UserPass", 0x11, 20);
      dword(k, u"UserServerSetting", 4);
      RegCloseKey(k);
    }
    if (c.account) {
      HKEY k = create(u"AccountTrack");
      EXPECT_EQ(RegSetValueExW(k, u"DepartmentName", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Ops"), 8),
                ERROR_SUCCESS);
      bytes(k, u"DepartmentPass", 0x22, 24);
      RegCloseKey(k);
    }
    if (c.secure) {
      HKEY k = create(u"SecurePrint");
      bytes(k, u"Pass", 0x33, 28);
      RegCloseKey(k);
    }
    if (c.method) {
      HKEY k = create(u"OutputMethod");
      bytes(k, u"OutputMethodValue", 6, 1);
      RegCloseKey(k);
    }
    if (c.passCopy) {
      HKEY k = create(u"PassCopy");
      bytes(k, u"Pass", 0x44, 32);
      RegCloseKey(k);
    }

    // What the single readers answer.
    UserAuthRecord r{};
    r.nServerSetting = 1;
    r.nOutputMethod = DefaultOEMDEV().nOutputMethod;
    bool all = ReadAuthenticationValues(p.get(), &r) != FALSE;
    all = ReadAccountTrackValues(p.get(), &r) && all;
    HKEY k = nullptr;
    all = OpenSecurePrintKey(p.get(), &k, FALSE) && ReadSecurePrintPass(k, r.szSecurePass, &r.nSecurePassLen) && all;
    if (k) RegCloseKey(k);
    k = nullptr;
    const bool method = OpenOutputMethodKey(p.get(), &k, FALSE);
    if (k) RegCloseKey(k);
    all = method && all;
    all = ReadPassCopyPass(p.get(), &r) && all;
    OEMDEV want = Filled();
    CopyAuthRecordToOEMDEV(&want, &r);
    want.nOutputMethod = method ? 6 : r.nOutputMethod;

    OEMDEV got = Filled();
    EXPECT_EQ(LoadUserAuthSettings(p.get(), &got) != FALSE, all);
    ExpectSameAuth(got, want);
    // And what those answers are, by the path lengths.
    const auto fits = [&](size_t subChars) { return 34 + c.nameChars + 1 + subChars + 1 <= kPrinterUserKeyChars; };
    EXPECT_EQ(std::u16string(got.szUserName), c.auth && fits(14) ? u"Ann" : u"");
    EXPECT_EQ(got.nServerSetting, c.auth && fits(14) ? 4 : 1);
    EXPECT_EQ(got.nDepartmentPassLen, c.account && fits(12) ? 24 : 0);
    EXPECT_EQ(got.nSecurePassLen, c.secure && fits(11) ? 28 : 0);
    EXPECT_EQ(got.nOutputMethod, c.method && fits(12) ? 6 : DefaultOEMDEV().nOutputMethod);
    EXPECT_EQ(got.nPassCopyPassLen, c.passCopy && fits(8) ? 32 : 0);
    EXPECT_EQ(got.szPassCopyPass[0], c.passCopy && fits(8) ? 0x44 : 0);
  }
}

TEST_F(UserAuthStoreTest, TextValuesAreBoundedTerminatedAndOfStringType) {
  Printer p(u"Office");
  const OEMDEV saved = Filled();
  ASSERT_TRUE(SaveUserAuthSettings(p.get(), &saved));
  HKEY auth = nullptr;
  ASSERT_TRUE(OpenAuthenticationKey(p.get(), &auth, FALSE));
  struct Case {
    DWORD type;
    std::u16string text;
    bool terminated;
    bool reads;
  } cases[] = {
      {REG_SZ, std::u16string(80, u'n'), true, true},
      {REG_SZ, std::u16string(81, u'n'), true, false},
      {REG_SZ, std::u16string(81, u'n'), false, false},
      {REG_SZ, std::u16string(80, u'n'), false, true},  // 160 bytes, no terminator: terminated on reading
      {REG_EXPAND_SZ, u"Expand Name", true, true},
      {REG_MULTI_SZ, u"Multi Name", true, true},
      {REG_BINARY, u"Binary Name", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.text.size() << "/" << c.terminated);
    const DWORD cb = static_cast<DWORD>((c.text.size() + (c.terminated ? 1 : 0)) * sizeof(WCHAR));
    ASSERT_EQ(RegSetValueExW(auth, u"UserName", 0, c.type, reinterpret_cast<const BYTE*>(c.text.c_str()), cb),
              ERROR_SUCCESS);
    OEMDEV o{};
    EXPECT_EQ(LoadUserAuthSettings(p.get(), &o), c.reads);
    if (c.reads)
      EXPECT_EQ(std::u16string(o.szUserName), c.text);
    else
      EXPECT_EQ(o.szUserName[0], 0);
  }
  RegCloseKey(auth);

  // The output method reads only as exactly one byte.
  HKEY method = nullptr;
  ASSERT_TRUE(OpenOutputMethodKey(p.get(), &method, FALSE));
  const BYTE two[2] = {5, 5};
  ASSERT_EQ(RegSetValueExW(method, u"OutputMethodValue", 0, REG_BINARY, two, 2), ERROR_SUCCESS);
  RegCloseKey(method);
  OEMDEV o{};
  EXPECT_FALSE(LoadUserAuthSettings(p.get(), &o));
  EXPECT_EQ(o.nOutputMethod, DefaultOEMDEV().nOutputMethod);
}

TEST_F(UserAuthStoreTest, SaveRefusesLengthsOutsideTheirAreas) {
  Printer p(u"Office");
  struct Case {
    int16_t OEMDEV::*field;
    int16_t value;
  } cases[] = {{&OEMDEV::nUserPassLen, 82},
               {&OEMDEV::nUserPassLen, -1},
               {&OEMDEV::nDepartmentPassLen, 74},
               {&OEMDEV::nSecurePassLen, 200},
               {&OEMDEV::nPassCopyPassLen, -200}};
  for (const auto& c : cases) {
    OEMDEV o = Filled();
    o.*c.field = c.value;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SaveUserAuthSettings(p.get(), &o)) << c.value;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\VERADO PELSTRA")) << "nothing written";
  }
  OEMDEV full = Filled();
  full.nUserPassLen = 81;
  full.nSecurePassLen = 73;
  EXPECT_TRUE(SaveUserAuthSettings(p.get(), &full));
}

TEST_F(UserAuthStoreTest, MiddleServerValues) {
  Printer p(u"Queue");
  std::vector<BYTE> record(kInterimUISize);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(i * 7);
  ASSERT_TRUE(WriteInterimUI(p.get(), record.data()));
  std::vector<BYTE> back(kInterimUISize, 0);
  ASSERT_TRUE(ReadInterimUI(p.get(), back.data()));
  EXPECT_EQ(back, record);
  EXPECT_FALSE(ReadInterimUITmp(p.get(), back.data()));

  HKEY k = nullptr;
  ASSERT_TRUE(OpenMiddleServerKey(p.get(), &k, FALSE));
  ASSERT_EQ(RegSetValueExW(k, u"InterimUITmp", 0, REG_BINARY, record.data(), kInterimUISize - 1), ERROR_SUCCESS);
  const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(k, u"LastUpdateCount", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
  RegCloseKey(k);
  std::fill(back.begin(), back.end(), 0xee);
  EXPECT_FALSE(ReadInterimUITmp(p.get(), back.data())) << "any other size reads as absent";
  EXPECT_EQ(back[0], 0xee);

  ASSERT_TRUE(WriteUpdateCount(p.get(), 2147483646));
  ASSERT_TRUE(WriteUpdateFlag(p.get(), 2));
  int32_t v = 0;
  EXPECT_TRUE(ReadUpdateCount(p.get(), &v));
  EXPECT_EQ(v, 2147483646);
  v = 5;
  EXPECT_FALSE(ReadLastUpdateCount(p.get(), &v));
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase + u"Queue\\Middle Server Setting"));
}

// The login record copied at each job start is written only when the stored value differs: the same record
// again leaves the key untouched (no store write); another record, or a stored value of another length or type,
// is replaced.
TEST_F(UserAuthStoreTest, LoginRecordIsWrittenOnlyWhenTheStoredOneDiffers) {
  Printer p(u"Queue");
  std::vector<BYTE> record(kInterimUISize);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(i * 5 + 1);
  auto lastWrite = [&] {
    HKEY k = nullptr;
    EXPECT_TRUE(OpenMiddleServerKey(p.get(), &k, FALSE));
    const uint64_t t = tn47test::KeyLastWriteTime(k);
    RegCloseKey(k);
    return t;
  };
  auto stored = [&](DWORD* type) {
    HKEY k = nullptr;
    EXPECT_TRUE(OpenMiddleServerKey(p.get(), &k, FALSE));
    std::vector<BYTE> v(kInterimUISize + 16);
    DWORD cb = static_cast<DWORD>(v.size());
    EXPECT_EQ(RegQueryValueExW(k, u"InterimUITmp", nullptr, type, v.data(), &cb), ERROR_SUCCESS);
    RegCloseKey(k);
    v.resize(cb);
    return v;
  };
  ASSERT_TRUE(WriteInterimUITmp(p.get(), record.data()));
  uint64_t stamp = lastWrite();
  ASSERT_TRUE(WriteInterimUITmp(p.get(), record.data()));
  EXPECT_EQ(lastWrite(), stamp) << "the same record was written again";

  std::vector<BYTE> other = record;
  other[kInterimUISize - 1] ^= 1;
  ASSERT_TRUE(WriteInterimUITmp(p.get(), other.data()));
  DWORD type = 0;
  EXPECT_EQ(stored(&type), other);
  EXPECT_NE(lastWrite(), stamp);

  // The same bytes stored shorter, longer or as another type are replaced by the record.
  struct Case {
    const char* what;
    DWORD type;
    DWORD size;
  } cases[] = {{"shorter", REG_BINARY, kInterimUISize - 1},
               {"longer", REG_BINARY, kInterimUISize + 1},
               {"other type", REG_SZ, kInterimUISize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> bytes = record;
    bytes.resize(kInterimUISize + 1, 0);
    HKEY k = nullptr;
    ASSERT_TRUE(OpenMiddleServerKey(p.get(), &k, FALSE));
    ASSERT_EQ(RegSetValueExW(k, u"InterimUITmp", 0, c.type, bytes.data(), c.size), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_TRUE(WriteInterimUITmp(p.get(), record.data()));
    type = 0;
    EXPECT_EQ(stored(&type), record);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  }
}

TEST_F(UserAuthStoreTest, MessageTableFromTheDescriptionFile) {
  vdf::Document d;
  d.Strings("MessageStr", {{"Msg8", u"Authentication"},
                           {"Msg420", u"Enter your user name."},
                           {"Msg424", u"Authentication failed.\\nAsk your administrator."},
                           {"Msg431", u"The server is busy."}});
  const auto path = tmp() / "MSG.VDF";
  d.WriteFile(path.string());
  VdfFile* f = OpenVdfFile(crypttest::Wide(path).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(LoadAuthMessageTable(f), 1);
  CloseVdfFile(f);

  const std::u16string failed = u"Authentication failed. \nAsk your administrator.";
  struct Case {
    int32_t kind;
    const char* keyword;
    std::u16string text;
  } cases[] = {
      {1, nullptr, u"Enter your user name."},
      {6, nullptr, failed},
      {0, "authserverbusy", u"The server is busy."},
      {0, "AuthNotAllowedAuthSetting", u"The server is busy."},
      {1, "AuthServerBusy", u"Enter your user name."},
      {0, "NoSuchKeyword", failed},
      {0, nullptr, failed},
      {0, "AuthAccessDenied", failed},  // row 425 has no text: message 424
      {0, "AuthServerBus", failed},
  };
  for (const auto& c : cases) {
    const WCHAR* t = GetAuthMessageText(c.kind, c.keyword);
    ASSERT_NE(t, nullptr) << c.kind << (c.keyword ? c.keyword : "");
    EXPECT_EQ(std::u16string(t), c.text) << c.kind << (c.keyword ? c.keyword : "");
  }
  // Every row of message 424 has its own copy.
  EXPECT_EQ(std::u16string(GetAuthMessageById(8)), u"Authentication");
  EXPECT_EQ(GetAuthMessageById(442), nullptr);
  FreeAuthMessageTable();
  EXPECT_EQ(GetAuthMessageText(1, nullptr), nullptr);
}

TEST_F(UserAuthStoreTest, MessageKeysNameTheirSlotByTheirFirstDigitsInBothReadingModes) {
  // Keys whose first run of digits is no id of the table, or that have no digits, fill nothing; of two keys
  // naming one slot the later wins.
  vdf::Document d;
  d.Strings("MessageStr", {{"Msg9", u"nine"},
                           {"Msg1442", u"not 442"},
                           {"Msg4201", u"not 420"},
                           {"NoDigits", u"none"},
                           {"Msg512", u"past the ids"},
                           {"X442Y", u"first 442"},
                           {"Msg442", u"Last of 442"},
                           {"8", u"eight"}});
  const auto path = tmp() / "KEYS.VDF";
  d.WriteFile(path.string());
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "read in place" : "held whole");
    VdfFile* f =
        inPlace ? OpenVdfFileInPlace(crypttest::Wide(path).c_str()) : OpenVdfFile(crypttest::Wide(path).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadAuthMessageTable(f), 1);
    CloseVdfFile(f);
    ASSERT_NE(GetAuthMessageById(442), nullptr);
    EXPECT_EQ(std::u16string(GetAuthMessageById(442)), u"Last of 442");
    ASSERT_NE(GetAuthMessageById(8), nullptr);
    EXPECT_EQ(std::u16string(GetAuthMessageById(8)), u"eight");
    for (int32_t id : {420, 424, 431, 9, 512, 1442, 4201}) EXPECT_EQ(GetAuthMessageById(id), nullptr) << id;
    FreeAuthMessageTable();
  }
}

TEST(SidText, AuthorityBeyond32BitsIsWrittenInHex) {
  BYTE raw[SECURITY_MAX_SID_SIZE] = {};
  SID* sid = reinterpret_cast<SID*>(raw);
  sid->Revision = 1;
  sid->SubAuthorityCount = 2;
  const BYTE wide[6] = {0x01, 0x02, 0x0a, 0x0b, 0x0c, 0x0d};
  std::memcpy(sid->IdentifierAuthority.Value, wide, 6);
  sid->SubAuthority[0] = 21;
  reinterpret_cast<DWORD*>(raw + 8)[1] = 4294967295u;
  WCHAR text[100];
  ASSERT_TRUE(FormatSidText(sid, text, 100));
  EXPECT_EQ(std::u16string(text), u"S-1-0x01020a0b0c0d-21-4294967295");
  const BYTE nt[6] = {0, 0, 0, 0, 0, 5};
  std::memcpy(sid->IdentifierAuthority.Value, nt, 6);
  ASSERT_TRUE(FormatSidText(sid, text, 100));
  EXPECT_EQ(std::u16string(text), u"S-1-5-21-4294967295");
  EXPECT_FALSE(FormatSidText(sid, text, 10));
  DWORD size = 0;
  EXPECT_EQ(FormatTokenSid(nullptr, text, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  (void)size;
}

TEST(UserSettingSecurityDialog, AnswersFive) { EXPECT_EQ(UserSettingSecurityDialogAnswer(), 5); }

}  // namespace
