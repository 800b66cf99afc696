// The store's write-ahead log stays short: every process that opens the store first reads the whole log
// back, so many small write transactions must not let it grow towards SQLite's default of 1000 pages.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "test_support.h"

namespace {

class StoreLogTest : public tn47test::FreshStoreTest {};

TEST_F(StoreLogTest, ManySmallWritesKeepTheLogShort) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Log", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // 300 transactions of a value over two pages each: about 900 log pages without copying the log back.
  std::vector<BYTE> data(9000);
  for (int i = 0; i < 300; ++i) {
    data[0] = static_cast<BYTE>(i);
    const std::u16string name = u"Value" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
  std::filesystem::path log = store_path();
  log += "-wal";
  ASSERT_TRUE(std::filesystem::exists(log));
  // A page of the log takes 4096 bytes and a 24-byte frame header.
  EXPECT_LT(std::filesystem::file_size(log), 200u * 4120u);
}

}  // namespace
