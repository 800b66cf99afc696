// The middle server's questions as the device sends them (MiddleServerSetting), their stored per-user copy
// (ControlInfo) and the user's answers (InterimUI). All packed, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One choice of a list question: what an answer stores and what the list shows.
struct MiddleServerChoice {
  char name[32];
  char text[136];
};
struct MiddleServerChoiceList {
  uint8_t count;  // set by the device; at most 20 are used
  MiddleServerChoice entries[20];
};
static_assert(sizeof(MiddleServerChoice) == 168 && sizeof(MiddleServerChoiceList) == 3361);

// The value area of the two second-layout text questions (types 9 and 10).
struct MiddleServerTextArea {
  char defaultText[256];
  uint8_t inputMode;
  char text257[32];
  char text289[16];
  uint8_t charClass;
  uint8_t minLength;
  uint8_t extra;
};
static_assert(sizeof(MiddleServerTextArea) == 308);

// One question of the device's record; texts are 8-bit and terminated within their fields.
struct MiddleServerItem {
  uint8_t number;
  char caption[64];
  char text2[256];     // kept, never shown
  char key[32];        // the name under which the answer is sent
  uint8_t visibility;  // 2 hides the question
  uint8_t inputState;  // 1 optional, 2 hidden, 3 required, 4 read-only
  char shortText[8];
  uint8_t type;  // 1 text, 2 number, 3 yes/no, 4 date and time, 5 message, 6 list, 9 and 10 text
  // type 1
  char textDefault[256];
  uint8_t textFlags[4];  // input mode, character class, minimum length, one more
  // type 2
  int32_t numberDefault;
  uint8_t numberInputMode;
  uint8_t numberByte;
  uint8_t numberPad[2];
  int32_t numberMinimum;
  int32_t numberMaximum;
  // type 3
  uint8_t yesNoDefault;
  char yesNoFirst[32];
  char yesNoSecond[32];
  uint8_t yesNoPad;
  // type 4
  int16_t dateYear;
  char dateMonth[8];
  char dateDay[8];
  char dateHour[8];
  char dateMinute[8];
  char dateZoneHours[8];
  char dateZoneMinutes[8];
  uint8_t dateFormat;
  uint8_t dateNoDefault;
  // type 5
  char message[256];
  // type 6
  char listDefault[32];
  uint8_t listByte;
  MiddleServerChoiceList listChoices;
  // type 7
  uint8_t type7Byte;
  char type7Texts[20][32];
  uint8_t type7Byte2;
  MiddleServerChoiceList type7Choices;
  // types 9 and 10
  MiddleServerTextArea type9;
  MiddleServerTextArea type10;
  uint8_t reserved;
};
static_assert(sizeof(MiddleServerItem) == 9028);
static_assert(offsetof(MiddleServerItem, key) == 321 && offsetof(MiddleServerItem, type) == 363 &&
              offsetof(MiddleServerItem, textFlags) == 620 && offsetof(MiddleServerItem, numberDefault) == 624 &&
              offsetof(MiddleServerItem, numberMinimum) == 632 && offsetof(MiddleServerItem, yesNoDefault) == 640 &&
              offsetof(MiddleServerItem, yesNoSecond) == 673 && offsetof(MiddleServerItem, dateYear) == 706 &&
              offsetof(MiddleServerItem, dateZoneHours) == 740 && offsetof(MiddleServerItem, dateFormat) == 756 &&
              offsetof(MiddleServerItem, message) == 758 && offsetof(MiddleServerItem, listDefault) == 1014 &&
              offsetof(MiddleServerItem, listChoices) == 1047 && offsetof(MiddleServerItem, type7Byte) == 4408 &&
              offsetof(MiddleServerItem, type7Byte2) == 5049 && offsetof(MiddleServerItem, type7Choices) == 5050 &&
              offsetof(MiddleServerItem, type9) == 8411 && offsetof(MiddleServerItem, type10) == 8719);

inline constexpr int kMiddleServerItems = 100;
inline constexpr int kMiddleServerUsedItems = 10;

struct MiddleServerSetting {
  char identifier[32];  // sent back with the answers at login
  int16_t count;        // at most 10 items are used
  uint8_t reserved[2];
  MiddleServerItem items[kMiddleServerItems];
  char closingText[48];
  uint8_t rest[888];
};
static_assert(sizeof(MiddleServerSetting) == 903772);
static_assert(offsetof(MiddleServerSetting, items) == 36 && offsetof(MiddleServerSetting, closingText) == 902836);

// ---- ControlInfo: the stored copy ----

inline constexpr size_t kControlInfoSize = 54752;
inline constexpr size_t kStoredItemSize = 5464;
inline constexpr double kControlInfoVersion = 42.06;

struct ControlInfoHeader {
  char tag[4];  // "VQCI"
  uint32_t zero;
  double version;
  int32_t revision;
  char identifier[32];
  int16_t count;
  uint16_t zero2;
};
static_assert(sizeof(ControlInfoHeader) == 56);
inline constexpr size_t kControlInfoItems = 56;
inline constexpr size_t kControlInfoClosing = 54696;
inline constexpr size_t kControlInfoClosingArea = 50;
inline constexpr size_t kControlInfoClosingLength = 54746;

// ---- InterimUI: the user's answers ----

inline constexpr size_t kInterimRecordSize = 4472;
inline constexpr size_t kInterimAnswerSize = 440;
inline constexpr int kInterimAnswers = 10;

struct InterimAnswer {
  char key[32];
  uint8_t kind;
  uint8_t zero[3];
  uint8_t value[404];  // laid out by kind
};
static_assert(sizeof(InterimAnswer) == kInterimAnswerSize);

struct InterimUI {
  uint32_t renewal;
  char identifier[32];
  int16_t count;
  uint16_t zero;
  InterimAnswer answers[kInterimAnswers];
  char closingText[32];
};
static_assert(sizeof(InterimUI) == kInterimRecordSize);
static_assert(offsetof(InterimUI, count) == 36 && offsetof(InterimUI, answers) == 40 &&
              offsetof(InterimUI, closingText) == 4440);

#pragma pack(pop)
