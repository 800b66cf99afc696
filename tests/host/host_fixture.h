// Shared set-up of the host tests: a fresh store with a printer of this driver, and the rendering host.
#pragma once

#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render_host.h"
#include "test_support.h"

namespace hosttest {

inline std::u16string U16(const std::filesystem::path& p) { return p.u16string(); }

// The private escapes and the per-device record as the UI plug-in sees them (offsets of the 848 bytes).
inline constexpr ULONG kGetOemdev = 0x10002;
inline constexpr ULONG kGetPdev = 0x10003;
inline constexpr ULONG kSetCaptureFile = 0x40001;
inline constexpr ULONG kSuppressOutput = 0x40002;
inline constexpr size_t kPdevSize = 848;
inline constexpr size_t kPdevSheetCount = 736;
inline constexpr size_t kPdevFrontSide = 760;
inline constexpr size_t kPdevCaptureFile = 792;
inline constexpr size_t kPdevSideCount = 800;

inline uint32_t U32At(const std::vector<BYTE>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

class HostTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Printer"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
  }
  void TearDown() override {
    host_.Unload();
    FreshStoreTest::TearDown();
  }
  void LoadPlugin() { ASSERT_TRUE(host_.LoadFromFolder(U16(tn47test::DriverDir()))) << host_.error(); }
  std::vector<BYTE> Pdev(tn47host::HostDevice& d) {
    std::vector<BYTE> out(kPdevSize, 0);
    EXPECT_EQ(host_.Escape(d, kGetPdev, 0, nullptr, static_cast<ULONG>(out.size()), out.data()), 1u);
    return out;
  }
  static std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  tn47host::RenderHost host_;
};

}  // namespace hosttest
