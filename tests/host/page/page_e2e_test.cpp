// tn47host page over the sample model in a child process: the document sheet's own pages, questions answered no
// and yes, a refused value, bad arguments, the picture, and --save followed by a print that carries the values.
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
  // The tool over this case's store, or over another store file.
  ToolRun Tool(const std::string& args, const std::filesystem::path& store = {}) {
    const std::string cmd = "cd '" + tmp().string() + "' && TN47_SYSTEM_DB='" +
                            (store.empty() ? store_path() : store).string() + "' '" + TN47HOST_EXE + "' " + args +
                            " 2>&1";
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

// The page is the document sheet's own (the user-interface library's, as `ui document` shows it): what
// `page --save` stores is what the sheet's OK stores for the same clicks.
TEST_F(PageE2ETest, ChoicesAnsweredRefusedSavedAndPrinted) {
  ASSERT_EQ(Tool("printer add").status, 0);
  const std::filesystem::path pictures = PAGE_PICTURES;
  std::filesystem::create_directories(pictures);

  // The Basics page opens and asks nothing.
  ToolRun open = Tool("page");
  EXPECT_EQ(open.status, 0) << open.out;
  EXPECT_TRUE(Has(open.out, "page 100 \"Basics\" opened")) << open.out;
  EXPECT_FALSE(Has(open.out, "box ")) << open.out;

  // Booklet printing needs N-up off: asked; No keeps N-up and exits 3, Yes turns it off.
  ToolRun no = Tool("page --id 101 Nup=On DoubleSides=Booklet --answer no");
  EXPECT_EQ(no.status, 3) << no.out;
  EXPECT_TRUE(Has(no.out, "page 101 \"Layout\" opened")) << no.out;
  EXPECT_TRUE(Has(no.out, "DoubleSides=Booklet: declined")) << no.out;
  EXPECT_TRUE(Has(no.out, "(question, answer no): ")) << no.out;
  EXPECT_TRUE(Has(no.out, "N-up printing is turned off.")) << no.out;
  ToolRun yes = Tool("page --id 101 Nup=On DoubleSides=Booklet");
  EXPECT_EQ(yes.status, 0) << yes.out;
  EXPECT_TRUE(Has(yes.out, "DoubleSides=Booklet: applied\n  changed bNup: 1 -> 0")) << yes.out;

  // Saved and pictured; the print carries the chosen values.
  const std::string png = (pictures / "basics_landscape.png").string();
  ToolRun saved = Tool("page Orientation=Landscape Copies=3 --save --png '" + png + "'");
  EXPECT_EQ(saved.status, 0) << saved.out;
  EXPECT_TRUE(Has(saved.out, "Orientation=Landscape: applied\n  changed nOrientation: 1 -> 2")) << saved.out;
  EXPECT_TRUE(Has(saved.out, "saved as the user's default settings")) << saved.out;
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  const std::string show = Tool("settings show").out;
  EXPECT_TRUE(Has(show, "\nnCopies = 3\n")) << show;
  EXPECT_TRUE(Has(show, "\nnOrientation = 2\n")) << show;
  {
    std::ofstream in(tmp() / "in.ps");
    in << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n";
  }
  ToolRun print = Tool("print in.ps -o job.prn");
  ASSERT_EQ(print.status, 0) << print.out;
  const std::string job = tn47test::ReadText(tmp() / "job.prn");
  EXPECT_TRUE(Has(job, "@PJL SET ORIENTATION=LANDSCAPE")) << job.substr(0, 600);

  // The same clicks on the sheet of a new printer in another store, confirmed with OK, store the same settings.
  const std::filesystem::path other = tmp() / "other.db";
  ASSERT_EQ(Tool("printer add", other).status, 0);
  std::ofstream(tmp() / "same.txt") << "page \"Basics\"\nclick 1023\ntype 1011 \"3\"\nok\n";
  ToolRun sheet = Tool("ui document --script same.txt", other);
  ASSERT_EQ(sheet.status, 0) << sheet.out;
  EXPECT_EQ(Tool("settings show", other).out, show);

  // A value the page does not take is refused as every path refuses it, and nothing is saved.
  ToolRun refused = Tool("page --save Copies=0");
  EXPECT_EQ(refused.status, 3) << refused.out;
  EXPECT_TRUE(Has(refused.out, "Copies=0: refused\n")) << refused.out;
  EXPECT_TRUE(Has(refused.out, "nCopies=0 refused; allowed: 1..9999")) << refused.out;
  EXPECT_FALSE(Has(refused.out, "saved as")) << refused.out;
  EXPECT_EQ(Tool("settings show").out, show);

  // Bad arguments exit 2; a template that is no page of the sheet is named with the sheet's pages.
  EXPECT_EQ(Tool("page --answer maybe").status, 2);
  EXPECT_EQ(Tool("page NoSuchFeature=On").status, 2);
  EXPECT_EQ(Tool("page --id 0").status, 2);
  ToolRun noPage = Tool("page --id 102");
  EXPECT_EQ(noPage.status, 2) << noPage.out;
  EXPECT_TRUE(Has(noPage.out, "the document sheet has no page 102; its pages: \"My Tab\" (800), \"Basics\" (100)"))
      << noPage.out;
}

}  // namespace
