// The store's write-ahead log stays short: every process that opens the store first reads the whole log
// back, so many small write transactions must not let it grow towards SQLite's default of 1000 pages.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

namespace {

class StoreLogTest : public tn47test::FreshStoreTest {};

TEST_F(StoreLogTest, ManySmallWritesKeepTheLogShort) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TN47Log", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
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

// The file's format bytes for its writer and reader version: 1 with a rollback journal, 2 with the log.
std::string FormatVersions(const std::filesystem::path& db) {
  std::ifstream in(db, std::ios::binary);
  char bytes[20] = {};
  in.read(bytes, sizeof bytes);
  return std::to_string(static_cast<int>(bytes[18])) + std::to_string(static_cast<int>(bytes[19]));
}

// Only a store not in WAL mode is switched when it is opened; one that was put back to a rollback journal
// (after being copied, say) is switched again, and keeps what it held.
TEST_F(StoreLogTest, StoreFoundWithoutTheLogIsSwitchedBackWhenOpened) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47Mode", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const DWORD v = 42;
  ASSERT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(FormatVersions(store_path()), "22");

  // The last connection closed: the log is copied back and removed; then the file is marked as journalled.
  PlatformStoreReset();
  std::filesystem::path log = store_path();
  log += "-wal";
  ASSERT_FALSE(std::filesystem::exists(log));
  {
    std::fstream f(store_path(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(18);
    f.write("\x01\x01", 2);
  }
  ASSERT_EQ(FormatVersions(store_path()), "11");

  DWORD got = 0, size = sizeof got;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\TN47Mode", u"V", RRF_RT_REG_DWORD, nullptr, &got, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(got, v);
  EXPECT_EQ(FormatVersions(store_path()), "22");
}

}  // namespace
