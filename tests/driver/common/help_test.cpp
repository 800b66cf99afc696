// Help: HTML Help at the page's topic on Windows Vista and later, WinHelp before (never for a click on the
// title bar), the help file beside the library, and the right-click test of listed controls.
#include "help.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modal_hooks.h>
#include <platform/win32.h>

#include <string>
#include <vector>

#include "../framework/framework_fixture.h"

namespace {

using frameworktest::BuildDialogTemplate;

constexpr int kButton = 1001;
constexpr int kDisabled = 1002;
constexpr int kOther = 1003;

const DWORD kHelpIds[] = {kButton, 1100, kDisabled, 1101, kOther, kNoHelpTopic, 0, 0};
const int32_t kListed[] = {kButton, kDisabled, 0, kOther};  // the list ends at the 0

// A page that follows the pages' help convention: PSN_HELP, WM_HELP, WM_CONTEXTMENU.
INT_PTR CALLBACK HelpPageProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_HELP) ShowDriverHelp(dlg, HELP_CONTEXT, kHelpContextBasics);
      return TRUE;
    case WM_HELP:
      ShowDriverHelp(static_cast<HWND>(reinterpret_cast<HELPINFO*>(lParam)->hItemHandle), HELP_WM_HELP,
                     reinterpret_cast<ULONG_PTR>(kHelpIds));
      return TRUE;
    case WM_CONTEXTMENU:
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpIds));
      return TRUE;
  }
  return FALSE;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::ResetDialogAutomation();
    platform::modal::ClearHelpCalls();
    bytes_ = BuildDialogTemplate({{u"BUTTON", kButton, WS_VISIBLE, 10, 10, 60, 14, u"Button"},
                                  {u"BUTTON", kDisabled, WS_VISIBLE | WS_DISABLED, 10, 40, 60, 14, u"Disabled"},
                                  {u"BUTTON", kOther, WS_VISIBLE, 10, 70, 60, 14, u"Other"}},
                                 u"", WS_VISIBLE);
    dlg_ =
        CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr, HelpPageProc, 0);
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(dlg_);
    platform::SetOsVersion(10, 0, 19045);
    platform::modal::ClearHelpCalls();
  }
  void SendPsnHelp() {
    NMHDR hdr{dlg_, 0, PSN_HELP};
    SendMessageW(dlg_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
  }
  void PressF1On(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    HELPINFO hi{};
    hi.cbSize = sizeof(hi);
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = GetDlgCtrlID(control);
    hi.hItemHandle = control;
    hi.MousePos = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SendMessageW(dlg_, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  }
  // A right click on the dialog's title bar: the pointer there, WM_CONTEXTMENU naming the dialog.
  void RightClickTitleBar() {
    RECT r{};
    GetWindowRect(dlg_, &r);
    SetCursorPos(r.left + 40, r.top + 10);
    SendMessageW(dlg_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dlg_), MAKELPARAM(r.left + 40, r.top + 10));
  }
  static std::u16string FileName(const std::u16string& path) {
    size_t at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? path : path.substr(at + 1);
  }
  std::vector<uint8_t> bytes_;
  HWND dlg_ = nullptr;
};

// The process remembers the HTML Help control once it was loaded: this case runs in a process of its own
// (tests/driver/framework/CMakeLists.txt), the program's run leaves it out.
TEST_F(HelpTest, AMissingHtmlHelpControlIsRememberedForTheProcess) {
  platform::SetOsVersion(10, 0, 19045);
  PlatformSetModuleMissing(WSTR("hhctrl.ocx"));
  SendPsnHelp();
  PlatformSetModuleMissing(WSTR("hhctrl.ocx"), FALSE);
  SendPsnHelp();  // not tried again
  EXPECT_TRUE(platform::modal::HelpCalls().empty());
}

TEST_F(HelpTest, VistaAndLaterOpenTheChmAtThePagesTopicOnly) {
  for (DWORD major : {6u, 10u}) {
    SCOPED_TRACE(major);
    platform::SetOsVersion(major, 0, 1);
    platform::modal::ClearHelpCalls();
    SendPsnHelp();
    auto calls = platform::modal::HelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].html);
    EXPECT_EQ(calls[0].window, dlg_);
    EXPECT_EQ(FileName(calls[0].file), u"TRAXQEL_.CHM");
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
    EXPECT_EQ(calls[0].data, 1000u);
    // F1 and a right click show nothing; a command of the value HH_HELP_CONTEXT passes on.
    PressF1On(GetDlgItem(dlg_, kButton));
    ASSERT_TRUE(automation::RightClick(GetDlgItem(dlg_, kButton)));
    ShowDriverHelp(dlg_, HELP_INDEX, 0);
    EXPECT_EQ(platform::modal::HelpCalls().size(), 1u);
    ShowDriverHelp(dlg_, HH_HELP_CONTEXT, 2000);
    ASSERT_EQ(platform::modal::HelpCalls().size(), 2u);
    EXPECT_EQ(platform::modal::HelpCalls()[1].data, 2000u);
  }
}

TEST_F(HelpTest, BeforeVistaWinHelpShowsTheControlsTopicButNotForTheTitleBar) {
  platform::SetOsVersion(5, 1, 2600);
  RightClickTitleBar();
  EXPECT_TRUE(platform::modal::HelpCalls().empty()) << "no help menu for the title bar";
  ASSERT_TRUE(automation::RightClick(GetDlgItem(dlg_, kButton)));
  auto calls = platform::modal::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].html);
  EXPECT_EQ(calls[0].window, GetDlgItem(dlg_, kButton));
  EXPECT_EQ(FileName(calls[0].file), u"TRAXQEL_.HLP");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(calls[0].idPairs, std::vector<DWORD>(kHelpIds, kHelpIds + 6));
  PressF1On(GetDlgItem(dlg_, kOther));
  SendPsnHelp();
  calls = platform::modal::HelpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].command, static_cast<UINT>(HELP_WM_HELP));
  EXPECT_EQ(calls[2].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[2].data, 1000u);
}

TEST(HelpPath, TheFileLiesBesideTheModuleWithinTheLongestPath) {
  WCHAR out[MAX_PATH] = {};
  BuildHelpPath(u"C:\\Program Files\\Drivers\\TRAXQELU.DLL", true, out);
  EXPECT_EQ(std::u16string(out), u"C:\\Program Files\\Drivers\\TRAXQEL_.CHM");
  BuildHelpPath(u"/opt/tn47/driver/TRAXQELU.DLL", false, out);
  EXPECT_EQ(std::u16string(out), u"/opt/tn47/driver/TRAXQEL_.HLP");
  // A folder of 250 characters: the name is cut so that the path keeps 259 characters.
  std::u16string folder = u"C:\\" + std::u16string(246, u'f') + u"\\";
  ASSERT_EQ(folder.size(), 250u);
  BuildHelpPath((folder + u"TRAXQELU.DLL").c_str(), true, out);
  EXPECT_EQ(std::u16string(out), folder + u"TRAXQEL_.");
  EXPECT_EQ(std::u16string(out).size(), 259u);
  // A path of 260 characters without a separator in reach keeps within the buffer too.
  std::u16string longest(MAX_PATH + 20, u'x');
  BuildHelpPath(longest.c_str(), true, out);
  EXPECT_EQ(std::u16string(out), u"TRAXQEL_.CHM");
}

TEST_F(HelpTest, ListedControlsKeepTheirRightClick) {
  RECT disabled{}, outside{};
  GetWindowRect(GetDlgItem(dlg_, kDisabled), &disabled);
  GetWindowRect(dlg_, &outside);
  auto at = [](const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  struct Case {
    const char* what;
    HWND window;
    LPARAM position;
    int answer;
  } cases[] = {
      {"a listed control", GetDlgItem(dlg_, kButton), 0, 1},
      {"a control after the list's end", GetDlgItem(dlg_, kOther), 0, 0},
      {"the dialog over a disabled listed control", dlg_, at(disabled), 1},
      {"the dialog elsewhere", dlg_, MAKELPARAM(outside.left + 200, outside.top + 150), 0},
      {"no window", nullptr, at(disabled), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHelpOnListedControl(dlg_, c.window, c.position, kListed), c.answer) << c.what;
  EXPECT_EQ(IsHelpOnListedControl(dlg_, dlg_, at(disabled), nullptr), 0);
}

}  // namespace
