// An overlay form end to end: a job captured into a form file through the rendering plug-in, registered in
// the user's list, and replayed on the pages of another job, rendered by Ghostscript.
#include <platform/store_control.h>

#include "form_file.h"
#include "print_job_fixture.h"
#include "user_auth_store.h"

using namespace jobtest;

namespace {

// A grey page of Ghostscript's pgmraw device; the mean grey of a rectangle in points from the bottom left.
struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  double Mean(double x0, double y0, double x1, double y1, int dpi) const {
    const auto px = [&](double v) { return static_cast<int>(v * dpi / 72.0); };
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, height - px(y1)); y < std::min(height, height - px(y0)); ++y)
      for (int x = std::max(0, px(x0)); x < std::min(width, px(x1)); ++x, ++n)
        sum += pixels[static_cast<size_t>(y) * width + x];
    return n ? sum / n : 255;
  }
};

constexpr int kDpi = 36;

// Job A, the form: its first page a large grey block (0.5) at 40..240 x 560..720, its later pages a black
// block elsewhere that a replayed form never shows.
std::string FormDocument() {
  return "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n"
         "%%Page: 1 1\n0.5 setgray 40 560 200 160 rectfill showpage\n"
         "%%Page: 2 2\n0 setgray 400 100 100 100 rectfill showpage\n"
         "%%Page: 3 3\n0 setgray 400 100 100 100 rectfill showpage\n%%Trailer\n%%EOF\n";
}

// Job B's pages draw a black 100-point square at (72 + 150 (k - 1), 600): page 1's lies inside the form's block.
struct Probe {
  double form;     // a part of the form's block no page of B draws on
  double overlap;  // page 1's square, where both ink
  double later;    // where the form's later pages would ink
};

class OverlayFormPeer : public PrintJobTest {
 protected:
  // Captures job A into a form file whose header the test writes as the capture set-up does.
  fs::path CaptureForm() {
    OEMDEV saved = dev_;
    dev_.bCreateForm = 1;
    dev_.bOverlay = 0;
    auto device = host_.EnablePDEV(u"TN47 Printer", &dev_);
    EXPECT_NE(device, nullptr);
    const fs::path path = tmp() / "A.qlv";
    const std::u16string wpath = path.u16string();
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(wpath.c_str()), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    FormFileHeader header{};
    std::memcpy(header.szMagic, kFormFileMagic, 4);
    header.wVersion = kFormFileVersion2;
    header.wHeaderSize = kFormFileHeaderSizeV2;
    std::strcpy(header.szFormName, "Block");
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(file, &header, sizeof(header), &put, nullptr));
    tn47host::PsDocument doc;
    std::string error;
    EXPECT_TRUE(tn47host::ParsePsDocument(FormDocument(), &doc, &error)) << error;
    EXPECT_TRUE(tn47host::WritePsJob(host_, *device, doc, u"Form", &error, [&](tn47host::HostDevice& d) {
      uint64_t handle = reinterpret_cast<uintptr_t>(file);
      EXPECT_EQ(host_.Escape(d, 0x40001, 8, &handle, 0, nullptr), 1u);
    })) << error;
    host_.DisablePDEV(*device);
    CloseHandle(file);
    dev_ = saved;
    return path;
  }
  void Register(const fs::path& form) {
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Printer"), &printer, nullptr));
    WCHAR keyPath[kPrinterUserKeyChars] = {};
    ASSERT_TRUE(BuildPrinterUserKeyPath(printer, keyPath));
    ClosePrinter(printer);
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(keyPath, TRUE, &key), ERROR_SUCCESS);
    const std::u16string path = form.u16string();
    RegSetValueExW(key, WSTR("Form1"), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
    const DWORD count = 1;
    RegSetValueExW(key, WSTR("FormCount"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
    RegCloseKey(key);
  }
  // Prints B with the form and renders it; the pages.
  std::vector<Gray> PrintWithForm(const std::string& name, int pages = 3) {
    job_ = Print(SampleDocument(pages));
    const fs::path ps = tmp() / (name + ".ps");
    std::ofstream(ps, std::ios::binary) << PostScriptPart(job_);
    if (const char* keep = std::getenv("TN47_KEEP_JOBS"))
      fs::copy_file(ps, fs::path(keep) / ps.filename(), fs::copy_options::overwrite_existing);
    const std::string pattern = (tmp() / (name + "-%03d.pgm")).string();
    const GsRun run =
        RunGs("-sDEVICE=pgmraw -r" + std::to_string(kDpi) + " -sOutputFile='" + pattern + "' '" + ps.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    std::vector<Gray> out;
    for (int i = 1;; ++i) {
      char suffix[32];
      std::snprintf(suffix, sizeof(suffix), "-%03d.pgm", i);
      tn47test::NetpbmImage image;
      if (!tn47test::ReadNetpbm(tmp() / (name + suffix), "P5", &image)) break;
      out.push_back({image.width, image.height, std::vector<uint8_t>(image.samples.begin(), image.samples.end())});
    }
    return out;
  }
  static Probe At(const Gray& g, double dx = 0) {
    return {g.Mean(42 + dx, 565, 66 + dx, 715, kDpi), g.Mean(90 + dx, 620, 150 + dx, 680, kDpi),
            g.Mean(410, 110, 490, 190, kDpi)};
  }
  size_t Frames() const {
    size_t n = 0;
    for (size_t at = job_.find("%%Start:SoftOverlayForm"); at != std::string::npos;
         at = job_.find("%%Start:SoftOverlayForm", at + 1))
      ++n;
    return n;
  }
  std::string job_;
};

bool Grey(double v) { return v > 90 && v < 170; }
bool Black(double v) { return v < 40; }
bool White(double v) { return v > 240; }

TEST_F(OverlayFormPeer, CapturedFirstPageGoesUnderOrOverThePagesItIsChosenFor) {
  const fs::path form = CaptureForm();
  const std::string bytes = ReadText(form);
  ASSERT_GT(bytes.size(), 224u);
  FormFileHeader header{};
  std::memcpy(&header, bytes.data(), sizeof(header));
  EXPECT_EQ(std::string(header.szMagic, 4), "QLV2");
  EXPECT_EQ(header.lPaperWidth, 2100);
  EXPECT_EQ(header.lPaperLength, 2970);
  Register(form);
  dev_.bOverlay = 1;
  dev_.nFormListPos = 0;
  dev_.nOverlay = 2;

  // Under the content: on every page, B's square wins where both ink; A's later pages never show.
  dev_.nFormLaying = 0;
  auto pages = PrintWithForm("under");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(Frames(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const Probe p = At(pages[k]);
    EXPECT_TRUE(Grey(p.form)) << k << ": " << p.form;
    EXPECT_TRUE(White(p.later)) << k << ": " << p.later;
    if (k == 0) {
      EXPECT_TRUE(Black(p.overlap)) << p.overlap;
    }
  }
  // Over the content: the form's grey wins on page 1's square.
  dev_.nFormLaying = 1;
  pages = PrintWithForm("over");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(Frames(), 3u);
  EXPECT_TRUE(Grey(At(pages[0]).overlap)) << At(pages[0]).overlap;
  for (const Gray& g : pages) EXPECT_TRUE(Grey(At(g).form));

  // Even pages only, the first only.
  struct Case {
    int overlay;
    const char* inked;
  } cases[] = {{4, "010"}, {3, "100"}};
  dev_.nFormLaying = 0;
  for (const Case& c : cases) {
    dev_.nOverlay = static_cast<uint8_t>(c.overlay);
    pages = PrintWithForm("choice" + std::to_string(c.overlay));
    ASSERT_EQ(pages.size(), 3u);
    std::string inked;
    for (const Gray& g : pages) inked += Grey(At(g).form) ? '1' : White(At(g).form) ? '0' : '?';
    EXPECT_EQ(inked, c.inked) << c.overlay;
  }
}

TEST_F(OverlayFormPeer, FormFollowsTheSheetTheShiftAndIgnoresTheZoomsClip) {
  Register(CaptureForm());
  dev_.bOverlay = 1;
  dev_.nFormListPos = 0;
  dev_.nOverlay = 2;
  dev_.nFormLaying = 0;

  // Four pages to a sheet: the form once on each sheet, at its place on the sheet.
  dev_.bNup = 1;
  dev_.nNup = 2;
  auto pages = PrintWithForm("four-up", 6);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Frames(), 2u);
  for (const Gray& g : pages) EXPECT_TRUE(Grey(At(g).form)) << At(g).form;
  dev_.bNup = 0;

  // Image shift of 20 mm to the right: the form moves with the page (about 57 points).
  dev_.bImgShift = 1;
  dev_.nFrontImgShiftX = 200;
  pages = PrintWithForm("shift", 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Grey(At(pages[0], 57).form)) << At(pages[0], 57).form;
  EXPECT_TRUE(White(pages[0].Mean(42, 565, 52, 715, kDpi)));
  dev_.bImgShift = 0;

  // A manual zoom clips the page to its printable area through redefined clip operators; the form's own
  // drawing is not cut by them.
  dev_.bScaleAuto = 0;
  dev_.nScale = 25;
  pages = PrintWithForm("zoom", 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Frames(), 1u);
  ASSERT_NE(job_.find("/insideform where {begin insideform not end}{true} ifelse {\n"), std::string::npos);
  const Gray& zoomed = pages[0];
  for (const auto& [x, y] : {std::pair{44, 564}, std::pair{200, 564}, std::pair{44, 684}, std::pair{200, 684}})
    EXPECT_TRUE(Grey(zoomed.Mean(x, y, x + 30, y + 30, kDpi)))
        << x << "," << y << ": " << zoomed.Mean(x, y, x + 30, y + 30, kDpi);
}

// A form (filling the whole page grey) that fails, by an error or a quit in it, ends itself and not the job:
// every page of B prints whole, the
// interpreter says once that the form failed, and later pages go without it. What a form leaves on the operand
// stack is taken away.
TEST_F(OverlayFormPeer, FailingFormEndsItselfNotTheJob) {
  struct Case {
    const char* what;
    const char* body;
    const char* later;  // the form's block on pages 2 and 3: "grey" or "white"
  } cases[] = {
      {"an error", "0.5 setgray -99999 -99999 199999 199999 rectfill nosuchname_in_the_form\n", "white"},
      {"a quit", "0.5 setgray -99999 -99999 199999 199999 rectfill quit\n", "white"},
      {"a stop", "0.5 setgray -99999 -99999 199999 199999 rectfill stop\n", "white"},
      {"operands left behind", "1 2 3 (left) 0.5 setgray -99999 -99999 199999 199999 rectfill mark\n", "grey"},
  };
  dev_.bOverlay = 1;
  dev_.nFormListPos = 0;
  dev_.nOverlay = 2;
  dev_.nFormLaying = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormFileHeader header{};
    std::memcpy(header.szMagic, kFormFileMagic, 4);
    header.wVersion = kFormFileVersion2;
    header.wHeaderSize = kFormFileHeaderSizeV2;
    const fs::path form = tmp() / "broken.qlv";
    std::ofstream(form, std::ios::binary)
        << std::string(reinterpret_cast<const char*>(&header), sizeof header) << c.body;
    Register(form);
    const auto pages = PrintWithForm("broken");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(Frames(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      const Probe p = At(pages[k]);
      if (k == 0 || std::string(c.later) == "grey")
        EXPECT_TRUE(Grey(p.form)) << k << ": " << p.form;
      else
        EXPECT_TRUE(White(p.form)) << k << ": " << p.form;
    }
    EXPECT_TRUE(Black(At(pages[0]).overlap)) << At(pages[0]).overlap;  // B's page drawn after the form
    const GsRun run = RunGs("-sDEVICE=nullpage '" + (tmp() / "broken.ps").string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    size_t said = 0;
    for (size_t at = run.output.find("the overlay form failed"); at != std::string::npos;
         at = run.output.find("the overlay form failed", at + 1))
      ++said;
    EXPECT_EQ(said, std::string(c.later) == "grey" ? 0u : 1u) << run.output;
  }
}

}  // namespace
