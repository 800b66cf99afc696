// Test helpers: write description-file bytes to a temporary file and open them in either mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device_description.h"
#include "test_support.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace vdftest {

enum class Mode { InMemory, InPlace };

inline const char* ModeName(Mode m) { return m == Mode::InMemory ? "InMemory" : "InPlace"; }

struct VdfCloser {
  void operator()(VdfFile* f) const { CloseVdfFile(f); }
};
using VdfPtr = std::unique_ptr<VdfFile, VdfCloser>;

// A temporary file holding the bytes, opened in the given mode.
class OpenedBytes {
 public:
  OpenedBytes(const std::vector<uint8_t>& bytes, Mode mode) {
    path_ = dir_.path() / "TEST.VDF";
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::u16string p = path_.u16string();
    file_.reset(mode == Mode::InMemory ? OpenVdfFile(reinterpret_cast<LPCWSTR>(p.c_str()))
                                       : OpenVdfFileInPlace(reinterpret_cast<LPCWSTR>(p.c_str())));
  }
  VdfFile* get() const { return file_.get(); }

 private:
  tn47test::TempDir dir_;
  std::filesystem::path path_;
  VdfPtr file_;
};

// A device description built from the document's bytes opened in the given mode; freed with the pointer.
struct DescCloser {
  void operator()(DeviceDescription* d) const { FreeDeviceDescription(d); }
};
using DescPtr = std::unique_ptr<DeviceDescription, DescCloser>;

inline DescPtr Build(const vdf::Document& doc, Mode mode = Mode::InMemory) {
  OpenedBytes f(doc.Build(), mode);
  return DescPtr(BuildDeviceDescription(f.get()));
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace vdftest
