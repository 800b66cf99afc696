// The code libraries that load TRAXQELS at their attach (the UI plug-in, the device library), in a folder
// where it is there, missing, or not a library: the attach succeeds every time and the dialog library is
// held only when it could be loaded.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>

#include "test_support.h"

namespace {

std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

TEST(ResourceCallers, AttachKeepsWorkingWithoutTheDialogLibrary) {
  enum class Folder { With, Without, Broken };
  struct Case {
    const char* caller;
    Folder folder;
  } cases[] = {
      {"TRAXQELC.DLL", Folder::With}, {"TRAXQELC.DLL", Folder::Without}, {"TRAXQELC.DLL", Folder::Broken},
      {"TRAXQELD.DLL", Folder::With}, {"TRAXQELD.DLL", Folder::Without}, {"TRAXQELD.DLL", Folder::Broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caller) + " folder " + std::to_string(static_cast<int>(c.folder)));
    tn47test::TempDir dir;
    for (const char* f : {c.caller, "TRAXQELD.VDF"})
      std::filesystem::copy_file(tn47test::DriverDir() / f, dir.path() / f);
    if (c.folder == Folder::With)
      std::filesystem::copy_file(tn47test::DriverDir() / "TRAXQELS.DLL", dir.path() / "TRAXQELS.DLL");
    if (c.folder == Folder::Broken) std::ofstream(dir.path() / "TRAXQELS.DLL") << "not a library";
    ASSERT_EQ(GetModuleHandleW(u"TRAXQELS.DLL"), nullptr);

    HMODULE lib = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(dir.path() / c.caller).c_str()));
    ASSERT_NE(lib, nullptr) << "attach failed, error " << GetLastError();
    HMODULE dialogs = GetModuleHandleW(u"TRAXQELS.DLL");
    EXPECT_EQ(dialogs != nullptr, c.folder == Folder::With);
    if (dialogs) {
      WCHAR path[MAX_PATH] = {};
      GetModuleFileNameW(dialogs, path, MAX_PATH);
      EXPECT_EQ(std::filesystem::path(platform::WideToUtf8(path)).parent_path(),
                std::filesystem::canonical(dir.path()));
    }
    ASSERT_TRUE(FreeLibrary(lib));
    EXPECT_EQ(GetModuleHandleW(u"TRAXQELS.DLL"), nullptr) << "released at detach";
  }
}

}  // namespace
