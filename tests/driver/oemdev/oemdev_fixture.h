// A description file written from a vdf::Document into a temporary folder, opened, with its device
// description built, as the loader does at start-up.
#pragma once

#include <string>

#include "device_description.h"
#include "test_support.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace oemdevtest {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class OpenedModel {
 public:
  explicit OpenedModel(const vdf::Document& doc) {
    const auto path = dir_.path() / "TRAXQELD.VDF";
    doc.WriteFile(path.string());
    Open(path.string());
  }
  explicit OpenedModel(const std::string& path) { Open(path); }
  ~OpenedModel() {
    FreeDeviceDescription(desc);
    if (file) CloseVdfFile(file);
  }
  OpenedModel(const OpenedModel&) = delete;
  OpenedModel& operator=(const OpenedModel&) = delete;

  VdfFile* file = nullptr;
  DeviceDescription* desc = nullptr;

 private:
  void Open(const std::string& path) {
    file = OpenVdfFile(Wide(path).c_str());
    if (file) desc = BuildDeviceDescription(file);
  }
  tn47test::TempDir dir_;
};

}  // namespace oemdevtest
