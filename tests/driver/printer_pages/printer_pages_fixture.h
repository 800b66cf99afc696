// The printer pages in a headless sheet of their own, as the UI plug-in builds it: the document pages' fixture
// (the sample model, the built dialog library's templates, the pages' fixture device library) with a printer of
// a private store opened with full access and a printer context linked to the document context.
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

#include "../pages/document_page_fixture.h"
#include "sheet_context.h"
#include "test_support.h"

namespace printerpagestest {

inline std::u16string TextOf(HWND window) {
  WCHAR text[320] = {};
  GetWindowTextW(window, text, 320);
  return reinterpret_cast<const char16_t*>(text);
}

class PrinterPageTest : public pagestest::DocumentPageTest {
 protected:
  void SetUp() override {
    DocumentPageTest::SetUp();
    Start(enginetest::SampleDescriptionSource());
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
    platform::modal::ClearShellCalls();
  }
  void TearDown() override {
    if (sheet_) DestroyWindow(sheet_);
    sheet_ = nullptr;
    if (prn_) ClosePrinter(prn_);
    prn_ = nullptr;
    PlatformStoreReset();
    if (hadPrinterDb_)
      ::setenv("TN47_SYSTEM_DB", oldPrinterDb_.c_str(), 1);
    else
      ::unsetenv("TN47_SYSTEM_DB");
    PlatformStoreReset();
    DocumentPageTest::TearDown();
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
    if (needed == 0 || GetPrinterDataW(prn_, name, &type, data.data(), needed, &needed) != ERROR_SUCCESS) data.clear();
    return data;
  }

  HANDLE prn_ = nullptr;
  std::unique_ptr<PrinterSheetContext> ctx_;
  PROPSHEETPAGEW record_{};

 private:
  std::unique_ptr<tn47test::TempDir> printerStore_;
  bool hadPrinterDb_ = false;
  std::string oldPrinterDb_;
};

}  // namespace printerpagestest
