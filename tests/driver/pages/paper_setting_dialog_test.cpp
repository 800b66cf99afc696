// The Paper Setting dialog (template 130) opened from the Basics page in a headless sheet: the columns the
// description's dialog kind shows, the tray it starts on, copying what the device reported, the layout
// without the device-status list, OK without a tray, and a description with more trays than the settings
// hold.
#include <automation/dialog_scripts.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "basics_page.h"
#include "dialog_utils.h"
#include "document_page_fixture.h"
#include "in_tray_table.h"
#include "pages_dd_fixture.h"
#include "ui_dialog_tables.h"

using namespace checktest;

namespace {

constexpr int kTrayList = 1848, kStatusCaption = 1845, kTrayCaption = 1846, kCopy = 1899, kPaperSetting = 1287;

std::vector<std::u16string> ColumnCaptions(HWND list) {
  std::vector<std::u16string> out;
  for (int i = 0;; ++i) {
    WCHAR text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 63;
    if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c))) break;
    out.emplace_back(reinterpret_cast<const char16_t*>(text));
  }
  return out;
}

int SelectedRow(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The sample's description source with its text edited.
std::string SampleWith(const std::string& from, const std::string& to) {
  std::string s = enginetest::SampleDescriptionSource();
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class PaperSettingTest : public pagestest::DocumentPageTest {
 protected:
  void Start(const std::string& source) {
    DocumentPageTest::Start(source);
    Desc()->PaperSourceTraySetting = 1;
  }
  // Opens the Basics page and presses Paper Setting; the steps act on the dialog.
  void RunDialog(std::vector<automation::DialogStep> steps) {
    HWND page = OpenPage(100, Prc_DocPaper1Proc);
    automation::ScriptDialog(130, std::move(steps));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPaperSetting, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, kPaperSetting)));
  }
  int Value(const OptionItemB* list, const char* keyword) {
    for (const OptionItemB* m = list; m && m->szKeyword[0]; ++m)
      if (std::strcmp(m->szKeyword, keyword) == 0) return m->nValue;
    ADD_FAILURE() << keyword;
    return -1;
  }
  PaperTrayInfo* Row(const char* tray) {
    for (PaperTrayInfo& r : Dev()->PTInfoEach)
      if (std::strncmp(r.szKey, tray, sizeof r.szKey) == 0) return &r;
    ADD_FAILURE() << tray;
    return &Dev()->PTInfoEach[0];
  }
};

TEST_F(PaperSettingTest, TheDialogKindChoosesTheColumns) {
  struct Case {
    const char* kind;
    std::vector<std::u16string> captions;
  } cases[] = {{"TYPE2", {u"Tray", u"Type", u"Color", u"Hole"}}, {"TYPE3", {u"Tray", u"Type"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    Start(SampleWith("\nDlg_MediaType = TYPE2\n", std::string("\nDlg_MediaType = ") + k.kind + "\n"));
    std::vector<std::u16string> captions;
    RunDialog({automation::step::Do([&](HWND d) { captions = ColumnCaptions(GetDlgItem(d, kTrayList)); }),
               automation::step::Click(IDCANCEL)});
    EXPECT_EQ(captions, k.captions);
    DestroyWindow(sheet_);
    sheet_ = nullptr;
    automation::ClearDialogScripts();
  }
}

// Opened while the automatic tray is chosen: the first tray the rules leave unmarked is selected, and the
// sheet's tray is the automatic one again after the dialog, also after OK.
TEST_F(PaperSettingTest, OnTheAutomaticTrayTheFirstUnmarkedTrayIsSelected) {
  Start(enginetest::SampleDescriptionSource());
  Dev()->nDefaultSource = InTrayTable[0].nTrayId;
  int selected = -2;
  RunDialog({automation::step::Do([&](HWND d) { selected = SelectedRow(GetDlgItem(d, kTrayList)); }),
             automation::step::Click(IDOK)});
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(Dev()->nDefaultSource, InTrayTable[0].nTrayId);
}

// Copy takes what the device reported for a tray; a value the device left unknown (-1, 255 for punching)
// keeps the tray's own.
TEST_F(PaperSettingTest, CopyKeepsWhatTheDeviceLeftUnknown) {
  Start(enginetest::SampleDescriptionSource());
  const int thick = Value(Desc()->MediaTypeList, "Thick2");
  Dev()->nDefaultSource = 257;  // tray 1: opening the dialog writes the page's type into the current tray's row
  PaperTrayInfo* tray2 = Row("InTray2");
  tray2->nPaperType2 = static_cast<int16_t>(thick);
  tray2->nPaperColor = 2;
  tray2->nPaperPrePunched = 1;
  // The device's report: one record per tray in the description's order (tray 2 is the second).
  DevOptionTrayRow& reported = DevOpt()->TrayRows[1];
  reported.nPaperType = -1;
  reported.nPaperColor = 3;
  reported.nPaperPrePunched = 255;
  RunDialog({automation::step::Click(kCopy), automation::step::Click(IDOK)});
  const int type = tray2->nPaperType2, colour = tray2->nPaperColor, punched = tray2->nPaperPrePunched;
  EXPECT_EQ(type, thick);
  EXPECT_EQ(colour, 3);
  EXPECT_EQ(punched, 1);
}

// Without the device-status list the dialog is shorter by the room that list took, and its controls move
// up with it.
TEST_F(PaperSettingTest, WithoutTheDeviceStatusTheDialogIsShorter) {
  struct Shape {
    int height = 0, trayListTop = 0, distance = 0;
    bool statusShown = false;
  };
  auto measure = [&](Shape& s) {
    return automation::step::Do([&s](HWND d) {
      RECT window{}, caption{}, tray{}, list{};
      GetWindowRect(d, &window);
      GetWindowRect(GetDlgItem(d, kStatusCaption), &caption);
      GetWindowRect(GetDlgItem(d, kTrayCaption), &tray);
      GetWindowRect(GetDlgItem(d, kTrayList), &list);
      s.height = window.bottom - window.top;
      s.trayListTop = list.top - window.top;
      s.distance = tray.top - caption.top;
      s.statusShown = IsWindowVisible(GetDlgItem(d, kStatusCaption)) != FALSE;
    });
  };
  Shape with, without;
  Start(enginetest::SampleDescriptionSource());
  Desc()->Dlg_MediaType_DevStatus = 1;
  RunDialog({measure(with), automation::step::Click(IDCANCEL)});
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  automation::ClearDialogScripts();
  Desc()->Dlg_MediaType_DevStatus = 0;
  RunDialog({measure(without), automation::step::Click(IDCANCEL)});
  ASSERT_GT(with.distance, 0);
  EXPECT_TRUE(with.statusShown);
  EXPECT_FALSE(without.statusShown);
  EXPECT_EQ(without.height, with.height - with.distance);
  EXPECT_EQ(without.trayListTop, with.trayListTop - with.distance);
}

TEST_F(PaperSettingTest, OkWithoutATraySelectedAsksForOneAndStays) {
  Start(enginetest::SampleDescriptionSource());
  bool stillOpen = false;
  RunDialog({automation::step::Do([](HWND d) {
               HWND list = GetDlgItem(d, kTrayList);
               LVITEMW none{};
               none.stateMask = LVIS_SELECTED;
               SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
             }),
             automation::step::Click(IDOK), automation::step::Do([&](HWND d) { stillOpen = IsWindow(d) != FALSE; }),
             automation::step::Click(IDCANCEL)});
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Please select one tray.");
  EXPECT_EQ(boxes[0].caption, u"GXR2");
  EXPECT_TRUE(stillOpen);
}

// Twelve trays besides the automatic one: the settings hold ten, so the dialog lists ten and Default and
// Copy write no row beyond them.
TEST_F(PaperSettingTest, TwelveTraysShowTenRows) {
  std::string extra;
  for (int i = 5; i <= 10; ++i)
    extra += "option InTrayX" + std::to_string(i) + "\n  name = \"Extra " + std::to_string(i) +
             "\"\n  value = " + std::to_string(300 + i) + "\n  flag = 1\n  text = \"X" + std::to_string(i) + "\"\n";
  Start(SampleWith("  text = \"MANUAL\"\n\n# Tray ids", "  text = \"MANUAL\"\n" + extra + "\n# Tray ids"));
  const OEMDEV before = *Dev();
  int rows = -1;
  RunDialog({automation::step::Do([&](HWND d) {
               HWND list = GetDlgItem(d, kTrayList);
               rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
               automation::ClickListViewItem(list, 9);
             }),
             automation::step::Click(1032), automation::step::Click(kCopy), automation::step::Click(IDOK)});
  EXPECT_EQ(rows, 10);
  const size_t end = offsetof(OEMDEV, PTInfoEach) + sizeof(Dev()->PTInfoEach);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&before) + end, reinterpret_cast<const char*>(Dev()) + end,
                        sizeof(OEMDEV) - end),
            0)
      << "nothing after the ten tray rows changed";
}

}  // namespace
