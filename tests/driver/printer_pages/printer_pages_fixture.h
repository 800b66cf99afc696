// The printer pages in a headless sheet of their own, as the UI plug-in builds it: the sample model, a printer
// of a private store opened with full access, a printer context linked to a document context, the built dialog
// library's templates and the pages' fixture device library.
#pragma once

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modal_hooks.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../constraints/check_fixture.h"
#include "device_library_binding.h"
#include "modal_dialogs.h"
#include "pages_dd_fixture.h"
#include "sheet_context.h"
#include "test_support.h"

namespace printerpagestest {

inline std::u16string TextOf(HWND window) {
  WCHAR text[320] = {};
  GetWindowTextW(window, text, 320);
  return reinterpret_cast<const char16_t*>(text);
}

class PrinterPageTest : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    Model(enginetest::SampleDescriptionSource(), false);
    printerStore_ = std::make_unique<tn47test::TempDir>();
    if (const char* old = std::getenv("TN47_SYSTEM_DB")) hadPrinterDb_ = true, oldPrinterDb_ = old;
    ::setenv("TN47_SYSTEM_DB", (printerStore_->path() / "system.db").c_str(), 1);
    PlatformStoreReset();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Office"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Office"), &prn_, &all));
    ctx_ = std::make_unique<PrinterSheetContext>();
    InitPrinterSheetContext(ctx_.get(), prn_, Doc());
    ctx_->devOption = DefaultDevOption();
    ctx_->devOption.AutoAcquisition = 0;
    ctx_->devOption.DisplayConstMsg = 1;
    record_.lParam = reinterpret_cast<LPARAM>(ctx_.get());
    UnbindDeviceDependentLibrary();
    const std::u16string dd = platform::Utf8ToWide(std::string(PAGES_FIXTURE_DRIVER_DIR) + "/TRAXQELD.DLL");
    BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(dd.c_str()));
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
    platform::modal::ClearShellCalls();
  }
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    UnbindDeviceDependentLibrary();
    if (prn_) ClosePrinter(prn_);
    prn_ = nullptr;
    PlatformStoreReset();
    if (hadPrinterDb_)
      ::setenv("TN47_SYSTEM_DB", oldPrinterDb_.c_str(), 1);
    else
      ::unsetenv("TN47_SYSTEM_DB");
    PlatformStoreReset();
    CheckTest::TearDown();
  }

  // The page of that template and procedure in a modeless sheet; returns the page window.
  HWND Open(int templateId, DLGPROC proc) {
    return checktest::OpenPageInSheet(resources_, templateId, proc, record_.lParam, &psp_, &sheet_);
  }
  LPCPROPSHEETPAGEW Record() { return &record_; }
  DevOption* Options() { return &ctx_->devOption; }
  SheetUiState* State() { return &ctx_->uiState; }
  HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
  // PSN_KILLACTIVE and PSN_APPLY as the sheet sends them; the page's DWLP_MSGRESULT.
  LRESULT Notify(HWND page, UINT code) {
    NMHDR header{sheet_, 0, code};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    return GetWindowLongPtrW(page, DWLP_MSGRESULT);
  }
  // The printer data value, or empty when the printer has none.
  std::vector<BYTE> PrinterData(const WCHAR* name) {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(prn_, name, &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    if (needed == 0 || GetPrinterDataW(prn_, name, &type, data.data(), needed, &needed) != ERROR_SUCCESS)
      data.clear();
    return data;
  }

  HANDLE prn_ = nullptr;
  std::unique_ptr<PrinterSheetContext> ctx_;
  PROPSHEETPAGEW record_{};
  PROPSHEETPAGEW psp_{};
  HWND sheet_ = nullptr;
  HMODULE resources_ = nullptr;

 private:
  std::unique_ptr<tn47test::TempDir> printerStore_;
  bool hadPrinterDb_ = false;
  std::string oldPrinterDb_;
};

}  // namespace printerpagestest
