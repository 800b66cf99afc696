// The display text of a colour profile entry: download name, profile name and the location's display name,
// bounded by the caller's buffer and the fixed fields.
#include "profile_display_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_description.h"
#include "shared_utils.h"

namespace {

// Builds colour profile entries and a small location table in memory, then checks the text
// FormatProfileDisplayName composes from them. The formatter takes no location argument: it finds
// the name through the library-wide device description, so the fixture installs its own before
// each test and puts the earlier one back afterwards. Entries and locations are both filled by
// SetWide, which zeroes the field first and adds no terminator when the text fills it.
void SetWide(WCHAR* field, size_t units, const std::u16string& text) {
  std::memset(field, 0, units * sizeof(WCHAR));
  for (size_t i = 0; i < text.size() && i < units; ++i) field[i] = text[i];
}

class ProfileDisplayNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows that Location does not fill stay all zero, nSize included.
    std::memset(locations_, 0, sizeof(locations_));
    Location(0, "ProfLoc_Computer", 0, u"Computer");
    Location(1, "ProfLoc_HDD", 2, u"HDD");
    desc_.ProfLocationList = locations_;
    previous_ = LibraryDeviceDescription();
    SetLibraryDeviceDescription(&desc_);
  }
  // desc_ and locations_ die with the fixture, so the shared pointer must stop naming them here.
  void TearDown() override { SetLibraryDeviceDescription(previous_); }
  void Location(int i, const char* keyword, int32_t id, const std::u16string& name) {
    locations_[i].nSize = sizeof(OptionItemD);
    std::strcpy(locations_[i].szKeyword, keyword);
    locations_[i].nValue = id;
    SetWide(locations_[i].szDisplayName, 48, name);
  }
  static ColorProfileEntry Entry(const std::u16string& download, const std::u16string& profile, int32_t source) {
    ColorProfileEntry e{};
    SetWide(e.szDownloadName, 41, download);
    SetWide(e.szProfileName, 41, profile);
    e.dwSrcType = source;
    return e;
  }

  DeviceDescription desc_{};
  OptionItemD locations_[4];
  DeviceDescription* previous_ = nullptr;
};

TEST_F(ProfileDisplayNameTest, NamesTheDownloadProfileAndLocation) {
  struct Case {
    std::u16string download, profile;
    int32_t source;
    std::u16string shown;
  } cases[] = {
      {u"F.icc", u"", 2, u"F.icc HDD"},
      {u"F.icc", u"Name", 2, u"F.icc (Name) HDD"},
      {u"F.icc", u"Name", 0, u"F.icc (Name) Computer"},
      {u"F.icc", u"", 7, u"F.icc "},  // an unknown location leaves the location empty
  };
  // Source 2 matches the row whose nValue is 2, so F.icc with Name gives "F.icc (Name) HDD";
  // without a profile name the brackets go too.
  for (const Case& c : cases) {
    const ColorProfileEntry e = Entry(c.download, c.profile, c.source);
    WCHAR out[kProfileDisplayNameUnits];
    ASSERT_EQ(FormatProfileDisplayName(&e, out, std::size(out)), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), c.shown);
  }
}

TEST_F(ProfileDisplayNameTest, StaysWithinFieldsAndTheOutputSize) {
  // Full 41-unit fields without terminators and a 47-character location still give a terminated text.
  ColorProfileEntry e{};
  for (WCHAR& u : e.szDownloadName) u = u'D';
  for (WCHAR& u : e.szProfileName) u = u'P';
  e.dwSrcType = 5;
  // Takes the next row after the two from SetUp; 47 characters leave the last of the 48 units as
  // terminator.
  Location(2, "ProfLoc_Long", 5, std::u16string(47, u'L'));
  WCHAR out[kProfileDisplayNameUnits + 8];
  for (WCHAR& u : out) u = u'#';
  ASSERT_EQ(FormatProfileDisplayName(&e, out, kProfileDisplayNameUnits), 1);
  const std::u16string shown(reinterpret_cast<const char16_t*>(out));
  // Each 41-unit name yields at most 40 characters: 40 + 2 + 40 + 2 + 47 = 131 units, plus the
  // terminator.
  EXPECT_EQ(shown, std::u16string(40, u'D') + u" (" + std::u16string(40, u'P') + u") " + std::u16string(47, u'L'));
  EXPECT_EQ(out[kProfileDisplayNameUnits], u'#');

  // A short buffer is cut and terminated; nothing past it is written.
  for (WCHAR& u : out) u = u'#';
  // A size of 10 counts the terminator, leaving room for 9 characters.
  ASSERT_EQ(FormatProfileDisplayName(&e, out, 10), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), std::u16string(9, u'D'));
  EXPECT_EQ(out[10], u'#');

  EXPECT_EQ(FormatProfileDisplayName(nullptr, out, 10), 0);
  EXPECT_EQ(FormatProfileDisplayName(&e, out, 0), 0);
}

}  // namespace
