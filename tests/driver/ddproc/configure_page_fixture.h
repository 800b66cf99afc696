// The Configure page of a printer sheet as the media dialog tests open it: template 156 of a driver folder's
// TRAXQELS with a printer context, and that folder's device library with its hook.
#pragma once

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modules.h>
#include <platform/win32.h>

#include <filesystem>
#include <memory>

#include "sheet_context.h"
#include "test_support.h"

namespace ddtest {

using HookFn = INT_PTR(WINAPI*)(int32_t, HWND, UINT, WPARAM, LPARAM, int32_t*);

inline HMODULE Load(const std::filesystem::path& p) {
  return LoadLibraryW(reinterpret_cast<LPCWSTR>(p.u16string().c_str()));
}

inline INT_PTR CALLBACK ConfigurePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(page, DWLP_USER, lParam);
  return message == WM_INITDIALOG;
}

class ConfigurePage {
 public:
  explicit ConfigurePage(const std::filesystem::path& folder) {
    device_ = Load(folder / "TRAXQELD.DLL");
    dialogs_ = Load(folder / "TRAXQELS.DLL");
    EXPECT_TRUE(device_ && dialogs_);
    hook = reinterpret_cast<HookFn>(reinterpret_cast<void*>(GetProcAddress(device_, "DDProc_DlgProc")));
    doc = std::make_unique<DocSheetContext>();
    InitDocSheetContext(doc.get());
    printer = std::make_unique<PrinterSheetContext>();
    InitPrinterSheetContext(printer.get(), nullptr, nullptr);
    record.dwSize = sizeof record;
    record.lParam = reinterpret_cast<LPARAM>(printer.get());
    sheet =
        CreateWindowExW(0, WSTR("STATIC"), WSTR("sheet"), WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    page = CreateDialogParamW(dialogs_, MAKEINTRESOURCEW(156), sheet, &ConfigurePageProc,
                              reinterpret_cast<LPARAM>(&record));
    EXPECT_NE(page, nullptr);
  }
  ~ConfigurePage() {
    if (page) DestroyWindow(page);
    if (sheet) DestroyWindow(sheet);
    automation::ResetDialogAutomation();
    if (dialogs_) FreeLibrary(dialogs_);
    if (device_) FreeLibrary(device_);
  }
  // The click on "Media Type Setting...": the hook's result and flag.
  void ClickMediaTypeSetting() {
    int32_t handled = 0;
    EXPECT_EQ(hook(156, page, WM_COMMAND, MAKEWPARAM(1847, BN_CLICKED), 0, &handled), 0);
    EXPECT_EQ(handled, 0);
  }
  // Withdraws the right to change settings, as a document sheet without permission does.
  void DenyChanges() {
    params.dwFlags = DM_NOPERMISSION;
    doc->pOemUIPSParam = &params;
    printer->pDocContext = doc.get();
  }
  DevOption& Dev() { return printer->devOption; }

  HookFn hook = nullptr;
  HWND sheet = nullptr, page = nullptr;
  PROPSHEETPAGEW record{};
  std::unique_ptr<DocSheetContext> doc;
  std::unique_ptr<PrinterSheetContext> printer;
  OEMUIPSPARAM params{};

 private:
  HMODULE device_ = nullptr, dialogs_ = nullptr;
};

// The built driver folder's libraries and descriptions copied into a temporary folder, for a test that
// replaces one of them.
class DriverFolderCopy {
 public:
  DriverFolderCopy() {
    namespace fs = std::filesystem;
    for (const char* f : {"TRAXQELD.DLL", "TRAXQELU.DLL", "TRAXQELS.DLL", "TRAXQELR.DLL", "TRAXQEL_.VDF",
                          "TRAXQELC.VDF", "TRAXQELD.VDF", "TRAXQELM.VDF", "TRAXQELK.KEY"})
      if (fs::exists(tn47test::DriverDir() / f)) fs::copy_file(tn47test::DriverDir() / f, dir_.path() / f);
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  tn47test::TempDir dir_;
};

}  // namespace ddtest
