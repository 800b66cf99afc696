// The Media Type Setting dialog, opened as the Configure page will open it: the page (template 156 of the
// built TRAXQELS, with a printer context) offers WM_COMMAND 1847 to the built TRAXQELD's hook, which loads
// the built TRAXQELU and runs the dialog through its MyDialogBox; the script plays the user.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <automation/pictures.h>
#include <gtest/gtest.h>
#include <platform/modules.h>
#include <platform/win32.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "configure_page_fixture.h"
#include "sheet_context.h"
#include "test_support.h"
#include "vdf_text.h"
#include "vdf_writer.h"

namespace fs = std::filesystem;

namespace {

using ddtest::ConfigurePage;
using ddtest::Load;

// Drives the tray list dialog through scripts that run while the dialog is open. Each test builds
// a ConfigurePage over a driver folder, registers a script for a template id, and then calls
// ClickMediaTypeSetting, which opens the dialog and lets the script act on it. The script must be
// registered before the click. Results travel back through captured locals and through the tray
// records in c.Dev(), and a flag or counter set inside the script shows that it really ran.
constexpr int kList = 1844, kSize = 1860, kOrientation = 1862, kType = 1003, kColour = 1091, kHole = 1094;

// Column captions and widths of the dialog's tray list.
struct Column {
  std::u16string caption;
  int width;
};
// Asks for column 0, 1, 2 and so on until LVM_GETCOLUMNW fails, so the result has the list's own
// column count and order. cchTextMax is 63 for a buffer of 64, which leaves the last character
// zero.
std::vector<Column> Columns(HWND list) {
  std::vector<Column> out;
  for (int i = 0;; ++i) {
    WCHAR text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = text;
    c.cchTextMax = 63;
    if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c))) break;
    out.push_back({reinterpret_cast<const char16_t*>(text), c.cx});
  }
  return out;
}

// The display name a combo box shows for an item, and the id of its row.
int ComboRowId(HWND combo, int index) {
  // The item data of a combo row is a pointer to its OptionItem; a row without data gives -1. The
  // callers pass an index that ChooseComboItem has just accepted.
  const auto* row = reinterpret_cast<const OptionItem*>(SendMessageW(combo, CB_GETITEMDATA, index, 0));
  return row ? row->nValue : -1;
}

fs::path Pictures() { return tn47test::DriverDir().parent_path() / "pictures"; }

TEST(MediaTypeSetting, CancelPutsTheTrayRecordsBackAndOkTellsTheSheet) {
  ConfigurePage c(tn47test::DriverDir());  // the sample model: kind 2, template 165
  // One log covers both openings: it must still be empty after Cancel and hold exactly one message
  // after OK.
  automation::MessageLog changed(c.sheet, {PSM_CHANGED});
  int sizeBefore = -1, sizeChosen = -1;
  bool opened = false;
  automation::ScriptDialog(165,
                           {automation::step::Do([&](HWND d) {
                              opened = true;
                              HWND list = GetDlgItem(d, kList);
                              // No Weight column for kind 2; the sample shows colour and punching.
                              std::vector<std::u16string> captions;
                              for (const Column& col : Columns(list)) captions.push_back(col.caption);
                              EXPECT_EQ(captions, (std::vector<std::u16string>{u"Tray", u"Size", u"Direction",
                                                                               u"Paper Type", u"Color", u"Punched"}));
                              EXPECT_EQ(automation::ListViewText(list, 2, 0), u"Tray 3");
                              // The records carry the description's trays, the automatic tray left out.
                              EXPECT_STREQ(c.Dev().TrayRows[0].szTrayKey, "InTray1");
                              EXPECT_EQ(c.Dev().TrayRows[2].nTrayId, 259);
                              automation::ClickListViewItem(list, 2);
                              sizeBefore = c.Dev().TrayRows[2].nPaperSize;
                              HWND size = GetDlgItem(d, kSize);
                              // Picks a row other than the selected one, so that the choice is a
                              // real change: selection 1 gives row 2, and any other selection,
                              // such as 0, gives row 1.
                              const int pick = automation::ComboSelection(size) == 1 ? 2 : 1;
                              ASSERT_TRUE(automation::ChooseComboItem(size, pick));
                              sizeChosen = ComboRowId(size, pick);
                              // The record changes as soon as the combo box does, while the dialog
                              // is still open. That is why Cancel has something to put back.
                              EXPECT_EQ(c.Dev().TrayRows[2].nPaperSize, sizeChosen);
                              EXPECT_EQ(automation::ListViewText(list, 2, 1), automation::ComboSelectionText(size));
                              automation::SaveWindowPicture(d, Pictures() / "media_type_165.png");
                            }),
                            automation::step::Click(IDCANCEL)});
  c.ClickMediaTypeSetting();
  // The expectations in the script count only if it ran. Without this check, a dialog that never
  // opened would leave the record unchanged and look like a good Cancel.
  ASSERT_TRUE(opened);
  EXPECT_NE(sizeChosen, sizeBefore);
  EXPECT_EQ(c.Dev().TrayRows[2].nPaperSize, sizeBefore);
  EXPECT_TRUE(changed.entries().empty());

  // Drops the Cancel script before another is registered for the same template.
  automation::ClearDialogScripts();
  automation::ScriptDialog(165, {automation::step::Do([&](HWND d) {
                                   automation::ClickListViewItem(GetDlgItem(d, kList), 2);
                                   ASSERT_TRUE(automation::ChooseComboItem(GetDlgItem(d, kSize), 1));
                                   sizeChosen = ComboRowId(GetDlgItem(d, kSize), 1);
                                 }),
                                 automation::step::Click(IDOK)});
  c.ClickMediaTypeSetting();
  EXPECT_EQ(c.Dev().TrayRows[2].nPaperSize, sizeChosen);
  ASSERT_EQ(changed.entries().size(), 1u);
  // PSM_CHANGED names the changed page in wParam, so the message must carry this page's window.
  EXPECT_EQ(changed.entries()[0].wParam, reinterpret_cast<WPARAM>(c.page));
  EXPECT_EQ(changed.entries()[0].lParam, 0);
}

TEST(MediaTypeSetting, ASheetThatMayNotChangeSettingsShowsTheListAndCombosDisabled) {
  ConfigurePage c(tn47test::DriverDir());
  // Permission is taken away before the dialog opens, so the script sees the state the dialog
  // starts with.
  c.DenyChanges();
  bool opened = false;
  automation::ScriptDialog(165, {automation::step::Do([&](HWND d) {
                             opened = true;
                             for (int id : {kList, kSize, kOrientation, kType, kColour, kHole})
                               EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << id;
                             for (int id : {IDOK, IDCANCEL, 9}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, id))) << id;
                             EXPECT_EQ(automation::ListViewText(GetDlgItem(d, kList), 0, 0), u"Tray 1");
                           })});
  c.ClickMediaTypeSetting();
  EXPECT_TRUE(opened);
}

// The orientation cell of a row draws icon 473 for orientation id 1 and 474 for any other: the row is
// painted into a bitmap of our own and its icon cell compared with the list's image list.
TEST(MediaTypeSetting, OrientationCellsShowTheirIcon) {
  ConfigurePage c(tn47test::DriverDir());
  // Three ids cover both sides of the choice: 1 has its own icon, while 2 and 0 must share the
  // other one.
  c.Dev().TrayRows[0].nPaperDir = 1;
  c.Dev().TrayRows[1].nPaperDir = 2;
  c.Dev().TrayRows[2].nPaperDir = 0;
  bool opened = false;
  automation::ScriptDialog(
      165, {automation::step::Do([&](HWND d) {
        opened = true;
        HWND list = GetDlgItem(d, kList);
        auto icons = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
        ASSERT_NE(icons, nullptr);
        ASSERT_EQ(ImageList_GetImageCount(icons), 2);
        const std::vector<Column> columns = Columns(list);
        // The icon cell is in the third column, so it starts after the first two: widths of 50 and
        // 80 would give x = 130.
        const int x = columns[0].width + columns[1].width;
        HDC screen = GetDC(nullptr);
        // Runs a paint function on a fresh bitmap and returns the 16 by 16 pixels that start at x.
        // References and rows both pass through here, so they have the same background and
        // position and can be compared pixel by pixel.
        auto cell = [&](auto paint) {
          HDC dc = CreateCompatibleDC(screen);
          // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a
          // bitmap compatible with that would lose the icon colours.
          HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 16);
          HGDIOBJ old = SelectObject(dc, bitmap);
          RECT all{0, 0, 400, 16};
          FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
          paint(dc);
          std::vector<COLORREF> pixels;
          for (int y = 0; y < 16; ++y)
            for (int k = 0; k < 16; ++k) pixels.push_back(GetPixel(dc, x + k, y));
          // The bitmap has to leave the DC before it can be deleted.
          SelectObject(dc, old);
          DeleteObject(bitmap);
          DeleteDC(dc);
          return pixels;
        };
        std::vector<COLORREF> reference[2];
        for (int i = 0; i < 2; ++i)
          reference[i] = cell([&](HDC dc) { ImageList_Draw(icons, i, dc, x, 0, ILD_TRANSPARENT); });
        // If both icons gave the same pixels, for instance because the cell lay outside the
        // bitmap, the comparisons below would pass whatever was drawn.
        ASSERT_NE(reference[0], reference[1]);
        for (int row : {0, 1, 2}) {
          std::vector<COLORREF> drawn = cell([&](HDC dc) {
            // Plays the list's part: an owner-draw request for one whole row, sent to the dialog
            // but aimed at the memory DC. itemID and itemData both carry the row index.
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_LISTVIEW;
            item.CtlID = kList;
            item.itemID = static_cast<UINT>(row);
            item.itemAction = ODA_DRAWENTIRE;
            item.hwndItem = list;
            item.hDC = dc;
            item.rcItem = RECT{0, 0, 400, 16};
            item.itemData = static_cast<ULONG_PTR>(row);
            SendMessageW(d, WM_DRAWITEM, kList, reinterpret_cast<LPARAM>(&item));
          });
          // Row 0 has orientation 1 and must match image 0; rows 1 and 2 must match image 1.
          EXPECT_EQ(drawn, reference[row == 0 ? 0 : 1]) << "row " << row;
        }
        // Released last, since each call of cell creates its DC and bitmap from it.
        ReleaseDC(nullptr, screen);
      })});
  c.ClickMediaTypeSetting();
  EXPECT_TRUE(opened);
}

TEST(MediaTypeSetting, TheUserInterfaceLibraryIsGivenBackAfterEachOpening) {
  // Hold the library so that its count can be read between openings.
  HMODULE ui = Load(tn47test::DriverDir() / "TRAXQELU.DLL");
  ASSERT_NE(ui, nullptr);
  // This count includes the test's own hold, which also keeps the module loaded, so ui stays valid
  // for the final reading.
  const int before = PlatformModuleRefCount(ui);
  {
    // The page lives in an inner scope, so whatever it holds is released before the count is
    // compared.
    ConfigurePage c(tn47test::DriverDir());
    int openings = 0;
    automation::ScriptDialog(165, {automation::step::Do([&](HWND) { ++openings; }), automation::step::Click(IDOK)});
    for (int i = 0; i < 10; ++i) c.ClickMediaTypeSetting();
    EXPECT_EQ(openings, 10);
  }
  EXPECT_EQ(PlatformModuleRefCount(ui), before);
  FreeLibrary(ui);
}

// A driver folder whose description has another media-dialog kind: copies of the libraries beside a
// description compiled from the sample's source with the kind replaced.
class KindFolder : public ddtest::DriverFolderCopy {
 public:
  explicit KindFolder(const std::string& kind) {
    std::ifstream in(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELD.vdfsrc");
    std::stringstream source;
    source << in.rdbuf();
    const std::string text =
        std::regex_replace(source.str(), std::regex("\nDlg_MediaType = TYPE2\n"), "\nDlg_MediaType = " + kind + "\n");
    // Equal texts mean that the pattern found no line to replace, and the folder would silently
    // keep the sample's kind. For the same reason, kind must not be TYPE2.
    EXPECT_NE(text, source.str());
    vdf::ParseSource(text).WriteFile((path() / "TRAXQELD.VDF").string());
  }
};

TEST(MediaTypeSetting, TheDescriptionsKindChoosesTheTemplateAndItsColumns) {
  struct Case {
    const char* kind;
    int templateId;  // 0: nothing opens
    std::vector<std::u16string> captions;
    bool room;  // the captions leave room for the last column to take
  } cases[] = {
      {"TYPE1", 155, {u"Tray", u"Size", u"Direction", u"Paper Type", u"Weight", u"Color", u"Punched"}, false},
      {"TYPE3", 166, {u"Tray", u"Size", u"Direction", u"Paper Type"}, true},
      {"TYPE4", 0, {}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    KindFolder folder(k.kind);
    ConfigurePage c(folder.path());
    int opened = 0;
    // All three templates get a script, so a wrong choice is recorded in opened and fails the
    // comparison below. id is captured by value because this loop has ended before the dialog
    // opens; for TYPE4 no script runs and opened stays 0.
    for (int id : {155, 165, 166})
      automation::ScriptDialog(static_cast<WORD>(id), {automation::step::Do([&, id](HWND d) {
                                 opened = id;
                                 HWND list = GetDlgItem(d, kList);
                                 std::vector<std::u16string> captions;
                                 int total = 0;
                                 for (const Column& col : Columns(list)) {
                                   captions.push_back(col.caption);
                                   total += col.width;
                                 }
                                 EXPECT_EQ(captions, k.captions);
                                 // The last column takes the rest of the list's width when there is room;
                                 // otherwise it keeps its caption's width.
                                 RECT client{};
                                 GetClientRect(list, &client);
                                 // With room, the widths add up to exactly the client width;
                                 // without it, the captions alone make the columns wider than the
                                 // list.
                                 if (k.room) {
                                   EXPECT_EQ(total, client.right);
                                 } else {
                                   EXPECT_GT(total, client.right);
                                 }
                                 // Template 155 keeps its device-unit controls hidden.
                                 for (int hidden : {3255, 3256, 3257, 3258})
                                   if (HWND h = GetDlgItem(d, hidden)) {
                                     // The loop runs for each template, and an id that the dialog
                                     // does not have is skipped.
                                     EXPECT_FALSE(IsWindowVisible(h));
                                   }
                                 automation::SaveWindowPicture(
                                     d, Pictures() / ("media_type_" + std::to_string(id) + ".png"));
                               })});
    c.ClickMediaTypeSetting();
    EXPECT_EQ(opened, k.templateId);
  }
}

}  // namespace
