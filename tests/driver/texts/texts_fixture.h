// Test helpers of the display-text tests: description-file bytes in a temporary file, opened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace textstest {

struct VdfCloser {
  void operator()(VdfFile* f) const { CloseVdfFile(f); }
};
using VdfPtr = std::unique_ptr<VdfFile, VdfCloser>;

// The document written to a temporary file and opened with the reader.
class OpenedDoc {
 public:
  explicit OpenedDoc(const vdf::Document& doc) {
    path_ = dir_.path() / "TRAXQELD.VDF";
    std::vector<uint8_t> bytes = doc.Build();
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::u16string p = path_.u16string();
    file_.reset(OpenVdfFile(reinterpret_cast<LPCWSTR>(p.c_str())));
  }
  VdfFile* get() const { return file_.get(); }

 private:
  tn47test::TempDir dir_;
  std::filesystem::path path_;
  VdfPtr file_;
};

inline std::u16string W(const WCHAR* s) { return std::u16string(s); }

}  // namespace textstest
