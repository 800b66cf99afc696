// The user-interface library's binding of TRAXQELD: found beside the library that binds it, bound once.
#include "device_library_binding.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = tn47test::DriverDir().parent_path() / "testfixtures" / "ddproc" / "DDFIXT.DLL";

// A folder holding a library that plays the user-interface library, under a name of 12 characters, and
// optionally a TRAXQELD beside it. The binding is undone when the folder goes.
class LibraryFolder {
 public:
  explicit LibraryFolder(const char* uiName = "TRAXQELV.DLL") {
    fs::copy_file(kFixture, dir_.path() / uiName);
    std::u16string path = (dir_.path() / uiName).u16string();
    ui = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    EXPECT_NE(ui, nullptr);
  }
  ~LibraryFolder() {
    UnbindDeviceDependentLibrary();
    if (ui) FreeLibrary(ui);
  }
  void Add(const fs::path& from) { fs::copy_file(from, dir_.path() / "TRAXQELD.DLL"); }
  HMODULE ui = nullptr;

 private:
  tn47test::TempDir dir_;
};

int CountBound() {
  int n = 0;
  for (int i = 0; i < kDeviceLibraryExports; ++i) n += GetDeviceLibraryExport(i) ? 1 : 0;
  return n;
}

}  // namespace

TEST(DeviceLibraryBindingTest, WithoutTheLibraryEveryAddressStaysNullForGood) {
  LibraryFolder folder;
  BindDeviceDependentLibrary(folder.ui);
  EXPECT_EQ(DeviceLibrary().hModule, nullptr);
  EXPECT_EQ(CountBound(), 0);
  // The file that appears afterwards is not looked for again.
  folder.Add(kFixture);
  BindDeviceDependentLibrary(folder.ui);
  EXPECT_EQ(DeviceLibrary().hModule, nullptr);
  EXPECT_EQ(CountBound(), 0);
}

TEST(DeviceLibraryBindingTest, MissingExportsStayNullTheOthersAreKept) {
  // The binding library's own name does not matter, only its folder: the last 12 characters are replaced.
  LibraryFolder folder("TRAXQELQ.DLL");
  folder.Add(kFixture);
  BindDeviceDependentLibrary(folder.ui);
  ASSERT_NE(DeviceLibrary().hModule, nullptr);
  EXPECT_NE(DeviceLibrary().hModule, folder.ui);
  std::set<std::string> missing;
  for (int i = 0; i < kDeviceLibraryExports; ++i)
    if (!GetDeviceLibraryExport(i)) missing.insert(kDeviceLibraryExportNames[i]);
  EXPECT_EQ(missing, (std::set<std::string>{"DrawLogoImage", "DDProc_DlgProc", "DDProc_Chk_AvailablePunch"}));
  // The typed members are the same addresses.
  EXPECT_EQ(reinterpret_cast<void*>(DeviceLibrary().DDProc_FeatureNameValuePtr),
            reinterpret_cast<void*>(GetProcAddress(DeviceLibrary().hModule, "DDProc_FeatureNameValuePtr")));
  EXPECT_EQ(DeviceLibrary().DDProc_Chk_AvailablePunch, nullptr);
  EXPECT_NE(DeviceLibrary().DDProc_Chk_AvailableStaple, nullptr);

  UnbindDeviceDependentLibrary();
  EXPECT_EQ(DeviceLibrary().hModule, nullptr);
  EXPECT_EQ(CountBound(), 0);
}

TEST(DeviceLibraryBindingTest, TheBuildsDeviceLibraryBindsTheExportsItHas) {
  LibraryFolder folder("TRAXQELU.DLL");
  folder.Add(tn47test::DriverDir() / "TRAXQELD.DLL");
  BindDeviceDependentLibrary(folder.ui);
  ASSERT_NE(DeviceLibrary().hModule, nullptr);
  EXPECT_EQ(CountBound(), kDeviceLibraryExports);
  EXPECT_NE(DeviceLibrary().MIB_IsModelOK, nullptr);
  EXPECT_NE(DeviceLibrary().DDProc_InputTrayStatus_USB, nullptr);
  EXPECT_NE(DeviceLibrary().DDProc_DeviceCapabilities, nullptr);
}

// The addresses are looked up at their first reader: whichever reader comes first (on one thread or several at
// once), every address is the one a look-up at the bind finds; an unbind before any reader leaves none.
TEST(DeviceLibraryBindingTest, AddressesLookedUpAtTheFirstReaderAreThoseOfTheBind) {
  LibraryFolder folder("TRAXQELQ.DLL");
  folder.Add(kFixture);
  auto seen = [] {
    std::string text;
    for (int i = 0; i < kDeviceLibraryExports; ++i)
      text += std::to_string(reinterpret_cast<uintptr_t>(GetDeviceLibraryExport(i))) + " ";
    return text;
  };
  auto atBind = [] {
    std::string text;
    for (int i = 0; i < kDeviceLibraryExports; ++i)
      text += std::to_string(reinterpret_cast<uintptr_t>(
                  GetProcAddress(BoundDeviceLibraryModule(), kDeviceLibraryExportNames[i]))) +
              " ";
    return text;
  };
  const std::vector<std::function<void()>> firstReaders = {
      [] { DeviceLibrary(); },
      [] { GetDeviceLibraryExport(kDeviceLibraryExports - 1); },
      [] { (void)DeviceLibrary().DDProc_FeatureNameItemTable; },
  };
  for (size_t r = 0; r < firstReaders.size(); ++r) {
    SCOPED_TRACE(r);
    UnbindDeviceDependentLibrary();
    BindDeviceDependentLibrary(folder.ui);
    ASSERT_NE(BoundDeviceLibraryModule(), nullptr);
    firstReaders[r]();
    EXPECT_EQ(DeviceLibrary().hModule, BoundDeviceLibraryModule());
    EXPECT_EQ(seen(), atBind());
  }
  UnbindDeviceDependentLibrary();
  BindDeviceDependentLibrary(folder.ui);
  std::string views[4];
  std::vector<std::thread> readers;
  for (int k = 0; k < 4; ++k) readers.emplace_back([&views, &seen, k] { views[k] = seen(); });
  for (std::thread& t : readers) t.join();
  for (const std::string& v : views) EXPECT_EQ(v, atBind());

  UnbindDeviceDependentLibrary();
  BindDeviceDependentLibrary(folder.ui);
  UnbindDeviceDependentLibrary();
  EXPECT_EQ(BoundDeviceLibraryModule(), nullptr);
  EXPECT_EQ(CountBound(), 0);
  EXPECT_EQ(DeviceLibrary().DDProc_Chk_AvailableStaple, nullptr);
}

TEST(DeviceLibraryBindingTest, OutOfRangeExportIndexIsNull) {
  EXPECT_EQ(GetDeviceLibraryExport(-1), nullptr);
  EXPECT_EQ(GetDeviceLibraryExport(kDeviceLibraryExports), nullptr);
}
