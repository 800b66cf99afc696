// tn47host watermark add / list, and a job printed with the added watermark, rendered by Ghostscript.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"
#include "tn47host_runner.h"

namespace {

class TnHostWatermark : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::ofstream(tmp() / "in.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
                                      "%%Page: 1 1\n72 72 20 20 rectfill showpage\n%%Trailer\n%%EOF\n";
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
};

TEST_F(TnHostWatermark, AddedWatermarkPrintsAtItsAngle) {
  std::string out;
  ASSERT_EQ(Run("watermark add --text CONFIDENTIAL --angle 45 --color FF0000", &out), 0) << out;
  // The printer's six built-in watermarks come first.
  EXPECT_NE(out.find("at list position 6"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("watermark add --text DRAFT --title Draft --font \"Times New Roman\" --frame box --repeat", &out), 0)
      << out;
  EXPECT_NE(out.find("at list position 7"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("watermark list", &out), 0) << out;
  EXPECT_NE(out.find("0  printer  \"CONFIDENTIAL\": \"Confidential\", Arial 200 pt"), std::string::npos) << out;
  EXPECT_NE(out.find("6  yours    \"CONFIDENTIAL\": \"CONFIDENTIAL\", Arial 72 pt, 45 degrees, #FF0000"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("7  yours    \"Draft\": \"DRAFT\", Times New Roman"), std::string::npos) << out;

  // A position past the list prints the first watermark, and says so.
  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn --set bWmk=1 wWmkListPos=9", &out), 0) << out;
  EXPECT_NE(out.find("wWmkListPos 9 is past the watermark list"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Run("print in.ps -o job.prn --set bWmk=1 wWmkListPos=6", &out), 0) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  std::ifstream f(tmp() / "job.prn", std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t begin = job.find("%!PS-Adobe-3.0"), end = job.rfind("%%EOF\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::ofstream(tmp() / "job.ps", std::ios::binary) << job.substr(begin, end + 6 - begin);
  std::string gs;
  FILE* p = popen(("cd '" + tmp().string() +
                   "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r24 -sOutputFile=page.ppm job.ps 2>&1")
                      .c_str(),
                  "r");
  ASSERT_NE(p, nullptr);
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) gs.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << gs;
  tn47test::NetpbmImage image;
  ASSERT_TRUE(tn47test::ReadNetpbm(tmp() / "page.ppm", "P6", &image));
  // The red ink lies along the rising diagonal through its middle: the upper right and lower left of its
  // centre hold it, the other two corners next to none.
  std::vector<std::pair<int, int>> red;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto* c = reinterpret_cast<const unsigned char*>(image.samples.data()) + (y * image.width + x) * 3;
      if (c[0] > 150 && c[1] < 110 && c[2] < 110) red.emplace_back(x, y);
    }
  ASSERT_GT(red.size(), 100u);
  long cx = 0, cy = 0;
  for (auto [x, y] : red) cx += x, cy += y;
  cx /= static_cast<long>(red.size()), cy /= static_cast<long>(red.size());
  int rising = 0, falling = 0;
  for (auto [x, y] : red) {
    const long dx = x - cx, dy = cy - y;  // dy up
    if (std::abs(dx) < 10 && std::abs(dy) < 10) continue;
    ((dx > 0) == (dy > 0) ? rising : falling) += 1;
  }
  EXPECT_GT(rising, 10 * falling) << rising << " " << falling;
}

TEST_F(TnHostWatermark, AddRefusesWhatCannotBeAWatermark) {
  struct Case {
    const char* args;
    int code;
    const char* message;
  } cases[] = {
      {"watermark add", 2, "a watermark needs a text"},
      {"watermark add --text X --font \"No Such Face\"", 2, "no TrueType font \"No Such Face\" is installed"},
      {"watermark add --text X --angle 400", 2, "not an angle of -180 to 180"},
      {"watermark add --text X --color red", 2, "not RRGGBB"},
      {"watermark add --text X --color ' 12345'", 2, "not RRGGBB"},
      {"watermark add --text X --color -12345", 2, "not RRGGBB"},
      {"watermark add --text X --color +12345", 2, "not RRGGBB"},
      {"watermark add --text X --position 5", 2, "not X,Y"},
      {"watermark add --text X --frame star", 2, "--frame: \"star\" is not none, ellipse or box"},
      // The sizes the watermark dialog takes, 7 to 600 points, and no others.
      {"watermark add --text X --size 0", 2, "--size: \"0\" is not a size of 7 to 600 points"},
      {"watermark add --text X --size 6", 2, "--size: \"6\" is not a size of 7 to 600 points"},
      {"watermark add --text X --size 601", 2, "--size: \"601\" is not a size of 7 to 600 points"},
      {"watermark add --text X --size 1000", 2, "--size: \"1000\" is not a size of 7 to 600 points"},
      {"watermark add --text X --printer Nobody", 1, "no printer \"Nobody\""},
      {"watermark add --text X --title ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", 2, "--title: at most 31 characters"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Run(c.args, &out), c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  std::string out;
  for (const char* edge : {"watermark add --text SMALL --size 7", "watermark add --text LARGE --size 600"}) {
    out.clear();
    EXPECT_EQ(Run(edge, &out), 0) << edge << "\n" << out;
  }
  out.clear();
  ASSERT_EQ(Run("watermark add --text SAME", &out), 0) << out;
  out.clear();
  EXPECT_EQ(Run("watermark add --text SAME", &out), 1);
  EXPECT_NE(out.find("you have a watermark named \"SAME\" already"), std::string::npos) << out;
}

// Watermarks added at the same time by several processes are all kept, each at a position of its own.
TEST_F(TnHostWatermark, ParallelAddsAreAllKept) {
  constexpr int kAdds = 20;
  const auto tool = tn47test::DriverDir().parent_path() / "tools/tn47host/tn47host";
  std::string cmd = "cd '" + tmp().string() + "' && (";
  for (int k = 0; k < kAdds; ++k)
    cmd += "'" + tool.string() + "' watermark add --text PARALLEL" + std::to_string(k) + " --driver-dir '" +
           tn47test::DriverDir().string() + "' > add" + std::to_string(k) + ".txt 2>&1 & ";
  cmd += "wait)";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string list;
  ASSERT_EQ(Run("watermark list", &list), 0) << list;
  for (int k = 0; k < kAdds; ++k) {
    const std::string said = tn47test::ReadText(tmp() / ("add" + std::to_string(k) + ".txt"));
    EXPECT_NE(said.find("added watermark"), std::string::npos) << said;
    EXPECT_NE(list.find("\"PARALLEL" + std::to_string(k) + "\""), std::string::npos) << k << "\n" << list;
  }
}

// Text from outside reaches the terminal with its control characters shown escaped: a watermark title that
// would retitle the terminal and overwrite its line is listed as \x1B...\x07...\x0D.
TEST_F(TnHostWatermark, ListShowsControlCharactersEscaped) {
  std::string out;
  ASSERT_EQ(Run("watermark add --text X --title \"$(printf 'A\\033]0;pwn\\007B\\rC')\"", &out), 0) << out;
  out.clear();
  ASSERT_EQ(Run("watermark list", &out), 0) << out;
  EXPECT_NE(out.find("A\\x1B]0;pwn\\x07B\\x0DC"), std::string::npos) << out;
  for (char c : {'\x1b', '\x07', '\r'}) EXPECT_EQ(out.find(c), std::string::npos) << static_cast<int>(c);
}

// A line feed or tab in outside text is shown escaped too: a title cannot end its line and make one of its own
// that looks like the tool's (here a forged "wrote ..." line), nor push the rest of the line aside.
TEST_F(TnHostWatermark, OutsideTextCannotMakeALineOfItsOwn) {
  std::string out;
  ASSERT_EQ(
      Run("watermark add --text \"$(printf 'T\\tU')\" --title \"$(printf 'A\\nwrote x (1 pages, 9 bytes)')\"", &out), 0)
      << out;
  EXPECT_NE(out.find("added watermark \"A\\x0Awrote x (1 pages, 9 bytes)\" at list position"), std::string::npos)
      << out;
  out.clear();
  ASSERT_EQ(Run("watermark list", &out), 0) << out;
  EXPECT_NE(out.find("\"A\\x0Awrote x (1 pages, 9 bytes)\": \"T\\x09U\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\nwrote"), std::string::npos) << out;
  EXPECT_EQ(out.find('\t'), std::string::npos) << out;
}

}  // namespace
