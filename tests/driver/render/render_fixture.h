// Test helpers for the rendering plug-in: files from bytes, and description-file sections the writer does
// not know (SeparatorPage, ColorSettingCommand) laid out by hand.
#pragma once

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace rendertest {

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::u16string U16(const std::filesystem::path& p) { return p.u16string(); }
inline LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// A description file of the common layout built section by section: 52-byte headers chained from offset 8,
// a 12-byte body {count, default record, index}, and whatever records and strings a section puts after it.
class RawVdf {
 public:
  RawVdf() : b_(8, 0) {}
  // Starts a section; returns the offset of its body.
  size_t Section(const std::string& name) {
    size_t header = Grow(52);
    std::memcpy(&b_[header], name.data(), name.size() < 31 ? name.size() : 31);
    if (!headers_.empty()) Put32(headers_.back() + 48, static_cast<uint32_t>(header));
    headers_.push_back(header);
    return Grow(12);
  }
  size_t Grow(size_t n) {
    size_t at = b_.size();
    b_.resize(at + n, 0);
    return at;
  }
  void Put32(size_t at, uint32_t v) { std::memcpy(&b_[at], &v, 4); }
  size_t Ansi(const std::string& s) {
    size_t at = Grow(s.size() + 1);
    std::memcpy(&b_[at], s.data(), s.size());
    return at;
  }
  size_t Wide(const std::u16string& s) {
    size_t at = Grow((s.size() + 1) * 2);
    std::memcpy(&b_[at], s.data(), s.size() * 2);
    return at;
  }
  void Name32(size_t at, const std::string& s) { std::memcpy(&b_[at], s.data(), s.size() < 32 ? s.size() : 32); }
  std::vector<uint8_t> Bytes() {
    const uint32_t end = static_cast<uint32_t>(b_.size());
    if (!headers_.empty()) Put32(headers_.back() + 48, end);
    Put32(4, end);
    return b_;
  }

 private:
  std::vector<uint8_t> b_;
  std::vector<size_t> headers_;
};

}  // namespace rendertest
