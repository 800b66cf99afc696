// TRAXQELU.DLL loaded by the platform's loader: its entry routine runs the attach under the library's own
// file name, so a copy under another name of the same length finds the siblings of its own folder.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Loads the built libraries through LoadLibraryW and inspects them from outside, by module path
// and by exported name. One test copies the user-interface library and its siblings into a
// temporary folder, loads the copy, and checks that the modules it brings in come from that folder
// and that TRAXQELD.DLL goes away with it; the other probes a fixed list of names in four
// libraries. Loaded modules belong to the whole process, so each test frees what it loads.
std::u16string ModulePath(HMODULE module) {
  WCHAR buffer[MAX_PATH] = {};
  // Returns the number of units written, which sets the string's length; 0 on failure gives an
  // empty path.
  const DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

TEST(UiLibraryLoad, CopyUnderAnotherNameFindsItsOwnSiblings) {
  tn47test::TempDir dir;
  const fs::path driver = tn47test::DriverDir();
  // Only the user-interface library is renamed; its siblings keep their names in the new folder.
  fs::copy_file(driver / "TRAXQELU.DLL", dir.path() / "TRAXQELX.DLL");
  for (const char* sibling :
       {"TRAXQELD.DLL", "TRAXQELR.DLL", "TRAXQELS.DLL", "TRAXQELD.VDF", "TRAXQELC.VDF", "TRAXQEL_.VDF", "TRAXQELM.VDF"})
    fs::copy_file(driver / sibling, dir.path() / sibling);

  const std::u16string path = (dir.path() / "TRAXQELX.DLL").u16string();
  HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(lib, nullptr) << GetLastError();

  using GetImgResInstFn = HINSTANCE(WINAPI*)();
  auto getImgResInst = reinterpret_cast<GetImgResInstFn>(reinterpret_cast<void*>(GetProcAddress(lib, "GetImgResInst")));
  ASSERT_NE(getImgResInst, nullptr);
  HINSTANCE images = getImgResInst();
  ASSERT_NE(images, nullptr);
  const std::u16string folder = dir.path().u16string();
  EXPECT_EQ(fs::path(ModulePath(images)).parent_path(), dir.path());
  // Finds a module that is already loaded, by base name, and takes no reference, so the check
  // neither loads the library nor delays its unloading.
  HMODULE device = GetModuleHandleW(WSTR("TRAXQELD.DLL"));
  ASSERT_NE(device, nullptr) << "the attach binds TRAXQELD";
  EXPECT_EQ(fs::path(ModulePath(device)).parent_path(), dir.path());

  // Drops the test's own reference, which lets the library run its detach; TRAXQELD then leaves
  // only if nothing else in the process holds it.
  ASSERT_TRUE(FreeLibrary(lib));
  EXPECT_EQ(GetModuleHandleW(WSTR("TRAXQELD.DLL")), nullptr) << "the detach unbinds TRAXQELD";
}

}  // namespace

namespace {

// The exports that the user-interface library took over are its own: no other deliverable has them.
TEST(UiLibraryLoad, ItsExportsAreInNoOtherLibrary) {
  const char* const names[] = {"Prc_ResetDevOption",
                               "Prc_ResetDevDMode",
                               "Prc_GetDefaultInPaperKey",
                               "GetCompanyName",
                               "SetDispStringSingle",
                               "ReplaceDlgDispString",
                               "ReplaceDlgDispStringCmnItem",
                               "SetUIAesKeyInfo",
                               "Popup_UserSettingSecurityDlg",
                               "GetImgResInst",
                               "Prc_GetDriverVersion",
                               "Prc_NormalizeDMode",
                               "Prc_ResetDocDMode",
                               "Prc_UpdateCmnDModeArea",
                               "Prc_MergeDMode",
                               "Prc_DeviceCapabilities",
                               "GetPrintRate",
                               "GetPrintRatePpm",
                               "Prc_RegDefWMarkA",
                               "Prc_RegDefWMarkW",
                               "GetFormFileName",
                               "SPRINST_SettingExport",
                               "SPRINST_SettingImport",
                               "SPRINST_DefaultSetting",
                               "SPRINST_FixSetting",
                               "SPRINST_GetErrorMsg",
                               "SPRINST_PersonalInfoImport",
                               "SetEasySetPreset",
                               "SetEasySetPresetByHandle",
                               "SetPerPageListDefaults",
                               "DllMain"};
  for (const char* library : {"TRAXQELU.DLL", "TRAXQELC.DLL", "TRAXQELD.DLL", "TRAXQELG.DLL"}) {
    SCOPED_TRACE(library);
    const std::u16string path = (tn47test::DriverDir() / library).u16string();
    HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    ASSERT_NE(lib, nullptr) << GetLastError();
    const bool ui = std::string(library) == "TRAXQELU.DLL";
    for (const char* name : names) {
      // DllMain must be found in all four libraries, unlike the other names, which belong to one.
      if (std::string(name) == "DllMain") {
        EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
        continue;
      }
      // Comparing with ui checks both directions at once: GetCompanyName must be found in
      // TRAXQELU.DLL and must be absent from the other three.
      EXPECT_EQ(GetProcAddress(lib, name) != nullptr, ui) << name;
    }
    FreeLibrary(lib);
  }
}

}  // namespace
