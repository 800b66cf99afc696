// The Media Type Setting dialog when the constraint engine answers a change: a driver folder whose
// user-interface library is the stand-in, so that the test decides what DoConstraints answers for the
// paper type combo box and runs MyDialogBox as the real library does.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <filesystem>

#include "configure_page_fixture.h"
#include "option_rows.h"
#include "uilib_stand_in.h"

namespace fs = std::filesystem;

namespace {

constexpr int kList = 1844, kType = 1003, kTypeColumn = 3;

// The built driver folder with the stand-in (copied beside this test program) as its TRAXQELU.DLL.
class StandInFolder : public ddtest::DriverFolderCopy {
 public:
  StandInFolder() {
    const fs::path standIn = fs::read_symlink("/proc/self/exe").parent_path() / "TRAXQELU.DLL";
    fs::copy_file(standIn, path() / "TRAXQELU.DLL", fs::copy_options::overwrite_existing);
    uilib_stand_in::Reset();
    uilib_stand_in::Script().MyDialogBox = [](HINSTANCE instance, HWND parent, int id, DLGPROC proc, LPARAM param) {
      return DialogBoxParamW(instance, MAKEINTRESOURCEW(id), parent, proc, param);
    };
  }
  ~StandInFolder() { uilib_stand_in::Reset(); }
};

int RowValue(HWND combo, LRESULT index) {
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == 0 || data == CB_ERR) return -1;
  return reinterpret_cast<const OptionItem*>(data)->nValue;
}

// A paper type change answered 101 (refused) or 100 (a forced change the user declined) leaves the
// previous type in the tray record, the combo box and the list; 199 keeps the new one.
TEST(MediaTypeRefusal, ARefusedPaperTypeLeavesThePreviousTypeSelectedAndListed) {
  struct Case {
    int answer;
    bool kept;
  } cases[] = {{101, false}, {100, false}, {199, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    StandInFolder folder;
    int asked = 0;
    uilib_stand_in::Script().DoConstraints = [&](int, HWND, HWND, UINT control, int) {
      if (control != kType) return 199;
      // The first change gives the tray a type of the list; the engine answers the second.
      return ++asked == 1 ? 199 : k.answer;
    };
    ddtest::ConfigurePage c(folder.path());
    int before = -1, chosen = -1;
    std::u16string listedBefore, listedAfter, shownAfter;
    bool opened = false;
    automation::ScriptDialog(165, {automation::step::Do([&](HWND d) {
                                     opened = true;
                                     HWND list = GetDlgItem(d, kList);
                                     HWND type = GetDlgItem(d, kType);
                                     automation::ClickListViewItem(list, 2);
                                     ASSERT_GT(SendMessageW(type, CB_GETCOUNT, 0, 0), 2);
                                     ASSERT_TRUE(automation::ChooseComboItem(type, 1));
                                     before = c.Dev().TrayRows[2].nPaperType;
                                     ASSERT_EQ(before, RowValue(type, 1));
                                     listedBefore = automation::ListViewText(list, 2, kTypeColumn);
                                     chosen = RowValue(type, 2);
                                     ASSERT_TRUE(automation::ChooseComboItem(type, 2));
                                     listedAfter = automation::ListViewText(list, 2, kTypeColumn);
                                     shownAfter = automation::ComboSelectionText(type);
                                     EXPECT_EQ(RowValue(type, SendMessageW(type, CB_GETCURSEL, 0, 0)),
                                               c.Dev().TrayRows[2].nPaperType);
                                   }),
                                   automation::step::Click(IDOK)});
    int32_t handled = 0;
    c.hook(156, c.page, WM_COMMAND, MAKEWPARAM(1847, BN_CLICKED), 0, &handled);
    ASSERT_TRUE(opened);
    ASSERT_NE(chosen, before);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(c.Dev().TrayRows[2].nPaperType, k.kept ? chosen : before);
    EXPECT_EQ(listedAfter, shownAfter);
    if (k.kept) {
      EXPECT_NE(listedAfter, listedBefore);
    } else {
      EXPECT_EQ(listedAfter, listedBefore);
    }
    automation::ClearDialogScripts();
  }
}

}  // namespace
