// The header/footer choices and the device merge: which rows the device's answer registers and names, what
// each record holds, that the master copy comes back before every merge, and that the device's texts are
// read inside their fields.
#include <cstring>
#include <string>

#include "owner_draw.h"
#include "stamp_layout_fixture.h"

using namespace layouttest;

namespace {

// The parts of a device entry that these tests vary. Answer leaves the entry's other fields zero,
// and tests that need them write them straight into the list.
struct Entry {
  std::string state, name, date, time;
};

// Answer writes a raw device answer, Merge turns it into choices and records, and Name and
// ComboText read a choice back as its plain name and as its drawn text.
class HeaderFooterMerge : public LayoutTest {
 protected:
  // Means that the count is the number of entries given. It lies outside the counts the tests pass
  // themselves: 0, -3 and 25.
  static constexpr int kAsGiven = 1000;
  void Answer(std::initializer_list<Entry> entries, int count = kAsGiven) {
    // Clears the whole answer, so no entry, text or switch of an earlier one can reach the next
    // merge.
    std::memset(Ui()->HeaderFooterList, 0, sizeof(Ui()->HeaderFooterList));
    int i = 0;
    for (const Entry& e : entries) {
      DevHeaderFooterEntry& d = HfList()->entries[i++];
      PUT(d.state, e.state);
      PUT(d.name, e.name);
      PUT(d.dateFormat, e.date);
      PUT(d.timeFormat, e.time);
    }
    // The count can be made to disagree with the entries written, which lets a test show what the
    // merge does with a count that is zero, negative or too large.
    HfList()->count = static_cast<int16_t>(count == kAsGiven ? i : count);
    Ui()->bHeaderFooterRead = 1;
  }
  void Merge() { MergeDeviceHeaderFooterChoices(nullptr, &page_); }
  static std::u16string Name(int row) {
    WCHAR name[49];
    GetChoiceName(HeaderFooterChoices()[row], name);
    return uilibtest::Wide(name);
  }
  static std::u16string ComboText(int row) {
    WCHAR text[64] = {};
    MarkedComboItemText(&HeaderFooterChoices()[row], text, 64);
    return uilibtest::Wide(text);
  }
};

TEST_F(HeaderFooterMerge, EntriesSwitchedExactlyOnAreRegistered) {
  // Date keys map to their number less one, so Date3 gives 2 and Date5 gives 4, while Time2 gives
  // 2 unchanged. An unknown key gives 0, the same as Date1. The state must match "On" exactly:
  // other case or a trailing space leaves the row unregistered and its formats at 0.
  struct Case {
    Entry entry;
    bool registered;
    uint16_t date, time;
  } cases[] = {
      {{"On", "Dept", "Date3", "Time2"}, true, 2, 2},       {{"On", "Sales", "Date1", "Time1"}, true, 0, 1},
      {{"On", "Legal", "Date5", ""}, true, 4, 0},           {{"On", "Odd", "Date9", "Time3"}, true, 0, 0},
      {{"On", "Lower", "date2", "time2"}, true, 0, 0},      {{"on", "Lowercase", "Date3", "Time2"}, false, 0, 0},
      {{"On ", "Trailing", "Date3", "Time2"}, false, 0, 0}, {{"Off", "Off", "Date3", "Time2"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    Answer({c.entry});
    Merge();
    const DevHeaderFooterRow& row = DevHeaderFooterRows()[0];
    EXPECT_EQ(HeaderFooterChoices()[0].bRegistered, c.registered) << c.entry.state << "/" << c.entry.name;
    EXPECT_EQ(row.bSettingOn, c.registered) << c.entry.name;
    EXPECT_EQ(row.wDevDateFormat, c.date) << c.entry.name;
    EXPECT_EQ(row.wDevTimeFormat, c.time) << c.entry.name;
    const std::u16string name = uilibtest::Wide(c.entry.name.c_str());
    // A registered row shows the device's name behind an asterisk; otherwise the description's own
    // name stays, without one.
    EXPECT_EQ(ComboText(0), c.registered ? u"*" + name : u"Header/Footer 1") << c.entry.name;
    // An answer whose single entry is switched off is still not an empty answer.
    EXPECT_EQ(Ui()->bHeaderFooterEmpty, 0);
  }
}

TEST_F(HeaderFooterMerge, EachSwitchOfTheEntryFillsItsOwnField) {
  Answer({{"On", "All", "Date2", "Time1"}});
  DevHeaderFooterEntry& e = HfList()->entries[0];
  // The order here must match that of `got` below, since the two are compared by index.
  char* switches[8] = {e.headerUserName, e.headerDateTime, e.headerSerialNum, e.headerJobNum,
                       e.footerUserName, e.footerDateTime, e.footerSerialNum, e.footerJobNum};
  for (int on = 0; on < 8; ++on) {
    // Writes into the same entry without a new Answer, so each merge also has to clear the field
    // that the previous round set.
    for (int k = 0; k < 8; ++k) Put(switches[k], 32, k == on ? "On" : "Off");
    Merge();
    const DevHeaderFooterRow& r = DevHeaderFooterRows()[0];
    const uint8_t got[8] = {r.bHeaderUserName, r.bHeaderDateTime, r.bHeaderSerialNum, r.bHeaderJobNum,
                            r.bFooterUserName, r.bFooterDateTime, r.bFooterSerialNum, r.bFooterJobNum};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], k == on ? 1 : 0) << "switch " << on << " field " << k;
  }
}

TEST_F(HeaderFooterMerge, EmptyOrUnreadAnswersKeepTheDescriptionNames) {
  Answer({{"On", "Dept", "Date3", "Time2"}});
  Merge();
  ASSERT_EQ(Name(0), u"Dept");

  // Not read: nothing happens, the last merge stands.
  Ui()->bHeaderFooterRead = 0;
  Merge();
  EXPECT_EQ(Name(0), u"Dept");

  // The entry is filled in both times, so the result comes from the count alone: zero and negative
  // counts are both taken as an empty answer.
  for (int count : {0, -3}) {
    Answer({{"On", "Dept", "Date3", "Time2"}}, count);
    Merge();
    EXPECT_EQ(Ui()->bHeaderFooterEmpty, 1) << count;
    EXPECT_EQ(Name(0), u"Header/Footer 1") << count;
    EXPECT_EQ(HeaderFooterChoices()[0].bRegistered, 0) << count;
    EXPECT_EQ(DevHeaderFooterRows()[0].bSettingOn, 0) << "no record of an earlier answer stays";
  }
}

TEST_F(HeaderFooterMerge, AShorterAnswerLeavesNoStaleRow) {
  Answer({{"On", "One", "Date1", ""}, {"On", "Two", "Date2", ""}, {"On", "Three", "Date3", ""}});
  Merge();
  ASSERT_EQ(Name(2), u"Three");
  // Another printer's sheet, or the same device later, with one setting.
  Answer({{"On", "Only", "Date4", ""}});
  Merge();
  EXPECT_EQ(Name(0), u"Only");
  // The rows count from 0 and the names from 1, so row 1 is back to "Header/Footer 2" and row 2 to
  // "Header/Footer 3".
  for (int i : {1, 2}) {
    EXPECT_EQ(Name(i), u"Header/Footer " + uilibtest::Wide(std::to_string(i + 1).c_str()));
    EXPECT_EQ(HeaderFooterChoices()[i].bRegistered, 0);
    EXPECT_EQ(DevHeaderFooterRows()[i].bSettingOn, 0);
    EXPECT_EQ(DevHeaderFooterRows()[i].szSettingName[0], 0);
  }
}

TEST_F(HeaderFooterMerge, DeviceTextsAreReadInsideTheirFields) {
  // The name is far longer than the 31 characters the record keeps, and the count is higher than
  // the 20 entries that are read.
  Answer({{"On", std::string(400, 'N'), "Date2", "Time2"}}, 25);
  DevHeaderFooterEntry& e = HfList()->entries[0];
  PUT(e.headerText, std::string(160, 'h'));
  PUT(e.footerText, std::string(160, 'f'));
  // 5 + 27 makes 32 characters, so the text begins with a valid key but does not end after it.
  PUT(e.dateFormat, "Date2" + std::string(27, 'x'));
  // Switches on entries 1 to 19, so that row 19 proves the last entry was read and row 20 that the
  // merge stopped there.
  for (int i = 1; i < 20; ++i) Put(HfList()->entries[i].state, 34, "On");
  Merge();
  const DevHeaderFooterRow& r = DevHeaderFooterRows()[0];
  EXPECT_EQ(uilibtest::Wide(r.szSettingName), std::u16string(31, u'N'));
  EXPECT_EQ(uilibtest::Wide(r.szHeaderText), std::u16string(127, u'h'));
  EXPECT_EQ(uilibtest::Wide(r.szFooterText), std::u16string(127, u'f'));
  EXPECT_EQ(r.wDevDateFormat, 0) << "a date key with more after it is no date key";
  EXPECT_EQ(Name(0), std::u16string(31, u'N'));
  // A count past 20 reads 20 entries; the end row stays the end.
  EXPECT_EQ(HeaderFooterChoices()[19].bRegistered, 1);
  EXPECT_EQ(HeaderFooterChoices()[20].szKeyword[0], 0);
}

}  // namespace
