// Test helpers of the encryption and per-user store tests: the sample model's key material, description
// files with a UI_Encryption section, and printers of a fresh store.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "key_material.h"
#include "test_support.h"
#include "ui_encryption.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace crypttest {

inline std::u16string Wide(const std::filesystem::path& p) { return p.u16string(); }

inline std::filesystem::path ModelKeyFile() { return tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY"; }

inline void LoadModelKeys() { ASSERT_TRUE(LoadKeyMaterialFile(Wide(ModelKeyFile()).c_str())); }

// Loads the UI_Encryption settings from a description file holding the given entries (none: no section).
inline void LoadSettings(const std::filesystem::path& dir,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
  vdf::Document d;
  d.Values("FeatureSetting", {{"Staple", "Enable"}});
  if (!entries.empty()) d.Values("UI_Encryption", entries);
  const auto path = dir / "ENC.VDF";
  d.WriteFile(path.string());
  VdfFile* f = OpenVdfFile(Wide(path).c_str());
  ASSERT_NE(f, nullptr);
  LoadUiEncryptionSettings(f);
  CloseVdfFile(f);
}

// A printer of the store, open for use; closed with the object.
class Printer {
 public:
  explicit Printer(const char16_t* name, const char16_t* port = u"LPT1:") {
    EXPECT_TRUE(PlatformStoreAddPrinter(name, u"TN47-2 PS", port));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(name, &handle_, &all));
  }
  ~Printer() {
    if (handle_) ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

inline std::string Hex(const void* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const unsigned b = static_cast<const unsigned char*>(p)[i];
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

}  // namespace crypttest
