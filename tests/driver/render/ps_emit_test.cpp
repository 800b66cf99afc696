// Formatted lines of the injection points: the same text the C library's formatter gives, one write a line.
#include "ps_emit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "../recording_driver.h"

namespace {

// What vsnprintf makes of the format in the line buffer, as written before (cut at the buffer, to its first NUL).
std::string Expected(const char* format, ...) {
  char line[kPsLineBuffer] = {};
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  return n <= 0 ? std::string() : std::string(line);
}

TEST(PsPrintf, LinesAsTheLibraryFormatsThem) {
  drivertest::RecordingDriver driver;
  DEVOBJ devobj{};
  const std::string longText(200, 'x');
  struct Case {
    std::string written, expected;
  };
  auto both = [&](auto... args) {
    driver.Clear();
    PsPrintf(&devobj, &driver, args...);
    EXPECT_LE(driver.writes.size(), 1u);
    return Case{driver.All(), Expected(args...)};
  };
  const Case cases[] = {
      both("/ovlsetup [ 72 %d V 0 0 -72 %d V %d %d ] def\n", 600, 600, 12, 830),
      both("%d %d translate\n", -17, 0),
      both("%d %u\n", INT_MIN, UINT_MAX),
      both("%d\n", INT_MAX),
      both("(%s) show %%\n", "text"),
      both("%s", ""),                                                 // nothing to write
      both("%s %d\n", longText.c_str(), 5),                           // cut at the buffer
      both("%d.%02d rate div %d.%02d rate div scale\n", 1, 5, 1, 5),  // a directive the short path leaves alone
      both("%s|%d|%s\n", "a", -1, "b"),
      both("no directive\n"),
      both("%d%%%u%%\n", 3, 4u),
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
  driver.Clear();
  PsPrintf(&devobj, &driver, "%s %d\n", longText.c_str(), 5);
  ASSERT_EQ(driver.writes.size(), 1u);
  EXPECT_EQ(driver.writes[0].size(), kPsLineBuffer - 1);
}

// A procedure set kept as one literal goes out a line a write, each line with its end, as a table of lines did.
TEST(PsWriteLines, OneWriteALineWithItsEnd) {
  drivertest::RecordingDriver driver;
  DEVOBJ devobj{};
  struct Case {
    const char* text;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"/a 1 def\r\n/b {a} bind def\r\nend\r\n", {"/a 1 def\r\n", "/b {a} bind def\r\n", "end\r\n"}},
      {"one\r\n", {"one\r\n"}},
      {"\r\n\r\n", {"\r\n", "\r\n"}},          // empty lines are lines
      {"x\ny\n", {"x\n", "y\n"}},              // the line ends at its "\n"
      {"head\r\nlast", {"head\r\n", "last"}},  // a last line without an end is written too
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    driver.Clear();
    PsWriteLines(&devobj, &driver, c.text);
    EXPECT_EQ(driver.writes, c.writes);
  }
}

}  // namespace
