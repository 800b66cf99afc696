// The web-API client layer without a device: binding, the authentication type, the language code and the
// login's extra information built from an answers record.
#include "nvx_client.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "key_material.h"
#include "nvx_library.h"
#include "printer_fixture.h"
#include "test_support.h"
#include "ui_encryption.h"

namespace fs = std::filesystem;

namespace {

// Checks the parts of the client that need no device to answer. The binding tests put a library,
// or none, into a temporary folder and see whether accesses can be made; others feed fixed inputs
// to the com, the authentication type and the language code. For the login's extra list, a raw
// answers record is filled byte by byte, its values encrypted for a test printer, and
// BuildNvxLoginExtraList has to decrypt and reformat them by kind.
std::u16string U(const fs::path& p) { return p.u16string(); }
LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// Binds TRAXQELO from a folder holding the given file as TRAXQELO.DLL (or none), forgotten at the end.
class BoundFrom {
 public:
  // A null library leaves the folder empty, so the load finds nothing to bind. The lock is set up
  // before the load, and the destructor releases both together.
  explicit BoundFrom(const fs::path* library) {
    if (library) fs::copy_file(*library, dir_.path() / "TRAXQELO.DLL");
    file_ = U(dir_.path() / "TRAXQELU.DLL");
    InitDeviceAccessLock();
    LoadNvxLibrary(W(file_));
  }
  // This body runs before dir_ is destroyed, so the DLL is unloaded by the time its folder is
  // removed.
  ~BoundFrom() { FreeNvxLibraryAndLock(); }

 private:
  tn47test::TempDir dir_;
  std::u16string file_;
};

TEST(NvxBinding, AMissingOrIncompleteLibraryLeavesEveryAccessFailingQuietly) {
  const fs::path fixtures = tn47test::DriverDir().parent_path() / "testfixtures" / "nvx";
  const fs::path part = fixtures / "NVXPART.DLL";
  const fs::path full = tn47test::DriverDir().parent_path() / "outside" / "TRAXQELO.DLL";
  struct Case {
    const char* name;
    const fs::path* library;
    bool bound;
  } cases[] = {{"none", nullptr, false}, {"one export missing", &part, false}, {"the stand-in", &full, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundFrom bound(c.library);
    EXPECT_EQ(NvxLibraryBound(), c.bound);
    if (!c.bound) {
      NVXCom* com = NVXCom_Create();
      ASSERT_NE(com, nullptr);
      EXPECT_EQ(CreateNvxAccess(4.2, com, "127.0.0.1"), nullptr);
      EXPECT_EQ(com->configCached, 0u);
      NVX_AccessWarmUp();  // does nothing
      EXPECT_EQ(NVXCom_Delete(com), 1);
    }
  }
}

TEST(NvxCom, CreateSetsSizeAndInnerPointersDeleteTakesNull) {
  NVXCom* com = NVXCom_Create();
  ASSERT_NE(com, nullptr);
  EXPECT_EQ(com->size, 864u);
  // Both pointers aim into the com itself, so a byte copy of it would still point at the source's
  // records.
  EXPECT_EQ(com->config, &com->configCopy);
  EXPECT_EQ(com->capability, &com->capabilityCopy);
  EXPECT_EQ(com->configCached | com->capabilityCached, 0u);
  EXPECT_EQ(NVXCom_Delete(com), 1);
  EXPECT_EQ(NVXCom_Delete(nullptr), 0);
  // With entries of 1000 and 184 bytes, the sizes are 4 + 20 * 1000 and 4 + 100 * 184.
  EXPECT_EQ(NVX_Sizeof_HeaderFooter(), 20004);
  EXPECT_EQ(NVX_Sizeof_OverlayList(), 18404);
}

TEST(NvxAuthType, ExactNamesOnlyAndNeverBeyondTheField) {
  struct Case {
    std::string text;
    uint16_t type;
  } cases[] = {{"None", 1},  {"Server", 2}, {"Device", 3}, {"MiddleServer", 4},      {"none", 0},
               {"None ", 0}, {"", 0},       {"Middle", 0}, {std::string(32, 'N'), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NVXAccess access{};
    // No terminator is copied. Shorter texts end at the zeroed rest of the field, while 32 N's
    // fill it completely, so the comparison has to stop at the field's length.
    std::memcpy(access.capability.authType, c.text.data(), std::min<size_t>(c.text.size(), 32));
    // What follows the field must not be read: make it look like a terminator-free continuation.
    access.capability.serverCount = 0x4141;
    EXPECT_EQ(NVX_GetAuthType(&access), c.type);
  }
  EXPECT_EQ(NVX_GetAuthType(nullptr), 0);
}

TEST(NvxLanguageCode, TableFormsSpecialChineseAndUnknownCodesUnchanged) {
  struct Case {
    const char* ui;
    const char* sent;
  } cases[] = {{"JA", "Ja"},       {"HE", "he"},       {"EN-US", "EN-US"}, {"ZH-TW", "Zh_Tw"},
               {"ZH-CN", "Zh_Cn"}, {"PT-BR", "PT-BR"}, {"0409", "0409"},   {"KM", "km"},
               {"PL", "Pl"},       {"OTHER", "Other"}, {"EN", "En"},       {"ZU", "zu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    char out[32];
    NvxLanguageCodeFor(c.ui, out);
    EXPECT_STREQ(out, c.sent);
  }
  char out[32];
  NvxLanguageCodeFor(std::string(60, 'X').c_str(), out);
  EXPECT_EQ(std::strlen(out), 31u);
}

// ---- Answers records ----

constexpr size_t kItem = 440;

// The count lies at 36, ten items of 440 bytes start at 40, and the closing text starts at 40 + 10
// * 440 = 4440, which leaves it 32 of the 4472 bytes. The count is set separately from the items,
// so it can disagree with them.
struct AnswersRecord {
  HANDLE printer = nullptr;
  std::vector<BYTE> bytes = std::vector<BYTE>(4472, 0);
  BYTE* item(int i) { return bytes.data() + 40 + kItem * i; }
  void count(int16_t n) { std::memcpy(bytes.data() + 36, &n, 2); }
  void closing(const char* text) { std::strncpy(reinterpret_cast<char*>(bytes.data() + 4440), text, 31); }
  // Writes text encrypted into an area of the answer with its stored length.
  void put(int i, size_t offset, uint32_t area, size_t lengthAt, const char* text) {
    char* field = reinterpret_cast<char*>(item(i) + offset);
    std::memset(field, 0, area);
    std::strncpy(field, text, area - 1);
    if (!*text) return;  // an empty part: stored length 0
    const uint32_t stored = EncryptUiStringAes(printer, field, area);
    ASSERT_GT(stored, 0u) << text << " area " << area << " error " << GetLastError();
    const int16_t len = static_cast<int16_t>(stored);
    std::memcpy(item(i) + lengthAt, &len, 2);
  }
  void answer(int i, const char* key, uint8_t kind) {
    std::strncpy(reinterpret_cast<char*>(item(i)), key, 31);
    item(i)[32] = kind;
  }
  void date(int i, uint8_t subtype, const std::vector<const char*>& fields) {
    answer(i, "when", 4);
    item(i)[36] = subtype;
    // The subtype takes byte 36, so the first field starts at 37 and its length at 54. Later
    // fields start on even offsets and need a padding byte before the length, hence steps of 20.
    // All seven fields must be passed, unused ones as empty strings.
    static const size_t at[7] = {37, 56, 76, 96, 116, 136, 156};
    static const size_t length[7] = {54, 74, 94, 114, 134, 154, 174};
    for (size_t k = 0; k < 7; ++k) put(i, at[k], 17, length[k], fields[k]);
  }
};

// A printer of a fresh store with the sample model's key material, so answers encrypt as they are stored.
class NvxLoginExtraList : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    const std::u16string keys = U(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY");
    ASSERT_TRUE(LoadKeyMaterialFile(W(keys)));
  }
  void TearDown() override {
    ResetKeyMaterial();
    OfficePrinterTest::TearDown();
  }
};

// Keeps an entry without a value apart from one whose value is an empty string.
std::string Value(const NVXLoginExtraList* list, int i) {
  const NVXLoginExtraEntry& e = list->entries[i];
  return e.valueCount ? std::string(e.values[0]) : std::string("<none>");
}

TEST_F(NvxLoginExtraList, TwelveAnswersGiveTenEntriesWithValuesByKind) {
  AnswersRecord r{printer_};
  r.count(12);
  r.closing("closing-id");
  r.answer(0, "zero", 3);
  r.put(0, 36, 17, 54, "0");
  r.answer(1, "seven", 3);
  r.put(1, 36, 17, 54, "7");
  r.answer(2, "number", 2);
  r.put(2, 36, 17, 54, "007");
  r.answer(3, "name", 1);
  r.put(3, 36, 401, 438, "Ada Lovelace");
  r.answer(4, "choice", 6);
  r.put(4, 36, 33, 70, "Blue");
  r.answer(5, "hidden", 7);
  r.answer(6, "none", 0);
  r.date(7, 2, {"2026", "3", "9", "", "", "", ""});
  for (int i = 8; i < 10; ++i) {  // the record holds ten; the count says twelve
    r.answer(i, ("extra" + std::to_string(i)).c_str(), 9);
    r.put(i, 36, 401, 438, "x");
  }
  NVXLoginExtraList* list = BuildNvxLoginExtraList(printer_, r.bytes.data());
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->text, "closing-id");
  ASSERT_EQ(list->count, 10);
  // Kind 3 turns "0" into false and "7" into true, kind 2 drops leading zeros, and kinds 0 and 7
  // yield an entry without a value. The date pads month and day to two digits and keeps its six
  // commas though the time and zone are empty.
  struct Want {
    const char* name;
    const char* value;
  } want[] = {{"zero", "false"},  {"seven", "true"},    {"number", "7"},    {"name", "Ada Lovelace"},
              {"choice", "Blue"}, {"hidden", "<none>"}, {"none", "<none>"}, {"when", "2026,03,09,,,,"},
              {"extra8", "x"},    {"extra9", "x"}};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(list->entries[i].name, want[i].name);
    EXPECT_EQ(Value(list, i), want[i].value);
  }
  FreeNvxLoginExtraList(list);
}

TEST_F(NvxLoginExtraList, DamagedLengthsGiveEmptyValuesAndCountsBelowZeroNoEntries) {
  AnswersRecord r{printer_};
  r.count(1);
  r.answer(0, "name", 1);
  r.put(0, 36, 401, 438, "secret");
  // A length beyond the area must not be used for reading; the entry stays in the list with an
  // empty value.
  const int16_t bad = 900;  // beyond the 401-byte area
  std::memcpy(r.item(0) + 438, &bad, 2);
  NVXLoginExtraList* list = BuildNvxLoginExtraList(printer_, r.bytes.data());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(Value(list, 0), "");
  FreeNvxLoginExtraList(list);

  r.count(-3);
  list = BuildNvxLoginExtraList(printer_, r.bytes.data());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0);
  FreeNvxLoginExtraList(list);
  EXPECT_EQ(BuildNvxLoginExtraList(nullptr, nullptr), nullptr);
}

TEST_F(NvxLoginExtraList, DateAndTimeLayoutsAndZoneSigns) {
  // The zone minutes take the sign of the hours: "-5" and "30" give -05,-30. Zero carries no sign,
  // so "-0" and "30" give 00,-30 and the minutes alone show the direction. Subtype 7 matches no
  // layout and gives an empty value even with its fields filled.
  struct Case {
    uint8_t subtype;
    std::vector<const char*> fields;  // year, month, day, hour, minute, zone hours, zone minutes
    const char* text;
  } cases[] = {
      {1, {"2026", "12", "1", "7", "5", "", ""}, "2026,12,01,07,05,,"},
      {3, {"", "", "", "23", "59", "", ""}, ",,,23,59,,"},
      {4, {"2026", "1", "2", "3", "4", "-5", "30"}, "2026,01,02,03,04,-05,-30"},
      {4, {"2026", "1", "2", "3", "4", "-5", "00"}, "2026,01,02,03,04,-05,00"},
      {4, {"2026", "1", "2", "3", "4", "-5", ""}, "2026,01,02,03,04,-05,"},
      {4, {"2026", "1", "2", "3", "4", "-0", "30"}, "2026,01,02,03,04,00,-30"},
      {4, {"2026", "1", "2", "3", "4", "9", "0"}, "2026,01,02,03,04,09,00"},
      {4, {"", "", "", "", "", "", ""}, ",,,,,,"},
      {7, {"2026", "1", "2", "3", "4", "9", "0"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AnswersRecord r{printer_};
    r.count(1);
    r.date(0, c.subtype, c.fields);
    NVXLoginExtraList* list = BuildNvxLoginExtraList(printer_, r.bytes.data());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Value(list, 0), c.text);
    FreeNvxLoginExtraList(list);
  }
}

}  // namespace
