// N-up sheets through the host, judged by Ghostscript: where each page lands on the sheet for every
// pages-per-sheet count, page order and document orientation, which way its top points, the frame lines,
// and the image shift and binding shrink inside the cells.
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <map>

#include "print_job_fixture.h"

using namespace jobtest;

namespace {

// The colour of page k (1 to 16): red and green in four steps each tell the number, blue marks a page.
std::array<int, 3> PageColour(int k) { return {(k % 4) * 60 + 40, ((k / 4) % 4) * 60 + 40, 200}; }

// A document of n A4 pages, upright or landscape: each page fills its area with its colour and draws a
// black bar along its own top edge (or, plain, draws only a dot in its middle).
std::string ColourDocument(int pages, bool landscape, bool plain = false) {
  const int w = landscape ? 842 : 595, h = landscape ? 595 : 842;
  std::string doc = "%!PS-Adobe-3.0\n%%Title: (Colours)\n%%Pages: " + std::to_string(pages) +
                    "\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n";
  for (int k = 1; k <= pages; ++k) {
    doc += "%%Page: " + std::to_string(k) + " " + std::to_string(k) + "\n";
    char body[200];
    if (plain) {
      std::snprintf(body, sizeof(body), "0 setgray %d %d 4 4 rectfill\n", w / 2, h / 2);
    } else {
      const auto c = PageColour(k);
      std::snprintf(body, sizeof(body),
                    "%d 255 div %d 255 div %d 255 div setrgbcolor 0 0 %d %d rectfill\n"
                    "0 setgray 0 %d %d %d rectfill\n",
                    c[0], c[1], c[2], w, h, h - h * 7 / 100, w, h * 7 / 100);
    }
    doc += body;
    doc += "showpage\n";
  }
  return doc + "%%Trailer\n%%EOF\n";
}

// A sheet as Ghostscript's ppmraw draws it; At reads it as the sheet is read in its own orientation (a
// landscape sheet turned so that the paper's left edge is on top, the way the host turns landscape pages).
struct Sheet {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool turned = false;
  int W() const { return turned ? height : width; }
  int H() const { return turned ? width : height; }
  std::array<int, 3> At(int x, int y) const {
    const int ix = turned ? y : x, iy = turned ? height - 1 - x : y;
    const size_t at = (static_cast<size_t>(iy) * width + ix) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
  static bool Dark(const std::array<int, 3>& c) { return c[0] < 100 && c[1] < 100 && c[2] < 100; }
  // The page number whose colour is at (x, y); 0 for anything else.
  static int Number(const std::array<int, 3>& c) {
    if (std::abs(c[2] - 200) > 8) return 0;
    const int r = static_cast<int>(std::lround((c[0] - 40) / 60.0)),
              g = static_cast<int>(std::lround((c[1] - 40) / 60.0));
    if (r < 0 || r > 3 || g < 0 || g > 3) return 0;
    const int k = r + 4 * g;
    return k == 0 ? 16 : k;
  }
  // Cell (c, r) of a grid of columns x rows: the number of the page at its middle, and whether that page's
  // top bar is the first thing above its colour (the page stands upright in the sheet's reading).
  std::pair<int, bool> Cell(int c, int r, int columns, int rows) const {
    const int x = (2 * c + 1) * W() / (2 * columns), y = (2 * r + 1) * H() / (2 * rows);
    const auto colour = At(x, y);
    const int number = Number(colour);
    int up = y;
    while (up > 0 && At(x, up) == colour) --up;
    return {number, number != 0 && Dark(At(x, up)) && up > 0 && Dark(At(x, up - 1))};
  }
  int DarkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(H(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(W(), x1); ++x) n += Dark(At(x, y));
    return n;
  }
};

Sheet ReadPpm(const fs::path& path) {
  Sheet s;
  tn47test::NetpbmImage image;
  if (!tn47test::ReadNetpbm(path, "P6", &image)) return s;
  s.width = image.width;
  s.height = image.height;
  s.rgb.assign(image.samples.begin(), image.samples.end());
  return s;
}

constexpr int kDpi = 48;

class NupSheetPeer : public PrintJobTest {
 protected:
  fs::path SavePostScript(const std::string& job, const std::string& name) {
    const fs::path path = out_.path() / (name + ".ps");
    std::ofstream(path, std::ios::binary) << PostScriptPart(job);
    if (const char* keep = std::getenv("TN47_KEEP_JOBS"))
      fs::copy_file(path, fs::path(keep) / path.filename(), fs::copy_options::overwrite_existing);
    return path;
  }
  std::vector<Sheet> Render(const std::string& job, const std::string& name) {
    const fs::path ps = SavePostScript(job, name);
    const std::string pattern = (out_.path() / (name + "-%03d.ppm")).string();
    const GsRun run =
        RunGs("-sDEVICE=ppmraw -r" + std::to_string(kDpi) + " -sOutputFile='" + pattern + "' '" + ps.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << name << ": " << run.output;
    std::vector<Sheet> sheets;
    for (int i = 1;; ++i) {
      char file[64];
      std::snprintf(file, sizeof(file), "-%03d.ppm", i);
      const fs::path p = out_.path() / (name + file);
      if (!fs::exists(p)) break;
      sheets.push_back(ReadPpm(p));
      fs::remove(p);
    }
    return sheets;
  }
  std::vector<std::array<double, 4>> BoundingBoxes(const std::string& job, const std::string& name) {
    const fs::path ps = SavePostScript(job, name);
    const GsRun run = RunGs("-sDEVICE=bbox '" + ps.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::array<double, 4>> boxes;
    size_t pos = 0;
    while ((pos = run.output.find("%%HiResBoundingBox:", pos)) != std::string::npos) {
      std::array<double, 4> b{};
      std::sscanf(run.output.c_str() + pos, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]);
      boxes.push_back(b);
      pos += 19;
    }
    return boxes;
  }
  void UseNup(uint8_t code, uint8_t layout) {
    dev_.bNup = 1;
    dev_.nNup = code;
    dev_.nPageLayout = layout;
    dev_.bNupBorder_ui = 0;
  }
  tn47test::TempDir out_;
};

// The grid of a sheet read in its own orientation (landscape when the pages are turned for 2 and 6 up,
// against the document's orientation).
struct Grid {
  int columns, rows;
  bool turned;
};
Grid GridOf(int perSheet, bool landscape) {
  const bool sideways = perSheet == 2 || perSheet == 6;
  const bool turned = landscape != sideways;
  switch (perSheet) {
    case 2:
      return turned ? Grid{2, 1, true} : Grid{1, 2, false};
    case 6:
      return turned ? Grid{3, 2, true} : Grid{2, 3, false};
    case 9:
      return {3, 3, turned};
    case 16:
      return {4, 4, turned};
    default:
      return {2, 2, turned};
  }
}

// Every count, page order and orientation: the numbers in the cells (all of them for 2 and 4 up, the corners
// top-left, top-right, bottom-left, bottom-right above that), each page upright in the sheet's reading.
class NupOrders : public NupSheetPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(NupOrders, PagesSitWhereThePreviewNumbersThem) {
  const bool landscapeDocument = GetParam();
  struct Case {
    uint8_t code;
    int perSheet;
    uint8_t layout;
    bool landscape;
    std::vector<int> numbers;
  };
  std::vector<Case> cases = {
      // Two up: side by side on a turned sheet for upright pages, above each other for landscape pages.
      {1, 2, 0, false, {1, 2}},
      {1, 2, 1, false, {2, 1}},
      {1, 2, 2, false, {1, 2}},
      {1, 2, 3, false, {2, 1}},
      {1, 2, 0, true, {1, 2}},
      {1, 2, 2, true, {1, 2}},
      {1, 2, 3, true, {2, 1}},
      // Order 1 with landscape pages starts in the lower cell like order 3: the set's page orders decide the
      // print (the preview numbers these 1, 2).
      {1, 2, 1, true, {2, 1}},
  };
  const std::map<int, std::map<int, std::vector<int>>> corners = {
      {4, {{4, {1, 2, 3, 4}}, {5, {1, 3, 2, 4}}, {6, {2, 1, 4, 3}}, {7, {3, 1, 4, 2}}}},
      {9, {{4, {1, 3, 7, 9}}, {5, {1, 7, 3, 9}}, {6, {3, 1, 9, 7}}, {7, {7, 1, 9, 3}}}},
      {16, {{4, {1, 4, 13, 16}}, {5, {1, 13, 4, 16}}, {6, {4, 1, 16, 13}}, {7, {13, 1, 16, 4}}}},
  };
  const std::map<int, std::vector<int>> sixTurned = {
      {4, {1, 3, 4, 6}}, {5, {1, 5, 2, 6}}, {6, {3, 1, 6, 4}}, {7, {5, 1, 6, 2}}};
  const std::map<int, std::vector<int>> sixUpright = {
      {4, {1, 2, 5, 6}}, {5, {1, 4, 3, 6}}, {6, {2, 1, 6, 5}}, {7, {4, 1, 6, 3}}};
  const std::map<int, uint8_t> codes = {{4, 2}, {9, 4}, {16, 5}};
  for (bool landscape : {false, true})
    for (uint8_t layout = 4; layout <= 7; ++layout) {
      for (const auto& [n, table] : corners) cases.push_back({codes.at(n), n, layout, landscape, table.at(layout)});
      cases.push_back({3, 6, layout, landscape, (landscape ? sixUpright : sixTurned).at(layout)});
    }
  for (const Case& c : cases) {
    if (c.landscape != landscapeDocument) continue;
    dev_ = ModelDefaults();
    UseNup(c.code, c.layout);
    dev_.nOrientation = c.landscape ? 2 : 1;
    const std::string name =
        std::to_string(c.perSheet) + "up-order" + std::to_string(c.layout) + (c.landscape ? "-landscape" : "-portrait");
    const std::vector<Sheet> sheets = Render(Print(ColourDocument(c.perSheet, c.landscape), c.landscape ? 2 : 1), name);
    ASSERT_EQ(sheets.size(), 1u) << name;
    Sheet sheet = sheets[0];
    ASSERT_GT(sheet.width, 0) << name;
    const Grid g = GridOf(c.perSheet, c.landscape);
    sheet.turned = g.turned;
    std::vector<std::pair<int, int>> cells;
    if (c.perSheet <= 4) {
      for (int r = 0; r < g.rows; ++r)
        for (int col = 0; col < g.columns; ++col) cells.push_back({col, r});
    } else {
      cells = {{0, 0}, {g.columns - 1, 0}, {0, g.rows - 1}, {g.columns - 1, g.rows - 1}};
    }
    std::vector<int> numbers;
    for (const auto& [col, r] : cells) {
      const auto [number, upright] = sheet.Cell(col, r, g.columns, g.rows);
      numbers.push_back(number);
      EXPECT_TRUE(upright) << name << ": the page in cell " << col << "," << r << " does not stand upright";
    }
    EXPECT_EQ(numbers, c.numbers) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, NupOrders, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Landscape" : "Portrait";
                         });

TEST_F(NupSheetPeer, TenPagesFourUpMakeThreeSheets) {
  UseNup(2, 4);
  const std::vector<Sheet> sheets = Render(Print(ColourDocument(10, false)), "ten-4up");
  ASSERT_EQ(sheets.size(), 3u);
  const std::vector<std::vector<int>> expected = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 0, 0}};
  for (size_t s = 0; s < sheets.size(); ++s) {
    std::vector<int> numbers;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) numbers.push_back(sheets[s].Cell(c, r, 2, 2).first);
    EXPECT_EQ(numbers, expected[s]) << "sheet " << s + 1;
  }
}

// Frame lines: none for type 0, a frame around every cell for 1, only the edges between cells for 2.
TEST_F(NupSheetPeer, BorderTypesInkTheCellEdges) {
  for (uint32_t type : {0u, 1u, 2u}) {
    dev_ = ModelDefaults();
    UseNup(2, 4);
    dev_.bNupBorder_ui = 1;
    dev_.bPageBorder = static_cast<uint8_t>(type);
    const std::vector<Sheet> sheets = Render(Print(ColourDocument(4, false, true)), "border" + std::to_string(type));
    ASSERT_EQ(sheets.size(), 1u) << type;
    const Sheet& s = sheets[0];
    const int w = s.W(), h = s.H();
    // The edges between the cells cross the middle of the sheet; the outer ones run near its edges.
    const int middleRow = s.DarkIn(w / 8, h / 2 - 3, w * 7 / 8, h / 2 + 4);
    const int middleColumn = s.DarkIn(w / 2 - 3, h / 8, w / 2 + 4, h * 7 / 8);
    // The top edge of the top-left cell and the left edge of the same cell, away from the lines between cells.
    const int top = s.DarkIn(w / 8, 0, w * 3 / 8, h / 16);
    const int left = s.DarkIn(0, h / 8, w / 16, h * 3 / 8);
    const bool between = type != 0, outer = type == 1;
    EXPECT_EQ(middleRow > w / 2, between) << type << ": " << middleRow;
    EXPECT_EQ(middleColumn > h / 2, between) << type << ": " << middleColumn;
    EXPECT_EQ(top > w / 5, outer) << type << ": " << top;
    EXPECT_EQ(left > h / 5, outer) << type << ": " << left;
    if (!outer) {
      EXPECT_EQ(top + left, 0) << type;
    }
  }
}

// Image shift of 10 mm on a front side moves every page 10 mm on the sheet, whatever the cells' scale;
// binding mode 1 shrinks the pages by the binding scale.
TEST_F(NupSheetPeer, ImageShiftAndBindingShrinkInsideTheCells) {
  UseNup(2, 4);
  const std::string document = ColourDocument(4, false);
  const auto plain = BoundingBoxes(Print(document), "plain-4up");
  ASSERT_EQ(plain.size(), 1u);
  dev_.bImgShift = 1;
  dev_.nFrontImgShiftX = 100;
  dev_.nFrontImgShiftY = 0;
  const auto shifted = BoundingBoxes(Print(document), "shift-4up");
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_NEAR(shifted[0][0] - plain[0][0], 72 * 10 / 25.4, 1.0);
  EXPECT_NEAR(shifted[0][1], plain[0][1], 1.0);
  dev_ = ModelDefaults();
  UseNup(2, 4);
  dev_.bBinding = 1;
  dev_.nBindingMode = 1;
  dev_.nBinding = 6;
  dev_.nBindingUp = 15;
  const std::string job = Print(document);
  // The binding scale is the last operand of the N-up parameter line.
  const size_t line = job.find("/definenup where {pop ");
  ASSERT_NE(line, std::string::npos);
  const std::string params = job.substr(line, job.find('}', line) - line);
  const double scale = std::stod(params.substr(params.rfind(' ') + 1));
  ASSERT_LT(scale, 0.99);
  const auto bound = BoundingBoxes(job, "binding-4up");
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_NEAR((bound[0][2] - bound[0][0]) / (plain[0][2] - plain[0][0]), scale, 0.02);
  EXPECT_NEAR((bound[0][3] - bound[0][1]) / (plain[0][3] - plain[0][1]), scale, 0.02);
}

// The trailer is written by the host's own DrvEndDoc, which the plug-in's end of the document calls after its
// bookkeeping of the last sheet; the last sheet ends after the document's trailer.
TEST_F(NupSheetPeer, TrailerComesFromTheHostsEndOfDocument) {
  UseNup(2, 4);
  auto device = host_.EnablePDEV(u"TN47 Printer", &dev_, 1);
  ASSERT_NE(device, nullptr);
  tn47host::PsDocument doc;
  std::string error;
  ASSERT_TRUE(tn47host::ParsePsDocument(ColourDocument(6, false), &doc, &error)) << error;
  ASSERT_TRUE(tn47host::WritePsJob(host_, *device, doc, u"Trailer", &error)) << error;
  EXPECT_EQ(device->HostCalls(INDEX_DrvEndDoc), 1);
  const std::string job = ReadText(host_.SpoolFile(*device));
  host_.DisablePDEV(*device);
  const size_t trailer = job.find("%%Trailer\n"), final = job.find("\nfinalpage\n", trailer),
               pages = job.find("%%Pages: 6\n", trailer), eof = job.find("%%EOF\n", trailer);
  ASSERT_NE(trailer, std::string::npos);
  EXPECT_LT(final, pages);
  EXPECT_LT(pages, eof);
  EXPECT_NE(job.find("@PJL", eof), std::string::npos);  // the end block follows, from the same call
  EXPECT_EQ(Render(job, "trailer").size(), 2u);
}

// The set's first frame line leaves a name on the operand stack for the dictionaries of userdict it passes. The
// host hands the document back its own operand stack after the plug-in's code, so the document's setup finds
// none of the plug-in's operands, and the sheets still print.
TEST_F(NupSheetPeer, WhatTheSetLeavesOnTheStackDoesNoHarm) {
  UseNup(2, 4);
  std::string document = ColourDocument(5, false);
  const std::string setup = "%%BeginSetup\n";
  document.insert(document.find(setup) + setup.size(), "(DEPTH ) print count ==\n");
  const std::string job = Print(document);
  const fs::path ps = SavePostScript(job, "stack");
  const GsRun run = RunGs("-sDEVICE=bbox '" + ps.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  const size_t at = run.output.find("DEPTH ");
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_EQ(std::stoi(run.output.substr(at + 6)), 0) << run.output;
  size_t sheets = 0;
  for (size_t p = run.output.find("%%BoundingBox:"); p != std::string::npos;
       p = run.output.find("%%BoundingBox:", p + 1))
    ++sheets;
  EXPECT_EQ(sheets, 2u) << run.output;
}

}  // namespace
