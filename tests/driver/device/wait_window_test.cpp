// The wait window: its own thread, show and hide counting, the owner back in front, and a loop that sleeps.
#include "wait_window.h"

#include <automation/pictures.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <string>

#include "library_startup.h"
#include "modal_dialogs.h"
#include "printer_fixture.h"

namespace {

// Tests the wait window, which runs on a thread of its own and stays up while its show count is
// above zero. ShowWaitWindow returns with the dialog handle filled in, or null when the dialog
// could not be created, and each show needs a hide; DestroyWaitWindow ends it at whatever count.
// The tests read the handle, thread and count from the WaitWindow, and the loop's pass counter, to
// see that nothing outlives the last hide and that the loop sleeps in between.
std::u16string Text(HWND w) {
  WCHAR buf[400] = {};
  GetWindowTextW(w, buf, 400);
  return reinterpret_cast<const char16_t*>(buf);
}

class WaitWindowTest : public tn47test::OfficePrinterTest {
 protected:
  static void SetUpTestSuite() {
    const std::u16string file = (tn47test::DriverDir() / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(file.c_str()));
  }
  static void TearDownTestSuite() { DetachUiLibrary(); }
  HWND Owner() {
    HWND w = CreateWindowExW(0, WSTR("STATIC"), WSTR("owner"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400,
                             nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    return w;
  }
};

TEST_F(WaitWindowTest, ShownTwiceHiddenOnceStaysUpUntilTheSecondHide) {
  WaitWindow w;
  InitWaitWindow(&w, printer_);
  ShowWaitWindow(&w, nullptr);
  // Kept apart from the structure, so the window itself can still be checked after the hides.
  HWND dlg = w.dialog;
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(Text(dlg), u"TN47 Office");
  EXPECT_EQ(Text(GetDlgItem(dlg, kWaitWindowTextId)), u"Communicating with the printer. Please wait...");
  HWND clip = GetDlgItem(dlg, kWaitWindowAnimationId);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(SendMessageW(clip, ACM_ISPLAYING, 0, 0));
  const std::filesystem::path pictures = tn47test::DriverDir().parent_path() / "pictures";
  std::filesystem::create_directories(pictures);
  EXPECT_TRUE(automation::SaveWindowPicture(dlg, pictures / "wait_window.png"));

  ShowWaitWindow(&w, nullptr);
  // Two shows make 2. The first hide leaves 1 and the window up; the second reaches 0, which
  // destroys the dialog and ends the thread.
  EXPECT_EQ(w.showCount, 2);
  HideWaitWindow(&w);
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_NE(w.thread, nullptr);
  HideWaitWindow(&w);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(w.thread, nullptr);
  // Shown again after a full hide: a new thread.
  ShowWaitWindow(&w, nullptr);
  EXPECT_NE(w.dialog, nullptr);
  HideWaitWindow(&w);
}

TEST_F(WaitWindowTest, DestroyTakesAShownWindowDownWhateverItsCount) {
  auto* w = new WaitWindow;
  InitWaitWindow(w, printer_);
  for (int i = 0; i < 3; ++i) ShowWaitWindow(w, nullptr);
  HWND dlg = w->dialog;
  ASSERT_TRUE(IsWindow(dlg));
  DestroyWaitWindow(w);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(w->thread, nullptr) << "the thread was waited for before anything was freed";
  EXPECT_EQ(w->title, nullptr);
  delete w;  // the destructor finds nothing more to do
}

TEST_F(WaitWindowTest, TheOwnerComesBackToTheFrontAndTheWindowCentresOverIt) {
  HWND owner = Owner();
  HWND other = Owner();
  // With another window in front, the owner can only be in the foreground at the end because the
  // wait window code put it there.
  SetForegroundWindow(other);
  {
    WaitWindow w;
    InitWaitWindow(&w, printer_);
    ShowWaitWindow(&w, owner);
    RECT o{}, d{};
    GetWindowRect(owner, &o);
    GetWindowRect(w.dialog, &d);
    // The owner spans 100 to 700 across and 100 to 500 down, so its middle is (400, 300). One
    // pixel is allowed for odd sizes that halve unevenly.
    EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 1);
    EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 1);
    HideWaitWindow(&w);
    EXPECT_EQ(GetForegroundWindow(), owner);
  }
  SetForegroundWindow(other);
  {
    WaitWindow w;
    InitWaitWindow(&w, printer_);
    ShowWaitWindow(&w, nullptr);
    HideWaitWindow(&w);
    EXPECT_EQ(GetForegroundWindow(), other) << "without an owner nothing is activated";
  }
  DestroyWindow(owner);
  DestroyWindow(other);
}

TEST_F(WaitWindowTest, ADialogThatCannotBeCreatedStillLetsTheCallerGoOn) {
  HMODULE dialogs = GetDialogResourceModule();
  // Without a resource module the dialog cannot be created. The thread starts all the same, so the
  // caller still has to pair the show with a hide. The module is put back at the end for the tests
  // that follow.
  SetDialogResourceModule(nullptr);
  WaitWindow w;
  InitWaitWindow(&w, printer_);
  ShowWaitWindow(&w, nullptr);
  EXPECT_EQ(w.dialog, nullptr);
  EXPECT_NE(w.thread, nullptr);
  HideWaitWindow(&w);
  EXPECT_EQ(w.thread, nullptr);
  SetDialogResourceModule(dialogs);
}

// Waits (up to ten seconds) until the wait window's loop has passed more than `count` times.
bool LoopPassesBeyond(long count) {
  for (int i = 0; i < 10000; ++i) {
    if (WaitWindowLoopPasses() > count) return true;
    Sleep(1);
  }
  return false;
}

TEST_F(WaitWindowTest, TheWindowLoopSleepsWhileNothingHappens) {
  WaitWindow w;
  InitWaitWindow(&w, printer_);
  ShowWaitWindow(&w, nullptr);
  // The messages of its start handled: a message posted behind them wakes the loop, which then handles every
  // pending message in that pass.
  const long started = WaitWindowLoopPasses();
  PostMessageW(w.dialog, WM_NULL, 0, 0);
  ASSERT_TRUE(LoopPassesBeyond(started)) << "a posted message wakes it";
  const long before = WaitWindowLoopPasses();
  Sleep(300);  // watched for a while: a loop that does not sleep passes thousands of times
  // A little slack is left for messages the system may send to the window meanwhile.
  EXPECT_LE(WaitWindowLoopPasses() - before, 2) << "the loop ran without a message or the stop event";
  const long quiet = WaitWindowLoopPasses();
  // A second message tells a sleeping loop from one that has stopped: a dead loop would also have
  // passed the check above.
  PostMessageW(w.dialog, WM_NULL, 0, 0);
  EXPECT_TRUE(LoopPassesBeyond(quiet)) << "a posted message wakes it";
  HideWaitWindow(&w);
}

}  // namespace
