// Interim-screen values: the current item of the middle-server answers, decrypted and formatted.
#include "interim_values.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "jobticket_fixture.h"
#include "ui_encryption.h"

namespace {

using jobtest::JobTicketTest;

// Builds an interim-screen record in memory and reads it back through placeholders. Secret writes
// an encrypted value with its length into an item, pdev_.nInterimIndex selects the current item,
// and Get resolves one placeholder against the record. The last test goes one step further and
// expands a whole command, to see what reaches the driver's output. The record is zeroed before
// each test, so a field that is not set reads as kind 0 with length 0.
class InterimTest : public JobTicketTest {
 protected:
  void SetUp() override {
    JobTicketTest::SetUp();
    record_.assign(kInterimUISize, 0);
  }
  BYTE* Item(int i) { return record_.data() + interim_ui::kFirstItem + interim_ui::kItemSize * i; }
  // Encrypts the text in a work buffer and stores the cipher bytes with their count, not the
  // length of the text. The callers put the count at the first even offset behind the field: 37 +
  // 17 gives 54, while 56 + 17 = 73 gives 74. It is copied bytewise as an int16_t.
  void Secret(BYTE* item, size_t offset, size_t size, size_t lengthOffset, const char* text) {
    std::vector<char> work(size + 1, 0);
    std::strcpy(work.data(), text);
    const uint32_t n = EncryptUiStringAes(printer_, work.data(), static_cast<uint32_t>(size));
    ASSERT_GT(n, 0u);
    std::memcpy(item + offset, work.data(), n);
    const int16_t len = static_cast<int16_t>(n);
    std::memcpy(item + lengthOffset, &len, 2);
  }
  void SetCount(int16_t n) { std::memcpy(&record_[interim_ui::kItemCount], &n, 2); }
  std::string Get(const std::string& placeholder) {
    std::vector<char> value(kPlaceholderValueBuffer + 1, 0);
    size_t length = 0;
    int cipher = 0;
    const BYTE* record = record_.data();
    // A refused placeholder becomes "<fail>", so the tests can tell it from one that succeeds with
    // an empty value.
    if (!ResolvePlaceholder(&devobj_, nullptr, placeholder.c_str(), value.data(), kPlaceholderValueBuffer, &length,
                            &cipher, &record))
      return "<fail>";
    return std::string(value.data(), length);
  }
  std::vector<BYTE> record_;
};

TEST_F(InterimTest, CountNumberAndKinds) {
  // The count is limited to the range 0 to 10: 12 reads as 10 and -2 as 0.
  SetCount(12);
  EXPECT_EQ(Get("%s{(InpControlCount),4,,}"), "10");
  SetCount(-2);
  EXPECT_EQ(Get("%s{(InpControlCount),4,,}"), "0");
  // Byte 32 of an item is its kind and, for the date-and-time kind 4, byte 36 is the form from
  // which the type name gets its digit.
  Item(1)[32] = 4;
  Item(1)[36] = 3;
  // The index counts from 0 but the control number from 1, so index 1 reads as "2".
  pdev_.nInterimIndex = 1;
  EXPECT_EQ(Get("%s{(InpControlNumber),4,,}"), "2");
  EXPECT_EQ(Get("%s{(InpControlType),16,,}"), "DATEANDTIME3");
  Item(1)[36] = 7;  // no such date-and-time form
  EXPECT_EQ(Get("%s{(InpControlType),16,,}"), "<fail>");
  Item(1)[32] = 7;
  EXPECT_EQ(Get("%s{(InpControlType),16,,}"), "<fail>");
  EXPECT_EQ(Get("%s{API(InpControlCount),4,,}"), "<fail>");  // driver values only
}

TEST_F(InterimTest, DatesTimeZonesAndToggles) {
  BYTE* item = Item(0);
  item[32] = 4;
  item[36] = 4;
  // The seven fields are year, month, day, hour, minute, zone hour and zone minute, each with its
  // own length. Values are stored as typed and padded to two digits when read.
  Secret(item, 37, 17, 54, "2024");
  Secret(item, 56, 17, 74, "3");
  Secret(item, 76, 17, 94, "9");
  Secret(item, 96, 17, 114, "7");
  Secret(item, 116, 17, 134, "45");
  Secret(item, 136, 17, 154, "-5");
  Secret(item, 156, 17, 174, "30");
  EXPECT_EQ(Get("%s{(InpDateTimeYear),8,,}"), "2024");
  EXPECT_EQ(Get("%s{(InpDateTimeMonth),8,,}"), "03");
  EXPECT_EQ(Get("%s{(InpDateTimeTZHour),8,,}"), "-05");
  // The sign is stored with the zone hour only. Read alone, the zone minute takes it over and
  // gives -30; in the joined form below the hour already shows it and the minute stays 30.
  EXPECT_EQ(Get("%s{(InpDateTimeTZMinute),8,,}"), "-30");
  EXPECT_EQ(Get("%s{(InpDateTime4),64,,}"), "2024,03,09,07,45,-05,30");
  // Form 2 stops after the day, but the commas of the four unused fields remain.
  EXPECT_EQ(Get("%s{(InpDateTime2),64,,}"), "2024,03,09,,,,");
  // A zone hour of zero loses its minus sign.
  Secret(item, 136, 17, 154, "-0");
  EXPECT_EQ(Get("%s{(InpDateTimeTZHour),8,,}"), "00");
  // An empty field gives an empty value; a stored length beyond its field is refused.
  const int16_t none = 0, tooLong = 40;
  std::memcpy(item + 134, &none, 2);
  EXPECT_EQ(Get("%s{(InpDateTimeMinute),8,,}"), "");
  std::memcpy(item + 134, &tooLong, 2);
  EXPECT_EQ(Get("%s{(InpDateTimeMinute),8,,}"), "<fail>");

  BYTE* toggle = Item(2);
  toggle[32] = 3;
  pdev_.nInterimIndex = 2;
  Secret(toggle, 36, 17, 54, "0");
  EXPECT_EQ(Get("%s{(InpToggleValue),8,,}"), "false");
  Secret(toggle, 36, 17, 54, "1");
  EXPECT_EQ(Get("%s{(InpToggleValue),8,,}"), "true");
  // Number reading skips leading blanks and stops at the first character that is not a digit, so
  // "-42" remains.
  Secret(toggle, 36, 17, 54, "  -42x");
  EXPECT_EQ(Get("%s{(InpNumericValue),8,,}"), "-42");
}

TEST_F(InterimTest, ScreenIdAsStoredAndNoRecord) {
  std::memcpy(&record_[interim_ui::kScreenId], "Caf\xE9", 4);
  EXPECT_EQ(Get("%s{(InterimScreenID),32,UTF8,}"), "Caf\xE9");  // delivered unconverted
  // The same bytes and the same UTF8 request as above, but the control id is converted: E9 becomes
  // C3 A9.
  std::memcpy(Item(0), "Caf\xE9", 4);
  EXPECT_EQ(Get("%s{(InpControlID),32,UTF8,}"), "Caf\xC3\xA9");
  std::vector<char> value(kPlaceholderValueBuffer + 1, 0);
  size_t length = 0;
  int cipher = 0;
  EXPECT_EQ(ResolvePlaceholder(&devobj_, nullptr, "%s{(InpControlCount),4,,}", value.data(), kPlaceholderValueBuffer,
                               &length, &cipher, nullptr),
            0);
}

}  // namespace

namespace {

// Answers come from a device's interim screen: one that would break its PJL line leaves the command out.
TEST_F(InterimTest, AnswerThatBreaksTheLineIsLeftOut) {
  Item(0)[32] = 1;
  // The quote would close the PJL string and the line break would start a second command. The
  // expansion still reports success; the command is just not written.
  Secret(Item(0), 36, 401, 438, "x\"\r\n@PJL SET HOLD=OFF");
  const BYTE* record = record_.data();
  jobtest::RecordingDriver host;
  EXPECT_NE(ExpandCommandText(&devobj_, &host, R"("@PJL SET V=\"%s{(InpStringValue),400,,}\"\r\n")", &record), 0);
  EXPECT_TRUE(host.writes.empty());
  Secret(Item(0), 36, 401, 438, "plain answer");
  EXPECT_NE(ExpandCommandText(&devobj_, &host, R"("@PJL SET V=\"%s{(InpStringValue),400,,}\"\r\n")", &record), 0);
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.writes[0], "@PJL SET V=\"plain answer\"\r\n");
}

}  // namespace
