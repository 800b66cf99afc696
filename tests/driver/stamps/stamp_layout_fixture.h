// The larger Stamp/Composition layouts' dialogs on a hosted document sheet: the copy-protect fixture (sample
// model, dialog resources, date and time formats) with the header/footer, date and page, numbering and device
// overlay tables and texts loaded from the model as the library's start-up loads them.
#pragma once

#include <automation/pictures.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "copy_protect_fixture.h"
#include "device_overlay_rows.h"
#include "header_footer_choices.h"
#include "nvx_client.h"
#include "stamp_layout_tables.h"

namespace layouttest {

namespace step = automation::step;

// The larger layouts' sections of a model file into their tables, as the library's start-up loads them.
inline void LoadStampLayoutSections(VdfFile* file, int dateTimeDlgType) {
  ResetStampLayoutTables();
  ResetHeaderFooterChoices();
  for (const char* name :
       {"Dlg_HeaderFooterEdit", "Dlg_PageNumStartNum", "Dlg_NumberingEdit", "Dlg_DevOverlayInfo", "Dlg_DevOvlDevFile"})
    if (const DialogTextTable* t = FindDialogTextTable(name)) LoadDlgDispStrings(file, name, t->rows, t->count);
  const char* dtp = dateTimeDlgType == 1 ? "Dlg_DateTimePageEdit" : "Dlg_DateTimePageEdit#2";
  if (const DialogTextTable* t = FindDialogTextTable(dtp))
    LoadDlgDispStrings(file, "Dlg_DateTimePageEdit", t->rows, t->count);
  for (const char* name : {"HFE_PagetoPrint",
                           "HFE_TextColor",
                           "HFE_HeaderPosition",
                           "HFE_FooterPosition",
                           "DPE_DateTimePagetoPrint",
                           "DPE_DateTimeColor",
                           "DPE_DateTimePosition",
                           "DPE_PageNumPrintCover",
                           "DPE_PageNumSkipPages",
                           "DPE_PageNumColor",
                           "DPE_PageNumPosition",
                           "DPE_PN_PageNumFormat",
                           "NME_Type",
                           "NME_PagetoPrint",
                           "NME_Color",
                           "DevOvlSurfaceSelName",
                           "DevOvlSurfaceSelColor",
                           "DevOvlSurfaceSelPlacement",
                           "DevOvlBackSelColor",
                           "DevOvlBackSelPlacement",
                           "DevOvlPages"})
    LoadOptionDispStrings(file, name, FindStampLayoutOptionList(name), sizeof(OptionItem), 102);
  LoadOptionDispStrings(file, "DevOvlSurfaceSelName", FindStampLayoutOptionList("DevOvlSurfaceSelName#2"),
                        sizeof(OptionItem), 102);
  LoadOptionDispStrings(file, "HFE_SelectDevSetting", HeaderFooterChoices(), sizeof(MarkedOptionItem),
                        kHeaderFooterChoiceCount + 1);
  TakeHeaderFooterChoicesMaster();
}

class LayoutTest : public copytest::CopyProtectTest {
 protected:
  void SetUp() override {
    CopyProtectTest::SetUp();
    LoadLayoutTables();
  }
  void TearDown() override {
    ResetStampLayoutTables();
    ResetHeaderFooterChoices();
    CopyProtectTest::TearDown();
  }

 public:
  // The sections of the installed model into the tables, as the start-up's steps name them.
  void LoadLayoutTables() {
    ASSERT_NE(ModelFile(), nullptr);
    LoadStampLayoutSections(ModelFile(), Desc()->DateTimePage_DlgType);
  }

  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  DevHeaderFooterList* HfList() { return reinterpret_cast<DevHeaderFooterList*>(Ui()->HeaderFooterList); }
  DevOverlayList* OvlList() { return reinterpret_cast<DevOverlayList*>(Ui()->OverlayList); }

  // A picture of the dialog for people to look at.
  static void Picture(HWND d, const char* name) {
    const std::filesystem::path dir = tn47test::DriverDir().parent_path() / "pictures";
    std::filesystem::create_directories(dir);
    automation::SaveWindowPicture(d, dir / name);
  }
  static int Selection(HWND d, int id) { return automation::ComboSelection(GetDlgItem(d, id)); }
  static bool Visible(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) != FALSE; }
  static int FocusId(HWND) { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
};

// Device texts into fixed fields: exactly the bytes given, no terminator added.
inline void Put(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}
#define PUT(field, text) ::layouttest::Put(field, sizeof(field), text)

}  // namespace layouttest
