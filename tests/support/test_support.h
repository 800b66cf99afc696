// Shared test support: paths of the build and a fresh system store per test case.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tn47test {

// Folder holding the built deliverables and compiled description files.
std::filesystem::path DriverDir();
// Root of the source tree.
std::filesystem::path SourceDir();

// A temporary folder removed when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Fixture: every case gets its own temporary folder and a fresh system store inside it
// (TN47_SYSTEM_DB points there for the duration of the case).
class FreshStoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& tmp() const { return tmp_->path(); }
  std::filesystem::path store_path() const { return tmp() / "system.db"; }

 private:
  std::unique_ptr<TempDir> tmp_;
  std::string old_db_;
  bool had_old_db_ = false;
};

// A whole file as bytes (empty when it cannot be read).
std::string ReadText(const std::filesystem::path& p);
// A binary netpbm image (magic "P5" grey or "P6" colour, as Ghostscript writes them): its size and samples;
// false for another kind, a damaged header or fewer samples than the size asks.
struct NetpbmImage {
  int width = 0;
  int height = 0;
  std::string samples;  // row after row, one byte per channel
};
bool ReadNetpbm(const std::filesystem::path& p, const char* magic, NetpbmImage* image);
// A description source without comments, blank lines and trailing blanks: what a dump gives back.
std::string Canonical(const std::string& text);

}  // namespace tn47test
