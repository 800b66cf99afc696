// The stored copy of the middle server's questions (ControlInfo) and the default answers (InterimUI).
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interim_answers.h"
#include "key_material.h"
#include "middle_server_cache.h"
#include "printer_fixture.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Cuts to size - 1 bytes and always terminates. Where a test passes too much on purpose, this cut
// comes before the one made by storing: 300 letters put into the 256 bytes of textDefault are 255
// before anything is written.
void Put(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// These tests work without a dialog. They fill setting_, write it with WriteControlInfo or turn it
// into answers with StoreDefaultInterimAnswers, and read the printer's stored values back. Every
// field a test does not set is zero, so an expected 0 or empty text may rest on SetUp alone.
class MiddleServerRecords : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    const std::u16string keys = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(keys.c_str())));
    setting_ = std::make_unique<MiddleServerSetting>();
    std::memset(setting_.get(), 0, sizeof(MiddleServerSetting));
  }
  void TearDown() override {
    ResetKeyMaterial();
    OfficePrinterTest::TearDown();
  }
  // Fills the slot the caller names and leaves the count alone, so each test sets setting_->count
  // itself. Questions are required (3) unless changed. A slot used again keeps the fields of its
  // type from before, such as the date parts.
  MiddleServerItem& Item(int i, uint8_t type, const std::string& key) {
    MiddleServerItem& item = setting_->items[i];
    item.number = static_cast<uint8_t>(i + 1);
    item.type = type;
    Put(item.key, sizeof(item.key), key);
    Put(item.caption, sizeof(item.caption), "Question " + key);
    item.inputState = 3;
    return item;
  }
  // The answer text of one field, decrypted.
  std::string Clear(const InterimAnswer& a, size_t offset, int32_t area, size_t lengthAt) {
    // Here the offsets count from the start of the whole answer, where value begins at 36; offset
    // 37 is therefore value + 1. The area is copied because it is decrypted in place.
    std::vector<char> field(a.value + offset - 36 + 0, a.value + offset - 36 + area);
    int16_t length;
    // The length is a 16-bit number at the next even offset behind the area: 36 + 17 = 53 gives
    // 54, and 36 + 401 = 437 gives 438.
    std::memcpy(&length, reinterpret_cast<const BYTE*>(&a) + lengthAt, 2);
    // An empty answer has the length 0 and is not decrypted at all.
    if (length == 0) return "";
    // The length passed in is that of the encrypted bytes; the one returned is that of the clear
    // text.
    const uint32_t n = DecryptUiStringAes(printer_, field.data(), static_cast<uint32_t>(length), area);
    return std::string(field.data(), n);
  }
  // Reads the lasting answers, not the Tmp record that the dialog works with.
  InterimUI ReadAnswers() {
    InterimUI record{};
    EXPECT_TRUE(ReadInterimUI(printer_, reinterpret_cast<BYTE*>(&record)));
    return record;
  }
  std::unique_ptr<MiddleServerSetting> setting_;
};

TEST_F(MiddleServerRecords, ControlInfoKeepsTenOfTwelveItemsAndReadsBackEveryType) {
  Put(setting_->identifier, sizeof(setting_->identifier), "form-7");
  // Two more than the stored form has room for. The count itself is kept as 12, so a reader must
  // not use it as the number of items present.
  setting_->count = 12;
  MiddleServerItem& text = Item(0, 1, "name");
  Put(text.textDefault, sizeof(text.textDefault), std::string(300, 'n'));
  Put(text.text2, sizeof(text.text2), "kept");
  Put(text.shortText, sizeof(text.shortText), "short");
  text.visibility = 1;
  text.textFlags[0] = 2;
  text.textFlags[2] = 4;
  MiddleServerItem& number = Item(1, 2, "count");
  number.numberDefault = -42;
  number.numberMinimum = -100;
  number.numberMaximum = 100;
  MiddleServerItem& yesNo = Item(2, 3, "agree");
  // Any value other than 0 and 1 shows whether the flag is normalised; 7 is read back as 1.
  yesNo.yesNoDefault = 7;
  Put(yesNo.yesNoFirst, sizeof(yesNo.yesNoFirst), "Yes");
  Put(yesNo.yesNoSecond, sizeof(yesNo.yesNoSecond), "No");
  MiddleServerItem& date = Item(3, 4, "when");
  date.dateYear = 2026;
  Put(date.dateMonth, 8, "12");
  Put(date.dateZoneHours, 8, "-5");
  Put(date.dateZoneMinutes, 8, "30");
  date.dateFormat = 4;
  MiddleServerItem& list = Item(4, 6, "colour");
  Put(list.listDefault, sizeof(list.listDefault), "red");
  list.listChoices.count = 200;  // the device's byte; the stored form has room for 20
  for (int i = 0; i < 20; ++i) {
    Put(list.listChoices.entries[i].name, 32, "c" + std::to_string(i));
    // 135 characters fit the field in memory, but the stored form keeps 127 of them.
    Put(list.listChoices.entries[i].text, 136, std::string(135, 'T'));
  }
  MiddleServerItem& t9 = Item(5, 9, "dept");
  Put(t9.type9.defaultText, 256, "Sales");
  Put(t9.type9.text289, 16, "fifteen-chars!!");
  MiddleServerItem& t7 = Item(6, 7, "kept7");
  // The last of the texts is used, so a copy that stops early would be noticed.
  Put(t7.type7Texts[19], 32, "last");
  for (int i = 7; i < 12; ++i) Item(i, 5, "m" + std::to_string(i));
  // All 40 letters fit in memory. The 31 read back below are the cut made by the stored form.
  Put(setting_->closingText, sizeof(setting_->closingText), std::string(40, 'z'));

  WriteControlInfo(printer_, 9, setting_.get());
  auto back = std::make_unique<MiddleServerSetting>();
  // Filled with a byte that is not zero, so that the empty eleventh item below proves that the
  // read clears what it does not fill.
  std::memset(back.get(), 0xEE, sizeof(MiddleServerSetting));
  ASSERT_EQ(ReadControlInfo(printer_, back.get()), 1);
  EXPECT_STREQ(back->identifier, "form-7");
  EXPECT_EQ(back->count, 12);
  EXPECT_EQ(back->closingText, std::string(31, 'z'));
  EXPECT_EQ(back->items[10].type, 0) << "only ten items are kept";
  EXPECT_EQ(back->items[0].textDefault, std::string(255, 'n'));
  EXPECT_STREQ(back->items[0].caption, "Question name");
  EXPECT_STREQ(back->items[0].text2, "kept");
  EXPECT_STREQ(back->items[0].shortText, "short");
  EXPECT_EQ(back->items[0].textFlags[0], 2);
  EXPECT_EQ(back->items[0].textFlags[2], 4);
  EXPECT_EQ(back->items[0].inputState, 3);
  EXPECT_EQ(back->items[1].numberDefault, -42);
  EXPECT_EQ(back->items[1].numberMinimum, -100);
  EXPECT_EQ(back->items[2].yesNoDefault, 1);
  EXPECT_STREQ(back->items[2].yesNoSecond, "No");
  EXPECT_EQ(back->items[3].dateYear, 2026);
  EXPECT_STREQ(back->items[3].dateZoneHours, "-5");
  EXPECT_EQ(back->items[3].dateFormat, 4);
  EXPECT_EQ(back->items[4].listChoices.count, 20);
  EXPECT_STREQ(back->items[4].listChoices.entries[19].name, "c19");
  EXPECT_EQ(std::strlen(back->items[4].listChoices.entries[0].text), 127u);
  EXPECT_STREQ(back->items[5].type9.defaultText, "Sales");
  EXPECT_STREQ(back->items[5].type9.text289, "fifteen-chars!!");
  EXPECT_STREQ(back->items[6].type7Texts[19], "last");
  // The tenth item is the last one kept, so it must still be complete.
  EXPECT_STREQ(back->items[9].key, "m9");
}

TEST_F(MiddleServerRecords, AStoredCopyOfAnotherVersionOrSizeReadsAsAbsent) {
  setting_->count = 1;
  Item(0, 1, "a");
  WriteControlInfo(printer_, 3, setting_.get());
  WriteRenewalFlag(printer_, 3);
  HKEY key;
  ASSERT_TRUE(OpenMiddleServerKey(printer_, &key, FALSE));
  std::vector<BYTE> stored(kControlInfoSize);
  DWORD size = kControlInfoSize, type = 0;
  // The raw bytes are fetched so that a single property can be spoiled at a time, first the size
  // and then the version.
  ASSERT_EQ(RegQueryValueExW(key, WSTR("ControlInfo"), nullptr, &type, stored.data(), &size), ERROR_SUCCESS);
  // Another size: ignored, nothing else touched.
  ASSERT_EQ(RegSetValueExW(key, WSTR("ControlInfo"), 0, REG_BINARY, stored.data(), kControlInfoSize - 1),
            ERROR_SUCCESS);
  // With a null target the call only tells whether a usable copy exists.
  EXPECT_EQ(ReadControlInfo(printer_, nullptr), 0);
  int32_t renewal = 0;
  // A copy of the wrong size leaves the renewal flag in place, unlike the wrong version further
  // down.
  EXPECT_TRUE(ReadRenewalFlag(printer_, &renewal));
  // Version 42.05: absent, and the renewal value goes so that the next sync fetches again.
  const double old = 42.05;
  // The version is a double at byte 8 of the stored block.
  std::memcpy(stored.data() + 8, &old, sizeof(old));
  // Written in full size again, so that now only the version is wrong.
  ASSERT_EQ(RegSetValueExW(key, WSTR("ControlInfo"), 0, REG_BINARY, stored.data(), kControlInfoSize), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ReadControlInfo(printer_, nullptr), 0);
  EXPECT_FALSE(ReadRenewalFlag(printer_, &renewal));
}

TEST_F(MiddleServerRecords, NoQuestionsLeaveTheStoredAnswersUntouched) {
  // A pattern no real answer record would have, so any byte written over it shows in the
  // comparison.
  std::vector<BYTE> mine(kInterimRecordSize, 0x5A);
  ASSERT_TRUE(WriteInterimUI(printer_, mine.data()));
  setting_->count = 0;
  // Having no questions counts as success, although neither of the two records is written.
  EXPECT_TRUE(StoreDefaultInterimAnswers(printer_, setting_.get()));
  std::vector<BYTE> back(kInterimRecordSize);
  ASSERT_TRUE(ReadInterimUI(printer_, back.data()));
  EXPECT_EQ(back, mine);
  // The Tmp record was not created either, so this read has to fail.
  EXPECT_FALSE(ReadInterimUITmp(printer_, back.data()));
}

TEST_F(MiddleServerRecords, DefaultAnswersByKind) {
  Put(setting_->identifier, 32, "form-8");
  Put(setting_->closingText, 48, "bye");
  setting_->count = 6;
  MiddleServerItem& list = Item(0, 6, "colour");
  // "BLUE" matches the choice "Blue" when case is ignored. The stored answer takes the spelling of
  // the choice, not that of the default.
  Put(list.listDefault, 32, "BLUE");
  list.listChoices.count = 2;
  Put(list.listChoices.entries[0].name, 32, "red");
  Put(list.listChoices.entries[1].name, 32, "Blue");
  MiddleServerItem& noDefault = Item(1, 4, "when");
  noDefault.dateFormat = 2;
  noDefault.dateNoDefault = 1;
  // A month is given although the date has no default, which shows that the flag wins over the
  // parts.
  Put(noDefault.dateMonth, 8, "5");
  Item(2, 2, "same").numberDefault = 5;
  Put(Item(3, 1, "same").textDefault, 256, "text answer");
  MiddleServerItem& clamp = Item(4, 4, "clamped");
  // Each part is moved to the nearest limit: year -3 to 0, month 13 to 12, day 0 to 1, minute 99
  // to 59 and zone +14 to 13. The hour "+7" is in range and only loses its plus.
  clamp.dateYear = -3;
  Put(clamp.dateMonth, 8, "13");
  Put(clamp.dateDay, 8, "0");
  Put(clamp.dateHour, 8, "+7");
  Put(clamp.dateMinute, 8, "99");
  Put(clamp.dateZoneHours, 8, "+14");
  Put(clamp.dateZoneMinutes, 8, "-10");
  Item(5, 3, "ok").yesNoDefault = 1;

  ASSERT_TRUE(StoreDefaultInterimAnswers(printer_, setting_.get()));
  InterimUI r = ReadAnswers();
  InterimUI tmp{};
  ASSERT_TRUE(ReadInterimUITmp(printer_, reinterpret_cast<BYTE*>(&tmp)));
  // The defaults go into both records, so a dialog opened next starts from the same answers.
  EXPECT_EQ(std::memcmp(&r, &tmp, sizeof(r)), 0);
  EXPECT_EQ(r.count, 6);
  // No renewal flag was written in this test, so the revision is 0.
  EXPECT_EQ(r.renewal, 0u);
  EXPECT_STREQ(r.identifier, "form-8");
  EXPECT_STREQ(r.closingText, "bye");
  // The list default differs only in case from a choice: that choice, flag set.
  EXPECT_EQ(Clear(r.answers[0], 36, 33, 70), "Blue");
  EXPECT_EQ(r.answers[0].value[36], 1);
  // No default: seven empty parts, the format kept.
  EXPECT_EQ(r.answers[1].value[0], 2);
  // Year, month, day, hour, minute, zone hours and zone minutes. The first starts at 37 because
  // byte 36 holds the format.
  const size_t at[7] = {37, 56, 76, 96, 116, 136, 156};
  const size_t length[7] = {54, 74, 94, 114, 134, 154, 174};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(Clear(r.answers[1], at[k], 17, length[k]), "") << k;
  // The same name with another kind: two answers, each found by its kind.
  EXPECT_EQ(FindInterimAnswer(&setting_->items[2], &r), &r.answers[2]);
  EXPECT_EQ(FindInterimAnswer(&setting_->items[3], &r), &r.answers[3]);
  // Numbers are kept as decimal text.
  EXPECT_EQ(Clear(r.answers[2], 36, 17, 54), "5");
  EXPECT_EQ(Clear(r.answers[3], 36, 401, 438), "text answer");
  // Clamped date parts; zone minutes "-10" give 0 and plain hours.
  const char* want[7] = {"0", "12", "1", "7", "59", "13", "0"};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(Clear(r.answers[4], at[k], 17, length[k]), want[k]) << k;
  EXPECT_EQ(Clear(r.answers[5], 36, 17, 54), "1");
}

// 16 to 45 minutes become 30, and 46 becomes 0 without adding to the hour, so "-3" with "46" stays
// at -3. A minus on the minutes reaches the hours only when the hours are 0 and 30 minutes remain:
// "-45" gives "-0" and "30", while "-10" gives a plain "0" and "0".
TEST_F(MiddleServerRecords, ZoneMinutesRoundToHalfHoursWithTheirSign) {
  struct Case {
    const char* minutes;
    const char* hours;
    const char* wantHours;
    const char* wantMinutes;
  } cases[] = {{"-45", "0", "-0", "30"}, {"-10", "0", "0", "0"},    {"+16", "3", "3", "30"},
               {"46", "-3", "-3", "0"},  {"-30", "-3", "-3", "30"}, {"", "", "0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.minutes) + " " + c.hours);
    setting_->count = 1;
    MiddleServerItem& date = Item(0, 4, "zone");
    Put(date.dateZoneHours, 8, c.hours);
    Put(date.dateZoneMinutes, 8, c.minutes);
    ASSERT_TRUE(StoreDefaultInterimAnswers(printer_, setting_.get()));
    InterimUI r = ReadAnswers();
    EXPECT_EQ(Clear(r.answers[0], 136, 17, 154), c.wantHours);
    EXPECT_EQ(Clear(r.answers[0], 156, 17, 174), c.wantMinutes);
  }
}

TEST_F(MiddleServerRecords, FindTakesTheFirstOfSameNameAndKindWithinTheCount) {
  InterimUI r{};
  r.count = 12;  // read as 10
  for (int i = 0; i < 10; ++i) {
    // The first two answers share the name "dup"; the others are "k2" to "k9".
    Put(r.answers[i].key, 32, i < 2 ? "dup" : "k" + std::to_string(i));
    r.answers[i].kind = 1;
  }
  MiddleServerItem item{};
  Put(item.key, 32, "dup");
  item.type = 1;
  EXPECT_EQ(FindInterimAnswer(&item, &r), &r.answers[0]);
  item.type = 2;
  EXPECT_EQ(FindInterimAnswer(&item, &r), nullptr);
  Put(item.key, 32, "k9");
  item.type = 1;
  EXPECT_EQ(FindInterimAnswer(&item, &r), &r.answers[9]);
  // The tenth answer is still in the record, but with a count of 9 the search ends before it.
  r.count = 9;
  EXPECT_EQ(FindInterimAnswer(&item, &r), nullptr);
}

}  // namespace
