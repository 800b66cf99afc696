// The Finish page end to end on the sample model: staple, punch and the finisher tray chosen as a user does,
// OK pressed, the settings stored through the UI plug-in's merge, and the job carries them. The page's
// picture goes under the build folder.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <automation/pictures.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../tools/tn47host/tn47host_runner.h"
#include "feature_page.h"
#include "finish_page.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "test_support.h"

namespace {

class FinishPageE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    if (resources_) FreeLibrary(resources_);
    delete stand_;
    tn47host::StopUiFrameworkInProcess();
    FreshStoreTest::TearDown();
  }
  HWND sheet_ = nullptr;
  HMODULE resources_ = nullptr;
  tn47host::FeaturePage* stand_ = nullptr;
};

TEST_F(FinishPageE2ETest, StapleAndPunchToTheFinisherReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  const std::u16string driver = platform::Utf8ToWide(tn47test::DriverDir().string());
  std::string error;
  ASSERT_TRUE(tn47host::StartUiFrameworkInProcess(driver, &error)) << error;
  stand_ = new tn47host::FeaturePage;
  ASSERT_TRUE(stand_->Open(nullptr, 100, DefaultOEMDEV(), &error)) << error;
  DestroyWindow(stand_->hwnd() ? GetParent(stand_->hwnd()) : nullptr);

  const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
  resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
  ASSERT_NE(resources_, nullptr);
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof(psp);
  psp.hInstance = resources_;
  psp.pszTemplate = MAKEINTRESOURCEW(109);
  psp.pfnDlgProc = Prc_DocFinishingProc_T1;
  psp.lParam = reinterpret_cast<LPARAM>(&stand_->Sheet());
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
  h.nPages = 1;
  h.ppsp = &psp;
  h.pszCaption = u"Document";
  sheet_ = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_NE(sheet_, nullptr);
  automation::Pump();
  HWND page = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0));
  ASSERT_NE(page, nullptr);

  // The model moves stapled and punched jobs to the finisher tray, asking first: the user agrees.
  automation::AnswerMessageBoxesContaining(u"", IDYES);
  ASSERT_TRUE(automation::SetCheck(GetDlgItem(page, 1026), BST_CHECKED));
  ASSERT_TRUE(automation::ChooseComboText(GetDlgItem(page, 1047), u"1 Staple"));
  ASSERT_TRUE(automation::SetCheck(GetDlgItem(page, 1029), BST_CHECKED));
  ASSERT_TRUE(automation::ChooseComboText(GetDlgItem(page, 1050), u"2 Holes"));
  // The finisher tray came with the staple (and the rule holds the list there); a user picks it where free.
  HWND tray = GetDlgItem(page, 1179);
  if (IsWindowEnabled(tray)) {
    ASSERT_TRUE(automation::ChooseComboText(tray, u"Finisher Tray"));
  }
  WCHAR shown[64] = {};
  SendMessageW(tray, CB_GETLBTEXT, SendMessageW(tray, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(shown));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shown)), u"Finisher Tray");
  automation::Pump();
  const auto picture = tn47test::DriverDir().parent_path() / "pictures" / "finish_page.png";
  std::filesystem::create_directories(picture.parent_path());
  EXPECT_TRUE(automation::SaveWindowPicture(sheet_, picture));
  ASSERT_TRUE(automation::PressSheetButton(sheet_, PSBTN_OK));
  automation::Pump();
  automation::ResetDialogAutomation();

  const OEMDEV& dev = stand_->Settings();
  EXPECT_EQ(dev.bStaple, 1);
  EXPECT_EQ(dev.nStapleMode, 3);
  EXPECT_EQ(dev.bPunch, 1);
  EXPECT_EQ(dev.nPunchNum, 1);
  EXPECT_EQ(dev.nOutBin, 271);

  // The user's settings stored through the plug-in's merge, then a job.
  const std::string set = "settings set bStaple=" + std::to_string(dev.bStaple) +
                          " nStapleMode=" + std::to_string(dev.nStapleMode) + " bPunch=" + std::to_string(dev.bPunch) +
                          " nPunchNum=" + std::to_string(dev.nPunchNum) + " nOutBin=" + std::to_string(dev.nOutBin);
  out.clear();
  ASSERT_EQ(Run(set, &out), 0) << out;
  // The printer has the finisher installed (device option OpOutTray1, slot 5 of the sample model): without it the
  // job is printed unstapled and unpunched.
  tn47hosttest::SetFinisherInstalled(true);
  std::string job;
  ASSERT_TRUE(PrintOnePage(&job));
  for (const char* line : {"@PJL SET STAPLE=LEFTTOP\r\n", "@PJL SET PUNCH=2\r\n", "@PJL SET OUTBIN=FINISHER\r\n"})
    EXPECT_NE(job.find(line), std::string::npos) << line;
}

}  // namespace
