// A document page of the sample model (or of a description source the test gives) in a headless sheet of its
// own, as the pages' tests open it: the pages' fixture device library bound, the dialog library of the built
// driver folder as the page templates' module.
#pragma once

#include <string>

#include "../constraints/check_fixture.h"
#include "desc_lists.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "modal_dialogs.h"
#include "static_option_tables.h"

namespace pagestest {

class DocumentPageTest : public checktest::CheckTest {
 protected:
  void Start(const std::string& source) {
    Model(source, false);
    UnbindDeviceDependentLibrary();
    const std::u16string dd = platform::Utf8ToWide(std::string(PAGES_FIXTURE_DRIVER_DIR) + "/TRAXQELD.DLL");
    BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(dd.c_str()));
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
  }
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
    UnbindDeviceDependentLibrary();
    CheckTest::TearDown();
  }
  // The page of template `templateId` with its procedure in a modeless sheet; returns the page window.
  HWND OpenPage(int templateId, DLGPROC proc) {
    return checktest::OpenPageInSheet(resources_, templateId, proc, page_.lParam, &psp_, &sheet_);
  }

  // Names the built-in option rows of a table (by feature keyword) from a strings or options section of the
  // model, as the library's start-up does.
  void NameRows(const char* table, const char* section, bool options = false) {
    if (options) {
      LoadOptionRecordNames(ModelFile(), section);
      return;
    }
    auto* rows = static_cast<uint8_t*>(FindStaticOptionTable(table));
    ASSERT_NE(rows, nullptr);
    const int size = reinterpret_cast<const OptionItemHead*>(rows)->nSize;
    size_t count = 0;
    while (reinterpret_cast<const OptionItemHead*>(rows + count * size)->szKeyword[0]) ++count;
    LoadOptionDispStrings(ModelFile(), section, rows, size, count);
  }

  HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
  // PSN_KILLACTIVE as the sheet sends it: 1 when the page stays.
  LRESULT Leave(HWND page) {
    NMHDR kill{sheet_, 0, static_cast<UINT>(PSN_KILLACTIVE)};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&kill));
    return GetWindowLongPtrW(page, DWLP_MSGRESULT);
  }
  // The option value of a combo's selected row, -1 without a selection.
  int32_t SelectedValue(HWND page, int combo) {
    const LRESULT sel = SendMessageW(Item(page, combo), CB_GETCURSEL, 0, 0);
    if (sel < 0) return -1;
    return reinterpret_cast<const OptionItemHead*>(SendMessageW(Item(page, combo), CB_GETITEMDATA, sel, 0))->nValue;
  }

  HMODULE resources_ = nullptr;
  HWND sheet_ = nullptr;
  PROPSHEETPAGEW psp_{};
};

}  // namespace pagestest
