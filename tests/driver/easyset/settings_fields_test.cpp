// Moving string fields between records and a settings document: reads cut to the field's capacity and keep a
// terminator; a field with no room at all is a failure, never a write.
#include "settings_fields.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>

#include "easyset_fixture.h"

using namespace easyset_test;

namespace {

TEST(SectionExchange, AnsiReadsCutToTheFieldAndKeepItsTerminator) {
  struct Case {
    size_t capacity;
    const char* stored;
    std::string expect;
    bool failed;
  } cases[] = {
      {8, "short", "short", false},
      {6, "exact", "exact", false},
      // Longer than the field: the document's reader refuses it, the field is left empty.
      {4, "toolong", "", true},
      {1, "", "", false},
  };
  for (const Case& c : cases) {
    Doc doc = Parse(W(std::string("[S]\r\nName=") + c.stored + "\r\n"));
    ASSERT_TRUE(doc);
    char field[16];
    std::memset(field, 'x', sizeof field);
    SectionExchange ex(kSettingsRead, doc.get(), WSTR("S"));
    ex.Ansi(WSTR("Name"), field, c.capacity);
    EXPECT_EQ(ex.Failed(), c.failed) << c.stored;
    EXPECT_EQ(std::string(field), c.expect) << c.stored;
    // Nothing past the capacity is touched.
    EXPECT_EQ(field[c.capacity], 'x') << c.stored;
  }
}

// A field of no bytes has no room for a terminator: reading into it fails and writes nothing (the cut to
// "capacity - 1" must not wrap around to the whole address space).
TEST(SectionExchange, ReadsIntoAFieldOfNoRoomFailAndWriteNothing) {
  Doc doc = Parse(W("[S]\r\nName=abc\r\nWide=abc\r\n"));
  ASSERT_TRUE(doc);
  char ansi[4] = {'x', 'x', 'x', 'x'};
  SectionExchange a(kSettingsRead, doc.get(), WSTR("S"));
  a.Ansi(WSTR("Name"), ansi, 0);
  EXPECT_TRUE(a.Failed());
  EXPECT_EQ(std::string(ansi, 4), "xxxx");

  WCHAR wide[4] = {'y', 'y', 'y', 'y'};
  SectionExchange w(kSettingsRead, doc.get(), WSTR("S"));
  w.Wide(WSTR("Wide"), wide, 0);
  EXPECT_TRUE(w.Failed());
  EXPECT_EQ(wide[0], WSTR('y'));
}

}  // namespace
