// tn47host describe on the sample model: what `make demo` shows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

// Runs the tool with args; returns its exit code and fills out with what it printed.
int RunTool(const std::string& args, std::string* out) { return tn47hosttest::RunTn47host(args, out); }

TEST(TnHostDescribe, PrintsTheSampleModel) {
  std::string out;
  ASSERT_EQ(RunTool("describe --driver-dir '" + tn47test::DriverDir().string() + "'", &out), 0) << out;
  for (const char* expected :
       {"colour device, 45 pages per minute", "machine TN47-2C55", "Features that are on", " Staple ",
        "copies 1-9999, zoom 25-400 %", "A4         id 9      210.0 x 297.0", "custom size 90.0-320.0 x 148.0-457.2 mm",
        "InTrayLCT (Large Capacity Tray) id 1000", "Res1200 1200 x 1200 dpi", "types: Plain (Plain Paper)",
        "staple: Staple_Off (Off)", "company VERADO PELSTRA", "command file \"1.2.6\", driver \"1.2.6\"",
        "constraint file \"1.00.0002\"", "TRAXQELO not loaded", "loader steps filled nothing"})
    EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected;
}

TEST(TnHostDescribe, MissingDescriptionFileFails) {
  tn47test::TempDir empty;
  std::string out;
  EXPECT_EQ(RunTool("describe --driver-dir '" + empty.path().string() + "'", &out), 1);
  EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(RunTool("describe --unknown", &out), 2);
}

// A damaged description file is called malformed, never printed as a model of zeros.
TEST(TnHostDescribe, DamagedDescriptionFileIsMalformed) {
  const std::string sample = [] {
    std::ifstream in(tn47test::DriverDir() / "TRAXQELD.VDF", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_GT(sample.size(), 1000u);
  std::string flipped = sample;  // one byte of a section changed: the checksum no longer matches
  flipped[sample.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"first 100 bytes", sample.substr(0, 100)},
      {"text", std::string(4000, 'x')},
      {"one byte changed", flipped},
  };
  for (const auto& c : cases) {
    tn47test::TempDir dir;
    std::ofstream(dir.path() / "TRAXQELD.VDF", std::ios::binary) << c.bytes;
    std::string out;
    EXPECT_EQ(RunTool("describe --driver-dir '" + dir.path().string() + "'", &out), 1) << c.name;
    EXPECT_NE(out.find("TRAXQELD.VDF is malformed"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find("pages per minute"), std::string::npos) << c.name;
  }
}

}  // namespace
