// The Overlay Information dialog over form files on the sample model (template 212, and 119): the
// information of the chosen form, the start check of the stored position, Import, Delete, Cancel after a
// change of the list, and the row drawing of its management twin's list views.
#include "overlay_info_dialog.h"

#include <automation/pictures.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../constraints/check_fixture.h"
#include "company_name.h"
#include "device_library_binding.h"
#include "form_lists.h"
#include "list_view_rows.h"
#include "modal_dialogs.h"

namespace fs = std::filesystem;
namespace step = automation::step;

namespace {

// Runs the overlay form dialog procedure modally under scripted steps and checks what it shows,
// what it leaves in the settings and what it stores in the printer's form list. A test writes
// small form files, registers them through Load, points the sheet state at list nodes and then
// calls Run. Three places hold the outcome: the settings, the sheet's in-memory list and the
// registry store. Reload rebuilds the list from the store, so a test calls it before judging what
// was saved.
constexpr int kPagesCombo = 1272, kPlacementCombo = 1275, kTwoPage = 3168, kImport = 1277, kDelete = 1278;

struct Form {
  const char* file;
  const char* name;
  int32_t width, length;
  int16_t color, orientation;
  uint16_t dpi;
};

// The sheet state owns the loaded list, and its two form pointers point at nodes inside it. Set
// them after Load or Reload, because both begin by dropping the old list and clearing the
// pointers.
class OverlayInfoTest : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    UnbindDeviceDependentLibrary();
    RawOnlyPrinter();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    ASSERT_EQ(OverlayInfoTemplateId(), 212);
  }
  // The module is unregistered before it is freed, so that the dialog code keeps no handle to an
  // unloaded library. The base class goes last, since Drop still needs the sheet state of page_.
  void TearDown() override {
    automation::ClearDialogScripts();
    Drop();
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    CheckTest::TearDown();
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  FormFileList* List() { return static_cast<FormFileList*>(Ui()->OverlayFormList); }
  // Clears the form pointers together with the list, as they would otherwise dangle into freed
  // nodes. Without a list only the clearing happens.
  void Drop() {
    if (List()) FreeFormFileList(List());
    Ui()->OverlayFormList = nullptr;
    Ui()->CurrentOverlayForm = Ui()->OtherPagesOverlayForm = nullptr;
  }
  // A form file with its header; its host path.
  std::string Write(const Form& f) {
    const fs::path p = forms_.path() / f.file;
    FormFileHeader h{};
    std::memcpy(h.szMagic, "QLV2", 4);
    h.wVersion = 2;
    h.wHeaderSize = 224;
    // The header starts zeroed and one byte is held back, so a name that is too long is cut and
    // still ends in a null.
    std::strncpy(h.szFormName, f.name, sizeof(h.szFormName) - 1);
    h.lPaperWidth = f.width;
    h.lPaperLength = f.length;
    h.nColor = f.color;
    h.nOrientation = f.orientation;
    h.wResolution = f.dpi;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&h), sizeof(h));
    out << "%!PS\nnewpath 0 0 moveto 100 100 lineto stroke\n";
    return p.string();
  }
  // The printer's stored form list holding these files, loaded as the sheet loads it.
  void Load(const std::vector<std::string>& paths) {
    // Saves the files through one list, then frees it and reads the store again, so tests work on
    // nodes that have been through the registry. A failed assertion leaves only this helper; the
    // calling test goes on.
    Drop();
    FormFileList* list = LoadFormFileList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
    ASSERT_NE(list, nullptr);
    for (const std::string& p : paths) {
      const std::u16string w = platform::Utf8ToWide(p);
      AddFormFileToList(reinterpret_cast<LPCWSTR>(w.c_str()), list);
    }
    SaveFormFileList(list);
    FreeFormFileList(list);
    Reload();
  }
  void Reload() {
    Drop();
    Ui()->OverlayFormList = LoadFormFileList(CompanyName(), WSTR("Raw Printer"), WSTR("TN47-2 PS"));
    Ui()->nOverlayFormListKind = 1;
    ASSERT_NE(List(), nullptr);
  }
  FormFileNode* Node(int i) {
    // Counts from 0 and gives null past the end: with two forms, Node(1) takes one step and
    // Node(2) runs off the list. A list must be loaded.
    FormFileNode* n = List()->pHead;
    while (n && i-- > 0) n = n->pNext;
    return n;
  }
  // Reads the registry value through the loaded list's open key, not the nodes in memory. The
  // query's result is ignored, so a missing value also counts as 0.
  DWORD StoredCount() {
    DWORD count = 0, bytes = sizeof(count), type = 0;
    RegQueryValueExW(List()->hKey, WSTR("FormCount"), nullptr, &type, reinterpret_cast<LPBYTE>(&count), &bytes);
    return count;
  }
  // The script has to be registered before the modal call, which returns only when the dialog
  // ends. The template is asked for on each run, so a changed description takes effect here.
  INT_PTR Run(std::vector<automation::DialogStep> steps) {
    automation::ScriptDialog(static_cast<WORD>(OverlayInfoTemplateId()), std::move(steps));
    return MyDialogBox(resources_, nullptr, OverlayInfoTemplateId(), OverlayInfoDlgProc,
                       reinterpret_cast<LPARAM>(&page_));
  }
  // Column 0 holds the labels, column 1 the chosen form and column 2 the form of the other pages;
  // rows count from 0.
  static std::u16string Cell(HWND d, int row, int column) {
    return automation::ListViewText(GetDlgItem(d, kOverlayInfoTable), row, column);
  }
  static void Picture(HWND d, const char* name) {
    const fs::path dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    automation::SaveWindowPicture(d, dir / name);
  }

  // Stays null if loading fails; TearDown runs even then, hence its check.
  HMODULE resources_ = nullptr;
  tn47test::TempDir forms_;
};

// Sizes are in tenths of a millimetre: 2100 by 2970 is 210 by 297 mm, shown as A4. Colour 2 reads
// Color and orientation 1 Portrait.
const Form kA4{"a4.qlv", "Letterhead", 2100, 2970, 2, 1, 600};
const Form kOdd{"odd.qlv", "Odd", 1234, 999, 1, 2, 300};

TEST_F(OverlayInfoTest, InformationOfTheChosenForm) {
  Load({Write(kA4), Write(kOdd)});
  Ui()->CurrentOverlayForm = Node(0);
  Ui()->OtherPagesOverlayForm = Node(1);
  Dev()->nOverlay = 2;
  Dev()->bEnable2p = 0;
  EXPECT_EQ(Run({step::Do([&](HWND d) {
                   EXPECT_EQ(automation::ListItems(GetDlgItem(d, kOverlayFormListBox))[0], u"a4.qlv (Letterhead)");
                   EXPECT_EQ(Cell(d, 0, 0), u"Overlay Name:");
                   EXPECT_EQ(Cell(d, 0, 1), u"Letterhead");
                   EXPECT_EQ(Cell(d, 1, 1), u"a4.qlv");
                   EXPECT_EQ(Cell(d, 3, 1), u"A4");
                   EXPECT_EQ(Cell(d, 4, 1), u"Portrait");
                   EXPECT_EQ(Cell(d, 5, 1), u"Color");
                   EXPECT_EQ(Cell(d, 6, 1), u"600 dpi");
                   EXPECT_EQ(Cell(d, 3, 2), u"") << "one form while 2-page is off";
                   Picture(d, "overlay_info_212.png");
                   automation::ChooseListItem(GetDlgItem(d, kOverlayFormListBox), 1);
                   EXPECT_EQ(Cell(d, 3, 1), u"Custom Size") << "an unlisted size";
                   EXPECT_EQ(Cell(d, 4, 1), u"Landscape");
                   EXPECT_EQ(Cell(d, 5, 1), u"Grayscale");
                   // Both columns now read Odd: the list choice moved the current form to the
                   // second node, where the other pages' form already pointed.
                   automation::Click(GetDlgItem(d, kTwoPage));
                   EXPECT_EQ(Cell(d, 0, 1), u"Odd");
                   EXPECT_EQ(Cell(d, 0, 2), u"Odd") << "the other pages' form";
                 }),
                 step::Click(IDOK)}),
            IDOK);
  EXPECT_EQ(Dev()->nFormListPos, 1);
  EXPECT_EQ(Dev()->bEnable2p, 1);
}

TEST_F(OverlayInfoTest, AVanishedStoredFormMovesThePosition) {
  const std::string a4 = Write(kA4), odd = Write(kOdd);
  Load({a4, odd});
  fs::remove(odd);
  Reload();
  Dev()->bOverlay = 1;
  Dev()->nFormListPos = 1;
  // The check at opening rewrites the store, and Cancel does not undo that. The reload that
  // follows therefore finds one form, while the settings still get their old position back.
  Run({step::Click(IDCANCEL)});
  Reload();
  EXPECT_EQ(StoredCount(), 1u) << "the store is written without the vanished file";
  // Cancel puts the whole OEMDEV back; the check's own result shows while the dialog runs.
  Dev()->nFormListPos = 1;
  // Position 1 is past the end of the one-form list, so it falls back to 0 and the overlay stays
  // on. With no form left, the later run expects -1 and the overlay off.
  Run({step::Do([&](HWND) {
         EXPECT_EQ(Dev()->nFormListPos, 0);
         EXPECT_EQ(Dev()->bOverlay, 1);
       }),
       step::Click(IDCANCEL)});

  fs::remove(a4);
  Reload();
  Dev()->nFormListPos = 0;
  Run({step::Do([&](HWND) {
         EXPECT_EQ(Dev()->nFormListPos, -1);
         EXPECT_EQ(Dev()->bOverlay, 0);
       }),
       step::Click(IDCANCEL)});
  Reload();
  EXPECT_EQ(StoredCount(), 0u);
}

TEST_F(OverlayInfoTest, ImportThenCancelKeepsTheFileAndPutsTheChoicesBack) {
  const std::string a4 = Write(kA4), odd = Write(kOdd);
  Load({a4});
  Ui()->CurrentOverlayForm = Node(0);
  Dev()->nOverlay = 2;
  Dev()->nFormLaying = 0;
  Dev()->bEnable2p = 0;
  // Queued before the dialog opens, because the Import click brings up the file dialog while a
  // step is still running.
  automation::QueueFileDialogScript({step::ChooseFile(platform::Utf8ToWide(odd)), step::PressEnter()});
  // The result is IDOK although the last click is Cancel: the import has already changed the
  // stored list, and only the settings go back.
  EXPECT_EQ(Run({step::Do([&](HWND d) {
                   automation::ChooseComboItem(GetDlgItem(d, kPagesCombo), 2);  // even pages
                   automation::ChooseComboItem(GetDlgItem(d, kPlacementCombo), 1);
                   automation::Click(GetDlgItem(d, kImport));
                   EXPECT_EQ(automation::ListItems(GetDlgItem(d, kOverlayFormListBox)).size(), 2u);
                   EXPECT_EQ(automation::ListSelection(GetDlgItem(d, kOverlayFormListBox)), 1);
                   EXPECT_EQ(Cell(d, 0, 1), u"Odd");
                 }),
                 step::Click(IDCANCEL)}),
            IDOK);
  // This is the value set before opening, not the combo index 2 picked in the script.
  EXPECT_EQ(Dev()->nOverlay, 2);
  EXPECT_EQ(Dev()->nFormLaying, 0);
  Reload();
  EXPECT_EQ(StoredCount(), 2u);

  // Importing a file already listed selects it.
  automation::QueueFileDialogScript({step::ChooseFile(platform::Utf8ToWide(a4)), step::PressEnter()});
  // Starts on the second form, so that selection 0 proves the import moved the choice to the entry
  // already there.
  Ui()->CurrentOverlayForm = Node(1);
  Run({step::Do([&](HWND d) {
         automation::Click(GetDlgItem(d, kImport));
         EXPECT_EQ(automation::ListItems(GetDlgItem(d, kOverlayFormListBox)).size(), 2u);
         EXPECT_EQ(automation::ListSelection(GetDlgItem(d, kOverlayFormListBox)), 0);
       }),
       step::Click(IDOK)});
  EXPECT_EQ(Dev()->nFormListPos, 0);
}

TEST_F(OverlayInfoTest, DeletingClearsTheTwoPageSwitchAndTheLastEmptiesTheTable) {
  Load({Write(kA4), Write(kOdd)});
  Ui()->CurrentOverlayForm = Node(0);
  Ui()->OtherPagesOverlayForm = Node(1);
  Dev()->bEnable2p = 1;
  // Each of the two deletions asks for confirmation and uses up one answer.
  automation::QueueMessageBoxAnswer(IDYES);
  automation::QueueMessageBoxAnswer(IDYES);
  Run({step::Do([&](HWND d) {
         // Picks the form that the other pages use as well; deleting it switches 2-page off and
         // the choice falls to the remaining form.
         automation::ChooseListItem(GetDlgItem(d, kOverlayFormListBox), 1);
         automation::Click(GetDlgItem(d, kDelete));
         EXPECT_EQ(Dev()->bEnable2p, 0);
         EXPECT_EQ(automation::CheckState(GetDlgItem(d, kTwoPage)), static_cast<UINT>(BST_UNCHECKED));
         EXPECT_EQ(Cell(d, 0, 1), u"Letterhead");
         automation::Click(GetDlgItem(d, kDelete));
         EXPECT_EQ(ListView_GetItemCount(GetDlgItem(d, kOverlayInfoTable)), 0);
         EXPECT_EQ(Ui()->CurrentOverlayForm, nullptr);
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kOverlayFormListBox)));
       }),
       step::Click(IDOK)});
  EXPECT_EQ(Dev()->nFormListPos, -1);
  EXPECT_EQ(StoredCount(), 0u);
}

TEST_F(OverlayInfoTest, TheTextTemplateShowsLabelTabValueLines) {
  // Must be set before Run, since it switches the template from 212 with its table to 119 with a
  // single text control.
  Desc()->SoftOverlay_DlgType = 1;
  ASSERT_EQ(OverlayInfoTemplateId(), 119);
  Load({Write(kA4)});
  Ui()->CurrentOverlayForm = Node(0);
  std::u16string text;
  Run({step::Do([&](HWND d) {
         text = automation::Text(GetDlgItem(d, kOverlayInfoText));
         Picture(d, "overlay_info_119.png");
       }),
       step::Click(IDCANCEL)});
  const std::u16string folder = platform::Utf8ToWide(forms_.path().string());
  EXPECT_EQ(text,
            u"Overlay Name:\tLetterhead\r\nFile Name:\ta4.qlv\r\nFolder:\t" + folder +
                u"\r\n\r\nPaper Size:\tA4\r\nOrientation:\tPortrait\r\nColor:\tColor\r\nResolution:\t600 dpi\r\n");
}

}  // namespace
