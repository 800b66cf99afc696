// tn47host page over the sample model in a child process: questions answered no and yes, a refused choice,
// bad arguments, the picture of the page, and --save followed by a print that carries the chosen values.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

struct ToolRun {
  int status;
  std::string out;
};

class PageE2ETest : public tn47test::FreshStoreTest {
 protected:
  ToolRun Tool(const std::string& args) {
    const std::string cmd = "cd '" + tmp().string() + "' && TN47_SYSTEM_DB='" + store_path().string() + "' '" +
                            TN47HOST_EXE + "' " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(PageE2ETest, ChoicesAnsweredRefusedSavedAndPrinted) {
  ASSERT_EQ(Tool("printer add").status, 0);
  const std::filesystem::path pictures = PAGE_PICTURES;
  std::filesystem::create_directories(pictures);

  // The page opens with its initialisation check and asks nothing.
  ToolRun open = Tool("page");
  EXPECT_EQ(open.status, 0) << open.out;
  EXPECT_TRUE(Has(open.out, "page 100 opened: 199 applied")) << open.out;
  EXPECT_FALSE(Has(open.out, "box ")) << open.out;

  // Envelopes need portrait: asked; No keeps landscape and exits 3.
  ToolRun no = Tool("page Orientation=Landscape MediaType=Envelope --answer no");
  EXPECT_EQ(no.status, 3) << no.out;
  EXPECT_TRUE(Has(no.out, "MediaType=Envelope: 100 declined")) << no.out;
  EXPECT_TRUE(Has(no.out, "(question, answer no): ")) << no.out;
  EXPECT_TRUE(Has(no.out, "The orientation is set to portrait.")) << no.out;

  // Yes applies the forced portrait; the result is saved and pictured.
  const std::string png = (pictures / "basics_envelope.png").string();
  ToolRun yes = Tool("page Orientation=Landscape MediaType=Envelope Copies=3 --save --png '" + png + "'");
  EXPECT_EQ(yes.status, 0) << yes.out;
  EXPECT_TRUE(Has(yes.out, "MediaType=Envelope: 199 applied\n  changed nOrientation: 2 -> 1")) << yes.out;
  EXPECT_TRUE(Has(yes.out, "saved as the user's default settings")) << yes.out;
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  ToolRun show = Tool("settings show");
  EXPECT_TRUE(Has(show.out, "\nnCopies = 3\n")) << show.out;
  EXPECT_TRUE(Has(show.out, "\nnOrientation = 1\n")) << show.out;
  {
    std::ofstream in(tmp() / "in.ps");
    in << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n";
  }
  ToolRun print = Tool("print in.ps -o job.prn");
  ASSERT_EQ(print.status, 0) << print.out;
  const std::string job = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_TRUE(Has(job, "@PJL SET COPIES=3")) << job.substr(0, 400);
  EXPECT_TRUE(Has(job, "@PJL SET ORIENTATION=PORTRAIT")) << job.substr(0, 400);

  // Centre stapling on A5 is forbidden: refused with one warning, exit 3; a sub-dialog opens modally.
  ASSERT_EQ(Tool("settings set nPaperSize=11").status, 0);
  ToolRun refused = Tool("page --id 109 Staple=On Staple_op=Staple_Center");
  EXPECT_EQ(refused.status, 3) << refused.out;
  EXPECT_TRUE(Has(refused.out, "Staple_op=Staple_Center: 101 refused\n  box \"Settings Conflict\" (warning"))
      << refused.out;
  EXPECT_TRUE(Has(refused.out, "Stapling is not available with this paper.")) << refused.out;
  EXPECT_FALSE(Has(refused.out, "changed nStapleMode")) << refused.out;
  ToolRun dialog = Tool("page --id 2090");
  EXPECT_EQ(dialog.status, 0) << dialog.out;
  EXPECT_TRUE(Has(dialog.out, "dialog 2090 ended")) << dialog.out;

  // Bad arguments exit 2.
  EXPECT_EQ(Tool("page --answer maybe").status, 2);
  EXPECT_EQ(Tool("page NoSuchFeature=On").status, 2);
  EXPECT_EQ(Tool("page --id 0").status, 2);
}

}  // namespace
