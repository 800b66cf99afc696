// The copy-protect dialogs' tests: the sample model (or a variant) with the copy-protect lists, texts and
// format names loaded as the library's start-up loads them, a hosted document sheet, and the dialogs run as
// their openers run them (MyDialogBox with the sheet's page record), the user playing script steps.
#pragma once

#include <platform/modal_hooks.h>

#include <cstring>
#include <functional>
#include <string>

#include "../constraints/check_fixture.h"
#include "copy_protect_tables.h"
#include "device_library_binding.h"
#include "edit_fields.h"
#include "key_material.h"
#include "modal_dialogs.h"
#include "sheet_defaults.h"
#include "ui_dialog_tables.h"
#include "ui_host.h"
#include "vdf_text.h"

namespace copytest {

namespace step = automation::step;

// An owner-drawn item drawn into a 24-bit memory picture of 200 x 40 pixels: its bytes. `item` names the
// control, index and data; the picture's context, rectangle and a whole-item action are filled in.
inline std::string DrawnItem(DRAWITEMSTRUCT item, const std::function<void(const DRAWITEMSTRUCT*)>& draw) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 200;
  bi.bmiHeader.biHeight = -40;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  item.CtlType = ODT_COMBOBOX;
  item.itemAction = ODA_DRAWENTIRE;
  item.hDC = dc;
  item.rcItem = {0, 0, 200, 40};
  draw(&item);
  std::string pixels(static_cast<const char*>(bits), 200 * 3 * 40);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

class CopyProtectTest : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    UnbindDeviceDependentLibrary();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    tn47host::AddStandardDocItems(items_);
    cuip_.pDrvOptItems = items_.hostItems.data();
    cuip_.cDrvOptItems = static_cast<DWORD>(items_.hostItems.size());
    Doc()->pOemCUIPParam = &cuip_;
    Doc()->pDriverUI = &driverUI_;
    LoadCopyLists(enginetest::SampleDescriptionSource());
    const std::u16string key = (tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string();
    ASSERT_TRUE(LoadKeyMaterialFile(reinterpret_cast<LPCWSTR>(key.c_str())));
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    if (Doc()) Doc()->pDriverUI = nullptr;
    ResetDescLists();
    ResetCopyProtectTables();
    ResetDialogTextTables();
    ResetKeyMaterial();
    FreeEditFieldDefs();
    CheckTest::TearDown();
  }

 public:
  // A model variant: the sample's text with `extra` appended (later sections of a name win) or
  // replacements made; the description, lists and texts are loaded again.
  void Variant(const std::string& from, const std::string& to, const std::string& extra = "") {
    Variant({{from, to}}, extra);
  }
  void Variant(std::initializer_list<std::pair<std::string, std::string>> replacements, const std::string& extra) {
    std::string s = enginetest::SampleDescriptionSource();
    for (const auto& [from, to] : replacements) {
      if (from.empty()) continue;
      const size_t at = s.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      s.replace(at, from.size(), to);
    }
    s += extra;
    Model(s, false);
    Doc()->pOemCUIPParam = &cuip_;
    Doc()->pDriverUI = &driverUI_;
    LoadCopyProtectLists(s);
  }
  void LoadCopyProtectLists(const std::string& source) { LoadCopyLists(source); }

 protected:
  // The copy-protect steps of the start-up loader over the description.
  void LoadCopyLists(const std::string& source) {
    const auto path = dir_.path() / "TRAXQELD.VDF";
    vdf::ParseSource(source).WriteFile(path.string());
    const std::u16string wide = path.u16string();
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(wide.c_str()));
    ASSERT_NE(file, nullptr);
    ResetDescLists();
    ResetDialogTextTables();
    for (const char* table : {"Property_0", "Dlg_DateTimeFormat", "Dlg_DistributionNumEdit"})
      if (const DialogTextTable* t = FindDialogTextTable(table)) LoadDlgDispStrings(file, table, t->rows, t->count);
    LoadCopyProtectDialogTexts(file, Desc());
    LoadDateTimeFormatNames(file);
    LoadCopyProtectTables(file, Desc());
    LoadEditFieldDefs(file);
    CloseVdfFile(file);
    // The sheet's records as a new sheet takes them.
    dev_ = DefaultOEMDEV();
  }

  INT_PTR Run(WORD templateId, DLGPROC proc, std::vector<automation::DialogStep> steps) {
    automation::ScriptDialog(templateId, std::move(steps));
    return MyDialogBox(resources_, nullptr, templateId, proc, reinterpret_cast<LPARAM>(&page_));
  }
  static std::u16string TextOf(HWND d, int id) { return automation::Text(GetDlgItem(d, id)); }
  static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
  static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

  HMODULE resources_ = nullptr;
  tn47host::HostItemSet items_;
  tn47host::HostDriverUI driverUI_;
  OEMCUIPPARAM cuip_{};
  tn47test::TempDir dir_;
};

}  // namespace copytest
