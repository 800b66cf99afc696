// Start-up of the device library: its description is the common library's too, with or without the file.
#include <platform/win32.h>

#include <gtest/gtest.h>

#include "ddproc_startup.h"
#include "shared_utils.h"
#include "test_support.h"

namespace {

std::u16string U16(const std::filesystem::path& p) {
  std::u16string out;
  for (char c : p.string()) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TEST(DeviceLibraryStartup, SharesItsDescriptionWithTheCommonListsAndBuildsMediaLists) {
  // Any module of the driver folder stands for the library: its siblings are found beside it.
  HMODULE beside = LoadLibraryW(U16(tn47test::DriverDir() / "TRAXQELD.DLL").c_str());
  ASSERT_NE(beside, nullptr);
  ASSERT_TRUE(AttachDeviceLibrary(beside));
  ASSERT_NE(DeviceLibraryDescription(), nullptr);
  EXPECT_EQ(LibraryDeviceDescription(), DeviceLibraryDescription());
  EXPECT_NE(DeviceLibraryMediaLists(), nullptr);
  DetachDeviceLibrary();
  EXPECT_EQ(LibraryDeviceDescription(), nullptr);
  FreeLibrary(beside);
}

TEST(DeviceLibraryStartup, WithoutTheDescriptionFileTheBuiltInDescriptionServes) {
  // The test program has no TRAXQELD.VDF beside it.
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_TRUE(AttachDeviceLibrary(self));
  EXPECT_NE(DeviceLibraryDescription(), nullptr);
  EXPECT_EQ(LibraryDeviceDescription(), DeviceLibraryDescription());
  DetachDeviceLibrary();
}
