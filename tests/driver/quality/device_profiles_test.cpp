// The device's colour profiles from the web API's answer: which entries join which class, texts read within
// their fields, at most 20 entries, locations mapped to the description's Prof_Location ids.
#include "device_profiles.h"

#include <cstring>
#include <string>

#include "../constraints/check_fixture.h"

namespace {

// The texts of one entry as the device would send them; a test may make them longer than their
// field, since Put cuts them.
struct WebEntry {
  std::string status, name, file, place, cls, space;
};

class DeviceProfilesTest : public checktest::CheckTest {
 protected:
  // The lists hang on the state of page_, so they are freed before the base fixture takes its own
  // setup down.
  void TearDown() override {
    FreeDeviceProfileLists(&page_);
    CheckTest::TearDown();
  }
  // Answer starts from zeroed bytes, so a text shorter than its field is ended by the zeros
  // already there.
  static void Put(uint8_t* entry, size_t at, size_t width, const std::string& text) {
    std::memcpy(entry + at, text.data(), std::min(width, text.size()));  // a full field has no terminator
  }
  // The count sits in the first two bytes and the entries start at byte 4. Without a count
  // argument the number of entries is written; a given count may differ from it, as 25 does over
  // 20 entries.
  static WebProfileAnswer Answer(const std::vector<WebEntry>& entries, int16_t count = -1) {
    WebProfileAnswer a{};
    const int16_t n = count >= 0 ? count : static_cast<int16_t>(entries.size());
    std::memcpy(a.bytes, &n, 2);
    // The limit of 20 keeps a longer vector from writing past the entries the answer has room for.
    for (size_t i = 0; i < entries.size() && i < 20; ++i) {
      uint8_t* e = a.bytes + 4 + i * kWebProfileEntryBytes;
      // Each field starts where the one before ends: 4 + 32 = 36, 36 + 64 = 100, and so on to the
      // colour space at 228. The first four bytes of an entry stay zero.
      Put(e, 4, 32, entries[i].status);
      Put(e, 36, 64, entries[i].name);
      Put(e, 100, 64, entries[i].file);
      Put(e, 164, 32, entries[i].place);
      Put(e, 196, 32, entries[i].cls);
      Put(e, 228, 40, entries[i].space);
    }
    return a;
  }
  // The class index is 0 for RGB, 1 for simulation and 2 for destination.
  std::vector<std::u16string> Files(int cls) {
    std::vector<std::u16string> out;
    const ResidentProfileList& l = GetSheetUiState(&page_)->DeviceProfiles[cls];
    for (uint32_t i = 0; i < l.nCount; ++i)
      out.push_back(reinterpret_cast<const char16_t*>(l.pEntries[i].szDownloadName));
    return out;
  }
  // Runs the whole path from raw answer to page lists. The intermediate list is freed before the
  // tests look, so the stored entries must not point into it.
  void Store(const WebProfileAnswer& a) {
    ProfileInfo* list = BuildProfileListFromWebAnswer(&a);
    ASSERT_NE(list, nullptr);
    StoreDeviceProfileLists(&page_, list);
    FreeWebProfileList(list);
  }
};

// A CMYK printer profile joins two classes at once, simulation and destination, while an RGB
// scanner or monitor profile joins only the first. A kind paired with the other colour space joins
// none.
TEST_F(DeviceProfilesTest, EntriesJoinTheClassesOfTheirKindAndSpace) {
  struct Case {
    WebEntry entry;
    size_t rgb, sim, dest;
  } cases[] = {
      {{"On", "Press", "press.icm", "DownloadRam", "Prtr", "CMYK"}, 0, 1, 1},
      {{"On", "Scan", "scan.icm", "DownloadHdd", "Scnr", "RGB"}, 1, 0, 0},
      {{"On", "Screen", "mon.icm", "DownloadFlashRom", "Mntr", "RGB"}, 1, 0, 0},
      {{"Off", "Press", "press.icm", "DownloadRam", "Prtr", "CMYK"}, 0, 0, 0},
      {{"", "Press", "press.icm", "DownloadRam", "Prtr", "CMYK"}, 0, 0, 0},
      {{"On", "Scan", "scan.icm", "DownloadRam", "Scnr", "CMYK"}, 0, 0, 0},
      {{"On", "Press", "press.icm", "DownloadRam", "Prtr", "RGB"}, 0, 0, 0},
      {{"Onx", "Press", "press.icm", "DownloadRam", "Prtr", "CMYK"}, 0, 0, 0},  // compared with its terminator
      {{"On", "Press", "press.icm", "DownloadUsb", "Prtr", "CMYK"}, 0, 0, 0},   // an unknown location
  };
  // Store has to replace the earlier lists: after the first case leaves 0, 1, 1, the second
  // expects 1, 0, 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.status + "/" + c.entry.cls + "/" + c.entry.space + "/" + c.entry.place);
    Store(Answer({c.entry}));
    EXPECT_EQ(Files(0).size(), c.rgb);
    EXPECT_EQ(Files(1).size(), c.sim);
    EXPECT_EQ(Files(2).size(), c.dest);
  }
  // The last case left every list empty, so an entry is stored again before pEntries[0] is read.
  Store(Answer({{"On", "Press", "press.icm", "DownloadRam", "Prtr", "CMYK"}}));
  const ColorProfileEntry& e = GetSheetUiState(&page_)->DeviceProfiles[1].pEntries[0];
  int32_t memory = -1;
  ASSERT_TRUE(FindProfileLocationId("Prof_Memory", &memory));
  EXPECT_EQ(e.dwSrcType, memory);
  EXPECT_EQ(e.dwReserved, kProfileSpaceCmyk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e.szProfileName)), u"Press");
  EXPECT_STREQ(MapWebProfileLocation("DownloadRam"), "Prof_Memory");
  // The location names are compared with case, and an unmatched one gives an empty text, not null.
  EXPECT_STREQ(MapWebProfileLocation("downloadram"), "");
}

TEST_F(DeviceProfilesTest, CountsAndTextsStayWithinTheirFields) {
  std::vector<WebEntry> many(20, {"On", "Scan", "scan.icm", "DownloadHdd", "Scnr", "RGB"});
  Store(Answer(many, 25));
  EXPECT_EQ(Files(0).size(), 20u) << "a count of 25 reads 20";
  Store(Answer(many, -3));
  EXPECT_EQ(Files(0).size(), 20u) << "a negative count read as unsigned";

  // A 64-byte file name without a terminator, a 60-character one, and a location field full to its end.
  const std::string sixty(60, 'f'), full(64, 'g');
  // The 64 g's reach right up to the location field, so a read that looked for a terminator would
  // run on into "DownloadHdd".
  Store(Answer({{"On", std::string(64, 'n'), sixty, "DownloadHdd", "Scnr", "RGB"},
                {"On", "Scan", full, "DownloadHdd", "Scnr", "RGB"},
                {"On", "Scan", "x.icm", std::string(32, 'D'), "Scnr", "RGB"}}));
  // The third entry is dropped because 32 D's name no known location.
  ASSERT_EQ(Files(0).size(), 2u);
  // Names of 60 and of 64 characters both arrive cut to 40.
  EXPECT_EQ(Files(0)[0], std::u16string(40, u'f'));
  EXPECT_EQ(Files(0)[1], std::u16string(40, u'g'));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                GetSheetUiState(&page_)->DeviceProfiles[0].pEntries[0].szProfileName)),
            std::u16string(40, u'n'));
}

}  // namespace
