// The N-up procedure set: its frame, the resource and the order of its definitions, the advance chosen by
// the page layout and orientation, and where the dispatcher writes it.
#include "nup_procset.h"

#include <array>
#include <map>
#include <regex>

#include "injection_dispatch.h"
#include "printing_fixture.h"

using namespace printtest;

namespace {

// Runs the N-up emitter against a recording host and checks the PostScript it writes. Set clears
// the host, emits and returns the recorded writes; the tests set pdev_ first, because the chosen
// page layout and orientation decide part of the text. Most tests join the writes and search the
// joined text, while the last one goes through DispatchPsInjection to see at which injection
// points the set appears.
class NupProcsetTest : public PrintingTest {
 protected:
  std::vector<std::string> Set() {
    host_.Clear();
    EXPECT_EQ(EmitNupProcedureSet(&devobj_, &host_), 1);
    return host_.writes;
  }
};

TEST_F(NupProcsetTest, FrameAndResourceLinesOneWriteEach) {
  pdev_.nNup = 2;
  const std::vector<std::string> w = Set();
  // Stops the test on a short result, since the iterators below step six entries in from either
  // end and would leave the vector.
  ASSERT_GT(w.size(), 20u);
  const std::vector<std::string> head = {
      "userdict {dup type /dicttype eq {dup /definenup known {begin exit}{pop} ifelse}\r\n",
      "{pop dup type /dicttype ne {pop} if} ifelse} forall\r\n",
      "/definenup where {\r\n",
      "dup /definenup undef begin\r\n",
      "userdict /nupdict 10 dict put nupdict begin\r\n",
      "%%BeginResource: file Pscript_Nup 5.0 0\r\n",
  };
  // The closing "} if" belongs to "/definenup where {" in the head, so everything between runs
  // only when that name is found.
  const std::vector<std::string> tail = {"%%EndResource\r\n", "end\r\n",           "end\r\n",
                                         "end\r\n",           "nupdict begin\r\n", "} if\r\n"};
  EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + head.size()), head);
  EXPECT_EQ(std::vector<std::string>(w.end() - tail.size(), w.end()), tail);
  // Every write is one whole line.
  for (const std::string& line : w) {
    // Needed before the substr below: size() - 2 is unsigned and would wrap for a shorter line.
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
    // The first newline must also be the last character, so two lines joined in one write fail
    // here.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

TEST_F(NupProcsetTest, VariablesInUserdictAndProceduresInTheirOrder) {
  pdev_.nNup = 2;
  std::string all;
  for (const std::string& line : Set()) all += line;
  // The variables with their initial values, between userdict begin and end.
  const size_t begin = all.find("userdict begin\r\n");
  const size_t end = all.find("end\r\n", begin);
  ASSERT_NE(begin, std::string::npos);
  // realshowpage is a variable here and a procedure later. Cutting out this block keeps the two
  // apart, and the procedure scan starts at its end.
  const std::string vars = all.substr(begin, end - begin);
  const std::pair<const char*, const char*> initial[] = {
      {"realshowpage", "0"},  {"$m", "matrix"},     {"nx_nup", "0"},
      {"ny_nup", "0"},        {"pagew_nup", "0"},   {"pageh_nup", "0"},
      {"paperw_nup", "0"},    {"paperh_nup", "0"},  {"nups", "0"},
      {"pgx_nup", "0"},       {"pgy_nup", "0"},     {"papermarg_nup", "1"},
      {"pagemarg_nup", "10"}, {"framenup", "true"}, {"nupv", "15 array"},
      {"xoffset", "0"},       {"yoffset", "0"},     {"borderlinetype", "0"},
      {"nupangle", "0"},      {"isx", "0"},         {"isy", "0"},
      {"bsx", "0"},           {"bsy", "0"},         {"divrate", "0"},
      {"bsarate", "0"},
  };
  for (const auto& [name, value] : initial)
    EXPECT_NE(vars.find(std::string("/") + name + " " + value + " d"), std::string::npos) << name;
  // The procedures, each defined once, in the order the set defines them.
  const char* const order[] = {"definenup", "startnup",   "reinitnup",  "startpage",     "realshowpage", "nupshowpage",
                               "finalpage", "nupbsscale", "nupbssetxy", "nupimageshift", "nupborderline"};
  size_t at = end;
  for (const char* name : order) {
    // The leading slash and the trailing space pin the whole name, and the line-start anchor skips
    // uses in the middle of a line.
    const std::regex def(std::string("(^|\\n)/") + (name[0] == '$' ? "\\" : "") + name + " ");
    std::smatch m;
    const std::string rest = all.substr(at);
    ASSERT_TRUE(std::regex_search(rest, m, def)) << name << " not after the previous procedure";
    // The position counts from the start of rest, so it is added to at. The extra 1 steps over the
    // matched newline, and the next name must then come after this one.
    at += static_cast<size_t>(m.position(0)) + 1;
  }
}

TEST_F(NupProcsetTest, AdvanceByPageLayoutAndOrientation) {
  // Rows: nPageLayout 0 to 9; columns: portrait, landscape.
  const std::array<std::array<char, 2>, 10> expected = {{{'A', 'A'},
                                                         {'C', 'C'},
                                                         {'A', 'A'},
                                                         {'C', 'E'},
                                                         {'A', 'A'},
                                                         {'B', 'B'},
                                                         {'C', 'C'},
                                                         {'D', 'D'},
                                                         {'A', 'A'},
                                                         {'A', 'A'}}};
  // The first line of each advance tells the variants apart.
  const std::map<char, std::string> firstLine = {
      {'A', "\r\n/pgx_nup pgx_nup 1 add store pgx_nup nx_nup ge {/pgx_nup 0 store /pgy_nup pgy_nup 1 add store\r\n"},
      {'B', "\r\n/pgy_nup pgy_nup 1 add store pgy_nup ny_nup ge {/pgy_nup 0 store /pgx_nup pgx_nup 1 add store\r\n"},
      {'C',
       "\r\n/pgx_nup pgx_nup 1 sub store pgx_nup 0 lt {/pgx_nup nx_nup 1 sub store /pgy_nup pgy_nup 1 add store\r\n"},
      {'D', "\r\n/pgy_nup pgy_nup 1 add store pgy_nup ny_nup ge {/pgy_nup 0 store /pgx_nup pgx_nup 1 sub store\r\n"},
      {'E',
       "\r\n/pgy_nup pgy_nup 1 sub store pgy_nup 0 lt {/pgy_nup ny_nup 1 sub store /pgx_nup pgx_nup 1 add store\r\n"}};
  pdev_.nNup = 2;
  // With nx_nup 2, variant A takes pgx_nup from 1 to 2, resets it to 0 and adds 1 to pgy_nup; C
  // takes it from 0 to -1 and resets it to 1.
  for (uint32_t layout = 0; layout < expected.size(); ++layout) {
    for (uint32_t orientation : {1u, 2u}) {
      const char want = expected[layout][orientation - 1];
      EXPECT_EQ(static_cast<char>(NupAdvanceOf(layout, orientation)), want) << layout << " " << orientation;
      pdev_.nPageLayout = layout;
      pdev_.nOrientation = orientation;
      std::string all;
      // The expected lines begin with the line end of the write before them, so they can match
      // only in the joined text.
      for (const std::string& line : Set()) all += line;
      // Looks for all five variants, so a set holding the right advance plus a second one fails
      // too.
      for (const auto& [variant, line] : firstLine)
        EXPECT_EQ(all.find(line) != std::string::npos, variant == want)
            << layout << " " << orientation << " " << variant;
    }
  }
}

TEST_F(NupProcsetTest, WrittenOnceAtTheEndOfThePrologOnlyWithNup) {
  const DWORD points[] = {PSINJECT_BEGINSTREAM,  PSINJECT_BEGINPROLOG, PSINJECT_ENDPROLOG,
                          PSINJECT_BEGINSETUP,   PSINJECT_ENDSETUP,    PSINJECT_BEGINPAGESETUP,
                          PSINJECT_ENDPAGESETUP, PSINJECT_SHOWPAGE,    PSINJECT_TRAILER,
                          PSINJECT_EOF,          PSINJECT_ENDSTREAM};
  // 0, 7 and 9 lie outside the range 1 to 5 that gets the set, and must give nothing at any point.
  for (uint32_t nup : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 9u}) {
    pdev_.nNup = nup;
    pdev_.nPageCount = 1;
    pdev_.nDocPages = 1;
    for (DWORD point : points) {
      // Without this, the set written at the end of the prolog would still be found at the points
      // after it.
      host_.Clear();
      DispatchPsInjection(&devobj_, point, &host_);
      const bool written = host_.All().find("%%BeginResource: file Pscript_Nup 5.0 0\r\n") != std::string::npos;
      // Of the 88 combinations of 8 counts and 11 points, just 5 expect the set.
      EXPECT_EQ(written, point == PSINJECT_ENDPROLOG && nup >= 1 && nup <= 5) << nup << " at " << point;
    }
  }
}

}  // namespace
