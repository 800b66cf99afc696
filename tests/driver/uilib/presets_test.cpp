// Preset stores and presets applied to a sheet: the chunked streams byte for byte, damaged and oversized
// stores, the display order, saves stopped part way, two users, the factory item, and what applying a preset
// changes and keeps.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "company_name.h"
#include "easyset_store.h"
#include "inter_sheet_lists.h"
#include "oemdev_builder.h"
#include "platform/store_control.h"
#include "printer_fixture.h"
#include "settings_schema.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "sheet_lists.h"
#include "watermark_lists.h"

// posix_spawn gets this environment, which is how the variables set in RunChild reach the child
// process.
extern char** environ;

namespace {

constexpr char16_t kPrinter[] = u"TN47 Office";
constexpr char16_t kDriver[] = u"TN47-2 PS";

// The key below HKEY_CURRENT_USER that holds private presets and the order: company, then driver,
// then printer.
std::u16string UserKeyPath() {
  return u"Software\\" + std::u16string(CompanyName()) + u"\\" + kDriver + u"\\" + kPrinter;
}

// An item whose text is n characters of one letter (the stores carry the text as it stands).
EasySetItem* TextItem(const std::u16string& name, size_t chars, char16_t letter = u'x') {
  EasySetHeader header;
  InitEasySetHeader(&header, name.c_str(), u"note");
  std::u16string text(chars, letter);
  // The size is in bytes and leaves out a terminator. A stored record is a 780-byte header and
  // this text, so 100 characters make 780 + 200 = 980 bytes.
  return CreateEasySetItem(&header, text.data(), static_cast<uint32_t>(chars * 2));
}

// Owns an EasySetList and the items added to it. Copying is deleted because two destructors would
// free the same list.
struct List {
  EasySetList* list = AllocateEasySetList();
  ~List() { FreeEasySetList(list); }
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  void Add(EasySetItem* item, int32_t isPrivate) { ASSERT_TRUE(AppendEasySet(list, item, isPrivate)); }
  // Gives the names in list order, marked "p:" for private and "s:" for shared, so one comparison
  // checks order, kind and name.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (EasySetItem* i = list->head; i; i = i->next)
      names.push_back((i->isPrivate ? u"p:" : u"s:") + std::u16string(i->header.name));
    return names;
  }
};

// 1000 is no registry type, so it tells a missing value from one stored with no bytes.
struct Value {
  DWORD type = 1000;  // missing
  std::vector<uint8_t> bytes;
};

Value PrinterValue(HANDLE printer, const std::u16string& name) {
  Value v;
  DWORD type = 0, needed = 0;
  // The first call has no buffer and just learns the size, so ERROR_MORE_DATA is the usual result;
  // ERROR_SUCCESS comes with a value of no bytes. Other results leave the type at 1000.
  const DWORD rc = GetPrinterDataW(printer, name.c_str(), &type, nullptr, 0, &needed);
  if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return v;
  v.type = type;
  v.bytes.resize(needed);
  GetPrinterDataW(printer, name.c_str(), &type, v.bytes.data(), needed, &needed);
  return v;
}

Value UserValue(const std::u16string& name) {
  Value v;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, UserKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    v.type = type;
    v.bytes.resize(size);
    RegQueryValueExW(key, name.c_str(), nullptr, &type, v.bytes.data(), &size);
  }
  RegCloseKey(key);
  return v;
}

DWORD Dword(const Value& v) {
  // A value that isn't four bytes long yields 0xDEADBEEF, which matches none of the counts the
  // tests expect.
  DWORD d = 0xDEADBEEF;
  if (v.bytes.size() == 4) std::memcpy(&d, v.bytes.data(), 4);
  return d;
}

std::u16string Text(const Value& v) {
  std::u16string s(v.bytes.size() / 2, u'\0');
  std::memcpy(s.data(), v.bytes.data(), s.size() * 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// ---- the child of the crash tests: one save, stopped by the store's end switch ----

std::vector<EasySetItem*> NewPresets() {
  // Three records of about 15 KB: a stream of three chunks.
  return {TextItem(u"New1", 7000, u'a'), TextItem(u"New2", 7000, u'b'), TextItem(u"New3", 7000, u'c')};
}

// The constructor of the global g_child runs before main. In a process started by RunChild the
// role variable is set, so it does one save and exits before a test can start; otherwise it
// returns at once.
struct ChildEntry {
  ChildEntry() {
    const char* role = std::getenv("TN47_PRESETS_CHILD");
    if (!role) return;
    EasySetList* list = AllocateEasySetList();
    const bool priv = !std::strcmp(role, "private");
    // The three records take 3 * (780 + 14000) = 44340 bytes, more than two chunks of 16384, so
    // the save needs several writes that can be cut short.
    for (EasySetItem* item : NewPresets()) AppendEasySet(list, item, priv ? 1 : 0);
    int rc = 2;
    if (priv) {
      rc = WritePrivateEasySetsAndOrder(list, nullptr, kPrinter, kDriver) ? 0 : 2;
    } else {
      rc = WriteSharedEasySetsAsAdmin(list, kPrinter) ? 0 : 2;
    }
    std::_Exit(rc);
  }
} g_child;

// Runs this program again as a child that does one save, and returns its exit code: -1 if it could
// not be started or waited for, -2 if it did not exit normally. endAfter tells the store after
// which write to end the child.
int RunChild(const char* role, unsigned endAfter) {
  ::setenv("TN47_PRESETS_CHILD", role, 1);
  ::setenv("TN47_STORE_END_AFTER_WRITES", std::to_string(endAfter).c_str(), 1);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, nullptr};
  pid_t pid = 0;
  // posix_spawn has handed over the environment by the time it returns, which is why both
  // variables can be cleared right after it, before another child is started.
  const int spawned = posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
  ::unsetenv("TN47_PRESETS_CHILD");
  ::unsetenv("TN47_STORE_END_AFTER_WRITES");
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Shared and Private load from the store into a fresh list on each call, so they show what was
// saved, not what a test holds in memory.
class PresetStoreTest : public tn47test::OfficePrinterTest {
 protected:
  std::vector<std::u16string> Shared() {
    List l;
    LoadSharedEasySets(printer_, l.list);
    return l.Names();
  }
  std::vector<std::u16string> Private() {
    List l;
    LoadPrivateEasySets(nullptr, kPrinter, kDriver, l.list);
    return l.Names();
  }
};

// ---- chunks ----

TEST_F(PresetStoreTest, StreamsAreCutIntoChunksAndStaleChunksGo) {
  // 16385 bytes: one full chunk and one byte.
  std::vector<uint8_t> stream(16385);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(WriteSharedEasySetChunks(printer_, stream.data(), stream.size()));
  EXPECT_EQ(Dword(PrinterValue(printer_, u"EasySetDataCnt")), 2u);
  EXPECT_EQ(PrinterValue(printer_, u"EasySetDataCnt").type, static_cast<DWORD>(REG_DWORD));
  const Value first = PrinterValue(printer_, u"EasySetData0001"), second = PrinterValue(printer_, u"EasySetData0002");
  EXPECT_EQ(first.type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(first.bytes.size(), 16384u);
  ASSERT_EQ(second.bytes.size(), 1u);
  EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.end(), stream.begin()));
  EXPECT_EQ(second.bytes[0], stream[16384]);
  // A finished save leaves no pending copy; the loader would take one for the list, as the next
  // test shows.
  EXPECT_EQ(PrinterValue(printer_, u"EasySetDataPending").type, 1000u);

  // Three chunks, then one: the two stale ones are deleted.
  List big;
  // A and B take 780 + 20000 bytes each, 41560 together: chunks of 16384, 16384 and 8792. B starts
  // at 20780, inside the second chunk.
  big.Add(TextItem(u"A", 10000), 0);
  big.Add(TextItem(u"B", 10000), 0);
  ASSERT_TRUE(WriteSharedEasySets(big.list, printer_));
  EXPECT_EQ(Dword(PrinterValue(printer_, u"EasySetDataCnt")), 3u);
  EXPECT_EQ(Shared(), (std::vector<std::u16string>{u"s:A", u"s:B"}));  // B spans chunks 2 and 3
  List small;
  small.Add(TextItem(u"C", 10), 0);
  ASSERT_TRUE(WriteSharedEasySets(small.list, printer_));
  EXPECT_EQ(Dword(PrinterValue(printer_, u"EasySetDataCnt")), 1u);
  // C needs 800 bytes, one chunk, so values 0002 and 0003 of the earlier save must be gone.
  EXPECT_EQ(PrinterValue(printer_, u"EasySetData0002").type, 1000u);
  EXPECT_EQ(PrinterValue(printer_, u"EasySetData0003").type, 1000u);

  // An empty shared list: count 0 and no chunk left. Private items and the factory item never go there.
  List none;
  EasySetItem* factory = TextItem(u"Default", 4);
  factory->isDefault = 1;
  none.Add(factory, 0);
  none.Add(TextItem(u"Mine", 4), 1);
  ASSERT_TRUE(WriteSharedEasySets(none.list, printer_));
  EXPECT_EQ(Dword(PrinterValue(printer_, u"EasySetDataCnt")), 0u);
  EXPECT_EQ(PrinterValue(printer_, u"EasySetData0001").type, 1000u);
  EXPECT_TRUE(Shared().empty());
}

TEST_F(PresetStoreTest, DamagedAndOversizedStoresKeepWhatCameBefore) {
  List l;
  l.Add(TextItem(u"One", 100), 0);
  l.Add(TextItem(u"Two", 100), 0);
  l.Add(TextItem(u"Three", 100), 0);
  size_t bytes = 0;
  std::unique_ptr<uint8_t[]> stream(BuildEasySetStream(l.list, 0, &bytes));
  // Fatal, since the offsets in the cases rest on records of 980 bytes: the second starts at 980,
  // the third at 1960.
  ASSERT_EQ(bytes, 3 * (780 + 200u));
  struct Case {
    const char* name;
    size_t offset;  // of the byte changed in the stream
    uint8_t value;
    size_t cutTo;  // stream length (0: whole)
    std::vector<std::u16string> expected;
  };
  // The cuts fall inside a record: 2 * 980 + 800 = 2760 leaves 20 of the third's 200 text bytes,
  // and 980 + 100 = 1080 leaves 100 bytes of the second's header.
  const Case cases[] = {
      {"wrong magic of the second", 980, 'X', 0, {u"s:One"}},
      {"versionnum 2 of the third", 2 * 980 + 4, 2, 0, {u"s:One", u"s:Two"}},
      {"text length past the end", 980 + 776, 0xFF, 0, {u"s:One"}},
      {"cut inside the third's text", 0, 0, 2 * 980 + 800, {u"s:One", u"s:Two"}},
      {"cut inside the second's header", 0, 0, 980 + 100, {u"s:One"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data(stream.get(), stream.get() + bytes);
    if (c.offset) data[c.offset] = c.value;
    if (c.cutTo) data.resize(c.cutTo);
    ASSERT_TRUE(WriteSharedEasySetChunks(printer_, data.data(), data.size()));
    EXPECT_EQ(Shared(), c.expected);
  }
  // A count of 0xFFFFFFFF is believed only as far as chunks exist.
  ASSERT_TRUE(WriteSharedEasySets(l.list, printer_));
  DWORD huge = 0xFFFFFFFF;
  ASSERT_EQ(SetPrinterDataW(printer_, u"EasySetDataCnt", REG_DWORD, reinterpret_cast<BYTE*>(&huge), 4),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Shared(), (std::vector<std::u16string>{u"s:One", u"s:Two", u"s:Three"}));
  // A pending copy left by a stopped save is the list.
  List pending;
  pending.Add(TextItem(u"Pending", 8), 0);
  size_t pendingBytes = 0;
  std::unique_ptr<uint8_t[]> pendingStream(BuildEasySetStream(pending.list, 0, &pendingBytes));
  // The chunks and count of One, Two and Three are still stored, so the result shows that the
  // pending copy goes before them.
  ASSERT_EQ(SetPrinterDataW(printer_, u"EasySetDataPending", REG_BINARY, pendingStream.get(),
                            static_cast<DWORD>(pendingBytes)),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Shared(), std::vector<std::u16string>{u"s:Pending"});
}

// ---- order ----

TEST_F(PresetStoreTest, OrderNamesSharedAndPrivateApartAndSkipsWhatIsGone) {
  List l;
  EasySetItem* factory = TextItem(u"Default", 4);
  factory->isDefault = 1;
  l.Add(factory, 0);
  l.Add(TextItem(u"Mine", 4), 0);
  l.Add(TextItem(u"Mine", 4), 1);
  l.Add(TextItem(u"Office", 4), 1);
  ASSERT_TRUE(WriteSharedEasySets(l.list, printer_));
  // Stores just the private items but an order over the whole list, with the shared and factory
  // items in it.
  ASSERT_TRUE(WritePrivateEasySetsAndOrder(l.list, nullptr, kPrinter, kDriver));
  // An order value is 1 for private or 0 for shared, a comma and the name; the flag keeps the two
  // presets called Mine apart.
  EXPECT_EQ(Text(UserValue(u"EasySetOrder01")), u"0,Default");
  EXPECT_EQ(Text(UserValue(u"EasySetOrder02")), u"0,Mine");
  EXPECT_EQ(Text(UserValue(u"EasySetOrder03")), u"1,Mine");
  // "1,Mine" has six characters; with the terminator that is 7 * 2 = 14 bytes.
  EXPECT_EQ(UserValue(u"EasySetOrder03").bytes.size(), 14u);  // with the terminator
  EXPECT_EQ(Dword(UserValue(u"EasySetOrderCnt")), 4u);
  EXPECT_EQ(Private(), (std::vector<std::u16string>{u"p:Mine", u"p:Office"}));

  // A shorter order deletes the values after it.
  List reordered;
  reordered.Add(TextItem(u"Office", 4), 1);
  reordered.Add(TextItem(u"Gone", 4), 0);  // not stored: the order still names it
  reordered.Add(TextItem(u"Mine", 4), 1);
  // Writes the order alone: the stored presets stay, so Gone is named without existing and the
  // shared items exist without being named.
  ASSERT_TRUE(WriteEasySetOrder(reordered.list, nullptr, kPrinter, kDriver));
  EXPECT_EQ(UserValue(u"EasySetOrder04").type, 1000u);

  List built;
  EasySetList* list = BuildEasySetListForPrinter(printer_, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  // The list that List allocated is freed before the built one takes its place, so the destructor
  // frees the built one and neither leaks.
  built.list = [&] {
    FreeEasySetList(built.list);
    return list;
  }();
  // Office and private Mine in the order's order, "Gone" ignored, then the rest as the stores gave them.
  EXPECT_EQ(built.Names(), (std::vector<std::u16string>{u"p:Office", u"p:Mine", u"s:Default", u"s:Mine"}));
  EXPECT_EQ(built.list->head->next->next->isDefault, 1);
}

// ---- saves stopped part way ----

TEST_F(PresetStoreTest, SavesStoppedAfterAnyWriteLeaveTheOldOrTheNewList) {
  const std::vector<std::u16string> newShared = {u"s:New1", u"s:New2", u"s:New3"};
  const std::vector<std::u16string> newPrivate = {u"p:New1", u"p:New2", u"p:New3"};
  struct Role {
    const char* name;
    bool priv;
  };
  for (const Role& role : {Role{"shared", false}, Role{"private", true}}) {
    bool sawNew = false, sawOld = false;
    // k is the write after which the child is stopped. The range has to reach the point where the
    // new list counts, which sawNew checks after the loop.
    for (unsigned k = 1; k <= 9; ++k) {
      SCOPED_TRACE(std::string(role.name) + ", stopped after write " + std::to_string(k));
      // The old list: two small presets in the store.
      List old;
      // Saved anew in every round, so a round doesn't depend on what the previous child left
      // behind.
      old.Add(TextItem(u"Old1", 10), role.priv ? 1 : 0);
      old.Add(TextItem(u"Old2", 10), role.priv ? 1 : 0);
      if (role.priv)
        ASSERT_TRUE(WritePrivateEasySetsAndOrder(old.list, nullptr, kPrinter, kDriver));
      else
        ASSERT_TRUE(WriteSharedEasySets(old.list, printer_));
      const int rc = RunChild(role.name, k);
      // Either the save finished or the store's switch ended the child; 2, -1 and -2 are real
      // failures.
      ASSERT_TRUE(rc == 0 || rc == kPlatformStoreEndedExitCode) << rc;
      const auto now = role.priv ? Private() : Shared();
      const std::vector<std::u16string> oldNames = role.priv ? std::vector<std::u16string>{u"p:Old1", u"p:Old2"}
                                                             : std::vector<std::u16string>{u"s:Old1", u"s:Old2"};
      const auto& newNames = role.priv ? newPrivate : newShared;
      // A mix of old and new presets, or a shortened list, fails here whatever the write at which
      // the child stopped.
      EXPECT_TRUE(now == oldNames || now == newNames) << now.size();
      if (rc == 0) {
        EXPECT_EQ(now, newNames);
      }
      sawNew |= now == newNames;
      sawOld |= now == oldNames;
      // Private presets and their order are saved together: as soon as the new presets are
      // visible, the order must have their three entries, not the two of the old list.
      if (role.priv && now == newNames) {
        List order;
        ReadEasySetOrder(nullptr, kPrinter, kDriver, nullptr);
        EasySetOrder o{};
        ReadEasySetOrder(nullptr, kPrinter, kDriver, &o);
        EXPECT_EQ(o.count, 3);  // the order came with the presets
      }
    }
    // Without this the loop could pass although no child got as far as the new list.
    EXPECT_TRUE(sawNew);
  }
}

// ---- users ----

TEST_F(PresetStoreTest, PrivatePresetsAreEachUsersOwnAndTheSharedListIsEveryonesToo) {
  List shared;
  shared.Add(TextItem(u"Team", 4), 0);
  // The shared list is written before the process acts as alice or bob, who are added the same way
  // as carol below, without the administer right.
  ASSERT_TRUE(WriteSharedEasySets(shared.list, printer_));
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("alice"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
  for (const char16_t* user : {u"alice", u"bob"}) {
    ASSERT_TRUE(PlatformStoreSetProcessUser(user));
    List mine;
    // Both users save a preset of the same name, so the letter in the text, A or B, tells whose
    // was read back.
    mine.Add(TextItem(u"Mine", 20, user[0] == u'a' ? u'A' : u'B'), 1);
    ASSERT_TRUE(WritePrivateEasySetsAndOrder(mine.list, nullptr, kPrinter, kDriver));
  }
  for (const char16_t* user : {u"alice", u"bob"}) {
    ASSERT_TRUE(PlatformStoreSetProcessUser(user));
    EasySetList* list = BuildEasySetListForPrinter(printer_, kPrinter, kDriver);
    ASSERT_NE(list, nullptr);
    List built;
    FreeEasySetList(built.list);
    built.list = list;
    // Mine comes first because the user's order names it. Default and Team aren't in that order
    // and follow; Default isn't stored with the shared presets but added when the list is built.
    EXPECT_EQ(built.Names(), (std::vector<std::u16string>{u"p:Mine", u"s:Default", u"s:Team"}));
    EXPECT_EQ(list->head->text[0], user[0] == u'a' ? u'A' : u'B');
  }
}

// ---- the factory item ----

std::u16string ItemText(const EasySetItem* item) { return std::u16string(item->text, item->header.textBytes / 2); }

TEST_F(PresetStoreTest, FactoryItemComesFromTheDefaultsOrFromDefaultEasySetUnderItsOwnName) {
  OEMDEV defaults = DefaultOEMDEV();
  defaults.nCopies = 42;
  ASSERT_EQ(SetPrinterDataW(printer_, PRINTER_DATA_DEFAULT_OEMDEV, REG_BINARY, reinterpret_cast<BYTE*>(&defaults),
                            sizeof defaults),
            static_cast<DWORD>(ERROR_SUCCESS));
  EasySetList* list = BuildEasySetListForPrinter(printer_, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  List built;
  FreeEasySetList(built.list);
  built.list = list;
  const EasySetItem* factory = list->head;
  EXPECT_EQ(factory->isDefault, 1);
  EXPECT_EQ(factory->header.factory, 1);
  EXPECT_EQ(std::u16string(factory->header.name), u"Default");
  // With no restore flag set, applying the item leaves such settings as the copies alone;
  // FactoryItemKeepsTheDefaultOutputMethod relies on it.
  for (uint8_t flag : factory->header.restore) EXPECT_EQ(flag, 0);
  const std::u16string text = ItemText(factory);
  EXPECT_NE(text.find(u"nCopies=42"), std::u16string::npos);
  EXPECT_NE(text.find(u"[Watermark_Public]"), std::u16string::npos);
  EXPECT_NE(text.find(u"CONFIDENTIAL"), std::u16string::npos);  // the built-in watermarks

  // DefaultEasySet names itself otherwise: the factory name stands, without a comment.
  const std::u16string stored =
      u"[DriverInfo]\r\nversionnum=1\r\n[EasySetName]\r\nname=\"Company\"\r\ncomment=\"Ours\"\r\n"
      u"[OEMDEV]\r\nnCopies=7\r\n";
  ASSERT_EQ(SetPrinterDataW(printer_, PRINTER_DATA_DEFAULT_EASYSET, REG_BINARY,
                            reinterpret_cast<BYTE*>(const_cast<char16_t*>(stored.data())),
                            static_cast<DWORD>(stored.size() * 2)),
            static_cast<DWORD>(ERROR_SUCCESS));
  EasySetItem* item = CreateDefaultEasySetItem(printer_);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::u16string(item->header.name), u"Default");
  EXPECT_EQ(std::u16string(item->header.comment), u"");
  EXPECT_EQ(item->header.factory, 1);
  const std::u16string itemText = ItemText(item);
  EXPECT_EQ(itemText.find(u"Company"), std::u16string::npos);
  EXPECT_NE(itemText.find(u"nCopies=7"), std::u16string::npos);
  FreeEasySetItem(item);
}

// ---- applying presets to a sheet ----

// A preset file is read into a preset only up to the most a preset file holds: a valid one padded past it with a
// section of its own is refused, not stored whole.
TEST_F(PresetStoreTest, PresetFilePaddedPastTheLimitIsRefused) {
  const std::string sample = tn47test::ReadText(tn47test::DriverDir() / "TN47DPLX.ZEP");
  ASSERT_NE(sample.find("[OEMDEV]"), std::string::npos);
  const auto plain = tmp() / "plain.zep", padded = tmp() / "padded.zep";
  // The unnamed stream is closed at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(plain, std::ios::binary) << sample;
  std::string padding = "\r\n[Padding]\r\n";
  while (padding.size() <= kPresetFileMaxBytes) padding += "Filler=0123456789012345678901234567890123456789\r\n";
  std::ofstream(padded, std::ios::binary) << sample << padding;
  // The unpadded file has to be accepted first; otherwise the refusal below could have another
  // cause than the size.
  EasySetItem* item = CreateEasySetItemFromFile(plain.u16string().c_str(), nullptr, nullptr);
  ASSERT_NE(item, nullptr);
  FreeEasySetItem(item);
  // A marker in the last error shows that the code checked below was set by this call and not left
  // from before.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateEasySetItemFromFile(padded.u16string().c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

// What an imported preset stores is the preset written again: a section or key of the file's own (padding under
// the size limit, a key no preset has) is not stored, and the preset stores the same text with or without it. A
// preset keeps giving only the settings it gives (the factory ones give a few); one whose number cannot be read
// is refused rather than stored with another value.
TEST_F(PresetStoreTest, ImportedPresetStoresOnlyWhatAPresetHolds) {
  const std::string sample = tn47test::ReadText(tn47test::DriverDir() / "TN47DPLX.ZEP");
  const size_t oemdev = sample.find("[OEMDEV]\r\n");
  ASSERT_NE(oemdev, std::string::npos);
  std::string padding = "\r\n[Padding]\r\n";
  while (padding.size() < 64 * 1024) padding += "Filler=0123456789012345678901234567890123456789\r\n";
  std::string extra = sample;
  // The section header and its line end are 8 + 2 = 10 characters, so the key becomes the
  // section's first line.
  extra.insert(oemdev + 10, "NoSuchKey=1\r\n");
  extra += padding;
  const auto plain = tmp() / "plain.zep", padded = tmp() / "padded.zep", bad = tmp() / "bad.zep";
  std::ofstream(plain, std::ios::binary) << sample;
  std::ofstream(padded, std::ios::binary) << extra;
  std::string badNumber = sample;
  badNumber.insert(oemdev + 10, "nCopies=two\r\n");
  std::ofstream(bad, std::ios::binary) << badNumber;
  auto storedText = [](const std::filesystem::path& file) {
    EasySetItem* item = CreateEasySetItemFromFile(file.u16string().c_str(), nullptr, nullptr);
    if (!item) return std::string("<refused>");
    std::string text;
    for (size_t i = 0; i < item->header.textBytes / sizeof(WCHAR) && item->text[i]; ++i)
      text += static_cast<char>(item->text[i] < 0x80 ? item->text[i] : '?');
    FreeEasySetItem(item);
    return text;
  };
  const std::string fromPlain = storedText(plain), fromPadded = storedText(padded);
  ASSERT_NE(fromPlain, "<refused>");
  EXPECT_TRUE(fromPadded == fromPlain) << fromPlain;
  for (const char* gone : {"[Padding]", "Filler=", "NoSuchKey"})
    EXPECT_EQ(fromPadded.find(gone), std::string::npos) << gone << " of " << fromPadded.size() << " characters";
  EXPECT_LT(fromPadded.size(), extra.size() / 2);
  // The preset's own sections are all there.
  for (size_t at = sample.find('['); at != std::string::npos; at = sample.find('[', at + 1)) {
    // A bracket counts as a section header only at the start of a line; one inside a value is
    // skipped.
    if (at > 0 && sample[at - 1] != '\n') continue;
    const std::string section = sample.substr(at, sample.find(']', at) + 1 - at);
    EXPECT_NE(fromPlain.find(section), std::string::npos) << section;
  }
  // Only the keys the file gives (the duplex preset gives two settings), in a preset's own key order.
  ASSERT_NE(sample.find("nDuplex=2\r\nbCollate=1\r\n"), std::string::npos);
  const size_t stored = fromPlain.find("[OEMDEV]\r\n");
  ASSERT_NE(stored, std::string::npos) << fromPlain;
  // Compared to the end of the text, so [OEMDEV] is the last section and no third key, such as a
  // default filled in, may follow.
  EXPECT_EQ(fromPlain.substr(stored), "[OEMDEV]\r\nbCollate=1\r\nnDuplex=2\r\n");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(storedText(bad), "<refused>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// Stands in for an open sheet without a dialog: the page's lParam leads to the context, this to
// the parameter block, and that to dev_ and the printer. Functions given page_ reach the settings
// and lists by this path.
class ApplyPresetTest : public PresetStoreTest {
 protected:
  void SetUp() override {
    PresetStoreTest::SetUp();
    ctx_ = std::make_unique<DocSheetContext>();
    InitDocSheetContext(ctx_.get());
    dev_ = DefaultOEMDEV();
    param_.cbSize = sizeof param_;
    param_.hPrinter = printer_;
    param_.pOEMDM = &dev_;
    ctx_->pOemUIPSParam = &param_;
    page_.lParam = reinterpret_cast<LPARAM>(ctx_.get());
  }
  void TearDown() override {
    // The lists hang on the context, so they have to be freed before it is.
    FreeSheetLists(&ctx_->uiState);
    ctx_.reset();
    PresetStoreTest::TearDown();
  }
  SheetUiState& ui() { return ctx_->uiState; }
  // A preset of settings with restore flags, made as the Save dialog makes it from a sheet.
  EasySetItem* Preset(const std::u16string& name, const OEMDEV& dev, std::vector<uint8_t> restore,
                      LPCPROPSHEETPAGEW sheet = nullptr) {
    // The flags are passed on without a length, so the array is brought to eight; flags not given
    // become 0.
    restore.resize(8);
    return CreateEasySetItemFromSheet(name.c_str(), u"", restore.data(), 0, 0, 0, printer_, kPrinter, &dev, sheet);
  }
  // Gives the sheet watermarks titled S1, S2 and so on for shared, P1 and so on for private. It
  // overwrites the list pointers, so lists from an earlier call must be freed first.
  void GiveSheetWatermarks(uint32_t shared, uint32_t priv) {
    auto make = [](uint32_t n, const char16_t* prefix) {
      // Allocates at least one entry, so an empty list still gets a block of its own. The zeroed
      // memory supplies the terminators that the copies below leave out.
      auto* list = static_cast<WmkInfo*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (n ? n : 1) * sizeof(WmkInfo)));
      for (uint32_t i = 0; i < n; ++i) {
        std::u16string title = prefix + platform::Utf8ToWide(std::to_string(i + 1));
        std::memcpy(list[i].szWmkTitle, title.c_str(), title.size() * 2);
        std::memcpy(list[i].szWmkStr, title.c_str(), title.size() * 2);
        std::memcpy(list[i].szFontName, u"Arial", 10);
      }
      return list;
    };
    ui().pSharedWmkList = make(shared, u"S");
    ui().nSharedWmkCount = shared;
    ui().pPrivateWmkList = make(priv, u"P");
    ui().nPrivateWmkCount = priv;
  }
  std::unique_ptr<DocSheetContext> ctx_;
  OEMDEV dev_{};
  OEMUIPSPARAM param_{};
  PROPSHEETPAGEW page_{};
};

TEST_F(ApplyPresetTest, RestoreFlagsDecideWhatAPresetChanges) {
  OEMDEV preset = DefaultOEMDEV();
  preset.nPaperSize = 8;
  preset.nOrientation = 2;
  preset.nCopies = 5;
  preset.nDuplex = 2;
  preset.bCollate = 0;
  preset.PTInfoAuto.nValue = 77;
  // The sheet differs from the preset here, so these two settings can be seen to change even in
  // the case without a flag.
  dev_.nDuplex = 1;
  dev_.bCollate = 1;
  GiveSheetWatermarks(2, 1);
  auto* list = AllocatePerPageList(0);
  ASSERT_NE(list, nullptr);
  std::memcpy(list->szName, u"Kept", 10);
  ui().pPerPageLists[0] = list;

  struct Case {
    const char* name;
    std::vector<uint8_t> restore;
    int16_t paper;
    uint8_t orientation;
    uint16_t copies;
    int32_t paperType;
  };
  const OEMDEV start = dev_;
  // Flag 0 covers the paper size together with the orientation, flag 1 the copies and flag 2 the
  // paper type. Where a flag is 0, the sheet's start value is expected.
  const Case cases[] = {
      {"nothing restored",
       {0, 0, 0, 0, 0, 0, 0, 0},
       start.nPaperSize,
       start.nOrientation,
       start.nCopies,
       start.PTInfoAuto.nValue},
      {"paper size", {1, 0, 0, 0, 0, 0, 0, 0}, 8, 2, start.nCopies, start.PTInfoAuto.nValue},
      {"copies and paper types", {0, 1, 1, 0, 0, 0, 0, 0}, start.nPaperSize, start.nOrientation, 5, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_ = start;
    EasySetItem* item = Preset(u"Office", preset, c.restore);
    ASSERT_NE(item, nullptr);
    item->isPrivate = 1;
    EXPECT_EQ(ApplyEasySetItem(item, &page_), 0);
    FreeEasySetItem(item);
    // The unary plus makes a temporary, so gtest binds no reference to the record's field and
    // prints a one-byte number as a number.
    EXPECT_EQ(+dev_.nPaperSize, c.paper);
    EXPECT_EQ(+dev_.nOrientation, c.orientation);
    EXPECT_EQ(+dev_.nCopies, c.copies);
    EXPECT_EQ(+dev_.PTInfoAuto.nValue, c.paperType);
    EXPECT_EQ(+dev_.nDuplex, 2);  // always applied
    EXPECT_EQ(+dev_.bCollate, 0);
    EXPECT_EQ(+dev_.nEasySetState, kEasySetStatePrivate);
    {
      WCHAR name[32];
      std::memcpy(name, dev_.szEasySetName, sizeof name);
      EXPECT_EQ(std::u16string(name), u"Office");
    }
    // No list flag: every list as it was.
    EXPECT_EQ(ui().pPerPageLists[0], list);
    EXPECT_EQ(ui().nSharedWmkCount, 2u);
    EXPECT_EQ(ui().nPrivateWmkCount, 1u);
  }
}

TEST_F(ApplyPresetTest, FactoryItemKeepsTheDefaultOutputMethod) {
  OEMDEV* defaults = LoadSheetDefaultOEMDEV(&page_);
  ASSERT_NE(defaults, nullptr);
  const uint8_t defaultMethod = defaults->nOutputMethod;
  EasySetList* list = BuildEasySetListForPrinter(printer_, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  // Moves the sheet away from the default, so that finding the default again proves the item set
  // it.
  dev_.nOutputMethod = static_cast<uint8_t>(defaultMethod + 3);
  dev_.nCopies = 9;
  ApplyEasySetItem(list->head, &page_);
  EXPECT_EQ(+dev_.nOutputMethod, defaultMethod);
  EXPECT_EQ(+dev_.nEasySetState, kEasySetStateFactory);
  EXPECT_EQ(+dev_.nCopies, 9);  // the factory item restores no copies
  FreeEasySetList(list);
}

TEST_F(ApplyPresetTest, SharedWatermarksNeedTheAdministerRightTheRestDoesNot) {
  // A preset made from a sheet with two shared and two private watermarks, applied to one with one of each.
  GiveSheetWatermarks(2, 2);
  // The sheet is passed in so that its watermarks go into the preset, with the flags at index 5
  // and 6 set.
  EasySetItem* item = Preset(u"Marks", dev_, {0, 0, 0, 0, 0, 1, 1, 0}, &page_);
  FreeSheetLists(&ui());
  GiveSheetWatermarks(1, 1);
  ASSERT_NE(item, nullptr);

  // The administrator takes the shared watermarks too.
  ApplyEasySetItem(item, &page_);
  // Both lists are replaced, not merged: two added to the sheet's one would give 3.
  EXPECT_EQ(ui().nSharedWmkCount, 2u);
  EXPECT_EQ(ui().nPrivateWmkCount, 2u);
  FreeSheetLists(&ui());
  GiveSheetWatermarks(1, 1);
  // A user without the administer right.
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("carol"), nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetProcessUser(WSTR("carol")));
  ApplyEasySetItem(item, &page_);
  EXPECT_EQ(ui().nSharedWmkCount, 1u);
  EXPECT_EQ(ui().nPrivateWmkCount, 2u);
  EXPECT_EQ(ui().nWmkOrderCount, 3u);  // the preset's order rows that name a watermark here, then the rest
  FreeEasySetItem(item);
}

TEST_F(ApplyPresetTest, PositionsOutsideTheListsAreClampedAndABrokenPresetChangesNothing) {
  GiveSheetWatermarks(1, 1);
  OEMDEV preset = DefaultOEMDEV();
  preset.wWmkListPos = 9;
  preset.bOverlay = 1;
  preset.nFormListPos = 3;
  preset.nOverlay_Switch_op = 2;
  preset.nCopies = 4;
  // Flag 1 lets the copies through, so nCopies = 4 shows that the preset was applied and the
  // impossible positions were corrected on the way.
  EasySetItem* item = Preset(u"Far", preset, {0, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(item, nullptr);
  ApplyEasySetItem(item, &page_);
  // Position 9 with two watermarks falls back to 0. The sheet has been given no forms, so position
  // 3 becomes -1 and the overlay settings go to 0 with it.
  EXPECT_EQ(+dev_.wWmkListPos, 0);
  EXPECT_EQ(+dev_.bOverlay, 0);
  EXPECT_EQ(+dev_.nFormListPos, -1);
  EXPECT_EQ(+dev_.nOverlay_Switch_op, 0);
  EXPECT_EQ(+dev_.nCopies, 4);

  // The same preset cut in the middle of its text, or with a number that is none: nothing of the sheet changes.
  dev_.nCopies = 1;
  const OEMDEV before = dev_;
  const std::u16string whole = ItemText(item);
  std::u16string notNumber = whole;
  const size_t copies = notNumber.find(u"nCopies=4");
  ASSERT_NE(copies, std::u16string::npos);
  notNumber.replace(copies, 9, u"nCopies=many");
  for (const std::u16string& text : {whole.substr(0, whole.size() / 2), notNumber}) {
    EasySetItem* bad = CreateEasySetItem(&item->header, text.data(), static_cast<uint32_t>(text.size() * 2));
    ASSERT_NE(bad, nullptr);
    ApplyEasySetItem(bad, &page_);
    // Compares the whole record: the text has to be read completely before a setting is written,
    // or the lines ahead of the bad one would show.
    EXPECT_EQ(std::memcmp(&dev_, &before, sizeof dev_), 0);
    EXPECT_EQ(IsEasySetCurrent(&page_, bad), 0);
    FreeEasySetItem(bad);
  }
  FreeEasySetItem(item);
}

TEST_F(ApplyPresetTest, ASheetThatMatchesAPresetSelectsItAndAnyDifferenceShowsNone) {
  OEMDEV preset = dev_;
  preset.nDuplex = 2;
  EasySetItem* item = Preset(u"Duplex", preset, {0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_NE(item, nullptr);
  List l;
  l.Add(item, 0);
  dev_.nDuplex = 2;
  // State and name say which preset the sheet claims to use; the settings must agree as well.
  dev_.nEasySetState = kEasySetStateShared;
  std::memcpy(dev_.szEasySetName, u"Duplex", 14);
  SelectCurrentEasySet(&page_, l.list, 1);
  EXPECT_EQ(l.list->current, item);
  dev_.nDuplex = 1;
  SelectCurrentEasySet(&page_, l.list, 1);
  // Name and state still point to the preset, but nDuplex is 1 against its 2, so nothing is
  // selected.
  EXPECT_EQ(l.list->current, nullptr);
  dev_.nEasySetState = kEasySetStateModified;
  SelectCurrentEasySet(&page_, l.list, 0);
  EXPECT_EQ(l.list->current, nullptr);
}

TEST_F(ApplyPresetTest, WatermarkOrderKeepsRowsThatNameAWatermarkAndAppendsTheRest) {
  GiveSheetWatermarks(2, 1);
  WatermarkOrderRow rows[3] = {};
  auto row = [](WatermarkOrderRow& r, const char16_t* name, uint32_t pub) {
    std::memcpy(r.szName, name, std::char_traits<char16_t>::length(name) * 2);
    r.bPublic = pub;
  };
  row(rows[0], u"P1", 0);
  row(rows[1], u"Missing", 1);
  row(rows[2], u"S2", 1);
  // P1 and S2 keep the order of the rows, Missing names no watermark and is dropped, and S1, which
  // no row names, goes to the end.
  RebuildWatermarkOrder(&page_, rows, 3);
  ASSERT_EQ(ui().nWmkOrderCount, 3u);
  EXPECT_EQ(std::u16string(ui().pWmkOrder[0].szName), u"P1");
  EXPECT_EQ(std::u16string(ui().pWmkOrder[1].szName), u"S2");
  EXPECT_EQ(std::u16string(ui().pWmkOrder[2].szName), u"S1");
  EXPECT_EQ(ui().pWmkOrder[2].bPublic, 1u);
}

}  // namespace
