// The Stamp/Composition page's dialogs end to end on the sample model through `tn47host ui document
// --script`: a password typed in the Copy Security dialog (button 1166) and overlay forms captured from jobs,
// chosen in list 1326 and given their pages in the Overlay Information dialog (button 1279), reach the stored
// settings and the printed job; Ghostscript renders the jobs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tools/tn47host/tn47host_runner.h"
#include "key_material.h"
#include "test_support.h"
#include "ui_encryption.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDpi = 18;

// A grey page rendered by Ghostscript; the mean grey of a rectangle in points from the bottom left.
struct Gray {
  int width = 0, height = 0;
  std::string pixels;
  double Mean(double x0, double y0, double x1, double y1) const {
    const auto px = [](double v) { return static_cast<int>(v * kDpi / 72.0); };
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, height - px(y1)); y < std::min(height, height - px(y0)); ++y)
      for (int x = std::max(0, px(x0)); x < std::min(width, px(x1)); ++x, ++n)
        sum += static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]);
    return n ? sum / n : 255;
  }
};

// A document of `pages` pages, each drawing a small black square at the bottom left only.
std::string Document(int pages, const std::string& ink = "72 72 10 10 rectfill") {
  std::string doc = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages) + "\n%%EndComments\n";
  for (int i = 1; i <= pages; ++i)
    doc += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n" + ink + " showpage\n";
  return doc + "%%EOF\n";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class StampDialogsE2ETest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    std::string out;
    ASSERT_EQ(Run("printer add", &out), 0) << out;
  }
  int Run(const std::string& args, std::string* out) {
    return tn47hosttest::RunTn47host(args + " --driver-dir '" + tn47test::DriverDir().string() + "'", out, tmp());
  }
  fs::path Pictures() {
    const auto dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    return dir;
  }
  void Sheet(const std::string& script) {
    std::ofstream(tmp() / "script.txt") << script;
    std::string out;
    ASSERT_EQ(Run("ui document --script script.txt --png '" + Pictures().string() + "'", &out), 0) << out;
    ASSERT_NE(out.find("OK: stored the settings"), std::string::npos) << out;
  }
  std::string Settings() {
    std::string out;
    EXPECT_EQ(Run("settings show", &out), 0) << out;
    return out;
  }
  // Prints a document; the job file, with what the tool said in *said.
  std::string Print(const std::string& document, std::string* said = nullptr) {
    std::ofstream(tmp() / "in.ps") << document;
    std::string out;
    EXPECT_EQ(Run("print in.ps -o job.prn", &out), 0) << out;
    if (said) *said = out;
    return tn47test::ReadText(tmp() / "job.prn");
  }
  // The job's PostScript rendered page by page; a picture of the first page under the build folder.
  std::vector<Gray> Render(const std::string& job, const std::string& name) {
    const size_t begin = job.find("%!PS-Adobe-3.0");
    const size_t end = job.rfind("%%EOF");
    EXPECT_NE(begin, std::string::npos);
    const fs::path ps = tmp() / (name + ".ps");
    std::ofstream(ps, std::ios::binary) << job.substr(begin, end == std::string::npos ? end : end + 5 - begin);
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r" + std::to_string(kDpi) +
                            " -sOutputFile='" + (tmp() / (name + "-%d.pgm")).string() + "' '" + ps.string() + "' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) output.append(buffer, n);
      status = pclose(p);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    std::vector<Gray> pages;
    for (int i = 1;; ++i) {
      tn47test::NetpbmImage image;
      if (!tn47test::ReadNetpbm(tmp() / (name + "-" + std::to_string(i) + ".pgm"), "P5", &image)) break;
      pages.push_back({image.width, image.height, image.samples});
    }
    std::error_code ignored;
    fs::copy_file(ps, Pictures() / ("stamp_dialogs_" + name + ".ps"), fs::copy_options::overwrite_existing, ignored);
    return pages;
  }
  // Captures a one-page job drawing a grey block into a form file registered in the user's list.
  fs::path CaptureForm(const std::string& file, const std::string& formName, const std::string& block) {
    std::ofstream(tmp() / "form.ps") << Document(1, "0.5 setgray " + block + " rectfill");
    const fs::path path = tmp() / file;
    std::string out;
    EXPECT_EQ(Run("print form.ps -o form.prn --set bCreateForm=1 --form-file '" + path.string() + "' --form-name \"" +
                      formName + "\"",
                  &out),
              0)
        << out;
    return path;
  }
};

// "abcd" typed in the Copy Security dialog is stored encrypted, and the job carries the copy-guard lines
// with the password as the device's AES hex: the clear text is nowhere, neither in the store nor the job.
// The sample model (copy security) hides 1164 and 1166 on this layout (the page offers them for the driver's
// own copy protect only), so copy protect is switched on as a stored setting and the button's command is
// sent as an accelerator would.
TEST_F(StampDialogsE2ETest, ACopySecurityPasswordReachesTheJobOnlyAsCipherText) {
  std::string out;
  ASSERT_EQ(Run("settings set bCopyProtect=1 nCSE_CopyProtectOp=2", &out), 0) << out;
  Sheet(
      "page \"Stamp/Composition\"\n"
      "command 1166\n"
      "type 3174 \"abcd\"\n"
      "png copy_security_password\n"
      "ok\n"
      "ok\n");
  const std::string settings = Settings();
  EXPECT_NE(settings.find("bCopyProtect = 1\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("nCSE_CopyProtectOp = 2\n"), std::string::npos) << settings;

  std::string said;
  const std::string job = Print(Document(1), &said);
  EXPECT_NE(job.find("@PJL SET COPYGUARD=ON\r\n"), std::string::npos) << job.substr(0, 2000);
  EXPECT_NE(job.find("@PJL SET COPYGUARDTYPE=PASSWORDCOPY\r\n"), std::string::npos);
  const std::string head = "@PJL SET COPYGUARDPASS=\"";
  const size_t at = job.find(head);
  ASSERT_NE(at, std::string::npos) << job.substr(0, 2000);
  const std::string hex = job.substr(at + head.size(), job.find('"', at + head.size()) - at - head.size());
  ASSERT_EQ(hex.size(), 32u) << hex;
  ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  // The device decrypts with the key the sample command file names (EncKeyID 1, ModelID 0).
  const std::u16string key = (tn47test::DriverDir() / "TRAXQELK.KEY").u16string();
  ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(key.c_str())));
  std::string bytes(64, '\0');
  for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  const uint32_t n = AesDecryptWithPhrase(bytes.data(), 16, 64, nullptr, 1, 0);
  ResetKeyMaterial();
  EXPECT_EQ(bytes.substr(0, n), "abcd");
  for (const fs::path& file : {tmp() / "job.prn", store_path()})
    EXPECT_EQ(tn47test::ReadText(file).find("abcd"), std::string::npos) << file;
  EXPECT_EQ(said.find("abcd"), std::string::npos) << said;
  // The job's PostScript still renders.
  EXPECT_EQ(Render(job, "copy_security").size(), 1u);
}

// Two captured forms, one chosen in list 1326 with 1205 checked: it prints on the pages Overlay Information's
// "Pages" choice names (all pages by default, even pages when chosen), the other form nowhere.
TEST_F(StampDialogsE2ETest, ACapturedFormChosenOnThePagePrintsOnThePagesChosenForIt) {
  CaptureForm("left.qlv", "Left", "40 500 150 200");
  CaptureForm("right.qlv", "Right", "400 500 150 200");
  std::string out;
  ASSERT_EQ(Run("form list", &out), 0) << out;
  ASSERT_NE(out.find("(2):"), std::string::npos) << out;

  struct Case {
    const char* name;
    const char* pagesStep;  // the Overlay Information dialog's steps, empty to leave the default
    const char* nOverlay;
    std::vector<bool> marked;  // pages 1-4
  } cases[] = {
      {"all_pages", "", "nOverlay = 2\n", {true, true, true, true}},
      {"even_pages",
       "click 1279\nchoose 1272 \"Even Pages\"\npng overlay_information_even_pages\nok\n",
       "nOverlay = 4\n",
       {false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet(std::string("page \"Stamp/Composition\"\n"
                      "check 1205 on\n"
                      "choose 1326 \"right.qlv (Right)\"\n") +
          c.pagesStep + "png stamp_page_form_" + c.name + "\nok\n");
    const std::string settings = Settings();
    EXPECT_NE(settings.find("bOverlay = 1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("nFormListPos = 1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find(c.nOverlay), std::string::npos) << settings;

    std::string said;
    const std::string job = Print(Document(4), &said);
    EXPECT_EQ(said.find("warning"), std::string::npos) << said;
    EXPECT_EQ(Count(job, "%%Start:SoftOverlayForm"),
              static_cast<size_t>(std::count(c.marked.begin(), c.marked.end(), true)));
    const std::vector<Gray> pages = Render(job, std::string("form_") + c.name);
    ASSERT_EQ(pages.size(), 4u);
    for (size_t i = 0; i < pages.size(); ++i) {
      const double right = pages[i].Mean(410, 510, 540, 690), left = pages[i].Mean(50, 510, 180, 690);
      if (c.marked[i])
        EXPECT_NEAR(right, 127, 20) << "page " << i + 1;
      else
        EXPECT_GT(right, 250) << "page " << i + 1;
      EXPECT_GT(left, 250) << "page " << i + 1 << ": the form not chosen";
      EXPECT_LT(pages[i].Mean(73, 73, 81, 81), 40) << "page " << i + 1 << ": the document's own ink";
    }
  }
}

}  // namespace
