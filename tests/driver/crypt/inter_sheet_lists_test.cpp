// Inter-sheet lists in the per-user registry: round trips, what a load makes of partial or hostile stored
// values, printer key names (connections and client-side-rendering names), and copies.
#include "inter_sheet_lists.h"

#include <cstring>
#include <string>

#include "company_name.h"
#include "crypt_fixture.h"
#include "user_auth_store.h"

namespace {

// Path the store is expected to build for printer Office, this driver and list number 2. A test
// that reads raw values through ListKey must save under exactly those three arguments.
const std::u16string kListKey = u"Software\\VERADO PELSTRA\\TN47-2 PS\\Office\\InterSheetList2";
const char16_t* kCsrServers =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\Client Side Rendering Print "
    u"Provider\\Servers\\";

// Tests build lists by hand with Make, pass them through the save, load and clone functions, and
// use ListKey to reach the stored values directly when they need a state that saving alone would
// not leave.
class InterSheetListTest : public tn47test::FreshStoreTest {
 protected:
  // The expected key paths contain a fixed company part, so the name is reset for each test once
  // the base class has set up its store.
  void SetUp() override {
    FreshStoreTest::SetUp();
    ResetCompanyName();
  }
  // Builds a list whose bytes follow from the seed, so lists with different seeds can be told
  // apart after a load. The name is copied without a length check and must fit szName with its
  // terminator. The caller releases the list with FreeInterSheetList.
  static InterSheetList* Make(const char16_t* name, uint32_t count, BYTE seed) {
    auto* l = static_cast<InterSheetList*>(GlobalAlloc(GPTR, sizeof(InterSheetList)));
    std::memcpy(l->szName, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
    l->nCount = count;
    // The extra byte keeps the request above zero for a count of 0, so an empty list also has an
    // entry buffer.
    l->pEntries = static_cast<BYTE*>(GlobalAlloc(GPTR, count * kInterSheetEntrySize + 1));
    // Neighbouring bytes differ by 13, modulo 256: seed 7 gives 7, 20, 33. An entry loaded from
    // the wrong offset therefore shows up in a comparison.
    for (size_t i = 0; i < count * kInterSheetEntrySize; ++i) l->pEntries[i] = static_cast<BYTE>(seed + i * 13);
    for (DWORD i = 0; i < kInterSheetTabSize; ++i) l->TabSettings[i] = static_cast<BYTE>(seed ^ i);
    return l;
  }
  // Opens the key without creating it, so a list must have been saved first. The caller closes the
  // handle.
  static HKEY ListKey() {
    HKEY k = nullptr;
    EXPECT_EQ(OpenUserRegistryKey(kListKey.c_str(), FALSE, &k), ERROR_SUCCESS);
    return k;
  }
};

TEST_F(InterSheetListTest, SavedListLoadsBackForTheImpersonatedUser) {
  ASSERT_TRUE(PlatformStoreAddUser(u"carol", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"carol"));
  InterSheetList* saved = Make(u"Chapter covers", 3, 7);
  ASSERT_TRUE(SaveInterSheetList(u"Office", u"TN47-2 PS", 2, saved));
  InterSheetList* loaded = LoadInterSheetList(u"Office", u"TN47-2 PS", 2);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::u16string(loaded->szName), u"Chapter covers");
  ASSERT_EQ(loaded->nCount, 3u);
  EXPECT_EQ(std::memcmp(loaded->pEntries, saved->pEntries, 3 * kInterSheetEntrySize), 0);
  EXPECT_EQ(std::memcmp(loaded->TabSettings, saved->TabSettings, kInterSheetTabSize), 0);
  // Ends the impersonation. The load further down then runs as the process's own user, for whom
  // nothing was saved.
  ASSERT_TRUE(PlatformStoreSetThreadUser(nullptr));
  WCHAR sid[200];
  ASSERT_TRUE(PlatformStoreGetUserSid(u"carol", sid, 200));
  HKEY k = nullptr;
  // Looks under HKEY_USERS by carol's SID, which proves that the save went to her hive and not to
  // that of the process.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, (std::u16string(sid) + u"\\" + kListKey).c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  if (k) RegCloseKey(k);
  // With nothing stored the answer is an allocated empty list rather than null, and it has to be
  // freed like any other.
  InterSheetList* mine = LoadInterSheetList(u"Office", u"TN47-2 PS", 2);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->nCount, 0u) << "another user's lists are not read";
  EXPECT_EQ(mine->szName[0], 0);
  FreeInterSheetList(mine);
  FreeInterSheetList(loaded);
  FreeInterSheetList(saved);
}

// The shorter list is saved over the longer one on purpose: entries 4 and 5 of the first save stay
// behind, and the stored count alone decides whether a load sees them.
TEST_F(InterSheetListTest, LoadTakesWhatIsStoredAndNoMore) {
  InterSheetList* five = Make(u"Long", 5, 1);
  ASSERT_TRUE(SaveInterSheetList(u"Office", u"TN47-2 PS", 2, five));
  InterSheetList* three = Make(u"Short", 3, 9);
  ASSERT_TRUE(SaveInterSheetList(u"Office", u"TN47-2 PS", 2, three));
  HKEY k = ListKey();
  DWORD type = 0, cb = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"ISPageListData5", nullptr, &type, nullptr, &cb), ERROR_SUCCESS) << "left in place";
  InterSheetList* l = LoadInterSheetList(u"Office", u"TN47-2 PS", 2);
  ASSERT_EQ(l->nCount, 3u);
  EXPECT_EQ(std::memcmp(l->pEntries, three->pEntries, 3 * kInterSheetEntrySize), 0);
  FreeInterSheetList(l);

  // Five entry values exist. A count of 4 picks up one leftover entry; 7 ends at the fifth because
  // no sixth is stored. The two huge counts, negative if read as signed, must end there too.
  struct Case {
    DWORD count;
    uint32_t loaded;
  } cases[] = {{4, 4}, {7, 5}, {0xFFFFFFFFu, 5}, {0x80000000u, 5}};
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExW(k, u"ISPageListNum", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.count), 4),
              ERROR_SUCCESS);
    l = LoadInterSheetList(u"Office", u"TN47-2 PS", 2);
    ASSERT_NE(l, nullptr) << c.count;
    EXPECT_EQ(l->nCount, c.loaded) << c.count;
    FreeInterSheetList(l);
  }
  // A name of more than 16 characters does not load; the rest of the list does.
  const std::u16string longName = u"Seventeen chars!!";
  ASSERT_EQ(RegSetValueExW(k, u"InterSheetListName", 0, REG_SZ, reinterpret_cast<const BYTE*>(longName.c_str()),
                           static_cast<DWORD>((longName.size() + 1) * 2)),
            ERROR_SUCCESS);
  l = LoadInterSheetList(u"Office", u"TN47-2 PS", 2);
  EXPECT_EQ(l->szName[0], 0);
  // The count is still 0x80000000 from the last case, hence five entries again.
  EXPECT_EQ(l->nCount, 5u);
  EXPECT_EQ(std::memcmp(l->TabSettings, three->TabSettings, kInterSheetTabSize), 0);
  FreeInterSheetList(l);
  RegCloseKey(k);
  FreeInterSheetList(three);
  FreeInterSheetList(five);
}

TEST_F(InterSheetListTest, PrinterKeyNames) {
  WCHAR out[260];
  // The leading backslashes of a connection name are dropped, leaving a relative path that can
  // serve inside a key name.
  EXPECT_EQ(NormalizePrinterKeyName(u"\\\\server\\queue", out), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(out), u"server\\queue");
  EXPECT_EQ(NormalizePrinterKeyName(nullptr, out), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(NormalizePrinterKeyName(u"CSR|noslash", out), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // 260 characters need 261 with the terminator, one more than the buffer has.
  EXPECT_EQ(NormalizePrinterKeyName(std::u16string(260, u'p').c_str(), out),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The same name resolves further down once its registry key exists, so this failure comes from
  // the missing key and not from the form of the name.
  EXPECT_EQ(NormalizePrinterKeyName(u"CSR|srv\\{1234}", out), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kCsrServers) + u"srv\\Printers\\{1234}").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const std::u16string queue = u"Hall printer";
  // The second half of the normalized name is taken from this value: srv\{1234} becomes srv\Hall
  // printer.
  ASSERT_EQ(RegSetValueExW(k, u"Printer Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(queue.c_str()),
                           static_cast<DWORD>((queue.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(NormalizePrinterKeyName(u"CSR|srv\\{1234}", out), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(out), u"srv\\Hall printer");

  // A CSR name without its key: no key, an empty list, and no save.
  EXPECT_EQ(OpenInterSheetListKey(u"CSR|srv\\{9999}", u"TN47-2 PS", 1, TRUE), nullptr);
  InterSheetList* l = LoadInterSheetList(u"CSR|srv\\{9999}", u"TN47-2 PS", 1);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->nCount, 0u);
  EXPECT_FALSE(SaveInterSheetList(u"CSR|srv\\{9999}", u"TN47-2 PS", 1, l));
  FreeInterSheetList(l);
  // Loading creates no key.
  l = LoadInterSheetList(u"Office", u"TN47-2 PS", 4);
  FreeInterSheetList(l);
  HKEY none = nullptr;
  // Checks the topmost key of the path, so even a partly created path would be noticed after the
  // loads and the refused save.
  EXPECT_NE(OpenUserRegistryKey(u"Software\\VERADO PELSTRA", FALSE, &none), ERROR_SUCCESS);
}

TEST_F(InterSheetListTest, CloneIsDeep) {
  InterSheetList* a = Make(u"Copy me", 2, 3);
  InterSheetList* b = CloneInterSheetList(a);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->pEntries, a->pEntries);
  EXPECT_EQ(std::memcmp(b->pEntries, a->pEntries, 2 * kInterSheetEntrySize), 0);
  // Changing one byte of the source shows that the copy has entry memory of its own.
  a->pEntries[0] ^= 0xff;
  EXPECT_NE(b->pEntries[0], a->pEntries[0]);
  EXPECT_EQ(std::u16string(b->szName), u"Copy me");
  InterSheetList* empty = Make(u"", 0, 0);
  InterSheetList* c = CloneInterSheetList(empty);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->pEntries, nullptr);
  FreeInterSheetList(c);
  FreeInterSheetList(empty);
  FreeInterSheetList(b);
  FreeInterSheetList(a);
  FreeInterSheetList(nullptr);
}

}  // namespace
