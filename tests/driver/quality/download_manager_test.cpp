// The profile download manager: its path from the App Paths entry, the installed test, and its start through
// the platform's CreateProcessW with the stand-in TVXPRFDL.EXE, which logs how it was started; the Color
// Setting shell's buttons that open the profile management and start the download manager.
#include "download_manager.h"

#include <platform/processes.h>
#include <platform/store_control.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../constraints/check_fixture.h"
#include "color_profile_manage_dialog.h"
#include "color_setting_dialog.h"
#include "description_loading.h"
#include "device_library_binding.h"
#include "modal_dialogs.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace fs = std::filesystem;
namespace step = automation::step;

namespace {

// Ends in a separator, so a program's file name can be appended directly to make its key.
constexpr char16_t kAppPaths[] = u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

class DownloadManagerTest : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    UnbindDeviceDependentLibrary();
    dir_ = std::make_unique<tn47test::TempDir>();
    // The value is copied because the setenv below may invalidate the pointer getenv returned. The
    // flag tells a variable that was unset from one set to an empty text.
    if (const char* old = std::getenv("TN47_SYSTEM_DB")) hadDb_ = true, oldDb_ = old;
    ::setenv("TN47_SYSTEM_DB", (dir_->path() / "system.db").c_str(), 1);
    ::setenv("TN47_DLMANAGER_LOG", (dir_->path() / "started.log").c_str(), 1);
    // The reset follows the change of the variable, so that the registry calls after it work on
    // the test's own database.
    PlatformStoreReset();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
  }
  // The order matters: started programs may still be writing to the log or running from the
  // folder, so they are awaited first, and the folder itself goes only after the store has been
  // reset away from it.
  void TearDown() override {
    platform::WaitForStartedProcesses(10000);
    // The loaded name belongs to no page or fixture, so it is put back to empty for the tests that
    // follow.
    ProgramName("");
    automation::ClearDialogScripts();
    // The dialog code must let go of the module before it is freed.
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    ::unsetenv("TN47_DLMANAGER_LOG");
    // One reset while the variable still names the test's database, and a second one below once
    // the former value is back.
    PlatformStoreReset();
    if (hadDb_)
      ::setenv("TN47_SYSTEM_DB", oldDb_.c_str(), 1);
    else
      ::unsetenv("TN47_SYSTEM_DB");
    PlatformStoreReset();
    dir_.reset();
    CheckTest::TearDown();
  }

 public:
  // The description's DLManagerSetting / DLFileName ("" for none).
  void ProgramName(const std::string& name) {
    // The system's temporary folder serves when the test has no folder of its own.
    const fs::path file = dir_ ? dir_->path() / "dl.vdf" : fs::temp_directory_path() / "tn47-dl.vdf";
    // The setting goes through a real description file and the driver's own loader, not straight
    // into a variable. The name is put between the quotes as it is, so it must not contain one.
    vdf::ParseSource("[DLManagerSetting] values288\nDLFileName = \"" + name + "\"\n").WriteFile(file.string());
    const std::u16string wide = platform::Utf8ToWide(file.string());
    VdfFile* vdf = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
    ASSERT_NE(vdf, nullptr);
    LoadOutsideToolSettings(vdf);
    CloseVdfFile(vdf);
  }
  // The App Paths entry of a program with its "Path" value.
  void Register(const std::u16string& program, const void* value, DWORD bytes, DWORD type = REG_SZ) {
    // An existing key is opened rather than refused, so registering a program twice replaces its
    // "Path" value. The size is in bytes, and the type is open so that a test can store something
    // other than text.
    const std::u16string key = std::u16string(kAppPaths) + program;
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.c_str()), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, WSTR("Path"), 0, type, static_cast<const BYTE*>(value), bytes), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  void RegisterFolder(const std::u16string& program, const std::u16string& folder) {
    // The terminator is counted: "C:\DL" has 5 characters and is stored as 12 bytes.
    Register(program, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  }
  // The host file of a path on drive C.
  fs::path Host(const std::string& windowsPath) {
    // Drops the "C:\" without looking at it, so the path must have at least these three
    // characters. "C:\DL\TVXPRFDL.EXE" becomes tn47-root/C/DL/TVXPRFDL.EXE below the test folder.
    std::string rest = windowsPath.substr(3);
    for (char& c : rest)
      if (c == '\\') c = '/';
    return dir_->path() / "tn47-root" / "C" / rest;
  }
  // The stand-in program copied to a path of drive C, as its installer would put it.
  void Install(const std::string& windowsPath) {
    const fs::path to = Host(windowsPath);
    fs::create_directories(to.parent_path());
    fs::copy_file(tn47test::DriverDir() / "TVXPRFDL.EXE", to, fs::copy_options::overwrite_existing);
  }
  // The starts the stand-ins logged: each its own file and its arguments.
  std::vector<std::string> Started() {
    // The log is complete only when the started programs have ended. If nothing was started there
    // is no file, and the result is an empty list. The log is not emptied between calls, so a
    // second call also returns the earlier starts.
    EXPECT_TRUE(platform::WaitForStartedProcesses(10000));
    std::vector<std::string> lines;
    std::ifstream in(dir_->path() / "started.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::u16string Path() {
    // The x makes an untouched buffer visible: a call that wrote nothing would give "x", not the
    // empty path the failing cases expect.
    WCHAR path[kDownloadPathUnits] = {u'x'};
    GetProfileDownloadPath(path);
    return reinterpret_cast<const char16_t*>(path);
  }

  std::unique_ptr<tn47test::TempDir> dir_;
  HMODULE resources_ = nullptr;
  std::string oldDb_;
  bool hadDb_ = false;
};

// Path and installed state are checked apart: a registered program that is not there still has a
// path but counts as not installed.
TEST_F(DownloadManagerTest, PathAndInstalledStateFromTheAppPathsEntry) {
  // 600 letters and the program's name do not fit the path buffer; the expected result is an empty
  // path, not a cut one.
  const std::u16string longFolder = u"C:\\" + std::u16string(600, u'a');
  const DWORD number = 7;
  struct Case {
    const char* what;
    std::string name;  // DLFileName
    std::function<void(DownloadManagerTest&)> setUp;
    std::u16string path;
    int installed;
  } cases[] = {
      {"folder without a separator", "",
       [](auto& t) { t.RegisterFolder(u"TVXPRFDL.EXE", u"C:\\DL"), t.Install("C:\\DL\\TVXPRFDL.EXE"); },
       u"C:\\DL\\TVXPRFDL.EXE", 1},
      {"folder with a separator", "",
       [](auto& t) { t.RegisterFolder(u"TVXPRFDL.EXE", u"C:\\DL\\"), t.Install("C:\\DL\\TVXPRFDL.EXE"); },
       u"C:\\DL\\TVXPRFDL.EXE", 1},
      {"the description names key and file", "PRFDL2.EXE",
       [](auto& t) {
         // The entry under the usual name is a decoy: once the description names PRFDL2.EXE, it
         // must not be read.
         t.RegisterFolder(u"TVXPRFDL.EXE", u"C:\\Wrong");
         t.RegisterFolder(u"PRFDL2.EXE", u"C:\\DL2");
         t.Install("C:\\DL2\\PRFDL2.EXE");
       },
       u"C:\\DL2\\PRFDL2.EXE", 1},
      {"registered but not there", "", [](auto& t) { t.RegisterFolder(u"TVXPRFDL.EXE", u"C:\\DL"); },
       u"C:\\DL\\TVXPRFDL.EXE", 0},
      {"no entry", "", [](auto&) {}, u"", 0},
      {"a number is no folder", "", [&](auto& t) { t.Register(u"TVXPRFDL.EXE", &number, sizeof(number), REG_DWORD); },
       u"", 0},
      {"too long for the path", "", [&](auto& t) { t.RegisterFolder(u"TVXPRFDL.EXE", longFolder); }, u"", 0},
      {"a folder of the program's name", "",
       [](auto& t) {
         t.RegisterFolder(u"TVXPRFDL.EXE", u"C:\\DL");
         // Something does exist at the path here, but a folder must not pass for the program.
         fs::create_directories(t.Host("C:\\DL\\TVXPRFDL.EXE"));
       },
       u"C:\\DL\\TVXPRFDL.EXE", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both keys are removed whatever the last case registered; the result is ignored because a key
    // may not exist.
    for (const char16_t* program : {u"TVXPRFDL.EXE", u"PRFDL2.EXE"})
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>((std::u16string(kAppPaths) + program).c_str()));
    fs::remove_all(dir_->path() / "tn47-root");
    // Set on every turn, even when empty, or the cases after PRFDL2.EXE would go on using that
    // name.
    ProgramName(c.name);
    c.setUp(*this);
    EXPECT_EQ(Path(), c.path);
    EXPECT_EQ(IsInstalledDLManager(), c.installed);
  }
}

// Exactly one logged start, with the full path as its own file, proves that the planted program
// was not run in its place.
TEST_F(DownloadManagerTest, LaunchStartsTheProgramByItsFullPathOnly) {
  // A program below a folder with a blank, and a planted "C:\Program.exe" that an unquoted command line
  // without an application name would start instead.
  RegisterFolder(u"TVXPRFDL.EXE", u"C:\\Program Files\\Maker");
  Install("C:\\Program Files\\Maker\\TVXPRFDL.EXE");
  Install("C:\\Program.exe");
  EXPECT_EQ(LaunchDownloadManager(), 1);
  const std::vector<std::string> started = Started();
  ASSERT_EQ(started.size(), 1u);
  // The line holds the program's host file, a tab, and its first argument. The Windows path
  // arrives there in one piece despite the blank in "Program Files".
  EXPECT_EQ(started[0],
            Host("C:\\Program Files\\Maker\\TVXPRFDL.EXE").string() + "\tC:\\Program Files\\Maker\\TVXPRFDL.EXE");
}

TEST_F(DownloadManagerTest, ModelWithoutDownloadManagerAnswersSuccessAndStartsNothing) {
  RegisterFolder(u"TVXPRFDL.EXE", u"C:\\DL");
  Install("C:\\DL\\TVXPRFDL.EXE");
  // The count is compared with its value before the calls, since starts from earlier tests may be
  // in it.
  const size_t before = platform::StartedProcessCount();
  // The program is registered and installed, so only this switch can keep it from starting. The
  // answer is still 1, and callers cannot tell it from a real start.
  Desc()->ColorSetting_DLMgr = 0;
  EXPECT_EQ(LaunchDownloadManager(), 1);
  EXPECT_EQ(platform::StartedProcessCount(), before);
  Desc()->ColorSetting_DLMgr = 1;
  // With the switch on again and the file gone, the answer turns to 0, which is the case the shell
  // warns about.
  fs::remove(Host("C:\\DL\\TVXPRFDL.EXE"));
  EXPECT_EQ(LaunchDownloadManager(), 0);
  EXPECT_EQ(platform::StartedProcessCount(), before);
}

// ---- The Color Setting shell ----

TEST_F(DownloadManagerTest, ShellWarnsWhenTheDownloadManagerIsMissingAndStaysOpen) {
  Desc()->Dlg_ColorSetting = 1;
  Desc()->ColorSetting_DLMgr = 1;
  bool openAfter = false;
  // The look at the window comes between the button and OK, so it shows that the warning alone did
  // not close the shell.
  automation::ScriptDialog(122, {step::Click(kDownloadManagerButton),
                                 step::Do([&](HWND d) { openAfter = IsWindow(d) != FALSE; }), step::Click(IDOK)});
  EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&page_)), IDOK);
  EXPECT_TRUE(openAfter);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 8));
  EXPECT_NE(boxes[0].text.find(u"not installed."), std::u16string::npos);
  EXPECT_NE(boxes[0].text.find(u"\n"), std::u16string::npos) << "the pool's line break is kept";
  EXPECT_NE(boxes[0].style & MB_ICONWARNING, 0u);

  // Installed: the program starts and no box is shown.
  RegisterFolder(u"TVXPRFDL.EXE", u"C:\\DL");
  Install("C:\\DL\\TVXPRFDL.EXE");
  // The script set above plays again at this second opening. The boxes add up over both, so a
  // count still at 1 means no new one appeared.
  EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&page_)), IDOK);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Started().size(), 1u);
}

// The hook id equals the hosted template's id for each class, also where the dialog stands alone.
// Classes 1 and 3 share the stand-alone template 123, and classes 0 and 2 have the same three ids.
TEST_F(DownloadManagerTest, TemplatesAndHookIdsOfTheColorSettingClasses) {
  struct Case {
    int32_t kind;
    int hosted, alone, hook;
  } cases[] = {{1, 122, 123, 122},    {3, 128, 123, 128},    {4, 2505, 2506, 2505}, {5, 2507, 2508, 2507},
               {6, 2529, 2530, 2529}, {7, 2589, 2590, 2589}, {2, 124, 125, 124},    {0, 124, 125, 124}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(ColorSettingTemplateId(c.kind, false), c.hosted);
    EXPECT_EQ(ColorSettingTemplateId(c.kind, true), c.alone);
    EXPECT_EQ(ColorSettingHookId(c.kind), c.hook);
  }
}

// The Manage Profiles... button: Cancel sends nothing back, OK sends the reload message once.
UINT g_reloads = 0;
// A window procedure gets no pointer to the test, so the counter and the shell's own procedure are
// kept in globals.
WNDPROC g_shellProc = nullptr;
// Every message is passed on, the counted one too, so the shell behaves as it would without the
// hook.
LRESULT CALLBACK CountReloads(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kColorSettingProfilesChanged) ++g_reloads;
  return CallWindowProcW(g_shellProc, w, m, wp, lp);
}

TEST_F(DownloadManagerTest, ManageProfilesReportsOnlyAnOk) {
  Desc()->Dlg_ColorSetting = 1;
  for (int32_t kind : {1, 4}) {
    SCOPED_TRACE(kind);
    Desc()->ColorProfile_MgrType = kind;
    // The two kinds open different frames, 219 for kind 4 and 218 for kind 1, and the script must
    // name the right one.
    const WORD frame = kind == 4 ? 219 : 218;
    for (INT_PTR answer : {IDCANCEL, IDOK}) {
      g_reloads = 0;
      HWND page = nullptr;
      // Scripts stay in force after they have played, so without this the former answer would be
      // given again.
      automation::ClearDialogScripts();
      automation::ScriptDialog(frame, {step::Do([&](HWND d) {
                                         // The handle is kept in a local because the sheet's state
                                         // has dropped it by the time the test asks whether the
                                         // window still exists.
                                         page = GetSheetUiState(&page_)->hColorProfilePage;
                                         EXPECT_NE(GetParent(page), nullptr);
                                         EXPECT_EQ(GetParent(page), d);
                                       }),
                                       step::Click(static_cast<int>(answer))});
      automation::ScriptDialog(122, {step::Do([](HWND d) {
                                       // The hook goes in as the shell's first step, before the
                                       // button is pressed, so no reload message is missed. Each
                                       // opening makes a new window and needs it anew.
                                       g_shellProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                                           d, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountReloads)));
                                     }),
                                     step::Click(kManageProfilesButton), step::Click(IDOK)});
      // The shell itself is left with OK both times, so a difference in the count can come only
      // from the answer given to the frame.
      EXPECT_EQ(ShowColorSettingDialog(nullptr, reinterpret_cast<LPARAM>(&page_)), IDOK);
      EXPECT_EQ(g_reloads, answer == IDOK ? 1u : 0u);
      EXPECT_EQ(GetSheetUiState(&page_)->hColorProfilePage, nullptr) << "the page goes with the frame";
      EXPECT_FALSE(IsWindow(page));
    }
  }
  EXPECT_TRUE(automation::ModalErrors().empty());
}

}  // namespace
