// The Device Overlay Information and Device Overlay Files dialogs over a built device overlay list: the
// density rules, the same-side switch, OK's stops and messages, the Get button, and the files list's sorting,
// picking and stored order.
#include <cstring>

#include "device_overlay_files_dialog.h"
#include "device_overlay_info_dialog.h"
#include "machine_versions.h"
#include "stamp_layout_fixture.h"

using namespace layouttest;

namespace {

// Control ids of two dialogs: kFiles is the list of the files dialog, the others belong to the
// information dialog. The front and back controls are separate, which lets a test check one side
// against the other.
constexpr int kFrontPrint = 3114, kFrontName = 3116, kFrontPick = 3117, kFrontColor = 3119, kFrontDensity = 3121,
              kBackPrint = 3126, kBackName = 3128, kBackColor = 3131, kSameSide = 3138, kFiles = 3143;

class DevOverlayDialogs : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    RawOnlyPrinter();
    // Set before the list is built and a dialog opened, and after the base class has set up the
    // model.
    Desc()->Overlay_DlgType = 2;  // the device overlays: no description gives this kind by itself
    Overlays();
  }
  // The device's list: Logo at 5 and 9, Agenda at 2, Zeta at 40; the rows built from it.
  void Overlays() {
    std::memset(Ui()->OverlayList, 0, sizeof(Ui()->OverlayList));
    // Deliberately not in number order, and with one name used twice, so that sorting by number
    // and the order of equal names can both be told from the device's order.
    const struct {
      uint32_t number;
      const char* name;
    } overlays[] = {{5, "Logo"}, {2, "Agenda"}, {9, "Logo"}, {40, "Zeta"}};
    int i = 0;
    for (const auto& o : overlays) {
      DevOverlayEntry& e = OvlList()->entries[i++];
      e.number = o.number;
      e.valid = 1;
      PUT(e.name, o.name);
      PUT(e.paper, "A4");
      PUT(e.orientation, "Lef");
      PUT(e.color, "Black");
      PUT(e.resolution, "Dpi600x600");
    }
    // The count and the read flag belong to the filled entries and must be in place before the
    // rows are built from them on the next lines.
    OvlList()->count = static_cast<int16_t>(i);
    Ui()->bOverlayRead = 1;
    BuildDevOverlayRows(&page_);
    Defaults();
  }
  // Front: overlay 5, printed; back: overlay 9, not printed; both colour 2, placement 0.
  void Defaults() {
    DeviceOverlayInfo& info = Dev()->DevOvlInfo;
    // Cleared as a whole first, so nothing that an earlier case or dialog run wrote stays behind.
    info = DeviceOverlayInfo{};
    info.bDevOvlSurfacePrint = 1;
    // In order: overlay number, colour, density, placement. The front's 5 and 50 differ from the
    // back's 9 and 60, which makes a copy from one side to the other visible.
    info.DevOvlSurface = {5, 2, 50, 0};
    info.bDevOvlBackPrint = 0;
    info.DevOvlBack = {9, 2, 60, 0};
  }
  DeviceOverlayInfo& Info() { return Dev()->DevOvlInfo; }
  INT_PTR Open(std::vector<automation::DialogStep> steps) { return Run(3108, DevOverlayInfoDlgProc, std::move(steps)); }
  INT_PTR OpenFiles(int handed, std::vector<automation::DialogStep> steps) {
    // The same field hands the number in and brings the picked one back, so it has to be set
    // before the run and read after it.
    Ui()->nDevOvlFileNumber = handed;
    return Run(3141, DevOverlayFileDlgProc, std::move(steps));
  }
  // The numbers in the order the list shows them, read from the text of column 0. The text must be
  // a number, as std::stoi throws otherwise.
  static std::vector<int> Numbers(HWND d) {
    std::vector<int> out;
    HWND list = GetDlgItem(d, kFiles);
    for (int r = 0; r < ListView_GetItemCount(list); ++r)
      out.push_back(std::stoi(platform::WideToUtf8(automation::ListViewText(list, r, 0))));
    return out;
  }
  // The header item's image flags and image of a column.
  static std::pair<int, int> Arrow(HWND d, int column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    SendMessageW(ListView_GetHeader(GetDlgItem(d, kFiles)), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
    // The image index means something only with HDF_IMAGE set, so a column without arrow is
    // reported as {0, -1}.
    return {item.fmt & (HDF_IMAGE | HDF_BITMAP_ON_RIGHT), (item.fmt & HDF_IMAGE) ? item.iImage : -1};
  }
  // Replaces MessageStr 96 by a text with the two numbers.
  void NumberedDensityMessage() {
    Variant("MSG_96 = \"The settings were changed by another program. Reload them?\"",
            "MSG_96 = \"\\\\nEnter a density from %d to %d.\"");
    LoadLayoutTables();
    // Builds the list again once the new tables are loaded. This also resets the front and back
    // settings, so a test must change those after calling this helper.
    Overlays();
  }
};

TEST_F(DevOverlayDialogs, FrontInFrontOfThePageDisablesDensityWhichOkStillChecks) {
  NumberedDensityMessage();
  // Placement 2 is the one in front of the page, which turns the density edit off. The density 15
  // set next lies below the lowest allowed value, 20.
  Info().DevOvlSurface.nDevOvlPlacement = 2;
  Info().DevOvlSurface.nDevOvlDensity = 15;
  bool enabled = true;
  int focus = 0;
  std::u16string list;
  // OK is clicked with the edit disabled and still refuses 15, because the front is printed. The
  // focus read afterwards shows that the dialog stayed open, and Cancel ends it.
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    enabled = Enabled(d, kFrontDensity);
                    list = automation::ListViewText(GetDlgItem(d, 3110), 0, 1);
                    Picture(d, "device_overlay_info_3108.png");
                  }),
                  step::Click(IDOK), step::Do([&](HWND d) { focus = FocusId(d); }), step::Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(list, u"*Logo");
  EXPECT_NE(focus, 0) << "the dialog stayed open (its disabled edit cannot take the focus)";
  const auto boxes = automation::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind(Pool(kMessageStr, 2), 0), 0u) << platform::WideToUtf8(boxes[0].text);
  // Looks for the finished sentence, so a message with its number places unfilled or filled with
  // other limits fails.
  EXPECT_NE(boxes[0].text.find(u"Enter a density from 20 to 100."), std::u16string::npos)
      << "the range, not 0 and 0: " << platform::WideToUtf8(boxes[0].text);

  // The same density on a front that is not printed is brought into range silently.
  automation::ResetDialogAutomation();
  // The back is switched on in exchange, since OK also stops when neither side is printed. With
  // the front off, 15 becomes 20 without a message.
  Info().bDevOvlSurfacePrint = 0;
  Info().bDevOvlBackPrint = 1;
  EXPECT_EQ(Open({step::Click(IDOK)}), IDOK);
  EXPECT_EQ(Info().DevOvlSurface.nDevOvlDensity, 20);
  EXPECT_TRUE(automation::MessageBoxes().empty());
}

TEST_F(DevOverlayDialogs, SameSideCopiesTheFrontToTheBack) {
  bool backEnabled = true;
  // The back starts unprinted, so it is switched on before the same-side switch is clicked. The
  // front colour is changed after that, which shows that the back follows later changes too.
  EXPECT_EQ(Open({step::Click(kBackPrint), step::Click(kSameSide),
                  step::Do([](HWND d) { automation::ChooseComboItem(GetDlgItem(d, kFrontColor), 4); }),
                  step::Do([&](HWND d) { backEnabled = Enabled(d, kBackColor); }), step::Click(IDOK)}),
            IDOK);
  EXPECT_FALSE(backEnabled);
  EXPECT_EQ(Info().DevOvlSurface.nDevOvlColor, 4);
  EXPECT_EQ(Info().DevOvlBack.nDevOvlColor, 4);
  // The back held overlay 9 with density 60; it now has the front's 5 and 50.
  EXPECT_EQ(Info().DevOvlBack.nDevOvlNo, 5);
  EXPECT_EQ(Info().DevOvlBack.nDevOvlDensity, 50);
}

TEST_F(DevOverlayDialogs, OkStops) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    // Above 0: the control that must have the focus. -1: the dialog must merely stay open, because
    // the disabled combo cannot take the focus. 0: neither the focus control nor the combo's
    // selection is checked.
    int focus;
    int captionSlot, textSlot;  // 0: no message
  } cases[] = {
      {"overlay number 0 on a printed front", [&] { Info().DevOvlSurface.nDevOvlNo = 0; }, kFrontName, 0, 0},
      {"overlay number 0 on an unprinted front (its combo disabled)",
       [&] {
         Info().DevOvlSurface.nDevOvlNo = 0;
         Info().bDevOvlSurfacePrint = 0;
         Info().bDevOvlBackPrint = 1;
       },
       -1, 0, 0},
      {"neither side printed", [&] { Info().bDevOvlSurfacePrint = 0; }, 0, 7, 296},
  };
  for (const Case& c : cases) {
    // The cases change the settings in place, so each round starts from the defaults and without
    // the messages of the round before.
    Defaults();
    automation::ResetDialogAutomation();
    c.setUp();
    // Starting values that the expected results differ from: the selection must become -1 and the
    // focus must leave -1, which needs a dialog still open after OK.
    int selection = 0, focus = -1;
    EXPECT_EQ(Open({step::Do([&](HWND d) { selection = Selection(d, kFrontName); }), step::Click(IDOK),
                    step::Do([&](HWND d) { focus = FocusId(d); }), step::Click(IDCANCEL)}),
              IDCANCEL)
        << c.what;
    EXPECT_NE(focus, -1) << c.what << ": the dialog stayed open";
    if (c.focus > 0) {
      EXPECT_EQ(focus, c.focus) << c.what;
    }
    if (c.focus != 0) {
      // Overlay number 0 has no entry in the combo, so nothing is selected in it.
      EXPECT_EQ(selection, -1) << c.what;
    }
    const auto boxes = automation::MessageBoxes();
    // Cases without a text slot must show no message at all; for the others the fatal check
    // protects the access to the first box.
    ASSERT_EQ(boxes.size(), c.textSlot ? 1u : 0u) << c.what;
    if (c.textSlot) {
      EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, c.captionSlot));
      EXPECT_EQ(boxes[0].text, Pool(kMessageStr, c.textSlot));
    }
  }
}

TEST_F(DevOverlayDialogs, GetShowsOnlyWithTheDevicesWebApi) {
  bool shown = false;
  Open({step::Do([&](HWND d) { shown = Visible(d, 3111); }), step::Click(IDCANCEL)});
  // Confirms the condition behind the visible button: a version other than 0 means that the web
  // API is there.
  ASSERT_NE(GetCurrentNvxVersion(DevOpt()), 0) << "the sample model's machine has the web API";
  EXPECT_TRUE(shown);

  // A model without machine row has no web API: no Get, the rest works from the rows built at the start.
  Variant({{"option OpMachine\n", "option OpOther\n"}, {"[OpMachine] options", "[OpOther] options"}}, "");
  LoadLayoutTables();
  Overlays();
  ASSERT_EQ(GetCurrentNvxVersion(DevOpt()), 0);
  std::u16string front;
  EXPECT_EQ(Open({step::Do([&](HWND d) {
                    // The variable still holds true from the first run, so this step must really
                    // run and find the button hidden.
                    shown = Visible(d, 3111);
                    front = automation::ListViewText(GetDlgItem(d, 3110), 0, 1);
                  }),
                  step::Click(IDOK)}),
            IDOK);
  EXPECT_FALSE(shown);
  EXPECT_EQ(front, u"*Logo");
}

TEST_F(DevOverlayDialogs, ColumnClicksSortUpDownAndBack) {
  std::vector<std::vector<int>> orders;
  std::vector<std::pair<int, int>> arrows;
  // Notes the first six numbers and the arrow of column 1. It runs once before the clicks and once
  // after each of the three.
  auto look = [&](HWND d) {
    std::vector<int> n = Numbers(d);
    orders.push_back(std::vector<int>(n.begin(), n.begin() + 6));
    arrows.push_back(Arrow(d, 1));
  };
  const int image = HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  // The clicks on the same column go through three states: ascending, descending, and back to
  // number order without an arrow.
  EXPECT_EQ(
      OpenFiles(9, {step::Do(look), step::Do([](HWND d) { automation::ClickListViewColumn(GetDlgItem(d, kFiles), 1); }),
                    step::Do(look), step::Do([](HWND d) { automation::ClickListViewColumn(GetDlgItem(d, kFiles), 1); }),
                    step::Do(look), step::Do([](HWND d) { automation::ClickListViewColumn(GetDlgItem(d, kFiles), 1); }),
                    step::Do(look), step::Do([](HWND d) { Picture(d, "device_overlay_files_3141.png"); }),
                    step::Click(IDCANCEL)}),
      IDCANCEL);
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[0], (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // "*Agenda" < "*Logo" (5, then 9: equal names by number) < "*Zeta" < "Overlay 1" ...
  EXPECT_EQ(orders[1], (std::vector<int>{2, 5, 9, 40, 1, 10}));
  // Descending starts with "Overlay 99", the last name in text order; "Overlay 100" sorts among
  // the ones beginning with 1.
  EXPECT_EQ(orders[2], (std::vector<int>{99, 98, 97, 96, 95, 94}));
  EXPECT_EQ(orders[3], orders[0]);
  // Image 0 goes with ascending and image 1 with descending; the first and last look find no
  // arrow.
  EXPECT_EQ(arrows, (std::vector<std::pair<int, int>>{{0, -1}, {image, 0}, {image, 1}, {0, -1}}));
}

TEST_F(DevOverlayDialogs, EqualTextsSortByNumberBothWays) {
  std::vector<int> up, down;
  OpenFiles(0, {step::Do([](HWND d) { automation::ClickListViewColumn(GetDlgItem(d, kFiles), 2); }),
                step::Do([&](HWND d) { up = Numbers(d); }),
                step::Do([](HWND d) { automation::ClickListViewColumn(GetDlgItem(d, kFiles), 2); }),
                step::Do([&](HWND d) { down = Numbers(d); }), step::Click(IDCANCEL)});
  // The paper column: "---" for the numbers without overlay, "A4" for the four with one.
  ASSERT_EQ(up.size(), 100u);
  // 2 is missing here because it has an overlay and so sorts behind the "---" rows, in the last
  // four.
  EXPECT_EQ(std::vector<int>(up.begin(), up.begin() + 3), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(std::vector<int>(up.end() - 4, up.end()), (std::vector<int>{2, 5, 9, 40}));
  // Descending swaps the two groups but not the order inside them: the "A4" rows come first as 2,
  // 5, 9, 40 and not as 40, 9, 5, 2.
  EXPECT_EQ(std::vector<int>(down.begin(), down.begin() + 4), (std::vector<int>{2, 5, 9, 40}));
  EXPECT_EQ(std::vector<int>(down.begin() + 4, down.begin() + 7), (std::vector<int>{1, 3, 4}));
}

TEST_F(DevOverlayDialogs, OkStoresTheOrderAndThePickedNumber) {
  // Untouched: the natural order written, the handed number back.
  EXPECT_EQ(OpenFiles(7, {step::Click(IDOK)}), IDOK);
  EXPECT_EQ(Ui()->nDevOvlFileNumber, 7);
  int32_t order[100];
  // 1 means that a stored order was found and used; 0 would mean the natural order as a fallback,
  // with the same numbers in it.
  EXPECT_EQ(LoadDevOvlDisplayOrder(&page_, order), 1);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[99], 100);

  // Handed 0: nothing selected, and 0 comes back.
  std::vector<int> selected{-2};
  EXPECT_EQ(OpenFiles(0, {step::Do([&](HWND d) { selected = automation::ListViewSelection(GetDlgItem(d, kFiles)); }),
                          step::Click(IDOK)}),
            IDOK);
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(Ui()->nDevOvlFileNumber, 0);

  // Sorted by name and OK: that order is stored, and the information dialog's combos list in it.
  EXPECT_EQ(OpenFiles(5, {step::Do([](HWND d) { automation::ClickListViewColumn(GetDlgItem(d, kFiles), 1); }),
                          step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(LoadDevOvlDisplayOrder(&page_, order), 1);
  EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{2, 5, 9, 40}));
  std::vector<std::u16string> items;
  // A new run of the other dialog, which takes the stored order for its combos. Their items carry
  // the overlay number and not the name the sort went by.
  Open({step::Do([&](HWND d) { items = automation::ComboItems(GetDlgItem(d, kBackName)); }), step::Click(IDCANCEL)});
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], u"Overlay 2");
  EXPECT_EQ(items[1], u"Overlay 5");
}

TEST_F(DevOverlayDialogs, PickingAFrontOverlayInTheFilesDialog) {
  // Scripted in advance, as the click on kFrontPick opens the files dialog within that step. Row
  // 39 counts from 0, so in natural order it holds number 40, and it is scrolled into view before
  // the click.
  automation::ScriptDialog(3141, {step::Do([](HWND d) {
                                    ListView_EnsureVisible(GetDlgItem(d, kFiles), 39, FALSE);
                                    automation::ClickListViewItem(GetDlgItem(d, kFiles), 39);
                                  }),
                                  step::Click(IDOK)});
  std::u16string front;
  EXPECT_EQ(
      Open({step::Click(kFrontPick),
            step::Do([&](HWND d) { front = automation::ListViewText(GetDlgItem(d, 3110), 0, 1); }), step::Click(IDOK)}),
      IDOK);
  EXPECT_EQ(Info().DevOvlSurface.nDevOvlNo, 40);
  EXPECT_EQ(front, u"*Zeta");
}

}  // namespace
