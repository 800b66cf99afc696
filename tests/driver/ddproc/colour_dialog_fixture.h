// The Color Setting dialogs as their tests open them: the device library's code linked into the test
// program (attached with the program as its module, so that the stand-in TRAXQELU beside the program is
// the user-interface library it loads), colour lists read from a small description, a document sheet with
// its OEMDEV and printer-resident profile lists, and the templates of the built TRAXQELS.
#pragma once

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modules.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour_combos.h"
#include "colour_tables.h"
#include "ddproc_exports.h"
#include "ddproc_startup.h"
#include "oemdev_builder.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "test_support.h"
#include "uilib_stand_in.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace colourtest {

inline ColorProfileEntry Profile(const std::u16string& name, const std::u16string& download, int32_t location = 0) {
  ColorProfileEntry e{};
  std::memcpy(e.szProfileName, name.data(), std::min<size_t>(name.size(), 40) * sizeof(WCHAR));
  std::memcpy(e.szDownloadName, download.data(), std::min<size_t>(download.size(), 40) * sizeof(WCHAR));
  e.dwSrcType = location;
  return e;
}

inline std::u16string Text(const WCHAR* s, size_t units) {
  std::u16string out;
  for (size_t i = 0; i < units && s[i]; ++i) out.push_back(s[i]);
  return out;
}

// The colour lists of the tests' description: three rows where the built-in lists have more, with texts.
// The RGB source section of the object `without` is left for the test to write.
inline vdf::Document ColourDescription(const std::string& without = "") {
  vdf::Document d;
  d.Values("FeatureSetting", {{"ColorSetting_DLMgr", "Enable"}, {"ColorSetting_MngProf", "Enable"}});
  for (const std::string p : {"Img", "Text", "Graph"}) {
    if (p != without) {
      auto& source = d.Options(p + "_RGBProf", "r148");
      source.Add(p + "_DeviceRGB", u"Device RGB");
      source.Add(p + "_sRGB", u"sRGB");
      source.Add(p + "_PAL", u"PAL");
    }
    auto& intent = d.Options(p + "_RGBColorMatch", "r148");
    intent.Add(p + "_Vivid", u"Vivid");
    intent.Add(p + "_Photographic", u"Photographic");
    intent.Add(p + "_Proof", u"Proof");
    auto& grey = d.Options(p + "_RGBGray", "r148");
    grey.Add(p + "_4Color", u"4 Colors");
    grey.Add(p + "_BandG", u"Black and Gray");
    grey.Add(p + "_BlackOnly", u"Black Only");
    auto& halftone = d.Options(p + "_Halftone", "r148");
    halftone.Add(p + "_UltraDetail", u"Ultra Fine");
    halftone.Add(p + "_Detail", u"Fine");
    halftone.Add(p + "_Smooth", u"Smooth");
    if (p == "Graph") {
      halftone.Add("Graph_HalftoneText", u"Same as Text");
      halftone.Add("Graph_HalftoneImage", u"Same as Image");
    }
    d.Options(p + "_Destination", "r148").Add(p + "_DestAuto", u"Automatic");
  }
  auto& common = d.Options("RGBProf", "r148");
  common.Add("RGBProf_DeviceRGB", u"Device RGB");
  common.Add("RGBProf_sRGB", u"sRGB");
  auto& sim = d.Options("SimulationProf", "r148");
  sim.Add("Simu_None", u"None");
  sim.Add("Simu_SWOP", u"US Web Coated");
  sim.Add("Simu_Euroscale", u"European Coated");
  auto& cmyk = d.Options("Simu_CMYKGray", "r148");
  cmyk.Add("Simu_4Color", u"4 Colors");
  cmyk.Add("Simu_BandG", u"Black and Gray");
  cmyk.Add("Simu_BlackOnly", u"Black Only");
  d.Options("DestinationProf", "r148").Add("Dest_Auto", u"Automatic");
  return d;
}

// A document sheet: its context, its OEMDEV and its three printer-resident lists.
struct Sheet {
  Sheet() : doc(std::make_unique<DocSheetContext>()) {
    InitDocSheetContext(doc.get());
    params.pOEMDM = &dev;
    doc->pOemUIPSParam = &params;
    page.dwSize = sizeof page;
    page.lParam = reinterpret_cast<LPARAM>(doc.get());
    rgb = {Profile(u"Studio", u"studio.icc", 1), Profile(u"", u"scan.icc", 2)};
    sim = {Profile(u"Press", u"press.icc", 1), Profile(u"Proof", u"proof.icc", 2)};
    dest = {Profile(u"Gloss", u"gloss.icc", 1), Profile(u"Matte", u"matte.icc", 2)};
    Attach();
  }
  // Points the sheet's lists at the vectors (after a test changed them).
  void Attach() {
    std::vector<ColorProfileEntry>* lists[] = {&rgb, &sim, &dest};
    for (int i = 0; i < 3; ++i) {
      doc->uiState.ResidentProfiles[i].pEntries = lists[i]->empty() ? nullptr : lists[i]->data();
      doc->uiState.ResidentProfiles[i].nCount = static_cast<uint32_t>(lists[i]->size());
    }
  }
  void DenyChanges() { params.dwFlags = DM_NOPERMISSION; }
  LPCPROPSHEETPAGEW Page() const { return &page; }

  std::unique_ptr<DocSheetContext> doc;
  OEMUIPSPARAM params{};
  OEMDEV dev{};
  PROPSHEETPAGEW page{};
  std::vector<ColorProfileEntry> rgb, sim, dest;
};

inline HMODULE LoadDriverModule(const char* name) {
  return LoadLibraryW(reinterpret_cast<LPCWSTR>((tn47test::DriverDir() / name).u16string().c_str()));
}

// The hook id the shell passes while the dialog of templateId is open.
inline int g_hookId = 0;
inline INT_PTR CALLBACK HookedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  int32_t handled = 0;
  const INT_PTR result = DispatchDeviceDialog(g_hookId, dialog, message, wParam, lParam, &handled);
  if (handled) return result;
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  return message == WM_INITDIALOG;
}

class ColourDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uilib_stand_in::Reset();
    PlatformClearModuleSwitches();
    ASSERT_TRUE(AttachDeviceLibrary(GetModuleHandleW(nullptr)));
    dialogs_ = LoadDriverModule("TRAXQELS.DLL");
    ASSERT_NE(dialogs_, nullptr);
    Desc()->ColorSetting_DLMgr = 1;
    Desc()->ColorSetting_MngProf = 1;
    Desc()->Dlg_ColorSetting = 2;
    LoadDescription(ColourDescription());
  }
  void TearDown() override {
    automation::ResetDialogAutomation();
    PlatformClearModuleSwitches();
    uilib_stand_in::Reset();
    if (dialogs_) FreeLibrary(dialogs_);
    DetachDeviceLibrary();
  }
  static DeviceDescription* Desc() { return LibraryDeviceDescription(); }

  // Refills the colour lists and the dialog texts from a description.
  void LoadDescription(const vdf::Document& d) {
    const auto path = dir_.path() / "TRAXQELD.VDF";
    d.WriteFile(path.string());
    VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.u16string().c_str()));
    ASSERT_NE(file, nullptr);
    ResetColourTables();
    ResetDialogStringTables();
    LoadDialogStringTables(file);
    LoadColourTables(file);
    CloseVdfFile(file);
  }
  // Runs the user-interface library's services for the dialogs (the stand-in) or leaves them missing.
  void WithoutUiLibrary() { PlatformSetModuleMissing(WSTR("TRAXQELU.DLL")); }

  // Opens a template modally with the sheet, the hook receiving hookId (the template's own id unless
  // given), the script playing the user; the dialog's result.
  INT_PTR Open(int templateId, Sheet& sheet, std::vector<automation::DialogStep> steps, int hookId = 0) {
    g_hookId = hookId ? hookId : templateId;
    automation::ClearDialogScripts();
    automation::ScriptDialog(static_cast<WORD>(templateId), std::move(steps));
    return DialogBoxParamW(dialogs_, MAKEINTRESOURCEW(templateId), nullptr, &HookedProc,
                           reinterpret_cast<LPARAM>(sheet.Page()));
  }
  // A template created modeless with no procedure of its own, for the combo routines.
  HWND Create(int templateId) {
    HWND d = CreateDialogParamW(dialogs_, MAKEINTRESOURCEW(templateId), nullptr, &PlainProc, 0);
    EXPECT_NE(d, nullptr);
    return d;
  }
  HMODULE Dialogs() const { return dialogs_; }

 private:
  static INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
  HMODULE dialogs_ = nullptr;
  tn47test::TempDir dir_;
};

// Item data of every entry of a combo, and its texts.
inline std::vector<LRESULT> ItemData(HWND combo) {
  std::vector<LRESULT> out;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) out.push_back(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  return out;
}
inline std::u16string ItemText(HWND combo, LRESULT index) {
  WCHAR text[300] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return reinterpret_cast<const char16_t*>(text);
}
inline LRESULT Selection(HWND combo) { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }

}  // namespace colourtest
