// The stores behind the sheet's lists: the shared and private watermarks with their order, the overlay form
// lists and the printer-resident profile lists. Formats byte for byte, damaged values costing only
// themselves, saves that a stopped process leaves old or new, and whose lists a user sees.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "company_name.h"
#include "form_lists.h"
#include "platform/store_control.h"
#include "printer_fixture.h"
#include "resident_profiles.h"
#include "sheet_context.h"
#include "watermark_lists.h"
#include "watermark_names.h"
#include "watermark_store.h"

// Exercises the list stores from both ends: tests save through the list functions and look at the
// raw registry and printer values, or plant raw values and read them through the list functions.
// The builders at the top make records, form files and profile entries; the fixture adds debug
// text capture to an opened printer. For interrupted saves the test program starts itself again: a
// global object sees an environment variable, does one save and exits, and the parent then judges
// what is stored. Both processes must agree on role names, printer, driver and form file names.
extern char** environ;

namespace {

constexpr char16_t kPrinter[] = u"TN47 Office";
constexpr char16_t kDriver[] = u"TN47-2 PS";

std::u16string Num(size_t n) { return platform::Utf8ToWide(std::to_string(n)); }

// Both copies leave out the terminator and rely on the zeroed record for it. The key is cut to its
// field, but the title is not checked, so callers must pass one that leaves room for a final zero
// in both text fields.
WmkInfo Watermark(const char* key, const std::u16string& title) {
  WmkInfo w{};
  std::strncpy(w.szKey, key, sizeof(w.szKey) - 1);
  std::memcpy(w.szWmkTitle, title.data(), title.size() * 2);
  std::memcpy(w.szWmkStr, title.data(), title.size() * 2);
  w.wSize = 72;
  return w;
}

// Numbering starts at 1, so Watermarks(u"W", 5) gives W1 to W5, matching the stored value names
// WaterMark1 to WaterMark5.
std::vector<WmkInfo> Watermarks(const std::u16string& prefix, size_t n) {
  std::vector<WmkInfo> list;
  for (size_t i = 1; i <= n; ++i) list.push_back(Watermark("", prefix + Num(i)));
  return list;
}

std::vector<std::u16string> Titles(const WmkInfo* list, uint32_t n) {
  std::vector<std::u16string> titles;
  for (uint32_t i = 0; i < n; ++i) {
    // A record is 449 bytes with no padding, so the second one in an array starts at an odd
    // address. Each is copied into an aligned local before its text is used as a char16_t string.
    alignas(8) WmkInfo w;
    CopyWatermarkAt(list, i, &w);
    titles.emplace_back(w.szWmkTitle);
  }
  return titles;
}

std::vector<std::u16string> Titles(const std::vector<WmkInfo>& list) {
  return Titles(list.data(), static_cast<uint32_t>(list.size()));
}

// The reader allocates the list and the caller frees it with LocalFree. The pointer starts as null
// so that a read that allocates nothing is handled too.
std::vector<std::u16string> SharedTitles(HANDLE printer, StoreDamage* damage = nullptr) {
  WmkInfo* list = nullptr;
  const uint32_t n = ReadPrinterWatermarks(printer, &list, damage);
  auto titles = Titles(list, n);
  if (list) LocalFree(list);
  return titles;
}

std::vector<std::u16string> PrivateTitles(StoreDamage* damage = nullptr) {
  WmkInfo* list = nullptr;
  const uint32_t n = ReadUserWatermarks(nullptr, kPrinter, kDriver, &list, damage);
  auto titles = Titles(list, n);
  if (list) LocalFree(list);
  return titles;
}

// The driver level comes before the printer level, as in Software\<company>\TN47-2 PS\TN47 Office,
// with an optional subkey such as WMOrder at the end.
std::u16string UserKeyPath(const char16_t* sub = nullptr) {
  std::u16string path = u"Software\\" + std::u16string(CompanyName()) + u"\\" + kDriver + u"\\" + kPrinter;
  if (sub) path += std::u16string(u"\\") + sub;
  return path;
}

// A value below HKEY_CURRENT_USER: its type and bytes, or type REG_NONE + 1000 when missing.
struct Value {
  // No REG_ type used here has the number 1000, so a missing value can be told from one that
  // exists with zero bytes.
  DWORD type = 1000;
  std::vector<uint8_t> bytes;
};
// Asks for the size first, then fetches the bytes into a buffer of that size. A missing key and a
// missing value give the same result, so a test that expects 1000 does not show which of the two
// was absent.
Value UserValue(const std::u16string& path, const std::u16string& name) {
  Value v;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    v.type = type;
    v.bytes.resize(size);
    RegQueryValueExW(key, name.c_str(), nullptr, &type, v.bytes.data(), &size);
  }
  RegCloseKey(key);
  return v;
}
// Creates the key when it is missing, so a test can plant values before any list function has run.
// A failed ASSERT leaves this helper only; the calling test goes on.
void SetUserValue(const std::u16string& path, const std::u16string& name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}
void SetUserText(const std::u16string& path, const std::u16string& name, const std::u16string& text) {
  // The stored size is in bytes and includes the terminator: "F5" takes (2 + 1) * 2 = 6 bytes.
  SetUserValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}
void SetUserDword(const std::u16string& path, const std::u16string& name, DWORD v) {
  SetUserValue(path, name, REG_DWORD, &v, 4);
}

Value PrinterValue(HANDLE printer, const std::u16string& name) {
  Value v;
  DWORD type = 0, needed = 0;
  // The call without a buffer is expected to fail for a value that has data, yet it still delivers
  // type and size. Only ERROR_FILE_NOT_FOUND means missing, so an existing empty value keeps its
  // real type.
  if (GetPrinterDataW(printer, name.c_str(), &type, nullptr, 0, &needed) == ERROR_FILE_NOT_FOUND) return v;
  v.type = type;
  v.bytes.resize(needed);
  GetPrinterDataW(printer, name.c_str(), &type, v.bytes.data(), needed, &needed);
  return v;
}

// Builds a minimal form file: magic at byte 0, version at byte 4, name at byte 16 cut to 64 bytes,
// zeros elsewhere. Above 200 bytes it also fills bytes 120 to 219 with X, so size must be either
// at most 200 or at least 220, and never below 80 when the name is long.
void WriteFormFile(const std::filesystem::path& path, const std::string& name, uint16_t version = 2,
                   size_t size = 300) {
  std::string bytes(size, '\0');
  std::memcpy(bytes.data(), "QLV2", 4);
  std::memcpy(bytes.data() + 4, &version, 2);
  std::memcpy(bytes.data() + 16, name.data(), std::min<size_t>(name.size(), 64));
  if (size > 200) std::memset(bytes.data() + 120, 'X', 100);  // bytes 96-223 of a version 1 file are not header
  // The stream is a temporary, so the file is flushed and closed at the end of this statement and
  // can be read as soon as the helper returns.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string LinuxPath(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

std::vector<std::u16string> FormPaths(const FormFileList* list) {
  // A null list yields no paths, so callers may pass the result of a failed load and simply see a
  // mismatch.
  std::vector<std::u16string> paths;
  for (const FormFileNode* n = list ? list->pHead : nullptr; n; n = n->pNext) paths.emplace_back(n->pszPath);
  return paths;
}

// ---- the child: one save of the crash tests, stopped by the store's end switch ----

std::vector<std::u16string> ChildFormPaths() {
  // Must produce the same names, new0.qlv and new1.qlv, that the crash test creates in its folder,
  // or the parent would take a finished save for a mix. Without the folder variable the result is
  // empty.
  std::vector<std::u16string> paths;
  const char* dir = std::getenv("TN47_LISTS_DIR");
  for (int i = 0; dir && i < 2; ++i)
    paths.push_back(platform::Utf8ToWide(std::string(dir) + "/new" + std::to_string(i) + ".qlv"));
  return paths;
}

// Numbering starts at 0 here, unlike the watermarks: Profiles(u"New", 5) gives New0 to New4. The
// vector zeroes its entries, which supplies the terminator that the copy leaves out.
std::vector<ColorProfileEntry> Profiles(const std::u16string& prefix, size_t n) {
  std::vector<ColorProfileEntry> list(n);
  for (size_t i = 0; i < n; ++i) {
    const std::u16string name = prefix + Num(i);
    std::memcpy(list[i].szProfileName, name.c_str(), name.size() * 2);
    list[i].dwSrcType = static_cast<int32_t>(i);
  }
  return list;
}

// The constructor of the global object runs before main, so a child never reaches the test runner,
// while in the parent the variable is unset and it returns at once. Exit code 0 means the save
// succeeded, 2 that it reported failure and 1 that the role was unknown. _Exit skips destructors
// and exit handlers, so nothing can write to the store after the save.
struct ChildEntry {
  ChildEntry() {
    const char* role = std::getenv("TN47_LISTS_CHILD");
    if (!role) return;
    int rc = 1;
    const auto shared = Watermarks(u"New", 4);
    if (!std::strcmp(role, "shared")) {
      rc = WritePrinterWatermarks(kPrinter, shared.data(), 4) ? 0 : 2;
    } else if (!std::strcmp(role, "private")) {
      std::vector<WatermarkOrderRow> rows(4);
      // The last argument becomes the row's bPublic, so 0 marks the four rows as private
      // watermarks.
      for (size_t i = 0; i < 4; ++i) CopyWatermarkName(&rows[i], &shared[i], 0);
      rc = SaveUserWatermarkLists(kPrinter, kDriver, shared.data(), 4, TRUE, rows.data(), 4, TRUE) ? 0 : 2;
    } else if (!std::strcmp(role, "forms")) {
      // Goes the same way as the parent's reset: load what is stored, empty it, add the new paths
      // and save the list as a whole.
      FormFileList* list = LoadFormFileList(nullptr, kPrinter, kDriver);
      while (list && list->pHead) RemoveFormFileFromList(list, list->pHead);
      for (const auto& p : ChildFormPaths()) AddFormFileToList(p.c_str(), list);
      rc = list && SaveFormFileList(list) ? 0 : 2;
      FreeFormFileList(list);
    } else if (!std::strcmp(role, "resident")) {
      // Use access is enough because the resident profile lists are kept below the user's own
      // registry key and not in the printer's data.
      PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
      HANDLE printer = nullptr;
      const auto entries = Profiles(u"New", 5);
      rc = OpenPrinterW(kPrinter, &printer, &d) &&
                   WriteResidentProfiles(printer, kRgbSourceProfiles, entries.data(), 5) == ERROR_SUCCESS
               ? 0
               : 2;
    }
    std::_Exit(rc);
  }
} g_child;

// Returns the child's exit code, -1 when it could not be started or waited for, and -2 when a
// signal ended it. The variables are set in the parent because the child gets a copy of its
// environment; they are removed right after the start, so no later child inherits them.
int RunChild(const char* role, unsigned endAfter, const std::string& dir = {}) {
  ::setenv("TN47_LISTS_CHILD", role, 1);
  ::setenv("TN47_STORE_END_AFTER_WRITES", std::to_string(endAfter).c_str(), 1);
  if (!dir.empty()) ::setenv("TN47_LISTS_DIR", dir.c_str(), 1);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
  ::unsetenv("TN47_LISTS_CHILD");
  ::unsetenv("TN47_STORE_END_AFTER_WRITES");
  ::unsetenv("TN47_LISTS_DIR");
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Capture is switched on for each test and off again before the base class tears down, so a test
// can search the debug text for the reasons the readers give.
class StoredListsTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    platform::SetDebugCapture(true);
  }
  void TearDown() override {
    platform::SetDebugCapture(false);
    OfficePrinterTest::TearDown();
  }
  // Saves through the regular writer, which keeps count and records consistent. SetPrinterValue
  // below goes around it to plant states that the writer would not leave, such as a short record
  // or an oversized count.
  void SetShared(const std::vector<WmkInfo>& list) {
    ASSERT_TRUE(WritePrinterWatermarks(kPrinter, list.data(), static_cast<uint32_t>(list.size())));
  }
  void SetPrinterValue(const std::u16string& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(SetPrinterDataW(printer_, name.c_str(), type, static_cast<BYTE*>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
};

// ---- watermarks ----

TEST_F(StoredListsTest, BuiltInTableHoldsTheSixWatermarksAndTheNewWatermarkRow) {
  // Reads the table by index: 0 to 5 are the built-in watermarks and 6 is the template for a new
  // one, with an empty title. The parallel arrays below must stay in table order; for example
  // index 3, DO NOT COPY, pairs with the row of angle -45 and position 50, -50.
  const WmkInfo* table = BuiltInWatermarks();
  const char* keys[] = {"WM_001", "WM_002", "WM_003", "WM_004", "WM_005", "WM_006"};
  const std::u16string titles[] = {u"CONFIDENTIAL", u"TOP SECRET", u"COPY", u"DO NOT COPY", u"DRAFT", u"FINAL"};
  struct Row {
    int16_t style;
    uint16_t size;
    int16_t angle;
    int32_t x, y;
    uint16_t frame;
  };
  const Row rows[] = {{1, 200, 0, 0, 0, 2},     {3, 48, 0, 28, -36, 3}, {3, 48, 0, 28, -36, 3},
                      {3, 48, -45, 50, -50, 3}, {1, 114, 45, 0, 0, 1},  {1, 88, 45, 0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    alignas(8) WmkInfo w;
    CopyWatermarkAt(table, static_cast<size_t>(i), &w);
    EXPECT_STREQ(w.szKey, keys[i]);
    EXPECT_EQ(std::u16string(w.szWmkTitle), titles[i]);
    EXPECT_EQ(std::u16string(w.szFontName), u"Arial");
    EXPECT_EQ(w.nStyle, rows[i].style);
    EXPECT_EQ(w.wSize, rows[i].size);
    // The plus sign makes a temporary copy. EXPECT_EQ takes its arguments by reference, and a
    // reference cannot bind to this packed field, which starts at byte 422 and so is not aligned.
    EXPECT_EQ(+w.crColor, 0x0000FFu);
    EXPECT_EQ(w.nAngle, rows[i].angle);
    EXPECT_EQ(w.ptWmkPos.x, rows[i].x);
    EXPECT_EQ(w.ptWmkPos.y, rows[i].y);
    EXPECT_EQ(w.wFrame, rows[i].frame);
    EXPECT_EQ(w.bBkGrnd, 1);
    EXPECT_EQ(w.bFstPg, 0);
    EXPECT_EQ(w.bMultiStamp, 0);
  }
  alignas(8) WmkInfo end;
  CopyWatermarkAt(table, 6, &end);
  EXPECT_EQ(end.szWmkTitle[0], 0);
  EXPECT_EQ(end.wSize, 72);
  EXPECT_EQ(end.wFrame, 1);
  EXPECT_EQ(end.nStyle, 1);
}

TEST_F(StoredListsTest, SeedingWritesTheBuiltInsOnlyWhenFewerThanSixAreStored) {
  struct Case {
    int before;  // -1: no "WMInfoCnt"
    DWORD after;
    bool rewritten;
  };
  // A missing count and a count of 3 are both below six, so entries 1 to 6 are written and the
  // count becomes 6. A count of 8 leaves everything as it was.
  for (const Case c : {Case{-1, 6, true}, Case{3, 6, true}, Case{8, 8, false}}) {
    SCOPED_TRACE(c.before);
    // Removes the count left by the round before, so that the -1 case really starts without one.
    // The eight records are then planted anew, which makes any entry that seeding overwrites
    // recognisable.
    DeletePrinterDataW(printer_, u"WMInfoCnt");
    WmkInfo mine = Watermark("", u"Mine");
    for (int i = 1; i <= 8; ++i) SetPrinterValue(u"WaterMark" + Num(i), REG_BINARY, &mine, sizeof(mine));
    if (c.before >= 0) {
      DWORD n = static_cast<DWORD>(c.before);
      SetPrinterValue(u"WMInfoCnt", REG_DWORD, &n, 4);
    }
    SeedDefaultWatermarks(printer_);
    Value count = PrinterValue(printer_, u"WMInfoCnt");
    ASSERT_EQ(count.bytes.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(count.bytes.data()), c.after);
    Value first = PrinterValue(printer_, u"WaterMark1");
    ASSERT_EQ(first.bytes.size(), 449u);
    EXPECT_EQ(first.type, static_cast<DWORD>(REG_BINARY));
    if (c.rewritten) {
      // These checks use byte offsets instead of the struct, so a change in the layout of the
      // record fails here even if the code still agrees with itself: key at 0, title at 32, size
      // at 420, colour at 422, frame at 444 and bBkGrnd at 446.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(first.bytes.data())), "WM_001");
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(first.bytes.data() + 32)), u"CONFIDENTIAL");
      // Numbers are stored low byte first, and the shift binds tighter than the bitwise or: 200 is
      // byte 0xC8 at 420 and 0 at 421.
      EXPECT_EQ(first.bytes[420] | first.bytes[421] << 8, 200);
      EXPECT_EQ(first.bytes[422], 0xFF);
      EXPECT_EQ(first.bytes[423] | first.bytes[424] | first.bytes[425], 0);
      EXPECT_EQ(first.bytes[444] | first.bytes[445] << 8, 2);
      EXPECT_EQ(first.bytes[446], 1);
    } else {
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(first.bytes.data() + 32)), u"Mine");
    }
    // The seventh entry keeps its value.
    Value seventh = PrinterValue(printer_, u"WaterMark7");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(seventh.bytes.data() + 32)), u"Mine");
  }
}

// Going from ten entries to four must set the count to 4 and leave WaterMark5 to WaterMark10 in
// place as values without data. The second half repeats the write as a user added without
// administrator rights and expects 0 and an unchanged list.
TEST_F(StoredListsTest, SharedListRewrittenShorterKeepsEmptiedTailAndOnlyAnAdministratorWrites) {
  SetShared(Watermarks(u"Old", 10));
  SetShared(Watermarks(u"New", 4));
  EXPECT_EQ(SharedTitles(printer_), Titles(Watermarks(u"New", 4)));
  Value count = PrinterValue(printer_, u"WMInfoCnt");
  EXPECT_EQ(*reinterpret_cast<DWORD*>(count.bytes.data()), 4u);
  for (int i = 5; i <= 10; ++i) {
    Value tail = PrinterValue(printer_, u"WaterMark" + Num(static_cast<size_t>(i)));
    // The type has to be checked as well, because PrinterValue also returns no bytes for a missing
    // value; REG_BINARY shows that the value still exists.
    EXPECT_EQ(tail.type, static_cast<DWORD>(REG_BINARY)) << i;
    EXPECT_TRUE(tail.bytes.empty()) << i;
  }
  EXPECT_EQ(PrinterValue(printer_, u"WMInfoPending").type, 1000u);  // the whole copy is gone

  ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"bob"));
  const auto other = Watermarks(u"Bob", 2);
  EXPECT_EQ(WritePrinterWatermarks(kPrinter, other.data(), 2), 0);
  EXPECT_EQ(SharedTitles(printer_), Titles(Watermarks(u"New", 4)));
  EXPECT_EQ(WritePrinterWatermarks(u"No Such Printer", other.data(), 2), 0);
}

TEST_F(StoredListsTest, DamagedValuesCostOnlyThemselvesAndAreNamed) {
  SetShared(Watermarks(u"W", 5));
  WmkInfo w = Watermark("", u"W2");
  // One byte short of the 449 a record needs. The entry is dropped whole, not padded, and the
  // entries after it move up in the returned list.
  SetPrinterValue(u"WaterMark2", REG_BINARY, &w, 448);
  const std::u16string text = u"not a record";
  SetPrinterValue(u"WaterMark4", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
  StoreDamage damage{};
  EXPECT_EQ(SharedTitles(printer_, &damage), (std::vector<std::u16string>{u"W1", u"W3", u"W5"}));
  ASSERT_EQ(damage.count, 2u);
  EXPECT_EQ(std::u16string(damage.names[0]), u"WaterMark2");
  EXPECT_EQ(std::u16string(damage.names[1]), u"WaterMark4");
  const std::u16string debug = platform::CapturedDebugText();
  EXPECT_NE(debug.find(u"the shared watermarks: WaterMark2 left out (not 449 bytes)"), std::u16string::npos);
  EXPECT_NE(debug.find(u"the shared watermarks: WaterMark4 left out (not REG_BINARY)"), std::u16string::npos);
  // The rendering plug-in's reader sees the same list.
  WmkInfo* list = nullptr;
  const uint32_t kept = ReadPrinterWatermarkList(printer_, &list);
  EXPECT_EQ(Titles(list, kept), (std::vector<std::u16string>{u"W1", u"W3", u"W5"}));
  LocalFree(list);
  // The private list likewise, with a value missing inside the count.
  ASSERT_TRUE(WriteUserWatermarks(nullptr, kPrinter, kDriver, Watermarks(u"P", 3).data(), 3));
  // Deletes the value behind the store's back, so the count still says 3 while only entries 1 and
  // 3 exist.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, u"WaterMark2"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Cleared so that the count of 1 below can only come from this read and not from the shared list
  // above.
  damage = {};
  EXPECT_EQ(PrivateTitles(&damage), (std::vector<std::u16string>{u"P1", u"P3"}));
  EXPECT_EQ(damage.count, 1u);
}

TEST_F(StoredListsTest, StoredCountsAreCappedBeforeAnythingIsSized) {
  // 1001 is the first count above the cap. The two large ones would wrap if multiplied by the
  // 449-byte record size in 32 bits: 0x40000000 * 449 comes out as 0x40000000 again, far less than
  // the list would need.
  for (DWORD count : {0xFFFFFFFFu, 0x40000000u, 1001u}) {
    SCOPED_TRACE(count);
    SetPrinterValue(u"WMInfoCnt", REG_DWORD, &count, 4);
    StoreDamage damage{};
    WmkInfo* list = nullptr;
    EXPECT_EQ(ReadPrinterWatermarks(printer_, &list, &damage), 0u);
    // Relies on the printer holding no WaterMark values at this point, so each of the 1000 lookups
    // adds one to the damage count.
    EXPECT_EQ(damage.count, 1000u);  // every value read is missing, no more than 1000 are looked at
    LocalFree(list);
    SetUserDword(UserKeyPath(), u"WMInfoCnt", count);
    EXPECT_TRUE(PrivateTitles().empty());
  }
}

// Of the three stored rows P2 and Twin still name a watermark and Gone does not, which leaves two.
// S1 and P1 are named by no row and are appended, shared before private, giving four: P2, Twin,
// S1, P1.
TEST_F(StoredListsTest, OrderDropsRowsOfDeletedWatermarksAppendsTheRestAndMatchesKeylessTitlesToTheFirst) {
  const std::vector<WmkInfo> shared = {Watermark("WM_001", u"S1"), Watermark("", u"Twin"), Watermark("", u"Twin")};
  const std::vector<WmkInfo> priv = {Watermark("", u"P1"), Watermark("", u"P2")};
  std::vector<WatermarkOrderRow> stored(3);
  CopyWatermarkName(&stored[0], &priv[1], 0);
  WmkInfo deleted = Watermark("", u"Gone");
  CopyWatermarkName(&stored[1], &deleted, 0);
  CopyWatermarkName(&stored[2], &shared[2], 1);  // a keyless "Twin": names the first of the two
  ASSERT_TRUE(WriteWatermarkOrder(nullptr, kPrinter, kDriver, stored.data(), 3));
  WatermarkOrderRow* rows = nullptr;
  const uint32_t n = ReadWatermarkOrder(nullptr, kPrinter, kDriver, 3, shared.data(), 2, priv.data(), &rows);
  // The keyless "Twin" row names both watermarks of that title, so neither is appended again.
  ASSERT_EQ(n, 4u);
  struct Expect {
    const char16_t* name;
    uint32_t bPublic;
  };
  const Expect expect[] = {{u"P2", 0}, {u"Twin", 1}, {u"S1", 1}, {u"P1", 0}};
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(std::u16string(rows[i].szName), expect[i].name) << i;
    EXPECT_EQ(rows[i].bPublic, expect[i].bPublic) << i;
  }
  LocalFree(rows);
  // Written again: the old rows are deleted first, so a shorter order leaves no stale row behind.
  ASSERT_TRUE(WriteWatermarkOrder(nullptr, kPrinter, kDriver, stored.data(), 1));
  // Rows are numbered from 0 with two digits and take 100 bytes each. After writing a single row,
  // WMOrder00 must exist and WMOrder01 from the earlier three-row order must be gone.
  EXPECT_EQ(UserValue(UserKeyPath(u"WMOrder"), u"WMOrder00").bytes.size(), 100u);
  EXPECT_EQ(UserValue(UserKeyPath(u"WMOrder"), u"WMOrder01").type, 1000u);
}

TEST_F(StoredListsTest, SelectWatermarkListPosFollowsTheRecordOrFallsBackToTheFirstNamedWatermark) {
  // The selection runs over a sheet's lists; a stand-alone sheet state is enough here.
  StandaloneSheetContext& ctx = GetStandaloneSheetContext();
  SheetUiState& ui = ctx.uiState;
  std::vector<WmkInfo> shared = {Watermark("", u"A"), Watermark("", u"B")};
  // 12 bytes are the five letters of Arial and the terminator at two bytes each.
  for (auto& w : shared) std::memcpy(w.szFontName, u"Arial", 12);
  std::vector<WatermarkOrderRow> order(2);
  // The order lists B before A, the reverse of the shared list. A position taken from the shared
  // list instead of from the order would therefore give the wrong number in both checks below.
  CopyWatermarkName(&order[0], &shared[1], 1);
  CopyWatermarkName(&order[1], &shared[0], 1);
  ui.pSharedWmkList = shared.data();
  ui.nSharedWmkCount = 2;
  ui.pWmkOrder = order.data();
  ui.nWmkOrderCount = 2;
  OEMDEV dev{};
  dev.bWmk = 1;
  // The record is a copy of A, which is row 1 of the order, so the selection must find position 1
  // by comparing records.
  std::memcpy(&dev.WmkInfo, &shared[0], sizeof(WmkInfo));
  SelectWatermarkListPos(reinterpret_cast<SheetContext*>(&ctx), &dev);
  EXPECT_EQ(+dev.wWmkListPos, 1);
  dev.WmkInfo.wSize = 99;  // no longer any watermark of the lists: the position decides
  // Position 7 lies beyond the two rows, so the selection falls back to row 0. That row is B, and
  // its whole record replaces the changed one, which is why the size goes from 99 back to 72.
  dev.wWmkListPos = 7;
  SelectWatermarkListPos(reinterpret_cast<SheetContext*>(&ctx), &dev);
  EXPECT_EQ(+dev.wWmkListPos, 0);
  EXPECT_EQ(std::u16string(dev.WmkInfo.szWmkTitle), u"B");
  EXPECT_EQ(+dev.WmkInfo.wSize, 72);
  // The sheet state is only borrowed here, while the lists are local vectors. Its pointers and
  // counts are cleared before the vectors are destroyed, so that no later user of the state
  // follows them.
  ui.pSharedWmkList = nullptr;
  ui.nSharedWmkCount = 0;
  ui.pWmkOrder = nullptr;
  ui.nWmkOrderCount = 0;
}

TEST_F(StoredListsTest, AMissingFaceBecomesTheDefaultFace) {
  WmkInfo w = Watermark("", u"T");
  // 40 bytes are the 19 characters of the name and its terminator.
  std::memcpy(w.szFontName, u"No Such Face At All", 40);
  ResolveWatermarkFont(&w);
  EXPECT_EQ(std::u16string(w.szFontName), u"Arial");
  // Arial and its terminator fill indexes 0 to 5. The rest must be zero, because letters left over
  // from the longer old name would make two records with the same face differ byte for byte.
  for (size_t i = 6; i < 32; ++i) EXPECT_EQ(w.szFontName[i], 0) << i;
}

// ---- overlay form lists ----

TEST_F(StoredListsTest, FormListSkipsMissingValuesAndSavesRenumbered) {
  for (int i = 1; i <= 3; ++i) WriteFormFile(tmp() / ("f" + std::to_string(i) + ".qlv"), "F" + std::to_string(i));
  const std::u16string key = UserKeyPath();
  SetUserDword(key, u"FormCount", 3);
  SetUserText(key, u"Form1", LinuxPath(tmp() / "f1.qlv"));
  SetUserText(key, u"Form3", LinuxPath(tmp() / "f3.qlv"));
  // A marker outside the count of 3. No load or save below may list, renumber or delete it, which
  // shows that the stored count bounds the clean-up.
  SetUserText(key, u"Form4", u"beyond the count");
  StoreDamage damage{};
  FormFileList* list = LoadFormFileList(nullptr, kPrinter, kDriver, &damage);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FormPaths(list), (std::vector<std::u16string>{LinuxPath(tmp() / "f1.qlv"), LinuxPath(tmp() / "f3.qlv")}));
  ASSERT_EQ(damage.count, 1u);
  EXPECT_EQ(std::u16string(damage.names[0]), u"Form2");
  ASSERT_TRUE(SaveFormFileList(list));
  EXPECT_EQ(UserValue(key, u"FormCount").bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
  // The list closed up on saving: f3.qlv moved from Form3 to Form2, and the value at its old
  // number was deleted.
  EXPECT_EQ(UserValue(key, u"Form2").type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(UserValue(key, u"Form3").type, 1000u);
  // An empty list: FormCount 0, values deleted up to the old count only.
  while (list->pHead) RemoveFormFileFromList(list, list->pHead);
  ASSERT_TRUE(SaveFormFileList(list));
  EXPECT_EQ(UserValue(key, u"FormCount").bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(UserValue(key, u"Form1").type, 1000u);
  EXPECT_EQ(UserValue(key, u"Form4").type, static_cast<DWORD>(REG_SZ));
  FreeFormFileList(list);
  // A count of 0xFFFFFFFF loads at once.
  SetUserDword(key, u"FormCount", 0xFFFFFFFFu);
  list = LoadFormFileList(nullptr, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(FormPaths(list).empty());
  FreeFormFileList(list);
}

TEST_F(StoredListsTest, DeviceFormValuesSplitAtTheFirstAndLastComma) {
  struct Case {
    const char16_t* value;
    const char* file;
    const char* form;
    int32_t location;
  };
  // With F3,Inv,oice,3 the first comma ends the file name and the last starts the number, so the
  // comma between them stays in the form name. F2,Invoice has a single comma, which leaves the
  // rest as the name and the location 0. Text that is no number gives 0, and 99999999999 is held
  // at the largest 32-bit value, 2147483647.
  const Case cases[] = {
      {u"F1,Invoice,2", "F1", "Invoice", 2},
      {u"F2,Invoice", "F2", "Invoice", 0},
      {u"F3,Inv,oice,3", "F3", "Inv,oice", 3},
      {u"F4,Memo,abc", "F4", "Memo", 0},
      {u"F5", "F5", "", 0},
      {u"F6,,-1", "F6", "", -1},
      {u"F7,X,99999999999", "F7", "X", 0x7fffffff},
  };
  const std::u16string key = UserKeyPath();
  SetUserDword(key, u"FormCount", static_cast<DWORD>(std::size(cases) + 1));
  for (size_t i = 0; i < std::size(cases); ++i) SetUserText(key, u"Form" + Num(i + 1), cases[i].value);
  // Its form name X differs from Invoice and its file name differs in case, and still it counts as
  // a duplicate: form names do not tell entries apart, and file names are compared without regard
  // to case.
  SetUserText(key, u"Form" + Num(std::size(cases) + 1), u"f1,X,2");  // the same form as entry 1: dropped
  DeviceFormList* list = LoadDeviceFormList(nullptr, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  size_t i = 0;
  for (DeviceFormNode* n = list->pHead; n; n = n->pNext, ++i) {
    // Stops the test before a list that is too long indexes past the cases; the check after the
    // loop catches one that is too short.
    ASSERT_LT(i, std::size(cases));
    EXPECT_STREQ(n->szFname, cases[i].file) << i;
    EXPECT_STREQ(n->szFormName, cases[i].form) << i;
    EXPECT_EQ(n->nLocation, cases[i].location) << i;
    EXPECT_EQ(n->bInDriverList, 1u);
  }
  EXPECT_EQ(i, std::size(cases));
  // Saved back: a name with a comma comes back unchanged; a form only found on the device is not stored.
  DeviceFormNode* found = AddDeviceForm(list, "DEV", 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(AddDeviceForm(list, "dev", 1), nullptr);
  ASSERT_TRUE(SaveDeviceFormList(list));
  auto text = [&](size_t n) {
    Value v = UserValue(key, u"Form" + Num(n));
    return std::u16string(reinterpret_cast<char16_t*>(v.bytes.data()));
  };
  EXPECT_EQ(text(1), u"F1,Invoice,2");
  EXPECT_EQ(text(3), u"F3,Inv,oice,3");
  // Eight values were stored, the duplicate was dropped on loading and DEV is left out on saving,
  // so the count is 7. That fits in the low byte, the only one compared.
  EXPECT_EQ(UserValue(key, u"FormCount").bytes[0], std::size(cases));
  FreeDeviceFormList(list);
}

TEST_F(StoredListsTest, FormFileHeaderIsReadOnlyForBothKnownVersions) {
  struct Case {
    const char* what;
    std::string magic;
    uint16_t version;
    size_t size;
    int result;
  };
  // The sizes sit around the two header lengths: version 1 needs 96 bytes, so 95 fail, and version
  // 2 needs 224, so 200 fail and exactly 224 pass.
  const Case cases[] = {{"95 bytes", "QLV2", 1, 95, 0},   {"another magic", "QLV3", 2, 300, 0},
                        {"version 3", "QLV2", 3, 300, 0}, {"version 2 of 200 bytes", "QLV2", 2, 200, 0},
                        {"version 1", "QLV2", 1, 300, 1}, {"version 2", "QLV2", 2, 224, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = tmp() / "h.qlv";
    WriteFormFile(path, "Name", c.version, c.size);
    if (c.magic != "QLV2") {
      // WriteFormFile has a fixed magic, so another one is patched in afterwards. Opening for both
      // reading and writing keeps the rest of the file, and the stream closes at the end of the
      // block, before the header is read.
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.write(c.magic.data(), 4);
    }
    FormFileHeader header;
    // The fill shows what the reader writes. For version 1, bytes 96 to 223 must end up zero,
    // neither the 0xCC from here nor the X bytes that the file holds from byte 120 on.
    std::memset(&header, 0xCC, sizeof(header));
    EXPECT_EQ(ReadFormFileHeader(LinuxPath(path).c_str(), &header), c.result);
    if (c.result && c.version == 1) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
      for (size_t i = 96; i < 224; ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
  }
  EXPECT_EQ(ReadFormFileHeader(u"/no/such/file.qlv", nullptr), 0);
}

TEST_F(StoredListsTest, InitialFolderDefaultsToTheWindowsDrive) {
  WCHAR folder[MAX_PATH];
  // Nothing has been stored for this printer yet, so this read shows the fallback. The folder
  // saved next must replace it and keep its trailing backslash.
  GetFormInitialDir(nullptr, kPrinter, kDriver, folder);
  EXPECT_EQ(std::u16string(folder), u"C:\\");
  SetFormInitialDir(nullptr, kPrinter, kDriver, u"D:\\Forms\\");
  GetFormInitialDir(nullptr, kPrinter, kDriver, folder);
  EXPECT_EQ(std::u16string(folder), u"D:\\Forms\\");
}

// ---- resident profile lists ----

TEST_F(StoredListsTest, ResidentListsShrinkWithoutDeletingAndCapAtTwelve) {
  const auto five = Profiles(u"P", 5);
  ASSERT_EQ(WriteResidentRgbSourceProfiles(printer_, five.data(), 5), ERROR_SUCCESS);
  ASSERT_EQ(WriteResidentRgbSourceProfiles(printer_, five.data(), 2), ERROR_SUCCESS);
  const std::u16string key = UserKeyPath(u"Printer Resident\\RGB Source Profiles");
  EXPECT_EQ(UserValue(key, u"RGBScNum").bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
  // RGBSc2 to RGBSc4 are left from the five-entry save and still have their full 172 bytes. The
  // count of 2 alone hides them from the reader, as the zeroed third slot of the block shows.
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(UserValue(key, u"RGBSc" + Num(static_cast<size_t>(i))).bytes.size(), 172u);
  ColorProfileEntry* block = nullptr;
  uint32_t count = 0;
  ReadResidentRgbSourceProfiles(printer_, &block, &count);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(block[2].szProfileName[0], 0);  // not read
  LocalFree(block);

  // Names of 40 characters round-trip; a count of 13 reads 12; a 171-byte entry reads as zeros.
  std::vector<ColorProfileEntry> full(12);
  const std::u16string forty(40, u'n');
  for (auto& e : full) {
    // 82 bytes are 40 characters and the terminator at two bytes each.
    std::memcpy(e.szProfileName, forty.c_str(), 82);
    std::memcpy(e.szDownloadName, forty.c_str(), 82);
  }
  ASSERT_EQ(WriteResidentSimulationProfiles(printer_, full.data(), 12), ERROR_SUCCESS);
  const std::u16string sim = UserKeyPath(u"Printer Resident\\Simulation Profiles");
  SetUserDword(sim, u"ICCSmNum", 13);
  // One byte short of an entry. Unlike a damaged watermark it is not closed up: slot 3 reads as
  // zeros, the other entries keep their index and the count stays 12. The count of 13 is cut to 12
  // without being reported as damage.
  SetUserValue(sim, u"ICCSm3", REG_BINARY, &full[3], 171);
  StoreDamage damage{};
  count = 0;
  ReadResidentProfiles(printer_, kSimulationProfiles, &block, &count, &damage);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(std::u16string(block[0].szProfileName), forty);
  EXPECT_EQ(std::u16string(block[11].szDownloadName), forty);
  EXPECT_EQ(block[3].szProfileName[0], 0);
  EXPECT_EQ(damage.count, 1u);
  LocalFree(block);
  // Missing key: an empty block and the count untouched.
  count = 0;
  ReadResidentDestinationProfiles(printer_, &block, &count);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 0u);
  LocalFree(block);
}

TEST_F(StoredListsTest, AServerPrinterNameGivesOneKeyLevelPerPart) {
  const auto one = Watermarks(u"Q", 1);
  ASSERT_TRUE(WriteUserWatermarks(nullptr, u"\\\\server\\queue", kDriver, one.data(), 1));
  SetFormInitialDir(nullptr, u"\\\\server\\queue", kDriver, u"C:\\Q\\");
  // Spelled out because UserKeyPath is tied to the local printer name. The two leading backslashes
  // must not create empty levels, and the watermark and folder writers must arrive at the same
  // key.
  const std::u16string path = u"Software\\" + std::u16string(CompanyName()) + u"\\" + kDriver + u"\\server\\queue";
  EXPECT_EQ(UserValue(path, u"WMInfoCnt").bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(UserValue(path, u"FormInitialDir").type, static_cast<DWORD>(REG_SZ));
}

// ---- users and printers ----

TEST_F(StoredListsTest, PrivateListsBelongToOneUserAndOnePrinterTheSharedListToAll) {
  ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, TRUE));
  ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, TRUE));
  ASSERT_TRUE(PlatformStoreAddPrinter(u"TN47 Second", kDriver, u"LPT1:"));
  WCHAR folder[MAX_PATH];
  // Stores a watermark list, a folder and a profile list under the name of the current user. Both
  // users go through the same printer handle, so the profiles have to follow the process user and
  // not the user who opened the printer.
  auto write = [&](const std::u16string& who) {
    const auto list = Watermarks(who, 2);
    ASSERT_TRUE(WriteUserWatermarks(nullptr, kPrinter, kDriver, list.data(), 2));
    SetFormInitialDir(nullptr, kPrinter, kDriver, (u"C:\\" + who + u"\\").c_str());
    const auto profiles = Profiles(who, 1);
    ASSERT_EQ(WriteResidentRgbSourceProfiles(printer_, profiles.data(), 1), ERROR_SUCCESS);
  };
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"alice"));
  write(u"alice");
  SetShared(Watermarks(u"Shared", 3));
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"bob"));
  // Bob must see empty private lists and the default folder before he writes anything. His own
  // save then comes before the switch back, so the checks on alice also show that it did not
  // overwrite hers.
  EXPECT_TRUE(PrivateTitles().empty());
  GetFormInitialDir(nullptr, kPrinter, kDriver, folder);
  EXPECT_EQ(std::u16string(folder), u"C:\\");
  write(u"bob");
  EXPECT_EQ(SharedTitles(printer_), Titles(Watermarks(u"Shared", 3)));
  ASSERT_TRUE(PlatformStoreSetProcessUser(u"alice"));
  EXPECT_EQ(PrivateTitles(), Titles(Watermarks(u"alice", 2)));
  GetFormInitialDir(nullptr, kPrinter, kDriver, folder);
  EXPECT_EQ(std::u16string(folder), u"C:\\alice\\");
  ColorProfileEntry* block = nullptr;
  uint32_t count = 0;
  ReadResidentRgbSourceProfiles(printer_, &block, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(block[0].szProfileName), u"alice0");
  LocalFree(block);
  // Another printer of the same user has its own lists.
  WmkInfo* list = nullptr;
  EXPECT_EQ(ReadUserWatermarks(nullptr, u"TN47 Second", kDriver, &list), 0u);
  if (list) LocalFree(list);
}

// ---- a save stopped after each of its store writes leaves the old list or the new one ----

TEST_F(StoredListsTest, ASaveStoppedAfterAnyWriteLeavesTheOldOrTheNewList) {
  std::vector<std::u16string> oldPaths;
  for (int i = 0; i < 3; ++i) {
    WriteFormFile(tmp() / ("old" + std::to_string(i) + ".qlv"), "Old");
    oldPaths.push_back(LinuxPath(tmp() / ("old" + std::to_string(i) + ".qlv")));
  }
  std::vector<std::u16string> newPaths;
  for (int i = 0; i < 2; ++i) {
    WriteFormFile(tmp() / ("new" + std::to_string(i) + ".qlv"), "New");
    newPaths.push_back(LinuxPath(tmp() / ("new" + std::to_string(i) + ".qlv")));
  }
  // The new lists differ from the old ones in length as well as in names: watermarks go from ten
  // to four, forms from three to two, and profiles grow from three to five. Leftover entries and
  // missing ones both show up that way.
  const auto oldTen = Watermarks(u"Old", 10);
  const auto newFour = Titles(Watermarks(u"New", 4));
  const auto oldProfiles = Profiles(u"Old", 3);

  // One save under test: reset stores the old list, and state reads back what is there after the
  // child has ended. The name selects the matching branch in ChildEntry.
  struct Role {
    const char* name;
    std::function<void()> reset;
    std::function<int()> state;  // 0 old, 1 new, -1 a mix
  };
  const std::vector<Role> roles = {
      {"shared", [&] { SetShared(oldTen); },
       [&] {
         const auto t = SharedTitles(printer_);
         return t == Titles(oldTen) ? 0 : t == newFour ? 1 : -1;
       }},
      {"private",
       [&] {
         std::vector<WatermarkOrderRow> rows(10);
         for (size_t i = 0; i < 10; ++i) CopyWatermarkName(&rows[i], &oldTen[i], 0);
         ASSERT_TRUE(SaveUserWatermarkLists(kPrinter, kDriver, oldTen.data(), 10, TRUE, rows.data(), 10, TRUE));
       },
       [&] {
         const auto t = PrivateTitles();
         // Counts the stored rows directly, from WMOrder00 up to the first one missing.
         // ReadWatermarkOrder would not do, since it appends watermarks that have no row and so
         // would hide a lost one.
         const size_t rows = [&] {
           size_t n = 0;
           while (UserValue(UserKeyPath(u"WMOrder"), u"WMOrder" + std::u16string(n < 10 ? u"0" : u"") + Num(n)).type ==
                  REG_BINARY)
             ++n;
           return n;
         }();
         // List and order must come from the same save: ten records with ten rows, or four with
         // four. New records beside the ten old rows count as a mix.
         if (t == Titles(oldTen) && rows == 10) return 0;
         return t == newFour && rows == 4 ? 1 : -1;
       }},
      {"forms",
       [&] {
         FormFileList* list = LoadFormFileList(nullptr, kPrinter, kDriver);
         ASSERT_NE(list, nullptr);
         while (list->pHead) RemoveFormFileFromList(list, list->pHead);
         for (const auto& p : oldPaths) AddFormFileToList(p.c_str(), list);
         ASSERT_TRUE(SaveFormFileList(list));
         FreeFormFileList(list);
       },
       [&] {
         FormFileList* list = LoadFormFileList(nullptr, kPrinter, kDriver);
         const auto paths = FormPaths(list);
         FreeFormFileList(list);
         return paths == oldPaths ? 0 : paths == newPaths ? 1 : -1;
       }},
      {"resident", [&] { ASSERT_EQ(WriteResidentRgbSourceProfiles(printer_, oldProfiles.data(), 3), ERROR_SUCCESS); },
       [&] {
         ColorProfileEntry* block = nullptr;
         uint32_t count = 0;
         ReadResidentRgbSourceProfiles(printer_, &block, &count);
         std::u16string first = block && count ? std::u16string(block[0].szProfileName) : u"";
         // Without the test for a zero count, count - 1 would wrap to 4294967295 and index far
         // outside the block.
         const std::u16string last = block && count ? std::u16string(block[count - 1].szProfileName) : u"";
         LocalFree(block);
         if (count == 3 && first == u"Old0" && last == u"Old2") return 0;
         return count == 5 && first == u"New0" && last == u"New4" ? 1 : -1;
       }},
  };
  for (const Role& role : roles) {
    SCOPED_TRACE(role.name);
    bool finished = false;
    // The child is ended after k store writes, and k grows until a child gets through its whole
    // save, so each earlier stopping point is tried once. A save that needs more than 40 writes
    // leaves finished false and fails below.
    for (unsigned k = 1; k <= 40 && !finished; ++k) {
      SCOPED_TRACE(k);
      // Needed before each run, because the previous child may already have put the new list in
      // place.
      role.reset();
      const int rc = RunChild(role.name, k, tmp().string());
      // Accepts a completed save or a stop by the store's switch. Codes 1 and 2 from ChildEntry
      // and the negative ones from RunChild fail here, so a child that never saved cannot pass as
      // an intact old list.
      ASSERT_TRUE(rc == 0 || rc == kPlatformStoreEndedExitCode) << rc;
      const int state = role.state();
      ASSERT_NE(state, -1);
      if (rc == 0) {
        finished = true;
        // After a save that reported success the old list is no longer acceptable.
        EXPECT_EQ(state, 1);
      }
    }
    EXPECT_TRUE(finished);
  }
}

}  // namespace
