// The host asks the rendering plug-in's DevMode about a job's private part before it enables the device (a
// conversion, then a merge): the job is printed with what the plug-in decides, not with the settings as the UI
// plug-in handed them over. Here on a model whose output papers leave Statement out, so that a Statement job
// printed "as the input paper" has an output paper the device cannot give it.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "oemdev.h"
#include "print_job_fixture.h"
#include "ps_job_writer.h"
#include "render_host.h"
#include "test_support.h"
#include "vdf_text.h"

namespace {

namespace fs = std::filesystem;
using jobtest::ReadText;

// The driver folder with the sample model less its Statement output paper, and with custom papers as long as its
// long-length papers (12000, 0.1 mm). One per process: the plug-in reads its model once, when it is loaded.
struct VariantFolder {
  static const fs::path& Path() {
    static const jobtest::EditedModelFolder folder("job-devmode", [](std::string& src) {
      const size_t at = src.find("option OutStatement\n");
      const size_t end = src.find("option PaperSizeTwice\n", at);
      if (at != std::string::npos && end != std::string::npos) src.erase(at, end - at);
      const std::string rowLength = "  maxlength = 4572\n";
      const size_t row = src.find(rowLength, src.find("option UserPaper\n"));
      if (row != std::string::npos) src.replace(row, rowLength.size(), "  maxlength = 12000\n");
    });
    return folder.path();
  }
};

// The variant model's default settings, as the libraries build them from its description file.
OEMDEV VariantDefaults() {
  static const OEMDEV dev = jobtest::DefaultsOfFolder(VariantFolder::Path());
  return dev;
}

class JobDevModeTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    // A user in a country whose default paper is A4: the plug-in's default paper is taken at its load.
    ASSERT_TRUE(platform::SetLocaleCountry(49));
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Printer"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    ASSERT_TRUE(host_.LoadFromFolder(VariantFolder::Path().u16string())) << host_.error();
    dev_ = VariantDefaults();
  }
  void TearDown() override {
    host_.Unload();
    platform::SetLocaleCountry(1);
    FreshStoreTest::TearDown();
  }
  // The job's DEVMODE as the UI plug-in hands it over: paper, resolution, orientation of the settings.
  DEVMODEW JobOf(const OEMDEV& dev) {
    DEVMODEW job{};
    job.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE |
                   DM_PRINTQUALITY | DM_YRESOLUTION;
    job.dmOrientation = 1;
    job.dmPaperSize = dev.nPaperSize;
    job.dmPaperWidth = static_cast<short>(dev.sizPaper.cx);
    job.dmPaperLength = static_cast<short>(dev.sizPaper.cy);
    job.dmDefaultSource = dev.nDefaultSource;
    job.dmPrintQuality = dev.nResoH;
    job.dmYResolution = dev.nResoV;
    job.dmCopies = 1;
    return job;
  }
  // Enables a device context for the job and prints one page on it; the job stream (empty when refused).
  std::string Print(tn47host::HostDevice** kept = nullptr) {
    device_ = host_.EnablePDEV(u"TN47 Printer", &dev_, JobOf(dev_));
    EXPECT_NE(device_, nullptr);
    if (!device_) return std::string();
    if (kept) *kept = device_.get();
    tn47host::PsDocument doc;
    std::string error;
    EXPECT_TRUE(tn47host::ParsePsDocument(jobtest::SampleDocument(1), &doc, &error)) << error;
    EXPECT_TRUE(tn47host::WritePsJob(host_, *device_, doc, u"Sample", &error)) << error;
    const std::string job = ReadText(host_.SpoolFile(*device_));
    host_.DisablePDEV(*device_);
    return job;
  }
  tn47host::RenderHost host_;
  std::unique_ptr<tn47host::HostDevice> device_;
  OEMDEV dev_{};
};

// A custom paper 15000 (0.1 mm) long at 1200 dpi: the plug-in holds it to the longest paper the model takes
// (12000) and, since 12000 at 1200 dpi is 56693 pixels, takes the first resolution that keeps the page within
// 32767 pixels. The device context and the job are at 600 dpi.
TEST_F(JobDevModeTest, ALongCustomPaperIsPrintedAtAResolutionThatFitsIt) {
  dev_.nPaperSize = 256;
  dev_.sizPaper = {2100, 15000};
  dev_.sizInUserDefPaperMM = dev_.sizPaper;
  dev_.nResoH = dev_.nResoV = 1200;
  tn47host::HostDevice* device = nullptr;
  const std::string job = Print(&device);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(+device_->Oemdev()->nResoH, 600);
  EXPECT_EQ(+device_->Oemdev()->nResoV, 600);
  EXPECT_EQ(+device_->Public()->dmPrintQuality, 600);
  EXPECT_EQ(+device_->Public()->dmPaperLength, 12000);
  EXPECT_EQ(device_->gdiInfo.ulLogPixelsY, 600u);
  EXPECT_EQ(device_->gdiInfo.szlPhysSize.cy, (12000 * 600 + 127) / 254);
  EXPECT_NE(job.find("/HWResolution [600 600]"), std::string::npos);
  EXPECT_EQ(job.find("/HWResolution [1200 1200]"), std::string::npos);
}

// A Statement job whose output paper is "as the input paper" on a device that cannot output Statement: the
// plug-in puts the model's default paper (A4) in its place, and the job asks for A4 sheets.
TEST_F(JobDevModeTest, AnOutputPaperTheDeviceCannotGiveBecomesTheDefaultPaper) {
  dev_.nPaperSize = 6;
  dev_.sizPaper = {1397, 2159};
  dev_.nOutPaperSize = 357;
  dev_.sizOutPaper = dev_.sizPaper;
  dev_.bScaleAuto = 0;
  dev_.nScale = 100;
  const std::string job = Print();
  ASSERT_NE(device_, nullptr);
  EXPECT_EQ(+device_->Oemdev()->nPaperSize, 6);
  EXPECT_EQ(+device_->Oemdev()->nOutPaperSize, 9);
  EXPECT_EQ(+device_->Oemdev()->sizOutPaper.cx, 2100);
  EXPECT_EQ(+device_->Oemdev()->sizOutPaper.cy, 2970);
  EXPECT_NE(job.find("/PageSize [595 842]"), std::string::npos);
  EXPECT_EQ(job.find("/PageSize [396 612]"), std::string::npos);
}

}  // namespace
