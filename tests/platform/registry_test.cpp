// The registry over the system store: keys, values, exact sizes, enumeration, access and atomic writes.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

namespace {

class RegistryTest : public tn47test::FreshStoreTest {
 protected:
  HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, disposition), ERROR_SUCCESS);
    return k;
  }
  static std::vector<BYTE> Bytes(const void* p, size_t n) {
    auto b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
  }
};

TEST_F(RegistryTest, CreateReportsDispositionAndNamesIgnoreCase) {
  DWORD disp = 0;
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Settings", &disp);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(k);
  k = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\tn47\\settings\\", &disp);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(k);

  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\TN47", 0, KEY_READ, &opened), ERROR_SUCCESS);
  HKEY child = nullptr;
  EXPECT_EQ(RegOpenKeyExW(opened, u"SETTINGS", 0, KEY_READ, &child), ERROR_SUCCESS);
  RegCloseKey(child);
  EXPECT_EQ(RegOpenKeyExW(opened, u"Missing", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Software", 0, KEY_READ, &child), ERROR_BAD_PATHNAME);
  RegCloseKey(opened);
  EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ValuesKeepTypeAndExactSize) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\TN47");
  const char16_t sz[] = u"hello";          // 12 bytes with its terminator
  const char16_t multi[] = u"one\0two\0";  // 18 bytes: two strings and the list's end
  const char16_t expand[] = u"%HOME%\\x";
  const DWORD dword = 0x12345678;
  const BYTE binary[] = {0, 1, 2, 0xff, 0};
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"Sz", REG_SZ, Bytes(sz, sizeof sz)},
      {u"Multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {u"Expand", REG_EXPAND_SZ, Bytes(expand, sizeof expand)},
      {u"Dword", REG_DWORD, Bytes(&dword, 4)},
      {u"Binary", REG_BINARY, Bytes(binary, sizeof binary)},
      {u"Empty", REG_BINARY, {}},
      {u"", REG_SZ, Bytes(u"default", 16)},  // the key's default value
  };
  for (auto& c : cases)
    ASSERT_EQ(RegSetValueExW(k, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS);
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    DWORD type = 0, size = 0;
    // No buffer: the size only.
    ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // One byte short: ERROR_MORE_DATA, the needed size, and the buffer untouched.
    if (!c.data.empty()) {
      std::vector<BYTE> buf(c.data.size() - 1, 0xCC);
      size = static_cast<DWORD>(buf.size());
      EXPECT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf.data(), &size), ERROR_MORE_DATA);
      EXPECT_EQ(size, c.data.size());
      EXPECT_EQ(buf, std::vector<BYTE>(c.data.size() - 1, 0xCC));
    }
    std::vector<BYTE> buf(c.data.size() + 8, 0xCC);
    size = static_cast<DWORD>(buf.size());
    ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.data.size());
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), c.data);
    EXPECT_EQ(buf[size], 0xCC);  // nothing written past the value
  }
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"Nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(RegistryTest, SetRefusesBadSizesAndKeepsTheOldValue) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47");
  DWORD v = 7;
  ASSERT_EQ(RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  const BYTE three[3] = {1, 2, 3};
  EXPECT_EQ(RegSetValueExW(k, u"Count", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(k, u"Text", 0, REG_SZ, three, 3), ERROR_INVALID_PARAMETER);
  DWORD got = 0, size = 4, type = 0;
  ASSERT_EQ(RegQueryValueExW(k, u"count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(RegistryTest, ReadOnlyHandleRefusesWrites) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Existing"));
  HKEY ro = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47", 0, KEY_READ, &ro), ERROR_SUCCESS);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(ro, u"X", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(ro, u"X"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(ro, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  // Also below an existing subkey, and an existing one still opens.
  EXPECT_EQ(RegCreateKeyExW(ro, u"Existing\\New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(ro, u"Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(ro);
}

// Creating a key that is there already opens it: with the access asked for, never from a key deleted since
// (a deleted key is made anew), and not through a handle whose key was deleted.
TEST_F(RegistryTest, CreatingAnExistingKeyOpensItWithTheAccessAskedFor) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Kept"));
  const DWORD v = 7;
  const struct {
    const char16_t* path;
    REGSAM access;
    LSTATUS set;  // a value written through the handle
  } cases[] = {
      {u"Software\\TN47\\Kept", KEY_READ, ERROR_ACCESS_DENIED},
      {u"SOFTWARE\\tn47\\kept\\", KEY_ALL_ACCESS, ERROR_SUCCESS},
      {u"Software\\TN47", KEY_SET_VALUE, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, c.access, nullptr, &k, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(RegSetValueExW(k, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), c.set);
    RegCloseKey(k);
  }

  // Deleted, then asked for again (its lookup was just answered): made anew.
  HKEY parent = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47");
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Kept"), ERROR_SUCCESS);
  DWORD disp = 0;
  HKEY again = Create(parent, u"Kept", &disp);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(again, u"V", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);

  // Through a handle whose key is gone, even towards a path that exists elsewhere.
  HKEY leaf = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Gone");
  ASSERT_EQ(RegDeleteKeyW(parent, u"Gone"), ERROR_SUCCESS);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(leaf, u"", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(leaf);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, DeleteKeyNeedsNoSubkeysAndDeleteTreeRemovesAll) {
  HKEY leaf = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A\\B");
  DWORD v = 1;
  ASSERT_EQ(RegSetValueExW(leaf, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A"), ERROR_ACCESS_DENIED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(leaf, u"V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);  // read just before
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A\\B"), ERROR_SUCCESS);
  // The handle outlives its key, for reads and writes.
  EXPECT_EQ(RegQueryValueExW(leaf, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyExW(leaf, u"", 0, KEY_READ, &sub), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(leaf, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
  RegCloseKey(leaf);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A\\C\\D"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A"), ERROR_SUCCESS);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationOrderAndSizes) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47");
  for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) RegCloseKey(Create(k, name));
  DWORD v = 5;
  for (const char16_t* name : {u"Second", u"First"})
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);

  std::vector<std::u16string> keys;
  WCHAR name[64];
  for (DWORD i = 0;; ++i) {
    DWORD cch = 64;
    LSTATUS rc = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(cch, std::u16string(name).size());
    keys.emplace_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));  // by name, case ignored
  DWORD cch = 3;                                                              // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    DWORD cchName = 64, type = 0, data = 0, cb = 4;
    LSTATUS rc = RegEnumValueW(k, i, name, &cchName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, 5u);
    values.emplace_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"Second", u"First"}));  // in the order written

  DWORD subKeys = 0, maxSub = 0, nValues = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &nValues, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(nValues, 2u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 4u);
  RegCloseKey(k);
}

// A key's summary read twice, and again after a change, is right for any number and length of subkeys and
// values: answers small enough to be kept for the next read and answers too many or too long to be kept.
TEST_F(RegistryTest, SummaryReadAgainIsRightForAnyNumberAndLengthOfEntries) {
  struct Case {
    const char* what;
    int entries;
    size_t nameLength;
  };
  const Case cases[] = {
      {"a few short names", 3, 4},
      {"more rows than one answer keeps", 300, 6},
      {"more bytes than one answer keeps", 150, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Summary");
    auto nameOf = [&](int i) {
      std::u16string n(c.nameLength, u'k');
      const std::string text = std::to_string(i);
      const std::u16string digits(text.begin(), text.end());
      n.replace(0, digits.size(), digits);
      return n;
    };
    for (int i = 0; i < c.entries; ++i) {
      RegCloseKey(Create(k, nameOf(i).c_str()));
      DWORD v = static_cast<DWORD>(i);
      ASSERT_EQ(RegSetValueExW(k, nameOf(i).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    }
    auto expectSummary = [&](DWORD count, DWORD longest) {
      for (int read = 0; read < 2; ++read) {
        DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
        ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName,
                                   &maxData, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(subKeys, count);
        EXPECT_EQ(maxSub, longest);
        EXPECT_EQ(values, count);
        EXPECT_EQ(maxName, longest);
        EXPECT_EQ(maxData, 4u);
      }
    };
    expectSummary(static_cast<DWORD>(c.entries), static_cast<DWORD>(c.nameLength));
    const std::u16string longer(c.nameLength + 1, u'z');
    RegCloseKey(Create(k, longer.c_str()));
    DWORD v = 7;
    ASSERT_EQ(RegSetValueExW(k, longer.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    expectSummary(static_cast<DWORD>(c.entries + 1), static_cast<DWORD>(c.nameLength + 1));
    RegCloseKey(k);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Summary"), ERROR_SUCCESS);
  }
}

// Sub-keys and values are found by name (case ignored, accented letters too) among any number of siblings, with
// data of any size, read once and read again, and after this process changed them: a key whose siblings are
// few enough to be known all at once, one with more, values whose data is read with their names and values
// whose data is not.
TEST_F(RegistryTest, KeysAndValuesAreFoundAmongAnyNumberOfSiblings) {
  struct Case {
    const char* what;
    int siblings;
  };
  const Case cases[] = {
      {"one", 1},
      {"as many as are known at once", 64},
      {"one more than that", 65},
      {"many more", 150},
  };
  const size_t sizes[] = {0, 4, 2047, 2048, 2049, 20000};
  auto nameOf = [](int i) {
    const std::string text = std::to_string(i);
    return (i % 3 == 0 ? u"\u00c4rger" : u"Sub") + std::u16string(text.begin(), text.end());
  };
  auto askedAs = [](std::u16string n) {  // the name as a caller may spell it: other case, accented letters too
    for (auto& ch : n) {
      if (ch >= u'a' && ch <= u'z')
        ch = static_cast<char16_t>(ch - 32);
      else if (ch >= u'A' && ch <= u'Z')
        ch = static_cast<char16_t>(ch + 32);
      else if (ch == u'\u00c4')
        ch = u'\u00e4';
    }
    return n;
  };
  auto dataOf = [&](int i, int round) {
    std::vector<BYTE> d(sizes[static_cast<size_t>(i + round) % std::size(sizes)]);
    for (size_t b = 0; b < d.size(); ++b) d[b] = static_cast<BYTE>(b * 7 + static_cast<size_t>(i) + round);
    return d;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Siblings");
    ASSERT_TRUE(PlatformStoreBeginBatch());
    for (int i = 0; i < c.siblings; ++i) {
      RegCloseKey(Create(k, nameOf(i).c_str()));
      const std::vector<BYTE> d = dataOf(i, 0);
      ASSERT_EQ(RegSetValueExW(k, nameOf(i).c_str(), 0, REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
                ERROR_SUCCESS);
    }
    ASSERT_TRUE(PlatformStoreEndBatch(TRUE));
    // What each name should answer: its data (round), or nothing.
    std::vector<int> round(static_cast<size_t>(c.siblings), 0);
    auto expectAll = [&](const char* when) {
      SCOPED_TRACE(when);
      for (int read = 0; read < 2; ++read) {
        for (int i = 0; i < c.siblings; ++i) {
          const std::u16string name = askedAs(nameOf(i));
          HKEY sub = nullptr;
          const LSTATUS opened = RegOpenKeyExW(k, name.c_str(), 0, KEY_READ, &sub);
          EXPECT_EQ(opened, round[static_cast<size_t>(i)] < 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS) << i;
          if (opened == ERROR_SUCCESS) RegCloseKey(sub);
          DWORD type = 0, cb = 0;
          const LSTATUS sized = RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &cb);
          if (round[static_cast<size_t>(i)] < 0) {
            EXPECT_EQ(sized, ERROR_FILE_NOT_FOUND) << i;
            continue;
          }
          ASSERT_EQ(sized, ERROR_SUCCESS) << i;
          std::vector<BYTE> d(cb + 1, 0xCC);
          ASSERT_EQ(RegQueryValueExW(k, name.c_str(), nullptr, &type, d.data(), &cb), ERROR_SUCCESS) << i;
          d.resize(cb);
          EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
          EXPECT_EQ(d, dataOf(i, round[static_cast<size_t>(i)])) << i;
        }
        for (const char16_t* absent : {u"Absent", u"Sub", u"\u00e4rger"}) {
          HKEY sub = nullptr;
          EXPECT_EQ(RegOpenKeyExW(k, absent, 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
          DWORD cb = 0;
          EXPECT_EQ(RegQueryValueExW(k, absent, nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
        }
      }
    };
    expectAll("as written");
    // Changed one at a time: the first sibling and the last gone, the others' data of another size.
    for (int i : {0, c.siblings - 1}) {
      if (round[static_cast<size_t>(i)] < 0) continue;  // one sibling: the first is the last
      ASSERT_EQ(RegDeleteKeyW(k, nameOf(i).c_str()), ERROR_SUCCESS);
      ASSERT_EQ(RegDeleteValueW(k, nameOf(i).c_str()), ERROR_SUCCESS);
      round[static_cast<size_t>(i)] = -1;
      expectAll("one gone");
    }
    for (int i = 1; i < c.siblings - 1; i += 7) {
      const std::vector<BYTE> d = dataOf(i, 1);
      ASSERT_EQ(RegSetValueExW(k, nameOf(i).c_str(), 0, REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
                ERROR_SUCCESS);
      round[static_cast<size_t>(i)] = 1;
    }
    expectAll("data changed");
    // And made again.
    RegCloseKey(Create(k, nameOf(0).c_str()));
    const std::vector<BYTE> d = dataOf(0, 2);
    ASSERT_EQ(RegSetValueExW(k, nameOf(0).c_str(), 0, REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
              ERROR_SUCCESS);
    round[0] = 2;
    expectAll("made again");
    RegCloseKey(k);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Siblings"), ERROR_SUCCESS);
  }
}

// A path's answer does not depend on which paths were opened before it: a path shares its first parts with
// paths walked already (found or not), spelt in other case, with doubled or trailing backslashes, and its
// checks (a leading backslash, a name over 255 characters) hold whatever part of it was walked before.
// Names and data of every length up to past a kilobyte (and some far longer) come back exactly: as written in
// one batch, after each was written again with another length (grown or shrunk in place), and from a connection
// opened afresh. The store's memory for names, data and statements is carved by size; a block sized or copied
// wrong shows here as changed bytes (or, in sanitized builds, as a report).
TEST_F(RegistryTest, NamesAndDataOfEveryLengthComeBackExactly) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 1300; ++n) lengths.push_back(n);
  for (size_t n : {2047, 2048, 4095, 4097, 16000, 70000}) lengths.push_back(n);
  auto nameOf = [](size_t i) {  // 1 to 255 characters, all different
    std::u16string name = u"v" + std::u16string(i % 250, u'a' + static_cast<char16_t>(i % 26));
    const std::string digits = std::to_string(i);
    return name + std::u16string(digits.begin(), digits.end());
  };
  auto dataOf = [&](size_t i, int round) {
    std::vector<BYTE> d(lengths[round == 0 ? i : lengths.size() - 1 - i]);
    for (size_t b = 0; b < d.size(); ++b) d[b] = static_cast<BYTE>(b * 31 + i + static_cast<size_t>(round) * 7);
    return d;
  };
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Lengths");
  auto write = [&](int round) {
    ASSERT_TRUE(PlatformStoreBeginBatch());
    for (size_t i = 0; i < lengths.size(); ++i) {
      const std::vector<BYTE> d = dataOf(i, round);
      ASSERT_EQ(RegSetValueExW(k, nameOf(i).c_str(), 0, REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
                ERROR_SUCCESS);
    }
    ASSERT_TRUE(PlatformStoreEndBatch(TRUE));
  };
  auto expectAll = [&](int round, const char* when) {
    SCOPED_TRACE(when);
    for (size_t i = 0; i < lengths.size(); ++i) {
      const std::vector<BYTE> want = dataOf(i, round);
      std::vector<BYTE> got(want.size() + 1, 0xCC);
      DWORD type = 0, cb = static_cast<DWORD>(got.size());
      ASSERT_EQ(RegQueryValueExW(k, nameOf(i).c_str(), nullptr, &type, got.data(), &cb), ERROR_SUCCESS) << i;
      got.resize(cb);
      ASSERT_EQ(got, want) << i;
    }
    DWORD values = 0, longestName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longestName,
                               &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, lengths.size());
    EXPECT_EQ(longestData, lengths.back());
  };
  write(0);
  expectAll(0, "as written");
  write(1);
  expectAll(1, "written again with other lengths");
  RegCloseKey(k);
  PlatformStoreReset();
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Lengths", 0, KEY_READ, &k), ERROR_SUCCESS);
  expectAll(1, "read by a new connection");
  RegCloseKey(k);
}

TEST_F(RegistryTest, PathsAnswerTheSameWhateverWasOpenedBefore) {
  auto make = [&](const char16_t* path) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, (std::u16string(u"Software\\TN47\\Walk\\") + path).c_str());
    const std::u16string who(path);
    ASSERT_EQ(RegSetValueExW(k, u"who", 0, REG_SZ, reinterpret_cast<const BYTE*>(who.c_str()),
                             static_cast<DWORD>((who.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(k);
  };
  for (const char16_t* path : {u"A", u"A\\B", u"A\\B\\C", u"A\\B\\D", u"A\\E"}) make(path);
  HKEY walkKey = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Walk");
  const std::u16string longName(256, u'n');

  // What opening a path answers: the key's own name for itself, "-" when it is not there, else the error.
  auto open = [&](HKEY from, const std::u16string& path) -> std::string {
    HKEY k = nullptr;
    const LSTATUS rc = RegOpenKeyExW(from, path.c_str(), 0, KEY_READ, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return "-";
    if (rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
    char16_t who[32] = {};
    DWORD cb = sizeof who;
    const LSTATUS got = RegQueryValueExW(k, u"who", nullptr, nullptr, reinterpret_cast<BYTE*>(who), &cb);
    RegCloseKey(k);
    if (got != ERROR_SUCCESS) return "(no name)";
    return std::string(who, who + std::char_traits<char16_t>::length(who));
  };
  struct Case {
    bool fromWalk;  // from the handle of Software\TN47\Walk, else from HKEY_LOCAL_MACHINE
    std::u16string path;
    std::string before, after;  // the answer before the tree changes and after
  };
  const std::u16string root = u"Software\\TN47\\Walk\\";
  const std::string badPath = "error " + std::to_string(ERROR_BAD_PATHNAME);
  const std::string badName = "error " + std::to_string(ERROR_INVALID_PARAMETER);
  const Case cases[] = {
      {false, root + u"A\\B\\C", "A\\B\\C", "-"},
      {false, root + u"a\\b\\d", "A\\B\\D", "A\\B\\D"},
      {false, root + u"A\\\\B\\C", "A\\B\\C", "-"},
      {false, root + u"A\\B\\C\\", "A\\B\\C", "-"},
      {false, root + u"A\\B\\C\\\\", "A\\B\\C", "-"},
      {false, root + u"A\\E", "A\\E", "A\\E"},
      {false, root + u"A\\B", "A\\B", "A\\B"},
      {false, root + u"A\\X\\C", "-", "A\\X\\C"},
      {false, root + u"A\\X\\C\\Deeper", "-", "-"},
      {false, root + u"A\\B\\C\\Deeper", "-", "-"},
      {false, root + u"A\\B\\" + longName, badName, badName},
      {false, root + u"A\\X\\" + longName + u"\\C", badName, badName},
      {false, u"\\" + root + u"A\\B\\C", badPath, badPath},
      {true, u"A\\B\\C", "A\\B\\C", "-"},
      {true, u"A\\\\B\\\\D\\", "A\\B\\D", "A\\B\\D"},
      {true, u"A\\X\\C", "-", "A\\X\\C"},
      {true, u"\\A\\B", badPath, badPath},
  };
  auto runAll = [&](bool changed, bool backwards) {
    for (size_t n = 0; n < std::size(cases); ++n) {
      const Case& c = cases[backwards ? std::size(cases) - 1 - n : n];
      const std::string path(c.path.begin(), c.path.end());
      EXPECT_EQ(open(c.fromWalk ? walkKey : HKEY_LOCAL_MACHINE, c.path), changed ? c.after : c.before)
          << (c.fromWalk ? "from Walk: " : "") << path.substr(0, 60) << (backwards ? " (backwards)" : "");
    }
  };
  // Each path opened first on its own (nothing of it walked before), then all in either order, twice.
  for (const Case& c : cases) {
    PlatformStoreReset();
    walkKey = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Walk");
    const std::string path(c.path.begin(), c.path.end());
    EXPECT_EQ(open(c.fromWalk ? walkKey : HKEY_LOCAL_MACHINE, c.path), c.before) << "alone: " << path.substr(0, 60);
  }
  for (bool backwards : {false, true, false}) runAll(false, backwards);
  // The tree changes under paths walked already: A\B\C goes, A\X\C comes.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (root + u"A\\B\\C").c_str()), ERROR_SUCCESS);
  make(u"A\\X");
  make(u"A\\X\\C");
  for (bool backwards : {false, true, false}) runAll(true, backwards);
  RegCloseKey(walkKey);
}

TEST_F(RegistryTest, CurrentUserIsTheProcessUsersHive) {
  WCHAR sid[80];
  ASSERT_TRUE(PlatformStoreAddUser(u"carol", nullptr, FALSE));
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\TN47");
  DWORD v = 42;
  ASSERT_EQ(RegSetValueExW(k, u"Mine", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(reinterpret_cast<HANDLE>(-1), TOKEN_QUERY, &token));
  BYTE info[128];
  DWORD len = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, info, sizeof info, &len));
  CloseHandle(token);
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info)->User.Sid, &text));
  std::u16string path = std::u16string(text) + u"\\Software\\TN47";
  LocalFree(text);
  DWORD got = 0, cb = 4;
  EXPECT_EQ(RegGetValueW(HKEY_USERS, path.c_str(), u"Mine", RRF_RT_REG_DWORD, nullptr, &got, &cb), ERROR_SUCCESS);
  EXPECT_EQ(got, 42u);

  // Another user made the process user: HKEY_CURRENT_USER follows.
  ASSERT_TRUE(PlatformStoreGetUserSid(u"carol", sid, 80));
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"carol"));
  HKEY mine = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TN47", 0, KEY_READ, &mine), ERROR_FILE_NOT_FOUND);
  // HKEY_USERS holds only hives: no new top-level names there.
  EXPECT_EQ(RegCreateKeyExW(HKEY_USERS, u"S-1-5-21-9-9-9-9\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &mine,
                            nullptr),
            ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, GetValueChecksTypeAndTerminatesStrings) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47");
  const char16_t raw[] = {u'a', u'b'};  // written without a terminator
  ASSERT_EQ(RegSetValueExW(k, u"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 4), ERROR_SUCCESS);
  WCHAR buf[8] = {};
  DWORD cb = sizeof buf, type = 0;
  ASSERT_EQ(RegGetValueW(k, nullptr, u"Raw", RRF_RT_REG_SZ, &type, buf, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 6u);
  EXPECT_EQ(std::u16string(buf), u"ab");
  DWORD d = 0xAAAA;
  cb = 4;
  EXPECT_EQ(RegGetValueW(k, nullptr, u"Raw", RRF_RT_REG_DWORD | RRF_ZEROONFAILURE, nullptr, &d, &cb),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(d, 0u);
  cb = 2;
  EXPECT_EQ(RegGetValueW(k, nullptr, u"Raw", RRF_RT_ANY, nullptr, buf, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 6u);
  RegCloseKey(k);
}

TEST_F(RegistryTest, AnsiFormsConvertNamesAndStrings) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\Caf\u00e9");
  const char16_t text[] = u"r\u00e9sum\u00e9";
  ASSERT_EQ(RegSetValueExW(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  RegCloseKey(k);
  HKEY a = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Caf\xe9", 0, KEY_READ, &a), ERROR_SUCCESS);
  char buf[16] = {};
  DWORD cb = 0, type = 0;
  ASSERT_EQ(RegQueryValueExA(a, "Name", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 7u);  // six ANSI bytes and the terminator
  cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(a, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "r\xe9sum\xe9");
  RegCloseKey(a);
}

// Threads of one process share the store's connection: their writes don't get in each other's way.
// Threads of one process share one store connection (and the answers kept for its state): readers running
// beside a writer open the same path and read the same value again and again. Each reader sees the value only
// grow, and once it has seen the last one, the sub-key the writer made and deleted on the way is gone.
TEST_F(RegistryTest, ThreadsReadWhileAnotherWrites) {
  HKEY base = Create(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Shared\\Deep");
  ASSERT_NE(base, nullptr);
  DWORD zero = 0;
  ASSERT_EQ(RegSetValueExW(base, u"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4), ERROR_SUCCESS);
  RegCloseKey(base);
  constexpr DWORD kWrites = 60;  // even: the sub-key is deleted last
  std::thread writer([] {
    for (DWORD i = 1; i <= kWrites; ++i) {
      HKEY k = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Shared\\Deep", 0, KEY_ALL_ACCESS, &k),
                ERROR_SUCCESS);
      if (i % 2) {
        HKEY odd = nullptr;
        ASSERT_EQ(RegCreateKeyExW(k, u"Odd", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &odd, nullptr), ERROR_SUCCESS);
        RegCloseKey(odd);
      } else {
        ASSERT_EQ(RegDeleteKeyW(k, u"Odd"), ERROR_SUCCESS);
      }
      ASSERT_EQ(RegSetValueExW(k, u"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4), ERROR_SUCCESS);
      RegCloseKey(k);
    }
  });
  std::vector<std::thread> readers;
  std::vector<int> backwards(3, 0);
  std::vector<LSTATUS> last_open(3, ERROR_SUCCESS);
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([r, &backwards, &last_open] {
      DWORD last = 0;
      while (last < kWrites) {
        DWORD n = 0, cb = sizeof n;
        ASSERT_EQ(
            RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Shared\\Deep", u"N", RRF_RT_REG_DWORD, nullptr, &n, &cb),
            ERROR_SUCCESS);
        HKEY odd = nullptr;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Shared\\Deep\\Odd", 0, KEY_READ, &odd);
        if (odd) RegCloseKey(odd);
        if (n < last) ++backwards[r];
        last = n;
      }
      HKEY odd = nullptr;
      last_open[r] = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47\\Shared\\Deep\\Odd", 0, KEY_READ, &odd);
      if (odd) RegCloseKey(odd);
    });
  }
  writer.join();
  for (auto& th : readers) th.join();
  EXPECT_EQ(backwards, std::vector<int>(3, 0));
  EXPECT_EQ(last_open, std::vector<LSTATUS>(3, ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, ThreadsWriteSideBySide) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (DWORD i = 0; i < 50; ++i) {
        std::u16string key = u"Software\\TN47\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        std::u16string name = u"V" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
        ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4), ERROR_SUCCESS);
        RegCloseKey(k);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    std::u16string key = u"Software\\TN47\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 50u);
    RegCloseKey(k);
  }
}

}  // namespace
