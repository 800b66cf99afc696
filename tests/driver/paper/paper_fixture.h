// The sample model's description file, optionally edited, written into a temporary folder, opened and
// installed as this library's description with its default OEMDEV and device options, as the loader does at
// start-up. Edits are text replacements in the model's readable source.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device_description.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "test_support.h"
#include "vdf_file.h"
#include "vdf_text.h"

namespace papertest {

using Edits = std::vector<std::pair<std::string, std::string>>;

inline std::string SampleSource() {
  std::ifstream in(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELD.vdfsrc");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces every occurrence of each edit's first text; a text that is not found fails the test.
inline std::string Edited(std::string text, const Edits& edits) {
  for (const auto& [from, to] : edits) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "not in the sample source: " << from;
    for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  }
  return text;
}

// The installed model; the library's description, default OEMDEV and device options while it lives.
class InstalledModel {
 public:
  explicit InstalledModel(const Edits& edits = {}, const std::string& extra = "") {
    const auto path = dir_.path() / "TRAXQELD.VDF";
    vdf::ParseSource(Edited(SampleSource(), edits) + extra).WriteFile(path.string());
    const std::u16string wide = path.u16string();
    file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
    if (!file) return;
    desc = BuildDeviceDescription(file);
    SetLibraryDeviceDescription(desc);
    BuildDefaultOEMDEV(file, desc, nullptr);
    BuildDefaultDevOption(file, desc, nullptr);
  }
  ~InstalledModel() {
    SetLibraryDeviceDescription(nullptr);
    FreeDefaultDevOption();
    FreeDeviceDescription(desc);
    if (file) CloseVdfFile(file);
  }
  InstalledModel(const InstalledModel&) = delete;
  InstalledModel& operator=(const InstalledModel&) = delete;

  VdfFile* file = nullptr;
  DeviceDescription* desc = nullptr;

 private:
  tn47test::TempDir dir_;
};

// A printer of the test's store, opened with administrator rights.
class TestPrinter {
 public:
  explicit TestPrinter(LPCWSTR name, LPCWSTR driver = WSTR("TN47-2 PS")) {
    EXPECT_TRUE(PlatformStoreAddPrinter(name, driver, WSTR("LPT1:")));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    EXPECT_TRUE(OpenPrinterW(name, &handle, &defaults)) << GetLastError();
  }
  ~TestPrinter() {
    if (handle) ClosePrinter(handle);
  }
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;
  HANDLE handle = nullptr;
};

inline std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace papertest
