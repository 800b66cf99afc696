// The plug-in's code over the sample model: the description file (optionally edited) written into a
// temporary folder and read as the module reads it at start-up, and host-shaped DEVMODE buffers.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "oemdev_builder.h"
#include "test_support.h"
#include "uiplugin_module.h"
#include "vdf_text.h"
#include "vdf_writer.h"

namespace uiptest {

using Edits = std::vector<std::pair<std::string, std::string>>;

inline std::string SampleSource() {
  std::ifstream in(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELD.vdfsrc");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The module's description tables read from the sample model while the object lives.
class InstalledPlugin {
 public:
  explicit InstalledPlugin(const Edits& edits = {}) {
    std::string text = SampleSource();
    for (const auto& [from, to] : edits) {
      size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << "not in the sample source: " << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    const auto path = dir_.path() / "TRAXQELD.VDF";
    vdf::ParseSource(text).WriteFile(path.string());
    const std::u16string wide = path.u16string();
    loaded = LoadUiPluginVdf(reinterpret_cast<LPCWSTR>(wide.c_str())) == 1;
  }
  ~InstalledPlugin() { FreeUiPluginVdf(); }
  InstalledPlugin(const InstalledPlugin&) = delete;
  InstalledPlugin& operator=(const InstalledPlugin&) = delete;
  bool loaded = false;

 private:
  tn47test::TempDir dir_;
};

// A DEVMODE as the host lays it out: the public part, the host's own private part of hostSize bytes
// (its size word at offset 114), then the plug-in's part. The buffer is exactly as long as the DEVMODE.
class HostDevmode {
 public:
  explicit HostDevmode(WORD hostSize = 120, WORD oemSize = kOemdevSize)
      : bytes_(sizeof(DEVMODEW) + hostSize + oemSize), hostSize_(hostSize) {
    DEVMODEW* d = dm();
    d->dmSpecVersion = 0x401;
    d->dmSize = sizeof(DEVMODEW);
    d->dmDriverExtra = static_cast<WORD>(hostSize + oemSize);
    if (hostSize >= 116) memcpy(bytes_.data() + sizeof(DEVMODEW) + 114, &hostSize, 2);
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes_.data()); }
  OEMDEV* oem() { return reinterpret_cast<OEMDEV*>(bytes_.data() + sizeof(DEVMODEW) + hostSize_); }
  void SetHostSizeWord(WORD s) { memcpy(bytes_.data() + sizeof(DEVMODEW) + 114, &s, 2); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  WORD hostSize_;
};

// The checksum as the format defines it, computed here independently: the wrapping sum of the first
// 1878 little-endian dwords.
inline uint32_t ReferenceChecksum(const void* part) {
  uint32_t sum = 0;
  for (int i = 0; i < 1878; ++i) {
    uint32_t v = 0;
    memcpy(&v, static_cast<const uint8_t*>(part) + 4 * i, 4);
    sum += v;
  }
  return sum;
}

inline OEMDEV ValidPart() {
  OEMDEV dev;
  memcpy(&dev, &DefaultOEMDEV(), sizeof(dev));
  dev.dwChecksum = CalcOEMDEVChecksum(&dev);
  return dev;
}

inline void Reseal(OEMDEV* dev) { dev->dwChecksum = CalcOEMDEVChecksum(dev); }

}  // namespace uiptest
