// Modules: loading our libraries with their entry points, system modules, names and handles, and the test
// switches that make a library or an export missing.
#include <dlfcn.h>
#include <platform/win32.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "latin1_text.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using platformtest::Narrow;
using platformtest::W;

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = dir_.path() / "entry.log";
    ::setenv("MODFIXT_LOG", log_.c_str(), 1);
    ::unsetenv("MODFIXT_FAIL");
    ::unsetenv("MODFIXT_SIBLING");
    PlatformClearModuleSwitches();
  }
  void TearDown() override {
    PlatformClearModuleSwitches();
    ::unsetenv("MODFIXT_LOG");
    ::unsetenv("MODFIXT_FAIL");
    ::unsetenv("MODFIXT_SIBLING");
  }
  static fs::path FixtureDir() { return tn47test::DriverDir().parent_path() / "testfixtures" / "modules"; }
  static std::u16string Fixture(const char* name) { return W((FixtureDir() / name).string()); }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  tn47test::TempDir dir_;
  fs::path log_;
};

using Lines = std::vector<std::string>;

TEST_F(ModulesTest, EntryPointSeesOneAttachAndOneDetach) {
  const auto path = Fixture("MODFIXTA.DLL");
  HMODULE a = LoadLibraryW(path.c_str());
  ASSERT_NE(a, nullptr) << GetLastError();
  HMODULE again = LoadLibraryW(Fixture("modfixta.dll").c_str());  // the name in another case: the same module
  EXPECT_EQ(again, a);
  EXPECT_EQ(PlatformModuleRefCount(a), 2);
  EXPECT_EQ(Log(), (Lines{"MODFIXTA attach"}));

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Log(), (Lines{"MODFIXTA attach"}));
  EXPECT_EQ(GetModuleHandleW(u"modfixta.dll"), a);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Log(), (Lines{"MODFIXTA attach", "MODFIXTA detach"}));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetModuleHandleW(u"MODFIXTA.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // A data-file load runs no entry point.
  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(Log().size(), 2u);

  // Loaded again once it went: its entry point sees a new attach. A data-file load of a loaded module counts a
  // reference and runs nothing.
  HMODULE back = LoadLibraryW(path.c_str());
  ASSERT_NE(back, nullptr);
  HMODULE asData = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(asData, back);
  EXPECT_EQ(PlatformModuleRefCount(back), 2);
  EXPECT_TRUE(FreeLibrary(asData));
  EXPECT_TRUE(FreeLibrary(back));
  EXPECT_EQ(Log(), (Lines{"MODFIXTA attach", "MODFIXTA detach", "MODFIXTA attach", "MODFIXTA detach"}));
}

TEST_F(ModulesTest, RefusedAttachFailsTheLoadAndDetaches) {
  ::setenv("MODFIXT_FAIL", "MODFIXTA", 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(Fixture("MODFIXTA.DLL").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(Log(), (Lines{"MODFIXTA attach", "MODFIXTA detach"}));
  EXPECT_EQ(GetModuleHandleW(u"MODFIXTA.DLL"), nullptr);

  ::unsetenv("MODFIXT_FAIL");
  HMODULE a = LoadLibraryW(Fixture("MODFIXTA.DLL").c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Log().size(), 4u);
}

TEST_F(ModulesTest, EntryPointMayLoadItsSiblingByReplacingItsOwnFileName) {
  ::setenv("MODFIXT_SIBLING", "1", 1);
  HMODULE a = LoadLibraryW(Fixture("MODFIXTA.DLL").c_str());
  ASSERT_NE(a, nullptr);
  auto sibling_of = reinterpret_cast<HMODULE (*)()>(reinterpret_cast<void*>(GetProcAddress(a, "FixtureSibling")));
  ASSERT_NE(sibling_of, nullptr);
  HMODULE b = sibling_of();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  WCHAR name[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(b, name, MAX_PATH), 0u);
  EXPECT_EQ(Narrow(name), (FixtureDir() / "MODFIXTB.DLL").string());
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Log(), (Lines{"MODFIXTA attach", "MODFIXTB attach", "MODFIXTA detach", "MODFIXTB detach"}));
}

// With no test switch set: a library's exports are found, the functions of the libraries it depends on (the C
// library, the platform it imports from) are not, and a library that was freed answers for nothing.
TEST_F(ModulesTest, ExportsAreTheLibrarysOwnOnly) {
  HMODULE a = LoadLibraryW(Fixture("MODFIXTA.DLL").c_str());
  ASSERT_NE(a, nullptr);
  struct Proc {
    const char* name;
    bool found;
  } procs[] = {{"FixtureAdd", true},          {"FixtureMarker", true}, {"DllMain", true},      {"malloc", false},
               {"GetModuleFileNameW", false}, {"LoadLibraryW", false}, {"NoSuchExport", false}};
  for (const auto& p : procs) {
    SetLastError(0xdeadbeef);
    FARPROC fn = GetProcAddress(a, p.name);
    EXPECT_EQ(fn != nullptr, p.found) << p.name;
    if (fn) {
      HMODULE holder = nullptr;
      EXPECT_TRUE(
          GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(fn), &holder));
      EXPECT_EQ(holder, a) << p.name;
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << p.name;
    }
  }
  EXPECT_TRUE(FreeLibrary(a));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddress(a, "FixtureAdd"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, HandleIsTheLoadBaseAndNamesTheFile) {
  const auto path = Fixture("MODFIXTA.DLL");
  HMODULE a = LoadLibraryW(path.c_str());
  ASSERT_NE(a, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void*>(GetProcAddress(a, "FixtureAdd")));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  // Any address inside the library leads back to it.
  auto marker = reinterpret_cast<const void* (*)()>(reinterpret_cast<void*>(GetProcAddress(a, "FixtureMarker")));
  HMODULE from = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(marker()), &from));
  EXPECT_EQ(from, a);
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(add), &from));
  EXPECT_EQ(from, a);
  EXPECT_EQ(PlatformModuleRefCount(a), 2);  // without UNCHANGED_REFCOUNT the caller holds a reference
  EXPECT_TRUE(FreeLibrary(a));

  // The file name, with the platform's truncation: nSize-1 characters, terminated, nSize returned.
  const std::string full = (FixtureDir() / "MODFIXTA.DLL").string();
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(a, buf, MAX_PATH), full.size());
  EXPECT_EQ(Narrow(buf), full);
  struct Case {
    DWORD size;
    DWORD ret;
    std::string text;
  } cases[] = {
      {static_cast<DWORD>(full.size() + 1), static_cast<DWORD>(full.size()), full},
      {static_cast<DWORD>(full.size()), static_cast<DWORD>(full.size()), full.substr(0, full.size() - 1)},
      {5, 5, full.substr(0, 4)},
      {1, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> out(c.size + 4, u'#');
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetModuleFileNameW(a, out.data(), c.size), c.ret) << c.size;
    EXPECT_EQ(Narrow(out.data()), c.text) << c.size;
    EXPECT_EQ(out[c.size], u'#') << c.size;  // nothing written past the buffer
    EXPECT_EQ(GetLastError(), c.ret == c.size ? static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) : 0xdeadbeefu);
  }
  char abuf[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(a, abuf, MAX_PATH), full.size());
  EXPECT_EQ(std::string(abuf), full);
  EXPECT_TRUE(FreeLibrary(a));

  // NULL is the main program.
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  ASSERT_GT(GetModuleFileNameW(nullptr, buf, MAX_PATH), 0u);
  EXPECT_EQ(Narrow(buf), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(ModulesTest, MissingLibrariesAndExportsAnswerAsThePlatform) {
  const auto path = Fixture("MODFIXTA.DLL");
  fs::create_directory(dir_.path() / "FOLDER.DLL");
  fs::create_symlink(dir_.path() / "none", dir_.path() / "DANGLING.DLL");
  struct Case {
    const char* what;
    std::u16string load;
    DWORD error;
  } loads[] = {
      {"file that does not exist", Fixture("NOTHERE.DLL"), ERROR_MOD_NOT_FOUND},
      {"unknown bare name", u"nosuchlib.dll", ERROR_MOD_NOT_FOUND},
      {"SNMP manager library in the system folder", u"C:\\WINDOWS\\system32\\MGMTAPI.DLL", ERROR_MOD_NOT_FOUND},
      {"folder named as a library", W((dir_.path() / "FOLDER.DLL").string()), ERROR_MOD_NOT_FOUND},
      {"link to nothing", W((dir_.path() / "DANGLING.DLL").string()), ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : loads) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadLibraryW(c.load.c_str()), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // A file that is no library at all.
  std::ofstream(dir_.path() / "FAKE.DLL") << "not a library";
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(W((dir_.path() / "FAKE.DLL").string()).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  // Reached through a link: the file it names is what is loaded.
  fs::create_symlink(dir_.path() / "FAKE.DLL", dir_.path() / "LINK.DLL");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(W((dir_.path() / "LINK.DLL").string()).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

  // Switched missing: matched by file name in any case and folder; no entry point runs.
  PlatformSetModuleMissing(u"modfixta.dll");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(Log().empty());
  PlatformSetModuleMissing(u"MODFIXTA.DLL", FALSE);

  HMODULE a = LoadLibraryW(path.c_str());
  ASSERT_NE(a, nullptr);
  PlatformSetExportMissing(u"MODFIXTA.DLL", "FixtureAdd");
  struct Proc {
    const char* name;
    bool found;
  } procs[] = {{"FixtureAdd", false}, {"FixtureMarker", true}, {"NoSuchExport", false}, {"DllMain", true}};
  for (const auto& p : procs) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetProcAddress(a, p.name) != nullptr, p.found) << p.name;
    if (!p.found) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << p.name;
    }
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCEA(1)), nullptr);  // ordinals are not offered
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Symbols of the libraries it depends on are not its exports.
  EXPECT_EQ(GetProcAddress(a, "malloc"), nullptr);
  EXPECT_TRUE(FreeLibrary(a));

  // The same switches work on the system modules.
  PlatformSetModuleMissing(u"uxtheme.dll");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(u"uxtheme.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  PlatformSetExportMissing(u"shlwapi.dll", "PathFileExistsW");
  HMODULE shl = LoadLibraryW(u"shlwapi.dll");
  ASSERT_NE(shl, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddress(shl, "PathFileExistsW"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(shl));
}

TEST_F(ModulesTest, SystemModulesOfferTheLayersFunctions) {
  HMODULE ux = LoadLibraryW(u"UxTheme");  // ".dll" is added to a name without extension
  ASSERT_NE(ux, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"uxtheme.dll"), ux);
  using EnableTexture = HRESULT(WINAPI*)(HWND, DWORD);
  auto enable =
      reinterpret_cast<EnableTexture>(reinterpret_cast<void*>(GetProcAddress(ux, "EnableThemeDialogTexture")));
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(enable(nullptr, 6), S_OK);
  WCHAR buf[MAX_PATH];
  GetModuleFileNameW(ux, buf, MAX_PATH);
  EXPECT_EQ(Narrow(buf), "C:\\WINDOWS\\system32\\uxtheme.dll");
  EXPECT_TRUE(FreeLibrary(ux));
  EXPECT_EQ(GetModuleHandleW(u"uxtheme.dll"), nullptr);

  // Kernel32 is always there; its exports are the layer's own functions.
  HMODULE k32 = GetModuleHandleW(u"Kernel32.dll");
  ASSERT_NE(k32, nullptr);
  EXPECT_EQ(GetProcAddress(k32, "GetProcAddress"),
            reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&::GetProcAddress)));
  EXPECT_EQ(GetProcAddress(k32, "CreateFileW"), nullptr);  // not in its export list

  // A system library named by its full path in the system folder.
  WCHAR sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  std::u16string spoolss = std::u16string(sys) + u"\\spoolss.dll";
  HMODULE sp = LoadLibraryW(spoolss.c_str());
  ASSERT_NE(sp, nullptr);
  EXPECT_TRUE(FreeLibrary(sp));
  // The system folder is where the file root is now: a process that changes TN47_ROOT still finds its system
  // libraries by their full path in the new root's system folder.
  {
    const char* was = std::getenv("TN47_ROOT");
    const std::string saved = was ? was : "";
    tn47test::TempDir other;
    for (const fs::path& root : {other.path() / "first", other.path() / "second"}) {
      ::setenv("TN47_ROOT", root.c_str(), 1);
      HMODULE moved = LoadLibraryW(spoolss.c_str());
      EXPECT_NE(moved, nullptr) << root;
      if (moved) {
        EXPECT_TRUE(FreeLibrary(moved));
      }
    }
    if (was)
      ::setenv("TN47_ROOT", saved.c_str(), 1);
    else
      ::unsetenv("TN47_ROOT");
  }

  HMODULE hh = LoadLibraryW(u"hhctrl.ocx");
  ASSERT_NE(hh, nullptr);
  EXPECT_TRUE(FreeLibrary(hh));
}

// A library the loader brought in (not through LoadLibrary) is found by its file name, its letters in any case;
// a name that is only part of its file name, or its name without the extension, finds nothing.
TEST(LoaderModules, AreFoundByTheirWholeFileNameInAnyCase) {
  const HMODULE platform = GetModuleHandleW(u"libplatform.so");
  ASSERT_NE(platform, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(platform, &info), 0);
  const std::string file = info.dli_fname;
  EXPECT_EQ(file.substr(file.rfind('/') + 1), "libplatform.so");
  const struct {
    const char16_t* name;
    HMODULE want;
  } cases[] = {
      {u"LIBPLATFORM.SO", platform},  {u"LibPlatform.So", platform},
      {u"libplatform.so.", platform},  // a trailing dot: no ".dll" added
      {u"platform.so", nullptr},      {u"libplatform.s", nullptr},
      {u"libplatform.so2", nullptr},  {u"libplatform", nullptr},  // taken as libplatform.dll
  };
  for (const auto& c : cases) {
    const std::u16string name = c.name;
    EXPECT_EQ(GetModuleHandleW(c.name), c.want) << std::string(name.begin(), name.end());
  }
}

TEST(ActivationContexts, AreAcceptedAndChangeNothing) {
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.lpResourceName = MAKEINTRESOURCEW(2);
  HANDLE h = CreateActCtxW(&ctx);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ULONG_PTR cookie = 0;
  EXPECT_TRUE(ActivateActCtx(h, &cookie));
  EXPECT_NE(cookie, 0u);
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  ReleaseActCtx(h);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateActCtxW(nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
