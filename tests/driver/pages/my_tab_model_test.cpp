// The My Tab model: catalogue, availability, the available list, arrangements made safe, the default from
// the description file, the stores with their precedence, the management flags and the settings document.
#include "my_tab_model.h"

#include <platform/store_control.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../constraints/check_fixture.h"
#include "user_auth_store.h"
#include "vdf_text.h"

using namespace checktest;

namespace {

// Replaces (or adds) a FeatureSetting switch of a description source.
std::string WithSwitch(std::string source, const std::string& key, const std::string& value) {
  // The source must contain this section head; its closing newline also serves as the line start
  // of the first key in the search below.
  const std::string head = "[FeatureSetting] values\n";
  const size_t section = source.find(head);
  // The leading newline ties the match to a whole key: a search for Staple cannot hit the tail of
  // a longer name.
  const size_t at = source.find("\n" + key + " = ", section);
  const size_t nextSection = source.find("\n[", section + head.size());
  // A key of the same name in a later section is left alone. In the last section nextSection is
  // npos, which is greater than any position found, so the test still holds.
  if (at != std::string::npos && at < nextSection) {
    const size_t end = source.find('\n', at + 1);
    source.replace(at + 1, end - at - 1, key + " = " + value);
  } else {
    source.insert(section + head.size(), key + " = " + value + "\n");
  }
  return source;
}

// The division drops an incomplete last value: 10 bytes give 2 values. memcpy is used because a
// byte buffer may not be read through an int32_t pointer.
std::vector<int32_t> Ints(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}
std::vector<uint8_t> Bytes(const std::vector<int32_t>& v) {
  std::vector<uint8_t> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

// Tests start without this printer; those that need it call OfficePrinter first. TearDown looks at
// office_ and store_ to see whether there is anything to undo.
class MyTabModelTest : public CheckTest {
 protected:
  void TearDown() override {
    FreeMyTabState(&page_);
    // The handle is closed before the store behind it is reset, and the environment variable is
    // put back before store_ gives up the directory it points into.
    if (office_) ClosePrinter(office_);
    office_ = nullptr;
    if (store_) {
      PlatformStoreReset();
      if (hadDb_)
        ::setenv("TN47_SYSTEM_DB", oldDb_.c_str(), 1);
      else
        ::unsetenv("TN47_SYSTEM_DB");
      PlatformStoreReset();
      store_.reset();
    }
    CheckTest::TearDown();
  }
  // The sheet's printer: "TN47 Office" of driver "TN47-2 PS" in a fresh store.
  void OfficePrinter() {
    store_ = std::make_unique<tn47test::TempDir>();
    // The old value is copied because setenv may invalidate the pointer from getenv. hadDb_ keeps
    // an unset variable apart from one set to an empty string, so TearDown can restore either.
    if (const char* old = std::getenv("TN47_SYSTEM_DB")) hadDb_ = true, oldDb_ = old;
    ::setenv("TN47_SYSTEM_DB", (store_->path() / "system.db").c_str(), 1);
    PlatformStoreReset();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Office"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Office"), &office_, &all));
    Doc()->pOemUIPSParam->hPrinter = office_;
  }
  // The state is dropped first so that the arrangement is built from the flags and stores as they
  // stand at this call, not as an earlier case left them.
  std::vector<int32_t> Loaded() {
    FreeMyTabState(&page_);
    return CurrentMyTabArrangement(InitMyTabModel(&page_));
  }
  HANDLE office_ = nullptr;
  std::unique_ptr<tn47test::TempDir> store_;
  std::string oldDb_;
  bool hadDb_ = false;
};

TEST_F(MyTabModelTest, TheCatalogueHoldsSixPagesAndFiftyNineGroups) {
  // In the catalogue a page is its id, its groups and a closing -2; a group is its id, its member
  // ids and a closing -1. A 0 ends the whole, so counting the closing marks counts pages and
  // groups.
  const auto count = [](int32_t v) { return std::count(std::begin(MyTabCatalogue), std::end(MyTabCatalogue), v); };
  EXPECT_EQ(count(-2), 6) << "pages";
  EXPECT_EQ(count(-1), 59) << "groups";
  EXPECT_EQ(MyTabCatalogue[kMyTabCatalogueSize - 1], 0);
  int pages = 0;
  const std::vector<int32_t> all = BuildAvailableListFrom(
      MyTabCatalogue, [](int32_t) { return true; }, &pages);
  EXPECT_EQ(pages, 6);
  EXPECT_EQ(all, std::vector<int32_t>(std::begin(MyTabCatalogue), std::end(MyTabCatalogue)));
  EXPECT_EQ(FindDocumentPageRow(109), 2);
  EXPECT_EQ(FindDocumentPageRow(800), -1);
  EXPECT_FALSE(IsMyTabCatalogueGroup(1026)) << "the Finish page has no groups";
  EXPECT_TRUE(IsMyTabCatalogueGroup(1779));
  EXPECT_FALSE(IsMyTabCatalogueGroup(1112)) << "an id inside a group is not a group id";
}

TEST_F(MyTabModelTest, AvailabilityFollowsTheModelsSwitches) {
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    std::vector<int32_t> ids;
    int available;
  };
  const Case cases[] = {
      {"staple off hides the staple controls", "Staple", "Disable", {2197, 1026, 1047}, 0},
      {"staple on", "Staple", "Enable", {2197, 1026, 1047}, 1},
      {"1233 with e-mail notification on", "EmailNotify", "Enable", {1233, 1218}, 1},
      {"1233 with e-mail notification off", "EmailNotify", "Disable", {1233, 1218}, 0},
      {"hosted sheets never offer the stand-alone groups", "SaveBlankPaper", "Enable", {1290, 2279}, 0},
      {"never offered", "ExcelJobCtrl", "Enable", {2261, 2354, 3051}, 0},
      {"ids without a rule", "Staple", "Disable", {1063, 1779, 1865}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model(WithSwitch(enginetest::SampleDescriptionSource(), c.key, c.value), false);
    for (int32_t id : c.ids) EXPECT_EQ(IsMyTabItemAvailable(&page_, id), c.available) << id;
  }
  // The tray's own setting needs a tray other than the automatic one.
  Model(WithSwitch(enginetest::SampleDescriptionSource(), "PaperSourceTraySetting", "Enable"), false);
  // 7 is DMBIN_AUTO: the switch is on, yet the item stays unavailable. The 258 below lies above
  // DMBIN_USER (256), so it is a tray of the driver's own.
  Dev()->nDefaultSource = 7;
  EXPECT_EQ(IsMyTabItemAvailable(&page_, 1108), 0);
  Dev()->nDefaultSource = 258;
  EXPECT_EQ(IsMyTabItemAvailable(&page_, 1108), 1);
}

TEST_F(MyTabModelTest, TheAvailableListKeepsWholeGroupsAndDropsEmptyPages) {
  const int32_t catalogue[] = {100, 1, 2, -1, 3, 4, -1, -2, 101, 5, -1, -2, 102, 6, 7, -1, -2, 0};
  int pages = 0;
  // Refusing group 3 removes 3, 4 and their -1 but leaves page 100 with its first group. Group 5
  // is all that page 101 has, so the page's id and its -2 go too, and two of the three pages are
  // counted.
  const auto list = BuildAvailableListFrom(
      catalogue, [](int32_t g) { return g != 3 && g != 5; }, &pages);
  EXPECT_EQ(list, (std::vector<int32_t>{100, 1, 2, -1, -2, 102, 6, 7, -1, -2, 0}));
  EXPECT_EQ(pages, 2);

  // On a model without staples the sheet's list has no staple group and every Basics group it keeps whole.
  MyTabState* state = InitMyTabModel(&page_);
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->pAvailableList, nullptr);
  EXPECT_EQ(state->pAvailableList[0], 100);
  EXPECT_EQ(state->nArrangementCapacity, kMyTabArrangementCapacity);
}

TEST_F(MyTabModelTest, StoredArrangementsAreMadeSafe) {
  std::vector<int32_t> many;
  for (int i = 0; i < 200; ++i) many.push_back(i % 2 ? 1063 : 1779);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> expected;
  };
  std::vector<uint8_t> tenBytes = Bytes({1063, 1014, -1});
  // The cut goes through the third value, the -1: two whole values remain, and the separator and
  // end in the result are supplied by the function.
  tenBytes.resize(10);
  // In each case the result has one -1 between the left and right columns and a 0 at the end.
  // Repeats are judged across both columns: in the third case 1063 is already on the left, so it
  // is not taken again on the right, while 42 and -7 are not group ids.
  const Case cases[] = {
      {"ten bytes: whole values only, the end added", tenBytes, {1063, 1014, -1, 0}},
      {"no separator", Bytes({1063, 1001, 0}), {1063, 1001, -1, 0}},
      {"repeats and ids outside the catalogue dropped",
       Bytes({1063, 1063, 42, -1, 1063, 1779, -7, 0}),
       {1063, -1, 1779, 0}},
      {"two hundred entries", Bytes(many), {1779, 1063, -1, 0}},
      {"empty", {}, {-1, 0}},
      {"values after the end are ignored", Bytes({-1, 0, 1063}), {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArrangementFromBytes(c.bytes), c.expected);
  }
  // The full catalogue fits the buffer with its separator and end.
  std::vector<int32_t> every;
  for (int i = 0; i < kMyTabCatalogueSize; ++i)
    if (IsMyTabCatalogueGroup(MyTabCatalogue[i])) every.push_back(MyTabCatalogue[i]);
  ASSERT_EQ(every.size(), 59u);
  MyTabState* state = InitMyTabModel(&page_);
  // The 59 ids are passed without separator or end; the held list has 59 + 1 + 1 = 61 entries.
  SetMyTabArrangement(state, every);
  const auto held = CurrentMyTabArrangement(state);
  EXPECT_EQ(held.size(), 61u);
  EXPECT_EQ(held.back(), 0);
}

TEST_F(MyTabModelTest, TheDefaultPlacesEntriesByTheirNumbers) {
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  vdf::ParseSource(
      "[FeatureSetting] values\nStaple = Enable\nMyTab_Left02 = 1063\nMyTab_Left03 = 1014\nMyTab_Left01 = 1001\n"
      "MyTab_Right01 = 1779\n")
      .WriteFile(path.string());
  const std::u16string wide = path.u16string();
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
  ASSERT_NE(file, nullptr);
  const auto def = ReadMyTabDefaultFromFile(file);
  CloseVdfFile(file);
  ASSERT_TRUE(def);
  // The entries are not simply sorted by number. The result agrees with inserting each one, in
  // file order, at its number as a zero-based index capped at the list's end: 1063 goes to 0, 1014
  // to 1, and 1001 with number 1 lands between them.
  EXPECT_EQ(*def, (std::vector<int32_t>{1063, 1001, 1014, -1, 1779, 0}));
}

TEST_F(MyTabModelTest, TheSharedCopyWinsWhileTheManagementSharesIt) {
  OfficePrinter();
  WriteMyTabUserValue(office_, Bytes({1063, -1, 0}), kMyTabValueData);
  // The user's value and the printer's value differ, so the arrangement loaded tells which store
  // it came from. The 16 is the size of four int32_t values.
  SetPrinterDataW(office_, const_cast<LPWSTR>(WSTR("MyTabData")), REG_BINARY, Bytes({1779, -1, 1001, 0}).data(), 16);
  struct Case {
    const char* name;
    uint8_t open, share;
    std::vector<int32_t> expected;
  };
  // The printer's copy is used when both flags are set; with either one off, the user's value is
  // loaded.
  const Case cases[] = {
      {"shared", 1, 1, {1779, -1, 1001, 0}},
      {"not shared: the user's own", 1, 0, {1063, -1, 0}},
      {"management off: the user's own", 0, 1, {1063, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevOpt()->MT_MngOpen = c.open;
    DevOpt()->MT_MngShare = c.share;
    EXPECT_EQ(Loaded(), c.expected);
  }
  // Saving while shared copies the user's arrangement to the printer.
  DevOpt()->MT_MngOpen = 1;
  DevOpt()->MT_MngShare = 1;
  MyTabState* state = InitMyTabModel(&page_);
  SetMyTabArrangement(state, std::vector<int32_t>{1014, -1, 0});
  SaveMyTabArrangement(&page_);
  auto shared = ReadSharedMyTabArrangement(office_);
  ASSERT_TRUE(shared);
  EXPECT_EQ(Ints(*shared), (std::vector<int32_t>{1014, -1, 0}));
}

TEST_F(MyTabModelTest, WithoutAnyStoreTheArrangementIsEmpty) {
  EXPECT_EQ(Loaded(), (std::vector<int32_t>{-1, 0})) << "no printer: no registry or printer-data read";
  OfficePrinter();
  EXPECT_EQ(Loaded(), (std::vector<int32_t>{-1, 0}));
}

TEST_F(MyTabModelTest, TheManagementMergeSetsTheSwitches) {
  DeviceDescription* d = Desc();
  struct Case {
    const char* name;
    uint8_t open, share, edit;
    uint8_t expectOpenUser, expectEdit, expectEditUser;
  };
  const Case cases[] = {
      {"shared: users get the open flag, only administrators edit", 0, 1, 1, 0, 1, 0},
      {"not shared: everyone edits by the flag", 1, 0, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The merge writes into the description, so its inputs are set again for each case.
    // MyTab_Open_User starts at 1, so the 0 expected in the shared case has to come from the
    // merge, which takes over MT_MngOpen.
    d->MyTab_Management = 1;
    d->MyTabFileOpenUser = 1;
    d->MyTab_Open_User = 1;
    DevOpt()->MT_MngOpen = c.open, DevOpt()->MT_MngShare = c.share, DevOpt()->MT_MngEdit = c.edit;
    MergeMyTabManagement(d, DevOpt());
    EXPECT_EQ(d->MyTab_Open_User, c.expectOpenUser);
    EXPECT_EQ(d->MyTab_Edit, c.expectEdit);
    EXPECT_EQ(d->MyTab_Edit_User, c.expectEditUser);
  }
}

class MyTabSettingsTest : public MyTabModelTest {
 protected:
  std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::u16string Wide(const std::filesystem::path& p) { return p.u16string(); }
  tn47test::TempDir dir_;
};

TEST_F(MyTabSettingsTest, ExportWritesBothSectionsAndKeepsTheRest) {
  OfficePrinter();
  Desc()->MyTab_Management = 1;
  DevOpt()->MT_MngOpen = 1;
  DevOpt()->MT_MngGuide = 1;
  WriteMyTabUserValue(office_, Bytes({1063, 1014, -1, 0}), kMyTabValueData);
  const auto file = dir_.path() / "settings.ini";
  {
    // The block closes the stream, so the text has been written out before the export opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    out << "\xEF\xBB\xBF[Other]\r\nKey=1\r\n[MyTab_Arrangement]\r\nMyTab_Right01=1779\r\n";
  }
  const std::u16string path = Wide(file);
  ASSERT_EQ(ExportMyTabSettings(office_, WSTR("TN47 Office"), reinterpret_cast<LPCWSTR>(path.c_str()), DevOpt()), 1);
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "the byte-order mark stays";
  EXPECT_NE(text.find("[Other]\r\nKey=1\r\n"), std::string::npos);
  for (const char* line :
       {"Type=2\r\n", "MT_MngOpen=1\r\n", "MT_MngShare=0\r\n", "MT_MngEdit=0\r\n", "MT_MngGuide=1\r\n",
        "Is_MyTab_Arrangement=1\r\n", "MyTab_Left01=1063\r\n", "MyTab_Left02=1014\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("MyTab_Right"), std::string::npos) << "the old section went";

  // Import into a fresh user value: the 16 bytes come back.
  HKEY key = nullptr;
  WCHAR keyPath[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(office_, keyPath));
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  // Without this the value written before the export would still be there, and the check after the
  // import would prove nothing.
  RegDeleteValueW(key, WSTR("MyTabData"));
  RegCloseKey(key);
  DevOption imported{};
  ASSERT_EQ(ImportMyTabSettings(office_, WSTR("TN47 Office"), reinterpret_cast<LPCWSTR>(path.c_str()), &imported), 1);
  EXPECT_EQ(imported.MT_MngOpen, 1);
  EXPECT_EQ(imported.MT_MngGuide, 1);
  auto stored = ReadMyTabUserValue(office_, kMyTabValueData);
  ASSERT_TRUE(stored);
  // The file lists just the two entries; the import adds -1 and 0, giving 4 values of 4 bytes.
  EXPECT_EQ(stored->size(), 16u);
  EXPECT_EQ(Ints(*stored), (std::vector<int32_t>{1063, 1014, -1, 0}));
  auto info = ReadMyTabUserValue(office_, kMyTabValueInfo);
  ASSERT_TRUE(info);
  EXPECT_EQ(Ints(*info), std::vector<int32_t>{0}) << "guide on: MyTabInfo 0";
}

TEST_F(MyTabSettingsTest, ImportStopsAtTheFirstMissingKey) {
  OfficePrinter();
  Desc()->MyTab_Management = 1;
  const auto file = dir_.path() / "in.ini";
  {
    std::ofstream out(file, std::ios::binary);
    // MyTab_Left02 is absent: the gap ends the left column after 1063, and the 1014 under number
    // 03 is not taken.
    out << "\xEF\xBB\xBF[MyTab_Management]\r\nType=2\r\nMT_MngOpen=1\r\n[MyTab_Arrangement]\r\n"
           "Is_MyTab_Arrangement=1\r\nMyTab_Left01=1063\r\nMyTab_Left03=1014\r\n";
  }
  const std::u16string path = Wide(file);
  DevOption o{};
  // Edit and guide start at 1 because a flag left at 0 could not be told from one the import had
  // cleared.
  o.MT_MngEdit = 1;
  o.MT_MngGuide = 1;
  ASSERT_EQ(ImportMyTabSettings(office_, WSTR("TN47 Office"), reinterpret_cast<LPCWSTR>(path.c_str()), &o), 1);
  auto stored = ReadMyTabUserValue(office_, kMyTabValueData);
  ASSERT_TRUE(stored);
  EXPECT_EQ(Ints(*stored), (std::vector<int32_t>{1063, -1, 0}));
  // The flags the file leaves out keep the printer's values, as every key an import leaves out does.
  EXPECT_EQ(o.MT_MngOpen, 1);
  EXPECT_EQ(o.MT_MngShare, 0);
  EXPECT_EQ(o.MT_MngEdit, 1);
  EXPECT_EQ(o.MT_MngGuide, 1);

  // Nothing is read or written while the model has no My Tab management.
  Desc()->MyTab_Management = 0;
  DevOption untouched{};
  // The call still reports 1, but the MT_MngOpen=1 in the file does not reach the option.
  EXPECT_EQ(ImportMyTabSettings(office_, WSTR("TN47 Office"), reinterpret_cast<LPCWSTR>(path.c_str()), &untouched), 1);
  EXPECT_EQ(untouched.MT_MngOpen, 0);
  // A null path gives 0 even with the management off, so that switch does not hide a missing path.
  EXPECT_EQ(ImportMyTabSettings(office_, WSTR("TN47 Office"), nullptr, &untouched), 0);
}

}  // namespace
