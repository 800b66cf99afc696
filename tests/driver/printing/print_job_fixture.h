// Whole jobs through the host: a copy of the driver folder whose model makes separator pages itself, a
// printer in a fresh store, the model's default settings, a sample document whose pages carry their own
// marks, and Ghostscript to render what the job stream says.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "device_description.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "ps_job_writer.h"
#include "render_host.h"
#include "test_support.h"
#include "vdf_file.h"
#include "vdf_text.h"

namespace jobtest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A copy of the driver folder whose TRAXQELD.VDF is the sample model's source after edit, removed at exit.
class EditedModelFolder {
 public:
  EditedModelFolder(const std::string& name, const std::function<void(std::string&)>& edit) {
    dir_ = fs::temp_directory_path() / ("tn47-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(tn47test::DriverDir()))
      if (e.is_regular_file())
        fs::copy_file(e.path(), dir_ / e.path().filename(), fs::copy_options::overwrite_existing);
    std::string src = ReadText(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELD.vdfsrc");
    edit(src);
    vdf::ParseSource(src).WriteFile((dir_ / "TRAXQELD.VDF").string());
  }
  ~EditedModelFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  EditedModelFolder(const EditedModelFolder&) = delete;
  EditedModelFolder& operator=(const EditedModelFolder&) = delete;
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// The default OEMDEV the libraries build from a folder's description file.
inline OEMDEV DefaultsOfFolder(const fs::path& folder) {
  const std::u16string path = (folder / "TRAXQELD.VDF").u16string();
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  DeviceDescription* desc = BuildDeviceDescription(file);
  BuildDefaultOEMDEV(file, desc, nullptr);
  CloseVdfFile(file);
  FreeDeviceDescription(desc);
  return DefaultOEMDEV();
}

// The driver folder with the sample model changed to make separator pages in the driver. One per process:
// the plug-in reads its model once, when it is loaded.
struct ModelFolder {
  static const fs::path& Path() {
    static const EditedModelFolder folder("printing", [](std::string& src) {
      const std::string from = "SeparatePagePrint = Enable";
      const size_t at = src.find(from);
      if (at != std::string::npos) src.replace(at, from.size(), "SeparatePagePrint = Driver");
    });
    return folder.path();
  }
};

// The model's default OEMDEV, as the libraries build it from the folder's description file.
inline OEMDEV ModelDefaults() {
  static const OEMDEV dev = DefaultsOfFolder(ModelFolder::Path());
  return dev;
}

// A structured document of n A4 pages; page k fills a 100-point square at (72 + 150 (k - 1), 600).
inline std::string SampleDocument(int pages) {
  std::string doc = "%!PS-Adobe-3.0\n%%Title: (Sample)\n%%Pages: " + std::to_string(pages) +
                    "\n%%EndComments\n%%BeginProlog\n/mark-page {0 setgray 100 100 rectfill} bind def\n"
                    "%%EndProlog\n%%BeginSetup\n%%EndSetup\n";
  for (int k = 1; k <= pages; ++k)
    doc += "%%Page: " + std::to_string(k) + " " + std::to_string(k) + "\n" + std::to_string(72 + 150 * (k - 1)) +
           " 600 mark-page\n/Helvetica findfont 20 scalefont setfont 72 300 moveto (Page " + std::to_string(k) +
           ") show\nshowpage\n";
  doc += "%%Trailer\n%%EOF\n";
  return doc;
}

// Ghostscript's exit code and what it printed.
struct GsRun {
  int exitCode = -1;
  std::string output;
};

inline GsRun RunGs(const std::string& args) {
  GsRun run;
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE " + args + " 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) run.output.append(buffer, n);
    const int status = pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

// The PostScript of a job stream: from "%!PS-Adobe-3.0" through "%%EOF" (the PJL blocks cut off).
inline std::string PostScriptPart(const std::string& job) {
  const size_t begin = job.find("%!PS-Adobe-3.0");
  const size_t end = job.rfind("%%EOF\n");
  if (begin == std::string::npos || end == std::string::npos) return std::string();
  return job.substr(begin, end + 6 - begin);
}

class PrintJobTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Printer"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    ASSERT_TRUE(host_.LoadFromFolder(ModelFolder::Path().u16string())) << host_.error();
    dev_ = ModelDefaults();
  }
  void TearDown() override {
    host_.Unload();
    FreshStoreTest::TearDown();
  }
  // Prints the document with the settings in dev_; the job stream.
  std::string Print(const std::string& document, short orientation = 1) {
    return PrintOn(document, host_.EnablePDEV(u"TN47 Printer", &dev_, orientation));
  }
  // The same with the public DEVMODE fields of a job (paper, orientation, resolution).
  std::string Print(const std::string& document, const DEVMODEW& job) {
    return PrintOn(document, host_.EnablePDEV(u"TN47 Printer", &dev_, job));
  }
  std::string PrintOn(const std::string& document, std::unique_ptr<tn47host::HostDevice> device) {
    EXPECT_NE(device, nullptr);
    if (!device) return std::string();
    device->Public()->dmCopies = static_cast<short>(dev_.nCopies ? dev_.nCopies : 1);
    tn47host::PsDocument doc;
    std::string error;
    EXPECT_TRUE(tn47host::ParsePsDocument(document, &doc, &error)) << error;
    EXPECT_TRUE(tn47host::WritePsJob(host_, *device, doc, u"Sample", &error)) << error;
    const std::string job = ReadText(host_.SpoolFile(*device));
    host_.DisablePDEV(*device);
    return job;
  }
  // A simplex job with a separator page and a front cover, both from tray 0x7FFF.
  void UseSeparatorAndFrontCover() {
    dev_.CoverPrinter.bSeparator = 1;
    dev_.CoverPrinter.nSeparatorMode = 2;
    dev_.CoverPrinter.nSeparatorTray = 0x7FFF;
    dev_.bFrontCover = 1;
    dev_.nFrontCoverMode = 1;
    dev_.nFrontCoverTray = 0x7FFF;
    dev_.nDuplex = 1;
  }
  tn47host::RenderHost host_;
  OEMDEV dev_{};
};

}  // namespace jobtest
