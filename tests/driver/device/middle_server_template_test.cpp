// The middle-server dialog's field checks, time-zone rows, in-memory template and pixel layout.
#include "middle_server_template.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interim_answers.h"

namespace {

// Widens byte by byte through char and is meant for ASCII. Where char is signed, 0xE9 would become
// 0xFFE9, which is why the text test below converts through unsigned char itself.
std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Everything else is zero, which means no minimum length, no character class and no number range
// until a test sets them.
MiddleServerItem Item(uint8_t type, uint8_t inputState) {
  MiddleServerItem item{};
  item.type = type;
  item.inputState = inputState;
  return item;
}

// The id tells the check which field of the question the text comes from; for a date it also
// selects the part.
bool Check(const MiddleServerItem& item, int id, const char* text) {
  const std::u16string w = U(text);
  return CheckInterimField(&item, id, reinterpret_cast<LPCWSTR>(w.c_str()));
}

// Every case runs twice, once as a type 1 question and once as type 9. The two keep the class and
// the minimum length in different fields, but must give the same verdict.
TEST(InterimFieldCheck, TextsFollowClassAndLength) {
  struct Case {
    uint8_t klass, minimum, state;
    std::string text;
    bool ok;
  } cases[] = {
      {0, 0, 1, "", true},     // optional and empty
      {0, 0, 3, "", false},    // required: at least one byte
      {0, 3, 3, "ab", false},  // below the minimum length
      {0, 3, 3, "abc", true},
      {0, 0, 3, std::string(64, 'x'), true},
      {0, 0, 3, std::string(65, 'x'), false},  // 64 bytes at most
      {2, 0, 3, "a b~", true},                 // printable ASCII
      {2, 0, 3, "a\xe9", false},               // a byte above 0x7E
      {3, 0, 3, "Ab1", true},                  // letters and digits only
      {3, 0, 3, "a_1", false},
      {1, 0, 3, "a_\xe9", true},  // any other class takes anything
  };
  for (const Case& c : cases) {
    MiddleServerItem item = Item(1, c.state);
    item.textFlags[1] = c.klass;
    item.textFlags[2] = c.minimum;
    std::u16string w;
    // The limit is 64 bytes in the ANSI page, not 64 characters, so the test uses characters that
    // take one byte each.
    for (unsigned char ch : c.text) w.push_back(ch);  // the ANSI page maps these bytes one to one
    EXPECT_EQ(CheckInterimField(&item, kMsFirstText, reinterpret_cast<LPCWSTR>(w.c_str())), c.ok) << c.text;
    // Kinds 9 and 10 read their own class and minimum.
    MiddleServerItem nine = Item(9, c.state);
    nine.type9.charClass = c.klass;
    nine.type9.minLength = c.minimum;
    EXPECT_EQ(CheckInterimField(&nine, kMsFirstKind9, reinterpret_cast<LPCWSTR>(w.c_str())), c.ok) << c.text;
  }
}

// The range counts only when the minimum is below the maximum, so 0 and 0 allow every 32-bit
// value. The longest valid text is "-2147483648" with 11 characters, and the case with 12 is
// already too long.
TEST(InterimFieldCheck, NumbersWithAndWithoutARange) {
  struct Case {
    int32_t minimum, maximum;
    uint8_t state;
    const char* text;
    bool ok;
  } cases[] = {
      {0, 0, 1, "", true},
      {0, 0, 3, "", false},  // empty: only an optional number passes
      {-10, 10, 3, "-5", true},
      {-10, 10, 3, "11", false},
      {-10, 10, 3, "-11", false},
      {0, 0, 3, "-2147483648", true},  // no range (minimum not below maximum): any 32-bit value
      {0, 0, 3, "2147483648", false},
      {0, 0, 3, "12a", false},
      {0, 0, 3, "-", false},
      {0, 0, 3, "123456789012", false},  // 12 characters
      {5, 9, 3, "-7", false},            // a sign only where the minimum is negative
  };
  for (const Case& c : cases) {
    MiddleServerItem item = Item(2, c.state);
    item.numberMinimum = c.minimum;
    item.numberMaximum = c.maximum;
    EXPECT_EQ(Check(item, kMsFirstNumber, c.text), c.ok) << c.text << " in " << c.minimum << ".." << c.maximum;
  }
}

// A date question has six ids in a row: year, month, day, hour, minute and zone. The part is the
// distance from 3000 modulo 6, so 3009 is the hour of the second question.
TEST(InterimFieldCheck, DatePartsByTheirPlaceInTheGroup) {
  struct Case {
    int part;
    const char* text;
    bool ok;
  } cases[] = {
      {0, "2024", true}, {0, "10000", false}, {0, "0", true},   {1, "12", true},       {1, "13", false},
      {1, "0", false},   {2, "31", true},     {2, "32", false}, {3, "23", true},       {3, "24", false},
      {4, "59", true},   {4, "-1", false},    {4, "", false},   {5, "anything", true},  // the zone list passes
  };
  const MiddleServerItem required = Item(4, 3);
  const MiddleServerItem optional = Item(4, 1);
  for (const Case& c : cases) {
    // The second date question's parts: ids 3006 and up.
    EXPECT_EQ(Check(required, kMsFirstDate + 6 + c.part, c.text), c.ok) << c.part << " " << c.text;
    // The same texts that fail above, such as month "13", are accepted here, because the state is
    // looked at before the part.
    EXPECT_TRUE(Check(optional, kMsFirstDate + c.part, c.text)) << "an optional date part is not checked";
  }
}

// The arguments after the text are the shortest and longest length and the lowest and highest
// value.
TEST(InterimFieldCheck, DigitsInRange) {
  EXPECT_TRUE(IsDigitsInRange("-0", 1, 11, -5, 5));
  EXPECT_FALSE(IsDigitsInRange("-0", 1, 11, 0, 5)) << "no sign without a negative minimum";
  EXPECT_FALSE(IsDigitsInRange("", 1, 4, 0, 9999));
  EXPECT_FALSE(IsDigitsInRange("1 2", 1, 4, 0, 9999));
  // Eleven characters pass the length limit, so it is the range that has to refuse this value.
  EXPECT_FALSE(IsDigitsInRange("99999999999", 1, 11, INT32_MIN, INT32_MAX)) << "no overflow past int32";
}

TEST(ZoneRows, HalfHoursFromMinusTwelveToPlusThirteen) {
  const ZoneRow* rows = ZoneRows();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rows[0].text)), u" ");
  // The blank row's value cannot be mistaken for a zone, because it would stand for one minute
  // west of UTC and the rows go in half hours.
  EXPECT_EQ(rows[0].packed, -1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rows[1].text)), u"-12:00");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rows[kZoneRows - 1].text)), u"+13:00");
  // -1 marks a row that was not found. The assertions below stop the test before it is used as an
  // index.
  int utc = -1, westHalf = -1, minusEleven = -1;
  for (int i = 1; i < kZoneRows; ++i) {
    const std::u16string t(reinterpret_cast<const char16_t*>(rows[i].text));
    if (t == u"+00:00") utc = i;
    if (t == u"-00:30") westHalf = i;
    if (t == u"-11:30") minusEleven = i;
  }
  ASSERT_GT(utc, 0);
  EXPECT_EQ(rows[utc].packed, 0);
  ASSERT_GT(westHalf, 0);
  // Hours of 0 cannot carry a minus, so the packed value is 0 * 65536 - 30 = -30. Every other
  // western row has the minus on its hours and positive minutes.
  EXPECT_EQ(rows[westHalf].packed, PackZone(0, -30)) << "only -00:30 carries its sign in the minutes";
  ASSERT_GT(minusEleven, 0);
  EXPECT_EQ(rows[minusEleven].packed, PackZone(-11, 30));
  // Hours are multiplied by 65536 and the minutes are added, which gives -720896 + 30 = -720866
  // for -11:30.
  EXPECT_EQ(rows[minusEleven].packed, -11 * 65536 + 30);
}

TEST(ZoneRows, EveryRowRoundTripsThroughTheStoredTexts) {
  const ZoneRow* rows = ZoneRows();
  // Starts at 1, because the blank row stands for no zone and has no texts to convert.
  for (int i = 1; i < kZoneRows; ++i) {
    char hours[17], minutes[17];
    ZoneTextsOfPacked(rows[i].packed, hours, minutes);
    EXPECT_EQ(PackStoredZone(hours, minutes), rows[i].packed) << hours << ":" << minutes;
  }
  char hours[17], minutes[17];
  ZoneTextsOfPacked(PackZone(0, -30), hours, minutes);
  EXPECT_STREQ(hours, "-0");
  EXPECT_STREQ(minutes, "30");
  EXPECT_EQ(PackStoredZone("+9", "0"), PackZone(9, 0)) << "a leading plus is read";
}

// ---- Layout ----

const MsPlacement* Find(const MsLayout& l, int id) {
  // If an id was placed more than once, the last placement counts, as it would on screen. The
  // result points into l and is null for an id that was not placed.
  const MsPlacement* found = nullptr;
  for (const MsPlacement& p : l.placements)
    if (p.id == id) found = &p;
  return found;
}

// In a placement rect.right and rect.bottom hold the width and the height, not the edges. The
// assertion on a missing id leaves only this helper.
void ExpectAt(const MsLayout& l, int id, int x, int y, int w, int h) {
  const MsPlacement* p = Find(l, id);
  ASSERT_NE(p, nullptr) << id;
  EXPECT_EQ(p->rect.left, x) << id;
  EXPECT_EQ(p->rect.top, y) << id;
  EXPECT_EQ(p->rect.right, w) << id;
  EXPECT_EQ(p->rect.bottom, h) << id;
}

// Goes into the layout as its second argument and is part of every expected window height.
constexpr int kT = 35;

TEST(MiddleServerLayout, WithoutQuestionsOnlyTheFixedControls) {
  const MsLayout l = ComputeMiddleServerLayout({}, kT, 48, 96);
  EXPECT_EQ(l.width, 498);
  // 35 + 62 + 64 = 161.
  EXPECT_EQ(l.height, kT + 62 + 64);
  ExpectAt(l, kMsPublicUser, 10, 17, 480, 15);
  ExpectAt(l, kMsVerify, 303, 72, 170, 19);
  ExpectAt(l, kMsSeparator, 10, 101, 463, 1);
  ExpectAt(l, IDOK, 303, 107, 80, 19);
  ExpectAt(l, IDCANCEL, 393, 107, 80, 19);
  EXPECT_EQ(Find(l, kMsFrame), nullptr) << "the frame stays hidden";
  EXPECT_EQ(l.placements.size(), 5u);
}

// With 35 the limit is 600 - 35 - 24 = 541. The sixth question ends at 57 + 5 * 70 + 70 = 477,
// while the seventh would end at 547 and starts the second column at 18 + 480 + 20 = 518.
TEST(MiddleServerLayout, TenYesNoQuestionsContinueInASecondColumn) {
  std::vector<MsLayoutQuestion> q;
  for (int i = 0; i < 10; ++i) q.push_back({3, 0, kMsFirstYesNo + 2 * i, 0, kMsFirstCaption + i, 0});
  const MsLayout l = ComputeMiddleServerLayout(q, kT, 48, 96);
  // 70 pixels each from 57: the seventh would end below 600 - T - 24.
  for (int i = 0; i < 6; ++i) ExpectAt(l, kMsFirstCaption + i, 18, 57 + 70 * i, 480, 65);
  for (int i = 6; i < 10; ++i) ExpectAt(l, kMsFirstCaption + i, 18 + 480 + 20, 57 + 70 * (i - 6), 480, 65);
  // The two buttons of the seventh question are set in by 8 from its box at 518 and start 18 and
  // 37 below its top.
  ExpectAt(l, kMsFirstYesNo + 12, 526, 75, 456, 17);
  ExpectAt(l, kMsFirstYesNo + 13, 526, 94, 456, 17);
  // The taller first column decides: 57 + 420 + 5 = 482, so the frame is 445 high and the window
  // 35 + 482 + 64 = 581.
  const int y5 = 57 + 6 * 70 + 5;
  ExpectAt(l, kMsFrame, 10, 37, 996, y5 - 37);
  EXPECT_EQ(l.width, 996 + 25);
  EXPECT_EQ(l.height, kT + y5 + 64);
}

// With 600 the limit is -24 and no question can ever fit. Each one moves on by a single column and
// is then placed anyway; without that rule the search for room would not end.
TEST(MiddleServerLayout, AQuestionTooTallForAFreshColumnStaysThere) {
  std::vector<MsLayoutQuestion> q;
  for (int i = 0; i < 3; ++i) q.push_back({3, 0, kMsFirstYesNo + 2 * i, 0, kMsFirstCaption + i, 0});
  const MsLayout l = ComputeMiddleServerLayout(q, 600, 48, 96);
  ExpectAt(l, kMsFirstCaption, 18, 57, 480, 65);
  ExpectAt(l, kMsFirstCaption + 1, 518, 57, 480, 65);
  ExpectAt(l, kMsFirstCaption + 2, 1018, 57, 480, 65);
}

// A text takes 40 pixels, so the list's caption comes at 57 + 40 = 97. The list's own height is
// the 30 given as the last value, and the next question starts at 113 + 30 + 5 = 148.
TEST(MiddleServerLayout, KindsTakeTheirRows) {
  const std::vector<MsLayoutQuestion> q = {{1, 0, kMsFirstText, kMsFirstCaption, 0, 0},
                                           {6, 0, kMsFirstList, kMsFirstCaption + 1, 0, 30},
                                           {5, 0, kMsFirstCaption + 3, kMsFirstCaption + 2, 0, 0}};
  const MsLayout l = ComputeMiddleServerLayout(q, kT, 48, 96);
  ExpectAt(l, kMsFirstCaption, 18, 57, 480, 15);
  ExpectAt(l, kMsFirstText, 18, 73, 480, 19);
  ExpectAt(l, kMsFirstCaption + 1, 18, 97, 480, 15);
  ExpectAt(l, kMsFirstList, 18, 113, 480, 30);
  // The message's caption moves with it and is hidden; its text field takes the place.
  const MsPlacement* caption = Find(l, kMsFirstCaption + 2);
  ASSERT_NE(caption, nullptr);
  EXPECT_FALSE(caption->show);
  // -1 leaves the caption without a text of its own.
  EXPECT_EQ(caption->captionText, -1);
  ExpectAt(l, kMsFirstCaption + 3, 18, 148, 480, 15);
  ExpectAt(l, kMsFrame, 10, 37, 500, 168 + 5 - 37);
}

// The second value is the date format, and 3 shows only the hour and minute. They move to the left
// edge where the year would be: hour at 18 + 5 = 23, colon at 23 + 48 + 1 = 72, minute at 72 + 16
// + 1 = 89.
TEST(MiddleServerLayout, ATimeOnlyDateStartsAtTheHour) {
  const MsLayoutQuestion q{4, 3, kMsFirstDate, kMsFirstCaption, kMsFirstCaption + 9, 0};
  std::vector<MsPlacement> out;
  const RECT r = LayoutDateTimeItem(q, 18, 57, 48, 96, &out);
  // Wrapped in a layout only so that Find and ExpectAt can be used on the list.
  MsLayout l{out, 0, 0};
  ExpectAt(l, kMsFirstCaption + 3, 23, 77, 48, 19);  // the hour caption at x + 5
  ExpectAt(l, kMsFirstDate + 3, 23, 97, 48, 19);
  ExpectAt(l, kMsFirstCaption + 8, 72, 97, 16, 19);  // ":" after the hour
  ExpectAt(l, kMsFirstDate + 4, 89, 97, 48, 19);
  const int hidden[] = {kMsFirstCaption + 6, kMsFirstCaption + 7, kMsFirstDate, kMsFirstDate + 5};
  for (int id : hidden) EXPECT_FALSE(Find(l, id)->show) << id;
  EXPECT_EQ(Find(l, kMsFirstCaption + 3)->captionText, 4);
  // Unlike the placements, this rectangle has real edges, so x and y are included in the expected
  // values.
  EXPECT_EQ(r.right, 18 + 480);
  EXPECT_EQ(r.bottom, 57 + 72);
}

TEST(MiddleServerLayout, LongDateCaptionsShrinkThePartsAndTheZone) {
  // The zone and five parts share what is left of 800 after 144 pixels of gaps: (800 - 144) / 6 =
  // 109, rounded down.
  int p = 120, z = 200;  // 200 + 600 + 144 > 800
  ClampDateWidths(&p, &z);
  EXPECT_EQ(p, 109);
  EXPECT_EQ(z, 109);
  // Narrow captions are raised to the smallest widths, 48 for a part and 96 for the zone.
  p = 10, z = 10;
  ClampDateWidths(&p, &z);
  EXPECT_EQ(p, 48);
  EXPECT_EQ(z, 96);
  const MsLayoutQuestion q{4, 4, kMsFirstDate, kMsFirstCaption, kMsFirstCaption + 9, 0};
  const MsLayout l = ComputeMiddleServerLayout({q}, kT, 120, 200);
  ExpectAt(l, kMsFirstDate, 24, 97, 109, 19);
  // Zone at c + 2p + 42 with c = x + 6 + 3p + 17 + 1 + 17 + 25.
  const int c = 18 + 6 + 109 + 17 + 1 + 109 + 17 + 109 + 25;
  ExpectAt(l, kMsFirstDate + 5, c + 2 * 109 + 42, 97, 109, 19);
  // The group grows with its parts: 411 + 218 + 109 + 48 - 18 = 768, which is more than the usual
  // 480.
  ExpectAt(l, kMsFirstCaption + 9, 18, 57, std::max(480, c + 2 * 109 + 109 + 48 - 18), 72);
}

// ---- Template ----

struct Template {
  DLGTEMPLATE head;
  std::vector<std::pair<int, DWORD>> items;  // id and style
};

// Reads the ids and styles of the items out of a template block.
Template Parse(const void* block) {
  Template t{};
  const auto* b = static_cast<const uint8_t*>(block);
  std::memcpy(&t.head, b, sizeof(DLGTEMPLATE));
  // The header is 18 bytes long, and the words that follow it are not padded.
  size_t at = 18;
  // Copies each word out and moves the position on, so every call counts, even where the result is
  // dropped.
  auto word = [&] {
    WORD w;
    std::memcpy(&w, b + at, 2);
    at += 2;
    return w;
  };
  // Reads up to and including the terminating zero, which leaves the position at the next field.
  auto skipText = [&] {
    while (word() != 0) {
    }
  };
  word();      // menu
  word();      // class
  skipText();  // caption
  word();      // point size
  skipText();  // face
  for (int i = 0; i < t.head.cdit; ++i) {
    // Each item starts at a multiple of 4, counted from the start of the block: 33 becomes 36,
    // while 36 stays.
    at = (at + 3) & ~size_t(3);
    DWORD style;
    std::memcpy(&style, b + at, 4);
    // Skips the style, the extended style and the four 16-bit values for place and size, which
    // leads to the id.
    at += 16;
    const int id = word();
    // 0xFFFF means that the window class follows as a number in one word. Otherwise the word just
    // read was the first letter of a class name and the rest is skipped as text.
    if (word() == 0xFFFF)
      word();
    else
      skipText();
    skipText();
    word();
    t.items.emplace_back(id, style);
  }
  return t;
}

// The four questions cover a masked text, a yes/no pair, a list and a text without a field. The
// ids are checked in the list nodes and again in the block, because the layout and the dialog find
// the controls through the nodes.
TEST(MiddleServerTemplate, IdsFollowTheirCountersAndTheRowsMoveAfterAList) {
  auto setting = std::make_unique<MiddleServerSetting>();
  std::memset(setting.get(), 0, sizeof(MiddleServerSetting));
  setting->count = 4;
  auto& text = setting->items[0];
  text.type = 1;
  text.textFlags[0] = 2;  // masked
  setting->items[1].type = 3;
  auto& list = setting->items[2];
  list.type = 6;
  list.listChoices.count = 1;
  std::strcpy(list.listChoices.entries[0].text, "0123456789");
  auto& noField = setting->items[3];
  noField.type = 1;
  noField.textFlags[0] = 3;  // no input field
  InterimItemNode* nodes = nullptr;
  ASSERT_EQ(BuildInterimItemList(setting.get(), &nodes), 1);
  InterimDialogContext ctx{};
  ctx.list = nodes;
  void* block = BuildMiddleServerTemplate(&ctx);
  ASSERT_NE(block, nullptr);
  const Template t = Parse(block);
  // 28 + 12 + 27 = 67.
  EXPECT_EQ(t.head.cy, 28 + 12 + 27) << "one list question moves the rows down by 12";
  InterimItemNode* n = nodes;
  EXPECT_EQ(n->inputId, kMsFirstText);
  EXPECT_EQ(n->captionId, kMsFirstCaption);
  n = n->next;
  EXPECT_EQ(n->inputId, kMsFirstYesNo);
  // The group box of a yes/no question takes its id from the caption counter, so the list's
  // caption after it is number 2.
  EXPECT_EQ(n->groupId, kMsFirstCaption + 1);
  EXPECT_EQ(n->captionId, 0);
  n = n->next;
  EXPECT_EQ(n->inputId, kMsFirstList);
  EXPECT_EQ(n->captionId, kMsFirstCaption + 2);
  n = n->next;
  // Only the caption of this question appears in the block below. Because the id is used up all
  // the same, the input ids keep counting by question.
  EXPECT_EQ(n->inputId, kMsFirstText + 1) << "the id is taken even without a field";
  std::vector<int> ids;
  for (const auto& [id, style] : t.items) ids.push_back(id);
  const std::vector<int> expected = {kMsPublicUser,
                                     kMsFrame,
                                     kMsFirstText,
                                     kMsFirstCaption,
                                     kMsFirstCaption + 1,
                                     kMsFirstYesNo,
                                     kMsFirstYesNo + 1,
                                     kMsFirstList,
                                     kMsFirstCaption + 2,
                                     kMsFirstCaption + 3,
                                     kMsVerify,
                                     kMsSeparator,
                                     IDOK,
                                     IDCANCEL};
  // The order matters as well as the set, since Windows creates the controls and moves the focus
  // in template order.
  EXPECT_EQ(ids, expected);
  EXPECT_TRUE(t.items[2].second & ES_PASSWORD) << "a masked text is a password edit";
  EXPECT_FALSE(t.items[2].second & WS_VISIBLE) << "questions are shown by the layout";
  for (const auto& [id, style] : t.items) EXPECT_TRUE(style & WS_CHILD) << id;
  // The block comes from the local heap and the nodes from BuildInterimItemList, so each has its
  // own way of being freed. t holds copies and does not depend on either.
  LocalFree(block);
  FreeInterimItemList(nodes);
}

}  // namespace
