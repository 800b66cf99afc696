// The host's own N-up grid, without a plug-in's procedures: the host's procset and sheet start alone print
// four pages to a sheet, row by row from the top left, a landscape page turned into its cell.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "procset.h"
#include "test_support.h"

namespace {

// The bounding box of each sheet Ghostscript prints, in points.
std::vector<std::array<double, 4>> Boxes(const std::string& ps, const tn47test::TempDir& dir) {
  const auto path = dir.path() / "grid.ps";
  std::ofstream(path, std::ios::binary) << ps;
  std::string out;
  if (FILE* p = popen(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + path.string() + "' 2>&1").c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof(line), p)) out += line;
    EXPECT_EQ(pclose(p), 0) << out;
  }
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  std::vector<std::array<double, 4>> boxes;
  for (size_t at = out.find("%%HiResBoundingBox:"); at != std::string::npos;
       at = out.find("%%HiResBoundingBox:", at + 1)) {
    std::array<double, 4> b{};
    std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]);
    boxes.push_back(b);
  }
  return boxes;
}

// Four sheets of four pages each; on sheet s only page s draws (its whole page), so the sheet's bounding box
// is that page's cell.
std::string Job(const tn47host::HostPage& page, int width, int height) {
  std::string ps = "%!PS-Adobe-3.0\n" + tn47host::HostPageSize(page) + tn47host::HostProcset(page);
  for (int sheet = 1; sheet <= 4; ++sheet)
    for (int k = 1; k <= 4; ++k) {
      if (k == 1) {
        if (sheet > 1) ps += "finalpage\n";
        ps += tn47host::HostSheetStart(page);
      }
      ps += "$m concat\nuserdict /pagesave save put\ndocsetup matrix invertmatrix concat\ntn47$pagestart\n";
      if (k == sheet) ps += "0 0 " + std::to_string(width) + " " + std::to_string(height) + " rectfill\n";
      ps += "tn47$pageend\nLH\n";
    }
  return ps + "finalpage\n";
}

TEST(HostNupGrid, FourPagesRowByRowFromTheTopLeft) {
  tn47test::TempDir dir;
  for (bool landscape : {false, true}) {
    tn47host::HostPage page;
    page.physWidth = 4961, page.physHeight = 7016, page.offsetX = page.offsetY = 100, page.dpi = 600;
    page.landscape = landscape;
    page.nup = 4;
    const auto boxes = Boxes(Job(page, landscape ? 842 : 595, landscape ? 595 : 842), dir);
    ASSERT_EQ(boxes.size(), 4u) << landscape;
    // The quadrant of each box's middle on the upright sheet (595 x 842 points).
    for (int s = 0; s < 4; ++s) {
      const double x = (boxes[s][0] + boxes[s][2]) / 2, y = (boxes[s][1] + boxes[s][3]) / 2;
      EXPECT_EQ(x > 297.5, s % 2 == 1) << landscape << " sheet " << s + 1;
      EXPECT_EQ(y < 421, s >= 2) << landscape << " sheet " << s + 1;
      // A page fills about a quarter of the printable sheet.
      EXPECT_NEAR(boxes[s][2] - boxes[s][0], 285, 15) << landscape << " sheet " << s + 1;
      EXPECT_NEAR(boxes[s][3] - boxes[s][1], 404, 20) << landscape << " sheet " << s + 1;
    }
  }
}

}  // namespace
